// SPDX-License-Identifier: GPL-3.0-or-later
// The sound mixer's rules: who owns a sound, when it ends, what the master setting and the
// global stop do. The output only makes it audible.
#include "platform/sound.h"
#include "platform/internal/host.h"

#include "platform/internal/sound_output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace koravi {

Sound::Sound(Runtime& runtime) : runtime_(runtime), output_(makeSilentOutput())
{
    runtime_.addAnimator(this);
    host(runtime_).onFrameSound([this](Clip& clip, const std::string& name) { play(clip, name); });
    runtime_.onClipGone([this](Clip& clip) { ownerGone(clip); });
}

Sound::~Sound() { runtime_.removeAnimator(this); }

bool Sound::openOutput()
{
    std::string error;
    auto output = openDeviceOutput(nullptr, error);
    if (!output) {
        // No sound card, or ALSA picked and failing: the lesson must still run, and its sound
        // rules with it, so the dummy driver stands in for the device.
        std::string dummyError;
        output = openDeviceOutput("dummy", dummyError);
        if (!output) {
            runtime_.report("audio", "no audio output (" + error + "; the dummy driver: " + dummyError +
                                         "); the lesson runs silently");
            return false;
        }
        runtime_.report("audio", "no usable audio device (" + error + "); the lesson runs silently");
    }
    setOutput(std::move(output));
    return true;
}

void Sound::setOutput(std::unique_ptr<SoundOutput> output)
{
    for (Voice& v : voices_) {
        if (v.output)
            output_->stop(*v.output);
        v.output.reset();
    }
    output_ = std::move(output);
    output_->setMaster(master_.volume, master_.pan);
    // What already plays on the clock goes on from where the clock has it.
    for (Voice& v : voices_) {
        std::string error;
        v.output = output_->start(v.data, double(runtime_.ticks() - v.start) / Runtime::kTicksPerSecond, error);
    }
}

bool Sound::play(Clip& from, const std::string& name)
{
    const auto& library = from.library();
    std::shared_ptr<const SoundData> data;
    if (library)
        if (auto it = library->sounds.find(name); it != library->sounds.end())
            data = it->second;
    if (!data) {
        std::string where = library ? library->name : "";
        runtime_.report("sound:" + where + ":" + name,
                        "no sound '" + name + "' in '" + where + "' for " + from.path() + "; nothing plays");
        return false;
    }
    return play(std::move(data), ownerOf(from).id(), name);
}

const Clip& Sound::ownerOf(const Clip& from)
{
    // The module (or document) owns the sound, not the clip that started it: a child that lives
    // on one frame must not cut its sound short when the frame is left.
    const Clip* owner = &from;
    for (const Clip* c = from.parent(); c; c = c->parent())
        if (c->library() == from.library())
            owner = c;
    return *owner;
}

bool Sound::play(std::shared_ptr<const SoundData> data, ClipId owner, std::string label)
{
    const Clip* clip = runtime_.clip(owner);
    if (!clip || !clip->alive() || !data || data->duration() <= 0)
        return false;
    if (data->decoded.load(std::memory_order_relaxed) < data->samples.size())
        data->wanted.store(true, std::memory_order_relaxed);
    Voice v;
    v.data = data;
    v.label = std::move(label);
    v.owner = clip->library() ? clip->library()->name : "";
    v.ownerId = owner;
    v.start = runtime_.ticks();
    // A sound the device refuses still plays on the clock, so every rule holds for it.
    std::string error;
    v.output = output_->start(std::move(data), 0, error);
    if (!v.output)
        runtime_.report("sound-output:" + v.label,
                        "cannot play the sound '" + v.label + "' (" + error + "); it runs silently");
    voices_.push_back(std::move(v));
    return true;
}

void Sound::stop(Clip& from, const std::string& name)
{
    ClipId owner = ownerOf(from).id();
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.ownerId != owner || v.label != name)
            return false;
        end(v, true);
        return true;
    });
}

void Sound::stopAll()
{
    for (Voice& v : voices_)
        end(v, true);
    voices_.clear();
}

void Sound::setMaster(double volume, double pan)
{
    if (!std::isfinite(volume) || !std::isfinite(pan)) {
        runtime_.report("sound-master", "a master sound setting that is not a number was ignored");
        return;
    }
    master_ = {std::clamp(volume, 0.0, 1.0), std::clamp(pan, -1.0, 1.0)};
    output_->setMaster(master_.volume, master_.pan);
}

std::vector<PlayingSound> Sound::playing() const
{
    std::vector<PlayingSound> out;
    out.reserve(voices_.size());
    for (const Voice& v : voices_)
        out.push_back({v.label, v.owner, double(runtime_.ticks() - v.start) / Runtime::kTicksPerSecond, v.data->file});
    return out;
}

void Sound::step(double)
{
    // Whole ticks, not the seconds given: a sound of exactly N frames ends on that frame.
    int64_t now = runtime_.ticks();
    std::erase_if(voices_, [&](const Voice& v) {
        if (!over(v, now))
            return false;
        end(v, false);
        return true;
    });
}

int Sound::quietFrames(int limit) const
{
    int64_t boundary = runtime_.ticks() + runtime_.ticksToNextFrame();
    int quiet = 0;
    for (; quiet < limit; ++quiet, boundary += Runtime::kTicksPerFrame)
        if (std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return over(v, boundary); }))
            break;
    return quiet;
}

bool Sound::over(const Voice& v, int64_t ticks) const
{
    return double(ticks - v.start) >= v.data->duration() * Runtime::kTicksPerSecond;
}

void Sound::end(const Voice& v, bool cut)
{
    if (!v.output)
        return;
    // At its natural end the device may still be a buffer behind the clock: let it finish.
    if (cut)
        output_->stop(*v.output);
    else
        output_->release(*v.output);
}

void Sound::ownerGone(Clip& clip)
{
    std::erase_if(voices_, [&](const Voice& v) {
        if (v.ownerId != clip.id())
            return false;
        end(v, true);
        return true;
    });
}

} // namespace koravi
