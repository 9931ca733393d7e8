// SPDX-License-Identifier: GPL-3.0-or-later
// Fits the fixed 1920 × 1080 stage into a window of any size: uniform scale, centred,
// with bars on the sides that do not fit; maps window positions back to stage units.
#pragma once

#include "platform/geometry.h"

namespace koravi {

struct StageView {
    double scale = 1;
    double offsetX = 0; ///< window pixels left of the stage
    double offsetY = 0; ///< window pixels above the stage
    int destX = 0, destY = 0, destW = 0, destH = 0; ///< the stage's rectangle in the window

    static StageView fit(int windowWidth, int windowHeight, double stageWidth = 1920, double stageHeight = 1080);
    Point toStage(Point window) const { return {(window.x - offsetX) / scale, (window.y - offsetY) / scale}; }
    Point toWindow(Point stage) const { return {stage.x * scale + offsetX, stage.y * scale + offsetY}; }
    bool operator==(const StageView&) const = default;
};

} // namespace koravi
