// SPDX-License-Identifier: GPL-3.0-or-later
// What drawing costs as a child writes: one more segment on a stroke that is already long,
// shown on the stage; and a board of many strokes drawn into its image after each segment.
#include "platform/drawing.h"
#include "platform/raster_image.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace koravi {
namespace {

/// A point on a wandering pen's path, inside a board of 1200 × 800.
Point pathPoint(int i, int stroke = 0)
{
    double t = i * 0.05 + stroke * 1.7;
    return {600 + 450 * std::sin(t * 0.9 + stroke) * std::cos(t * 0.13), 400 + 300 * std::sin(t * 1.3) * std::cos(t * 0.07)};
}

/// A stroke of `segments` segments, as a pencil leaves it.
Drawing& stroke(Clip& board, int segments, int index, uint32_t colour)
{
    Drawing& d = Drawing::on(board.addLayer());
    d.lineStyle(14, colour);
    Point p = pathPoint(0, index);
    d.moveTo(p.x, p.y);
    for (int i = 1; i <= segments; ++i) {
        p = pathPoint(i, index);
        d.lineTo(p.x, p.y);
    }
    return d;
}

// One more segment on a stroke of range(0) segments, then the stage brought up to date.
void SegmentOnStage(benchmark::State& state)
{
    Runtime runtime;
    Clip& board = runtime.root().addLayer();
    board.setPosition(360.5, 140.25);
    board.setScale(1.2, 1.2);
    Drawing& d = stroke(board, int(state.range(0)), 0, 0xE63946);
    Renderer renderer;
    renderer.update(runtime.root());
    int i = int(state.range(0));
    for (auto _ : state) {
        Point p = pathPoint(++i);
        d.lineTo(p.x, p.y);
        benchmark::DoNotOptimize(renderer.update(runtime.root()).size());
    }
}

/// A 1200 × 800 board with `strokes` strokes on it (the last one just begun), already
/// drawn once into its image.
struct Board {
    explicit Board(int strokes) : clip(runtime.root().addLayer())
    {
        Drawing::on(clip).fillRect(0, 0, 1200, 800, 0xCCCCCC);
        for (int s = 1; s < strokes; ++s)
            stroke(clip, 200, s, s % 2 ? 0x457B9D : 0x2A9D8F);
        current = &stroke(clip, 1, 0, 0xE63946);
        image.draw(clip);
    }
    Runtime runtime;
    Clip& clip;
    Drawing* current = nullptr;
    RasterImage image{1200, 800};
};

// The writing pad's refresh: one more segment, then the whole board, with range(0) strokes
// of 200 segments on it, drawn into the board's image.
void BoardIntoImage(benchmark::State& state)
{
    Board board(static_cast<int>(state.range(0)));
    int i = 1;
    for (auto _ : state) {
        Point p = pathPoint(++i);
        board.current->lineTo(p.x, p.y);
        board.image.draw(board.clip);
        benchmark::DoNotOptimize(board.image.pixel(0, 0));
    }
}

// The same, with only the pixels around the new segment drawn again.
void BoardIntoImageAroundSegment(benchmark::State& state)
{
    Board board(static_cast<int>(state.range(0)));
    int i = 1;
    for (auto _ : state) {
        Point from = board.current->pen(), to = pathPoint(++i);
        board.current->lineTo(to.x, to.y);
        Rect around{std::min(from.x, to.x) - 8, std::min(from.y, to.y) - 8, std::abs(to.x - from.x) + 16,
                    std::abs(to.y - from.y) + 16};
        board.image.draw(board.clip, {}, around);
        benchmark::DoNotOptimize(board.image.pixel(0, 0));
    }
}

BENCHMARK(SegmentOnStage)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BoardIntoImage)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BoardIntoImageAroundSegment)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace koravi
