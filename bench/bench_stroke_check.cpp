// SPDX-License-Identifier: GPL-3.0-or-later
// What the tracing board's check of one stroke costs, on each lesson's own first stroke:
// a good trace (a wobbling hand, sampled every 8 units) and the same trace backwards, which
// also tries the stroke moved and sized to the trace before it is refused.
#include "writing/stroke_check.h"
#include "writing/strokes.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace koravi {
namespace {

constexpr int kSlides[] = {7, 8, 9, 10, 11, 21, 22, 23, 24, 25};

Stroke firstStroke(int slide)
{
    std::ifstream in(std::string(KORAVI_CONTENT_DIR) + "/modules/Koravi_S" + std::to_string(slide) + "/manifest.json");
    auto strokes = parseStrokes(nlohmann::json::parse(in)["params"]["strokes"].get<std::string>());
    return strokes ? strokes->front() : Stroke{};
}

Stroke handAlong(const Stroke& stroke)
{
    Stroke out;
    for (size_t i = 0; i + 1 < stroke.size(); ++i) {
        Point a = stroke[i], b = stroke[i + 1];
        int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / 8));
        for (int s = 0; s < steps; ++s) {
            double t = double(s) / steps, w = 12 * std::sin(double(out.size()) * 0.7);
            out.push_back({a.x + (b.x - a.x) * t + w, a.y + (b.y - a.y) * t - w});
        }
    }
    out.push_back(stroke.back());
    return out;
}

void CheckStroke(benchmark::State& state, bool backwards)
{
    Stroke stroke = firstStroke(kSlides[state.range(0)]);
    Stroke trace = handAlong(stroke);
    if (backwards)
        std::reverse(trace.begin(), trace.end());
    StrokeVerdict want = backwards ? StrokeVerdict::Backwards : StrokeVerdict::Accepted;
    if (checkStroke(stroke, trace, 40).verdict != want)
        state.SkipWithError("the trace is not judged as it should be");
    for (auto _ : state)
        benchmark::DoNotOptimize(checkStroke(stroke, trace, 40));
    state.SetLabel("slide " + std::to_string(kSlides[state.range(0)]) + ", " + std::to_string(trace.size()) + " samples");
}

void CheckStrokeGood(benchmark::State& state) { CheckStroke(state, false); }
void CheckStrokeBackwards(benchmark::State& state) { CheckStroke(state, true); }

BENCHMARK(CheckStrokeGood)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckStrokeBackwards)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace koravi
