// SPDX-License-Identifier: GPL-3.0-or-later
// The gallery's screens: wiring on the thumbnails screen and on each zoom screen, and the
// moves its buttons make.
#include "activities/picture_gallery.h"

#include "platform/runtime.h"
#include "platform/sound.h"
#include "widgets/hover_button.h"

#include <algorithm>

namespace koravi {

namespace {
using Handler = void (PictureGallery::*)();
struct Wiring {
    Handler click, over, out;
};
const std::array<Wiring, PictureGallery::kPictures> kImages = {{
    {&PictureGallery::image_1_click, &PictureGallery::image_1_over, &PictureGallery::image_1_out},
    {&PictureGallery::image_2_click, &PictureGallery::image_2_over, &PictureGallery::image_2_out},
    {&PictureGallery::image_3_click, &PictureGallery::image_3_over, &PictureGallery::image_3_out},
    {&PictureGallery::image_4_click, &PictureGallery::image_4_over, &PictureGallery::image_4_out},
    {&PictureGallery::image_5_click, &PictureGallery::image_5_over, &PictureGallery::image_5_out},
}};
const std::array<Wiring, PictureGallery::kPictures> kCrosses = {{
    {&PictureGallery::cross_btn1_click, &PictureGallery::cross_btn1_over, &PictureGallery::cross_btn1_out},
    {&PictureGallery::cross_btn2_click, &PictureGallery::cross_btn2_over, &PictureGallery::cross_btn2_out},
    {&PictureGallery::cross_btn3_click, &PictureGallery::cross_btn3_over, &PictureGallery::cross_btn3_out},
    {&PictureGallery::cross_btn4_click, &PictureGallery::cross_btn4_over, &PictureGallery::cross_btn4_out},
    {&PictureGallery::cross_btn5_click, &PictureGallery::cross_btn5_over, &PictureGallery::cross_btn5_out},
}};
const Wiring kNext = {&PictureGallery::nxt_btn_click, &PictureGallery::nxt_btn_over, &PictureGallery::nxt_btn_out};

void wire(PictureGallery* gallery, Clip& control, const Wiring& w)
{
    wireHoverButton(control, gallery, w.over, w.out, w.click);
}
} // namespace

PictureGallery::PictureGallery(Clip& clip) : Logic(clip), sound_(runtime().service<Sound>())
{
    offerAction(kActions[0], &PictureGallery::thumbnails);
    offerAction(kActions[1], &PictureGallery::zoom1);
    offerAction(kActions[2], &PictureGallery::zoom2);
    offerAction(kActions[3], &PictureGallery::zoom3);
    offerAction(kActions[4], &PictureGallery::zoom4);
    offerAction(kActions[5], &PictureGallery::zoom5);
    // Without one of its frames a screen would play on past its rest with nothing wired.
    const auto& placed = clip.symbol()->frameActions;
    for (const char* name : kActions) {
        auto count = std::count_if(placed.begin(), placed.end(), [name](const auto& p) { return p.second == name; });
        if (count != 1)
            runtime().report("gallery:" + clip.symbolName() + ":" + name,
                             "the gallery '" + clip.symbolName() + "' puts its action '" + name + "' on " +
                                 std::to_string(count) + " frames, not on one");
    }
}

void PictureGallery::thumbnails()
{
    for (int i = 0; i < kPictures; ++i)
        wire(this, **images_[size_t(i)], kImages[size_t(i)]);
    clip().stop();
    wire(this, *nxt_btn, kNext);
}

void PictureGallery::zoomScreen(int index)
{
    clip().stop();
    wire(this, **crosses_[size_t(index)], kCrosses[size_t(index)]);
}

void PictureGallery::playThenSilence(const char* label)
{
    clip().playFrom(label);
    sound_.stopAll();
}

void PictureGallery::stopThenSilence(const char* label)
{
    clip().stopAt(label);
    sound_.stopAll();
}

} // namespace koravi
