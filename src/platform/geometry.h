// SPDX-License-Identifier: GPL-3.0-or-later
// Plain geometry of the stage: points, rectangles and 2-D affine matrices.
// Stage units; y grows downward.
#pragma once

#include <algorithm>
#include <cmath>

namespace koravi {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    bool empty() const { return w <= 0 || h <= 0; }
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    Point centre() const { return {x + w / 2, y + h / 2}; }
    bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    bool intersects(const Rect& o) const
    {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    /// Smallest rectangle holding both; an empty side is ignored.
    Rect united(const Rect& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    Rect intersected(const Rect& o) const
    {
        double l = std::max(x, o.x), t = std::max(y, o.y);
        double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        if (r <= l || b <= t)
            return {};
        return {l, t, r - l, b - t};
    }
    bool operator==(const Rect&) const = default;
};

/// Affine map p' = (a·x + c·y + tx, b·x + d·y + ty), the same layout as cairo_matrix_t.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    /// Scale, then rotate (degrees, clockwise on screen), then move to (x, y).
    static Matrix placement(double x, double y, double sx, double sy, double rotationDeg)
    {
        double r = rotationDeg * M_PI / 180.0;
        double cs = std::cos(r), sn = std::sin(r);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
    /// this ∘ m: applies m first, then this.
    Matrix operator*(const Matrix& m) const
    {
        return {a * m.a + c * m.b,         b * m.a + d * m.b,         a * m.c + c * m.d,
                b * m.c + d * m.d,         a * m.tx + c * m.ty + tx,  b * m.tx + d * m.ty + ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Bounding box of the mapped rectangle.
    Rect apply(const Rect& r) const
    {
        if (r.empty())
            return {};
        Point p[4] = {apply(Point{r.x, r.y}), apply(Point{r.right(), r.y}), apply(Point{r.x, r.bottom()}),
                      apply(Point{r.right(), r.bottom()})};
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::min(l, q.x);
            t = std::min(t, q.y);
            rr = std::max(rr, q.x);
            bb = std::max(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    double determinant() const { return a * d - b * c; }
    /// False for a matrix that squashes the plane flat (a clip scaled to 0): nothing drawn
    /// through it shows, and a drawing surface refuses it.
    bool invertible() const
    {
        double det = determinant();
        return std::isfinite(det) && std::abs(det) >= 1e-12;
    }
    /// The inverse; a singular matrix maps everything far away.
    Matrix inverted() const
    {
        double det = determinant();
        if (!invertible())
            return {0, 0, 0, 0, 1e12, 1e12};
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }
    bool operator==(const Matrix&) const = default;
};

} // namespace koravi
