// SPDX-License-Identifier: GPL-3.0-or-later
// The finished numbers, kept per user: read back as written, a damaged file set aside with
// one line, and a write cut off at any moment leaving a whole file behind.
#include "shell/progress.h"
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace koravi {
namespace {

// Numbers are marked through the Progress service of one runtime and read back through that of a
// new one, which plays the next start of the program. useFile() comes first: it reads what is
// there and names the file that later marks and resets go to, and without it progress stays in
// memory. Damage shows up on reading and a failed write on marking; each costs one line on stderr,
// which the tests capture. The last test kills a writing child process and looks at what it left.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<int> finishedIn(const Progress& progress)
{
    std::vector<int> out;
    // Asking from 1 upward gives a sorted list without repeats, whatever the order of marking: 8,
    // 1, 8 comes out as 1, 8.
    for (int n = 1; n <= Progress::kNumbers; ++n)
        if (progress.finished(n))
            out.push_back(n);
    return out;
}

class ProgressTest : public ::testing::Test {
protected:
    std::filesystem::path dir = test::scratchDir("progress");
    // Two folders deep and neither made here, so the first write has to create them. It is built
    // from dir, which must therefore be declared first.
    std::filesystem::path file = dir / "state/koravi-numbers/progress.json";
};

TEST_F(ProgressTest, WhatIsMarkedIsReadBackByTheNextRun)
{
    {
        // The inner block ends this runtime before the next one starts, so what is read back can
        // only come from the file.
        Runtime runtime;
        Progress& progress = runtime.service<Progress>();
        progress.useFile(file); // no file yet: a first run, nothing finished
        EXPECT_EQ(finishedIn(progress), std::vector<int>{});
        progress.markFinished(8);
        progress.markFinished(1);
        progress.markFinished(8);
        testing::internal::CaptureStderr();
        progress.markFinished(11); // not a number of the lesson
        progress.markFinished(0);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not 1 to 10"), std::string::npos) << said;
    }
    Runtime runtime;
    Progress& progress = runtime.service<Progress>();
    progress.useFile(file);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(finishedIn(progress), (std::vector<int>{1, 8}));
    progress.reset();
    // The second runtime is still alive here, so the reset must have reached the file at once and
    // not when the runtime closes.
    Runtime third;
    third.service<Progress>().useFile(file);
    EXPECT_EQ(finishedIn(third.service<Progress>()), std::vector<int>{}) << "a reset is kept too";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "progress.json") << "nothing left beside it";
}

TEST_F(ProgressTest, WithoutAFileProgressLastsForTheRunOnly)
{
    Runtime runtime;
    Progress& progress = runtime.service<Progress>();
    progress.markFinished(3);
    EXPECT_TRUE(progress.finished(3));
    EXPECT_FALSE(std::filesystem::exists(dir / "state"));
}

TEST_F(ProgressTest, AFolderThatCannotBeWrittenIsOneLineAndTheRunGoesOn)
{
    std::filesystem::create_directories(dir);
    // A plain file under this name makes creating the folder fail for every user, while taking
    // away write permission would not stop root.
    std::ofstream(dir / "state") << "a file where the folder should be";
    Runtime runtime;
    Progress& progress = runtime.service<Progress>();
    progress.useFile(file);
    testing::internal::CaptureStderr();
    progress.markFinished(2);
    progress.markFinished(4);
    std::string said = testing::internal::GetCapturedStderr();
    // Two marks fail to be written, yet only the first may say so.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("lasts for this run only"), std::string::npos) << said;
    EXPECT_EQ(finishedIn(progress), (std::vector<int>{2, 4}));
}

struct Damage {
    const char* name;
    std::string text;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second Test base
// beside the one from ProgressTest.
class DamagedProgressTest : public ProgressTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedProgressTest, IsSetAsideWithOneLineAndTheLessonStartsFresh)
{
    std::filesystem::create_directories(file.parent_path());
    // Binary, so that the set-aside copy can be compared byte for byte, line ends included.
    std::ofstream(file, std::ios::binary) << GetParam().text;
    Runtime runtime;
    Progress& progress = runtime.service<Progress>();
    testing::internal::CaptureStderr();
    progress.useFile(file);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
    EXPECT_EQ(finishedIn(progress), std::vector<int>{});
    auto aside = file;
    // += lengthens the file name to progress.json.damaged, where /= would have made it an entry
    // inside a folder.
    aside += ".damaged";
    EXPECT_EQ(contents(aside), GetParam().text) << "kept as it was, for whoever wants to look";
    // With the damaged file out of the way, marking writes a new one, and nothing of the old
    // content comes back in it.
    progress.markFinished(5);
    Runtime next;
    next.service<Progress>().useFile(file);
    EXPECT_EQ(finishedIn(next.service<Progress>()), std::vector<int>{5});
}

// One bad entry spoils the whole file: in [1,12] the valid 1 is not kept either. The last text is
// sound JSON followed by 10000 spaces, which JSON allows, so its size alone is the reason to
// refuse it.
INSTANTIATE_TEST_SUITE_P(Progress, DamagedProgressTest,
                         ::testing::Values(Damage{"CutOff", "{\"finished\":[1,"}, Damage{"Empty", ""},
                                           Damage{"NotJson", "\x89PNG\r\n"},
                                           Damage{"NoList", "{\"finished\":3}"},
                                           Damage{"NumberOutOfRange", "{\"finished\":[1,12]}"},
                                           Damage{"NotANumber", "{\"finished\":[\"one\"]}"},
                                           Damage{"TooLarge", "{\"finished\":[1]}" + std::string(10000, ' ')}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgressTest, AWriteKilledAtAnyMomentLeavesAWholeFile)
{
    // A child writes without pause and is killed at a moment of chance; each time, the file
    // is the one before a write or the one after it, never half of one.
    for (int round = 0; round < 12; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Runtime runtime;
            Progress& progress = runtime.service<Progress>();
            progress.useFile(file);
            // The child never leaves this loop, so it cannot run on into the rest of the test. n +
            // 1 goes from 1 to kNumbers and round again, with a reset after the last, so both
            // growing and emptied lists get written.
            for (int n = 0;; n = (n + 1) % Progress::kNumbers) {
                progress.markFinished(n + 1);
                if (n == Progress::kNumbers - 1)
                    progress.reset();
            }
        }
        // The wait grows from 3 ms in round 0 to 21.7 ms in round 11, to catch the child at
        // different points of its work.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + 1700 * round));
        // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up a write.
        kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone and can no longer touch the file while it is read
        // below.
        waitpid(child, &status, 0);

        Runtime runtime;
        Progress& progress = runtime.service<Progress>();
        testing::internal::CaptureStderr();
        progress.useFile(file);
        std::string said = testing::internal::GetCapturedStderr();
        // Silence means that the file was read as whole, or that there was none yet.
        EXPECT_EQ(said, "") << "round " << round;
        auto aside = file;
        aside += ".damaged";
        EXPECT_FALSE(std::filesystem::exists(aside)) << "round " << round;
        // What the killed run left half-written beside it is cleared away. A child killed
        // before its first write (a busy machine) has made no folder yet.
        if (!std::filesystem::exists(file.parent_path()))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            EXPECT_EQ(entry.path().filename(), "progress.json") << "round " << round;
    }
}

} // namespace
} // namespace koravi
