// SPDX-License-Identifier: GPL-3.0-or-later
// Replay clips and self-stopping clips.
#include "lessons/replay_clip.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "widgets/hover_button.h"

namespace koravi {

namespace {
/// The frame of the clip that `key` names, or none after one line saying the clip stays on
/// its frame 1: a frame it does not have would leave it looping for ever.
std::optional<int> frameParam(const Logic& logic, const char* key)
{
    Clip& clip = logic.clip();
    std::optional<int> frame = logic.params().whole(key, 1);
    // A clip without a symbol counts as having a single frame, so only 1 passes the range check
    // below.
    int frames = clip.symbol() ? clip.symbol()->timeline.frameCount : 1;
    if (frame && *frame >= 1 && *frame <= frames)
        return frame;
    logic.runtime().report("frame-param:" + clip.symbolName(),
                           "'" + clip.symbolName() + "' gives '" + key + "' as '" + logic.params().text(key).substr(0, 40) +
                               "', not one of its frames 1 to " + std::to_string(frames) + "; it stays on frame 1");
    clip.setFrameAction(1, [&clip] { clip.stop(); });
    return std::nullopt;
}
} // namespace

ReplayClip::ReplayClip(Clip& clip)
    : Logic(clip),
      sound_(runtime().service<Sound>()),
      animation_(this, params().text("animation")),
      silenceOnArm_(params().flag("silenceOnArm"))
{
    // On failure frameParam() has already put a stop on frame 1, so the constructor can leave
    // without arming the button.
    std::optional<int> frame = frameParam(*this, "arm");
    if (!frame)
        return;
    int armFrame = *frame;
    // With the arm frame on 1 this action is not registered, and arm() is what the class runs on
    // that frame.
    if (params().flag("silenceOnStart") && armFrame != 1)
        clip.setFrameAction(1, [this] { sound_.stopAll(); });
    clip.setFrameAction(armFrame, [this] { arm(); });
}

void ReplayClip::arm()
{
    clip().stop();
    wireHoverButton(*reloadBtn, this, &ReplayClip::reloadBtn_over, &ReplayClip::reloadBtn_out,
                    &ReplayClip::reloadBtn_click);
    if (silenceOnArm_)
        sound_.stopAll();
}

void ReplayClip::reloadBtn_click()
{
    // Only the child restarts. This clip stays on the frame where arm() stopped it.
    animation_->playFrom(1);
    sound_.stopAll();
}

SelfStoppingClip::SelfStoppingClip(Clip& clip) : Logic(clip), sound_(runtime().service<Sound>())
{
    std::optional<int> stop = frameParam(*this, "stop");
    if (!stop)
        return;
    int stopFrame = *stop;
    bool silenceOnStart = params().flag("silenceOnStart");
    bool silenceOnStop = params().flag("silenceOnStop");
    // A stop frame of 1 would need two actions on one frame, so in that case the start silence
    // moves into the stop action below.
    if (silenceOnStart && stopFrame != 1)
        clip.setFrameAction(1, [this] { sound_.stopAll(); });
    // The flags and the frame number are captured by value, since the action runs after the
    // constructor's locals are gone. With stop = 5 and both flags set, sounds stop on frame 1 and
    // again on frame 5; with stop = 1 both happen in this one action.
    clip.setFrameAction(stopFrame, [this, silenceOnStart, silenceOnStop, stopFrame] {
        if (stopFrame == 1 && silenceOnStart)
            sound_.stopAll();
        this->clip().stop();
        if (silenceOnStop)
            sound_.stopAll();
    });
}

} // namespace koravi
