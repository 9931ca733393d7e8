// SPDX-License-Identifier: GPL-3.0-or-later
// What a child hears: the pops of a marked ball and of a fish dropped in its pond, and the
// drag board's other sounds, reach a real mixer's output. SDL's disk audio driver writes
// what was mixed to a file, which is read back.
#include "lesson_scenarios.h"
#include "platform/internal/sound_output.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace koravi {
namespace {

using test::operator+;
using Json = nlohmann::json;

class HeardTest : public test::LessonRun<::testing::Test> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(KORAVI_TEST_OUTPUT);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        LessonRun::SetUp();
        std::string error;
        // Open for the whole test, so the file is one stream of what was mixed.
        auto output = openDeviceOutput("disk", error, 600, false);
        if (!output)
            GTEST_SKIP() << "no disk audio driver: " << error;
        device_ = output.get();
        runtime.service<Sound>().setOutput(std::move(output));
    }
    void TearDown() override { unsetenv("SDL_DISKAUDIOFILE"); }

    void walk(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            run(line);
    }

    struct Heard {
        int loudest = 0;                 ///< the loudest sample mixed (0: silence)
        std::vector<std::string> sounds; ///< what the lines started
    };
    /// Silences what plays, runs `lines` and lets what they started play out on the device.
    Heard during(const std::vector<std::string>& lines)
    {
        runtime.service<Sound>().stopAll();
        EXPECT_TRUE(playedOut());
        SDL_Delay(100);
        std::uintmax_t from = std::filesystem::file_size(file_);
        walk(lines);
        Heard heard{0, names()};
        EXPECT_TRUE(playedOut());
        SDL_Delay(100); // the last buffer reaches the file
        std::ifstream in(file_, std::ios::binary);
        in.seekg(std::streamoff(from));
        int16_t sample;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
            heard.loudest = std::max(heard.loudest, std::abs(int(sample)));
        return heard;
    }

    bool playedOut()
    {
        for (int i = 0; i < 1000 && device_->sounding() > 0; ++i)
            SDL_Delay(5);
        return device_->sounding() == 0;
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> names;
        Json answer = ask("sounds");
        for (const auto& s : answer["playing"])
            names.push_back(s["sound"]);
        return names;
    }

    // One file a test: tests may run side by side.
    std::string file_ = std::string(KORAVI_TEST_OUTPUT) + "/heard-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
    DeviceOutput* device_ = nullptr;
};

// Plainly audible: a tenth of full scale at least.
constexpr int kAudible = 3276;

TEST_F(HeardTest, AMarkedBallPops)
{
    walk(test::toSlide(10) + test::repeat("click my_lodar_10/module/nxt_btn", 3) + std::vector<std::string>{"seconds 4"});
    EXPECT_LT(during({"seconds 0.1"}).loudest, kAudible) << "silence first";
    Heard pop = during({"click my_lodar_10/module/m2copy_40/ball2"});
    EXPECT_EQ(pop.sounds, std::vector<std::string>{"pop"});
    EXPECT_GE(pop.loudest, kAudible);
}

struct DragSound {
    const char* name;
    std::vector<std::string> lines;
    const char* sound;
};

TEST_F(HeardTest, TheDragBoardsSoundsAreHeard)
{
    const std::string board = "my_lodar_14/module/ain_mov_1/";
    walk(test::toSlide(14) + std::vector<std::string>{"seconds 6"});
    const DragSound cases[] = {
        {"a fish dropped in its pond", {"press " + board + "drag1", "move 400,300", "move 550,400", "release 550,400"}, "pop"},
        {"a fish dropped on nothing", {"press " + board + "drag2", "move 960,780", "release 960,780"}, "oops"},
        {"the board started again", {"click " + board + "reloadBtn"}, "pop"},
    };
    for (const DragSound& c : cases) {
        Heard h = during(c.lines);
        EXPECT_EQ(h.sounds, std::vector<std::string>{c.sound}) << c.name;
        EXPECT_GE(h.loudest, kAudible) << c.name;
    }
}

} // namespace
} // namespace koravi
