// SPDX-License-Identifier: GPL-3.0-or-later
// Reading strokes from their text form.
#include "writing/strokes.h"

#include <charconv>
#include <cmath>

namespace koravi {

namespace {

// A carriage return is not blank, so text with CRLF line ends is refused.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Takes a number off the front of `rest`; on failure `rest` stays as it was.
std::optional<double> readNumber(std::string_view& rest)
{
    double value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars also accepts "inf" and "nan", which are no coordinates.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    rest.remove_prefix(size_t(end - rest.data()));
    return value;
}

} // namespace

std::optional<std::vector<Stroke>> parseStrokes(std::string_view text, size_t maxPoints)
{
    // One stroke is always open, so back() is valid from the first point on.
    std::vector<Stroke> strokes(1);
    size_t points = 0;
    std::string_view rest = text;
    while (true) {
        while (!rest.empty() && isBlank(rest.front()))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() == ';') {
            // Empty text, "1,2" and a trailing ";" all end here, their last stroke being too
            // short.
            if (strokes.back().size() < 2)
                return std::nullopt;
            if (rest.empty())
                return strokes;
            rest.remove_prefix(1);
            strokes.emplace_back();
            continue;
        }
        // from_chars skips no blanks, so "1, 2" fails at y.
        auto x = readNumber(rest);
        if (!x || rest.empty() || rest.front() != ',')
            return std::nullopt;
        rest.remove_prefix(1);
        auto y = readNumber(rest);
        if (!y || ++points > maxPoints || (!rest.empty() && !isBlank(rest.front()) && rest.front() != ';'))
            return std::nullopt;
        strokes.back().push_back({*x, *y});
    }
}

} // namespace koravi
