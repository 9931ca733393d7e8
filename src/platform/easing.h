// SPDX-License-Identifier: GPL-3.0-or-later
// Easing curves for tweens: pure functions from the share of time gone (0 … 1) to the share
// of the way gone. Each starts at 0 and ends at exactly 1.
#pragma once

namespace koravi {

using Easing = double (*)(double t);

namespace ease {

inline double linear(double t) { return t; }

/// Quadratic ease-out: fast at first, settling gently. The default of the tweens.
inline double quadOut(double t) { return t * (2 - t); }

/// Cubic ease-out: quicker off the mark than quadratic, and a longer settle.
inline double cubicOut(double t)
{
    double u = 1 - t;
    return 1 - u * u * u;
}

/// Bounce ease-out: falls to the end and bounces three times, each lower, like a dropped ball.
inline double bounceOut(double t)
{
    constexpr double k = 7.5625, d = 2.75;
    if (t < 1 / d)
        return k * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return k * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return k * t * t + 0.9375;
    }
    if (t >= 1)
        return 1; // the formula lands a rounding error short of it
    t -= 2.625 / d;
    return k * t * t + 0.984375;
}

} // namespace ease

/// What a tween that names no easing uses. Entrances ease out; quadratic is the gentlest.
inline constexpr Easing kDefaultEasing = ease::quadOut;

} // namespace koravi
