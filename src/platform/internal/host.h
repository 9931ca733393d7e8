// What only the platform does to a runtime: pass its time, deliver its input and attach its
// window. The window, the headless driver, tests and benchmarks drive a runtime through it;
// screens never do, so a screen cannot move the clock or fake a tap.
#pragma once

#include "platform/internal/input.h"
#include "platform/runtime.h"

#include <cstdint>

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

private:
    Runtime& runtime_;
};

inline Host host(Runtime& runtime) { return Host(runtime); }

} // namespace koravi
