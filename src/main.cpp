// koravi-numbers: the lesson in its window, or, with --headless --script, driven by a
// script on virtual time with no window at all.
#include "app/lesson.h"
#include "platform/internal/host.h"
#include "platform/internal/app_root.h"
#include "platform/internal/graphics.h"
#include "platform/internal/headless_driver.h"
#include "platform/internal/module_format.h"
#include "platform/module_loader.h"
#include "platform/runtime.h"
#include "platform/internal/sdl_app.h"
#include "platform/sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHelp =
    "Koravi Numbers: a first-numbers lesson for children of about three to six.\n"
    "\n"
    "usage: koravi-numbers                          open the lesson, full screen\n"
    "       koravi-numbers --headless --script FILE run the commands in FILE (- reads\n"
    "                                               them from standard input) with no\n"
    "                                               window, on virtual time\n"
    "       koravi-numbers --help                   show this help\n"
    "       koravi-numbers --version                show the version\n"
    "\n"
    "In the lesson, Escape leaves full screen and F11 goes in or out of it; the exit\n"
    "button or closing the window quits. Pictures saved on the writing pad go to the\n"
    "folder \"Koravi Numbers\" in your pictures folder (XDG_PICTURES_DIR, else\n"
    "~/Pictures). More in the manual page: man 6 koravi-numbers\n";

/// How long the first picture may wait for the intro, when reading it takes longer than the
/// window takes to open; after that the shell shows and the intro follows when it comes.
constexpr std::chrono::milliseconds kFirstScreenWait{60};

/// One line that points at --help, with the status that says the command line was wrong.
int wrongUsage(std::string_view why)
{
    std::cerr << "koravi-numbers: " << why << " (try koravi-numbers --help)\n";
    return 2;
}

/// The lesson at the root of `runtime`; false after saying why it cannot start.
bool start(koravi::Runtime& runtime)
{
    std::string error;
    auto root = koravi::applicationRoot(&error);
    if (root && koravi::startLesson(runtime, *root, &error))
        return true;
    std::cerr << "koravi-numbers: cannot start the lesson: " << error << "\n";
    return false;
}

int runHeadless(const std::string& script)
{
    // A file is read whole before anything runs: a folder or a failing disk opens fine
    // and fails only on reading.
    std::istringstream file;
    if (script != "-") {
        std::ifstream in(script, std::ios::binary);
        std::string text;
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            text.append(buffer, size_t(in.gcount()));
        if (!in.is_open() || in.bad()) {
            std::cerr << "koravi-numbers: cannot read the script '" << script << "'\n";
            return 1;
        }
        file.str(std::move(text));
    }
    koravi::Runtime runtime;
    // The mixer is there before the scene, so sounds on its first frames play; headless, it stays silent.
    koravi::Sound& sound = runtime.service<koravi::Sound>();
    if (!start(runtime))
        return 1;
    koravi::HeadlessDriver driver(runtime, std::cout);
    koravi::addSoundsCommand(driver, sound);
    koravi::addModuleCommands(driver, runtime.service<koravi::Modules>());
    return driver.run(script == "-" ? std::cin : file);
}

int runWindow()
{
    // Start-up waits on nothing it need not: fonts get ready on a thread, the intro is read
    // ahead, and the lesson is built, with the intro in it, while the window opens.
    std::thread fonts = koravi::warmFonts();
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } joinFonts{fonts};
    koravi::Runtime runtime; // outlives the window, which it points to until the end
    koravi::Sound& sound = runtime.service<koravi::Sound>();
    bool started = false;
    auto build = [&] {
        started = start(runtime);
        if (!started)
            return;
        // The shell's artwork is rasterised while the intro is still on its way.
        koravi::Clip& shell = runtime.root();
        koravi::prepareFirstFrame(*shell.library(), shell.symbolName());
        runtime.service<koravi::Modules>().wait(kFirstScreenWait);
    };
    std::string error;
    auto app = koravi::SdlApp::open("Koravi Numbers", &error, &runtime, build);
    if (!app) {
        std::cerr << "koravi-numbers: cannot open the window: " << error << "\n";
        return 1;
    }
    if (!started)
        return 1;
    host(runtime).setDisplay(app.get());
    // The audio device opens once the first picture is up (SDL sets up one part at a time,
    // and a sound card may take its time); what plays by then goes on from where it is.
    int status = app->run(runtime, [&] { sound.openOutput(); });
    host(runtime).setDisplay(nullptr);
    return status;
}

/// Ends with `status`. A module the loader let go of may still be being prepared: the
/// libraries it uses must not be torn down under it, so the exit handlers are skipped.
int leave(int status)
{
    if (koravi::Modules::preparing()) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return leave(runWindow());
    if (args.size() == 1 && args[0] == "--help") {
        std::cout << kHelp;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "koravi-numbers " << KORAVI_VERSION << "\n";
        return 0;
    }
    if (args.size() == 3 && args[0] == "--headless" && args[1] == "--script")
        return leave(runHeadless(std::string(args[2])));
    // Name an option the program does not know; else the known ones were used wrongly.
    constexpr std::string_view known[] = {"--headless", "--script", "--help", "--version"};
    for (std::string_view arg : args)
        if (arg.size() > 1 && arg.front() == '-' && std::ranges::find(known, arg) == std::end(known))
            return wrongUsage("unknown option '" + std::string(arg) + "'");
    return wrongUsage("this command line is not one the program understands");
}
