// What a frame costs in a real window, the present included: the stage's update, its damage
// put into the window's pixels and sent to the X server. Moves come at a steady pace, as a
// hand gives them, and the CPU is counted for this program and, when KORAVI_XSERVER_PID
// names it, the X server too, which does its share of every present.
#include "scenes.h"

#include "app/lesson_classes.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "platform/stage_present.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace koravi {
namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// The X server's CPU so far, from the scheduler's count in nanoseconds; 0 when unknown.
double serverMs()
{
    const char* pid = std::getenv("KORAVI_XSERVER_PID");
    if (!pid)
        return 0;
    std::ifstream in(std::string("/proc/") + pid + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e6;
}

struct Window {
    SDL_Window* window = nullptr;
    StagePresenter presenter;
    std::vector<SDL_Rect> rects;

    /// The same steps as the lesson's window: damage into the surface, those rectangles out.
    void present(const Renderer& stage, const std::vector<PixelRect>& damage, bool everything)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        StageView view = StageView::fit(surface->w, surface->h);
        PixelRows rows{static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
        const auto& changed = presenter.present(stage.pixels(), stage.stride(), stage.width(), stage.height(), rows,
                                                view, damage, everything, 0x1D3557);
        rects.clear();
        for (const PixelRect& r : changed)
            rects.push_back({r.x, r.y, r.w, r.h});
        if (!rects.empty())
            SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
};

/// Runs `step` `count` times at `hz`, each followed by the stage's update and present;
/// prints the CPU a step costs (program, X server) and the longest step's wall time.
void measure(const char* name, Window& w, Runtime& runtime, Renderer& stage, int count, double hz,
             const std::function<void()>& step)
{
    w.present(stage, stage.update(runtime.root()), true);
    double cpu0 = cpuMs(), server0 = serverMs(), longest = 0;
    auto period = std::chrono::duration<double>(1.0 / hz);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        auto start = std::chrono::steady_clock::now();
        step();
        w.present(stage, stage.update(runtime.root()), false);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
    }
    double program = (cpuMs() - cpu0) / count, server = (serverMs() - server0) / count;
    std::printf("%-34s %7.3f ms CPU a step (program %.3f + X server %.3f), longest step %.2f ms wall\n", name,
                program + server, program, server, longest);
}

int run(int width, int height)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    Window w;
    w.window = SDL_CreateWindow("window bench", 0, 0, width, height, SDL_WINDOW_BORDERLESS);
    if (!w.window || !SDL_GetWindowSurface(w.window)) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("window %dx%d on the '%s' video driver\n", width, height, SDL_GetCurrentVideoDriver());
    {
        Runtime runtime;
        bench::buildScene(runtime);
        Clip& mover = bench::place(runtime, makeShape(Shape::Ellipse, {0, 0, 200, 200}, {0x2A9D8F, 1, 0x1D3557, 5}),
                                   400, 300);
        Renderer stage;
        double x = 400;
        measure("one 200x200 clip moves (24/s)", w, runtime, stage, 120, 24, [&] {
            x += 7.37;
            mover.setPosition(x, 300.5);
        });
        measure("whole stage drawn and shown", w, runtime, stage, 30, 24, [&] { stage.invalidate(); });
    }
    {
        Runtime runtime;
        registerLessonClasses(runtime.logicClasses());
        runtime.setRoot(bench::padLibrary(), "pad");
        Renderer stage;
        auto send = [&](InputEvent::Kind kind, Point p) { runtime.handleInput({kind, p, 0}); };
        Point tool = runtime.find("pencilTool")->bounds().centre();
        send(InputEvent::Kind::PointerDown, tool);
        send(InputEvent::Kind::PointerUp, tool);
        send(InputEvent::Kind::PointerDown, {300, 400});
        double t = 0;
        measure("one pencil move (60/s)", w, runtime, stage, 300, 60, [&] {
            // A child's stroke: a few pixels a move.
            t += 0.01;
            send(InputEvent::Kind::PointerMove, {700 + 450 * std::sin(t * 1.3), 450 + 280 * std::sin(t * 2.1)});
        });
    }
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return 0;
}

} // namespace
} // namespace koravi

int main(int argc, char** argv)
{
    int width = argc > 1 ? std::atoi(argv[1]) : 1920;
    int height = argc > 2 ? std::atoi(argv[2]) : 1080;
    return koravi::run(width, height);
}
