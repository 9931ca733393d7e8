// What a pencil move on the writing pad costs (the segment, the board image's refresh and
// the screen's update) as the drawing grows.
#include "app/lesson_classes.h"
#include "platform/graphics.h"
#include "platform/renderer.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace koravi {
namespace {

/// A pad of the lesson's shape: a 1200 × 700 board and its controls.
std::shared_ptr<Library> padLibrary()
{
    auto library = std::make_shared<Library>();
    auto symbol = [&](const std::string& name, std::shared_ptr<Graphic> art) {
        Symbol s;
        s.name = name;
        s.graphic = std::move(art);
        return &library->add(std::move(s));
    };
    symbol("board", makeShape(Shape::Rectangle, {0, 0, 1200, 700}, {0xCCCCCC}));
    symbol("control", makeShape(Shape::Rectangle, {0, 0, 100, 100}, {0xFFFFFF}));
    symbol("size", makeShape(Shape::Ellipse, {0, 0, 16, 16}, {0x1D3557}));
    Symbol* pad = symbol("pad", nullptr);
    pad->logicClass = "WritingPad";
    double y = 0;
    for (const char* name : {"pencilTool", "eraserTool", "pencil", "eraser", "colors", "btn_up", "btn_down",
                             "btnErase", "saveButton", "shapeSize"}) {
        ChildSpan span;
        span.name = name;
        span.symbol = std::string(name) == "shapeSize" ? "size" : "control";
        span.depth = int(pad->timeline.children.size()) + 1;
        span.keys.push_back({1, {1400, y}});
        pad->timeline.children.push_back(span);
        y += 105;
    }
    ChildSpan board;
    board.name = "board";
    board.symbol = "board";
    board.keys.push_back({1, {100, 100}});
    pad->timeline.children.push_back(board);
    return library;
}

void PencilMove(benchmark::State& state)
{
    Runtime runtime;
    registerLessonClasses(runtime.logicClasses());
    runtime.setRoot(padLibrary(), "pad");
    Renderer renderer;
    auto send = [&](InputEvent::Kind kind, double x, double y) { runtime.handleInput({kind, {x, y}, 0}); };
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
