// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-the-balls exercise: ten balls, of which the child marks as many as the
// lesson's number, one tap each; then every ball locks until the reload button is pressed.
// The content names its arming frame with the label "arm" and its number with "target";
// the optional sounds "countSound" and "cheerSound" answer the finished row.
#pragma once

#include "platform/logic.h"

#include <array>
#include <string>

namespace koravi {

class BallCounter : public Logic {
public:
    explicit BallCounter(Clip& clip);

    static constexpr int kBalls = 10;

    void arm();
    void Right_ans();
    void reload_btn_over() { reload_btn->playFrom("nxtOver"); }
    void reload_btn_out() { reload_btn->playFrom("nxtOut"); }
    void reload_btn_click();

    void ball1_click() { ballClick(1); }
    void ball2_click() { ballClick(2); }
    void ball3_click() { ballClick(3); }
    void ball4_click() { ballClick(4); }
    void ball5_click() { ballClick(5); }
    void ball6_click() { ballClick(6); }
    void ball7_click() { ballClick(7); }
    void ball8_click() { ballClick(8); }
    void ball9_click() { ballClick(9); }
    void ball10_click() { ballClick(10); }

private:
    using Handler = void (BallCounter::*)();
    static const std::array<Handler, kBalls> kHandlers;

    void ballClick(int n);
    void bindBall(int n);
    void unbindBall(int n);
    Clip& ball(int n) { return *balls_[size_t(n - 1)]; }

    int target_;
    std::string countSound_;
    std::string cheerSound_;
    std::array<ChildRef, kBalls> balls_;
    ChildRef reload_btn{this, "reload_btn"};
    int click_time = 0;
};

} // namespace koravi
