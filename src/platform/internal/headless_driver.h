// SPDX-License-Identifier: GPL-3.0-or-later
// The headless driver: runs the lesson with no window on virtual time, one command a line,
// and answers each query with one line of JSON. Used by tests and by anyone scripting.
#pragma once

#include "platform/internal/input.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace koravi {

class Modules;
class Sound;

/// A number as the answers print it: six decimals, whole numbers without a fraction.
nlohmann::ordered_json answerNumber(double v);

class HeadlessDriver {
public:
    HeadlessDriver(Runtime& runtime, std::ostream& out);

    /// A longer line is not run: it is read past and answered with an error line.
    static constexpr size_t kMaxLineBytes = size_t(1) << 20;

    /// Runs one line; false when it failed (an error line was printed).
    bool execute(const std::string& line);
    /// Runs every line of `in`; returns the exit status: 0 when no line failed.
    int run(std::istream& in);

    /// A further command; `handler` gets the words after the name and prints its own output.
    /// Returns false to count the line as failed.
    using Command = std::function<bool(const std::vector<std::string>& args, std::ostream& out)>;
    void addCommand(std::string name, Command handler);

    /// Prints {"error": message, "line": line} and counts the line as failed.
    bool fail(const std::string& line, const std::string& message);
    /// The same for the line being run; for added commands.
    bool fail(const std::string& message) { return fail(line_, message); }

private:
    using Args = std::vector<std::string>;
    bool frames(const Args& args);
    bool seconds(const Args& args);
    bool pointer(const Args& args, const std::vector<InputEvent::Kind>& kinds);
    bool show(const Args& args);
    bool find(const Args& args);
    bool window(const Args& args);
    bool shot(const Args& args);
    bool key(const Args& args);
    /// A point "X,Y" or the centre of the object at a path; prints the error itself.
    std::optional<Point> target(const std::string& arg);
    void answer(const nlohmann::ordered_json& json);

    Runtime& runtime_;
    std::ostream& out_;
    Renderer renderer_;
    std::map<std::string, Command> commands_; ///< the built-in commands and the added ones
    std::string line_;                        ///< the line being run, for error lines
};

/// Adds the commands `modules` and `load-wait`.
void addModuleCommands(HeadlessDriver& driver, Modules& modules);

/// Adds the `sounds` query: {"master": {"volume", "pan"}, "playing": [{"sound", "owner",
/// "position"}]}.
void addSoundsCommand(HeadlessDriver& driver, Sound& sound);

} // namespace koravi
