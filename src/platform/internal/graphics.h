// SPDX-License-Identifier: GPL-3.0-or-later
// Ready-made artwork: filled shapes, text set in the lesson's font, and SVG documents.
// Each keeps a raster of itself at the scale it was last drawn at, until releaseCache().
#pragma once

#include "platform/graphic.h"

#include <memory>
#include <string>
#include <thread>

struct _PangoFontMap;

namespace koravi {

/// Readies the font system (its configuration and font list, and lessonFont()) on a
/// thread of its own, so the first text set on the main thread finds it warm. Join the
/// thread before exit.
std::thread warmFonts();

/// The family the lesson's texts are set in, found once for the whole program the first
/// time it is asked (every text asks): its own font, Andika, when the font system has it;
/// else the font the system offers in its place, when that can draw the numerals; else,
/// when the font system offers none at all, whatever the system's font folders hold.
struct LessonFont {
    std::string family;
    /// What went wrong, for one line on stderr; empty when the lesson's own font is there.
    std::string problem;
};
const LessonFont& lessonFont();

struct Fill {
    uint32_t colour = 0xFFFFFF; ///< 0xRRGGBB
    double alpha = 1;
    uint32_t outline = 0x1D3557;
    double outlineWidth = 0; ///< 0: no outline
};

/// Artwork reaching further than this from its origin, or this wide, is no artwork a
/// screen can show: it is refused when read.
inline constexpr double kMaxArtExtent = 100000;
/// Whether `bounds` is finite and inside kMaxArtExtent.
bool saneArtBounds(const Rect& bounds);

enum class Shape { Rectangle, Ellipse };

/// A rectangle (with rounded corners when radius > 0) or an ellipse filling `area`.
std::shared_ptr<Graphic> makeShape(Shape shape, Rect area, Fill fill, double radius = 0);

enum class Align { Left, Centre, Right };

struct TextStyle {
    std::string font = "Andika";
    double size = 64; ///< stage units, the height of the em square
    bool bold = false;
    uint32_t colour = 0x1D3557;
    Align align = Align::Left;
    double width = 0; ///< wrap width; 0: one line per paragraph
    uint32_t outline = 0x1D3557;
    double outlineWidth = 0; ///< stage units drawn round every glyph; 0: none
};

/// A font map of its own, for setting one batch of texts (a module's) on any thread. Pango's
/// font maps are not for two threads at once: texts set with one may be drawn on another
/// thread once no thread sets texts with it any more. The texts keep it as long as they live.
class TextFonts {
public:
    TextFonts();
    ~TextFonts();
    TextFonts(const TextFonts&) = delete;
    TextFonts& operator=(const TextFonts&) = delete;
    ::_PangoFontMap* map() const { return map_; }

private:
    ::_PangoFontMap* map_;
};

/// Text whose top-left corner is the origin of the clip, set with `fonts`, or with the
/// calling thread's own font map when none.
std::shared_ptr<Graphic> makeText(std::string text, TextStyle style = {}, const TextFonts* fonts = nullptr);

/// An SVG document placed with its own (0, 0) at the clip's origin, one SVG unit per stage
/// unit. Returns null and says why in `error` when the document cannot be read or its
/// extent is not sane.
std::shared_ptr<Graphic> makeSvg(const std::string& document, std::string* error = nullptr);

} // namespace koravi
