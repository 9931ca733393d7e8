// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime: the display tree's bookkeeping, the clock that moves timelines and
// animations on, and the state of the window.
#include "platform/runtime.h"

#include "platform/graphic.h"
#include "platform/internal/input.h"
#include "platform/symbol.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <unordered_set>

namespace koravi {

namespace {

/// Pixel buffers of 4 MiB and more (a full-stage raster is 8 MiB) are taken from the system
/// and given back when freed. Left to itself, glibc raises that bound to the size of the
/// first such buffer freed, and later ones, many rasterised on the loader's threads, then
/// stay in those threads' heaps once their module has gone: a long session held 150 MiB
/// where under 50 were in use.
void settleMemory()
{
#ifdef M_MMAP_THRESHOLD
    // A local static, so mallopt runs once per process however many runtimes are made. Setting the
    // bound by hand also turns off glibc's own adjustment of it.
    static const bool settled = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    (void)settled;
#endif
}

} // namespace

// Input gets the runtime while root_ is still null and the members declared after input_, such as
// the clock, are not yet initialised, so its constructor must not use them.
Runtime::Runtime() : input_(std::make_unique<Input>(*this))
{
    settleMemory();
    root_.reset(new Clip(*this, ""));
    root_->started_ = true;
    standIn_.reset(new Clip(*this, "stand-in"));
}

Runtime::~Runtime()
{
    // The tree goes before the services, which may still hear about it; listeners added by
    // others than the services may already be gone.
    root_.reset();
    graveyard_.clear();
    standIn_.reset();
    goneListeners_.clear();
    // The hook and the listeners above can hold pointers into services, as those of Sound do, so
    // they are dropped before the services are.
    frameSound_ = nullptr;
    animators_.clear();
    // Emptied here rather than by member destruction, because a service's destructor may call
    // back: Sound's calls removeAnimator(), which needs animators_ to exist still.
    services_.clear();
}

// Ids count up from 1 and are not handed out twice here, so an id kept after its clip has gone
// finds null in clip() rather than another clip.
ClipId Runtime::enroll(Clip* clip)
{
    ClipId id = nextId_++;
    clips_[id] = clip;
    return id;
}

void Runtime::gone(Clip& clip)
{
    // A second call for the same clip does nothing, which keeps playing_ and the mask's count from
    // being lowered twice.
    if (clip.dead_)
        return;
    clip.dead_ = true;
    // Erased before the listeners run: they get a usable reference, but clip(id) already answers
    // null.
    clips_.erase(clip.id_);
    if (clip.playing_)
        playingChanged(false);
    if (Clip* mask = clip.mask())
        --mask->maskedBy_;
    input_->forget(clip);
    if (clip.logic_)
        input_->screen().removeOwner(clip.logic_.get());
    // A listener must not add another from inside this loop, since growing the vector would
    // invalidate the iteration.
    for (auto& listener : goneListeners_)
        listener(clip);
    markChanged();
}

void Runtime::bury(std::unique_ptr<Clip> clip)
{
    if (!clip)
        return;
    // Depth first, so services see children go before their parents.
    std::vector<Clip*> stack{clip.get()};
    // The subtree is listed in full before any listener runs, so what listeners do cannot upset
    // the walk.
    std::vector<Clip*> order;
    while (!stack.empty()) {
        Clip* c = stack.back();
        stack.pop_back();
        order.push_back(c);
        for (auto& child : c->children_)
            stack.push_back(child.get());
    }
    // With a holding b and c, and b holding d, the walk lists a, c, b, d; read backwards, that is
    // d, b, c, a.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        gone(**it);
    // Cut only after gone(), so that listeners can still follow the parents upwards. The children
    // stay owned by the clip and are freed with it.
    clip->parent_ = nullptr;
    graveyard_.push_back(std::move(clip));
}

// Does nothing while a handler runs; the buried clips then wait for a later call, which is why the
// entry points for time, input and keys each end with one.
void Runtime::collect()
{
    if (busy_ > 0 || input_->dispatching())
        return;
    // Freeing a clip may bury others. They land in the emptied graveyard_, not in the vector being
    // destroyed, and the next pass takes them.
    while (!graveyard_.empty()) {
        auto freed = std::move(graveyard_);
        graveyard_.clear();
        freed.clear();
    }
}

// A count rather than a flag, so calls can nest and only the outermost return lets collect() work
// again. `work` must not throw, or the count would stay raised.
void Runtime::guarded(const std::function<void()>& work)
{
    ++busy_;
    work();
    --busy_;
}

std::unique_ptr<Clip> Runtime::makeClip(std::string name)
{
    std::unique_ptr<Clip> clip(new Clip(*this, std::move(name)));
    clip->started_ = true;
    return clip;
}

std::unique_ptr<Clip> Runtime::instantiate(std::shared_ptr<const Library> library, const std::string& symbol,
                                           std::string name)
{
    const Symbol* sym = library ? library->find(symbol) : nullptr;
    if (!sym) {
        report("symbol:" + symbol, "no symbol '" + symbol + "' to make '" + name + "' from; it is left out");
        return nullptr;
    }
    std::unique_ptr<Clip> clip(new Clip(*this, std::move(name)));
    // The symbol was looked up in this library, so the clip keeps the library along with the plain
    // pointer to it.
    clip->library_ = std::move(library);
    clip->symbol_ = sym;
    clip->graphic_ = sym->graphic;
    clip->setPlaying(!sym->stopped && !sym->button);
    clip->handCursor_ = sym->button;
    // Last, because it reads symbol_ and hands the clip to the logic's factory, which then finds
    // the graphic and playing state set and may change them.
    bindLogic(*clip);
    return clip;
}

void Runtime::bindLogic(Clip& clip)
{
    const Symbol& sym = *clip.symbol_;
    // An unknown class is reported and leaves the clip without logic; its frame actions are still
    // bound below, where only the stop action can then be found.
    if (!sym.logicClass.empty()) {
        if (const auto* factory = logicClasses_.find(sym.logicClass))
            clip.logic_ = (*factory)(clip);
        else
            report("class:" + sym.logicClass,
                   "the symbol '" + sym.name + "' names an unknown logic class '" + sym.logicClass + "'");
    }
    for (auto& [frame, name] : sym.frameActions) {
        auto action = clip.logic_ ? clip.logic_->action(name) : nullptr;
        // The logic's own action of this name wins over the built-in one. The plain pointer is
        // fine because the clip itself stores the action.
        if (!action && name == kStopAction)
            action = [c = &clip] { c->stop(); };
        if (action)
            clip.actions_[frame] = std::move(action);
        else
            report("action:" + sym.name + ":" + name,
                   "the symbol '" + sym.name + "' puts an unknown action '" + name + "' on frame " +
                       std::to_string(frame));
    }
}

// When the symbol is missing, the old root stays in place and is returned.
Clip& Runtime::setRoot(std::shared_ptr<const Library> library, const std::string& symbol)
{
    auto clip = instantiate(std::move(library), symbol, "");
    if (!clip)
        return *root_;
    // root_ is null while the old tree is being buried, so listeners called from here must not use
    // root() or find().
    bury(std::move(root_));
    root_ = std::move(clip);
    // Entered only once installed, so that actions on frame 1 see the new tree through root().
    root_->enterFrame(1);
    collect();
    return *root_;
}

Clip* Runtime::clip(ClipId id) const
{
    auto it = clips_.find(id);
    return it == clips_.end() ? nullptr : it->second;
}

Clip* Runtime::find(std::string_view path) const
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return root_->child(path);
}

// Graphics are told apart by address and each document is scanned once, however many clips share
// them. It goes through clips_, not the tree, so detached clips count too, and the order is
// unspecified.
std::vector<std::shared_ptr<const Graphic>> Runtime::artwork() const
{
    std::unordered_set<const Graphic*> seen;
    std::unordered_set<const Library*> documents;
    std::vector<std::shared_ptr<const Graphic>> out;
    auto add = [&](const std::shared_ptr<Graphic>& g) {
        if (g && seen.insert(g.get()).second)
            out.push_back(g);
    };
    for (auto& [id, clip] : clips_) {
        add(clip->graphic());
        if (const Library* library = clip->library().get(); library && documents.insert(library).second)
            for (auto& [name, symbol] : library->symbols())
                add(symbol->graphic);
    }
    return out;
}

std::vector<std::string> Runtime::findSymbol(const std::string& symbol) const
{
    std::vector<std::string> out;
    std::vector<const Clip*> stack{root_.get()};
    while (!stack.empty()) {
        const Clip* c = stack.back();
        stack.pop_back();
        if (c->symbolName() == symbol)
            out.push_back(c->path());
        // Pushed in reverse so that the first child is popped first: paths come out parent before
        // child, siblings in order.
        for (auto it = c->children_.rbegin(); it != c->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Moves the clock in steps that end at each frame boundary. From tick 2500, advancing 1800 stops
// at 3000, 4000 and 4300, and timelines move at the first two.
void Runtime::advance(int64_t ticks)
{
    // Saturates: a clock at its end stays there rather than wrapping into the past.
    int64_t target = ticks_;
    if (ticks > 0)
        target = ticks > std::numeric_limits<int64_t>::max() - ticks_ ? std::numeric_limits<int64_t>::max()
                                                                      : ticks_ + ticks;
    while (ticks_ < target) {
        constexpr int64_t kLastFrame = std::numeric_limits<int64_t>::max() / kTicksPerFrame;
        int64_t frame = ticks_ / kTicksPerFrame;
        // Past kLastFrame the product would overflow, so the end of the clock serves as the
        // boundary.
        int64_t boundary = frame < kLastFrame ? (frame + 1) * kTicksPerFrame : std::numeric_limits<int64_t>::max();
        ticks_ = std::min(boundary, target);
        // A step may add or remove animators, so a copy is walked and each entry is looked up in
        // the live list before it is used. One added meanwhile waits for the next step.
        auto animators = animators_;
        for (Animator* a : animators)
            if (std::find(animators_.begin(), animators_.end(), a) != animators_.end())
                a->step(now());
        if (ticks_ == boundary)
            tickTimelines();
        collect();
        if (hoverVersion_ != version_) {
            // Noted before refresh(), so a change made by the refresh itself leaves the versions
            // unequal and brings another refresh on the next step.
            hoverVersion_ = version_;
            input_->refresh();
            collect();
        }
    }
}

// Half a second is 12000 ticks, or 12 frames.
void Runtime::advanceSeconds(double seconds)
{
    // Clamped before rounding: llround of a value beyond int64 is undefined.
    double ticks = seconds * double(kTicksPerSecond);
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(ticks > 0))
        return;
    advance(ticks >= 9.2e18 ? std::numeric_limits<int64_t>::max() : int64_t(std::llround(ticks)));
}

void Runtime::tickTimelines()
{
    // Clips that a frame brings into being start on their frame 1 and move on next time.
    std::vector<ClipId> playing;
    std::vector<const Clip*> stack{root_.get()};
    while (!stack.empty()) {
        const Clip* c = stack.back();
        stack.pop_back();
        if (c->playing_)
            playing.push_back(c->id_);
        for (auto it = c->children_.rbegin(); it != c->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    // Ids are looked up again because one clip's frame may remove a clip later in the list.
    for (ClipId id : playing)
        if (Clip* c = clip(id))
            c->advance();
}

bool Runtime::animating() const
{
    if (playing_ > 0)
        return true;
    return std::any_of(animators_.begin(), animators_.end(), [](Animator* a) { return a->active(); });
}

// The answer is the smallest among active animators and playing clips. Each is asked only up to
// the best so far: with a limit of 10, an animator giving 6 and a clip giving 4, the result is 4.
int Runtime::quietFrames(int limit) const
{
    int quiet = limit;
    for (const Animator* a : animators_)
        if (a->active())
            quiet = std::min(quiet, a->quietFrames(quiet));
    // True while setRoot() is exchanging the trees.
    if (!root_)
        return quiet;
    std::vector<const Clip*> stack{root_.get()};
    while (!stack.empty() && quiet > 0) {
        const Clip* c = stack.back();
        stack.pop_back();
        if (c->playing_)
            quiet = std::min(quiet, c->quietFrames(quiet));
        for (const auto& child : c->children_)
            stack.push_back(child.get());
    }
    return quiet;
}

// Adding one twice has no effect, so it is stepped once per turn. The list does not own its
// entries: an animator must be removed before it is destroyed.
void Runtime::addAnimator(Animator* animator)
{
    if (std::find(animators_.begin(), animators_.end(), animator) == animators_.end())
        animators_.push_back(animator);
}

void Runtime::removeAnimator(Animator* animator) { std::erase(animators_, animator); }

void Runtime::handleInput(const InputEvent& event)
{
    input_->handle(event);
    collect();
}

Bindings& Runtime::screen() { return input_->screen(); }
Point Runtime::pointer() const { return input_->pointer(); }
void Runtime::setTouchMode(bool on) { input_->setTouchMode(on); }
bool Runtime::touchMode() const { return input_->touchMode(); }
Cursor Runtime::cursor() const { return input_->cursor(); }

void Runtime::setDisplay(Display* display)
{
    display_ = display;
    {
        // wake() is called under this same lock, so once the exchange is done no worker is still
        // inside the old display. The lock ends before the calls below.
        std::lock_guard lock(wakeTarget_->mutex);
        wakeTarget_->display = display;
    }
    // A new display is told the current state, since earlier changes may have been made with none
    // set.
    if (display_) {
        display_->setFullscreen(fullscreen_);
        display_->setCursor(cursor());
    }
}

void Runtime::setFullscreen(bool on)
{
    if (windowLocked_ && !on)
        return;
    fullscreen_ = on;
    if (display_)
        display_->setFullscreen(on);
}

// Unlocking leaves the window in full screen; it only allows setFullscreen(false) to work again.
void Runtime::lockWindow(bool locked)
{
    windowLocked_ = locked;
    if (locked)
        setFullscreen(true);
}

void Runtime::onKey(Clip& owner, std::function<bool(const KeyEvent&)> handler)
{
    keyHandlers_.emplace_back(owner.id(), std::move(handler));
}

void Runtime::handleKey(const KeyEvent& key)
{
    // Handlers of clips that have gone are dropped as they are met.
    std::erase_if(keyHandlers_, [&](const auto& h) { return !clip(h.first); });
    bool used = false;
    guarded([&] {
        // Handlers run in the order they were added until one uses the key. The copy lets a
        // handler call onKey(), and the id check skips owners removed by an earlier handler.
        for (auto handlers = keyHandlers_; const auto& h : handlers)
            if (clip(h.first) && h.second(key)) {
                used = true;
                break;
            }
    });
    collect();
    // A locked window still passes keys to the handlers but ignores the runtime's own.
    if (used || windowLocked_)
        return;
    if (key.name == "escape" && fullscreen_)
        setFullscreen(false);
    else if (key.name == "f11")
        setFullscreen(!fullscreen_);
}

void Runtime::cursorChanged(Cursor cursor)
{
    if (display_)
        display_->setCursor(cursor);
}

void Runtime::report(const std::string& key, const std::string& message)
{
    if (reported_.insert(key).second)
        std::cerr << "koravi-numbers: " << message << "\n";
}

Clip& Runtime::standIn() { return *standIn_; }

// Silent until a hook is set, and for clips made without a symbol. Several sounds on one frame
// start in their listed order.
void Runtime::frameSounds(Clip& clip, int frame)
{
    if (!frameSound_ || !clip.symbol())
        return;
    const auto& sounds = clip.symbol()->timeline.sounds;
    auto it = sounds.find(frame);
    if (it == sounds.end())
        return;
    for (const std::string& name : it->second)
        frameSound_(clip, name);
}

// The function shares ownership of the target, so it can still be called after the runtime has
// been destroyed.
std::function<void()> Runtime::waker()
{
    // Workers may finish after the window has gone: they wake whatever display is set then.
    return [target = wakeTarget_] {
        std::lock_guard lock(target->mutex);
        if (target->display)
            target->display->wake();
    };
}

} // namespace koravi
