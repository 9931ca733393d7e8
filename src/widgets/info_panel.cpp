// SPDX-License-Identifier: GPL-3.0-or-later
// The five info panels and how each opens and closes.
#include "widgets/info_panel.h"

#include "platform/sound.h"
#include "platform/tweens.h"
#include "widgets/hover_button.h"

#include <array>

namespace koravi {

namespace {
// Looks the clip's symbol up in a table of five entries and moves the panel by the settings found
// there. The constructor only hooks start() to frame 1; start() notes where Text_mov rests, sets
// up the closed state and wires both buttons, whose clicks lead to open() and close(). Those two
// start a one-second fade or slide and add the extras the entry asks for. For a symbol outside the
// table kind_ is null, and the panel is neither wired nor moved.
constexpr double kMotionSeconds = 1;
constexpr double kStartFadeSeconds = 0.2;

// For example, mnj_44 slides to (30, -373), shows its close button only while open, and on closing
// goes back to frame 1 and stops the sounds. An entry that fades does not use openX and openY.
const std::array<InfoPanel::Kind, 5> kKinds = {{
    {.symbol = "ALO_movaa_54", .openButton = "LO_movBtn", .fade = true, .openX = 0, .openY = 0,
     .fadeOutAtStart = true, .closeButtonOnlyWhenOpen = false, .rewindOnClose = false, .silenceOnClose = false},
    {.symbol = "LO_mov_36", .openButton = "LO_movBtn", .fade = false, .openX = 0, .openY = -112,
     .fadeOutAtStart = false, .closeButtonOnlyWhenOpen = false, .rewindOnClose = false, .silenceOnClose = true},
    {.symbol = "mnj_44", .openButton = "TG_movBtn", .fade = false, .openX = 30, .openY = -373,
     .fadeOutAtStart = false, .closeButtonOnlyWhenOpen = true, .rewindOnClose = true, .silenceOnClose = true},
    {.symbol = "TG_mov_2", .openButton = "TG_movBtn", .fade = false, .openX = 0, .openY = -147,
     .fadeOutAtStart = false, .closeButtonOnlyWhenOpen = false, .rewindOnClose = false, .silenceOnClose = false},
    {.symbol = "TG_movcopy_60", .openButton = "TG_movBtn", .fade = false, .openX = 0, .openY = -321.95,
     .fadeOutAtStart = false, .closeButtonOnlyWhenOpen = false, .rewindOnClose = false, .silenceOnClose = false},
}};
} // namespace

// The result points into the constant table, so it stays valid for as long as a panel keeps it.
const InfoPanel::Kind* InfoPanel::kindOf(const std::string& symbol)
{
    for (const Kind& k : kKinds)
        if (k.symbol == symbol)
            return &k;
    return nullptr;
}

// openBtn_ can take its name from kind_ because kind_ is declared, and so set, before it. The
// other name only fills the place for an unknown symbol, where start() returns before using the
// button.
InfoPanel::InfoPanel(Clip& clip)
    : Logic(clip),
      kind_(kindOf(clip.symbolName())),
      tweens_(runtime().service<Tweens>()),
      sound_(runtime().service<Sound>()),
      openBtn_(this, kind_ ? kind_->openButton : "TG_movBtn")
{
    if (!kind_)
        runtime().report("info-panel:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' is not one of the info panels; its buttons stay idle");
    clip.setFrameAction(1, [this] { start(); });
}

void InfoPanel::start()
{
    clip().stop();
    if (!kind_)
        return;
    // Closing takes the panel back to where the content put it.
    if (!closed_)
        closed_ = Point{Text_mov->x(), Text_mov->y()};
    if (kind_->fadeOutAtStart)
        tweens_.fade(*Text_mov, 0, kStartFadeSeconds, kDefaultEasing, Fade::Hiding);
    if (kind_->closeButtonOnlyWhenOpen)
        cross_btn->setVisible(false);

    if (kind_->openButton == "LO_movBtn")
        wireHoverButton(*openBtn_, this, &InfoPanel::LO_movBtn_over, &InfoPanel::LO_movBtn_out,
                        &InfoPanel::LO_movBtn_click);
    else
        wireHoverButton(*openBtn_, this, &InfoPanel::TG_movBtn_over, &InfoPanel::TG_movBtn_out,
                        &InfoPanel::TG_movBtn_click);
    wireHoverButton(*cross_btn, this, &InfoPanel::cross_btn_over, &InfoPanel::cross_btn_out,
                    &InfoPanel::cross_btn_click);
}

void InfoPanel::open()
{
    if (!kind_)
        return;
    if (kind_->fade)
        tweens_.fade(*Text_mov, 1, kMotionSeconds, kDefaultEasing, Fade::Hiding);
    else
        tweens_.move(*Text_mov, kind_->openX, kind_->openY, kMotionSeconds);
    if (kind_->closeButtonOnlyWhenOpen)
        cross_btn->setVisible(true);
}

void InfoPanel::close()
{
    if (!kind_)
        return;
    // The slide reads closed_ without a test, so start() must have run first; it sets closed_
    // before it wires the close button.
    if (kind_->fade)
        tweens_.fade(*Text_mov, 0, kMotionSeconds, kDefaultEasing, Fade::Hiding);
    else
        tweens_.move(*Text_mov, closed_->x, closed_->y, kMotionSeconds);
    // Hidden as the motion back begins, not when it ends.
    if (kind_->closeButtonOnlyWhenOpen)
        cross_btn->setVisible(false);
    if (kind_->rewindOnClose)
        Text_mov->stopAt(1);
    if (kind_->silenceOnClose)
        sound_.stopAll();
}

} // namespace koravi
