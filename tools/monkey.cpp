// SPDX-License-Identifier: GPL-3.0-or-later
// koravi-monkey: a child's thousand taps, seeded. Starts the lesson headless and throws
// random presses, moves, releases, taps, touch points and clicks at it, at random places and
// on every object it finds, in bursts: many taps in one frame, navigation while modules
// load, presses held while the pointer wanders. After each burst it checks what must always
// hold, and stops at the first breach with the seed and the burst that broke it.
//
//   koravi-monkey [--events N] [--seed S] [--root DIR] [--quiet]
#include "app/lesson.h"
#include "platform/internal/host.h"
#include "platform/clip.h"
#include "platform/logic.h"
#include "platform/module_loader.h"
#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/symbol.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace koravi;
using Kind = InputEvent::Kind;

uint64_t residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

class Monkey {
public:
    Monkey(Runtime& runtime, uint64_t seed) : runtime_(runtime), random_(seed) {}

    /// Runs bursts until `events` events have gone in; the breach, or empty.
    std::string run(uint64_t events, bool quiet)
    {
        uint64_t nextNote = 100000;
        while (events_ < events) {
            ++bursts_;
            burst();
            passTime();
            if (std::string breach = check(); !breach.empty())
                return "burst " + std::to_string(bursts_) + " (" + what_ + "): " + breach;
            if (!quiet && events_ >= nextNote) {
                std::cout << "events " << events_ << ", bursts " << bursts_ << ", resident " << residentKiB()
                          << " KiB" << std::endl;
                nextNote += 100000;
            }
        }
        return {};
    }

    uint64_t events() const { return events_; }
    uint64_t bursts() const { return bursts_; }
    const std::set<std::string>& modulesSeen() const { return stems_; }
    uint64_t padsOpened() const { return padsOpened_; }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void send(Kind kind, Point at, int touch = 0)
    {
        host(runtime_).handleInput({kind, at, touch});
        ++events_;
    }

    /// Everything on the screen that shows, as a place to aim at.
    std::vector<const Clip*> targets() const
    {
        std::vector<const Clip*> out;
        std::vector<const Clip*> stack{&runtime_.root()};
        while (!stack.empty()) {
            const Clip* c = stack.back();
            stack.pop_back();
            if (!c->visible())
                continue;
            if (c != &runtime_.root())
                out.push_back(c);
            for (auto& child : c->children())
                stack.push_back(child.get());
        }
        return out;
    }

    /// The controls that move the lesson on or back, by the names the shell and stations use;
    /// `forward`: only those that lead on, deeper into a slide where its stations lead to
    /// the writing pad, else on to the next slide.
    std::vector<const Clip*> controls(bool forward) const
    {
        std::vector<const Clip*> out, next;
        for (const Clip* c : targets()) {
            const std::string& n = c->name();
            // A control that shows the hand is one that answers now.
            bool ahead = (n == "nxt_btn" || n == "nijelikhi") && c->handCursor() &&
                         c->path().find("/module/") != std::string::npos;
            if (ahead || (!forward && (c->handCursor() || n.ends_with("Btn") || n.ends_with("btn"))))
                out.push_back(c);
            if (n == "nxt_Btn" || n == "intronxt_Btn")
                next.push_back(c);
        }
        return forward && out.empty() ? next : out;
    }

    Point somewhere()
    {
        // Now and then past the stage's edges, where a real pointer can be too.
        if (chance(0.05))
            return {real(-200, 2120), real(-200, 1280)};
        return {real(0, Runtime::kStageWidth), real(0, Runtime::kStageHeight)};
    }

    Point on(const std::vector<const Clip*>& clips)
    {
        if (clips.empty())
            return somewhere();
        const Clip* c = clips[size_t(uniform(0, int(clips.size()) - 1))];
        Rect b = c->bounds();
        if (b.empty() || !std::isfinite(b.x) || !std::isfinite(b.y))
            return somewhere();
        if (chance(0.5))
            return b.centre();
        return {real(b.x, b.right()), real(b.y, b.bottom())};
    }

    Point anywhere() { return chance(0.6) ? on(targets()) : somewhere(); }

    void tap(Point at, int touch = 0)
    {
        send(Kind::PointerMove, at);
        send(Kind::TouchDown, at, touch);
        send(Kind::PointerDown, at);
        send(Kind::TouchUp, at, touch);
        send(Kind::PointerUp, at);
    }

    void click(Point at)
    {
        send(Kind::PointerMove, at);
        send(Kind::PointerDown, at);
        send(Kind::PointerUp, at);
    }

    void burst()
    {
        switch (uniform(0, 9)) {
        case 0:
        case 1: { // anything at all, in any order
            what_ = "random events";
            int n = uniform(1, 40);
            for (int i = 0; i < n; ++i)
                send(Kind(uniform(0, 4)), anywhere(), uniform(0, 3));
            break;
        }
        case 2: { // a storm of taps within one frame, on one place or many
            what_ = "tap storm";
            int n = uniform(10, 120);
            Point at = anywhere();
            for (int i = 0; i < n; ++i)
                tap(chance(0.7) ? at : anywhere(), uniform(0, 1));
            break;
        }
        case 3: { // a press held while the pointer wanders, let go somewhere else
            what_ = "held press";
            Point at = anywhere();
            send(Kind::PointerMove, at);
            send(Kind::PointerDown, at);
            int n = uniform(1, 30);
            for (int i = 0; i < n; ++i) {
                at = chance(0.5) ? Point{at.x + real(-80, 80), at.y + real(-80, 80)} : anywhere();
                send(Kind::PointerMove, at);
                if (chance(0.1))
                    passTime();
            }
            send(Kind::PointerUp, chance(0.5) ? at : anywhere());
            break;
        }
        case 4:
        case 5: { // the controls that move the lesson on, pressed while modules still load
            what_ = "navigation";
            bool forward = chance(0.4);
            int n = uniform(1, 6);
            for (int i = 0; i < n; ++i) {
                Point at = on(controls(forward));
                chance(0.5) ? tap(at) : click(at);
                if (forward && chance(0.7))
                    runtime_.service<Modules>().wait(std::chrono::seconds(5));
                if (chance(0.3))
                    host(runtime_).advanceFrames(uniform(0, 2));
            }
            break;
        }
        case 6: { // several fingers at once
            what_ = "touch points";
            int fingers = uniform(2, 5);
            std::vector<Point> at;
            for (int f = 0; f < fingers; ++f) {
                at.push_back(anywhere());
                send(Kind::TouchDown, at.back(), f + 1);
                if (f == 0)
                    send(Kind::PointerDown, at.back());
            }
            for (int f = fingers - 1; f >= 0; --f) {
                send(Kind::TouchUp, chance(0.8) ? at[size_t(f)] : anywhere(), f + 1);
                if (f == 0)
                    send(Kind::PointerUp, at[0]);
            }
            break;
        }
        case 7: { // a child who knows the way, on through a slide's stations to its writing pad
            what_ = "walk deeper";
            // Every finger and button lifted first: a press left down by an earlier burst
            // would swallow the clicks.
            Point here = runtime_.pointer();
            for (int touch = 0; touch <= 5; ++touch)
                send(Kind::TouchUp, here, touch);
            send(Kind::PointerUp, here);
            int n = uniform(3, 8);
            for (int i = 0; i < n; ++i) {
                std::vector<const Clip*> ahead = controls(true);
                if (ahead.empty())
                    break;
                click(ahead[size_t(uniform(0, int(ahead.size()) - 1))]->bounds().centre());
                runtime_.service<Modules>().wait(std::chrono::seconds(5));
                host(runtime_).advanceFrames(uniform(1, 4));
            }
            break;
        }
        default: { // taps and clicks where a child would aim
            what_ = "taps on things";
            int n = uniform(1, 12);
            for (int i = 0; i < n; ++i)
                chance(0.5) ? tap(on(targets())) : click(on(targets()));
            break;
        }
        }
        host(runtime_).collect();
    }

    void passTime()
    {
        Modules& modules = runtime_.service<Modules>();
        switch (uniform(0, 5)) {
        case 0: // none: the next burst lands in the same frame
            break;
        case 1:
            host(runtime_).advanceFrames(uniform(1, 3));
            break;
        case 2:
            host(runtime_).advanceFrames(uniform(4, 48));
            break;
        case 3: // whatever has arrived shows, the rest goes on loading
            modules.deliver();
            host(runtime_).advanceFrames(1);
            break;
        default: // loads finish, so the lesson gets somewhere
            modules.wait(std::chrono::seconds(5));
            host(runtime_).advanceFrames(uniform(1, 12));
            break;
        }
        host(runtime_).collect();
    }

    /// What must hold after every burst; empty when it does.
    std::string check()
    {
        Modules& modules = runtime_.service<Modules>();
        std::string slide, pad;
        int slides = 0, pads = 0;
        std::set<std::string> shown;
        for (const Modules::Status& s : modules.status()) {
            stems_.insert(s.stem);
            if (s.state == Modules::State::Shown)
                shown.insert(s.stem);
            if (s.stem.rfind("Koravi_S", 0) == 0) {
                ++slides;
                slide = s.slot + "/module/";
            } else if (s.stem == "writing - Copy") {
                ++pads;
                pad = s.slot;
            }
        }
        if (slides > 1)
            return std::to_string(slides) + " slide modules at once";
        if (pads > 1)
            return std::to_string(pads) + " writing pads at once";
        if (pads == 1 && (slides == 0 || pad.rfind(slide, 0) != 0))
            return "a writing pad in " + pad + ", outside the slide shown";
        if (pads == 1 && !padOpen_)
            ++padsOpened_;
        padOpen_ = pads == 1;

        int padClips = 0;
        std::vector<const Clip*> stack{&runtime_.root()};
        while (!stack.empty()) {
            const Clip* c = stack.back();
            stack.pop_back();
            if (c->symbol() && c->symbol()->logicClass == "WritingPad")
                ++padClips;
            for (auto& child : c->children())
                stack.push_back(child.get());
        }
        if (padClips > 1)
            return std::to_string(padClips) + " writing pads in the tree";

        const std::string document = runtime_.root().library() ? runtime_.root().library()->name : "";
        for (const PlayingSound& p : runtime_.service<Sound>().playing())
            if (p.owner != document && !shown.count(p.owner))
                return "the sound '" + p.sound + "' plays for '" + p.owner + "', which is gone";

        std::istringstream said(errors_.str());
        for (std::string line; std::getline(said, line);)
            if (!missingModule(line))
                return "an error line: " + line;
        return {};
    }

    /// A slide whose module is not made yet is a gap in the lesson, not a fault the monkey finds.
    static bool missingModule(const std::string& line)
    {
        const std::string start = "koravi-numbers: cannot load the module '", end = "': no such file";
        if (line.rfind(start, 0) != 0 || !line.ends_with(end))
            return false;
        std::string file = line.substr(start.size(), line.size() - start.size() - end.size());
        return !std::filesystem::exists(file);
    }

public:
    std::ostringstream errors_; ///< what the lesson says on stderr while the monkey plays

private:
    Runtime& runtime_;
    std::mt19937_64 random_;
    uint64_t events_ = 0;
    uint64_t bursts_ = 0;
    std::string what_;
    std::set<std::string> stems_;
    bool padOpen_ = false;
    uint64_t padsOpened_ = 0;
};

int usage()
{
    std::cerr << "usage: koravi-monkey [--events N] [--seed S] [--root DIR] [--quiet]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t events = 50000, seed = 1;
    std::filesystem::path root = KORAVI_APP_ROOT;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--quiet") {
            quiet = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        char* end = nullptr;
        if (a == "--events")
            events = std::strtoull(value.c_str(), &end, 10);
        else if (a == "--seed")
            seed = std::strtoull(value.c_str(), &end, 10);
        else if (a == "--root")
            root = value;
        else
            return usage();
        if (end && *end)
            return usage();
    }

    // Pictures the pad saves go to a folder of the monkey's own, removed at the end.
    std::string pictures = (std::filesystem::temp_directory_path() / "koravi-monkey-XXXXXX").string();
    if (!mkdtemp(pictures.data())) {
        std::cerr << "koravi-monkey: cannot make a folder for the pictures\n";
        return 1;
    }
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);

    int status = 0;
    {
        Runtime runtime;
        runtime.service<Sound>();
        std::string error;
        if (!startLesson(runtime, root, &error)) {
            std::cerr << "koravi-monkey: cannot start the lesson: " << error << "\n";
            return 1;
        }
        Monkey monkey(runtime, seed);
        std::streambuf* stderrBuffer = std::cerr.rdbuf(monkey.errors_.rdbuf());
        uint64_t before = residentKiB();
        auto started = std::chrono::steady_clock::now();
        std::string breach = monkey.run(events, quiet);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cerr.rdbuf(stderrBuffer);
        std::cout << "seed " << seed << ": " << monkey.events() << " events in " << monkey.bursts() << " bursts, "
                  << monkey.modulesSeen().size() << " modules seen, the writing pad opened " << monkey.padsOpened()
                  << " times, " << seconds << " s; resident " << before << " KiB at start, "
                  << residentKiB() << " KiB at end" << std::endl;
        if (!quiet) {
            std::cout << "modules seen:";
            for (const std::string& stem : monkey.modulesSeen())
                std::cout << " '" << stem << "'";
            std::cout << std::endl;
        }
        if (!breach.empty()) {
            std::cout << "koravi-monkey: seed " << seed << ", " << breach << std::endl;
            status = 1;
        }
    }
    std::filesystem::remove_all(pictures);
    return status;
}
