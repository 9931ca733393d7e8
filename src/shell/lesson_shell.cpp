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

const std::array<LessonShell::Position, LessonShell::kPositions>& LessonShell::positions()
{
    static const auto table = makePositions();
    return table;
}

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
        auto frame = clip.symbol() ? clip.symbol()->timeline.frameOf(p.label) : std::nullopt;
        if (!frame) {
            runtime().report("shell-label:" + p.label, "the shell '" + clip.symbolName() + "' has no frame labelled '" +
                                                           p.label + "'; that position stays empty");
            continue;
        }
        frames_[i] = *frame;
        if (i == 0)
            clip.setFrameAction(*frame, [this] { intro_entry(); });
        else if (i == 1)
            clip.setFrameAction(*frame, [this] { menu_entry(); });
        else
            clip.setFrameAction(*frame, [this, k = int(i) - 1] { slide_entry(k); });
    }

    publish("slide_jamping", slide_jamping);
    publish("Mute1", Mute1);
    publish("sTransform1.volume", sTransform1.volume);
    publish("sTransform1.pan", sTransform1.pan);
    runtime().onKey(clip, [this](const KeyEvent& key) { return grownUpKey(key); });
    progress_.watch(clip, [this] { showStars(); });
    if (setup_.kiosk)
        runtime().lockWindow(true);
}

void LessonShell::intro_entry()
{
    // Start-up steps.
    if (setup_.fullscreen)
        runtime().setFullscreen(true);
    runtime().setTouchMode(true);
    // In the classroom only the grown-ups' quit key ends the lesson.
    exit_Btn->setVisible(!setup_.kiosk);
    exit_Btn->setHandCursor(true);
    exit_Btn->bind(EventType::TouchEnd, this, &LessonShell::exit_Btn_click);
    exit_Btn->bind(EventType::TouchBegin, this, &LessonShell::exit_Btn_over);
    sb->setHandCursor(true);
    if (!wired_) {
        // A return to the intro keeps the whole mute state, so flag, volume and icon agree.
        sTransform1 = {1, 0};
        Mute1 = false;
        wired_ = true;
        if (setup_.muted)
            toggleMuteBtn1();
    }
    sb_icon->stopAt(Mute1 ? 2 : 1);
    sb->bind(EventType::TouchEnd, this, &LessonShell::toggleMuteBtn1);
    wireHoverButton(*home_Btn, this, &LessonShell::indexBtn_over, &LessonShell::indexBtn_out,
                    &LessonShell::indexBtn_click);

    clip().stop();
    loader_1 = modules_.load(modulePath(positions()[0].stem), *loader_intro);
    wireHoverButton(*intronxt_Btn, this, &LessonShell::intronxt_Btn_over, &LessonShell::intronxt_Btn_out,
                    &LessonShell::intronxt_Btn_click);
}

void LessonShell::menu_entry()
{
    if (setup_.fullscreen)
        runtime().setFullscreen(true);
    wireHoverButton(*nxt_Btn, this, &LessonShell::nxt_Btn_over, &LessonShell::nxt_Btn_out, &LessonShell::mus_click);
    wireHoverButton(*pre_Btn, this, &LessonShell::pre_Btn_over, &LessonShell::pre_Btn_out,
                    &LessonShell::mus_click_pre);

    // The sliding panel, closed, and its section entries.
    rollover_body->setMask(mask_mov.get());
    rollover_body->setPosition(kPanelClosedX, kPanelY);
    wireHoverButton(*arrow_mc, this, &LessonShell::arrow_over, &LessonShell::arrow_out, &LessonShell::arrow_click);
    arrow_mc->setVisible(true);
    arrow_mc2->setHandCursor(false);
    arrow_mc2->setVisible(false);
    arrow_mc2->bind(EventType::Click, this, &LessonShell::arrow_click2);
    arrow_mc2->bind(EventType::RollOver, this, &LessonShell::arrow_over2);
    arrow_mc2->bind(EventType::RollOut, this, &LessonShell::arrow_out2);
    Manu_1->setHandCursor(true);
    Manu_1->bind(EventType::PointerOver, this, &LessonShell::Manu_1_over);
    Manu_1->bind(EventType::PointerOut, this, &LessonShell::Manu_1_out);
    Manu_1->bind(EventType::Click, this, &LessonShell::Manu_1_click);
    Manu_2->setHandCursor(true);
    Manu_2->bind(EventType::PointerOver, this, &LessonShell::Manu_2_over);
    Manu_2->bind(EventType::PointerOut, this, &LessonShell::Manu_2_out);
    Manu_2->bind(EventType::Click, this, &LessonShell::Manu_2_click);

    clip().stop();
    nxt_Btn->setAlpha(1);
    pre_Btn->setAlpha(1);
    slide_jamping = 0;
    loader_manu = modules_.load(modulePath(positions()[1].stem), *my_loader_manu);
    startBtnp1->setHandCursor(true);
    startBtnp1->bind(EventType::Click, this, &LessonShell::P1_start_Btn_click);
    for (int n = 1; n <= Progress::kNumbers; ++n)
        if (Clip* flag = menu_flags->child("flag" + std::to_string(n))) {
            flag->setHandCursor(true);
            flag->bind(EventType::Click, this, &LessonShell::flag_click);
        }
    showStars();
}

void LessonShell::showStars()
{
    // The flags stand on the menu only; elsewhere there is nothing to show.
    if (slide_jamping != 0.0 || clip().currentFrame() != frames_[1])
        return;
    for (int n = 1; n <= Progress::kNumbers; ++n)
        if (Clip* star = menu_flags->child("flag" + std::to_string(n) + "/star"))
            star->setVisible(progress_.finished(n));
}

void LessonShell::flag_click(const PointerEvent& event)
{
    const std::string& name = event.current ? event.current->name() : std::string();
    int n = name.starts_with("flag") ? std::atoi(name.c_str() + 4) : 0;
    if (n < 1 || n > Progress::kNumbers || slide_jamping != 0.0)
        return;
    changePosition(loader_manu, slideLabel(lessonSlide(n)), true);
    // After the change's sound stop, so the tap is heard as the lesson opens.
    sound_.play(clip(), "flag_tap");
}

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

void LessonShell::slide_entry(int slide)
{
    const Position& p = positions()[size_t(slide + 1)];
    clip().stop();
    nxt_Btn->setAlpha(p.nextAlpha);
    pre_Btn->setAlpha(1);
    slide_jamping = slide;
    Clip* slot = clip().child(p.slot);
    slideHandle(slide) = slot ? modules_.load(modulePath(p.stem), *slot) : LoadHandle{};
    if (!slot)
        runtime().report("slot:" + p.slot, "the shell has no slot '" + p.slot + "' on its frame " +
                                               std::to_string(frames_[size_t(slide + 1)]) + "; that slide stays empty");
}

void LessonShell::changePosition(LoadHandle leaving, const std::string& target, bool play)
{
    modules_.unload(leaving);
    sound_.stopAll();
    if (play)
        clip().playFrom(target);
    else
        clip().stopAt(target);
}

void LessonShell::mus_click()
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

void LessonShell::mus_click_pre()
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

void LessonShell::indexBtn_click()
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

void LessonShell::intronxt_Btn_click() { changePosition(loader_1, "Manu"); }

void LessonShell::exit_Btn_over() { exit_Btn->playFrom("cbOver"); }

void LessonShell::exit_Btn_click()
{
    runtime().requestQuit();
    exit_Btn->playFrom("cbOut");
}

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

void LessonShell::setMute1(double volume)
{
    sTransform1.volume = volume;
    sTransform1.pan = 0;
    sound_.setMaster(sTransform1.volume, sTransform1.pan);
}

void LessonShell::arrow_click()
{
    tweens_.move(*rollover_body, kPanelOpenX, kPanelY, 1);
    arrow_mc->setVisible(false);
    arrow_mc->setHandCursor(false);
    arrow_mc2->setVisible(true);
    arrow_mc2->setHandCursor(true);
}

void LessonShell::arrow_click2()
{
    tweens_.move(*rollover_body, kPanelClosedX, kPanelY, 1);
    arrow_mc->setVisible(true);
    arrow_mc->setHandCursor(true);
    arrow_mc2->setVisible(false);
    arrow_mc2->setHandCursor(false);
}

void LessonShell::Manu_1_click() { changePosition(loader_manu, slideLabel(1), true); }
void LessonShell::Manu_2_click() { changePosition(loader_manu, slideLabel(15), true); }
void LessonShell::P1_start_Btn_click() { changePosition(loader_manu, slideLabel(1), true); }

} // namespace koravi
