// SPDX-License-Identifier: GPL-3.0-or-later
// Marking balls up to the lesson's number, the lock, and the reload.
#include "lessons/ball_counter.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "widgets/hover_button.h"

#include <optional>

namespace koravi {

// Lets a child mark balls until the target is reached, then locks the row until reload. The
// constructor only offers the handlers and hangs arm on the frame with that label, so no ball
// reacts before that frame runs. From there each tap marks one ball and raises click_time; on
// reaching the target, Right_ans takes the handlers away and plays the sounds, and reloadClick
// puts everything back.
BallCounter::BallCounter(Clip& clip)
    : Logic(clip),
      target_(params().whole("target").value_or(0)),
      countSound_(params().text("countSound")),
      cheerSound_(params().text("cheerSound"))
{
    for (int n = 1; n <= kBalls; ++n)
        offerHandler(clickHandler(n), &BallCounter::ballClick);
    offerHandler("reload_btn_over", &BallCounter::reloadOver);
    offerHandler("reload_btn_out", &BallCounter::reloadOut);
    offerHandler("reload_btn_click", &BallCounter::reloadClick);
    publish("click_time", click_time);
    const Symbol* symbol = clip.symbol();
    std::optional<int> frame = symbol ? symbol->timeline.frameOf("arm") : std::nullopt;
    // Returning before the frame action is set means arm is not hooked up, so neither the balls
    // nor the reload button get handlers.
    if (!frame || target_ < 1 || target_ > kBalls) {
        runtime().report("ball-counter:" + clip.symbolName(),
                         "'" + clip.symbolName() +
                             "' is no ball counter with a frame labelled arm and a target of 1 to 10; its balls stay idle");
        return;
    }
    clip.setFrameAction(*frame, [this] { arm(); });
}

void BallCounter::arm()
{
    clip().stop();
    click_time = 0;
    for (int n = 1; n <= kBalls; ++n) {
        ball(n).setHandCursor(true);
        bindHandler(ball(n), EventType::Click, clickHandler(n));
    }
    wireHoverButton(*reload_btn, *this, reload_btn.path());
}

void BallCounter::ballClick(const PointerEvent& event)
{
    // A result of 0 means the event's clip is none of the balls.
    int n = numberOf(balls_, event.current);
    if (!n)
        return;
    ball(n).stepForward();
    ++click_time;
    // One mark per ball; its hand cursor stays until the lock.
    unbindHandler(ball(n), EventType::Click, clickHandler(n));
    // Equality is enough: the count climbs by one from 0, and the lock stops it there.
    if (click_time == target_)
        Right_ans();
}

void BallCounter::Right_ans()
{
    for (int n = 1; n <= kBalls; ++n)
        ball(n).setHandCursor(false);
    // Covers the marked balls too, although ballClick has already unbound theirs.
    for (int n = 1; n <= kBalls; ++n)
        unbindHandler(ball(n), EventType::Click, clickHandler(n));
    // The row is done: it says how many with a small cheer.
    for (const std::string* sound : {&cheerSound_, &countSound_})
        if (!sound->empty())
            runtime().service<Sound>().play(clip(), *sound);
}

void BallCounter::reloadOver(const PointerEvent&) { reload_btn->playFrom("nxtOver"); }

void BallCounter::reloadOut(const PointerEvent&) { reload_btn->playFrom("nxtOut"); }

void BallCounter::reloadClick(const PointerEvent&)
{
    for (int n = 1; n <= kBalls; ++n)
        ball(n).setHandCursor(true);
    for (int n = 1; n <= kBalls; ++n)
        bindHandler(ball(n), EventType::Click, clickHandler(n));
    for (int n = 1; n <= kBalls; ++n)
        ball(n).stepBack();
    // Must go back with the marks: after a finished row of 3, the next tap would make 4 and never
    // meet the target.
    click_time = 0;
}

} // namespace koravi
