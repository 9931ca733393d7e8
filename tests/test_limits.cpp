// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile input: script lines and times a careless or crafted script holds, modules made to
// exhaust memory, artwork with absurd extents, files that cannot be read. Each is refused
// with a plain reason or handled, and nothing overflows.
#include "packer.h"
#include "app/lesson_classes.h"
#include "platform/internal/host.h"
#include "support.h"

#include "platform/internal/graphics.h"
#include "platform/internal/headless_driver.h"
#include "platform/image_save_panel.h"
#include "platform/internal/module_format.h"
#include "platform/raster_image.h"
#include "platform/sound_data.h"

#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace koravi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- Script lines ------------------------------------------------------------------------

struct Driven {
    Runtime runtime;
    std::ostringstream out;
    // Declared last because it is built from `runtime` and `out`, and members are initialised in
    // the order they are declared.
    HeadlessDriver driver{runtime, out};

    // Reads the driver's output as one JSON value per line. `json::parse` throws on anything else,
    // so a stray line of plain text fails the test too; no output gives an empty list.
    std::vector<json> answers() const
    {
        std::vector<json> all;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);)
            all.push_back(json::parse(l));
        return all;
    }
};

TEST(ScriptLines, EveryKindOfBlankSeparatesAndTrims)
{
    struct Case {
        const char* line;
        int64_t ticks; ///< after the line ran
    };
    // One frame is 1000 ticks, so "frames\f2" must leave the clock at 2000. Lines made of blanks
    // alone count as success, move no time and print nothing.
    const Case cases[] = {
        {"\f", 0},
        {"\v", 0},
        {" \f\v\t\r", 0},
        {"frames\f2", 2000},
        {"\vframes 1\f", 1000},
        {"frames\v\t3\r", 3000},
    };
    for (const Case& c : cases) {
        // Dumping the line as JSON turns form feeds and tabs into visible escapes in a failure
        // message.
        SCOPED_TRACE(json(c.line).dump());
        Driven d;
        EXPECT_TRUE(d.driver.execute(c.line));
        EXPECT_EQ(d.runtime.ticks(), c.ticks);
        EXPECT_EQ(d.out.str(), "");
    }
}

TEST(ScriptLines, TimeBeyondADayIsRefusedAndNoTimePasses)
{
    // The values lie just past a day or far beyond what a tick count can hold. A day has 86400
    // seconds; at 24 frames a second that is 2073600 frames, so 2073601 is one too many.
    for (const char* line : {"seconds 86400.5", "seconds 3.8e14", "seconds 1e300", "seconds inf", "seconds -inf",
                             "frames 2073601", "frames 2147483647"}) {
        SCOPED_TRACE(line);
        Driven d;
        std::istringstream script(std::string(line) + "\n");
        EXPECT_EQ(d.driver.run(script), 1);
        auto answers = d.answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]["line"], line);
        EXPECT_EQ(d.runtime.ticks(), 0);
    }
    // A fresh driver shows that the bound does not disturb ordinary fractions: half a second moves
    // the clock by half of `kTicksPerSecond`.
    Driven d;
    EXPECT_TRUE(d.driver.execute("seconds 0.5"));
    EXPECT_EQ(d.runtime.ticks(), Runtime::kTicksPerSecond / 2);
}

TEST(ScriptLines, AStreamThatBreaksOffFailsTheRun)
{
    // A folder opens as a stream and fails on the first read.
    fs::path folder = test::scratchDir("script-folder");
    std::ifstream in(folder);
    ASSERT_TRUE(in.is_open());
    Driven d;
    // A failed read ends a line loop just as the end of the input does. The driver has to tell the
    // two apart, returning 1 and printing one answer with an error text instead of treating the
    // script as finished.
    EXPECT_EQ(d.driver.run(in), 1);
    auto answers = d.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]["error"].is_string());
}

TEST(RuntimeClock, SecondsTooLargeToCountInTicksDoNotWrapTheClock)
{
    Runtime runtime;
    // Converting NaN or a number outside the range to an integer is undefined in C++, so such
    // times must be dropped before the conversion. The two frames advanced afterwards show that
    // the clock still counts exactly.
    host(runtime).advanceSeconds(std::numeric_limits<double>::quiet_NaN());
    host(runtime).advanceSeconds(-1e300);
    EXPECT_EQ(runtime.ticks(), 0);
    host(runtime).advanceFrames(2);
    EXPECT_EQ(runtime.ticks(), 2 * Runtime::kTicksPerFrame);
}

// ---- Numbers a module hands its classes -----------------------------------------------------

TEST(ModuleNumbers, OnlyWholeNumbersAnIntHoldsComeThrough)
{
    struct Case {
        const char* value; ///< null: not given
        std::optional<int> whole;
    };
    // The fallback 7 is for a missing value alone. A value that is given but unusable yields an
    // empty result, so a class can tell "not set" from "set wrongly". Notation does not matter:
    // "1e9" is whole and fits, while "2147483648" is one more than an int holds.
    const Case cases[] = {
        {nullptr, 7},        {"14", 14},          {"-3", -3},          {"2147483647", 2147483647},
        {"2147483648", {}},  {"-2147483649", {}}, {"1e300", {}},       {"-1e300", {}},
        {"nan", {}},         {"inf", {}},         {"14.5", {}},        {"fourteen", {}},
        {"", {}},            {"1e9", 1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not given)");
        Params p;
        if (c.value)
            p.set("n", c.value);
        EXPECT_EQ(p.whole("n", 7), c.whole);
    }
}

TEST(ModuleNumbers, ANumberOutOfRangeIsOneLineAndAnIdleClass)
{
    struct Class {
        const char* name;
        const char* key;
    };
    const Class classes[] = {{"DragCountBoard", "slide"},  {"LineMatchBoard", "slide"}, {"StationNavigator", "slide"},
                             {"BallCounter", "target"},    {"TapCountBoard", "count"},  {"ReplayClip", "arm"},
                             {"SelfStoppingClip", "stop"}};
    // 4294967310 is 2^32 + 14, so cutting it down to 32 bits would turn it into a plausible 14.
    // "-7" is a proper int that these settings must still refuse.
    for (const char* value : {"1e300", "-1e300", "nan", "-7", "4294967310", "14.5"})
        for (const Class& c : classes) {
            SCOPED_TRACE(std::string(c.name) + " " + c.key + " " + value);
            // Each combination gets its own runtime, so a complaint that is reported once per
            // runtime cannot be swallowed by an earlier round.
            Runtime runtime;
            registerLessonClasses(runtime.logicClasses());
            test::Authoring art;
            Symbol& s = art.symbol("odd", 4);
            s.logicClass = c.name;
            s.params.set(c.key, value);
            // The label is present so that a missing arming frame cannot be the complaint; the bad
            // number is then the one thing left to report.
            s.timeline.labels["arm"] = 2;
            ::testing::internal::CaptureStderr();
            runtime.root().addChild(host(runtime).instantiate(art.library, "odd", "odd"));
            host(runtime).advanceFrames(4);
            std::string err = ::testing::internal::GetCapturedStderr();
            // Counting line ends demands exactly one line, over both the creation and the four
            // frames that follow, so a class that complained again on later frames would fail.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("'odd'"), std::string::npos) << err;
        }
}

// ---- Module files ------------------------------------------------------------------------

/// 16-bit PCM mono WAV of `frames` samples of a soft tone.
std::string wav(int rate, int frames)
{
    std::string out;
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    out += "RIFF";
    // The RIFF size leaves out its own 8 bytes: a 44-byte header less 8 is 36, plus two bytes a
    // sample. For 4410 frames that is 36 + 8820 = 8856. The helpers copy integers as they lie in
    // memory, which gives the little-endian order WAV needs on a little-endian machine.
    u32(uint32_t(36 + frames * 2));
    out += "WAVEfmt ";
    // The format chunk is 16 bytes long: PCM, one channel, the sample rate, bytes per second,
    // bytes per frame and bits per sample. With one channel of 16 bits a frame is 2 bytes, hence
    // `rate * 2`.
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(uint32_t(frames * 2));
    for (int i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(8000 * std::sin(i * 0.05))));
    return out;
}

/// A module whose one symbol shows `art` (a JSON art object) and whose sounds are `sounds`
/// (name -> entry); `files` are the archive's other entries.
std::vector<uint8_t> module(const json& sounds, const json& art,
                            const std::vector<std::pair<std::string, std::string>>& files)
{
    // In nlohmann's JSON, a braced list whose items are all pairs starting with a string becomes
    // an object, and any other list an array. That is why the braces are nested so deeply;
    // dropping a pair can change the kind of value produced.
    json manifest = {{"format", "koravi-module"}, {"version", 1}, {"root", "main"}, {"sounds", sounds},
                     {"symbols", {{"main", {{"art", art}}}}}};
    std::vector<std::pair<std::string, std::string>> entries{{"manifest.json", manifest.dump()}};
    entries.insert(entries.end(), files.begin(), files.end());
    std::string error;
    auto bytes = pack::makeArchive(entries, &error);
    EXPECT_TRUE(bytes) << error;
    // A failed pack is recorded above and yields an empty archive, so the caller carries on to a
    // readable failure instead of dereferencing an empty optional.
    return bytes ? *bytes : std::vector<uint8_t>{};
}

const json kBox = {{"shape", "rectangle"}, {"area", {0, 0, 10, 10}}};

TEST(ModuleSounds, OneEntryUnderManyNamesIsDecodedOnce)
{
    json sounds = json::object();
    for (int i = 0; i < 40; ++i)
        sounds["s" + std::to_string(i)] = "sounds/tone.wav";
    sounds["other"] = "sounds/other.wav";
    auto bytes = module(sounds, kBox, {{"sounds/tone.wav", wav(44100, 4410)}, {"sounds/other.wav", wav(44100, 441)}});
    std::string error;
    auto content = readModule(bytes, "m", &error);
    ASSERT_TRUE(content) << error;
    const auto& all = content->library->sounds;
    ASSERT_EQ(all.size(), 41u);
    // All 40 names must hold what `s0` holds. The separate sound must differ from it, which rules
    // out a reader that hands the same sound to every name.
    for (auto& [name, sound] : all)
        EXPECT_EQ(sound, name == "other" ? all.at("other") : all.at("s0")) << name;
    EXPECT_NE(all.at("other"), all.at("s0"));
}

TEST(ModuleSounds, TheDecodedTotalIsBounded)
{
    // Each tone decodes to 2 s of 16-bit mono: 176 400 bytes.
    const uint64_t tone = 2 * SoundData::kRate * SoundData::kChannels * sizeof(int16_t);
    struct Case {
        int tones;
        uint64_t limit;
        bool loads;
    };
    // Three tones take 3 × 176400 = 529200 bytes. That exact limit loads and 1000 bytes less is
    // refused. The last row shows that a single sound larger than the limit is refused as well,
    // not just a sum.
    const Case cases[] = {
        {3, 3 * tone, true},
        {3, 3 * tone - 1000, false},
        {1, tone / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tones) + " tones, limit " + std::to_string(c.limit));
        json sounds = json::object();
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < c.tones; ++i) {
            // Each tone gets its own archive entry, because names that share one entry are decoded
            // once and would not add up.
            sounds["t" + std::to_string(i)] = "sounds/t" + std::to_string(i) + ".wav";
            files.emplace_back("sounds/t" + std::to_string(i) + ".wav", wav(44100, 2 * 44100));
        }
        ModuleLimits limits;
        limits.soundBytes = c.limit;
        std::string error;
        auto content = readModule(module(sounds, kBox, files), "m", &error, limits);
        EXPECT_EQ(content != nullptr, c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find("more than " + std::to_string(c.limit) + " bytes in all"), std::string::npos)
                << error;
        }
    }
}

/// A module whose root holds one child for each text art.
std::vector<uint8_t> textModule(const std::vector<json>& texts)
{
    json symbols = json::object(), spans = json::array();
    // Each text becomes a symbol of its own, placed once in the root's single layer, so the texts
    // add up as separate pieces of artwork.
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string name = "t" + std::to_string(i);
        symbols[name] = {{"art", texts[i]}};
        spans.push_back({{"name", name}, {"symbol", name}});
    }
    symbols["main"] = {{"layers", {{{"spans", spans}}}}};
    json manifest = {{"format", "koravi-module"}, {"version", 1}, {"root", "main"}, {"symbols", symbols}};
    std::string error;
    auto bytes = pack::makeArchive({{"manifest.json", manifest.dump()}}, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

json text(size_t bytes, double size, double width)
{
    // The text is one unbroken run of letters with no blank to wrap at. A width of 0 lifts the
    // bound on lines: 4096 bytes at size 64 load with it, and are refused in a box one unit wide.
    return {{"text", std::string(bytes, 'w')}, {"size", size}, {"width", width}};
}

// ---- Every limit at its edge, with the default limits: a module at the limit reads, one
// step past it is refused for that limit. The limits are written out, so that a changed
// default shows here.

/// A manifest whose root is `main`, with `symbols` and sounds `sounds`.
std::string manifestOf(const json& symbols, const json& sounds = json::object())
{
    return json{{"format", "koravi-module"}, {"version", 1}, {"root", "main"}, {"sounds", sounds}, {"symbols", symbols}}
        .dump();
}

std::vector<uint8_t> packed(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string error;
    auto bytes = pack::makeArchive(entries, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

const json kBoxOnly = {{"main", {{"art", kBox}}}};

/// A module whose archive holds `pads` besides a one-box manifest.
std::vector<uint8_t> padded(std::vector<uint64_t> pads)
{
    std::vector<std::pair<std::string, std::string>> entries{{"manifest.json", manifestOf(kBoxOnly)}};
    // The pads are not named in the manifest, so they weigh on the entry count and the unpacked
    // size without being decoded as sounds.
    for (size_t i = 0; i < pads.size(); ++i)
        entries.emplace_back("pad/" + std::to_string(i) + ".wav", std::string(pads[i], 'p')); // packed small
    return packed(entries);
}

/// Texts of `total` bytes in all, none longer than `each`, set `size` high in a box `width`
/// wide.
std::vector<uint8_t> texts(uint64_t total, uint64_t each, double size, double width)
{
    std::vector<json> all;
    // Cuts the total into pieces of at most `each`: 65537 bytes with pieces of 4096 make 16 full
    // texts and one of a single byte. `each` must be above zero or the loop would not end.
    for (; total > 0; total -= std::min(total, each))
        all.push_back(text(std::min(total, each), size, width));
    return textModule(all);
}

/// WAV sounds of `frames` frames in all at `rate`, mono, none longer than `each`.
std::vector<uint8_t> sounds(uint64_t frames, uint64_t each, int rate)
{
    json names = json::object();
    std::vector<std::pair<std::string, std::string>> files;
    // Splitting keeps every sound below the limit on its length while the sum grows. 33554432
    // frames in pieces of 8820000 give three sounds of 200 s and one of about 161 s.
    for (int i = 0; frames > 0; ++i) {
        uint64_t n = std::min(frames, each);
        frames -= n;
        std::string entry = "sounds/s" + std::to_string(i) + ".wav";
        names["s" + std::to_string(i)] = entry;
        files.emplace_back(entry, wav(rate, int(n)));
    }
    return module(names, kBox, files);
}

// One row describes one limit: `bytes(limit)` must read, and `bytes(limit + step)` must be refused
// with a reason containing `fault`. A builder has to stay within all the other limits, or the
// module would be refused for the wrong reason.
struct LimitEdge {
    const char* name;
    uint64_t limit; ///< the default, in the units `bytes` counts
    uint64_t step;  ///< the least step past it
    std::function<std::vector<uint8_t>(uint64_t)> bytes;
    std::string fault; ///< part of the reason given for refusing one step past it
};

// GoogleTest finds this by argument lookup and uses it to show a parameter; without it the struct
// would be printed as raw bytes.
void PrintTo(const LimitEdge& edge, std::ostream* os) { *os << edge.name; }

const LimitEdge kLimitEdges[] = {
    {"FileBytes", 64u << 20, 1, [](uint64_t n) { return std::vector<uint8_t>(n); },
     "larger than the limit of 67108864 bytes"},
    {"Entries", 2048, 1,
     [](uint64_t n) { return padded(std::vector<uint64_t>(n - 1, 1)); },
     "entries, more than the limit of 2048"},
    {"EntryBytes", 32u << 20, 1, [](uint64_t n) { return padded({n}); }, "more than the limit of 33554432"},
    {"TotalBytes", 96u << 20, 1,
     [](uint64_t n) {
         // The manifest counts towards the total, so its size is taken off the last pad. At 96 MB
         // the pads are 32 MB, 32 MB and 32 MB less the manifest; one byte more still keeps the
         // last pad under the limit for a single entry.
         uint64_t manifest = manifestOf(kBoxOnly).size();
         return padded({32u << 20, 32u << 20, n - (64u << 20) - manifest});
     },
     "unpacks to more than the limit of 100663296"},
    {"Frames", 10000, 1,
     [](uint64_t n) { return packed({{"manifest.json", manifestOf({{"main", {{"frames", n}}}})}}); },
     "must be 1 to 10000"},
    {"Nesting", 48, 1,
     [](uint64_t n) {
         // A chain of n symbols, main holding s1 holding s2 ...
         json symbols = json::object();
         // With n = 3 this makes `main` hold `s1`, and `s1` hold `s2`, which shows the box. The
         // last symbol has artwork in place of a layer, so the chain is exactly n levels deep.
         for (uint64_t i = 0; i < n; ++i) {
             std::string name = i ? "s" + std::to_string(i) : "main";
             symbols[name] = i + 1 < n ? json{{"layers", {{{"spans", {{{"name", "c"}, {"symbol", "s" + std::to_string(i + 1)}}}}}}}}
                                       : json{{"art", kBox}};
         }
         return packed({{"manifest.json", manifestOf(symbols)}});
     },
     "nest deeper than 48 levels"},
    {"Clips", 50000, 1,
     [](uint64_t n) {
         json spans = json::array();
         // Counting from 1 leaves room for the root, which is a clip too: 49999 leaves and the
         // root make 50000. They share one symbol, so it is the clips made that are counted and
         // not the symbols defined.
         for (uint64_t i = 1; i < n; ++i)
             spans.push_back({{"name", "c" + std::to_string(i)}, {"symbol", "leaf"}});
         json symbols = {{"main", {{"layers", {{{"spans", spans}}}}}}, {"leaf", {{"art", kBox}}}};
         return packed({{"manifest.json", manifestOf(symbols)}});
     },
     "would make more than 50000 clips"},
    // In frames at 8000 a second.
    {"SoundSeconds", 300 * 8000, 1, [](uint64_t n) { return sounds(n, n, 8000); }, "longer than 300 s"},
    // Decoded, every frame is 16-bit mono: two bytes. The sounds are kept under 300 s each.
    {"SoundBytes", 64u << 20, 2, [](uint64_t n) { return sounds(n / 2, 200 * 44100, 44100); },
     "decode to more than 67108864 bytes in all"},
    {"TextBytes", 4096, 1, [](uint64_t n) { return texts(n, n, 10, 1000); }, "more than the limit of 4096"},
    {"TextsBytes", 64u << 10, 1, [](uint64_t n) { return texts(n, 4096, 10, 1000); }, "65536 bytes"},
    // Each byte an em wide: as many bytes as lines where the box is one em wide.
    {"TextLines", 256, 1, [](uint64_t n) { return texts(n, n, 10, 10); }, "256 lines"},
};

class LimitEdgeTest : public ::testing::TestWithParam<LimitEdge> {};

TEST_P(LimitEdgeTest, AtTheLimitReadsAndOneStepPastIsRefused)
{
    const LimitEdge& edge = GetParam();
    for (bool over : {false, true}) {
        SCOPED_TRACE(over ? "one step past" : "at the limit");
        std::string error;
        // The default limits apply here because none are passed, so a row fails when a default
        // moves away from the number written in the table.
        auto content = readModule(edge.bytes(edge.limit + (over ? edge.step : 0)), "m", &error);
        if (over) {
            EXPECT_FALSE(content);
            // Being refused is not enough: the reason must be this row's own, or a module that
            // breaks some other rule would pass for a working limit.
            EXPECT_NE(error.find(edge.fault), std::string::npos) << error;
        } else if (edge.name != std::string("FileBytes")) { // zeros are no archive, but not too large
            EXPECT_TRUE(content) << error;
        } else {
            // A block of zeros cannot be read at any size, so at the limit this row can check only
            // that the size is not what the reader complains about.
            EXPECT_EQ(error.find(edge.fault), std::string::npos) << error;
        }
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(ModuleLimits, LimitEdgeTest, ::testing::ValuesIn(kLimitEdges),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ModuleTexts, LengthAndLayoutWorkAreBoundedWhenRead)
{
    struct Case {
        const char* what;
        std::vector<json> texts;
        const char* fault; ///< null: it loads
    };
    // The possible lines are bytes × size / width: 257 × 64 / 64 = 257, one too many, and 4096
    // bytes in a box one unit wide could reach 262144. The 1 MB text breaks both bounds and must
    // be refused for its length, so that check has to come before the line estimate.
    const std::vector<Case> cases = {
        {"one text of 4096 bytes", {text(4096, 64, 0)}, nullptr},
        {"one text of 4097 bytes", {text(4097, 64, 0)}, "holds 4097 bytes, more than the limit of 4096"},
        {"texts of 65536 bytes in all", std::vector<json>(16, text(4096, 64, 0)), nullptr},
        {"texts of 65537 bytes in all", [] {
             std::vector<json> t(16, text(4096, 64, 0));
             t.push_back(text(1, 64, 0));
             return t;
         }(), "texts hold more than the limit of 65536 bytes"},
        // bytes × size / width: the lines the text could wrap into at most.
        {"256 lines", {text(256, 64, 64)}, nullptr},
        {"257 lines", {text(257, 64, 64)}, "would wrap into more than 256 lines"},
        {"1 MB with no blank in a box one unit wide", {text(1 << 20, 64, 1)}, "more than the limit of 4096"},
        {"4096 bytes in a box one unit wide", {text(4096, 64, 1)}, "would wrap into more than 256 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto content = readModule(textModule(c.texts), "m", &error);
        EXPECT_EQ(content != nullptr, c.fault == nullptr) << error;
        if (c.fault) {
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        }
    }
}

TEST(ModuleArt, AbsurdExtentsAreRefusedWhenRead)
{
    struct Case {
        const char* name;
        std::string svg; ///< empty: `art` is a shape
        json shape;
    };
    auto svg = [](const std::string& attributes) {
        return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + attributes + R"(><rect width="10" height="10"/></svg>)";
    };
    // The rows reach past the limit in different ways: by size, by position far from the origin,
    // and by an outline on an otherwise small shape. 2147483648 is one more than an int holds, and
    // 100001 one more than the limit of 100000 that each reason must mention.
    const Case cases[] = {
        {"Wide", svg(R"(width="2147483648" height="10")"), {}},
        {"PastTheLimit", svg(R"(width="100001" height="10")"), {}},
        {"FarViewBox", svg(R"(viewBox="1e7 0 10 10")"), {}},
        {"HugeViewBox", svg(R"(viewBox="0 0 1e30 1e30")"), {}},
        {"HugeShape", "", {{"shape", "ellipse"}, {"area", {0, 0, 1e300, 10}}}},
        {"FarShape", "", {{"shape", "rectangle"}, {"area", {-2e5, 0, 10, 10}}}},
        {"WideOutline", "", {{"shape", "rectangle"}, {"area", {0, 0, 10, 10}}, {"outlineWidth", 1e9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row with SVG text goes through a file in the archive, one without it through a shape
        // in the manifest, so both readers are held to the same extent.
        auto bytes = c.svg.empty() ? module(json::object(), c.shape, {})
                                   : module(json::object(), {{"svg", "art/a.svg"}}, {{"art/a.svg", c.svg}});
        std::string error;
        EXPECT_EQ(readModule(bytes, "m", &error), nullptr);
        EXPECT_NE(error.find("100000"), std::string::npos) << error;
    }
    // At the limit it is still artwork.
    std::string error;
    EXPECT_TRUE(makeSvg(svg(R"(width="100000" height="100000")"), &error)) << error;
}

/// Resident memory of this process in bytes.
uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    // The first two numbers of `statm` are the total and the resident size, both in pages. The
    // total is read just to get to the second one.
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

TEST(ModuleArt, HitTestingBigArtworkReadsTheCappedRaster)
{
    // 30 000 units square with a disc of radius 10 000 in the middle: a mask at scale 1
    // would take 900 MB; the capped raster takes 64 MB at most.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="30000">)"
                      R"(<circle cx="15000" cy="15000" r="10000" fill="#E63946"/></svg>)";
    std::string error;
    auto art = makeSvg(svg, &error);
    ASSERT_TRUE(art) << error;
    uint64_t before = residentBytes();
    struct Case {
        Point at;
        bool hit;
    };
    // The disc's edge lies at 5000 and 25000 on its axes, and the near points keep 300 units away
    // from it. At four bytes a pixel, 64 MB holds 4096 × 4096 pixels, about 7 units each, so a
    // coarse raster cannot blur these answers. The last two points lie outside the artwork itself.
    const Case cases[] = {
        {{15000, 15000}, true}, {{15000, 5300}, true},   {{24700, 15000}, true},
        {{100, 100}, false},    {{15000, 4700}, false},  {{29900, 29900}, false},
        {{-1, 15000}, false},   {{30001, 15000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(art->hits(c.at), c.hit) << c.at.x << "," << c.at.y;
    // Taking the smaller value keeps the unsigned subtraction from wrapping when memory has
    // shrunk: 120 MB before and 100 MB now gives 0. The bound of 300 MB lies well above the capped
    // raster and well below the 900 MB of a full mask.
    EXPECT_LT(residentBytes() - std::min(before, residentBytes()), uint64_t(300) << 20);
}

TEST(ModuleArt, HitsFollowTheRasterTheScreenAlreadyMade)
{
    auto art = makeSvg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                       R"(<circle cx="50" cy="50" r="40" fill="#E63946"/></svg>)");
    ASSERT_TRUE(art);
    // Drawn at a quarter of its size first, as a small thumbnail would show it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
    cairo_t* cr = cairo_create(surface);
    // At a quarter, the 100 units become 25 pixels, which fit on the surface. One pixel then
    // covers 4 units, so the points at 14 and 4 lie about one pixel inside and one and a half
    // outside the circle's top edge at 10.
    cairo_scale(cr, 0.25, 0.25);
    art->draw(cr, 1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The surface is already gone here, so the hits have to be answered from what the artwork
    // keeps for itself.
    EXPECT_TRUE(art->hits({50, 50}));
    EXPECT_TRUE(art->hits({50, 14}));
    EXPECT_FALSE(art->hits({5, 5}));
    EXPECT_FALSE(art->hits({50, 4}));
}

TEST(ModuleArt, DrawingAtAnAbsurdZoomDrawsNothingAndOverflowsNothing)
{
    // Far from its origin and thin: even the capped raster's corner is beyond any int.
    auto art = makeShape(Shape::Rectangle, {90000, 90000, 0.001, 0.001}, Fill{});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    for (double zoom : {1e9, 1e12, 1e15}) {
        // A new context for each zoom, because `cairo_scale` multiplies onto the scale already
        // set. At 1e9 the shape's corner lands at 9e13, far past the largest int.
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, zoom, zoom);
        art->draw(cr, 1);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    auto text = makeText("8");
    // The same hazard without drawing: coordinates this large must be ruled out before they are
    // turned into pixel positions.
    EXPECT_FALSE(text->hits({-1e300, 1e300}));
}

TEST(ImageSizes, LengthsBecomePixelsOnlyWhenAnImageCanHaveThem)
{
    struct Case {
        double units;
        int pixels;
    };
    // Fractions are cut off, so 640.7 gives 640, and anything outside 1 to 32767 gives 0, meaning
    // no image. NaN compares false with everything, so a check that looks only for too small or
    // too large would let it through.
    const Case cases[] = {
        {640.7, 640},
        {1, 1},
        {32767, 32767},
        {0, 0},
        {-3, 0},
        {32768, 0},
        {2147483648.0, 0},
        {1e300, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RasterImage::pixels(c.units), c.pixels) << c.units;
}

// ---- Files that cannot be read -----------------------------------------------------------

TEST(ModuleFiles, AFileThatCannotBeReadSaysWhatTheSystemSays)
{
    fs::path dir = test::scratchDir("unreadable");
    // The link points at itself, so resolving it cannot end. The system reports that both for the
    // link and for a path below it.
    fs::create_symlink("loop", dir / "loop");
    fs::create_directory(dir / "folder.kvm");
    struct Case {
        fs::path path;
        const char* says;
    };
    // A folder and a missing file get wording of their own, while the other failures pass on the
    // system's text. The long name has 304 characters, more than the 255 that common Linux file
    // systems allow.
    const Case cases[] = {
        {dir / "missing.kvm", "no such file"},
        {dir / "folder.kvm", "not a file"},
        {dir / "loop", "cannot read: Too many levels of symbolic links"},
        {dir / "loop" / "inside.kvm", "cannot read: Too many levels of symbolic links"},
        {dir / (std::string(300, 'x') + ".kvm"), "cannot read: File name too long"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (geteuid() != 0) { // permissions bind everyone but the superuser
        fs::create_directory(dir / "locked");
        // Without rights on the folder the system will not say whether `m.kvm` exists, so the
        // answer must be the refusal and not "no such file".
        fs::permissions(dir / "locked", fs::perms::none);
        all.push_back({dir / "locked" / "m.kvm", "cannot read: Permission denied"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.path.filename().string().substr(0, 20));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(readFileBytes(c.path, 1 << 20, bytes, &error));
        EXPECT_EQ(error, c.says);
    }
}

// ---- The pictures folder -----------------------------------------------------------------

TEST(PicturesFolderLimits, OnlyAbsoluteFoldersCountAndNoHomeMeansNone)
{
    struct Case {
        const char* name;
        std::optional<std::string> home, pictures, config; ///< the variables; nothing: unset
        std::string userDirs;                             ///< written into config/user-dirs.dirs
        std::string account;                              ///< the password database's home
        fs::path folder;
    };
    const fs::path dir = test::scratchDir("pictures-limits");
    const std::string config = (dir / "config").string();
    // A relative path, or one under `$HOME` when there is no home, is passed over and `Pictures`
    // in the home is used. The home is `HOME` if absolute and otherwise the account's: "child"
    // with "/home/acc" gives /home/acc/Pictures. With neither, the result is empty. `$HOMEx` is
    // not `$HOME`, so that row falls back too.
    const Case cases[] = {
        {"NoHomeAtAll", {}, {}, {}, "", "", ""},
        {"HomeFromTheAccount", {}, {}, {}, "", "/home/acc", "/home/acc/Pictures"},
        {"RelativeHome", "child", {}, {}, "", "", ""},
        {"RelativeHomeButAnAccount", "child", {}, {}, "", "/home/acc", "/home/acc/Pictures"},
        {"RelativePictures", "/home/child", "pics", {}, "", "", "/home/child/Pictures"},
        {"PicturesUnderNoHome", {}, "$HOME/Bilder", {}, "", "", ""},
        {"NotQuiteHome", "/home/child", "$HOMEx/p", {}, "", "", "/home/child/Pictures"},
        {"AbsolutePicturesWithNoHome", {}, "/media/p", {}, "", "", "/media/p"},
        {"RelativeUserDir", "/home/child", {}, config, "XDG_PICTURES_DIR=\"Bilder\"\n", "", "/home/child/Pictures"},
        {"UserDirUnderNoHome", {}, {}, config, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", ""},
        {"RelativeConfig", "/home/child", {}, "config", "XDG_PICTURES_DIR=\"/from/relative\"\n", "",
         "/home/child/Pictures"},
        {"UserDirStillRead", "/home/child", {}, config, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", "/home/child/Bilder"},
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}) {
        const char* v = std::getenv(name);
        // The value is copied because later `setenv` calls may overwrite what `getenv` pointed to.
        // The optional keeps an unset variable apart from one set to an empty text, so both can be
        // put back as they were.
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    fs::path cwd = fs::current_path();
    fs::current_path(dir); // a relative config would be read from here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir / "config");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is looked up. Opening it also empties the file, and nothing from the previous
        // row remains.
        std::ofstream(dir / "config" / "user-dirs.dirs") << c.userDirs;
        set("HOME", c.home);
        set("XDG_PICTURES_DIR", c.pictures);
        set("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(ImageSavePanel::picturesFolder(c.account), c.folder);
    }
    fs::current_path(cwd);
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the last row's values.
    for (auto& [name, value] : saved)
        set(name, value);
}

TEST(PicturesFolderLimits, WithNoFolderThePanelSavesNothingAndSaysSo)
{
    Runtime runtime;
    ImageSavePanel panel(runtime, std::make_shared<RasterImage>(10, 10));
    // An empty path means there is no folder, the same answer `picturesFolder` gives when no home
    // is found. Saving must then report failure, name no file and leave the reason in the panel's
    // message.
    panel.setFolder({});
    ImageSavePanel::Saved saved = panel.save();
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.file.empty());
    EXPECT_EQ(panel.message(), "The picture could not be saved: there is no home folder to keep pictures in");
}

} // namespace
} // namespace koravi
