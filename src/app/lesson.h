// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the lesson on a runtime: its logic classes, and the program's own document (the
// shell's clip with its buttons, menu and panels) read from the application root.
#pragma once

#include <filesystem>
#include <string>

namespace koravi {

class Runtime;

/// The program's own document below the application root.
inline constexpr const char* kLessonDocument = "lesson.kvm";

/// Puts the lesson's shell at the root of `runtime`, which then starts on the intro. False,
/// with the reason in `error`, when the document is missing or damaged: the one fault that
/// stops the program.
bool startLesson(Runtime& runtime, const std::filesystem::path& root, std::string* error);

} // namespace koravi
