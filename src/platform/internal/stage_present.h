// SPDX-License-Identifier: GPL-3.0-or-later
// Puts the stage image into a window's pixels: only the parts that changed, scaled to fit
// the window the same way whatever is copied, with the letterbox bars around it.
#pragma once

#include "platform/internal/renderer.h"
#include "platform/internal/stage_view.h"

#include <cstdint>
#include <vector>

namespace koravi {

/// Rows of 32-bit 0x00RRGGBB pixels, the stage's format and most windows' own.
struct PixelRows {
    uint8_t* pixels = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

class StagePresenter {
public:
    /// Copies the stage's `damage` (all of it, bars included, when `everything`) into
    /// `window` at `view`; returns the window's rectangles that changed. A pixel comes out
    /// the same whichever rectangle brings it, so partial copies leave no seams.
    const std::vector<PixelRect>& present(const uint8_t* stage, int stageStride, int stageWidth, int stageHeight,
                                          const PixelRows& window, const StageView& view,
                                          const std::vector<PixelRect>& damage, bool everything, uint32_t bars);

private:
    struct Tap {
        int from = 0;    ///< the first of the two source pixels
        int step = 0;    ///< 0 at an edge, else 1
        uint32_t weight; ///< of the second, out of 256
    };
    void prepare(int stageWidth, int stageHeight, const StageView& view);
    void copyBands(const uint8_t* stage, int stageStride, const PixelRows& window, const StageView& view,
                   const PixelRect& area) const;
    /// `line` holds one blended line of the stage between its two passes.
    void copyArea(const uint8_t* stage, int stageStride, const PixelRows& window, const StageView& view,
                  const PixelRect& area, std::vector<uint32_t>& line) const;

    StageView prepared_{};
    int stageWidth_ = 0, stageHeight_ = 0;
    std::vector<Tap> columns_, rows_; ///< by window pixel inside the stage's rectangle
    std::vector<PixelRect> changed_;
    mutable std::vector<uint32_t> line_; ///< the calling thread's line, kept from frame to frame
};

} // namespace koravi
