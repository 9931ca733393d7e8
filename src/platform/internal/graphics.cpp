// SPDX-License-Identifier: GPL-3.0-or-later
// Shapes, text and SVG artwork, each drawn from a raster of itself that is made once at the
// scale the screen shows it and reused while the clip moves, fades or turns.
#include "platform/internal/graphics.h"
#include "platform/internal/cores.h"

#include "platform/internal/raster_scale.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <strings.h>
#include <vector>

namespace koravi {
namespace {

constexpr const char* kLessonFamily = "Andika";
constexpr const char* kLessonFontPackage = "fonts-sil-andika";

/// The family the font system picks for `family`, and whether that font has every numeral.
struct Picked {
    std::string family;
    bool numerals = false;
};

Picked pick(const char* family)
{
    Picked out;
    // A map of its own, made now: it sees the fonts the system offers at this moment.
    PangoFontMap* fonts = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoFontDescription* wanted = pango_font_description_from_string(family);
    pango_font_description_set_absolute_size(wanted, 40 * PANGO_SCALE);
    if (PangoFont* font = pango_font_map_load_font(fonts, context, wanted)) {
        PangoFontDescription* got = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(got))
            out.family = name;
        pango_font_description_free(got);
        out.numerals = true;
        for (char c = '0'; c <= '9'; ++c)
            out.numerals = out.numerals && pango_font_has_char(font, gunichar(c));
        g_object_unref(font);
    }
    pango_font_description_free(wanted);
    g_object_unref(context);
    g_object_unref(fonts);
    return out;
}

/// Adds the fonts in the system's font folders ($XDG_DATA_HOME and $XDG_DATA_DIRS, each
/// with "fonts") to what the font system offers, for when its configuration lists none.
void addSystemFonts()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/')
        folders.push_back(dataHome);
    else if (home && *home == '/')
        folders.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && dir.front() == '/')
            folders.push_back(dir);
    for (const std::string& folder : folders)
        FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>((folder + "/fonts").c_str()));
}

LessonFont findLessonFont()
{
    auto same = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };
    Picked picked = pick(kLessonFamily);
    if (same(picked.family, kLessonFamily))
        return {kLessonFamily, ""};
    const std::string install = std::string("Debian's package ") + kLessonFontPackage + " brings it";
    bool offeredNone = !picked.numerals;
    if (offeredNone) {
        // Nothing the font system offers can draw a numeral: without this the numerals
        // would show as little boxes.
        addSystemFonts();
        picked = pick(kLessonFamily);
        if (same(picked.family, kLessonFamily))
            return {kLessonFamily, "the font system offers no fonts; the lesson's font Andika is read from the "
                                   "system's font folders instead"};
    }
    if (!picked.numerals)
        return {kLessonFamily, "no installed font can draw the numerals, so texts show as boxes: the lesson's font "
                               "Andika is missing (" + install + ")"};
    return {picked.family, "the lesson's font Andika is missing (" + install + "); texts are set in " +
                               picked.family + (offeredNone ? ", from the system's font folders," : "") + " instead"};
}

void setColour(cairo_t* cr, uint32_t rgb, double alpha)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}


/// Base of the ready-made graphics: paints itself in its own coordinates into a raster that
/// it keeps, so only a change of scale (a zoom, a grow-on-hover) rasterises again.
class RasterGraphic : public Graphic {
public:
    ~RasterGraphic() override { releaseCache(); }

    void releaseCache() const override
    {
        for (auto& r : rasters_)
            cairo_surface_destroy(r.surface);
        rasters_.clear();
        rasters_.shrink_to_fit();
    }

    size_t cacheBytes() const override
    {
        size_t bytes = 0;
        for (auto& r : rasters_)
            bytes += size_t(cairo_image_surface_get_stride(r.surface)) * size_t(cairo_image_surface_get_height(r.surface));
        return bytes;
    }

    void draw(cairo_t* cr, double alpha) const override
    {
        Rect b = bounds();
        if (b.empty() || alpha <= 0)
            return;
        double sx, sy;
        if (!drawingScale(cr, sx, sy))
            return;
        const Raster* r = raster(sx, sy);
        if (!r)
            return;

        cairo_save(cr);
        cairo_scale(cr, 1 / r->sx, 1 / r->sy);
        cairo_set_source_surface(cr, r->surface, r->x, r->y);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // A raster that lands on whole pixels is copied as it is; anything else is sampled.
        // Not CAIRO_FILTER_GOOD: pixman turns it into a slow box filter when scaling down.
        bool whole = std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && std::abs(m.xy) < 1e-9 &&
                     std::abs(m.yx) < 1e-9 && isWhole(m.x0 + r->x) && isWhole(m.y0 + r->y);
        cairo_pattern_set_filter(cairo_get_source(cr), whole ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
        if (alpha >= 1)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

protected:
    /// Paints the content in its own coordinates at full opacity.
    virtual void paint(cairo_t* cr) const = 0;

    /// Whether the painted pixels cover p: for content whose shape has no formula. Read from
    /// the sharpest raster there is (one at scale 1 when it has not been drawn yet), so hit
    /// testing costs no render and no memory of its own, and shares the raster's size cap.
    bool hitsPainted(Point p) const
    {
        if (!bounds().contains(p))
            return false;
        const Raster* r = nullptr;
        for (const Raster& candidate : rasters_)
            if (!r || candidate.sx * candidate.sy > r->sx * r->sy)
                r = &candidate;
        if (!r)
            r = raster(1, 1);
        if (!r)
            return false;
        double px = std::floor(p.x * r->sx) - r->x, py = std::floor(p.y * r->sy) - r->y;
        if (!(px >= 0 && py >= 0 && px < cairo_image_surface_get_width(r->surface) &&
              py < cairo_image_surface_get_height(r->surface)))
            return false;
        cairo_surface_flush(r->surface);
        const unsigned char* row = cairo_image_surface_get_data(r->surface) +
                                   size_t(py) * size_t(cairo_image_surface_get_stride(r->surface));
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t(px) * 4, 4);
        return (pixel >> 24) > 26; // about 10 %: the soft edge of antialiasing does not count
    }

private:
    struct Raster {
        cairo_surface_t* surface = nullptr;
        double sx = 1, sy = 1; ///< device pixels per unit it was made for
        int x = 0, y = 0;      ///< raster pixel of its top-left corner, in units × scale
        uint64_t used = 0;
    };
    // One artwork often shows at two or three sizes at once (a small and a big ball); a
    // few rasters stop them from taking turns at rasterising.
    static constexpr size_t kRasters = 4;

    static bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

    /// The whole pixels from `lo` to `hi`, when there are some and they fit an int with room.
    static bool pixelSpan(double lo, double hi, int& start, int& size)
    {
        constexpr double kLimit = 1 << 30;
        double first = std::floor(lo), last = std::ceil(hi);
        if (!(first >= -kLimit && last <= kLimit && last > first))
            return false;
        start = int(first);
        size = int(last - first);
        return true;
    }

    const Raster* raster(double sx, double sy) const
    {
        ++clock_;
        Rect b = bounds();
        capScale(b, sx, sy);
        for (auto& r : rasters_)
            if (sameScale(r.sx, sx) && sameScale(r.sy, sy)) {
                r.used = clock_;
                return &r;
            }
        // Aligned to whole raster pixels, so a clip at a whole-pixel position maps 1:1.
        int x0, y0, w, h;
        if (!pixelSpan(b.x * sx, b.right() * sx, x0, w) || !pixelSpan(b.y * sy, b.bottom() * sy, y0, h))
            return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        cairo_t* cr = cairo_create(s);
        cairo_translate(cr, -x0, -y0);
        cairo_scale(cr, sx, sy);
        paint(cr);
        cairo_destroy(cr);

        if (rasters_.size() >= kRasters) {
            auto oldest = std::min_element(rasters_.begin(), rasters_.end(),
                                           [](const Raster& a, const Raster& c) { return a.used < c.used; });
            cairo_surface_destroy(oldest->surface);
            rasters_.erase(oldest);
        }
        rasters_.push_back({s, sx, sy, x0, y0, clock_});
        return &rasters_.back();
    }

    mutable std::vector<Raster> rasters_;
    mutable uint64_t clock_ = 0;
};

class ShapeGraphic final : public RasterGraphic {
public:
    ShapeGraphic(Shape shape, Rect area, Fill fill, double radius)
        : shape_(shape), area_(area), fill_(fill),
          radius_(std::clamp(radius, 0.0, std::min(area.w, area.h) / 2))
    {
    }

    Rect bounds() const override
    {
        double o = outline();
        return {area_.x - o, area_.y - o, area_.w + 2 * o, area_.h + 2 * o};
    }

    // A plain filled rectangle is one fill, as quick as copying a raster of it: it keeps none,
    // which for a full-stage backdrop or fader spares 8 MB.
    void draw(cairo_t* cr, double alpha) const override
    {
        if (shape_ != Shape::Rectangle || radius_ > 0 || fill_.outlineWidth > 0) {
            RasterGraphic::draw(cr, alpha);
            return;
        }
        if (area_.empty() || alpha <= 0)
            return;
        cairo_save(cr);
        cairo_rectangle(cr, area_.x, area_.y, area_.w, area_.h);
        setColour(cr, fill_.colour, fill_.alpha * std::min(alpha, 1.0));
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // By formula, so an invisible (alpha 0) shape still works as a hit area.
    bool hits(Point p) const override
    {
        double o = outline();
        if (shape_ == Shape::Ellipse) {
            double rx = area_.w / 2 + o, ry = area_.h / 2 + o;
            if (rx <= 0 || ry <= 0)
                return false;
            double dx = (p.x - area_.x - area_.w / 2) / rx, dy = (p.y - area_.y - area_.h / 2) / ry;
            return dx * dx + dy * dy <= 1;
        }
        Rect outer = bounds();
        if (!outer.contains(p))
            return false;
        if (radius_ <= 0)
            return true;
        // The outer edge of a stroked rounded rectangle is a rounded rectangle of radius r + o.
        double r = radius_ + o;
        double cx = std::clamp(p.x, outer.x + r, outer.right() - r);
        double cy = std::clamp(p.y, outer.y + r, outer.bottom() - r);
        double dx = p.x - cx, dy = p.y - cy;
        return dx * dx + dy * dy <= r * r;
    }

protected:
    void paint(cairo_t* cr) const override
    {
        path(cr);
        setColour(cr, fill_.colour, fill_.alpha);
        if (fill_.outlineWidth > 0) {
            cairo_fill_preserve(cr);
            setColour(cr, fill_.outline, 1);
            cairo_set_line_width(cr, fill_.outlineWidth);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }

private:
    double outline() const { return fill_.outlineWidth > 0 ? fill_.outlineWidth / 2 : 0; }

    void path(cairo_t* cr) const
    {
        const Rect& a = area_;
        if (shape_ == Shape::Ellipse) {
            if (a.empty())
                return;
            cairo_save(cr);
            cairo_translate(cr, a.x + a.w / 2, a.y + a.h / 2);
            cairo_scale(cr, a.w / 2, a.h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr); // the stroke keeps an even width
            return;
        }
        double r = radius_;
        if (r <= 0) {
            cairo_rectangle(cr, a.x, a.y, a.w, a.h);
            return;
        }
        cairo_new_sub_path(cr);
        cairo_arc(cr, a.right() - r, a.y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, a.right() - r, a.bottom() - r, r, 0, M_PI / 2);
        cairo_arc(cr, a.x + r, a.bottom() - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, a.x + r, a.y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    Shape shape_;
    Rect area_;
    Fill fill_;
    double radius_;
};

class TextGraphic final : public RasterGraphic {
public:
    TextGraphic(const std::string& text, const TextStyle& style, PangoFontMap* fonts)
        : colour_(style.colour), outline_(style.outline), outlineWidth_(style.outlineWidth)
    {
        context_ = pango_font_map_create_context(fonts);
        // Unhinted outlines and unrounded positions keep the layout the same at every scale,
        // so a raster made at another zoom never reflows the text.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context_, FALSE);

        layout_ = pango_layout_new(context_);
        PangoFontDescription* font = pango_font_description_from_string(style.font.c_str());
        if (const LessonFont& lesson = lessonFont(); style.font == kLessonFamily && lesson.family != kLessonFamily)
            pango_font_description_set_family(font, lesson.family.c_str());
        pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
        pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        pango_layout_set_alignment(layout_, style.align == Align::Centre  ? PANGO_ALIGN_CENTER
                                            : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
        if (style.width > 0) {
            pango_layout_set_width(layout_, int(style.width * PANGO_SCALE));
            pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_text(layout_, text.c_str(), int(text.size()));

        PangoRectangle ink, logical;
        pango_layout_get_extents(layout_, &ink, &logical);
        auto toRect = [](const PangoRectangle& r) {
            return Rect{double(r.x) / PANGO_SCALE, double(r.y) / PANGO_SCALE, double(r.width) / PANGO_SCALE,
                        double(r.height) / PANGO_SCALE};
        };
        // Glyphs may reach past their advance (a swash, an accent): keep them inside.
        bounds_ = toRect(logical).united(toRect(ink));
        if (outlineWidth_ > 0) {
            Rect inked = toRect(ink);
            bounds_ = bounds_.united({inked.x - outlineWidth_, inked.y - outlineWidth_, inked.w + 2 * outlineWidth_,
                                      inked.h + 2 * outlineWidth_});
        }
    }

    ~TextGraphic() override
    {
        g_object_unref(layout_);
        g_object_unref(context_);
    }

    Rect bounds() const override { return bounds_; }
    bool hits(Point p) const override { return hitsPainted(p); }

protected:
    void paint(cairo_t* cr) const override
    {
        cairo_move_to(cr, 0, 0);
        if (outlineWidth_ > 0) {
            // The stroke is centred on the glyphs' edge and the fill covers its inner half.
            pango_cairo_layout_path(cr, layout_);
            setColour(cr, outline_, 1);
            cairo_set_line_width(cr, 2 * outlineWidth_);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
            setColour(cr, colour_, 1);
            cairo_fill(cr);
            return;
        }
        setColour(cr, colour_, 1);
        pango_cairo_show_layout(cr, layout_);
    }

private:
    uint32_t colour_;
    uint32_t outline_;
    double outlineWidth_;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    Rect bounds_;
};

class SvgGraphic final : public RasterGraphic {
public:
    SvgGraphic(RsvgHandle* handle, Rect bounds, Rect viewport) : handle_(handle), bounds_(bounds), viewport_(viewport)
    {
    }
    ~SvgGraphic() override { g_object_unref(handle_); }

    Rect bounds() const override { return bounds_; }
    bool hits(Point p) const override { return hitsPainted(p); }

protected:
    void paint(cairo_t* cr) const override
    {
        RsvgRectangle viewport{viewport_.x, viewport_.y, viewport_.w, viewport_.h};
        rsvg_handle_render_document(handle_, cr, &viewport, nullptr);
    }

private:
    RsvgHandle* handle_;
    Rect bounds_;
    Rect viewport_;
};

/// Says why a document's extent cannot be shown, and lets the document go.
std::shared_ptr<Graphic> refuse(RsvgHandle* handle, const Rect& b, std::string* error)
{
    g_object_unref(handle);
    if (error) {
        char text[160];
        std::snprintf(text, sizeof text, "its extent (%g, %g, %g × %g) is not within %g units", b.x, b.y, b.w, b.h,
                      kMaxArtExtent);
        *error = text;
    }
    return nullptr;
}

} // namespace

bool saneArtBounds(const Rect& b)
{
    auto inside = [](double v) { return std::isfinite(v) && std::abs(v) <= kMaxArtExtent; };
    return inside(b.x) && inside(b.y) && inside(b.w) && inside(b.h) && inside(b.right()) && inside(b.bottom());
}

std::shared_ptr<Graphic> makeShape(Shape shape, Rect area, Fill fill, double radius)
{
    return std::make_shared<ShapeGraphic>(shape, area, fill, radius);
}

TextFonts::TextFonts() : map_(pango_cairo_font_map_new()) {}

TextFonts::~TextFonts() { g_object_unref(map_); }

std::shared_ptr<Graphic> makeText(std::string text, TextStyle style, const TextFonts* fonts)
{
    // The thread's default map is pango's own: one per thread.
    return std::make_shared<TextGraphic>(text, style, fonts ? fonts->map() : pango_cairo_font_map_get_default());
}

std::shared_ptr<Graphic> makeSvg(const std::string& document, std::string* error)
{
    GError* failure = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &failure);
    if (!handle) {
        if (error)
            *error = failure ? failure->message : "not an SVG document";
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    rsvg_handle_set_dpi(handle, 96); // CSS pixels: 1in = 96 units, whatever the build's default

    // The document's own size decides its extent; with none, its viewBox; with neither,
    // whatever it paints, in its own coordinates. Its user space's (0, 0) stays at the
    // clip's origin, so art drawn round its centre (a viewBox from -r) turns in place.
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
    bool boxed = hasViewBox && viewBox.width > 0 && viewBox.height > 0;
    double w = 0, h = 0;
    Rect bounds;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) {
        double sx = boxed ? w / viewBox.width : 1, sy = boxed ? h / viewBox.height : 1;
        bounds = boxed ? Rect{viewBox.x * sx, viewBox.y * sy, w, h} : Rect{0, 0, w, h};
    } else if (boxed) {
        bounds = {viewBox.x, viewBox.y, viewBox.width, viewBox.height};
    } else {
        RsvgRectangle ink{}, logical{};
        RsvgRectangle viewport{0, 0, 1, 1};
        if (rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, nullptr))
            bounds = {ink.x, ink.y, ink.width, ink.height};
        if (!saneArtBounds(bounds))
            return refuse(handle, bounds, error);
        // Shown in its own user units: a viewport of any size leaves them as they are.
        return std::make_shared<SvgGraphic>(handle, bounds, Rect{0, 0, std::max(bounds.right(), 1.0),
                                                                  std::max(bounds.bottom(), 1.0)});
    }
    if (!saneArtBounds(bounds))
        return refuse(handle, bounds, error);
    return std::make_shared<SvgGraphic>(handle, bounds, bounds);
}

const LessonFont& lessonFont()
{
    static const LessonFont found = findLessonFont();
    return found;
}

std::thread warmFonts()
{
    return std::thread([] {
        nameThread("koravi-fonts");
        const std::string family = lessonFont().family;
        // A font map of its own: pango's default one belongs to the thread that asks for it.
        PangoFontMap* fonts = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(fonts);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, family.c_str());
        pango_font_description_set_absolute_size(font, 40 * PANGO_SCALE);
        if (PangoFontset* set = pango_font_map_load_fontset(fonts, context, font, pango_language_get_default()))
            g_object_unref(set);
        pango_font_description_free(font);
        g_object_unref(context);
        g_object_unref(fonts);
    });
}

} // namespace koravi
