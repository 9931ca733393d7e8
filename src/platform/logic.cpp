// SPDX-License-Identifier: GPL-3.0-or-later
// Logic classes and the named children they reach through ChildRef.
#include "platform/logic.h"
#include "platform/internal/host.h"

#include "platform/runtime.h"

namespace koravi {

namespace {
const Params kNoParams;
}

const Params& Logic::params() const
{
    return clip_.symbol() ? clip_.symbol()->params : kNoParams;
}

std::function<void()> Logic::action(const std::string& name) const
{
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

const Logic::Offered* Logic::offered(const std::string& name) const
{
    auto it = handlers_.find(name);
    if (it != handlers_.end())
        return &it->second;
    runtime().report("handler:" + clip_.symbolName() + ":" + name,
                     "the logic of '" + clip_.symbolName() + "' offers no handler '" + name + "'; nothing is bound to it");
    return nullptr;
}

void Logic::bindHandler(Clip& control, EventType type, const std::string& name)
{
    if (const Offered* h = offered(name))
        h->bind(control, type);
}

void Logic::unbindHandler(Clip& control, EventType type, const std::string& name)
{
    if (const Offered* h = offered(name))
        h->unbind(control, type);
}

Clip* ChildRef::get() const { return owner_->clip().child(path_); }

Clip* ChildRef::find() const
{
    if (Clip* c = get())
        return c;
    Clip& owner = owner_->clip();
    // Once per clip's symbol, not per child: a board that names a thousand missing
    // children says so in one line, and the runtime keeps one key for it.
    owner.runtime().report("missing:" + owner.symbolName(),
                           "the clip '" + owner.symbolName() + "' at " + owner.path() + " has no child '" + path_ +
                               "'; what is done to it, and to any other child it lacks, goes nowhere");
    return nullptr;
}

Clip& ChildRef::resolve() const
{
    Clip* c = find();
    return c ? *c : host(owner_->clip().runtime()).standIn();
}

} // namespace koravi
