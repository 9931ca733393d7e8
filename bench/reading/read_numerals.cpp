// SPDX-License-Identifier: GPL-3.0-or-later
// How well the writing station reads what a child writes: traces made from each shipped
// lesson's own strokes (read out of its module by the program's module loader) go through the
// reader each lesson carries. Prints the confusion matrix over 1 … 10 and none, the share of
// good traces read right, the share of scribbles and lines read as a numeral, and what one
// reading costs.
// Usage: koravi_read_numerals [APP_ROOT]   (the folder that holds modules/, built or installed)
#include "handwriting_traces.h"
#include "shipped_lessons.h"

#include "lessons/pad_reader.h"
#include "platform/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace koravi;
using traces::Trace;

namespace {

struct Lesson {
    int numeral;
    std::vector<Stroke> strokes;
    NumeralReader reader;
    NumeralReader open; ///< the same templates with no limits: the nearest, however far
};

std::vector<Lesson> shippedLessons(const std::string& root)
{
    std::vector<Lesson> lessons;
    for (int slide : shipped::kLessonSlides) {
        auto [library, symbol] = shipped::lessonSymbol(root, slide, "pad_reader");
        auto reader = PadReader::readerFor(symbol->params);
        double far = std::numeric_limits<double>::infinity();
        auto open = PadReader::readerFor(symbol->params, {.distance = far, .smallest = 0, .inkPerSize = far});
        auto strokes = parseStrokes(symbol->params.text("strokes"));
        if (!reader || !strokes) {
            std::fprintf(stderr, "slide %d: the reader's shapes or strokes do not read\n", slide);
            std::exit(1);
        }
        lessons.push_back({symbol->params.whole("expect").value_or(0), std::move(*strokes), std::move(*reader), std::move(*open)});
    }
    std::sort(lessons.begin(), lessons.end(), [](const Lesson& a, const Lesson& b) { return a.numeral < b.numeral; });
    return lessons;
}

struct Tally {
    std::map<int, std::map<int, int>> matrix; ///< written -> read -> count
    std::vector<double> micros;
};

int readOne(const NumeralReader& reader, const Trace& t, Tally& tally)
{
    auto start = std::chrono::steady_clock::now();
    Reading r = reader.read(t.strokes);
    tally.micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    return r.numeral;
}

} // namespace

/// With --distances: how far each kind of trace lies from its nearest template, as shares
/// of its size (the least, the 10th, 50th and 90th percentile, the largest), to choose the
/// reader's limits by.
void printDistances(const std::vector<Lesson>& lessons, const std::vector<std::vector<Stroke>>& all)
{
    std::map<std::string, std::vector<double>> byKind;
    std::map<std::string, std::vector<double>> inkByKind;
    auto ink = [](const std::vector<Stroke>& strokes) {
        traces::Box b = traces::boxOf(strokes);
        double length = 0;
        for (const Stroke& s : strokes)
            for (size_t k = 1; k < s.size(); ++k)
                length += std::hypot(s[k].x - s[k - 1].x, s[k].y - s[k - 1].y);
        return length / std::max(b.x1 - b.x0, b.y1 - b.y0);
    };
    auto note = [&](const std::string& kind, const Lesson& l, const Trace& t) {
        Reading r = l.open.read(t.strokes);
        byKind[kind].push_back(r.distance);
        inkByKind[kind].push_back(ink(t.strokes));
    };
    for (const Lesson& l : lessons)
        for (int n = 1; n <= 10; ++n)
            for (const Trace& t : traces::goodTraces(n, all[size_t(n)]))
                note("good: " + t.kind, l, t);
    std::vector<Trace> marks = traces::scribbles(traces::boxOf(all[3]));
    for (const Lesson& l : lessons)
        for (const Trace& t : marks)
            note("mark: " + t.kind, l, t);
    std::printf("%-36s %8s %8s %8s %8s %8s   ink per size: %6s %6s %6s\n", "kind", "min", "10%", "50%", "90%", "max", "10%",
                "50%", "max");
    for (auto& [kind, d] : byKind) {
        std::sort(d.begin(), d.end());
        auto& i = inkByKind[kind];
        std::sort(i.begin(), i.end());
        auto at = [](const std::vector<double>& v, double q) { return v[size_t(q * double(v.size() - 1))]; };
        std::printf("%-36s %8.4f %8.4f %8.4f %8.4f %8.4f   %20.2f %6.2f %6.2f\n", kind.c_str(), d.front(), at(d, 0.1), at(d, 0.5),
                    at(d, 0.9), d.back(), at(i, 0.1), at(i, 0.5), i.back());
    }
}

int main(int argc, char** argv)
{
    bool distances = argc > 1 && std::string(argv[1]) == "--distances";
    if (distances)
        --argc, ++argv;
    std::string root = argc > 1 ? argv[1] : KORAVI_APP_ROOT;
    std::vector<Lesson> lessons = shippedLessons(root);
    std::vector<std::vector<Stroke>> all(11);
    for (const Lesson& l : lessons)
        all[size_t(l.numeral)] = l.strokes;
    if (distances) {
        printDistances(lessons, all);
        return 0;
    }

    // Every lesson's reader reads every numeral's good traces: a child may write any of them.
    Tally good, wrong, scribbled;
    int goodRight = 0, goodCount = 0;
    for (const Lesson& lesson : lessons)
        for (int n = 1; n <= 10; ++n)
            for (const Trace& t : traces::goodTraces(n, all[size_t(n)])) {
                int read = readOne(lesson.reader, t, good);
                ++good.matrix[n][read];
                goodRight += read == n;
                ++goodCount;
            }

    // Narrower and wider numerals, apart from the good set the tracing board shares.
    std::map<int, std::pair<int, int>> reshaped; // numeral -> read right, all
    for (const Lesson& lesson : lessons)
        for (int n = 1; n <= 10; ++n)
            for (const Trace& t : traces::reshapedTraces(n, all[size_t(n)])) {
                reshaped[n].first += readOne(lesson.reader, t, good) == n;
                ++reshaped[n].second;
            }

    // The tracing board's wrong traces, as the reader sees them: a cloud of points forgets
    // order and direction, so backwards or reordered strokes still read as their numeral.
    std::map<std::string, std::map<std::string, int>> wrongKinds;
    for (const Lesson& lesson : lessons)
        for (const Trace& t : traces::wrongTraces(lesson.numeral, all)) {
            int read = readOne(lesson.reader, t, wrong);
            std::string as = read == 0 ? "none" : read == t.numeral ? "the numeral drawn" : "another numeral";
            ++wrongKinds[t.kind][as];
        }

    traces::Box numeralBox = traces::boxOf(all[3]), board{0, 0, 1100, 640};
    std::vector<Trace> marks = traces::scribbles(numeralBox);
    for (const Trace& t : traces::linesAcross(board))
        marks.push_back(t);
    std::map<std::string, std::pair<int, int>> markKinds; // kind -> read as a numeral, all
    int scribbleNumerals = 0, scribbleCount = 0;
    for (const Lesson& lesson : lessons)
        for (const Trace& t : marks) {
            int read = readOne(lesson.reader, t, scribbled);
            markKinds[t.kind].first += read != 0;
            ++markKinds[t.kind].second;
            scribbleNumerals += read != 0;
            ++scribbleCount;
        }

    std::printf("Reading the writing pad: %zu lessons, %zu templates in each reader\n\n", lessons.size(),
                lessons.front().reader.templates());
    std::printf("Good traces, written (rows) and read (columns), over all ten lessons' readers:\n");
    std::printf("       ");
    for (int c = 1; c <= 10; ++c)
        std::printf("%6d", c);
    std::printf("  none\n");
    for (int n = 1; n <= 10; ++n) {
        std::printf("%6d ", n);
        for (int c = 1; c <= 10; ++c)
            std::printf("%6d", good.matrix[n][c]);
        std::printf("%6d\n", good.matrix[n][0]);
    }
    std::printf("\nGood traces read right: %d of %d, %.2f %% (goal at least 98 %%)\n", goodRight, goodCount,
                100.0 * goodRight / goodCount);
    std::printf("Narrower and wider numerals read right:");
    for (const auto& [n, counts] : reshaped)
        std::printf(" %d: %d/%d", n, counts.first, counts.second);
    std::printf("\n");
    std::printf("Scribbles and lines read as a numeral: %d of %d, %.2f %% (goal under 2 %%)\n", scribbleNumerals,
                scribbleCount, 100.0 * scribbleNumerals / scribbleCount);
    for (const auto& [kind, counts] : markKinds)
        std::printf("  %-22s %5d of %5d read as a numeral\n", kind.c_str(), counts.first, counts.second);
    std::printf("The tracing board's wrong traces, as read:\n");
    for (const auto& [kind, as] : wrongKinds) {
        std::printf("  %-28s", kind.c_str());
        for (const auto& [what, count] : as)
            std::printf("  %s %d", what.c_str(), count);
        std::printf("\n");
    }

    auto figures = [](const char* what, std::vector<double> micros) {
        std::sort(micros.begin(), micros.end());
        std::printf("%s: min %.3f ms, median %.3f ms, max %.3f ms over %zu readings\n", what, micros.front() / 1000,
                    micros[micros.size() / 2] / 1000, micros.back() / 1000, micros.size());
    };
    std::printf("\nOne reading of a board (goal under 5 ms), on %u cores:\n", std::thread::hardware_concurrency());
    figures("  a numeral written", good.micros);
    // Marks too small or too inky to be a numeral end before any matching: the fast minimum.
    figures("  a scribble or line", scribbled.micros);
    return 0;
}
