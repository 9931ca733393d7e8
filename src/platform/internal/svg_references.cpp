// SPDX-License-Identifier: GPL-3.0-or-later
// Finding references in an SVG document to anything outside it, so that artwork can never
// make the renderer fetch a file or a URL.
#include "platform/internal/module_format.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace koravi {

namespace {
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

std::optional<std::string> externalReference(std::string_view svg)
{
    const std::string s = lower(svg);
    auto inside = [](std::string_view value) {
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
            value.remove_prefix(1);
        return value.empty() || value.front() == '#' || value.substr(0, 5) == "data:";
    };
    auto skipSpace = [&](size_t i) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        return i;
    };
    auto original = [&](size_t from, size_t to) { return std::string(svg.substr(from, std::min<size_t>(to - from, 80))); };

    // href="…" and xlink:href="…" (also in <?xml-stylesheet?> and xi:include)
    for (size_t i = s.find("href"); i != std::string::npos; i = s.find("href", i + 4)) {
        size_t j = skipSpace(i + 4);
        if (j >= s.size() || s[j] != '=')
            continue;
        j = skipSpace(j + 1);
        if (j >= s.size() || (s[j] != '"' && s[j] != '\''))
            return original(i, s.size());
        size_t end = s.find(s[j], j + 1);
        if (end == std::string::npos)
            end = s.size();
        if (!inside(std::string_view(s).substr(j + 1, end - j - 1)))
            return original(j + 1, end);
    }
    // url(…) in attributes and style sheets
    for (size_t i = s.find("url("); i != std::string::npos; i = s.find("url(", i + 4)) {
        size_t j = skipSpace(i + 4);
        if (j < s.size() && (s[j] == '"' || s[j] == '\''))
            ++j;
        size_t end = s.find(')', j);
        if (end == std::string::npos)
            end = s.size();
        if (!inside(std::string_view(s).substr(j, end - j)))
            return original(j, end);
    }
    if (size_t i = s.find("@import"); i != std::string::npos)
        return original(i, s.size());
    // An external entity names a file or URL for the parser to fetch.
    for (size_t i = s.find("<!entity"); i != std::string::npos; i = s.find("<!entity", i + 8)) {
        size_t end = s.find('>', i);
        std::string_view decl = std::string_view(s).substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (decl.find("system") != std::string_view::npos || decl.find("public") != std::string_view::npos)
            return original(i, end == std::string::npos ? s.size() : end);
    }
    return std::nullopt;
}

} // namespace koravi
