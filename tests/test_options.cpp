// SPDX-License-Identifier: GPL-3.0-or-later
// The grown-ups' choices: the machine's settings file, the user's over it and the command
// line over both; a bad file or value costs one line and only itself.
#include "app/options.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace koravi {
namespace {

// Each case writes up to two settings files, hands their paths and an argument list to
// readOptions() and compares what comes back. The paths go from weakest to strongest, the
// machine's before the user's, and the arguments outweigh both. A wrong command line yields no
// options and a usage text, whereas a wrong file still yields options and only adds notes. Two
// separate tests cover files that cannot be read and the places where the files are looked for.
struct Case {
    const char* name;
    std::optional<std::string> system; ///< the machine's file; none when missing
    std::optional<std::string> user;   ///< the user's file
    std::vector<std::string_view> args;
    // These initial values are what is expected when nothing is set. The cases fill the fields by
    // position, so one that names a later field has to repeat those before it.
    bool fullscreen = true;
    bool muted = false;
    bool kiosk = false;
    std::vector<std::string> notes = {}; ///< what the lines say, each in one line of its own, in order
    // When this is set, the test checks nothing else of the case but that no options came back.
    std::string usage = {};              ///< the command line is wrong, and why
    std::string lang = {};               ///< the language asked for, as written
};

const std::string kGroup = "[koravi-numbers]\n";

const Case kCases[] = {
    {"NothingSetOpensFullScreenWithSound", std::nullopt, std::nullopt, {}},
    {"TheMachinesFileSetsTheDefaults", kGroup + "fullscreen=false\nmute=true\n", std::nullopt, {}, false, true},
    {"TheUsersFileWinsOverTheMachines", kGroup + "mute=true\nkiosk=true\n", kGroup + "mute=false\n", {}, true, false, true},
    {"TheCommandLineWinsOverBoth", kGroup + "fullscreen=false\n", kGroup + "mute=false\n", {"-f", "--mute"}, true, true},
    {"TheLastOfWindowedAndFullScreenCounts", std::nullopt, std::nullopt, {"--fullscreen", "-w"}, false},
    {"ClassroomIsAlwaysFullScreen", std::nullopt, kGroup + "kiosk=true\nfullscreen=false\n", {}, true, false, true},
    {"ClassroomSaysItOverridesWindowed", std::nullopt, std::nullopt, {"--kiosk", "--windowed"}, true, false, true,
     {"is always full screen, so --windowed is not used"}},
    {"ABadValueIsNamedWithItsLineAndTheRestOfTheFileCounts", std::nullopt,
     "# mine\n" + kGroup + "mute=perhaps\nfullscreen=false\n", {}, false, false, false,
     {"settings.conf:3: mute=perhaps is not true or false; the default is used"}},
    {"ABrokenLineCostsOnlyItself", std::nullopt, kGroup + "mute=true\nthis is no setting\nkiosk=true\n", {}, true, true,
     true, {"settings.conf:3: 'this is no setting' is not a setting; it is left out"}},
    {"ASettingBeforeTheGroupIsLeftOut", std::nullopt, "mute=true\n" + kGroup + "fullscreen=false\n", {}, false, false,
     false, {"settings.conf:1: 'mute=true' stands before the [koravi-numbers] line"}},
    {"UnknownSettingsAndGroupsAreNamed", std::nullopt, kGroup + "volume=11\n[other]\nmute=true\n", {}, true, false,
     false, {"the group [other] is not the lesson's", "settings.conf:2: 'volume' is not a setting"}},
    {"AFileThatIsNotTextIsReadAsFarAsItGoes", std::nullopt, kGroup + std::string("mute=true\n\xff\xfe\x01\n"), {}, true,
     true, false, {"settings.conf:3:"}},
    {"TheCommandLinesLanguageWinsOverTheFiles", kGroup + "lang=it\n", kGroup + "lang=fr\n", {"--lang", "de"}, true,
     false, false, {}, {}, "de"},
    {"TheUsersLanguageWinsOverTheMachines", kGroup + "lang=it\n", kGroup + "lang= pt_BR.UTF-8 \n", {}, true, false,
     false, {}, {}, "pt_BR.UTF-8"},
    {"AnEmptyLanguageIsOneLineAndLeavesTheOtherFilesChoice", kGroup + "lang=it\n", kGroup + "lang=\n", {}, true, false,
     false, {"settings.conf:2: lang= names no language"}, {}, "it"},
    {"AnUnknownOptionIsNamed", std::nullopt, std::nullopt, {"--frobnicate"}, true, false, false, {}, "unknown option '--frobnicate'"},
    {"AWordIsNoOption", std::nullopt, std::nullopt, {"lesson.kvm"}, true, false, false, {}, "'lesson.kvm' is not an option"},
    {"LangNeedsALanguage", std::nullopt, std::nullopt, {"--lang"}, true, false, false, {}, "--lang needs a language"},
    {"HeadlessNeedsAScript", std::nullopt, std::nullopt, {"--headless"}, true, false, false, {}, "--headless needs --script"},
    {"AScriptNeedsHeadless", std::nullopt, std::nullopt, {"--script", "x"}, true, false, false, {}, "--script goes with --headless"},
    {"HelpAndVersionGoAlone", std::nullopt, std::nullopt, {"-h", "-v"}, true, false, false, {}, "each go alone"},
};

class OptionsTest : public ::testing::TestWithParam<Case> {
protected:
    // The path is returned even when nothing is written, so a case without a file hands
    // readOptions() a path that leads nowhere, and that must not cost a note.
    std::filesystem::path write(const std::string& name, const std::optional<std::string>& text)
    {
        auto path = dir / name / "settings.conf";
        if (text) {
            std::filesystem::create_directories(path.parent_path());
            // Binary keeps the bytes as given, among them those that are no text. The unnamed
            // stream closes at the end of the statement, so the file is complete before it is
            // read.
            std::ofstream(path, std::ios::binary) << *text;
        }
        return path;
    }
    std::filesystem::path dir = test::scratchDir("options");
};

TEST_P(OptionsTest, ChoicesComeFromTheFilesAndTheCommandLineInTurn)
{
    const Case& c = GetParam();
    std::vector<std::string> notes;
    std::string usage;
    auto options = readOptions(c.args, {write("etc", c.system), write("user", c.user)}, notes, &usage);
    // A refused command line has no options to compare, so the case ends here. Only a part of the
    // message is matched, which leaves the rest of its wording free.
    if (!c.usage.empty()) {
        EXPECT_FALSE(options);
        EXPECT_NE(usage.find(c.usage), std::string::npos) << usage;
        return;
    }
    // Stops the test before an empty result is looked into.
    ASSERT_TRUE(options) << usage;
    EXPECT_EQ(options->fullscreen, c.fullscreen);
    EXPECT_EQ(options->muted, c.muted);
    EXPECT_EQ(options->kiosk, c.kiosk);
    // In the case with "lang= pt_BR.UTF-8 " the spaces around the value are dropped and the rest
    // stays as written.
    EXPECT_EQ(options->lang, c.lang);
    // The counts must agree before the loop uses one index for both lists; it also means that a
    // note nobody expected fails the case.
    ASSERT_EQ(notes.size(), c.notes.size()) << (notes.empty() ? "" : notes.front());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_NE(notes[i].find(c.notes[i]), std::string::npos) << notes[i];
        EXPECT_EQ(notes[i].find('\n'), std::string::npos) << "one line: " << notes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(OptionsFiles, AFileThatCannotBeReadIsOneLineAndTheOtherStillCounts)
{
    auto dir = test::scratchDir("options-unreadable");
    auto folder = dir / "settings.conf"; // a folder where the file should be
    std::filesystem::create_directories(folder);
    auto huge = dir / "huge.conf";
    // After the group line comes one long comment, which would be harmless in a small file, so the
    // size is the only thing to object to.
    std::ofstream(huge) << kGroup << std::string(100000, '#') << "\n";
    auto user = dir / "user.conf";
    std::ofstream(user) << kGroup << "mute=true\n";
    std::vector<std::string> notes;
    // The files are taken in turn, so the notes come in the same order, the folder's first. The
    // last file must still be read after two failures.
    auto options = readOptions({}, {folder, huge, user}, notes, nullptr);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->muted);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find(folder.string() + ": cannot be read"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("larger than a settings file"), std::string::npos) << notes[1];
}

TEST(OptionsFiles, TheUsersFileFollowsXdgConfigHomeAndElseHome)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A copy, because setenv may change or move the text that getenv pointed to. Later the old
    // pointer is only asked whether it was null.
    std::string saved = config ? config : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    auto files = settingsFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "/etc/koravi-numbers/settings.conf");
    EXPECT_EQ(files[1], "/somewhere/config/koravi-numbers/settings.conf");
    setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: as good as unset
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    files = settingsFiles();
    // The fallback can be checked only where HOME is an absolute path itself, so elsewhere this
    // part is passed over.
    if (!home.empty() && home[0] == '/') {
        EXPECT_EQ(files.back(), std::filesystem::path(home) / ".config/koravi-numbers/settings.conf");
    }
    // A variable that was not set is removed again rather than left empty, so the environment ends
    // as it began.
    if (config)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace koravi
