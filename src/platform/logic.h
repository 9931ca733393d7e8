// SPDX-License-Identifier: GPL-3.0-or-later
// Logic classes: the behaviour bound to an authored clip by its symbol. A logic class
// names the clip's children as fields (ChildRef), keeps a few state values it publishes
// for inspection, and offers named frame actions that the symbol puts on its frames.
#pragma once

#include "platform/clip.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace koravi {

class Logic {
public:
    explicit Logic(Clip& clip) : clip_(clip) {}
    virtual ~Logic() = default;
    Logic(const Logic&) = delete;
    Logic& operator=(const Logic&) = delete;

    Clip& clip() const { return clip_; }
    Runtime& runtime() const { return clip_.runtime(); }
    /// The values the symbol gives this instance.
    const Params& params() const;

    using StateValue = std::variant<const int*, const double*, const bool*, const std::string*,
                                    const std::optional<double>*, const uint32_t*>;
    const std::vector<std::pair<std::string, StateValue>>& state() const { return state_; }
    /// The frame action called `name`, or null.
    std::function<void()> action(const std::string& name) const;

    /// Binds the handler offered as `name` to `type` on `control`; binding it again changes
    /// nothing. A name nothing was offered under is reported once and binds nothing.
    void bindHandler(Clip& control, EventType type, const std::string& name);
    void unbindHandler(Clip& control, EventType type, const std::string& name);

protected:
    /// Makes a state field visible to inspection under `name`.
    template <class V>
    void publish(std::string name, const V& field) { state_.emplace_back(std::move(name), &field); }

    /// Offers a method as a frame action that a symbol can place on any of its frames.
    template <class T>
        requires std::derived_from<T, Logic>
    void offerAction(std::string name, void (T::*method)())
    {
        T* self = static_cast<T*>(this);
        actions_[std::move(name)] = [self, method] { (self->*method)(); };
    }
    /// Offers a step of the class's own, with what it needs bound in: one method serving
    /// the frame actions of several screens.
    void offerAction(std::string name, std::function<void()> action) { actions_[std::move(name)] = std::move(action); }

    /// Offers a handler to bind under `name`. Many names may share one handler, one name
    /// for each control it serves: the handler tells them apart by the event's `current`.
    template <class T>
        requires std::derived_from<T, Logic>
    void offerHandler(std::string name, void (T::*method)(const PointerEvent&))
    {
        T* self = static_cast<T*>(this);
        handlers_[std::move(name)] = {[self, method](Clip& c, EventType t) { c.bind(t, self, method); },
                                      [self, method](Clip& c, EventType t) { c.unbind(t, self, method); }};
    }

private:
    struct Offered {
        std::function<void(Clip&, EventType)> bind, unbind;
    };
    const Offered* offered(const std::string& name) const;

    Clip& clip_;
    std::vector<std::pair<std::string, StateValue>> state_;
    std::map<std::string, std::function<void()>> actions_;
    std::map<std::string, Offered> handlers_;
};

/// A named child of a logic class's clip, looked up afresh on every use, so it follows the
/// timeline as children come and go. Using a child that is not there reports it once and
/// acts on a detached stand-in, so a flaw in the artwork never crashes the lesson.
class ChildRef {
public:
    ChildRef(Logic* owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    /// The child, or null when it is not there now.
    Clip* get() const;
    /// The child, or null after reporting that it is missing (once for all the children
    /// its owner's clip lacks): for logic that must
    /// skip a missing child rather than act on the stand-in.
    Clip* find() const;
    Clip* operator->() const { return &resolve(); }
    Clip& operator*() const { return resolve(); }
    explicit operator bool() const { return get() != nullptr; }
    const std::string& path() const { return path_; }

private:
    Clip& resolve() const;
    Logic* owner_;
    std::string path_;
};

/// The children named `prefix`1 to `prefix`N ("ball1" … "ball10"), first to last.
template <size_t N>
std::array<ChildRef, N> numberedChildren(Logic* owner, const std::string& prefix)
{
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::array<ChildRef, N>{ChildRef{owner, prefix + std::to_string(I + 1)}...};
    }(std::make_index_sequence<N>{});
}

/// The number (1 … N) of the child among `children` that `control` is, or 0 for none.
template <size_t N>
int numberOf(const std::array<ChildRef, N>& children, const Clip* control)
{
    for (size_t i = 0; control && i < N; ++i)
        if (children[i].get() == control)
            return int(i) + 1;
    return 0;
}

/// Maps logic class names to factories; a symbol names its class.
class LogicRegistry {
public:
    using Factory = std::function<std::unique_ptr<Logic>(Clip&)>;
    void add(std::string className, Factory factory) { factories_[std::move(className)] = std::move(factory); }
    template <class T>
    void add(std::string className)
    {
        add(std::move(className), [](Clip& clip) { return std::make_unique<T>(clip); });
    }
    const Factory* find(const std::string& className) const
    {
        auto it = factories_.find(className);
        return it == factories_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Factory> factories_;
};

} // namespace koravi
