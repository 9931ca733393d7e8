// SPDX-License-Identifier: GPL-3.0-or-later
// Bilinear scaling with one fixed set of taps per window size: each window pixel reads the
// same two columns and two rows of the stage whichever damaged rectangle brings it, blended
// down the rows first and across the columns second.
#include "platform/internal/stage_present.h"
#include "platform/internal/cores.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace koravi {
namespace {

/// Blends two pixels' red and blue (or green) lanes, `w` out of 256 of `b`.
inline uint32_t lanes(uint32_t a, uint32_t b, uint32_t w) { return ((a * (256 - w) + b * w) >> 8) & 0x00FF00FF; }

/// `w` out of 256 of `b` over `a`, all four channels.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w)
{
    return lanes(a & 0x00FF00FF, b & 0x00FF00FF, w) | (lanes((a >> 8) & 0x00FF00FF, (b >> 8) & 0x00FF00FF, w) << 8);
}

} // namespace

void StagePresenter::prepare(int stageWidth, int stageHeight, const StageView& view)
{
    if (stageWidth == stageWidth_ && stageHeight == stageHeight_ && view.destW == prepared_.destW &&
        view.destH == prepared_.destH && !columns_.empty())
        return;
    auto taps = [](int source, int shown, std::vector<Tap>& out) {
        out.resize(size_t(shown));
        double k = double(source) / shown;
        for (int i = 0; i < shown; ++i) {
            // The window pixel's centre, in the stage's pixels.
            double s = (i + 0.5) * k - 0.5;
            Tap t{0, 0, 0};
            if (s <= 0) {
                t.from = 0;
            } else if (s >= source - 1) {
                t.from = source - 1;
            } else {
                t.from = int(std::floor(s));
                t.weight = uint32_t(std::lround((s - t.from) * 256));
                if (t.weight >= 256) {
                    ++t.from;
                    t.weight = 0;
                }
                t.step = t.weight ? 1 : 0;
            }
            out[size_t(i)] = t;
        }
    };
    taps(stageWidth, view.destW, columns_);
    taps(stageHeight, view.destH, rows_);
    stageWidth_ = stageWidth;
    stageHeight_ = stageHeight;
    prepared_ = view;
}

void StagePresenter::copyArea(const uint8_t* stage, int stageStride, const PixelRows& window, const StageView& view,
                              const PixelRect& area, std::vector<uint32_t>& line) const
{
    bool same = view.destW == stageWidth_ && view.destH == stageHeight_;
    // The stage columns this area reads, first blended down the rows into one line: that
    // pass runs over plain arrays, which the compiler turns into vector code.
    const Tap& first = columns_[size_t(area.x - view.destX)];
    const Tap& last = columns_[size_t(area.x + area.w - 1 - view.destX)];
    int c0 = first.from, c1 = last.from + last.step;
    line.resize(same ? 0 : size_t(c1 - c0 + 1));
    for (int y = area.y; y < area.y + area.h; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(window.pixels + size_t(y) * size_t(window.stride)) + area.x;
        const Tap& row = rows_[size_t(y - view.destY)];
        const auto* a = reinterpret_cast<const uint32_t*>(stage + size_t(row.from) * size_t(stageStride));
        if (same) {
            std::memcpy(out, a + (area.x - view.destX), size_t(area.w) * 4);
            continue;
        }
        const uint32_t* mixed = a + c0; // the line, from column c0
        if (row.weight) {
            // Byte by byte in 16 bits: a channel times a weight of at most 256 fits.
            const auto* b = stage + size_t(row.from + 1) * size_t(stageStride) + size_t(c0) * 4;
            const auto* top = reinterpret_cast<const uint8_t*>(a + c0);
            auto* into = reinterpret_cast<uint8_t*>(line.data());
            uint16_t w = uint16_t(row.weight), keep = uint16_t(256 - row.weight);
            for (size_t i = 0, n = line.size() * 4; i < n; ++i)
                into[i] = uint8_t((uint16_t(top[i] * keep) + uint16_t(b[i] * w)) >> 8);
            mixed = line.data();
        }
        const Tap* cols = columns_.data() + (area.x - view.destX);
        for (int x = 0; x < area.w; ++x) {
            const Tap& col = cols[x];
            const uint32_t* p = mixed + (col.from - c0);
            out[x] = mix(p[0], p[col.step], col.weight); // a weight of 0 gives p[0] exactly
        }
    }
}

void StagePresenter::copyBands(const uint8_t* stage, int stageStride, const PixelRows& window,
                               const StageView& view, const PixelRect& area) const
{
    // A whole window's worth (a resize, the first picture) is scaled in bands on several
    // cores: every pixel depends on its taps alone, so the bands join without a seam.
    constexpr int64_t kBandPixels = 1 << 17;
    int64_t pixels = int64_t(area.w) * area.h;
    // The cores are asked for only where bands can pay: not for a pencil move's few pixels.
    int bands = pixels < 2 * kBandPixels
                    ? 1
                    : int(std::min<int64_t>({pixels / kBandPixels, int64_t(usableCores()), 8, area.h}));
    if (bands < 2) {
        copyArea(stage, stageStride, window, view, area, line_);
        return;
    }
    std::vector<std::thread> helpers;
    int y = area.y;
    for (int i = 0; i < bands; ++i) {
        int end = area.y + int(int64_t(area.h) * (i + 1) / bands);
        PixelRect band{area.x, y, area.w, end - y};
        y = end;
        if (i + 1 == bands) {
            copyArea(stage, stageStride, window, view, band, line_);
            break;
        }
        try {
            helpers.emplace_back([=, this] {
                nameThread("koravi-scale");
                std::vector<uint32_t> line;
                copyArea(stage, stageStride, window, view, band, line);
            });
        } catch (const std::system_error&) {
            copyArea(stage, stageStride, window, view, band, line_); // no thread to spare: here, then
        }
    }
    for (std::thread& t : helpers)
        t.join();
}

const std::vector<PixelRect>& StagePresenter::present(const uint8_t* stage, int stageStride, int stageWidth,
                                                      int stageHeight, const PixelRows& window,
                                                      const StageView& view, const std::vector<PixelRect>& damage,
                                                      bool everything, uint32_t bars)
{
    changed_.clear();
    if (!window.pixels || window.width <= 0 || window.height <= 0 || stageWidth <= 0 || stageHeight <= 0)
        return changed_;
    prepare(stageWidth, stageHeight, view);
    // The stage's rectangle as far as the window holds it.
    int left = std::max(view.destX, 0), top = std::max(view.destY, 0);
    int right = std::min(view.destX + view.destW, window.width);
    int bottom = std::min(view.destY + view.destH, window.height);

    auto copy = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, left);
        y0 = std::max(y0, top);
        x1 = std::min(x1, right);
        y1 = std::min(y1, bottom);
        if (x1 <= x0 || y1 <= y0)
            return;
        PixelRect area{x0, y0, x1 - x0, y1 - y0};
        copyBands(stage, stageStride, window, view, area);
        changed_.push_back(area);
    };

    if (everything) {
        // The bars only: the stage's rectangle is written once, by the copy.
        for (int y = 0; y < window.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(window.pixels + size_t(y) * size_t(window.stride));
            if (y < top || y >= bottom || right <= left) {
                std::fill_n(row, window.width, bars);
                continue;
            }
            std::fill_n(row, left, bars);
            std::fill(row + right, row + window.width, bars);
        }
        copy(left, top, right, bottom);
        changed_.assign(1, {0, 0, window.width, window.height});
        return changed_;
    }
    double kx = double(view.destW) / stageWidth, ky = double(view.destH) / stageHeight;
    for (const PixelRect& r : damage) {
        // Every window pixel whose taps reach into the rectangle, with a pixel to spare.
        int x0 = view.destX + int(std::floor((r.x - 1) * kx)) - 1;
        int y0 = view.destY + int(std::floor((r.y - 1) * ky)) - 1;
        int x1 = view.destX + int(std::ceil((r.x + r.w + 1) * kx)) + 1;
        int y1 = view.destY + int(std::ceil((r.y + r.h + 1) * ky)) + 1;
        copy(x0, y0, x1, y1);
    }
    return changed_;
}

} // namespace koravi
