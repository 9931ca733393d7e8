// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of a paged text panel and its two buttons.
#include "widgets/paged_text_panel.h"

#include "platform/runtime.h"
#include "platform/symbol.h"
#include "widgets/hover_button.h"

#include <array>
#include <optional>

namespace koravi {

namespace {
// Shows a text as up to seven labelled stretches of one timeline and lets two arrows jump between
// them. The constructor offers the button handlers by name, counts the page labels and puts an
// action on each page's first frame. Those actions keep my_frame and the arrows in step with the
// page on show, and arrowClick() works out the label to jump to from my_frame. The page count is
// fixed once construction ends and bounds each jump.
struct Instance {
    const char* symbol;
    bool next[PagedTextPanel::kPages];
};
// Flag i belongs to page i + 1. Text_movcopy3_70 has its first false at index 2, so turning
// forward from page 1 ends on page 3.
const std::array<Instance, 4> kInstances = {{
    {"Text_movcopy2_45", {true, true, true, true, false, true, false}},
    {"Text_movcopy3_70", {true, true, false, true, false, true, false}},
    {"Text_movcopy2_69", {true, false, false, true, false, true, false}},
    {"Text_movcopy2_29", {true, false, true, true, false, true, false}},
}};

std::string pageLabel(int index) { return std::string("s").append(std::to_string(index + 1)); }
} // namespace

const bool* PagedTextPanel::nextShown(const std::string& symbol)
{
    for (const Instance& i : kInstances)
        if (symbol == i.symbol)
            return i.next;
    return nullptr;
}

PagedTextPanel::PagedTextPanel(Clip& clip) : Logic(clip), nextShown_(nextShown(clip.symbolName()))
{
    for (const char* name : {"nxt_btn_over", "pre_btn_over"})
        offerHandler(name, &PagedTextPanel::arrowOver);
    for (const char* name : {"nxt_btn_out", "pre_btn_out"})
        offerHandler(name, &PagedTextPanel::arrowOut);
    for (const char* name : {"next_click", "pre_btn_click"})
        offerHandler(name, &PagedTextPanel::arrowClick);
    if (!nextShown_)
        runtime().report("paged-panel:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' is not one of the paged text panels; it stays on page 1");
    // The pages are where the artwork labels them; a missing label ends the panel there.
    std::array<int, kPages> first{};
    // Counts an unbroken run from s1: with s1, s2 and s4 labelled, pages_ ends at 2 and s4 is not
    // looked up.
    for (; pages_ < kPages; ++pages_) {
        auto frame = clip.symbol() ? clip.symbol()->timeline.frameOf(pageLabel(pages_)) : std::nullopt;
        if (!frame)
            break;
        first[size_t(pages_)] = *frame;
    }
    if (pages_ < kPages)
        runtime().report("paged-panel-label:" + clip.symbolName(),
                         "'" + clip.symbolName() + "' has no frame labelled '" + pageLabel(pages_) + "'; it shows " +
                             (pages_ ? "pages 1 to " + std::to_string(pages_) : std::string("no page")));
    for (int i = 0; i < pages_; ++i) {
        if (i == 0)
            clip.setFrameAction(first[0], [this] { page1(); });
        else
            clip.setFrameAction(first[size_t(i)], [this, i] { pageStart(i); });
        // With s2 at frame 10 and s3 at frame 25, page 2 plays from 10 and stops at 24. Page 1
        // gets no such action, as page1() stops on its first frame.
        int last = i + 1 < pages_ ? first[size_t(i) + 1] - 1 : clip.totalFrames();
        if (i > 0 && last >= first[size_t(i)])
            clip.setFrameAction(last, [this] { this->clip().stop(); });
    }
    publish("my_frame", my_frame);
}

void PagedTextPanel::page1()
{
    wireHoverButton(*nxt_btn, *this, "nxt_btn_over", "nxt_btn_out", "next_click");
    wireHoverButton(*pre_btn, *this, "pre_btn");
    clip().stop();
    pre_btn->setVisible(false);
    nxt_btn->setVisible(pages_ > 1);
    my_frame = 0;
}

void PagedTextPanel::pageStart(int index)
{
    my_frame = index;
    pre_btn->setVisible(true);
    // The last test hides the arrow on the last page found, whatever the table says, so it cannot
    // lead to a label that is missing.
    nxt_btn->setVisible(nextShown_ && nextShown_[index] && index + 1 < pages_);
}

void PagedTextPanel::arrowClick(const PointerEvent& event)
{
    // A control other than the next button counts as the previous one. my_frame is left alone
    // here: the action on the target page's first frame sets it.
    if (event.current == nxt_btn.get()) {
        if (my_frame >= 0 && my_frame + 1 < pages_)
            clip().playFrom(pageLabel(my_frame + 1));
    } else if (my_frame >= 1 && my_frame < pages_) {
        clip().playFrom(pageLabel(my_frame - 1));
    }
}

} // namespace koravi
