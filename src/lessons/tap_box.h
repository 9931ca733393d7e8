// SPDX-License-Identifier: GPL-3.0-or-later
// A tap-to-open box: armed on its first frame, it plays its box's opening from a fixed
// frame on the first tap and ignores every later one.
#pragma once

#include "platform/logic.h"

#include <string>

namespace koravi {

class TapBox : public Logic {
public:
    explicit TapBox(Clip& clip);

    struct Kind {
        std::string symbol;
        std::string box;
        int startFrame;
    };
    static const Kind* kindOf(const std::string& symbol);

    void arm();
    void box2_click() { tap(); }
    void box3_click() { tap(); }
    void box4_click() { tap(); }
    void box5_click() { tap(); }

private:
    using Handler = void (TapBox::*)();
    Handler handler() const;
    void tap();

    const Kind* kind_;
    ChildRef box_;
};

} // namespace koravi
