// SPDX-License-Identifier: GPL-3.0-or-later
// The symbols of the shipped number lessons, read through the program's own module loader, so
// that the handwriting tools measure what ships.
#pragma once

#include "app/lesson_classes.h"
#include "platform/internal/host.h"
#include "platform/module_loader.h"
#include "platform/runtime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace koravi::shipped {

/// The slides of the ten number lessons, one to ten in order.
inline constexpr int kLessonSlides[] = {7, 8, 9, 10, 11, 21, 22, 23, 24, 25};

/// A symbol with the library that keeps it alive.
struct LessonSymbol {
    std::shared_ptr<const Library> library;
    const Symbol* symbol = nullptr;
};

/// Symbol `name` of the lesson on `slide` under `root` (the folder that holds modules/); the
/// tool ends with one line when the module does not load or has no such symbol.
inline LessonSymbol lessonSymbol(const std::string& root, int slide, const std::string& name)
{
    Runtime runtime;
    registerLessonClasses(runtime.logicClasses());
    Clip& slot = runtime.root().addChild(host(runtime).makeClip("slot"));
    Modules& modules = runtime.service<Modules>();
    modules.setRoot(root);
    LoadHandle handle = modules.load("modules/Koravi_S" + std::to_string(slide), slot);
    modules.wait(std::chrono::seconds(5));
    Clip* module = modules.module(handle);
    LessonSymbol found;
    if (module)
        found.library = module->library();
    found.symbol = found.library ? found.library->find(name) : nullptr;
    if (!found.symbol) {
        std::fprintf(stderr, "slide %d: no module with a symbol '%s' under %s\n", slide, name.c_str(), root.c_str());
        std::exit(1);
    }
    return found;
}

} // namespace koravi::shipped
