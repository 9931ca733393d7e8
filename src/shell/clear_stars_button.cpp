// SPDX-License-Identifier: GPL-3.0-or-later
// Clearing the stars, from the grown-ups' page.
#include "shell/clear_stars_button.h"

#include "platform/runtime.h"
#include "shell/progress.h"
#include "widgets/hover_button.h"

namespace koravi {

ClearStarsButton::ClearStarsButton(Clip& clip) : Logic(clip)
{
    wireHoverButton(clip, this, &ClearStarsButton::clear_over, &ClearStarsButton::clear_out,
                    &ClearStarsButton::clear_click);
}

void ClearStarsButton::clear_click() { runtime().service<Progress>().reset(); }

} // namespace koravi
