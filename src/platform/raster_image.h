// SPDX-License-Identifier: GPL-3.0-or-later
// An opaque image of whole pixels that clips are drawn into, whose pixels can be read back
// and saved as PNG. It is artwork too: a clip showing it follows each drawing into it.
#pragma once

#include "platform/graphic.h"

#include <cstdint>
#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace koravi {

class Clip;

class RasterImage final : public Graphic {
public:
    /// An image of `width` × `height` pixels filled with `colour` (0xRRGGBB). A size that
    /// cannot be made gives an image of 0 × 0; ok() tells.
    RasterImage(int width, int height, uint32_t colour = 0xFFFFFF);
    /// Whole pixels for a length in units, for a size; 0 for one that is not finite, not
    /// positive or beyond what an image can be, so that no conversion overflows.
    static int pixels(double units);
    ~RasterImage() override;
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// Draws `clip` with all it holds over what the image holds, `transform` mapping the
    /// clip's own coordinates to pixels (identity: its origin at the top-left corner). The
    /// clip's own placement, opacity and visible flag give way to `transform`. With `area`
    /// (in pixels), only the pixels inside it are drawn again: cheaper when little changed.
    void draw(const Clip& clip, const Matrix& transform = {}, std::optional<Rect> area = std::nullopt);
    /// Paints every pixel `colour`.
    void fill(uint32_t colour);
    /// 0xRRGGBB of one pixel; 0 outside the image.
    uint32_t pixel(int x, int y) const;
    /// The image as a PNG file's bytes; false (and why, in `error`) if it cannot be encoded.
    bool encodePng(std::string& out, std::string* error = nullptr) const;
    bool writePng(const std::string& path, std::string* error = nullptr) const;

    // As artwork: the image with its top-left corner at the clip's origin, one pixel a unit.
    Rect bounds() const override { return {0, 0, double(width_), double(height_)}; }
    bool hits(Point p) const override { return bounds().contains(p); }
    void draw(cairo_t* cr, double alpha) const override;

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

} // namespace koravi
