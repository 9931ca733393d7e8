// SPDX-License-Identifier: GPL-3.0-or-later
// Pointer and touch input: hit testing by painted shape, the roll and pointer over/out
// rules, clicks, touch points, dragging, and the cursor that follows what is under it.
#pragma once

#include "platform/events.h"
#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace koravi {

class Clip;
class Graphic;
class Runtime;

/// One event as the platform (a window, or the headless driver) reports it, in stage units.
/// A real touch arrives twice: as a touch event and as the pointer events it produces.
struct InputEvent {
    enum class Kind { PointerMove, PointerDown, PointerUp, TouchDown, TouchUp };
    Kind kind = Kind::PointerMove;
    Point stage;
    int touchId = 0;
};

class Input {
public:
    explicit Input(Runtime& runtime) : runtime_(runtime) {}

    void handle(const InputEvent& event);
    /// Re-evaluates what lies under a pointer that did not move (the scene changed under it).
    void refresh();

    /// The deepest clip whose painted shape covers the stage point and that takes input.
    Clip* hitTest(Point stage) const;

    Bindings& screen() { return screen_; }
    Point pointer() const { return pointer_; }
    bool pointerDown() const { return down_; }
    Cursor cursor() const { return cursor_; }
    bool touchMode() const { return touchMode_; }
    void setTouchMode(bool on) { touchMode_ = on; }

    void beginDrag(Clip& clip);
    void endDrag(const Clip& clip);
    /// Forgets a clip that leaves the tree.
    void forget(const Clip& clip);
    /// Whether a handler is running; the tree frees nothing while one is.
    bool dispatching() const { return depth_ > 0; }

private:
    void movePointer(Point stage);
    void updateHover();
    void dispatch(EventType type, Clip* target, Point stage, int touchId = -1, bool bubble = true);
    void dispatchOne(Bindings& bindings, PointerEvent& event, bool screenWide);
    std::vector<ClipId> chainOf(Clip* target) const;
    /// Where a touch ending at `stage` ends: on the clip that held it since it began, if any.
    Clip* touchEndTarget(int touchId, Point stage);
    void updateCursor();
    /// What may be hit, flat, in the order the tree is tested. Built as far as a test needs
    /// and on from there by the next, and begun again after any change of the stage: a
    /// stage that changes every move costs the walk to the first hit, a still one a look
    /// through the list.
    void restartHitWalk() const;
    Clip* walkOn(Point stage) const;
    int maskScope(const Clip& clip, int parent) const;
    void addMaskParts(const Clip& clip, const Matrix& toStage) const;
    bool scopeCovers(int scope, Point stage) const;

    /// One painted shape of a mask or of a clip that takes input, with what turns a stage
    /// point into its own units and, to pass over it quickly, the stage area it may cover.
    struct HitPart {
        const Clip* clip = nullptr;
        const Graphic* graphic = nullptr;
        Matrix toLocal;
        Rect area;
        bool anywhere = false; ///< a transform without inverse: no area, always tested
        int scope = -1;        ///< the innermost mask over it, -1 none
        bool near(Point stage) const { return anywhere || area.contains(stage); }
        bool hits(Point stage) const;
    };
    /// A mask over a subtree: its painted parts, and the mask over it in turn.
    struct MaskScope {
        int parent = -1;
        size_t first = 0, count = 0;
    };
    /// A clip whose children the walk is going through, the last first.
    struct WalkFrame {
        const Clip* clip = nullptr;
        Matrix toStage;
        int scope = -1;
        int nextChild = -1;
    };
    mutable std::vector<HitPart> hitParts_; ///< topmost first
    mutable std::vector<HitPart> maskParts_;
    mutable std::vector<MaskScope> scopes_;
    mutable std::vector<int8_t> covered_; ///< per scope, for one test: -1 not yet known
    mutable std::vector<WalkFrame> walk_; ///< empty once the whole tree is in the list
    mutable uint64_t hitVersion_ = 0;
    mutable const Clip* hitRoot_ = nullptr;

    Runtime& runtime_;
    Bindings screen_;
    Point pointer_{-1e9, -1e9};
    bool seen_ = false;
    bool down_ = false;
    bool touchMode_ = false;
    ClipId pressTarget_ = 0;
    std::vector<ClipId> pressChain_;
    ClipId hoverTarget_ = 0;
    std::vector<ClipId> hoverChain_; ///< root first
    /// The clip holding each touch point that is down, 0 where none holds it.
    std::vector<std::pair<int, ClipId>> touchHolders_;
    ClipId dragged_ = 0;
    Point dragOffset_;
    Cursor cursor_ = Cursor::Arrow;
    int depth_ = 0;
};

} // namespace koravi
