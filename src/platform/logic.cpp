// Logic classes and the named children they reach through ChildRef.
#include "platform/logic.h"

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

Clip* ChildRef::get() const { return owner_->clip().child(path_); }

Clip* ChildRef::find() const
{
    if (Clip* c = get())
        return c;
    Clip& owner = owner_->clip();
    owner.runtime().report("missing:" + owner.symbolName() + "/" + path_,
                           "the clip '" + owner.symbolName() + "' at " + owner.path() + " has no child '" + path_ +
                               "'; what is done to it goes nowhere");
    return nullptr;
}

Clip& ChildRef::resolve() const
{
    Clip* c = find();
    return c ? *c : owner_->clip().runtime().standIn();
}

} // namespace koravi
