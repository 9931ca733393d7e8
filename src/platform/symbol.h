// SPDX-License-Identifier: GPL-3.0-or-later
// Authored symbols: a timeline (frames, labels, children placed by keyframes), artwork,
// and the logic class bound to it. A Library holds the symbols of one document or module.
#pragma once

#include "platform/geometry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class Graphic;
struct SoundData;

/// Where a child stands on one keyframe, in its parent's coordinates.
struct Placement {
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0; ///< degrees, clockwise
    double alpha = 1;
};

struct Keyframe {
    int frame = 1;
    Placement placement;
    bool tween = false; ///< move smoothly to the next keyframe of the span
    double ease = 0;    ///< -1 (ease in) … 0 (linear) … 1 (ease out), for the tween
};

/// One child object on a timeline: it exists on frames first..last and stays the same
/// object while the timeline moves within that range.
struct ChildSpan {
    std::string name;   ///< instance name
    std::string symbol; ///< symbol in the same library
    int depth = 0;      ///< stacking order among the timeline's children, low is below
    int first = 1;
    int last = 1;
    std::vector<Keyframe> keys; ///< sorted by frame; the first at `first`

    bool covers(int frame) const { return frame >= first && frame <= last; }
    /// The placement on a frame of the span, tweened where the author asked for it.
    Placement placementAt(int frame) const;
};

struct Timeline {
    int frameCount = 1;
    std::map<std::string, int> labels;                  ///< label -> frame
    std::vector<ChildSpan> children;                    ///< any order; depth decides
    std::map<int, std::vector<std::string>> sounds;     ///< frame -> sounds started there

    std::optional<int> frameOf(const std::string& label) const;
    /// The label of `frame` or of the nearest labelled frame before it; empty if none.
    std::string labelAt(int frame) const;
};

/// Values a logic class reads from its symbol: the number a counter counts to, and so on.
class Params {
public:
    void set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    /// The value as a whole number: `fallback` when it is not given, none when it is given
    /// but is no whole number an int holds (1e300, nan, 2.5, a word). Every count, slide
    /// and frame a class reads comes through here, so no value converts unchecked.
    std::optional<int> whole(const std::string& key, int fallback = 0) const;
    /// The value as a finite number (a duration, a distance): `fallback` when it is not
    /// given, none when it is given but is no finite number.
    std::optional<double> real(const std::string& key, double fallback = 0) const;
    std::string text(const std::string& key, std::string fallback = {}) const;
    bool flag(const std::string& key, bool fallback = false) const;
    const std::map<std::string, std::string>& all() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

/// The frame action every symbol has, logic class or not: it stops the clip on its frame.
inline constexpr const char* kStopAction = "stop";

struct Symbol {
    std::string name;
    Timeline timeline;
    std::shared_ptr<Graphic> graphic; ///< painted below the children; may be null
    std::string logicClass;           ///< empty: the symbol just plays its timeline
    Params params;
    std::map<int, std::string> frameActions; ///< frame -> name of an action of the logic class
    bool stopped = false;                    ///< starts stopped on frame 1 instead of playing
    /// A plain button: the runtime shows its frames labelled "up", "over" and "down" (or
    /// frames 1, 2 and 3) as the pointer rests on, enters or presses it; its hand cursor is on.
    bool button = false;
};

class Library {
public:
    /// Who owns these symbols: a module's stem, or the program's own document.
    std::string name;
    /// Sounds that timelines start by name.
    std::map<std::string, std::shared_ptr<const SoundData>> sounds;

    /// Adds or replaces a symbol; returns it for further authoring.
    Symbol& add(Symbol symbol);
    const Symbol* find(const std::string& symbol) const;
    const std::map<std::string, std::shared_ptr<const Symbol>>& symbols() const { return symbols_; }

private:
    std::map<std::string, std::shared_ptr<const Symbol>> symbols_;
};

} // namespace koravi
