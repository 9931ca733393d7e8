// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's number flags: each opens its own number's lesson, in the part that teaches it,
// and reaching a lesson's writing station puts a star on that number's flag.
#include "lesson_scenarios.h"

#include <deque>

namespace koravi::test {
namespace {

/// The lesson slide of number n: one to five in part one, six to ten in part two.
int slideOf(int n) { return n <= 5 ? n + 6 : n + 15; }

std::string flag(int n) { return "menu_flags/flag" + std::to_string(n); }
std::string module(int n) { return "my_lodar_" + std::to_string(slideOf(n)) + "/module"; }

std::vector<Scenario> flagScenarios()
{
    std::vector<Scenario> out;
    static std::deque<std::string> names; // the scenarios keep pointers to these
    for (int n = 1; n <= 10; ++n) {
        names.push_back("Flag" + std::to_string(n) + "OpensItsLesson");
        out.push_back({names.back().c_str(),
                       {"click intronxt_Btn", "load-wait", "tap " + flag(n), "load-wait"},
                       {{"show /", "/state/slide_jamping", slideOf(n)},
                        {"show " + module(n), "/class", "StationNavigator"},
                        {"show nxt_Btn", "/alpha", 1}}});
    }
    // Writing station reached: that number's star, and no other.
    for (int n : {5, 6, 10}) {
        names.push_back("WritingStationOf" + std::to_string(n) + "StarsItsFlag");
        std::vector<std::string> lines = {"click intronxt_Btn", "load-wait", "tap " + flag(n), "load-wait"};
        lines = lines + repeat("click " + module(n) + "/nxt_btn", 4) +
                std::vector<std::string>{"frames 48", "click " + module(n) + "/nijelikhi", "click home_Btn", "load-wait"};
        out.push_back({names.back().c_str(),
                       lines,
                       {{"show " + flag(n) + "/star", "/visible", true},
                        {"show " + flag(n == 10 ? 9 : n + 1) + "/star", "/visible", false}}});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(MenuFlags, LessonTest, ::testing::ValuesIn(flagScenarios()), scenarioName);

} // namespace
} // namespace koravi::test
