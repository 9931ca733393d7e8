// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/symbol.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace koravi {

namespace {
// Works out where a timeline's child stands on a frame, looks labels up in both directions, reads
// typed values out of parameter text and keeps symbols by name. A placement comes from the last
// keyframe reached, blended towards the next one through eased(). Whole numbers are read through
// real(), so both kinds of number share one parser.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The author's ease, as a quadratic bend of linear time.
double eased(double t, double ease)
{
    // The ease's size sets how much of the bend is mixed in, and t = 0 and 1 stay put: at t = 0.5
    // an ease of 1 gives 0.75, 0.5 gives 0.625 and -1 gives 0.25.
    if (ease > 0)
        return lerp(t, 1 - (1 - t) * (1 - t), std::min(ease, 1.0));
    if (ease < 0)
        return lerp(t, t * t, std::min(-ease, 1.0));
    return t;
}
} // namespace

Placement ChildSpan::placementAt(int frame) const
{
    if (keys.empty())
        return {};
    // A frame before the first key takes that key's placement as it is, since next stays null.
    const Keyframe* current = &keys.front();
    const Keyframe* next = nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].frame <= frame) {
            current = &keys[i];
            next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
        }
    }
    // The frame comparison also keeps the division below from a zero or negative span.
    if (!current->tween || !next || next->frame <= current->frame)
        return current->placement;
    double t = eased(double(frame - current->frame) / double(next->frame - current->frame), current->ease);
    const Placement &p = current->placement, &q = next->placement;
    return {lerp(p.x, q.x, t),           lerp(p.y, q.y, t),        lerp(p.scaleX, q.scaleX, t),
            lerp(p.scaleY, q.scaleY, t), lerp(p.rotation, q.rotation, t), lerp(p.alpha, q.alpha, t)};
}

std::optional<int> Timeline::frameOf(const std::string& label) const
{
    auto it = labels.find(label);
    if (it == labels.end())
        return std::nullopt;
    return it->second;
}

std::string Timeline::labelAt(int frame) const
{
    std::string best;
    int bestFrame = 0;
    for (auto& [label, f] : labels) {
        if (f <= frame && f > bestFrame) {
            best = label;
            bestFrame = f;
        }
    }
    return best;
}

std::optional<double> Params::real(const std::string& key, double fallback) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    double v = 0;
    const std::string& s = it->second;
    // from_chars stops at the first character it can't use, so the end pointer is checked too:
    // "2.5s" is refused, not read as 2.5.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> Params::whole(const std::string& key, int fallback) const
{
    auto v = real(key, fallback);
    // The comparisons are false for nan, so it is refused with the rest.
    if (!v || !(*v >= double(std::numeric_limits<int>::min()) && *v <= double(std::numeric_limits<int>::max())) ||
        *v != std::trunc(*v))
        return std::nullopt;
    return int(*v);
}

std::string Params::text(const std::string& key, std::string fallback) const
{
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool Params::flag(const std::string& key, bool fallback) const
{
    auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    // Any other given text is false, even "True" and even when the fallback is true.
    return it->second == "true" || it->second == "1" || it->second == "yes";
}

Symbol& Library::add(Symbol symbol)
{
    auto key = symbol.name;
    auto stored = std::make_shared<Symbol>(std::move(symbol));
    // Taken before the pointer moves into the map; the symbol itself stays where it is, so the
    // reference remains good.
    Symbol& ref = *stored;
    symbols_[key] = std::move(stored);
    return ref;
}

const Symbol* Library::find(const std::string& symbol) const
{
    auto it = symbols_.find(symbol);
    return it == symbols_.end() ? nullptr : it->second.get();
}

} // namespace koravi
