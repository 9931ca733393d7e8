// SPDX-License-Identifier: GPL-3.0-or-later
// The lesson as it ships: its own document and modules, driven through the headless
// driver by scenarios of script lines, each followed by what must then hold.
#include "lesson_scenarios.h"
#include "support.h"

#include <filesystem>
#include <fstream>

namespace koravi {
namespace {

using test::LessonTest;
using test::Scenario;
using test::Expect;
using test::repeat;
using test::toSlide;
using test::operator+;
using Json = nlohmann::json;

// All lines run before the first query, so a scenario checks the end state only. Something that
// must hold halfway needs a scenario of its own that stops there, as the two for the guide do: one
// ends on page five, the other goes on to close it and checks that it is back on frame 1.
TEST_P(LessonTest, Scenario)
{
    const Scenario& s = GetParam();
    for (const std::string& line : s.lines) {
        // Cleared before each line, so the message of a failure carries only what the failing line
        // wrote and not the output of those before it.
        out.str("");
        // Stops the scenario at the first line the driver refuses. The later lines and the queries
        // count on the state this line should have produced, so running them would only bury the
        // real cause under further failures.
        ASSERT_TRUE(driver.execute(line)) << line << ": " << out.str();
    }
    for (const Expect& e : s.expects) {
        // Each query is asked anew, and a failed comparison doesn't end the loop, so one run can
        // report several wrong values of the same end state.
        Json answer = ask(e.query);
        // An empty field compares the whole answer. The searches for "writing_pad" use this: the
        // full list has to match, so a second pad left over from an earlier visit fails the test
        // just as a missing one does, and an empty array says that none is left.
        if (e.field.empty()) {
            EXPECT_EQ(answer, e.value) << e.query;
            continue;
        }
        // The field is a JSON pointer and must start with a slash. A number in it picks an array
        // element: "/0/stem" is the "stem" of the first entry, "/children/1" the second child.
        Json::json_pointer at(e.field);
        // This check has to come before the comparison. Indexing a non-const answer with a pointer
        // to an absent key would add that key with a null value, and an expected null would then
        // pass by mistake. StartsOnTheIntro needs the difference: it expects "slide_jamping" to be
        // present and null.
        ASSERT_TRUE(answer.contains(at)) << e.query << " has no " << e.field << ": " << answer.dump();
        // Compared exactly, with no tolerance. Whole numbers and decimals of equal value match, so
        // an expected 1 also accepts 1.0, but a position such as -337.7 has to be reached to the
        // last digit. Scenarios therefore wait until a movement is over before they ask for where
        // it ended.
        EXPECT_EQ(answer[at], e.value) << e.query << " " << e.field;
    }
}

// The shortest way from the intro to the menu, whose label is "Manu". It is a list although it
// holds one line, so that scenarios can append their own lines with the + brought in from the test
// helpers. From here the first click on "nxt_Btn" leads to slide 1, the second to slide 2.
const std::vector<std::string> kToMenu = {"click intronxt_Btn"};

// The path of the module loaded on slide 10. It is only valid once toSlide(10) has run, and it has
// no leading slash: scenarios put it after a command word, and where a search answers with full
// paths the slash is added in front.
const std::string kTen = "my_lodar_10/module";
// The wait is part of opening the panel. It slides in from x -337.7 to 0, and after 1.1 seconds it
// has arrived, with its buttons within reach. Without the click on the arrow and the wait, a click
// on a section button does nothing, which AClosedPanelIsOutOfReach checks.
const std::vector<std::string> kOpenPanel = {"click intronxt_Btn", "click rollover_body/arrow_mc", "seconds 1.1"};

// Each scenario becomes a test of its own, so its name has to be unique and made of letters and
// digits. Click counts start from the menu: three times next and once previous is slide 3, then 2.
// Thirty times next still ends on slide 28, the last two clicks having no effect, while 28 clicks
// and one back give slide 27. Lines with "seconds" or "frames" let time pass for movements, and
// "load-wait" follows a click that loads a pad, whose controls are used after it.
INSTANTIATE_TEST_SUITE_P(
    Lesson, LessonTest,
    ::testing::Values(
        Scenario{"StartsOnTheIntro",
                 {"click home_Btn"},
                 {{"show /", "/label", "intro"},
                  {"show /", "/state/slide_jamping", nullptr},
                  {"show nxt_Btn", "/exists", false},
                  {"show pre_Btn", "/exists", false},
                  {"window", "/fullscreen", true},
                  {"modules", "/0/slot", "/loader_intro"}}},
        Scenario{"IntroNextLeadsToTheMenu",
                 kToMenu,
                 {{"show /", "/label", "Manu"},
                  {"show /", "/state/slide_jamping", 0},
                  {"show nxt_Btn", "/alpha", 1},
                  {"show pre_Btn", "/alpha", 1},
                  {"modules", "/0/stem", "Koravi_manuBG"},
                  {"show rollover_body", "/x", -337.7},
                  {"show rollover_body/arrow_mc", "/visible", true},
                  {"show rollover_body/arrow_mc2", "/visible", false}}},
        Scenario{"PreviousOnTheMenuReturnsToTheIntroWhereHomeStays",
                 {"click intronxt_Btn", "click pre_Btn", "click home_Btn"},
                 {{"show /", "/label", "intro"},
                  {"show /", "/state/slide_jamping", 0},
                  {"modules", "/0/stem", "Koravi_intro"}}},
        Scenario{"NextAndPreviousWalkTheSlides",
                 kToMenu + repeat("click nxt_Btn", 3) + std::vector<std::string>{"click pre_Btn"},
                 {{"show /", "/label", "Slide_2"}, {"modules", "/0/slot", "/my_lodar_2"}}},
        Scenario{"QuickClicksOnSlideFiveReachSlideSeven",
                 kToMenu + repeat("click nxt_Btn", 7),
                 {{"show /", "/label", "Slide_7"}, {"modules", "/0/stem", "Koravi_S7"}}},
        Scenario{"SlideTwentyEightDimsNextAndEndsThere",
                 kToMenu + repeat("click nxt_Btn", 30),
                 {{"show /", "/label", "Slide_28"}, {"show nxt_Btn", "/alpha", 0.3}}},
        Scenario{"PreviousFromSlideTwentyEightRestoresNext",
                 kToMenu + repeat("click nxt_Btn", 28) + std::vector<std::string>{"click pre_Btn"},
                 {{"show /", "/label", "Slide_27"}, {"show nxt_Btn", "/alpha", 1}}},
        Scenario{"HomeOnASlideLeadsToTheMenu",
                 kToMenu + repeat("click nxt_Btn", 12) + std::vector<std::string>{"click home_Btn"},
                 {{"show /", "/label", "Manu"}, {"modules", "/0/stem", "Koravi_manuBG"}}},
        Scenario{"MutingLastsAcrossPositions",
                 {"tap sb", "click intronxt_Btn", "click nxt_Btn"},
                 {{"sounds", "/master/volume", 0}, {"show sb/sb_icon", "/frame", 2}, {"show /", "/state/Mute1", true}}},
        Scenario{"SoundAndExitIgnoreTheMouse",
                 {"click sb", "click exit_Btn", "move exit_Btn"},
                 {{"sounds", "/master/volume", 1}, {"window", "/quitRequested", false},
                  {"show exit_Btn", "/frame", 1}}},
        Scenario{"ATouchEndingOnExitQuits",
                 {"touch-begin 900,500", "touch-end exit_Btn"},
                 {{"window", "/quitRequested", true}}},
        Scenario{"ATouchLeavingExitDoesNotQuit",
                 {"touch-begin exit_Btn", "touch-end 900,500"},
                 {{"window", "/quitRequested", false}, {"show exit_Btn", "/label", "cbOver"}}},
        // What the child drags or draws with keeps its touch: lifted over the exit or
        // the sound button it neither quits nor mutes.
        Scenario{"AFishLiftedOverExitSwimsBackAndTheLessonStays",
                 toSlide(14) + std::vector<std::string>{"seconds 1", "touch-begin my_lodar_14/module/ain_mov_1/drag1",
                                                        "move exit_Btn", "touch-end exit_Btn", "seconds 1"},
                 {{"window", "/quitRequested", false},
                  {"show my_lodar_14/module/ain_mov_1/drag1", "/x", 500},
                  {"show exit_Btn", "/frame", 1}}},
        Scenario{"AFishLiftedOverTheSoundButtonLeavesTheSoundOn",
                 toSlide(14) + std::vector<std::string>{"seconds 1", "touch-begin my_lodar_14/module/ain_mov_1/drag2",
                                                        "move sb", "touch-end sb"},
                 {{"sounds", "/master/volume", 1}, {"show /", "/state/Mute1", false}}},
        Scenario{"ALineDrawnOntoExitKeepsTheLesson",
                 toSlide(13) + std::vector<std::string>{"touch-begin my_lodar_13/module/board/goat", "move 960,300",
                                                        "move exit_Btn", "touch-end exit_Btn"},
                 {{"window", "/quitRequested", false}, {"show /", "/label", "Slide_13"}}},
        Scenario{"AStrokeEndingOnTheSoundButtonLeavesTheSoundOn",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 4) +
                     std::vector<std::string>{"click " + kTen + "/nijelikhi", "load-wait",
                                              "click " + kTen + "/drawing_A/module/pencilTool",
                                              "touch-begin " + kTen + "/drawing_A/module/board", "move sb",
                                              "touch-end sb"},
                 {{"sounds", "/master/volume", 1}, {"show sb/sb_icon", "/frame", 1}}},
        Scenario{"ATouchBegunOnABoardsBackgroundStillQuitsOnExit",
                 toSlide(14) + std::vector<std::string>{"seconds 1", "touch-begin my_lodar_14/module/ain_mov_1/drop_1",
                                                        "touch-end exit_Btn"},
                 {{"window", "/quitRequested", true}}},
        Scenario{"ThePanelOpens",
                 kOpenPanel,
                 {{"show rollover_body", "/x", 0},
                  {"show rollover_body/arrow_mc", "/visible", false},
                  {"show rollover_body/arrow_mc2", "/visible", true}}},
        Scenario{"ThePanelTurnsBackHalfway",
                 {"click intronxt_Btn", "click rollover_body/arrow_mc", "seconds 0.5", "click rollover_body/arrow_mc2",
                  "seconds 1"},
                 {{"show rollover_body", "/x", -337.7}, {"show rollover_body/arrow_mc", "/visible", true}}},
        Scenario{"TheFirstSectionLeadsToSlideOne",
                 kOpenPanel + std::vector<std::string>{"click rollover_body/button1"},
                 {{"show /", "/label", "Slide_1"}, {"show /", "/playing", false}}},
        Scenario{"TheSecondSectionLeadsToSlideFifteen",
                 kOpenPanel + std::vector<std::string>{"click rollover_body/button2"},
                 {{"show /", "/label", "Slide_15"}, {"modules", "/0/stem", "Koravi_S15"}}},
        Scenario{"TheStartButtonLeadsToSlideOne",
                 {"click intronxt_Btn", "click intro_mov/start_Btn"},
                 {{"show /", "/label", "Slide_1"}}},
        Scenario{"AClosedPanelIsOutOfReach",
                 {"click intronxt_Btn", "click rollover_body/button2"},
                 {{"show /", "/label", "Manu"}}},
        Scenario{"TheGrownUpsPanelOpensWithItsCloseButton",
                 {"click intronxt_Btn", "show mnj_44", "click mnj_44/TG_movBtn", "seconds 1.1"},
                 {{"show mnj_44/Text_mov", "/y", -373},
                  {"show mnj_44/Text_mov/cross_btn", "/visible", true},
                  {"show mnj_44/Text_mov/nxt_btn", "/visible", true},
                  {"show mnj_44/Text_mov/pre_btn", "/visible", false}}},
        Scenario{"TheGrownUpsGuideReadsToPageFiveAndRewindsOnClose",
                 kToMenu + std::vector<std::string>{"click mnj_44/TG_movBtn", "seconds 1.1"} +
                     repeat("click mnj_44/Text_mov/nxt_btn", 5) +
                     std::vector<std::string>{"seconds 2", "show mnj_44/Text_mov", "click mnj_44/Text_mov/cross_btn"},
                 {{"show mnj_44/Text_mov", "/frame", 1}, {"show mnj_44/Text_mov/cross_btn", "/visible", false}}},
        Scenario{"TheGuideStopsOnPageFive",
                 kToMenu + std::vector<std::string>{"click mnj_44/TG_movBtn", "seconds 1.1"} +
                     repeat("click mnj_44/Text_mov/nxt_btn", 5) + std::vector<std::string>{"seconds 2"},
                 {{"show mnj_44/Text_mov", "/label", "s5"},
                  {"show mnj_44/Text_mov", "/state/my_frame", 4},
                  {"show mnj_44/Text_mov/nxt_btn", "/visible", false}}},
        Scenario{"SectionOneHasItsTipStrip",
                 kToMenu + std::vector<std::string>{"click nxt_Btn", "click LO_mov_36/LO_movBtn", "seconds 1.1"},
                 {{"show LO_mov_36/Text_mov", "/y", -112}}},
        // A panel belongs to its slide: the next slide starts with its own, closed.
        Scenario{"TheTipStripStartsClosedOnTheNextSlide",
                 kToMenu + std::vector<std::string>{"click nxt_Btn", "click LO_mov_36/LO_movBtn", "seconds 1.1",
                                                    "click nxt_Btn", "seconds 1.1"},
                 {{"show /", "/label", "Slide_2"}, {"show LO_mov_36/Text_mov", "/y", 47.05}}},
        Scenario{"SectionTwoHelpStartsClosedOnTheNextSlide",
                 kOpenPanel + std::vector<std::string>{"click rollover_body/button2", "seconds 0.3",
                                                       "click ALO_movaa_54/LO_movBtn", "seconds 1.1", "click nxt_Btn",
                                                       "seconds 0.3"},
                 {{"show /", "/label", "Slide_16"},
                  {"show ALO_movaa_54/Text_mov", "/visible", false},
                  {"show ALO_movaa_54/Text_mov", "/alpha", 0}}},
        Scenario{"SectionTwoHelpFadesInAndOut",
                 kOpenPanel + std::vector<std::string>{"click rollover_body/button2", "seconds 0.3"},
                 {{"show ALO_movaa_54/Text_mov", "/visible", false}, {"show ALO_movaa_54/Text_mov", "/alpha", 0}}},
        Scenario{"SectionTwoHelpOpens",
                 kOpenPanel + std::vector<std::string>{"click rollover_body/button2", "seconds 0.3",
                                                       "click ALO_movaa_54/LO_movBtn", "seconds 1.1"},
                 {{"show ALO_movaa_54/Text_mov", "/visible", true},
                  {"show ALO_movaa_54/Text_mov", "/alpha", 1},
                  {"show ALO_movaa_54/Text_mov/nxt_btn", "/visible", true}}},
        // The number lessons
        Scenario{"ALessonStartsOnItsFirstStation",
                 toSlide(10),
                 {{"show " + kTen, "/label", "sl1"},
                  {"show " + kTen, "/state/slide_jamping", 0},
                  {"show " + kTen + "/nxt_btn", "/visible", true},
                  {"show " + kTen + "/pre_btn", "/visible", false}}},
        Scenario{"ALessonMovesOneStationPerClick",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 2) +
                     std::vector<std::string>{"click " + kTen + "/pre_btn", "click " + kTen + "/nxt_btn"},
                 {{"show " + kTen, "/label", "sl3"}, {"show " + kTen + "/pre_btn", "/visible", true}}},
        Scenario{"StationFiveOffersTheWritingButtonOnly",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 5),
                 {{"show " + kTen, "/label", "sl5"},
                  {"show " + kTen + "/nxt_btn", "/visible", false},
                  {"show " + kTen + "/nijelikhi", "/handCursor", true}}},
        Scenario{"TheWritingStationLoadsOnePadAfreshEachVisit",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 4) +
                     std::vector<std::string>{"click " + kTen + "/nijelikhi", "load-wait", "click " + kTen + "/pre_btn",
                                              "click " + kTen + "/nijelikhi", "load-wait"},
                 {{"show " + kTen, "/label", "loader"},
                  {"find writing_pad", "", Json::array({"/" + kTen + "/drawing_A/module"})},
                  {"modules", "/1/stem", "writing - Copy"}}},
        Scenario{"ThePadGoesWithItsSlide",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 4) +
                     std::vector<std::string>{"click " + kTen + "/nijelikhi", "load-wait", "click nxt_Btn"},
                 {{"find writing_pad", "", Json::array()}, {"modules", "/0/stem", "Koravi_S11"}}},
        Scenario{"ThePadDrawsWithThePencil",
                 toSlide(10) + repeat("click " + kTen + "/nxt_btn", 4) +
                     std::vector<std::string>{"click " + kTen + "/nijelikhi", "load-wait",
                                              "click " + kTen + "/drawing_A/module/pencilTool",
                                              "press " + kTen + "/drawing_A/module/board", "move 600,300",
                                              "release 600,300"},
                 {{"show " + kTen + "/drawing_A/module", "/state/active", "Pencil"},
                  {"show " + kTen + "/drawing_A/module/board", "/children/1", ""}}},
        Scenario{"SlideSevensCounterLocksAtOne",
                 toSlide(7) + repeat("click my_lodar_7/module/nxt_btn", 3) +
                     std::vector<std::string>{"click my_lodar_7/module/m2copy_40/ball3",
                                              "click my_lodar_7/module/m2copy_40/ball5"},
                 {{"show my_lodar_7/module/m2copy_40", "/state/click_time", 1},
                  {"show my_lodar_7/module/m2copy_40/ball3", "/frame", 2},
                  {"show my_lodar_7/module/m2copy_40/ball5", "/frame", 1},
                  {"show my_lodar_7/module/m2copy_40/ball5", "/handCursor", false}}},
        Scenario{"SlideTwentyFivesCounterTakesAllTen",
                 toSlide(25) + repeat("click my_lodar_25/module/nxt_btn", 3) +
                     std::vector<std::string>{"click my_lodar_25/module/m2copy_41/ball1",
                                              "click my_lodar_25/module/m2copy_41/ball1",
                                              "click my_lodar_25/module/m2copy_41/reload_btn"},
                 {{"show my_lodar_25/module/m2copy_41", "/state/click_time", 0},
                  {"show my_lodar_25/module/m2copy_41/ball1", "/frame", 1}}},
        Scenario{"ABoxOpensOnceFromItsStartFrame",
                 toSlide(12) + std::vector<std::string>{"click my_lodar_12/module/nxt_btn",
                                                        "click my_lodar_12/module/maine3_44/box3"},
                 {{"show my_lodar_12/module/maine3_44/box3", "/frame", 2},
                  {"show my_lodar_12/module/maine3_44/box3", "/handCursor", false},
                  {"show my_lodar_12/module", "/state/slide_jamping", 1}}},
        Scenario{"ASecondTapOnAnOpenBoxDoesNothing",
                 toSlide(12) + std::vector<std::string>{"click my_lodar_12/module/maine2a_11/box2", "frames 3",
                                                        "click my_lodar_12/module/maine2a_11/box2"},
                 {{"show my_lodar_12/module/maine2a_11/box2", "/frame", 5}}},
        Scenario{"SoundsPlayOnAcrossTheBoxStations",
                 toSlide(12) + std::vector<std::string>{"click my_lodar_12/module/maine2a_11/box2",
                                                        "click my_lodar_12/module/nxt_btn"},
                 {{"show my_lodar_12/module", "/label", "sl2"}, {"sounds", "/playing/0/owner", "Koravi_S12"}}},
        Scenario{"TheLateDotClipArmsOnItsFrame",
                 toSlide(10) + std::vector<std::string>{"click " + kTen + "/nxt_btn", "frames 40"},
                 {{"show " + kTen + "/m4_45", "/frame", 28}, {"show " + kTen + "/m4_45", "/playing", false},
                  {"show " + kTen + "/m4_45/reloadBtn", "/handCursor", true}}}),
    test::scenarioName);

// Stands apart from the scenarios because here the start itself has to fail, before there is a
// lesson to drive. It calls startLesson directly, on a folder holding no document or a bad one.
TEST(LessonDocument, AMissingOrDamagedDocumentStopsTheStartWithItsName)
{
    // A folder of the test's own, so that the real lesson document is neither read nor
    // overwritten.
    auto root = test::scratchDir("koravi-lesson-document");
    struct Case {
        const char* bytes; ///< null: no file at all
        const char* says;
    };
    // The cases are no file, a file of zero bytes, and one that begins like an archive but
    // continues with plain words. The last makes sure that the opening bytes alone are not enough
    // to be accepted. The space after \x04 also ends the escape, since a hexadecimal escape takes
    // in every hex digit that follows it.
    for (Case c : {Case{nullptr, "is missing"}, Case{"", "is damaged"}, Case{"PK\x03\x04 not really", "is damaged"}}) {
        // Clears what the previous case wrote, so that no case depends on the order of the list.
        // In the first round there may be nothing to remove, which is not an error for this call.
        std::filesystem::remove(root / kLessonDocument);
        // Tests the pointer and not the text: an empty string is not null, so the second case
        // still creates a file, with nothing in it. The stream is a temporary that closes at the
        // end of its statement, so the bytes are on disk before startLesson looks for them.
        if (c.bytes)
            std::ofstream(root / kLessonDocument) << c.bytes;
        // A new runtime for each case, so nothing from one failed start can affect the next.
        Runtime runtime;
        // Declared inside the loop as well, so a message from the case before can't satisfy the
        // checks below.
        std::string error;
        EXPECT_FALSE(startLesson(runtime, root, &error));
        // The message has to give the full path and not just the file name, so that whoever reads
        // it knows which folder was searched.
        EXPECT_NE(error.find((root / kLessonDocument).string()), std::string::npos) << error;
        // The wording separates the two causes: a file that isn't there is "missing", while one
        // that is there but can't be used, even an empty one, is "damaged".
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Removes the folder with the file of the last case still in it. The checks in the loop are of
    // the kind that lets the test go on, so this line is reached even when one of them fails.
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace koravi
