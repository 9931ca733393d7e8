// SPDX-License-Identifier: GPL-3.0-or-later
// The stage image and its artwork: fitting the stage into windows, pixels of shapes under
// placement, opacity, hiding and masks, the regions redrawn after a change, and hit tests by
// painted shape.
#include "support.h"
#include "platform/internal/host.h"

#include "platform/internal/graphics.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"
#include "platform/internal/stage_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::colourNear;

// Clips are put under a runtime's root, drawn into an image of 320 by 240 and checked at single
// pixels, with some tolerance for smoothed edges and blending. The image holds the state of the
// last update(), so a change to a clip shows only after another one, and the rectangles update()
// returns tell what was redrawn. Tests that need no image fit the stage into windows, ask artwork
// directly whether it is hit at a point, or measure the bounds of SVG and text.
constexpr uint32_t kWhite = Renderer::kBackground;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

bool covers(const std::vector<PixelRect>& damage, int x, int y)
{
    // The right and bottom edges do not belong to a rectangle: one of 320 by 240 at the origin
    // covers (319, 239) but not (320, 240).
    for (auto& r : damage)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
            return true;
    return false;
}

std::shared_ptr<Graphic> rect(double w, double h, uint32_t colour, double alpha = 1)
{
    // The corner sits at the clip's own origin, so the position given to add() is the upper left
    // corner of what is painted.
    return makeShape(Shape::Rectangle, {0, 0, w, h}, {colour, alpha});
}

// A small stage; on failure the image goes to the test output folder for a look.
class RenderTest : public ::testing::Test {
protected:
    Runtime runtime;
    Renderer renderer{320, 240};

    // Null artwork makes a clip that paints nothing itself and serves as a group. The tree owns
    // the new clip, so the reference is good only as long as the clip stays in it. Later additions
    // stand above earlier ones.
    Clip& add(std::shared_ptr<Graphic> art, double x, double y, Clip* parent = nullptr)
    {
        auto clip = host(runtime).makeClip();
        clip->setGraphic(std::move(art));
        clip->setPosition(x, y);
        return (parent ? *parent : runtime.root()).addChild(std::move(clip));
    }
    const std::vector<PixelRect>& update() { return renderer.update(runtime.root()); }
    uint32_t at(int x, int y) const { return renderer.pixel(x, y); }

    void TearDown() override
    {
        // Runs after a failed ASSERT too, while the image still shows what the test saw last.
        if (!HasFailure())
            return;
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::filesystem::create_directories(KORAVI_TEST_OUTPUT);
        renderer.writePng(std::string(KORAVI_TEST_OUTPUT) + "/" + info->test_suite_name() + "." + info->name() +
                          ".png");
    }
};

TEST(StageView, FitsTheStageIntoWindows)
{
    struct Case {
        const char* what;
        int w, h;
        double scale;
        int destX, destY, destW, destH;
    };
    // The scale is the smaller of w / 1920 and h / 1080, and the space left over is split evenly.
    // For 960 by 1080 that is min(0.5, 1) = 0.5, so the picture is 960 by 540 and the bars are
    // (1080 - 540) / 2 = 270 high.
    const Case cases[] = {
        {"same size", 1920, 1080, 1, 0, 0, 1920, 1080},
        {"16:9 smaller", 1280, 720, 2.0 / 3, 0, 0, 1280, 720},
        {"wider: bars left and right", 2560, 1080, 1, 320, 0, 1920, 1080},
        {"taller: bars above and below", 960, 1080, 0.5, 0, 270, 960, 540},
        {"tiny", 192, 120, 0.1, 0, 6, 192, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageView v = StageView::fit(c.w, c.h);
        EXPECT_DOUBLE_EQ(v.scale, c.scale);
        EXPECT_EQ(v.destX, c.destX);
        EXPECT_EQ(v.destY, c.destY);
        EXPECT_EQ(v.destW, c.destW);
        EXPECT_EQ(v.destH, c.destH);
        // The window's centre is the stage's, and the stage's corner sits at the bars' edge.
        Point centre = v.toStage({c.w / 2.0, c.h / 2.0});
        EXPECT_NEAR(centre.x, 960, 1e-9);
        EXPECT_NEAR(centre.y, 540, 1e-9);
        // The casts are needed because braces do not allow an int variable to turn into a double.
        Point corner = v.toStage({double(c.destX), double(c.destY)});
        EXPECT_NEAR(corner.x, 0, 1e-9);
        EXPECT_NEAR(corner.y, 0, 1e-9);
    }
    // A window of no size would give a scale of 0, and dividing by that is not finite. Which point
    // comes out does not matter here, only that it is a number.
    StageView none = StageView::fit(0, 0);
    Point p = none.toStage({0, 0});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "a window of no size";
}

TEST_F(RenderTest, ShapeAtFractionalPositionFillsItsArea)
{
    // Covers x from 10.5 to 60.5 and y from 20.25 to 60.25. Pixels 11 to 59 across and 21 to 59
    // down are therefore full and those from 61 on are empty; column 60 and row 60 are partly
    // covered and left out of the plain checks.
    add(rect(50, 40, kRed), 10.5, 20.25);
    update();
    EXPECT_TRUE(colourNear(at(35, 40), kRed));
    EXPECT_TRUE(colourNear(at(11, 21), kRed));
    EXPECT_TRUE(colourNear(at(59, 59), kRed));
    EXPECT_TRUE(colourNear(at(5, 5), kWhite));
    EXPECT_TRUE(colourNear(at(61, 40), kWhite));
    EXPECT_TRUE(colourNear(at(35, 61), kWhite));
    // Half of the pixel column at x = 10 is covered.
    EXPECT_TRUE(colourNear(at(10, 40), 0xFF8080, 20));
}

TEST_F(RenderTest, PlacementScalesAndTurnsTheArtwork)
{
    struct Case {
        const char* what;
        double x, y, sx, sy, rotation;
        Point inside, outside;
    };
    // The square is 20 wide. Three times that from 20 ends at 80, so 78 is in and 82 out; half of
    // it ends at 30. A positive turn is clockwise, so at 90 degrees the square swings to the left
    // of x = 100 and fills 80 to 100; (105, 30) would be inside had it not turned.
    const Case cases[] = {
        {"scaled 3×", 20, 20, 3, 3, 0, {78, 78}, {82, 50}},
        {"scaled down", 20, 20, 0.5, 0.5, 0, {29, 29}, {32, 25}},
        {"turned 90° about its corner", 100, 20, 1, 1, 90, {85, 15 + 20}, {105, 30}},
    };
    // One clip serves all the cases, so each sets position, scale and rotation anew and nothing
    // carries over.
    Clip& clip = add(rect(20, 20, kBlue), 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clip.setPosition(c.x, c.y);
        clip.setScale(c.sx, c.sy);
        clip.setRotation(c.rotation);
        update();
        EXPECT_TRUE(colourNear(at(int(c.inside.x), int(c.inside.y)), kBlue));
        EXPECT_TRUE(colourNear(at(int(c.outside.x), int(c.outside.y)), kWhite));
    }
}

TEST_F(RenderTest, OpacityOfAncestorsAndFillMultiplies)
{
    struct Case {
        double parent, clip, fill;
        uint32_t expected; // red over white
    };
    // Red stays full and the other two channels are 255 × (1 - opacity): at 0.5 about 0x80, at 0.5
    // × 0.5 = 0.25 about 0xBF.
    const Case cases[] = {
        {1, 1, 1, kRed},
        {0.5, 1, 1, 0xFF8080},
        {1, 0.5, 1, 0xFF8080},
        {1, 1, 0.5, 0xFF8080},
        {0.5, 0.5, 1, 0xFFBFBF},
        {1, 0, 1, kWhite},
    };
    Clip& parent = add(nullptr, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parent << " × " << c.clip << " × " << c.fill);
        // Rectangles of earlier cases would otherwise lie beneath and deepen the red.
        // removeChild() hands the clip back, and it is passed on to the runtime.
        while (!parent.children().empty())
            runtime.bury(parent.removeChild(*parent.children().back()));
        parent.setAlpha(c.parent);
        add(rect(40, 40, kRed, c.fill), 10, 10, &parent).setAlpha(c.clip);
        update();
        EXPECT_TRUE(colourNear(at(30, 30), c.expected, 4));
    }
}

TEST_F(RenderTest, AClipScaledToNothingLeavesTheRestDrawn)
{
    // A clip squashed flat along either axis draws nothing; what lies above it still draws.
    struct Case {
        const char* what;
        double sx, sy, rotation;
    };
    const Case cases[] = {
        {"no width", 0, 1, 0},
        {"no height", 1, 0, 0},
        {"no size", 0, 0, 0},
        {"no width, turned", 0, 2, 30},
    };
    // A plain fill, a rounded one with an outline, an ellipse of no size that has only its
    // outline, and text. The same artworks are shared by the clips of all the cases.
    const std::shared_ptr<Graphic> arts[] = {
        rect(80, 80, kRed),
        makeShape(Shape::Rectangle, {0, 0, 80, 80}, {kRed, 1, kRed, 4}, 12),
        makeShape(Shape::Ellipse, {0, 0, 0, 0}, {kRed, 1, kRed, 6}),
        makeText("8", {.size = 80, .colour = kRed}),
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < std::size(arts); ++i) {
            SCOPED_TRACE(testing::Message() << c.what << ", artwork " << i);
            while (!runtime.root().children().empty())
                runtime.bury(runtime.root().removeChild(*runtime.root().children().back()));
            Clip& flat = add(arts[i], 40, 40);
            flat.setScale(c.sx, c.sy);
            flat.setRotation(c.rotation);
            // Added after the flat clip, so it is drawn later and would suffer from anything the
            // flat one upset.
            add(rect(60, 60, kBlue), 30, 30);
            // A new renderer has no earlier image to keep, so the flat clip and the one above it
            // are drawn in the same pass.
            Renderer whole(320, 240); // draws the whole stage at once
            whole.update(runtime.root());
            EXPECT_TRUE(colourNear(whole.pixel(41, 41), kBlue)) << "the clip above is drawn";
            // The 80 wide rectangles would reach from 40 to 120 at full size and show red here,
            // while the blue one ends at 90.
            EXPECT_TRUE(colourNear(whole.pixel(100, 100), kWhite));
        }
}

TEST_F(RenderTest, HiddenClipsAndMasksAreNotDrawn)
{
    Clip& hidden = add(rect(40, 40, kRed), 10, 10);
    hidden.setVisible(false);
    Clip& group = add(nullptr, 0, 0);
    add(rect(40, 40, kRed), 60, 10, &group);
    group.setVisible(false); // hides what it holds
    Clip& masked = add(rect(40, 40, kBlue), 110, 10);
    // Same size and place as the clip it masks and added after it, so if it were drawn like any
    // other clip, red would hide the blue.
    Clip& mask = add(rect(40, 40, kRed), 110, 10);
    masked.setMask(&mask);
    update();
    EXPECT_TRUE(colourNear(at(30, 30), kWhite));
    EXPECT_TRUE(colourNear(at(80, 30), kWhite));
    EXPECT_TRUE(colourNear(at(130, 30), kBlue)) << "the mask shows only through what it masks";

    hidden.setVisible(true);
    update();
    EXPECT_TRUE(colourNear(at(30, 30), kRed));
}

TEST_F(RenderTest, MaskLimitsDrawingToItsPaintedShape)
{
    Clip& art = add(rect(200, 200, kRed), 0, 0);
    add(rect(40, 40, kBlue), 150, 150, &art); // the mask covers children too
    // The disc has its centre at (150, 150) and a radius of 50. (150, 120) is 30 away and inside;
    // (104, 104) is about 65 away and outside, though still within the box.
    Clip& mask = add(makeShape(Shape::Ellipse, {0, 0, 100, 100}, {}), 100, 100);
    art.setMask(&mask);
    update();
    EXPECT_TRUE(colourNear(at(150, 120), kRed));
    EXPECT_TRUE(colourNear(at(160, 160), kBlue));
    EXPECT_TRUE(colourNear(at(50, 50), kWhite)) << "outside the mask";
    EXPECT_TRUE(colourNear(at(104, 104), kWhite)) << "in the mask's box, outside its disc";

    // Moving the mask alone shows another part of the artwork.
    mask.setPosition(0, 0);
    // The disc is now centred on (50, 50), so the point that was hidden shows and both that showed
    // are hidden.
    update();
    EXPECT_TRUE(colourNear(at(50, 50), kRed));
    EXPECT_TRUE(colourNear(at(150, 120), kWhite));
    EXPECT_TRUE(colourNear(at(160, 160), kWhite));

    art.setMask(nullptr);
    update();
    EXPECT_TRUE(colourNear(at(150, 120), kRed));
    // Lies outside both places the disc has been, so it shows only because the mask is off.
    EXPECT_TRUE(colourNear(at(5, 190), kRed));
}

TEST_F(RenderTest, RedrawsOnlyWhatChanged)
{
    Clip& mover = add(rect(20, 20, kRed), 10, 10);
    Clip& still = add(rect(20, 20, kBlue), 200, 150);
    // auto makes a copy of the list, which stays as it is when update() runs again.
    auto first = update();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (PixelRect{0, 0, 320, 240})) << "the first update draws everything";
    EXPECT_TRUE(update().empty()) << "nothing changed";

    // The half pixel makes the new place cover x from 100.5 to 120.5, so pixel 120 is only partly
    // painted and must be redrawn too.
    mover.setPosition(100.5, 60);
    auto moved = update();
    EXPECT_TRUE(covers(moved, 10, 10) && covers(moved, 29, 29)) << "the old place";
    EXPECT_TRUE(covers(moved, 101, 61) && covers(moved, 120, 79)) << "the new place";
    EXPECT_FALSE(covers(moved, 210, 160)) << "the clip that stood still";
    EXPECT_FALSE(covers(moved, 300, 10));
    EXPECT_TRUE(colourNear(at(20, 20), kWhite));
    EXPECT_TRUE(colourNear(at(110, 70), kRed));
    EXPECT_TRUE(update().empty());

    // The clip leaves the tree and is given up here, so still must not be used after this line.
    runtime.bury(runtime.root().removeChild(still));
    auto removed = update();
    EXPECT_TRUE(covers(removed, 210, 160));
    EXPECT_FALSE(covers(removed, 110, 70));
    EXPECT_TRUE(colourNear(at(210, 160), kWhite));

    // Place and size stay the same, so the change has to be noticed from the artwork alone.
    mover.setGraphic(rect(20, 20, kBlue));
    EXPECT_TRUE(covers(update(), 110, 70)) << "new artwork in place of the old";
    EXPECT_TRUE(colourNear(at(110, 70), kBlue));

    // Nothing in the tree has changed, yet the next update has to draw the whole image again, as
    // the first one did.
    renderer.invalidate();
    auto all = update();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], (PixelRect{0, 0, 320, 240}));
}

TEST_F(RenderTest, RestackingRedrawsTheOverlap)
{
    // Red covers 10 to 50 and blue 30 to 70, so (40, 40) lies in the overlap and shows whichever
    // is on top, while (60, 60) is blue in either order.
    Clip& a = add(rect(40, 40, kRed), 10, 10);
    add(rect(40, 40, kBlue), 30, 30);
    for (int i = 0; i < 3; ++i)
        add(rect(5, 5, 0x00FF00), 200 + 10 * i, 200); // bystanders around the pair
    update();
    ASSERT_TRUE(colourNear(at(40, 40), kBlue));

    // Red goes on top without moving: only the stacking order differs.
    runtime.root().addChild(runtime.root().removeChild(a));
    // The red clip was taken out and put back between two updates, so its place and artwork are as
    // they were when last drawn.
    update();
    EXPECT_TRUE(colourNear(at(40, 40), kRed));
    EXPECT_TRUE(colourNear(at(60, 60), kBlue));
}

// Artwork the image no longer shows (hidden, faded out, off the stage, its clip gone) lets
// its rasters go; what shows keeps them; and artwork drawn again is drawn as before.
TEST_F(RenderTest, ArtworkOffTheImageLetsItsRastersGo)
{
    // Makes new artwork at every call, so the two discs look the same but hold separate rasters.
    auto disc = [] { return makeShape(Shape::Ellipse, {0, 0, 40, 40}, {kRed, 1}); };
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*leave)(Clip&);
    };
    const Case cases[] = {
        {"hidden", [](Clip& c) { c.setVisible(false); }},
        {"faded out", [](Clip& c) { c.setAlpha(0); }},
        {"off the stage", [](Clip& c) { c.setPosition(400, 10); }},
        {"removed", [](Clip& c) { c.parent()->removeChild(c); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto staying = disc(), leaving = disc();
        add(staying, 10, 10);
        Clip& gone = add(leaving, 60, 10);
        update();
        // There must be a raster first; otherwise finding none later would prove nothing.
        ASSERT_GT(staying->cacheBytes(), 0u);
        ASSERT_GT(leaving->cacheBytes(), 0u);

        // In the last case the clip handed back by removeChild() is dropped at once, so gone is
        // not used again below.
        c.leave(gone);
        // The image has to take in the change before the renderer is asked to release what it no
        // longer shows.
        update();
        renderer.releaseUnshown({staying, leaving});
        EXPECT_GT(staying->cacheBytes(), 0u) << "what shows keeps its raster";
        EXPECT_EQ(leaving->cacheBytes(), 0u);

        // The same artwork in a second clip, away from the first place, so that (130, 30) can only
        // be painted by the new one.
        add(leaving, 110, 10);
        update();
        EXPECT_TRUE(colourNear(at(130, 30), kRed)) << "drawn again from a new raster";
        EXPECT_TRUE(colourNear(at(30, 30), kRed));
        // Empties the stage for the next case, and the update after it clears the image as well.
        while (!runtime.root().children().empty())
            runtime.root().removeChild(*runtime.root().children().front());
        update();
    }
}

TEST(Graphics, HitsByPaintedShapeNotBox)
{
    std::string error;
    auto circle = makeSvg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
        <circle cx="50" cy="50" r="50" fill="#E63946"/></svg>)",
                          &error);
    ASSERT_TRUE(circle) << error;
    // The half axes are 50 and 30. (98, 30) is 48 from the centre along the long one and inside,
    // while (4, 4) is in the box but outside the curve.
    auto ellipse = makeShape(Shape::Ellipse, {0, 0, 100, 60}, {});
    auto ghost = makeShape(Shape::Ellipse, {0, 0, 100, 60}, {0xFFFFFF, 0}); // invisible hit area
    // The corner curve is centred on (30, 30) with a radius of 30. (3, 3) is about 38 from there
    // and misses, though the box contains it.
    auto rounded = makeShape(Shape::Rectangle, {0, 0, 100, 100}, {}, 30);
    // Half of the outline's width of 10 lies outside the edge, so the shape reaches to x = -5: -4
    // hits and -6 does not.
    auto outlined = makeShape(Shape::Rectangle, {0, 0, 100, 100}, {0xFFFFFF, 1, 0x1D3557, 10});

    struct Case {
        const char* what;
        // Only a reference, so the artworks above have to outlive the table.
        const Graphic& art;
        Point p;
        bool hit;
    };
    const Case cases[] = {
        {"svg centre", *circle, {50, 50}, true},
        {"svg near the edge", *circle, {50, 2}, true},
        {"svg box corner", *circle, {5, 5}, false},
        {"svg outside", *circle, {150, 50}, false},
        {"ellipse centre", *ellipse, {50, 30}, true},
        {"ellipse end", *ellipse, {98, 30}, true},
        {"ellipse box corner", *ellipse, {4, 4}, false},
        {"invisible ellipse", *ghost, {50, 30}, true},
        {"rounded middle of an edge", *rounded, {50, 1}, true},
        {"rounded corner", *rounded, {3, 3}, false},
        {"outline outside the area", *outlined, {-4, 50}, true},
        {"past the outline", *outlined, {-6, 50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.art.hits(c.p), c.hit) << c.what;
}

TEST_F(RenderTest, PointerFindsAShapeOnlyWhereItPaints)
{
    Clip& ball = add(makeShape(Shape::Ellipse, {0, 0, 100, 100}, {kRed}), 50.5, 40);
    // The box now runs from 50.5 to 250.5 across and from 40 to 240 down, with its centre at
    // (150.5, 140). (60, 50) is near (5, 5) in the artwork's own units, about 64 from its centre
    // and so beyond the radius of 50.
    ball.setScale(2, 2);
    // No update() has run: the hit is found from the clips and their artwork, not from the image.
    EXPECT_EQ(host(runtime).input().hitTest({150.5, 140}), &ball);
    EXPECT_EQ(host(runtime).input().hitTest({60, 50}), nullptr) << "the corner of its box";
}

TEST(Graphics, SvgExtentComesFromTheDocument)
{
    struct Case {
        const char* what;
        const char* attributes;
        Rect bounds;
    };
    // Width and height win over the viewBox, whose corner is then scaled along with them. In the
    // last case 480 / 20 = 24, so a corner at (-10, -5) becomes (-240, -120).
    const Case cases[] = {
        {"width and height", R"(width="120" height="80")", {0, 0, 120, 80}},
        {"viewBox alone", R"(viewBox="0 0 64 32")", {0, 0, 64, 32}},
        {"size over viewBox", R"(width="200" height="100" viewBox="0 0 20 10")", {0, 0, 200, 100}},
        // Drawn round its centre: its own (0, 0) stays at the clip's origin.
        {"centred viewBox", R"(width="240" height="240" viewBox="-120 -120 240 240")", {-120, -120, 240, 240}},
        {"centred viewBox, scaled", R"(width="480" height="240" viewBox="-10 -5 20 10")", {-240, -120, 480, 240}},
    };
    for (const Case& c : cases) {
        std::string doc = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + c.attributes +
                          R"(><rect width="10" height="10"/></svg>)";
        std::string error;
        auto art = makeSvg(doc, &error);
        ASSERT_TRUE(art) << c.what << ": " << error;
        EXPECT_EQ(art->bounds(), c.bounds) << c.what;
    }

    // A disc round the origin of a centred document covers the origin, not the corner.
    std::string centred = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="-50 -50 100 100">)"
                          R"(<circle r="40" fill="#E63946"/></svg>)";
    // The circle names no centre, which in SVG means (0, 0). (-48, -48) is about 68 away, well
    // beyond its radius of 40.
    auto disc = makeSvg(centred);
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->hits({0, 0}));
    EXPECT_FALSE(disc->hits({-48, -48}));

    std::string error;
    // The document breaks off inside a tag. That must give no artwork and a message, not a partial
    // picture.
    EXPECT_EQ(makeSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(RenderTest, TextIsSetInTheLessonFont)
{
    auto one = makeText("4", {.size = 100, .bold = true, .colour = kBlue});
    Rect b = one->bounds();
    // The limits are wide on purpose, since the exact box depends on the font's measures.
    EXPECT_GT(b.h, 90);
    EXPECT_LT(b.h, 200);
    EXPECT_GT(b.w, 20);

    auto wrapped = makeText("one two three four five six", {.size = 40, .width = 150});
    // Higher than two font sizes, which a single line would not reach, while the width must stay
    // within the 150 asked for, give or take a pixel.
    EXPECT_GT(wrapped->bounds().h, 2 * 40) << "wraps to several lines";
    EXPECT_LE(wrapped->bounds().w, 150 + 1);

    add(one, 10, 10);
    update();
    // Counts the pixels near full blue; blended ones along the edges do not pass the tolerance of
    // 8. The test asks only for a fair amount of ink and not for a certain shape.
    int ink = 0;
    for (int y = 10; y < 10 + int(b.h); ++y)
        for (int x = 10; x < 10 + int(b.w); ++x)
            ink += colourNear(at(x, y), kBlue, 8) ? 1 : 0;
    EXPECT_GT(ink, 200) << "the numeral is painted";
}

TEST_F(RenderTest, AnOutlinedTextRingsEveryGlyph)
{
    auto plain = makeText("1", {.size = 120, .bold = true, .colour = kBlue});
    auto ringed = makeText("1", {.size = 120, .bold = true, .colour = kBlue, .outline = kRed, .outlineWidth = 6});
    EXPECT_GE(ringed->bounds().h, plain->bounds().h) << "the ring is inside the box";

    add(ringed, 20, 20);
    update();
    // Along a row through the numeral's stem: red where the ring is, blue inside it, the red first.
    Rect b = ringed->bounds();
    // Sixty percent down the box is below the flag of the 1, so the row crosses just the stem with
    // its ring on either side.
    int y = 20 + int(b.y + b.h * 0.6);
    // -1 stands for not found; each is set once, at the leftmost pixel of its colour.
    int firstRed = -1, firstBlue = -1;
    for (int x = 20 + int(b.x); x < 20 + int(b.x + b.w); ++x) {
        if (firstRed < 0 && colourNear(at(x, y), kRed, 40))
            firstRed = x;
        if (firstBlue < 0 && colourNear(at(x, y), kBlue, 40))
            firstBlue = x;
    }
    // Both colours must have been found before their places are compared, as -1 would make the
    // comparison meaningless.
    ASSERT_GE(firstRed, 0) << "the ring is painted";
    ASSERT_GE(firstBlue, 0) << "the fill is painted";
    EXPECT_LT(firstRed, firstBlue);
    // The ring is 6 wide, and asking for 4 leaves room for blended pixels at its two edges.
    EXPECT_GE(firstBlue - firstRed, 4) << "about the ring's width";
}

} // namespace
} // namespace koravi
