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

// A mask takes no input itself, but only what lies under its shape may be hit.
bool maskCovers(const Clip& mask, const Matrix& toStage, Point stage)
{
    if (auto g = mask.graphic()) {
        Point local = toStage.inverted().apply(stage);
        if (g->bounds().contains(local) && g->hits(local))
            return true;
    }
    for (auto& c : mask.children())
        if (maskCovers(*c, toStage * c->localMatrix(), stage))
            return true;
    return false;
}

Clip* hit(const Clip& clip, const Matrix& toStage, Point stage)
{
    if (!clip.visible() || !clip.pointerInput() || clip.isMask())
        return nullptr;
    if (Clip* mask = clip.mask(); mask && !maskCovers(*mask, mask->stageMatrix(), stage))
        return nullptr;
    const auto& children = clip.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Clip* h = hit(**it, toStage * (*it)->localMatrix(), stage))
            return h;
    if (auto g = clip.graphic()) {
        Point local = toStage.inverted().apply(stage);
        if (g->bounds().contains(local) && g->hits(local))
            return const_cast<Clip*>(&clip);
    }
    return nullptr;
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
    Clip& root = runtime_.root();
    return hit(root, root.localMatrix(), stage);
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
