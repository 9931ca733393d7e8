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

/// Its handlers are bound by name: "ball1_click" … "ball10_click", "reload_btn_over",
/// "reload_btn_out" and "reload_btn_click".
class BallCounter : public Logic {
public:
    explicit BallCounter(Clip& clip);

    static constexpr int kBalls = 10;

private:
    void arm();
    /// The lock: no ball takes a tap until the reload.
    void Right_ans();

    void ballClick(const PointerEvent& event);
    void reloadOver(const PointerEvent& event);
    void reloadOut(const PointerEvent& event);
    void reloadClick(const PointerEvent& event);

    static std::string clickHandler(int n) { return "ball" + std::to_string(n) + "_click"; }
    Clip& ball(int n) { return *balls_[size_t(n - 1)]; }

    int target_;
    std::string countSound_;
    std::string cheerSound_;
    std::array<ChildRef, kBalls> balls_ = numberedChildren<kBalls>(this, "ball");
    ChildRef reload_btn{this, "reload_btn"};
    int click_time = 0;
};

} // namespace koravi
