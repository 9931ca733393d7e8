// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing layers, raster images and tints: strokes and rectangles read back as pixels, the
// stroke settings that clear() drops, hits by the painted stroke, a layer grown segment by
// segment looking the same as one drawn at once, clips drawn into images as the screen
// shows them, and a tint's colour over a clip's shape and opacity.
#include "support.h"
#include "platform/internal/host.h"

#include "platform/drawing.h"
#include "platform/internal/graphics.h"
#include "platform/raster_image.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace koravi {
namespace {

using test::colourNear;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

struct Probe {
    int x, y;
    uint32_t colour;
};

class DrawingTest : public ::testing::Test {
protected:
    Runtime runtime;
    RasterImage image{200, 120};

    Clip& layer(double x = 0, double y = 0, Clip* parent = nullptr)
    {
        Clip& clip = (parent ? *parent : runtime.root()).addLayer();
        clip.setPosition(x, y);
        return clip;
    }
    void expectPixels(const RasterImage& img, std::initializer_list<Probe> probes)
    {
        for (const Probe& p : probes)
            EXPECT_TRUE(colourNear(img.pixel(p.x, p.y), p.colour)) << "at " << p.x << "," << p.y;
    }
};

TEST_F(DrawingTest, StrokeHasItsWidthColourAndRoundEnds)
{
    Clip& clip = layer(500, 500); // its own place does not matter when drawn into an image
    Drawing& d = Drawing::on(clip);
    d.lineStyle(10, kRed);
    d.moveTo(20, 50);
    d.lineTo(180, 50);
    d.moveTo(20, 80); // a corner: joined round
    d.lineStyle(20, kBlue);
    d.lineTo(100, 80);
    d.lineTo(100, 110);
    image.draw(clip);
    expectPixels(image, {
                            {100, 50, kRed},   // on the line
                            {100, 46, kRed},   // inside half the width
                            {100, 43, kWhite}, // beyond it
                            {16, 50, kRed},    // the round cap reaches past the end
                            {15, 45, kWhite},  // where a square cap would paint
                            {12, 50, kWhite},
                            {106, 74, kBlue},  // inside the rounded outer corner
                            {108, 72, kWhite}, // where a mitred corner would paint
                        });
    EXPECT_EQ(image.pixel(-1, 0), 0u);
    EXPECT_EQ(image.pixel(200, 0), 0u);
    EXPECT_EQ(image.pixel(0, 120), 0u);
}

TEST_F(DrawingTest, TranslucentStrokeIsEvenWhereItsSegmentsMeet)
{
    Clip& clip = layer();
    Drawing& d = Drawing::on(clip);
    d.lineStyle(12, kBlue, 0.5);
    d.moveTo(10, 60);
    for (int x = 30; x <= 190; x += 20)
        d.lineTo(x, 60);
    image.draw(clip); // still growing: painted in one piece
    d.moveTo(0, 0);   // done: goes into the layer's raster
    RasterImage later(200, 120);
    later.draw(clip);
    for (const RasterImage* img : {&image, &later}) {
        EXPECT_TRUE(colourNear(img->pixel(40, 60), 0x7F7FFF));
        EXPECT_EQ(img->pixel(50, 60), img->pixel(40, 60)) << "a joint no darker than the middle";
    }
}

TEST_F(DrawingTest, ClearDropsTheStrokeSettings)
{
    Clip& clip = layer();
    Drawing& d = Drawing::on(clip);
    d.lineTo(100, 100); // no stroke yet: the pen only moves
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.pen(), (Point{100, 100}));

    d.lineStyle(8, kRed);
    d.lineTo(150, 100);
    EXPECT_FALSE(d.empty());
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.bounds().empty());
    d.moveTo(10, 10);
    d.lineTo(190, 110);
    EXPECT_TRUE(d.empty()) << "the stroke went with clear()";
    image.draw(clip);
    expectPixels(image, {{100, 55, kWhite}, {125, 100, kWhite}});

    d.lineStyle(8, kGreen);
    d.lineTo(10, 10);
    image.draw(clip);
    expectPixels(image, {{100, 60, kGreen}});
}

TEST_F(DrawingTest, FilledRectanglesStackWithStrokes)
{
    Clip& clip = layer();
    Drawing& d = Drawing::on(clip);
    d.lineStyle(10, kRed);
    d.moveTo(0, 30);
    d.lineTo(200, 30);
    d.fillRect(60, 10, -40, 50, kGreen); // a negative width reaches left
    d.lineTo(200, 50);                    // the pen stayed; this segment is above the fill
    image.draw(clip);
    expectPixels(image, {
                            {40, 30, kGreen}, // the fill covers the earlier stroke
                            {100, 30, kRed},
                            {19, 30, kRed},
                            {61, 15, kWhite},
                            {199, 40, kRed},
                        });
    EXPECT_EQ(d.bounds(), (Rect{-5, 10, 210, 50}));
}

TEST_F(DrawingTest, BoundsAndHitsFollowThePaintedStroke)
{
    Clip& clip = layer(100, 100);
    Drawing& d = Drawing::on(clip);
    d.lineStyle(10, kRed, 0); // invisible, and still hit
    d.lineTo(100, 0);
    EXPECT_EQ(d.bounds(), (Rect{-5, -5, 110, 10}));
    struct Case {
        Point p;
        bool hit;
    };
    for (Case c : {Case{{50, 4}, true}, Case{{50, 6}, false}, Case{{103, 0}, true}, Case{{104, 4}, false},
                   Case{{-4, -1}, true}})
        EXPECT_EQ(d.hits(c.p), c.hit) << c.p.x << "," << c.p.y;
    EXPECT_EQ(host(runtime).input().hitTest({150, 103}), &clip);
    EXPECT_EQ(host(runtime).input().hitTest({150, 108}), nullptr);
    EXPECT_EQ(Drawing::of(clip), &d);
    EXPECT_EQ(&Drawing::on(clip), &d) << "a clip keeps its drawing";
}

TEST_F(DrawingTest, EachChangeTellsTheScreen)
{
    Clip& clip = layer();
    Drawing& d = Drawing::on(clip);
    uint64_t screen = host(runtime).version(), art = d.version();
    d.lineStyle(4, kRed);
    d.moveTo(5, 5);
    EXPECT_EQ(host(runtime).version(), screen) << "nothing painted yet";
    d.lineTo(50, 5);
    EXPECT_GT(host(runtime).version(), screen);
    EXPECT_GT(d.version(), art);
    for (auto change : {+[](Drawing& x) { x.fillRect(0, 0, 5, 5, 0); }, +[](Drawing& x) { x.clear(); }}) {
        screen = host(runtime).version();
        art = d.version();
        change(d);
        EXPECT_GT(host(runtime).version(), screen);
        EXPECT_GT(d.version(), art);
    }
}

// A stroke grown one segment at a time, each step shown, ends as the same picture as the
// stroke shown at once, and each step redraws only around its segment.
TEST_F(DrawingTest, GrowingStrokeRedrawsLittleAndLooksTheSame)
{
    Renderer renderer(320, 240);
    Clip& clip = layer(0.5, 0.25);
    clip.setScale(1.5, 1.5);
    Drawing& d = Drawing::on(clip);
    d.lineStyle(6, kRed);
    d.moveTo(100, 80);
    renderer.update(runtime.root());
    double angle = 0;
    for (int i = 0; i < 120; ++i) { // a spiral outwards, past every edge of its first raster
        angle += 0.2;
        double r = 2 + i * 0.7;
        d.lineTo(100 + r * std::cos(angle), 80 + r * std::sin(angle));
        if (i == 40)
            d.fillRect(90, 70, 20, 20, kBlue); // and a second colour half-way
        const auto& damage = renderer.update(runtime.root());
        int area = 0;
        for (auto& rect : damage)
            area += rect.w * rect.h;
        if (i > 1 && i != 40) {
            EXPECT_LT(area, 64 * 64) << "segment " << i;
        }
    }
    Renderer fresh(320, 240);
    fresh.update(runtime.root());
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (!colourNear(renderer.pixel(x, y), fresh.pixel(x, y), 8))
                ++differing;
    EXPECT_LE(differing, 10);
    if (differing > 10) {
        std::filesystem::create_directories(KORAVI_TEST_OUTPUT);
        renderer.writePng(std::string(KORAVI_TEST_OUTPUT) + "/growing-stroke.png");
        fresh.writePng(std::string(KORAVI_TEST_OUTPUT) + "/growing-stroke-expected.png");
    }
}

// An image shows a clip as the screen does: children placed and faded, hidden ones left
// out, masks and tints applied.
TEST_F(DrawingTest, ImageShowsAClipAsTheScreenDoes)
{
    Clip& board = layer();
    board.setGraphic(makeShape(Shape::Rectangle, {0, 0, 200, 120}, {0xCCCCCC}));
    Clip& faded = layer(20, 20, &board);
    faded.setGraphic(makeShape(Shape::Ellipse, {0, 0, 60, 60}, {kRed}));
    faded.setAlpha(0.5);
    Clip& hidden = layer(100, 20, &board);
    hidden.setGraphic(makeShape(Shape::Rectangle, {0, 0, 60, 60}, {kBlue}));
    hidden.setVisible(false);
    Clip& masked = layer(100, 10, &board);
    Drawing::on(masked).fillRect(0, 0, 80, 100, kGreen);
    Clip& mask = layer(120, 30, &board);
    mask.setGraphic(makeShape(Shape::Ellipse, {0, 0, 50, 50}, {kWhite}));
    masked.setMask(&mask);
    Clip& tinted = layer(20, 90, &board);
    tinted.setGraphic(makeShape(Shape::Rectangle, {0, 0, 60, 20}, {kRed}));
    tinted.setTint(kBlue);

    Renderer renderer(200, 120);
    renderer.update(runtime.root());
    board.setPosition(640, 480); // the image takes its own transform
    image.draw(board);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            if (!colourNear(image.pixel(x, y), renderer.pixel(x, y), 2))
                ++differing;
    EXPECT_EQ(differing, 0);
    expectPixels(image, {{50, 50, 0xE66666}, {145, 55, kGreen}, {105, 15, 0xCCCCCC}, {50, 100, kBlue}});

    // At a transform: at half size and moved, over what the image held.
    RasterImage big(400, 240, kBlue);
    Matrix m = Matrix::translation(10, 0) * Matrix::placement(0, 0, 0.5, 0.5, 0);
    big.draw(board, m);
    expectPixels(big, {{5, 5, kBlue}, {15, 5, 0xCCCCCC}, {35, 25, 0xE66666}, {109, 59, 0xCCCCCC}, {111, 5, kBlue}});
}

TEST_F(DrawingTest, ImageShownOnScreenFollowsDrawingsIntoIt)
{
    auto shown = std::make_shared<RasterImage>(40, 30, kWhite);
    Clip& view = layer(10, 10);
    view.setGraphic(shown);
    Renderer renderer(100, 100);
    renderer.update(runtime.root());
    EXPECT_TRUE(colourNear(renderer.pixel(20, 20), kWhite));

    auto art = host(runtime).makeClip(); // drawn from outside the tree
    Drawing::on(*art).fillRect(0, 0, 40, 30, kGreen);
    uint64_t before = host(runtime).version();
    shown->draw(*art);
    EXPECT_GT(host(runtime).version(), before);
    EXPECT_FALSE(renderer.update(runtime.root()).empty());
    EXPECT_TRUE(colourNear(renderer.pixel(20, 20), kGreen));
    EXPECT_TRUE(colourNear(renderer.pixel(60, 20), Renderer::kBackground));

    // Asked to, it draws only within an area.
    Drawing::of(*art)->fillRect(0, 0, 40, 30, kRed);
    shown->draw(*art, {}, Rect{0.5, 0.5, 9, 9});
    EXPECT_EQ(shown->pixel(0, 0), kRed);
    EXPECT_EQ(shown->pixel(9, 9), kRed);
    EXPECT_EQ(shown->pixel(10, 10), kGreen);
}

TEST_F(DrawingTest, TintKeepsShapeAndOpacityAndComesOff)
{
    Renderer renderer(200, 120);
    Clip& parent = layer(0, 0);
    Clip& disc = layer(20, 20, &parent);
    disc.setGraphic(makeShape(Shape::Ellipse, {0, 0, 80, 80}, {kRed, 1, 0x1D3557, 6}));
    Clip& faded = layer(120, 20, &parent);
    faded.setGraphic(makeShape(Shape::Rectangle, {0, 0, 60, 60}, {kGreen}));
    faded.setAlpha(0.5);
    parent.setTint(kBlue);
    renderer.update(runtime.root());
    EXPECT_TRUE(colourNear(renderer.pixel(60, 60), kBlue));
    EXPECT_TRUE(colourNear(renderer.pixel(60, 18), kBlue)) << "the outline is tinted too";
    EXPECT_TRUE(colourNear(renderer.pixel(24, 24), kWhite)) << "outside the disc";
    EXPECT_TRUE(colourNear(renderer.pixel(150, 50), 0x7F7FFF)) << "half opaque stays half opaque";

    parent.setTint(std::nullopt);
    EXPECT_FALSE(renderer.update(runtime.root()).empty());
    EXPECT_TRUE(colourNear(renderer.pixel(60, 60), kRed));
    EXPECT_TRUE(colourNear(renderer.pixel(150, 50), 0x7FFF7F));

    disc.setTint(0x123456);
    image.draw(parent);
    EXPECT_TRUE(colourNear(image.pixel(60, 60), 0x123456));
}

TEST(RasterImage, SizeAndFill)
{
    RasterImage grey(3, 2, 0xCCCCCC);
    EXPECT_TRUE(grey.ok());
    EXPECT_EQ(grey.width(), 3);
    EXPECT_EQ(grey.height(), 2);
    EXPECT_EQ(grey.pixel(2, 1), 0xCCCCCCu);
    EXPECT_EQ(RasterImage(1, 1).pixel(0, 0), 0xFFFFFFu) << "white unless told";
    for (auto [w, h] : {std::pair{0, 10}, std::pair{-4, 4}, std::pair{100000, 100000}}) {
        RasterImage none(w, h);
        EXPECT_FALSE(none.ok()) << w << "x" << h;
        EXPECT_EQ(none.width(), 0);
        EXPECT_EQ(none.pixel(0, 0), 0u);
        std::string png, error;
        EXPECT_FALSE(none.encodePng(png, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace koravi
