// SPDX-License-Identifier: GPL-3.0-or-later
// Artwork handed a cairo context that refused its matrix (a clip scaled to nothing, as the
// loader meets it when it rasterises a module's first frame) draws nothing and keeps
// nothing: this program runs under LeakSanitizer, which fails it at exit on any leak.
#include "platform/drawing.h"
#include "platform/internal/host.h"
#include "platform/internal/graphics.h"
#include "platform/internal/renderer.h"
#include "platform/raster_image.h"
#include "platform/runtime.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace koravi {
namespace {

std::vector<std::shared_ptr<Graphic>> everyKindOfArtwork()
{
    auto drawing = std::make_shared<Drawing>();
    drawing->lineStyle(6, 0xFF0000);
    drawing->moveTo(0, 0);
    drawing->lineTo(40, 30);
    drawing->fillRect(0, 0, 10, 10, 0x00FF00);
    return {
        makeShape(Shape::Rectangle, {0, 0, 40, 40}, {0xFF0000}),
        makeShape(Shape::Rectangle, {0, 0, 40, 40}, {0xFF0000, 1, 0x0000FF, 4}, 8),
        makeShape(Shape::Ellipse, {0, 0, 0, 0}, {0xFF0000, 1, 0x0000FF, 6}), // no area, an outline
        makeText("7", {.size = 40}),
        makeSvg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="15"/></svg>)"),
        std::make_shared<RasterImage>(16, 16, 0x336699),
        drawing,
    };
}

TEST(SingularMatrix, ArtworkDrawsNothingThroughIt)
{
    const cairo_matrix_t flat[] = {
        {0, 0, 0, 1, 0, 0}, // no width
        {1, 0, 0, 0, 0, 0}, // no height
        {0, 0, 0, 0, 0, 0}, // no size
        {0.5, 0.5, 1, 1, 0, 0}, // turned and squashed onto a line
    };
    for (const auto& art : everyKindOfArtwork()) {
        ASSERT_NE(art, nullptr);
        for (const cairo_matrix_t& m : flat) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            cairo_t* cr = cairo_create(surface);
            cairo_set_matrix(cr, &m);
            EXPECT_NE(cairo_status(cr), CAIRO_STATUS_SUCCESS) << "cairo takes no such matrix";
            art->draw(cr, 1);
            art->draw(cr, 0.5);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    }
}

TEST(SingularMatrix, AFlatClipOnTheStageKeepsNothing)
{
    Runtime runtime;
    Renderer renderer(64, 64);
    for (const auto& art : everyKindOfArtwork()) {
        auto clip = host(runtime).makeClip();
        clip->setGraphic(art);
        clip->setScale(0, 1);
        runtime.root().addChild(std::move(clip));
    }
    renderer.update(runtime.root());
}

} // namespace
} // namespace koravi
