// SPDX-License-Identifier: GPL-3.0-or-later
// How well the tracing board judges a child's strokes: traces made from each shipped lesson's
// own strokes (read out of its module by the program's module loader) go through the board's
// check, stroke by stroke in the taught order, as the board takes them. Prints, for each kind
// of trace, how many were accepted (every good one should be, no wrong one), then what one
// stroke's check costs.
// Usage: koravi_trace_numerals [--more] [APP_ROOT]   (the folder that holds modules/, built or
// installed; --more: 25 shaken copies of each good trace instead of 4, 1000 scribbles a board)
#include "handwriting_traces.h"
#include "shipped_lessons.h"

#include "lessons/trace_board.h"
#include "platform/runtime.h"
#include "writing/stroke_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace koravi;
using traces::Trace;

namespace {

/// Numeral n's strokes as its lesson's tracing board has them (1 … 10).
std::vector<std::vector<Stroke>> shippedStrokes(const std::string& root)
{
    std::vector<std::vector<Stroke>> all(11);
    int n = 0;
    for (int slide : shipped::kLessonSlides) {
        ++n;
        auto [library, symbol] = shipped::lessonSymbol(root, slide, "trace_board");
        auto strokes = parseStrokes(symbol->params.text("strokes"));
        if (!strokes) {
            std::fprintf(stderr, "slide %d: no tracing board with strokes under %s\n", slide, root.c_str());
            std::exit(1);
        }
        all[size_t(n)] = std::move(*strokes);
    }
    return all;
}

std::vector<double> micros;

/// Whether the board takes the whole numeral: each of its strokes accepted in turn.
bool accepted(const std::vector<Stroke>& strokes, const Trace& t)
{
    if (t.strokes.size() < strokes.size())
        return false;
    for (size_t k = 0; k < strokes.size(); ++k) {
        auto start = std::chrono::steady_clock::now();
        StrokeVerdict v = checkStroke(strokes[k], t.strokes[k], TraceBoard::kTolerance).verdict;
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (v != StrokeVerdict::Accepted)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool more = argc > 1 && std::string(argv[1]) == "--more";
    if (more)
        --argc, ++argv;
    int seeds = more ? 25 : 4, scribbles = more ? 200 : 40;
    std::string root = argc > 1 ? argv[1] : KORAVI_APP_ROOT;
    std::vector<std::vector<Stroke>> all = shippedStrokes(root);
    std::map<std::string, std::pair<int, int>> good, wrong; // kind -> accepted, all
    for (int n = 1; n <= 10; ++n) {
        for (const Trace& t : traces::goodTraces(n, all[size_t(n)], seeds)) {
            auto& k = good[t.kind];
            k.first += accepted(all[size_t(n)], t);
            ++k.second;
        }
        std::vector<Trace> bad = traces::wrongTraces(n, all);
        traces::Box box = traces::boxOf(all[size_t(n)]);
        for (auto extra : {traces::scribbles(box, scribbles), traces::linesAcross(box)})
            bad.insert(bad.end(), extra.begin(), extra.end());
        for (const Trace& t : bad) {
            auto& k = wrong[t.kind];
            bool yes = accepted(all[size_t(n)], t);
            k.first += yes;
            ++k.second;
            if (yes)
                std::printf("  accepted, though wrong: the %d's board, %s\n", n, t.kind.c_str());
        }
    }
    int goodYes = 0, goodAll = 0, wrongYes = 0, wrongAll = 0;
    std::printf("good traces, accepted:\n");
    for (auto& [kind, k] : good) {
        std::printf("  %-28s %4d of %4d\n", kind.c_str(), k.first, k.second);
        goodYes += k.first;
        goodAll += k.second;
    }
    std::printf("wrong traces, accepted:\n");
    for (auto& [kind, k] : wrong) {
        std::printf("  %-28s %4d of %4d\n", kind.c_str(), k.first, k.second);
        wrongYes += k.first;
        wrongAll += k.second;
    }
    std::printf("good accepted: %d of %d (%.2f %%); wrong accepted: %d of %d (%.2f %%)\n", goodYes, goodAll,
                100.0 * goodYes / goodAll, wrongYes, wrongAll, 100.0 * wrongYes / wrongAll);
    std::sort(micros.begin(), micros.end());
    std::printf("one stroke's check: min %.1f µs, median %.1f µs, max %.1f µs (%zu checks; %u cores reported)\n",
                micros.front(), micros[micros.size() / 2], micros.back(), micros.size(),
                std::thread::hardware_concurrency());
    return goodYes == goodAll && wrongYes == 0 ? 0 : 1;
}
