// SPDX-License-Identifier: GPL-3.0-or-later
// A picture that answers a tap: it rests stopped on its first frame, and a press plays it
// from its label "tap", where its timeline says its word and makes it bounce, until it
// stops again on its last frame, drawn as it rests.
#pragma once

#include "platform/logic.h"

namespace koravi {

class Sound;

class TapBounce : public Logic {
public:
    explicit TapBounce(Clip& clip);

    void self_press();

private:
    Sound& sound_;
};

} // namespace koravi
