// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a compiled message catalogue. The layout (gettext's manual, "The Format of GNU MO
// Files"): a magic number that also gives the byte order, a revision, the count N of
// strings, the offsets of two tables of N (length, offset) pairs, the originals sorted and
// their translations, then a hash table this reader does not need.
#include "platform/catalogue.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace koravi {

namespace {

constexpr uint32_t kMagic = 0x950412de;
/// A catalogue is a few hundred kilobytes at most; anything much larger is not one.
constexpr uint64_t kMaxBytes = 16u << 20;

class Words {
public:
    explicit Words(std::string_view bytes) : bytes_(bytes) {}
    bool swapped = false;
    /// The 32-bit word at `at`, or nothing past the end.
    std::optional<uint32_t> at(uint64_t at) const
    {
        if (at + 4 > bytes_.size())
            return std::nullopt;
        auto b = [&](uint64_t i) { return uint32_t(uint8_t(bytes_[at + i])); };
        return swapped ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
    }
    /// String `index` of the table at `table`: its bytes, which a NUL must end inside the file.
    std::optional<std::string_view> string(uint64_t table, uint64_t index) const
    {
        auto length = at(table + 8 * index), offset = at(table + 8 * index + 4);
        if (!length || !offset || uint64_t(*offset) + *length + 1 > bytes_.size() || bytes_[*offset + *length] != '\0')
            return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

private:
    std::string_view bytes_;
};

} // namespace

std::optional<Catalogue> Catalogue::parse(std::string_view bytes, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<Catalogue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Words words(bytes);
    auto magic = words.at(0);
    if (!magic || (*magic != kMagic && *magic != 0xde120495))
        return fail("not a message catalogue");
    words.swapped = *magic != kMagic;
    auto revision = words.at(4), count = words.at(8), originals = words.at(12), translations = words.at(16);
    if (!revision || !count || !originals || !translations)
        return fail("its header is cut short");
    if (*revision >> 16 > 1)
        return fail("a catalogue of revision " + std::to_string(*revision >> 16) + ", which this program does not read");
    Catalogue out;
    for (uint64_t i = 0; i < *count; ++i) {
        auto original = words.string(*originals, i), translation = words.string(*translations, i);
        if (!original || !translation)
            return fail("string " + std::to_string(i + 1) + " of " + std::to_string(*count) + " lies outside the file");
        // The header (the empty original) and untranslated entries add nothing. Of a
        // plural entry the singular counts: the lesson's texts have no plural forms.
        std::string_view key = original->substr(0, original->find('\0'));
        std::string_view value = translation->substr(0, translation->find('\0'));
        if (key.empty() || value.empty())
            continue;
        out.messages_.emplace(key, value);
    }
    return out;
}

std::optional<Catalogue> Catalogue::read(const std::filesystem::path& path, std::string* error)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        if (error)
            *error = "cannot be read";
        return std::nullopt;
    }
    if (size > kMaxBytes) {
        if (error)
            *error = "is larger than a catalogue can be";
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return parse(s.str(), error);
}

const std::string* Catalogue::find(std::string_view context, std::string_view text) const
{
    std::string key;
    key.reserve(context.size() + 1 + text.size());
    key.append(context).push_back('\x04');
    key.append(text);
    auto it = messages_.find(key);
    return it == messages_.end() ? nullptr : &it->second;
}

std::string Catalogue::translate(std::string_view context, std::string_view text) const
{
    const std::string* found = find(context, text);
    return found ? *found : std::string(text);
}

std::filesystem::path catalogueFile(const std::filesystem::path& root, std::string_view language)
{
    const std::filesystem::path file = std::filesystem::path(std::string(language)) / "LC_MESSAGES" /
                                       (std::string(kTextDomain) + ".mo");
    std::error_code ec;
    for (const auto& locale : {root / "locale", root.parent_path() / "locale"})
        if (std::filesystem::is_regular_file(locale / file, ec))
            return locale / file;
    return {};
}

} // namespace koravi
