// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting the stage into the window: one scale for both axes, so the lesson is never
// stretched, and the stage centred between bars.
#include "platform/internal/stage_view.h"

#include <algorithm>
#include <cmath>

namespace koravi {

StageView StageView::fit(int windowWidth, int windowHeight, double stageWidth, double stageHeight)
{
    // A window minimised to nothing still maps positions somewhere finite.
    double w = std::max(windowWidth, 1), h = std::max(windowHeight, 1);
    StageView view;
    view.scale = std::min(w / stageWidth, h / stageHeight);
    view.offsetX = (w - stageWidth * view.scale) / 2;
    view.offsetY = (h - stageHeight * view.scale) / 2;
    view.destW = std::max(1, int(std::lround(stageWidth * view.scale)));
    view.destH = std::max(1, int(std::lround(stageHeight * view.scale)));
    view.destX = int(std::lround(view.offsetX));
    view.destY = int(std::lround(view.offsetY));
    return view;
}

} // namespace koravi
