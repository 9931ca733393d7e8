// SPDX-License-Identifier: GPL-3.0-or-later
// The sound mixer: plays the sounds of the shell and of its modules on the runtime's clock,
// with one master volume and pan over all of them and a stop for everything playing.
#pragma once

#include "platform/runtime.h"
#include "platform/sound_data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class SoundOutput;

/// The master setting: volume 0 (silent) … 1 (full), pan -1 (left) … 0 (centre) … 1 (right).
struct SoundMaster {
    double volume = 1;
    double pan = 0;
};

struct PlayingSound {
    std::string sound;   ///< the name it was started under
    std::string owner;   ///< the owner's library name: a module's stem, or the program's document
    double position = 0; ///< seconds since it started
    std::string file;    ///< the recording that plays (SoundData::file)
};

/// One per runtime (`runtime.service<Sound>()`). A sound belongs to the topmost clip above
/// the one that started it that comes from the same library (the module, or the program's
/// own document), so it plays on after the starting clip has gone and ends, at once, when
/// its owner leaves the tree. Time is the runtime's clock: a sound ends when its duration
/// has passed on it, muted or not. It starts out silent; openOutput() makes it audible.
class Sound : public Service, public Animator {
public:
    explicit Sound(Runtime& runtime);
    ~Sound() override;

    /// Sends sound to the audio device. With no usable device it says so in one line on
    /// stderr and goes on with SDL's dummy driver, inaudible but otherwise the same; false
    /// only when even that fails, and then it stays silent.
    bool openOutput();
    /// Plays through `output` from now on, e.g. a test's recording one; sounds already
    /// playing go on through it from where the clock has them.
    void setOutput(std::unique_ptr<SoundOutput> output);

    /// Starts the sound called `name` in the library of `from`; an unknown name is reported
    /// once and plays nothing. True when it is playing now.
    bool play(Clip& from, const std::string& name);
    /// Starts `data` for the clip `owner`, listed as `label`; nothing plays for an owner that
    /// is not in the tree. True when it is playing now.
    bool play(std::shared_ptr<const SoundData> data, ClipId owner, std::string label);
    /// Ends the sounds called `name` that `from` would own if it started one now (those of its
    /// module or document); sounds of other owners play on.
    void stop(Clip& from, const std::string& name);
    /// Ends every sound playing now, everywhere; later sounds play as usual and the master
    /// setting stays as it is.
    void stopAll();

    /// Applies to every sound, those playing and those started later. Muting is volume 0: it
    /// silences without stopping anything.
    void setMaster(double volume, double pan = 0);
    SoundMaster master() const { return master_; }
    /// What plays now, oldest first.
    std::vector<PlayingSound> playing() const;

    void step(double now) override;
    bool active() const override { return !voices_.empty(); }
    /// Until the first of its sounds ends: nothing else changes with time here.
    int quietFrames(int limit) const override;

private:
    struct Voice {
        std::shared_ptr<const SoundData> data;
        std::string label;
        std::string owner;
        ClipId ownerId = 0;
        int64_t start = 0; ///< clock ticks
        std::optional<int> output;
    };

    static const Clip& ownerOf(const Clip& from);
    bool over(const Voice& v, int64_t ticks) const;
    void end(const Voice& v, bool cut);
    void ownerGone(Clip& clip);

    Runtime& runtime_;
    std::unique_ptr<SoundOutput> output_;
    std::vector<Voice> voices_;
    SoundMaster master_;
};

} // namespace koravi
