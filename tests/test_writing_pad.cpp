// SPDX-License-Identifier: GPL-3.0-or-later
// The writing pad on a pad built in code: tools, strokes, the board image, colour picks,
// sizes, clear and save.
#include "support.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/internal/graphics.h"
#include "platform/raster_image.h"
#include "writing/handwriting.h"
#include "writing/writing_pad.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace koravi {
namespace {

using test::Authoring;
using test::colourNear;
using Kind = InputEvent::Kind;
namespace fs = std::filesystem;

// Builds a writing pad from plain shapes and plays pointer events into it, then compares three
// views of the drawing: the board's clips, the board image and the saved picture. The pad stands
// at the stage's origin, so a stage point on the board is also the pixel to read in the image. The
// image follows pencil presses and moves, while the eraser and the clear change the board first
// and reach the image later. Many tests therefore make one more pencil press before they look at
// it.
constexpr uint32_t kGrey = WritingPad::kBoardColour;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xE63946;
constexpr uint32_t kBlue = 0x457B9D;
constexpr uint32_t kGuide = 0x8899AA;

class WritingPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pictures folder sits one level inside the scratch folder, which is why TearDown
        // removes its parent path.
        pictures = test::scratchDir("koravi-pad-pictures") / "Pictures";
        // Points the pad's saves at the scratch folder, so a test run leaves the user's own
        // pictures folder alone.
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
        registerLessonClasses(runtime.logicClasses());

        art.symbol("board", 1, makeShape(Shape::Rectangle, {0, 0, 800, 500}, {kGrey}));
        art.symbol("guides", 1, makeShape(Shape::Rectangle, {20, 470, 760, 4}, {kGuide}));
        Symbol& plain = art.symbol("plain", 3, test::box(0, 0, 100, 100));
        plain.button = true;
        art.symbol("mark", 1, test::box(0, 0, 100, 20));
        art.symbol("swatch_red", 1, makeShape(Shape::Rectangle, {0, 0, 50, 50}, {kRed}));
        art.symbol("swatch_blue", 1, makeShape(Shape::Rectangle, {0, 0, 50, 50}, {kBlue}));
        art.symbol("tab", 1, makeShape(Shape::Rectangle, {0, 0, 10, 50}, {kBlue}));
        Symbol& palette = art.symbol("palette", 1);
        Authoring::place(palette, "red", "swatch_red", 1, 1, 0, 0);
        Authoring::place(palette, "blue", "swatch_blue", 1, 1, 50, 0);
        // Covers stage x 1090 to 1100. It is painted blue so that a pick there, if it read the
        // pixel, would give blue and not the black the colour test expects.
        Authoring::place(palette, "tab", "tab", 1, 1, -10, 0); // left of the palette's origin
        art.symbol("size", 1, makeShape(Shape::Ellipse, {0, 0, 16, 16}, {0x1D3557}));

        Symbol& pad = art.symbol("pad", 1);
        pad.logicClass = "WritingPad";
        Authoring::place(pad, "board", "board", 1, 1, 0, 0);
        Authoring::place(pad, "guides", "guides", 1, 1, 0, 0);
        // The controls all start at x 900 or beyond, apart from the palette's tab at 1090, so none
        // overlaps the 800-wide board and a click on one cannot begin a stroke.
        Authoring::place(pad, "pencilTool", "plain", 1, 1, 900, 0);
        Authoring::place(pad, "eraserTool", "plain", 1, 1, 900, 120);
        Authoring::place(pad, "pencil", "mark", 1, 1, 900, 100);
        Authoring::place(pad, "eraser", "mark", 1, 1, 900, 220);
        Authoring::place(pad, "colors", "palette", 1, 1, 1100, 0);
        Authoring::place(pad, "shapeSize", "size", 1, 1, 1100, 200);
        Authoring::place(pad, "btn_up", "plain", 1, 1, 1250, 200);
        Authoring::place(pad, "btn_down", "plain", 1, 1, 1250, 320);
        Authoring::place(pad, "btnErase", "plain", 1, 1, 900, 300);
        Authoring::place(pad, "saveButton", "plain", 1, 1, 900, 420);
        runtime.root().addChild(host(runtime).instantiate(art.library, "pad", "pad"));
        // The cast is unchecked and relies on the symbol's logic class being WritingPad, as set
        // above.
        logic = static_cast<WritingPad*>(runtime.find("pad")->logic());
    }
    void TearDown() override
    {
        unsetenv("XDG_PICTURES_DIR");
        fs::remove_all(pictures.parent_path());
    }

    void at(Kind kind, double x, double y) { host(runtime).handleInput({kind, {x, y}, 0}); }
    void click(const char* path)
    {
        // The centre is worked out once, before the press, so the release has a place to go even
        // when the press or release removes the clip, as with the save panel's buttons.
        Point p = runtime.find(std::string("pad/") + path)->bounds().centre();
        at(Kind::PointerDown, p.x, p.y);
        at(Kind::PointerUp, p.x, p.y);
    }
    /// A stroke on the board from (x0, y) to (x1, y), released where it ends.
    void stroke(double x0, double x1, double y)
    {
        at(Kind::PointerDown, x0, y);
        // The first move repeats the press point, and later ones step by 20: 100 to 300 gives 11
        // moves. The last lands on x1 when the distance is a multiple of 20. With x1 less than x0
        // there would be no move, so no ink.
        for (double x = x0; x <= x1; x += 20)
            at(Kind::PointerMove, x, y);
        at(Kind::PointerUp, x1, y);
    }
    uint32_t image(int x, int y) { return logic->boardImage()->pixel(x, y); }
    // The name must exist under the pad, because the result of the search is dereferenced at once.
    // Tests that expect a clip to be gone call find themselves.
    Clip& child(const char* name) { return *runtime.find(std::string("pad/") + name); }

    Runtime runtime;
    Authoring art;
    WritingPad* logic = nullptr;
    fs::path pictures;
    /// The pictures saved so far, anywhere under the pictures folder.
    std::vector<fs::path> savedPictures() const
    {
        // The directory walk throws if the pictures folder does not exist, so tests call this
        // after a save.
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(pictures))
            if (e.path().extension() == ".png")
                out.push_back(e.path());
        return out;
    }
};

TEST_F(WritingPadTest, NothingDrawsBeforeAToolIsChosen)
{
    EXPECT_FALSE(child("pencil").visible());
    EXPECT_FALSE(child("eraser").visible());
    ASSERT_EQ(logic->boardImage()->width(), 800);
    ASSERT_EQ(logic->boardImage()->height(), 500);
    // Counts the board's children before the stroke, so ink added as a new layer would show up
    // even if the image had not been refreshed.
    size_t layers = child("board").children().size();
    stroke(100, 300, 100);
    EXPECT_EQ(child("board").children().size(), layers);
    EXPECT_EQ(image(200, 100), kWhite) << "white before any pencil press";
}

TEST_F(WritingPadTest, PencilStrokesReachTheImageAsTheyAreDrawn)
{
    click("pencilTool");
    EXPECT_TRUE(child("pencil").visible());
    EXPECT_FALSE(child("eraser").visible());
    // A press and release with no move leaves no mark, but shows the board in the image.
    at(Kind::PointerDown, 400, 400);
    at(Kind::PointerUp, 400, 400);
    EXPECT_TRUE(colourNear(image(400, 400), kGrey));

    stroke(100, 300, 100);
    EXPECT_TRUE(colourNear(image(200, 100), 0x000000)) << "black is the first colour";
    // 30 units below the stroke's centre line, beyond half of even the widest pencil, 22.
    EXPECT_TRUE(colourNear(image(200, 130), kGrey));

    // The eraser and the clear reach the image only with the next pencil press or move.
    click("eraserTool");
    stroke(100, 300, 100);
    EXPECT_TRUE(colourNear(image(200, 100), 0x000000));
    click("pencilTool");
    // A press alone is enough to bring the image up to date. It is made far from the erased row,
    // so it cannot affect the pixel being read.
    at(Kind::PointerDown, 600, 450);
    EXPECT_TRUE(colourNear(image(200, 100), kGrey)) << "the eraser's stroke shows now";
    at(Kind::PointerUp, 600, 450);

    stroke(100, 300, 200);
    click("btnErase");
    EXPECT_TRUE(colourNear(image(200, 200), 0x000000));
    at(Kind::PointerDown, 700, 450);
    // The move matters here: it leaves ink from 700 to 710, and the check at 705 reads the middle
    // of it.
    at(Kind::PointerMove, 710, 450);
    EXPECT_TRUE(colourNear(image(200, 200), kGrey)) << "cleared";
    EXPECT_TRUE(colourNear(image(705, 450), 0x000000)) << "new strokes lie above the clear";
    at(Kind::PointerUp, 710, 450);
}

// However late the image is looked at, it shows the board as the last pencil move left it:
// what the eraser or the clear did after it has not reached the image.
TEST_F(WritingPadTest, TheImageKeepsTheLastPencilMoveWhateverFollows)
{
    struct Case {
        const char* what;
        std::function<void()> after;
    };
    std::vector<Case> cases = {
        {"an eraser stroke", [this] {
             click("eraserTool");
             stroke(100, 300, 100);
         }},
        {"a clear", [this] { click("btnErase"); }},
        {"a clear, then the eraser", [this] {
             click("btnErase");
             click("eraserTool");
             stroke(100, 300, 100);
         }},
    };
    for (const Case& c : cases) {
        click("pencilTool");
        // Starts each case from an empty board, without the ink or eraser marks of the case
        // before.
        click("btnErase");
        stroke(100, 300, 100); // not looked at until the end
        c.after();
        // This is the case's first look at the image, after the wipe. An image drawn from the
        // board's present state at this moment would show grey, so the pad has to settle the
        // pencil's state before wiping.
        EXPECT_TRUE(colourNear(image(200, 100), 0x000000)) << c.what;
        click("pencilTool");
        at(Kind::PointerDown, 600, 450);
        at(Kind::PointerUp, 600, 450);
        EXPECT_TRUE(colourNear(image(200, 100), kGrey)) << c.what << ", after the next pencil press";
    }
}

TEST_F(WritingPadTest, AStrokeEndsAtAnyRelease)
{
    click("pencilTool");
    at(Kind::PointerDown, 100, 300);
    at(Kind::PointerMove, 150, 300);
    // Even if ink follows this jump, it passes the checked column x 350 at about y 244, some 56
    // units above the pixel at y 300.
    at(Kind::PointerMove, 1125, 25); // over the palette
    at(Kind::PointerUp, 1125, 25);   // released there: a colour pick, and the end of the stroke
    EXPECT_EQ(logic->boardImage() != nullptr, true);
    // If the release over the palette had not ended the stroke, these two moves would draw
    // straight through (350, 300).
    at(Kind::PointerMove, 300, 300); // moving over the board with the pointer up
    at(Kind::PointerMove, 400, 300);
    at(Kind::PointerDown, 700, 50); // the next press refreshes the image
    at(Kind::PointerUp, 700, 50);
    EXPECT_TRUE(colourNear(image(350, 300), kGrey)) << "no ink where nobody drew";
}

TEST_F(WritingPadTest, ColourPicksReadThePalettesPixels)
{
    click("pencilTool");
    struct Case {
        Point at;
        uint32_t colour;
    };
    // With the palette at x 1100, the three points are 25, 75 and -5 in its own coordinates: the
    // red swatch, the blue swatch and the tab left of its origin, which counts as black.
    for (Case c : {Case{{1125, 25}, kRed}, Case{{1175, 25}, kBlue}, Case{{1095, 25}, 0x000000}}) {
        at(Kind::PointerMove, c.at.x, c.at.y);
        // There is no press before it: the release over the palette is what picks the colour.
        at(Kind::PointerUp, c.at.x, c.at.y);
        Logic::StateValue v{};
        for (auto& [name, value] : logic->state())
            if (name == "activeColor")
                v = value;
        // The state holds a pointer to the colour, not a copy. std::get throws if the entry found
        // is of another type.
        EXPECT_EQ(*std::get<const uint32_t*>(v), c.colour) << c.at.x;
        EXPECT_EQ(child("shapeSize").tint(), c.colour);
    }
    click("eraserTool");
    EXPECT_EQ(child("shapeSize").tint(), 0u) << "the eraser tints the size black";
    click("colors/red");
    EXPECT_EQ(child("shapeSize").tint(), kRed) << "a pick tints whichever tool is active";
    // Going back to the pencil keeps the red picked while the eraser was active.
    click("pencilTool");
    stroke(100, 300, 150);
    EXPECT_TRUE(colourNear(image(200, 150), kRed));
}

TEST_F(WritingPadTest, WidthsStepByTwoFromSixToTwentyTwo)
{
    Clip& size = child("shapeSize");
    // The size is drawn 16 wide, so three clicks reach 22 and the other three must change nothing.
    for (int i = 0; i < 6; ++i)
        click("btn_up");
    EXPECT_NEAR(size.width(), 22, 1e-9);
    EXPECT_NEAR(size.height(), 22, 1e-9);
    // Eight clicks take 22 down to 6; the last four test the lower limit.
    for (int i = 0; i < 12; ++i)
        click("btn_down");
    EXPECT_NEAR(size.width(), 6, 1e-9);
    click("pencilTool");
    stroke(100, 300, 250);
    EXPECT_TRUE(colourNear(image(200, 250), 0x000000));
    // A 6-wide stroke at y 250 covers 247 to 253, so 256 is clear. At the drawn size of 16 it
    // would reach 258 and fail here.
    EXPECT_TRUE(colourNear(image(200, 256), kGrey)) << "a 6-unit stroke";
}

TEST_F(WritingPadTest, ThePanelShowsSavesAndClosesOnAnyClick)
{
    click("pencilTool");
    stroke(100, 300, 100);
    click("saveButton");
    ASSERT_NE(runtime.find("pad/save_panel"), nullptr);
    click("save_panel/save_btn");
    EXPECT_EQ(runtime.find("pad/save_panel"), nullptr) << "a click on its own button closes it";
    std::vector<fs::path> saved = savedPictures();
    ASSERT_EQ(saved.size(), 1u);
    cairo_surface_t* png = cairo_image_surface_create_from_png(saved[0].c_str());
    // Cairo reports a file it cannot read through the surface's status and not by a null pointer,
    // so the status is checked before the size.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 800);
    cairo_surface_destroy(png);

    click("saveButton");
    click("save_panel/close_btn");
    EXPECT_EQ(runtime.find("pad/save_panel"), nullptr);
}

// Whatever wiped the board last, the picture saved and its preview show what the child sees,
// and the eraser and the clear leave the guide lines in view.
class SavedPictureTest : public WritingPadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SavedPictureTest, IsTheBoardOnScreen)
{
    click("pencilTool");
    stroke(100, 300, 100);
    // Runs along the guide line, which covers y 470 to 474, so the wipe that follows is tested on
    // it too.
    stroke(100, 300, 472);
    // Row 466 is above the guide's top edge, so black here can come from the pencil alone.
    ASSERT_TRUE(colourNear(image(200, 466), 0x000000)) << "the guide line lets the pointer through to the board";
    if (GetParam() == "clear") {
        click("btnErase");
    } else {
        click("eraserTool");
        // Starts 40 units before the ink and ends 160 after it, so the ends of the stroke are
        // wiped as well.
        stroke(60, 460, 100);
        stroke(60, 460, 472);
    }

    // The reference picture: board first, guides on top, in the order the pad places them. It is
    // drawn before the save button is clicked.
    RasterImage screen(800, 500, kWhite);
    screen.draw(child("board"));
    screen.draw(child("guides"));
    EXPECT_TRUE(colourNear(screen.pixel(200, 100), kGrey)) << "wiped on screen";
    EXPECT_TRUE(colourNear(screen.pixel(200, 472), kGuide)) << "the guide line stays";

    click("saveButton");
    // Drawn before the click on save_btn, since that click closes the panel and the preview goes
    // with it.
    RasterImage preview(800, 500, kWhite);
    preview.draw(child("save_panel/preview")); // in its own coordinates: one unit a pixel
    click("save_panel/save_btn");
    std::vector<fs::path> saved = savedPictures();
    ASSERT_EQ(saved.size(), 1u);
    cairo_surface_t* png = cairo_image_surface_create_from_png(saved[0].c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The stride is in bytes, so the row is found with byte arithmetic before the cast to 32-bit
    // pixels. The mask drops the top byte and leaves the colour.
    auto file = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    };
    for (int y = 3; y < 500; y += 7) // rows 3, 10, … 472: through the guide line
        for (int x = 5; x < 800; x += 13) {
            uint32_t seen = screen.pixel(x, y);
            // No pencil press has come since the wipe, yet the image must match the screen, so
            // saving has to bring it up to date.
            ASSERT_TRUE(colourNear(image(x, y), seen, 8)) << "board image at " << x << "," << y;
            ASSERT_TRUE(colourNear(preview.pixel(x, y), seen, 8)) << "preview at " << x << "," << y;
            ASSERT_TRUE(colourNear(file(x, y), seen, 8)) << "saved picture at " << x << "," << y;
        }
    cairo_surface_destroy(png);
}

// The generator uses the value itself as the test's suffix, so a failure names the wipe.
// GoogleTest needs such names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Wipes, SavedPictureTest, ::testing::Values("clear", "eraser"),
                         [](const auto& param) { return param.param; });

TEST_F(WritingPadTest, ItsStrokesAreWhatTheBoardShowsAndReadersHearThem)
{
    struct Heard {
        size_t strokes;
        bool penDown;
    };
    std::vector<Heard> heard;
    Clip& listener = runtime.root().addChild(host(runtime).makeClip("listener"));
    runtime.service<Handwriting>().listen(listener, runtime.root(), [&](const std::vector<Stroke>& s, bool penDown) {
        heard.push_back({s.size(), penDown});
    });
    auto xs = [](const Stroke& s) {
        // The stroke must have at least one point; on an empty one both iterators would be the end
        // and could not be dereferenced.
        auto [lo, hi] = std::minmax_element(s.begin(), s.end(), [](Point a, Point b) { return a.x < b.x; });
        return std::pair{lo->x, hi->x};
    };

    click("pencilTool");
    at(Kind::PointerDown, 400, 400);
    at(Kind::PointerUp, 400, 400);
    EXPECT_TRUE(logic->strokes().empty()) << "a press with no move leaves no mark, so no stroke";
    stroke(100, 300, 100);
    ASSERT_EQ(logic->strokes().size(), 1u);
    EXPECT_EQ(xs(logic->strokes()[0]), std::pair(100.0, 300.0));
    // Two calls for the press without a move and two for the stroke. The stroke's 11 moves add
    // none, so readers hear the pen going down and coming up.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[2].penDown);
    EXPECT_EQ(heard[3].strokes, 1u);
    EXPECT_FALSE(heard[3].penDown);

    // The eraser (16 wide) rubs a gap across the middle; a stroke drawn after it lies above.
    click("eraserTool");
    // Crosses the stroke at x 200. Half of 16 on each side takes out 192 to 208, which leaves 100
    // to 192 and 208 to 300.
    at(Kind::PointerDown, 200, 40);
    at(Kind::PointerMove, 200, 160);
    at(Kind::PointerUp, 200, 160);
    ASSERT_EQ(logic->strokes().size(), 2u) << "the stroke parts where the eraser crossed it";
    EXPECT_LT(xs(logic->strokes()[0]).second, 192.01);
    EXPECT_GT(xs(logic->strokes()[1]).first, 207.99);
    EXPECT_EQ(heard.back().strokes, 2u);
    click("pencilTool");
    stroke(150, 250, 110);
    EXPECT_EQ(logic->strokes().size(), 3u);

    // A rub that touches no ink changes nothing, and readers hear nothing of it.
    size_t before = heard.size();
    click("eraserTool");
    at(Kind::PointerDown, 600, 400);
    at(Kind::PointerMove, 700, 400);
    at(Kind::PointerUp, 700, 400);
    EXPECT_EQ(heard.size(), before);

    click("btnErase");
    EXPECT_TRUE(logic->strokes().empty());
    EXPECT_EQ(heard.back().strokes, 0u);

    runtime.service<Handwriting>().stop(listener);
    click("pencilTool");
    // If still heard, this stroke would add a last entry with one stroke in place of the clear's
    // zero.
    stroke(100, 300, 100);
    EXPECT_EQ(heard.back().strokes, 0u) << "a reader that stopped hears no more";
}

} // namespace
} // namespace koravi
