// SPDX-License-Identifier: GPL-3.0-or-later
// The stations of each lesson slide and the moves between them.
#include "lessons/station_navigator.h"

#include "platform/sound.h"
#include "shell/progress.h"
#include "widgets/hover_button.h"

#include <optional>

namespace koravi {

namespace {
using SoundStop = StationNavigator::SoundStop;
// One row per slide that has stations; a slide without a row leaves the clip parked on frame 1.
// Slides 7 and 11 also silence sounds when station 1 is entered, and slide 12 lets sounds run on
// across moves.
const StationNavigator::Layout kLayouts[] = {
    {.slide = 7, .onMove = SoundStop::Yes, .onStart = SoundStop::Yes},
    {.slide = 8, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 9, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 10, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 11, .onMove = SoundStop::Yes, .onStart = SoundStop::Yes},
    {.slide = 12, .onMove = SoundStop::No, .onStart = SoundStop::No},
    {.slide = 21, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 22, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 23, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 24, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
    {.slide = 25, .onMove = SoundStop::Yes, .onStart = SoundStop::No},
};
// Indexed by slide_jamping, which counts from 0: index 0 is "sl1" and index 4 is "sl5".
const char* const kLabels[5] = {"sl1", "sl2", "sl3", "sl4", "sl5"};
} // namespace

// The result points into the static table, so callers may keep it without owning it.
const StationNavigator::Layout* StationNavigator::layoutOf(int slide)
{
    for (const Layout& l : kLayouts)
        if (l.slide == slide)
            return &l;
    return nullptr;
}

StationNavigator::StationNavigator(Clip& clip)
    : Logic(clip),
      layout_(layoutOf(params().whole("slide").value_or(0))),
      sound_(runtime().service<Sound>()),
      modules_(runtime().service<Modules>())
{
    publish("slide_jamping", slide_jamping);
    for (const char* arrow : {"nxt_btn", "pre_btn"}) {
        offerHandler(std::string(arrow) + "_over", &StationNavigator::arrowOver);
        offerHandler(std::string(arrow) + "_out", &StationNavigator::arrowOut);
        offerHandler(std::string(arrow) + "_click", &StationNavigator::arrowClick);
    }
    offerHandler("nijelikhi_click", &StationNavigator::writingClick);
    const Symbol* symbol = clip.symbol();
    auto frameOf = [symbol](const char* label) { return symbol ? symbol->timeline.frameOf(label) : std::nullopt; };
    // All five station labels must exist before any station action is registered, since the loop
    // below dereferences each lookup. The "loader" label is optional and only decides hasWriting_.
    bool complete = true;
    for (const char* label : kLabels)
        complete = complete && frameOf(label);
    if (!layout_ || !complete) {
        runtime().report("stations:" + clip.symbolName(),
                         "the lesson '" + clip.symbolName() +
                             "' names no slide with stations, or lacks a frame labelled sl1 … sl5; it stays on station 1");
        // Cleared even when the slide has a row, because a missing label alone also ends here;
        // arrowClick() takes a null layout as the sign to do nothing.
        layout_ = nullptr;
        clip.setFrameAction(1, [this] { this->clip().stop(); });
        return;
    }
    for (int i = 0; i < 5; ++i)
        clip.setFrameAction(*frameOf(kLabels[i]), [this, i] { station(i); });
    if (auto writing = frameOf("loader")) {
        hasWriting_ = true;
        clip.setFrameAction(*writing, [this] { writingStation(); });
    }
}

// Runs as the frame action of a station's label, so the arrows and the index follow the frame
// actually reached, whichever control led there.
void StationNavigator::station(int index)
{
    if (index == 0) {
        wireHoverButton(*nxt_btn, *this, "nxt_btn");
        wireHoverButton(*pre_btn, *this, "pre_btn");
    }
    clip().stop();
    slide_jamping = index;
    pre_btn->setVisible(index > 0);
    // The last station hides the next arrow even when a writing station exists; that one is
    // entered through nijelikhi.
    nxt_btn->setVisible(index < 4);
    if (index == 0 && layout_->onStart == SoundStop::Yes)
        sound_.stopAll();
    if (index == 4 && hasWriting_) {
        nijelikhi->setHandCursor(true);
        bindHandler(*nijelikhi, EventType::Click, "nijelikhi_click");
    }
}

void StationNavigator::writingStation()
{
    clip().stop();
    // One past the last index of kLabels. arrowClick() subtracts one from it, so the previous
    // arrow leads from the writing station back to "sl5".
    slide_jamping = 5;
    pre_btn->setVisible(true);
    nxt_btn->setVisible(false);
    // Reaching the writing station finishes the slide's number: 7 … 11 teach one to five, 21 … 25 six to ten.
    int slide = layout_->slide;
    // Slide 9 marks number 3 (9 - 6) and slide 23 marks number 8 (23 - 15). Slides 8 to 11 and 22
    // to 25 follow the same two offsets, while slide 12 falls in neither range and marks nothing.
    if ((slide >= 7 && slide <= 11) || (slide >= 21 && slide <= 25))
        runtime().service<Progress>().markFinished(slide <= 11 ? slide - 6 : slide - 15);
    // The slot stands on this station only, so each visit brings a fresh one, and a fresh pad.
    if (Clip* slot = drawing_A.get())
        loader_drawing_A = modules_.load(kWritingPad, *slot);
    else
        runtime().report("drawing_A:" + clip().symbolName(), "the writing station of '" + clip().symbolName() +
                                                                  "' has no slot 'drawing_A'; it stays empty");
}

// Only moves the playhead: the action on the target frame sets the index and the arrows. It needs
// a non-null layout_.
void StationNavigator::moveTo(const char* label)
{
    // The sound stop comes first, so nothing on the new station is cut short.
    if (layout_->onMove == SoundStop::Yes)
        sound_.stopAll();
    clip().stopAt(label);
}

void StationNavigator::arrowClick(const PointerEvent& event)
{
    if (!layout_)
        return;
    if (event.current == nxt_btn.get()) {
        // The upper bound keeps the index inside kLabels: 3 leads to "sl5", and a click arriving
        // at 4 is ignored.
        if (slide_jamping >= 0 && slide_jamping <= 3)
            moveTo(kLabels[slide_jamping + 1]);
    } else if (int last = hasWriting_ ? 5 : 4; slide_jamping >= 1 && slide_jamping <= last) {
        // Any control other than nxt_btn counts as the previous arrow. With a writing station the
        // range is 1 to 5, without one 1 to 4, so the label index stays between 0 and 4.
        moveTo(kLabels[slide_jamping - 1]);
    }
}

} // namespace koravi
