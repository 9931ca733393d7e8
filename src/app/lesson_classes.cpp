// SPDX-License-Identifier: GPL-3.0-or-later
// Every logic class a symbol of the lesson can name.
#include "app/lesson_classes.h"

#include "activities/drag_count_board.h"
#include "activities/line_match_board.h"
#include "activities/picture_gallery.h"
#include "activities/tap_count_board.h"
#include "lessons/ball_counter.h"
#include "lessons/pad_reader.h"
#include "lessons/replay_clip.h"
#include "lessons/station_navigator.h"
#include "lessons/tap_bounce.h"
#include "lessons/tap_box.h"
#include "lessons/trace_board.h"
#include "platform/logic.h"
#include "shell/clear_stars_button.h"
#include "shell/lesson_shell.h"
#include "widgets/info_panel.h"
#include "widgets/paged_text_panel.h"
#include "writing/writing_pad.h"

namespace koravi {

// Ties the class names that symbols carry as strings to the C++ classes that implement them. The
// string is what a symbol's logicClass has to match, so renaming a C++ class does not call for a
// new string here. startLesson runs this before it reads the document and sets the root clip.
void registerLessonClasses(LogicRegistry& registry)
{
    // startLesson depends on the root clip having logic: without it, it reports that the document
    // does not hold the lesson's shell and returns false.
    registry.add<LessonShell>("LessonShell");
    registry.add<ClearStarsButton>("ClearStarsButton");
    registry.add<InfoPanel>("InfoPanel");
    registry.add<PagedTextPanel>("PagedTextPanel");
    registry.add<StationNavigator>("StationNavigator");
    registry.add<BallCounter>("BallCounter");
    registry.add<ReplayClip>("ReplayClip");
    registry.add<SelfStoppingClip>("SelfStoppingClip");
    registry.add<TapBox>("TapBox");
    registry.add<TapBounce>("TapBounce");
    registry.add<TraceBoard>("TraceBoard");
    registry.add<DragCountBoard>("DragCountBoard");
    registry.add<WritingPad>("WritingPad");
    registry.add<PadReader>("PadReader");
    registry.add<TapCountBoard>("TapCountBoard");
    registry.add<LineMatchBoard>("LineMatchBoard");
    registry.add<PictureGallery>("PictureGallery");
}

} // namespace koravi
