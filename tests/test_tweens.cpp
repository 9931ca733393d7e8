// SPDX-License-Identifier: GPL-3.0-or-later
// Tweens: the easing curves, movements and fades stepped by the runtime's clock, one
// tween taking over from another, the hiding fade's visible flag, and tweens of clips that go.
#include "platform/tweens.h"
#include "platform/internal/host.h"

#include "support.h"

#include <gtest/gtest.h>

namespace koravi {
namespace {

// Easing curves are checked as plain functions first; the remaining tests start tweens through the
// service of a fresh runtime and read the result from the clip itself. Except for zero-length
// tweens, values change only when a test advances the host's clock, by frames or by seconds, with
// 24 frames to the second. The runtime's animating flag serves as the sign that no tween is left.
TEST(Easing, CurvesAtChosenTimes)
{
    struct Case {
        const char* name;
        Easing easing;
        double at[5]; // t = 0, 0.25, 0.5, 0.75, 1
    };
    // The Out curves mirror a power of the time left: at t = 0.25, quadOut gives 1 - 0.75² =
    // 0.4375 and cubicOut 1 - 0.75³ = 0.578125.
    const Case cases[] = {
        {"linear", ease::linear, {0, 0.25, 0.5, 0.75, 1}},
        {"quadOut", ease::quadOut, {0, 0.4375, 0.75, 0.9375, 1}},
        {"cubicOut", ease::cubicOut, {0, 0.578125, 0.875, 0.984375, 1}},
        {"bounceOut", ease::bounceOut, {0, 0.47265625, 0.765625, 0.97265625, 1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.easing(i * 0.25), c.at[i], 1e-12) << c.name << " at " << i * 0.25;
    // The ends are exact, so a tween lands on its target.
    for (const Case& c : cases)
        EXPECT_EQ(c.easing(1), 1.0) << c.name;
    EXPECT_EQ(kDefaultEasing, ease::quadOut);
    // A bounce touches the ground between its hops.
    EXPECT_NEAR(ease::bounceOut(1 / 2.75), 1, 1e-12);
    EXPECT_NEAR(ease::bounceOut(2 / 2.75), 1, 1e-12);
}

class TweenTest : public ::testing::Test {
protected:
    Runtime runtime;
    // Initialised from the runtime, so it must stay declared after it.
    Tweens& tweens = runtime.service<Tweens>();

    // The root owns the clip, and the reference holds only until the clip is removed. The graphic
    // gives hit tests something to find: at the default position it covers (50, 50).
    Clip& add(double x = 0, double y = 0)
    {
        auto clip = host(runtime).makeClip("thing");
        clip->setGraphic(test::box(0, 0, 100, 100));
        clip->setPosition(x, y);
        return runtime.root().addChild(std::move(clip));
    }
};

TEST_F(TweenTest, MovesAlongItsEasingAndEndsExactlyOnTime)
{
    Clip& clip = add();
    host(runtime).advanceFrames(5); // a start between whole half-seconds
    tweens.move(clip, 100, 50, 0.5, ease::cubicOut);
    EXPECT_TRUE(runtime.animating());

    // Six of 12 frames make t = 0.5, where cubicOut is 1 - 0.5³ = 0.875, hence 87.5 of 100 and
    // 43.75 of 50.
    host(runtime).advanceFrames(6); // half-way
    EXPECT_DOUBLE_EQ(clip.x(), 87.5);
    EXPECT_DOUBLE_EQ(clip.y(), 43.75);
    // At 11 of 12 frames the curve stands at about 0.9994, so x is just short of 100 and the tween
    // must still be running.
    host(runtime).advanceFrames(5);
    EXPECT_LT(clip.x(), 100);
    EXPECT_TRUE(tweens.running(clip));
    host(runtime).advanceFrames(1); // 12 frames are 0.5 s
    EXPECT_EQ(clip.x(), 100);
    EXPECT_EQ(clip.y(), 50);
    EXPECT_FALSE(tweens.running(clip));
    EXPECT_FALSE(runtime.animating());
}

TEST_F(TweenTest, ZeroDurationJumps)
{
    Clip& clip = add(10, 10);
    // With no clock step in this test, both calls must apply their end values before they return,
    // the visible flag included.
    tweens.move(clip, 300, 200, 0);
    tweens.fade(clip, 0, 0, kDefaultEasing, Fade::Hiding);
    EXPECT_EQ(clip.x(), 300);
    EXPECT_EQ(clip.y(), 200);
    EXPECT_EQ(clip.alpha(), 0);
    EXPECT_FALSE(clip.visible());
    EXPECT_FALSE(runtime.animating());
}

TEST_F(TweenTest, NewTweenTakesOverFromWhereTheClipStands)
{
    Clip& clip = add();
    tweens.animate(clip, {100, 100, 0}, 1, ease::linear);
    host(runtime).advanceSeconds(0.5);
    ASSERT_DOUBLE_EQ(clip.x(), 50);

    // Only x is taken over; y and opacity go on as they were.
    tweens.animate(clip, {0, {}, {}}, 1, ease::linear);
    // x runs from 50 to 0 over its own new second, so a quarter of it gives 37.5; starting from
    // the old target would give 75. y and opacity are at 0.75 of their first second.
    host(runtime).advanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(clip.x(), 37.5);
    EXPECT_DOUBLE_EQ(clip.y(), 75);
    EXPECT_DOUBLE_EQ(clip.alpha(), 0.25);
    host(runtime).advanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(clip.x(), 25);
    EXPECT_EQ(clip.y(), 100);
    EXPECT_EQ(clip.alpha(), 0);
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(clip.x(), 0);
    EXPECT_FALSE(runtime.animating());
}

TEST_F(TweenTest, HidingFadeShowsFromTheFirstStepAndHidesAtZero)
{
    Clip& clip = add();
    clip.setAlpha(0);
    clip.setVisible(false);

    tweens.fade(clip, 1, 0.5, ease::linear, Fade::Hiding);
    EXPECT_FALSE(clip.visible()) << "nothing has stepped yet";
    host(runtime).advanceFrames(1);
    EXPECT_TRUE(clip.visible());
    EXPECT_GT(clip.alpha(), 0);
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(clip.alpha(), 1);

    tweens.fade(clip, 0, 0.5, ease::linear, Fade::Hiding);
    // One frame before the end the opacity is about 1/12, so the clip must still be shown and take
    // input.
    host(runtime).advanceFrames(11);
    EXPECT_TRUE(clip.visible()) << "still above 0";
    EXPECT_EQ(host(runtime).input().hitTest({50, 50}), &clip);
    host(runtime).advanceFrames(1);
    EXPECT_EQ(clip.alpha(), 0);
    EXPECT_FALSE(clip.visible());
    EXPECT_EQ(host(runtime).input().hitTest({50, 50}), nullptr) << "out of reach of input";
}

TEST_F(TweenTest, PlainFadeLeavesTheClipShownAndReachable)
{
    Clip& clip = add();
    tweens.fade(clip, 0, 0.5, ease::cubicOut);
    host(runtime).advanceSeconds(1);
    EXPECT_EQ(clip.alpha(), 0);
    EXPECT_TRUE(clip.visible());
    // Reachability follows the visible flag, not the opacity: a clip faded to 0 this way still
    // catches the pointer.
    EXPECT_EQ(host(runtime).input().hitTest({50, 50}), &clip);
}

TEST_F(TweenTest, TweenDiesWithItsClip)
{
    Clip& going = add();
    Clip& staying = add();
    tweens.move(going, 500, 0, 1);
    tweens.move(staying, 500, 0, 1);
    host(runtime).advanceSeconds(0.25);

    // The removed clip is handed over to the runtime, so going must not be used from here on. The
    // second clip's tween keeps the runtime animating and shows that dropping one tween leaves the
    // other intact.
    runtime.bury(runtime.root().removeChild(going));
    EXPECT_TRUE(runtime.animating());
    host(runtime).advanceSeconds(1); // would touch freed memory if the tween lived on
    EXPECT_EQ(staying.x(), 500);
    EXPECT_FALSE(runtime.animating());
}

} // namespace
} // namespace koravi
