// SPDX-License-Identifier: GPL-3.0-or-later
// Input rules: bindings, clicks, roll and pointer over/out, touch against mouse, controls
// that take no input, screen-wide handlers, masks, dragging, and changes to the tree made
// from inside handlers.
#include "support.h"
#include "platform/internal/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;

// Writes "control:event" for each handler call.
class Listener : public Logic {
public:
    // One function goes by two names here, so a test can bind by name and check that a binding is
    // told apart by its name and not only by its function.
    explicit Listener(Clip& clip) : Logic(clip)
    {
        for (const char* name : {"left_click", "right_click"})
            offerHandler(name, &Listener::hear);
    }
    std::vector<std::string> heard;

    // The same function is bound for each type, so the log keeps the order of calls across
    // controls and types.
    void listen(Clip& control, std::initializer_list<EventType> types)
    {
        for (EventType t : types)
            control.bind(t, this, &Listener::hear);
    }
    // A screen-wide handler gets no current control and is logged as "screen". Otherwise the name
    // is that of the control whose binding is running, which may be a parent of the part that was
    // hit.
    void hear(const PointerEvent& e)
    {
        heard.push_back((e.current ? e.current->name() : std::string("screen")) + ":" + std::string(eventName(e.type)));
    }
    // Kept apart from the log, so a handler that acts twice on one click shows as 2.
    void count() { ++clicks; }
    int clicks = 0;
};

// A scene: a panel at (100,100) 400×200 with two parts side by side, a round button at
// (700,100) 200×200, and a listener logic on the root.
class InputTest : public ::testing::Test {
protected:
    // The logic class must be registered and the symbols filled in before setRoot, which builds
    // the tree from them. On the stage the left part covers x 100 to 300 and the right part 300 to
    // 500, both y 100 to 300. The root's own box fills the stage, so a point beside the controls
    // hits the root and not nothing.
    void SetUp() override
    {
        runtime.logicClasses().add<Listener>("Listener");
        art.symbol("part", 1, test::box(0, 0, 200, 200));
        art.symbol("round", 1, test::disc(0, 0, 200, 200));
        Symbol& panel = art.symbol("panel", 1);
        Authoring::place(panel, "left", "part", 1, 1, 0, 0);
        Authoring::place(panel, "right", "part", 1, 1, 200, 0);
        Symbol& root = art.symbol("root", 1, test::box(0, 0, 1920, 1080));
        root.logicClass = "Listener";
        Authoring::place(root, "panel", "panel", 1, 1, 100, 100);
        Authoring::place(root, "button", "round", 1, 1, 700, 100);
        runtime.setRoot(art.library, "root");
        // The cast holds because the root symbol names "Listener" as its logic class.
        listener = static_cast<Listener*>(runtime.root().logic());
    }
    void send(Kind kind, double x, double y, int touch = 0) { host(runtime).handleInput({kind, {x, y}, touch}); }
    // No move comes first: the press itself has to find the control under the point.
    void clickAt(double x, double y)
    {
        send(Kind::PointerDown, x, y);
        send(Kind::PointerUp, x, y);
    }
    // The path must exist in the current tree, as the result of find is dereferenced at once.
    Clip& at(const char* path) { return *runtime.find(path); }

    Runtime runtime;
    Authoring art;
    // Borrowed from the root clip. A test that sets another root has to fetch the logic of that
    // root instead.
    Listener* listener = nullptr;
};

// The same scene again, one for each case of a table.
class FreshScene : public InputTest {
public:
    // The test framework runs SetUp only for tests it starts itself, so an instance made by hand
    // calls it here. TestBody is overridden because it is pure virtual in the base.
    FreshScene() { SetUp(); }
    void TestBody() override {}
    using InputTest::at;
    using InputTest::runtime;
    using InputTest::send;
};

// Type, target and function together identify a binding. The second bind adds nothing, so a single
// unbind is enough to silence the control.
TEST_F(InputTest, BindingTheSameHandlerTwiceActsOnce)
{
    Clip& button = at("button");
    button.bind(EventType::Click, listener, &Listener::count);
    button.bind(EventType::Click, listener, &Listener::count);
    EXPECT_EQ(button.bindings().count(EventType::Click), 1);
    clickAt(800, 200);
    EXPECT_EQ(listener->clicks, 1);
    button.unbind(EventType::Click, listener, &Listener::count);
    clickAt(800, 200);
    EXPECT_EQ(listener->clicks, 1);
}

// Both names lead to hear, so a binding keyed by function alone would let one name disturb the
// other. The right part is bound twice under one name and must still be heard once per click.
TEST_F(InputTest, NamesSharingAHandlerEachHearTheirOwnControl)
{
    listener->bindHandler(at("panel/left"), EventType::Click, "left_click");
    listener->bindHandler(at("panel/right"), EventType::Click, "right_click");
    listener->bindHandler(at("panel/right"), EventType::Click, "right_click");
    ::testing::internal::CaptureStderr();
    // Listener offers no handler of this name. The bind connects nothing and writes one line to
    // stderr; repeating it writes no second line.
    listener->bindHandler(at("button"), EventType::Click, "button_clik");
    listener->bindHandler(at("button"), EventType::Click, "button_clik");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("'button_clik'"), std::string::npos) << err;
    clickAt(350, 150);
    clickAt(150, 150);
    // Adds nothing to the log, as the misspelt name left the button without a handler.
    clickAt(800, 200);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"right:click", "left:click"}));
    listener->unbindHandler(at("panel/left"), EventType::Click, "left_click");
    clickAt(150, 150);
    clickAt(350, 150);
    EXPECT_EQ(listener->heard.back(), "right:click") << "only the left one is gone";
    // Right and left from the first round, then right alone from the second.
    EXPECT_EQ(listener->heard.size(), 3u);
}

// The release goes to whatever lies under the pointer when it lifts, and a click follows only if
// that is the control that was pressed.
TEST_F(InputTest, AClickNeedsPressAndReleaseOnTheSameControl)
{
    listener->listen(at("panel"), {EventType::Press, EventType::Release, EventType::Click});
    listener->listen(at("button"), {EventType::Press, EventType::Release, EventType::Click});
    struct Case {
        Point press, release;
        std::vector<std::string> heard;
    };
    // Presses on a part climb to the panel, which has the handlers. From (150,150) to (800,200)
    // the panel hears the press and the button the release, but neither a click. A release at
    // (20,20) lands on the root, where nothing is bound, so only the press is logged.
    std::vector<Case> cases = {
        {{150, 150}, {150, 150}, {"panel:press", "panel:release", "panel:click"}},
        // Across two parts of one control it is still a click on the control.
        {{150, 150}, {450, 150}, {"panel:press", "panel:release", "panel:click"}},
        {{150, 150}, {800, 200}, {"panel:press", "button:release"}},
        {{800, 200}, {20, 20}, {"button:press"}},
    };
    for (auto& c : cases) {
        listener->heard.clear();
        send(Kind::PointerDown, c.press.x, c.press.y);
        send(Kind::PointerUp, c.release.x, c.release.y);
        EXPECT_EQ(listener->heard, c.heard) << c.press.x << "," << c.press.y << " -> " << c.release.x;
    }
}

// The bindings sit on the panel, but the pointer events start at its parts and climb. Crossing
// from one part to the other therefore gives an out and an over while the panel itself is never
// left.
TEST_F(InputTest, RollEventsFollowTheControlPointerEventsFollowItsParts)
{
    listener->listen(at("panel"), {EventType::RollOver, EventType::RollOut, EventType::PointerOver,
                                   EventType::PointerOut});
    // Puts the pointer outside first, so the next move is a true entry.
    send(Kind::PointerMove, 20, 20);
    send(Kind::PointerMove, 150, 150); // onto the left part
    send(Kind::PointerMove, 160, 150); // within it: nothing
    send(Kind::PointerMove, 450, 150); // onto the right part
    send(Kind::PointerMove, 1000, 600); // off the panel
    // The order is part of the rule: entering gives roll-over before pointer-over, and leaving
    // gives them in reverse, pointer-out before roll-out.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{
                                   "panel:roll-over", "panel:pointer-over",                  // in
                                   "panel:pointer-out", "panel:pointer-over",                // across parts
                                   "panel:pointer-out", "panel:roll-out",                    // out
                               }));
}

TEST_F(InputTest, HitTestingFollowsThePaintedShape)
{
    // The disc has its centre at (800,200) and a radius of 100. The point (705,105), tested next,
    // is 95 off on both axes, about 134 from the centre, so it is inside the box but outside the
    // disc.
    EXPECT_EQ(host(runtime).input().hitTest({800, 200}), &at("button"));
    // The corner of the round button's box is empty: the press reaches what lies below.
    EXPECT_EQ(host(runtime).input().hitTest({705, 105}), &runtime.root());
}

TEST_F(InputTest, TouchEventsComeFromTouchesInTouchModeOnly)
{
    listener->listen(at("button"), {EventType::TouchBegin, EventType::TouchEnd, EventType::Click});
    // A mouse makes no touch events.
    clickAt(800, 200);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"button:click"}));

    // Before touch mode a touch point is reported as pointer events only.
    listener->heard.clear();
    send(Kind::TouchDown, 800, 200, 7);
    send(Kind::TouchUp, 800, 200, 7);
    // There is no click either: clicks are made from PointerDown and PointerUp, and this pair
    // sends neither.
    EXPECT_TRUE(listener->heard.empty());

    runtime.setTouchMode(true);
    // A finger arrives as a touch and a pointer event together. It lifts at (20,20), so the button
    // gets no touch-end, and as press and release differ it gets no click.
    send(Kind::TouchDown, 800, 200, 7);
    send(Kind::PointerDown, 800, 200);
    send(Kind::TouchUp, 20, 20, 7); // the touch ends elsewhere
    send(Kind::PointerUp, 20, 20);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"button:touch-begin"}));
}

// Normally a touch ends on what lies under the finger when it lifts. If it began on a control that
// holds touches, or on a part inside one, the end goes to that control instead.
TEST_F(InputTest, ATouchBegunOnWhatHoldsTouchesEndsThereWhereverItLifts)
{
    runtime.setTouchMode(true);
    at("panel").setHoldsTouch(true);
    listener->listen(at("panel"), {EventType::TouchEnd});
    listener->listen(at("button"), {EventType::TouchEnd});
    struct Case {
        const char* what;
        Point begin, end;
        std::vector<std::string> heard;
    };
    // The second case begins on the right part, so the holder has to be found among the parents of
    // what was hit. The last two begin on the root, which holds nothing, so the place of lifting
    // decides.
    const Case cases[] = {
        {"from the holder onto the button", {150, 150}, {800, 200}, {"panel:touch-end", "screen:touch-end"}},
        {"from a part of the holder onto nothing", {450, 150}, {20, 20}, {"panel:touch-end", "screen:touch-end"}},
        {"from elsewhere onto the button", {20, 20}, {800, 200}, {"button:touch-end", "screen:touch-end"}},
        {"from elsewhere onto the holder", {20, 20}, {150, 150}, {"panel:touch-end", "screen:touch-end"}},
    };
    // The screen hears each end too, after the control has.
    runtime.screen().bind(EventType::TouchEnd, listener, &Listener::hear);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener->heard.clear();
        // Every case uses touch 3 again, so a beginning left over from the case before would send
        // the end to the wrong control.
        send(Kind::TouchDown, c.begin.x, c.begin.y, 3);
        send(Kind::TouchUp, c.end.x, c.end.y, 3);
        EXPECT_EQ(listener->heard, c.heard);
    }

    // Each finger keeps its own beginning: a second finger put down on the button while the
    // first holds the panel still touches the button.
    listener->heard.clear();
    send(Kind::TouchDown, 150, 150, 1);
    send(Kind::TouchDown, 800, 200, 2);
    send(Kind::TouchUp, 800, 200, 2);
    // Finger 1 lifts over the button as finger 2 did, yet its end goes to the panel where it
    // began.
    send(Kind::TouchUp, 800, 200, 1);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"button:touch-end", "screen:touch-end", "panel:touch-end",
                                                         "screen:touch-end"}));
}

// The panel has no shape of its own and is hit only through its parts. Once the left part is out
// of play, the press at (150,150) falls to the root and the panel hears nothing either.
TEST_F(InputTest, HiddenAndInputOffControlsLetPressesThrough)
{
    listener->listen(at("panel/left"), {EventType::Press});
    listener->listen(at("panel"), {EventType::Press});
    struct Case {
        std::function<void(Clip&)> change;
        std::vector<std::string> heard;
    };
    // The first case is the plain order: the part hears the press before its parent. Switching
    // input off on the panel also covers the parts inside it, so the left part falls silent with
    // it.
    std::vector<Case> cases = {
        {[](Clip&) {}, {"left:press", "panel:press"}},
        {[](Clip& p) { p.child("left")->setVisible(false); }, {}},
        {[](Clip& p) { p.child("left")->setPointerInput(false); }, {}},
        {[](Clip& p) { p.setPointerInput(false); }, {}},
        {[](Clip& p) { p.child("left")->setAlpha(0); }, {"left:press", "panel:press"}}, // transparent still hits
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Clip& panel = at("panel");
        // Undoes whatever the previous case changed, since all cases share one scene.
        panel.setPointerInput(true);
        panel.child("left")->setVisible(true);
        panel.child("left")->setPointerInput(true);
        panel.child("left")->setAlpha(1);
        cases[i].change(panel);
        listener->heard.clear();
        clickAt(150, 150);
        EXPECT_EQ(listener->heard, cases[i].heard) << "case " << i;
    }
}

TEST_F(InputTest, ScreenWideHandlersHearEverythingUntilTheirOwnerGoes)
{
    runtime.screen().bind(EventType::Press, listener, &Listener::hear);
    runtime.screen().bind(EventType::Release, listener, &Listener::hear);
    clickAt(150, 150);
    clickAt(1800, 1000);
    // Two clicks with a press and a release each, wherever on the stage they land.
    EXPECT_EQ(listener->heard.size(), 4u);

    // A handler of a clip that leaves the tree is dropped with it.
    runtime.logicClasses().add<Listener>("Listener");
    Symbol& other = art.symbol("other", 1);
    other.logicClass = "Listener";
    // The new clip has no shape and can't be hit itself, which doesn't matter for a handler bound
    // to the screen.
    runtime.root().addChild(host(runtime).instantiate(art.library, "other", "other"));
    auto* second = static_cast<Listener*>(at("other").logic());
    runtime.screen().bind(EventType::Press, second, &Listener::hear);
    clickAt(10, 10);
    EXPECT_EQ(second->heard.size(), 1u);
    // The clip is taken out of the tree and handed over, then destroyed by collect. From here on
    // the pointer to its logic is dangling and must not be used.
    runtime.bury(runtime.root().removeChild(at("other")));
    host(runtime).collect();
    clickAt(10, 10); // would reach freed memory if the binding stayed
    // Four from the first two clicks and two from each click at (10,10), with or without the
    // second listener.
    EXPECT_EQ(listener->heard.size(), 8u);
}

// The mask covers x 0 to 250, so of the panel only the strip from 100 to 250 remains. The mask is
// added last and lies above the panel, yet points inside it reach what is below.
TEST_F(InputTest, AMaskLimitsWhatShowsAndWhatIsHit)
{
    auto maskClip = host(runtime).makeClip("window");
    maskClip->setGraphic(test::box(0, 0, 250, 1080));
    // The tree takes ownership, and the reference stays good while the clip is in it. The panel is
    // only given a pointer to the mask.
    Clip& mask = runtime.root().addChild(std::move(maskClip));
    Clip& panel = at("panel");
    panel.setMask(&mask);
    EXPECT_TRUE(mask.isMask());
    EXPECT_EQ(host(runtime).input().hitTest({150, 150}), panel.child("left"));
    EXPECT_EQ(host(runtime).input().hitTest({450, 150}), &runtime.root()) << "outside the mask the panel is not there";
    EXPECT_EQ(host(runtime).input().hitTest({100, 900}), &runtime.root()) << "the mask itself takes no input";
    panel.setMask(nullptr);
    EXPECT_FALSE(mask.isMask());
    EXPECT_EQ(host(runtime).input().hitTest({450, 150}), panel.child("right"));
}

// What is hit is worked out again after every change to the stage, whatever the change and
// wherever the pointer is: each case starts from a test at the same point before it.
TEST_F(InputTest, TheHitFollowsEveryChangeOfTheStageUnderAStillPointer)
{
    struct Case {
        const char* what;
        std::function<void(FreshScene&)> change;
        Point at;
        const char* hit; ///< a path, "" for the root, nullptr for nothing
    };
    // The rectangle is in the coordinates of the parent, so a box inside a part moves with that
    // part.
    auto addBox = [](FreshScene& t, const char* name, Rect r, Clip& parent) -> Clip& {
        auto c = host(t.runtime).makeClip(name);
        c->setGraphic(test::box(r.x, r.y, r.w, r.h));
        return parent.addChild(std::move(c));
    };
    // Scaled by half, the panel ends at x 300, so 350 misses it. Turned by 90 degrees about
    // (100,100), the left part covers x -100 to 100 and y 100 to 300, which takes in (50,150). The
    // right part starts at x 300, so a box of 50 inside it covers (310,110). Once the root loses
    // its shape, nothing is left at (1800,1000).
    std::vector<Case> cases = {
        {"a control moves under the pointer", [](FreshScene& t) { t.at("button").setPosition(50, 50); },
         {150, 150}, "button"},
        {"a control moves away", [](FreshScene& t) { t.at("panel").setPosition(600, 600); }, {150, 150}, ""},
        {"a parent is scaled", [](FreshScene& t) { t.at("panel").setScale(0.5, 0.5); }, {350, 150}, ""},
        {"a parent turns", [](FreshScene& t) { t.at("panel").setRotation(90); }, {50, 150}, "panel/left"},
        {"a clip appears on top", [&](FreshScene& t) { addBox(t, "top", {140, 140, 20, 20}, t.runtime.root()); },
         {150, 150}, "top"},
        {"a part appears inside", [&](FreshScene& t) { addBox(t, "extra", {0, 0, 50, 50}, t.at("panel/right")); },
         {310, 110}, "panel/right/extra"},
        {"a part leaves",
         [](FreshScene& t) {
             Clip& left = t.at("panel/left");
             // The clip hit by the first test is really destroyed here, so a remembered result
             // would point at something gone.
             t.runtime.bury(left.parent()->removeChild(left));
             host(t.runtime).collect();
         },
         {150, 150}, ""},
        {"a shape changes", [](FreshScene& t) { t.at("panel/left").setGraphic(test::box(0, 0, 10, 10)); },
         {150, 150}, ""},
        {"the root's own shape goes", [](FreshScene& t) { t.runtime.root().setGraphic(nullptr); }, {1800, 1000},
         nullptr},
        {"a mask comes over a part",
         [&](FreshScene& t) { t.at("panel").setMask(&addBox(t, "window", {0, 0, 250, 1080}, t.runtime.root())); },
         {450, 150}, ""},
        {"the mask moves off what it showed",
         [&](FreshScene& t) {
             t.at("panel").setMask(&addBox(t, "window", {0, 0, 250, 1080}, t.runtime.root()));
             // Tests once with the mask in place, so that the move is the only change since the
             // last answer. At x 1000 the mask no longer covers the point, and the panel is not
             // hit there.
             host(t.runtime).input().hitTest({150, 150});
             t.at("window").setPosition(1000, 0);
         },
         {150, 150}, ""},
        {"a part of the mask grows",
         [&](FreshScene& t) {
             Clip& mask = addBox(t, "window", {0, 0, 250, 1080}, t.runtime.root());
             addBox(t, "pane", {0, 0, 10, 10}, mask);
             t.at("panel").setMask(&mask);
             // With the window ending at x 250 this test finds the root. The pane then grows to
             // 1000 wide, and the mask has to count the shapes of its children to let (450,150)
             // through.
             host(t.runtime).input().hitTest({450, 150});
             t.at("window/pane").setGraphic(test::box(0, 0, 1000, 1000));
         },
         {450, 150}, "panel/right"},
        {"the mask goes", [&](FreshScene& t) {
             t.at("panel").setMask(&addBox(t, "window", {0, 0, 250, 1080}, t.runtime.root()));
             // Answers under the mask first, so lifting the mask must bring back the part that was
             // shut out.
             host(t.runtime).input().hitTest({450, 150});
             t.at("panel").setMask(nullptr);
         },
         {450, 150}, "panel/right"},
        {"a control is hidden", [](FreshScene& t) { t.at("button").setVisible(false); }, {800, 200}, ""},
        {"a control stops taking input", [](FreshScene& t) { t.at("panel").setPointerInput(false); }, {150, 150}, ""},
    };
    for (const Case& c : cases) {
        // A new scene per case keeps one change from leaking into the next.
        FreshScene t;
        Input& input = host(t.runtime).input();
        // The answer is thrown away; the call is there so that a result for this very point exists
        // before the change.
        input.hitTest(c.at);
        c.change(t);
        Clip* expected = !c.hit ? nullptr : *c.hit ? t.runtime.find(c.hit) : &t.runtime.root();
        // Without this check a mistyped path would give null and could pass for "nothing is hit".
        ASSERT_TRUE(!c.hit || expected) << c.what;
        EXPECT_EQ(input.hitTest(c.at), expected) << c.what;
        // The pointer that stood there sees the change as a move would.
        t.send(Kind::PointerMove, c.at.x, c.at.y);
        // A tiny second step, so the pointer also moves within what it has just found.
        t.send(Kind::PointerMove, c.at.x + 0.25, c.at.y);
        EXPECT_EQ(input.hitTest(c.at), expected) << c.what << ", after moves";
    }
}

// At half scale 10, 20 on the stage is 20, 40 in the panel. Moved to (160,270), the pointer is at
// (320,540) in the root's coordinates; less the grab offset the panel lands at (300,500).
TEST_F(InputTest, ADraggedClipKeepsItsGrabOffset)
{
    Clip& panel = at("panel");
    runtime.root().setScale(0.5, 0.5); // the parent's coordinates differ from the stage's
    send(Kind::PointerDown, 60, 70);   // panel at stage (50, 50): grabbed 10, 20 in
    // Must follow the press, whose position fixes the offset.
    panel.beginDrag();
    send(Kind::PointerMove, 160, 270);
    EXPECT_DOUBLE_EQ(panel.x(), 300);
    EXPECT_DOUBLE_EQ(panel.y(), 500);
    EXPECT_DOUBLE_EQ(panel.pointer().x, 20);
    EXPECT_DOUBLE_EQ(panel.pointer().y, 40);
    panel.endDrag();
    // After endDrag a move no longer carries the panel along.
    send(Kind::PointerMove, 500, 500);
    EXPECT_DOUBLE_EQ(panel.x(), 300);
}

TEST_F(InputTest, TheHandCursorShowsOverControlsThatAskForIt)
{
    at("button").setHandCursor(true);
    send(Kind::PointerMove, 800, 200);
    EXPECT_EQ(runtime.cursor(), Cursor::Hand);
    send(Kind::PointerMove, 150, 150);
    EXPECT_EQ(runtime.cursor(), Cursor::Arrow);
    // A control that appears under a resting pointer changes the cursor at the next frame.
    at("panel").setHandCursor(true);
    // No input is sent, so the frame itself has to look again at what is under the pointer. That
    // is the left part; the hand comes from its parent, the panel.
    host(runtime).advanceFrames(1);
    EXPECT_EQ(runtime.cursor(), Cursor::Hand);
}

// A handler that sends its screen to a frame without its own control: the control is
// discarded while its handler runs, which must be safe.
class Pager : public Logic {
public:
    explicit Pager(Clip& clip) : Logic(clip) { offerAction("arm", &Pager::arm); }
    // Runs as the action of frame 1. Stopping holds the clip there, so the control stays until a
    // click sends it on.
    void arm()
    {
        clip().stop();
        go->bind(EventType::Click, this, &Pager::go_click);
        go->bind(EventType::Release, this, &Pager::go_release);
    }
    void go_click()
    {
        // The control exists on frame 1 only, so this call removes it while its click is still
        // being handled. The counter after it is still valid, because the logic belongs to the
        // parent clip and not to the control.
        clip().stopAt(2);
        ++clicks;
        go->setX(5); // gone now: lands on a stand-in, reported once
    }
    void go_release() { ++releases; }
    // Looks the child up by name, which is why it can still be used after the child has gone.
    ChildRef go{this, "go"};
    int clicks = 0;
    int releases = 0;
};

TEST_F(InputTest, AHandlerMayRemoveItsOwnControl)
{
    runtime.logicClasses().add<Pager>("Pager");
    Symbol& pager = art.symbol("pager", 2);
    pager.logicClass = "Pager";
    pager.frameActions = {{1, "arm"}};
    Authoring::place(pager, "go", "part", 1, 1);
    // Replaces the scene from SetUp, so the listener of the old root is not used in this test.
    runtime.setRoot(art.library, "pager");
    auto* logic = static_cast<Pager*>(runtime.root().logic());
    clickAt(50, 50);
    EXPECT_EQ(logic->clicks, 1);
    // The release comes before the click and is counted while the control still exists.
    EXPECT_EQ(logic->releases, 1);
    EXPECT_EQ(runtime.root().child("go"), nullptr);
    EXPECT_EQ(runtime.root().currentFrame(), 2);
    // Frame 2 has nothing at this point, so the count stays at 1.
    clickAt(50, 50);
    EXPECT_EQ(logic->clicks, 1);
}

// The symbol has no logic class: the button flag and the frame labels alone give it the hand
// cursor, stop it from playing and choose its frame.
TEST_F(InputTest, APlainButtonShowsItsLooksByItself)
{
    Symbol& plain = art.symbol("plain", 3, test::box(0, 0, 100, 100));
    plain.button = true;
    plain.timeline.labels = {{"up", 1}, {"over", 2}, {"down", 3}};
    runtime.root().addChild(host(runtime).instantiate(art.library, "plain", "plain")).setPosition(1200, 600);
    Clip& b = at("plain");
    EXPECT_TRUE(b.handCursor());
    EXPECT_FALSE(b.isPlaying());
    struct Step {
        Kind kind;
        Point at;
        int frame;
    };
    // One pointer runs through all the steps, so their order matters. Held down and moved off, the
    // button shows "up"; brought back with the press still held it shows "down" again, not "over".
    // Only the release returns it to "over".
    for (Step s : {Step{Kind::PointerMove, {1250, 650}, 2}, Step{Kind::PointerDown, {1250, 650}, 3},
                   Step{Kind::PointerMove, {20, 20}, 1}, Step{Kind::PointerMove, {1250, 650}, 3},
                   Step{Kind::PointerUp, {1250, 650}, 2}, Step{Kind::PointerMove, {20, 20}, 1}}) {
        send(s.kind, s.at.x, s.at.y);
        EXPECT_EQ(b.currentFrame(), s.frame) << s.at.x << "," << s.at.y;
    }
}

} // namespace
} // namespace koravi
