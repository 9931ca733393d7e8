// SPDX-License-Identifier: GPL-3.0-or-later
// The counting stories and the review of all ten, as they ship: each loads, speaks, comes to
// rest and falls silent when the shell moves on; and slide 16's tap-to-count board.
#include "lesson_scenarios.h"

#include <deque>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Expect;
using test::LessonTest;
using test::Scenario;
using test::toSlide;
using test::operator+;
using Lines = std::vector<std::string>;
using Json = nlohmann::json;

struct Story {
    int slide;
    const char* firstVoice; // what is heard 2.75 s in
};
const Story kStories[] = {{2, "say_1"},  {3, "say_1"},  {4, "say_1"},  {5, "say_1"},  {6, "say_1"},  {16, "say_1"},
                          {17, "say_1"}, {18, "say_1"}, {19, "say_1"}, {20, "say_1"}, {26, "review_up"}};
// The longest a scene may take before it rests.
constexpr const char* kLength = "seconds 25";

std::vector<Scenario> storyScenarios()
{
    static std::deque<std::string> names; // Scenario keeps a pointer to its name
    std::vector<Scenario> out;
    for (const Story& s : kStories) {
        std::string slide = std::to_string(s.slide);
        std::string module = "show my_lodar_" + slide + "/module";
        std::string stem = "Koravi_S" + slide;
        names.push_back("Slide" + slide + "Speaks");
        out.push_back({names.back().c_str(), toSlide(s.slide) + Lines{"seconds 2.75"},
                       {{"sounds", "/playing/0/sound", s.firstVoice}, {"sounds", "/playing/0/owner", stem}}});
        names.push_back("Slide" + slide + "RestsWithinItsLength");
        out.push_back({names.back().c_str(), toSlide(s.slide) + Lines{kLength},
                       {{"modules", "/0/stem", stem},
                        {"modules", "/0/state", "shown"},
                        {module, "/label", "rest"},
                        {module, "/playing", false}}});
        names.push_back("Slide" + slide + "FallsSilentWhenLeft");
        out.push_back({names.back().c_str(), toSlide(s.slide) + Lines{"seconds 2.75", "click nxt_Btn"},
                       {{"sounds", "/playing", Json::array()}}});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(CountStories, LessonTest, ::testing::ValuesIn(storyScenarios()), test::scenarioName);

// The card's face as drawn (art/card.svg), in its own units, and the texts that must stay on it.
constexpr double kCardRight = 1229, kCardBottom = 407;
class StoryCardTest : public LessonTest {};

TEST_P(StoryCardTest, WordAndSentenceStayOnTheCardBesideTheNumeral)
{
    for (const std::string& line : GetParam().lines)
        ASSERT_TRUE(driver.execute(line)) << line;
    const std::string card = "show my_lodar_" + std::string(GetParam().name).substr(5) + "/module/number_card/";
    Json numeral = ask(card + "numeral");
    ASSERT_TRUE(numeral["exists"]) << "no card on " << GetParam().name;
    for (const char* text : {"word", "sentence"}) {
        Json box = ask(card + text);
        double x = box["x"], y = box["y"], w = box["width"], h = box["height"];
        EXPECT_GE(x, numeral["x"].get<double>() + numeral["width"].get<double>()) << text;
        EXPECT_LE(x + w, kCardRight) << text;
        // A sentence that wraps onto one line more than it was written with falls off the card.
        EXPECT_LE(y + h, kCardBottom) << text;
    }
}

std::vector<Scenario> cardScenarios()
{
    static std::deque<std::string> names;
    std::vector<Scenario> out;
    for (const Story& s : kStories)
        if (s.slide != 26) {
            names.push_back("Slide" + std::to_string(s.slide));
            // Every card has come in by 15.5 s.
            out.push_back({names.back().c_str(), toSlide(s.slide) + Lines{"seconds 15.5"}, {}});
        }
    return out;
}
INSTANTIATE_TEST_SUITE_P(CountStories, StoryCardTest, ::testing::ValuesIn(cardScenarios()), test::scenarioName);

// Slide 16's board stands at rest from 17.5 s and arms 16 frames later.
const std::string kBoard = "my_lodar_16/module/count_board";
const Lines kArmed = toSlide(16) + Lines{"seconds 18.5"};
Lines tap(std::initializer_list<int> things)
{
    Lines out;
    for (int k : things)
        out.push_back("click " + kBoard + "/thing" + std::to_string(k));
    return out;
}
// The row's first spot, and thing 1's place on the board before it is counted.
constexpr double kSpot1X = 582.5, kSpot1Y = 190, kHome1X = 850, kHome1Y = 484;

INSTANTIATE_TEST_SUITE_P(
    TapCountSlide, LessonTest,
    ::testing::Values(
        Scenario{"TapsBeforeArmingCountNothing",
                 toSlide(16) + Lines{"seconds 17.6"} + tap({1, 2}) + Lines{"seconds 1"},
                 {{"show " + kBoard, "/state/counted", 0}, {"show " + kBoard + "/thing1", "/frame", 1}}},
        Scenario{"EachThingCountsOnceAndMovesToTheNextSpot",
                 kArmed + tap({1, 1, 2}) + Lines{"seconds 0.6"},
                 {{"show " + kBoard, "/state/counted", 2},
                  {"show " + kBoard + "/count_mov", "/frame", 3},
                  {"show " + kBoard + "/thing1", "/label", "lit"},
                  {"show " + kBoard + "/thing1", "/x", kSpot1X},
                  {"show " + kBoard + "/thing1", "/y", kSpot1Y},
                  {"show " + kBoard + "/thing1", "/handCursor", false},
                  {"show " + kBoard + "/thing3", "/handCursor", true}}},
        Scenario{"SixTapsCountToSixAndCheer",
                 kArmed + tap({6, 5, 4, 3, 2, 1}) + Lines{"seconds 2.7"},
                 {{"show " + kBoard, "/state/counted", 6},
                  {"show " + kBoard + "/count_mov", "/frame", 7},
                  {"show " + kBoard + "/thing6", "/x", kSpot1X},
                  {"show " + kBoard + "/done_mov", "/frame", 30},
                  {"sounds", "/playing/0/sound", "cheer"}}},
        Scenario{"ReplaySendsEverythingHomeToCountAgain",
                 kArmed + tap({1, 2, 3, 4, 5, 6}) + Lines{"seconds 2", "click " + kBoard + "/replay_btn", "seconds 0.6"},
                 {{"show " + kBoard, "/state/counted", 0},
                  {"show " + kBoard + "/thing1", "/frame", 1},
                  {"show " + kBoard + "/thing1", "/x", kHome1X},
                  {"show " + kBoard + "/thing1", "/y", kHome1Y},
                  {"show " + kBoard + "/thing1", "/handCursor", true},
                  {"show " + kBoard + "/count_mov", "/frame", 1},
                  {"show " + kBoard + "/done_mov", "/frame", 1},
                  {"show " + kBoard + "/done_mov", "/playing", false}}},
        Scenario{"ReplayPopsAsTheCountGoesBack",
                 kArmed + tap({1, 2}) + Lines{"seconds 5", "click " + kBoard + "/replay_btn"},
                 {{"sounds", "/playing/0/sound", "pop"}}},
        Scenario{"AfterReplayTheFirstTapCountsOne",
                 kArmed + tap({1, 2, 3, 4, 5, 6}) + Lines{"seconds 2", "click " + kBoard + "/replay_btn", "seconds 0.6"} +
                     tap({4}) + Lines{"seconds 0.6"},
                 {{"show " + kBoard, "/state/counted", 1}, {"show " + kBoard + "/thing4", "/x", kSpot1X}}}),
    test::scenarioName);

} // namespace
} // namespace koravi
