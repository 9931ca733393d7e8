// SPDX-License-Identifier: GPL-3.0-or-later
// A layer drawn on from code: strokes of straight segments with round caps and joins, and
// filled rectangles, each above what came before. It keeps rasters of itself into which only
// what was added since they were last shown is painted, so a long stroke grows at a constant
// cost per segment.
#pragma once

#include "platform/events.h"
#include "platform/graphic.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace koravi {

class Clip;
class Runtime;

class Drawing final : public Graphic {
public:
    /// The drawing that `clip` paints, made and set as its artwork first if its artwork is
    /// not a drawing yet. It lives as long as the clip keeps it.
    static Drawing& on(Clip& clip);
    /// The drawing `clip` paints, or null.
    static Drawing* of(const Clip& clip);

    /// A drawing of no clip yet: set as a clip's artwork, Drawing::on(clip) ties it to that
    /// clip, which then hears of each change.
    Drawing() = default;
    ~Drawing() override;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    /// The stroke of the segments that follow: `width` units across (≤ 0 draws nothing),
    /// colour 0xRRGGBB, opacity 0 … 1.
    void lineStyle(double width, uint32_t colour = 0x000000, double alpha = 1);
    /// Puts the pen at (x, y) without drawing.
    void moveTo(double x, double y);
    /// A straight segment from the pen to (x, y), and the pen moves there. With no stroke set
    /// the pen only moves.
    void lineTo(double x, double y);
    /// A rectangle filled with colour 0xRRGGBB at opacity `alpha`, above all drawn before.
    void fillRect(double x, double y, double w, double h, uint32_t colour, double alpha = 1);
    /// Empties the layer and drops its stroke: segments drawn before the next lineStyle draw
    /// nothing. The pen goes back to (0, 0).
    void clear();
    bool empty() const { return items_.empty(); }
    Point pen() const { return pen_; }

    Rect bounds() const override { return bounds_; }
    /// By the painted shape, worked out from the segments, whatever their opacity.
    bool hits(Point p) const override;
    void draw(cairo_t* cr, double alpha) const override;
    std::optional<Rect> changedSince(uint64_t version) const override;

private:
    struct Stroke {
        double width = 0;
        uint32_t colour = 0;
        double alpha = 1;
    };
    /// One polyline of one stroke, or one filled rectangle.
    struct Item {
        bool fill = false;
        Stroke style;           ///< a fill's colour and opacity, or the line's stroke
        std::vector<Point> points; ///< line: two or more
        Rect rect;              ///< fill: the rectangle; line: what its segments cover
    };
    /// A surface and the raster pixels it covers, in units × scale.
    struct Pixels {
        cairo_surface_t* surface = nullptr;
        int x = 0, y = 0, w = 0, h = 0;
    };
    /// The drawing at one scale, and how much of it that holds. The line still growing
    /// gathers its coverage apart, taking the larger coverage where its pieces overlap, so
    /// its soft edges come out as if it had been stroked in one piece; once done, it goes
    /// onto the rest.
    struct Cache {
        Pixels all;             ///< items_[0 … items)
        Pixels line;            ///< the coverage of items_[items] as far as `points`
        bool alphaOnly = false; ///< coverage only, all of one colour, at a quarter of the memory
        double sx = 1, sy = 1;  ///< pixels per unit
        size_t items = 0;
        size_t points = 0;
        uint64_t used = 0;
    };

    void added(const Rect& area);
    void noteColour(uint32_t colour);
    void tellClip();
    /// Whether items_[index] is a line that further segments may still extend.
    bool growing(size_t index) const;
    Cache* cacheFor(double sx, double sy) const;
    /// Makes `pixels` cover `area` at the scale, keeping what it holds; false without memory.
    static bool cover(Pixels& pixels, const Rect& area, double sx, double sy, bool alphaOnly);
    bool bringUp(Cache& cache) const;
    static bool growLine(Cache& cache, const Item& line);
    static void strokePath(cairo_t* cr, const Item& line, size_t from);
    static void release(Cache& cache);
    void dropCaches();

    std::vector<Item> items_;
    std::optional<Stroke> style_;
    Point pen_;
    bool startsLine_ = true; ///< the next segment begins a new polyline
    Rect bounds_;
    std::optional<uint32_t> oneColour_; ///< the colour of everything drawn, while there is one
    bool manyColours_ = false;
    std::deque<std::pair<uint64_t, Rect>> grown_; ///< version -> the area that change added
    uint64_t clearedAt_ = 0;
    Runtime* runtime_ = nullptr;
    ClipId clip_ = 0;
    mutable std::vector<Cache> caches_;
    mutable uint64_t clock_ = 0;
};

} // namespace koravi
