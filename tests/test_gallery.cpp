// SPDX-License-Identifier: GPL-3.0-or-later
// The picture galleries: a gallery built in code, and the two shipped slides driven through
// the headless driver.
#include "lesson_scenarios.h"
#include "platform/internal/host.h"
#include "support.h"

#include "app/lesson_classes.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;

/// Where one slide's gallery stops: its thumbnails screen, its stop-only frame and the rest
/// of each zoom screen, with the labels that lead there.
struct Frames {
    // Frame numbers here count from 1, as on the timeline. The thumbnails frame is where the
    // opening comes to rest and where each close button leads back to.
    int thumbnails;
    int stopOnly;
    // Entry i - 1 belongs to picture i. Only the rest frame is stored, because a screen's first
    // frame follows from the entry before it, or from stopOnly for the first picture.
    std::array<int, 5> zooms;
};
// Read as ranges, slide 1 has its parade on frames 8 to 21, its first zoom on 22 to 46, its second
// on 47 to 74, and so on up to 143, the last frame of the timeline that author() builds.
const Frames kSlide1 = {7, 21, {46, 74, 98, 121, 143}};
const Frames kSlide15 = {8, 24, {49, 77, 101, 124, 146}};

std::string n(int i) { return std::to_string(i); }

class GalleryTest : public ::testing::Test {
protected:
    // The lesson classes are registered before a gallery is instantiated, since author() gives its
    // symbol a logic class by name. The symbols made here are the parts that author() places by
    // their library names.
    void SetUp() override
    {
        registerLessonClasses(runtime.logicClasses());
        runtime.service<Sound>();
        auto thud = std::make_shared<SoundData>();
        // The sample count is five times rate times channels, all zeros. The sound only has to
        // exist and last a while, because the tests look at what is playing and not at what is
        // heard.
        thud->samples.assign(size_t(SoundData::kRate * SoundData::kChannels * 5), 0);
        art.library->sounds["thud"] = thud;
        // The five thumbnails differ only in their number, which is also part of their label
        // names. A thumbnail that played its neighbour's label would therefore show up in the
        // hover test.
        for (int i = 1; i <= 5; ++i) {
            Symbol& thumb = art.symbol("thumb" + n(i), 10, test::box(0, 0, 200, 120));
            // Stopped, the thumbnail waits on frame 1, which lies before both labels, so a hover
            // label can only be current after something has moved the clip there.
            thumb.stopped = true;
            thumb.timeline.labels = {{"image_" + n(i) + "_over", 2}, {"image_" + n(i) + "_out", 6}};
        }
        Symbol& cross = art.symbol("cross", 10, test::disc(0, 0, 100, 100));
        cross.stopped = true;
        cross.timeline.labels = {{"cross_in", 2}, {"cross_out", 6}};
        Symbol& next = art.symbol("next", 10, test::disc(0, 0, 120, 120));
        next.stopped = true;
        next.timeline.labels = {{"nxtOver", 2}, {"nxtOut", 6}};
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
    }

    /// A gallery laid out on `f`; each zoom screen starts on the frame after the rest
    /// before it, and "Play_1" right after the thumbnails screen.
    Symbol& author(const Frames& f, const std::string& name = "gallery")
    {
        // The timeline is exactly as long as the last zoom's rest frame, so picture 5 rests on the
        // final frame.
        Symbol& g = art.symbol(name, f.zooms[4]);
        g.logicClass = "PictureGallery";
        g.timeline.labels = {{"Slide_0", f.thumbnails}, {"Play_1", f.thumbnails + 1}};
        // These names are the gallery's wiring points: the logic acts when the playhead reaches a
        // frame that carries one. Taking one away or repeating it is how the gap test below
        // provokes a report.
        g.frameActions = {{f.thumbnails, "thumbnails"}, {f.stopOnly, "stop"}};
        // With kSlide1 the start runs through 22, 47, 75, 99 and 122, each one past the previous
        // rest, so the screens neither overlap nor leave a gap.
        int start = f.stopOnly + 1;
        for (int i = 1; i <= 5; ++i) {
            int rest = f.zooms[size_t(i - 1)];
            g.timeline.labels["Slide_" + n(i)] = start;
            g.frameActions[rest] = "zoom" + n(i);
            // Thumbnails span the whole timeline, 250 units apart. They can be found by name on
            // any frame, also before they are wired and while a zoom screen is up.
            Authoring::place(g, "image_" + n(i), "thumb" + n(i), 1, f.zooms[4], 250.0 * i, 200);
            // A close button exists only on the last four frames of its own screen, 43 to 46 for
            // the first one on slide 1. That lets the tests tell by its presence alone which
            // screen is showing.
            Authoring::place(g, "cross_btn" + n(i), "cross", rest - 3, rest, 1600, 60);
            start = rest + 1;
        }
        Authoring::place(g, "nxt_btn", "next", 1, f.zooms[4], 1600, 600);
        return g;
    }
    // The instance is named "gallery" whichever symbol it comes from, so callers should keep the
    // returned reference and not look the clip up by name.
    Clip& add(const std::string& symbol = "gallery")
    {
        return runtime.root().addChild(host(runtime).instantiate(art.library, symbol, "gallery"));
    }
    void click(const Clip& c) { test::click(runtime, c); }
    void moveTo(Point p) { host(runtime).handleInput({Kind::PointerMove, p, 0}); }
    // Tests call this just before a click that must silence things. Without a sound playing first,
    // a count of zero afterwards would prove nothing.
    void soundOn() { test::playSound(runtime, runtime.root()); }
    size_t sounds() { return runtime.service<Sound>().playing().size(); }
    /// Plays on until the gallery stops, as a child waiting would.
    void settle(Clip& g)
    {
        // The limit of 400 frames is well above the longest timeline here, 146 frames. A gallery
        // that never stops ends the loop anyway, and the frame check that follows then fails
        // instead of the test hanging.
        for (int i = 0; i < 400 && g.isPlaying(); ++i)
            host(runtime).advanceFrames(1);
    }

    Runtime runtime;
    Authoring art;
};

// Walks both layouts through all five pictures, going out by the thumbnail and back by the close
// button. The click's effect is checked before any frame passes, and the resting place after
// settle().
TEST_F(GalleryTest, EachThumbnailOpensItsOwnZoomScreenAndEveryCloseComesBack)
{
    for (const Frames& f : {kSlide1, kSlide15}) {
        SCOPED_TRACE(f.thumbnails);
        // Both layouts go into the one library, so each needs its own symbol name: "gallery7" and
        // "gallery8".
        std::string name = "gallery" + n(f.thumbnails);
        author(f, name);
        Clip& g = add(name);
        // The clip has only just been added and stands before the thumbnails frame, so that
        // frame's action has not run yet.
        EXPECT_FALSE(g.child("image_1")->handCursor()) << "nothing is wired during the opening";
        settle(g);
        // An assertion and not an expectation, because the clicks below mean nothing if the
        // opening came to rest elsewhere.
        ASSERT_EQ(g.currentFrame(), f.thumbnails);
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            soundOn();
            click(*g.child("image_" + n(i)));
            EXPECT_EQ(g.currentLabel(), "Slide_" + n(i));
            EXPECT_TRUE(g.isPlaying());
            EXPECT_EQ(sounds(), 0u);
            settle(g);
            EXPECT_EQ(g.currentFrame(), f.zooms[size_t(i - 1)]);
            Clip* cross = g.child("cross_btn" + n(i));
            ASSERT_NE(cross, nullptr);
            EXPECT_TRUE(cross->handCursor());
            // Looks for all five close buttons, not just the one expected, so a screen that ran
            // over into its neighbour would be caught as well.
            for (int j = 1; j <= 5; ++j)
                EXPECT_EQ(g.child("cross_btn" + n(j)) != nullptr, i == j) << "close button " << j;

            soundOn();
            click(*cross);
            // No frame is advanced between the click and this check: closing has to land on the
            // thumbnails frame at once and stay there, not play towards it.
            EXPECT_EQ(g.currentFrame(), f.thumbnails);
            EXPECT_FALSE(g.isPlaying());
            EXPECT_EQ(sounds(), 0u);
        }
        // The first gallery leaves the root before the second is added, so that the two do not lie
        // on top of each other and share the clicks.
        runtime.bury(runtime.root().removeChild(g));
        host(runtime).collect();
    }
}

// From Play_1 on frame 8 the parade has 13 frames to run to the stop-only frame 21. It must halt
// there and not run on into the first zoom screen at 22.
TEST_F(GalleryTest, NextPlaysTheParadeAndSilencesIt)
{
    author(kSlide1);
    Clip& g = add();
    settle(g);
    soundOn();
    click(*g.child("nxt_btn"));
    EXPECT_EQ(g.currentLabel(), "Play_1");
    EXPECT_TRUE(g.isPlaying());
    EXPECT_EQ(sounds(), 0u);
    settle(g);
    EXPECT_EQ(g.currentFrame(), kSlide1.stopOnly);
    // Resting there, the thumbnails still answer.
    click(*g.child("image_4"));
    settle(g);
    EXPECT_EQ(g.currentFrame(), kSlide1.zooms[3]);
}

TEST_F(GalleryTest, TheSoundStopComesAfterTheMove)
{
    // A sound that the target frame starts is cut too: a stop before the move would spare it.
    Symbol& g = author(kSlide1);
    // The frame is looked up through the label, so it follows author(): Slide_2 is frame 47 on
    // this layout. The next two lines cover the other targets, the thumbnails frame 7 and the
    // parade's first frame 8.
    g.timeline.sounds[g.timeline.labels["Slide_2"]] = {"thud"};
    g.timeline.sounds[kSlide1.thumbnails] = {"thud"};
    g.timeline.sounds[kSlide1.thumbnails + 1] = {"thud"};
    Clip& c = add();
    settle(c);
    // Settling ran into the thumbnails frame and so met its thud. Clearing it leaves the thud on
    // the target frame as the one sound the next count can be about.
    runtime.service<Sound>().stopAll();
    click(*c.child("image_2"));
    EXPECT_EQ(sounds(), 0u) << "zoom screen";
    settle(c);
    click(*c.child("cross_btn2"));
    EXPECT_EQ(sounds(), 0u) << "thumbnails screen";
    click(*c.child("nxt_btn"));
    EXPECT_EQ(sounds(), 0u) << "parade";
}

// The wiring frames are reached over and over, so wiring that simply added a listener at each
// arrival would pile them up, and one click would then be answered several times.
TEST_F(GalleryTest, RepeatedVisitsAnswerOneClickOnce)
{
    author(kSlide1);
    Clip& g = add();
    settle(g);
    for (int visit = 0; visit < 3; ++visit) {
        click(*g.child("image_3"));
        settle(g);
        Clip& cross = *g.child("cross_btn3");
        // Checked on all three visits, before the click that closes the screen. A count that grew
        // with the visits would first fail on the second one.
        EXPECT_EQ(cross.bindings().count(EventType::Click), 1);
        click(cross);
    }
    click(*g.child("nxt_btn"));
    settle(g);
    // Goes to the thumbnails frame once more, this time from the stop-only frame and by a direct
    // jump, so the counts below are taken after arrivals by playing, by closing and by jumping.
    g.stopAt("Slide_0");
    for (const char* control : {"image_1", "image_3", "image_5", "nxt_btn"})
        for (EventType e : {EventType::Click, EventType::RollOver, EventType::RollOut})
            EXPECT_EQ(g.child(control)->bindings().count(e), 1) << control << " " << eventName(e);
}

// Hover is driven by real pointer moves and read from the clip's current label. Labels carry the
// picture's number, so both the right clip and the right label are checked.
TEST_F(GalleryTest, EachControlPlaysItsOwnHoverLabels)
{
    author(kSlide1);
    Clip& g = add();
    settle(g);
    // This point lies below the row of thumbnails, which ends at y 320, and below the next button,
    // so moving here rolls out of whichever control was under the pointer.
    Point away{960, 1000};
    for (int i = 1; i <= 5; ++i) {
        Clip& thumb = *g.child("image_" + n(i));
        moveTo(thumb.bounds().centre());
        EXPECT_EQ(thumb.currentLabel(), "image_" + n(i) + "_over");
        moveTo(away);
        EXPECT_EQ(thumb.currentLabel(), "image_" + n(i) + "_out");
    }
    Clip& next = *g.child("nxt_btn");
    moveTo(next.bounds().centre());
    EXPECT_EQ(next.currentLabel(), "nxtOver");
    moveTo(away);
    EXPECT_EQ(next.currentLabel(), "nxtOut");
    // The first and last pictures stand for the five close buttons, which share one symbol and so
    // the same two labels.
    for (int i : {1, 5}) {
        click(*g.child("image_" + n(i)));
        settle(g);
        Clip& cross = *g.child("cross_btn" + n(i));
        moveTo(cross.bounds().centre());
        EXPECT_EQ(cross.currentLabel(), "cross_in");
        moveTo(away);
        EXPECT_EQ(cross.currentLabel(), "cross_out");
        // Closing brings the thumbnails screen back, from which the loop's next picture is opened.
        click(cross);
    }
}

// A gallery whose frame actions do not match its five screens must say so on stderr and still work
// where it can.
TEST_F(GalleryTest, AMissingOrDoubledScreenIsReportedOnce)
{
    Symbol& g = author(kSlide1, "gallery_gap");
    // Frame 98 loses its action, so zoom3 is found nowhere. The next line overwrites "stop" on
    // frame 21 with a second zoom5 beside the one on 143, which gives the two counts expected
    // below.
    g.frameActions.erase(kSlide1.zooms[2]);
    g.frameActions[kSlide1.stopOnly] = "zoom5";
    testing::internal::CaptureStderr();
    add("gallery_gap");
    // A second instance of the same faulty symbol must add nothing to the output: two problems
    // make two lines, not four.
    Clip& again = add("gallery_gap");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("'zoom3' on 0 frames"), std::string::npos) << err;
    EXPECT_NE(err.find("'zoom5' on 2 frames"), std::string::npos) << err;
    // The rest of the gallery works.
    settle(again);
    // Picture 1 has its action intact, so it must still open and rest on frame 46 in spite of the
    // two reports.
    click(*again.child("image_1"));
    settle(again);
    EXPECT_EQ(again.currentFrame(), kSlide1.zooms[0]);
}

// The shipped slides

using test::LessonTest;
using test::Scenario;
using test::operator+;
using Lines = std::vector<std::string>;
using Json = nlohmann::json;

/// A scenario's name, kept for as long as the tests run.
const char* keep(std::string name)
{
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. In a vector, growth would move the strings, and short ones keep their text
    // inside the object. Being static, the container outlives the call.
    static std::deque<std::string> names;
    names.push_back(std::move(name));
    return names.back().c_str();
}

// One row per slide drives all the scenarios in the loop below. The name becomes the prefix of the
// scenario names, so it has to differ from row to row.
struct Shipped {
    const char* name;
    int slide;
    Frames frames;
};
const std::array<Shipped, 2> kShipped = {{
    {"SlideOne", 1, kSlide1},
    {"SlideFifteen", 15, kSlide15},
}};

// For slide 1 this gives "my_lodar_1/module", a path from the root as the driver's commands take
// it.
std::string gallery(const Shipped& s) { return "my_lodar_" + n(s.slide) + "/module"; }

/// On the thumbnails screen, its opening line still playing.
Lines onThumbnails(const Shipped& s) { return test::toSlide(s.slide) + Lines{"frames 10"}; }

std::vector<Scenario> galleryScenarios()
{
    // Each entry holds a name, the command lines to run, and checks. A check is a command that
    // answers, a JSON pointer into its answer and the value expected there.
    std::vector<Scenario> out;
    for (const Shipped& s : kShipped) {
        const std::string g = gallery(s);
        const std::string name = s.name;
        out.push_back({keep(name + "OpensOnItsThumbnails"),
                       onThumbnails(s),
                       {{"show " + g, "/frame", s.frames.thumbnails},
                        {"show " + g, "/label", "Slide_0"},
                        {"show " + g, "/playing", false},
                        {"show " + g + "/image_1", "/handCursor", true},
                        {"show " + g + "/image_5", "/handCursor", true},
                        {"show " + g + "/nxt_btn", "/handCursor", true},
                        {"sounds", "/playing/0/sound", "look"}}});
        for (int i = 1; i <= 5; ++i) {
            const std::string open = "click " + g + "/image_" + n(i);
            const std::string cross = g + "/cross_btn" + n(i);
            const int rest = s.frames.zooms[size_t(i - 1)];
            // To the very frame it rests on, while its line still plays.
            const int start = i == 1 ? s.frames.stopOnly + 1 : s.frames.zooms[size_t(i - 2)] + 1;
            // The click itself lands on the screen's first frame, so only the difference is left
            // to play: 46 - 22 = 24 frames for picture 1 of slide 1, and 74 - 47 = 27 for picture
            // 2.
            const std::string toRest = "frames " + n(rest - start);
            out.push_back({keep(name + "Thumbnail" + n(i) + "StartsItsZoomInSilence"),
                           onThumbnails(s) + Lines{open},
                           {{"show " + g, "/label", "Slide_" + n(i)},
                            {"show " + g, "/playing", true},
                            {"sounds", "/playing", Json::array()}}});
            // The neighbour checked for absence is i % 5 + 1, so picture 1 looks for button 2, and
            // picture 5 wraps round to button 1.
            out.push_back({keep(name + "Thumbnail" + n(i) + "RestsWithItsOwnCloseButton"),
                           onThumbnails(s) + Lines{open, toRest},
                           {{"show " + g, "/frame", rest},
                            {"show " + g, "/playing", false},
                            {"show " + cross, "/handCursor", true},
                            {"show " + g + "/cross_btn" + n(i % 5 + 1), "/exists", false},
                            {"sounds", "/playing/0/sound", "say" + n(i)}}});
            // The close button is clicked right at the rest frame, while the picture's line is
            // still playing, so the empty sound list shows that the close cut it off.
            out.push_back({keep(name + "CloseButton" + n(i) + "ReturnsToTheThumbnailsInSilence"),
                           onThumbnails(s) + Lines{open, toRest, "click " + cross},
                           {{"show " + g, "/frame", s.frames.thumbnails},
                            {"show " + g, "/playing", false},
                            {"show " + cross, "/exists", false},
                            {"sounds", "/playing", Json::array()}}});
            // The close's own sound comes on the thumbnails' next frame, after the sound stop.
            out.push_back({keep(name + "CloseButton" + n(i) + "PopsOnceTheThumbnailsShow"),
                           onThumbnails(s) + Lines{open, toRest, "click " + cross, "frames 1"},
                           {{"sounds", "/playing/0/sound", "pop"}}});
        }
        out.push_back({keep(name + "NextPlaysTheParadeInSilence"),
                       onThumbnails(s) + Lines{"click " + g + "/nxt_btn"},
                       {{"show " + g, "/label", "Play_1"},
                        {"show " + g, "/playing", true},
                        {"sounds", "/playing", Json::array()}}});
        out.push_back({keep(name + "TheParadeCountsAloud"),
                       onThumbnails(s) + Lines{"click " + g + "/nxt_btn", "frames 3"},
                       {{"sounds", "/playing/0/sound", "lets_count"}}});
        // The parade needs 13 frames on slide 1 and 15 on slide 15. Eight seconds are far more, so
        // the check also shows that the gallery stays on the stop frame once it is there.
        out.push_back({keep(name + "TheParadeEndsOnTheStopFrameWithTheThumbnailsLive"),
                       onThumbnails(s) + Lines{"click " + g + "/nxt_btn", "seconds 8"},
                       {{"show " + g, "/frame", s.frames.stopOnly},
                        {"show " + g, "/playing", false},
                        {"show " + g + "/parade/show", "/exists", false}}});
        out.push_back(
            {keep(name + "AThumbnailOpensAfterTheParade"),
             onThumbnails(s) + Lines{"click " + g + "/nxt_btn", "seconds 8", "click " + g + "/image_2", "frames 40"},
             {{"show " + g, "/frame", s.frames.zooms[1]}}});
        // The same picture again and again: each visit ends where the first did.
        Lines visits = onThumbnails(s);
        // From its first frame picture 4 rests after 22 frames on either slide. Forty frames are
        // enough to reach the close button, and the surplus passes at rest.
        for (int v = 0; v < 3; ++v)
            visits = visits + Lines{"click " + g + "/image_4", "frames 40", "click " + g + "/cross_btn4"};
        // The fourth opening is left open, so its rest frame and live close button can be compared
        // with what a single visit gives.
        out.push_back(
            {keep(name + "RepeatedVisitsEndAlike"),
             visits + Lines{"click " + g + "/image_4", "frames 40"},
             {{"show " + g, "/frame", s.frames.zooms[3]}, {"show " + g + "/cross_btn4", "/handCursor", true}}});
    }

    const std::string g = gallery(kShipped[0]);
    const std::string away = "move 960,1000";
    // The pointer goes straight from picture 2 to picture 5, so one move has to roll out of the
    // first and over the second. Picture 1 is never touched and must still be on frame 1.
    out.push_back({"GalleryThumbnailsPlayTheirOwnHoverLabels",
                   onThumbnails(kShipped[0]) + Lines{"move " + g + "/image_2", "move " + g + "/image_5", "frames 2"},
                   {{"show " + g + "/image_2", "/label", "image_2_out"},
                    {"show " + g + "/image_5", "/label", "image_5_over"},
                    {"show " + g + "/image_1", "/frame", 1}}});
    // Clicking the picture also takes the pointer off the next button, which is why that button is
    // expected on its out label without a separate move.
    out.push_back(
        {"GalleryCloseAndNextButtonsHover",
         onThumbnails(kShipped[0]) +
             Lines{"move " + g + "/nxt_btn", "click " + g + "/image_3", "frames 40", "move " + g + "/cross_btn3"},
         {{"show " + g + "/cross_btn3", "/label", "cross_in"}, {"show " + g + "/nxt_btn", "/label", "nxtOut"}}});
    out.push_back(
        {"GalleryCloseButtonRollsOut",
         onThumbnails(kShipped[0]) + Lines{"click " + g + "/image_3", "frames 40", "move " + g + "/cross_btn3", away},
         {{"show " + g + "/cross_btn3", "/label", "cross_out"}}});

    const std::string note = g + "/Text_movcopy2_69";
    out.push_back({"GalleryNoteTurnsToItsSecondPage",
                   onThumbnails(kShipped[0]) + Lines{"click " + note + "/nxt_btn", "frames 12"},
                   {{"show " + note, "/label", "s2"},
                    {"show " + note, "/state/my_frame", 1},
                    {"show " + note, "/playing", false},
                    {"show " + note + "/nxt_btn", "/visible", false},
                    {"show " + note + "/pre_btn", "/visible", true}}});
    // No frames pass after the click on pre_btn, so the note has to be back on frame 1 with its
    // buttons swapped at once, whereas turning forward is given 12 frames.
    out.push_back(
        {"GalleryNoteTurnsBackAndShowsNoCloseButton",
         onThumbnails(kShipped[0]) + Lines{"click " + note + "/nxt_btn", "frames 12", "click " + note + "/pre_btn"},
         {{"show " + note, "/frame", 1},
          {"show " + note, "/state/my_frame", 0},
          {"show " + note + "/pre_btn", "/visible", false},
          {"show " + note + "/nxt_btn", "/visible", true},
          {"show " + note + "/cross_btn", "/width", 0},
          {"show " + note + "/cross_btn", "/handCursor", false}}});
    // Both galleries carry the grown-ups' note strip, and its pages turn.
    const std::string fifteen = gallery(kShipped[1]) + "/Text_movcopy2_69";
    out.push_back({"GallerySlideFifteenCarriesItsNote",
                   onThumbnails(kShipped[1]) + Lines{"click " + fifteen + "/nxt_btn", "frames 12"},
                   {{"show " + fifteen, "/alpha", 1}, {"show " + fifteen, "/label", "s2"}}});
    return out;
}

// The scenario list is built once here, and each entry becomes a test of its own, named by
// scenarioName.
INSTANTIATE_TEST_SUITE_P(Gallery, LessonTest, ::testing::ValuesIn(galleryScenarios()), test::scenarioName);

} // namespace
} // namespace koravi
