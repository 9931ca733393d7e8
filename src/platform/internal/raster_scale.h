// SPDX-License-Identifier: GPL-3.0-or-later
// The scale a cached raster of artwork is made at: the scale it is shown at, unless that
// would make the raster too big to keep, and when two scales are close enough to share one.
#pragma once

#include "platform/geometry.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace koravi {

/// Past this many pixels a raster is made at a lower scale and stretched, rather than eat memory.
inline constexpr double kMaxRasterPixels = 4096.0 * 4096.0;

/// Scales within 1 % of each other share a raster.
inline bool sameScale(double a, double b) { return std::abs(a - b) <= 0.01 * std::max(a, b); }

/// Brings (sx, sy) down, keeping their ratio, so that `extent` rasterised fits the limit.
inline void capScale(const Rect& extent, double& sx, double& sy)
{
    double px = extent.w * sx * extent.h * sy;
    if (px > kMaxRasterPixels) {
        double k = std::sqrt(kMaxRasterPixels / px);
        sx *= k;
        sy *= k;
    }
}

/// The scale at which `cr` draws now, along each axis; false when it draws nothing visible,
/// and when `cr` can draw nothing at all (it was given a matrix that cannot be inverted),
/// where even asking for its source would make a pattern that nobody frees.
inline bool drawingScale(cairo_t* cr, double& sx, double& sy)
{
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    sx = std::hypot(m.xx, m.yx);
    sy = std::hypot(m.xy, m.yy);
    return sx >= 1e-6 && sy >= 1e-6;
}

} // namespace koravi
