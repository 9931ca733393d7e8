// SPDX-License-Identifier: GPL-3.0-or-later
// Clips: timelines with frame actions, children that live on their frames, display
// properties, bounds and the hooks into input and masking.
#include "platform/clip.h"

#include "platform/graphic.h"
#include "platform/logic.h"
#include "platform/runtime.h"
#include "platform/internal/input.h"

#include <algorithm>
#include <numeric>

namespace koravi {

namespace {
// A clip holds a frame number, its children and its display values. Moving to a frame goes through
// enterFrame(), which matches the timeline's children to that frame, lets the frame's sounds start
// and then runs its action. Children added by code live in the same list as the timeline's but are
// marked apart, so frame changes leave them alone. Setters that alter the picture end in
// changed(), which tells the shared runtime. Geometry is worked out on demand by chaining local
// matrices up to the root.
const std::string kNoSymbol;
// Counts enterFrame() calls of one clip running inside each other, not frames played in sequence.
constexpr int kMaxNesting = 32;
} // namespace

Clip::Clip(Runtime& runtime, std::string name) : runtime_(runtime), name_(std::move(name))
{
    id_ = runtime_.enroll(this);
}

Clip::~Clip()
{
    // The runtime hears first, while the clip is still whole; the logic goes next, while the
    // children it may refer to still exist.
    runtime_.gone(*this);
    logic_.reset();
    children_.clear();
}

const std::string& Clip::symbolName() const { return symbol_ ? symbol_->name : kNoSymbol; }

// Empty parts are skipped, so "/a//b" finds the same clip as "a/b", and an empty path gives this
// clip. Among children with the same name the first in the list wins.
Clip* Clip::child(std::string_view path) const
{
    const Clip* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty())
            continue;
        const Clip* next = nullptr;
        for (auto& c : at->children_) {
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        at = next;
    }
    return const_cast<Clip*>(at);
}

std::string Clip::path() const
{
    if (!parent_)
        return "/";
    std::string out;
    // Built from the leaf upwards, each name put in front: "/b", then "/a/b". The root's own name
    // is left out.
    for (const Clip* c = this; c->parent_; c = c->parent_)
        out = "/" + c->name_ + out;
    return out;
}

Clip& Clip::addChild(std::unique_ptr<Clip> clip)
{
    Clip& ref = *clip;
    clip->parent_ = this;
    // A span of -1 marks a child that belongs to no timeline span, so syncChildren() neither moves
    // nor removes it.
    clip->span_ = -1;
    children_.push_back(std::move(clip));
    changed();
    // A clip that was running before, taken out and added again, keeps the frame it was on.
    if (!ref.started_)
        ref.enterFrame(1);
    return ref;
}

Clip& Clip::addLayer(std::string name) { return addChild(runtime_.makeClip(std::move(name))); }

// Ownership passes to the caller; null when the clip is not a direct child. If a timeline child is
// taken out while its span lasts, the next frame entered inside that span creates a new one.
std::unique_ptr<Clip> Clip::removeChild(Clip& child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == &child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<Clip> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    runtime_.input_->endDrag(*out);
    changed();
    return out;
}

// At least 1 even for an empty timeline, which also keeps the clamps to 1 … totalFrames() valid.
int Clip::totalFrames() const { return symbol_ ? std::max(1, symbol_->timeline.frameCount) : 1; }

std::string Clip::currentLabel() const { return symbol_ ? symbol_->timeline.labelAt(frame_) : std::string{}; }

void Clip::setPlaying(bool playing)
{
    if (playing && totalFrames() < 2)
        playing = false; // a single frame has nothing to play
    // The runtime is told of real changes only, so repeated play() or stop() calls do not reach
    // it.
    if (playing == playing_)
        return;
    playing_ = playing;
    if (!dead_)
        runtime_.playingChanged(playing);
}

void Clip::play() { setPlaying(true); }
void Clip::stop() { setPlaying(false); }

int Clip::frameOfLabel(std::string_view label) const
{
    if (symbol_) {
        if (auto f = symbol_->timeline.frameOf(std::string(label)))
            return *f;
    }
    runtime_.report("label:" + symbolName() + ":" + std::string(label),
                    "the clip '" + symbolName() + "' at " + path() + " has no frame labelled '" + std::string(label) +
                        "'");
    // Frames count from 1, so 0 means not found; the callers that take a label then leave the clip
    // as it was.
    return 0;
}

void Clip::playFrom(int frame)
{
    // Set before the frame is entered, so a stop() in that frame's action has the last word.
    setPlaying(true);
    frame = std::clamp(frame, 1, totalFrames());
    // Going to the frame already shown does not run its action again, unless the clip has not
    // started yet.
    if (frame != frame_ || !started_)
        enterFrame(frame);
}

void Clip::stopAt(int frame)
{
    setPlaying(false);
    frame = std::clamp(frame, 1, totalFrames());
    if (frame != frame_ || !started_)
        enterFrame(frame);
}

void Clip::playFrom(std::string_view label)
{
    if (int f = frameOfLabel(label))
        playFrom(f);
}

void Clip::stopAt(std::string_view label)
{
    if (int f = frameOfLabel(label))
        stopAt(f);
}

void Clip::stepForward()
{
    setPlaying(false);
    if (frame_ < totalFrames())
        enterFrame(frame_ + 1);
}

void Clip::stepBack()
{
    setPlaying(false);
    if (frame_ > 1)
        enterFrame(frame_ - 1);
}

void Clip::setFrameAction(int frame, std::function<void()> action)
{
    if (action)
        actions_[frame] = std::move(action);
    else
        actions_.erase(frame);
}

void Clip::advance()
{
    // A clip that came into being at this very instant shows its frame 1 for a frame first.
    if (!playing_ || dead_ || startedAt_ == runtime_.ticks())
        return;
    // The last frame wraps to the first; a clip with one frame would get its own number back and
    // is not entered again.
    int next = frame_ >= totalFrames() ? 1 : frame_ + 1;
    if (next != frame_)
        enterFrame(next);
}

// How many coming frames can pass without an action, a sound or a moved child, up to `limit`. At
// frame 3 of 10 with an action on 7, frames 4, 5 and 6 are quiet, so the answer is 3. A clip that
// is not playing gives the whole limit.
int Clip::quietFrames(int limit) const
{
    if (!playing_ || dead_)
        return limit;
    const Timeline* timeline = symbol_ ? &symbol_->timeline : nullptr;
    auto same = [](const Placement& a, const Placement& b) {
        return a.x == b.x && a.y == b.y && a.scaleX == b.scaleX && a.scaleY == b.scaleY && a.rotation == b.rotation &&
               a.alpha == b.alpha;
    };
    int quiet = 0;
    // The loop back to frame 1 counts as a change: it may bring anything.
    for (int f = frame_ + 1; quiet < limit && f <= totalFrames(); ++f, ++quiet) {
        if (actions_.count(f) || (timeline && timeline->sounds.count(f)))
            break;
        if (timeline) {
            bool changes = false;
            for (const ChildSpan& span : timeline->children)
                if (span.covers(f) != span.covers(frame_) ||
                    (span.covers(f) && !same(span.placementAt(f), span.placementAt(frame_)))) {
                    changes = true;
                    break;
                }
            if (changes)
                break;
        }
    }
    return quiet;
}

void Clip::enterFrame(int frame)
{
    if (dead_)
        return;
    if (nesting_ >= kMaxNesting) {
        runtime_.report("loop:" + symbolName(), "the clip '" + symbolName() + "' at " + path() +
                                                    " keeps moving between frames from its own frame actions; stopped");
        setPlaying(false);
        return;
    }
    ++nesting_;
    if (!started_)
        startedAt_ = runtime_.ticks();
    started_ = true;
    frame_ = frame;
    // The number of this entry lets syncChildren() notice that the clip has moved on in the
    // meantime.
    uint64_t entry = ++entries_;
    // Only what the frame brings in, moves or takes away is a change to the picture: a
    // timeline that runs over a resting frame (the menu's music loop) redraws nothing.
    if (syncChildren(frame, entry)) {
        runtime_.frameSounds(*this, frame);
        auto it = actions_.find(frame);
        if (it != actions_.end()) {
            auto action = it->second; // the action may replace itself
            runtime_.guarded(action);
        }
    }
    --nesting_;
}

bool Clip::syncChildren(int frame, uint64_t entry)
{
    // Without a symbol there are no spans to match, but frame actions still run.
    if (!symbol_)
        return true;
    const auto& spans = symbol_->timeline.children;

    // Children whose span ends here leave first, so a new object may take their name.
    for (size_t i = children_.size(); i-- > 0;) {
        Clip& c = *children_[i];
        if (c.span_ >= 0 && !spans[size_t(c.span_)].covers(frame)) {
            std::unique_ptr<Clip> leaving = std::move(children_[i]);
            children_.erase(children_.begin() + long(i));
            changed();
            runtime_.bury(std::move(leaving));
        }
    }

    std::vector<size_t> order(spans.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so spans of equal depth keep the order the timeline lists them in.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spans[a].depth < spans[b].depth; });

    for (size_t s : order) {
        const ChildSpan& span = spans[s];
        if (!span.covers(frame))
            continue;
        auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c->span_ == int(s); });
        if (it != children_.end()) {
            // A child no longer placed by the timeline keeps its own position, yet still leaves
            // when its span ends.
            if ((*it)->placedByTimeline_)
                (*it)->applyPlacement(span.placementAt(frame));
            continue;
        }
        auto created = runtime_.instantiate(library_, span.symbol, span.name);
        if (!created)
            continue;
        // The reference stays good after the move below, since only the owning pointer changes
        // hands.
        Clip& ref = *created;
        created->span_ = int(s);
        created->depth_ = span.depth;
        created->applyPlacement(span.placementAt(frame));
        insertTimelineChild(std::move(created));
        // The newcomer runs its own first frame before this frame's action can reach it.
        ref.enterFrame(1);
        // The child's first frame may have moved this clip to another frame; going on would add
        // children for a frame it has left.
        if (dead_ || entries_ != entry)
            return false;
    }
    return true;
}

void Clip::insertTimelineChild(std::unique_ptr<Clip> child)
{
    child->parent_ = this;
    // Keeps timeline children sorted by depth and below those added by code. With depths 1 and 3
    // present, a newcomer of 2 goes between them; one of equal depth goes after the existing one.
    auto at = std::find_if(children_.begin(), children_.end(),
                           [&](auto& c) { return c->span_ < 0 || c->depth_ > child->depth_; });
    children_.insert(at, std::move(child));
    changed();
}

void Clip::applyPlacement(const Placement& p)
{
    // Clamped before the comparison, so an alpha of 1.2 matches a stored 1 and counts as no
    // change.
    double alpha = std::clamp(p.alpha, 0.0, 1.0);
    if (x_ == p.x && y_ == p.y && scaleX_ == p.scaleX && scaleY_ == p.scaleY && rotation_ == p.rotation &&
        alpha_ == alpha)
        return; // a resting child costs the screen nothing
    x_ = p.x;
    y_ = p.y;
    scaleX_ = p.scaleX;
    scaleY_ = p.scaleY;
    rotation_ = p.rotation;
    alpha_ = alpha;
    changed();
}

void Clip::changed() { runtime_.markChanged(); }

void Clip::setX(double x) { setPosition(x, y_); }
void Clip::setY(double y) { setPosition(x_, y); }

void Clip::setPosition(double x, double y)
{
    // Comes before the equality test, so even a call that sets the same position goes through it.
    scripted();
    if (x == x_ && y == y_)
        return;
    x_ = x;
    y_ = y;
    changed();
}

void Clip::setScale(double sx, double sy)
{
    scripted();
    if (sx == scaleX_ && sy == scaleY_)
        return;
    scaleX_ = sx;
    scaleY_ = sy;
    changed();
}

void Clip::setRotation(double degrees)
{
    scripted();
    if (degrees == rotation_)
        return;
    rotation_ = degrees;
    changed();
}

void Clip::setAlpha(double alpha)
{
    scripted();
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    changed();
}

void Clip::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    changed();
}

double Clip::width() const { return boundsUnder(localMatrix()).w; }
double Clip::height() const { return boundsUnder(localMatrix()).h; }

void Clip::setWidth(double w)
{
    double current = width();
    // Scales in proportion: scaleX 2 at width 100, asked for 50, becomes 1. With no width there is
    // nothing to scale from, and the scale stays.
    if (current > 0)
        setScale(scaleX_ * w / current, scaleY_);
}

void Clip::setHeight(double h)
{
    double current = height();
    if (current > 0)
        setScale(scaleX_, scaleY_ * h / current);
}

void Clip::setGraphic(std::shared_ptr<Graphic> graphic)
{
    graphic_ = std::move(graphic);
    changed();
}

void Clip::graphicChanged() { changed(); }

void Clip::setTint(std::optional<uint32_t> colour)
{
    // Only the low 24 bits count, so 0xFF1D3557 and 0x1D3557 are the same tint; no value takes the
    // tint off.
    if (colour)
        *colour &= 0xFFFFFF;
    if (colour == tint_)
        return;
    tint_ = colour;
    changed();
}

Matrix Clip::localMatrix() const { return Matrix::placement(x_, y_, scaleX_, scaleY_, rotation_); }

Matrix Clip::stageMatrix() const
{
    Matrix m = localMatrix();
    for (const Clip* p = parent_; p; p = p->parent_)
        m = p->localMatrix() * m;
    return m;
}

// Carries each graphic's box straight into the target space, which avoids boxing a rotated box
// again at every level. Hidden children count too.
Rect Clip::boundsUnder(const Matrix& toSpace) const
{
    Rect r;
    if (graphic_)
        r = toSpace.apply(graphic_->bounds());
    for (auto& c : children_)
        r = r.united(c->boundsUnder(toSpace * c->localMatrix()));
    return r;
}

Rect Clip::bounds(const Clip* space) const
{
    // Goes up to the stage and back down into `space`; null means stage coordinates.
    Matrix toSpace = space ? space->stageMatrix().inverted() * stageMatrix() : stageMatrix();
    Rect r = boundsUnder(toSpace);
    // A clip with nothing drawn still has a place: its origin, with zero size.
    if (r.empty()) {
        Point origin = toSpace.apply(Point{0, 0});
        return {origin.x, origin.y, 0, 0};
    }
    return r;
}

bool Clip::overlaps(const Clip& other) const { return bounds().intersects(other.bounds()); }

void Clip::setHandCursor(bool on)
{
    if (on == handCursor_)
        return;
    handCursor_ = on;
    changed();
}

void Clip::setPointerInput(bool on)
{
    if (on == pointerInput_)
        return;
    pointerInput_ = on;
    changed();
}

Point Clip::pointer() const { return stageToLocal(runtime_.pointer()); }

void Clip::beginDrag() { runtime_.input_->beginDrag(*this); }
void Clip::endDrag() { runtime_.input_->endDrag(*this); }

void Clip::setMask(Clip* mask)
{
    // The old mask's count drops before the new one's rises, so setting the same mask twice leaves
    // the count right.
    if (Clip* old = this->mask())
        --old->maskedBy_;
    mask_ = mask ? mask->id() : 0;
    if (mask)
        ++mask->maskedBy_;
    changed();
}

// The mask is kept as an id and looked up on each call, with 0 for none.
Clip* Clip::mask() const { return mask_ ? runtime_.clip(mask_) : nullptr; }

bool Clip::hitsOwnShape(Point stage) const
{
    if (!graphic_)
        return false;
    Point local = stageToLocal(stage);
    // The box test comes first and spares the shape test for points well outside; children are not
    // asked.
    return graphic_->bounds().contains(local) && graphic_->hits(local);
}

} // namespace koravi
