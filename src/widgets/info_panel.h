// SPDX-License-Identifier: GPL-3.0-or-later
// A slide-in info panel: a button that brings a panel of information into view, and a close
// button on the panel that takes it away again. Five instances share this logic and differ
// only in how the panel moves and what opening and closing also do.
#pragma once

#include "platform/logic.h"

#include <optional>
#include <string>

namespace koravi {

class Tweens;
class Sound;

class InfoPanel : public Logic {
public:
    explicit InfoPanel(Clip& clip);

    /// What one instance does, by its authored symbol.
    struct Kind {
        std::string symbol;
        std::string openButton; ///< "LO_movBtn" or "TG_movBtn"
        bool fade;              ///< fades in and out instead of sliding
        double openX, openY;    ///< the slide's target; a fade goes to opacity 1 and back to 0
        bool fadeOutAtStart;    ///< the panel fades out to hidden over 0.2 s when it comes into being
        bool closeButtonOnlyWhenOpen;
        bool rewindOnClose;     ///< closing sends the panel to its frame 1
        bool silenceOnClose;    ///< closing performs the global sound stop
    };
    static const Kind* kindOf(const std::string& symbol);

    void start();
    void open();
    void close();

    void LO_movBtn_over() { openBtn_->playFrom("btn_Over"); }
    void LO_movBtn_out() { openBtn_->playFrom("btn_Out"); }
    void LO_movBtn_click() { open(); }
    void TG_movBtn_over() { openBtn_->playFrom("btn_Over"); }
    void TG_movBtn_out() { openBtn_->playFrom("btn_Out"); }
    void TG_movBtn_click() { open(); }
    void cross_btn_over() { cross_btn->playFrom("cross_in"); }
    void cross_btn_out() { cross_btn->playFrom("cross_out"); }
    void cross_btn_click() { close(); }

private:
    const Kind* kind_;
    Tweens& tweens_;
    Sound& sound_;
    ChildRef openBtn_;
    std::optional<Point> closed_;
    ChildRef Text_mov{this, "Text_mov"};
    ChildRef cross_btn{this, "Text_mov/cross_btn"};
};

} // namespace koravi
