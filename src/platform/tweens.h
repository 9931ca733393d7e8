// SPDX-License-Identifier: GPL-3.0-or-later
// Tweens: clips moved and faded by code over a time in seconds, on the runtime's clock, so a
// headless run steps them exactly. Each of x, y and opacity runs on its own; a new tween of
// a property takes over from the one running on it.
#pragma once

#include "platform/easing.h"
#include "platform/runtime.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace koravi {

enum class Fade {
    Plain,  ///< opacity alone
    Hiding, ///< opacity, and the visible flag on exactly while opacity is above 0
};

/// Where a tween takes a clip; properties left empty are not touched.
struct TweenTarget {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> alpha;
};

class Tweens : public Service, public Animator {
public:
    explicit Tweens(Runtime& runtime);
    ~Tweens() override;
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    /// Animates the given properties from where the clip stands now to `to` over `seconds`
    /// (0 or less: at once). Each replaces a tween still running on the same property.
    void animate(Clip& clip, const TweenTarget& to, double seconds, Easing easing = kDefaultEasing,
                 Fade fade = Fade::Plain);
    /// A movement: x and y together.
    void move(Clip& clip, double x, double y, double seconds, Easing easing = kDefaultEasing)
    {
        animate(clip, {x, y, {}}, seconds, easing);
    }
    /// A fade of opacity (0 … 1), plain or hiding.
    void fade(Clip& clip, double alpha, double seconds, Easing easing = kDefaultEasing, Fade fade = Fade::Plain)
    {
        animate(clip, {{}, {}, alpha}, seconds, easing, fade);
    }
    /// Ends every tween of the clip where it stands now.
    void stop(const Clip& clip);
    /// Whether any tween of the clip is still running.
    bool running(const Clip& clip) const;

    void step(double now) override;
    bool active() const override { return !tracks_.empty(); }

private:
    enum class Property { X, Y, Alpha };
    struct Track {
        ClipId clip;
        Property property;
        double from, to;
        int64_t start, duration; ///< runtime ticks
        Easing easing;
        bool hiding;
    };

    static double valueOf(const Clip& clip, Property p);
    static void apply(Clip& clip, Property p, double value, bool hiding);
    void start(Clip& clip, Property p, double to, double seconds, Easing easing, bool hiding);

    Runtime& runtime_;
    std::vector<Track> tracks_;
};

} // namespace koravi
