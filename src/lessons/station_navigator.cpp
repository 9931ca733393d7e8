// The stations of each lesson slide and the moves between them.
#include "lessons/station_navigator.h"

#include "platform/sound.h"

namespace koravi {

namespace {
// slide, frames of sl1 … sl5, frame of the writing station, sound stop on moves, on start
const std::array<StationNavigator::Layout, 11> kLayouts = {{
    {7, {1, 5, 10, 14, 21}, 26, true, true},
    {8, {1, 6, 11, 15, 22}, 27, true, false},
    {9, {1, 5, 10, 14, 21}, 25, true, false},
    {10, {1, 5, 10, 14, 21}, 25, true, false},
    {11, {1, 5, 10, 14, 21}, 26, true, true},
    {12, {1, 13, 29, 43, 60}, std::nullopt, false, false},
    {21, {1, 5, 10, 14, 21}, 26, true, false},
    {22, {1, 5, 10, 14, 21}, 26, true, false},
    {23, {1, 5, 10, 14, 21}, 26, true, false},
    {24, {1, 5, 10, 14, 21}, 27, true, false},
    {25, {1, 5, 10, 14, 21}, 25, true, false},
}};
const char* const kLabels[5] = {"sl1", "sl2", "sl3", "sl4", "sl5"};
} // namespace

const StationNavigator::Layout* StationNavigator::layoutOf(int slide)
{
    for (const Layout& l : kLayouts)
        if (l.slide == slide)
            return &l;
    return nullptr;
}

StationNavigator::StationNavigator(Clip& clip)
    : Logic(clip),
      layout_(layoutOf(int(params().number("slide")))),
      sound_(runtime().service<Sound>()),
      modules_(runtime().service<Modules>())
{
    publish("slide_jamping", slide_jamping);
    if (!layout_) {
        runtime().report("stations:" + clip.symbolName(), "the lesson '" + clip.symbolName() +
                                                              "' names no slide with stations; it stays on station 1");
        clip.setFrameAction(1, [this] { this->clip().stop(); });
        return;
    }
    for (int i = 0; i < 5; ++i)
        clip.setFrameAction(layout_->stations[size_t(i)], [this, i] { station(i); });
    if (layout_->writing)
        clip.setFrameAction(*layout_->writing, [this] { writingStation(); });
}

void StationNavigator::station(int index)
{
    if (index == 0) {
        nxt_btn->setHandCursor(true);
        nxt_btn->bind(EventType::RollOver, this, &StationNavigator::nxt_btn_over);
        nxt_btn->bind(EventType::RollOut, this, &StationNavigator::nxt_btn_out);
        nxt_btn->bind(EventType::Click, this, &StationNavigator::nxt_btn_click);
        pre_btn->setHandCursor(true);
        pre_btn->bind(EventType::RollOver, this, &StationNavigator::pre_btn_over);
        pre_btn->bind(EventType::RollOut, this, &StationNavigator::pre_btn_out);
        pre_btn->bind(EventType::Click, this, &StationNavigator::pre_btn_click);
    }
    clip().stop();
    slide_jamping = index;
    pre_btn->setVisible(index > 0);
    nxt_btn->setVisible(index < 4);
    if (index == 0 && layout_->silenceOnStart)
        sound_.stopAll();
    if (index == 4 && layout_->writing) {
        nijelikhi->setHandCursor(true);
        nijelikhi->bind(EventType::Click, this, &StationNavigator::nijelikhi_click);
    }
}

void StationNavigator::writingStation()
{
    clip().stop();
    slide_jamping = 5;
    pre_btn->setVisible(true);
    nxt_btn->setVisible(false);
    // The slot stands on this station only, so each visit brings a fresh one, and a fresh pad.
    if (Clip* slot = drawing_A.get())
        loader_drawing_A = modules_.load(kWritingPad, *slot);
    else
        runtime().report("drawing_A:" + clip().symbolName(), "the writing station of '" + clip().symbolName() +
                                                                  "' has no slot 'drawing_A'; it stays empty");
}

void StationNavigator::moveTo(const char* label)
{
    // The sound stop comes first, so nothing on the new station is cut short.
    if (layout_->silenceOnMove)
        sound_.stopAll();
    clip().stopAt(label);
}

void StationNavigator::nxt_btn_click()
{
    if (layout_ && slide_jamping >= 0 && slide_jamping <= 3)
        moveTo(kLabels[slide_jamping + 1]);
}

void StationNavigator::pre_btn_click()
{
    if (!layout_)
        return;
    int last = layout_->writing ? 5 : 4;
    if (slide_jamping >= 1 && slide_jamping <= last)
        moveTo(kLabels[slide_jamping - 1]);
}

} // namespace koravi
