// SPDX-License-Identifier: GPL-3.0-or-later
// The tap-to-count board: the child taps things one by one; each tap counts the thing,
// lights it up, moves it into the row and shows (and speaks) the running count. When all
// are counted the success clip plays; the replay button sends everything home.
//
// Children: thing1 … thingN (frame 1 plain, label "lit"), spot1 … spotN (row places, read
// only), count_mov (frame k+1 shows count k), done_mov (plays from frame 2 at the end),
// replay_btn ("re_over"/"re_out"). N is the parameter "count"; the board arms on its
// frame labelled "arm".
//
//   state        event                    effect
//   not armed    any tap                  nothing (nothing is bound yet)
//   not armed    frame "arm"              stop; homes noted; things and replay_btn bound
//   counting     tap on an uncounted one  counted+1; it goes to "lit", takes no more input
//                                         (hand off, taps pass through it), moves 0.5 s
//                                         cubic ease-out to spot[counted];
//                                         count_mov stops on frame counted+1
//   counting     the N-th such tap        as above, then done_mov plays from frame 2: done
//   any armed    tap on a counted thing   nothing
//   any armed    replay_btn click         counted 0; things to frame 1, moved home,
//                                         bound again; count_mov, done_mov stop on frame 1;
//                                         done_mov's sounds end
//
// The spoken counts play out; the replay ends the cheer (done_mov's sounds), so it never
// plays on over the emptied board.
#pragma once

#include "platform/logic.h"

#include <optional>
#include <vector>

namespace koravi {

class Tweens;

class TapCountBoard : public Logic {
public:
    /// Params: "count" (how many things there are to tap).
    explicit TapCountBoard(Clip& clip);

    static constexpr double kMoveSeconds = 0.5;

    void arm();
    /// Bound to every thing; the event tells which one was tapped.
    void thing_click(const PointerEvent& event);
    void replay_btn_over() { replay_btn->playFrom("re_over"); }
    void replay_btn_out() { replay_btn->playFrom("re_out"); }
    void replay_btn_click();

private:
    /// 1 … N for one of the things, 0 for any other clip.
    int thingOf(const Clip* clip) const;
    void bindThing(int n);

    Tweens& tweens_;
    int total_;
    std::vector<ChildRef> things_;
    std::vector<ChildRef> spots_;
    std::vector<bool> isCounted_;
    std::vector<std::optional<Point>> homes_;
    ChildRef count_mov{this, "count_mov"};
    ChildRef done_mov{this, "done_mov"};
    ChildRef replay_btn{this, "replay_btn"};
    bool armed_ = false;
    int counted = 0;
};

} // namespace koravi
