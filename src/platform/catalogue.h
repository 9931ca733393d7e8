// SPDX-License-Identifier: GPL-3.0-or-later
// A language's texts: a compiled message catalogue (gettext's .mo file), read whole and
// checked, so a damaged file is refused instead of read past its end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace koravi {

class Catalogue {
public:
    /// The catalogue in `bytes`; nothing, with the fault in `error`, when it is not one.
    static std::optional<Catalogue> parse(std::string_view bytes, std::string* error);
    /// The catalogue in the file at `path`, read as parse() does.
    static std::optional<Catalogue> read(const std::filesystem::path& path, std::string* error);

    /// The translation of `text` where `context` says it stands; null when there is none,
    /// and the text then stays as it is.
    const std::string* find(std::string_view context, std::string_view text) const;
    /// `text` translated, or `text` itself.
    std::string translate(std::string_view context, std::string_view text) const;
    /// How many translations it holds.
    size_t size() const { return messages_.size(); }

private:
    /// By gettext's key: the context, a 0x04 byte, the original text.
    std::unordered_map<std::string, std::string> messages_;
};

/// The text domain: a language's catalogue is LANG/LC_MESSAGES/koravi-numbers.mo.
inline constexpr const char* kTextDomain = "koravi-numbers";

/// Where the catalogue of `language` ("it", "pt_BR") lies for the application root `root`:
/// `root`/locale (the build tree) or `root`/../locale (installed, share/locale beside
/// share/koravi-numbers); empty when neither holds one.
std::filesystem::path catalogueFile(const std::filesystem::path& root, std::string_view language);

} // namespace koravi
