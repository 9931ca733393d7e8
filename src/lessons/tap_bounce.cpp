// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/tap_bounce.h"

#include "platform/sound.h"
#include "platform/symbol.h"

namespace koravi {

TapBounce::TapBounce(Clip& clip) : Logic(clip), sound_(runtime().service<Sound>())
{
    clip.stop();
    clip.setFrameAction(clip.symbol() ? clip.symbol()->timeline.frameCount : 1, [this] { this->clip().stop(); });
    clip.setHandCursor(true);
    clip.bind(EventType::Press, this, &TapBounce::self_press);
}

void TapBounce::self_press()
{
    // One voice at a time: the word tapped now is the one heard, from its start.
    sound_.stopAll();
    clip().playFrom("tap");
}

} // namespace koravi
