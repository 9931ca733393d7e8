// Replay clips and self-stopping clips.
#include "lessons/replay_clip.h"

#include "platform/sound.h"
#include "widgets/hover_button.h"

namespace koravi {

ReplayClip::ReplayClip(Clip& clip)
    : Logic(clip),
      sound_(runtime().service<Sound>()),
      animation_(this, params().text("animation")),
      silenceOnArm_(params().flag("silenceOnArm"))
{
    int armFrame = int(params().number("arm", 1));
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
    animation_->playFrom(1);
    sound_.stopAll();
}

SelfStoppingClip::SelfStoppingClip(Clip& clip) : Logic(clip), sound_(runtime().service<Sound>())
{
    int stopFrame = int(params().number("stop", 1));
    bool silenceOnStart = params().flag("silenceOnStart");
    bool silenceOnStop = params().flag("silenceOnStop");
    if (silenceOnStart && stopFrame != 1)
        clip.setFrameAction(1, [this] { sound_.stopAll(); });
    clip.setFrameAction(stopFrame, [this, silenceOnStart, silenceOnStop, stopFrame] {
        if (stopFrame == 1 && silenceOnStart)
            sound_.stopAll();
        this->clip().stop();
        if (silenceOnStop)
            sound_.stopAll();
    });
}

} // namespace koravi
