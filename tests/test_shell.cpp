// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson shell: entry actions, the transition table, the sound toggle, exit, and the
// menu's panel, on a shell document built in code whose modules are not there.
#include "support.h"
#include "platform/internal/host.h"

#include "platform/module_loader.h"
#include "platform/sound.h"
#include "shell/lesson_shell.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

namespace koravi {
namespace {

using test::Authoring;
using Kind = InputEvent::Kind;

// Builds a shell of 320 frames whose logic is the real LessonShell, while the artwork is plain
// boxes placed at known coordinates. Tests drive it through host(runtime).handleInput, as a player
// would, and read the outcome back from the root clip, the logic's state and the Modules and Sound
// services. Positions are told apart by frame label, so the labels and slots come from the same
// table the shell itself uses.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing here creates this directory, so no module is found in it. The tests need only
        // the request, which Modules::status() lists.
        runtime.service<Modules>().setRoot(std::filesystem::temp_directory_path() / "koravi-no-modules");
        // The class has to be registered before setRoot below, since the shell symbol names it
        // only as a string.
        runtime.logicClasses().add<LessonShell>("LessonShell");
        const auto& table = LessonShell::positions();

        Symbol& button = art.symbol("button", 20, test::box(0, 0, 100, 100));
        button.stopped = true;
        // Every hover label the shell's buttons play, each on a frame of its own.
        int frame = 2;
        // The labels run from homOver on frame 2 and homOut on frame 3 to cbOut on frame 13,
        // inside the button's 20 frames. As no two share a frame, currentLabel() tells exactly
        // which hover was played last.
        for (const char* hover : {"homOver", "homOut", "nxtOver", "nxtOut", "preOver", "preOut", "arrow_over",
                                  "arrow_out", "button_over", "button_out", "cbOver", "cbOut"})
            button.timeline.labels[hover] = frame++;
        Symbol& icon = art.symbol("icon", 2, test::box(0, 0, 100, 100));
        icon.stopped = true;
        Symbol& toggle = art.symbol("toggle", 1);
        Authoring::place(toggle, "sb_icon", "icon", 1, 1);
        art.symbol("slot", 1);
        art.symbol("mask", 1, test::box(0, 0, 400, 1000));
        Symbol& panel = art.symbol("panel", 1, test::box(0, 0, 400, 900));
        Authoring::place(panel, "arrow_mc", "button", 1, 1, 340, 400);
        // Both arrows lie at the same spot, so a click there reaches whichever one the shell has
        // made visible.
        Authoring::place(panel, "arrow_mc2", "button", 1, 1, 340, 400);
        Authoring::place(panel, "button1", "button", 1, 1, 20, 100);
        Authoring::place(panel, "button2", "button", 1, 1, 20, 300);
        Symbol& intro = art.symbol("intro_mov", 1);
        Authoring::place(intro, "start_Btn", "button", 1, 1, 900, 700);

        Symbol& shell = art.symbol("shell", 320);
        shell.logicClass = "LessonShell";
        // The lesson's own frames: the intro, the menu, then slides 1 to 28.
        constexpr int kFrames[] = {1,   10,  24,  34,  44,  55,  66,  76,  85,  94,  105, 115, 126, 136, 146,
                                   157, 168, 178, 189, 201, 212, 225, 239, 251, 263, 274, 286, 296, 306, 317};
        // The loop below indexes kFrames by the table's row, so each position needs its own frame.
        // Slide n sits at index n + 1: Slide_1 is kFrames[2] = 24 and Slide_28 is kFrames[29] =
        // 317.
        static_assert(std::size(kFrames) == LessonShell::kPositions);
        int last = kFrames[LessonShell::kPositions - 1];
        for (size_t i = 0; i < table.size(); ++i) {
            const auto& p = table[i];
            // Only the label is left out for skipLabel. The slot is still placed on that frame, so
            // a test can go there by number and see that no module is loaded into it.
            if (p.label != skipLabel)
                shell.timeline.labels[p.label] = kFrames[i];
            // Each slot spans a single frame, so leaving a position removes the slot.
            Authoring::place(shell, p.slot, "slot", kFrames[i], kFrames[i]);
        }
        Authoring::place(shell, "home_Btn", "button", 1, last, 20, 20);
        Authoring::place(shell, "exit_Btn", "button", 1, last, 1800, 20);
        Authoring::place(shell, "sb", "toggle", 1, last, 1650, 20);
        Authoring::place(shell, "intronxt_Btn", "button", 1, 1, 1800, 950);
        // Next and previous begin on the menu's frame and last to slide 28, which is why the intro
        // needs its own intronxt_Btn.
        Authoring::place(shell, "nxt_Btn", "button", 10, last, 1800, 950);
        Authoring::place(shell, "pre_Btn", "button", 10, last, 20, 950);
        // At this x the panel's arrow covers 2.3 to 102.3 and can be clicked, while button1 and
        // button2 cover -317.7 to -217.7, outside the mask that starts at 0.
        Authoring::place(shell, "rollover_body", "panel", 10, 10, -337.7, 50);
        Authoring::place(shell, "mask_mov", "mask", 10, 10, 0, 0);
        Authoring::place(shell, "intro_mov", "intro_mov", 10, 10);
        // Comes last because the shell starts here: it enters frame 1, and a label missing from
        // the artwork is reported before any test body runs.
        runtime.setRoot(art.library, "shell");
    }

    Clip& shell() { return runtime.root(); }
    LessonShell& logic() { return *static_cast<LessonShell*>(shell().logic()); }
    // Sends pointer events alone, as a mouse does. The path must name a clip present on the
    // current frame, and its bounds are read at the moment of the click, so a moving clip is still
    // hit.
    void click(const char* path)
    {
        Point p = runtime.find(path)->bounds().centre();
        host(runtime).handleInput({Kind::PointerDown, p, 0});
        host(runtime).handleInput({Kind::PointerUp, p, 0});
    }
    // Sends the touch and the pointer events together for one tap. A control that answered both
    // would act twice, and a toggle would end where it began.
    void touch(const char* path)
    {
        Point p = runtime.find(path)->bounds().centre();
        host(runtime).handleInput({Kind::TouchDown, p, 1});
        host(runtime).handleInput({Kind::PointerDown, p, 0});
        host(runtime).handleInput({Kind::TouchUp, p, 1});
        host(runtime).handleInput({Kind::PointerUp, p, 0});
    }
    // Reads the shell's position number through the logic's listed state. The result is empty
    // while the variable holds no value, and also if no entry has that name.
    std::optional<double> index()
    {
        for (auto& [name, value] : runtime.root().logic()->state())
            if (name == "slide_jamping")
                return *std::get<const std::optional<double>*>(value);
        return std::nullopt;
    }
    std::string label() { return shell().currentLabel(); }
    /// The modules loading or shown, as "stem in slot".
    std::vector<std::string> loads()
    {
        std::vector<std::string> out;
        for (auto& s : runtime.service<Modules>().status())
            out.push_back(s.stem + " in " + s.slot);
        return out;
    }
    void playForever(const char* name) { test::playSound(runtime, shell(), 60, name); }
    size_t playing() { return runtime.service<Sound>().playing().size(); }

    Runtime runtime;
    Authoring art;
    std::string skipLabel; ///< a position the artwork leaves unlabelled
};

/// The shell's artwork with slide 12's label missing.
class ShellMissingALabelTest : public ShellTest {
protected:
    // The constructor runs before SetUp, so the label is already skipped when the artwork is built
    // and stderr is already captured when the shell starts. Each test must collect that capture
    // itself.
    ShellMissingALabelTest()
    {
        skipLabel = "Slide_12";
        ::testing::internal::CaptureStderr();
    }
};

TEST_F(ShellMissingALabelTest, IsReportedOnceAndTheOtherSlidesEnterOnTheirOwnFrames)
{
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no frame labelled 'Slide_12'"), std::string::npos) << err;
    struct Case {
        const char* label;
        int frame;
        std::vector<std::string> loads;
    };
    // The neighbours on both sides are tried, so a gap in the labels that shifted later slides by
    // one would show: Slide_13 must still be frame 146, not 136.
    for (const Case& c : {Case{"Slide_11", 126, {"Koravi_S11 in /my_lodar_11"}},
                          Case{"Slide_13", 146, {"Koravi_S13 in /my_lodar_13"}}}) {
        SCOPED_TRACE(c.label);
        shell().stopAt(std::string_view(c.label));
        EXPECT_EQ(shell().currentFrame(), c.frame);
        EXPECT_EQ(loads(), c.loads) << "the slot left behind takes its module with it";
    }
    ::testing::internal::CaptureStderr();
    shell().stopAt(136);
    EXPECT_TRUE(loads().empty()) << "frame 136 is no position without its label";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nor is the missing label told again";
}

TEST_F(ShellTest, StartsOnTheIntroWhereHomeDoesNothing)
{
    EXPECT_EQ(label(), "intro");
    EXPECT_FALSE(index().has_value());
    EXPECT_TRUE(runtime.fullscreen());
    EXPECT_TRUE(runtime.touchMode());
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_intro in /loader_intro"}));
    EXPECT_EQ(shell().child("nxt_Btn"), nullptr);
    EXPECT_EQ(shell().child("pre_Btn"), nullptr);
    // A sound left playing shows whether home acted at all, since a jump that ends on the same
    // label would look the same.
    playForever("tune");
    click("home_Btn");
    EXPECT_EQ(label(), "intro");
    EXPECT_EQ(playing(), 1u) << "home on the first intro stops nothing";
}

TEST_F(ShellTest, TheIntroLeadsToTheMenuAndBack)
{
    playForever("tune");
    click("intronxt_Btn");
    EXPECT_EQ(label(), "Manu");
    // The position number is set for the first time here. It stays set on the way back to the
    // intro, which is why home stops the sounds there but did not at the start.
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(playing(), 0u);
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_manuBG in /my_loader_manu"}));
    EXPECT_EQ(shell().child("nxt_Btn")->alpha(), 1);
    EXPECT_EQ(shell().child("pre_Btn")->alpha(), 1);

    click("pre_Btn");
    EXPECT_EQ(label(), "intro");
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_intro in /loader_intro"})) << "the intro loads afresh";
    playForever("tune");
    click("home_Btn"); // index 0 on the intro: the sounds stop, the intro stays
    EXPECT_EQ(label(), "intro");
    EXPECT_EQ(playing(), 0u);
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_intro in /loader_intro"}));
}

TEST_F(ShellTest, NextPreviousAndHomeFollowTheTable)
{
    click("intronxt_Btn");
    struct Step {
        const char* button;
        std::string label;
        double index;
    };
    std::vector<Step> steps = {
        {"nxt_Btn", "Slide_1", 1},  {"pre_Btn", "Manu", 0},     {"nxt_Btn", "Slide_1", 1},
        {"nxt_Btn", "Slide_2", 2},  {"home_Btn", "Manu", 0},    {"nxt_Btn", "Slide_1", 1},
    };
    for (auto& s : steps) {
        click(s.button);
        EXPECT_EQ(label(), s.label) << s.button;
        EXPECT_EQ(index(), s.index) << s.button;
        ASSERT_EQ(loads().size(), 1u) << "exactly one module at a time";
    }
    // The steps above end on Slide_1, so 27 clicks lead to Slide_28.
    for (int k = 2; k <= 28; ++k)
        click("nxt_Btn");
    EXPECT_EQ(label(), "Slide_28");
    EXPECT_DOUBLE_EQ(shell().child("nxt_Btn")->alpha(), 0.3);
    playForever("tune");
    click("nxt_Btn");
    EXPECT_EQ(label(), "Slide_28") << "nothing follows slide 28";
    EXPECT_EQ(playing(), 1u) << "and no sound stops";
    click("pre_Btn");
    EXPECT_EQ(label(), "Slide_27");
    // nxt_Btn is a single placement from the menu to the last slide, so the dimming to 0.3 has to
    // be undone when slide 28 is left.
    EXPECT_DOUBLE_EQ(shell().child("nxt_Btn")->alpha(), 1);
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_S27 in /my_lodar_27"}));
    click("home_Btn");
    EXPECT_EQ(label(), "Manu");
}

TEST_F(ShellTest, QuickClicksAdvanceOnePositionEach)
{
    click("intronxt_Btn");
    // No time is advanced between the clicks, so each new position must have its button working at
    // once for the next click to count.
    for (int k = 0; k < 5; ++k)
        click("nxt_Btn");
    EXPECT_EQ(label(), "Slide_5");
    click("nxt_Btn");
    click("nxt_Btn");
    EXPECT_EQ(label(), "Slide_7");
    EXPECT_EQ(loads(), (std::vector<std::string>{"Koravi_S7 in /my_lodar_7"}));
}

TEST_F(ShellTest, TheSoundToggleAndExitAnswerTouchOnly)
{
    Sound& sound = runtime.service<Sound>();
    // Pointer events alone must leave both the volume and the quit request as they were.
    click("sb");
    click("exit_Btn");
    EXPECT_EQ(sound.master().volume, 1);
    EXPECT_FALSE(runtime.quitRequested());

    touch("sb");
    EXPECT_EQ(sound.master().volume, 0);
    EXPECT_EQ(shell().child("sb/sb_icon")->currentFrame(), 2);
    // Muting lasts across positions and a return to the intro; the next touch unmutes.
    click("intronxt_Btn");
    click("pre_Btn");
    EXPECT_EQ(sound.master().volume, 0);
    EXPECT_EQ(shell().child("sb/sb_icon")->currentFrame(), 2);
    touch("sb");
    EXPECT_EQ(sound.master().volume, 1);
    EXPECT_EQ(shell().child("sb/sb_icon")->currentFrame(), 1);

    // A touch that begins on exit and ends elsewhere does not quit.
    Point exit = runtime.find("exit_Btn")->bounds().centre();
    host(runtime).handleInput({Kind::TouchDown, exit, 3});
    host(runtime).handleInput({Kind::TouchUp, {900, 500}, 3});
    EXPECT_FALSE(runtime.quitRequested());
    // The release decides: a touch that began elsewhere quits when it is lifted over exit. Touch
    // number 4 keeps it separate from the one before.
    host(runtime).handleInput({Kind::TouchDown, {900, 500}, 4});
    host(runtime).handleInput({Kind::TouchUp, exit, 4});
    EXPECT_TRUE(runtime.quitRequested());
}

TEST_F(ShellTest, EachButtonPlaysItsOwnHoverPair)
{
    struct Case {
        const char* button;
        const char* over;
        const char* out;
    };
    // The point (900, 500) is clear of every button hovered here, so moving there makes the
    // pointer leave the button and play its out label.
    auto hover = [&](const Case& c) {
        SCOPED_TRACE(c.button);
        Clip& button = *runtime.find(c.button);
        host(runtime).handleInput({Kind::PointerMove, button.bounds().centre(), 0});
        EXPECT_EQ(button.currentLabel(), c.over);
        host(runtime).handleInput({Kind::PointerMove, {900, 500}, 0});
        EXPECT_EQ(button.currentLabel(), c.out);
    };
    for (const Case& c : {Case{"home_Btn", "homOver", "homOut"}, Case{"intronxt_Btn", "nxtOver", "nxtOut"}})
        hover(c);
    // The touch also asks to quit, but the inputs below go straight to the host and are still
    // handled.
    touch("exit_Btn");
    EXPECT_EQ(runtime.find("exit_Btn")->currentLabel(), "cbOut") << "after its cbOver";

    click("intronxt_Btn");
    for (const Case& c : {Case{"nxt_Btn", "nxtOver", "nxtOut"}, Case{"pre_Btn", "preOver", "preOut"},
                          Case{"rollover_body/arrow_mc", "arrow_over", "arrow_out"}})
        hover(c);
    click("rollover_body/arrow_mc");
    // Lets the panel finish opening, which brings arrow_mc2 and both buttons inside the mask
    // before they are hovered.
    host(runtime).advanceSeconds(1.5);
    for (const Case& c : {Case{"rollover_body/arrow_mc2", "arrow_over", "arrow_out"},
                          Case{"rollover_body/button1", "button_over", "button_out"},
                          Case{"rollover_body/button2", "button_over", "button_out"}})
        hover(c);
}

TEST_F(ShellTest, TheMenuPanelSlidesOpenAndClosed)
{
    click("intronxt_Btn");
    Clip& panel = *shell().child("rollover_body");
    Clip& open = *panel.child("arrow_mc");
    Clip& close = *panel.child("arrow_mc2");
    EXPECT_TRUE(open.visible());
    EXPECT_FALSE(close.visible());
    EXPECT_DOUBLE_EQ(panel.x(), LessonShell::kPanelClosedX);

    click("rollover_body/arrow_mc");
    EXPECT_FALSE(open.visible()) << "the arrows change at once";
    EXPECT_TRUE(close.visible());
    host(runtime).advanceSeconds(0.5);
    double halfway = panel.x();
    EXPECT_GT(halfway, LessonShell::kPanelClosedX);
    click("rollover_body/arrow_mc2"); // sends it back from where it is
    // Half a second is not enough to close fully, so the panel is only checked to have turned
    // back. After one more second it must rest exactly on the closed position.
    host(runtime).advanceSeconds(0.5);
    EXPECT_LT(panel.x(), halfway);
    host(runtime).advanceSeconds(1);
    EXPECT_DOUBLE_EQ(panel.x(), LessonShell::kPanelClosedX);

    click("rollover_body/button2"); // behind the mask while closed
    EXPECT_EQ(label(), "Manu");
    click("rollover_body/arrow_mc");
    host(runtime).advanceSeconds(1.5);
    EXPECT_DOUBLE_EQ(panel.x(), 0);
    playForever("tune");
    click("rollover_body/button2");
    EXPECT_EQ(label(), "Slide_15");
    EXPECT_EQ(playing(), 0u);
    EXPECT_FALSE(shell().isPlaying());
    click("home_Btn");
    // The panel is placed on the menu's frame only, so the reference taken earlier belongs to the
    // clip that went with it. The child is looked up again after the return.
    EXPECT_DOUBLE_EQ(shell().child("rollover_body")->x(), LessonShell::kPanelClosedX) << "closed again";
}

} // namespace
} // namespace koravi
