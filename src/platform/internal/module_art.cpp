// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/module_art.h"

#include "platform/internal/module_archive.h"
#include "platform/internal/module_fault.h"

namespace koravi {

using namespace manifest;

// Turns the art field of a symbol into something to show, choosing the reader by which of svg,
// text or shape is present. Documents and shapes become graphics at once, while a text comes back
// as a TextArt with a null graphic, to be set later when its final wording is known. One object
// serves the whole module, because it keeps the documents already read, by path, and the running
// total of text bytes. Bounds on numbers and on the amount of text are checked along the way, and
// the first fault throws.
std::shared_ptr<Graphic> ModuleArt::read(const Json& art, const std::string& where, std::optional<TextArt>& textArt)
{
    if (!art.is_object())
        moduleFault(where, "must be an object: {\"svg\": …}, {\"text\": …} or {\"shape\": …}");
    // The order settles an object that names two kinds: with both "svg" and "text" it goes to
    // readSvg, whose allowOnly then refuses "text" as an unknown field.
    if (member(art, "svg"))
        return readSvg(art, where);
    if (member(art, "text")) {
        textArt = readText(art, where);
        return nullptr;
    }
    if (member(art, "shape"))
        return readShape(art, where);
    moduleFault(where, "must name its kind: \"svg\", \"text\" or \"shape\"");
}

std::shared_ptr<Graphic> ModuleArt::readSvg(const Json& art, const std::string& where)
{
    allowOnly(art, {"svg"}, where);
    std::string path = assetPath(art["svg"], at(where, "svg"));
    // Symbols naming the same path share one graphic, so the document is unpacked and parsed once.
    if (auto it = svgs_.find(path); it != svgs_.end())
        return it->second; // one document, one raster, however many symbols show it
    std::string document = archive_.read(path, at(where, "svg"));
    // References are looked for before the document is parsed, so one that points outside the
    // module never reaches makeSvg.
    if (auto ref = externalReference(document))
        moduleFault(path, "refers to '" + *ref + "' outside the module; a module holds all it shows");
    std::string error;
    auto graphic = makeSvg(document, &error);
    if (!graphic)
        moduleFault(path, "not a readable SVG document: " + error);
    svgs_[path] = graphic;
    return graphic;
}

// Fields left out keep the defaults of a new TextArt, except bold, width and outlineWidth, which
// are given their defaults here.
TextArt ModuleArt::readText(const Json& art, const std::string& where)
{
    allowOnly(art, {"text", "size", "bold", "colour", "align", "width", "outline", "outlineWidth"}, where);
    TextArt t;
    t.text = text(art["text"], at(where, "text"));
    t.style.size = number(art, "size", t.style.size, where);
    if (t.style.size <= 0 || t.style.size > 2000)
        moduleFault(at(where, "size"), "must be above 0 and at most 2000");
    t.style.bold = boolean(art, "bold", false, where);
    t.style.colour = colour(art, "colour", t.style.colour, where);
    t.style.width = number(art, "width", 0, where);
    if (t.style.width < 0 || t.style.width > 100000)
        moduleFault(at(where, "width"), "must be 0 (no wrapping) up to 100000");
    // This has to come after size and width are read and checked, since it divides by the width
    // and relies on the size being above 0.
    checkTextWork(t, where);
    t.style.outline = colour(art, "outline", t.style.outline, where);
    t.style.outlineWidth = number(art, "outlineWidth", 0, where);
    if (t.style.outlineWidth < 0 || t.style.outlineWidth > 100)
        moduleFault(at(where, "outlineWidth"), "must be 0 (none) up to 100");
    if (const Json* align = member(art, "align")) {
        std::string a = text(*align, at(where, "align"));
        if (a == "left")
            t.style.align = Align::Left;
        else if (a == "centre")
            t.style.align = Align::Centre;
        else if (a == "right")
            t.style.align = Align::Right;
        else
            moduleFault(at(where, "align"), "must be \"left\", \"centre\" or \"right\"");
    }
    return t;
}

// Builds a rectangle or an ellipse from four numbers and a fill. The radius is read and checked
// for both kinds and handed to makeShape along with the rest.
std::shared_ptr<Graphic> ModuleArt::readShape(const Json& art, const std::string& where)
{
    allowOnly(art, {"shape", "area", "fill", "opacity", "outline", "outlineWidth", "radius"}, where);
    std::string kind = text(art["shape"], at(where, "shape"));
    if (kind != "rectangle" && kind != "ellipse")
        moduleFault(at(where, "shape"), "must be \"rectangle\" or \"ellipse\"");
    const Json* area = member(art, "area");
    // The length is tested before the four elements are taken by index below. A fault in any of
    // them is reported at the area as a whole.
    if (!area || !area->is_array() || area->size() != 4)
        moduleFault(at(where, "area"), "must be [x, y, width, height]");
    Rect r{number((*area)[0], at(where, "area")), number((*area)[1], at(where, "area")),
           number((*area)[2], at(where, "area")), number((*area)[3], at(where, "area"))};
    // Zero is allowed for width and height; negative sizes are refused before a shape is made from
    // them.
    if (r.w < 0 || r.h < 0)
        moduleFault(at(where, "area"), "width and height must not be negative");
    Fill fill;
    fill.colour = colour(art, "fill", 0xFFFFFF, where);
    fill.alpha = number(art, "opacity", 1, where);
    if (fill.alpha < 0 || fill.alpha > 1)
        moduleFault(at(where, "opacity"), "must be 0 to 1");
    fill.outline = colour(art, "outline", fill.outline, where);
    fill.outlineWidth = number(art, "outlineWidth", 0, where);
    double radius = number(art, "radius", 0, where);
    if (fill.outlineWidth < 0 || radius < 0)
        moduleFault(where, "outlineWidth and radius must not be negative");
    auto shape = makeShape(kind == "ellipse" ? Shape::Ellipse : Shape::Rectangle, r, fill, radius);
    // The extent is measured on the finished shape rather than on the numbers of the area, so the
    // test uses the bounds the graphic itself reports.
    if (!saneArtBounds(shape->bounds()))
        moduleFault(where, "the shape reaches beyond " + std::to_string(int(kMaxArtExtent)) + " units");
    return shape;
}

/// Setting a text costs about its length times its lines, and a word too long for its
/// box breaks into a line for every few letters: both are bounded before any is set.
void ModuleArt::checkTextWork(const TextArt& t, const std::string& where)
{
    // Bytes are counted, not characters, so a letter taking two bytes in UTF-8 counts twice. The
    // same number feeds all three limits. For the lines, 500 bytes at size 20 in a width of 100
    // count as 500 * 20 / 100 = 100; a width of 0 means no wrapping and skips that test.
    uint64_t bytes = t.text.size();
    if (bytes > limits_.textBytes)
        moduleFault(at(where, "text"), "holds " + std::to_string(bytes) + " bytes, more than the limit of " +
                                           std::to_string(limits_.textBytes));
    // The total runs over all texts read through this object, so many texts that each keep to
    // their own limit can still be refused together.
    textBytes_ += bytes;
    if (textBytes_ > limits_.textsBytes)
        moduleFault(at(where, "text"), "the module's texts hold more than the limit of " +
                                           std::to_string(limits_.textsBytes) + " bytes");
    // Counting each byte an em wide gives at least as many lines as the text can take.
    if (t.style.width > 0 && double(bytes) * t.style.size / t.style.width > limits_.textLines)
        moduleFault(at(where, "width"), "is too narrow for its text: it would wrap into more than " +
                                            std::to_string(limits_.textLines) + " lines");
}

} // namespace koravi
