// SPDX-License-Identifier: GPL-3.0-or-later
// A replay clip: an animation of the lesson's number (its dots, or its numeral being
// written) with a button that plays it again from the start and stops every sound.
#pragma once

#include "platform/logic.h"

namespace koravi {

class Sound;

class ReplayClip : public Logic {
public:
    /// Params: "animation" (the child's name, e.g. "four_dot"), "arm" (the frame on which it
    /// stops and arms its button), "silenceOnArm", "silenceOnStart".
    explicit ReplayClip(Clip& clip);

    void arm();
    void reloadBtn_over() { reloadBtn->playFrom("re_over"); }
    void reloadBtn_out() { reloadBtn->playFrom("re_out"); }
    void reloadBtn_click();

private:
    Sound& sound_;
    ChildRef animation_;
    ChildRef reloadBtn{this, "reloadBtn"};
    bool silenceOnArm_;
};

/// A clip that plays once and stops on a fixed frame, stopping all sounds where asked.
class SelfStoppingClip : public Logic {
public:
    /// Params: "stop" (the frame), "silenceOnStart" (frame 1), "silenceOnStop".
    explicit SelfStoppingClip(Clip& clip);

private:
    Sound& sound_;
};

} // namespace koravi
