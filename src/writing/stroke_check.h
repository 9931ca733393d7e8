// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a traced line follows one stroke of a numeral: from its start, through its points
// in order, to its end. Pure geometry on plain points, so it runs on thousands of traces
// without a runtime; the tracing board turns the verdict into words for the child.
#pragma once

#include "platform/geometry.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace koravi {

enum class StrokeVerdict {
    Accepted,
    StartedElsewhere, ///< the trace began away from the stroke's start (mid-stroke, or off it)
    Backwards,        ///< it follows the stroke from its end to its start
    LeftThePath,      ///< it strayed well away from the stroke
    Skipped,          ///< it reached the end but missed a part of the stroke on the way
    StoppedShort,     ///< it stopped before the end
};

std::string_view verdictName(StrokeVerdict verdict);

struct StrokeCheck {
    StrokeVerdict verdict = StrokeVerdict::StartedElsewhere;
    /// The stroke's points passed in order from its start; the first one missed is this index.
    size_t passed = 0;
};

/// Checks `trace` against `stroke` (both in the same units; the stroke as two or more points,
/// the trace as the pointer's path). A point counts as passed when the trace comes within
/// `tolerance` of it, e.g. 40 units of the 1920 × 1080 stage for a child's finger. Accepted:
/// the trace starts within `tolerance` of the stroke's first point, passes every point in
/// order and never goes farther than 2 × `tolerance` from the stroke, so wobbles, pauses and
/// a short overshoot at either end pass. So does a well-shaped stroke drawn larger or
/// smaller (0.65 to 1.4 times), turned or slanted (up to 22°) or aside, as long as it starts
/// within 1.75 × `tolerance` of the printed start, comes within 2 × `tolerance` of every
/// printed point in order, and the stroke so moved lies nowhere more than 2.5 × `tolerance`
/// from the printed one: it is then checked against the stroke so moved, its start within
/// 1.75 × `tolerance`. A refusal always names what went wrong against the printed stroke.
StrokeCheck checkStroke(std::span<const Point> stroke, std::span<const Point> trace, double tolerance);

/// Which way a stroke goes at its point `index`, in words a child follows.
enum class StrokeHeading { Down, Up, Across, Round };

/// The heading of `stroke` where it leaves point `index` (the last point: where it arrives);
/// Round where it bends steadily there rather than running straight or turning a corner.
StrokeHeading strokeHeading(std::span<const Point> stroke, size_t index);

} // namespace koravi
