// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a numeral written by hand: the point-cloud recogniser $P (Vatavu, Anthony and
// Wobbrock, "Gestures as point clouds", ICMI 2012). The strokes are resampled to a fixed
// number of points, scaled to a unit box and centred; the answer is the template whose cloud
// of points lies nearest, matched greedily point to point. A cloud forgets the order and the
// direction of the strokes, and the box forgets size, position and the pencil's width.
//
// Templates come as text, each "numeral=strokes" in the strokes' text form, parted by "|";
// numeral 0 names a shape that is none of the numerals read (a zero, a ring), so that it wins
// over a numeral it resembles and reads as none.
#pragma once

#include "writing/strokes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace koravi {

struct NumeralShape {
    int numeral = 0; ///< 1 … 10, or 0 for a shape that reads as none
    std::vector<Stroke> strokes;
};

/// The shapes written in `text`; nothing when any is malformed.
std::optional<std::vector<NumeralShape>> parseShapes(std::string_view text);

struct Reading {
    int numeral = 0;       ///< 0: none is close enough
    double distance = 0;   ///< to the nearest template, as a share of the writing's size
    bool operator==(const Reading&) const = default;
};

/// When a writing reads as none.
struct ReadingLimits {
    /// Nearer than this, as a mean share of the writing's size, or it reads as none.
    double distance = 0.06;
    /// Writing smaller than this, in the strokes' own units, is a dot.
    double smallest = 24;
    /// Ink longer than this many times the writing's size is a scribble.
    double inkPerSize = 7;
};

class NumeralReader {
public:
    static constexpr int kPoints = 32;
    using Limits = ReadingLimits;

    NumeralReader() = default;
    explicit NumeralReader(const std::vector<NumeralShape>& shapes, Limits limits = Limits());

    void add(const NumeralShape& shape);
    size_t templates() const { return templates_.size(); }
    const Limits& limits() const { return limits_; }

    /// What `strokes` show. Strokes of one point count only as where the pencil touched.
    Reading read(const std::vector<Stroke>& strokes) const;

private:
    using Cloud = std::array<Point, kPoints>;
    struct Template {
        int numeral;
        Cloud cloud;
    };
    static std::optional<Cloud> cloudOf(const std::vector<Stroke>& strokes);
    static double match(const Cloud& a, const Cloud& b, double best);
    static double cloudDistance(const Cloud& from, const Cloud& to, int start, double best);

    std::vector<Template> templates_;
    Limits limits_;
};

} // namespace koravi
