// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the headless driver's script reader: any bytes as a script, run line
// by line against a small board, with every built-in command but the one that writes files.
#include "platform/internal/graphics.h"
#include "platform/internal/headless_driver.h"
#include "platform/symbol.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

/// A board of a few clips to aim at: a box, a disc and a nested holder.
struct Board {
    Board()
    {
        auto library = std::make_shared<koravi::Library>();
        library->name = "fuzz";
        auto add = [&](const std::string& name, std::shared_ptr<koravi::Graphic> art) {
            koravi::Symbol s;
            s.name = name;
            s.graphic = std::move(art);
            return &library->add(std::move(s));
        };
        add("box", koravi::makeShape(koravi::Shape::Rectangle, {0, 0, 200, 100}, {}));
        add("disc", koravi::makeShape(koravi::Shape::Ellipse, {-20, -20, 40, 40}, {}));
        koravi::Symbol* board = add("board", nullptr);
        int depth = 0;
        for (auto [name, symbol, x, y] : {std::tuple{"pad", "box", 100.0, 200.0}, {"dot", "disc", 900.0, 500.0}}) {
            koravi::ChildSpan span;
            span.name = name;
            span.symbol = symbol;
            span.depth = depth++;
            koravi::Keyframe key;
            key.placement.x = x;
            key.placement.y = y;
            span.keys.push_back(key);
            board->timeline.children.push_back(span);
        }
        runtime.setRoot(library, "board");
        // Writing files is the one thing a fuzzed script must not do.
        driver.addCommand("shot", [](const std::vector<std::string>&, std::ostream&) { return true; });
    }

    koravi::Runtime runtime;
    std::ostringstream out;
    koravi::HeadlessDriver driver{runtime, out};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Board* board = new Board; // one runtime for the whole run, as a long script has
    board->out.str("");
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    board->driver.run(script);
    return 0;
}
