// SPDX-License-Identifier: GPL-3.0-or-later
// Which language the lesson speaks: the one the grown-ups chose (--lang, the settings), else
// the one the environment asks for, read as gettext reads it; English when the lesson has no
// catalogue for it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace koravi {

/// The names a catalogue may have for a locale name, most particular first:
/// "it_IT.UTF-8@euro" -> {"it_IT", "it"}, "pt-BR" -> {"pt_BR", "pt"}. Empty when it is no
/// language's name ("C", "../x", "").
std::vector<std::string> catalogueNames(std::string_view locale);

struct LanguageChoice {
    std::string language = "en"; ///< "en", or the name of the catalogue found
    std::filesystem::path catalogue; ///< its file; empty for English
    std::string note; ///< one line when the language asked for is not there
};

/// `chosen` (with `from`, where it was chosen) when not empty; else LANGUAGE, a list like
/// "it:de" (ignored, as gettext does, when the locale is C or POSIX), else the first set of
/// LC_ALL, LC_MESSAGES and LANG. `env` reads a variable (null: unset); `find` gives the
/// catalogue file of a name, empty when there is none. English needs no catalogue.
LanguageChoice chooseLanguage(std::string_view chosen, std::string_view from,
                              const std::function<const char*(const char*)>& env,
                              const std::function<std::filesystem::path(const std::string&)>& find);

} // namespace koravi
