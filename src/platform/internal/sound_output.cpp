// SPDX-License-Identifier: GPL-3.0-or-later
// The two outputs: silence, and the audio device, where the voices are summed in SDL's
// audio callback at the master gain and pan.
//
// Three threads meet here and none ever waits on another for long:
// - the main thread gives orders (start, stop) by appending them to a queue under a mutex
//   held only for the append, and keeps each sound's samples alive while a voice reads them;
// - SDL's audio thread, in the callback, takes the whole queue by a swap when the mutex is
//   free (it never waits for it: a busy mutex leaves the orders to the next buffer), mixes,
//   and says through one atomic flag a voice when it has done with its samples;
// - the device's own thread opens and closes the device, the only one that calls SDL's
//   audio functions after the first open, so the main thread never takes the device's lock.
#include "platform/internal/sound_output.h"
#include "platform/internal/cores.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace koravi {

namespace {

class SilentOutput : public SoundOutput {
public:
    std::optional<Voice> start(std::shared_ptr<const SoundData>, double, std::string&) override { return next_++; }
    void stop(Voice) override {}
    void release(Voice) override {}
    void setMaster(double, double) override {}

private:
    Voice next_ = 0;
};

constexpr int kDeviceFrames = 1024; // about 23 ms a buffer: short enough for a tap's pop
constexpr int kLongFrames = 4096;   // about 93 ms: a quarter of the wakes, for sounds that can wait

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Some SDL 2 releases pick a new device's number unlocked: two devices opening at once on
/// their own threads could be given the same one.
std::mutex openingMutex;

/// An order from the main thread to the mixing.
struct Order {
    int voice = 0;
    uint32_t generation = 0; ///< which start of the voice's place it is about
    bool stop = false;
    const int16_t* samples = nullptr; ///< mono; kept alive by the main thread
    size_t frames = 0;
    size_t from = 0;
    int64_t givenNs = 0;
    const std::atomic<size_t>* decoded = nullptr; ///< how far the samples are there
};

/// Keeps stderr closed while it lives. The sound libraries under SDL write their own lines
/// about a missing card; the reason comes back as an error and is said once, by the caller.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && sink >= 0)
            dup2(sink, STDERR_FILENO);
        if (sink >= 0)
            close(sink);
    }
    ~QuietStderr()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

/// One SDL audio device and the voices mixed into it.
class Device final : public DeviceOutput {
public:
    /// `frames` a buffer; `placed`: a start given between two buffers begins as far into
    /// the next as it came after the last, so that every start is one buffer late, never
    /// less, and a long buffer keeps a loop's beat.
    Device(double idleSeconds, int frames, bool placed, const char* threadName)
        : idleNs_(int64_t(idleSeconds * 1e9)), frames_(frames), placed_(placed), threadName_(threadName)
    {
        SDL_InitSubSystem(SDL_INIT_AUDIO); // a count: the driver is the one already chosen
    }

    ~Device() override
    {
        {
            std::lock_guard lock(deviceMutex_);
            quit_ = true;
        }
        deviceChanged_.notify_all();
        if (thread_.joinable())
            thread_.join();
        if (device_)
            SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    /// The first open, on the caller's thread, so a device that cannot be had is known at once.
    bool open(std::string& error)
    {
        device_ = openDevice(error);
        if (!device_)
            return false;
        lastBusyNs_ = nowNs();
        thread_ = std::thread([this] {
            nameThread(threadName_);
            run();
        });
        return true;
    }

    std::optional<Voice> start(std::shared_ptr<const SoundData> data, double from, std::string& error) override
    {
        collect();
        size_t frames = data ? data->samples.size() / SoundData::kChannels : 0;
        size_t skip = from > 0 ? size_t(std::min(double(frames), from * SoundData::kRate)) : 0;
        if (frames == 0 || skip >= frames) {
            error = frames == 0 ? "the sound has no samples" : "the sound is already over";
            return std::nullopt;
        }
        if (failed_.load(std::memory_order_acquire)) {
            // The device went away while idle: this sound is lost, the next may find it back.
            std::lock_guard lock(deviceMutex_);
            error = "the audio device cannot be opened again (" + failure_ + ")";
            failed_.store(false, std::memory_order_relaxed);
            wanted_ = true;
            deviceChanged_.notify_all();
            return std::nullopt;
        }
        int voice = 0;
        while (voice < kVoices && (places_[size_t(voice)].held || sounding_[size_t(voice)].load(std::memory_order_acquire)))
            ++voice;
        if (voice == kVoices) {
            error = "more than " + std::to_string(kVoices) + " sounds at once";
            return std::nullopt;
        }
        Place& place = places_[size_t(voice)];
        place.held = true;
        ++place.generation;
        sounding_[size_t(voice)].store(true, std::memory_order_relaxed);
        Order order{voice, place.generation, false, data->samples.data(), frames, skip, nowNs(), &data->decoded};
        place.data = std::move(data);
        give(order);
        // The device's thread opens the device if it is closed, and learns that it is wanted.
        {
            std::lock_guard lock(deviceMutex_);
            wanted_ = true;
        }
        deviceChanged_.notify_all();
        return voice;
    }

    void stop(Voice voice) override
    {
        if (!valid(voice) || !places_[size_t(voice)].held)
            return;
        Place& place = places_[size_t(voice)];
        place.held = false;
        Order order;
        order.voice = voice;
        order.generation = place.generation;
        order.stop = true;
        give(order);
        collect();
    }

    void release(Voice voice) override
    {
        if (valid(voice))
            places_[size_t(voice)].held = false;
        collect();
    }

    void setMaster(double volume, double pan) override
    {
        // A balance: the side away from the pan fades, the near side stays full. The next
        // buffer takes it, muting voices still finishing their last samples too.
        left_.store(float(volume * std::clamp(1 - pan, 0.0, 1.0)), std::memory_order_relaxed);
        right_.store(float(volume * std::clamp(1 + pan, 0.0, 1.0)), std::memory_order_relaxed);
        collect();
    }

    bool deviceOpen() const override { return open_.load(std::memory_order_acquire); }

    int sounding() const override
    {
        int n = 0;
        for (const auto& s : sounding_)
            n += s.load(std::memory_order_acquire) ? 1 : 0;
        return n;
    }

    double lastStartDelay() const override { return double(startDelayNs_.load(std::memory_order_acquire)) / 1e9; }

private:
    /// The main thread's side of a voice's place.
    struct Place {
        std::shared_ptr<const SoundData> data;
        uint32_t generation = 0;
        bool held = false; ///< the mixer still counts this voice as playing
    };
    /// The mixing's side of a voice.
    struct Playing {
        const int16_t* samples = nullptr;
        size_t frames = 0;
        size_t at = 0;
        size_t wait = 0; ///< frames of silence before it, in the buffer it starts in
        uint32_t generation = 0;
        bool on = false;
        /// While its sound is still being decoded: it waits where the samples end, and so
        /// is late rather than missing a part.
        const std::atomic<size_t>* decoded = nullptr;
    };

    bool valid(Voice voice) const { return voice >= 0 && voice < kVoices; }

    void give(const Order& order)
    {
        std::lock_guard lock(ordersMutex_);
        orders_.push_back(order);
    }

    /// Lets go of the samples of the voices the device has done with.
    void collect()
    {
        for (size_t v = 0; v < places_.size(); ++v)
            if (places_[v].data && !places_[v].held && !sounding_[v].load(std::memory_order_acquire))
                places_[v].data.reset();
    }

    // --- SDL's audio thread (or the device's thread while the device is closed) ---

    static void callback(void* self, Uint8* stream, int bytes)
    {
        static_cast<Device*>(self)->mix(reinterpret_cast<int16_t*>(stream), size_t(bytes) / (2 * sizeof(int16_t)));
    }

    /// The audio thread never waits for the queue; the device's thread may.
    void takeOrders(int64_t now, bool wait = false)
    {
        {
            std::unique_lock lock(ordersMutex_, std::defer_lock);
            if (wait)
                lock.lock();
            else if (!lock.try_lock())
                return;
            std::swap(orders_, taken_); // no allocation: both keep their room
        }
        for (const Order& order : taken_)
            follow(order, now);
        taken_.clear();
    }

    void follow(const Order& order, int64_t now)
    {
        Playing& p = playing_[size_t(order.voice)];
        if (order.stop) {
            if (p.on && p.generation == order.generation)
                end(order.voice);
            return;
        }
        size_t from = order.from;
        // Given while the device was closed or opening: the sound is where the clock has it.
        if (order.givenNs < openedNs_.load(std::memory_order_relaxed))
            from += size_t(double(now - order.givenNs) * SoundData::kRate / 1e9);
        size_t wait = 0;
        if (placed_ && order.givenNs >= openedNs_.load(std::memory_order_relaxed) &&
            lastMixNs_ >= openedNs_.load(std::memory_order_relaxed))
            wait = size_t(std::clamp<int64_t>((order.givenNs - lastMixNs_) * SoundData::kRate / 1000000000, 0,
                                              frames_ - 1));
        startDelayNs_.store(now - order.givenNs, std::memory_order_release);
        p = {order.samples, order.frames, from, wait, order.generation, true, order.decoded};
        on_[size_t(order.voice) / 64] |= uint64_t(1) << (order.voice % 64);
        if (p.at >= p.frames)
            end(order.voice);
    }

    void end(int voice)
    {
        playing_[size_t(voice)].on = false;
        on_[size_t(voice) / 64] &= ~(uint64_t(1) << (voice % 64));
        sounding_[size_t(voice)].store(false, std::memory_order_release);
    }

    void mix(int16_t* out, size_t frames)
    {
        int64_t now = nowNs();
        takeOrders(now);
        float left = left_.load(std::memory_order_relaxed), right = right_.load(std::memory_order_relaxed);
        bool busy = false;
        while (frames > 0) {
            size_t n = std::min(frames, size_t(kDeviceFrames));
            std::fill_n(sum_.begin(), n, 0);
            // Only the voices that sound: the places of all of them would be a hundred cache
            // lines to fetch again after each sleep.
            for (size_t word = 0; word < on_.size(); ++word)
                for (uint64_t bits = on_[word]; bits != 0; bits &= bits - 1) {
                    int v = int(word * 64) + std::countr_zero(bits);
                    Playing& p = playing_[size_t(v)];
                    busy = true;
                    size_t skip = std::min(n, p.wait);
                    p.wait -= skip;
                    size_t there = p.frames;
                    if (p.decoded) {
                        there = std::min(p.frames, p.decoded->load(std::memory_order_acquire));
                        if (there == p.frames)
                            p.decoded = nullptr; // all there: no need to ask again
                    }
                    size_t m = there > p.at ? std::min(n - skip, there - p.at) : 0;
                    // One channel, the same on both sides until the pan weighs them.
                    const int16_t* s = p.samples + p.at;
                    int32_t* sum = sum_.data() + skip;
                    for (size_t i = 0; i < m; ++i)
                        sum[i] += s[i];
                    p.at += m;
                    if (p.at == p.frames)
                        end(v);
                }
            for (size_t i = 0; i < n; ++i) {
                out[2 * i] = clampSample(float(sum_[i]) * left);
                out[2 * i + 1] = clampSample(float(sum_[i]) * right);
            }
            out += 2 * n;
            frames -= n;
        }
        if (busy)
            lastBusyNs_.store(now, std::memory_order_relaxed);
        lastMixNs_ = now;
    }

    /// Rounds half away from zero, as lround does, without its call, and clamps after
    /// rounding, on integers: branch-free, so the loop over a buffer compiles to vector
    /// instructions, which matters on a wake every 23 ms all the menu long. The sum of all
    /// voices at full gain stays far inside int32_t.
    static int16_t clampSample(float x)
    {
        return int16_t(std::clamp<int32_t>(int32_t(x + std::copysign(0.5f, x)), -32768, 32767));
    }

    /// No device: what is queued ends unheard, so the voices' places come free.
    void dropAll()
    {
        takeOrders(nowNs(), true);
        for (int v = 0; v < kVoices; ++v)
            if (playing_[size_t(v)].on)
                end(v);
    }

    // --- the device's thread ---

    SDL_AudioDeviceID openDevice(std::string& error)
    {
        SDL_AudioSpec want{};
        want.freq = SoundData::kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = Uint16(frames_);
        want.callback = &Device::callback;
        want.userdata = this;
        // No format changes allowed: SDL converts for the device, so the voices' samples are summed as they are.
        SDL_AudioDeviceID id;
        {
            std::lock_guard opening(openingMutex);
            id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        }
        if (!id) {
            error = SDL_GetError();
            return 0;
        }
        openedNs_.store(nowNs(), std::memory_order_relaxed);
        open_.store(true, std::memory_order_release);
        SDL_PauseAudioDevice(id, 0);
        return id;
    }

    void run()
    {
        std::unique_lock lock(deviceMutex_);
        while (!quit_) {
            if (!device_) {
                deviceChanged_.wait(lock, [this] { return quit_ || wanted_; });
                if (quit_)
                    break;
                wanted_ = false;
                lock.unlock();
                std::string error;
                SDL_AudioDeviceID id = openDevice(error);
                if (!id)
                    dropAll();
                lock.lock();
                device_ = id;
                if (!id) {
                    failure_ = error;
                    failed_.store(true, std::memory_order_release);
                } else {
                    lastBusyNs_ = nowNs();
                }
                continue;
            }
            if (wanted_) {
                wanted_ = false;
                lastBusyNs_.store(std::max(lastBusyNs_.load(), nowNs()));
                continue;
            }
            int64_t idleSince = lastBusyNs_.load(std::memory_order_relaxed);
            int64_t now = nowNs();
            if (now - idleSince < idleNs_) {
                deviceChanged_.wait_for(lock, std::chrono::nanoseconds(idleSince + idleNs_ - now),
                                        [this] { return quit_ || wanted_; });
                continue;
            }
            {
                std::lock_guard orders(ordersMutex_);
                if (!orders_.empty()) {
                    lastBusyNs_ = now;
                    continue;
                }
            }
            // Silent long enough. A sound started from here on finds wanted_ set, and the
            // device opens again; what it queued meanwhile waits for the first buffer.
            // SDL lets the device drain first, two buffers and more.
            SDL_AudioDeviceID id = device_;
            device_ = 0;
            lock.unlock();
            SDL_CloseAudioDevice(id);
            open_.store(false, std::memory_order_release);
            lock.lock();
        }
    }

    const int64_t idleNs_;
    const int frames_;
    const bool placed_;
    const char* const threadName_;

    // The main thread's.
    std::array<Place, kVoices> places_{};

    // Handed over.
    std::mutex ordersMutex_;
    std::vector<Order> orders_;
    std::array<std::atomic<bool>, kVoices> sounding_{};
    std::atomic<float> left_{1}, right_{1};
    std::atomic<int64_t> lastBusyNs_{0};
    std::atomic<int64_t> openedNs_{0};
    std::atomic<int64_t> startDelayNs_{-1};
    std::atomic<bool> open_{false};
    std::atomic<bool> failed_{false};

    // The mixing's: SDL's audio thread while the device is open.
    std::vector<Order> taken_;
    std::array<Playing, kVoices> playing_{};
    static_assert(kVoices % 64 == 0);
    std::array<uint64_t, kVoices / 64> on_{}; ///< a bit for each voice that plays
    int64_t lastMixNs_ = 0;
    std::array<int32_t, kDeviceFrames> sum_{};

    // The device's thread's, under deviceMutex_.
    std::mutex deviceMutex_;
    std::condition_variable deviceChanged_;
    SDL_AudioDeviceID device_ = 0;
    bool wanted_ = false;
    bool quit_ = false;
    std::string failure_;
    std::thread thread_;
};

/// Two devices: long sounds on one with a long buffer, every other on one with a short
/// buffer, so that while only long sounds play the short one closes for being idle and
/// the audio wakes a quarter as often. A long sound its device refuses plays on the other.
class SplitOutput final : public DeviceOutput {
public:
    SplitOutput(std::unique_ptr<DeviceOutput> quick, std::unique_ptr<DeviceOutput> slow, double longSeconds)
        : quick_(std::move(quick)), slow_(std::move(slow)), longSeconds_(longSeconds)
    {
    }

    std::optional<Voice> start(std::shared_ptr<const SoundData> data, double from, std::string& error) override
    {
        if (data && data->duration() >= longSeconds_)
            if (auto voice = slow_->start(data, from, error)) {
                last_ = slow_.get();
                return *voice + kVoices;
            }
        auto voice = quick_->start(std::move(data), from, error);
        if (voice)
            last_ = quick_.get();
        return voice;
    }

    void stop(Voice voice) override
    {
        if (voice >= kVoices)
            slow_->stop(voice - kVoices);
        else
            quick_->stop(voice);
    }
    void release(Voice voice) override
    {
        if (voice >= kVoices)
            slow_->release(voice - kVoices);
        else
            quick_->release(voice);
    }
    void setMaster(double volume, double pan) override
    {
        quick_->setMaster(volume, pan);
        slow_->setMaster(volume, pan);
    }

    bool deviceOpen() const override { return quick_->deviceOpen() || slow_->deviceOpen(); }
    int sounding() const override { return quick_->sounding() + slow_->sounding(); }
    double lastStartDelay() const override { return last_->lastStartDelay(); }
    bool longApart() const override { return true; }

private:
    std::unique_ptr<DeviceOutput> quick_, slow_;
    const double longSeconds_;
    const DeviceOutput* last_ = quick_.get();
};

} // namespace

std::unique_ptr<SoundOutput> makeSilentOutput() { return std::make_unique<SilentOutput>(); }

std::unique_ptr<DeviceOutput> splitOutput(std::unique_ptr<DeviceOutput> quick, std::unique_ptr<DeviceOutput> slow,
                                          double longSeconds)
{
    return std::make_unique<SplitOutput>(std::move(quick), std::move(slow), longSeconds);
}

std::unique_ptr<DeviceOutput> openDeviceOutput(const char* driver, std::string& error, double idleSeconds,
                                               bool longApart)
{
    QuietStderr quiet;
    // A named driver wins over SDL_AUDIODRIVER for this one start, then the environment rules again.
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    int status = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (driver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (status != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // This call's hold on the subsystem ends with it; each device keeps one of its own.
    struct Held {
        ~Held() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
    } held;
    const char* current = SDL_GetCurrentAudioDriver();
    if (driver && (!current || SDL_strcmp(current, driver) != 0)) {
        error = std::string("audio already runs on the '") + (current ? current : "") + "' driver";
        return nullptr;
    }
    auto quick = std::make_unique<Device>(idleSeconds, kDeviceFrames, false, "koravi-device");
    if (!quick->open(error))
        return nullptr;
    if (!longApart)
        return quick;
    // Where the driver has only one device (a bare ALSA card, SDL's dummy driver), every
    // sound plays on the short buffer's.
    auto slow = std::make_unique<Device>(idleSeconds, kLongFrames, true, "koravi-longbuf");
    std::string slowError;
    if (!slow->open(slowError))
        return quick;
    return splitOutput(std::move(quick), std::move(slow));
}

} // namespace koravi
