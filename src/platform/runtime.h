// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime: one display tree with its clock, its input and the state of the window.
// Everything runs on one thread; time passes only through advance(), so a test steps it
// exactly and the same script always gives the same state.
#pragma once

#include "platform/clip.h"
#include "platform/events.h"
#include "platform/logic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace koravi {

class Host;
class Input;
struct InputEvent;

/// A key pressed: its name in lower case ("escape", "f11", "q"), with the modifiers held.
struct KeyEvent {
    std::string name;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

/// The window side of the platform; absent when running headless.
class Display {
public:
    virtual ~Display() = default;
    virtual void setFullscreen(bool on) = 0;
    virtual void setCursor(Cursor cursor) = 0;
    /// Wakes the event loop from any thread, e.g. when a module has arrived.
    virtual void wake() {}
};

/// A service of the runtime (sound, tweens, modules): made on first use with the runtime,
/// it lives as long as the runtime and outlives the display tree.
class Service {
public:
    virtual ~Service() = default;
};

/// Something that moves on with time between frames (tweens, sounds).
class Animator {
public:
    virtual ~Animator() = default;
    /// Brings the animation to time `now` (seconds since start).
    virtual void step(double now) = 0;
    /// Whether the animation still needs time to pass.
    virtual bool active() const = 0;
    /// How many of the coming frame boundaries, up to `limit`, it can let pass unseen (its
    /// next step may come later and change nothing meanwhile); none unless it knows better.
    virtual int quietFrames(int /*limit*/) const { return 0; }
};

class Runtime {
public:
    static constexpr int kFrameRate = 24;
    static constexpr int64_t kTicksPerFrame = 1000;
    static constexpr int64_t kTicksPerSecond = kFrameRate * kTicksPerFrame;
    static constexpr double kStageWidth = 1920;
    static constexpr double kStageHeight = 1080;

    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    LogicRegistry& logicClasses() { return logicClasses_; }

    /// The runtime's one instance of service T, made with `T(Runtime&)` on first use.
    template <class T>
    T& service()
    {
        auto& slot = services_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>(*this);
        return static_cast<T&>(*slot);
    }

    /// The service T when it has been made; null otherwise.
    template <class T>
    T* findService() const
    {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Display tree
    Clip& root() { return *root_; }
    /// Replaces the root with an instance of `symbol`, which then enters its frame 1.
    Clip& setRoot(std::shared_ptr<const Library> library, const std::string& symbol);
    Clip* clip(ClipId id) const;
    /// "/" is the root; "a/b" (with or without a leading "/") walks instance names.
    Clip* find(std::string_view path) const;

    // Time, which only the platform passes (see Host)
    double now() const { return double(ticks_) / kTicksPerSecond; }
    int64_t ticks() const { return ticks_; }
    int64_t ticksToNextFrame() const { return kTicksPerFrame - ticks_ % kTicksPerFrame; }
    /// Whether passing time would change anything: a clip plays or an animation runs.
    bool animating() const;
    /// How many of the coming frame boundaries, up to `limit`, pass with nothing to show
    /// or do: the playing clips only step over resting frames and no animation runs. The
    /// window may sleep through them; the clock catches them up on its next turn.
    int quietFrames(int limit) const;
    void addAnimator(Animator* animator);
    void removeAnimator(Animator* animator);

    // Input, which only the platform delivers (see Host)
    /// Handlers that see every pointer and touch event, wherever it happens.
    Bindings& screen();
    Point pointer() const;

    // Keys, which only the platform delivers (see Host)
    /// Hears every key pressed while `owner` is in the tree, before the runtime's own keys
    /// (Escape leaves full screen, F11 goes in or out of it); returns true when it used the key.
    void onKey(Clip& owner, std::function<bool(const KeyEvent&)> handler);

    // Window
    /// Asks for full screen or a window; a locked window stays full screen.
    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    /// Locked, the window is full screen and stays so: nothing takes it out, not Escape, F11
    /// nor setFullscreen(false), and closing it does not quit; requestQuit() still does.
    void lockWindow(bool locked);
    bool windowLocked() const { return windowLocked_; }
    void setTouchMode(bool on);
    bool touchMode() const;
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    Cursor cursor() const;

    // Reporting, for the person who can act on it
    /// Writes `message` to stderr the first time `key` is reported.
    void report(const std::string& key, const std::string& message);

    // Lifetime
    /// Called with every clip that leaves the tree for good, so services drop what they hold.
    void onClipGone(std::function<void(Clip&)> listener) { goneListeners_.push_back(std::move(listener)); }
    /// Takes a clip out of the tree for good; it is freed once no handler runs.
    void bury(std::unique_ptr<Clip> clip);

private:
    friend class Clip;
    friend class Host;
    friend class Input;
    friend class Modules; // shows each module it loads
    /// A new clip playing `symbol`, its logic bound; it enters frame 1 when placed.
    std::unique_ptr<Clip> instantiate(std::shared_ptr<const Library> library, const std::string& symbol,
                                      std::string name = {});
    /// A new empty clip of one frame, for artwork and layers made in code.
    std::unique_ptr<Clip> makeClip(std::string name = {});

    // The platform's side, reached through Host.
    /// Paths of every clip in the tree that plays `symbol`.
    std::vector<std::string> findSymbol(const std::string& symbol) const;
    void markChanged() { ++version_; }
    void moduleLeft() { ++modulesLeft_; }
    uint64_t modulesLeft() const { return modulesLeft_; }
    /// The artwork of every live clip and of every symbol in their documents.
    std::vector<std::shared_ptr<const Graphic>> artwork() const;
    /// Counts visible changes; equal counts mean nothing needs drawing.
    uint64_t version() const { return version_; }
    /// A detached clip that absorbs what is done to children that are missing.
    Clip& standIn();
    /// Called for each sound a timeline starts on a frame it enters, before the frame's action.
    void onFrameSound(std::function<void(Clip&, const std::string&)> hook) { frameSound_ = std::move(hook); }
    /// A function that wakes the event loop; safe to call from any thread.
    std::function<void()> waker();
    /// Frees buried clips, unless a handler or frame action is running.
    void collect();
    /// Runs a handler or frame action; clips it removes stay allocated until it returns.
    void guarded(const std::function<void()>& work);
    bool busy() const { return busy_ > 0; }

    void advance(int64_t ticks);
    void advanceSeconds(double seconds);
    void handleInput(const InputEvent& event);
    void handleKey(const KeyEvent& key);
    void setDisplay(Display* display);
    void cursorChanged(Cursor cursor);
    ClipId enroll(Clip* clip);
    void gone(Clip& clip);
    void tickTimelines();
    void playingChanged(bool playing) { playing_ += playing ? 1 : -1; }
    void bindLogic(Clip& clip);
    void frameSounds(Clip& clip, int frame);

    std::unordered_map<std::type_index, std::unique_ptr<Service>> services_; // destroyed last
    LogicRegistry logicClasses_;
    std::unique_ptr<Clip> root_;
    std::unique_ptr<Clip> standIn_;
    std::unordered_map<ClipId, Clip*> clips_;
    ClipId nextId_ = 1;
    std::vector<std::unique_ptr<Clip>> graveyard_;
    std::vector<std::function<void(Clip&)>> goneListeners_;
    std::vector<Animator*> animators_;
    std::vector<std::pair<ClipId, std::function<bool(const KeyEvent&)>>> keyHandlers_;
    std::function<void(Clip&, const std::string&)> frameSound_;
    std::set<std::string> reported_;
    std::unique_ptr<Input> input_;
    Display* display_ = nullptr;
    /// The display as other threads may wake it; cleared under its lock when it goes.
    struct WakeTarget {
        std::mutex mutex;
        Display* display = nullptr;
    };
    std::shared_ptr<WakeTarget> wakeTarget_ = std::make_shared<WakeTarget>();
    int64_t ticks_ = 0;
    int playing_ = 0;
    int busy_ = 0;
    uint64_t version_ = 1;
    uint64_t hoverVersion_ = 0;
    uint64_t modulesLeft_ = 0;
    bool fullscreen_ = false;
    bool windowLocked_ = false;
    bool quitRequested_ = false;
};

} // namespace koravi
