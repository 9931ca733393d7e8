// SPDX-License-Identifier: GPL-3.0-or-later
// The four boxes and the frames their openings start on.
#include "lessons/tap_box.h"

#include "platform/runtime.h"

#include <array>

namespace koravi {

namespace {
// Opens a box once per arming, with the clip's symbol name choosing which child is the box and
// where its opening starts. The constructor looks the symbol up in this table and sets arm() on
// frame 1. arm() binds the click, and the first tap plays the box and removes that binding.
const std::array<TapBox::Kind, 4> kKinds = {{
    {.symbol = "maine2a_11", .box = "box2", .startFrame = 2},
    {.symbol = "maine3_44", .box = "box3", .startFrame = 2},
    {.symbol = "maine_1_47", .box = "box4", .startFrame = 4},
    {.symbol = "maine2_51", .box = "box5", .startFrame = 5},
}};
} // namespace

const TapBox::Kind* TapBox::kindOf(const std::string& symbol)
{
    for (const Kind& k : kKinds)
        if (k.symbol == symbol)
            return &k;
    return nullptr;
}

TapBox::TapBox(Clip& clip) : Logic(clip), kind_(kindOf(clip.symbolName())), box_(this, kind_ ? kind_->box : "box")
{
    if (!kind_) {
        runtime().report("tap-box:" + clip.symbolName(), "'" + clip.symbolName() + "' is not one of the boxes");
        return;
    }
    clip.setFrameAction(1, [this] { arm(); });
}

// Needs a known kind, which holds for arm() as the frame action because the constructor registers
// it only then. The last return serves "box5", the one name left in the table.
TapBox::Handler TapBox::handler() const
{
    if (kind_->box == "box2")
        return &TapBox::box2_click;
    if (kind_->box == "box3")
        return &TapBox::box3_click;
    if (kind_->box == "box4")
        return &TapBox::box4_click;
    return &TapBox::box5_click;
}

void TapBox::arm()
{
    clip().stop();
    box_->setHandCursor(true);
    box_->bind(EventType::Click, this, handler());
}

void TapBox::tap()
{
    box_->playFrom(kind_->startFrame);
    // Unbinding has to name the same method that arm() bound; kind_ does not change, so handler()
    // gives it again. Further taps do nothing until arm() runs once more.
    box_->unbind(EventType::Click, this, handler());
    box_->setHandCursor(false);
}

} // namespace koravi
