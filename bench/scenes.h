// SPDX-License-Identifier: GPL-3.0-or-later
// The scenes the benchmarks measure: a full stage of artwork, and a writing pad.
#pragma once

#include "platform/internal/graphics.h"
#include "platform/internal/host.h"
#include "platform/runtime.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace koravi::bench {

// A full-stage backdrop: a sky, a meadow and a sun.
inline const char* kBackdrop = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080">
  <rect width="1920" height="1080" fill="#E3F4FF"/>
  <rect y="700" width="1920" height="380" fill="#EAF7E1"/>
  <circle cx="1650" cy="200" r="110" fill="#E9C46A" stroke="#1D3557" stroke-width="5"/>
</svg>)";

// A piece of artwork of the usual kind: a ball with an outline, a highlight and a face.
inline const char* kBall = R"(<svg xmlns="http://www.w3.org/2000/svg" width="150" height="150">
  <ellipse cx="78" cy="140" rx="55" ry="8" fill="#1D3557" fill-opacity="0.2"/>
  <circle cx="75" cy="72" r="64" fill="#E63946" stroke="#1D3557" stroke-width="5"/>
  <ellipse cx="55" cy="45" rx="18" ry="11" fill="#FFFFFF" fill-opacity="0.6"/>
  <circle cx="58" cy="72" r="7" fill="#1D3557"/><circle cx="92" cy="72" r="7" fill="#1D3557"/>
  <path d="M55 95 Q75 112 95 95" fill="none" stroke="#1D3557" stroke-width="5" stroke-linecap="round"/>
</svg>)";

inline std::shared_ptr<Graphic> svg(const char* document)
{
    std::string error;
    auto art = makeSvg(document, &error);
    if (!art)
        throw std::runtime_error(error);
    return art;
}

inline Clip& place(Runtime& runtime, std::shared_ptr<Graphic> art, double x, double y, double alpha = 1)
{
    auto clip = host(runtime).makeClip();
    clip->setGraphic(std::move(art));
    clip->setPosition(x, y);
    clip->setAlpha(alpha);
    return runtime.root().addChild(std::move(clip));
}

/// The backdrop and 40 balls at fractional positions, some faded.
inline void buildScene(Runtime& runtime)
{
    place(runtime, svg(kBackdrop), 0, 0);
    auto ball = svg(kBall);
    for (int i = 0; i < 40; ++i)
        place(runtime, ball, 60.3 + (i % 10) * 180.7, 60.6 + (i / 10) * 230.45, i % 3 == 0 ? 0.7 : 1);
}

/// A pad of the lesson's shape: a 1200 × 700 board and its controls.
inline std::shared_ptr<Library> padLibrary()
{
    auto library = std::make_shared<Library>();
    auto symbol = [&](const std::string& name, std::shared_ptr<Graphic> art) {
        Symbol s;
        s.name = name;
        s.graphic = std::move(art);
        return &library->add(std::move(s));
    };
    symbol("board", makeShape(Shape::Rectangle, {0, 0, 1200, 700}, {0xCCCCCC}));
    symbol("control", makeShape(Shape::Rectangle, {0, 0, 100, 100}, {0xFFFFFF}));
    symbol("size", makeShape(Shape::Ellipse, {0, 0, 16, 16}, {0x1D3557}));
    Symbol* pad = symbol("pad", nullptr);
    pad->logicClass = "WritingPad";
    double y = 0;
    for (const char* name : {"pencilTool", "eraserTool", "pencil", "eraser", "colors", "btn_up", "btn_down",
                             "btnErase", "saveButton", "shapeSize"}) {
        ChildSpan span;
        span.name = name;
        span.symbol = std::string(name) == "shapeSize" ? "size" : "control";
        span.depth = int(pad->timeline.children.size()) + 1;
        span.keys.push_back({1, {1400, y}});
        pad->timeline.children.push_back(span);
        y += 105;
    }
    ChildSpan board;
    board.name = "board";
    board.symbol = "board";
    board.keys.push_back({1, {100, 100}});
    pad->timeline.children.push_back(board);
    return library;
}

} // namespace koravi::bench
