// SPDX-License-Identifier: GPL-3.0-or-later
// The line-matching board: gestures judged on a board built in code, and the two shipped
// boards played through the headless driver.
#include "lesson_scenarios.h"
#include "platform/internal/host.h"
#include "support.h"

#include "activities/line_match_board.h"
#include "app/lesson_classes.h"
#include "platform/drawing.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;
using test::LessonTest;
using Json = nlohmann::json;
using Kind = InputEvent::Kind;

// Pictures on the left, each pair's text just right of its picture (20 units apart, closer
// than the 40-unit probe, so a press can touch both), numerals further right in another
// order. The last numeral reaches below the band's limit.
class LineMatchTest : public ::testing::Test {
protected:
    // Only the art is built here; the board itself is made by makeBoard, so a test can still add
    // places or change params through boardSymbol first. That pointer and the board reference are
    // used after further art.symbol calls, so adding a symbol must not move the earlier ones.
    void SetUp() override
    {
        registerLessonClasses(runtime.logicClasses());
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
        Symbol& board = art.symbol("main_mov_1", 1, test::box(0, 0, 1920, 1080));
        boardSymbol = &board;
        board.logicClass = "LineMatchBoard";
        board.params.set("slide", "13");
        art.symbol("picture", 1, test::box(0, 0, 400, 120));
        art.symbol("text", 1, test::box(0, 0, 300, 120));
        art.symbol("numeral", 1, test::box(0, 0, 200, 120));
        // Twelve frames, stopped, so a line clip stays on whatever frame the board sends it to,
        // and one that plays was started by the board.
        Symbol& line = art.symbol("line", 12);
        line.stopped = true;
        // The box is centred on its origin, so the probe's x and y are the point it tests,
        // reaching 20 units to each side.
        art.symbol("probe", 1, test::box(-20, -20, 40, 40));

        const char* pictures[] = {"goat", "hen", "cow", "duck", "mhen"};
        const char* texts[] = {"text_2", "text_3", "text_1", "text_5", "text_4"};
        const char* numerals[] = {"two", "three", "one", "five", "four"};
        const double numeralY[] = {380, 60, 540, 220, 820};
        // Row k starts at y = 60 + 160k, which leaves 40 units between rows. Pictures span x 100
        // to 500 and texts 520 to 820. The numerals take their own rows: "two", the goat's, sits
        // at y 380 while the goat is at 60.
        for (int k = 0; k < 5; ++k) {
            double y = 60 + 160 * k;
            Authoring::place(board, pictures[k], "picture", 1, 1, 100, y);
            Authoring::place(board, texts[k], "text", 1, 1, 520, y);
            Authoring::place(board, numerals[k], "numeral", 1, 1, 1300, numeralY[k]);
        }
        for (const char* name : {"line_mov1", "linemov2", "linemov3"})
            Authoring::place(board, name, "line", 1, 1);
        Authoring::place(board, "pencil", "probe", 1, 1, 300, 120); // resting on the goat
    }

    // The instance is named "board", the name board() looks up. Whatever a test changes in the
    // symbol has to be changed before this call.
    Clip& makeBoard() { return runtime.root().addChild(host(runtime).instantiate(art.library, "main_mov_1", "board")); }
    // Looked up afresh each time because some tests replace the board, and a kept reference would
    // point at the old one. It dereferences without a check, so makeBoard must have run.
    Clip& board() { return *runtime.find("board"); }
    // For places known to exist: a missing name would dereference null. A test for absence asks
    // board().child(name) instead.
    Clip& child(const std::string& name) { return *board().child(name); }
    Point at(const std::string& place)
    {
        if (place == "bare")
            return {1000, 1000};
        // x 510 lies 10 units from both the picture's right edge and the text's left edge, so the
        // 40-unit probe, covering 490 to 530, touches both. "gap:goat" gives {510, 120}.
        if (place.starts_with("gap:")) // between a picture and its text
            return {510, child(place.substr(4)).bounds().centre().y};
        return child(place).bounds().centre();
    }
    void input(Kind kind, Point p) { host(runtime).handleInput({kind, p, 0}); }
    /// Press on one place, drag to another (a tap when they are the same), release there.
    void gesture(const std::string& from, const std::string& to)
    {
        input(Kind::PointerMove, at(from));
        input(Kind::PointerDown, at(from));
        if (to != from)
            input(Kind::PointerMove, at(to));
        input(Kind::PointerUp, at(to));
    }
    int flag(const std::string& name)
    {
        // The state lists pointers to the logic's own fields, so the value read is the current
        // one. std::get throws if the named field is not an int.
        for (auto& [field, value] : board().logic()->state())
            if (field == name)
                return *std::get<const int*>(value);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and -1 returned, which matches neither 0 nor 1.
        ADD_FAILURE() << "no state " << name;
        return -1;
    }
    std::string openLegs()
    {
        // One digit per flag lets a single comparison cover all five and show which differ: the
        // goat's open leg reads "10000", the hen's "01000".
        std::string out;
        for (const char* name : {"firstclick", "secondclick", "thirdclick", "fourthclick", "fifthclick"})
            out += std::to_string(flag(name));
        return out;
    }
    /// A line clip's frame, with "+" when it plays.
    std::string line(const std::string& name)
    {
        // Input alone advances no frame, so after a gesture "7+" means the clip was sent to frame
        // 7 and started there, not that it has played up to it.
        Clip& c = child(name);
        return std::to_string(c.currentFrame()) + (c.isPlaying() ? "+" : "");
    }
    // SetUp places no Line_draw; the board's logic adds it, and only for a slide it knows, so this
    // must not be called on an idle board.
    Rect band() { return Drawing::of(child("Line_draw"))->bounds(); }

    Runtime runtime;
    Authoring art;
    Symbol* boardSymbol = nullptr;
};

struct Gestures {
    const char* name;
    std::vector<std::pair<std::string, std::string>> gestures;
    // Frame 1 is the resting frame, pair n shows on frame n + 1, and a rejection plays from frame
    // 7. The hen is pair 2, so her open leg puts line_mov1 on 3. line_mov1 answers for picture to
    // word, linemov3 for word to numeral.
    const char* line_mov1; ///< frame, "+" while playing
    const char* linemov3;
    const char* openLegs;  ///< the five open-leg flags
};

TEST_F(LineMatchTest, GesturesAreJudgedPairByPair)
{
    // Each row gives the state after its last gesture, so earlier effects may be overwritten. In
    // the row with a rejected first leg elsewhere, hen to text_1 sends line_mov1 to 7, yet the
    // goat's flag stays set, and text_2 to two then returns line_mov1 to 1 and puts linemov3 on 2.
    const Gestures cases[] = {
        {"picture to its word opens its leg", {{"goat", "text_2"}}, "2", "1", "10000"},
        {"picture to another word is rejected", {{"goat", "text_3"}}, "7+", "1", "00000"},
        {"picture straight to its numeral is rejected", {{"goat", "two"}}, "7+", "1", "00000"},
        {"a tap on a picture is rejected", {{"cow", "cow"}}, "7+", "1", "00000"},
        {"word to numeral finishes the open pair", {{"goat", "text_2"}, {"text_2", "two"}}, "1", "2", "00000"},
        {"word to numeral with no open leg is rejected", {{"text_2", "two"}}, "1", "7+", "00000"},
        {"word to the wrong numeral keeps the leg open",
         {{"hen", "text_3"}, {"text_3", "one"}}, "3", "7+", "01000"},
        {"word back to its picture keeps the leg open", {{"hen", "text_3"}, {"text_3", "hen"}}, "3", "7+", "01000"},
        {"a rejected first leg elsewhere keeps the open leg",
         {{"goat", "text_2"}, {"hen", "text_1"}, {"text_2", "two"}}, "1", "2", "00000"},
        {"another pair's first leg drops the open one",
         {{"goat", "text_2"}, {"hen", "text_3"}, {"text_2", "two"}}, "1", "7+", "00000"},
        {"another pair's rejected second leg drops the open one",
         {{"goat", "text_2"}, {"text_3", "three"}}, "1", "7+", "00000"},
        {"a finished pair needs its first leg again",
         {{"goat", "text_2"}, {"text_2", "two"}, {"text_2", "two"}}, "1", "7+", "00000"},
        {"a numeral or the bare board changes nothing",
         {{"goat", "text_2"}, {"two", "text_2"}, {"bare", "goat"}}, "2", "1", "10000"},
        {"a press on a picture hides the open leg's line, not the leg",
         {{"goat", "text_2"}, {"cow", "bare"}}, "7+", "1", "10000"},
        {"picture and word pressed at once on the first pairs judge both legs",
         {{"gap:goat", "text_2"}}, "2", "7+", "10000"},
        {"picture and word pressed at once on the last pairs count as the word",
         {{"gap:duck", "text_5"}}, "1", "7+", "00000"},
        {"all five pairs in any order",
         {{"mhen", "text_4"}, {"text_4", "four"}, {"cow", "text_1"}, {"text_1", "one"}, {"duck", "text_5"},
          {"text_5", "five"}, {"goat", "text_2"}, {"text_2", "two"}, {"hen", "text_3"}, {"text_3", "three"}},
         "1", "3", "00000"},
    };
    for (const Gestures& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a board with no open legs. The old one has to leave the root before the
        // next is made, since both carry the name that board() searches for. On the first pass
        // there is none to remove.
        if (runtime.find("board"))
            runtime.bury(runtime.root().removeChild(board()));
        host(runtime).collect();
        makeBoard();
        for (auto& [from, to] : c.gestures)
            gesture(from, to);
        EXPECT_EQ(line("line_mov1"), c.line_mov1);
        EXPECT_EQ(line("linemov3"), c.linemov3);
        // The same for every case, so it has no column in the table: no gesture here moves this
        // clip.
        EXPECT_EQ(line("linemov2"), "1");
        EXPECT_EQ(openLegs(), c.openLegs);
    }
}

TEST_F(LineMatchTest, FoundPairsKeepTheirMarksAndTheFullBoardCelebratesOnce)
{
    // These marks and the cheer exist in this test alone; the other tests play the same board
    // without them, so the logic has to work whether or not they are placed.
    Symbol& mark = art.symbol("mark", 2);
    mark.stopped = true;
    Symbol& cheer = art.symbol("cheer", 12);
    cheer.stopped = true;
    for (int k = 1; k <= 5; ++k)
        Authoring::place(*boardSymbol, "found" + std::to_string(k), "mark", 1, 1);
    Authoring::place(*boardSymbol, "all_found", "cheer", 1, 1);
    makeBoard();
    // The clips are looked up at each call, so the same lambda also reads the second board made at
    // the end.
    auto marks = [&] {
        std::string out;
        for (int k = 1; k <= 5; ++k)
            out += std::to_string(child("found" + std::to_string(k)).currentFrame());
        return out;
    };
    gesture("goat", "text_2");
    gesture("text_2", "two");
    gesture("cow", "text_1");
    gesture("text_1", "one");
    // The goat is pair 1 and the cow pair 3, so the first and third marks are on frame 2. linemov3
    // has moved on from the goat's 2 to the cow's 4.
    EXPECT_EQ(marks(), "21211");
    EXPECT_EQ(line("linemov3"), "4") << "the match lines show only the latest";
    gesture("hen", "text_1"); // rejected
    gesture("text_3", "three"); // rejected: no open leg
    EXPECT_EQ(marks(), "21211") << "a wrong try takes no mark away";
    gesture("goat", "text_2");
    gesture("text_2", "two"); // found again
    // Three pairs have been finished but only two different ones. Counting the goat twice would
    // let the celebration start before all five marks are set.
    EXPECT_EQ(flag("pairsFound"), 2);
    EXPECT_EQ(line("all_found"), "1");
    // Only the first entry names its type; the list's element type is deduced from it and the
    // other braces convert to it.
    for (auto [picture, text, numeral] : {std::tuple{"hen", "text_3", "three"}, {"duck", "text_5", "five"},
                                          {"mhen", "text_4", "four"}}) {
        gesture(picture, text);
        gesture(text, numeral);
    }
    EXPECT_EQ(marks(), "22222");
    EXPECT_EQ(line("all_found"), "2+");
    // Three frames take the cheer from 2 to 5, so a restart by the repeated pair would show as
    // "2+" instead of "5+".
    host(runtime).advanceFrames(3);
    gesture("goat", "text_2");
    gesture("text_2", "two");
    EXPECT_EQ(line("all_found"), "5+") << "found again, the board does not start its celebration over";

    // A new board from the same symbol starts with nothing found, so progress belongs to the
    // instance and not to the shared art.
    runtime.bury(runtime.root().removeChild(board()));
    host(runtime).collect();
    makeBoard();
    EXPECT_EQ(marks(), "11111");
    EXPECT_EQ(line("all_found"), "1");
    EXPECT_EQ(flag("pairsFound"), 0);
}

TEST_F(LineMatchTest, PressFlagsFollowTheLatestPress)
{
    makeBoard();
    input(Kind::PointerMove, at("gap:goat"));
    input(Kind::PointerDown, at("gap:goat"));
    EXPECT_EQ(flag("chk_val_1"), 1);
    EXPECT_EQ(flag("hit1"), 1);
    input(Kind::PointerUp, at("gap:goat"));
    // No move is sent first: a press at a new point carries the probe there by itself. Both goat
    // flags fall because each press is judged anew. On the fifth pair, touching picture and word
    // sets only the word's flag, while the first pair set both.
    input(Kind::PointerDown, at("gap:mhen"));
    EXPECT_EQ(flag("chk_val_1"), 0);
    EXPECT_EQ(flag("hit1"), 0);
    EXPECT_EQ(flag("chk_val_5"), 0);
    EXPECT_EQ(flag("hit5"), 1);
}

TEST_F(LineMatchTest, BeforeAnyMoveTheProbeRestsWhereItWasPlaced)
{
    // The pointer is already on the goat's word when the board arrives, so the press brings
    // no move: it is judged where the probe rests, on the goat.
    Point onWord = {680, 120};
    // This must come before makeBoard: the board then never sees the move, and the later press at
    // the same point does not count as one. The probe stays at {300, 120}.
    input(Kind::PointerMove, onWord);
    makeBoard();
    EXPECT_TRUE(child("pencil").visible());
    input(Kind::PointerDown, onWord);
    EXPECT_EQ(flag("chk_val_1"), 1);
    EXPECT_EQ(flag("hit1"), 0);
    input(Kind::PointerUp, onWord);
    // The release is judged at the probe too, so this is a tap on the goat and is rejected,
    // although the pointer was on text_2 throughout.
    EXPECT_EQ(line("line_mov1"), "7+");

    input(Kind::PointerMove, {700, 130});
    EXPECT_FALSE(child("pencil").visible());
    EXPECT_EQ(child("pencil").x(), 700);
    EXPECT_EQ(child("pencil").y(), 130);
}

TEST_F(LineMatchTest, TheRubberBandIsOneSegmentFromThePressAndStopsAtTheBottomBand)
{
    makeBoard();
    Point press = at("text_4");
    input(Kind::PointerMove, press);
    input(Kind::PointerDown, press);
    EXPECT_TRUE(Drawing::of(child("Line_draw"))->empty());
    // The press is at {670, 760}. These moves range over x 200 to 1670 and y from 100, so if old
    // segments stayed, the bounds would reach far beyond the 667 to 1503 and 697 to 763 expected
    // below.
    for (int i = 0; i < 50; ++i)
        input(Kind::PointerMove, {200.0 + 30 * i, 100.0 + 10 * i});
    input(Kind::PointerMove, {1500, 700});
    // Redrawn from scratch: only the last segment is left, with half its width around it.
    Rect b = band();
    EXPECT_NEAR(b.x, press.x - 3, 0.01);
    EXPECT_NEAR(b.right(), 1503, 0.01);
    EXPECT_NEAR(b.y, 700 - 3, 0.01);
    EXPECT_NEAR(b.bottom(), press.y + 3, 0.01);

    input(Kind::PointerMove, {1400, 880}); // onto the numeral four, below the limit
    // The band still ends at the last point above the limit, {1500, 700}. Had it followed the
    // pointer, its right edge would be 1403.
    EXPECT_NEAR(band().right(), 1503, 0.01);
    EXPECT_NEAR(band().y, 697, 0.01);
    input(Kind::PointerUp, {1400, 880});
    EXPECT_TRUE(Drawing::of(child("Line_draw"))->empty());
}

TEST_F(LineMatchTest, ANumeralBelowTheBandLimitStillFinishesItsPair)
{
    makeBoard();
    gesture("mhen", "text_4");
    input(Kind::PointerDown, at("text_4"));
    // This move draws the band and the next one falls below its limit. The pair still finishes, so
    // the judging follows the pointer where the band does not. Frame 6 is the fifth pair's.
    input(Kind::PointerMove, {1400, 700});
    input(Kind::PointerMove, {1400, 880});
    input(Kind::PointerUp, {1400, 880});
    EXPECT_EQ(line("linemov3"), "6");
    EXPECT_EQ(line("line_mov1"), "1");
}

TEST_F(LineMatchTest, ABoardOfNoKnownSlideStaysIdle)
{
    boardSymbol->params.set("slide", "14");
    makeBoard();
    gesture("goat", "text_2");
    // Asked of the board directly, since child() would dereference the null expected here.
    EXPECT_EQ(board().child("Line_draw"), nullptr);
    EXPECT_EQ(line("line_mov1"), "1");
}


// The shipped boards, played through the headless driver.
using test::Scenario;
using test::toSlide;
using test::operator+;
using Lines = std::vector<std::string>;

// The trailing slash lets a place's name be appended; on its own the path addresses the board,
// whose state the scenarios read.
const std::string k13 = "my_lodar_13/module/board/";
const std::string k27 = "my_lodar_27/module/board/";

/// A line drawn with the mouse: press on one place, a move between, release on another.
Lines draw(const std::string& board, const std::string& from, const std::string& to)
{
    return {"press " + board + from, "move 960,300", "move " + board + to, "release " + board + to};
}
/// The same by touch.
Lines touchDraw(const std::string& board, const std::string& from, const std::string& to)
{
    return {"touch-begin " + board + from, "move 960,300", "move " + board + to, "touch-end " + board + to};
}

// Each scenario has a name, the driver lines to run, and checks made of a command, a JSON pointer
// into its answer and the expected value. Frames follow the same rule as in the fixture: the cow,
// pair 3, finishes on 4. In the shell button case the band's top is 497, the pointer's y of 500
// less half the line's width, and the slide label stays because the button has not been released.
INSTANTIATE_TEST_SUITE_P(
    LineMatch, LessonTest,
    ::testing::Values(
        Scenario{"TheBoardArrivesSpeakingWithThePencilResting",
                 toSlide(13),
                 {{"sounds", "/playing/0/sound", "hint"},
                  {"show " + k13 + "pencil", "/visible", true},
                  {"show " + k13 + "line_mov1", "/frame", 1},
                  {"show " + k13 + "linemov3", "/frame", 1}}},
        Scenario{"SlideThirteenFinishesAPairByMouse",
                 toSlide(13) + draw(k13, "goat", "text_2") + draw(k13, "text_2", "two") + Lines{"seconds 0.7"},
                 {{"show " + k13 + "linemov3", "/frame", 2},
                  {"show " + k13 + "line_mov1", "/frame", 1},
                  {"show " + k13, "/state/firstclick", 0},
                  {"show " + k13 + "pencil", "/visible", false},
                  {"sounds", "/playing/1/sound", "say1"}}},
        Scenario{"SlideTwentySevenFinishesAPairByTouch",
                 toSlide(27) + touchDraw(k27, "cow", "text_10") + touchDraw(k27, "text_10", "ten"),
                 {{"show " + k27 + "linemov3", "/frame", 4}, {"show " + k27 + "line_mov1", "/frame", 1}}},
        Scenario{"AnOpenLegShowsItsLine",
                 toSlide(27) + draw(k27, "mhen", "text_9"),
                 {{"show " + k27 + "line_mov1", "/frame", 6}, {"show " + k27, "/state/fifthclick", 1}}},
        Scenario{"ARejectedLineRunsOnceAndStopsEmpty",
                 toSlide(13) + draw(k13, "hen", "text_2") + Lines{"frames 1"},
                 {{"show " + k13 + "line_mov1", "/playing", true},
                  {"sounds", "/playing/1/sound", "oops"}}},
        Scenario{"ARejectedRunEndsOnAnEmptyFrame",
                 toSlide(13) + draw(k13, "text_3", "three") + Lines{"seconds 3"},
                 {{"show " + k13 + "linemov3", "/playing", false},
                  {"show " + k13 + "linemov3", "/children", Json::array()}}},
        Scenario{"APressOnAShellButtonOnlyDrawsTheBand",
                 toSlide(13) + Lines{"press nxt_Btn", "move 960,500", "show " + k13 + "Line_draw"},
                 {{"show " + k13, "/state/mouseHolding", true},
                  {"show " + k13 + "Line_draw", "/stageBounds/1", 497},
                  {"show " + k13 + "line_mov1", "/frame", 1},
                  {"show /", "/label", "Slide_13"}}},
        Scenario{"TheBandIsGoneAtTheRelease",
                 toSlide(13) + Lines{"press nxt_Btn", "move 960,500", "release 960,500"},
                 {{"show " + k13 + "Line_draw", "/stageBounds", Json::array({0, 0, 0, 0})},
                  {"show /", "/label", "Slide_13"},
                  {"show " + k13, "/state/mouseHolding", false}}}),
    test::scenarioName);

TEST_F(LessonTest, EachCardOfTheShippedBoardsIsTallAboveTheBandAndReachedAlone)
{
    struct Board {
        int slide;
        std::vector<std::string> cards;
    };
    // Slides must be listed in ascending order, because the second is reached by clicking forward
    // from the first: 27 - 13 = 14 clicks.
    const Board boards[] = {
        {13, {"goat", "hen", "cow", "duck", "mhen", "text_1", "text_2", "text_3", "text_4", "text_5", "one", "two",
              "three", "four", "five"}},
        {27, {"goat", "hen", "cow", "duck", "mhen", "text_6", "text_7", "text_8", "text_9", "text_10", "six", "seven",
              "eight", "nine", "ten"}},
    };
    const double probe = 40; // the pencil's box; a card closer than this to another shares presses with it
    int slide = 0;
    for (const Board& b : boards) {
        SCOPED_TRACE(b.slide);
        Lines toBoard = slide ? test::repeat("click nxt_Btn", b.slide - slide) + Lines{"load-wait"} : toSlide(b.slide);
        slide = b.slide;
        // Fatal, because after a failed step the later questions would be put to the wrong slide.
        for (const std::string& line : toBoard)
            ASSERT_TRUE(driver.execute(line)) << line;
        std::string board = "my_lodar_" + std::to_string(b.slide) + "/module/board/";
        std::vector<Json> boxes;
        for (const std::string& card : b.cards) {
            Json shown = ask("show " + board + card);
            // Checked before the bounds are read, as the comparisons below need four numbers: x,
            // y, width and height.
            ASSERT_EQ(shown["exists"], true) << card;
            Json box = shown["stageBounds"];
            EXPECT_GE(box[3].get<double>(), 120) << card;
            EXPECT_LE(box[1].get<double>() + box[3].get<double>(), 810) << card;
            boxes.push_back(box);
        }
        // Starting j after i compares each two cards once and no card with itself: 15 cards give
        // 105 comparisons.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                auto [a, c] = std::pair{boxes[i], boxes[j]};
                // A gap of at least 40 on one axis is enough, whichever card comes first. A card
                // from x 100 to 500 is apart from one starting at 540, but at 520, as in the
                // fixture, only if they are far enough apart vertically.
                bool apart = a[0].get<double>() + a[2].get<double>() + probe <= c[0].get<double>() ||
                             c[0].get<double>() + c[2].get<double>() + probe <= a[0].get<double>() ||
                             a[1].get<double>() + a[3].get<double>() + probe <= c[1].get<double>() ||
                             c[1].get<double>() + c[3].get<double>() + probe <= a[1].get<double>();
                EXPECT_TRUE(apart) << b.cards[i] << " and " << b.cards[j];
            }
    }
}

} // namespace
} // namespace koravi
