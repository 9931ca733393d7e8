// SPDX-License-Identifier: GPL-3.0-or-later
// A paged text panel: a text shown one page at a time on up to seven pages, turned with a
// next and a previous button. Four instances share this logic; they differ only in which
// pages show the next button, which decides how far each can be read.
#pragma once

#include "platform/logic.h"

#include <string>

namespace koravi {

class PagedTextPanel : public Logic {
public:
    explicit PagedTextPanel(Clip& clip);

    /// The most pages a panel has. Each starts at its label (s1 … s7) and runs to the frame
    /// before the next one's, the last to the end of the timeline.
    static constexpr int kPages = 7;
    /// For an authored symbol, whether each page shows the next button; null if unknown.
    static const bool* nextShown(const std::string& symbol);

    void page1();
    void pageStart(int index);

private:
    // Bound as "nxt_btn_over" … "pre_btn_out", "next_click" and "pre_btn_click": one
    // handler per role, which tells the arrows apart by the event's control.
    void arrowOver(const PointerEvent& event) { event.current->playFrom("nxtOver"); }
    void arrowOut(const PointerEvent& event) { event.current->playFrom("nxtOut"); }
    void arrowClick(const PointerEvent& event);

    const bool* nextShown_;
    int pages_ = 0; ///< pages with a label, from s1 on
    ChildRef nxt_btn{this, "nxt_btn"};
    ChildRef pre_btn{this, "pre_btn"};
    int my_frame = 0; ///< the page shown, 0 … 6
};

} // namespace koravi
