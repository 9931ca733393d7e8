// SPDX-License-Identifier: GPL-3.0-or-later
// The station lessons as they ship, checked against values written out here, not read back
// from the code or the content: a wrong frame, a lost sound stop or a counter that locks
// at the wrong number in any shipped module fails here.
#include "lesson_scenarios.h"
#include "support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace koravi {
namespace {

using Json = nlohmann::json;

enum class SoundStop { No, Yes };

struct Counter {
    const char* symbol;
    int armingFrame;
};

struct ShippedLesson {
    int slide;
    std::vector<int> stations;  ///< frames of "sl1" … "sl5"
    std::optional<int> writing; ///< frame of the writing station
    SoundStop onMove;
    SoundStop onStart;
    int target;                 ///< balls a counter takes before it locks; 0: no counter
    std::vector<Counter> counters;
};

void PrintTo(const ShippedLesson& l, std::ostream* os) { *os << "slide " << l.slide; }

const Counter kPartOne[] = {{"m2_34", 15}, {"m2copy_40", 1}};

const std::vector<ShippedLesson> kLessons = {
    {7, {1, 5, 10, 14, 21}, 26, SoundStop::Yes, SoundStop::Yes, 1, {kPartOne[0], kPartOne[1]}},
    {8, {1, 6, 11, 15, 22}, 27, SoundStop::Yes, SoundStop::No, 2, {kPartOne[0], kPartOne[1]}},
    {9, {1, 5, 10, 14, 21}, 25, SoundStop::Yes, SoundStop::No, 3, {kPartOne[0], kPartOne[1]}},
    {10, {1, 5, 10, 14, 21}, 25, SoundStop::Yes, SoundStop::No, 4, {kPartOne[0], kPartOne[1]}},
    {11, {1, 5, 10, 14, 21}, 26, SoundStop::Yes, SoundStop::Yes, 5, {kPartOne[0], kPartOne[1]}},
    {12, {1, 13, 29, 43, 60}, std::nullopt, SoundStop::No, SoundStop::No, 0, {}},
    {21, {1, 5, 10, 14, 21}, 26, SoundStop::Yes, SoundStop::No, 6, {{"m2_35", 15}, {"m2copy2_41", 1}}},
    {22, {1, 5, 10, 14, 21}, 26, SoundStop::Yes, SoundStop::No, 7, {{"m2_35", 15}, {"m2copy_41", 1}}},
    {23, {1, 5, 10, 14, 21}, 26, SoundStop::Yes, SoundStop::No, 8, {{"m2_35", 15}, {"m2copy_41", 1}}},
    {24, {1, 5, 10, 14, 21}, 27, SoundStop::Yes, SoundStop::No, 9, {{"m2_35", 15}, {"m2copy_41", 1}}},
    {25, {1, 5, 10, 14, 21}, 25, SoundStop::Yes, SoundStop::No, 10, {{"m2_35", 15}, {"m2copy_41", 1}}},
};

class ShippedLessonTest : public test::LessonRun<::testing::TestWithParam<ShippedLesson>> {
protected:
    void enter(int slide)
    {
        for (const std::string& line : test::toSlide(slide))
            run(line);
        run("seconds 0.3"); // part two's help panel fades out as the slide arrives
    }
    std::string slotPath() const { return "my_lodar_" + std::to_string(GetParam().slide); }
    void soundOn() { test::playSound(runtime, runtime.root()); }
};

TEST_P(ShippedLessonTest, StationsStandOnTheirFramesAndStopSoundsAsTheSlideDoes)
{
    const ShippedLesson& l = GetParam();
    // The module's own start: a sound playing when it arrives shows whether station 1 stops it.
    for (const std::string& line : test::toSlide(l.slide)) {
        if (line == "load-wait")
            soundOn();
        run(line);
    }
    ASSERT_NE(runtime.root().child(slotPath() + "/module"), nullptr);
    run("seconds 0.3"); // part two's help panel fades out as the slide arrives
    std::string path = slotPath() + "/module";
    EXPECT_EQ(ask("show " + path)["frame"], l.stations[0]);
    bool stillPlaying = false;
    for (const PlayingSound& s : runtime.service<Sound>().playing())
        stillPlaying = stillPlaying || s.sound == "voice";
    EXPECT_EQ(stillPlaying, l.onStart == SoundStop::No) << "the sound stop when the module starts";

    for (size_t i = 1; i < 5; ++i) {
        runtime.service<Sound>().stopAll();
        soundOn();
        run("click " + path + "/nxt_btn");
        EXPECT_EQ(ask("show " + path)["frame"], l.stations[i]) << "station " << i + 1;
        bool kept = false;
        for (const PlayingSound& s : runtime.service<Sound>().playing())
            kept = kept || s.sound == "voice";
        EXPECT_EQ(kept, l.onMove == SoundStop::No) << "the sound stop on the move to station " << i + 1;
    }
    Json write = ask("show " + path + "/nijelikhi");
    EXPECT_EQ(write["exists"], l.writing.has_value());
    if (l.writing) {
        run("click " + path + "/nijelikhi");
        EXPECT_EQ(ask("show " + path)["frame"], *l.writing);
        EXPECT_EQ(ask("show " + path)["label"], "loader");
    }
}

TEST_P(ShippedLessonTest, CountersArmOnTheirFrameAndLockAtTheLessonsNumber)
{
    const ShippedLesson& l = GetParam();
    if (l.counters.empty())
        GTEST_SKIP() << "no ball counter on this slide";
    enter(l.slide);
    std::string path = slotPath() + "/module";
    for (const Counter& c : l.counters) {
        SCOPED_TRACE(c.symbol);
        // Walk the stations until the counter shows, then let it reach its arming frame.
        std::string at;
        for (int station = 0; station < 5 && at.empty(); ++station) {
            Json found = ask(std::string("find ") + c.symbol);
            if (!found.empty())
                at = found[0].get<std::string>();
            else
                run("click " + path + "/nxt_btn");
        }
        ASSERT_FALSE(at.empty()) << "no station shows " << c.symbol;
        run("frames 30");
        EXPECT_EQ(ask("show " + at)["frame"], c.armingFrame);
        EXPECT_EQ(ask("show " + at)["playing"], false);
        for (int b = 1; b <= 10; ++b)
            run("click " + at + "/ball" + std::to_string(b));
        EXPECT_EQ(ask("show " + at)["state"]["click_time"], l.target);
        int marked = 0;
        for (int b = 1; b <= 10; ++b)
            marked += ask("show " + at + "/ball" + std::to_string(b))["frame"] == 2;
        EXPECT_EQ(marked, l.target);
        // Back to station 1 for the next counter.
        for (int station = 0; station < 5; ++station)
            run("click " + path + "/pre_btn");
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLessonTest, ::testing::ValuesIn(kLessons),
                         [](const ::testing::TestParamInfo<ShippedLesson>& lesson) {
                             return "Slide" + std::to_string(lesson.param.slide);
                         });

/// The language the lesson speaks and the recording slide 7 greets the child with in it.
struct SpokenLanguage {
    const char* name;
    const char* language;
    const char* file;
};

void PrintTo(const SpokenLanguage& l, std::ostream* os) { *os << l.name; }

class SpokenLanguageTest : public test::LessonRun<::testing::TestWithParam<SpokenLanguage>> {};

TEST_P(SpokenLanguageTest, ASlideSpeaksItsLanguagesRecordingOrElseTheEnglish)
{
    const SpokenLanguage& l = GetParam();
    runtime.service<Modules>().setLanguage(l.language); // the intro is there already; the slides follow
    for (const std::string& line : test::toSlide(7))
        run(line);
    run("seconds 0.5");
    Json sounds = ask("sounds"), voices = Json::array();
    for (const Json& s : sounds["playing"])
        if (s["owner"] == "Koravi_S7")
            voices.push_back(s);
    ASSERT_EQ(voices.size(), 1u) << sounds.dump();
    EXPECT_EQ(voices[0]["sound"], "this_is");
    EXPECT_EQ(voices[0]["file"], l.file);
}

INSTANTIATE_TEST_SUITE_P(Shipped, SpokenLanguageTest,
                         ::testing::Values(SpokenLanguage{"Italian", "it", "voice/it/this_is_one.ogg"},
                                           SpokenLanguage{"ItalianLocale", "it_IT.UTF-8", "voice/it/this_is_one.ogg"},
                                           SpokenLanguage{"English", "en", "shared/voice/this_is_one.ogg"},
                                           SpokenLanguage{"NoRecordings", "fr", "shared/voice/this_is_one.ogg"}),
                         [](const ::testing::TestParamInfo<SpokenLanguage>& l) { return std::string(l.param.name); });

} // namespace
} // namespace koravi
