// SPDX-License-Identifier: GPL-3.0-or-later
// Registers the logic classes of the lesson's screens with a runtime.
#pragma once

namespace koravi {

class LogicRegistry;

void registerLessonClasses(LogicRegistry& registry);

} // namespace koravi
