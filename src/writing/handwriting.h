// SPDX-License-Identifier: GPL-3.0-or-later
// What the writing pads in the tree have written, for logic that reads it: a pad tells when
// its pencil goes down and what its board holds after each change; a reader hears the pads
// that stand inside the part of the tree it names. So a pad need not know who reads it, nor
// a reader where the pad will come from.
#pragma once

#include "platform/runtime.h"
#include "writing/strokes.h"

#include <functional>
#include <vector>

namespace koravi {

class Handwriting : public Service {
public:
    explicit Handwriting(Runtime& runtime);

    /// Heard with what a pad's board holds now; `penDown` while a pencil stroke is under way.
    using Listener = std::function<void(const std::vector<Stroke>& strokes, bool penDown)>;
    /// `reader` hears every pad inside `scope` from now on, until it leaves the tree or stops.
    void listen(Clip& reader, Clip& scope, Listener listener);
    void stop(const Clip& reader);

    /// For pads: the pencil went down on `pad`'s board.
    void penDown(Clip& pad, const std::vector<Stroke>& strokes);
    /// For pads: `pad`'s board holds `strokes` now, the pencil lifted.
    void changed(Clip& pad, const std::vector<Stroke>& strokes);

private:
    struct Reader {
        ClipId reader;
        ClipId scope;
        Listener listener;
    };
    void tell(Clip& pad, const std::vector<Stroke>& strokes, bool penDown);

    Runtime& runtime_;
    std::vector<Reader> readers_;
};

} // namespace koravi
