// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame costs on the 1920 × 1080 stage: drawing it all, drawing one moving clip,
// and finding what lies under the pointer among many clips.
#include "scenes.h"
#include "platform/internal/host.h"

#include "platform/internal/graphics.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <string>

namespace koravi {
namespace {

using bench::buildScene;
using bench::place;
using bench::svg;
using bench::kBall;

void FullFrame(benchmark::State& state)
{
    Runtime runtime;
    buildScene(runtime);
    Renderer renderer;
    renderer.update(runtime.root()); // rasterises the artwork once
    for (auto _ : state) {
        renderer.invalidate();
        benchmark::DoNotOptimize(renderer.update(runtime.root()).size());
    }
}

void OneClipMoves(benchmark::State& state)
{
    Runtime runtime;
    buildScene(runtime);
    Clip& mover = place(runtime, makeShape(Shape::Ellipse, {0, 0, 200, 200}, {0x2A9D8F, 1, 0x1D3557, 5}), 400, 300);
    Renderer renderer;
    renderer.update(runtime.root());
    double x = 400;
    for (auto _ : state) {
        x += 1.37;
        if (x > 1500)
            x = 400;
        mover.setPosition(x, 300.5);
        benchmark::DoNotOptimize(renderer.update(runtime.root()).size());
    }
}

void PointerMoveOver500Clips(benchmark::State& state)
{
    Runtime runtime;
    auto ball = svg(kBall);
    auto disc = makeShape(Shape::Ellipse, {0, 0, 60, 60}, {0x457B9D});
    for (int i = 0; i < 500; ++i) {
        Clip& c = place(runtime, i % 2 ? ball : disc, 20.5 + (i % 25) * 75.3, 20.5 + (i / 25) * 52.1);
        c.setScale(0.5, 0.5);
    }
    // The SVG's hit mask is built on its first test, not in the loop.
    host(runtime).input().hitTest({60, 60});
    double x = 10;
    for (auto _ : state) {
        x += 7.3;
        if (x > 1900)
            x = 10;
        host(runtime).handleInput({InputEvent::Kind::PointerMove, {x, 540 + (x - 960) * 0.4}, 0});
        benchmark::DoNotOptimize(host(runtime).input().cursor());
    }
}

BENCHMARK(FullFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OneClipMoves)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PointerMoveOver500Clips)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace koravi

BENCHMARK_MAIN();
