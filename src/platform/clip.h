// SPDX-License-Identifier: GPL-3.0-or-later
// The clip: an authored, timeline-driven display object with named children, frame
// actions, input bindings and the display properties the lessons animate.
#pragma once

#include "platform/events.h"
#include "platform/geometry.h"
#include "platform/symbol.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koravi {

class Graphic;
class Logic;
class Runtime;

class Clip {
public:
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // Identity
    ClipId id() const { return id_; }
    const std::string& name() const { return name_; }
    /// The authored symbol this clip plays; empty for clips made in code.
    const std::string& symbolName() const;
    const Symbol* symbol() const { return symbol_; }
    /// The library the clip's symbol comes from; null for clips made in code.
    const std::shared_ptr<const Library>& library() const { return library_; }
    Logic* logic() const { return logic_.get(); }
    Runtime& runtime() const { return runtime_; }
    /// False once the clip has left the display tree for good.
    bool alive() const { return !dead_; }

    // Tree
    Clip* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Clip>>& children() const { return children_; }
    /// The child with this instance name, or a descendant for a path "a/b/c"; null if none.
    Clip* child(std::string_view path) const;
    /// Path from the root, "/" for the root itself.
    std::string path() const;
    /// Adds a clip made in code above all current children. It stays until removed.
    Clip& addChild(std::unique_ptr<Clip> clip);
    /// A new empty clip added above all current children: a layer to draw on.
    Clip& addLayer(std::string name = {});
    /// Takes a child out of the tree and hands it back, e.g. to show it again later.
    std::unique_ptr<Clip> removeChild(Clip& child);

    // Timeline
    int currentFrame() const { return frame_; }
    int totalFrames() const;
    bool isPlaying() const { return playing_; }
    /// The label of the current frame or of the nearest labelled frame before it.
    std::string currentLabel() const;
    void play();
    void stop();
    void playFrom(int frame);
    void playFrom(std::string_view label);
    void stopAt(int frame);
    void stopAt(std::string_view label);
    /// One frame on, and stop there; the last frame stays on the last frame.
    void stepForward();
    /// One frame back, and stop there; frame 1 stays on frame 1.
    void stepBack();
    /// A routine run each time the clip enters `frame`; replaces any earlier one.
    void setFrameAction(int frame, std::function<void()> action);

    // Display
    double x() const { return x_; }
    double y() const { return y_; }
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    void setScale(double sx, double sy);
    double rotation() const { return rotation_; }
    void setRotation(double degrees);
    double alpha() const { return alpha_; }
    /// Opacity, clamped to 0 … 1.
    void setAlpha(double alpha);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    /// Width and height of the clip and all it holds, in the parent's coordinates.
    double width() const;
    double height() const;
    /// Scales the clip so that its width (height) becomes `w` (`h`).
    void setWidth(double w);
    void setHeight(double h);

    std::shared_ptr<Graphic> graphic() const { return graphic_; }
    void setGraphic(std::shared_ptr<Graphic> graphic);
    /// Tells the screen that the artwork changed in place (a drawing layer grew).
    void graphicChanged();
    /// A solid colour (0xRRGGBB) painted over all the clip shows, keeping its shape and
    /// opacity; none: the clip's own colours.
    std::optional<uint32_t> tint() const { return tint_; }
    void setTint(std::optional<uint32_t> colour);

    /// Maps own coordinates to the parent's.
    Matrix localMatrix() const;
    /// Maps own coordinates to the stage.
    Matrix stageMatrix() const;
    Point localToStage(Point p) const { return stageMatrix().apply(p); }
    Point stageToLocal(Point p) const { return stageMatrix().inverted().apply(p); }
    /// Bounding box of the clip and all it holds, in the coordinates of `space`
    /// (null: the stage). Hidden parts count: hiding does not change the box.
    Rect bounds(const Clip* space = nullptr) const;
    /// Whether the stage bounding boxes of the two clips overlap.
    bool overlaps(const Clip& other) const;

    // Input
    bool handCursor() const { return handCursor_; }
    void setHandCursor(bool on);
    /// Off: neither the clip nor anything in it takes pointer input; input passes through.
    bool pointerInput() const { return pointerInput_; }
    void setPointerInput(bool on);
    /// On: something the child drags or draws with. A touch that begins on it (or on
    /// anything inside it) ends on it, wherever the finger lifts, so lifting a dragged
    /// thing over a button does not touch that button.
    bool holdsTouch() const { return holdsTouch_; }
    void setHoldsTouch(bool on) { holdsTouch_ = on; }
    Bindings& bindings() { return bindings_; }
    const Bindings& bindings() const { return bindings_; }
    template <class T, class M>
    void bind(EventType type, T* owner, M method) { bindings_.bind(type, owner, method); }
    template <class T, class M>
    void unbind(EventType type, T* owner, M method) { bindings_.unbind(type, owner, method); }
    /// The pointer's position in this clip's coordinates.
    Point pointer() const;
    /// The clip follows the pointer, keeping the offset at which it was grabbed.
    void beginDrag();
    void endDrag();

    // Masking: only the part of this clip inside the mask's painted shape shows and takes
    // input. The mask itself is not drawn. Null removes the mask.
    void setMask(Clip* mask);
    Clip* mask() const;
    bool isMask() const { return maskedBy_ > 0; }

    /// Whether the painted shape of this clip alone (not its children) covers a stage point.
    bool hitsOwnShape(Point stage) const;

private:
    friend class Runtime;
    Clip(Runtime& runtime, std::string name);

    /// Called by the runtime's clock: moves a playing clip on by one frame, looping after the last.
    void advance();
    /// How many of the next frames, up to `limit`, this playing clip enters without a
    /// frame action, a sound, a child coming or going, or a child moving.
    int quietFrames(int limit) const;

    void enterFrame(int frame);
    /// Removes the children that the frame does not hold, creates those it adds and
    /// places the rest; false if a child's own frame action moved this clip on meanwhile.
    bool syncChildren(int frame, uint64_t entry);
    void applyPlacement(const Placement& p);
    void insertTimelineChild(std::unique_ptr<Clip> child);
    void scripted() { placedByTimeline_ = false; }
    Rect boundsUnder(const Matrix& toSpace) const;
    void changed();
    void setPlaying(bool playing);
    int frameOfLabel(std::string_view label) const;

    Runtime& runtime_;
    ClipId id_ = 0;
    std::string name_;
    std::shared_ptr<const Library> library_;
    const Symbol* symbol_ = nullptr;
    std::unique_ptr<Logic> logic_;

    Clip* parent_ = nullptr;
    std::vector<std::unique_ptr<Clip>> children_;
    int span_ = -1;  ///< index of the timeline span that made this clip; -1 if made in code
    int depth_ = 0;  ///< stacking depth among timeline children

    int frame_ = 1;
    bool playing_ = false;
    bool started_ = false; ///< has entered its first frame
    int64_t startedAt_ = -1; ///< clock ticks when it did
    int nesting_ = 0;      ///< frame entries under way, to stop runaway go-to loops
    uint64_t entries_ = 0; ///< counts frame entries, to notice a go-to made inside an action
    std::map<int, std::function<void()>> actions_;

    double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true;
    bool placedByTimeline_ = true;
    std::shared_ptr<Graphic> graphic_;
    std::optional<uint32_t> tint_;

    bool handCursor_ = false;
    bool pointerInput_ = true;
    bool holdsTouch_ = false;
    Bindings bindings_;

    ClipId mask_ = 0;
    int maskedBy_ = 0;
    bool dead_ = false;
};

} // namespace koravi
