// SPDX-License-Identifier: GPL-3.0-or-later
// Built as a screen is: it sees the runtime's public headers and the screens' folders only.
#include "platform/runtime.h"
#include "shell/lesson_shell.h"
#ifdef KORAVI_PROBE_INTERNAL
#include "platform/internal/host.h"
#endif

int koraviScreenProbe() { return 0; }
