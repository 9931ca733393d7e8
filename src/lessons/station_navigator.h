// SPDX-License-Identifier: GPL-3.0-or-later
// The station navigator: the main clip of a number lesson (and of the boxes slide), which
// shows one station at a time with previous and next buttons of its own, stops the sounds
// of the station it leaves, and opens the writing pad at the writing station.
#pragma once

#include "platform/logic.h"
#include "platform/module_loader.h"


namespace koravi {

class Sound;

class StationNavigator : public Logic {
public:
    explicit StationNavigator(Clip& clip);

    enum class SoundStop { No, Yes };
    /// How one slide treats the sounds of its stations. Where the stations stand is the
    /// content's: the frames labelled "sl1" … "sl5", and "loader" for the writing station.
    struct Layout {
        int slide;
        SoundStop onMove;  ///< the global sound stop on each move between stations
        SoundStop onStart; ///< and when station 1 is entered
    };
    static const Layout* layoutOf(int slide);
    static constexpr const char* kWritingPad = "writing - Copy";

    void station(int index);
    void writingStation();

private:
    // Bound as "nxt_btn_over" … "pre_btn_click" and "nijelikhi_click": one handler per role,
    // which tells the arrows apart by the event's control.
    void arrowOver(const PointerEvent& event) { event.current->playFrom("nxtOver"); }
    void arrowOut(const PointerEvent& event) { event.current->playFrom("nxtOut"); }
    void arrowClick(const PointerEvent& event);
    void writingClick(const PointerEvent&) { moveTo("loader"); }
    void moveTo(const char* label);

    const Layout* layout_;
    bool hasWriting_ = false;
    Sound& sound_;
    Modules& modules_;
    ChildRef nxt_btn{this, "nxt_btn"};
    ChildRef pre_btn{this, "pre_btn"};
    ChildRef nijelikhi{this, "nijelikhi"};
    ChildRef drawing_A{this, "drawing_A"};
    int slide_jamping = 0;
    LoadHandle loader_drawing_A;
};

} // namespace koravi
