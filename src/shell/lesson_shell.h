// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson shell: the screen that lives for the whole run. It stands on one of 30
// positions (the intro, the menu, slides 1 to 28), loads each position's module into its
// slot on entry and unloads it on leaving, and owns the shell's buttons, the sound toggle
// and the menu's sliding panel.
#pragma once

#include "platform/logic.h"
#include "platform/module_loader.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace koravi {

class Progress;
class Sound;
class Tweens;
struct KeyEvent;
struct LessonSetup;
struct PointerEvent;

/// Its handlers are bound by name, the names its content knows them by: "mus_click" on the
/// next button, "indexBtn_over" on the home button, "arrow_click2" on the panel's close
/// arrow, "flag_click" on every number's flag and so on (see the constructor).
class LessonShell : public Logic {
public:
    explicit LessonShell(Clip& clip);

    /// One position of the lesson: the frame its label names carries its entry action.
    struct Position {
        std::string label;
        std::string stem;
        std::string slot;
        double nextAlpha; ///< opacity of the next button on entry
    };
    static constexpr int kSlides = 28;
    static constexpr int kPositions = kSlides + 2;
    /// The intro (0), the menu (1) and slides 1 to 28 (2 to 29), in lesson order.
    static const std::array<Position, kPositions>& positions();
    /// The module file of a position's stem, as the loader takes it.
    static std::string modulePath(const std::string& stem);
    /// Where the menu's sliding panel rests, closed.
    static constexpr double kPanelClosedX = -337.7;

private:
    static constexpr double kPanelOpenX = 0;
    static constexpr double kPanelY = 50;
    /// The grown-ups' keys: Ctrl+Shift+Q quits, Ctrl+Shift+M turns the sound off or on.
    static constexpr const char* kQuitKey = "q";
    static constexpr const char* kSoundKey = "m";

    // Entry actions
    void intro_entry();
    void menu_entry();
    void slide_entry(int slide);

    // Handlers, one per role; the event's control says which button of the role it was.
    void over(const PointerEvent& event);
    void out(const PointerEvent& event);
    void nextClick(const PointerEvent& event);
    void previousClick(const PointerEvent& event);
    void homeClick(const PointerEvent& event);
    void introNextClick(const PointerEvent& event);
    void exitClick(const PointerEvent& event);
    void soundClick(const PointerEvent& event);
    void arrowClick(const PointerEvent& event);
    void sectionClick(const PointerEvent& event);
    void flagClick(const PointerEvent& event);

    /// The labels `control` plays as the pointer comes onto it and leaves it (the exit
    /// button has only the first), or none for no button of the shell's.
    std::pair<const char*, const char*> hoverLabels(const Clip* control) const;
    void toggleMuteBtn1();
    void setMute1(double volume);
    bool grownUpKey(const KeyEvent& key);
    /// A star on the flag of each finished number.
    void showStars();
    /// The slide of number n's lesson: 7 … 11 for one to five, 21 … 25 for six to ten.
    static int lessonSlide(int number) { return number <= 5 ? number + 6 : number + 15; }

    std::array<int, kPositions> frames_{}; ///< each position's labelled frame; 0 where it has no label
    /// Unloads the module of the position being left, stops all sounds and goes to the target.
    void changePosition(LoadHandle leaving, const std::string& target, bool play = false);
    /// The load handle of slide k (1 … 28).
    LoadHandle& slideHandle(int slide) { return loaders_[size_t(slide - 1)]; }
    static std::string slideLabel(int slide) { return "Slide_" + std::to_string(slide); }

    Modules& modules_;
    Sound& sound_;
    Tweens& tweens_;
    Progress& progress_;
    const LessonSetup& setup_;

    ChildRef nxt_Btn{this, "nxt_Btn"};
    ChildRef pre_Btn{this, "pre_Btn"};
    ChildRef home_Btn{this, "home_Btn"};
    ChildRef intronxt_Btn{this, "intronxt_Btn"};
    ChildRef exit_Btn{this, "exit_Btn"};
    ChildRef sb{this, "sb"};
    ChildRef sb_icon{this, "sb/sb_icon"};
    ChildRef loader_intro{this, "loader_intro"};
    ChildRef my_loader_manu{this, "my_loader_manu"};
    ChildRef rollover_body{this, "rollover_body"};
    ChildRef mask_mov{this, "mask_mov"};
    ChildRef arrow_mc{this, "rollover_body/arrow_mc"};
    ChildRef arrow_mc2{this, "rollover_body/arrow_mc2"};
    ChildRef Manu_1{this, "rollover_body/button1"};
    ChildRef Manu_2{this, "rollover_body/button2"};
    ChildRef startBtnp1{this, "intro_mov/start_Btn"};
    ChildRef menu_flags{this, "menu_flags"};

    std::optional<double> slide_jamping; ///< 0 on the menu, k on slide k; none at start
    bool Mute1 = false;
    struct SoundTransform {
        double volume = 1;
        double pan = 0;
    } sTransform1;
    bool wired_ = false; ///< the start-up steps have run once

    LoadHandle loader_1;                      ///< the intro's
    LoadHandle loader_manu;                   ///< the menu background's
    std::array<LoadHandle, kSlides> loaders_; ///< loader_2 … loader_29: slides 1 … 28
};

} // namespace koravi
