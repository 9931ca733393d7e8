// SPDX-License-Identifier: GPL-3.0-or-later
// The real window: SDL2 video, events, touch and cursors. Runs the event loop that feeds
// input to the runtime, moves time on and shows the stage image, scaled to the window.
#pragma once

#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace koravi {

class SdlApp : public Display {
public:
    /// Sets up the process for the window; called before any thread starts, since it
    /// changes the environment.
    static void prepareProcess();

    /// Opens the window; null with the reason in `error` when no display can be opened.
    /// Opening is mostly waiting on the X server, so `meanwhile` runs on a thread of its own
    /// in that time, and then the first picture of `firstPicture` is drawn there; nothing
    /// else may touch that runtime until this returns.
    static std::unique_ptr<SdlApp> open(const std::string& title, std::string* error,
                                        Runtime* firstPicture = nullptr, const std::function<void()>& meanwhile = {});
    ~SdlApp() override;

    /// Runs until the runtime is asked to quit or the window is closed; returns the exit
    /// status. `firstShown` runs once the first picture has reached the window.
    int run(Runtime& runtime, const std::function<void()>& firstShown = {});

    void setFullscreen(bool on) override;
    void setCursor(Cursor cursor) override;
    void wake() override;

private:
    SdlApp() = default;
    void applyFullscreen(bool on);
    // One turn of the event loop: wait, hear events, pass time, draw.
    int waitMs(Runtime& runtime) const;
    void waitForEvents(Runtime& runtime, int ms);
    void handle(const SDL_Event& e, Runtime& runtime);
    /// Takes X's own events as SDL makes them, so none of them is queued.
    static int filterEvent(void* state, SDL_Event* e);
    void windowEvent(uint8_t event, Runtime& runtime);
    void passTime(Runtime& runtime);
    /// True when a picture reached the window.
    bool draw(Runtime& runtime);
    /// Puts the stage's damage (or all of it) into the window; false when nothing reached it.
    bool show(const std::vector<PixelRect>& damage, Runtime& runtime);
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace koravi
