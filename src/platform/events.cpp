// SPDX-License-Identifier: GPL-3.0-or-later
// Bindings of handlers to events, and the names of the events.
#include "platform/events.h"

#include "platform/logic.h"

#include <algorithm>

namespace koravi {

// Looks up, copies and removes entries of one flat list kept in binding order, and names event
// types. A dispatcher walks a snapshot and checks each serial with stillBound, so handlers may
// bind or unbind meanwhile.
std::string_view eventName(EventType type)
{
    switch (type) {
    case EventType::Press: return "press";
    case EventType::Release: return "release";
    case EventType::Move: return "move";
    case EventType::Click: return "click";
    case EventType::RollOver: return "roll-over";
    case EventType::RollOut: return "roll-out";
    case EventType::PointerOver: return "pointer-over";
    case EventType::PointerOut: return "pointer-out";
    case EventType::TouchBegin: return "touch-begin";
    case EventType::TouchEnd: return "touch-end";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

// Defined here because the header only forward-declares Logic; `owner` must not be null.
ClipId Bindings::ownerClip(const Logic* owner) { return owner->clip().id(); }

bool Bindings::any(EventType type) const
{
    return std::any_of(list_.begin(), list_.end(), [&](const Binding& b) { return b.key.type == type; });
}

int Bindings::count(EventType type) const
{
    return int(std::count_if(list_.begin(), list_.end(), [&](const Binding& b) { return b.key.type == type; }));
}

void Bindings::removeOwner(const Logic* owner)
{
    // Compares addresses without dereferencing the owner, across all event types.
    std::erase_if(list_, [&](const Binding& b) { return b.key.owner == owner; });
}

std::vector<Bindings::Binding> Bindings::snapshot(EventType type) const
{
    std::vector<Binding> out;
    for (auto& b : list_)
        if (b.key.type == type)
            out.push_back(b);
    return out;
}

bool Bindings::stillBound(uint64_t serial) const
{
    // Serials are not reused: a handler bound as 3, unbound and rebound becomes 4, so a snapshot's
    // 3 no longer counts.
    return std::any_of(list_.begin(), list_.end(), [&](const Binding& b) { return b.serial == serial; });
}

} // namespace koravi
