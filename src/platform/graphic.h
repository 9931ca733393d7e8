// SPDX-License-Identifier: GPL-3.0-or-later
// What a clip paints below its children: its artwork. Implementations rasterise vector
// content once and keep the raster, so moving or fading a clip never re-rasterises it.
#pragma once

#include "platform/geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>

typedef struct _cairo cairo_t;

namespace koravi {

class Graphic {
public:
    virtual ~Graphic() = default;
    /// Extent of the painted content in the clip's own coordinates.
    virtual Rect bounds() const = 0;
    /// Whether the painted shape (not just its box) covers p, in the clip's coordinates.
    virtual bool hits(Point p) const = 0;
    /// Paints at opacity `alpha`; the current matrix of `cr` maps clip coordinates to pixels.
    virtual void draw(cairo_t* cr, double alpha) const = 0;
    /// Bumped whenever what the graphic paints changes, so the screen knows to redraw it.
    uint64_t version() const { return version_; }
    /// The part that changed since `version` was current, in the clip's coordinates, for
    /// artwork that can tell (a drawing that only grew); none: any of it may have changed.
    virtual std::optional<Rect> changedSince(uint64_t version) const
    {
        (void)version;
        return std::nullopt;
    }
    /// Lets go of what it keeps only to draw faster (its rasters); the next draw makes it
    /// again. For artwork that is off the screen, where a raster is memory and nothing else.
    virtual void releaseCache() const {}
    /// Bytes of what releaseCache() would let go of.
    virtual size_t cacheBytes() const { return 0; }

protected:
    void changed() { ++version_; }

private:
    uint64_t version_ = 0;
};

} // namespace koravi
