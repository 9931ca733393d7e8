// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language.h"

#include <cctype>

namespace koravi {

namespace {

// Turns locale names into catalogue names and picks the first that has a file. A non-empty chosen
// name is the only candidate; otherwise the environment supplies one locale or a list. Each
// candidate goes through catalogueNames, and the results are offered to find in order, most
// particular first. A plain default result means English without complaint; a note is added only
// when the candidates run out.
template <class Kind>
bool letters(std::string_view s, size_t min, size_t max, Kind kind)
{
    if (s.size() < min || s.size() > max)
        return false;
    for (char c : s)
        if (!kind(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Looks at the last name because catalogueNames puts the bare language there: "en_GB" gives
// {"en_GB", "en"} and counts as English.
bool isEnglish(const std::vector<std::string>& names) { return !names.empty() && names.back() == "en"; }

} // namespace

std::vector<std::string> catalogueNames(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]; the codeset and modifier do not name a catalogue.
    locale = locale.substr(0, locale.find_first_of(".@"));
    size_t cut = locale.find_first_of("_-");
    std::string language(locale.substr(0, cut));
    for (char& c : language)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The length check also refuses "C" (one letter) and "../x", which the cut at the first dot
    // leaves empty.
    if (!letters(language, 2, 3, [](int c) { return std::islower(c) != 0; }))
        return {};
    if (cut == std::string_view::npos)
        return {language};
    std::string territory(locale.substr(cut + 1));
    for (char& c : territory)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!letters(territory, 2, 3, [](int c) { return std::isupper(c) || std::isdigit(c); }))
        return {};
    return {language + "_" + territory, language};
}

LanguageChoice chooseLanguage(std::string_view chosen, std::string_view from,
                              const std::function<const char*(const char*)>& env,
                              const std::function<std::filesystem::path(const std::string&)>& find)
{
    auto variable = [&](const char* name) -> std::string {
        const char* v = env(name);
        return v ? v : "";
    };
    // What was asked for, and who asked: each entry a locale name.
    std::vector<std::string> wanted;
    std::string asker(from);
    if (!chosen.empty()) {
        wanted.emplace_back(chosen);
    } else {
        std::string locale;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (locale = variable(name); !locale.empty()) {
                asker = std::string(name) + "=" + locale;
                break;
            }
        if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C."))
            return {};
        if (std::string list = variable("LANGUAGE"); !list.empty()) {
            asker = "LANGUAGE=" + list;
            for (size_t at = 0; at <= list.size();) {
                // With "it::de" the ends are 2, 3 and 6: "it" is kept, the empty entry at 3 is
                // skipped, "de" is kept, and at becomes 7, which ends the loop.
                size_t end = std::min(list.find(':', at), list.size());
                if (end > at)
                    wanted.push_back(list.substr(at, end - at));
                at = end + 1;
            }
        } else {
            wanted.push_back(locale);
        }
    }
    std::string tried;
    for (const std::string& locale : wanted) {
        std::vector<std::string> names = catalogueNames(locale);
        // English needs no file, so it ends the search: with "en:it" Italian is not looked for.
        if (isEnglish(names))
            return {};
        for (const std::string& name : names)
            if (auto file = find(name); !file.empty())
                return {name, file, {}};
        tried += (tried.empty() ? "'" : ", '") + locale + "'";
    }
    LanguageChoice english;
    english.note = asker + ": the lesson has no catalogue for " + tried + ", so it speaks English";
    return english;
}

} // namespace koravi
