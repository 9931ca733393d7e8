// What a frame costs on the 1920 × 1080 stage: drawing it all, drawing one moving clip,
// and finding what lies under the pointer among many clips.
#include "platform/graphics.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <string>

namespace koravi {
namespace {

// A full-stage backdrop: a sky, a meadow and a sun.
const char* kBackdrop = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080">
  <rect width="1920" height="1080" fill="#E3F4FF"/>
  <rect y="700" width="1920" height="380" fill="#EAF7E1"/>
  <circle cx="1650" cy="200" r="110" fill="#E9C46A" stroke="#1D3557" stroke-width="5"/>
</svg>)";

// A piece of artwork of the usual kind: a ball with an outline, a highlight and a face.
const char* kBall = R"(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="150">
  <ellipse cx="78" cy="140" rx="55" ry="8" fill="#1D3557" fill-opacity="0.2"/>
  <circle cx="75" cy="72" r="64" fill="#E63946" stroke="#1D3557" stroke-width="5"/>
  <ellipse cx="55" cy="45" rx="18" ry="11" fill="#FFFFFF" fill-opacity="0.6"/>
  <circle cx="58" cy="72" r="7" fill="#1D3557"/><circle cx="92" cy="72" r="7" fill="#1D3557"/>
  <path d="M55 95 Q75 112 95 95" fill="none" stroke="#1D3557" stroke-width="5" stroke-linecap="round"/>
</svg>)";

std::shared_ptr<Graphic> svg(const char* document)
{
    std::string error;
    auto art = makeSvg(document, &error);
    if (!art)
        throw std::runtime_error(error);
    return art;
}

Clip& place(Runtime& runtime, std::shared_ptr<Graphic> art, double x, double y, double alpha = 1)
{
    auto clip = runtime.makeClip();
    clip->setGraphic(std::move(art));
    clip->setPosition(x, y);
    clip->setAlpha(alpha);
    return runtime.root().addChild(std::move(clip));
}

/// The backdrop and 40 balls at fractional positions, some faded.
void buildScene(Runtime& runtime)
{
    place(runtime, svg(kBackdrop), 0, 0);
    auto ball = svg(kBall);
    for (int i = 0; i < 40; ++i)
        place(runtime, ball, 60.3 + (i % 10) * 180.7, 60.6 + (i / 10) * 230.45, i % 3 == 0 ? 0.7 : 1);
}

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
    runtime.input().hitTest({60, 60});
    double x = 10;
    for (auto _ : state) {
        x += 7.3;
        if (x > 1900)
            x = 10;
        runtime.handleInput({InputEvent::Kind::PointerMove, {x, 540 + (x - 960) * 0.4}, 0});
        benchmark::DoNotOptimize(runtime.input().cursor());
    }
}

BENCHMARK(FullFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(OneClipMoves)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PointerMoveOver500Clips)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace koravi

BENCHMARK_MAIN();
