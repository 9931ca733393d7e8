// SPDX-License-Identifier: GPL-3.0-or-later
// What only the platform does to a runtime: pass its time, deliver its input and attach its
// window. The window, the headless driver, tests and benchmarks drive a runtime through it;
// screens never do, so a screen cannot move the clock or fake a tap.
#pragma once

#include "platform/internal/input.h"
#include "platform/runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koravi {

class Host {
public:
    explicit Host(Runtime& runtime) : runtime_(runtime) {}

    void advance(int64_t ticks) { runtime_.advance(ticks); }
    void advanceFrames(int frames) { runtime_.advance(int64_t(frames) * Runtime::kTicksPerFrame); }
    void advanceSeconds(double seconds) { runtime_.advanceSeconds(seconds); }

    void handleInput(const InputEvent& event) { runtime_.handleInput(event); }
    Input& input() { return *runtime_.input_; }
    void handleKey(const KeyEvent& key) { runtime_.handleKey(key); }

    void setDisplay(Display* display) { runtime_.setDisplay(display); }
    /// The platform left full screen by its own means (Escape, F11, the window manager).
    void fullscreenChangedByPlatform(bool on) { runtime_.fullscreen_ = on; }

    /// Counts visible changes; equal counts mean nothing needs drawing.
    uint64_t version() const { return runtime_.version(); }
    void markChanged() { runtime_.markChanged(); }
    /// Frees buried clips, unless a handler or frame action is running.
    void collect() { runtime_.collect(); }
    /// Runs a handler or frame action; clips it removes stay allocated until it returns.
    void guarded(const std::function<void()>& work) { runtime_.guarded(work); }
    bool busy() const { return runtime_.busy(); }
    /// A function that wakes the event loop; safe to call from any thread.
    std::function<void()> waker() { return runtime_.waker(); }
    /// Called for each sound a timeline starts on a frame it enters, before the frame's action.
    void onFrameSound(std::function<void(Clip&, const std::string&)> hook) { runtime_.onFrameSound(std::move(hook)); }
    /// A detached clip that absorbs what is done to children that are missing.
    Clip& standIn() { return runtime_.standIn(); }
    /// A new clip playing `symbol`, its logic bound; it enters frame 1 when placed.
    std::unique_ptr<Clip> instantiate(std::shared_ptr<const Library> library, const std::string& symbol,
                                      std::string name = {})
    {
        return runtime_.instantiate(std::move(library), symbol, std::move(name));
    }
    /// A new empty clip of one frame, for artwork made in code.
    std::unique_ptr<Clip> makeClip(std::string name = {}) { return runtime_.makeClip(std::move(name)); }
    /// Paths of every clip in the tree that plays `symbol`.
    std::vector<std::string> findSymbol(const std::string& symbol) const { return runtime_.findSymbol(symbol); }
    /// A module left the tree: a picture without it needs less of what was kept for drawing.
    void moduleLeft() { runtime_.moduleLeft(); }
    /// How many modules have left so far.
    uint64_t modulesLeft() const { return runtime_.modulesLeft(); }
    /// The artwork of every live clip and of every symbol in their documents: all that may
    /// hold a raster, and no module's still on its way.
    std::vector<std::shared_ptr<const Graphic>> artwork() const { return runtime_.artwork(); }

private:
    Runtime& runtime_;
};

inline Host host(Runtime& runtime) { return Host(runtime); }

} // namespace koravi
