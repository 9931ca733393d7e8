// SPDX-License-Identifier: GPL-3.0-or-later
// Following a stroke point by point along a trace, forwards and backwards.
#include "writing/stroke_check.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace koravi {

namespace {

// How far beyond the passing distance a trace may wander before it has left the stroke.
constexpr double kStray = 2;

double distanceToSegment(Point p, Point a, Point b)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToPolyline(Point p, std::span<const Point> line)
{
    if (line.size() == 1)
        return std::hypot(p.x - line[0].x, p.y - line[0].y);
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line[i], line[i + 1]));
    return best;
}

// How many of `points`, from the first, the trace passes in order. A fast trace samples
// sparsely, so a point is passed by the segments between samples, not the samples alone.
size_t passedInOrder(std::span<const Point> points, std::span<const Point> trace, double tolerance)
{
    size_t next = 0;
    for (size_t i = 0; i < trace.size() && next < points.size(); ++i) {
        Point a = trace[i], b = trace[i + 1 < trace.size() ? i + 1 : i];
        while (next < points.size() && distanceToSegment(points[next], a, b) <= tolerance)
            ++next;
    }
    return next;
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How far from the printed stroke a well-shaped trace may lie: a numeral written a fifth
// larger or smaller, or slanted by a tenth of a right angle, is still the child's own good
// stroke. In passing distances, at its start and at its farthest.
constexpr double kShiftAtStart = 1.75, kShiftAnywhere = 2.5;
constexpr double kLeastScale = 0.65, kMostScale = 1.4, kMostTurn = 22 * M_PI / 180;

// Each point's share of the way along a line, 0 at its start and 1 at its end.
std::vector<double> sharesAlong(std::span<const Point> line)
{
    std::vector<double> shares(line.size(), 0);
    for (size_t i = 1; i < line.size(); ++i)
        shares[i] = shares[i - 1] + distance(line[i - 1], line[i]);
    double total = shares.back();
    for (double& s : shares)
        s = total > 0 ? s / total : 0;
    return shares;
}

// The trace's point at a share of its way.
Point pointAt(std::span<const Point> trace, const std::vector<double>& shares, double share)
{
    auto it = std::lower_bound(shares.begin(), shares.end(), share);
    if (it == shares.begin())
        return trace.front();
    if (it == shares.end())
        return trace.back();
    size_t i = size_t(it - shares.begin());
    double span = shares[i] - shares[i - 1];
    double t = span > 0 ? (share - shares[i - 1]) / span : 0;
    return {trace[i - 1].x + (trace[i].x - trace[i - 1].x) * t, trace[i - 1].y + (trace[i].y - trace[i - 1].y) * t};
}

// The stroke moved, turned and sized as the trace was drawn (a least-squares similarity
// between the two, point for point at the same share of their ways), when that stays
// within what a good stroke may be; nothing otherwise. Reflections never fit, so a trace
// gone backwards round a closed stroke does not either.
std::optional<std::vector<Point>> fittedStroke(std::span<const Point> stroke, std::span<const Point> trace,
                                               double tolerance)
{
    if (stroke.size() < 2 || trace.size() < 2)
        return std::nullopt;
    std::vector<double> strokeShares = sharesAlong(stroke), traceShares = sharesAlong(trace);
    std::vector<Point> match(stroke.size());
    Point ps{}, qs{};
    for (size_t i = 0; i < stroke.size(); ++i) {
        match[i] = pointAt(trace, traceShares, strokeShares[i]);
        ps = {ps.x + stroke[i].x, ps.y + stroke[i].y};
        qs = {qs.x + match[i].x, qs.y + match[i].y};
    }
    double n = double(stroke.size());
    Point pc{ps.x / n, ps.y / n}, qc{qs.x / n, qs.y / n};
    double a = 0, b = 0, spread = 0;
    for (size_t i = 0; i < stroke.size(); ++i) {
        double px = stroke[i].x - pc.x, py = stroke[i].y - pc.y;
        double qx = match[i].x - qc.x, qy = match[i].y - qc.y;
        a += px * qx + py * qy;
        b += px * qy - py * qx;
        spread += px * px + py * py;
    }
    if (spread <= 0)
        return std::nullopt;
    double scale = std::hypot(a, b) / spread, angle = std::atan2(b, a);
    if (scale < kLeastScale || scale > kMostScale || std::abs(angle) > kMostTurn)
        return std::nullopt;
    double c = scale * std::cos(angle), s = scale * std::sin(angle);
    std::vector<Point> fitted(stroke.size());
    for (size_t i = 0; i < stroke.size(); ++i) {
        double px = stroke[i].x - pc.x, py = stroke[i].y - pc.y;
        fitted[i] = {qc.x + c * px - s * py, qc.y + s * px + c * py};
        double limit = (i == 0 ? kShiftAtStart : kShiftAnywhere) * tolerance;
        if (distance(fitted[i], stroke[i]) > limit)
            return std::nullopt;
    }
    return fitted;
}

double heading(Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x); }

double turn(double from, double to)
{
    double d = to - from;
    while (d > M_PI)
        d -= 2 * M_PI;
    while (d < -M_PI)
        d += 2 * M_PI;
    return d;
}

StrokeCheck checkAgainst(std::span<const Point> stroke, std::span<const Point> trace, double tolerance,
                         double startTolerance);

} // namespace

std::string_view verdictName(StrokeVerdict verdict)
{
    switch (verdict) {
    case StrokeVerdict::Accepted: return "accepted";
    case StrokeVerdict::StartedElsewhere: return "startedElsewhere";
    case StrokeVerdict::Backwards: return "backwards";
    case StrokeVerdict::LeftThePath: return "leftThePath";
    case StrokeVerdict::Skipped: return "skipped";
    case StrokeVerdict::StoppedShort: return "stoppedShort";
    }
    return "";
}

StrokeCheck checkStroke(std::span<const Point> stroke, std::span<const Point> trace, double tolerance)
{
    StrokeCheck onPrint = checkAgainst(stroke, trace, tolerance, tolerance);
    if (onPrint.verdict == StrokeVerdict::Accepted)
        return onPrint;
    // A good stroke a little larger, smaller, slanted or aside passes against the stroke
    // as it was drawn; what went wrong is told against the printed one.
    // The moved stroke's start is an estimate, so the trace's start is held to the printed
    // dot as well as to it, each a little more loosely than a point on the way.
    double looseStart = kShiftAtStart * tolerance;
    // and it still passes near every printed point, in order, so no part is cut off
    if (distance(trace.front(), stroke.front()) <= looseStart &&
        passedInOrder(stroke, trace, kStray * tolerance) == stroke.size())
        if (auto fitted = fittedStroke(stroke, trace, tolerance))
            if (checkAgainst(*fitted, trace, tolerance, looseStart).verdict == StrokeVerdict::Accepted)
                return {StrokeVerdict::Accepted, stroke.size()};
    return onPrint;
}

namespace {

StrokeCheck checkAgainst(std::span<const Point> stroke, std::span<const Point> trace, double tolerance,
                         double startTolerance)
{
    if (stroke.empty() || trace.empty())
        return {StrokeVerdict::StartedElsewhere, 0};
    size_t forwards = passedInOrder(stroke, trace, tolerance);
    std::vector<Point> reversed(stroke.rbegin(), stroke.rend());
    size_t backwards = passedInOrder(reversed, trace, tolerance);
    // A closed stroke (the 0, the 8) starts where it ends, so only the way round tells
    // backwards from forwards; an open one gone backwards also starts at the wrong end.
    if (backwards > forwards && backwards > stroke.size() / 2)
        return {StrokeVerdict::Backwards, forwards};
    if (distance(trace.front(), stroke.front()) > startTolerance)
        return {StrokeVerdict::StartedElsewhere, forwards};
    for (Point p : trace)
        if (distanceToPolyline(p, stroke) > kStray * tolerance)
            return {StrokeVerdict::LeftThePath, forwards};
    if (forwards == stroke.size())
        return {StrokeVerdict::Accepted, forwards};
    if (distance(trace.back(), stroke.back()) <= kStray * tolerance)
        return {StrokeVerdict::Skipped, forwards};
    return {StrokeVerdict::StoppedShort, forwards};
}

} // namespace

StrokeHeading strokeHeading(std::span<const Point> stroke, size_t index)
{
    if (stroke.size() < 2)
        return StrokeHeading::Down;
    size_t i = std::min(index, stroke.size() - 2);
    // A steady bend: every step near the point turns the same way, none of them a corner.
    constexpr double kCorner = 45 * M_PI / 180, kBend = 40 * M_PI / 180;
    // four steps round the point, one behind and three ahead, fewer where the stroke ends
    size_t to = std::min(i + 3, stroke.size() - 1);
    size_t from = to >= 4 ? std::min(i > 0 ? i - 1 : 0, to - 4) : 0;
    double total = 0;
    bool steady = to - from >= 3;
    for (size_t k = from + 1; k < to && steady; ++k) {
        double t = turn(heading(stroke[k - 1], stroke[k]), heading(stroke[k], stroke[k + 1]));
        steady = std::abs(t) < kCorner && (total == 0 || (t > 0) == (total > 0));
        total += t;
    }
    if (steady && std::abs(total) >= kBend)
        return StrokeHeading::Round;
    Point a = stroke[i], b = stroke[i + 1];
    if (std::abs(b.y - a.y) >= std::abs(b.x - a.x))
        return b.y > a.y ? StrokeHeading::Down : StrokeHeading::Up;
    return StrokeHeading::Across;
}

} // namespace koravi
