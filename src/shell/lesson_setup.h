// SPDX-License-Identifier: GPL-3.0-or-later
// How the grown-ups set the lesson up for this run: full screen or a window, the sound
// off at start, and the classroom mode. The program fills it in before the lesson starts.
#pragma once

#include "platform/runtime.h"

namespace koravi {

struct LessonSetup : Service {
    explicit LessonSetup(Runtime&) {}
    bool fullscreen = true; ///< the intro and the menu put the window in full screen
    bool muted = false;     ///< the sound starts off, the sound button showing it
    bool kiosk = false;     ///< no exit button, the window locked full screen: only the quit keys end the run
};

} // namespace koravi
