// SPDX-License-Identifier: GPL-3.0-or-later
// The station lessons: the navigator, the ball counter, replay and self-stopping clips, and
// the tap-to-open boxes, on lessons built in code.
#include "support.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "lessons/ball_counter.h"
#include "lessons/station_navigator.h"
#include "packer.h"
#include "platform/module_loader.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;
namespace fs = std::filesystem;

// Builds small lesson symbols in memory, puts them under a runtime's root, then clicks, advances
// frames and reads back frames, logic state and the number of playing sounds. `SetUp` registers
// the lesson classes and draws the shared button, ball and slot first, because the symbols made
// later name them. `lesson` lays out a slide from the table in `stationsOf`, while `counter` and
// the single tests lay out the other kinds; `add` turns the result into a clip. Labels and params
// have to be set before `add`. Tests that loop over variants remove, bury and collect their clip
// before the next round, since clips share one runtime and one instance name.
class LessonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerLessonClasses(runtime.logicClasses());
        Symbol& button = art.symbol("button", 12, test::box(0, 0, 100, 100));
        button.stopped = true;
        // Both pairs of labels point at the same frames, 2 and 6, so this one symbol can stand in
        // for every button the tests place, whichever pair a class looks up.
        button.timeline.labels = {{"nxtOver", 2}, {"nxtOut", 6}, {"re_over", 2}, {"re_out", 6}};
        // Two stopped frames make a ball's mark readable from outside: it rests on frame 1 until
        // something moves it, and the counter tests take frame 2 as marked.
        Symbol& ball = art.symbol("ball", 2, test::disc(0, 0, 100, 100));
        ball.stopped = true;
        art.symbol("slot", 1);
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
    }

    /// Where a slide's stations stand, and what it does with sounds, as the lesson has it.
    struct Stations {
        // Index 0 is station 1, and the values are frame numbers counted from 1. On slide 7,
        // `frames[2]` is 10, so `sl3` is placed on frame 10.
        std::array<int, 5> frames;
        // Empty for a slide with no writing station, such as slide 12; `lesson` then leaves out
        // the `loader` label, the slot and the button leading there.
        std::optional<int> writing;
        bool silenceOnMove;
        bool silenceOnStart;
    };
    static Stations stationsOf(int slide)
    {
        switch (slide) {
        case 7: return {{1, 5, 10, 14, 21}, 26, true, true};
        case 8: return {{1, 6, 11, 15, 22}, 27, true, false};
        case 10: return {{1, 5, 10, 14, 21}, 25, true, false};
        case 11: return {{1, 5, 10, 14, 21}, 26, true, true};
        case 12: return {{1, 13, 29, 43, 60}, std::nullopt, false, false};
        case 24: return {{1, 5, 10, 14, 21}, 27, true, false};
        }
        // An unknown slide marks the test as failed but does not end it: the caller goes on with
        // zeroed stations and no writing station.
        ADD_FAILURE() << "no stations written out for slide " << slide;
        return {};
    }

    /// A lesson's main clip laid out as its slide's stations.
    Clip& lesson(int slide)
    {
        const Stations st = stationsOf(slide);
        const Stations* layout = &st;
        // The clip runs two frames past its last station, so that station is not also the clip's
        // final frame. Slide 7 gets 26 + 2 = 28 frames; slide 12, without a writing station, gets
        // 60 + 2 = 62.
        int last = layout->writing.value_or(layout->frames[4]) + 2;
        Symbol& main = art.symbol("main" + std::to_string(slide), last);
        main.logicClass = "StationNavigator";
        main.params.set("slide", std::to_string(slide));
        for (int i = 0; i < 5; ++i)
            main.timeline.labels["sl" + std::to_string(i + 1)] = layout->frames[size_t(i)];
        if (layout->writing) {
            // The pad's slot lies below the buttons, as a lesson's artwork has it.
            main.timeline.labels["loader"] = *layout->writing;
            Authoring::place(main, "drawing_A", "slot", *layout->writing, *layout->writing, 0, 0);
            // This button exists on the fifth station's frame alone, so `child("nijelikhi")` is
            // null elsewhere. The slot above likewise spans one frame, which is why leaving the
            // writing station takes the pad away.
            Authoring::place(main, "nijelikhi", "button", layout->frames[4], layout->frames[4], 900, 400);
        }
        // Previous and next span the whole clip, so references to them taken on station 1 can
        // still be used after the playhead has moved.
        Authoring::place(main, "nxt_btn", "button", 1, last, 1600, 700);
        Authoring::place(main, "pre_btn", "button", 1, last, 200, 700);
        return add(main.name);
    }
    Clip& add(const std::string& symbol)
    {
        return runtime.root().addChild(host(runtime).instantiate(art.library, symbol, "lesson"));
    }
    void click(Clip& c) { test::click(runtime, c); }
    void soundOn() { test::playSound(runtime, runtime.root()); }
    size_t sounds() { return runtime.service<Sound>().playing().size(); }
    // Searches the logic's name and value pairs and reads the int behind the matching pointer. The
    // clip must have logic and the field must be an int, or `std::get` throws. An unknown name
    // gives -1, which no test here expects as a value.
    int stateOf(Clip& c, const std::string& field)
    {
        for (auto& [name, value] : c.logic()->state())
            if (name == field)
                return *std::get<const int*>(value);
        return -1;
    }

    Runtime runtime;
    Authoring art;
};

TEST_F(LessonsTest, StationsOfferTheirButtonsAndMoveOneAtATime)
{
    for (int slide : {7, 8, 12, 24}) {
        SCOPED_TRACE(slide);
        const Stations layout = stationsOf(slide);
        Clip& main = lesson(slide);
        Clip& next = *main.child("nxt_btn");
        Clip& pre = *main.child("pre_btn");
        EXPECT_TRUE(next.visible());
        EXPECT_FALSE(pre.visible());
        for (int i = 1; i <= 4; ++i) {
            // A new sound starts before every click, so a move that silences leaves 0, while on
            // slide 12 the sounds pile up: 1, 2, 3, then 4 at the last station.
            soundOn();
            click(next);
            EXPECT_EQ(main.currentFrame(), layout.frames[size_t(i)]);
            EXPECT_EQ(stateOf(main, "slide_jamping"), i);
            EXPECT_EQ(sounds(), layout.silenceOnMove ? 0u : size_t(i)) << "station " << i;
        }
        EXPECT_FALSE(next.visible());
        EXPECT_TRUE(pre.visible());
        EXPECT_EQ(main.child("nijelikhi") != nullptr, layout.writing.has_value());
        for (int i = 3; i >= 0; --i)
            click(pre);
        EXPECT_EQ(main.currentFrame(), 1);
        EXPECT_FALSE(pre.visible());
        // Back on station 1, each click still moves one station.
        click(next);
        EXPECT_EQ(stateOf(main, "slide_jamping"), 1);
        // Slide 12 ends with four sounds playing; stopping them keeps them out of the next slide's
        // counts.
        runtime.service<Sound>().stopAll();
        runtime.bury(runtime.root().removeChild(main));
        host(runtime).collect();
    }
}

TEST_F(LessonsTest, SlidesSevenAndElevenSilenceTheirStart)
{
    for (int slide : {7, 8, 11}) {
        // The sound has to be playing before the clip is made, or there would be nothing for its
        // start to silence. Slides 7 and 11 leave 0 sounds, slide 8 leaves the 1.
        soundOn();
        Clip& main = lesson(slide);
        EXPECT_EQ(sounds(), stationsOf(slide).silenceOnStart ? 0u : 1u) << slide;
        runtime.service<Sound>().stopAll();
        runtime.bury(runtime.root().removeChild(main));
        host(runtime).collect();
    }
}

TEST_F(LessonsTest, TheWritingStationLoadsOneFreshPadEachVisit)
{
    fs::path root = test::scratchDir("koravi-lessons-pad");
    std::string error;
    fs::path content(KORAVI_CONTENT_DIR);
    // The sample module is packed under the pad's file name. Its content does not matter here: the
    // test asks whether a module arrives in the slot, not what it shows.
    auto packed = pack::packModule(content, content / "samples" / "sample_welcome", &error);
    ASSERT_TRUE(packed) << error;
    ASSERT_TRUE(pack::writeModule(root / (std::string(StationNavigator::kWritingPad) + ".kvm"), *packed, &error));
    Modules& modules = runtime.service<Modules>();
    modules.setRoot(root);

    Clip& main = lesson(10);
    // Four clicks lead from station 1 to station 5, the one place where the button to the writing
    // station exists. That button then moves `slide_jamping` from 4 to 5.
    for (int i = 0; i < 4; ++i)
        click(*main.child("nxt_btn"));
    click(*main.child("nijelikhi"));
    EXPECT_EQ(stateOf(main, "slide_jamping"), 5);
    // The click only starts the load, so the test waits up to five seconds before it looks for the
    // module in the slot.
    ASSERT_TRUE(modules.wait(std::chrono::seconds(5)));
    ASSERT_NE(main.child("drawing_A/module"), nullptr);
    // The id is kept rather than a pointer, because the clip is gone after the next click. An id
    // can still be looked up then, and compared with that of the second pad.
    ClipId first = main.child("drawing_A/module")->id();

    click(*main.child("pre_btn"));
    EXPECT_EQ(main.child("drawing_A"), nullptr) << "the pad goes with its station";
    EXPECT_EQ(runtime.clip(first), nullptr);
    click(*main.child("nijelikhi"));
    ASSERT_TRUE(modules.wait(std::chrono::seconds(5)));
    EXPECT_EQ(main.child("drawing_A")->children().size(), 1u);
    EXPECT_NE(main.child("drawing_A/module")->id(), first);

    // Without a pad the station stays empty and previous still works.
    fs::remove_all(root);
    click(*main.child("pre_btn"));
    click(*main.child("nijelikhi"));
    modules.wait(std::chrono::seconds(5));
    EXPECT_TRUE(main.child("drawing_A")->children().empty());
    click(*main.child("pre_btn"));
    EXPECT_EQ(stateOf(main, "slide_jamping"), 4);
}

/// A ball counter of ten balls with its reload button, arming on its last frame.
Symbol& counter(Authoring& art, const std::string& symbol, int target, int frames)
{
    Symbol& s = art.symbol(symbol, frames);
    s.logicClass = "BallCounter";
    s.params.set("target", std::to_string(target));
    // Arming on the last frame means a counter of one frame is armed from the start, while a
    // longer one has a lead-in. The symbol is returned by reference so that a test can move or
    // erase this label before making a clip.
    s.timeline.labels["arm"] = frames;
    // Balls stand 120 apart and are 100 wide, so none covers its neighbour. The last starts at
    // 1200, well clear of the reload button at 1500.
    for (int n = 1; n <= 10; ++n)
        Authoring::place(s, "ball" + std::to_string(n), "ball", 1, frames, 120.0 * n, 300);
    Authoring::place(s, "reload_btn", "button", 1, frames, 1500, 600);
    return s;
}

TEST_F(LessonsTest, TheCounterLocksAtItsTarget)
{
    for (int target : {1, 4, 10}) {
        SCOPED_TRACE(target);
        counter(art, "m2copy_40", target, 1);
        Clip& c = add("m2copy_40");
        auto marked = [&] {
            int n = 0;
            for (int b = 1; b <= 10; ++b)
                n += c.child("ball" + std::to_string(b))->currentFrame() == 2;
            return n;
        };
        click(*c.child("ball1"));
        click(*c.child("ball1")); // a second tap on a ball does nothing
        EXPECT_EQ(stateOf(c, "click_time"), 1);
        // With a target of 4, ball 1 has already counted once, balls 2 to 4 bring the count to 4,
        // and the taps on 5 to 10 must change nothing.
        for (int b = 2; b <= 10; ++b)
            click(*c.child("ball" + std::to_string(b)));
        EXPECT_EQ(marked(), target);
        EXPECT_EQ(stateOf(c, "click_time"), target);
        EXPECT_FALSE(c.child("ball10")->handCursor()) << "locked";

        click(*c.child("reload_btn"));
        // If a reload added its tap handlers again, two reloads would make one tap count twice;
        // the tap on ball 3 below must give exactly 1.
        click(*c.child("reload_btn")); // twice is the same as once
        EXPECT_EQ(marked(), 0);
        EXPECT_EQ(stateOf(c, "click_time"), 0);
        EXPECT_TRUE(c.child("ball10")->handCursor());
        click(*c.child("ball3"));
        EXPECT_EQ(stateOf(c, "click_time"), 1) << "one tap marks once after a reload";
        EXPECT_EQ(c.child("ball3")->currentFrame(), 2);
        runtime.bury(runtime.root().removeChild(c));
        host(runtime).collect();
    }
}

TEST_F(LessonsTest, TheLeadInVariantTakesNoTapsBeforeItArms)
{
    // Frame 15 lies before the clip's end at 20, so stopping there shows that the label decides
    // and not the last frame. The 25 frames advanced in all would carry an unstopped clip well
    // past it.
    counter(art, "m2_34", 3, 20).timeline.labels["arm"] = 15;
    Clip& c = add("m2_34");
    host(runtime).advanceFrames(5);
    click(*c.child("ball1"));
    EXPECT_EQ(c.child("ball1")->currentFrame(), 1);
    host(runtime).advanceFrames(20);
    EXPECT_EQ(c.currentFrame(), 15);
    click(*c.child("ball1"));
    EXPECT_EQ(c.child("ball1")->currentFrame(), 2);
}

TEST_F(LessonsTest, ACounterWithoutItsArmingFrameIsReportedOnceAndStaysIdle)
{
    counter(art, "m2copy_40", 3, 1).timeline.labels.erase("arm");
    ::testing::internal::CaptureStderr();
    Clip& c = add("m2copy_40");
    add("m2copy_40");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("'m2copy_40'"), std::string::npos) << err;
    // First and last occurrence being the same means the name was printed once, although two clips
    // were made during the capture.
    EXPECT_EQ(err.find("m2copy_40"), err.rfind("m2copy_40")) << "reported once: " << err;
    host(runtime).advanceFrames(3);
    click(*c.child("ball1"));
    EXPECT_EQ(c.child("ball1")->currentFrame(), 1);
    EXPECT_FALSE(c.child("ball1")->handCursor());
}

TEST_F(LessonsTest, ReplayRestartsTheAnimationAndStopsSounds)
{
    // The animation has 40 frames and only 30 are advanced before its frame is read, so it has not
    // looped back and must be past frame 1.
    art.symbol("dots", 40, test::box(0, 0, 50, 50));
    Symbol& r = art.symbol("m4_45", 30);
    r.logicClass = "ReplayClip";
    r.params.set("animation", "five_dot");
    r.params.set("arm", "28");
    r.params.set("silenceOnStart", "true");
    Authoring::place(r, "five_dot", "dots", 1, 30, 100, 100);
    Authoring::place(r, "reloadBtn", "button", 1, 30, 800, 600);
    soundOn();
    Clip& c = add("m4_45");
    EXPECT_EQ(sounds(), 0u) << "this one silences its start";
    host(runtime).advanceFrames(10);
    soundOn();
    click(*c.child("reloadBtn")); // not armed yet
    EXPECT_EQ(sounds(), 1u);
    host(runtime).advanceFrames(20);
    EXPECT_EQ(c.currentFrame(), 28);
    Clip& dots = *c.child("five_dot");
    int before = dots.currentFrame();
    EXPECT_GT(before, 1);
    click(*c.child("reloadBtn"));
    EXPECT_EQ(dots.currentFrame(), 1);
    EXPECT_TRUE(dots.isPlaying());
    EXPECT_EQ(sounds(), 0u);
    // Three more frames move the dots off frame 1 again; without them the second press would have
    // nothing visible to restart.
    host(runtime).advanceFrames(3);
    click(*c.child("reloadBtn"));
    EXPECT_EQ(dots.currentFrame(), 1) << "each press restarts it";
    EXPECT_EQ(c.currentFrame(), 28);
}

TEST_F(LessonsTest, SelfStoppingClipsStopWhereTheyShould)
{
    Symbol& once = art.symbol("m3copy_44", 10);
    once.logicClass = "SelfStoppingClip";
    once.params.set("stop", "1");
    once.params.set("silenceOnStart", "true");
    once.params.set("silenceOnStop", "true");
    soundOn();
    Clip& c = add("m3copy_44");
    host(runtime).advanceFrames(5);
    EXPECT_EQ(c.currentFrame(), 1);
    EXPECT_EQ(sounds(), 0u);

    Symbol& later = art.symbol("_1_55", 140);
    later.logicClass = "SelfStoppingClip";
    later.params.set("stop", "135");
    later.params.set("silenceOnStop", "true");
    soundOn();
    Clip& d = add("_1_55");
    // At 100 frames the stop at 135 is not reached, so the sound still plays. The next 100 go past
    // both the stop and the clip's 140 frames, and the clip must be holding at 135.
    host(runtime).advanceFrames(100);
    EXPECT_EQ(sounds(), 1u);
    host(runtime).advanceFrames(100);
    EXPECT_EQ(d.currentFrame(), 135);
    EXPECT_EQ(sounds(), 0u);
}

TEST_F(LessonsTest, ABoxOpensOnceFromItsStartFrame)
{
    Symbol& box = art.symbol("boxArt", 40, test::box(0, 0, 200, 200));
    box.stopped = true;
    struct Case {
        const char* symbol;
        const char* box;
        int start;
    };
    double x = 100;
    std::vector<Clip*> boxes;
    for (Case k : {Case{"maine2a_11", "box2", 2}, Case{"maine3_44", "box3", 2}, Case{"maine_1_47", "box4", 4},
                   Case{"maine2_51", "box5", 5}}) {
        Symbol& s = art.symbol(k.symbol, 3);
        s.logicClass = "TapBox";
        Authoring::place(s, k.box, "boxArt", 1, 3, 0, 0);
        Clip& c = add(k.symbol);
        c.setPosition(x, 300);
        // The boxes are 200 wide and 300 apart, so no box lies over another.
        x += 300;
        boxes.push_back(c.child(k.box));
        EXPECT_TRUE(c.child(k.box)->handCursor());
    }
    soundOn();
    click(*boxes[1]);
    EXPECT_EQ(boxes[1]->currentFrame(), 2) << "box3 starts on frame 2, like box2";
    EXPECT_EQ(sounds(), 1u) << "a tap stops no sound";
    // The opened box plays on from frame 2 to 5. A second tap that restarted it would put it back
    // on 2, which is what the check after it would catch.
    host(runtime).advanceFrames(3);
    click(*boxes[1]);
    EXPECT_EQ(boxes[1]->currentFrame(), 5) << "a second tap does nothing";
    EXPECT_TRUE(boxes[2]->handCursor()) << "the others stay armed";
    click(*boxes[2]);
    click(*boxes[3]);
    EXPECT_EQ(boxes[2]->currentFrame(), 4);
    EXPECT_EQ(boxes[3]->currentFrame(), 5);
    EXPECT_FALSE(boxes[3]->handCursor());
}

} // namespace
} // namespace koravi
