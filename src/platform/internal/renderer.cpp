// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the display tree into the stage image. Each update lists what the tree paints,
// compares it with what the image holds, and draws again only the regions that differ.
#include "platform/internal/renderer.h"

#include "platform/clip.h"
#include "platform/graphic.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace koravi {
namespace {

// Rasters are sampled bilinearly, so a graphic may touch the pixel beyond its edge.
constexpr int kMargin = 2;
// Beyond this many separate regions one region round them all costs less than the bookkeeping.
constexpr size_t kMaxRegions = 16;

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t mix(uint64_t h, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return mix(h, bits);
}

uint64_t mix(uint64_t h, const Matrix& m)
{
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
        h = mix(h, v);
    return h;
}

struct MaskItem {
    const Graphic* graphic;
    Matrix matrix;
};

} // namespace

/// What the image shows of one clip's own graphic, as of the last update.
struct Renderer::Seen {
    std::shared_ptr<Graphic> graphic; // held, so a new graphic at the same address is not taken for it
    uint64_t version = 0;
    Matrix matrix;
    double alpha = 1;
    uint64_t maskKey = 0;
    Rect bounds; ///< stage pixels it may have touched
    size_t order = 0;
    uint64_t pass = 0;
};

/// One step of drawing the tree: a graphic, or the start or end of a subtree drawn as a
/// group, to be tinted or masked as a whole.
struct Renderer::Op {
    enum class Kind { Draw, BeginGroup, EndGroup };
    Kind kind = Kind::Draw;
    const Graphic* graphic = nullptr;
    Matrix matrix;
    double alpha = 1;
    Rect bounds;                 ///< Draw: the graphic's pixel box; BeginGroup: the subtree's
    size_t end = 0;              ///< BeginGroup: index of its EndGroup
    bool masked = false;         ///< BeginGroup: only what lies under `mask` shows
    std::vector<MaskItem> mask;  ///< BeginGroup: what the mask paints
    std::optional<uint32_t> tint; ///< BeginGroup: the colour painted through the group
};

/// The state of one pass down the tree.
struct Renderer::Walk {
    struct MaskInfo {
        std::vector<MaskItem> items;
        Rect bounds;
        uint64_t signature = 0;
    };
    struct Kept { // a graphic that stayed, with where it stood in the last pass
        size_t oldOrder;
        Rect oldBounds;
        Rect bounds;
    };

    Matrix matrix;
    double alpha = 1;
    uint64_t maskKey = 0; ///< the masks and tints above, as far as they change the look
    bool limited = false; ///< inside a mask: nothing shows outside `limit`
    Rect limit;
    Rect stage;           ///< the target's pixels
    Matrix base;          ///< maps the stage to the target's pixels; masks stand by the stage
    std::vector<Op>* ops = nullptr;
    Renderer* tracker = nullptr; ///< the renderer whose record of its image this walk updates
    std::unordered_map<ClipId, MaskInfo> masks;
    std::vector<Kept> kept;

    /// What a clip changes of the walk, to put back once past its subtree.
    struct Saved {
        Matrix matrix;
        double alpha;
        uint64_t maskKey;
        bool limited;
        Rect limit;
    };
    Saved save() const;
    void restore(const Saved& saved);
    /// Takes in the clip's mask and tint, noting them in `group`; false when the mask
    /// leaves nothing of the clip to show.
    bool applyMaskAndTint(const Clip& clip, Op& group);
    /// Lists the clip's own graphic where it shows.
    void addGraphic(const Clip& clip);
    /// Ends the group begun at `begin`, or drops it when nothing inside it shows.
    void closeGroup(size_t begin);

    const MaskInfo& maskOf(const Clip& mask)
    {
        auto [it, fresh] = masks.try_emplace(mask.id());
        if (fresh)
            gather(mask, base * mask.stageMatrix(), it->second);
        return it->second;
    }

private:
    // A mask counts by the shape it paints; its own opacity and visibility do not matter,
    // since a mask is never seen itself. Hidden parts inside it do not paint.
    static void gather(const Clip& clip, const Matrix& m, MaskInfo& info)
    {
        if (auto g = clip.graphic(); g && m.invertible()) {
            Rect b = m.apply(g->bounds());
            if (!b.empty()) {
                info.items.push_back({g.get(), m});
                info.bounds = info.bounds.united(b);
                info.signature = mix(mix(mix(info.signature, uint64_t(reinterpret_cast<uintptr_t>(g.get()))),
                                         g->version()),
                                     m);
            }
        }
        for (auto& child : clip.children())
            if (child->visible())
                gather(*child, m * child->localMatrix(), info);
    }
};

Renderer::Renderer(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1))
{
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
}

Renderer::~Renderer() { cairo_surface_destroy(surface_); }

void Renderer::invalidate() { everything_ = true; }

void Renderer::releaseUnshown(const std::vector<std::shared_ptr<const Graphic>>& artwork) const
{
    std::unordered_set<const Graphic*> shown;
    for (auto& [id, seen] : seen_)
        shown.insert(seen->graphic.get());
    for (auto& g : artwork)
        if (!shown.count(g.get()))
            g->releaseCache();
}

const std::vector<PixelRect>& Renderer::update(Clip& root)
{
    ++pass_;
    damage_.clear();
    ops_.clear();

    Walk walk;
    walk.stage = {0, 0, double(width_), double(height_)};
    walk.ops = &ops_;
    walk.tracker = this;
    collect(root, walk, false);

    // A change of stacking order shows where the graphics overlap. The graphics that keep
    // their order among themselves (the longest run of rising old positions) need nothing;
    // each of the others is drawn again.
    auto& kept = walk.kept;
    if (!std::is_sorted(kept.begin(), kept.end(),
                        [](const Walk::Kept& a, const Walk::Kept& b) { return a.oldOrder < b.oldOrder; })) {
        std::vector<size_t> tails, tailIndex, previous(kept.size(), SIZE_MAX);
        for (size_t i = 0; i < kept.size(); ++i) {
            auto at = std::lower_bound(tails.begin(), tails.end(), kept[i].oldOrder);
            size_t k = size_t(at - tails.begin());
            if (at == tails.end()) {
                tails.push_back(kept[i].oldOrder);
                tailIndex.push_back(i);
            } else {
                *at = kept[i].oldOrder;
                tailIndex[k] = i;
            }
            previous[i] = k > 0 ? tailIndex[k - 1] : SIZE_MAX;
        }
        std::vector<bool> stays(kept.size(), false);
        for (size_t i = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); i != SIZE_MAX; i = previous[i])
            stays[i] = true;
        for (size_t i = 0; i < kept.size(); ++i)
            if (!stays[i]) {
                damage(kept[i].oldBounds);
                damage(kept[i].bounds);
            }
    }

    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second->pass != pass_) {
            damage(it->second->bounds);
            it = seen_.erase(it);
        } else {
            ++it;
        }
    }

    if (everything_) {
        damage_.assign(1, {0, 0, width_, height_});
        everything_ = false;
    } else {
        mergeDamage();
    }
    for (auto& region : damage_)
        draw(region);
    cairo_surface_mark_dirty(surface_);
    return damage_;
}

void Renderer::collect(const Clip& clip, Walk& walk, bool top)
{
    if (!top && (!clip.visible() || clip.isMask()))
        return;
    const Walk::Saved parent = walk.save();
    if (!top) {
        walk.matrix = parent.matrix * clip.localMatrix();
        walk.alpha = parent.alpha * clip.alpha();
    }
    if (walk.alpha > 0) {
        Op group;
        group.kind = Op::Kind::BeginGroup;
        if (walk.applyMaskAndTint(clip, group)) {
            std::vector<Op>& ops = *walk.ops;
            size_t begin = SIZE_MAX;
            if (group.masked || group.tint) {
                begin = ops.size();
                ops.push_back(std::move(group));
            }
            walk.addGraphic(clip);
            for (auto& child : clip.children())
                collect(*child, walk, false);
            if (begin != SIZE_MAX)
                walk.closeGroup(begin);
        }
    }
    walk.restore(parent);
}

Renderer::Walk::Saved Renderer::Walk::save() const { return {matrix, alpha, maskKey, limited, limit}; }

void Renderer::Walk::restore(const Saved& saved)
{
    matrix = saved.matrix;
    alpha = saved.alpha;
    maskKey = saved.maskKey;
    limited = saved.limited;
    limit = saved.limit;
}

bool Renderer::Walk::applyMaskAndTint(const Clip& clip, Op& group)
{
    bool shows = true;
    Clip* mask = clip.mask();
    if (mask && mask->alive()) {
        const MaskInfo& info = maskOf(*mask);
        maskKey = mix(mix(maskKey, uint64_t(mask->id())), info.signature);
        limit = limited ? limit.intersected(info.bounds) : info.bounds;
        limited = true;
        shows = !limit.empty();
        group.masked = true;
        group.mask = info.items;
    }
    if (auto tint = clip.tint()) {
        maskKey = mix(mix(maskKey, uint64_t(0x7137)), uint64_t(*tint));
        group.tint = tint;
    }
    return shows;
}

void Renderer::Walk::addGraphic(const Clip& clip)
{
    // A clip squashed flat shows nothing, and its matrix would leave cairo unable to draw
    // anything more in the region.
    auto g = clip.graphic();
    if (!g || !matrix.invertible())
        return;
    Rect b = matrix.apply(g->bounds());
    b = {b.x - kMargin, b.y - kMargin, b.w + 2 * kMargin, b.h + 2 * kMargin};
    if (limited)
        b = b.intersected(limit);
    b = b.intersected(stage);
    if (b.empty())
        return;
    size_t order = ops->size();
    ops->push_back({Op::Kind::Draw, g.get(), matrix, alpha, b, 0, false, {}, {}});
    if (tracker)
        tracker->track(clip, g, b, order, *this);
}

void Renderer::Walk::closeGroup(size_t begin)
{
    Rect all;
    for (size_t i = begin + 1; i < ops->size(); ++i)
        if ((*ops)[i].kind == Op::Kind::Draw)
            all = all.united((*ops)[i].bounds);
    if (all.empty()) {
        ops->resize(begin); // nothing inside shows: no group to make
        return;
    }
    (*ops)[begin].bounds = all;
    (*ops)[begin].end = ops->size();
    Op end;
    end.kind = Op::Kind::EndGroup;
    ops->push_back(std::move(end));
}

void Renderer::track(const Clip& clip, const std::shared_ptr<Graphic>& g, const Rect& b, size_t order, Walk& walk)
{
    auto& seen = seen_[clip.id()];
    if (!seen) {
        seen = std::make_unique<Seen>();
        damage(b);
    } else {
        bool placed = seen->matrix == walk.matrix && seen->alpha == walk.alpha && seen->maskKey == walk.maskKey;
        if (seen->graphic == g && placed && seen->version != g->version()) {
            // Artwork that only grew says where, so a long stroke costs its newest segment.
            if (auto part = g->changedSince(seen->version)) {
                Rect p = walk.matrix.apply(*part);
                p = {p.x - kMargin, p.y - kMargin, p.w + 2 * kMargin, p.h + 2 * kMargin};
                if (walk.limited)
                    p = p.intersected(walk.limit);
                damage(p.intersected(walk.stage));
            } else {
                damage(seen->bounds);
                damage(b);
            }
        } else if (seen->graphic != g || !placed) {
            damage(seen->bounds);
            damage(b);
        }
        walk.kept.push_back({seen->order, seen->bounds, b});
    }
    *seen = {g, g->version(), walk.matrix, walk.alpha, walk.maskKey, b, order, pass_};
}

void Renderer::damage(const Rect& stage)
{
    if (everything_ || stage.empty())
        return;
    int x0 = std::clamp(int(std::floor(stage.x)), 0, width_);
    int y0 = std::clamp(int(std::floor(stage.y)), 0, height_);
    int x1 = std::clamp(int(std::ceil(stage.right())), 0, width_);
    int y1 = std::clamp(int(std::ceil(stage.bottom())), 0, height_);
    if (x1 > x0 && y1 > y0)
        damage_.push_back({x0, y0, x1 - x0, y1 - y0});
}

void Renderer::mergeDamage()
{
    auto unite = [](const PixelRect& a, const PixelRect& b) {
        int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        return PixelRect{x0, y0, x1 - x0, y1 - y0};
    };
    auto area = [](const PixelRect& r) { return int64_t(r.w) * r.h; };
    // Overlapping regions always merge (no pixel is drawn twice); near ones merge when the
    // union wastes little, since every region costs a pass over the drawing list.
    auto worthMerging = [&](const PixelRect& a, const PixelRect& b) {
        constexpr int kNear = 16;
        bool touch = a.x < b.x + b.w + kNear && b.x < a.x + a.w + kNear && a.y < b.y + b.h + kNear &&
                     b.y < a.y + a.h + kNear;
        if (!touch)
            return false;
        bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
        return overlap || area(unite(a, b)) <= area(a) + area(b) + 64 * 64;
    };

    if (damage_.size() > 4 * kMaxRegions) {
        PixelRect all = damage_[0];
        for (auto& r : damage_)
            all = unite(all, r);
        damage_.assign(1, all);
        return;
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < damage_.size() && !merged; ++i)
            for (size_t j = i + 1; j < damage_.size(); ++j)
                if (worthMerging(damage_[i], damage_[j])) {
                    damage_[i] = unite(damage_[i], damage_[j]);
                    damage_.erase(damage_.begin() + long(j));
                    merged = true;
                    break;
                }
    }
    if (damage_.size() > kMaxRegions) {
        PixelRect all = damage_[0];
        for (auto& r : damage_)
            all = unite(all, r);
        damage_.assign(1, all);
    }
}

void Renderer::draw(const PixelRect& region)
{
    cairo_t* cr = cairo_create(surface_);
    cairo_rectangle(cr, region.x, region.y, region.w, region.h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, ((kBackground >> 16) & 0xFF) / 255.0, ((kBackground >> 8) & 0xFF) / 255.0,
                         (kBackground & 0xFF) / 255.0);
    cairo_paint(cr);
    paint(cr, ops_, {double(region.x), double(region.y), double(region.w), double(region.h)});
    cairo_destroy(cr);
}

void Renderer::drawClip(cairo_t* cr, const Clip& clip, const Matrix& toPixels)
{
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    std::vector<Op> ops;
    Walk walk;
    walk.stage = {x0, y0, x1 - x0, y1 - y0};
    walk.matrix = toPixels;
    walk.base = toPixels * clip.stageMatrix().inverted();
    walk.ops = &ops;
    collect(clip, walk, true);
    paint(cr, ops, walk.stage);
    cairo_restore(cr);
}

void Renderer::paint(cairo_t* cr, const std::vector<Op>& ops, const Rect& area)
{
    std::vector<size_t> open; // BeginGroup ops whose group is being drawn
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        switch (op.kind) {
        case Op::Kind::Draw:
            if (op.bounds.intersects(area)) {
                cairo_matrix_t m{op.matrix.a, op.matrix.b, op.matrix.c, op.matrix.d, op.matrix.tx, op.matrix.ty};
                cairo_set_matrix(cr, &m);
                op.graphic->draw(cr, op.alpha);
            }
            break;
        case Op::Kind::BeginGroup: {
            if (!op.bounds.intersects(area)) {
                i = op.end; // the whole subtree lies elsewhere
                break;
            }
            // A group as large as what it holds, not as the whole target.
            cairo_save(cr);
            cairo_identity_matrix(cr);
            double l = std::floor(op.bounds.x), t = std::floor(op.bounds.y);
            cairo_rectangle(cr, l, t, std::ceil(op.bounds.right()) - l, std::ceil(op.bounds.bottom()) - t);
            cairo_clip(cr);
            cairo_push_group(cr);
            open.push_back(i);
            break;
        }
        case Op::Kind::EndGroup: {
            const Op& begin = ops[open.back()];
            open.pop_back();
            cairo_identity_matrix(cr);
            cairo_pattern_t* content = cairo_pop_group(cr);
            if (begin.tint) {
                // The colour, wherever and as opaque as the group paints.
                uint32_t c = *begin.tint;
                cairo_push_group(cr);
                cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
                cairo_mask(cr, content);
                cairo_pattern_destroy(content);
                content = cairo_pop_group(cr);
            }
            if (begin.masked) {
                cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
                for (auto& item : begin.mask) {
                    cairo_matrix_t m{item.matrix.a, item.matrix.b, item.matrix.c,
                                     item.matrix.d, item.matrix.tx, item.matrix.ty};
                    cairo_set_matrix(cr, &m);
                    item.graphic->draw(cr, 1);
                }
                cairo_identity_matrix(cr);
                cairo_pattern_t* shape = cairo_pop_group(cr);
                cairo_set_source(cr, content);
                cairo_mask(cr, shape);
                cairo_pattern_destroy(shape);
            } else {
                cairo_set_source(cr, content);
                cairo_paint(cr);
            }
            cairo_pattern_destroy(content);
            cairo_restore(cr);
            break;
        }
        }
    }
}

const uint8_t* Renderer::pixels() const
{
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int Renderer::stride() const { return cairo_image_surface_get_stride(surface_); }

uint32_t Renderer::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    uint32_t value;
    std::memcpy(&value, pixels() + size_t(y) * size_t(stride()) + size_t(x) * 4, sizeof value);
    return value & 0xFFFFFF;
}

bool Renderer::writePng(const std::string& path, std::string* error) const
{
    cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS)
        return true;
    if (error)
        *error = cairo_status_to_string(status);
    return false;
}

} // namespace koravi
