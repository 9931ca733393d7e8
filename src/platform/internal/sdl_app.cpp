// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson's window on SDL2: turns SDL events into stage input, moves the runtime's clock
// on with real time, and shows the parts of the stage image that changed.
#include "platform/internal/sdl_app.h"
#include "platform/internal/cores.h"
#include "platform/internal/host.h"

#include "platform/module_loader.h"
#include "platform/internal/renderer.h"
#include "platform/internal/stage_present.h"
#include "platform/internal/stage_view.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <ctime>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace koravi {
namespace {

constexpr uint32_t kLetterbox = 0x1D3557; // navy, the lesson's ink
constexpr int kOpenWidth = 1280, kOpenHeight = 720; // the window as it opens, before full screen
constexpr int kIdleWaitMs = 500;          // nothing moves: wake now and then, use no CPU
constexpr int64_t kMaxStep = Runtime::kTicksPerSecond / 4; // after a stall, skip rather than race
constexpr int kQuietFrames = 4; // with the next boundary 5 frames, inside kMaxStep's 6

/// The few Xlib calls the window needs, from the library SDL has already loaded for its X
/// driver: the program links no X library of its own and runs where there is no X.
struct Xlib {
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XEventsQueued) eventsQueued = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XConnectionNumber) connection = nullptr;

    static const Xlib* get()
    {
        static const Xlib* lib = [] () -> const Xlib* {
            void* handle = SDL_LoadObject("libX11.so.6");
            if (!handle)
                return nullptr;
            static Xlib x;
            x.internAtom = reinterpret_cast<decltype(&XInternAtom)>(SDL_LoadFunction(handle, "XInternAtom"));
            x.getWindowProperty =
                reinterpret_cast<decltype(&XGetWindowProperty)>(SDL_LoadFunction(handle, "XGetWindowProperty"));
            x.getWindowAttributes =
                reinterpret_cast<decltype(&XGetWindowAttributes)>(SDL_LoadFunction(handle, "XGetWindowAttributes"));
            x.free = reinterpret_cast<decltype(&XFree)>(SDL_LoadFunction(handle, "XFree"));
            x.eventsQueued = reinterpret_cast<decltype(&XEventsQueued)>(SDL_LoadFunction(handle, "XEventsQueued"));
            x.flush = reinterpret_cast<decltype(&XFlush)>(SDL_LoadFunction(handle, "XFlush"));
            x.connection =
                reinterpret_cast<decltype(&XConnectionNumber)>(SDL_LoadFunction(handle, "XConnectionNumber"));
            bool all = x.internAtom && x.getWindowProperty && x.getWindowAttributes && x.free && x.eventsQueued &&
                       x.flush && x.connection;
            return all ? &x : nullptr;
        }();
        return lib;
    }
};

/// The X window behind an SDL window, when it is one.
struct XWindow {
    const Xlib* x = nullptr;
    ::Display* display = nullptr;
    ::Window window = 0;
};

XWindow xWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    const Xlib* x = Xlib::get();
    return x ? XWindow{x, info.info.x11.display, info.info.x11.window} : XWindow{};
}

/// Whether a window manager runs that can take a window into full screen. A kiosk session
/// started by xinit or a bare X server has none, and there a full-screen request does nothing.
bool windowManagerRuns(const XWindow& x)
{
    if (!x.display)
        return true; // not X: the platform's own compositor decides
    Atom check = x.x->internAtom(x.display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = x.x->getWindowProperty(x.display, DefaultRootWindow(x.display), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &after, &data) == Success &&
                 type == XA_WINDOW && items == 1;
    if (data)
        x.x->free(data);
    return found;
}

/// Writes a byte into each page of fresh memory, so that later writes find it mapped; up to
/// where `stop` is set, if given.
void touchPages(uint8_t* memory, size_t bytes, const std::atomic<bool>* stop = nullptr)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < bytes && !(stop && stop->load(std::memory_order_relaxed)); i += page)
        memory[i] = 0;
}

/// The system's monotonic clock, which a measuring script reads as well.
double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// The CPU all the process's threads have used so far, those already ended too: what a
/// machine of few cores has to find room for before the first picture.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void say(const std::string& message, std::string* error)
{
    if (error)
        *error = message;
    else
        std::fprintf(stderr, "koravi-numbers: %s\n", message.c_str());
}

} // namespace

struct SdlApp::State {
    SDL_Window* window = nullptr;
    SDL_Cursor* arrow = nullptr;
    SDL_Cursor* hand = nullptr;
    Renderer stage{int(Runtime::kStageWidth), int(Runtime::kStageHeight)};
    bool fullscreen = false;
    /// Full screen made by placing the window over the desktop, where nobody honours the request.
    bool placed = false;
    SDL_Rect windowed{0, 0, kOpenWidth, kOpenHeight}; ///< where a placed window goes back to

    /// Asked for before the first picture: applied after it, so the picture comes first.
    bool fullscreenOwed = false;

    bool quit = false;
    bool present = true; ///< the window needs the whole picture again (resized, exposed)
    bool shown = false;  ///< a picture has reached the window
    uint64_t drawnVersion = 0;
    uint64_t modulesLeft = 0; ///< as counted when the rasters off the screen were last let go
    /// On X the loop waits on X's connection and this, which other threads' wakes write to.
    /// SDL's own wait sends the window an X event each time an event comes in while it
    /// waits (a round trip through the X server for every pointer move).
    XWindow xWait;
    int wakeFd = -1;
    StagePresenter presenter;
    SDL_Surface* surface = nullptr; ///< the window's pixels as last drawn into
    StageView view;                 ///< where the stage went in them
    std::vector<uint8_t> scratch;   ///< for a window whose pixels are not the stage's format
    std::vector<SDL_Rect> rects;
    // The clock: what time has passed in counts of the performance counter.
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t last = 0;
    uint64_t carry = 0; ///< a fraction of a tick, in tick·counts per second, kept for the next step

    bool reportShown = false; ///< say when a module first shows, for the launch measurements
    bool introReported = false;

    /// The window's real size in the units of pointer positions. Not the mode's: a window
    /// manager may leave a window as it was however its mode reads.
    void windowSize(int& w, int& h) const
    {
        if (!realSize(w, h))
            SDL_GetWindowSize(window, &w, &h);
    }
    /// The size to fit the stage into: the surface's, never beyond the window's real size,
    /// which may lag behind or run ahead of a change.
    void drawableSize(const SDL_Surface& pixels, int& w, int& h) const
    {
        if (realSize(w, h)) {
            w = std::min(w, pixels.w);
            h = std::min(h, pixels.h);
        } else {
            w = pixels.w;
            h = pixels.h;
        }
    }
    StageView inputView() const
    {
        int w = 0, h = 0;
        windowSize(w, h);
        return StageView::fit(w, h, Runtime::kStageWidth, Runtime::kStageHeight);
    }

    /// The window may have changed size: the next realSize() asks X again.
    void sizeMayChange() { realKnown = false; }

private:
    /// X tells the size the window has; its pixels are its units there. Asked once and kept
    /// until X says the window changed (ConfigureNotify) or the program changes it: asking
    /// costs a round trip to the X server, which a pointer move should not pay.
    bool realSize(int& w, int& h) const
    {
        if (!realKnown) {
            XWindow x = xWindowOf(window);
            XWindowAttributes a;
            if (!x.display || !x.x->getWindowAttributes(x.display, x.window, &a) || a.width <= 0 || a.height <= 0)
                return false;
            realW = a.width;
            realH = a.height;
            realKnown = true;
        }
        w = realW;
        h = realH;
        return true;
    }
    mutable int realW = 0, realH = 0;
    mutable bool realKnown = false;
};

void SdlApp::prepareProcess()
{
    // The lesson takes no typed text, yet SDL opens an X input method with the window, and
    // that reads the locale's whole compose table (thousands of lines, 10-15 ms of the
    // start). An empty table makes it instant and changes nothing else: keys still arrive
    // as keys, and the texts keep the locale. No program is started that could inherit it.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    // With no session bus named, libdbus starts one for SDL's input method: it forks this
    // process, whose loader threads already run, to exec dbus-launch, and the child can wait
    // for ever on a lock another thread held at the fork, with the window never opening.
    // The lesson needs no bus; a bus the session names is used as before.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

std::unique_ptr<SdlApp> SdlApp::open(const std::string& title, std::string* error, Runtime* firstPicture,
                                     const std::function<void()>& meanwhile)
{
    std::unique_ptr<SdlApp> app(new SdlApp);
    app->state_ = std::make_unique<State>();
    State& s = *app->state_;
    struct Join {
        std::thread& thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    std::atomic<bool> drawn{false};
    std::thread drawing;
    if (firstPicture || meanwhile)
        drawing = std::thread([&s, firstPicture, &meanwhile, &drawn] {
            nameThread("koravi-build");
            // A page of fresh memory costs a fault on its first write (a few microseconds
            // each, some 2000 for the stage image): written ahead, at the lowest priority,
            // in time no other thread wants, they are not paid by the first picture's draw,
            // which waits for the intro and then works alone. The draw stops it where it got.
            std::atomic<bool> stopTouching{false};
            std::thread touching;
            if (firstPicture) {
                try {
                    touching = std::thread([&s, &stopTouching] {
                        nameThread("koravi-touch");
                        setpriority(PRIO_PROCESS, pid_t(gettid()), 19);
                        touchPages(const_cast<uint8_t*>(s.stage.pixels()),
                                   size_t(s.stage.stride()) * size_t(s.stage.height()), &stopTouching);
                    });
                } catch (const std::system_error&) {
                }
            }
            Join joinTouching{touching};
            if (meanwhile)
                meanwhile();
            // Drawn here, but scaled once the window is there, straight into its pixels:
            // scaling ahead into a buffer of its own cost as much again in copying and in
            // the fresh buffer's page faults, which few cores cannot hide.
            stopTouching = true;
            if (touching.joinable())
                touching.join();
            if (firstPicture) {
                s.stage.update(firstPicture->root());
                s.drawnVersion = host(*firstPicture).version();
            }
            drawn = true;
        });
    Join joinDrawing{drawing};

    // The window's own pixels, drawn into only where the stage changed and sent to the
    // screen by those rectangles: no texture beside them, no whole-window copy a frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing the window is heard as a window event, so a locked window can refuse it; a
    // signal still arrives as SDL_QUIT and always ends the run.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        say(std::string("cannot start SDL video: ") + SDL_GetError(), error);
        return nullptr;
    }

    // X's events are looked at as SDL makes them and go no further: one for every X event
    // (each pointer move brings two or three) would otherwise fill the queue to be read
    // again. Set before the window, as setting it empties the queue.
    SDL_SetEventFilter(&SdlApp::filterEvent, &s);
    s.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kOpenWidth, kOpenHeight,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) {
        say(std::string("cannot open a window: ") + SDL_GetError(), error);
        return nullptr;
    }
    if (!SDL_GetWindowSurface(s.window)) {
        say(std::string("cannot draw into the window: ") + SDL_GetError(), error);
        return nullptr;
    }
    // X's own events too, so the window's size is asked for only when X says it changed.
    if (XWindow x = xWindowOf(s.window); x.display) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (s.wakeFd >= 0)
            s.xWait = x;
    }
    s.reportShown = SDL_getenv("KORAVI_REPORT_SHOWN") != nullptr;
    s.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    s.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    // The same for the window's pixels, while the first picture is still being drawn and
    // this thread would only wait for it.
    if (SDL_Surface* surface = SDL_GetWindowSurface(s.window); surface && !drawn && !SDL_MUSTLOCK(surface))
        touchPages(static_cast<uint8_t*>(surface->pixels), size_t(surface->pitch) * size_t(surface->h));
    return app;
}

SdlApp::~SdlApp()
{
    if (!state_)
        return;
    State& s = *state_;
    if (s.hand)
        SDL_FreeCursor(s.hand);
    if (s.arrow)
        SDL_FreeCursor(s.arrow);
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(nullptr, nullptr);
    if (s.window)
        SDL_DestroyWindow(s.window);
    if (s.wakeFd >= 0)
        close(s.wakeFd);
    // Only what open() started: audio may still be playing through SDL elsewhere.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlApp::setFullscreen(bool on)
{
    State& s = *state_;
    s.present = true;
    if (!s.shown) {
        s.fullscreen = on;
        s.fullscreenOwed = true;
        return;
    }
    applyFullscreen(on);
}

void SdlApp::applyFullscreen(bool on)
{
    State& s = *state_;
    if (on == s.fullscreen)
        return;
    s.sizeMayChange();
    if (s.placed) {
        // Back from a placed full screen: the window as it was.
        SDL_SetWindowBordered(s.window, SDL_TRUE);
        SDL_SetWindowSize(s.window, s.windowed.w, s.windowed.h);
        SDL_SetWindowPosition(s.window, s.windowed.x, s.windowed.y);
        s.placed = false;
        s.fullscreen = false;
        return;
    }
    SDL_DisplayMode desktop;
    if (on && !windowManagerRuns(xWindowOf(s.window)) &&
        SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(s.window), 0), &desktop) == 0) {
        // Nobody would honour a request, so the window itself covers the desktop.
        SDL_GetWindowPosition(s.window, &s.windowed.x, &s.windowed.y);
        SDL_GetWindowSize(s.window, &s.windowed.w, &s.windowed.h);
        SDL_SetWindowBordered(s.window, SDL_FALSE);
        SDL_SetWindowPosition(s.window, 0, 0);
        SDL_SetWindowSize(s.window, desktop.w, desktop.h);
        SDL_RaiseWindow(s.window);
        s.placed = true;
        s.fullscreen = true;
        return;
    }
    if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        s.fullscreen = on;
}

void SdlApp::setCursor(Cursor cursor)
{
    SDL_Cursor* c = cursor == Cursor::Hand ? state_->hand : state_->arrow;
    if (c)
        SDL_SetCursor(c);
}

int SdlApp::run(Runtime& runtime, const std::function<void()>& firstShown)
{
    State& s = *state_;
    s.quit = false; // a window closed before may be run again
    s.present = true;
    host(runtime).setDisplay(this);
    s.last = SDL_GetPerformanceCounter();
    s.carry = 0;

    bool firstTurn = true; // the first picture waits for no event, not even those queued
    bool told = !firstShown;
    while (!s.quit && !runtime.quitRequested()) {
        if (!firstTurn)
            waitForEvents(runtime, waitMs(runtime));
        firstTurn = false;
        host(runtime).collect();
        if (s.quit || runtime.quitRequested())
            break;
        passTime(runtime);
        host(runtime).collect();
        if (draw(runtime) && !told) {
            told = true;
            firstShown();
        }
    }
    return 0;
}

int SdlApp::waitMs(Runtime& runtime) const
{
    const State& s = *state_;
    // A module that has arrived goes into its slot at once.
    if (Modules* modules = runtime.findService<Modules>(); modules && modules->arriving())
        return 0;
    if (!runtime.animating())
        return kIdleWaitMs;
    // Wake at the next frame boundary of the clock where something happens, sleeping
    // through at most a few resting ones so a late wake stays inside one step.
    int64_t ahead = runtime.ticksToNextFrame() + runtime.quietFrames(kQuietFrames) * Runtime::kTicksPerFrame;
    uint64_t owed = uint64_t(ahead) * s.frequency;
    uint64_t have = (SDL_GetPerformanceCounter() - s.last) * uint64_t(Runtime::kTicksPerSecond) + s.carry;
    uint64_t counts = owed > have ? (owed - have) / uint64_t(Runtime::kTicksPerSecond) : 0;
    return int((counts * 1000 + s.frequency - 1) / s.frequency);
}

void SdlApp::waitForEvents(Runtime& runtime, int ms)
{
    State& s = *state_;
    SDL_Event e;
    const XWindow& x = s.xWait;
    if (!x.display) {
        if (!SDL_WaitEventTimeout(&e, ms))
            return;
        handle(e, runtime);
    } else {
        // SDL reads X again on every SDL_PollEvent, and each read that finds nothing is a
        // system call or two: the loop reads X once a wake and then takes what SDL queued.
        if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            // Nothing queued: sleep until X writes, another thread wakes the loop, a
            // signal comes or the time is up.
            x.x->flush(x.display);
            if (x.x->eventsQueued(x.display, QueuedAlready) == 0) {
                pollfd fds[2] = {{x.x->connection(x.display), POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
                poll(fds, 2, ms);
            }
            uint64_t wakes;
            while (read(s.wakeFd, &wakes, sizeof wakes) > 0) {
            }
        }
        SDL_PumpEvents();
    }
    // Once the window is closing, nothing after it acts.
    while (!state_->quit && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle(e, runtime);
}

int SdlApp::filterEvent(void* state, SDL_Event* e)
{
    if (e->type != SDL_SYSWMEVENT)
        return 1;
    // Made while SDL reads X, on the loop's own thread.
    const SDL_SysWMmsg* msg = e->syswm.msg;
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == ConfigureNotify)
        static_cast<State*>(state)->sizeMayChange();
    return 0;
}

void SdlApp::passTime(Runtime& runtime)
{
    State& s = *state_;
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t amount = (now - s.last) * uint64_t(Runtime::kTicksPerSecond) + s.carry;
    s.last = now;
    int64_t ticks = int64_t(amount / s.frequency);
    s.carry = amount % s.frequency;
    if (ticks > kMaxStep) {
        ticks = kMaxStep;
        s.carry = 0;
    }
    Modules* modules = runtime.findService<Modules>();
    if (ticks > 0)
        host(runtime).advance(ticks);
    else if (modules && modules->arriving())
        modules->deliver();
}

bool SdlApp::draw(Runtime& runtime)
{
    State& s = *state_;
    bool changed = host(runtime).version() != s.drawnVersion;
    if (!changed && !s.present)
        return false;
    static const std::vector<PixelRect> none;
    const std::vector<PixelRect>* damage = &none;
    if (changed) {
        s.drawnVersion = host(runtime).version();
        damage = &s.stage.update(runtime.root());
        // Once a module has gone, artwork off the screen lets its rasters go: the shell's
        // closed panels and what the last slide left would otherwise stay for the session.
        if (uint64_t left = host(runtime).modulesLeft(); left != s.modulesLeft) {
            s.modulesLeft = left;
            s.stage.releaseUnshown(host(runtime).artwork());
        }
    }
    if (damage->empty() && !s.present)
        return false;
    if (!show(*damage, runtime))
        return false;
    if (s.fullscreenOwed) {
        s.fullscreenOwed = false;
        bool on = s.fullscreen;
        s.fullscreen = false;
        applyFullscreen(on);
        if (s.fullscreen != on)
            host(runtime).fullscreenChangedByPlatform(s.fullscreen);
    }
    return true;
}

void SdlApp::handle(const SDL_Event& e, Runtime& runtime)
{
    State& s = *state_;
    auto pointer = [&](InputEvent::Kind kind, int x, int y) {
        host(runtime).handleInput({kind, s.inputView().toStage({double(x), double(y)}), 0});
    };
    auto touch = [&](InputEvent::Kind kind, const SDL_TouchFingerEvent& f) {
        int w = 0, h = 0;
        s.windowSize(w, h);
        host(runtime).handleInput({kind, s.inputView().toStage({f.x * w, f.y * h}), int(f.fingerId)});
    };

    switch (e.type) {
    case SDL_QUIT:
        s.quit = true;
        break;
    // Mouse events that SDL makes from touches count like the mouse: a touch reaches
    // the lesson both as a touch and as the pointer it moves.
    case SDL_MOUSEMOTION:
        pointer(InputEvent::Kind::PointerMove, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            pointer(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp,
                    e.button.x, e.button.y);
        break;
    case SDL_FINGERDOWN:
        touch(InputEvent::Kind::TouchDown, e.tfinger);
        break;
    case SDL_FINGERUP:
        touch(InputEvent::Kind::TouchUp, e.tfinger);
        break;
    case SDL_KEYDOWN: {
        if (e.key.repeat)
            break;
        KeyEvent key;
        for (const char* c = SDL_GetKeyName(e.key.keysym.sym); *c; ++c)
            key.name += char(std::tolower(static_cast<unsigned char>(*c)));
        key.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        key.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        key.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        host(runtime).handleKey(key);
        // What the window really did, should it have refused.
        host(runtime).fullscreenChangedByPlatform(s.fullscreen);
        break;
    }
    case SDL_WINDOWEVENT:
        s.sizeMayChange();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE && !runtime.windowLocked())
            s.quit = true;
        windowEvent(e.window.event, runtime);
        break;
    default:
        break;
    }
}

void SdlApp::windowEvent(uint8_t event, Runtime& runtime)
{
    State& s = *state_;
    switch (event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // The window manager may have taken the window in or out of full screen.
        bool on = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (!s.placed && !s.fullscreenOwed && on != s.fullscreen) {
            s.fullscreen = on;
            host(runtime).fullscreenChangedByPlatform(on);
            if (!on && runtime.windowLocked())
                runtime.setFullscreen(true); // a locked window goes back
        }
        s.present = true;
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_RESTORED:
        s.present = true;
        break;
    default:
        break;
    }
}

bool SdlApp::show(const std::vector<PixelRect>& damage, Runtime& runtime)
{
    State& s = *state_;
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (!surface) {
        std::fprintf(stderr, "koravi-numbers: cannot draw into the window: %s\n", SDL_GetError());
        return false;
    }
    // The window's real size, asked each time: a mode may say full screen while the
    // window stayed as it was, and a stage drawn for the mode would be cut off.
    // Between window events it stays as it was: no round trip to the X server a frame.
    StageView view = s.view;
    if (s.present || surface != s.surface) {
        int w = 0, h = 0;
        s.drawableSize(*surface, w, h);
        view = StageView::fit(w, h, Runtime::kStageWidth, Runtime::kStageHeight);
    }
    // A new surface (after a resize) holds nothing yet; a new view moves everything.
    bool everything = s.present || surface != s.surface || view.destX != s.view.destX ||
                      view.destY != s.view.destY || view.destW != s.view.destW || view.destH != s.view.destH;
    s.surface = surface;
    s.view = view;
    s.present = false;

    const SDL_PixelFormat& f = *surface->format;
    bool direct = f.BytesPerPixel == 4 && f.Rmask == 0xFF0000 && f.Gmask == 0xFF00 && f.Bmask == 0xFF;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    PixelRows rows{static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
    if (!direct) {
        s.scratch.resize(size_t(surface->w) * size_t(surface->h) * 4);
        rows = {s.scratch.data(), surface->w * 4, surface->w, surface->h};
    }
    const std::vector<PixelRect>& changed = s.presenter.present(s.stage.pixels(), s.stage.stride(), s.stage.width(),
                                                                s.stage.height(), rows, view, damage, everything,
                                                                kLetterbox);
    s.rects.clear();
    for (const PixelRect& r : changed) {
        if (!direct)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, rows.pixels + size_t(r.y) * size_t(rows.stride) + size_t(r.x) * 4,
                              rows.stride, f.format,
                              static_cast<uint8_t*>(surface->pixels) + size_t(r.y) * size_t(surface->pitch) +
                                  size_t(r.x) * f.BytesPerPixel,
                              surface->pitch);
        s.rects.push_back({r.x, r.y, r.w, r.h});
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (!s.rects.empty() && SDL_UpdateWindowSurfaceRects(s.window, s.rects.data(), int(s.rects.size())) != 0) {
        // The surface went with a change of size: draw it all again on the next turn.
        s.present = true;
        return false;
    }
    if (!s.shown && s.reportShown)
        std::fprintf(stderr, "koravi-numbers: first picture at %.3f ms, CPU %.1f ms\n", monotonicMs(), processCpuMs());
    s.shown = true;
    Modules* modules = runtime.findService<Modules>();
    if (s.reportShown && !s.introReported && modules && !modules->status().empty() && !modules->pending()) {
        s.introReported = true;
        std::fprintf(stderr, "koravi-numbers: module shown at %.3f ms, CPU %.1f ms\n", monotonicMs(), processCpuMs());
    }
    return true;
}

void SdlApp::wake()
{
    // Only makes the loop's wait return; the event itself carries nothing.
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    if (state_->wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(state_->wakeFd, &one, sizeof one);
    }
}

} // namespace koravi
