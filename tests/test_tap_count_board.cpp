// SPDX-License-Identifier: GPL-3.0-or-later
// The tap-to-count board on a board built in code: things at home in a top row, the spots
// of the counting row below them, a numeral clip that speaks each count and a cheer.
#include "support.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;

// A board starts on frame 1 and reaches this one after two frames. The tests that advance by three
// frames therefore also prove that the board halts here, since a board still playing would be on
// frame 4.
constexpr int kArmFrame = 3; // after a lead-in of two frames
// Twice the half second a thing takes to move, so even the last thing tapped has landed before
// positions are compared exactly.
constexpr double kSettle = 1.0;

// Both rows are numbered from 1. Thing 5 and spot 5 share x = 1000, so for that pair only y, 150
// against 600, tells home from counted.
Point homeOf(int n) { return {200.0 * n, 150}; }
Point spotOf(int k) { return {180.0 * k + 100, 600}; }

// The samples are all zero but the length is real, so a sound stays in the playing list for its
// full time. Samples are counted per channel, hence the factor kChannels.
std::shared_ptr<const SoundData> silence(double seconds)
{
    auto data = std::make_shared<SoundData>();
    data->samples.assign(size_t(SoundData::kRate * SoundData::kChannels * seconds), 0);
    return data;
}

// SetUp() makes the shared artwork, board() adds a board symbol to it and puts an instance under
// the root, and the tests then tap children and move the clock by hand. Results are read back from
// clip frames and positions, the logic's state and the list of playing sounds.
class TapCountBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Boards name their logic class as text, so the classes are registered before any board is
        // built.
        registerLessonClasses(runtime.logicClasses());
        runtime.service<Sound>(); // on from the start, so timelines speak
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
        // Frame 1 is the unlit rest. The label "lit" holds from frame 2 through 4, so a test can
        // check the label without caring how far the glow has run.
        Symbol& thing = art.symbol("thing", 4, test::disc(0, 0, 100, 100));
        thing.stopped = true;
        thing.timeline.labels = {{"lit", 2}};
        thing.frameActions[4] = kStopAction; // a short glow that rests lit
        art.symbol("spot", 1);
        // Resting on frame 1 keeps the cheer silent. Once played it sounds on frame 2 and stops on
        // 5, so its frame alone tells whether it ran.
        Symbol& cheer = art.symbol("cheer", 5, test::box(0, 0, 300, 200));
        cheer.stopped = true;
        cheer.frameActions[5] = kStopAction;
        cheer.timeline.sounds[2] = {"cheer"};
        Symbol& button = art.symbol("button", 12, test::box(0, 0, 120, 120));
        button.stopped = true;
        button.timeline.labels = {{"re_over", 2}, {"re_out", 6}};
        art.library->sounds["cheer"] = silence(3);
    }

    /// A board of `count` things; those named in `missing` are left out of the artwork.
    /// `countParam` stands in for the count the symbol gives its board.
    Clip& board(int count, const std::vector<std::string>& missing = {}, bool withArm = true,
                const char* countParam = nullptr)
    {
        std::string id = std::to_string(++boards_); // each board a symbol of its own
        // Frame 1 stands for a count of zero and says nothing, so count k sits on frame k + 1:
        // with three things there are four frames, and "count2" speaks on frame 3.
        Symbol& numerals = art.symbol("numerals" + id, count + 1);
        numerals.stopped = true;
        for (int k = 1; k <= count; ++k) {
            numerals.timeline.sounds[k + 1] = {"count" + std::to_string(k)};
            art.library->sounds["count" + std::to_string(k)] = silence(1);
        }
        Symbol& s = art.symbol("count_board" + id, 4);
        s.logicClass = "TapCountBoard";
        // Only a null countParam falls back to the real number. An empty string is passed on as it
        // is, which is how a test builds a board with no count.
        s.params.set("count", countParam ? countParam : std::to_string(count));
        if (withArm)
            s.timeline.labels["arm"] = kArmFrame;
        // Each child spans all four frames, so it stays the same object while the board plays.
        // Later placements lie above earlier ones, which puts thing6 over thing1.
        auto place = [&](const std::string& name, const std::string& symbol, Point at) {
            if (std::find(missing.begin(), missing.end(), name) == missing.end())
                Authoring::place(s, name, symbol, 1, 4, at.x, at.y);
        };
        for (int n = 1; n <= count; ++n) {
            place("thing" + std::to_string(n), "thing", homeOf(n));
            place("spot" + std::to_string(n), "spot", spotOf(n));
        }
        place("count_mov", numerals.name, {1500, 60});
        place("done_mov", "cheer", {1450, 300});
        place("replay_btn", "button", {1640, 700});
        // The root owns the board; the returned reference holds only until the board is removed
        // and collected.
        return runtime.root().addChild(host(runtime).instantiate(art.library, s.name, "board"));
    }

    // Not for a thing listed in `missing`: the child pointer is used unchecked.
    Clip& thing(Clip& b, int n) { return *b.child("thing" + std::to_string(n)); }
    void click(const Clip& c) { test::click(runtime, c); }
    // Finds the board's count by name in the logic's state. The -1 for an absent entry matches no
    // expected count, so a renamed state fails the test.
    int counted(Clip& b)
    {
        for (auto& [name, value] : b.logic()->state())
            if (name == "counted")
                return *std::get<const int*>(value);
        return -1;
    }
    bool playing(const std::string& sound)
    {
        auto list = runtime.service<Sound>().playing();
        return std::any_of(list.begin(), list.end(), [&](const PlayingSound& p) { return p.sound == sound; });
    }

    Runtime runtime;
    Authoring art;
    // Numbers the boards of one test. They share a library, so distinct names keep one board's
    // labels, parameters and sounds out of the next.
    int boards_ = 0;
};

struct Case {
    const char* name;
    int count;
    /// Thing numbers to tap, "R" for the replay button, "~" for a quarter second passing.
    const char* script;
    /// The things in the row, from spot 1 on.
    std::vector<int> row;
};

TEST_F(TapCountBoardTest, CountsEachThingOnceIntoTheRow)
{
    // In "4 2 6", thing 4 goes to spot 1 at x = 280, thing 2 to spot 2 at 460 and thing 6 to spot
    // 3 at 640: the order of taps picks the spot, not the thing's number.
    const std::vector<Case> cases = {
        {"each thing once, in order", 6, "1 2 3 4 5 6", {1, 2, 3, 4, 5, 6}},
        {"in any order, each to the next spot", 6, "4 2 6", {4, 2, 6}},
        {"a second tap on a counted thing does nothing", 6, "3 3 3 5 5 3", {3, 5}},
        {"taps while things move each count once", 6, "1 ~ 1 2 ~ 2 ~ 3", {1, 2, 3}},
        {"a tap on a counted thing on its way does nothing", 6, "5 ~ 5 ~ 5", {5}},
        {"replay clears the row", 6, "1 2 R", {}},
        {"replay while things still move sends them home", 6, "1 2 ~ R", {}},
        {"replay twice is replay once", 6, "1 2 R R 3", {3}},
        {"after the end replay starts it again", 6, "1 2 3 4 5 6 R 6 1", {6, 1}},
        {"all six in any order end it", 6, "6 5 4 3 2 1 1", {6, 5, 4, 3, 2, 1}},
        {"a board of one ends on its first tap", 1, "1 1", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip& b = board(c.count);
        host(runtime).advanceFrames(kArmFrame);
        ASSERT_EQ(b.currentFrame(), kArmFrame);
        // A minute outlasts every script, so this sound can only be gone at the end if something
        // stopped it.
        test::playSound(runtime, runtime.root(), 60, "sentinel");

        std::istringstream script(c.script);
        for (std::string step; script >> step;) {
            if (step == "R")
                click(*b.child("replay_btn"));
            else if (step == "~")
                host(runtime).advanceSeconds(0.25);
            else
                click(thing(b, std::stoi(step)));
        }
        host(runtime).advanceSeconds(kSettle);

        int k = int(c.row.size());
        EXPECT_EQ(counted(b), k);
        for (int n = 1; n <= c.count; ++n) {
            SCOPED_TRACE("thing" + std::to_string(n));
            Clip& t = thing(b, n);
            auto at = std::find(c.row.begin(), c.row.end(), n);
            if (at != c.row.end()) {
                // The index counts from 0 and spots from 1: in {4, 2, 6}, thing 6 has index 2 and
                // belongs on spot 3.
                Point spot = spotOf(int(at - c.row.begin()) + 1);
                EXPECT_DOUBLE_EQ(t.x(), spot.x);
                EXPECT_DOUBLE_EQ(t.y(), spot.y);
                EXPECT_EQ(t.currentLabel(), "lit");
                EXPECT_FALSE(t.handCursor());
            } else {
                EXPECT_DOUBLE_EQ(t.x(), homeOf(n).x);
                EXPECT_DOUBLE_EQ(t.y(), homeOf(n).y);
                EXPECT_EQ(t.currentFrame(), 1);
                EXPECT_FALSE(t.isPlaying());
                EXPECT_TRUE(t.handCursor());
            }
        }
        Clip& numeral = *b.child("count_mov");
        EXPECT_EQ(numeral.currentFrame(), k + 1);
        EXPECT_FALSE(numeral.isPlaying());
        Clip& done = *b.child("done_mov");
        // After a full round and a replay, k is below the count again, so this also checks that
        // replay puts the cheer back on frame 1.
        EXPECT_EQ(done.currentFrame(), k == c.count ? 5 : 1) << "the cheer plays at the last count only";
        EXPECT_TRUE(playing("sentinel")) << "the board stops no sound";

        // Sounds are looked up across the whole runtime, so this case's must end before the next
        // begins. The board is then detached, buried and collected, and `b` must not be used
        // afterwards.
        runtime.service<Sound>().stopAll();
        runtime.bury(runtime.root().removeChild(b));
        host(runtime).collect();
    }
}

TEST_F(TapCountBoardTest, SpeaksEachCountAndCheersAtTheLast)
{
    Clip& b = board(3);
    host(runtime).advanceFrames(kArmFrame);
    click(thing(b, 2));
    EXPECT_TRUE(playing("count1"));
    // Long enough for the one-second "count1" to run out. The next two taps come with no time
    // between them, so their sounds must overlap.
    host(runtime).advanceSeconds(1.5);
    click(thing(b, 1));
    click(thing(b, 3));
    EXPECT_TRUE(playing("count2")) << "a fast tap does not cut the count before it";
    EXPECT_TRUE(playing("count3"));
    // The clock has not moved since the last tap, so that tap itself must bring the cheer to its
    // sounding frame.
    EXPECT_TRUE(playing("cheer"));
}

TEST_F(TapCountBoardTest, MovesIntoTheRowOverHalfASecondEasingOut)
{
    Clip& b = board(6);
    host(runtime).advanceFrames(kArmFrame);
    Clip& t = thing(b, 4);
    click(t);
    host(runtime).advanceSeconds(0.25);
    // Cubic ease-out has gone seven eighths of the way at half time.
    Point from = homeOf(4), to = spotOf(1);
    // At half time the ease gives 1 - 0.5³ = 0.875. From (800, 150) to (280, 600) that is (345,
    // 543.75).
    EXPECT_NEAR(t.x(), from.x + 0.875 * (to.x - from.x), 1e-6);
    EXPECT_NEAR(t.y(), from.y + 0.875 * (to.y - from.y), 1e-6);
    host(runtime).advanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(t.y(), to.y);
}

TEST_F(TapCountBoardTest, ACountedThingLetsTapsThroughToThingsBelowIt)
{
    Clip& b = board(6);
    host(runtime).advanceFrames(kArmFrame);
    thing(b, 1).setPosition(spotOf(1).x, spotOf(1).y); // thing6 lands on it, above it
    click(thing(b, 6));
    host(runtime).advanceSeconds(kSettle);
    click(thing(b, 1));
    // Had thing6 caught the second tap, the count would have stayed at 1.
    EXPECT_EQ(counted(b), 2);
    EXPECT_EQ(thing(b, 1).currentLabel(), "lit");
}

TEST_F(TapCountBoardTest, TakesNoTapsBeforeItArms)
{
    Clip& b = board(6);
    // Taps on frames 1 and 2, then one frame on each time, so the loop ends just as the board
    // arrives on frame 3.
    for (int frame = 1; frame < kArmFrame; ++frame) {
        EXPECT_TRUE(b.isPlaying()) << "the lead-in plays";
        EXPECT_FALSE(thing(b, 1).handCursor());
        click(thing(b, 1));
        click(*b.child("replay_btn"));
        host(runtime).advanceFrames(1);
    }
    EXPECT_EQ(b.currentFrame(), kArmFrame);
    EXPECT_FALSE(b.isPlaying());
    EXPECT_EQ(counted(b), 0);
    EXPECT_EQ(thing(b, 1).currentFrame(), 1);
    EXPECT_EQ(b.child("count_mov")->currentFrame(), 1);
    EXPECT_TRUE(thing(b, 1).handCursor());
    EXPECT_TRUE(b.child("replay_btn")->handCursor());
    click(thing(b, 1));
    EXPECT_EQ(counted(b), 1);
}

TEST_F(TapCountBoardTest, ReportsMissingChildrenInOneLineAndCountsOn)
{
    ::testing::internal::CaptureStderr();
    Clip& b = board(3, {"thing2", "spot1"});
    host(runtime).advanceFrames(kArmFrame);
    click(thing(b, 3)); // its spot is missing: counted where it stands
    click(thing(b, 1));
    click(*b.child("replay_btn"));
    // A second replay must neither repeat the report nor disturb the cleared row.
    click(*b.child("replay_btn"));
    host(runtime).advanceSeconds(kSettle);
    std::string err = ::testing::internal::GetCapturedStderr();

    // Counts occurrences in the captured text, so a repeated report fails as surely as an absent
    // one.
    auto times = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1))
            ++n;
        return n;
    };
    // One line for the board, naming the first child it found missing.
    EXPECT_EQ(times("has no child"), 1u) << err;
    EXPECT_EQ(times("'thing2'"), 1u) << err;
    EXPECT_EQ(counted(b), 0);
    EXPECT_DOUBLE_EQ(thing(b, 3).x(), homeOf(3).x);
    EXPECT_TRUE(thing(b, 1).handCursor());
}

TEST_F(TapCountBoardTest, ACountBeyondTheChildrenTheBoardHoldsIsRefusedInOneLine)
{
    // board(3) holds 9 children: three things, three spots, the numerals, the cheer and the
    // replay button. Up to 9 it counts, the things it lacks told in one line.
    struct Count {
        const char* count;
        const char* says;
        bool armed;
    };
    // 9 and 10 sit on either side of the limit. The last count still fits an int, so it is the
    // comparison with the children that must refuse it.
    for (Count c : {Count{"9", "has no child 'thing4'", true}, Count{"10", "counts 10 things but holds 9 children", false},
                    Count{"2000000000", "counts 2000000000 things but holds 9 children", false}}) {
        SCOPED_TRACE(c.count);
        ::testing::internal::CaptureStderr();
        Clip& b = board(3, {}, true, c.count);
        host(runtime).advanceFrames(kArmFrame);
        click(*b.child("replay_btn"));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(thing(b, 1).handCursor(), c.armed);
        runtime.bury(runtime.root().removeChild(b));
        host(runtime).collect();
    }
}

TEST_F(TapCountBoardTest, ABoardWithoutCountOrArmingFrameStaysIdle)
{
    struct Flaw {
        const char* name;
        const char* countParam;
        bool withArm;
    };
    for (Flaw f : {Flaw{"a count of 0", "0", true}, Flaw{"no count", "", true}, Flaw{"no arming frame", "3", false}}) {
        SCOPED_TRACE(f.name);
        ::testing::internal::CaptureStderr();
        Clip& b = board(3, {}, f.withArm, f.countParam);
        // Six frames run past the end of the four-frame board, so a board that armed late or on
        // looping would be caught too.
        host(runtime).advanceFrames(6);
        click(thing(b, 1));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("count_board"), std::string::npos) << err;
        EXPECT_EQ(counted(b), 0);
        EXPECT_FALSE(thing(b, 1).handCursor());
        runtime.bury(runtime.root().removeChild(b));
        host(runtime).collect();
    }
}

} // namespace
} // namespace koravi
