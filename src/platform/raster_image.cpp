// SPDX-License-Identifier: GPL-3.0-or-later
// Raster images: a cairo RGB24 surface, drawn into with the renderer's own tree walk so an
// image shows a clip exactly as the screen does.
#include "platform/raster_image.h"
#include "platform/internal/host.h"

#include "platform/clip.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

namespace koravi {
namespace {

void setColour(cairo_t* cr, uint32_t rgb)
{
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

} // namespace

int RasterImage::pixels(double units)
{
    constexpr double kLargest = 32767; // the longest side an image surface takes
    return units > 0 && units <= kLargest ? int(units) : 0;
}

RasterImage::RasterImage(int width, int height, uint32_t colour)
{
    if (width <= 0 || height <= 0)
        return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = width;
    height_ = height;
    fill(colour);
}

RasterImage::~RasterImage()
{
    if (surface_)
        cairo_surface_destroy(surface_);
}

void RasterImage::fill(uint32_t colour)
{
    if (!surface_)
        return;
    cairo_t* cr = cairo_create(surface_);
    setColour(cr, colour);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    changed();
}

void RasterImage::draw(const Clip& clip, const Matrix& transform, std::optional<Rect> area)
{
    if (!surface_ || (area && area->empty()))
        return;
    cairo_t* cr = cairo_create(surface_);
    if (area) {
        double l = std::floor(area->x), t = std::floor(area->y);
        cairo_rectangle(cr, l, t, std::ceil(area->right()) - l, std::ceil(area->bottom()) - t);
        cairo_clip(cr);
    }
    Renderer::drawClip(cr, clip, transform);
    cairo_destroy(cr);
    changed();
    // Wherever the image is shown, the screen is out of date now.
    host(clip.runtime()).markChanged();
}

uint32_t RasterImage::pixel(int x, int y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               size_t(y) * size_t(cairo_image_surface_get_stride(surface_));
    uint32_t value;
    std::memcpy(&value, row + size_t(x) * 4, sizeof value);
    return value & 0xFFFFFF;
}

bool RasterImage::encodePng(std::string& out, std::string* error) const
{
    out.clear();
    if (!surface_) {
        if (error)
            *error = "the image is empty";
        return false;
    }
    cairo_status_t status = cairo_surface_write_to_png_stream(surface_, append, &out);
    if (status == CAIRO_STATUS_SUCCESS)
        return true;
    out.clear();
    if (error)
        *error = cairo_status_to_string(status);
    return false;
}

bool RasterImage::writePng(const std::string& path, std::string* error) const
{
    if (!surface_) {
        if (error)
            *error = "the image is empty";
        return false;
    }
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS)
        return true;
    if (error)
        *error = cairo_status_to_string(status);
    return false;
}

void RasterImage::draw(cairo_t* cr, double alpha) const
{
    // A context in error (a matrix that cannot be inverted) hands out patterns nobody frees.
    if (!surface_ || alpha <= 0 || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return;
    // Shown inside itself, the image is read from a copy of what it held before.
    cairo_surface_t* source = surface_;
    if (cairo_get_target(cr) == surface_) {
        source = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
        cairo_t* copy = cairo_create(source);
        cairo_set_source_surface(copy, surface_, 0, 0);
        cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
        cairo_paint(copy);
        cairo_destroy(copy);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    bool whole = std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9 && std::abs(m.xy) < 1e-9 &&
                 std::abs(m.yx) < 1e-9 && isWhole(m.x0) && isWhole(m.y0);
    cairo_pattern_set_filter(cairo_get_source(cr), whole ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
    // Nothing is read from beyond the edge, so the border stays sharp when the image is scaled.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_clip(cr);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    if (source != surface_)
        cairo_surface_destroy(source);
}

} // namespace koravi
