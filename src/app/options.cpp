// SPDX-License-Identifier: GPL-3.0-or-later
// The command line and the settings files, read into one set of choices.
#include "app/options.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace koravi {

namespace {

/// A settings file is a few lines; anything much larger is not one.
constexpr gsize kMaxSettingsBytes = 64 * 1024;

// One deleter for the four kinds of GLib memory used here; the pointer type picks the overload.
// Owned<gchar> frees one string, while Owned<gchar*> holds a gchar** and frees the whole list with
// its strings.
struct Free {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(gchar* text) const { g_free(text); }
    void operator()(gchar** list) const { g_strfreev(list); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Carriage returns count as blanks, so a file with Windows line ends reads the same. Text of
// blanks alone gives an empty string.
std::string trimmed(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

// Asks GLib itself, so that the check on single lines follows the same syntax as the final load in
// readFile. The reason for a failure is dropped; goodLines words its own note.
bool parses(const std::string& text)
{
    Owned<GKeyFile> file(g_key_file_new());
    return g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
}

/// The file's lines, with each that is neither a group, a setting nor a comment blanked and
/// noted, so one bad line costs only itself.
std::vector<std::string> goodLines(const std::string& text, const std::string& name, std::vector<std::string>& notes)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Turns true at the first header that parses and stays true, since from then on a setting has
    // a group to belong to.
    bool inGroup = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trimmed(lines[i]);
        if (t.empty() || t[0] == '#')
            continue;
        std::string where = name + ":" + std::to_string(i + 1) + ": ";
        bool header = t[0] == '[';
        // Each line is tried alone. A setting is put under a made-up [g] header because GLib
        // refuses a key outside a group: "mute=true" passes once a group has begun, while "mute"
        // without an equals sign is noted and blanked.
        if (header ? parses(t + "\n") : inGroup && parses("[g]\n" + lines[i] + "\n")) {
            inGroup = inGroup || header;
            continue;
        }
        notes.push_back(where + "'" + t + "' " +
                        (header || inGroup ? "is not a setting" : "stands before the [" + std::string(kSettingsGroup) + "] line") +
                        "; it is left out");
        // Blanked rather than erased, so that index i still stands for line i + 1 of the file,
        // which lineOf relies on.
        lines[i].clear();
    }
    return lines;
}

/// The line on which `key` is set in `group` (the last, which counts), from 1; 0 if none.
size_t lineOf(const std::vector<std::string>& lines, const std::string& group, const std::string& key)
{
    size_t found = 0;
    // Set anew at each header, so the same key in another group is not taken for this one.
    bool inGroup = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Trimming lets " mute = true" match. What follows the key must start with an equals sign
        // once trimmed, so "muted=1" is not found when looking for "mute".
        std::string t = trimmed(lines[i]);
        if (!t.empty() && t[0] == '[')
            inGroup = t == "[" + group + "]";
        else if (inGroup && t.compare(0, key.size(), key) == 0 && trimmed(t.substr(key.size())).starts_with("="))
            found = i + 1;
    }
    return found;
}

/// Applies one settings file to `options`.
void readFile(const std::filesystem::path& path, Options& options, std::vector<std::string>& notes)
{
    const std::string name = path.string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return; // no file, no settings
    gchar* raw = nullptr;
    gsize size = 0;
    GError* rawError = nullptr;
    // On failure file_size returns the largest possible value, which would look like an oversized
    // file; the test of ec, made after the call, leaves such a file to g_file_get_contents, which
    // gives the real reason.
    if (std::filesystem::file_size(path, ec) > kMaxSettingsBytes && !ec) {
        notes.push_back(name + ": larger than a settings file can be; it is not read");
        return;
    }
    if (!g_file_get_contents(name.c_str(), &raw, &size, &rawError)) {
        Owned<GError> error(rawError);
        notes.push_back(name + ": cannot be read (" + error->message + "); its settings are not used");
        return;
    }
    Owned<gchar> contents(raw);
    std::vector<std::string> lines = goodLines(std::string(raw, size), name, notes);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    Owned<GKeyFile> file(g_key_file_new());
    // rawError is still null here, as GLib requires, because the read above succeeded.
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &rawError)) {
        Owned<GError> error(rawError);
        notes.push_back(name + ": " + error->message + "; its settings are not used");
        return;
    }

    gsize groupCount = 0;
    Owned<gchar*> groups(g_key_file_get_groups(file.get(), &groupCount));
    for (gsize g = 0; g < groupCount; ++g)
        if (std::string_view(groups.get()[g]) != kSettingsGroup)
            notes.push_back(name + ": the group [" + groups.get()[g] + "] is not the lesson's [" + kSettingsGroup +
                            "]; it is not read");
    gsize keyCount = 0;
    // Null when the file lacks the lesson's group, hence the test of keys in the loop; the options
    // then stay as they were.
    Owned<gchar*> keys(g_key_file_get_keys(file.get(), kSettingsGroup, &keyCount, nullptr));
    for (gsize k = 0; keys && k < keyCount; ++k) {
        const std::string key = keys.get()[k];
        // The raw text, fetched before any conversion, so that a note can quote what the file
        // says.
        Owned<gchar> value(g_key_file_get_value(file.get(), kSettingsGroup, key.c_str(), nullptr));
        const std::string where = name + ":" + std::to_string(lineOf(lines, kSettingsGroup, key)) + ": ";
        const std::string said = key + "=" + (value ? value.get() : "");
        // Points at the option a true-or-false key sets, so the three share one path. It is null
        // for "lang" and for unknown keys.
        bool* flag = key == "fullscreen" ? &options.fullscreen
                     : key == "mute"     ? &options.muted
                     : key == "kiosk"    ? &options.kiosk
                                         : nullptr;
        if (flag) {
            GError* wrong = nullptr;
            // FALSE comes back both for a real false and for text that is no boolean; only the
            // error tells them apart.
            gboolean on = g_key_file_get_boolean(file.get(), kSettingsGroup, key.c_str(), &wrong);
            if (wrong) {
                g_error_free(wrong);
                notes.push_back(where + said + " is not true or false; the default is used");
            } else {
                *flag = on;
            }
        } else if (key == "lang") {
            std::string lang = value ? trimmed(value.get()) : "";
            if (lang.empty()) {
                notes.push_back(where + "lang= names no language; it is left out");
            } else {
                options.lang = lang;
                // Drops the closing colon and space, leaving the file and line; chooseLanguage
                // adds its own colon when it builds a note from this.
                options.langFrom = where.substr(0, where.size() - 2);
            }
        } else {
            notes.push_back(where + "'" + key + "' is not a setting of the lesson; it is left out");
        }
    }
}

} // namespace

std::vector<std::filesystem::path> settingsFiles()
{
    std::vector<std::filesystem::path> files{"/etc/koravi-numbers/settings.conf"};
    // Read from the environment each time, not GLib's cache, so a changed XDG_CONFIG_HOME counts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path is accepted; a relative XDG_CONFIG_HOME is passed over and HOME is
    // tried. With neither usable, the machine's file is the only one returned.
    if (config && config[0] == '/')
        files.push_back(std::filesystem::path(config) / "koravi-numbers/settings.conf");
    else if (home && home[0] == '/')
        files.push_back(std::filesystem::path(home) / ".config/koravi-numbers/settings.conf");
    return files;
}

std::optional<Options> readOptions(const std::vector<std::string_view>& args,
                                   const std::vector<std::filesystem::path>& files, std::vector<std::string>& notes,
                                   std::string* usage)
{
    // One object passes through each file and then the arguments, so a later source overwrites an
    // earlier one and leaves alone what it does not name.
    Options options;
    for (const auto& file : files)
        readFile(file, options, notes);

    auto wrong = [&](std::string why) {
        if (usage)
            *usage = std::move(why);
        return std::nullopt;
    };
    // windowed records that the last word on the command line was for a window, so "-w -f" leaves
    // it false. It serves only the kiosk note below.
    bool help = false, version = false, headless = false, windowed = false;
    std::optional<std::string> script;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // "--lang LANG" and "--lang=LANG" alike.
        auto value = [&](std::string_view option) -> std::optional<std::string> {
            // Taking the next argument moves i on, so that the loop does not read the value as an
            // option of its own.
            if (arg == option) {
                if (i + 1 >= args.size())
                    return std::nullopt;
                return std::string(args[++i]);
            }
            // Relies on is() having seen the equals sign: for "--lang=it" the option has 6
            // characters, so the value starts at 7.
            return std::string(arg.substr(option.size() + 1));
        };
        auto is = [&](std::string_view option) {
            // The character after the name must be an equals sign, so "--language" does not pass
            // for "--lang".
            return arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
        };
        if (arg == "-h" || arg == "--help")
            help = true;
        else if (arg == "-v" || arg == "--version")
            version = true;
        else if (arg == "-w" || arg == "--windowed")
            options.fullscreen = false, windowed = true;
        else if (arg == "-f" || arg == "--fullscreen")
            options.fullscreen = true, windowed = false;
        else if (arg == "-m" || arg == "--mute")
            options.muted = true;
        else if (arg == "--kiosk")
            options.kiosk = true;
        else if (arg == "--reset-progress")
            options.resetProgress = true;
        else if (arg == "--headless")
            headless = true;
        else if (is("--script")) {
            script = value("--script");
            if (!script || script->empty())
                return wrong("--script needs a file");
        } else if (is("--lang")) {
            auto lang = value("--lang");
            if (!lang || lang->empty())
                return wrong("--lang needs a language, such as en");
            options.lang = *lang;
            options.langFrom = "--lang";
        } else if (arg.size() > 1 && arg.front() == '-')
            return wrong("unknown option '" + std::string(arg) + "'");
        else
            return wrong("'" + std::string(arg) + "' is not an option; this command line is not one the program understands");
    }
    // The flags add up as 0 or 1 each, so any two different ones are refused while a repeated one
    // is not. At most one is set when the action is chosen below.
    if (help + version + headless > 1)
        return wrong("--help, --version and --headless each go alone");
    // Both or neither must be given; the message names the one that lacks its partner.
    if (headless != script.has_value())
        return wrong(headless ? "--headless needs --script FILE" : "--script goes with --headless");
    if (options.kiosk && windowed)
        notes.push_back("the classroom mode (--kiosk) is always full screen, so --windowed is not used");
    // Done after all sources are read, so kiosk mode from a settings file also overrides a
    // fullscreen=false or a --windowed.
    if (options.kiosk)
        options.fullscreen = true;
    options.action = help ? Options::Action::Help
                     : version ? Options::Action::Version
                     : headless ? Options::Action::Headless
                                : Options::Action::Lesson;
    if (script)
        options.script = *script;
    return options;
}

} // namespace koravi
