// SPDX-License-Identifier: GPL-3.0-or-later
// The drag-and-drop counting board: boards of both layouts built in code, driven by the
// pointer, and the two shipped boards played through the headless driver.
#include "lesson_scenarios.h"
#include "platform/internal/host.h"
#include "support.h"

#include "app/lesson_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;

/// The children each layout names, written out here rather than taken from the code.
struct Names {
    // Goes to the board as its "slide" parameter and into the symbol's name; the tests also
    // compare it with 14 where the two layouts behave differently.
    int slide;
    int items;
    // The most items one zone takes. It is one less than the number of items in both layouts, so a
    // board can't be finished with a zone left empty.
    int capacity;
    // Indexed by zone, 0 or 1, then by place minus one: the third slot of zone 2 is slots[1][2].
    std::vector<std::string> slots[2];
    // Indexed like the slots, but by count: numerals[0][3] is the numeral that zone 1 shows while
    // it holds four items.
    std::vector<std::string> numerals[2];
    std::string success;
};
const Names kFive = {14,
                     5,
                     4,
                     {{"hit1", "hit2", "hit3", "hit4"}, {"hit5", "hit6", "hit7", "hit8"}},
                     {{"num1", "num2", "num3", "num4"}, {"num5", "num6", "num7", "num8"}},
                     "line_mov1"};
const Names kTen = {
    28,
    10,
    9,
    {{"hit1", "hit2", "hit3", "hit4", "hit5", "hit6", "hit7", "hit8", "hit9"},
     {"hit2_1", "hit2_2", "hit2_3", "hit2_4", "hit2_5", "hit2_6", "hit2_7", "hit2_8", "hit2_9"}},
    {{"num1", "num2", "num3", "num4", "num1_1", "num1_2", "num1_3", "num1_4", "num1_5"},
     {"num5", "num6", "num7", "num8", "num2_1", "num2_2", "num2_3", "num2_4", "num2_5"}},
    "linemov2"};

// Where things stand on a board built in code: two zones 50 apart, so one item can overlap
// both; a cover lying over part of zone 2, above the items.
constexpr Point kInZone[2] = {{300, 300}, {1100, 200}};
// Zone 1 ends at x 700 and zone 2 begins at 750, so an item 100 wide centred here spans 675 to 775
// and overlaps each by 25. The pointer itself is in the gap, inside neither zone.
constexpr Point kOverBoth = {725, 300};
// An item centred here reaches from y 650 to 750, below the zones, which end at y 500.
constexpr Point kOverNothing = {960, 700};
// The cover spans 1000 to 1300 by 350 to 500, so this point is inside both it and zone 2. The zone
// 2 point above, at y 200, is clear of the cover.
constexpr Point kUnderCover = {1100, 400};
// Takes the zone from 0 and the place from 1: slotOf(0, 1) is (110, 120) and slotOf(1, 1) is (760,
// 130). No two slots coincide, so a position alone tells which slot an item reached.
Point slotOf(int zone, int k) { return {zone == 0 ? 100.0 + 10 * k : 750.0 + 10 * k, zone == 0 ? 120.0 : 130.0}; }
Point homeOf(int n) { return {120.0 * n, 800}; }

// Gives each test its own runtime and symbol library. A test calls build() before the helpers that
// look up board children or state, because these go through board_ and names_, which are null
// until then. Input takes effect at once, while glides and fades need advanceSeconds(), so a test
// can check a count right after a drop and positions or numerals later.
class DragBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The boards name their logic class by string, so the class has to be registered before
        // one is instantiated.
        registerLessonClasses(runtime.logicClasses());
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
        art.symbol("zone", 1, test::box(0, 0, 600, 400));
        art.symbol("marker", 1);
        // The box is centred on the item's origin, so the centre of its bounds equals its
        // position. The tests rely on this when they compare pointer points with item coordinates.
        art.symbol("item", 1, test::box(-50, -50, 100, 100));
        art.symbol("numeral", 1, test::box(0, 0, 50, 50));
        art.symbol("cover", 1, test::box(0, 0, 300, 150));
        Symbol& success = art.symbol("success", 10, test::box(0, 0, 10, 10));
        // The stop on frame 1 keeps the clip at rest until the board starts it; the one on frame
        // 10 ends a run. On frame 2 it can either play on or be held, which is what separates the
        // layouts.
        success.frameActions = {{1, kStopAction}, {10, kStopAction}};
        Symbol& button = art.symbol("button", 12, test::box(0, 0, 100, 100));
        button.stopped = true;
        button.timeline.labels = {{"re_over", 2}, {"re_out", 6}};
    }

    // Puts a board of the given layout under the root and points the helpers at it. Only the
    // address of `names` is kept, so it must outlive the test's use of the board. A test that
    // builds several boards removes each one before the next, as they would otherwise lie on top
    // of each other.
    Clip& build(const Names& names)
    {
        names_ = &names;
        Symbol& s = art.symbol("board" + std::to_string(names.slide));
        s.logicClass = "DragCountBoard";
        s.params.set("slide", std::to_string(names.slide));
        Authoring::place(s, "drop_1", "zone", 1, 1, 100, 100);
        Authoring::place(s, "drop_2", "zone", 1, 1, 750, 100);
        for (int z = 0; z < 2; ++z)
            for (int k = 1; k <= names.capacity; ++k) {
                // Places count from 1, as in the clip names, while the name lists count from 0;
                // hence the k - 1 below.
                Point p = slotOf(z, k);
                Authoring::place(s, names.slots[z][size_t(k - 1)], "marker", 1, 1, p.x, p.y);
                // All numerals of one zone share a spot, so only their alpha and visible flag tell
                // which is showing. They stand right of zone 2, which ends at x 1350, out of the
                // way of the drops.
                Authoring::place(s, names.numerals[z][size_t(k - 1)], "numeral", 1, 1, 1500 + 60 * z, 100);
            }
        for (int n = 1; n <= names.items; ++n) {
            Authoring::place(s, "back" + std::to_string(n), "marker", 1, 1, homeOf(n).x, homeOf(n).y);
            // Items start a little off their home markers, so a reload shows where it sends them.
            Authoring::place(s, "drag" + std::to_string(n), "item", 1, 1, homeOf(n).x, homeOf(n).y + 20);
        }
        // Placed after the items so that it lies above them and receives the pointer where they
        // overlap.
        Authoring::place(s, "cover", "cover", 1, 1, 1000, 350);
        Authoring::place(s, names.success, "success", 1, 1, 1700, 900);
        Authoring::place(s, "reloadBtn", "button", 1, 1, 1700, 600);
        board_ = &runtime.root().addChild(host(runtime).instantiate(art.library, s.name, "board"));
        return *board_;
    }

    // The name must exist on the current board, since the lookup result is dereferenced without a
    // check.
    Clip& child(const std::string& name) { return *board_->child(name); }
    Clip& item(int n) { return child("drag" + std::to_string(n)); }
    Clip& numeral(int zone, int count) { return child(names_->numerals[zone][size_t(count - 1)]); }
    Clip& success() { return child(names_->success); }
    // Reads a number from the board's logic by field name. A field is either a plain double or an
    // optional one; an empty optional reads as -1, which no count can be. An unknown name records
    // a failure and returns 0, and the test carries on.
    double state(const std::string& field)
    {
        for (auto& [name, value] : board_->logic()->state())
            if (name == field) {
                if (auto* d = std::get_if<const double*>(&value))
                    return **d;
                return std::get<const std::optional<double>*>(value)->value_or(-1);
            }
        ADD_FAILURE() << "no state " << field;
        return 0;
    }

    void input(Kind kind, Point p) { host(runtime).handleInput({kind, p, 0}); }
    /// Presses an item at its centre, drags it to `to` and lets go there.
    void drag(Clip& c, Point to)
    {
        // Read before any input, because the bounds move with the item. An item still gliding is
        // therefore pressed where it stands now, not where it started.
        Point from = c.bounds().centre();
        input(Kind::PointerMove, from);
        input(Kind::PointerDown, from);
        input(Kind::PointerMove, to);
        input(Kind::PointerUp, to);
    }
    void reload() { test::click(runtime, child("reloadBtn")); }
    static Point at(const Clip& c) { return {c.x(), c.y()}; }

    Runtime runtime;
    Authoring art;
    const Names* names_ = nullptr;
    Clip* board_ = nullptr;
};

TEST_F(DragBoardTest, StartsWithEveryNumeralClearAndEveryItemArmed)
{
    build(kTen);
    for (int z = 0; z < 2; ++z)
        for (int k = 1; k <= 9; ++k) {
            EXPECT_EQ(numeral(z, k).alpha(), 0);
            EXPECT_TRUE(numeral(z, k).visible()) << "the start leaves visible flags as authored";
        }
    for (int n = 1; n <= 10; ++n)
        EXPECT_TRUE(item(n).handCursor());
    EXPECT_TRUE(child("reloadBtn").handCursor());
    EXPECT_EQ(success().currentFrame(), 1);
    // The field exists but holds no value, which state() turns into -1.
    EXPECT_EQ(state("myScore"), -1) << "the ten board keeps no total";
}

// Plays all 13 splits: 4+1 down to 1+4 on the five board and 9+1 down to 1+9 on the ten board.
// Splits with an empty zone are left out because no zone can hold all the items.
TEST_F(DragBoardTest, EverySplitSucceedsOnTheLastPlacementOnly)
{
    struct Case {
        const Names* names;
        int zone1;
    };
    std::vector<Case> cases;
    for (int a = 4; a >= 1; --a)
        cases.push_back({&kFive, a});
    for (int a = 9; a >= 1; --a)
        cases.push_back({&kTen, a});
    for (const Case& c : cases) {
        const Names& names = *c.names;
        int zone2 = names.items - c.zone1;
        SCOPED_TRACE(std::to_string(c.zone1) + "+" + std::to_string(zone2) + " of " + std::to_string(names.items));
        build(names);
        // Zones take turns while both have items to come, and the items go last one first, so
        // a zone's k-th item is never item k.
        std::vector<int> placedIn[2];
        int n = names.items;
        for (int placed = 0; placed < names.items; ++placed) {
            // On even turns zone 1 gets the item if it still needs one; on odd turns it gets it
            // only when zone 2 has its share. For 4+1 the items 5, 4, 3, 2, 1 go to zones 1, 2, 1,
            // 1, 1.
            bool first = placed % 2 == 0 ? int(placedIn[0].size()) < c.zone1 : int(placedIn[1].size()) >= zone2;
            int z = first ? 0 : 1;
            EXPECT_EQ(success().currentFrame(), 1) << "before placement " << placed + 1;
            drag(item(n), kInZone[z]);
            // The decrement comes after the number is recorded, so the list holds the item just
            // dragged and n moves on to the next.
            placedIn[z].push_back(n--);
        }
        // Checked before any time passes: the last release itself sends the clip to frame 2,
        // without waiting for the glide to the slot.
        EXPECT_EQ(success().currentFrame(), 2);
        EXPECT_EQ(success().isPlaying(), names.slide == 14) << "five plays on from frame 2, ten rests there";
        EXPECT_EQ(state("myNum"), c.zone1);
        EXPECT_EQ(state("myNum1"), zone2);
        if (names.slide == 14) {
            EXPECT_EQ(state("myScore"), 5);
        }
        // Long enough for the slowest motion here, zone 1's one-second fade-out, so that just the
        // final numeral is left.
        host(runtime).advanceSeconds(1);
        for (int z = 0; z < 2; ++z) {
            for (size_t k = 0; k < placedIn[z].size(); ++k)
                EXPECT_EQ(at(item(placedIn[z][k])), slotOf(z, int(k) + 1)) << "zone " << z + 1 << ", item " << k + 1;
            for (int k = 1; k <= names.capacity; ++k)
                EXPECT_EQ(numeral(z, k).alpha(), k == int(placedIn[z].size()) ? 1 : 0) << "zone " << z + 1 << ", " << k;
        }
        // The next pass builds a new board under the same root, so this one is taken out and
        // collected first.
        runtime.bury(runtime.root().removeChild(*board_));
        host(runtime).collect();
    }
}

// The overlap is judged by the item's box, since the pointer is in the gap between the zones. Zone
// 1 takes items until it is full, and only then does the same drop count for zone 2.
TEST_F(DragBoardTest, AnItemOverBothZonesFillsZoneOneFirst)
{
    for (const Names* names : {&kFive, &kTen}) {
        SCOPED_TRACE(names->slide);
        build(*names);
        for (int n = 1; n <= names->capacity; ++n)
            drag(item(n), kOverBoth);
        EXPECT_EQ(state("myNum"), names->capacity);
        EXPECT_EQ(state("myNum1"), 0);
        drag(item(names->capacity + 1), kOverBoth);
        EXPECT_EQ(state("myNum1"), 1) << "zone 1 is full";
        host(runtime).advanceSeconds(0.5);
        EXPECT_EQ(at(item(names->capacity + 1)), slotOf(1, 1));
        runtime.bury(runtime.root().removeChild(*board_));
        host(runtime).collect();
    }
}

TEST_F(DragBoardTest, AMissedDropBouncesBackToWhereThePressWas)
{
    build(kFive);
    for (int n = 1; n <= 4; ++n)
        drag(item(n), kInZone[0]);
    struct Case {
        const char* what;
        Point drop;
    };
    // The second drop touches zone 1 alone, so the item is refused although zone 2 still has room.
    for (Case c : {Case{"over nothing", kOverNothing}, Case{"over the full zone 1", kInZone[0]}}) {
        SCOPED_TRACE(c.what);
        // On the first pass this is the authored place (600, 820), not the home marker at (600,
        // 800): an ordinary miss goes back to the press position.
        Point before = at(item(5));
        drag(item(5), c.drop);
        // The way back takes half a second, so the item is checked once midway and once at its
        // end.
        host(runtime).advanceSeconds(0.25);
        EXPECT_NE(at(item(5)), before) << "it is still on its way";
        host(runtime).advanceSeconds(0.25);
        EXPECT_EQ(at(item(5)), before);
        EXPECT_EQ(state("myNum"), 4);
        EXPECT_EQ(state("myNum1"), 0);
        EXPECT_EQ(numeral(0, 4).alpha(), 1);
        EXPECT_EQ(numeral(1, 1).alpha(), 0);
    }
    // Pressed again while it bounces back, it goes back to where that press found it.
    drag(item(5), kOverNothing);
    host(runtime).advanceSeconds(0.2);
    Point pressedAt = at(item(5));
    ASSERT_NE(pressedAt, homeOf(5));
    // The item is between the drop at y 700 and its start at y 820, clear of both zones, so the
    // rule that sends an item home from a zone does not apply here.
    input(Kind::PointerDown, item(5).bounds().centre());
    input(Kind::PointerMove, kOverNothing);
    // With the 0.2 seconds already run, this completes the half second of the first bounce. A
    // bounce left running would have pulled the item off the pointer by now.
    host(runtime).advanceSeconds(0.3);
    EXPECT_EQ(item(5).bounds().centre(), kOverNothing) << "the pointer, not the send-back, moves it now";
    input(Kind::PointerUp, kOverNothing);
    EXPECT_EQ(state("startX1"), pressedAt.x);
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(at(item(5)), pressedAt);
    drag(item(5), kInZone[1]);
    EXPECT_EQ(state("myNum1"), 1) << "a bounced item can still be placed";
}

TEST_F(DragBoardTest, AnItemPressedOverAZoneAndDroppedOnNothingGoesHome)
{
    // Were it sent back to where the press found it, it would rest in the zone uncounted.
    for (int full : {0, 1}) {
        SCOPED_TRACE("zone " + std::to_string(full + 1) + " full");
        build(kFive);
        for (int n = 1; n <= 4; ++n)
            drag(item(n), kInZone[full]);
        drag(item(5), kInZone[full]);
        // Just long enough for the refused item to start moving while its position is still inside
        // the full zone, where the next drag presses it.
        host(runtime).advanceSeconds(0.05);
        ASSERT_TRUE(child(full ? "drop_2" : "drop_1").bounds().contains(at(item(5)))) << "still bouncing out";
        drag(item(5), kOverNothing);
        host(runtime).advanceSeconds(0.5);
        // Home is the marker at (600, 800), which differs from the authored start at (600, 820),
        // so this tells the two targets apart.
        EXPECT_EQ(at(item(5)), homeOf(5));
        EXPECT_EQ(state("myNum") + state("myNum1"), 4);
        drag(item(5), kInZone[1 - full]);
        EXPECT_EQ(state("myNum") + state("myNum1"), 5) << "from home it is placed as ever";
        runtime.bury(runtime.root().removeChild(*board_));
        host(runtime).collect();
    }
}

TEST_F(DragBoardTest, LettingGoOverAnotherClipEndsTheDragWhereTheItemStands)
{
    build(kFive);
    // The topmost clip at the release point is the cover, so ending the drag can't depend on the
    // release landing on the item itself.
    drag(item(1), kUnderCover);
    EXPECT_EQ(state("myNum1"), 1) << "the release fell on the cover, above the item, inside zone 2";
    Point placed = at(item(1));
    input(Kind::PointerMove, {200, 200});
    EXPECT_EQ(at(item(1)), placed) << "the item no longer follows the pointer";
    // A release with no item pressed changes nothing.
    input(Kind::PointerDown, kOverNothing);
    input(Kind::PointerUp, kInZone[0]);
    EXPECT_EQ(state("myNum"), 0);
}

TEST_F(DragBoardTest, APlacedItemTakesNoPressUntilTheReload)
{
    build(kFive);
    drag(item(1), kInZone[0]);
    host(runtime).advanceSeconds(0.5);
    EXPECT_FALSE(item(1).pointerInput());
    // Aims a full drag at the placed item; it has to stay in its first slot and leave zone 2's
    // count at 0.
    drag(item(1), kInZone[1]);
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(at(item(1)), slotOf(0, 1));
    EXPECT_EQ(state("myNum1"), 0);
    reload();
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(at(item(1)), homeOf(1));
    drag(item(1), kInZone[1]);
    EXPECT_EQ(state("myNum1"), 1);
}

TEST_F(DragBoardTest, NumeralsFadeOutInOneSecondInZoneOneAndHalfASecondInZoneTwo)
{
    build(kFive);
    drag(item(1), kInZone[0]);
    drag(item(2), kInZone[1]);
    host(runtime).advanceSeconds(0.25);
    EXPECT_TRUE(numeral(0, 1).alpha() > 0 && numeral(0, 1).alpha() < 1) << "fading in";
    host(runtime).advanceSeconds(0.25);
    EXPECT_EQ(numeral(0, 1).alpha(), 1);
    EXPECT_EQ(numeral(1, 1).alpha(), 1);
    drag(item(3), kInZone[0]);
    drag(item(4), kInZone[1]);
    // Half a second completes both fade-ins and zone 2's fade-out but only half of zone 1's, so
    // the two old numerals differ at this moment.
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(numeral(0, 2).alpha(), 1);
    EXPECT_EQ(numeral(1, 2).alpha(), 1);
    EXPECT_GT(numeral(0, 1).alpha(), 0) << "zone 1's old numeral is still fading";
    EXPECT_EQ(numeral(1, 1).alpha(), 0);
    EXPECT_FALSE(numeral(1, 1).visible()) << "zone 2 hides what it fades out";
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(numeral(0, 1).alpha(), 0);
    EXPECT_TRUE(numeral(0, 1).visible()) << "zone 1 only fades";
}

TEST_F(DragBoardTest, AReloadBeforeAnyPlacementSendsItemsToTheirHomes)
{
    build(kFive);
    // The items stand 20 below their markers, so even with nothing placed there is a movement to
    // observe.
    reload();
    host(runtime).advanceSeconds(0.25);
    EXPECT_NE(at(item(2)), homeOf(2));
    host(runtime).advanceSeconds(0.25);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(at(item(n)), homeOf(n));
    EXPECT_EQ(state("myNum"), 0);
    EXPECT_EQ(state("myScore"), 0);
    host(runtime).advanceSeconds(1);
    EXPECT_EQ(success().currentFrame(), 1) << "a success clip at rest stays at rest";
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(numeral(0, k).alpha(), 0);
}

TEST_F(DragBoardTest, AReloadAfterASolutionClearsTheBoardForAnotherOne)
{
    for (const Names* names : {&kFive, &kTen}) {
        SCOPED_TRACE(names->slide);
        build(*names);
        // The second round shows that the reload cleared the counts and armed the items again,
        // since it needs the same drags to succeed from the start.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            // Item 1 goes to zone 2 and the rest fill zone 1 to its limit: 4+1 or 9+1.
            for (int n = 1; n <= names->items; ++n)
                drag(item(n), kInZone[n == 1 ? 1 : 0]);
            ASSERT_EQ(success().currentFrame(), 2);
            // Leaves glides and fades partly done, so the reload has to interrupt them rather than
            // find them finished.
            host(runtime).advanceSeconds(0.1);
            reload();
            EXPECT_EQ(success().currentFrame(), 1);
            EXPECT_EQ(state("myNum"), 0);
            EXPECT_EQ(state("myNum1"), 0);
            for (int z = 0; z < 2; ++z)
                for (int k = 1; k <= names->capacity; ++k)
                    EXPECT_EQ(numeral(z, k).alpha(), 0);
            // Outlasts whatever was running at the reload; a fade that had survived would show in
            // the alphas checked below.
            host(runtime).advanceSeconds(1);
            for (int n = 1; n <= names->items; ++n) {
                EXPECT_EQ(at(item(n)), homeOf(n));
                EXPECT_TRUE(item(n).pointerInput());
            }
            EXPECT_EQ(success().currentFrame(), 1);
            EXPECT_FALSE(success().isPlaying());
            for (int z = 0; z < 2; ++z)
                for (int k = 1; k <= names->capacity; ++k)
                    EXPECT_EQ(numeral(z, k).alpha(), 0) << "fades running at the reload are stopped";
        }
        runtime.bury(runtime.root().removeChild(*board_));
        host(runtime).collect();
    }
}

TEST_F(DragBoardTest, AHiddenNumeralShowsAgainWhenItsCountComesBack)
{
    build(kFive);
    drag(item(1), kInZone[1]);
    // The count goes from 1 to 2, so the numeral for 1 fades out and ends up hidden, not merely
    // transparent.
    drag(item(2), kInZone[1]);
    host(runtime).advanceSeconds(0.5);
    ASSERT_FALSE(numeral(1, 1).visible());
    reload();
    host(runtime).advanceSeconds(0.5);
    EXPECT_FALSE(numeral(1, 1).visible()) << "the reload leaves visible flags alone";
    // Brings zone 2 back to a count of 1. The numeral must be made visible as well as faded in,
    // because the reload left it hidden.
    drag(item(3), kInZone[1]);
    host(runtime).advanceSeconds(0.5);
    EXPECT_TRUE(numeral(1, 1).visible());
    EXPECT_EQ(numeral(1, 1).alpha(), 1);
}

TEST_F(DragBoardTest, ABoardOfNoKnownLayoutStaysIdle)
{
    Symbol& s = art.symbol("stray");
    s.logicClass = "DragCountBoard";
    // Neither 14 nor 28, so it selects no layout. The board has to leave its item unarmed instead
    // of looking for children it lacks.
    s.params.set("slide", "3");
    Authoring::place(s, "drag1", "item", 1, 1, 300, 300);
    Clip& stray = runtime.root().addChild(host(runtime).instantiate(art.library, "stray", "stray"));
    EXPECT_FALSE(stray.child("drag1")->handCursor());
    // drag() works on the clip it is given and does not touch board_, so it can be used here
    // without build().
    drag(*stray.child("drag1"), kOverNothing);
    EXPECT_EQ(stray.child("drag1")->x(), 300);
}

} // namespace

// The shipped boards, by mouse and by touch.
namespace test {
namespace {

const std::string kFiveBoard = "my_lodar_14/module/ain_mov_1";
const std::string kTenBoard = "my_lodar_28/module";

// The commands that open a slide, followed by a second for it to settle before the first press.
std::vector<std::string> toBoard(int slide) { return toSlide(slide) + std::vector<std::string>{"seconds 1"}; }

/// Drags an item of `board` to a point with the mouse, or with a finger.
std::vector<std::string> mouseDrag(const std::string& board, int item, const std::string& to)
{
    // The closing tenth of a second is shorter than the glides and fades, so a scenario that
    // checks their results adds a longer wait of its own.
    return {"press " + board + "/drag" + std::to_string(item), "move " + to, "release " + to, "seconds 0.1"};
}
std::vector<std::string> touchDrag(const std::string& board, int item, const std::string& to)
{
    return {"touch-begin " + board + "/drag" + std::to_string(item), "move " + to, "touch-end " + to, "seconds 0.1"};
}
// Chains the drags of items first to last, both included, to one target. Both drag functions have
// the same signature, so either can be passed as `how`; a `last` below `first` gives no commands.
std::vector<std::string> drags(decltype(&mouseDrag) how, const std::string& board, int first, int last,
                               const std::string& to)
{
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n)
        out = out + how(board, n, to);
    return out;
}

// Each scenario has a name, the commands to run, and checks made of a show command, a path into
// its JSON answer and the expected value. A null myScore is the ten board's empty total. In the
// reload scenario ten apples go to a zone that takes nine, so the last is refused and success
// never starts. After a 6+4 split the closing lies over the board, so the click on the reload
// button does not reach it and myNum stays 6.
INSTANTIATE_TEST_SUITE_P(
    DragBoards, LessonTest,
    ::testing::Values(
        Scenario{"FishCountThemselvesInTheirPonds",
                 toBoard(14) + drags(mouseDrag, kFiveBoard, 1, 3, kFiveBoard + "/drop_1") +
                     drags(touchDrag, kFiveBoard, 4, 4, kFiveBoard + "/drop_2") + std::vector<std::string>{"seconds 1"},
                 {{"show " + kFiveBoard, "/state/myNum", 3},
                  {"show " + kFiveBoard, "/state/myNum1", 1},
                  {"show " + kFiveBoard + "/num3", "/alpha", 1},
                  {"show " + kFiveBoard + "/num2", "/alpha", 0},
                  {"show " + kFiveBoard + "/num5", "/alpha", 1},
                  {"show " + kFiveBoard + "/drag4", "/pointerInput", false},
                  {"show " + kFiveBoard + "/line_mov1", "/frame", 1}}},
        Scenario{"TheFifthFishCelebrates",
                 toBoard(14) + drags(touchDrag, kFiveBoard, 1, 2, kFiveBoard + "/drop_1") +
                     drags(mouseDrag, kFiveBoard, 3, 5, kFiveBoard + "/drop_2"),
                 {{"show " + kFiveBoard, "/state/myScore", 5},
                  {"show " + kFiveBoard + "/line_mov1", "/playing", true}}},
        Scenario{"AFishLetGoOnTheMeadowSwimsBack",
                 toBoard(14) + mouseDrag(kFiveBoard, 2, "960,860") + std::vector<std::string>{"seconds 1"},
                 {{"show " + kFiveBoard + "/drag2", "/x", 730},
                  {"show " + kFiveBoard + "/drag2", "/pointerInput", true},
                  {"show " + kFiveBoard, "/state/myNum", 0}}},
        Scenario{"TenApplesRestOnTheirBanner",
                 toBoard(28) + drags(touchDrag, kTenBoard, 1, 9, kTenBoard + "/drop_1") +
                     drags(mouseDrag, kTenBoard, 10, 10, kTenBoard + "/drop_2"),
                 {{"show " + kTenBoard, "/state/myNum", 9},
                  {"show " + kTenBoard, "/state/myNum1", 1},
                  {"show " + kTenBoard, "/state/myScore", nullptr},
                  {"show " + kTenBoard + "/linemov2", "/frame", 2},
                  {"show " + kTenBoard + "/linemov2", "/playing", false}}},
        Scenario{"TheReloadSendsTheApplesHome",
                 toBoard(28) + drags(mouseDrag, kTenBoard, 1, 10, kTenBoard + "/drop_2") +
                     std::vector<std::string>{"move " + kTenBoard + "/reloadBtn", "frames 5",
                                              "click " + kTenBoard + "/reloadBtn", "seconds 1"},
                 {{"show " + kTenBoard, "/state/myNum", 0},
                  {"show " + kTenBoard, "/state/myNum1", 0},
                  {"show " + kTenBoard + "/reloadBtn", "/label", "re_over"},
                  {"show " + kTenBoard + "/linemov2", "/frame", 1},
                  {"show " + kTenBoard + "/num2_1", "/alpha", 0},
                  {"show " + kTenBoard + "/drag10", "/x", 1544},
                  {"show " + kTenBoard + "/drag10", "/pointerInput", true}}},
        Scenario{"TheTenthAppleOpensAClosingThatRestsOverTheBoard",
                 toBoard(28) + drags(mouseDrag, kTenBoard, 1, 6, kTenBoard + "/drop_1") +
                     drags(touchDrag, kTenBoard, 7, 10, kTenBoard + "/drop_2") +
                     std::vector<std::string>{"seconds 5", "click " + kTenBoard + "/reloadBtn", "seconds 1"},
                 {{"show " + kTenBoard + "/linemov2/closing", "/frame", 96},
                  {"show " + kTenBoard + "/linemov2/closing", "/playing", false},
                  {"show " + kTenBoard + "/linemov2/closing/friend10", "/alpha", 1},
                  {"show " + kTenBoard + "/linemov2", "/frame", 2},
                  {"show " + kTenBoard, "/state/myNum", 6},
                  {"show home_Btn", "/pointerInput", true},
                  {"show pre_Btn", "/alpha", 1}}},
        Scenario{"TheFifthFishHasNoClosing",
                 toBoard(14) + drags(mouseDrag, kFiveBoard, 1, 4, kFiveBoard + "/drop_1") +
                     drags(mouseDrag, kFiveBoard, 5, 5, kFiveBoard + "/drop_2") + std::vector<std::string>{"seconds 2"},
                 {{"show " + kFiveBoard + "/line_mov1/closing", "/children", Json::array()},
                  {"show " + kFiveBoard, "/state/myScore", 5}}},
        Scenario{"ShadowsTravelWithTheirItems",
                 toBoard(14) + mouseDrag(kFiveBoard, 1, kFiveBoard + "/drop_1") + std::vector<std::string>{"seconds 1"},
                 {{"show " + kFiveBoard + "/back1", "/children", Json::array()},
                  {"show " + kFiveBoard + "/back1", "/width", 0},
                  {"show " + kFiveBoard + "/drag1", "/children", Json::array({"shadow", "look"})}}},
        Scenario{"TheGrownUpsStripHasTwoPages",
                 toBoard(14) + std::vector<std::string>{"click my_lodar_14/module/Text_movcopy2_29/nxt_btn", "seconds 1"},
                 {{"show my_lodar_14/module/Text_movcopy2_29", "/state/my_frame", 1},
                  {"show my_lodar_14/module/Text_movcopy2_29/nxt_btn", "/visible", false},
                  {"show my_lodar_14/module/Text_movcopy2_29/pre_btn", "/visible", true},
                  {"show my_lodar_14/module/Text_movcopy2_29/cross_btn", "/width", 0}}},
        // The board that is its module's whole screen carries the same strip, about its apples.
        Scenario{"TheTenBoardCarriesItsGrownUpsStrip",
                 toBoard(28) + std::vector<std::string>{"click my_lodar_28/module/Text_movcopy2_29/nxt_btn", "seconds 1"},
                 {{"show my_lodar_28/module/Text_movcopy2_29", "/state/my_frame", 1},
                  {"show my_lodar_28/module/Text_movcopy2_29/nxt_btn", "/visible", false},
                  {"show my_lodar_28/module/Text_movcopy2_29/pre_btn", "/visible", true}}}),
    scenarioName);

} // namespace
} // namespace test
} // namespace koravi
