// SPDX-License-Identifier: GPL-3.0-or-later
// Tracing the numeral on the pencil's card of each number lesson, through the runtime's real
// input path: traces along the module's own strokes, and the wrong ones a child makes.
#include "lesson_scenarios.h"
#include "shell/progress.h"
#include "support.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"

#include "writing/stroke_check.h"
#include "writing/strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace koravi {
namespace {

using Json = nlohmann::json;

struct TraceLesson {
    int slide;
    const char* pen;          ///< the pencil's card on station 3
    int strokes;
    const char* acrossVoice;  ///< what a straight line across from the start hears (the seven's runs along its bar)
};

void PrintTo(const TraceLesson& l, std::ostream* os) { *os << "slide " << l.slide; }

const std::vector<TraceLesson> kTraceLessons = {
    {7, "m5_53", 1, "trace_up"},        {8, "m5_52", 1, "trace_round"},  {9, "m5_52", 1, "trace_round"},
    {10, "m5_52", 2, "trace_down"},     {11, "m5_52", 2, "trace_down"},  {21, "m5_54", 1, "trace_across"},
    {22, "m5_54", 1, "trace_down"},   {23, "m5copy2_60", 1, "trace_round"}, {24, "m5_53", 1, "trace_round"},
    {25, "m5_53", 2, "trace_down"},
};

/// The strokes a lesson's module carries, read from its source, so the traces follow the
/// very points its pencil passes.
std::vector<Stroke> moduleStrokes(int slide)
{
    std::ifstream in(std::string(KORAVI_CONTENT_DIR) + "/modules/Koravi_S" + std::to_string(slide) + "/manifest.json");
    Json manifest = Json::parse(in);
    auto strokes = parseStrokes(manifest["params"]["strokes"].get<std::string>());
    return strokes ? *strokes : std::vector<Stroke>{};
}

/// The strokes of another lesson's numeral, in the same card's coordinates.
std::vector<Stroke> otherStrokes(int slide) { return moduleStrokes(slide == 9 ? 22 : 9); }

/// A child's hand along `path`: steps of about 12 units, a wobble of up to 12 units across
/// the way, a pause halfway and a short overshoot at the end.
std::vector<Point> handAlong(const std::vector<Point>& path, double wobble = 12)
{
    std::vector<Point> out;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        Point a = path[i], b = path[i + 1];
        double length = std::hypot(b.x - a.x, b.y - a.y);
        int steps = std::max(1, int(length / 12));
        double nx = length > 0 ? -(b.y - a.y) / length : 0, ny = length > 0 ? (b.x - a.x) / length : 0;
        for (int s = 0; s < steps; ++s) {
            double t = double(s) / steps;
            double w = wobble * std::sin(double(out.size()) * 0.7);
            out.push_back({a.x + (b.x - a.x) * t + nx * w, a.y + (b.y - a.y) * t + ny * w});
        }
    }
    Point last = path.back(), before = path[path.size() - 2];
    double length = std::max(1e-9, std::hypot(last.x - before.x, last.y - before.y));
    out.push_back(last);
    out.push_back({last.x + (last.x - before.x) / length * 20, last.y + (last.y - before.y) / length * 20});
    return out;
}

class TraceBoardTest : public test::LessonRun<::testing::TestWithParam<TraceLesson>> {
protected:
    /// To the pencil's station, and on until the pencil has written the numeral.
    void enterPencil(int slide)
    {
        for (const std::string& line : test::toSlide(slide))
            run(line);
        run("seconds 0.3");
        run("click " + module() + "/nxt_btn");
        run("click " + module() + "/nxt_btn");
        run("seconds 3");
    }
    std::string module() const { return "my_lodar_" + std::to_string(GetParam().slide) + "/module"; }
    std::string board(const char* pen = nullptr) const
    {
        return module() + "/" + (pen ? pen : GetParam().pen) + "/trace";
    }
    Json state(const char* pen = nullptr) { return ask("show " + board(pen))["state"]; }
    std::string at(Point local, const char* pen = nullptr)
    {
        Point p = runtime.find(board(pen))->localToStage(local);
        std::ostringstream s;
        s.precision(10);
        s << p.x << "," << p.y;
        return s.str();
    }
    enum class By { Mouse, Finger };
    /// Presses at the path's start, moves along it (pausing halfway) and lets go at its end.
    void trace(const std::vector<Point>& path, const char* pen = nullptr, By by = By::Mouse)
    {
        run((by == By::Finger ? "touch-begin " : "press ") + at(path.front(), pen));
        for (size_t i = 1; i < path.size(); ++i) {
            run("move " + at(path[i], pen));
            if (i == path.size() / 2)
                run("seconds 0.5");
        }
        run((by == By::Finger ? "touch-end " : "release ") + at(path.back(), pen));
    }
    std::set<std::string> voices()
    {
        std::set<std::string> names;
        for (const PlayingSound& s : runtime.service<Sound>().playing())
            names.insert(s.sound);
        return names;
    }
};

TEST_P(TraceBoardTest, ArmsOnceThePencilHasWrittenTheNumeralAndAsksTheChild)
{
    const TraceLesson& l = GetParam();
    for (const std::string& line : test::toSlide(l.slide))
        run(line);
    run("seconds 0.3");
    run("click " + module() + "/nxt_btn");
    run("click " + module() + "/nxt_btn");
    run("seconds 1");
    EXPECT_EQ(state()["armed"], false) << "while the pencil writes";
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], false);
    run("seconds 2");
    EXPECT_EQ(state()["armed"], true);
    EXPECT_EQ(state()["stroke"], 1);
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], true);
    EXPECT_EQ(ask("show " + board() + "/arrow")["visible"], true);
    EXPECT_TRUE(voices().count("trace_now"));
    int asking = 0;
    for (const PlayingSound& s : runtime.service<Sound>().playing())
        asking += s.sound == "trace_now";
    EXPECT_EQ(asking, 1) << "a slide with two cards asks once";
    // The start dot stands on the first stroke's first point.
    Json dot = ask("show " + board() + "/start");
    Stroke first = moduleStrokes(l.slide)[0];
    EXPECT_NEAR(dot["x"].get<double>(), first[0].x, 1e-6);
    EXPECT_NEAR(dot["y"].get<double>(), first[0].y, 1e-6);
}

TEST_P(TraceBoardTest, TheStrokesTracedInOrderWriteTheNumeral)
{
    const TraceLesson& l = GetParam();
    enterPencil(l.slide);
    std::vector<Stroke> strokes = moduleStrokes(l.slide);
    ASSERT_EQ(int(strokes.size()), l.strokes);
    int number = l.slide <= 11 ? l.slide - 6 : l.slide - 15;
    for (size_t k = 0; k < strokes.size(); ++k) {
        EXPECT_EQ(state()["stroke"], int(k + 1));
        EXPECT_FALSE(runtime.service<Progress>().finished(number));
        trace(handAlong(strokes[k]));
        EXPECT_EQ(state()["verdict"], "accepted") << "stroke " << k + 1;
        EXPECT_EQ(state()["tries"], 0);
    }
    EXPECT_EQ(state()["done"], true);
    EXPECT_TRUE(runtime.service<Progress>().finished(number)) << "a traced numeral earns its star on the menu";
    EXPECT_TRUE(voices().count("wrote"));
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], false);
    run("seconds 1");
    EXPECT_EQ(ask("show " + board() + "/star")["frame"], 14) << "the star has popped up";
    EXPECT_EQ(ask("show " + module() + "/glow3")["frame"], 480) << "the next button glows at once";
    // A finished numeral takes no more strokes.
    trace(handAlong(strokes[0]));
    EXPECT_EQ(state()["done"], true);
    EXPECT_EQ(state()["tries"], 0);
}

TEST_P(TraceBoardTest, WrongTracesAreRefusedWithWordsThatSayWhatToDo)
{
    const TraceLesson& l = GetParam();
    enterPencil(l.slide);
    Stroke first = moduleStrokes(l.slide)[0];
    Stroke reversed(first.rbegin(), first.rend());
    Stroke midway(first.begin() + long(first.size() / 2), first.end());
    Point s = first[0];
    Stroke across = {s, {s.x + 150, s.y}, {s.x + 300, s.y}};
    if (s.x > 220)
        across = {s, {s.x - 150, s.y}, {s.x - 300, s.y}};
    struct Wrong {
        const char* name;
        Stroke path;
        const char* verdict; ///< null: any refusal
        const char* voice;   ///< null: any of the "follow the dots" lines
    };
    const Wrong wrongs[] = {
        {"backwards", reversed, "backwards", "trace_start"},
        {"started mid-stroke", midway, "startedElsewhere", "trace_start"},
        {"another numeral", otherStrokes(l.slide)[0], nullptr, nullptr},
        {"a line across", across, nullptr, l.acrossVoice},
    };
    int tries = 0;
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.name);
        if (tries == 2) { // the third miss has the pencil show the stroke again
            // so the replay starts the board afresh
            run("click " + module() + "/" + l.pen + "/reloadBtn");
            run("seconds 3");
            tries = 0;
        }
        trace(w.path);
        ++tries;
        EXPECT_NE(state()["verdict"], "accepted");
        if (w.verdict) {
            EXPECT_EQ(state()["verdict"], w.verdict);
        }
        EXPECT_EQ(state()["tries"], tries);
        EXPECT_EQ(state()["stroke"], 1);
        std::set<std::string> heard = voices();
        EXPECT_TRUE(heard.count("oops"));
        if (w.voice) {
            EXPECT_TRUE(heard.count(w.voice)) << "heard " << testing::PrintToString(heard);
        } else {
            EXPECT_TRUE(heard.count("trace_start") || heard.count("trace_down") || heard.count("trace_up") ||
                        heard.count("trace_across") || heard.count("trace_round"))
                << "heard " << testing::PrintToString(heard);
        }
        run("seconds 1");
        // The refused ink has faded away; the start dot pulses again.
        for (auto& layer : runtime.find(board() + "/ink")->children())
            EXPECT_FALSE(layer->visible());
    }
}

class TwoStrokes : public TraceBoardTest {};

TEST_P(TwoStrokes, TheSecondStrokeWaitsItsTurn)
{
    const TraceLesson& l = GetParam();
    enterPencil(l.slide);
    std::vector<Stroke> strokes = moduleStrokes(l.slide);
    // (the five's bar starts where its first stroke does, so only the way it goes tells)
    trace(handAlong(strokes[1]));
    EXPECT_NE(state()["verdict"], "accepted");
    EXPECT_EQ(state()["stroke"], 1);
    trace(handAlong(strokes[0]));
    EXPECT_EQ(state()["stroke"], 2);
    Json dot = ask("show " + board() + "/start");
    EXPECT_NEAR(dot["x"].get<double>(), strokes[1][0].x, 1e-6) << "the dot moves on to the next stroke";
    EXPECT_NEAR(dot["y"].get<double>(), strokes[1][0].y, 1e-6);
    EXPECT_TRUE(voices().count("chime"));
    trace(handAlong(strokes[1]), nullptr, By::Finger);
    EXPECT_EQ(state()["done"], true) << "a finger traces as the mouse does";
}

std::string slideName(const ::testing::TestParamInfo<TraceLesson>& lesson)
{
    return "Slide" + std::to_string(lesson.param.slide);
}

INSTANTIATE_TEST_SUITE_P(Shipped, TraceBoardTest, ::testing::ValuesIn(kTraceLessons), slideName);
// the four, the five and the ten
INSTANTIATE_TEST_SUITE_P(Shipped, TwoStrokes, ::testing::Values(kTraceLessons[3], kTraceLessons[4], kTraceLessons[9]),
                         slideName);

class TraceFour : public TraceBoardTest {};

TEST_P(TraceFour, ThreeMissesOnAStrokeAndThePencilShowsItAgain)
{
    enterPencil(10);
    std::vector<Stroke> strokes = moduleStrokes(10);
    trace(handAlong(strokes[0]));
    ASSERT_EQ(state()["stroke"], 2);
    Stroke backwards(strokes[1].rbegin(), strokes[1].rend());
    for (int miss = 1; miss <= 2; ++miss) {
        trace(backwards);
        EXPECT_EQ(state()["tries"], miss);
        EXPECT_EQ(ask("show " + module() + "/m5_52/four_pen")["playing"], false);
    }
    trace(backwards);
    EXPECT_TRUE(voices().count("trace_watch"));
    Json demo = ask("show " + module() + "/m5_52/four_pen");
    EXPECT_EQ(demo["playing"], true) << "the pencil writes the stroke again";
    EXPECT_EQ(demo["label"], "stroke2");
    EXPECT_EQ(demo["alpha"], 1);
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], false);
    // While the pencil shows it, the board takes no stroke.
    trace(handAlong(strokes[1]));
    EXPECT_EQ(state()["done"], false);
    run("seconds 2");
    demo = ask("show " + module() + "/m5_52/four_pen");
    EXPECT_EQ(demo["playing"], false);
    EXPECT_EQ(state()["tries"], 0);
    EXPECT_EQ(state()["stroke"], 2);
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], true);
    trace(handAlong(strokes[1]));
    EXPECT_EQ(state()["done"], true);
}

TEST_P(TraceFour, TheReplayClearsTheTraceAndTheBoardArmsAgainAfterThePencil)
{
    enterPencil(10);
    std::vector<Stroke> strokes = moduleStrokes(10);
    trace(handAlong(strokes[0]));
    trace({strokes[1][0], {strokes[1][0].x + 300, strokes[1][0].y}});
    EXPECT_EQ(state()["tries"], 1);
    run("click " + module() + "/m5_52/reloadBtn");
    Json s = state();
    EXPECT_EQ(s["armed"], false);
    EXPECT_EQ(s["stroke"], 1);
    EXPECT_EQ(s["tries"], 0);
    EXPECT_EQ(ask("show " + board() + "/ink")["children"].size(), 0u);
    EXPECT_EQ(ask("show " + board() + "/start")["visible"], false);
    trace(handAlong(strokes[0]));
    EXPECT_EQ(state()["stroke"], 1) << "no trace while the pencil writes";
    run("seconds 3");
    EXPECT_EQ(state()["armed"], true);
    EXPECT_TRUE(voices().count("trace_now"));
    trace(handAlong(strokes[0]));
    trace(handAlong(strokes[1]));
    EXPECT_EQ(state()["done"], true);
}

INSTANTIATE_TEST_SUITE_P(Shipped, TraceFour, ::testing::Values(kTraceLessons[3]), slideName);

// A card shown larger or smaller on the stage keeps the board's distances in stage units: a
// start 80 stage units off the dot misses on a card twice the size, one 38 off passes on a
// card half the size (in the card's own units, they would be the other way round).
TEST(TraceBoardOnACard, ThePassingDistanceIsInStageUnitsWhateverTheCardsScale)
{
    struct Case {
        double scale;
        double off; ///< stage units
        const char* verdict;
    };
    for (Case c : {Case{2, 80, "startedElsewhere"}, Case{0.5, 38, "accepted"}}) {
        SCOPED_TRACE(c.scale);
        Runtime runtime;
        registerLessonClasses(runtime.logicClasses());
        test::Authoring art;
        Symbol& demo = art.symbol("demo", 4);
        demo.timeline.labels = {{"stroke1", 2}, {"stroke1_end", 3}};
        demo.frameActions[4] = kStopAction;
        art.symbol("pad", 1, test::box(-100, -100, 300, 400));
        art.symbol("empty", 1);
        Symbol& board = art.symbol("trace_board");
        board.logicClass = "TraceBoard";
        board.params.set("strokes", "0,0 0,25 0,50 0,75 0,100");
        board.params.set("demo", "pen");
        board.params.set("replay", "pen"); // any sibling will do here
        test::Authoring::place(board, "pad", "pad", 1, 1);
        for (const char* part : {"ink", "start", "arrow", "star"})
            test::Authoring::place(board, part, "empty", 1, 1);
        Symbol& card = art.symbol("card");
        test::Authoring::place(card, "pen", "demo", 1, 1);
        test::Authoring::place(card, "trace", "trace_board", 1, 1);
        runtime.root().setGraphic(test::box(0, 0, 1920, 1080));
        Clip& placed = runtime.root().addChild(host(runtime).instantiate(art.library, "card", "card"));
        placed.setPosition(600, 300);
        placed.setScale(c.scale, c.scale);
        host(runtime).advanceFrames(4);
        Clip& trace = *runtime.find("card/trace");
        auto send = [&](InputEvent::Kind kind, Point local) {
            host(runtime).handleInput({kind, trace.localToStage(local), 0});
        };
        send(InputEvent::Kind::PointerDown, {c.off / c.scale, 0});
        for (double y = 10 / c.scale; y <= 100; y += 10)
            send(InputEvent::Kind::PointerMove, {0, y});
        send(InputEvent::Kind::PointerUp, {0, 100});
        std::string verdict;
        for (auto& [name, value] : trace.logic()->state())
            if (name == "verdict")
                verdict = *std::get<const std::string*>(value);
        EXPECT_EQ(verdict, c.verdict);
    }
}

// A trace whose pointer samples lie far apart still passes the points between them, a
// closed stroke gone round the wrong way is told apart only by its order, and a stroke
// drawn larger, aside or turned passes up to the limits and not beyond.
TEST(StrokeCheck, FollowsTheSegmentsBetweenSparseSamplesAndTheWayRoundAClosedStroke)
{
    Stroke line;
    for (int i = 0; i <= 10; ++i)
        line.push_back({0, 30.0 * i});
    Stroke ring;
    for (int i = 0; i <= 24; ++i)
        ring.push_back({100 * std::sin(i * M_PI / 12), -100 * std::cos(i * M_PI / 12)});
    Stroke ringBackwards(ring.rbegin(), ring.rend());
    // round the first quarter, straight across to the last, and on round to the end
    Stroke shortCut(ring.begin(), ring.begin() + 7);
    shortCut.insert(shortCut.end(), ring.begin() + 18, ring.end());
    Stroke ring150;
    for (Point p : ring)
        ring150.push_back({p.x * 1.5, p.y * 1.5});
    auto sized = [](const Stroke& s, double k) {
        Stroke out;
        for (Point p : s)
            out.push_back({p.x * k, p.y * k});
        return out;
    };
    auto aside = [](const Stroke& s, double dx) {
        Stroke out;
        for (Point p : s)
            out.push_back({p.x + dx, p.y});
        return out;
    };
    // about the line's middle, (0, 150)
    auto turned = [](const Stroke& s, double degrees) {
        double r = degrees * M_PI / 180;
        Stroke out;
        for (Point p : s)
            out.push_back({-(p.y - 150) * std::sin(r), 150 + (p.y - 150) * std::cos(r)});
        return out;
    };
    struct Case {
        const char* name;
        Stroke stroke;
        Stroke trace;
        StrokeVerdict verdict;
    };
    const Case cases[] = {
        {"two samples, both ends", line, {{0, 0}, {0, 300}}, StrokeVerdict::Accepted},
        {"39 units aside", line, {{0, 0}, {0, 90}, {39, 120}, {39, 180}, {0, 210}, {0, 300}}, StrokeVerdict::Accepted},
        {"a loop 120 units off", line, {{0, 0}, {0, 90}, {120, 150}, {0, 210}, {0, 300}}, StrokeVerdict::LeftThePath},
        {"a short cut across the ring", ring, shortCut, StrokeVerdict::Skipped},
        {"stops halfway", line, {{0, 0}, {0, 150}}, StrokeVerdict::StoppedShort},
        {"round the ring", ring, ring, StrokeVerdict::Accepted},
        {"round the ring the other way", ring, ringBackwards, StrokeVerdict::Backwards},
        // A well-shaped stroke a little larger or aside is the child's own; far larger or
        // farther aside, it is not the printed one.
        {"a ring 1.38 times as large", ring150, sized(ring150, 1.38), StrokeVerdict::Accepted},
        {"a ring 1.42 times as large", ring150, sized(ring150, 1.42), StrokeVerdict::StartedElsewhere},
        {"a ring 0.67 times as large", ring150, sized(ring150, 0.67), StrokeVerdict::Accepted},
        {"a ring 0.63 times as large", ring150, sized(ring150, 0.63), StrokeVerdict::StartedElsewhere},
        {"a line 69 units aside", line, aside(line, 69), StrokeVerdict::Accepted},
        {"a line 71 units aside", line, aside(line, 71), StrokeVerdict::StartedElsewhere},
        {"a line turned 20 degrees", line, turned(line, 20), StrokeVerdict::Accepted},
        {"a line turned 24 degrees", line, turned(line, 24), StrokeVerdict::StartedElsewhere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdictName(checkStroke(c.stroke, c.trace, 40).verdict), verdictName(c.verdict)) << c.name;
}

} // namespace
} // namespace koravi
