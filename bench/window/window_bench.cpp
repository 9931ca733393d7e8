// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame costs in a real window, the present included: the stage's update, its damage
// put into the window's pixels and sent to the X server. Moves come at a steady pace, as a
// hand gives them, and the CPU is counted for this program and, when KORAVI_XSERVER_PID
// names it, the X server too, which does its share of every present.
#include "scenes.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"
#include "platform/internal/stage_present.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    /// The way measured against: damage into a streaming texture, then the whole texture
    /// scaled into the window and the whole window presented, every frame.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    void present(const Renderer& stage, const std::vector<PixelRect>& damage, bool everything)
    {
        if (renderer) {
            presentTexture(stage, damage, everything);
            return;
        }
        presentDamage(stage, damage, everything);
    }

    void presentTexture(const Renderer& stage, const std::vector<PixelRect>& damage, bool everything)
    {
        std::vector<PixelRect> copy = damage;
        if (everything)
            copy.assign(1, {0, 0, stage.width(), stage.height()});
        for (const PixelRect& r : copy) {
            SDL_Rect area{r.x, r.y, r.w, r.h};
            void* texels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, &area, &texels, &pitch) != 0)
                continue;
            for (int row = 0; row < r.h; ++row)
                std::memcpy(static_cast<uint8_t*>(texels) + size_t(row) * size_t(pitch),
                            stage.pixels() + size_t(r.y + row) * size_t(stage.stride()) + size_t(r.x) * 4,
                            size_t(r.w) * 4);
            SDL_UnlockTexture(texture);
        }
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        StageView view = StageView::fit(w, h);
        SDL_SetRenderDrawColor(renderer, 0x1D, 0x35, 0x57, 0xFF);
        SDL_RenderClear(renderer);
        SDL_Rect dest{view.destX, view.destY, view.destW, view.destH};
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
        SDL_RenderPresent(renderer);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }

    /// The same steps as the lesson's window: damage into the surface, those rectangles out.
    void presentDamage(const Renderer& stage, const std::vector<PixelRect>& damage, bool everything)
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

int run(int width, int height, bool viaTexture)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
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
    if (viaTexture) {
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
        w.texture = w.renderer ? SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                   1920, 1080)
                               : nullptr;
        if (!w.texture) {
            std::fprintf(stderr, "no texture: %s\n", SDL_GetError());
            return 1;
        }
    }
    std::printf("window %dx%d on the '%s' video driver, %s\n", width, height, SDL_GetCurrentVideoDriver(),
                viaTexture ? "whole texture presented a frame (as before)" : "damage only");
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
        auto send = [&](InputEvent::Kind kind, Point p) { host(runtime).handleInput({kind, p, 0}); };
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
    if (w.texture)
        SDL_DestroyTexture(w.texture);
    if (w.renderer)
        SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    return 0;
}

} // namespace
} // namespace koravi

/// window_bench [--texture] [WIDTH HEIGHT]
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool texture = !args.empty() && args[0] == "--texture";
    if (texture)
        args.erase(args.begin());
    int width = args.size() > 0 ? std::atoi(args[0].c_str()) : 1920;
    int height = args.size() > 1 ? std::atoi(args[1].c_str()) : 1080;
    return koravi::run(width, height, texture);
}
