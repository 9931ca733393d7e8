// SPDX-License-Identifier: GPL-3.0-or-later
// The stage put into window pixels: a damaged part copied alone comes out exactly as the
// whole stage copied at once, at any window size, with the bars left navy.
#include "platform/internal/stage_present.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace koravi {
namespace {

constexpr uint32_t kBars = 0x1D3557;
constexpr int kStageW = 192, kStageH = 108; // a small stage shows the same scaling faults

struct Image {
    int w, h;
    std::vector<uint32_t> px;
    Image(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width * height), fill) {}
    uint32_t& at(int x, int y) { return px[size_t(y * w + x)]; }
    PixelRows rows() { return {reinterpret_cast<uint8_t*>(px.data()), w * 4, w, h}; }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(px.data()); }
};

constexpr uint32_t kTopLeft = 0xFF0000, kBottomRight = 0x0000FF;

/// A stage of hard edges, where a tap off by one pixel shows, framed in two colours 4 pixels
/// wide, so a window's corner pixel shows the stage's corner even at a third of its size.
Image pattern(int width = kStageW, int height = kStageH)
{
    Image s(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t inside = ((x / 3 + y / 5) % 2) ? 0xF0E0D0u : uint32_t((x * 7 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | 0x40);
            bool far = x >= width - 4 || y >= height - 4, near = x < 4 || y < 4;
            s.at(x, y) = far ? kBottomRight : near ? kTopLeft : inside;
        }
    return s;
}

TEST(StagePresent, DamageAloneMatchesTheWholeAtEverySize)
{
    struct Case {
        int w, h;
    };
    for (Case c : {Case{192, 108}, Case{128, 72}, Case{101, 333}, Case{777, 55}, Case{385, 217}, Case{64, 481}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        StageView view = StageView::fit(c.w, c.h, kStageW, kStageH);
        Image stage = pattern();
        Image window(c.w, c.h);
        StagePresenter presenter;
        auto& all = presenter.present(stage.bytes(), kStageW * 4, kStageW, kStageH, window.rows(), view, {}, true, kBars);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], (PixelRect{0, 0, c.w, c.h}));
        // Bars where the stage does not reach, the stage's own corners where it does.
        if (view.destX > 0) {
            EXPECT_EQ(window.at(0, c.h / 2), kBars);
        }
        if (view.destY > 0) {
            EXPECT_EQ(window.at(c.w / 2, c.h - 1), kBars);
        }
        EXPECT_EQ(window.at(view.destX, view.destY), kTopLeft);
        EXPECT_EQ(window.at(view.destX + view.destW - 1, view.destY + view.destH - 1), kBottomRight);

        // A change in two places, one against the stage's edge, copied by its damage only.
        std::vector<PixelRect> damage{{40, 30, 17, 9}, {180, 100, 12, 8}};
        for (const PixelRect& r : damage)
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    stage.at(x, y) = 0x00FF00u ^ stage.at(x, y);
        auto& changed =
            presenter.present(stage.bytes(), kStageW * 4, kStageW, kStageH, window.rows(), view, damage, false, kBars);
        EXPECT_FALSE(changed.empty());
        for (const PixelRect& r : changed) {
            EXPECT_GE(r.x, view.destX);
            EXPECT_GE(r.y, view.destY);
            EXPECT_LE(r.x + r.w, view.destX + view.destW);
            EXPECT_LE(r.y + r.h, view.destY + view.destH);
        }

        Image whole(c.w, c.h);
        StagePresenter fresh;
        fresh.present(stage.bytes(), kStageW * 4, kStageW, kStageH, whole.rows(), view, {}, true, kBars);
        int differ = 0;
        for (size_t i = 0; i < whole.px.size(); ++i)
            differ += whole.px[i] != window.px[i];
        EXPECT_EQ(differ, 0) << "pixels that differ from the whole stage copied at once";

    }
}

TEST(StagePresent, AWholeWindowScaledOnSeveralCoresMatchesOneScaledPieceByPiece)
{
    // At the real stage's size a whole window is scaled in bands; small pieces are not.
    constexpr int kW = 1920, kH = 1080;
    Image stage = pattern(kW, kH);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1500, 720}, std::pair{1366, 1024}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        StageView view = StageView::fit(w, h, kW, kH);
        Image whole(w, h, 0xABCDEF); // what the window held before
        StagePresenter banded;
        banded.present(stage.bytes(), kW * 4, kW, kH, whole.rows(), view, {}, true, kBars);

        Image pieces(w, h, kBars);
        StagePresenter tiled;
        std::vector<PixelRect> tiles;
        for (int y = 0; y < kH; y += 120)
            for (int x = 0; x < kW; x += 160)
                tiles.push_back({x, y, 160, 120});
        tiled.present(stage.bytes(), kW * 4, kW, kH, pieces.rows(), view, tiles, false, kBars);
        int differ = 0;
        for (size_t i = 0; i < whole.px.size(); ++i)
            differ += whole.px[i] != pieces.px[i];
        EXPECT_EQ(differ, 0) << "pixels where the bands differ from the pieces, or the bars were left unpainted";
    }
}

TEST(StagePresent, NothingToDrawIntoDrawsNothing)
{
    Image stage = pattern();
    StagePresenter presenter;
    StageView view = StageView::fit(0, 0, kStageW, kStageH);
    EXPECT_TRUE(presenter.present(stage.bytes(), kStageW * 4, kStageW, kStageH, PixelRows{}, view, {}, true, kBars)
                    .empty());
}

} // namespace
} // namespace koravi
