// SPDX-License-Identifier: GPL-3.0-or-later
// koravi-numbers: the lesson in its window, or, with --headless --script, driven by a
// script on virtual time with no window at all.
#include "app/language.h"
#include "app/lesson.h"
#include "app/options.h"
#include "shell/lesson_setup.h"
#include "shell/progress.h"
#include "platform/internal/host.h"
#include "platform/internal/app_root.h"
#include "platform/internal/graphics.h"
#include "platform/internal/headless_driver.h"
#include "platform/internal/module_format.h"
#include "platform/catalogue.h"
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
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHelp =
    "Koravi Numbers: a first-numbers lesson for children of about three to six.\n"
    "\n"
    "usage: koravi-numbers [OPTION]...    opens the lesson full screen\n"
    "  -w, --windowed       in a window instead    -f, --fullscreen  full screen\n"
    "  -m, --mute           start with the sound off (the speaker shows it)\n"
    "      --kiosk          classroom: always full screen, no exit button; only\n"
    "                       Ctrl+Shift+Q quits\n"
    "      --lang LANG      the lesson's language: en (English), it (Italian)\n"
    "      --reset-progress forget the finished numbers (the stars), then open\n"
    "      --headless --script FILE   run the commands in FILE (- reads standard\n"
    "                       input) with no window, on virtual time\n"
    "  -h, --help           show this help         -v, --version     the version\n"
    "\n"
    "Keys: Ctrl+Shift+Q quits, Ctrl+Shift+M turns the sound off or on; Escape\n"
    "leaves full screen and F11 goes in or out of it (neither in --kiosk).\n"
    "Settings, each over the one before: /etc/koravi-numbers/settings.conf,\n"
    "~/.config/koravi-numbers/settings.conf (in $XDG_CONFIG_HOME), the options;\n"
    "a [koravi-numbers] group with fullscreen, mute, kiosk (true or false), lang.\n"
    "Stars on the menu's flags mark finished numbers, kept in\n"
    "~/.local/state/koravi-numbers/progress.json (in $XDG_STATE_HOME).\n"
    "Saved pictures go to \"Koravi Numbers\" in your pictures folder.\n"
    "More in the manual page: man 6 koravi-numbers\n";

/// How long the first picture may wait for the intro, when reading it takes longer than the
/// window takes to open; after that the shell shows and the intro follows when it comes.
constexpr std::chrono::milliseconds kFirstScreenWait{60};

/// One line that points at --help, with the status that says the command line was wrong.
int wrongUsage(std::string_view why)
{
    std::cerr << "koravi-numbers: " << why << " (try koravi-numbers --help)\n";
    return 2;
}

/// The language the lesson speaks and its translations (none for English).
struct Speech {
    std::string language = "en";
    std::shared_ptr<const koravi::Catalogue> catalogue;
};

/// The language chosen as the options and the environment say, with its catalogue read; a
/// language that is not there, or a damaged catalogue, is one line in `notes` and English.
Speech chooseSpeech(const koravi::Options& options, const std::optional<std::filesystem::path>& root,
                    std::vector<std::string>& notes)
{
    auto choice = koravi::chooseLanguage(
        options.lang, options.langFrom, [](const char* name) { return std::getenv(name); },
        [&](const std::string& name) { return root ? koravi::catalogueFile(*root, name) : std::filesystem::path(); });
    if (!choice.note.empty())
        notes.push_back(choice.note);
    Speech speech;
    if (choice.catalogue.empty())
        return speech;
    std::string why;
    auto catalogue = koravi::Catalogue::read(choice.catalogue, &why);
    if (!catalogue) {
        notes.push_back("the catalogue '" + choice.catalogue.string() + "' is damaged (" + why +
                        "), so the lesson speaks English");
        return speech;
    }
    speech.language = choice.language;
    speech.catalogue = std::make_shared<const koravi::Catalogue>(std::move(*catalogue));
    return speech;
}

/// The lesson at the root of `runtime`, set up as `options` say; false after saying why it
/// cannot start.
bool start(koravi::Runtime& runtime, const koravi::Options& options, const Speech& speech)
{
    auto& setup = runtime.service<koravi::LessonSetup>();
    setup.fullscreen = options.fullscreen;
    setup.muted = options.muted;
    setup.kiosk = options.kiosk;
    runtime.service<koravi::Modules>().setLanguage(speech.language);
    runtime.service<koravi::Modules>().setCatalogue(speech.catalogue);
    auto& progress = runtime.service<koravi::Progress>();
    progress.useFile(koravi::Progress::userFile());
    if (options.resetProgress)
        progress.reset();
    std::string error;
    auto root = koravi::applicationRoot(&error);
    if (root && koravi::startLesson(runtime, *root, &error)) {
        if (const auto& font = koravi::lessonFont(); !font.problem.empty())
            runtime.report("fonts", font.problem);
        return true;
    }
    std::cerr << "koravi-numbers: cannot start the lesson: " << error << "\n";
    return false;
}

int runHeadless(const koravi::Options& options, const Speech& speech)
{
    const std::string& script = options.script;
    // A file is read as it runs, a line at a time, so a huge one costs no memory; its first
    // byte is read before anything runs, since a folder opens fine and fails only on reading.
    std::ifstream file;
    if (script != "-") {
        file.open(script, std::ios::binary);
        if (file.is_open())
            file.peek();
        if (!file.is_open() || file.bad()) {
            std::cerr << "koravi-numbers: cannot read the script '" << script << "'\n";
            return 1;
        }
    }
    koravi::Runtime runtime;
    // The mixer is there before the scene, so sounds on its first frames play; headless, it stays silent.
    koravi::Sound& sound = runtime.service<koravi::Sound>();
    if (!start(runtime, options, speech))
        return 1;
    koravi::HeadlessDriver driver(runtime, std::cout);
    koravi::addSoundsCommand(driver, sound);
    koravi::addModuleCommands(driver, runtime.service<koravi::Modules>());
    return driver.run(script == "-" ? std::cin : file);
}

int runWindow(const koravi::Options& options, const Speech& speech)
{
    koravi::SdlApp::prepareProcess();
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
        started = start(runtime, options, speech);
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
    std::vector<std::string> notes;
    std::string usage;
    auto options = koravi::readOptions(args, koravi::settingsFiles(), notes, &usage);
    if (!options)
        return wrongUsage(usage);
    const Speech speech = chooseSpeech(*options, koravi::applicationRoot(), notes);
    switch (options->action) {
    case koravi::Options::Action::Help:
        std::cout << (speech.catalogue ? speech.catalogue->translate("koravi-numbers|--help", kHelp) : kHelp);
        return 0;
    case koravi::Options::Action::Version:
        std::cout << "koravi-numbers " << KORAVI_VERSION << "\n";
        return 0;
    default:
        break;
    }
    for (const std::string& note : notes)
        std::cerr << "koravi-numbers: " << note << "\n";
    if (options->action == koravi::Options::Action::Headless)
        return leave(runHeadless(*options, speech));
    return leave(runWindow(*options, speech));
}
