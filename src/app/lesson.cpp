// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the program's own document and puts the shell at the root.
#include "app/lesson.h"

#include "app/lesson_classes.h"
#include "shell/lesson_shell.h"
#include "platform/module_loader.h"
#include "platform/runtime.h"

namespace koravi {

bool startLesson(Runtime& runtime, const std::filesystem::path& root, std::string* error)
{
    registerLessonClasses(runtime.logicClasses());
    Modules& modules = runtime.service<Modules>();
    modules.setRoot(root);
    // The intro is read while the shell is: the shell asks for it as soon as it starts.
    modules.preload(LessonShell::modulePath(LessonShell::positions()[0].stem));
    std::string why;
    auto path = root / kLessonDocument;
    auto document = readDocument(path, &why, {}, modules.catalogue(), modules.language());
    if (!document) {
        if (error)
            *error = "its document '" + path.string() + "' " +
                     (std::filesystem::exists(path) ? "is damaged: " + why : std::string("is missing"));
        return false;
    }
    Clip& shell = runtime.setRoot(document->library, document->root);
    if (!shell.logic()) {
        if (error)
            *error = "its document '" + path.string() + "' does not hold the lesson's shell";
        return false;
    }
    return true;
}

} // namespace koravi
