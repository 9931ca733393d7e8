// Reads the program's own document and puts the shell at the root.
#include "app/lesson.h"

#include "app/lesson_classes.h"
#include "platform/module_format.h"
#include "platform/module_loader.h"
#include "platform/runtime.h"

namespace koravi {

bool startLesson(Runtime& runtime, const std::filesystem::path& root, std::string* error)
{
    registerLessonClasses(runtime.logicClasses());
    runtime.service<Modules>().setRoot(root);
    std::string why;
    auto document = readDocument(root / kLessonDocument, &why);
    if (!document) {
        if (error)
            *error = why;
        return false;
    }
    Clip& shell = runtime.setRoot(document->library, document->root);
    if (!shell.logic()) {
        if (error)
            *error = "the document '" + (root / kLessonDocument).string() + "' does not hold the lesson's shell";
        return false;
    }
    return true;
}

} // namespace koravi
