// SPDX-License-Identifier: GPL-3.0-or-later
// The grown-ups' choices: the command line over the user's settings file over the
// machine's, each read in turn, so the last one that names a choice wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravi {

struct Options {
    enum class Action { Lesson, Help, Version, Headless };
    Action action = Action::Lesson;
    std::string script;      ///< with Headless: the file, or "-" for standard input
    bool fullscreen = true;  ///< false: in a window
    bool muted = false;      ///< the sound starts off
    bool kiosk = false;      ///< the classroom: always full screen, only the quit keys end it
    /// The language asked for, as written ("it", "pt_BR.UTF-8"); empty when none is, and
    /// the environment then says (see chooseLanguage).
    std::string lang;
    std::string langFrom; ///< where it was asked for: "--lang", or a settings file and line
    bool resetProgress = false;
};

/// The settings files in the order they are read: the machine's, then the user's
/// ($XDG_CONFIG_HOME/koravi-numbers/settings.conf, else ~/.config/…).
std::vector<std::filesystem::path> settingsFiles();

/// The group the settings stand in, and the settings a file may hold.
inline constexpr const char* kSettingsGroup = "koravi-numbers";

/// Reads `files` (a missing one is skipped) and then `args` over them. Each problem in a
/// file, or a choice that cannot be had, is one line in `notes`, and its default stays.
/// Null when the command line is wrong, with the reason in `usage`.
std::optional<Options> readOptions(const std::vector<std::string_view>& args,
                                   const std::vector<std::filesystem::path>& files, std::vector<std::string>& notes,
                                   std::string* usage);

} // namespace koravi
