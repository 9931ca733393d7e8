// Following a stroke point by point along a trace, forwards and backwards.
#include "writing/stroke_check.h"

#include <algorithm>
#include <cmath>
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
    if (stroke.empty() || trace.empty())
        return {StrokeVerdict::StartedElsewhere, 0};
    size_t forwards = passedInOrder(stroke, trace, tolerance);
    std::vector<Point> reversed(stroke.rbegin(), stroke.rend());
    size_t backwards = passedInOrder(reversed, trace, tolerance);
    // A closed stroke (the 0, the 8) starts where it ends, so only the way round tells
    // backwards from forwards; an open one gone backwards also starts at the wrong end.
    if (backwards > forwards && backwards > stroke.size() / 2)
        return {StrokeVerdict::Backwards, forwards};
    if (distance(trace.front(), stroke.front()) > tolerance)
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

StrokeHeading strokeHeading(std::span<const Point> stroke, size_t index)
{
    if (stroke.size() < 2)
        return StrokeHeading::Down;
    size_t i = std::min(index, stroke.size() - 2);
    // A steady bend: every step near the point turns the same way, none of them a corner.
    constexpr double kCorner = 50 * M_PI / 180, kBend = 40 * M_PI / 180;
    size_t from = i > 0 ? i - 1 : 0, to = std::min(i + 3, stroke.size() - 1);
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
