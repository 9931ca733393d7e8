// SPDX-License-Identifier: GPL-3.0-or-later
// Input dispatch. A press, release or move goes to the deepest clip hit and bubbles up
// through its parents, then to the screen-wide handlers. Roll over and out fire once per
// clip entered or left as a whole; pointer over and out fire whenever the deepest clip
// under the pointer changes, so a control hears them again as the pointer crosses its parts.
#include "platform/internal/input.h"

#include "platform/clip.h"
#include "platform/graphic.h"
#include "platform/runtime.h"

#include <algorithm>
#include <string>

namespace koravi {

namespace {

// Wide enough that rounding never leaves out a point the exact test would take.
constexpr double kAreaMargin = 1e-3;

Rect nearArea(const Matrix& toStage, const Rect& bounds)
{
    Rect r = toStage.apply(bounds);
    return {r.x - kAreaMargin, r.y - kAreaMargin, r.w + 2 * kAreaMargin, r.h + 2 * kAreaMargin};
}

// More fingers than a hand or two put down at once.
constexpr size_t kTouchesKept = 16;

bool holds(const std::vector<ClipId>& chain, ClipId id)
{
    return std::find(chain.begin(), chain.end(), id) != chain.end();
}

// Plain buttons show their up, over and down looks by themselves.
void showButtonState(Clip& clip, std::string_view state, int fallback)
{
    const Symbol* symbol = clip.symbol();
    if (!symbol || !symbol->button)
        return;
    auto frame = symbol->timeline.frameOf(std::string(state));
    clip.stopAt(frame ? *frame : fallback);
}

} // namespace

Clip* Input::hitTest(Point stage) const
{
    // The stage changes far less often than the pointer moves: after a change the tree is
    // walked again only as far as the tests need, and a move looks through what was found.
    if (hitVersion_ != runtime_.version() || hitRoot_ != &runtime_.root())
        restartHitWalk();
    covered_.assign(scopes_.size(), -1);
    for (const HitPart& part : hitParts_)
        if (part.near(stage) && part.hits(stage) && scopeCovers(part.scope, stage))
            return const_cast<Clip*>(part.clip);
    return walkOn(stage);
}

bool Input::HitPart::hits(Point stage) const
{
    Point local = toLocal.apply(stage);
    return graphic->bounds().contains(local) && graphic->hits(local);
}

namespace {

bool takesInput(const Clip& clip) { return clip.visible() && clip.pointerInput() && !clip.isMask(); }

} // namespace

void Input::restartHitWalk() const
{
    hitParts_.clear();
    maskParts_.clear();
    scopes_.clear();
    walk_.clear();
    const Clip& root = runtime_.root();
    if (takesInput(root))
        walk_.push_back({&root, root.localMatrix(), maskScope(root, -1), int(root.children().size()) - 1});
    hitVersion_ = runtime_.version();
    hitRoot_ = &root;
}

Clip* Input::walkOn(Point stage) const
{
    // In the order of a depth-first test: a clip's children from the last (the topmost),
    // each with all of its own, and then the clip's own shape under them.
    while (!walk_.empty()) {
        WalkFrame& f = walk_.back();
        if (f.nextChild >= 0) {
            const Clip& c = *f.clip->children()[size_t(f.nextChild--)];
            if (!takesInput(c))
                continue;
            Matrix toStage = f.toStage * c.localMatrix();
            int scope = maskScope(c, f.scope);
            covered_.resize(scopes_.size(), -1);
            walk_.push_back({&c, toStage, scope, int(c.children().size()) - 1}); // f is gone now
            continue;
        }
        WalkFrame done = f;
        walk_.pop_back();
        const Graphic* g = done.clip->graphic().get();
        if (!g || g->bounds().empty())
            continue;
        hitParts_.push_back({done.clip, g, done.toStage.inverted(), nearArea(done.toStage, g->bounds()),
                             !done.toStage.invertible(), done.scope});
        const HitPart& part = hitParts_.back();
        if (part.near(stage) && part.hits(stage) && scopeCovers(part.scope, stage))
            return const_cast<Clip*>(part.clip);
    }
    return nullptr;
}

int Input::maskScope(const Clip& clip, int parent) const
{
    // A mask takes no input itself, but only what lies under its shape may be hit.
    const Clip* mask = clip.mask();
    if (!mask)
        return parent;
    MaskScope s{parent, maskParts_.size(), 0};
    addMaskParts(*mask, mask->stageMatrix());
    s.count = maskParts_.size() - s.first;
    scopes_.push_back(s);
    return int(scopes_.size()) - 1;
}

void Input::addMaskParts(const Clip& clip, const Matrix& toStage) const
{
    if (const Graphic* g = clip.graphic().get(); g && !g->bounds().empty())
        maskParts_.push_back({&clip, g, toStage.inverted(), nearArea(toStage, g->bounds()), !toStage.invertible(), -1});
    for (auto& c : clip.children())
        addMaskParts(*c, toStage * c->localMatrix());
}

bool Input::scopeCovers(int scope, Point stage) const
{
    for (; scope >= 0; scope = scopes_[size_t(scope)].parent) {
        int8_t& known = covered_[size_t(scope)];
        if (known < 0) {
            known = 0;
            const MaskScope& s = scopes_[size_t(scope)];
            for (size_t i = s.first; i < s.first + s.count && !known; ++i)
                known = maskParts_[i].near(stage) && maskParts_[i].hits(stage);
        }
        if (!known)
            return false;
    }
    return true;
}

std::vector<ClipId> Input::chainOf(Clip* target) const
{
    std::vector<ClipId> chain;
    for (Clip* c = target; c; c = c->parent())
        chain.push_back(c->id());
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void Input::handle(const InputEvent& event)
{
    switch (event.kind) {
    case InputEvent::Kind::PointerMove:
        movePointer(event.stage);
        break;
    case InputEvent::Kind::PointerDown: {
        if (!seen_ || !(event.stage == pointer_))
            movePointer(event.stage);
        down_ = true;
        Clip* target = hitTest(pointer_);
        pressTarget_ = target ? target->id() : 0;
        pressChain_ = chainOf(target);
        for (ClipId id : pressChain_)
            if (Clip* c = runtime_.clip(id))
                showButtonState(*c, "down", 3);
        dispatch(EventType::Press, target, pointer_);
        break;
    }
    case InputEvent::Kind::PointerUp: {
        if (!seen_ || !(event.stage == pointer_))
            movePointer(event.stage);
        bool wasDown = down_;
        down_ = false;
        Clip* target = hitTest(pointer_);
        std::vector<ClipId> chain = chainOf(target);
        dispatch(EventType::Release, target, pointer_);
        if (wasDown) {
            // The click goes to the deepest clip that holds both the press and the release.
            Clip* common = nullptr;
            for (size_t i = 0; i < chain.size() && i < pressChain_.size() && chain[i] == pressChain_[i]; ++i)
                if (Clip* c = runtime_.clip(chain[i]))
                    common = c;
            dispatch(EventType::Click, common, pointer_);
        }
        for (ClipId id : pressChain_)
            if (Clip* c = runtime_.clip(id)) {
                bool over = holds(hoverChain_, id);
                showButtonState(*c, over ? "over" : "up", over ? 2 : 1);
            }
        pressChain_.clear();
        pressTarget_ = 0;
        break;
    }
    case InputEvent::Kind::TouchDown: {
        Clip* target = hitTest(event.stage);
        ClipId holder = 0;
        for (Clip* c = target; c && !holder; c = c->parent())
            if (c->holdsTouch())
                holder = c->id();
        std::erase_if(touchHolders_, [&](const auto& h) { return h.first == event.touchId; });
        // A finger whose end never came is forgotten rather than kept for ever.
        if (touchHolders_.size() >= kTouchesKept)
            touchHolders_.erase(touchHolders_.begin());
        touchHolders_.emplace_back(event.touchId, holder);
        if (touchMode_)
            dispatch(EventType::TouchBegin, target, event.stage, event.touchId);
        break;
    }
    case InputEvent::Kind::TouchUp: {
        Clip* target = touchEndTarget(event.touchId, event.stage);
        if (touchMode_)
            dispatch(EventType::TouchEnd, target, event.stage, event.touchId);
        break;
    }
    }
    updateCursor();
}

Clip* Input::touchEndTarget(int touchId, Point stage)
{
    auto it = std::find_if(touchHolders_.begin(), touchHolders_.end(), [&](const auto& h) { return h.first == touchId; });
    ClipId holder = it == touchHolders_.end() ? 0 : it->second;
    if (it != touchHolders_.end())
        touchHolders_.erase(it);
    if (holder) {
        Clip* c = runtime_.clip(holder);
        // A holder that has gone takes the touch with it: it ends on nothing.
        return c && c->alive() ? c : nullptr;
    }
    return hitTest(stage);
}

void Input::movePointer(Point stage)
{
    pointer_ = stage;
    seen_ = true;
    if (Clip* dragged = runtime_.clip(dragged_)) {
        Point local = dragged->parent() ? dragged->parent()->stageToLocal(stage) : stage;
        dragged->setPosition(local.x + dragOffset_.x, local.y + dragOffset_.y);
    }
    updateHover();
    dispatch(EventType::Move, hitTest(pointer_), pointer_);
}

void Input::refresh()
{
    if (!seen_ || depth_ > 0)
        return;
    updateHover();
    updateCursor();
}

void Input::updateHover()
{
    Clip* target = hitTest(pointer_);
    ClipId targetId = target ? target->id() : 0;
    std::vector<ClipId> chain = chainOf(target);
    std::vector<ClipId> before = hoverChain_;
    ClipId beforeTarget = hoverTarget_;
    hoverChain_ = chain;
    hoverTarget_ = targetId;

    if (targetId != beforeTarget)
        if (Clip* old = runtime_.clip(beforeTarget))
            dispatch(EventType::PointerOut, old, pointer_);
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        if (!holds(chain, *it))
            if (Clip* c = runtime_.clip(*it)) {
                showButtonState(*c, "up", 1);
                dispatch(EventType::RollOut, c, pointer_, -1, false);
            }
    for (ClipId id : chain)
        if (!holds(before, id))
            if (Clip* c = runtime_.clip(id)) {
                bool pressed = down_ && holds(pressChain_, id);
                showButtonState(*c, pressed ? "down" : "over", pressed ? 3 : 2);
                dispatch(EventType::RollOver, c, pointer_, -1, false);
            }
    if (targetId != beforeTarget)
        if (Clip* now = runtime_.clip(targetId))
            dispatch(EventType::PointerOver, now, pointer_);
}

void Input::dispatch(EventType type, Clip* target, Point stage, int touchId, bool bubble)
{
    ++depth_;
    PointerEvent event{type, target, nullptr, stage, touchId};
    if (target) {
        std::vector<ClipId> path = bubble ? chainOf(target) : std::vector<ClipId>{target->id()};
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Clip* c = runtime_.clip(*it);
            if (!c)
                continue;
            event.current = c;
            dispatchOne(c->bindings(), event, false);
        }
    }
    if (bubble) {
        event.current = nullptr;
        dispatchOne(screen_, event, true);
    }
    --depth_;
}

void Input::dispatchOne(Bindings& bindings, PointerEvent& event, bool screenWide)
{
    if (bindings.empty())
        return;
    for (auto& b : bindings.snapshot(event.type)) {
        if (!screenWide && (!event.current || !event.current->alive()))
            return;
        if (!runtime_.clip(b.ownerClip) || !bindings.stillBound(b.serial))
            continue;
        runtime_.guarded([&] { b.call(event); });
    }
}

void Input::updateCursor()
{
    Cursor cursor = Cursor::Arrow;
    for (ClipId id : hoverChain_)
        if (Clip* c = runtime_.clip(id); c && c->handCursor())
            cursor = Cursor::Hand;
    if (cursor != cursor_) {
        cursor_ = cursor;
        runtime_.cursorChanged(cursor);
    }
}

void Input::beginDrag(Clip& clip)
{
    Point local = clip.parent() ? clip.parent()->stageToLocal(pointer_) : pointer_;
    dragged_ = clip.id();
    dragOffset_ = {clip.x() - local.x, clip.y() - local.y};
}

void Input::endDrag(const Clip& clip)
{
    if (dragged_ == clip.id())
        dragged_ = 0;
}

void Input::forget(const Clip& clip)
{
    if (dragged_ == clip.id())
        dragged_ = 0;
}

} // namespace koravi
