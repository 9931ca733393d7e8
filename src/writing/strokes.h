// SPDX-License-Identifier: GPL-3.0-or-later
// A numeral's strokes as the content writes them: the points the lesson's pencil passes, one
// stroke after another in the order a child is taught, in the coordinates of the clip that
// names them. Written "x,y x,y …" for one stroke, strokes parted by ";".
#pragma once

#include "platform/geometry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace koravi {

using Stroke = std::vector<Point>;

/// The strokes written in `text`; nothing when the text is not of that form, when a stroke
/// has fewer than two points or when there are more than `maxPoints` points in all.
std::optional<std::vector<Stroke>> parseStrokes(std::string_view text, size_t maxPoints = 4096);

} // namespace koravi
