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
/// The frame actions the gallery offers, thumbnails screen first.
constexpr std::array<const char*, PictureGallery::kPictures + 1> kActions = {"thumbnails", "zoom1", "zoom2",
                                                                             "zoom3",      "zoom4", "zoom5"};
} // namespace

// Only offers actions and handlers under names here; the buttons themselves are wired later, when
// thumbnails() or zoomScreen() runs on its frame.
PictureGallery::PictureGallery(Clip& clip) : Logic(clip), sound_(runtime().service<Sound>())
{
    offerAction(kActions[0], &PictureGallery::thumbnails);
    // Entry 0 of kActions is the thumbnails screen, so zoom names sit one further on: i = 0 offers
    // "zoom1" and wires crosses_[0].
    for (int i = 0; i < kPictures; ++i)
        offerAction(kActions[size_t(i) + 1], [this, i] { zoomScreen(i); });
    // The names are built from the same path() that is later passed to wireHoverButton, so the two
    // must change together.
    for (const auto* family : {&images_, &crosses_})
        for (const ChildRef& control : *family) {
            offerHandler(control.path() + "_over", &PictureGallery::over);
            offerHandler(control.path() + "_out", &PictureGallery::out);
        }
    for (const ChildRef& image : images_)
        offerHandler(image.path() + "_click", &PictureGallery::thumbnailClick);
    for (const ChildRef& cross : crosses_)
        offerHandler(cross.path() + "_click", &PictureGallery::closeClick);
    offerHandler("nxt_btn_over", &PictureGallery::over);
    offerHandler("nxt_btn_out", &PictureGallery::out);
    offerHandler("nxt_btn_click", &PictureGallery::nextClick);

    // Without one of its frames a screen would play on past its rest with nothing wired.
    const auto& placed = clip.symbol()->frameActions;
    // Zero and two or more placements are both reported; the gallery still goes on with whatever
    // it has.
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
    for (const ChildRef& image : images_)
        wireHoverButton(*image, *this, image.path());
    clip().stop();
    wireHoverButton(*nxt_btn, *this, nxt_btn.path());
}

// The index counts from 0, and only that screen's own close button is wired.
void PictureGallery::zoomScreen(int index)
{
    clip().stop();
    const ChildRef& cross = crosses_[size_t(index)];
    wireHoverButton(*cross, *this, cross.path());
}

// numberOf counts from 1 and gives 0 for no match, hence the n - 1: the third thumbnail gives n =
// 3, reads images_[2] and yields "image_3_over" and "image_3_out".
std::pair<std::string, std::string> PictureGallery::hoverLabels(const Clip* control) const
{
    if (int n = numberOf(images_, control))
        return {images_[size_t(n - 1)].path() + "_over", images_[size_t(n - 1)].path() + "_out"};
    if (numberOf(crosses_, control))
        return {"cross_in", "cross_out"};
    // Null is ruled out first, so a null control cannot compare equal to a null nxt_btn.
    if (control && control == nxt_btn.get())
        return {"nxtOver", "nxtOut"};
    return {};
}

// The control is dereferenced only once a label was found, so an event from any other clip does
// nothing.
void PictureGallery::over(const PointerEvent& event)
{
    if (auto label = hoverLabels(event.current).first; !label.empty())
        event.current->playFrom(label);
}

void PictureGallery::out(const PointerEvent& event)
{
    if (auto label = hoverLabels(event.current).second; !label.empty())
        event.current->playFrom(label);
}

// The thumbnail's number picks the label: the second one plays from "Slide_2" until "zoom2" stops
// the clip.
void PictureGallery::thumbnailClick(const PointerEvent& event)
{
    if (int n = numberOf(images_, event.current))
        playThenSilence("Slide_" + std::to_string(n));
}

// Every close button leads back to the one thumbnails screen, so the event is not needed; the clip
// stops there at once instead of playing on.
void PictureGallery::closeClick(const PointerEvent&) { stopThenSilence("Slide_0"); }

void PictureGallery::nextClick(const PointerEvent&) { playThenSilence("Play_1"); }

void PictureGallery::playThenSilence(const std::string& label)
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
