// SPDX-License-Identifier: GPL-3.0-or-later
// The point-cloud reader: resampling, normalising and the greedy cloud match of $P.
#include "writing/numeral_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace koravi {

namespace {

// Recognises a written numeral by comparing its ink, as a cloud of kN points, with a cloud for
// each known shape. parseShapes() turns text into shapes, and the constructor passes each through
// cloudOf(), which spaces, scales and centres the points. read() first refuses ink that is too
// small or too tangled, then puts the rest through the same cloudOf(), so both sides can be
// compared whatever their size and place. match() and cloudDistance() give the weighted distance,
// and the nearest shape wins if it is near enough.
constexpr int kN = NumeralReader::kPoints;
// The sum of the match's weights, 1 - k/n for k = 0 … n-1: turns a sum into a mean.
constexpr double kWeights = (kN + 1) / 2.0;

double distance(Point a, Point b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

} // namespace

// Reads entries of the form numeral=strokes, parted by bars. An empty text gives an empty list,
// and one bar at the very end is harmless, but a blank entry has no equals sign and fails the
// whole text, as does any other bad entry.
std::optional<std::vector<NumeralShape>> parseShapes(std::string_view text)
{
    std::vector<NumeralShape> shapes;
    while (!text.empty()) {
        size_t bar = text.find('|');
        std::string_view one = text.substr(0, bar);
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
        while (!one.empty() && (one.front() == ' ' || one.front() == '\n'))
            one.remove_prefix(1);
        size_t eq = one.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        int numeral = -1;
        // from_chars skips no blanks and stops at the first character that is not a digit, so
        // `end` must reach the equals sign: "4=" passes, "4 =" does not.
        auto [end, error] = std::from_chars(one.data(), one.data() + eq, numeral);
        if (error != std::errc() || end != one.data() + eq || numeral < 0 || numeral > 10)
            return std::nullopt;
        auto strokes = parseStrokes(one.substr(eq + 1));
        if (!strokes)
            return std::nullopt;
        shapes.push_back({numeral, std::move(*strokes)});
    }
    return shapes;
}

NumeralReader::NumeralReader(const std::vector<NumeralShape>& shapes, Limits limits) : limits_(limits)
{
    for (const NumeralShape& s : shapes)
        add(s);
}

void NumeralReader::add(const NumeralShape& shape)
{
    if (auto cloud = cloudOf(shape.strokes))
        templates_.push_back({shape.numeral, *cloud});
}

std::optional<NumeralReader::Cloud> NumeralReader::cloudOf(const std::vector<Stroke>& strokes)
{
    double length = 0;
    const Point* first = nullptr;
    const Point* last = nullptr;
    for (const Stroke& s : strokes) {
        for (size_t k = 1; k < s.size(); ++k)
            length += distance(s[k - 1], s[k]);
        if (s.size() > 1) {
            first = first ? first : &s.front();
            last = &s.back();
        }
    }
    if (!first || !(length > 0) || !std::isfinite(length))
        return std::nullopt;

    // Points at equal steps along the ink; the steps go on across a lift, as in $P, so each
    // stroke gets points in proportion to its length.
    Cloud cloud;
    int count = 0;
    cloud[count++] = *first;
    // The first point is placed already, so the ink is split into kN - 1 steps: 310 units over 32
    // points would give steps of 10.
    double step = length / (kN - 1), walked = 0;
    for (const Stroke& s : strokes) {
        for (size_t k = 1; k < s.size() && count < kN; ++k) {
            Point from = s[k - 1], to = s[k];
            double d = distance(from, to);
            // One segment may hold several points. With a step of 10, 4 already walked and a
            // segment of 25, points fall 6 and 16 along it, and the 9 left over carry on into the
            // next segment. Testing d > 0 first avoids a division by zero.
            while (d > 0 && walked + d >= step && count < kN) {
                double t = (step - walked) / d;
                from = {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
                cloud[count++] = from;
                d = distance(from, to);
                walked = 0;
            }
            walked += d;
        }
    }
    // Rounding can leave the walk just short of the final step; the end of the ink fills what is
    // missing.
    while (count < kN)
        cloud[count++] = *last;

    // Scaled evenly into a unit box, so a tall 1 stays tall, and centred on its mean.
    double x0 = cloud[0].x, x1 = x0, y0 = cloud[0].y, y1 = y0, cx = 0, cy = 0;
    for (const Point& p : cloud) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        cx += p.x, cy += p.y;
    }
    double size = std::max(x1 - x0, y1 - y0);
    if (!(size > 0))
        return std::nullopt;
    cx /= kN, cy /= kN;
    for (Point& p : cloud)
        p = {(p.x - cx) / size, (p.y - cy) / size};
    return cloud;
}

// Goes round `from` once, beginning at `start`, and gives each point the nearest point of `to` not
// yet taken. Early choices limit later ones, so the result depends on the start and on which cloud
// leads; match() therefore tries several starts in both directions.
double NumeralReader::cloudDistance(const Cloud& from, const Cloud& to, int start, double best)
{
    std::array<bool, kN> taken{};
    double sum = 0;
    int i = start;
    for (int k = 0; k < kN; ++k) {
        int nearest = -1;
        double d2 = std::numeric_limits<double>::infinity();
        Point p = from[size_t(i)];
        for (int j = 0; j < kN; ++j) {
            double dx = p.x - to[size_t(j)].x, dy = p.y - to[size_t(j)].y, dj = dx * dx + dy * dy;
            if (dj < d2 && !taken[size_t(j)])
                d2 = dj, nearest = j;
        }
        taken[size_t(nearest)] = true;
        double d = std::sqrt(d2);
        // The points matched first weigh most: they had the widest choice.
        sum += (1 - double(k) / kN) * d;
        // No term is negative, so the sum cannot fall again. The part sum returned is at least
        // `best`, and the caller's minimum ignores it.
        if (sum >= best)
            return sum;
        i = (i + 1) % kN;
    }
    return sum;
}

double NumeralReader::match(const Cloud& a, const Cloud& b, double best)
{
    // Starts at every step-th point, both ways round: step = floor(n^(1 - 0.5)).
    const int step = int(std::floor(std::sqrt(double(kN))));
    for (int start = 0; start < kN; start += step) {
        best = std::min(best, cloudDistance(a, b, start, best));
        best = std::min(best, cloudDistance(b, a, start, best));
    }
    return best;
}

Reading NumeralReader::read(const std::vector<Stroke>& strokes) const
{
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0, ink = 0;
    for (const Stroke& s : strokes)
        for (size_t k = 0; k < s.size(); ++k) {
            x0 = std::min(x0, s[k].x), x1 = std::max(x1, s[k].x);
            y0 = std::min(y0, s[k].y), y1 = std::max(y1, s[k].y);
            if (k > 0)
                ink += distance(s[k - 1], s[k]);
        }
    double size = std::max(x1 - x0, y1 - y0);
    // Without any points the size is minus infinity and fails the first test. The last one
    // compares ink with size: at a limit of 8, a drawing 100 across may hold 800 units of ink.
    if (!(size >= limits_.smallest) || !std::isfinite(size) || ink > limits_.inkPerSize * size)
        return {};
    auto cloud = cloudOf(strokes);
    if (!cloud)
        return {};
    double best = std::numeric_limits<double>::infinity();
    int numeral = 0;
    for (const Template& t : templates_) {
        // Passing the best so far lets match() give up early on worse shapes. On a tie the shape
        // added first stays.
        double d = match(*cloud, t.cloud, best);
        if (d < best)
            best = d, numeral = t.numeral;
    }
    double mean = best / kWeights;
    // Too far from every shape gives numeral 0 along with the mean distance. With no templates the
    // mean is infinite, and 0 is returned in its place.
    if (!(mean <= limits_.distance))
        return {0, std::isfinite(mean) ? mean : 0};
    return {numeral, mean};
}

} // namespace koravi
