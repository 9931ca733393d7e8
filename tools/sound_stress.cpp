// SPDX-License-Identifier: GPL-3.0-or-later
// koravi-sound-stress: the sound output under a child's hammering, seeded. Frame after
// frame, at random moments of real time, it starts sounds of every length for several
// owners, stops them all, mutes and pans, takes owners away with their sounds, opens the
// output again as the window does at start, and pauses long enough for the device to fall
// idle and close. SDL's audio thread runs beside it all the while. A frame that does not
// end within five seconds is a freeze: it says where and exits 2. At the end every voice
// must have left the device.
//
//   koravi-sound-stress [--seconds S] [--seed N] [--idle SECONDS] [--driver NAME] [--quiet]
//   koravi-sound-stress --wake-delays N [--idle SECONDS] [--driver NAME]
//
// --wake-delays measures instead how long a sound waits for its first buffer: N times with
// the device open, then N times right after it closed for being idle (min/median/max).
// On a driver with a second device (disk, with SDL_DISKAUDIOFILE=/dev/null) the long sounds
// play on their own device; on the dummy driver every sound shares the one.
#include "platform/clip.h"
#include "platform/internal/host.h"
#include "platform/internal/sound_output.h"
#include "platform/runtime.h"
#include "platform/sound.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace koravi;
using Clock = std::chrono::steady_clock;

std::shared_ptr<const SoundData> sine(double seconds, double hz)
{
    auto data = std::make_shared<SoundData>();
    size_t frames = std::max<size_t>(1, size_t(seconds * SoundData::kRate));
    data->samples.resize(frames * SoundData::kChannels);
    for (size_t i = 0; i < frames; ++i) {
        auto v = int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * double(i) / SoundData::kRate)));
        data->samples[i] = v;
    }
    return data;
}

std::atomic<uint64_t> heartbeat{0};
std::atomic<const char*> doing{"starting"};

/// Says where the main thread stands when a frame has not ended for five seconds, and ends
/// the run: a frozen thread cannot be joined.
void watch()
{
    uint64_t seen = heartbeat.load();
    int still = 0;
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        uint64_t now = heartbeat.load();
        if (now != seen) {
            seen = now;
            still = 0;
        } else if (++still == 50) {
            std::fprintf(stderr, "koravi-sound-stress: frozen in frame %llu while it %s\n", (unsigned long long)now,
                         doing.load());
            std::_Exit(2);
        }
    }
}

struct Options {
    double seconds = 10;
    uint64_t seed = 1;
    double idle = 0.05;
    std::string driver = "dummy";
    bool quiet = false;
    int wakeDelays = 0;
};

class Stress {
public:
    Stress(const Options& options) : options_(options), random_(options.seed), sound_(runtime_.service<Sound>())
    {
        for (double seconds : {0.001, 0.01, 0.023, 0.05, 0.2, 1.0, 3.0, DeviceOutput::kLongSeconds, 12.0})
            sounds_.push_back(sine(seconds, 220 + 110 * double(sounds_.size())));
        for (int i = 0; i < 4; ++i)
            owners_.push_back(&runtime_.root().addLayer("owner" + std::to_string(i)));
    }

    /// Nonzero, with what went wrong on stderr, when the run fails.
    int run()
    {
        if (!reopen())
            return 1;
        auto end = Clock::now() + std::chrono::duration<double>(options_.seconds);
        auto last = Clock::now(), nextNote = last + std::chrono::seconds(10);
        while (Clock::now() < end) {
            ++frames_;
            for (int ops = uniform(0, 6); ops > 0; --ops)
                if (!step())
                    return 1;
            auto now = Clock::now();
            doing = "passed time";
            host(runtime_).advanceSeconds(std::chrono::duration<double>(now - last).count());
            last = now;
            heartbeat.fetch_add(1);
            pause();
            if (!options_.quiet && Clock::now() >= nextNote) {
                std::cout << summary() << std::endl;
                nextNote += std::chrono::seconds(10);
            }
        }
        doing = "stopped everything at the end";
        sound_.stopAll();
        heartbeat.fetch_add(1);
        for (int i = 0; i < 400 && device_->sounding() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (int left = device_->sounding(); left > 0) {
            std::cerr << "koravi-sound-stress: " << left << " voices still on the device after the last stop\n";
            return 1;
        }
        std::cout << summary() << std::endl;
        return 0;
    }

    int wakeDelays()
    {
        if (!reopen())
            return 1;
        // Starts a tap and waits for the first buffer that carries it; what that took, in ms.
        auto tapDelayMs = [&] {
            double before = device_->lastStartDelay();
            sound_.play(sounds_[1], owners_[0]->id(), "tap");
            while (device_->lastStartDelay() == before)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            double ms = 1000 * device_->lastStartDelay();
            host(runtime_).advanceSeconds(0.05);
            return ms;
        };
        auto measure = [&](bool idle) {
            std::vector<double> ms;
            for (int i = 0; i < options_.wakeDelays; ++i) {
                while (idle == device_->deviceOpen())
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                // Somewhere within a buffer, as a tap comes.
                std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 23000)));
                if (idle && device_->deviceOpen())
                    continue;
                ms.push_back(tapDelayMs());
                if (!idle) // keep the device busy
                    sound_.play(sounds_[5], owners_[1]->id(), "hum");
            }
            std::sort(ms.begin(), ms.end());
            std::printf("first buffer of a sound, device %s: min %.2f ms, median %.2f ms, max %.2f ms over %zu\n",
                        idle ? "closed when idle" : "open", ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
        };
        sound_.play(sounds_[5], owners_[1]->id(), "hum");
        measure(false);
        sound_.stopAll();
        measure(true);
        if (device_->longApart()) {
            // Music on its own device, the taps' device closed by the time each tap comes.
            std::vector<double> ms;
            for (int i = 0; i < options_.wakeDelays; ++i) {
                sound_.play(sounds_.back(), owners_[2]->id(), "music");
                std::this_thread::sleep_for(std::chrono::duration<double>(options_.idle + 0.1 + uniform(0, 23) / 1e3));
                ms.push_back(tapDelayMs());
                sound_.stopAll();
            }
            std::sort(ms.begin(), ms.end());
            std::printf("first buffer of a sound, music playing apart, short device closed: min %.2f ms, median %.2f "
                        "ms, max %.2f ms over %zu\n",
                        ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
        }
        std::printf("cores: %u; idle time %.3f s; driver %s\n", std::thread::hardware_concurrency(), options_.idle,
                    options_.driver.c_str());
        return 0;
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    bool reopen()
    {
        doing = "opened the output again";
        // The old output goes first: one device is open at a time.
        sound_.setOutput(makeSilentOutput());
        std::string error;
        auto output = openDeviceOutput(options_.driver.c_str(), error, options_.idle);
        if (!output) {
            std::cerr << "koravi-sound-stress: cannot open the '" << options_.driver << "' audio driver: " << error
                      << "\n";
            return false;
        }
        device_ = output.get();
        sound_.setOutput(std::move(output));
        ++reopens_;
        return true;
    }

    bool step()
    {
        int roll = uniform(0, 999);
        if (roll < 550) {
            doing = "started a sound";
            if (!device_->deviceOpen())
                ++wakes_;
            Clip& owner = *owners_[size_t(uniform(0, int(owners_.size()) - 1))];
            // Mostly short ones, so that the last voice often ends on the audio thread.
            std::discrete_distribution<size_t> length{4, 4, 4, 3, 2, 1, 0.3, 0.1, 0.1};
            sound_.play(sounds_[length(random_)], owner.id(), "s");
            ++started_;
        } else if (roll < 650) {
            doing = "stopped every sound";
            sound_.stopAll();
            if (!sound_.playing().empty()) {
                std::cerr << "koravi-sound-stress: sounds play on after the global stop\n";
                return false;
            }
        } else if (roll < 820) {
            doing = "changed the master setting";
            static constexpr double kVolumes[] = {0, 1, 0, 1, 0.5};
            sound_.setMaster(kVolumes[uniform(0, 4)], uniform(0, 3) == 0 ? uniform(-10, 10) / 10.0 : 0);
            ++masters_;
        } else if (roll < 995) {
            doing = "took an owner away with its sounds";
            size_t i = size_t(uniform(0, int(owners_.size()) - 1));
            Clip& root = runtime_.root();
            runtime_.bury(root.removeChild(*owners_[i]));
            host(runtime_).collect();
            owners_[i] = &root.addLayer("owner" + std::to_string(i));
        } else {
            return reopen(); // seldom: SDL takes a few buffers to close a device
        }
        return true;
    }

    /// Often none at all, often a few milliseconds, as the audio thread's buffers fall, and
    /// sometimes long enough to idle.
    void pause()
    {
        int roll = uniform(0, 99);
        std::chrono::microseconds wait(0);
        if (roll < 45)
            wait = std::chrono::microseconds(uniform(0, 5000));
        else if (roll >= 96)
            wait = std::chrono::microseconds(uniform(0, int(options_.idle * 3e6)));
        if (wait.count() > 0) {
            doing = "paused";
            std::this_thread::sleep_for(wait);
        }
    }

    std::string summary() const
    {
        return "frames " + std::to_string(frames_) + ", sounds " + std::to_string(started_) + " (" +
               std::to_string(wakes_) + " to a closed device), master changes " + std::to_string(masters_) +
               ", outputs opened " + std::to_string(reopens_) +
               (device_ && device_->longApart() ? ", long sounds apart" : ", one device");
    }

    Options options_;
    std::mt19937_64 random_;
    Runtime runtime_;
    Sound& sound_;
    DeviceOutput* device_ = nullptr;
    std::vector<std::shared_ptr<const SoundData>> sounds_;
    std::vector<Clip*> owners_;
    uint64_t frames_ = 0, started_ = 0, wakes_ = 0, masters_ = 0, reopens_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "koravi-sound-stress: " << arg << " needs a value\n";
                std::exit(1);
            }
            return argv[++i];
        };
        if (arg == "--seconds")
            options.seconds = std::atof(value());
        else if (arg == "--seed")
            options.seed = std::strtoull(value(), nullptr, 10);
        else if (arg == "--idle")
            options.idle = std::atof(value());
        else if (arg == "--driver")
            options.driver = value();
        else if (arg == "--wake-delays")
            options.wakeDelays = std::max(1, std::atoi(value()));
        else if (arg == "--quiet")
            options.quiet = true;
        else {
            std::cerr << "usage: koravi-sound-stress [--seconds S] [--seed N] [--idle SECONDS] [--driver NAME] "
                         "[--quiet] | --wake-delays N\n";
            return 1;
        }
    }
    // The disk driver announces itself at every open: the device reopens many times here.
    SDL_LogSetOutputFunction(
        [](void*, int category, SDL_LogPriority priority, const char* message) {
            if (category != SDL_LOG_CATEGORY_AUDIO)
                std::fprintf(stderr, "SDL (%d): %s\n", int(priority), message);
        },
        nullptr);
    Stress stress(options);
    if (options.wakeDelays)
        return stress.wakeDelays();
    std::thread(watch).detach();
    return stress.run();
}
