// SPDX-License-Identifier: GPL-3.0-or-later
// Passing a pad's strokes to the readers above it.
#include "writing/handwriting.h"

#include <algorithm>

namespace koravi {

Handwriting::Handwriting(Runtime& runtime) : runtime_(runtime)
{
    runtime_.onClipGone([this](Clip& clip) { stop(clip); });
}

void Handwriting::listen(Clip& reader, Clip& scope, Listener listener)
{
    stop(reader);
    readers_.push_back({reader.id(), scope.id(), std::move(listener)});
}

void Handwriting::stop(const Clip& reader)
{
    std::erase_if(readers_, [&](const Reader& r) { return r.reader == reader.id(); });
}

void Handwriting::penDown(Clip& pad, const std::vector<Stroke>& strokes) { tell(pad, strokes, true); }

void Handwriting::changed(Clip& pad, const std::vector<Stroke>& strokes) { tell(pad, strokes, false); }

void Handwriting::tell(Clip& pad, const std::vector<Stroke>& strokes, bool penDown)
{
    // A listener may stop listening, or others, while it hears: it works on a copy.
    std::vector<Listener> hearing;
    for (const Reader& r : readers_)
        for (const Clip* c = &pad; c; c = c->parent())
            if (c->id() == r.scope) {
                hearing.push_back(r.listener);
                break;
            }
    for (const Listener& l : hearing)
        l(strokes, penDown);
}

} // namespace koravi
