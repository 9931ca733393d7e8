// SPDX-License-Identifier: GPL-3.0-or-later
// The picture gallery that opens each section: five thumbnails that each grow into a zoom
// screen with a close button, and a next button that plays the section's parade.
#pragma once

#include "platform/logic.h"

#include <array>
#include <string>

namespace koravi {

class Sound;

/// The gallery's frame actions are placed by its symbol, so each slide keeps its frames in
/// its own content: "thumbnails" on the thumbnails screen ("Slide_0") and "zoom1" …
/// "zoom5" on the frame where each zoom screen rests. The gallery needs each of them once.
///
/// Its handlers are bound by name, after control and event: "image_1_over" …
/// "image_5_click", "cross_btn1_over" … "cross_btn5_click", "nxt_btn_over", "nxt_btn_out"
/// and "nxt_btn_click".
class PictureGallery : public Logic {
public:
    explicit PictureGallery(Clip& clip);

    static constexpr int kPictures = 5;

private:
    void thumbnails();
    void zoomScreen(int index);

    // One handler per role; the event's control says which thumbnail or button it was.
    void over(const PointerEvent& event);
    void out(const PointerEvent& event);
    void thumbnailClick(const PointerEvent& event);
    void closeClick(const PointerEvent& event);
    void nextClick(const PointerEvent& event);

    /// The labels `control` plays as the pointer comes onto it and leaves it: each
    /// thumbnail its own, the close buttons one pair between them. Empty for no control of
    /// the gallery's.
    std::pair<std::string, std::string> hoverLabels(const Clip* control) const;
    // The move comes first, so the sound stop also ends what the target frame started.
    void playThenSilence(const std::string& label);
    void stopThenSilence(const char* label);

    Sound& sound_;
    std::array<ChildRef, kPictures> images_ = numberedChildren<kPictures>(this, "image_");
    std::array<ChildRef, kPictures> crosses_ = numberedChildren<kPictures>(this, "cross_btn");
    ChildRef nxt_btn{this, "nxt_btn"};
};

} // namespace koravi
