// SPDX-License-Identifier: GPL-3.0-or-later
// A hover button as every screen wires it: the hand cursor, a handler for rolling over, one
// for rolling out (usually playing the button's own over and out labels) and one for the click.
#pragma once

#include "platform/clip.h"
#include "platform/logic.h"

#include <string>

namespace koravi {

template <class Owner, class Over, class Out, class Click>
void wireHoverButton(Clip& button, Owner* owner, Over over, Out out, Click click)
{
    button.setHandCursor(true);
    button.bind(EventType::RollOver, owner, over);
    button.bind(EventType::RollOut, owner, out);
    button.bind(EventType::Click, owner, click);
}

/// The same with the handlers `owner` offers under these names.
inline void wireHoverButton(Clip& button, Logic& owner, const std::string& over, const std::string& out,
                            const std::string& click)
{
    button.setHandCursor(true);
    owner.bindHandler(button, EventType::RollOver, over);
    owner.bindHandler(button, EventType::RollOut, out);
    owner.bindHandler(button, EventType::Click, click);
}

/// The same with the handlers named after the button and the event: "nxt_btn_over",
/// "nxt_btn_out" and "nxt_btn_click" for the stem "nxt_btn".
inline void wireHoverButton(Clip& button, Logic& owner, const std::string& stem)
{
    wireHoverButton(button, owner, stem + "_over", stem + "_out", stem + "_click");
}

} // namespace koravi
