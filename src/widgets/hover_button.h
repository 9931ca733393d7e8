// SPDX-License-Identifier: GPL-3.0-or-later
// A hover button as every screen wires it: the hand cursor, a handler for rolling over, one
// for rolling out (usually playing the button's own over and out labels) and one for the click.
#pragma once

#include "platform/clip.h"

namespace koravi {

template <class Owner, class Over, class Out, class Click>
void wireHoverButton(Clip& button, Owner* owner, Over over, Out out, Click click)
{
    button.setHandCursor(true);
    button.bind(EventType::RollOver, owner, over);
    button.bind(EventType::RollOut, owner, out);
    button.bind(EventType::Click, owner, click);
}

} // namespace koravi
