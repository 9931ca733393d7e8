// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing layer. Items are kept as geometry for hit tests and for painting at a new
// scale; each raster of the drawing remembers how far it got, so showing the drawing after
// a segment was added paints that segment alone.
#include "platform/drawing.h"

#include "platform/internal/raster_scale.h"

#include "platform/clip.h"
#include "platform/runtime.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace koravi {
namespace {

// The drawing at two or three scales at once (on the screen, into an image) must not take
// turns at painting everything again.
constexpr size_t kCaches = 3;
// A raster that must grow takes this many pixels more on the side it grows to, so a stroke
// moving outwards does not copy its raster at every segment.
constexpr int kGrowth = 96;
// Changes remembered for the screen to redraw only what they added.
constexpr size_t kRemembered = 64;

bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

void setColour(cairo_t* cr, uint32_t rgb, double alpha)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

Rect segmentBox(Point a, Point b, double width)
{
    double r = width / 2;
    double l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return {l - r, t - r, std::abs(a.x - b.x) + width, std::abs(a.y - b.y) + width};
}

bool within(const Rect& r, Point p) { return p.x >= r.x && p.x <= r.right() && p.y >= r.y && p.y <= r.bottom(); }

double distanceSquared(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length = dx * dx + dy * dy;
    double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

} // namespace

Drawing& Drawing::on(Clip& clip)
{
    if (Drawing* existing = of(clip)) {
        if (!existing->runtime_) { // made apart: from now on it tells this clip
            existing->runtime_ = &clip.runtime();
            existing->clip_ = clip.id();
        }
        return *existing;
    }
    auto drawing = std::make_shared<Drawing>();
    drawing->runtime_ = &clip.runtime();
    drawing->clip_ = clip.id();
    clip.setGraphic(drawing);
    return *drawing;
}

Drawing* Drawing::of(const Clip& clip) { return dynamic_cast<Drawing*>(clip.graphic().get()); }

Drawing::~Drawing() { dropCaches(); }

void Drawing::lineStyle(double width, uint32_t colour, double alpha)
{
    style_ = Stroke{std::isfinite(width) ? width : 0, colour & 0xFFFFFF, std::clamp(alpha, 0.0, 1.0)};
    startsLine_ = true;
}

void Drawing::moveTo(double x, double y)
{
    pen_ = {x, y};
    startsLine_ = true;
}

void Drawing::lineTo(double x, double y)
{
    Point from = pen_, to{x, y};
    pen_ = to;
    if (!style_ || !(style_->width > 0) || !std::isfinite(x) || !std::isfinite(y))
        return;
    Rect box = segmentBox(from, to, style_->width);
    if (startsLine_) {
        items_.push_back({false, *style_, {from, to}, box});
        startsLine_ = false;
        noteColour(style_->colour);
    } else {
        items_.back().points.push_back(to);
        items_.back().rect = items_.back().rect.united(box);
    }
    added(box);
}

void Drawing::fillRect(double x, double y, double w, double h, uint32_t colour, double alpha)
{
    Rect r{std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h)};
    startsLine_ = true; // later segments stand above the rectangle
    if (r.empty() || !std::isfinite(r.w) || !std::isfinite(r.h))
        return;
    items_.push_back({true, {0, colour & 0xFFFFFF, std::clamp(alpha, 0.0, 1.0)}, {}, r});
    noteColour(colour & 0xFFFFFF);
    added(r);
}

void Drawing::clear()
{
    style_.reset();
    pen_ = {};
    startsLine_ = true;
    if (items_.empty())
        return;
    items_.clear();
    bounds_ = {};
    oneColour_.reset();
    manyColours_ = false;
    grown_.clear();
    dropCaches();
    changed();
    clearedAt_ = version();
    tellClip();
}

void Drawing::noteColour(uint32_t colour)
{
    if (manyColours_)
        return;
    if (!oneColour_) {
        oneColour_ = colour;
        return;
    }
    if (*oneColour_ == colour)
        return;
    manyColours_ = true;
    // Rasters of coverage alone cannot hold a second colour.
    std::erase_if(caches_, [](Cache& c) {
        if (c.alphaOnly)
            release(c);
        return c.alphaOnly;
    });
}

void Drawing::added(const Rect& area)
{
    bounds_ = bounds_.united(area);
    changed();
    grown_.emplace_back(version(), area);
    if (grown_.size() > kRemembered)
        grown_.pop_front();
    tellClip();
}

void Drawing::tellClip()
{
    if (Clip* clip = runtime_ ? runtime_->clip(clip_) : nullptr)
        clip->graphicChanged();
}

std::optional<Rect> Drawing::changedSince(uint64_t since) const
{
    if (since >= version())
        return Rect{};
    if (since < clearedAt_ || grown_.empty() || grown_.front().first > since + 1)
        return std::nullopt;
    Rect out;
    for (auto& [v, area] : grown_)
        if (v > since)
            out = out.united(area);
    return out;
}

bool Drawing::hits(Point p) const
{
    if (!within(bounds_, p))
        return false;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (!within(it->rect, p))
            continue;
        if (it->fill)
            return true;
        double r = it->style.width / 2;
        for (size_t i = 1; i < it->points.size(); ++i)
            if (distanceSquared(p, it->points[i - 1], it->points[i]) <= r * r)
                return true;
    }
    return false;
}

void Drawing::strokePath(cairo_t* cr, const Item& line, size_t from)
{
    if (from + 1 >= line.points.size())
        return;
    cairo_set_line_width(cr, line.style.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, line.points[from].x, line.points[from].y);
    for (size_t i = from + 1; i < line.points.size(); ++i)
        cairo_line_to(cr, line.points[i].x, line.points[i].y);
    cairo_stroke(cr);
}

bool Drawing::growing(size_t index) const
{
    return index + 1 == items_.size() && !items_[index].fill && !startsLine_;
}

Drawing::Cache* Drawing::cacheFor(double sx, double sy) const
{
    ++clock_;
    capScale(bounds_, sx, sy);
    for (auto& c : caches_)
        if (sameScale(c.sx, sx) && sameScale(c.sy, sy)) {
            c.used = clock_;
            return &c;
        }
    if (caches_.size() >= kCaches) {
        auto oldest = std::min_element(caches_.begin(), caches_.end(),
                                       [](const Cache& a, const Cache& c) { return a.used < c.used; });
        release(*oldest);
        caches_.erase(oldest);
    }
    Cache c;
    c.alphaOnly = !manyColours_;
    c.sx = sx;
    c.sy = sy;
    c.used = clock_;
    caches_.push_back(c);
    return &caches_.back();
}

bool Drawing::cover(Pixels& p, const Rect& area, double sx, double sy, bool alphaOnly)
{
    // Aligned to whole raster pixels, so a clip at a whole-pixel position maps 1:1; one pixel
    // more each side for the soft edge.
    int x0 = int(std::floor(area.x * sx)) - 1, y0 = int(std::floor(area.y * sy)) - 1;
    int x1 = int(std::ceil(area.right() * sx)) + 1, y1 = int(std::ceil(area.bottom() * sy)) + 1;
    if (p.surface && x0 >= p.x && y0 >= p.y && x1 <= p.x + p.w && y1 <= p.y + p.h)
        return true;
    if (p.surface) {
        x0 = x0 < p.x ? x0 - kGrowth : p.x;
        y0 = y0 < p.y ? y0 - kGrowth : p.y;
        x1 = x1 > p.x + p.w ? x1 + kGrowth : p.x + p.w;
        y1 = y1 > p.y + p.h ? y1 + kGrowth : p.y + p.h;
    }
    cairo_surface_t* s =
        cairo_image_surface_create(alphaOnly ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    if (p.surface) {
        cairo_t* cr = cairo_create(s);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, p.surface, p.x - x0, p.y - y0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(p.surface);
    }
    p = {s, x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool Drawing::growLine(Cache& c, const Item& line)
{
    size_t from = c.points > 0 ? c.points - 1 : 0;
    if (from + 1 >= line.points.size())
        return true;
    if (!cover(c.line, line.rect, c.sx, c.sy, true))
        return false;
    // The new segments on their own, then merged by the larger coverage: painting them over
    // the line would thicken its soft edge wherever a new round end overlaps it.
    Rect box;
    for (size_t i = from + 1; i < line.points.size(); ++i)
        box = box.united(segmentBox(line.points[i - 1], line.points[i], line.style.width));
    int x0 = std::max(int(std::floor(box.x * c.sx)) - 1, c.line.x);
    int y0 = std::max(int(std::floor(box.y * c.sy)) - 1, c.line.y);
    int x1 = std::min(int(std::ceil(box.right() * c.sx)) + 1, c.line.x + c.line.w);
    int y1 = std::min(int(std::ceil(box.bottom() * c.sy)) + 1, c.line.y + c.line.h);
    if (x1 <= x0 || y1 <= y0)
        return true;
    cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    if (cairo_surface_status(piece) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(piece);
        return false;
    }
    cairo_t* cr = cairo_create(piece);
    cairo_translate(cr, -x0, -y0);
    cairo_scale(cr, c.sx, c.sy);
    strokePath(cr, line, from);
    cairo_destroy(cr);
    cairo_surface_flush(piece);
    cairo_surface_flush(c.line.surface);
    const unsigned char* src = cairo_image_surface_get_data(piece);
    unsigned char* dst = cairo_image_surface_get_data(c.line.surface);
    int srcStride = cairo_image_surface_get_stride(piece), dstStride = cairo_image_surface_get_stride(c.line.surface);
    for (int y = 0; y < y1 - y0; ++y) {
        const unsigned char* in = src + size_t(y) * size_t(srcStride);
        unsigned char* out = dst + size_t(y + y0 - c.line.y) * size_t(dstStride) + size_t(x0 - c.line.x);
        for (int x = 0; x < x1 - x0; ++x)
            out[x] = std::max(out[x], in[x]);
    }
    cairo_surface_mark_dirty(c.line.surface);
    cairo_surface_destroy(piece);
    return true;
}

bool Drawing::bringUp(Cache& c) const
{
    if (!cover(c.all, bounds_, c.sx, c.sy, c.alphaOnly))
        return false;
    if (c.items >= items_.size())
        return true;
    cairo_t* cr = cairo_create(c.all.surface);
    cairo_translate(cr, -c.all.x, -c.all.y);
    cairo_scale(cr, c.sx, c.sy);
    bool ok = true;
    for (size_t i = c.items; i < items_.size() && ok; ++i) {
        const Item& item = items_[i];
        bool open = growing(i);
        setColour(cr, c.alphaOnly ? 0 : item.style.colour, item.style.alpha);
        if (item.fill) {
            cairo_rectangle(cr, item.rect.x, item.rect.y, item.rect.w, item.rect.h);
            cairo_fill(cr);
        } else if (c.points == 0 && !open) {
            strokePath(cr, item, 0); // whole at once: nothing to gather
        } else {
            ok = growLine(c, item);
            c.points = item.points.size();
            if (!ok || open || !c.line.surface)
                break;
            // Done: the gathered line goes onto the rest.
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_mask_surface(cr, c.line.surface, c.line.x - c.all.x, c.line.y - c.all.y);
            cairo_restore(cr);
            cairo_surface_destroy(c.line.surface);
            c.line = {};
        }
        c.items = i + 1;
        c.points = 0;
    }
    cairo_destroy(cr);
    return ok;
}

void Drawing::release(Cache& c)
{
    for (Pixels* p : {&c.all, &c.line})
        if (p->surface)
            cairo_surface_destroy(p->surface);
    c.all = {};
    c.line = {};
}

void Drawing::dropCaches()
{
    for (auto& c : caches_)
        release(c);
    caches_.clear();
}

namespace {

/// Paints a raster made at scale sx, sy whose top-left pixel is (px, py), in the current user
/// space: as it is, or, when it is coverage alone, `colour` through it.
void paintPixels(cairo_t* cr, cairo_surface_t* surface, int px, int py, double sx, double sy, uint32_t colour,
                 double alpha)
{
    cairo_save(cr);
    cairo_scale(cr, 1 / sx, 1 / sy);
    cairo_pattern_t* raster = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t offset;
    cairo_matrix_init_translate(&offset, -px, -py);
    cairo_pattern_set_matrix(raster, &offset);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A raster that lands on whole pixels is copied as it is; anything else is sampled.
    bool whole = std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && std::abs(m.xy) < 1e-9 &&
                 std::abs(m.yx) < 1e-9 && isWhole(m.x0 + px) && isWhole(m.y0 + py);
    cairo_pattern_set_filter(raster, whole ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8) {
        setColour(cr, colour, alpha);
        cairo_mask(cr, raster);
    } else {
        cairo_set_source(cr, raster);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(raster);
    cairo_restore(cr);
}

} // namespace

void Drawing::draw(cairo_t* cr, double alpha) const
{
    if (items_.empty() || alpha <= 0)
        return;
    double sx, sy;
    if (!drawingScale(cr, sx, sy))
        return;

    Cache* c = cacheFor(sx, sy);
    if (!bringUp(*c)) {
        // No memory for a raster: paint the geometry itself, slower but the same picture.
        auto at = std::find_if(caches_.begin(), caches_.end(), [&](const Cache& k) { return &k == c; });
        release(*at);
        caches_.erase(at);
        for (const Item& item : items_) {
            setColour(cr, item.style.colour, item.style.alpha * alpha);
            if (item.fill) {
                cairo_rectangle(cr, item.rect.x, item.rect.y, item.rect.w, item.rect.h);
                cairo_fill(cr);
            } else {
                strokePath(cr, item, 0);
            }
        }
        return;
    }
    paintPixels(cr, c->all.surface, c->all.x, c->all.y, c->sx, c->sy, oneColour_.value_or(0), alpha);
    if (c->line.surface) {
        const Item& line = items_[c->items];
        paintPixels(cr, c->line.surface, c->line.x, c->line.y, c->sx, c->sy, line.style.colour,
                    line.style.alpha * alpha);
    }
}

} // namespace koravi
