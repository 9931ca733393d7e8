// SPDX-License-Identifier: GPL-3.0-or-later
// Counting things by tapping them into a row.
#include "activities/tap_count_board.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/tweens.h"
#include "widgets/hover_button.h"

#include <string>

namespace koravi {

TapCountBoard::TapCountBoard(Clip& clip)
    : Logic(clip), tweens_(runtime().service<Tweens>()), total_(params().whole("count").value_or(0))
{
    publish("counted", counted);
    const Symbol* symbol = clip.symbol();
    std::optional<int> armFrame = symbol ? symbol->timeline.frameOf("arm") : std::nullopt;
    if (total_ < 1 || !armFrame) {
        runtime().report("tap-count-board:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' needs a count of 1 or more and a frame labelled 'arm'; "
                                                   "its things stay idle");
        total_ = 0;
        return;
    }
    // A count beyond the children the board holds would make a reference for each thing it
    // lacks: refused whole rather than grown to.
    size_t held = symbol->timeline.children.size();
    if (size_t(total_) > held) {
        runtime().report("tap-count-board:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' counts " + std::to_string(total_) + " things but holds " +
                             std::to_string(held) + " children; its things stay idle");
        total_ = 0;
        return;
    }
    for (int n = 1; n <= total_; ++n) {
        things_.emplace_back(this, "thing" + std::to_string(n));
        spots_.emplace_back(this, "spot" + std::to_string(n));
    }
    isCounted_.assign(size_t(total_), false);
    homes_.assign(size_t(total_), std::nullopt);
    clip.setFrameAction(*armFrame, [this] { arm(); });
}

int TapCountBoard::thingOf(const Clip* clip) const
{
    for (int n = 1; n <= total_; ++n)
        if (clip && things_[size_t(n - 1)].get() == clip)
            return n;
    return 0;
}

void TapCountBoard::bindThing(int n)
{
    Clip& thing = *things_[size_t(n - 1)];
    thing.setPointerInput(true);
    thing.setHandCursor(true);
    thing.bind(EventType::Click, this, &TapCountBoard::thing_click);
}

void TapCountBoard::arm()
{
    clip().stop();
    for (int n = 1; n <= total_; ++n) {
        Clip* thing = things_[size_t(n - 1)].find();
        if (!thing)
            continue;
        // Home is where a thing stood when the board first armed; arming again must not
        // take a moved thing's place for its home.
        if (!armed_)
            homes_[size_t(n - 1)] = Point{thing->x(), thing->y()};
        if (!isCounted_[size_t(n - 1)])
            bindThing(n);
    }
    armed_ = true;
    wireHoverButton(*replay_btn, this, &TapCountBoard::replay_btn_over, &TapCountBoard::replay_btn_out,
                    &TapCountBoard::replay_btn_click);
}

void TapCountBoard::thing_click(const PointerEvent& event)
{
    int n = thingOf(event.current);
    if (!n || isCounted_[size_t(n - 1)] || counted >= total_)
        return;
    Clip& thing = *event.current;
    // Off the handler first, so a second tap delivered in the same burst finds nothing.
    thing.unbind(EventType::Click, this, &TapCountBoard::thing_click);
    thing.setHandCursor(false);
    // On its way, or in the row, it must not catch a tap meant for a thing below it.
    thing.setPointerInput(false);
    isCounted_[size_t(n - 1)] = true;
    ++counted;
    thing.playFrom("lit");
    if (Clip* spot = spots_[size_t(counted - 1)].find())
        tweens_.move(thing, spot->x(), spot->y(), kMoveSeconds, ease::cubicOut);
    count_mov->stopAt(counted + 1);
    if (counted == total_)
        done_mov->playFrom(2);
}

void TapCountBoard::replay_btn_click()
{
    counted = 0;
    for (int n = 1; n <= total_; ++n) {
        isCounted_[size_t(n - 1)] = false;
        Clip* thing = things_[size_t(n - 1)].find();
        if (!thing)
            continue;
        thing->stopAt(1);
        if (const auto& home = homes_[size_t(n - 1)])
            tweens_.move(*thing, home->x, home->y, kMoveSeconds, ease::cubicOut);
        bindThing(n);
    }
    count_mov->stopAt(1);
    // The cheer belongs to the finished board: it ends with it, not over the empty one.
    if (done_mov->currentFrame() != 1 || done_mov->isPlaying())
        if (const Symbol* done = done_mov->symbol())
            for (const auto& [frame, names] : done->timeline.sounds)
                for (const std::string& name : names)
                    runtime().service<Sound>().stop(*done_mov, name);
    done_mov->stopAt(1);
}

} // namespace koravi
