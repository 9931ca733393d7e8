// SPDX-License-Identifier: GPL-3.0-or-later
// The picture gallery that opens each section: five thumbnails that each grow into a zoom
// screen with a close button, and a next button that plays the section's parade.
#pragma once

#include "platform/logic.h"

#include <array>

namespace koravi {

class Sound;

/// The gallery's frame actions are placed by its symbol, so each slide keeps its frames in
/// its own content: "thumbnails" on the thumbnails screen ("Slide_0") and "zoom1" …
/// "zoom5" on the frame where each zoom screen rests. The gallery needs each of them once.
class PictureGallery : public Logic {
public:
    explicit PictureGallery(Clip& clip);

    static constexpr int kPictures = 5;
    /// The names of the frame actions the gallery offers, thumbnails screen first.
    static constexpr std::array<const char*, kPictures + 1> kActions = {"thumbnails", "zoom1", "zoom2",
                                                                        "zoom3",      "zoom4", "zoom5"};

    void thumbnails();
    void zoom1() { zoomScreen(0); }
    void zoom2() { zoomScreen(1); }
    void zoom3() { zoomScreen(2); }
    void zoom4() { zoomScreen(3); }
    void zoom5() { zoomScreen(4); }

    void image_1_over() { image_1->playFrom("image_1_over"); }
    void image_2_over() { image_2->playFrom("image_2_over"); }
    void image_3_over() { image_3->playFrom("image_3_over"); }
    void image_4_over() { image_4->playFrom("image_4_over"); }
    void image_5_over() { image_5->playFrom("image_5_over"); }
    void image_1_out() { image_1->playFrom("image_1_out"); }
    void image_2_out() { image_2->playFrom("image_2_out"); }
    void image_3_out() { image_3->playFrom("image_3_out"); }
    void image_4_out() { image_4->playFrom("image_4_out"); }
    void image_5_out() { image_5->playFrom("image_5_out"); }
    void image_1_click() { playThenSilence("Slide_1"); }
    void image_2_click() { playThenSilence("Slide_2"); }
    void image_3_click() { playThenSilence("Slide_3"); }
    void image_4_click() { playThenSilence("Slide_4"); }
    void image_5_click() { playThenSilence("Slide_5"); }

    void cross_btn1_over() { cross_btn1->playFrom("cross_in"); }
    void cross_btn2_over() { cross_btn2->playFrom("cross_in"); }
    void cross_btn3_over() { cross_btn3->playFrom("cross_in"); }
    void cross_btn4_over() { cross_btn4->playFrom("cross_in"); }
    void cross_btn5_over() { cross_btn5->playFrom("cross_in"); }
    void cross_btn1_out() { cross_btn1->playFrom("cross_out"); }
    void cross_btn2_out() { cross_btn2->playFrom("cross_out"); }
    void cross_btn3_out() { cross_btn3->playFrom("cross_out"); }
    void cross_btn4_out() { cross_btn4->playFrom("cross_out"); }
    void cross_btn5_out() { cross_btn5->playFrom("cross_out"); }
    void cross_btn1_click() { stopThenSilence("Slide_0"); }
    void cross_btn2_click() { stopThenSilence("Slide_0"); }
    void cross_btn3_click() { stopThenSilence("Slide_0"); }
    void cross_btn4_click() { stopThenSilence("Slide_0"); }
    void cross_btn5_click() { stopThenSilence("Slide_0"); }

    void nxt_btn_over() { nxt_btn->playFrom("nxtOver"); }
    void nxt_btn_out() { nxt_btn->playFrom("nxtOut"); }
    void nxt_btn_click() { playThenSilence("Play_1"); }

private:
    void zoomScreen(int index);
    // The move comes first, so the sound stop also ends what the target frame started.
    void playThenSilence(const char* label);
    void stopThenSilence(const char* label);

    Sound& sound_;
    ChildRef image_1{this, "image_1"};
    ChildRef image_2{this, "image_2"};
    ChildRef image_3{this, "image_3"};
    ChildRef image_4{this, "image_4"};
    ChildRef image_5{this, "image_5"};
    ChildRef cross_btn1{this, "cross_btn1"};
    ChildRef cross_btn2{this, "cross_btn2"};
    ChildRef cross_btn3{this, "cross_btn3"};
    ChildRef cross_btn4{this, "cross_btn4"};
    ChildRef cross_btn5{this, "cross_btn5"};
    ChildRef nxt_btn{this, "nxt_btn"};
    const std::array<const ChildRef*, kPictures> images_{&image_1, &image_2, &image_3, &image_4, &image_5};
    const std::array<const ChildRef*, kPictures> crosses_{&cross_btn1, &cross_btn2, &cross_btn3, &cross_btn4,
                                                          &cross_btn5};
};

} // namespace koravi
