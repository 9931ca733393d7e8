// SPDX-License-Identifier: GPL-3.0-or-later
// Marking balls up to the lesson's number, the lock, and the reload.
#include "lessons/ball_counter.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "widgets/hover_button.h"

#include <optional>

namespace koravi {

const std::array<BallCounter::Handler, BallCounter::kBalls> BallCounter::kHandlers = {
    &BallCounter::ball1_click, &BallCounter::ball2_click, &BallCounter::ball3_click, &BallCounter::ball4_click,
    &BallCounter::ball5_click, &BallCounter::ball6_click, &BallCounter::ball7_click, &BallCounter::ball8_click,
    &BallCounter::ball9_click, &BallCounter::ball10_click,
};

BallCounter::BallCounter(Clip& clip)
    : Logic(clip),
      target_(params().whole("target").value_or(0)),
      countSound_(params().text("countSound")),
      cheerSound_(params().text("cheerSound")),
      balls_{ChildRef{this, "ball1"}, ChildRef{this, "ball2"}, ChildRef{this, "ball3"}, ChildRef{this, "ball4"},
             ChildRef{this, "ball5"}, ChildRef{this, "ball6"}, ChildRef{this, "ball7"}, ChildRef{this, "ball8"},
             ChildRef{this, "ball9"}, ChildRef{this, "ball10"}}
{
    publish("click_time", click_time);
    const Symbol* symbol = clip.symbol();
    std::optional<int> frame = symbol ? symbol->timeline.frameOf("arm") : std::nullopt;
    if (!frame || target_ < 1 || target_ > kBalls) {
        runtime().report("ball-counter:" + clip.symbolName(),
                         "'" + clip.symbolName() +
                             "' is no ball counter with a frame labelled arm and a target of 1 to 10; its balls stay idle");
        return;
    }
    clip.setFrameAction(*frame, [this] { arm(); });
}

void BallCounter::bindBall(int n) { ball(n).bind(EventType::Click, this, kHandlers[size_t(n - 1)]); }
void BallCounter::unbindBall(int n) { ball(n).unbind(EventType::Click, this, kHandlers[size_t(n - 1)]); }

void BallCounter::arm()
{
    clip().stop();
    click_time = 0;
    for (int n = 1; n <= kBalls; ++n) {
        ball(n).setHandCursor(true);
        bindBall(n);
    }
    wireHoverButton(*reload_btn, this, &BallCounter::reload_btn_over, &BallCounter::reload_btn_out,
                    &BallCounter::reload_btn_click);
}

void BallCounter::ballClick(int n)
{
    ball(n).stepForward();
    ++click_time;
    unbindBall(n); // one mark per ball; its hand cursor stays until the lock
    if (click_time == target_)
        Right_ans();
}

void BallCounter::Right_ans()
{
    for (int n = 1; n <= kBalls; ++n)
        ball(n).setHandCursor(false);
    for (int n = 1; n <= kBalls; ++n)
        unbindBall(n);
    // The row is done: it says how many with a small cheer.
    for (const std::string* sound : {&cheerSound_, &countSound_})
        if (!sound->empty())
            runtime().service<Sound>().play(clip(), *sound);
}

void BallCounter::reload_btn_click()
{
    for (int n = 1; n <= kBalls; ++n)
        ball(n).setHandCursor(true);
    for (int n = 1; n <= kBalls; ++n)
        bindBall(n);
    for (int n = 1; n <= kBalls; ++n)
        ball(n).stepBack();
    click_time = 0;
}

} // namespace koravi
