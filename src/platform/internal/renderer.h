// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the display tree into the stage image with cairo. Only the regions where
// something changed since the last update are drawn again.
#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace koravi {

class Clip;
class Graphic;

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

class Renderer {
public:
    static constexpr uint32_t kBackground = 0xFFFFFF;

    explicit Renderer(int width = 1920, int height = 1080);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Brings the stage image up to date with the tree under `root`; returns the pixel
    /// regions that were drawn again (none when nothing changed).
    const std::vector<PixelRect>& update(Clip& root);
    /// Forgets what is on the image, so the next update draws everything.
    void invalidate();
    /// Lets each graphic of `artwork` that the image did not show at the last update drop
    /// its rasters; what it shows keeps them, so the next frames cost no rasterising.
    void releaseUnshown(const std::vector<std::shared_ptr<const Graphic>>& artwork) const;

    int width() const { return width_; }
    int height() const { return height_; }
    /// Rows of 32-bit native-endian 0x00RRGGBB pixels (cairo RGB24).
    const uint8_t* pixels() const;
    int stride() const;
    /// 0xRRGGBB at a pixel of the stage image; 0 outside it.
    uint32_t pixel(int x, int y) const;
    bool writePng(const std::string& path, std::string* error = nullptr) const;
    cairo_surface_t* surface() const { return surface_; }

    /// Draws `clip` with all it holds into `cr` over what it holds, `toPixels` mapping the
    /// clip's own coordinates to the target's pixels. The clip's own placement, opacity and
    /// visible flag give way to `toPixels`; its tint and mask apply, and all inside it shows
    /// as on the screen.
    static void drawClip(cairo_t* cr, const Clip& clip, const Matrix& toPixels);

private:
    struct Seen;
    struct Op;
    struct Walk;
    /// Lists what `clip` paints; `top`: the clip itself stands where the walk starts.
    static void collect(const Clip& clip, Walk& walk, bool top);
    /// Compares one graphic with what the image shows of it, and marks what differs.
    void track(const Clip& clip, const std::shared_ptr<Graphic>& graphic, const Rect& bounds, size_t order,
               Walk& walk);
    void damage(const Rect& stage);
    void mergeDamage();
    void draw(const PixelRect& region);
    static void paint(cairo_t* cr, const std::vector<Op>& ops, const Rect& area);

    int width_;
    int height_;
    cairo_surface_t* surface_ = nullptr;
    std::unordered_map<uint64_t, std::unique_ptr<Seen>> seen_; ///< by clip id
    std::vector<Op> ops_;                                      ///< this pass's drawing, bottom to top
    std::vector<PixelRect> damage_;
    uint64_t pass_ = 0;
    bool everything_ = true;
};

} // namespace koravi
