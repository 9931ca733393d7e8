// SPDX-License-Identifier: GPL-3.0-or-later
// Traces of a child's writing made from a numeral's strokes: good ones (as drawn, shaky,
// larger and smaller, slanted, fast and slow, with a pause) and wrong ones (backwards,
// started mid-stroke, another numeral's, in the wrong order, a scribble, a straight line
// across the board). Pure and seeded, so every run makes the same traces.
#pragma once

#include "writing/strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace koravi::traces {

struct Trace {
    std::string kind;
    int numeral = 0;   ///< the numeral it was made from; 0 for scribbles and lines
    bool good = false; ///< written as taught, so a checker should accept it
    std::vector<Stroke> strokes;
};

/// A small seeded generator (xorshift), the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    /// Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / double(1ull << 53); }

private:
    uint64_t state_;
};

struct Box {
    double x0, y0, x1, y1;
    Point centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
};

inline Box boxOf(const std::vector<Stroke>& strokes)
{
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const Stroke& s : strokes)
        for (Point p : s)
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    return b;
}

/// The strokes with a point every `spacing` units along them, as a pointer reports a
/// steady hand: small spacing is slow writing, large is fast.
inline std::vector<Stroke> sampled(const std::vector<Stroke>& strokes, double spacing)
{
    std::vector<Stroke> out;
    for (const Stroke& s : strokes) {
        Stroke t{s.front()};
        double carry = 0;
        for (size_t k = 1; k < s.size(); ++k) {
            Point a = s[k - 1], b = s[k];
            double d = std::hypot(b.x - a.x, b.y - a.y);
            for (double at = spacing - carry; at < d; at += spacing)
                t.push_back({a.x + (b.x - a.x) * at / d, a.y + (b.y - a.y) * at / d});
            carry = std::fmod(carry + d, spacing);
        }
        if (!(t.back() == s.back()))
            t.push_back(s.back());
        out.push_back(std::move(t));
    }
    return out;
}

/// Every point moved by up to `amount` units each way, independently.
inline std::vector<Stroke> shaken(std::vector<Stroke> strokes, double amount, Random& random)
{
    for (Stroke& s : strokes)
        for (Point& p : s)
            p = {p.x + random.uniform(-amount, amount), p.y + random.uniform(-amount, amount)};
    return strokes;
}

inline std::vector<Stroke> scaled(std::vector<Stroke> strokes, double factor)
{
    Point c = boxOf(strokes).centre();
    for (Stroke& s : strokes)
        for (Point& p : s)
            p = {c.x + (p.x - c.x) * factor, c.y + (p.y - c.y) * factor};
    return strokes;
}

/// Narrower (factor below 1) or wider, about the middle.
inline std::vector<Stroke> widened(std::vector<Stroke> strokes, double factor)
{
    Point c = boxOf(strokes).centre();
    for (Stroke& s : strokes)
        for (Point& p : s)
            p.x = c.x + (p.x - c.x) * factor;
    return strokes;
}

/// Leaning right for positive degrees, as handwriting slants: tops move right, bottoms left.
inline std::vector<Stroke> slanted(std::vector<Stroke> strokes, double degrees)
{
    Point c = boxOf(strokes).centre();
    double shear = std::tan(degrees * M_PI / 180);
    for (Stroke& s : strokes)
        for (Point& p : s)
            p.x -= shear * (p.y - c.y);
    return strokes;
}

/// The pencil rests halfway along each stroke: the same point, `count` times over.
inline std::vector<Stroke> paused(std::vector<Stroke> strokes, int count)
{
    for (Stroke& s : strokes)
        s.insert(s.begin() + std::ptrdiff_t(s.size() / 2), size_t(count), s[s.size() / 2]);
    return strokes;
}

inline std::vector<Stroke> backwards(std::vector<Stroke> strokes)
{
    for (Stroke& s : strokes)
        std::reverse(s.begin(), s.end());
    return strokes;
}

/// The first stroke started halfway along: its first half never written.
inline std::vector<Stroke> startedMidway(std::vector<Stroke> strokes)
{
    Stroke& s = strokes.front();
    s.erase(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2));
    return strokes;
}

/// Moved so that their box is centred on `at`.
inline std::vector<Stroke> centredOn(std::vector<Stroke> strokes, Point at)
{
    Point c = boxOf(strokes).centre();
    for (Stroke& s : strokes)
        for (Point& p : s)
            p = {p.x - c.x + at.x, p.y - c.y + at.y};
    return strokes;
}

/// Good traces of `strokes`, which write `numeral` as taught. Every transform, at each speed,
/// both exact and shaken by ±15 units with a few seeds; then with a pause.
inline std::vector<Trace> goodTraces(int numeral, const std::vector<Stroke>& strokes, int seeds = 4)
{
    struct Transform {
        const char* name;
        std::vector<Stroke> strokes;
    };
    std::vector<Transform> transforms = {{"as drawn", strokes},
                                         {"20% larger", scaled(strokes, 1.2)},
                                         {"20% smaller", scaled(strokes, 0.8)},
                                         {"slanted +10", slanted(strokes, 10)},
                                         {"slanted -10", slanted(strokes, -10)}};
    struct Speed {
        const char* name;
        double spacing;
    };
    const Speed speeds[] = {{"", 10}, {" fast", 30}, {" slow", 3}};
    std::vector<Trace> out;
    Random random(uint64_t(numeral) * 7919);
    for (const Transform& t : transforms)
        for (const Speed& speed : speeds) {
            std::string kind = std::string(t.name) + speed.name;
            out.push_back({kind, numeral, true, sampled(t.strokes, speed.spacing)});
            // A shaky hand wobbles over a finger's breadth, not from one reported point to the next.
            for (int seed = 0; seed < seeds; ++seed)
                out.push_back({kind + " shaky", numeral, true, sampled(shaken(sampled(t.strokes, 12), 15, random), speed.spacing)});
        }
    auto steady = sampled(strokes, 10);
    out.push_back({"with a pause", numeral, true, paused(steady, 24)});
    for (int seed = 0; seed < seeds; ++seed)
        out.push_back({"with a pause shaky", numeral, true, paused(shaken(sampled(strokes, 12), 15, random), 24)});
    return out;
}

/// The numeral a quarter narrower and a third wider, as children also write it, steady and
/// shaken: a reader should read these too, though they stray beyond a tracing's tolerance.
inline std::vector<Trace> reshapedTraces(int numeral, const std::vector<Stroke>& strokes, int seeds = 4)
{
    std::vector<Trace> out;
    Random random(uint64_t(numeral) * 104729);
    for (auto [name, factor] : {std::pair{"narrower", 0.75}, std::pair{"wider", 1.33}}) {
        auto s = widened(strokes, factor);
        out.push_back({name, numeral, true, sampled(s, 10)});
        for (int seed = 0; seed < seeds; ++seed)
            out.push_back({std::string(name) + " shaky", numeral, true, sampled(shaken(sampled(s, 12), 15, random), 10)});
    }
    return out;
}

/// Wrong traces for `numeral`: its strokes backwards, started midway, in the wrong order
/// (for numerals of more than one stroke), and each other numeral's strokes in its place.
/// `all[n]` holds numeral n's strokes (1 … 10).
inline std::vector<Trace> wrongTraces(int numeral, const std::vector<std::vector<Stroke>>& all)
{
    const std::vector<Stroke>& own = all[size_t(numeral)];
    auto steady = [](const std::vector<Stroke>& s) { return sampled(s, 10); };
    std::vector<Trace> out = {{"backwards", numeral, false, steady(backwards(own))},
                              {"started midway", numeral, false, steady(startedMidway(own))}};
    if (own.size() > 1) {
        std::vector<Stroke> swapped(own.rbegin(), own.rend());
        out.push_back({"strokes in the wrong order", numeral, false, steady(swapped)});
    }
    Point at = boxOf(own).centre();
    for (int other = 1; other < int(all.size()); ++other)
        if (other != numeral && !all[size_t(other)].empty())
            out.push_back({"another numeral's strokes", other, false, steady(centredOn(all[size_t(other)], at))});
    return out;
}

/// Scribbles over `box`: zigzags, colouring in, rows of loops, spirals and scattered dashes.
inline std::vector<Trace> scribbles(Box box, int each = 40)
{
    std::vector<Trace> out;
    double w = box.x1 - box.x0, h = box.y1 - box.y0;
    Random random(20121014);
    auto at = [&](double u, double v) { return Point{box.x0 + u * w, box.y0 + v * h}; };
    for (int i = 0; i < each; ++i) {
        Stroke zig;
        int corners = 6 + int(random.next() % 15);
        for (int k = 0; k < corners; ++k)
            zig.push_back(at(random.uniform(0, 1), random.uniform(0, 1)));
        out.push_back({"zigzag", 0, false, sampled({zig}, 10)});

        Stroke fill;
        int rows = 4 + int(random.next() % 8);
        double left = random.uniform(0, 0.3), right = random.uniform(0.7, 1);
        for (int k = 0; k <= rows; ++k) {
            double v = random.uniform(0, 0.1) + 0.9 * k / rows;
            fill.push_back(at(k % 2 ? right : left, v));
        }
        out.push_back({"colouring in", 0, false, sampled({fill}, 10)});

        Stroke loops;
        int turns = 3 + int(random.next() % 6);
        double r = random.uniform(0.08, 0.2), v = random.uniform(0.3, 0.7);
        for (int k = 0; k <= turns * 24; ++k) {
            double t = 2 * M_PI * k / 24;
            double u = 0.1 + 0.8 * k / (turns * 24.0);
            loops.push_back(at(u + r * std::sin(t), v - r * std::cos(t) * 1.4));
        }
        out.push_back({"row of loops", 0, false, sampled({loops}, 10)});

        Stroke spiral;
        double grow = random.uniform(0.02, 0.05);
        int spins = 3 + int(random.next() % 4);
        for (int k = 0; k <= spins * 24; ++k) {
            double t = 2 * M_PI * k / 24, rr = grow * t / (2 * M_PI) * 1.2;
            spiral.push_back(at(0.5 + rr * std::cos(t), 0.5 + rr * std::sin(t)));
        }
        out.push_back({"spiral", 0, false, sampled({spiral}, 10)});

        std::vector<Stroke> dashes;
        int count = 3 + int(random.next() % 6);
        for (int k = 0; k < count; ++k) {
            Point a = at(random.uniform(0, 1), random.uniform(0, 1));
            double angle = random.uniform(0, 2 * M_PI), len = random.uniform(0.1, 0.3) * w;
            dashes.push_back({a, {a.x + len * std::cos(angle), a.y + len * std::sin(angle)}});
        }
        out.push_back({"scattered dashes", 0, false, sampled(dashes, 10)});
    }
    return out;
}

/// Straight lines across `box`: level, and slanting both ways at several angles.
inline std::vector<Trace> linesAcross(Box box)
{
    std::vector<Trace> out;
    Point c = box.centre();
    double reach = (box.x1 - box.x0) / 2;
    for (double degrees : {0.0, 10.0, -10.0, 20.0, -20.0, 30.0, -30.0, 45.0, -45.0}) {
        double a = degrees * M_PI / 180;
        Point d{reach * std::cos(a), reach * std::sin(a)};
        out.push_back({"straight line across", 0, false, sampled({{{c.x - d.x, c.y - d.y}, {c.x + d.x, c.y + d.y}}}, 10)});
    }
    return out;
}

} // namespace koravi::traces
