// SPDX-License-Identifier: GPL-3.0-or-later
// The tracing board over the pencil's card: once the pencil has written the numeral, the child
// traces it stroke by stroke with a finger or the mouse, from a green start dot, and hears
// what to do when a stroke goes wrong; three misses on a stroke and the pencil shows it again.
#pragma once

#include "platform/logic.h"
#include "writing/stroke_check.h"
#include "writing/strokes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class Sound;
class Tweens;

class TraceBoard : public Logic {
public:
    /// Params: "strokes" (the numeral's strokes in this clip's coordinates, as the pencil
    /// writes them), "colour" (#RRGGBB, the ink), "demo" (the sibling that writes the numeral;
    /// its frames labelled stroke1, stroke1_end, stroke2, … frame the strokes), "replay" (the
    /// sibling button that plays it again), "nextGlow" (optional: a child of the module that
    /// points on, shown from its last frame when the numeral is done), "invite" (say the line
    /// that asks the child to trace). Sounds of the module: trace_now, wrote, trace_start,
    /// trace_down, trace_across, trace_round, trace_up, trace_watch, oops, chime.
    explicit TraceBoard(Clip& clip);

    /// Passing within this many stage units of a stroke's point passes it.
    static constexpr double kTolerance = 40;
    static constexpr int kMissesBeforeShowing = 3;
    static constexpr double kFaintDemo = 0.3;
    static constexpr double kInkWidth = 22;
    static constexpr double kInkEdge = 5;

    void setup();
    void pad_press(const PointerEvent& event);
    void stage_move(const PointerEvent& event);
    void stage_release(const PointerEvent& event);
    void reloadBtn_click();

    /// The strokes as read from the content; empty when they do not read.
    const std::vector<Stroke>& strokes() const { return strokes_; }

private:
    enum class Phase { Watching, Tracing, Done };

    /// The pencil has reached the end of stroke `k` (from 1).
    void demoReached(int k);
    void arm();
    void showStart();
    void accept();
    void refuse(const StrokeCheck& check);
    void finish();
    void showStrokeAgain();
    void clearInk();
    void extendInk(Point p);
    void say(const std::string& sound);
    void speak(const std::string& line);
    Clip* sibling(const std::string& name) const;
    Clip* moduleChild(const std::string& name) const;
    double tolerance() const;

    Sound& sound_;
    Tweens& tweens_;
    std::vector<Stroke> strokes_;
    uint32_t colour_ = 0x1D3557;
    std::string demoName_;
    std::string replayName_;
    std::string glowName_;
    bool invite_;
    int number_ = 0; ///< the numeral this board teaches, 1 … 10; 0 when the module names none
    ChildRef pad{this, "pad"};
    ChildRef ink{this, "ink"};
    ChildRef start{this, "start"};
    ChildRef arrow{this, "arrow"};
    ChildRef star{this, "star"};

    Phase phase_ = Phase::Watching;
    std::optional<int> showing_; ///< the stroke the pencil shows again, from 1
    std::vector<Point> trace_;
    ClipId edge_ = 0, fill_ = 0; ///< the layers of the stroke being traced

    // Published for inspection.
    int stroke = 1;   ///< the stroke to trace now, from 1
    int tries = 0;    ///< misses on it so far
    bool done = false;
    bool armed = false;
    std::string verdict; ///< of the latest stroke traced
};

} // namespace koravi
