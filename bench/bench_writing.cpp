// SPDX-License-Identifier: GPL-3.0-or-later
// What a pencil move on the writing pad costs (the segment, the board image's refresh and
// the screen's update) as the drawing grows.
#include "scenes.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/internal/graphics.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace koravi {
namespace {

using bench::padLibrary;

void PencilMove(benchmark::State& state)
{
    Runtime runtime;
    registerLessonClasses(runtime.logicClasses());
    runtime.setRoot(padLibrary(), "pad");
    Renderer renderer;
    auto send = [&](InputEvent::Kind kind, double x, double y) { host(runtime).handleInput({kind, {x, y}, 0}); };
    Point tool = runtime.find("pencilTool")->bounds().centre();
    send(InputEvent::Kind::PointerDown, tool.x, tool.y);
    send(InputEvent::Kind::PointerUp, tool.x, tool.y);

    // A drawing of state.range(0) segments, one long stroke wandering over the board.
    send(InputEvent::Kind::PointerDown, 300, 400);
    double t = 0;
    auto next = [&] {
        t += 0.05;
        return Point{700 + 450 * std::sin(t * 1.3), 450 + 280 * std::sin(t * 2.1)};
    };
    for (int64_t i = 0; i < state.range(0); ++i) {
        Point p = next();
        send(InputEvent::Kind::PointerMove, p.x, p.y);
    }
    renderer.update(runtime.root());
    for (auto _ : state) {
        Point p = next();
        send(InputEvent::Kind::PointerMove, p.x, p.y);
        benchmark::DoNotOptimize(renderer.update(runtime.root()).size());
    }
}

BENCHMARK(PencilMove)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace koravi
