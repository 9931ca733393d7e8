// SPDX-License-Identifier: GPL-3.0-or-later
// The writing pad: a board on which a child writes a numeral with a pencil in a colour and
// width of their choice, rubs out with an eraser, clears the board, and saves the picture.
#pragma once

#include "platform/logic.h"
#include "writing/strokes.h"

#include <memory>
#include <optional>
#include <string>

namespace koravi {

class Drawing;
class ImageSavePanel;
class RasterImage;

class WritingPad : public Logic {
public:
    /// Params: "pickSound" (optional: a sound of the module started at each colour picked).
    explicit WritingPad(Clip& clip);
    ~WritingPad() override;

    static constexpr uint32_t kBoardColour = 0xCCCCCC; ///< what the eraser and the clear paint
    static constexpr double kWidestStroke = 22;
    static constexpr double kNarrowestStroke = 6;

    void setup();
    void addListeners();

    // Tools
    void PencilTool();
    void EraserTool();
    void quitActiveTool();
    void highlightTool(Clip& highlight) { highlight.setVisible(true); }
    void hideTools(Clip& highlight) { highlight.setVisible(false); }

    // Strokes
    void startPencilTool();
    void drawPencilTool();
    void stopPencilTool();
    void startEraserTool();
    void drawEraserTool();
    void stopEraserTool();
    /// Any release of the pointer, wherever it happens, ends the stroke being drawn.
    void stage_release();

    // Colour, size, clear, save
    void chooseColor();
    void changeShapeSizeplus();
    void changeShapeSizeminus();
    void eraseClicked();
    void save();
    void closeWindow();

    /// The board as the save panel holds it; for inspection.
    const RasterImage* boardImage();
    /// The pencil's strokes as they show on the board, in its coordinates: what the eraser
    /// rubs out leaves them and the clear empties them. Readers hear them (Handwriting).
    const std::vector<Stroke>& strokes() const { return strokes_; }

private:
    void startStroke(uint32_t colour);
    void extendStroke();
    /// Draws into the board image what changed on the board since the last refresh.
    void refresh();
    /// Draws what the pencil's moves owe the board image, before the board changes in
    /// any other way or the image is looked at.
    void settleImage();
    void tintSize(uint32_t colour);
    void followPencil(Point to);
    void rubOut(Point from, Point to);
    /// The end of a stroke: readers hear what the board holds now.
    void lift();

    ChildRef board{this, "board"};
    ChildRef pencilTool{this, "pencilTool"};
    ChildRef eraserTool{this, "eraserTool"};
    ChildRef pencil{this, "pencil"};
    ChildRef eraser{this, "eraser"};
    ChildRef colors{this, "colors"};
    ChildRef shapeSize{this, "shapeSize"};
    ChildRef btn_up{this, "btn_up"};
    ChildRef btn_down{this, "btn_down"};
    ChildRef btnErase{this, "btnErase"};
    ChildRef saveButton{this, "saveButton"};
    /// Optional guide lines over the board; the eraser and the clear paint below them.
    ChildRef guides{this, "guides"};

    std::string active;
    std::string pickSound_;
    uint32_t activeColor = 0;
    double boardWidth = 0;
    double boardHeight = 0;
    std::shared_ptr<RasterImage> boardImage_;
    std::unique_ptr<ImageSavePanel> panel_;
    ClipId stroke_ = 0;           ///< the layer the latest press added
    Point pen_;                   ///< where the stroke's pen is, in board coordinates
    double strokeWidth_ = 0;
    std::optional<Rect> unseen_;  ///< what changed on the board since the image last saw it

    static constexpr double kInkStep = kNarrowestStroke / 2;
    static constexpr size_t kMostInkPoints = 50000; ///< beyond this a drawing gains no more points
    enum class Ink { None, Pencil, Eraser };
    Ink inkKind_ = Ink::None;     ///< what the current stroke's moves draw
    std::vector<Stroke> strokes_;
    size_t inkPoints_ = 0;
    bool inkChanged_ = false;
    /// The pencil moved since the board image was last drawn. Until the board changes
    /// otherwise, drawing it later gives the same picture, and no move pays for it.
    bool imageOwed_ = false;
};

} // namespace koravi
