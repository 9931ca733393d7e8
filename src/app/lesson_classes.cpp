// Every logic class a symbol of the lesson can name.
#include "app/lesson_classes.h"

#include "platform/logic.h"
#include "shell/lesson_shell.h"
#include "widgets/info_panel.h"
#include "widgets/paged_text_panel.h"

namespace koravi {

void registerLessonClasses(LogicRegistry& registry)
{
    registry.add<LessonShell>("LessonShell");
    registry.add<InfoPanel>("InfoPanel");
    registry.add<PagedTextPanel>("PagedTextPanel");
}

} // namespace koravi
