// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/manifest_fields.h"

#include "platform/internal/module_fault.h"
#include "platform/internal/module_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace koravi::manifest {

// Typed readers for manifest fields that either return a checked value or throw through
// moduleFault with the place of the fault. The callers build that place step by step with the two
// at functions and hand it down as where. Readers taking an object and a key look the field up
// through member and then check the value, so an absent field gives the fallback while a present
// one of the wrong type is a fault. No state is kept between calls.
std::string at(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
std::string at(const std::string& where, size_t index) { return where + "[" + std::to_string(index) + "]"; }

void allowOnly(const Json& object, std::initializer_list<std::string_view> keys, const std::string& where)
{
    if (!object.is_object())
        moduleFault(where, "must be an object");
    for (auto& [key, value] : object.items())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            moduleFault(where, "unknown field '" + key + "'");
}

const Json* member(const Json& object, const char* key)
{
    // On a value that is not an object, find returns end(), so the answer is null there as well.
    // The pointer refers into the object and lasts no longer than it.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double number(const Json& v, const std::string& where)
{
    if (!v.is_number())
        moduleFault(where, "must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d))
        moduleFault(where, "must be a finite number");
    return d;
}

double number(const Json& object, const char* key, double fallback, const std::string& where)
{
    const Json* v = member(object, key);
    return v ? number(*v, at(where, key)) : fallback;
}

int64_t integer(const Json& v, const std::string& where)
{
    double d = number(v, where);
    // The bound of 1e9 keeps the cast below exact and lets callers narrow the result to int. 3.0
    // passes as 3, while 3.5 is refused.
    if (d != std::trunc(d) || std::abs(d) > 1e9)
        moduleFault(where, "must be a whole number");
    return int64_t(d);
}

std::string text(const Json& v, const std::string& where)
{
    if (!v.is_string())
        moduleFault(where, "must be a string");
    return v.get<std::string>();
}

bool boolean(const Json& object, const char* key, bool fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        moduleFault(at(where, key), "must be true or false");
    return v->get<bool>();
}

uint32_t colour(const Json& object, const char* key, uint32_t fallback, const std::string& where)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    std::string s = text(*v, at(where, key));
    // The length and the digits are checked first because stoul would otherwise accept a sign,
    // leading spaces or a shorter number. "#FF8000" passes and gives 0xFF8000.
    bool ok = s.size() == 7 && s[0] == '#' &&
              std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok)
        moduleFault(at(where, key), "must be a colour written #RRGGBB");
    return uint32_t(std::stoul(s.substr(1), nullptr, 16));
}

int frameRef(const Json& v, const Timeline& timeline, const std::string& where)
{
    int64_t frame = 0;
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // A string of digits counts as a frame number before any label is looked up, so "12" means
        // frame 12. Object keys reach this function as strings, which is why both spellings are
        // needed.
        if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // Ten digits or more become -1 without being converted, so stoll cannot overflow and
            // the range check below refuses them.
            frame = s.size() > 9 ? -1 : std::stoll(s);
        } else if (auto f = timeline.frameOf(s)) {
            frame = *f;
        } else {
            moduleFault(where, "no frame labelled '" + s + "'");
        }
    } else {
        frame = integer(v, where);
    }
    if (frame < 1 || frame > timeline.frameCount)
        moduleFault(where, "frame " + std::to_string(frame) + " is outside the timeline's 1 to " +
                         std::to_string(timeline.frameCount));
    return int(frame);
}

std::string assetPath(const Json& v, const std::string& where)
{
    std::string path = text(v, where);
    if (!safeEntryName(path) || path.back() == '/')
        moduleFault(where, "'" + path + "' is not a plain relative path inside the module");
    return path;
}
} // namespace koravi::manifest
