// SPDX-License-Identifier: GPL-3.0-or-later
// The writing station reading the pad, through the headless driver on the shipped lesson
// for three: what the child writes, what is read, what the voice says and whether the star
// by the model shines.
#include "lesson_scenarios.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace koravi {
namespace {

using Json = nlohmann::json;
using Path = std::vector<Point>;

const std::string kLesson = "my_lodar_9/module";
const std::string kReader = kLesson + "/reader";
// Where the writing goes on the stage: the board stands at (176, 36), 1100 by 640.
constexpr double kLeft = 570, kTop = 120;

Path arc(double cx, double cy, double rx, double ry, double from, double to)
{
    Path p;
    for (int k = 0; k <= 24; ++k) {
        double a = (from + (to - from) * k / 24) * M_PI / 180;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}
Path joined(Path a, const Path& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
/// A stroke drawn with the pointer, a move every few units as a hand gives them.
std::vector<std::string> drawn(const Path& path)
{
    auto at = [](Point p) { return std::to_string(kLeft + p.x) + "," + std::to_string(kTop + p.y); };
    std::vector<std::string> lines{"press " + at(path.front())};
    for (size_t k = 1; k < path.size(); ++k)
        lines.push_back("move " + at(path[k]));
    lines.push_back("release " + at(path.back()));
    return lines;
}

const Path kThree = joined(arc(150, 100, 90, 80, -170, 90), arc(150, 290, 105, 110, -90, 160));
const Path kFiveStem = joined(Path{{70, 0}, {60, 160}}, arc(140, 270, 110, 120, -120, 150));
const Path kFiveBar = {{70, 0}, {160, 0}, {260, 0}};
const Path kScribble = {{0, 0}, {300, 50}, {20, 120}, {280, 160}, {10, 240}, {300, 300}, {40, 380}, {250, 10}, {150, 400}};

struct Case {
    const char* name;
    std::vector<std::string> writing;
    std::string read;                ///< "" when the board is never read
    std::vector<std::string> voices; ///< the reader's lines, in the order they start
    bool star;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using test::operator+;

const std::vector<Case> kCases = {
    {"AThree", drawn(kThree), "3", {"thats_a"}, true},
    // The pause between the strokes is shorter than the reader's: it waits for the whole five.
    {"AFive", drawn(kFiveStem) + std::vector<std::string>{"seconds 0.5"} + drawn(kFiveBar), "5",
     {"looks_like_5", "can_you_write"}, false},
    {"AScribble", drawn(kScribble), "none", {}, false},
    {"AThreeClearedBeforeThePauseEnds", drawn(kThree) + std::vector<std::string>{"seconds 0.5", "click " + kLesson + "/drawing_A/module/btnErase"},
     "", {}, false},
};

class PadReaderTest : public test::LessonRun<::testing::TestWithParam<Case>> {};

TEST_P(PadReaderTest, ReadsThePadAPauseAfterThePencilLifts)
{
    const Case& c = GetParam();
    for (const std::string& line : test::toSlide(9))
        run(line);
    run("seconds 0.3");
    for (int i = 0; i < 4; ++i)
        run("click " + kLesson + "/nxt_btn");
    run("click " + kLesson + "/nijelikhi");
    run("load-wait");
    run("click " + kLesson + "/drawing_A/module/pencilTool");
    EXPECT_EQ(ask("show " + kReader)["state"]["expect"], 3);

    for (const std::string& line : c.writing)
        run(line);
    run("seconds 0.8");
    EXPECT_EQ(ask("show " + kReader)["state"]["reads"], 0) << "nothing is read while the child may go on";

    std::vector<std::string> voices;
    for (int step = 0; step < 60; ++step) {
        run("seconds 0.1");
        for (const PlayingSound& s : runtime.service<Sound>().playing())
            if (s.owner == "Koravi_S9" && (voices.empty() || voices.back() != s.sound))
                voices.push_back(s.sound);
    }
    Json state = ask("show " + kReader)["state"];
    EXPECT_EQ(state["reads"], c.read.empty() ? 0 : 1);
    EXPECT_EQ(state["read"], c.read);
    EXPECT_EQ(voices, c.voices);
    EXPECT_EQ(state["starred"], c.star);
    EXPECT_EQ(ask("show " + kReader + "/star")["frame"], c.star ? 16 : 1) << "the star shines, or stays hidden";
}

INSTANTIATE_TEST_SUITE_P(WritingStation, PadReaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& one) { return std::string(one.param.name); });

} // namespace
} // namespace koravi
