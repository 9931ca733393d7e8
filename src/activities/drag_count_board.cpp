// SPDX-License-Identifier: GPL-3.0-or-later
// Picking items up, dropping them into a zone's next slot or sending them back, the
// zones' numerals, the success clip and the reload.
#include "activities/drag_count_board.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/tweens.h"
#include "widgets/hover_button.h"

#include <array>

namespace koravi {

namespace {
std::vector<std::string> names(const std::string& stem, int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back(stem + std::to_string(i));
    return out;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::array<DragCountBoard::Layout, 2> kLayouts = {{
    {.slide = 14,
     .items = 5,
     .capacity = 4,
     .zones = {{"drop_1", names("hit", 1, 4), names("num", 1, 4)}, {"drop_2", names("hit", 5, 8), names("num", 5, 8)}},
     .success = "line_mov1",
     .successPlays = DragCountBoard::Success::PlaysFromFrame2,
     .keepsTotal = true},
    {.slide = 28,
     .items = 10,
     .capacity = 9,
     .zones = {{"drop_1", names("hit", 1, 9), names("num", 1, 4) + names("num1_", 1, 5)},
               {"drop_2", names("hit2_", 1, 9), names("num", 5, 8) + names("num2_", 1, 5)}},
     .success = "linemov2",
     .successPlays = DragCountBoard::Success::RestsOnFrame2,
     .keepsTotal = false},
}};

constexpr double kMoveSeconds = 0.5;
constexpr double kFadeInSeconds = 0.5;
constexpr double kFadeOutSeconds[2] = {1.0, 0.5};
constexpr Fade kFadeOut[2] = {Fade::Plain, Fade::Hiding};
} // namespace

const DragCountBoard::Layout* DragCountBoard::layoutOf(int slide)
{
    for (const Layout& l : kLayouts)
        if (l.slide == slide)
            return &l;
    return nullptr;
}

DragCountBoard::DragCountBoard(Clip& clip)
    : Logic(clip),
      layout_(layoutOf(params().whole("slide").value_or(0))),
      tweens_(runtime().service<Tweens>()),
      placeSound_(params().text("placeSound")),
      missSound_(params().text("missSound")),
      reloadSound_(params().text("reloadSound"))
{
    publish("myNum", myNum);
    publish("myNum1", myNum1);
    publish("myScore", myScore);
    publish("startX1", startX1);
    publish("startY1", startY1);
    if (!layout_) {
        runtime().report("drag-board:" + clip.symbolName(), "'" + clip.symbolName() +
                                                                "' names no counting board of slide 14 or 28; its items stay idle");
        return;
    }
    clip.setFrameAction(1, [this] { start(); });
}

Clip& DragCountBoard::numeral(int zone, int count)
{
    return *ChildRef(this, layout_->zones[zone].numerals[size_t(count - 1)]);
}

void DragCountBoard::forEachNumeral(const std::function<void(Clip&)>& each)
{
    for (int z = 0; z < 2; ++z)
        for (int k = 1; k <= layout_->capacity; ++k)
            each(numeral(z, k));
}

void DragCountBoard::start()
{
    clip().stop();
    forEachNumeral([](Clip& n) { n.setAlpha(0); });
    myNum = 0;
    myNum1 = 0;
    if (layout_->keepsTotal)
        myScore = 0;
    for (int z = 0; z < 2; ++z) {
        slots_[z].clear();
        for (const std::string& s : layout_->zones[z].slots) {
            Clip& marker = *ChildRef(this, s);
            slots_[z].push_back({marker.x(), marker.y()});
        }
    }
    homes_.clear();
    for (int n = 1; n <= layout_->items; ++n) {
        Clip& marker = *ChildRef(this, "back" + std::to_string(n));
        homes_.push_back({marker.x(), marker.y()});
    }
    for (int n = 1; n <= layout_->items; ++n) {
        item(n).setHandCursor(true);
        item(n).setHoldsTouch(true);
        item(n).bind(EventType::Press, this, &DragCountBoard::item_onMouseDown1);
    }
    wireHoverButton(*reloadBtn, this, &DragCountBoard::reloadBtn_over, &DragCountBoard::reloadBtn_out,
                    &DragCountBoard::reloadBtn_click);
}

void DragCountBoard::item_onMouseDown1(const PointerEvent& event)
{
    Clip* pressed = event.current;
    if (!pressed)
        return;
    // An item still moving home or back is taken from its movement, or the two would fight
    // over where it stands while the pointer drags it.
    tweens_.stop(*pressed);
    currentClip1 = pressed->id();
    startX1 = pressed->x();
    startY1 = pressed->y();
    pressed->beginDrag();
    runtime().screen().bind(EventType::Release, this, &DragCountBoard::stage_onMouseUp1);
}

void DragCountBoard::stage_onMouseUp1()
{
    runtime().screen().unbind(EventType::Release, this, &DragCountBoard::stage_onMouseUp1);
    Clip* dropped = runtime().clip(currentClip1);
    if (!dropped || !dropped->alive())
        return;
    dropped->endDrag();
    // Zone 1 is asked first, so an item over both zones fills zone 1 until it is full.
    for (int z = 0; z < 2; ++z) {
        if (dropped->overlaps(*ChildRef(this, layout_->zones[z].drop)) && counter(z) < layout_->capacity) {
            place(*dropped, z);
            return;
        }
    }
    sendBack(*dropped);
}

void DragCountBoard::place(Clip& placed, int zone)
{
    int k = int(counter(zone));
    counter(zone) += 1;
    Point slot = slots_[zone][size_t(k)];
    tweens_.move(placed, slot.x, slot.y, kMoveSeconds, ease::cubicOut);
    placed.setPointerInput(false);
    if (k >= 1)
        tweens_.fade(numeral(zone, k), 0, kFadeOutSeconds[zone], ease::cubicOut, kFadeOut[zone]);
    tweens_.fade(numeral(zone, k + 1), 1, kFadeInSeconds, ease::cubicOut, Fade::Hiding);
    playIfNamed(placeSound_);

    bool solved;
    if (layout_->keepsTotal) {
        myScore = *myScore + 1;
        solved = *myScore == layout_->items;
    } else {
        solved = myNum + myNum1 == layout_->items;
    }
    if (!solved)
        return;
    Clip& success = *ChildRef(this, layout_->success);
    if (layout_->successPlays == Success::PlaysFromFrame2)
        success.playFrom(2);
    else
        success.stopAt(2);
}

void DragCountBoard::sendBack(Clip& item)
{
    // An item pressed while it still bounced back over a zone would be sent back into that
    // zone, uncounted: from there it goes home instead.
    Point back{startX1, startY1};
    for (const Zone& zone : layout_->zones)
        if (ChildRef(this, zone.drop)->bounds(&clip()).contains(back))
            back = homeOf(item);
    tweens_.move(item, back.x, back.y, kMoveSeconds, ease::bounceOut);
    playIfNamed(missSound_);
}

Point DragCountBoard::homeOf(const Clip& item) const
{
    for (int n = 1; n <= layout_->items; ++n)
        if (item.name() == itemName(n))
            return homes_[size_t(n - 1)];
    return {startX1, startY1};
}

void DragCountBoard::playIfNamed(const std::string& sound)
{
    if (!sound.empty())
        runtime().service<Sound>().play(clip(), sound);
}

void DragCountBoard::reloadBtn_click()
{
    playIfNamed(reloadSound_);
    myNum = 0;
    myNum1 = 0;
    for (int n = 1; n <= layout_->items; ++n) {
        Point home = homes_[size_t(n - 1)];
        tweens_.move(item(n), home.x, home.y, kMoveSeconds, ease::bounceOut);
        item(n).setPointerInput(true);
    }
    Clip& success = *ChildRef(this, layout_->success);
    if (layout_->successPlays == Success::RestsOnFrame2) {
        success.stopAt(1);
    } else if (success.currentFrame() != 1) {
        // A go-to to the frame a clip already shows does not enter it again, so playing a
        // clip that rests on frame 1 would run it into its celebration: it stays at rest.
        success.playFrom(1);
    }
    if (layout_->keepsTotal)
        myScore = 0;
    // Fades still running are stopped first, so no numeral comes back after the reload.
    forEachNumeral([this](Clip& n) {
        tweens_.stop(n);
        n.setAlpha(0);
    });
}

} // namespace koravi
