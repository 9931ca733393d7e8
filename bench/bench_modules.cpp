// SPDX-License-Identifier: GPL-3.0-or-later
// What loading a module costs: the time from the load request until the heaviest shipped
// slide shows in its slot, and the longest the main thread stands still meanwhile.
#include "packer.h"
#include "platform/internal/host.h"

#include "app/lesson_classes.h"
#include "platform/catalogue.h"
#include "platform/module_loader.h"
#include "platform/internal/graphics.h"
#include "platform/internal/module_format.h"
#include "platform/internal/module_texts.h"
#include "platform/internal/renderer.h"
#include "platform/runtime.h"
#include "platform/sound.h"
#include "platform/sound_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace koravi {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Packs every shipped module once, as the build does, into a root of its own.
const fs::path& moduleRoot()
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / "koravi-bench-modules";
        fs::path content(KORAVI_CONTENT_DIR);
        for (const auto& entry : fs::directory_iterator(content / "modules")) {
            if (!fs::exists(entry.path() / "manifest.json"))
                continue;
            std::string error, stem = entry.path().filename().string();
            auto packed = pack::packModule(content, entry.path(), &error);
            if (!packed || !pack::writeModule(dir / "modules" / (stem + ".kvm"), *packed, &error))
                throw std::runtime_error(error);
        }
        return dir;
    }();
    return root;
}

double millisecondsSince(Clock::time_point start);

/// The shipped slide slowest from request to shown, by the best of three loads each (the
/// first loads of all pay for the fonts' and caches' first use).
const std::string& heaviest()
{
    static const std::string stem = [] {
        std::string worst;
        double most = 0;
        for (const auto& entry : fs::directory_iterator(moduleRoot() / "modules")) {
            std::string name = entry.path().stem().string();
            if (!name.starts_with("Koravi_S"))
                continue;
            double best = 1e9;
            for (int i = 0; i < 3; ++i) {
                Runtime runtime;
                registerLessonClasses(runtime.logicClasses());
                Clip& slot = runtime.root().addChild(host(runtime).makeClip("slot"));
                Modules& modules = runtime.service<Modules>();
                modules.setRoot(moduleRoot());
                auto start = Clock::now();
                modules.load("modules/" + name, slot);
                modules.wait(std::chrono::seconds(5));
                best = std::min(best, millisecondsSince(start));
            }
            if (best > most) {
                most = best;
                worst = name;
            }
        }
        std::fprintf(stderr, "heaviest shipped slide: %s (%.1f ms at best)\n", worst.c_str(), most);
        return worst;
    }();
    return stem;
}

/// A stage with one empty slot, as a position of the shell has.
Clip& stageWithSlot(Runtime& runtime)
{
    registerLessonClasses(runtime.logicClasses());
    Clip& slot = runtime.root().addChild(host(runtime).makeClip("slot"));
    runtime.service<Modules>().setRoot(moduleRoot());
    return slot;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The shipped Italian catalogue, for the loads that translate their texts.
std::shared_ptr<const Catalogue> italian()
{
    static const auto catalogue = [] {
        std::string error;
        auto read = Catalogue::read(catalogueFile(KORAVI_APP_ROOT, "it"), &error);
        if (!read)
            throw std::runtime_error("no Italian catalogue: " + error);
        return std::make_shared<const Catalogue>(std::move(*read));
    }();
    return catalogue;
}

/// Arg 0 in English; 1 with the Italian catalogue, whose lookups run on the loader's thread.
void LoadToShown(benchmark::State& state)
{
    for (auto _ : state) {
        Runtime runtime;
        Clip& slot = stageWithSlot(runtime);
        Modules& modules = runtime.service<Modules>();
        if (state.range(0))
            modules.setCatalogue(italian());
        const std::string path = "modules/" + heaviest(); // found once, before any timing
        auto start = Clock::now();
        LoadHandle handle = modules.load(path, slot);
        if (!modules.wait(std::chrono::seconds(5)) || !modules.module(handle))
            state.SkipWithError("the module did not show");
        state.SetIterationTime(millisecondsSince(start) / 1000);
    }
}

/// One number lesson (many voices) from the load request to shown, with its voices in a
/// language: the recordings of the other languages the module carries are not decoded.
void LoadInLanguage(benchmark::State& state, const char* language)
{
    for (auto _ : state) {
        Runtime runtime;
        Clip& slot = stageWithSlot(runtime);
        Modules& modules = runtime.service<Modules>();
        modules.setLanguage(language);
        auto start = Clock::now();
        LoadHandle handle = modules.load("modules/Koravi_S10", slot);
        if (!modules.wait(std::chrono::seconds(5)) || !modules.module(handle))
            state.SkipWithError("the module did not show");
        state.SetIterationTime(millisecondsSince(start) / 1000);
    }
}

/// How late a shown module's first sound is heard for its recording being decoded behind
/// the module: from the moment the number lesson starts it (the clock paced at 60 frames a
/// second, as the event loop would) until its first tenth of a second is decoded; zero
/// when it was ready in time.
void FirstSoundLateness(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        Runtime runtime;
        Clip& slot = stageWithSlot(runtime);
        Modules& modules = runtime.service<Modules>();
        Sound& sound = runtime.service<Sound>();
        LoadHandle handle = modules.load("modules/Koravi_S10", slot);
        if (!modules.wait(std::chrono::seconds(5)) || !modules.module(handle)) {
            state.SkipWithError("the module did not show");
            break;
        }
        std::shared_ptr<const SoundData> first;
        for (int frame = 0; frame < 600 && !first; ++frame) {
            for (const PlayingSound& p : sound.playing())
                if (auto it = modules.module(handle)->library()->sounds.find(p.sound);
                    it != modules.module(handle)->library()->sounds.end())
                    first = it->second;
            if (!first) {
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
                host(runtime).advanceFrames(1);
            }
        }
        if (!first) {
            state.SkipWithError("the module starts no sound in its first ten seconds");
            break;
        }
        auto started = Clock::now();
        size_t wanted = std::min<size_t>(first->samples.size(), SoundData::kRate / 10);
        while (first->decoded.load() < wanted)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        double late = millisecondsSince(started);
        worst = std::max(worst, late);
        state.SetIterationTime(std::max(late, 1e-3) / 1000);
    }
    state.counters["worst_ms"] = worst;
}

/// The event loop's view: it sleeps between steps, as it would waiting for events, and each
/// step (where modules are delivered) must stay short. The time of each iteration is the
/// longest single call on the main thread, from the request until the module shows.
void LongestMainThreadPause(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        Runtime runtime;
        Clip& slot = stageWithSlot(runtime);
        Modules& modules = runtime.service<Modules>();
        const std::string path = "modules/" + heaviest(); // found once, before any timing
        auto start = Clock::now();
        LoadHandle handle = modules.load(path, slot);
        double longest = millisecondsSince(start);
        while (!modules.module(handle)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            auto step = Clock::now();
            host(runtime).advance(12); // half a millisecond of the clock
            longest = std::max(longest, millisecondsSince(step));
        }
        worst = std::max(worst, longest);
        state.SetIterationTime(longest / 1000);
    }
    state.counters["worst_ms"] = worst;
}

/// The first drawing of the stage after the module arrived: its first frame's artwork was
/// rasterised on the worker, so this mostly copies.
void FirstDrawAfterArrival(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Runtime runtime;
        Clip& slot = stageWithSlot(runtime);
        Modules& modules = runtime.service<Modules>();
        modules.load("modules/" + heaviest(), slot);
        modules.wait(std::chrono::seconds(5));
        Renderer renderer;
        state.ResumeTiming();
        renderer.update(runtime.root());
    }
}

/// The lookups alone: every text of the heaviest slide translated from the Italian
/// catalogue, as the loader's thread does before setting them.
void TranslateTexts(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    std::string error;
    const fs::path file = moduleRoot() / "modules" / (heaviest() + ".kvm");
    auto content = readFileBytes(file, 64u << 20, bytes, &error) ? readModule(bytes, heaviest(), &error) : nullptr;
    if (!content) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Catalogue& catalogue = *italian();
    for (auto _ : state) {
        ModuleContent copy{content->library, content->root, content->texts, {}};
        translateTexts(copy, catalogue, {});
        benchmark::DoNotOptimize(copy.texts.data());
    }
    state.counters["texts"] = double(content->texts.size());
}

// The dearest text a module may hold: 4096 bytes with no blank, wrapped into the 256 lines
// the limits allow (4096 × 64 ÷ 1024), against the same text in a box one unit wide, which
// the limits refuse.
void TextAtTheLimit(benchmark::State& state)
{
    TextStyle style;
    style.size = 64;
    style.width = double(state.range(0));
    std::string text(4096, 'w');
    for (auto _ : state) {
        TextFonts fonts;
        benchmark::DoNotOptimize(makeText(text, style, &fonts));
    }
}

BENCHMARK(TextAtTheLimit)->Arg(1024)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(TranslateTexts)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(LoadToShown)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(LoadInLanguage, en, "en")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK_CAPTURE(LoadInLanguage, it, "it")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(FirstSoundLateness)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(LongestMainThreadPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FirstDrawAfterArrival)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace koravi
