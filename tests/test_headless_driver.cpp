// SPDX-License-Identifier: GPL-3.0-or-later
// The headless driver: its JSON answers, its error lines and how scripted pointer and
// touch input reaches the scene, on a small board built in code.
#include "support.h"

#include "platform/internal/headless_driver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace koravi {
namespace {

using nlohmann::json;
using test::Authoring;

/// The board's logic: notes what reaches the pad, and where every press lands.
class Probe : public Logic {
public:
    // Publishing once is enough: the tests read the same fields again after input and see the new
    // values. The member initialisers have already run when this body starts, so the fields hold
    // their defaults here.
    explicit Probe(Clip& clip) : Logic(clip)
    {
        // The name must match the board's frame action on frame 1, which is what sets arm() off.
        offerAction("arm", &Probe::arm);
        publish("log", log_);
        publish("moves", moves_);
        publish("lastX", lastX_);
        publish("lastY", lastY_);
        publish("armed", armed_);
        publish("colour", colour_);
        publish("ratio", ratio_);
    }

private:
    // Wires the pad and the screen. It hangs on the board's only frame, and the board is stopped,
    // so it is not set off again and each listener is bound once. A second run would double the
    // log.
    void arm()
    {
        armed_ = true;
        // This is what makes "show pad" report a hand cursor and what turns the window's cursor to
        // "hand" over the pad. The target gets no such call, which gives the window test its
        // contrast.
        pad->setHandCursor(true);
        for (EventType type : {EventType::RollOver, EventType::RollOut, EventType::Press, EventType::Release,
                               EventType::Click, EventType::TouchBegin, EventType::TouchEnd})
            pad->bind(type, this, &Probe::note);
        // Moves are counted apart from the log, so the expected logs stay short and do not depend
        // on how many moves a command makes.
        pad->bind(EventType::Move, this, &Probe::moved);
        // Bound to the screen and not to the pad, so a press is recorded wherever it lands, also
        // at points far from the pad such as -12.5,40.75.
        runtime().screen().bind(EventType::Press, this, &Probe::pressed);
    }
    void note(const PointerEvent& e)
    {
        // Names are joined by single spaces with none in front, giving strings like "roll-over
        // press release click" that the tests compare whole, and so in order.
        log_ += (log_.empty() ? "" : " ") + std::string(eventName(e.type));
    }
    void moved() { ++moves_; }
    void pressed(const PointerEvent& e)
    {
        // Stage coordinates are kept, so the values can be compared directly with the points given
        // in a command, whichever clip was named.
        lastX_ = e.stage.x;
        lastY_ = e.stage.y;
    }

    ChildRef pad{this, "pad"};
    std::string log_;
    int moves_ = 0;
    // Empty until the first press, and shown as null in the answers. That tells "no press yet"
    // apart from a press at 0,0.
    std::optional<double> lastX_, lastY_;
    bool armed_ = false;
    // In an answer this appears as the decimal number 15087942, which the test of the root's state
    // expects.
    uint32_t colour_ = 0xE63946;
    // One half has an exact binary form, so it comes back from JSON unchanged and can be compared
    // with plain equality.
    double ratio_ = 0.5;
};

// pad: a 200 × 100 box at (100.25, 200). holder: at (600, 300), scaled 2, holding target,
// a 40 × 20 box whose stage centre is (720, 300). spinner: 30 frames, playing.
struct Board {
    // The order matters at both ends: the Probe class is registered first and setRoot comes last,
    // when the library holds all the symbols the board places and the logic class it names can be
    // found.
    Board()
    {
        runtime.logicClasses().add<Probe>("Probe");
        Authoring a;
        a.symbol("pad", 1, test::box(0, 0, 200, 100)).stopped = true;
        // The box is off its origin on purpose: it runs from -10 to 30 across, so its centre is at
        // 10. Placed at 50 in a holder scaled by 2 at 600, that centre lands on 600 + 2 × (50 +
        // 10) = 720.
        a.symbol("target", 1, test::box(-10, -10, 40, 20)).stopped = true;
        a.symbol("dot", 1, test::disc(0, 0, 10, 10)).stopped = true;
        Symbol& spinner = a.symbol("spinner", 30, test::box(0, 0, 10, 10));
        // The spinner starts on frame 1, so nine frames bring it to "middle" on frame 10.
        spinner.timeline.labels = {{"start", 1}, {"middle", 10}};
        Symbol& holder = a.symbol("holder");
        holder.stopped = true;
        Authoring::place(holder, "target", "target", 1, 1, 50, 0);
        // One dot sits inside the holder and another directly on the board, under different
        // instance names, so a search by symbol has to go into children and report paths.
        Authoring::place(holder, "dot_b", "dot", 1, 1, 0, 0);
        Symbol& board = a.symbol("board");
        board.logicClass = "Probe";
        board.stopped = true;
        board.frameActions[1] = "arm";
        Authoring::place(board, "pad", "pad", 1, 1, 100.25, 200);
        Placement& held = Authoring::place(board, "holder", "holder", 1, 1, 600, 300).keys[0].placement;
        held.scaleX = held.scaleY = 2;
        Authoring::place(board, "spinner", "spinner", 1, 1, 1500, 900);
        Authoring::place(board, "dot_a", "dot", 1, 1, 1800, 50);
        runtime.setRoot(a.library, "board");
    }

    /// Runs one line that answers, and hands back its answer.
    json ask(const std::string& line)
    {
        // The stream is emptied first, so the parse sees just this answer. Use it only for
        // commands that print one JSON value: a silent command would leave nothing to parse, and
        // the parse would throw. The text stays in the stream afterwards for a second look.
        out.str("");
        driver.execute(line);
        return json::parse(out.str());
    }
    // Splits what has been printed since the stream was last emptied, one answer to a line,
    // without clearing it.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);)
            all.push_back(l);
        return all;
    }
    // Asks with "show /", so it replaces whatever was in the stream. Take lines() first if the
    // earlier output is still needed.
    json state() { return ask("show /")["state"]; }

    // The driver is built from the runtime and the stream, so both must be declared above it.
    // Members are initialised in this order and destroyed in reverse.
    Runtime runtime;
    std::ostringstream out;
    HeadlessDriver driver{runtime, out};
};

// Inheriting the board gives each test a fresh one. Because Board also stands alone, the table
// tests can make another for each case and start from clean counters.
class HeadlessDriverTest : public ::testing::Test, protected Board {};

TEST_F(HeadlessDriverTest, ShowAnswersEveryFieldInOrder)
{
    json pad = ask("show pad");
    // Parsed a second time from the same text, because plain json sorts its keys by name and loses
    // the order in which they were printed.
    auto ordered = nlohmann::ordered_json::parse(out.str());
    std::vector<std::string> keys;
    for (auto& [key, value] : ordered.items())
        keys.push_back(key);
    // The order is kept so that answers read the same from run to run and diff cleanly.
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "exists", "symbol", "class", "frame", "label", "playing",
                                              "visible", "alpha", "x", "y", "width", "height", "stageBounds",
                                              "handCursor", "pointerInput", "children", "state"}));
    EXPECT_EQ(pad["path"], "pad");
    EXPECT_EQ(pad["exists"], true);
    EXPECT_EQ(pad["symbol"], "pad");
    EXPECT_EQ(pad["class"], "");
    EXPECT_EQ(pad["visible"], true);
    EXPECT_EQ(pad["alpha"], 1);
    EXPECT_EQ(pad["x"], 100.25);
    EXPECT_EQ(pad["y"], 200);
    EXPECT_EQ(pad["width"], 200);
    EXPECT_EQ(pad["height"], 100);
    // The pad sits directly on an unscaled board, so its stage box equals its own position and
    // size. The nested target below covers the case where they differ.
    EXPECT_EQ(pad["stageBounds"], json::parse("[100.25, 200, 200, 100]"));
    EXPECT_EQ(pad["handCursor"], true);
    EXPECT_EQ(pad["pointerInput"], true);
    EXPECT_EQ(pad["children"], json::array());
    EXPECT_EQ(pad["state"], json::object());
}

TEST_F(HeadlessDriverTest, ShowOfTheRootListsChildrenAndPublishedState)
{
    // No time has passed, yet "armed" must already be true: the first frame's action has run by
    // the time the board can be asked.
    json board = ask("show /");
    EXPECT_EQ(board["symbol"], "board");
    EXPECT_EQ(board["class"], "Probe");
    EXPECT_EQ(board["children"], json::parse(R"(["pad", "holder", "spinner", "dot_a"])"));
    // Every kind of published field, an optional without a value as null.
    EXPECT_EQ(board["state"], json::parse(R"({"log": "", "moves": 0, "lastX": null, "lastY": null,
                                              "armed": true, "colour": 15087942, "ratio": 0.5})"));
}

TEST_F(HeadlessDriverTest, ShowOfANestedClipAndItsTimeline)
{
    json target = ask("show holder/target");
    // Position and width are in the parent's units, while stageBounds carries the holder's scale:
    // the left edge is 600 + 2 × (50 - 10) = 680, and the width 2 × 40 = 80.
    EXPECT_EQ(target["x"], 50);
    EXPECT_EQ(target["width"], 40);
    EXPECT_EQ(target["stageBounds"], json::parse("[680, 280, 80, 40]"));

    driver.execute("frames 9");
    json spinner = ask("show /spinner");
    EXPECT_EQ(spinner["frame"], 10);
    EXPECT_EQ(spinner["label"], "middle");
    EXPECT_EQ(spinner["playing"], true);
}

TEST_F(HeadlessDriverTest, ShowOfAMissingPathIsAnAnswerNotAFailure)
{
    // A missing path gives "exists": false and counts as success, unlike the same path in a click,
    // which is an error. Scripts can therefore check that a clip is gone.
    EXPECT_TRUE(driver.execute("show holder/nowhere"));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(json::parse(lines()[0]), json::parse(R"({"path": "holder/nowhere", "exists": false})"));
}

TEST_F(HeadlessDriverTest, BadLinesPrintAnErrorAndChangeNothing)
{
    const std::vector<std::string> bad = {
        "jump 3",            // unknown command
        "click nowhere",     // path that leads nowhere
        "tap holder/gone",   // likewise, nested
        "press 10,abc",      // malformed point
        "move 1,2,3",        // too many coordinates
        "release ,5",        // missing coordinate
        "click",             // missing argument
        "click pad pad",     // one argument too many
        "frames",            // missing count
        "frames 2.5",        // not whole
        "frames -1",         // backwards
        "seconds -0.5",      // backwards
        "seconds soon",      // not a number
        "seconds nan",       // not a finite number
        "show",              // missing path
        "find",              // missing symbol
        "window now",        // takes no argument
        "shot",              // missing file
    };
    // All bad lines run on the same board, so the checks after the loop cover them together.
    // Inside it, each must return false, print exactly one line and quote the input unchanged.
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        out.str("");
        EXPECT_FALSE(driver.execute(line));
        ASSERT_EQ(lines().size(), 1u);
        json answer = json::parse(lines()[0]);
        EXPECT_TRUE(answer["error"].is_string() && !answer["error"].get<std::string>().empty());
        EXPECT_EQ(answer["line"], line);
    }
    // Zero ticks show that no faulty count or duration let time pass. The empty log and the null
    // press show that a half-readable point such as "10,abc" was not used as far as it could be
    // read.
    EXPECT_EQ(runtime.ticks(), 0);
    EXPECT_EQ(state()["log"], "");
    EXPECT_EQ(state()["lastX"], nullptr);
}

TEST_F(HeadlessDriverTest, RunGoesOnAfterAFailedLineAndReportsIt)
{
    std::istringstream script("frames 2\n"
                              "jump\n"
                              "# a comment\n"
                              "\n"
                              "   \n"
                              "show spinner\n");
    // The status is 1 although the last line succeeds. Comment lines, empty lines and lines of
    // blanks give no answer and no error, so only "jump" and "show spinner" print.
    EXPECT_EQ(driver.run(script), 1);
    auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(json::parse(all[0])["line"], "jump");
    // Frame 3 is the starting frame 1 plus the two frames from the first line, which shows that
    // the commands on both sides of the bad one were carried out.
    EXPECT_EQ(json::parse(all[1])["frame"], 3);
}

TEST_F(HeadlessDriverTest, ALineTooLongIsSkippedWithAnErrorLine)
{
    const size_t cap = HeadlessDriver::kMaxLineBytes;
    // The hash sign and cap - 1 spaces make exactly cap bytes, the longest line still accepted.
    const std::string atCap = "#" + std::string(cap - 1, ' ');
    // The command stands at the very start, with blanks pushing the line over the limit. If the
    // driver cut the line and ran what was left, "frames 1" would work and the frame count below
    // would be one too high.
    const std::string pastCap = "frames 1" + std::string(cap, ' ');
    struct Case {
        const char* what;
        std::string script;
        int status;
        std::vector<std::string> errors; // the start of each error line's "line", in order
        int frames;                       // frames that passed
    };
    const Case cases[] = {
        {"a comment of exactly the cap", atCap + "\nframes 2\n", 0, {}, 2},
        {"one byte past it, then a good line", pastCap + "\nframes 2\n", 1, {"frames 1 "}, 2},
        {"past it with no newline at the end", "frames 2\n" + pastCap, 1, {"frames 1 "}, 2},
        {"two in a row", pastCap + "\n" + pastCap + "\nframes 3\n", 1, {"frames 1 ", "frames 1 "}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.str("");
        // The cases share one runtime, so time is measured as a difference from here and not from
        // zero.
        int64_t before = runtime.ticks();
        std::istringstream script(c.script);
        // The status tells only that something failed: the case with two long lines expects 1 as
        // well.
        EXPECT_EQ(driver.run(script), c.status);
        auto all = lines();
        ASSERT_EQ(all.size(), c.errors.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_LT(all[i].size(), 400u) << "the answer quotes only the line's start";
            json answer = json::parse(all[i]);
            EXPECT_NE(answer["error"].get<std::string>().find(std::to_string(cap)), std::string::npos);
            // A reverse search limited to position 0 is a "starts with" test, so the quoted line
            // may be cut anywhere after the expected beginning.
            EXPECT_EQ(answer["line"].get<std::string>().rfind(c.errors[i], 0), 0u);
        }
        EXPECT_EQ(runtime.ticks() - before, c.frames * Runtime::kTicksPerFrame) << "the long line did not run";
    }
}

TEST_F(HeadlessDriverTest, RunOfGoodLinesSucceeds)
{
    // The "\r\n" ending must not spoil the count in "frames 1". Two answers come out because
    // frames and click print nothing when they succeed, while show and window each print a line.
    std::istringstream script("# only good lines\nframes 1\r\nclick pad\nshow nowhere\nwindow\n");
    EXPECT_EQ(driver.run(script), 0);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(HeadlessDriverTest, APointOrAPathNamesWhereThePointerGoes)
{
    struct Case {
        std::string where;
        double x, y;
    };
    // The pad's centre is 100.25 + 100 = 200.25 across and 200 + 50 = 250 down. A path stands for
    // the centre of the clip's stage box, and a pair of numbers is taken as it is.
    const Case cases[] = {
        {"pad", 200.25, 250},          // centre of the stage box
        {"/pad", 200.25, 250},         // a leading slash is the same path
        {"holder/target", 720, 300},   // the box under a scaled parent
        {"-12.5,40.75", -12.5, 40.75}, // stage units, negative and fractional
        {"3e2,0", 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(driver.execute("press " + c.where));
        json now = state();
        EXPECT_EQ(now["lastX"], c.x);
        EXPECT_EQ(now["lastY"], c.y);
        // The button is let go at the same place, so the next case begins with a new press.
        driver.execute("release " + c.where);
    }
}

// Compares the whole log for each command sequence, so a missing, extra or misplaced event fails.
// In touch mode each touch event comes just before the pointer event it causes, while click stays
// a pure pointer action in either mode.
TEST_F(HeadlessDriverTest, InputCommandsProduceTheEventsOfARealPointerOrTouch)
{
    struct Case {
        bool touchMode;
        std::vector<std::string> commands;
        std::string log;
    };
    const Case cases[] = {
        {false, {"click pad"}, "roll-over press release click"},
        {true, {"click pad"}, "roll-over press release click"},
        // Without touch mode a touch still drives the pointer, so a tap clicks.
        {false, {"tap pad"}, "roll-over press release click"},
        {true, {"tap pad"}, "roll-over touch-begin press touch-end release click"},
        {true, {"touch-begin pad", "touch-end pad"}, "roll-over touch-begin press touch-end release click"},
        {true, {"touch-begin pad"}, "roll-over touch-begin press"},
        {false, {"press pad", "release pad"}, "roll-over press release click"},
        {false, {"move pad", "move 5,5"}, "roll-over roll-out"},
        {false, {"click 5,5"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.front() + (c.touchMode ? " (touch mode)" : ""));
        Board b;
        // Set on the runtime before the first command, since the mode decides which events a touch
        // produces.
        b.runtime.setTouchMode(c.touchMode);
        for (const std::string& command : c.commands)
            EXPECT_TRUE(b.driver.execute(command));
        EXPECT_EQ(b.state()["log"], c.log);
    }
}

// A command that names a place first moves the pointer there, but only if it is not there already.
// Clicking the pad twice thus counts one move, and clicking 150,220 after it counts two. All the
// points used lie on the pad, where moves are counted.
TEST_F(HeadlessDriverTest, ThePointerMovesOnlyWhenItIsElsewhere)
{
    struct Case {
        std::vector<std::string> commands;
        int moves;
    };
    const Case cases[] = {
        {{"click pad"}, 1},
        {{"click pad", "click pad"}, 1},
        {{"press pad", "release pad"}, 1},
        {{"tap pad", "tap pad"}, 1},
        {{"click pad", "click 150,220"}, 2},
        {{"move pad", "move 150,220", "move 120,280"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back());
        Board b;
        for (const std::string& command : c.commands)
            b.driver.execute(command);
        EXPECT_EQ(b.state()["moves"], c.moves);
    }
}

TEST_F(HeadlessDriverTest, WindowReportsTheWindowState)
{
    EXPECT_EQ(ask("window"),
              json::parse(R"({"fullscreen": false, "touchMode": false, "quitRequested": false, "cursor": "arrow"})"));
    // The cursor follows the clip under the pointer: "hand" over the armed pad, back to "arrow"
    // over the target.
    driver.execute("move pad");
    EXPECT_EQ(ask("window")["cursor"], "hand");
    driver.execute("move holder/target");
    EXPECT_EQ(ask("window")["cursor"], "arrow");

    // These are set on the runtime directly, and "window" has to report them. The cursor stays
    // "arrow" because the pointer still rests on the target.
    runtime.setFullscreen(true);
    runtime.setTouchMode(true);
    runtime.requestQuit();
    EXPECT_EQ(ask("window"),
              json::parse(R"({"fullscreen": true, "touchMode": true, "quitRequested": true, "cursor": "arrow"})"));
}

TEST_F(HeadlessDriverTest, FindListsThePathsOfASymbol)
{
    // The holder is placed before dot_a, so its inner dot is listed first. Paths begin with a
    // slash, the root is "/" itself, and an unknown symbol gives an empty list and no error.
    EXPECT_EQ(ask("find dot"), json::parse(R"(["/holder/dot_b", "/dot_a"])"));
    EXPECT_EQ(ask("find board"), json::parse(R"(["/"])"));
    EXPECT_EQ(ask("find no_such_symbol"), json::array());
}

TEST_F(HeadlessDriverTest, TimePassesInFramesAndSeconds)
{
    struct Case {
        std::vector<std::string> commands;
        int frame;
    };
    // The spinner counts from frame 1 and a second holds 24 frames, so "seconds 1" ends on 25 and
    // "seconds 0.5" on 13. Twice 0.03 seconds is 2 × 0.72 = 1.44 frames, which makes one step,
    // while 0.02 seconds is 0.48 and makes none.
    const Case cases[] = {
        {{"frames 0"}, 1},
        {{"frames 3"}, 4},
        {{"frames 3", "frames 4"}, 8},
        {{"seconds 1"}, 25},
        {{"seconds 0.5"}, 13},
        {{"frames 30"}, 1}, // the spinner loops after its 30th frame
        // Part frames add up instead of each being rounded to a frame.
        {{"seconds 0.03", "seconds 0.03"}, 2},
        {{"seconds 0.02"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.back());
        Board b;
        for (const std::string& command : c.commands)
            EXPECT_TRUE(b.driver.execute(command));
        EXPECT_EQ(b.ask("show spinner")["frame"], c.frame);
    }
}

TEST_F(HeadlessDriverTest, AddedCommandsRunWithTheirWords)
{
    std::vector<std::string> heard;
    // The handler receives the words after the command's name and writes straight to the driver's
    // output. Its return value is the result of the line, so "say" without words counts as a
    // failure.
    driver.addCommand("say", [&](const std::vector<std::string>& args, std::ostream& o) {
        heard = args;
        o << "said\n";
        return !args.empty();
    });
    // The doubled and trailing spaces must not turn into empty words.
    EXPECT_TRUE(driver.execute("say  hello   there "));
    EXPECT_EQ(heard, (std::vector<std::string>{"hello", "there"}));
    EXPECT_EQ(out.str(), "said\n");

    std::istringstream script("say\nshow pad\n");
    // A failing added command makes the run report 1 just as a built-in one does, even with a good
    // line after it.
    EXPECT_EQ(driver.run(script), 1);
}

TEST_F(HeadlessDriverTest, ShotWritesAPngAndSaysNothing)
{
    // The directory is made first, because shot does not create a missing one, as the failing call
    // at the end shows.
    std::filesystem::create_directories(KORAVI_TEST_OUTPUT);
    std::string file = std::string(KORAVI_TEST_OUTPUT) + "/headless_shot.png";
    // Removing a file left by an earlier run makes sure that the bytes read below were written by
    // this call.
    std::filesystem::remove(file);
    EXPECT_TRUE(driver.execute("shot " + file));
    EXPECT_EQ(out.str(), "");
    std::ifstream png(file, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // The eight bytes are the PNG signature. The string is built with an explicit length, so all
    // eight are compared and nothing depends on a closing zero byte.
    EXPECT_EQ(std::string(magic, 8), "\x89PNG\r\n\x1a\n");

    EXPECT_FALSE(driver.execute("shot /no/such/directory/shot.png"));
    // The successful shot printed nothing, so the stream holds just the error from the second call
    // and can be parsed whole.
    EXPECT_TRUE(json::parse(out.str()).contains("error"));
}

} // namespace
} // namespace koravi
