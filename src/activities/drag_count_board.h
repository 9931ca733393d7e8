// SPDX-License-Identifier: GPL-3.0-or-later
// The drag-and-drop counting board: the child drags items one at a time into two zones,
// each filling its slots in order and showing its count with a numeral; placing the last
// item triggers the success clip, and the reload sends everything home. The two boards of
// the lesson differ only in the data of their layout.
#pragma once

#include "platform/geometry.h"
#include "platform/logic.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class Tweens;

class DragCountBoard : public Logic {
public:
    /// Params: "slide" (14 or 28: which layout); optional sounds of the module started on
    /// each placement ("placeSound"), each send-back after a missed drop ("missSound") and
    /// each reload ("reloadSound").
    explicit DragCountBoard(Clip& clip);

    /// How the success clip plays when the board is solved.
    enum class Success {
        PlaysFromFrame2, ///< goes to frame 2 and plays; the reload plays it from frame 1
        RestsOnFrame2,   ///< goes to frame 2 and stops; the reload stops it on frame 1
    };
    struct Zone {
        std::string drop;                  ///< the drop zone's child
        std::vector<std::string> slots;    ///< slot markers, slot 1 first
        std::vector<std::string> numerals; ///< the numeral for count k is the k-th
    };
    /// Everything in which the boards of the lesson differ.
    struct Layout {
        int slide;
        int items;      ///< items drag1 … dragN, their homes back1 … backN
        int capacity;   ///< slots per zone
        Zone zones[2];
        std::string success;
        Success successPlays;
        bool keepsTotal; ///< counts the placed items in myScore as well
    };
    static const Layout* layoutOf(int slide);

    void start();
    void item_onMouseDown1(const PointerEvent& event);
    void stage_onMouseUp1();
    void reloadBtn_click();
    void reloadBtn_over() { reloadBtn->playFrom("re_over"); }
    void reloadBtn_out() { reloadBtn->playFrom("re_out"); }

private:
    static std::string itemName(int n) { return "drag" + std::to_string(n); }
    Clip& item(int n) { return *ChildRef(this, itemName(n)); }
    void place(Clip& item, int zone);
    void sendBack(Clip& item);
    Point homeOf(const Clip& item) const;
    void playIfNamed(const std::string& sound);
    double& counter(int zone) { return zone == 0 ? myNum : myNum1; }
    Clip& numeral(int zone, int count);
    void forEachNumeral(const std::function<void(Clip&)>& each);

    const Layout* layout_;
    Tweens& tweens_;
    std::string placeSound_;
    std::string missSound_;
    std::string reloadSound_;
    ChildRef reloadBtn{this, "reloadBtn"};

    ClipId currentClip1 = 0;
    double startX1 = 0, startY1 = 0;
    double myNum = 0;
    double myNum1 = 0;
    std::optional<double> myScore; ///< only on a board that keeps the total
    std::vector<Point> slots_[2];  ///< slot positions of each zone, read at start
    std::vector<Point> homes_;     ///< home of item N at index N - 1, read at start
};

} // namespace koravi
