// SPDX-License-Identifier: GPL-3.0-or-later
// The headless driver: parses script lines, feeds scripted pointer and touch input through
// the runtime's own input path, moves virtual time on and answers queries as JSON lines.
#include "platform/internal/headless_driver.h"
#include "platform/internal/host.h"

#include "platform/catalogue.h"
#include "platform/logic.h"
#include "platform/module_loader.h"
#include "platform/sound.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

namespace koravi {

using Json = nlohmann::ordered_json;

namespace {

// A day of virtual time is more than any script needs, and far from the clock's limits.
constexpr double kMaxSeconds = 86400;

/// The next line of `in` without its newline, or false at the end. Only its first
/// kMaxLineBytes are kept: `tooLong` says the rest was read past, so a line of any length
/// costs no more memory than that.
bool readLine(std::istream& in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    std::istream::sentry ready(in, true);
    if (!ready)
        return false;
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    try {
        for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
            any = true;
            if (c == '\n')
                return true;
            if (line.size() < HeadlessDriver::kMaxLineBytes)
                line.push_back(char(c));
            else
                tooLong = true;
        }
    } catch (...) {
        in.setstate(std::ios::badbit); // a read error, as getline would have it
        return false;
    }
    in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
    return any;
}

// Trimming and splitting share one notion of a space, so a trimmed line that is not empty
// always has a first word (a form feed alone once left none).
constexpr const char* kSpaces = " \t\r\n\f\v";

std::string trimmed(const std::string& s)
{
    auto first = s.find_first_not_of(kSpaces);
    if (first == std::string::npos)
        return {};
    auto last = s.find_last_not_of(kSpaces);
    return s.substr(first, last - first + 1);
}

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t at = s.find_first_not_of(kSpaces); at != std::string::npos; at = s.find_first_not_of(kSpaces, at)) {
        size_t end = s.find_first_of(kSpaces, at);
        out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return out;
}

/// The whole of `s` as a finite number; nothing for "12px", "", "nan".
std::optional<double> parseNumber(std::string_view s)
{
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

/// Stage values come out of matrices and tweens with float noise in the last digits; six
/// decimals keep answers stable across compilers, and whole numbers print without ".0".
Json number(double v)
{
    if (!std::isfinite(v))
        return nullptr;
    if (std::abs(v) >= 1e15)
        return v;
    double r = std::round(v * 1e6) / 1e6;
    if (r == std::trunc(r))
        return int64_t(r);
    return r;
}

Json stateValue(const Logic::StateValue& value)
{
    return std::visit(
        [](auto* field) -> Json {
            using T = std::remove_cvref_t<decltype(*field)>;
            if constexpr (std::is_same_v<T, std::optional<double>>)
                return field->has_value() ? number(**field) : Json(nullptr);
            else if constexpr (std::is_same_v<T, double>)
                return number(*field);
            else
                return *field;
        },
        value);
}

} // namespace

Json answerNumber(double v) { return number(v); }

HeadlessDriver::HeadlessDriver(Runtime& runtime, std::ostream& out)
    : runtime_(runtime), out_(out), renderer_(int(Runtime::kStageWidth), int(Runtime::kStageHeight))
{
    using K = InputEvent::Kind;
    auto builtin = [this](bool (HeadlessDriver::*method)(const Args&)) {
        return [this, method](const Args& args, std::ostream&) { return (this->*method)(args); };
    };
    auto input = [this](std::vector<K> kinds) {
        return [this, kinds](const Args& args, std::ostream&) { return pointer(args, kinds); };
    };
    commands_["frames"] = builtin(&HeadlessDriver::frames);
    commands_["seconds"] = builtin(&HeadlessDriver::seconds);
    commands_["show"] = builtin(&HeadlessDriver::show);
    commands_["find"] = builtin(&HeadlessDriver::find);
    commands_["window"] = builtin(&HeadlessDriver::window);
    commands_["shot"] = builtin(&HeadlessDriver::shot);
    commands_["key"] = builtin(&HeadlessDriver::key);
    commands_["move"] = input({K::PointerMove});
    commands_["press"] = input({K::PointerDown});
    commands_["release"] = input({K::PointerUp});
    commands_["click"] = input({K::PointerDown, K::PointerUp});
    // A real touch screen reports each touch twice: as the touch and as the pointer it drives.
    commands_["touch-begin"] = input({K::TouchDown, K::PointerDown});
    commands_["touch-end"] = input({K::TouchUp, K::PointerUp});
    commands_["tap"] = input({K::TouchDown, K::PointerDown, K::TouchUp, K::PointerUp});
}

void HeadlessDriver::addCommand(std::string name, Command handler) { commands_[std::move(name)] = std::move(handler); }

bool HeadlessDriver::execute(const std::string& line)
{
    line_ = trimmed(line);
    if (line_.empty() || line_[0] == '#')
        return true;
    Args args = words(line_);
    if (args.empty())
        return true;
    std::string name = args.front();
    args.erase(args.begin());
    auto it = commands_.find(name);
    if (it == commands_.end())
        return fail(line_, "unknown command '" + name + "'");
    // A throwing handler must not end the run: the rest of the script still tells a story.
    try {
        return it->second(args, out_);
    } catch (const std::exception& e) {
        return fail(line_, std::string("the command threw: ") + e.what());
    }
}

int HeadlessDriver::run(std::istream& in)
{
    bool ok = true;
    std::string line;
    for (bool tooLong; readLine(in, line, tooLong);) {
        if (tooLong) {
            line.resize(60);
            fail(line + "…", "a line may be at most " + std::to_string(kMaxLineBytes) + " bytes; this one was skipped");
            ok = false;
            continue;
        }
        ok = execute(line) && ok;
    }
    // A stream that broke (a folder given as the script) is no script that ran to its end.
    if (in.bad()) {
        fail("", "cannot read the script any further");
        return 1;
    }
    return ok ? 0 : 1;
}

bool HeadlessDriver::fail(const std::string& line, const std::string& message)
{
    answer(Json{{"error", message}, {"line", line}});
    return false;
}

void HeadlessDriver::answer(const Json& json)
{
    // Names come from authored content; a stray byte must not abort the answer.
    out_ << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out_.flush(); // a program reading the answers through a pipe waits for each line
}

bool HeadlessDriver::frames(const Args& args)
{
    int n = 0;
    if (args.size() != 1)
        return fail(line_, "usage: frames N");
    auto [end, ec] = std::from_chars(args[0].data(), args[0].data() + args[0].size(), n);
    if (ec != std::errc() || end != args[0].data() + args[0].size() || n < 0)
        return fail(line_, "frames wants a whole number of frames, 0 or more");
    if (n > kMaxSeconds * Runtime::kFrameRate)
        return fail(line_, "frames wants at most a day's frames, " +
                               std::to_string(int(kMaxSeconds) * Runtime::kFrameRate));
    host(runtime_).advanceFrames(n);
    return true;
}

bool HeadlessDriver::seconds(const Args& args)
{
    auto s = args.size() == 1 ? parseNumber(args[0]) : std::nullopt;
    if (!s || *s < 0)
        return fail(line_, "usage: seconds S, with S 0 or more");
    if (*s > kMaxSeconds)
        return fail(line_, "seconds wants at most a day, " + std::to_string(int(kMaxSeconds)));
    host(runtime_).advanceSeconds(*s);
    return true;
}

std::optional<Point> HeadlessDriver::target(const std::string& arg)
{
    if (auto comma = arg.find(','); comma != std::string::npos) {
        auto x = parseNumber(std::string_view(arg).substr(0, comma));
        auto y = parseNumber(std::string_view(arg).substr(comma + 1));
        if (!x || !y) {
            fail(line_, "'" + arg + "' is not a point X,Y");
            return std::nullopt;
        }
        return Point{*x, *y};
    }
    Clip* clip = runtime_.find(arg);
    if (!clip) {
        fail(line_, "no object at '" + arg + "'");
        return std::nullopt;
    }
    return clip->bounds().centre();
}

bool HeadlessDriver::pointer(const Args& args, const std::vector<InputEvent::Kind>& kinds)
{
    if (args.size() != 1)
        return fail(line_, "usage: " + line_.substr(0, line_.find_first_of(" \t")) + " X,Y|PATH");
    auto p = target(args[0]);
    if (!p)
        return false;
    // A real pointer travels to where it presses, so hover and roll events come first.
    if (kinds.front() != InputEvent::Kind::PointerMove && runtime_.pointer() != *p)
        host(runtime_).handleInput({InputEvent::Kind::PointerMove, *p, 0});
    for (auto kind : kinds)
        host(runtime_).handleInput({kind, *p, 0});
    host(runtime_).collect();
    return true;
}

bool HeadlessDriver::show(const Args& args)
{
    if (args.size() != 1)
        return fail(line_, "usage: show PATH");
    const std::string& path = args[0];
    Clip* clip = runtime_.find(path);
    if (!clip) {
        // Asking whether something is there is a fair question, not a failure.
        answer(Json{{"path", path}, {"exists", false}});
        return true;
    }
    Rect b = clip->bounds();
    Json children = Json::array();
    for (auto& child : clip->children())
        children.push_back(child->name());
    Json state = Json::object();
    if (Logic* logic = clip->logic())
        for (auto& [name, value] : logic->state())
            state[name] = stateValue(value);
    const Symbol* symbol = clip->symbol();
    answer(Json{{"path", path},
                {"exists", true},
                {"symbol", clip->symbolName()},
                {"class", symbol ? symbol->logicClass : std::string()},
                {"frame", clip->currentFrame()},
                {"label", clip->currentLabel()},
                {"playing", clip->isPlaying()},
                {"visible", clip->visible()},
                {"alpha", number(clip->alpha())},
                {"x", number(clip->x())},
                {"y", number(clip->y())},
                {"width", number(clip->width())},
                {"height", number(clip->height())},
                {"stageBounds", {number(b.x), number(b.y), number(b.w), number(b.h)}},
                {"handCursor", clip->handCursor()},
                {"pointerInput", clip->pointerInput()},
                {"children", children},
                {"state", state}});
    return true;
}

bool HeadlessDriver::find(const Args& args)
{
    if (args.size() != 1)
        return fail(line_, "usage: find SYMBOL");
    answer(Json(host(runtime_).findSymbol(args[0])));
    return true;
}

bool HeadlessDriver::window(const Args& args)
{
    if (!args.empty())
        return fail(line_, "usage: window");
    answer(Json{{"fullscreen", runtime_.fullscreen()},
                {"touchMode", runtime_.touchMode()},
                {"quitRequested", runtime_.quitRequested()},
                {"cursor", runtime_.cursor() == Cursor::Hand ? "hand" : "arrow"}});
    return true;
}

bool HeadlessDriver::key(const Args& args)
{
    if (args.size() != 1)
        return fail(line_, "usage: key [ctrl+][shift+][alt+]NAME");
    // Lower case throughout, as the window reports keys.
    std::string text = args[0];
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    KeyEvent press;
    size_t start = 0;
    for (size_t plus; (plus = text.find('+', start)) != std::string::npos && plus + 1 < text.size(); start = plus + 1) {
        std::string modifier = text.substr(start, plus - start);
        bool& held = modifier == "ctrl" ? press.ctrl : modifier == "shift" ? press.shift : press.alt;
        if (modifier != "ctrl" && modifier != "shift" && modifier != "alt")
            return fail(line_, "'" + modifier + "' is not ctrl, shift or alt");
        held = true;
    }
    press.name = text.substr(start);
    if (press.name.empty())
        return fail(line_, "usage: key [ctrl+][shift+][alt+]NAME");
    host(runtime_).handleKey(press);
    return true;
}

bool HeadlessDriver::shot(const Args& args)
{
    if (args.size() != 1)
        return fail(line_, "usage: shot FILE");
    renderer_.update(runtime_.root());
    std::string error;
    if (!renderer_.writePng(args[0], &error))
        return fail(line_, "cannot write '" + args[0] + "': " + error);
    return true;
}

void addModuleCommands(HeadlessDriver& driver, Modules& modules)
{
    auto usage = [&driver](const std::string& name, const std::vector<std::string>& args) {
        std::string line = name;
        for (const std::string& a : args)
            line += " " + a;
        return driver.fail(line, "usage: " + name);
    };
    driver.addCommand("modules", [&modules, usage](const std::vector<std::string>& args, std::ostream& out) {
        if (!args.empty())
            return usage("modules", args);
        Json list = Json::array();
        for (const Modules::Status& s : modules.status())
            list.push_back({{"stem", s.stem},
                            {"slot", s.slot},
                            {"state", s.state == Modules::State::Shown ? "shown" : "loading"}});
        out << list.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out.flush();
        return true;
    });
    driver.addCommand("lang", [&modules, usage](const std::vector<std::string>& args, std::ostream& out) {
        if (!args.empty())
            return usage("lang", args);
        const Catalogue* catalogue = modules.catalogue();
        out << Json{{"lang", modules.language()}, {"translations", catalogue ? catalogue->size() : 0}}.dump() << '\n';
        out.flush();
        return true;
    });
    driver.addCommand("load-wait", [&modules, &driver, usage](const std::vector<std::string>& args, std::ostream&) {
        if (!args.empty())
            return usage("load-wait", args);
        // Real time only: the virtual clock stands still, so a script's answers do not
        // depend on how fast the disk is.
        if (!modules.wait(std::chrono::seconds(5)))
            return driver.fail("load-wait", "modules still loading after 5 s");
        return true;
    });
}

void addSoundsCommand(HeadlessDriver& driver, Sound& sound)
{
    driver.addCommand("sounds", [&driver, &sound](const std::vector<std::string>& args, std::ostream& out) {
        if (!args.empty()) {
            std::string line = "sounds";
            for (const std::string& a : args)
                line += " " + a;
            return driver.fail(line, "usage: sounds");
        }
        Json playing = Json::array();
        for (const PlayingSound& p : sound.playing())
            playing.push_back({{"sound", p.sound}, {"owner", p.owner}, {"position", answerNumber(p.position)}, {"file", p.file}});
        Json answer = {{"master", {{"volume", answerNumber(sound.master().volume)},
                                   {"pan", answerNumber(sound.master().pan)}}},
                       {"playing", std::move(playing)}};
        // Names come from authored content; a stray byte must not abort the answer.
        out << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out.flush();
        return true;
    });
}

} // namespace koravi
