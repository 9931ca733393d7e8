// SPDX-License-Identifier: GPL-3.0-or-later
// The line-matching board: the child joins each picture to its number word and then that
// word to its numeral by drawing straight lines; a probe that follows the pointer decides
// what a press and a release touch, and authored line clips answer each gesture. Each
// finished pair keeps its mark (found1 … found5 rest on frame 2) while the match lines show
// only the latest, and the first time all five are found the clip all_found plays.
#pragma once

#include "platform/logic.h"

#include <array>

namespace koravi {

class LineMatchBoard : public Logic {
public:
    explicit LineMatchBoard(Clip& clip);

    static constexpr int kPairs = 5;
    static constexpr double kBandLimitY = 810; ///< below this the rubber band stays as last drawn
    static constexpr double kBandWidth = 6;
    static constexpr uint32_t kBandColour = 0x0066CC;

    /// The children of one pair besides its picture, which is the same on every board.
    struct PairNames {
        const char* text;
        const char* numeral;
    };
    /// One slide's board: its pairs' texts and numerals, in pair order.
    struct Layout {
        int slide;
        std::array<PairNames, kPairs> pairs;
    };
    static const Layout* layoutOf(int slide);
    static const std::array<const char*, kPairs> kPictures;

    void setup();
    void mDown(const PointerEvent& event);
    void mMove(const PointerEvent& event);
    void mUp(const PointerEvent& event);
    void clearTemp();

private:
    /// The three children of one pair.
    struct Pair {
        ChildRef picture;
        ChildRef text;
        ChildRef numeral;
    };

    bool probeOver(const ChildRef& child) const;
    static void clearLine(const ChildRef& line) { line->stopAt(1); }
    void firstLeg(size_t k);
    void secondLeg(size_t k);
    void pairFound(size_t k);
    Point pointerOnBoard(const PointerEvent& event) const;

    const Layout* layout_;
    std::array<Pair, kPairs> pairs_;
    ChildRef line_mov1{this, "line_mov1"};
    ChildRef linemov2{this, "linemov2"};
    ChildRef linemov3{this, "linemov3"};
    ChildRef pencil{this, "pencil"};
    ChildRef Line_draw{this, "Line_draw"};
    std::array<ChildRef, kPairs> foundMarks_{ChildRef{this, "found1"}, ChildRef{this, "found2"},
                                             ChildRef{this, "found3"}, ChildRef{this, "found4"},
                                             ChildRef{this, "found5"}};
    ChildRef allFound_{this, "all_found"};

    bool mouseHolding = false;
    double clickedX = 0;
    double clickedY = 0;
    std::array<int, kPairs> chk_val{};   ///< the press began over picture k
    std::array<int, kPairs> hit{};       ///< the press began over text k
    std::array<int, kPairs> openLeg{};   ///< pair k's first leg is accepted, its second awaited
    std::array<bool, kPairs> found_{};
    int pairsFound = 0;
    bool celebrated = false;
};

} // namespace koravi
