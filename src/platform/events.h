// SPDX-License-Identifier: GPL-3.0-or-later
// Pointer and touch events, and the bindings that deliver them to the handlers of logic
// classes. A handler is a logic class's own method, so binding it twice is recognised.
#pragma once

#include "platform/geometry.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <typeindex>
#include <vector>

namespace koravi {

class Clip;
class Logic;
using ClipId = uint64_t;

enum class EventType {
    Press,       ///< the pointer went down over the control
    Release,     ///< the pointer went up over the control, wherever it went down
    Move,        ///< the pointer moved over the control
    Click,       ///< a press and a release both on the control
    RollOver,    ///< the pointer entered the control as a whole
    RollOut,     ///< the pointer left the control as a whole
    PointerOver, ///< the pointer came onto the control or one of its parts
    PointerOut,  ///< the pointer left the control or one of its parts
    TouchBegin,  ///< a touch point began over the control (touch mode only)
    TouchEnd,    ///< a touch point ended over the control (touch mode only)
};

std::string_view eventName(EventType type);

enum class Cursor { Arrow, Hand };

struct PointerEvent {
    EventType type = EventType::Move;
    Clip* target = nullptr;  ///< the deepest clip hit; null when nothing was hit
    Clip* current = nullptr; ///< the clip whose handler runs; null for screen-wide handlers
    Point stage;             ///< where, in stage units
    int touchId = -1;        ///< the touch point, for touch events
};

/// Handlers bound to the events of one control (or of the whole screen).
class Bindings {
public:
    template <class T, class M>
        requires std::derived_from<T, Logic>
    void bind(EventType type, T* owner, M method)
    {
        if (isBound(type, owner, method))
            return;
        list_.push_back({keyOf(type, owner, method), ++serial_, ownerClip(owner), callerOf(owner, method)});
    }

    template <class T, class M>
        requires std::derived_from<T, Logic>
    void unbind(EventType type, T* owner, M method)
    {
        Key key = keyOf(type, owner, method);
        std::erase_if(list_, [&](const Binding& b) { return b.key == key; });
    }

    template <class T, class M>
        requires std::derived_from<T, Logic>
    bool isBound(EventType type, T* owner, M method) const
    {
        Key key = keyOf(type, owner, method);
        for (auto& b : list_)
            if (b.key == key)
                return true;
        return false;
    }

    bool any(EventType type) const;
    /// How many handlers are bound to `type`; for inspection.
    int count(EventType type) const;
    /// Drops every handler of `owner`.
    void removeOwner(const Logic* owner);
    bool empty() const { return list_.empty(); }

    struct Key {
        EventType type;
        const Logic* owner;
        std::type_index method;
        std::array<unsigned char, 2 * sizeof(void*)> bytes;
        bool operator==(const Key&) const = default;
    };
    struct Binding {
        Key key;
        uint64_t serial;
        ClipId ownerClip;
        std::function<void(const PointerEvent&)> call;
    };
    /// Handlers of `type` as they stand now; dispatch calls each only if still bound.
    std::vector<Binding> snapshot(EventType type) const;
    bool stillBound(uint64_t serial) const;

private:
    static ClipId ownerClip(const Logic* owner);

    template <class T, class M>
    static Key keyOf(EventType type, T* owner, M method)
    {
        static_assert(sizeof(M) <= sizeof(Key::bytes), "handlers are plain member functions");
        Key key{type, owner, std::type_index(typeid(M)), {}};
        std::memcpy(key.bytes.data(), &method, sizeof(M));
        return key;
    }

    template <class T, class M>
    static std::function<void(const PointerEvent&)> callerOf(T* owner, M method)
    {
        if constexpr (std::is_invocable_v<M, T*, const PointerEvent&>)
            return [owner, method](const PointerEvent& e) { (owner->*method)(e); };
        else
            return [owner, method](const PointerEvent&) { (owner->*method)(); };
    }

    std::vector<Binding> list_;
    uint64_t serial_ = 0;
};

} // namespace koravi
