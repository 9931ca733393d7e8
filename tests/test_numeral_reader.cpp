// SPDX-License-Identifier: GPL-3.0-or-later
// The numeral reader with the templates a shipped lesson carries, on writing made here from
// geometry of its own (not from the templates): what each reads as, and what reads as none.
#include "app/lesson_classes.h"
#include "platform/internal/host.h"
#include "lessons/pad_reader.h"
#include "platform/module_loader.h"
#include "writing/numeral_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace koravi {
namespace {

// The templates of one shipped lesson are loaded once, and each writing in a table is read against
// them and compared with the numeral expected, 0 meaning that nothing was recognised. Strokes are
// built from straight lines and arcs, glued together where the pen stays down and kept as separate
// entries where it lifts. Two further tests feed the reader nothing, or no templates, and check
// which shape texts are accepted.
Stroke line(Point a, Point b, int steps = 12)
{
    Stroke s;
    for (int k = 0; k <= steps; ++k)
        s.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
    return s;
}
/// An arc of an ellipse round (cx, cy), angles in degrees, y downward.
Stroke arc(double cx, double cy, double rx, double ry, double from, double to, int steps = 32)
{
    Stroke s;
    for (int k = 0; k <= steps; ++k) {
        // With y downward a rising angle turns clockwise on the page: 0 is the right end, 90 the
        // bottom, 180 the left and -90 or 270 the top.
        double a = (from + (to - from) * k / steps) * M_PI / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}
Stroke joined(Stroke a, const Stroke& b)
{
    // The pieces need not meet exactly. The stem of the five ends at (60, 160) and its bowl starts
    // near (85, 166), so the stroke simply jumps between them; where the ends do meet, the point
    // is in the stroke twice.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Stroke> moved(std::vector<Stroke> strokes, double scale, double dx, double dy)
{
    // Scaling is about the origin and comes before the shift: with 0.15, 900 and 500 the point
    // (150, 100) lands on (922.5, 515).
    for (Stroke& s : strokes)
        for (Point& p : s)
            p = {p.x * scale + dx, p.y * scale + dy};
    return strokes;
}

/// The reader of the shipped lesson for three, as its module gives it.
const NumeralReader& shippedReader()
{
    // Loaded at the first call and shared by the tests after it. The reader is returned by value,
    // as the runtime and its module are gone when the lambda ends.
    static const NumeralReader reader = [] {
        Runtime runtime;
        registerLessonClasses(runtime.logicClasses());
        Clip& slot = runtime.root().addChild(host(runtime).makeClip("slot"));
        Modules& modules = runtime.service<Modules>();
        modules.setRoot(KORAVI_APP_ROOT);
        LoadHandle handle = modules.load("modules/Koravi_S9", slot);
        modules.wait(std::chrono::seconds(5));
        Clip* module = modules.module(handle);
        // A module that did not load, a missing symbol or unusable parameters all end in a reader
        // without templates, which the table test refuses before it reads.
        const Symbol* symbol = module ? module->library()->find("pad_reader") : nullptr;
        auto made = symbol ? PadReader::readerFor(symbol->params) : std::nullopt;
        return made ? *made : NumeralReader();
    }();
    return reader;
}

struct Writing {
    const char* name;
    std::vector<Stroke> strokes; ///< in a box about 300 wide and 400 high
    int reads;                   ///< 0: none
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside Writing.
void PrintTo(const Writing& w, std::ostream* os) { *os << w.name; }

const Stroke kThreeTop = arc(150, 100, 90, 80, -170, 90);
// Starts at (150, 180), just where the upper bump ends (100 + 80 = 290 - 110), so the two join
// without a jump.
const Stroke kThreeFoot = arc(150, 290, 105, 110, -90, 160);

// Uses the two bumps above while it is built, so it must stay below them: constants in one file
// are set up in order.
const std::vector<Writing> kWritings = {
    {"a one, a plain stick", {line({150, 0}, {150, 400})}, 1},
    {"a one with its flag", {joined(line({90, 70}, {150, 0}), line({150, 0}, {150, 400}))}, 1},
    {"a two", {joined(joined(arc(150, 100, 100, 100, 180, 360), line({250, 100}, {40, 400})), line({40, 400}, {270, 400}))}, 2},
    {"a three of two bumps", {joined(kThreeTop, kThreeFoot)}, 3},
    {"a three written small, far away", moved({joined(kThreeTop, kThreeFoot)}, 0.15, 900, 500), 3},
    {"a three written backwards from its foot", {[] {
         Stroke s = joined(kThreeTop, kThreeFoot);
         std::reverse(s.begin(), s.end());
         return s;
     }()},
     3},
    {"an open four in two strokes", {joined(line({60, 0}, {60, 260}), line({60, 260}, {300, 260})), line({220, 0}, {220, 400})}, 4},
    {"a five, its top bar drawn last", {joined(line({70, 0}, {60, 160}), arc(140, 270, 110, 120, -120, 150)), line({70, 0}, {260, 0})}, 5},
    {"a five, its top bar drawn first", {line({260, 0}, {70, 0}), joined(line({70, 0}, {60, 160}), arc(140, 270, 110, 120, -120, 150))}, 5},
    {"a seven with a crossbar", {joined(line({20, 0}, {280, 0}), line({280, 0}, {110, 400})), line({130, 200}, {250, 200})}, 7},
    {"an eight of two rings", {arc(150, 90, 80, 90, 0, 360), arc(150, 300, 100, 100, 0, 360)}, 8},
    {"a ten", {line({40, 0}, {40, 400}), arc(210, 200, 80, 200, -90, 270)}, 10},
    {"a ring, a zero", {arc(150, 200, 110, 190, -90, 270)}, 0},
    {"a level line", {line({0, 200}, {600, 200})}, 0},
    {"a dot", {{{100, 100}, {100.5, 100.5}}}, 0},
    {"a zigzag scribble",
     {{{0, 0}, {300, 50}, {20, 120}, {280, 160}, {10, 240}, {300, 300}, {40, 380}, {250, 10}, {150, 400}}},
     0},
    {"a spiral", {[] {
         Stroke s;
         for (int k = 0; k <= 120; ++k) {
             double t = k * M_PI / 12;
             // Each step turns 15 degrees, so 120 steps make five turns, and the radius grows from
             // 0 to about 251.
             s.push_back({150 + 8 * t * std::cos(t), 200 + 8 * t * std::sin(t)});
         }
         return s;
     }()},
     0},
};

class NumeralReaderTable : public ::testing::TestWithParam<Writing> {};

TEST_P(NumeralReaderTable, ReadsWhatIsWritten)
{
    // Without templates nothing is recognised, and the writings that expect 0 would pass for the
    // wrong reason.
    ASSERT_GT(shippedReader().templates(), 10u) << "the shipped lesson gives the reader its shapes";
    const Writing& w = GetParam();
    Reading r = shippedReader().read(w.strokes);
    EXPECT_EQ(r.numeral, w.reads) << "at a distance of " << r.distance;
}

INSTANTIATE_TEST_SUITE_P(FixedSet, NumeralReaderTable, ::testing::ValuesIn(kWritings),
                         [](const ::testing::TestParamInfo<Writing>& writing) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores here, and the
                             // names must differ: "a ten" becomes "a_ten". The cast keeps negative
                             // char values away from isalnum, which is undefined for them.
                             for (const char* c = writing.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(NumeralReader, ReadsNothingFromNothing)
{
    EXPECT_EQ(shippedReader().read({}).numeral, 0);
    EXPECT_EQ(shippedReader().read({{{5, 5}}}).numeral, 0) << "a touch with no stroke";
    // The same stick reads as 1 with the shipped templates, so the 0 comes from having none.
    EXPECT_EQ(NumeralReader().read({line({150, 0}, {150, 400})}).numeral, 0) << "a reader with no templates";
}

TEST(NumeralReader, ShapesAreReadOnlyWhenWellFormed)
{
    struct Case {
        const char* text;
        bool reads;
        size_t shapes;
    };
    // '|' parts one shape from the next, while ';' stays inside a shape. Numerals 0 to 10 pass at
    // the ends tried here, and 11 and -1 do not; a shape of a single point is refused. Empty text
    // is well formed with no shapes, and a trailing '|' adds none.
    const Case cases[] = {
        {"", true, 0},
        {"3=0,0 10,10;5,5 6,6", true, 1},
        {"3=0,0 10,10|0=1,1 2,2 3,3", true, 2},
        {"11=0,0 10,10", false, 0},
        {"-1=0,0 10,10", false, 0},
        {"three=0,0 10,10", false, 0},
        {"3 0,0 10,10", false, 0},
        {"3=0,0", false, 0},
        {"3=0,0 10,10|", true, 1},
    };
    for (const Case& c : cases) {
        auto shapes = parseShapes(c.text);
        EXPECT_EQ(shapes.has_value(), c.reads) << c.text;
        if (shapes) {
            EXPECT_EQ(shapes->size(), c.shapes) << c.text;
        }
    }
}

} // namespace
} // namespace koravi
