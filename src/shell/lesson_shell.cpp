// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson shell's positions, its entry actions and the changes of position between them.
#include "shell/lesson_shell.h"

#include "platform/sound.h"
#include "platform/symbol.h"
#include "platform/tweens.h"
#include "shell/lesson_setup.h"
#include "shell/progress.h"
#include "widgets/hover_button.h"

#include <cstdlib>
#include <optional>

namespace koravi {

namespace {

// Moves the shell clip between the intro, the menu and the slides, each a labelled frame with a
// module loaded into its slot. The constructor ties an entry action to each label found; on
// arrival that action stops the clip and loads the module, and the menu and slides also record
// their index in slide_jamping. Navigation clicks choose the handle to unload and the label to go
// to, mostly from that index, and all leave through changePosition(). Mute state is separate: the
// sound button and the grown-ups' key share one toggle, and it carries over between positions.
std::array<LessonShell::Position, LessonShell::kPositions> makePositions()
{
    std::array<LessonShell::Position, LessonShell::kPositions> out;
    out[0] = {"intro", "Koravi_intro", "loader_intro", 1};
    out[1] = {"Manu", "Koravi_manuBG", "my_loader_manu", 1};
    for (int k = 1; k <= LessonShell::kSlides; ++k)
        out[size_t(k + 1)] = {"Slide_" + std::to_string(k), "Koravi_S" + std::to_string(k),
                              "my_lodar_" + std::to_string(k), k == LessonShell::kSlides ? 0.3 : 1};
    return out;
}

} // namespace

std::string LessonShell::modulePath(const std::string& stem) { return "modules/" + stem; }

// Built on the first call and shared from then on, so references into the table stay valid. Slide
// k sits at index k + 1, after the intro at 0 and the menu at 1.
const std::array<LessonShell::Position, LessonShell::kPositions>& LessonShell::positions()
{
    static const auto table = makePositions();
    return table;
}

// Only wiring happens here: no module loads until the clip reaches a position's frame and its
// entry action runs.
LessonShell::LessonShell(Clip& clip)
    : Logic(clip),
      modules_(runtime().service<Modules>()),
      sound_(runtime().service<Sound>()),
      tweens_(runtime().service<Tweens>()),
      progress_(runtime().service<Progress>()),
      setup_(runtime().service<LessonSetup>())
{
    // Each position's entry action goes on the frame its label names; a position with no
    // label has none, and is reported once.
    const auto& table = positions();
    for (size_t i = 0; i < table.size(); ++i) {
        const Position& p = table[i];
        // A clip without a symbol counts as having no labels, so every position is reported and
        // left without an entry action.
        auto frame = clip.symbol() ? clip.symbol()->timeline.frameOf(p.label) : std::nullopt;
        if (!frame) {
            runtime().report("shell-label:" + p.label, "the shell '" + clip.symbolName() + "' has no frame labelled '" +
                                                           p.label + "'; that position stays empty");
            continue;
        }
        // Kept for showStars(), which recognises the menu by its frame, and for the report of a
        // missing slot.
        frames_[i] = *frame;
        if (i == 0)
            clip.setFrameAction(*frame, [this] { intro_entry(); });
        else if (i == 1)
            clip.setFrameAction(*frame, [this] { menu_entry(); });
        else
            clip.setFrameAction(*frame, [this, k = int(i) - 1] { slide_entry(k); });
    }

    // The names the content binds, each to the handler of its role.
    for (const char* name : {"indexBtn_over", "intronxt_Btn_over", "nxt_Btn_over", "pre_Btn_over", "exit_Btn_over",
                             "arrow_over", "arrow_over2", "Manu_1_over", "Manu_2_over"})
        offerHandler(name, &LessonShell::over);
    for (const char* name : {"indexBtn_out", "intronxt_Btn_out", "nxt_Btn_out", "pre_Btn_out", "arrow_out",
                             "arrow_out2", "Manu_1_out", "Manu_2_out"})
        offerHandler(name, &LessonShell::out);
    offerHandler("mus_click", &LessonShell::nextClick);
    offerHandler("mus_click_pre", &LessonShell::previousClick);
    offerHandler("indexBtn_click", &LessonShell::homeClick);
    offerHandler("intronxt_Btn_click", &LessonShell::introNextClick);
    offerHandler("exit_Btn_click", &LessonShell::exitClick);
    offerHandler("toggleMuteBtn1", &LessonShell::soundClick);
    offerHandler("arrow_click", &LessonShell::arrowClick);
    offerHandler("arrow_click2", &LessonShell::arrowClick);
    for (const char* name : {"Manu_1_click", "Manu_2_click", "P1_start_Btn_click"})
        offerHandler(name, &LessonShell::sectionClick);
    offerHandler("flag_click", &LessonShell::flagClick);

    publish("slide_jamping", slide_jamping);
    publish("Mute1", Mute1);
    publish("sTransform1.volume", sTransform1.volume);
    publish("sTransform1.pan", sTransform1.pan);
    runtime().onKey(clip, [this](const KeyEvent& key) { return grownUpKey(key); });
    // Changes of progress redraw the stars through the same method the menu's entry uses.
    progress_.watch(clip, [this] { showStars(); });
    if (setup_.kiosk)
        runtime().lockWindow(true);
}

// Runs on each arrival at the intro, so the buttons are wired again every time while the mute
// state is set up only once, under wired_.
void LessonShell::intro_entry()
{
    // Start-up steps.
    if (setup_.fullscreen)
        runtime().setFullscreen(true);
    runtime().setTouchMode(true);
    // In the classroom only the grown-ups' quit key ends the lesson.
    exit_Btn->setVisible(!setup_.kiosk);
    exit_Btn->setHandCursor(true);
    bindHandler(*exit_Btn, EventType::TouchEnd, "exit_Btn_click");
    bindHandler(*exit_Btn, EventType::TouchBegin, "exit_Btn_over");
    sb->setHandCursor(true);
    if (!wired_) {
        // A return to the intro keeps the whole mute state, so flag, volume and icon agree.
        sTransform1 = {1, 0};
        Mute1 = false;
        wired_ = true;
        // The toggle flips Mute1, so it has to be false beforehand for this to end muted, with
        // volume 0.
        if (setup_.muted)
            toggleMuteBtn1();
    }
    // Set on every entry, since a return skips the block above and the icon must still match
    // Mute1.
    sb_icon->stopAt(Mute1 ? 2 : 1);
    bindHandler(*sb, EventType::TouchEnd, "toggleMuteBtn1");
    wireHoverButton(*home_Btn, *this, "indexBtn");

    clip().stop();
    // introNextClick() unloads this handle when the intro is left for the menu.
    loader_1 = modules_.load(modulePath(positions()[0].stem), *loader_intro);
    wireHoverButton(*intronxt_Btn, *this, "intronxt_Btn");
}

// Sets the menu up afresh on each arrival: panel closed, both navigation buttons at full opacity,
// index 0, and stars as progress now has them.
void LessonShell::menu_entry()
{
    if (setup_.fullscreen)
        runtime().setFullscreen(true);
    wireHoverButton(*nxt_Btn, *this, "nxt_Btn_over", "nxt_Btn_out", "mus_click");
    wireHoverButton(*pre_Btn, *this, "pre_Btn_over", "pre_Btn_out", "mus_click_pre");

    // The sliding panel, closed, and its section entries.
    rollover_body->setMask(mask_mov.get());
    rollover_body->setPosition(kPanelClosedX, kPanelY);
    wireHoverButton(*arrow_mc, *this, "arrow");
    arrow_mc->setVisible(true);
    // The close arrow starts hidden and without a hand cursor; arrowClick() swaps these two states
    // between the arrows.
    arrow_mc2->setHandCursor(false);
    arrow_mc2->setVisible(false);
    bindHandler(*arrow_mc2, EventType::Click, "arrow_click2");
    bindHandler(*arrow_mc2, EventType::RollOver, "arrow_over2");
    bindHandler(*arrow_mc2, EventType::RollOut, "arrow_out2");
    for (auto [entry, stem] : {std::pair{&Manu_1, "Manu_1"}, std::pair{&Manu_2, "Manu_2"}}) {
        Clip& button = **entry;
        button.setHandCursor(true);
        bindHandler(button, EventType::PointerOver, stem + std::string("_over"));
        bindHandler(button, EventType::PointerOut, stem + std::string("_out"));
        bindHandler(button, EventType::Click, stem + std::string("_click"));
    }

    clip().stop();
    nxt_Btn->setAlpha(1);
    pre_Btn->setAlpha(1);
    // Must come before showStars() below, which does nothing while the index still names the slide
    // just left.
    slide_jamping = 0;
    loader_manu = modules_.load(modulePath(positions()[1].stem), *my_loader_manu);
    startBtnp1->setHandCursor(true);
    bindHandler(*startBtnp1, EventType::Click, "P1_start_Btn_click");
    for (int n = 1; n <= Progress::kNumbers; ++n)
        if (Clip* flag = menu_flags->child("flag" + std::to_string(n))) {
            flag->setHandCursor(true);
            bindHandler(*flag, EventType::Click, "flag_click");
        }
    // Needed here because stars earned on a slide were not drawn then: showStars() returns early
    // away from the menu.
    showStars();
}

// Both tests are needed: the index stays 0 after going back from the menu to the intro, and only
// the frame tells those two apart.
void LessonShell::showStars()
{
    // The flags stand on the menu only; elsewhere there is nothing to show.
    if (slide_jamping != 0.0 || clip().currentFrame() != frames_[1])
        return;
    for (int n = 1; n <= Progress::kNumbers; ++n)
        if (Clip* star = menu_flags->child("flag" + std::to_string(n) + "/star"))
            star->setVisible(progress_.finished(n));
}

// The number comes from the clip's name: "flag7" gives 7, which lessonSlide() turns into a slide.
// A missing clip, another name or no digits gives 0 and is dropped by the range check.
void LessonShell::flagClick(const PointerEvent& event)
{
    const std::string& name = event.current ? event.current->name() : std::string();
    int n = name.starts_with("flag") ? std::atoi(name.c_str() + 4) : 0;
    if (n < 1 || n > Progress::kNumbers || slide_jamping != 0.0)
        return;
    changePosition(loader_manu, slideLabel(lessonSlide(n)), true);
    // After the change's sound stop, so the tap is heard as the lesson opens.
    sound_.play(clip(), "flag_tap");
}

// Acts only with Ctrl and Shift held and Alt up, and returns true only for the two keys it
// handles.
bool LessonShell::grownUpKey(const KeyEvent& key)
{
    if (!key.ctrl || !key.shift || key.alt)
        return false;
    if (key.name == kQuitKey)
        runtime().requestQuit();
    else if (key.name == kSoundKey)
        toggleMuteBtn1();
    else
        return false;
    return true;
}

// Entry for every slide, with k = 1 reading table index 2. The index is recorded even when the
// slot is missing, so the next, previous and home buttons still work from an empty slide.
void LessonShell::slide_entry(int slide)
{
    const Position& p = positions()[size_t(slide + 1)];
    clip().stop();
    // Set on every slide because the last one dims the button to 0.3; going back from it must
    // restore full opacity.
    nxt_Btn->setAlpha(p.nextAlpha);
    pre_Btn->setAlpha(1);
    slide_jamping = slide;
    Clip* slot = clip().child(p.slot);
    // Without a slot the handle is emptied, so leaving this slide can't unload a module from an
    // earlier visit.
    slideHandle(slide) = slot ? modules_.load(modulePath(p.stem), *slot) : LoadHandle{};
    if (!slot)
        runtime().report("slot:" + p.slot, "the shell has no slot '" + p.slot + "' on its frame " +
                                               std::to_string(frames_[size_t(slide + 1)]) + "; that slide stays empty");
}

// The one way out of a position. The old module goes first, then every sound is ended, including
// those the shell owns, which would outlive the module. The move comes last, so the stop can't cut
// off sounds started at the target.
void LessonShell::changePosition(LoadHandle leaving, const std::string& target, bool play)
{
    modules_.unload(leaving);
    sound_.stopAll();
    if (play)
        clip().playFrom(target);
    else
        clip().stopAt(target);
}

// Finds a control's hover labels by comparing clips, not names, so one pair of handlers serves
// every button. Unknown controls get two nulls, and the exit button has no label for leaving.
std::pair<const char*, const char*> LessonShell::hoverLabels(const Clip* control) const
{
    struct Hover {
        const ChildRef& button;
        const char* over;
        const char* out;
    };
    const Hover table[] = {{home_Btn, "homOver", "homOut"},       {intronxt_Btn, "nxtOver", "nxtOut"},
                           {nxt_Btn, "nxtOver", "nxtOut"},        {pre_Btn, "preOver", "preOut"},
                           {arrow_mc, "arrow_over", "arrow_out"}, {arrow_mc2, "arrow_over", "arrow_out"},
                           {Manu_1, "button_over", "button_out"}, {Manu_2, "button_over", "button_out"},
                           {exit_Btn, "cbOver", nullptr}};
    for (const Hover& h : table)
        if (control && h.button.get() == control)
            return {h.over, h.out};
    return {nullptr, nullptr};
}

void LessonShell::over(const PointerEvent& event)
{
    // A label comes back only for a control that exists, so this test also guards the use of
    // event.current below.
    if (const char* label = hoverLabels(event.current).first)
        event.current->playFrom(label);
}

void LessonShell::out(const PointerEvent& event)
{
    if (const char* label = hoverLabels(event.current).second)
        event.current->playFrom(label);
}

// From the menu it opens slide 1, from slide k slide k + 1, unloading the handle that belongs to
// the position being left.
void LessonShell::nextClick(const PointerEvent&)
{
    if (!slide_jamping)
        return;
    int k = int(*slide_jamping);
    if (k == 0)
        changePosition(loader_manu, slideLabel(1));
    else if (k >= 1 && k < kSlides)
        changePosition(slideHandle(k), slideLabel(k + 1));
    // Slide 28 is the last: nothing follows it.
}

// Steps back one position: slide 5 goes to slide 4, slide 1 to the menu and the menu to the intro.
void LessonShell::previousClick(const PointerEvent&)
{
    if (!slide_jamping)
        return;
    int k = int(*slide_jamping);
    if (k == 0)
        changePosition(loader_manu, "intro");
    else if (k == 1)
        changePosition(slideHandle(1), "Manu");
    else if (k > 1 && k <= kSlides)
        changePosition(slideHandle(k), slideLabel(k - 1));
}

void LessonShell::homeClick(const PointerEvent&)
{
    // Before the menu was first entered there is nowhere to go home to.
    if (!slide_jamping)
        return;
    int k = int(*slide_jamping);
    // Index 0 is the menu, or the intro after a return from it: there the go-to finds the
    // shell on the intro already, so only the sounds stop and the intro runs on.
    if (k == 0)
        changePosition(loader_manu, "intro");
    else if (k >= 1 && k <= kSlides)
        changePosition(slideHandle(k), "Manu");
}

// Needs no index, since slide_jamping isn't set until the menu is entered; the intro's own handle
// is what gets unloaded.
void LessonShell::introNextClick(const PointerEvent&) { changePosition(loader_1, "Manu"); }

void LessonShell::exitClick(const PointerEvent&)
{
    runtime().requestQuit();
    // Played here because hoverLabels() gives the exit button no label for leaving, so out() would
    // never bring it back from "cbOver".
    exit_Btn->playFrom("cbOut");
}

void LessonShell::soundClick(const PointerEvent&) { toggleMuteBtn1(); }

// Flips flag, volume and icon together; a change to only one of them would leave the button
// showing the wrong state. Sounds keep running while muted and are heard again from where the
// clock has them.
void LessonShell::toggleMuteBtn1()
{
    if (!Mute1) {
        Mute1 = true;
        setMute1(0);
        sb_icon->stopAt(2);
    } else {
        Mute1 = false;
        setMute1(1);
        sb_icon->stopAt(1);
    }
}

// Takes a volume, not a flag: 0 mutes and 1 is full. The pan returns to the centre each time.
void LessonShell::setMute1(double volume)
{
    sTransform1.volume = volume;
    sTransform1.pan = 0;
    sound_.setMaster(sTransform1.volume, sTransform1.pan);
}

void LessonShell::arrowClick(const PointerEvent& event)
{
    // The open arrow opens the panel, the close arrow closes it; each hides itself.
    bool open = event.current == arrow_mc.get();
    if (!open && event.current != arrow_mc2.get())
        return;
    // A click during the one-second slide turns the panel round from where it stands, as the new
    // tween replaces the running one.
    tweens_.move(*rollover_body, open ? kPanelOpenX : kPanelClosedX, kPanelY, 1);
    arrow_mc->setVisible(!open);
    arrow_mc->setHandCursor(!open);
    arrow_mc2->setVisible(open);
    arrow_mc2->setHandCursor(open);
}

void LessonShell::sectionClick(const PointerEvent& event)
{
    // Section 1's entry and the start button open slide 1, section 2's entry slide 15.
    int slide = event.current && event.current == Manu_2.get() ? 15 : 1;
    changePosition(loader_manu, slideLabel(slide), true);
}

} // namespace koravi
