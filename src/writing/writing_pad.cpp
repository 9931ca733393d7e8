// SPDX-License-Identifier: GPL-3.0-or-later
// The writing pad's tools, strokes, colour picks, sizes, clear and save.
#include "writing/writing_pad.h"

#include "platform/drawing.h"
#include "platform/image_save_panel.h"
#include "platform/raster_image.h"
#include "platform/sound.h"
#include "writing/handwriting.h"

#include <algorithm>
#include <cmath>

namespace koravi {

WritingPad::WritingPad(Clip& clip) : Logic(clip), pickSound_(params().text("pickSound"))
{
    clip.setFrameAction(1, [this] { setup(); });
    publish("active", active);
    publish("activeColor", activeColor);
    publish("boardWidth", boardWidth);
    publish("boardHeight", boardHeight);
}

WritingPad::~WritingPad() = default;

void WritingPad::setup()
{
    boardWidth = board->width();
    boardHeight = board->height();
    board->setHoldsTouch(true); // a stroke lifted over a button is not a touch on it
    saveButton->bind(EventType::Release, this, &WritingPad::save);
    boardImage_ = std::make_shared<RasterImage>(RasterImage::pixels(boardWidth), RasterImage::pixels(boardHeight), 0xFFFFFF);
    // The board's own artwork reaches the image with the first pencil press, as the strokes do.
    unseen_ = Rect{0, 0, boardWidth, boardHeight};
    // The guides lie above every stroke so that nothing hides them; moves pass through to the board.
    if (Clip* g = guides.get())
        g->setPointerInput(false);
    panel_ = std::make_unique<ImageSavePanel>(runtime(), boardImage_);
    panel_->clip().setPosition(0.5 * (boardWidth - panel_->width()), 0.5 * (boardHeight - panel_->height()));
    activeColor = 0;
    addListeners();
    hideTools(*pencil);
    hideTools(*eraser);
    btnErase->bind(EventType::Click, this, &WritingPad::eraseClicked);
}

void WritingPad::addListeners()
{
    pencilTool->bind(EventType::Release, this, &WritingPad::PencilTool);
    eraserTool->bind(EventType::Release, this, &WritingPad::EraserTool);
    colors->bind(EventType::Release, this, &WritingPad::chooseColor);
    btn_up->bind(EventType::Release, this, &WritingPad::changeShapeSizeplus);
    btn_down->bind(EventType::Release, this, &WritingPad::changeShapeSizeminus);
}

void WritingPad::quitActiveTool()
{
    if (active == "Pencil") {
        board->unbind(EventType::Press, this, &WritingPad::startPencilTool);
        board->unbind(EventType::Release, this, &WritingPad::stopPencilTool);
    } else if (active == "Eraser") {
        board->unbind(EventType::Press, this, &WritingPad::startEraserTool);
        board->unbind(EventType::Release, this, &WritingPad::stopEraserTool);
    }
}

void WritingPad::PencilTool()
{
    quitActiveTool();
    active = "Pencil";
    board->bind(EventType::Press, this, &WritingPad::startPencilTool);
    board->bind(EventType::Release, this, &WritingPad::stopPencilTool);
    highlightTool(*pencil);
    hideTools(*eraser);
    tintSize(activeColor);
}

void WritingPad::EraserTool()
{
    quitActiveTool();
    active = "Eraser";
    board->bind(EventType::Press, this, &WritingPad::startEraserTool);
    board->bind(EventType::Release, this, &WritingPad::stopEraserTool);
    highlightTool(*eraser);
    hideTools(*pencil);
    tintSize(0);
}

void WritingPad::startStroke(uint32_t colour)
{
    Clip& layer = board->addLayer();
    stroke_ = layer.id();
    Drawing& drawing = Drawing::on(layer);
    pen_ = board->pointer();
    strokeWidth_ = shapeSize->width();
    drawing.lineStyle(strokeWidth_, colour, 1);
    drawing.moveTo(pen_.x, pen_.y);
    // A stroke ends at the pointer's release wherever that happens, so no ink follows a
    // pointer that is no longer held.
    runtime().screen().bind(EventType::Release, this, &WritingPad::stage_release);
}

void WritingPad::extendStroke()
{
    Clip* layer = runtime().clip(stroke_);
    Drawing* drawing = layer ? Drawing::of(*layer) : nullptr;
    if (!drawing)
        return;
    Point to = board->pointer();
    drawing->lineTo(to.x, to.y);
    if (inkKind_ == Ink::Pencil)
        followPencil(to);
    else if (inkKind_ == Ink::Eraser)
        rubOut(pen_, to);
    double r = strokeWidth_ / 2 + 2;
    Rect segment{std::min(pen_.x, to.x) - r, std::min(pen_.y, to.y) - r, std::abs(to.x - pen_.x) + 2 * r,
                 std::abs(to.y - pen_.y) + 2 * r};
    unseen_ = unseen_ ? unseen_->united(segment) : segment;
    pen_ = to;
}

void WritingPad::settleImage()
{
    if (imageOwed_)
        refresh();
}

const RasterImage* WritingPad::boardImage()
{
    settleImage();
    return boardImage_.get();
}

void WritingPad::refresh()
{
    imageOwed_ = false;
    if (!unseen_)
        return;
    Rect area = unseen_->intersected({0, 0, double(boardImage_->width()), double(boardImage_->height())});
    unseen_.reset();
    if (area.empty())
        return;
    boardImage_->draw(*board, Matrix{}, area);
    if (Clip* g = guides.get(); g && g->visible())
        boardImage_->draw(*g, board->stageMatrix().inverted() * g->stageMatrix(), area);
}

void WritingPad::startPencilTool()
{
    startStroke(activeColor);
    inkKind_ = Ink::Pencil;
    strokes_.push_back({pen_});
    runtime().service<Handwriting>().penDown(clip(), strokes_);
    refresh();
    board->bind(EventType::Move, this, &WritingPad::drawPencilTool);
}

void WritingPad::drawPencilTool()
{
    extendStroke();
    // An open panel shows the image as it is drawn.
    if (panel_->shown())
        refresh();
    else
        imageOwed_ = true;
}

void WritingPad::stopPencilTool() { board->unbind(EventType::Move, this, &WritingPad::drawPencilTool); }

void WritingPad::startEraserTool()
{
    settleImage();
    startStroke(kBoardColour);
    inkKind_ = Ink::Eraser;
    board->bind(EventType::Move, this, &WritingPad::drawEraserTool);
}

void WritingPad::drawEraserTool() { extendStroke(); }

void WritingPad::stopEraserTool() { board->unbind(EventType::Move, this, &WritingPad::drawEraserTool); }

void WritingPad::stage_release()
{
    board->unbind(EventType::Move, this, &WritingPad::drawPencilTool);
    board->unbind(EventType::Move, this, &WritingPad::drawEraserTool);
    runtime().screen().unbind(EventType::Release, this, &WritingPad::stage_release);
    lift();
}

void WritingPad::followPencil(Point to)
{
    Stroke& stroke = strokes_.back();
    Point from = stroke.back();
    double d = std::hypot(to.x - from.x, to.y - from.y);
    if (d == 0)
        return;
    // Points no further apart than the narrowest eraser, so that rubbing out the middle of a
    // long straight segment takes it out of the strokes too.
    int steps = std::max(1, int(std::ceil(d / kInkStep)));
    for (int k = 1; k <= steps && inkPoints_ < kMostInkPoints; ++k, ++inkPoints_)
        stroke.push_back({from.x + (to.x - from.x) * k / steps, from.y + (to.y - from.y) * k / steps});
}

void WritingPad::rubOut(Point from, Point to)
{
    // What lies under the eraser's line leaves the strokes: they part where it crossed them.
    double r = strokeWidth_ / 2, dx = to.x - from.x, dy = to.y - from.y, len2 = dx * dx + dy * dy;
    auto under = [&](Point p) {
        double t = len2 > 0 ? std::clamp(((p.x - from.x) * dx + (p.y - from.y) * dy) / len2, 0.0, 1.0) : 0;
        return std::hypot(p.x - from.x - t * dx, p.y - from.y - t * dy) <= r;
    };
    std::vector<Stroke> kept;
    bool rubbed = false;
    for (Stroke& stroke : strokes_) {
        Stroke run;
        for (Point p : stroke) {
            if (!under(p)) {
                run.push_back(p);
                continue;
            }
            rubbed = true;
            if (run.size() > 1)
                kept.push_back(std::move(run));
            run.clear();
        }
        if (run.size() > 1)
            kept.push_back(std::move(run));
    }
    if (rubbed) {
        strokes_ = std::move(kept);
        inkChanged_ = true;
    }
}

void WritingPad::lift()
{
    if (inkKind_ == Ink::Pencil) {
        // A press with no move leaves no mark, so it is no stroke.
        if (!strokes_.empty() && strokes_.back().size() < 2)
            strokes_.pop_back();
        inkChanged_ = true;
    }
    inkKind_ = Ink::None;
    if (inkChanged_) {
        inkChanged_ = false;
        runtime().service<Handwriting>().changed(clip(), strokes_);
    }
}

void WritingPad::tintSize(uint32_t colour) { shapeSize->setTint(colour); }

void WritingPad::chooseColor()
{
    Clip& palette = *colors;
    // The palette's pixels are the colours on offer: what a pick reads is what the child sees.
    RasterImage picture(RasterImage::pixels(palette.width()), RasterImage::pixels(palette.height()), 0xFFFFFF);
    picture.draw(palette);
    Point at = palette.pointer();
    // Far off the image (a palette placed at an absurd scale) reads as off it, never as an
    // int it cannot be.
    auto cell = [](double v) { return v >= 0 && v < double(1 << 30) ? int(v) : -1; };
    activeColor = picture.pixel(cell(at.x), cell(at.y));
    tintSize(activeColor);
    if (!pickSound_.empty())
        runtime().service<Sound>().play(clip(), pickSound_);
}

void WritingPad::changeShapeSizeplus()
{
    double w = shapeSize->width();
    if (w <= kWidestStroke - 2) {
        shapeSize->setWidth(w + 2);
        shapeSize->setHeight(w + 2);
    }
}

void WritingPad::changeShapeSizeminus()
{
    double w = shapeSize->width();
    if (w >= kNarrowestStroke + 2) {
        shapeSize->setWidth(w - 2);
        shapeSize->setHeight(w - 2);
    }
}

void WritingPad::eraseClicked()
{
    settleImage();
    Rect area{0, 0, board->width(), board->height()};
    Drawing::on(board->addLayer()).fillRect(area.x, area.y, area.w, area.h, kBoardColour);
    unseen_ = unseen_ ? unseen_->united(area) : area;
    strokes_.clear();
    inkPoints_ = 0;
    runtime().service<Handwriting>().changed(clip(), strokes_);
}

void WritingPad::save()
{
    // The picture saved is the one on screen, erasing and clearing included.
    refresh();
    panel_->show(clip());
    panel_->clip().bind(EventType::Click, this, &WritingPad::closeWindow);
}

void WritingPad::closeWindow() { panel_->hide(); }

} // namespace koravi
