// SPDX-License-Identifier: GPL-3.0-or-later
// The press tests and release judgements of the line-matching board, pair by pair in a
// fixed order, and the rubber-band line drawn while the pointer is held.
#include "activities/line_match_board.h"

#include "platform/drawing.h"
#include "platform/runtime.h"

#include <string>

namespace koravi {

namespace {
// Both boards share their pictures; only the texts and numerals are named by their numbers.
const std::array<LineMatchBoard::Layout, 2> kLayouts = {{
    {13, {{{"text_2", "two"}, {"text_3", "three"}, {"text_1", "one"}, {"text_5", "five"}, {"text_4", "four"}}}},
    {27, {{{"text_7", "seven"}, {"text_6", "six"}, {"text_10", "ten"}, {"text_8", "eight"}, {"text_9", "nine"}}}},
}};

const std::array<const char*, LineMatchBoard::kPairs> kOpenLegNames = {"firstclick", "secondclick", "thirdclick",
                                                                        "fourthclick", "fifthclick"};

// Frame 1 of a line clip shows no line; frames 2 to 6 show pair 1 to 5; the rejected run
// starts on frame 7.
int frameOfPair(size_t k) { return int(k) + 2; }
constexpr int kRejectedRun = 7;
} // namespace

const std::array<const char*, LineMatchBoard::kPairs> LineMatchBoard::kPictures = {"goat", "hen", "cow", "duck", "mhen"};

const LineMatchBoard::Layout* LineMatchBoard::layoutOf(int slide)
{
    for (const Layout& l : kLayouts)
        if (l.slide == slide)
            return &l;
    return nullptr;
}

LineMatchBoard::LineMatchBoard(Clip& clip)
    : Logic(clip),
      layout_(layoutOf(params().whole("slide").value_or(0))),
      pairs_{[this] {
          // An unknown slide names the first board's children, so every reference stays valid
          // while the board stays idle.
          const Layout& l = layout_ ? *layout_ : kLayouts[0];
          auto pair = [&](size_t k) {
              return Pair{ChildRef{this, kPictures[k]}, ChildRef{this, l.pairs[k].text},
                          ChildRef{this, l.pairs[k].numeral}};
          };
          return std::array<Pair, kPairs>{pair(0), pair(1), pair(2), pair(3), pair(4)};
      }()}
{
    publish("mouseHolding", mouseHolding);
    publish("clickedX", clickedX);
    publish("clickedY", clickedY);
    publish("pairsFound", pairsFound);
    publish("celebrated", celebrated);
    for (size_t k = 0; k < kPairs; ++k) {
        publish("chk_val_" + std::to_string(k + 1), chk_val[k]);
        publish("hit" + std::to_string(k + 1), hit[k]);
        publish(kOpenLegNames[k], openLeg[k]);
    }
    if (!layout_) {
        runtime().report("line-match:" + clip.symbolName(), "'" + clip.symbolName() +
                                                                "' names no line-matching board of slide 13 or 27; "
                                                                "it stays idle");
        return;
    }
    clip.setFrameAction(1, [this] { setup(); });
}

void LineMatchBoard::setup()
{
    // A line drawn from the board ends on it, not on a button it crosses.
    clip().setHoldsTouch(true);
    Clip& layer = clip().addLayer("Line_draw");
    Drawing::on(layer).lineStyle(kBandWidth, kBandColour, 1);
    mouseHolding = false;
    chk_val = {};
    hit = {};
    openLeg = {};
    found_ = {};
    pairsFound = 0;
    celebrated = false;
    for (ChildRef& mark : foundMarks_)
        if (Clip* c = mark.find())
            c->stopAt(1);
    if (Clip* c = allFound_.find())
        c->stopAt(1);
    runtime().screen().bind(EventType::Press, this, &LineMatchBoard::mDown);
    runtime().screen().bind(EventType::Move, this, &LineMatchBoard::mMove);
    runtime().screen().bind(EventType::Release, this, &LineMatchBoard::mUp);
}

Point LineMatchBoard::pointerOnBoard(const PointerEvent& event) const { return clip().stageToLocal(event.stage); }

bool LineMatchBoard::probeOver(const ChildRef& child) const
{
    Clip* c = child.find();
    return c && pencil->overlaps(*c);
}

void LineMatchBoard::clearTemp()
{
    Drawing& band = Drawing::on(*Line_draw);
    band.clear(); // also drops the stroke, so it is set again
    band.lineStyle(kBandWidth, kBandColour, 1);
    band.moveTo(clickedX, clickedY);
}

void LineMatchBoard::mMove(const PointerEvent& event)
{
    Point p = pointerOnBoard(event);
    if (mouseHolding && p.y < kBandLimitY) {
        clearTemp();
        Drawing::on(*Line_draw).lineTo(p.x, p.y);
    }
    // The probe moves with the pointer unseen; hiding leaves its box, which the tests use.
    pencil->setPosition(p.x, p.y);
    pencil->setVisible(false);
}

void LineMatchBoard::mDown(const PointerEvent& event)
{
    Point p = pointerOnBoard(event);
    mouseHolding = true;
    clickedX = p.x;
    clickedY = p.y;
    Drawing::on(*Line_draw).moveTo(clickedX, clickedY);
    chk_val = {};
    hit = {};
    for (size_t k = 0; k < kPairs; ++k) {
        if (probeOver(pairs_[k].picture)) {
            chk_val[k] = 1;
            clearLine(line_mov1);
            clearLine(linemov2);
            clearLine(linemov3);
        }
        if (probeOver(pairs_[k].text)) {
            hit[k] = 1;
            clearLine(linemov2);
            clearLine(linemov3);
            // On the last two pairs a press touching picture and text counts as a text press alone.
            if (k >= 3)
                chk_val[k] = 0;
        }
    }
}

void LineMatchBoard::mUp(const PointerEvent&)
{
    mouseHolding = false;
    clearTemp();
    for (size_t k = 0; k < kPairs; ++k) {
        firstLeg(k);
        secondLeg(k);
    }
}

void LineMatchBoard::firstLeg(size_t k)
{
    if (!chk_val[k])
        return;
    if (probeOver(pairs_[k].text)) {
        openLeg = {};
        openLeg[k] = 1;
        line_mov1->stopAt(frameOfPair(k));
    } else {
        line_mov1->playFrom(kRejectedRun);
    }
    clearLine(linemov2);
    clearLine(linemov3);
}

void LineMatchBoard::secondLeg(size_t k)
{
    if (!hit[k])
        return;
    if (openLeg[k] && probeOver(pairs_[k].numeral)) {
        openLeg[k] = 0;
        hit[k] = 0;
        clearLine(line_mov1);
        clearLine(linemov2);
        linemov3->stopAt(frameOfPair(k));
        pairFound(k);
        return;
    }
    for (size_t j = 0; j < kPairs; ++j)
        if (j != k) {
            openLeg[j] = 0;
            hit[j] = 0;
        }
    linemov3->playFrom(kRejectedRun);
    clearLine(linemov2);
    if (openLeg[k])
        line_mov1->stopAt(frameOfPair(k)); // the open first leg shows again
    else
        clearLine(line_mov1);
}

// The match lines keep showing only the latest match; the marks are what stays.
void LineMatchBoard::pairFound(size_t k)
{
    if (!found_[k]) {
        found_[k] = true;
        ++pairsFound;
        if (Clip* mark = foundMarks_[k].find())
            mark->stopAt(2);
    }
    if (pairsFound == kPairs && !celebrated) {
        celebrated = true;
        if (Clip* all = allFound_.find())
            all->playFrom(2);
    }
}

} // namespace koravi
