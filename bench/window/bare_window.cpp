// SPDX-License-Identifier: GPL-3.0-or-later
// The floor a window's first picture is measured against: an SDL window and one filled
// surface, nothing else. Says when the picture reached the window, on the monotonic clock
// the measuring script reads, then waits to be closed.
#include <SDL.h>

#include <cstdio>
#include <ctime>

int main()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x1D, 0x35, 0x57));
    SDL_UpdateWindowSurface(window);
    timespec t{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "bare window: first picture at %.3f ms, CPU %.1f ms\n",
                 double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6, double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    SDL_Event e;
    while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
