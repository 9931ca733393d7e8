// SPDX-License-Identifier: GPL-3.0-or-later
// Tweens: one track per clip and property, stepped by the runtime's clock in whole ticks so
// that a tween ends on exactly the tick its duration names.
#include "platform/tweens.h"

#include <algorithm>
#include <cmath>

namespace koravi {

Tweens::Tweens(Runtime& runtime) : runtime_(runtime)
{
    runtime_.addAnimator(this);
    runtime_.onClipGone([this](Clip& clip) { stop(clip); });
}

Tweens::~Tweens() { runtime_.removeAnimator(this); }

double Tweens::valueOf(const Clip& clip, Property p)
{
    switch (p) {
    case Property::X: return clip.x();
    case Property::Y: return clip.y();
    case Property::Alpha: return clip.alpha();
    }
    return 0;
}

void Tweens::apply(Clip& clip, Property p, double value, bool hiding)
{
    switch (p) {
    case Property::X: clip.setX(value); break;
    case Property::Y: clip.setY(value); break;
    case Property::Alpha:
        clip.setAlpha(value);
        if (hiding)
            clip.setVisible(clip.alpha() > 0);
        break;
    }
}

void Tweens::animate(Clip& clip, const TweenTarget& to, double seconds, Easing easing, Fade fade)
{
    if (!easing)
        easing = kDefaultEasing;
    if (to.x)
        start(clip, Property::X, *to.x, seconds, easing, false);
    if (to.y)
        start(clip, Property::Y, *to.y, seconds, easing, false);
    if (to.alpha)
        start(clip, Property::Alpha, *to.alpha, seconds, easing, fade == Fade::Hiding);
}

void Tweens::start(Clip& clip, Property p, double to, double seconds, Easing easing, bool hiding)
{
    std::erase_if(tracks_, [&](const Track& t) { return t.clip == clip.id() && t.property == p; });
    // Past a few years a tween might as well never end; the clamp keeps the ticks in range.
    seconds = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, 1e8);
    int64_t duration = std::llround(seconds * double(Runtime::kTicksPerSecond));
    if (duration <= 0 || !clip.alive()) {
        apply(clip, p, to, hiding);
        return;
    }
    tracks_.push_back({clip.id(), p, valueOf(clip, p), to, runtime_.ticks(), duration, easing, hiding});
}

void Tweens::stop(const Clip& clip)
{
    std::erase_if(tracks_, [&](const Track& t) { return t.clip == clip.id(); });
}

bool Tweens::running(const Clip& clip) const
{
    return std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.clip == clip.id(); });
}

void Tweens::step(double now)
{
    int64_t tick = std::llround(now * double(Runtime::kTicksPerSecond));
    // Setting a property never calls back here, so the list holds still while it is walked.
    std::erase_if(tracks_, [&](const Track& t) {
        Clip* clip = runtime_.clip(t.clip);
        if (!clip)
            return true;
        int64_t gone = std::max<int64_t>(tick - t.start, 0);
        bool done = gone >= t.duration;
        double value = done ? t.to : t.from + (t.to - t.from) * t.easing(double(gone) / double(t.duration));
        apply(*clip, t.property, value, t.hiding);
        return done;
    });
}

} // namespace koravi
