// SPDX-License-Identifier: GPL-3.0-or-later
// Info panels and paged text panels, on small scenes built in code.
#include "support.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/sound.h"
#include "widgets/info_panel.h"
#include "widgets/paged_text_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;

// Drives info panels and paged text panels with clicks and stepped time, then reads back their
// position, alpha, frame, label and buttons. SetUp fills a library with small symbols tied by name
// to the logic classes InfoPanel and PagedTextPanel, and add puts an instance of one on the stage.
// A test then clicks, advances the runtime and checks. Where a check follows a click with no
// advance between them, it tests what the click did at once, not what an animation reached later.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any instance is made, because the symbols below name their logic class as
        // text.
        registerLessonClasses(runtime.logicClasses());
        Symbol& button = art.symbol("button", 30, test::box(0, 0, 100, 100));
        // A stopped button rests on the frame a label jump leaves it on, so the hover test can
        // expect exactly frame 2 or 10.
        button.stopped = true;
        button.timeline.labels = {{"nxtOver", 2}, {"nxtOut", 10}, {"btn_Over", 2}, {"btn_Out", 10},
                                  {"cross_in", 2}, {"cross_out", 10}};
        // Every paged panel instance: seven pages with their lead-ins, labelled as the lesson's are.
        for (const char* name : {"Text_movcopy2_45", "Text_movcopy3_70", "Text_movcopy2_69", "Text_movcopy2_29"}) {
            Symbol& paged = art.symbol(name, 104, test::box(0, 0, 600, 400));
            paged.logicClass = "PagedTextPanel";
            paged.timeline.labels = {{"s1", 1}, {"s2", 10}, {"s3", 20}, {"s4", 29}, {"s5", 40}, {"s6", 51}, {"s7", 61}};
            // The range 1 to 104 keeps the three buttons present through the whole timeline,
            // whichever page the panel is on.
            Authoring::place(paged, "pre_btn", "button", 1, 104, 20, 280);
            Authoring::place(paged, "nxt_btn", "button", 1, 104, 480, 280);
            Authoring::place(paged, "cross_btn", "button", 1, 104, 480, 20);
        }
        Symbol& plain = art.symbol("plainPanel", 1, test::box(0, 0, 600, 400));
        Authoring::place(plain, "cross_btn", "button", 1, 1, 480, 20);
        struct Instance {
            const char* symbol;
            const char* button;
            const char* panel;
            double x, y; ///< where the panel stands closed
        };
        // The plain panel is enough for testing movement; mnj_44 alone holds a paged one, which
        // the rewind test needs.
        for (Instance i : {Instance{"ALO_movaa_54", "LO_movBtn", "plainPanel", 0, 0},
                           Instance{"LO_mov_36", "LO_movBtn", "plainPanel", 0, 47.05},
                           Instance{"mnj_44", "TG_movBtn", "Text_movcopy2_45", 30, 23},
                           Instance{"TG_mov_2", "TG_movBtn", "plainPanel", 0, 47.05},
                           Instance{"TG_movcopy_60", "TG_movBtn", "plainPanel", 0, 47.05}}) {
            Symbol& info = art.symbol(i.symbol, 1);
            info.logicClass = "InfoPanel";
            Authoring::place(info, "Text_mov", i.panel, 1, 1, i.x, i.y);
            // At y 600 the button stays clear of the panel: the lowest closed panel starts at
            // 47.05 and is 400 high, so it ends at 447.05.
            Authoring::place(info, i.button, "button", 1, 1, 0, 600);
        }
        // Gives the root an area of its own to be hit, so a hit test that passes through a hidden
        // panel ends at the root.
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
    }

    // The clip belongs to the root, and the reference is good until a test removes and buries it.
    // Every instance gets the name "w", so tests hold on to the reference and do not look it up by
    // name.
    Clip& add(const char* symbol, double x = 400, double y = 300)
    {
        Clip& c = runtime.root().addChild(host(runtime).instantiate(art.library, symbol, "w"));
        c.setPosition(x, y);
        return c;
    }
    void click(Clip& c) { test::click(runtime, c); }
    void soundOn() { test::playSound(runtime, runtime.root()); }
    size_t sounds() { return runtime.service<Sound>().playing().size(); }

    Runtime runtime;
    Authoring art;
};

TEST_F(WidgetTest, TheFadingPanelHidesAtStartAndFadesInOnOpen)
{
    Clip& info = add("ALO_movaa_54");
    Clip& panel = *info.child("Text_mov");
    host(runtime).advanceSeconds(0.2);
    EXPECT_EQ(panel.alpha(), 0);
    EXPECT_FALSE(panel.visible()) << "hidden once faded out, so its close button takes no input";
    // The close button's centre is at (930, 370): 400 + 480 + 50 across and 300 + 20 + 50 down.
    // With the panel hidden, that point must fall through to the root.
    EXPECT_EQ(host(runtime).input().hitTest(panel.child("cross_btn")->bounds().centre()), &runtime.root());

    click(*info.child("LO_movBtn"));
    // One frame is enough for the panel to become visible; the full second after it lets the fade
    // finish.
    host(runtime).advanceFrames(1);
    EXPECT_TRUE(panel.visible());
    host(runtime).advanceSeconds(1);
    EXPECT_EQ(panel.alpha(), 1);
    soundOn();
    click(*panel.child("cross_btn"));
    host(runtime).advanceSeconds(1);
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(sounds(), 1u) << "this panel leaves sounds playing";
}

TEST_F(WidgetTest, SlidingPanelsOpenCloseAndTurnBackFromWhereTheyAre)
{
    // What each panel must do, written out here rather than read from the panel's own table.
    struct Case {
        const char* symbol;
        const char* openButton;
        double openX, openY, closeX, closeY;
        bool crossOnlyWhenOpen;
        bool silenceOnClose;
    };
    // Each openY is smaller than its closeY, so opening slides the panel up. LO_mov_36, for one,
    // travels from 47.05 to -112.
    for (const Case& k : {Case{"LO_mov_36", "LO_movBtn", 0, -112, 0, 47.05, false, true},
                          Case{"mnj_44", "TG_movBtn", 30, -373, 30, 23, true, true},
                          Case{"TG_mov_2", "TG_movBtn", 0, -147, 0, 47.05, false, false},
                          Case{"TG_movcopy_60", "TG_movBtn", 0, -321.95, 0, 47.05, false, false}}) {
        SCOPED_TRACE(k.symbol);
        Clip& info = add(k.symbol);
        Clip& panel = *info.child("Text_mov");
        Clip& openBtn = *info.child(k.openButton);
        Clip& cross = *panel.child("cross_btn");
        EXPECT_EQ(cross.visible(), !k.crossOnlyWhenOpen);

        click(openBtn);
        EXPECT_TRUE(cross.visible()) << "shown as soon as opening starts";
        host(runtime).advanceSeconds(0.5);
        // Taken in mid-slide. A close that jumped to the open position first would put the panel
        // above this height, and the check a quarter second later would catch it.
        double halfway = panel.y();
        click(cross); // back from where it is
        host(runtime).advanceSeconds(0.25);
        EXPECT_GT(panel.y(), halfway);
        host(runtime).advanceSeconds(1);
        EXPECT_DOUBLE_EQ(panel.y(), k.closeY);

        click(openBtn);
        host(runtime).advanceSeconds(1.2);
        click(openBtn); // an open panel stays where it is
        host(runtime).advanceSeconds(0.5);
        EXPECT_DOUBLE_EQ(panel.x(), k.openX);
        EXPECT_DOUBLE_EQ(panel.y(), k.openY);

        soundOn();
        click(cross);
        // Checked with no time advanced, so the silence must come with the click and not at the
        // end of the slide.
        EXPECT_EQ(sounds(), k.silenceOnClose ? 0u : 1u);
        EXPECT_EQ(cross.visible(), !k.crossOnlyWhenOpen);
        // Two of the cases leave their sound playing, and it would be counted again in the next
        // case.
        runtime.service<Sound>().stopAll();
        runtime.bury(runtime.root().removeChild(info));
        host(runtime).collect();
    }
}

TEST_F(WidgetTest, ClosingRewindsAPagedPanelInside)
{
    Clip& info = add("mnj_44");
    Clip& panel = *info.child("Text_mov");
    click(*info.child("TG_movBtn"));
    host(runtime).advanceSeconds(1);
    click(*panel.child("nxt_btn"));
    host(runtime).advanceSeconds(1);
    EXPECT_EQ(panel.currentLabel(), "s2");
    click(*panel.child("cross_btn"));
    // The panel is back on frame 1 as soon as the click is handled, while the slide that closes it
    // has yet to run.
    EXPECT_EQ(panel.currentFrame(), 1);
    EXPECT_FALSE(panel.child("pre_btn")->visible());
}

TEST_F(WidgetTest, PagedPanelsStopAtTheirLastReachablePage)
{
    struct Case {
        const char* symbol;
        int lastPage;
    };
    // All four symbols have seven labelled pages, so the limits of 5, 3 and 2 come from the
    // panel's logic and not from its timeline.
    for (Case c : {Case{"Text_movcopy2_45", 5}, Case{"Text_movcopy3_70", 3}, Case{"Text_movcopy2_69", 2},
                   Case{"Text_movcopy2_29", 2}}) {
        SCOPED_TRACE(c.symbol);
        Clip& panel = add(c.symbol);
        Clip& next = *panel.child("nxt_btn");
        Clip& pre = *panel.child("pre_btn");
        EXPECT_TRUE(next.visible());
        EXPECT_FALSE(pre.visible()) << "at start only the next button shows";
        for (int page = 2; page <= c.lastPage; ++page) {
            click(next);
            host(runtime).advanceSeconds(2); // the lead-in plays and rests on the page's last frame
            // Each page rests on the frame before the next label, the last on the timeline's end.
            constexpr int kRest[] = {9, 19, 28, 39, 50, 60, 104};
            // Page 2 starts at frame 10 and rests on 19, since page 3 starts at 20. The loop
            // begins at page 2, so the first entry, 9, is not used.
            EXPECT_EQ(panel.currentFrame(), kRest[page - 1]);
            EXPECT_TRUE(pre.visible());
        }
        EXPECT_FALSE(next.visible()) << "the last page offers no next";
        // Aims at the place of the hidden button; the label must stay on the last page.
        click(next);
        EXPECT_EQ(panel.currentLabel(), "s" + std::to_string(c.lastPage));
        for (int page = c.lastPage - 1; page >= 1; --page) {
            click(pre);
            host(runtime).advanceSeconds(2);
            EXPECT_EQ(panel.currentLabel(), "s" + std::to_string(page));
        }
        EXPECT_EQ(panel.currentFrame(), 1) << "page 1 shows at once, with no lead-in";
        EXPECT_FALSE(pre.visible());
        runtime.bury(runtime.root().removeChild(panel));
        host(runtime).collect();
    }
}

TEST_F(WidgetTest, APagedPanelEndsAtItsFirstMissingLabelAndSaysSoOnce)
{
    // Works on a copy and adds it back under the same name, so the panels made below get the
    // shortened label list.
    Symbol cut = *art.library->find("Text_movcopy2_45");
    for (const char* label : {"s4", "s5", "s6", "s7"})
        cut.timeline.labels.erase(label);
    art.library->add(std::move(cut));
    ::testing::internal::CaptureStderr();
    Clip& panel = add("Text_movcopy2_45");
    add("Text_movcopy2_45", 400, 750); // a second one, clear of the first
    std::string err = ::testing::internal::GetCapturedStderr();
    // Both panels lack the same label, yet one line in total is expected: the warning is not
    // repeated for the second instance.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // This symbol normally reaches page 5; the missing s4 lowers the limit to 3.
    EXPECT_NE(err.find("no frame labelled 's4'; it shows pages 1 to 3"), std::string::npos) << err;
    Clip& next = *panel.child("nxt_btn");
    for (int page = 2; page <= 3; ++page) {
        click(next);
        // Page 3 has no following label to stop at, so it plays from frame 20 to 104, far longer
        // than the usual 20 to 28.
        host(runtime).advanceSeconds(5);
    }
    EXPECT_EQ(panel.currentFrame(), 104) << "the last page runs to the timeline's end";
    EXPECT_FALSE(next.visible()) << "no page follows";
    click(next);
    EXPECT_EQ(panel.currentLabel(), "s3");
}

TEST_F(WidgetTest, AClickDuringALeadInActsFromTheNewPage)
{
    Clip& panel = add("Text_movcopy2_45");
    click(*panel.child("nxt_btn"));
    // Two frames after the click, page 2 is still short of its rest frame 19. The second click
    // must count from page 2 and reach s3.
    host(runtime).advanceFrames(2);
    click(*panel.child("nxt_btn"));
    host(runtime).advanceSeconds(2);
    EXPECT_EQ(panel.currentLabel(), "s3");
    // The previous button plays the next button's hover labels.
    Clip& pre = *panel.child("pre_btn");
    host(runtime).handleInput({Kind::PointerMove, pre.bounds().centre(), 0});
    EXPECT_EQ(pre.currentFrame(), 2);
    // The point (5, 5) lies outside the panel, which starts at (400, 300), so the button gets its
    // pointer-out jump.
    host(runtime).handleInput({Kind::PointerMove, {5, 5}, 0});
    EXPECT_EQ(pre.currentFrame(), 10);
}

} // namespace
} // namespace koravi
