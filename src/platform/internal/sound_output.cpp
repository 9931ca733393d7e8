// The two outputs: silence, and the audio device through SDL_mixer, where each voice is one
// mixer channel playing the sound's own samples in place.
#include "platform/internal/sound_output.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

constexpr int kFirstChannels = 16;
constexpr int kDeviceFrames = 1024; // about 23 ms a buffer: short enough for a tap's pop

/// The device SDL_mixer opened, which it does not tell: the one audio device playing, as
/// nothing else in the program opens one. 0 when it cannot be told.
SDL_AudioDeviceID mixerDevice()
{
    SDL_AudioDeviceID found = 0;
    for (SDL_AudioDeviceID id = 1; id <= 64; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) {
            if (found)
                return 0;
            found = id;
        }
    return found;
}

/// Holds the audio device's lock while nothing sounds. Paused, SDL's audio thread still
/// wakes for every buffer to write silence; held, it sleeps on the lock. The device
/// catches up when it is let go, as after any stall.
class DeviceHold {
public:
    explicit DeviceHold(SDL_AudioDeviceID device) : device_(device), thread_([this] { run(); }) {}
    ~DeviceHold()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    /// From any thread, the audio thread too: it never waits for the device.
    void hold()
    {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        changed_.notify_all();
    }
    /// Returns once the device's lock is free to take.
    void letGo()
    {
        std::unique_lock lock(mutex_);
        wanted_ = false;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return quit_ || wanted_; });
            if (quit_)
                return;
            lock.unlock();
            SDL_LockAudioDevice(device_);
            lock.lock();
            held_ = wanted_ && !quit_;
            if (held_)
                changed_.wait(lock, [this] { return quit_ || !wanted_; });
            SDL_UnlockAudioDevice(device_);
            held_ = false;
            changed_.notify_all();
        }
    }

    SDL_AudioDeviceID device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false, held_ = false, quit_ = false;
    std::thread thread_;
};

class MixerOutput;
MixerOutput* openOutput = nullptr; ///< SDL_mixer's channel-finished hook has no user data

/// Sound the device only while a voice sounds: a paused device leaves the mixer's work undone
/// on every buffer of silence, which is nearly all an idle lesson spends.
class MixerOutput : public SoundOutput {
public:
    explicit MixerOutput(SDL_AudioDeviceID device) : slots_(size_t(Mix_AllocateChannels(kFirstChannels))), device_(device)
    {
        openOutput = this;
        if (device_) {
            hold_ = std::make_unique<DeviceHold>(device_);
            Mix_ChannelFinished(&finished);
            SDL_PauseAudioDevice(device_, 1);
            hold_->hold();
        }
    }

    ~MixerOutput() override
    {
        hold_.reset();
        Mix_ChannelFinished(nullptr);
        openOutput = nullptr;
        Mix_HaltChannel(-1);
        for (Slot& slot : slots_)
            if (slot.chunk)
                Mix_FreeChunk(slot.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::optional<Voice> start(std::shared_ptr<const SoundData> data, double from, std::string& error) override
    {
        awake();
        // Whole frames only: the device reads left and right together.
        size_t frames = data ? data->samples.size() / SoundData::kChannels : 0;
        size_t skip = from > 0 ? std::min(frames, size_t(from * SoundData::kRate)) : 0;
        size_t bytes = (frames - skip) * SoundData::kChannels * sizeof(int16_t);
        if (bytes == 0 || bytes > UINT32_MAX) {
            error = bytes == 0 ? "the sound has no samples" : "the sound is too long for the mixer";
            return std::nullopt;
        }
        auto channel = freeChannel(error);
        if (!channel)
            return std::nullopt;
        Slot& slot = slots_[size_t(*channel)];
        if (slot.chunk)
            Mix_FreeChunk(slot.chunk);
        slot = {};
        // The chunk reads the samples where they lie; the slot keeps them alive while it sounds.
        auto* bytesIn = reinterpret_cast<Uint8*>(const_cast<int16_t*>(data->samples.data() + skip * SoundData::kChannels));
        slot.chunk = Mix_QuickLoad_RAW(bytesIn, Uint32(bytes));
        if (!slot.chunk) {
            error = Mix_GetError();
            return std::nullopt;
        }
        slot.data = std::move(data);
        applyMaster(*channel);
        // Under the device's lock, so a voice finishing meanwhile cannot pause it after this starts.
        if (device_)
            SDL_LockAudioDevice(device_);
        bool played = Mix_PlayChannel(*channel, slot.chunk, 0) >= 0;
        if (played && device_)
            SDL_PauseAudioDevice(device_, 0);
        if (device_)
            SDL_UnlockAudioDevice(device_);
        if (!played) {
            error = Mix_GetError();
            return std::nullopt;
        }
        slot.held = true;
        return channel;
    }

    void stop(Voice voice) override
    {
        if (!valid(voice))
            return;
        awake();
        Mix_HaltChannel(voice); // the last voice halted holds the device again
        slots_[size_t(voice)].held = false;
    }

    void release(Voice voice) override
    {
        if (valid(voice))
            slots_[size_t(voice)].held = false;
    }

    void setMaster(double volume, double pan) override
    {
        volume_ = volume;
        pan_ = pan;
        awake();
        // Channels still finishing their last samples take it too, so muting is silent at once.
        for (size_t c = 0; c < slots_.size(); ++c)
            applyMaster(int(c));
        if (hold_ && Mix_Playing(-1) == 0)
            hold_->hold();
    }

private:
    struct Slot {
        Mix_Chunk* chunk = nullptr;
        std::shared_ptr<const SoundData> data;
        bool held = false; ///< the mixer still counts this voice as playing
    };

    bool valid(Voice voice) const { return voice >= 0 && size_t(voice) < slots_.size(); }

    std::optional<Voice> freeChannel(std::string& error)
    {
        for (size_t c = 0; c < slots_.size(); ++c)
            if (!slots_[c].held && !Mix_Playing(int(c)))
                return int(c);
        int have = int(slots_.size());
        int now = Mix_AllocateChannels(std::max(kFirstChannels, have * 2));
        if (now <= have) {
            error = "no free mixer channel";
            return std::nullopt;
        }
        slots_.resize(size_t(now));
        return have;
    }

    void applyMaster(int channel)
    {
        Mix_Volume(channel, int(std::lround(volume_ * MIX_MAX_VOLUME)));
        // A balance: the side away from the pan fades, the near side stays full.
        auto side = [](double level) { return Uint8(std::lround(255 * std::clamp(level, 0.0, 1.0))); };
        Mix_SetPanning(channel, side(1 - pan_), side(1 + pan_));
    }

    /// On the audio thread as the mixer finishes a voice, or where a voice is halted; the
    /// device is locked either way. A halted channel still counts as playing here.
    static void finished(int channel)
    {
        if (openOutput && openOutput->hold_ && Mix_Playing(-1) - Mix_Playing(channel) == 0) {
            SDL_PauseAudioDevice(openOutput->device_, 1);
            openOutput->hold_->hold();
        }
    }

    /// The mixer's calls take the device's lock: it is let go first.
    void awake()
    {
        if (hold_)
            hold_->letGo();
    }

    std::vector<Slot> slots_;
    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<DeviceHold> hold_;
    double volume_ = 1;
    double pan_ = 0;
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

} // namespace

std::unique_ptr<SoundOutput> makeSilentOutput() { return std::make_unique<SilentOutput>(); }

std::unique_ptr<SoundOutput> openMixerOutput(const char* driver, std::string& error)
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
    const char* current = SDL_GetCurrentAudioDriver();
    if (driver && (!current || SDL_strcmp(current, driver) != 0)) {
        error = std::string("audio already runs on the '") + (current ? current : "") + "' driver";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // No format changes allowed: SDL converts for the device, so the chunks can be raw samples.
    if (Mix_OpenAudioDevice(SoundData::kRate, AUDIO_S16SYS, SoundData::kChannels, kDeviceFrames, nullptr, 0) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<MixerOutput>(mixerDevice());
}

} // namespace koravi
