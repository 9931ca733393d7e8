// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's music on the lesson as it ships: one copy loops for as long as the menu shows,
// and it ends with the menu.
#include "lesson_scenarios.h"

namespace koravi {
namespace {

class MenuMusicTest : public test::LessonTest {
protected:
    /// The positions of the menu's music now playing.
    std::vector<double> music()
    {
        std::vector<double> at;
        test::Json answer = ask("sounds");
        for (const test::Json& p : answer["playing"])
            if (p["owner"] == "Koravi_manuBG") {
                EXPECT_EQ(p["sound"], "menu_music");
                at.push_back(p["position"].get<double>());
            }
        return at;
    }
};

TEST_F(MenuMusicTest, LoopsWhileTheMenuShowsAndEndsWithIt)
{
    run("click intronxt_Btn");
    run("load-wait");
    EXPECT_EQ(music(), std::vector<double>{0});
    run("seconds 25");
    EXPECT_EQ(music(), std::vector<double>{5}) << "one copy, in its third round";

    run("click nxt_Btn");
    EXPECT_TRUE(music().empty()) << "leaving the menu ends it";
    run("load-wait");
    run("seconds 12");
    EXPECT_TRUE(music().empty());

    run("click home_Btn");
    run("load-wait");
    EXPECT_EQ(music(), std::vector<double>{0}) << "back on the menu, from its start";
}

} // namespace
} // namespace koravi
