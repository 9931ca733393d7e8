// SPDX-License-Identifier: GPL-3.0-or-later
// Timelines: go-to and step, looping, children living on their frames, the order of
// child creation and frame actions, go-to from inside an action, and tweened keyframes.
#include "support.h"
#include "platform/internal/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;

// Records what runs, in order, so a test can check who came first.
struct Journal {
    std::vector<std::string> lines;
};

class Recorder : public Logic {
public:
    explicit Recorder(Clip& clip, Journal& journal) : Logic(clip), journal_(journal)
    {
        offerAction("note", &Recorder::note);
        offerAction("stopHere", &Recorder::stopHere);
        offerAction("jump", &Recorder::jump);
        offerAction("seeChild", &Recorder::seeChild);
        offerAction("jumpBack", &Recorder::jumpBack);
    }
    void jumpBack()
    {
        note();
        clip().stopAt(1);
    }
    void note() { journal_.lines.push_back(clip().name() + "@" + std::to_string(clip().currentFrame())); }
    void stopHere()
    {
        note();
        clip().stop();
    }
    void jump()
    {
        note();
        clip().stopAt(params().text("to"));
        journal_.lines.push_back("after jump " + std::to_string(clip().currentFrame()));
    }
    void seeChild()
    {
        Clip* kid = clip().child("kid");
        journal_.lines.push_back(std::string("parent sees kid: ") + (kid ? std::to_string(kid->currentFrame()) : "none"));
    }

private:
    Journal& journal_;
};

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime.logicClasses().add("Recorder", [this](Clip& c) { return std::make_unique<Recorder>(c, journal); });
    }
    Symbol& recorded(const std::string& name, int frames)
    {
        Symbol& s = art.symbol(name, frames);
        s.logicClass = "Recorder";
        return s;
    }
    Clip& start(const std::string& symbol) { return runtime.setRoot(art.library, symbol); }
    /// On `s`: a dot resting on every frame, one that shows on `blinkAt` only, and one that
    /// comes on `moveFrom` and moves 100 units right until `moveTo`.
    void restBlinkAndMove(Symbol& s, int blinkAt, int moveFrom, int moveTo)
    {
        art.symbol("dot", 1, test::box(0, 0, 10, 10));
        Authoring::place(s, "still", "dot", 1, s.timeline.frameCount);
        Authoring::place(s, "blink", "dot", blinkAt, blinkAt);
        ChildSpan& span = Authoring::place(s, "mover", "dot", moveFrom, moveTo);
        span.keys[0].tween = true;
        Keyframe end;
        end.frame = moveTo;
        end.placement.x = 100;
        span.keys.push_back(end);
    }

    Runtime runtime;
    Authoring art;
    Journal journal;
};

TEST_F(TimelineTest, GoToAndStepFollowTheirRules)
{
    Symbol& s = art.symbol("strip", 5);
    s.timeline.labels = {{"b", 2}, {"d", 4}};
    Clip& c = start("strip");
    EXPECT_TRUE(c.isPlaying());
    EXPECT_EQ(c.currentFrame(), 1);

    struct Step {
        std::function<void(Clip&)> act;
        int frame;
        bool playing;
        std::string label;
    };
    std::vector<Step> steps = {
        {[](Clip& k) { k.stopAt("d"); }, 4, false, "d"},
        {[](Clip& k) { k.stepForward(); }, 5, false, "d"},
        {[](Clip& k) { k.stepForward(); }, 5, false, "d"}, // the last frame stays
        {[](Clip& k) { k.playFrom(1); }, 1, true, ""},
        {[](Clip& k) { k.stepBack(); }, 1, false, ""}, // frame 1 stays, and a step stops
        {[](Clip& k) { k.playFrom("b"); }, 2, true, "b"},
        {[](Clip& k) { k.stepBack(); }, 1, false, ""},
        {[](Clip& k) { k.stopAt(99); }, 5, false, "d"}, // beyond the end: the last frame
        {[](Clip& k) { k.stopAt("nowhere"); }, 5, false, "d"}, // unknown label: nothing
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].act(c);
        EXPECT_EQ(c.currentFrame(), steps[i].frame) << "step " << i;
        EXPECT_EQ(c.isPlaying(), steps[i].playing) << "step " << i;
        EXPECT_EQ(c.currentLabel(), steps[i].label) << "step " << i;
    }
}

TEST_F(TimelineTest, PlayingLoopsAndReRunsTheFirstFrameAction)
{
    Symbol& s = recorded("loop", 3);
    s.frameActions = {{1, "note"}, {3, "note"}};
    Clip& c = start("loop");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"@1"}));
    host(runtime).advanceFrames(2);
    EXPECT_EQ(c.currentFrame(), 3);
    host(runtime).advanceFrames(1);
    EXPECT_EQ(c.currentFrame(), 1);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"@1", "@3", "@1"}));

    // A timeline frame lasts exactly 1/24 s of clock time.
    host(runtime).advanceSeconds(0.5 / 24);
    EXPECT_EQ(c.currentFrame(), 1);
    host(runtime).advanceSeconds(0.5 / 24);
    EXPECT_EQ(c.currentFrame(), 2);
}

TEST_F(TimelineTest, AClipArrivingOnAFrameBoundaryShowsItsFirstFrameForAFrame)
{
    // Something that arrives between frames (a loaded module, say) and lands exactly on a
    // frame boundary must not be moved on by that same boundary.
    art.symbol("strip", 5);
    struct Arrival : Animator {
        Runtime& runtime;
        std::shared_ptr<const Library> library;
        Clip* made = nullptr;
        Arrival(Runtime& r, std::shared_ptr<const Library> l) : runtime(r), library(std::move(l)) {}
        void step(double) override
        {
            if (!made && runtime.ticks() == Runtime::kTicksPerFrame)
                made = &runtime.root().addChild(host(runtime).instantiate(library, "strip", "late"));
        }
        bool active() const override { return !made; }
    } arrival(runtime, art.library);
    runtime.addAnimator(&arrival);
    host(runtime).advanceFrames(1);
    ASSERT_NE(arrival.made, nullptr);
    EXPECT_EQ(arrival.made->currentFrame(), 1);
    host(runtime).advanceFrames(1);
    EXPECT_EQ(arrival.made->currentFrame(), 2);
    runtime.removeAnimator(&arrival);
}

TEST_F(TimelineTest, EverySymbolCanStopOnAFrameWithoutLogic)
{
    Symbol& s = art.symbol("hover", 9);
    s.stopped = true;
    s.timeline.labels = {{"over", 2}, {"out", 6}};
    s.frameActions = {{5, "stop"}, {9, "stop"}};
    Clip& c = start("hover");
    c.playFrom("over");
    host(runtime).advanceFrames(10);
    EXPECT_EQ(c.currentFrame(), 5);
    c.playFrom("out");
    host(runtime).advanceFrames(10);
    EXPECT_EQ(c.currentFrame(), 9);
}

TEST_F(TimelineTest, AFrameActionThatStopsHoldsTheClip)
{
    Symbol& s = recorded("halt", 10);
    s.frameActions = {{4, "stopHere"}};
    Clip& c = start("halt");
    host(runtime).advanceFrames(20);
    EXPECT_EQ(c.currentFrame(), 4);
    EXPECT_FALSE(c.isPlaying());
    EXPECT_FALSE(runtime.animating());
}

TEST_F(TimelineTest, ChildrenLiveOnTheirFramesOnly)
{
    art.symbol("dot", 1, test::box(0, 0, 10, 10));
    Symbol& s = art.symbol("stage", 6);
    s.stopped = true;
    Authoring::place(s, "long", "dot", 1, 4);
    Authoring::place(s, "blink", "dot", 2, 2);
    Authoring::place(s, "late", "dot", 5, 6);
    Clip& c = start("stage");

    ASSERT_NE(c.child("long"), nullptr);
    EXPECT_EQ(c.child("blink"), nullptr);
    ClipId longId = c.child("long")->id();

    c.stopAt(2);
    ASSERT_NE(c.child("blink"), nullptr);
    ClipId blinkFirst = c.child("blink")->id();
    EXPECT_EQ(c.child("long")->id(), longId) << "a child on consecutive frames stays the same object";

    c.stopAt(3);
    EXPECT_EQ(c.child("blink"), nullptr) << "a one-frame child goes when its frame is left";
    EXPECT_EQ(runtime.clip(blinkFirst), nullptr);

    c.stopAt(2);
    ASSERT_NE(c.child("blink"), nullptr);
    EXPECT_NE(c.child("blink")->id(), blinkFirst) << "and comes back as a fresh object";

    c.stopAt(4);
    c.child("long")->setX(50); // a child moved by code keeps its place
    c.stopAt(1);
    EXPECT_EQ(c.child("long")->id(), longId);
    EXPECT_EQ(c.child("long")->x(), 50);

    c.stopAt(6);
    EXPECT_EQ(c.child("long"), nullptr);
    ASSERT_NE(c.child("late"), nullptr);
    // Stacking follows depth, whatever the order in which children appeared.
    c.stopAt(1);
    c.addLayer("drawn");
    c.stopAt(2);
    std::vector<std::string> names;
    for (auto& k : c.children())
        names.push_back(k->name());
    EXPECT_EQ(names, (std::vector<std::string>{"long", "blink", "drawn"})) << "layers made in code stay on top";
}

TEST_F(TimelineTest, NewChildrenRunTheirFirstFrameBeforeTheParentsAction)
{
    Symbol& kid = recorded("kidSym", 3);
    kid.frameActions = {{1, "note"}};
    Symbol& parent = recorded("parentSym", 3);
    parent.stopped = true;
    parent.frameActions = {{2, "seeChild"}};
    Authoring::place(parent, "kid", "kidSym", 2, 3);
    Clip& c = start("parentSym");
    journal.lines.clear();
    c.stopAt(2);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"kid@1", "parent sees kid: 1"}));

    // The kid plays on with the clock, starting from its own frame 1.
    host(runtime).advanceFrames(1);
    EXPECT_EQ(c.child("kid")->currentFrame(), 2);
}

TEST_F(TimelineTest, AGoToInsideAnActionSkipsTheFramesBetween)
{
    Symbol& s = recorded("jumper", 8);
    s.params.set("to", "end");
    s.timeline.labels = {{"end", 6}};
    s.frameActions = {{2, "jump"}, {3, "note"}, {4, "note"}, {6, "note"}};
    Clip& c = start("jumper");
    journal.lines.clear();
    host(runtime).advanceFrames(1);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"@2", "@6", "after jump 6"}));
    EXPECT_EQ(c.currentFrame(), 6);
    EXPECT_FALSE(c.isPlaying());
}

TEST_F(TimelineTest, ARunawayGoToLoopIsCutShort)
{
    // Frame 1 sends the clip to frame 2, whose action sends it back: broken artwork that
    // must not hang or overflow the stack.
    Symbol& s = recorded("pingpong", 2);
    s.params.set("to", "b");
    s.timeline.labels = {{"a", 1}, {"b", 2}};
    s.frameActions = {{1, "jump"}, {2, "jumpBack"}};
    Clip& c = start("pingpong");
    EXPECT_FALSE(c.isPlaying());
    EXPECT_LT(journal.lines.size(), 200u);
}

TEST_F(TimelineTest, KeyframesTweenWhereTheAuthorAsks)
{
    art.symbol("dot", 1, test::box(0, 0, 10, 10));
    Symbol& s = art.symbol("slide", 11);
    ChildSpan& span = Authoring::place(s, "mover", "dot", 1, 11);
    span.keys[0].tween = true;
    Keyframe end;
    end.frame = 11;
    end.placement.x = 100;
    end.placement.alpha = 0;
    span.keys.push_back(end);
    Clip& c = start("slide");
    struct Case {
        int frame;
        double x;
        double alpha;
    };
    for (Case k : {Case{1, 0, 1}, Case{6, 50, 0.5}, Case{11, 100, 0}}) {
        c.stopAt(k.frame);
        EXPECT_DOUBLE_EQ(c.child("mover")->x(), k.x) << "frame " << k.frame;
        EXPECT_DOUBLE_EQ(c.child("mover")->alpha(), k.alpha) << "frame " << k.frame;
    }
}

// The window redraws only when the runtime's version moves: a timeline running over frames
// where nothing comes, goes or moves (the menu's music loop) must leave it alone, and every
// frame that changes the picture must move it.
TEST_F(TimelineTest, OnlyFramesThatChangeThePictureCountAsChanges)
{
    Symbol& s = art.symbol("loop", 8);
    s.stopped = true;
    restBlinkAndMove(s, 4, 6, 8);
    Clip& c = start("loop");
    struct Case {
        int frame;
        bool changes;
        const char* why;
    };
    for (Case k : {Case{2, false, "the same child resting"}, Case{3, false, "still resting"},
                   Case{4, true, "a child comes"}, Case{5, true, "it goes"}, Case{6, true, "a child comes to move"},
                   Case{7, true, "it moves"}, Case{8, true, "it moves on"}, Case{1, true, "the mover goes"},
                   Case{1, false, "the same frame again"}}) {
        uint64_t before = host(runtime).version();
        c.stopAt(k.frame);
        EXPECT_EQ(host(runtime).version() != before, k.changes) << "frame " << k.frame << ": " << k.why;
    }
}

// The window sleeps through the frames the runtime calls quiet, so a frame with anything to
// show, say or do must never be counted among them.
TEST_F(TimelineTest, QuietFramesEndBeforeAnythingHappens)
{
    Symbol& s = recorded("loop", 20);
    restBlinkAndMove(s, 6, 9, 12);
    s.frameActions = {{15, "note"}};
    s.timeline.sounds[18] = {"ding"};
    Clip& c = start("loop");
    struct Case {
        int frame;
        int limit;
        int quiet;
        const char* why;
    };
    for (Case k : {Case{1, 10, 4, "a child comes on 6"}, Case{2, 2, 2, "no further than asked"},
                   Case{6, 10, 0, "it goes on 7"}, Case{7, 10, 1, "the mover comes on 9"},
                   Case{9, 10, 0, "it moves on 10"}, Case{12, 10, 0, "it goes on 13"},
                   Case{13, 10, 1, "an action on 15"}, Case{15, 10, 2, "a sound on 18"},
                   Case{18, 10, 2, "the loop back to 1"}}) {
        c.playFrom(k.frame);
        EXPECT_EQ(runtime.quietFrames(k.limit), k.quiet) << "frame " << k.frame << ": " << k.why;
    }
    c.stop();
    EXPECT_EQ(runtime.quietFrames(10), 10) << "nothing plays";
}

TEST_F(TimelineTest, BoundsWidthAndOverlap)
{
    art.symbol("sq", 1, test::box(0, 0, 100, 50));
    Symbol& s = art.symbol("pair", 1);
    Authoring::place(s, "a", "sq", 1, 1, 10, 10);
    Authoring::place(s, "b", "sq", 1, 1, 300, 10);
    Clip& c = start("pair");
    Clip& a = *c.child("a");
    Clip& b = *c.child("b");
    EXPECT_EQ(a.bounds(), (Rect{10, 10, 100, 50}));
    EXPECT_FALSE(a.overlaps(b));

    a.setScale(2, 2);
    EXPECT_DOUBLE_EQ(a.width(), 200);
    a.setWidth(300);
    EXPECT_DOUBLE_EQ(a.width(), 300);
    EXPECT_DOUBLE_EQ(a.scaleX(), 3);
    EXPECT_TRUE(a.overlaps(b));

    a.setVisible(false); // hiding does not change the box
    EXPECT_TRUE(a.overlaps(b));

    c.setPosition(5, 7); // overlap is judged on the stage, whatever the parents do
    EXPECT_EQ(b.bounds(), (Rect{305, 17, 100, 50}));
    EXPECT_EQ(b.bounds(&c), (Rect{300, 10, 100, 50}));
    EXPECT_EQ(b.stageToLocal({305, 17}), (Point{0, 0}));
}

} // namespace
} // namespace koravi
