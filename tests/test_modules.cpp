// SPDX-License-Identifier: GPL-3.0-or-later
// Content modules: the file format and its reader, the packer and its templates, the loader
// with its worker thread, and the failures that must leave a slot empty and the rest working.
#include "packer.h"
#include "platform/internal/host.h"
#include "support.h"

#include "platform/internal/app_root.h"
#include "platform/internal/headless_driver.h"
#include "platform/internal/module_format.h"
#include "platform/module_loader.h"
#include "platform/sound_data.h"
#include "platform/internal/sound_decode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ogg/ogg.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace koravi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A round logic class for the modules under test: arms itself on the frame its symbol
/// says and listens to the whole screen, as the line boards do.
class Greeter : public Logic {
public:
    // The order matters little here, but the names do: "arm" is the word a manifest's "actions"
    // must use, and the two counters are published under their own names.
    explicit Greeter(Clip& clip) : Logic(clip)
    {
        // The round-trip manifest maps its label "armed", on frame 3, to this name, so arm() runs
        // when the playhead gets to frame 3 without any test calling it.
        offerAction("arm", &Greeter::arm);
        publish("arms", arms);
        publish("presses", presses);
    }
    // Stopping the clip on the frame that called it keeps the count at one: the playhead stays on
    // frame 3 and the four-frame timeline cannot loop back and arm the clip again.
    void arm()
    {
        ++arms;
        clip().stop();
        // The handler goes on the screen and not on the clip, so a press far from the artwork
        // counts too. It is bound under this object, and the unload tests check that the screen's
        // count of press handlers falls back when the module goes.
        runtime().screen().bind(EventType::Press, this, &Greeter::pressed);
    }
    void pressed() { ++presses; }

    // Tests read these members directly through a dynamic_cast of the module's logic. Both stay at
    // zero until frame 3, since no press handler exists before arm() has run.
    int arms = 0;
    int presses = 0;
};

/// 16-bit PCM WAV of a soft tone.
std::string wav(int rate, int channels, int frames)
{
    // The file is put together in memory: a 44-byte header, then interleaved samples. wav(22050,
    // 1, 2205) gives 4410 bytes of samples, 4454 in all, and plays for 0.1 s.
    std::string out;
    // Both helpers append the bytes of a number as they lie in memory. WAV wants the low byte
    // first, so this works on a little-endian machine.
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes a sample, one sample a channel in each frame: 441 stereo frames make 441 * 2 * 2 =
    // 1764 bytes.
    uint32_t data = uint32_t(frames * channels * 2);
    out += "RIFF";
    // The RIFF size leaves out the eight bytes of its own tag and size field, so it is the
    // remaining 36 bytes of the 44-byte header plus the samples.
    u32(36 + data);
    out += "WAVEfmt ";
    // The format block is 16 bytes: the six fields written next, from the PCM tag 1 to the 16 bits
    // a sample has. Their order and widths are fixed by the format.
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    // Bytes a second, then bytes a frame. For 22050 Hz mono that is 44100 and 2; for 44100 Hz
    // stereo, 176400 and 4.
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    out += "data";
    u32(data);
    // The tone advances by frame and not by time, so its pitch follows the rate, which no test
    // looks at. The channels carry the same sample, and a peak of 8000 is well inside the 16-bit
    // range.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            u16(uint16_t(int16_t(8000 * std::sin(i * 0.05))));
    return out;
}

// A drawing complete in itself, with no reference to another file, so the reader has no cause to
// refuse it. The bad modules reuse it so that the one thing wrong with them is the thing under
// test.
const char* kBallSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                       R"(<circle cx="50" cy="50" r="45" fill="#E63946"/></svg>)";

/// A module that shows, plays, sounds and carries logic: the symbol keeps its authored name.
std::string roundTripManifest(const std::string& cls = "Greeter")
{
    // Tests count on these numbers: the beep on frame 1, ball1 going from x 0 on frame 1 to 100 on
    // frame 3, the caption on frames 2 to 4, the action on frame 3. Some tests also swap the sound
    // entry by searching for its exact text. If its spelling or spacing changes, find() gives npos
    // and replace() throws, so change both together.
    return R"({
      "format": "koravi-module", "version": 1, "root": "m2_34",
      "sounds": {"beep": "sounds/beep.wav"},
      "symbols": {
        "m2_34": {"frames": 4, "class": ")" +
           cls + R"(", "params": {"count": 4, "word": "four"},
                  "labels": {"start": 1, "armed": 3}, "actions": {"armed": "arm"}, "sounds": {"1": ["beep"]},
                  "layers": [{"name": "things", "spans": [
                    {"name": "ball1", "symbol": "ball", "keys": [{"frame": 1, "x": 0, "tween": true}, {"frame": 3, "x": 100}]},
                    {"name": "caption", "symbol": "caption", "frames": [2, 4], "x": 10, "y": 20}]}]},
        "ball": {"art": {"svg": "art/ball.svg"}},
        "caption": {"art": {"text": "four", "size": 64}}
      }
    })";
}

// Copies by range and not as a C string, so the zero bytes inside an archive or a recording are
// kept.
std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Declared ahead because a loader test needs a shipped recording before the sound tests, where the
// function is defined.
std::string recordingBytes(const char* file);

// The loader tests run on a small stage with real files: modules are packed by the pipeline's own
// packer, read by the worker and delivered by the runtime. Nothing in between is faked, so a fault
// in packing can show up here as a failed load.
class ModulesTest : public ::testing::Test {
protected:
    // The loader's root, the logic class and the stage must all stand before a test asks for its
    // first load.
    void SetUp() override
    {
        // A folder for each test, named after it, keeps tests from seeing one another's modules. A
        // parameterised test's name holds a slash, so its cases get a folder each below the test's
        // own.
        dir = fs::path(KORAVI_TEST_OUTPUT) / "modules" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run must go: the missing-file case, for one, depends on there
        // being no bad.kvm here.
        fs::remove_all(dir);
        fs::create_directories(dir / "modules");
        modules.setRoot(dir);
        // Registered under the name the manifest gives as "class". A manifest naming a class that
        // is not registered fails to load, as the UnknownLogicClass case checks.
        runtime.logicClasses().add<Greeter>("Greeter");
        // Collects the names of the sounds that frames start, in order, so a test can check them
        // without listening to anything.
        host(runtime).onFrameSound([this](Clip&, const std::string& name) { sounds.push_back(name); });

        // The stage: two slots; slot_a stands on frame 1 only, as drawing_A stands on its station.
        auto& stage = scene.symbol("stage", 2);
        // The stage must not play on its own. Advancing frames would otherwise take it to frame 2,
        // where slot_a does not exist, and discard the module under test. Tests leave frame 1 by
        // calling stopAt(2) themselves.
        stage.stopped = true;
        scene.symbol("slot");
        test::Authoring::place(stage, "slot_a", "slot", 1, 1);
        // This slot spans both frames, so it outlives the jump to frame 2 and can still take a
        // load after slot_a has been discarded.
        test::Authoring::place(stage, "slot_b", "slot", 1, 2);
        runtime.setRoot(scene.library, "stage");
    }

    /// Packs a module source folder with the pipeline's packer and puts it in modules/.
    void pack(const std::string& stem, const std::map<std::string, std::string>& files)
    {
        // The sources go in src/ and the packed file in modules/, the folder the loads name. The
        // stem becomes the file's name, and so the name the module is listed under.
        fs::path source = dir / "src" / stem;
        for (auto& [name, data] : files)
            write(source / name, data);
        // An ASSERT in a helper ends the helper and not the test that called it. After a failed
        // pack the test goes on and fails again at its load; the message from here is the one to
        // read first.
        std::string error;
        auto packed = pack::packModule(dir / "src", source, &error);
        ASSERT_TRUE(packed) << error;
        ASSERT_TRUE(pack::writeModule(dir / "modules" / (stem + ".kvm"), *packed, &error)) << error;
    }
    // The stem names just the file. The root symbol is "m2_34" whatever the stem, so with two such
    // modules loaded a test tells them apart by the slot in the path. The beep's 2205 frames at
    // 22050 Hz last 0.1 s.
    void packRoundTrip(const std::string& stem = "round")
    {
        pack(stem, {{"manifest.json", roundTripManifest()}, {"art/ball.svg", kBallSvg},
                    {"sounds/beep.wav", wav(22050, 1, 2205)}});
    }
    // Makes the parent folders first, since names such as "art/ball.svg" carry one. Binary mode
    // keeps the bytes of archives and sounds as they are.
    static void write(const fs::path& path, const std::string& data)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }
    // The slot must be on the stage's current frame, because the result of find() is used without
    // a check. Call it for slot_a on frame 1 alone; for a slot that may be gone, use shown().
    Clip& slot(const char* name) { return *runtime.find(name); }
    // The loader names the clip it puts in a slot "module". Null means either that the slot is
    // empty or that the slot itself is gone, so a test that cares which must look at the slot too.
    Clip* shown(const char* slotName)
    {
        Clip* s = runtime.find(slotName);
        return s ? s->child("module") : nullptr;
    }

    // Declared before `modules`, which is taken from it while the fixture is being built: members
    // are initialised in the order they are declared.
    Runtime runtime;
    Modules& modules = runtime.service<Modules>();
    test::Authoring scene;
    fs::path dir;
    // Filled by the hook that SetUp installs, with one entry for each sound a frame starts.
    std::vector<std::string> sounds;
};

// Follows one module from the request to its third frame. Time moves only where the test advances
// it, so the state of each frame can be checked exactly.
TEST_F(ModulesTest, RoundTripShowsTheModuleInItsSlotWhereItPlaysAndRunsItsLogic)
{
    packRoundTrip();
    // A true handle says that the request was taken, not that the module is there. The handle
    // leads to the module once it is shown, and unloads it.
    LoadHandle handle = modules.load("modules/round", slot("slot_a"));
    ASSERT_TRUE(handle);
    // Nothing shows before the event loop delivers it, however fast the worker was.
    EXPECT_EQ(slot("slot_a").children().size(), 0u);
    // A load is listed from the moment it is asked for, so a caller can tell a slot that is
    // waiting from one that has nothing coming.
    ASSERT_EQ(modules.status().size(), 1u);
    EXPECT_EQ(modules.status()[0].state, Modules::State::Loading);

    // wait() gives the worker up to five seconds and also delivers what has arrived: the module is
    // in its slot when it returns true.
    ASSERT_TRUE(modules.wait(5s));
    Clip* module = shown("slot_a");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(slot("slot_a").children().size(), 1u);
    EXPECT_EQ(module, modules.module(handle));
    EXPECT_EQ(module->symbolName(), "m2_34");
    EXPECT_EQ(host(runtime).findSymbol("m2_34"), std::vector<std::string>{"/slot_a/module"});
    EXPECT_EQ(module->library()->name, "round");
    // Delivery shows the first frame and goes no further. The beep of frame 1 has already been
    // started, while the ball is still at x 0 and the caption, due on frame 2, does not exist yet.
    EXPECT_EQ(module->currentFrame(), 1);
    EXPECT_TRUE(module->isPlaying());
    EXPECT_EQ(sounds, std::vector<std::string>{"beep"});
    auto beep = module->library()->sounds.at("beep");
    // 2205 frames at 22050 Hz are 0.1 s. The tolerance leaves room for a few samples of rounding
    // when the sound is converted to another rate.
    EXPECT_NEAR(beep->duration(), 0.1, 0.002);
    EXPECT_EQ(modules.status()[0].state, Modules::State::Shown);
    EXPECT_EQ(modules.status()[0].stem, "round");
    EXPECT_EQ(modules.status()[0].slot, "/slot_a");

    // The cast also proves that the class was made from the manifest's "class" field, and its
    // parameters come from "params": the number 4 and the word "four".
    auto* greeter = dynamic_cast<Greeter*>(module->logic());
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(greeter->params().whole("count"), 4);
    EXPECT_EQ(greeter->params().text("word"), "four");
    Clip* ball = module->child("ball1");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->x(), 0);
    EXPECT_EQ(module->child("caption"), nullptr);

    // Frame 2 lies halfway between the keys on frames 1 and 3, so the ball is at 0 + (100 - 0) * 1
    // / 2 = 50.
    host(runtime).advanceFrames(1);
    EXPECT_EQ(module->currentFrame(), 2);
    EXPECT_DOUBLE_EQ(module->child("ball1")->x(), 50); // tweened halfway
    Clip* caption = module->child("caption");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->graphic(), nullptr); // the text was set on the main thread
    EXPECT_FALSE(caption->graphic()->bounds().empty());

    // Frame 3 carries the label "armed", so entering it runs arm(), which stops the clip and binds
    // the press handler.
    host(runtime).advanceFrames(1);
    EXPECT_EQ(module->currentFrame(), 3);
    EXPECT_EQ(greeter->arms, 1);
    EXPECT_FALSE(module->isPlaying());
    EXPECT_EQ(runtime.screen().count(EventType::Press), 1);
    // A press near the corner, to show that the handler hears the whole screen and not just the
    // module's own artwork.
    host(runtime).handleInput({InputEvent::Kind::PointerDown, {5, 5}});
    EXPECT_EQ(greeter->presses, 1);
    // Five more frames would carry a playing clip round its four-frame timeline. Staying on 3
    // shows that the stop made during the frame's own action holds.
    host(runtime).advanceFrames(5);
    EXPECT_EQ(module->currentFrame(), 3);
}

// What a module leaves behind matters as much as its clip: a handler still bound on the screen
// would call into a logic object that no longer exists.
TEST_F(ModulesTest, UnloadRemovesTheModuleAndTheScreenWideHandlersItBound)
{
    packRoundTrip();
    LoadHandle handle = modules.load("modules/round", slot("slot_a"));
    ASSERT_TRUE(modules.wait(5s));
    // From frame 1 to frame 3, where the module arms itself. Without this there would be no
    // handler to remove and the test would prove nothing.
    host(runtime).advanceFrames(2);
    ASSERT_EQ(runtime.screen().count(EventType::Press), 1);
    // The id is kept in place of the pointer because the clip is destroyed by the unload. Looking
    // up the id of a destroyed clip gives null, while the old pointer could not even be compared
    // with meaning.
    ClipId moduleId = shown("slot_a")->id();

    uint64_t left = host(runtime).modulesLeft();
    modules.unload(handle);
    EXPECT_EQ(host(runtime).modulesLeft(), left + 1) << "the window lets go of rasters off the screen";
    EXPECT_EQ(slot("slot_a").children().size(), 0u);
    EXPECT_EQ(runtime.clip(moduleId), nullptr);
    EXPECT_EQ(runtime.screen().count(EventType::Press), 0);
    EXPECT_EQ(modules.module(handle), nullptr);
    EXPECT_TRUE(modules.status().empty());
    // A press and a few frames after the unload, to bring out anything that still refers to the
    // module that has gone.
    host(runtime).handleInput({InputEvent::Kind::PointerDown, {5, 5}});
    host(runtime).advanceFrames(3);
    modules.unload(handle); // twice changes nothing
    EXPECT_TRUE(host(runtime).findSymbol("m2_34").empty());
}

// Texts are looked up by module and symbol: the translated one shows in the catalogue's
// language, the one it lacks as written, and so does one translated for another module.
TEST_F(ModulesTest, TextsShowInTheCataloguesLanguageOrAsWritten)
{
    // The same two texts under either root name, so the modules differ in nothing but their root
    // and their file. No class or sound is involved.
    auto manifest = [](const std::string& root) {
        return R"({"format": "koravi-module", "version": 1, "root": ")" + root + R"(", "symbols": {
            ")" + root + R"(": {"layers": [{"spans": [{"name": "a", "symbol": "title"}, {"name": "b", "symbol": "hint"}]}]},
            "title": {"art": {"text": "four", "size": 64}},
            "hint": {"art": {"text": "Tap the box!", "size": 64, "width": 900}}}})";
    };
    // The stem, "lesson_a", and the root symbol, "a", differ on purpose: the catalogue's entries
    // use the stem.
    pack("lesson_a", {{"manifest.json", manifest("a")}});
    pack("lesson_b", {{"manifest.json", manifest("b")}});
    std::string error;
    // In a gettext catalogue the byte 4 parts a message's context from its text, and the context
    // here is "module|symbol". The first key is written as two literals because a hex escape takes
    // in all the hex digits after it, and the "f" of "four" is one; the "T" of "Tap" is not, so
    // the second needs no break.
    auto catalogue = Catalogue::parse(test::moFile({{"lesson_a|title\x04" "four", "quattro"},
                                                    {"lesson_b|hint\x04Tap the box!", "Tocca la scatola!"}}),
                                      &error);
    ASSERT_TRUE(catalogue) << error;
    // The catalogue is in place before either module is asked for, so both are loaded with it.
    modules.setCatalogue(std::make_shared<const Catalogue>(std::move(*catalogue)));
    modules.load("modules/lesson_a", slot("slot_a"));
    modules.load("modules/lesson_b", slot("slot_b"));
    ASSERT_TRUE(modules.wait(5s));
    // Gives -1 when the clip or its graphic is missing. The comparison then fails with a plain
    // number and the test does not crash on a null pointer.
    auto width = [&](const char* path) {
        Clip* clip = runtime.find(path);
        return clip && clip->graphic() ? clip->graphic()->bounds().w : -1;
    };
    // The size must be the manifest's 64, or the widths compared below would differ whatever the
    // text.
    TextStyle style;
    style.size = 64;
    // The wording is checked by its width, set again here in the same style. The hint has a box
    // 900 wide in the manifest and none here, so the check also relies on the bounds following the
    // text and on the line fitting its box.
    auto set = [&](const std::string& text) { return makeText(text, style)->bounds().w; };
    EXPECT_DOUBLE_EQ(width("slot_a/module/a"), set("quattro"));
    EXPECT_DOUBLE_EQ(width("slot_a/module/b"), set("Tap the box!"));
    EXPECT_DOUBLE_EQ(width("slot_b/module/a"), set("four"));
    EXPECT_DOUBLE_EQ(width("slot_b/module/b"), set("Tocca la scatola!"));
}

// The worker may be reading the file, or have finished it, when the unload comes. Either way the
// result has to be dropped when it arrives.
TEST_F(ModulesTest, AModuleUnloadedBeforeItArrivesNeverShows)
{
    packRoundTrip();
    packRoundTrip("other");
    LoadHandle handle = modules.load("modules/round", slot("slot_a"));
    modules.unload(handle);
    // An unloaded request no longer counts as pending, even though the worker may still be busy
    // with it. Otherwise wait() would hold up callers for a module nobody wants.
    EXPECT_FALSE(modules.pending());
    // The worker takes loads in turn: once the second has arrived, the first has too.
    modules.load("modules/other", slot("slot_b"));
    ASSERT_TRUE(modules.wait(5s));
    host(runtime).advanceFrames(3);
    EXPECT_EQ(slot("slot_a").children().size(), 0u);
    EXPECT_EQ(host(runtime).findSymbol("m2_34"), std::vector<std::string>{"/slot_b/module"});
    EXPECT_EQ(runtime.screen().count(EventType::Press), 1); // only the other module's
}

// Reading ahead takes no slot and gives no handle. The module is kept until a load names it, and
// that load takes over what was read.
TEST_F(ModulesTest, AModuleReadAheadShowsOnlyOnceASlotAsksForItAndIsNotReadAgain)
{
    packRoundTrip();
    packRoundTrip("other");
    modules.preload("modules/round");
    EXPECT_FALSE(modules.pending()) << "nobody waits for it yet";
    // The worker takes reads in turn: once the other has shown, the one read ahead has arrived.
    modules.load("modules/other", slot("slot_b"));
    ASSERT_TRUE(modules.wait(5s));
    // A few frames give the module read ahead every chance to show itself by mistake before the
    // empty slot is checked.
    host(runtime).advanceFrames(3);
    EXPECT_EQ(slot("slot_a").children().size(), 0u);
    ASSERT_EQ(modules.status().size(), 1u);
    EXPECT_EQ(modules.status()[0].stem, "other");

    // Taken over as it came: the file is gone by now, and the module still shows.
    fs::remove(dir / "modules" / "round.kvm");
    // A load that went back to the disk would fail here, since the file has just been removed.
    // Showing the module proves that the earlier read is what was used.
    LoadHandle handle = modules.load("modules/round", slot("slot_a"));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(modules.wait(5s));
    ASSERT_NE(shown("slot_a"), nullptr);
    EXPECT_EQ(modules.module(handle), shown("slot_a"));
    EXPECT_EQ(modules.status().size(), 2u);
}

// A module's recordings are decoded only from the frame after it entered its slot, so
// that its first picture waits for none of them; then to their ends.
TEST_F(ModulesTest, ARecordingIsDecodedOnceItsModuleHasShown)
{
    // The WAV is swapped for a Vorbis recording because a WAV is not decoded behind its module:
    // SoundDecoder::open() leaves it to be decoded whole.
    std::string manifest = roundTripManifest();
    manifest.replace(manifest.find("sounds/beep.wav"), std::strlen("sounds/beep.wav"), "sounds/hello.ogg");
    pack("voiced", {{"manifest.json", manifest}, {"art/ball.svg", kBallSvg},
                    {"sounds/hello.ogg", recordingBytes("shared/voice/hello_numbers.ogg")}});
    modules.load("modules/voiced", slot("slot_a"));
    ASSERT_TRUE(modules.wait(5s));
    ASSERT_NE(shown("slot_a"), nullptr);
    // Holding the sound by shared pointer keeps it alive for the loop below, whatever becomes of
    // the clip and its library.
    std::shared_ptr<const SoundData> hello = shown("slot_a")->library()->sounds.at("beep");
    // Time in which decoding that started too early would show as a count above zero.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hello->decoded.load(), 0u) << "nothing decoded before the module's first picture";
    // One frame is the signal: the decoding may start now that the module's first picture has had
    // its turn.
    host(runtime).advanceFrames(1);
    // Polls for up to 500 * 10 ms, about five seconds. SIZE_MAX is not a count of samples but the
    // mark that the recording is decoded to its end.
    for (int i = 0; i < 500 && hello->decoded.load() != SIZE_MAX; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hello->decoded.load(), SIZE_MAX);
}

// The latest request for a slot wins, whether the one before it is still loading or already shown.
TEST_F(ModulesTest, ASlotHoldsOneModuleAtMost)
{
    packRoundTrip("first");
    // Its root has another name than "m2_34", so the symbol in the slot tells which of the two
    // modules won.
    pack("second", {{"manifest.json", R"({"format": "koravi-module", "version": 1, "root": "second_main",
                                          "symbols": {"second_main": {"frames": 2}}})"}});
    // Twice before either arrives, then once more after one has shown.
    modules.load("modules/first", slot("slot_a"));
    // Asked for while the first is still on its way. The first must not be put in the slot before
    // this one, nor replace it after.
    modules.load("modules/second", slot("slot_a"));
    ASSERT_TRUE(modules.wait(5s));
    ASSERT_EQ(slot("slot_a").children().size(), 1u);
    EXPECT_EQ(shown("slot_a")->symbolName(), "second_main");

    // The name with its ending finds the same file as the name without. This time the slot is
    // occupied, and the module shown there has to leave.
    modules.load("modules/first.kvm", slot("slot_a"));
    ASSERT_TRUE(modules.wait(5s));
    ASSERT_EQ(slot("slot_a").children().size(), 1u);
    EXPECT_EQ(shown("slot_a")->symbolName(), "m2_34");
    // One entry in the list: the modules that were replaced are not kept as loads.
    EXPECT_EQ(modules.status().size(), 1u);
}

// Covers both moments at which a slot can vanish, with its module shown and with its load under
// way. No test line calls unload(); the loader has to notice by itself.
TEST_F(ModulesTest, ASlotDiscardedWithItsFrameTakesItsModuleAndItsPendingLoad)
{
    packRoundTrip();
    packRoundTrip("other");
    // Shown, then the frame holding the slot is left.
    modules.load("modules/round", slot("slot_a"));
    ASSERT_TRUE(modules.wait(5s));
    host(runtime).advanceFrames(2);
    ASSERT_EQ(runtime.screen().count(EventType::Press), 1);
    // slot_a stands on frame 1 only, so this jump discards it. Its module, its entry in the list
    // and its screen-wide handler must all go with it.
    runtime.root().stopAt(2);
    EXPECT_TRUE(modules.status().empty());
    EXPECT_EQ(runtime.screen().count(EventType::Press), 0);

    // Still loading when the frame is left: the arrival is dropped.
    runtime.root().stopAt(1);
    modules.load("modules/round", slot("slot_a"));
    // The slot goes before the load has been delivered, so the arrival has no clip left to be put
    // in.
    runtime.root().stopAt(2);
    EXPECT_FALSE(modules.pending());
    // The worker takes its reads in turn. Once this later module is shown, the dropped one has
    // been dealt with, and finding one "m2_34" proves that it was not shown anywhere.
    modules.load("modules/other", slot("slot_b"));
    ASSERT_TRUE(modules.wait(5s));
    host(runtime).advanceFrames(1);
    EXPECT_EQ(host(runtime).findSymbol("m2_34"), std::vector<std::string>{"/slot_b/module"});
}

// The commands write to a string, which is read back line by line. Ticks are compared to show that
// waiting for a load does not advance the lesson's clock.
TEST_F(ModulesTest, HeadlessCommandsListLoadsAndWaitForThemWithoutMovingTime)
{
    packRoundTrip();
    std::ostringstream out;
    HeadlessDriver driver(runtime, out);
    // "modules" and "load-wait" are not the driver's own: they have to be added for a given loader
    // before execute() knows them.
    addModuleCommands(driver, modules);
    modules.load("modules/round", slot("slot_b"));
    int64_t ticks = runtime.ticks();
    EXPECT_TRUE(driver.execute("modules"));
    // Delivers the module but prints nothing, so the second line of output is the second list.
    EXPECT_TRUE(driver.execute("load-wait"));
    EXPECT_TRUE(driver.execute("modules"));
    // The command takes no argument. A false result goes together with an error line, which is the
    // third line read below.
    EXPECT_FALSE(driver.execute("modules now"));
    EXPECT_EQ(runtime.ticks(), ticks);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    // Compared as parsed JSON, so the order of the fields and the spacing are free to change.
    EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json::parse(R"([{"stem":"round","slot":"/slot_b","state":"loading"}])"));
    std::getline(lines, line);
    EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json::parse(R"([{"stem":"round","slot":"/slot_b","state":"shown"}])"));
    std::getline(lines, line);
    EXPECT_NE(line.find("error"), std::string::npos);
}

// ---- Bad modules: each leaves its slot empty, says what is wrong once, and harms nothing else.

struct BadModule {
    // Becomes the last part of the test's name, which googletest allows to hold only letters,
    // digits and underscores, and no two rows may share one.
    const char* name;
    // A function and not a string, so the bytes are made while the case's own test runs. A failure
    // in making them is then reported under that case and not during start-up.
    std::function<std::optional<std::string>()> bytes; ///< nothing: no file at all
    const char* fault;                                  ///< part of the one line on stderr
    // Zero leaves the loader's limits alone.
    uint64_t entryLimit = 0;                            ///< a tighter limit than the default
};

// Found by googletest through the type's namespace. Without it, a failing case would be described
// by a dump of the struct's raw bytes.
void PrintTo(const BadModule& bad, std::ostream* os) { *os << bad.name; }

// The packing step takes names and contents as they are given, which is what makes the broken
// modules possible: the checks under test are the reader's. A failed packing is recorded and gives
// an empty string, so the caller carries on.
std::string archive(std::vector<std::pair<std::string, std::string>> entries)
{
    std::string error;
    auto bytes = pack::makeArchive(entries, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? bytesOf(*bytes) : std::string();
}

// A complete module by default. Callers replace the drawing, or add an entry that the manifest
// never mentions, to show that an entry is checked even when nothing uses it.
std::string withBall(const std::string& svg = kBallSvg, const std::string& extraName = "", const std::string& extra = "")
{
    std::vector<std::pair<std::string, std::string>> entries{
        {"manifest.json", roundTripManifest()}, {"art/ball.svg", svg}, {"sounds/beep.wav", wav(22050, 1, 100)}};
    if (!extraName.empty())
        entries.emplace_back(extraName, extra);
    return archive(entries);
}

/// The archive with the one entry `name` changed: `packed` its packed data, `declared` its
/// unpacked size as the directory gives it.
std::string damaged(const std::string& name, bool packed, uint32_t declared = 0)
{
    // The damage is done to the finished archive's bytes, after which nothing mends the archive's
    // own checksums or sizes.
    std::string a = withBall(std::string(kBallSvg) + std::string(2000, ' ')); // something to inflate
    // Numbers in a ZIP file have their low byte first. The cast to an unsigned byte comes first
    // because a plain char may be negative and would spread its sign through the result.
    auto u16 = [&](size_t at) { return size_t(uint8_t(a[at])) | size_t(uint8_t(a[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Looks for the headers by their signatures without walking the directory. Stopping 46 bytes
    // short of the end keeps the fixed fields of either header inside the string, 46 being the
    // length of a directory header and 30 that of a local one.
    for (size_t at = 0; at + 46 < a.size(); ++at) {
        if (packed && a.compare(at, 4, "PK\x03\x04") == 0 && a.compare(at + 30, name.size(), name) == 0) {
            // The packed data follows the local header's 30 bytes, the name and the extra field.
            // For "art/ball.svg", 12 letters long, with no extra field, that is 30 + 12 = 42 bytes
            // after the signature.
            size_t data = at + 30 + u16(at + 26) + u16(at + 28);
            // Offset 18 holds the packed size, so this is a byte in the middle of the entry's
            // data. XOR with a value other than zero is sure to change it.
            a[data + u32(at + 18) / 2] ^= 0x5A;
            return a;
        }
        // The directory has its own copy of each entry's name and sizes. Its name starts at offset
        // 46 and its unpacked size at 24. The local header is left as it was, and that
        // disagreement is the fault being made.
        if (!packed && a.compare(at, 4, "PK\x01\x02") == 0 && a.compare(at + 46, name.size(), name) == 0) {
            // Low byte first: a declared size of 100 is written as 100, 0, 0, 0.
            for (int i = 0; i < 4; ++i)
                a[at + 24 + size_t(i)] = char(declared >> (8 * i));
            return a;
        }
    }
    // Reached when the name is not in the archive. Failing here keeps an undamaged module from
    // being taken for a reader that missed the damage.
    ADD_FAILURE() << "no entry " << name;
    return a;
}

// A row gives the bytes of bad.kvm and a piece of the message they must cause. The damaged rows
// use a drawing padded with 2000 blanks, so a declared size of 100 is far too small. The oversized
// drawing holds 65536 blanks, which pack into little but unpack past that row's limit of 16384:
// the limit is on the unpacked size.
const BadModule kBadModules[] = {
    {"MissingFile", [] { return std::nullopt; }, "no such file"},
    {"EmptyFile", [] { return std::string(); }, "the file is empty"},
    {"TruncatedArchive", [] { std::string a = withBall(); return a.substr(0, a.size() / 2); }, "not a readable archive"},
    {"RandomBytes",
     [] {
         // The seed is fixed and the standard fixes what the generator gives for it, so the 4096
         // bytes are the same on each run and machine.
         std::mt19937 random(7);
         std::string s(4096, '\0');
         for (char& c : s)
             c = char(random());
         return s;
     },
     "not a readable archive"},
    {"BadJson", [] { return archive({{"manifest.json", R"({"format": "koravi-module", "version": 1,)"}}); },
     "not valid JSON"},
    {"UnknownVersion",
     [] { return archive({{"manifest.json", R"({"format": "koravi-module", "version": 2, "root": "a", "symbols": {"a": {}}})"}}); },
     "version 2 is not the version"},
    {"UnknownLogicClass",
     [] {
         // Everything but the class name is in order, assets included, so no earlier check can be
         // the one that refuses it.
         return archive({{"manifest.json", roundTripManifest("NoSuchClass")}, {"art/ball.svg", kBallSvg},
                         {"sounds/beep.wav", wav(22050, 1, 100)}});
     },
     "logic class 'NoSuchClass'"},
    {"MissingAsset",
     [] { return archive({{"manifest.json", roundTripManifest()}, {"sounds/beep.wav", wav(22050, 1, 100)}}); },
     "holds no 'art/ball.svg'"},
    {"SvgWithExternalReference",
     [] {
         // Well-formed SVG, refused for where its image points. The message has to quote that
         // reference, so whoever drew the artwork can find it.
         return withBall(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="9" height="9">)"
                         R"(<image xlink:href="file:///etc/passwd" width="9" height="9"/></svg>)");
     },
     "refers to 'file:///etc/passwd' outside the module"},
    {"DamagedPackedData", [] { return damaged("art/ball.svg", true); }, "cannot unpack"},
    {"EntryLargerThanTheDirectorySays", [] { return damaged("art/ball.svg", false, 100); }, "its local header does not match"},
    {"EntryWithDotDot", [] { return withBall(kBallSvg, "art/../../escape.svg", kBallSvg); }, "not a plain relative path"},
    {"EntryWithAbsolutePath", [] { return withBall(kBallSvg, "/tmp/escape.svg", kBallSvg); }, "not a plain relative path"},
    {"OversizedEntry", [] { return withBall(std::string(kBallSvg) + std::string(65536, ' ')); }, "more than the limit",
     16384},
    {"MegabyteOfTextWithNoBlankInABoxOneUnitWide",
     [] {
         // 1 << 20 letters are the 1048576 bytes in the expected message. The length has to be
         // refused before the text is set: with one blankless word in so narrow a box, setting it
         // would take very long.
         return archive({{"manifest.json", R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {)"
                                           R"("a": {"art": {"text": ")" + std::string(1 << 20, 'w') +
                                               R"(", "size": 64, "width": 1}}}})"}});
     },
     "holds 1048576 bytes, more than the limit of 4096"},
    {"SymbolHoldingItself",
     [] {
         // "a" holds "b" and "b" holds "a", so building either would never end. The loop has to be
         // found in the manifest, before any clip is made.
         return archive({{"manifest.json", R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {
             "a": {"layers": [{"spans": [{"name": "b", "symbol": "b"}]}]},
             "b": {"layers": [{"spans": [{"name": "a", "symbol": "a"}]}]}}})"}});
     },
     "holds itself"},
};

// Takes the stage and helpers from the loader fixture and adds the table's row as the parameter.
class BadModuleTest : public ModulesTest, public ::testing::WithParamInterface<BadModule> {};

TEST_P(BadModuleTest, LeavesItsSlotEmptyWithOneLineAndTheRestWorking)
{
    const BadModule& bad = GetParam();
    // Loaded right after the bad module, into the other slot, to show that the worker and the
    // stage survive the failure.
    packRoundTrip("good");
    // A row without bytes writes nothing, which is how the missing-file case comes about.
    if (auto bytes = bad.bytes())
        write(dir / "modules" / "bad.kvm", *bytes);
    if (bad.entryLimit) {
        ModuleLimits limits;
        // The other limits keep their defaults. The good module is read under this one too and
        // fits: its largest entry, the sound, is 4454 bytes.
        limits.entryBytes = bad.entryLimit;
        modules.setLimits(limits);
    }
    ::testing::internal::CaptureStderr();
    modules.load("modules/bad", slot("slot_a"));
    modules.load("modules/good", slot("slot_b"));
    // The result is kept and asserted only after the capture has ended. An ASSERT before that
    // would return with stderr still being captured.
    bool settled = modules.wait(5s);
    // Three frames from frame 1, yet frame 3 is expected: the good module's own action stops it
    // there, which shows that its logic runs as well.
    host(runtime).advanceFrames(3);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);

    EXPECT_EQ(slot("slot_a").children().size(), 0u);
    ASSERT_NE(shown("slot_b"), nullptr);
    EXPECT_EQ(shown("slot_b")->currentFrame(), 3);
    ASSERT_EQ(modules.status().size(), 1u);
    EXPECT_EQ(modules.status()[0].stem, "good");
    // Counting line ends holds the loader to one line for each failure. The two checks after this
    // want that line to name the file and the fault.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find((dir / "modules" / "bad.kvm").string()), std::string::npos) << err;
    EXPECT_NE(err.find(bad.fault), std::string::npos) << err;
}

// The names come from the table, so a case can be picked with a filter by what is wrong with its
// module.
INSTANTIATE_TEST_SUITE_P(Modules, BadModuleTest, ::testing::ValuesIn(kBadModules),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Modules slow to prepare

/// A module whose texts, each `bytes` long with no blank in a box one unit wide, take the
/// text setter a long while: about 50 ms for 800 bytes on the release build, 0.7 s for 4096.
std::string slowModule(int texts, int bytes)
{
    // Makes one symbol and one span for each text, named t0, t1 and so on, so the work divides
    // into as many steps as there are texts. The letter is one byte long, so `bytes` is the number
    // of letters as well.
    std::string symbols, spans;
    for (int i = 0; i < texts; ++i) {
        std::string name = "t" + std::to_string(i);
        // Starts with a comma because the list is appended after the "slow" symbol. The spans
        // stand alone in their list, so there the comma goes before all but the first.
        symbols += ",\"" + name + "\": {\"art\": {\"text\": \"" + std::string(size_t(bytes), 'w') +
                   "\", \"size\": 64, \"width\": 1}}";
        spans += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"symbol\": \"" + name + "\"}";
    }
    return archive({{"manifest.json", R"({"format": "koravi-module", "version": 1, "root": "slow", "symbols": {)"
                                      R"("slow": {"layers": [{"spans": [)" + spans + "]}]}" + symbols + "}}"}});
}

/// Limits that let the slow module's texts through, with `seconds` to prepare it.
ModuleLimits slowLimits(double seconds)
{
    // Breaking at so narrow a box gives a great many lines, and the cap on lines would refuse the
    // text before time became the issue. The cap on a text's bytes stays, and 800 is within the
    // 4096 it allows.
    ModuleLimits limits;
    limits.textLines = 1 << 30;
    limits.prepareSeconds = seconds;
    return limits;
}

// The same module is loaded twice, once with time to spare and once with too little, so the limit
// on time is the one difference between showing and being abandoned.
TEST_F(ModulesTest, AModulePastItsTimeIsAbandonedAndLaterLoadsGoOn)
{
    // Ten texts at about 50 ms each come to half a second: far below 30 s and far above 0.02 s, so
    // the outcome does not hang on the speed of the machine.
    write(dir / "modules" / "slow.kvm", slowModule(10, 800));
    packRoundTrip("good");
    struct Case {
        double seconds;
        bool abandoned;
    };
    // The round with ample time comes first. In the second, slot_a still holds that round's module
    // when the new load is asked for, so finding it empty also shows that a failed load does not
    // bring the old module back.
    for (Case c : {Case{30, false}, Case{0.02, true}}) {
        SCOPED_TRACE(c.seconds);
        ::testing::internal::CaptureStderr();
        // The limits are changed back right after the request, while the slow module may still
        // wait its turn. The test relies on a load keeping the limits that stood when it was asked
        // for; the good module gets the defaults.
        modules.setLimits(slowLimits(c.seconds));
        modules.load("modules/slow", slot("slot_a"));
        modules.setLimits({});
        modules.load("modules/good", slot("slot_b"));
        // Much longer than the other waits, since the first round has to set all ten texts, on a
        // slower build as well.
        bool settled = modules.wait(60s);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled);
        EXPECT_NE(shown("slot_b"), nullptr) << "the load after it arrives";
        if (c.abandoned) {
            EXPECT_EQ(shown("slot_a"), nullptr);
            // Being abandoned counts as one failure with one line, which gives the limit that was
            // passed.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("slow.kvm': reading and preparing it took more than 0.02 s; it was abandoned"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_NE(shown("slot_a"), nullptr);
            EXPECT_EQ(err, "");
        }
    }
}

// Uses no fixture because the runtime has to be destroyed in the middle of the test, with the
// clock and the checks outliving it.
TEST(ModuleLoaderQuit, TheLoaderStopsAModuleStillBeingPreparedAndLetsGoAtOnce)
{
    fs::path dir = test::scratchDir("koravi-slow-quit");
    fs::create_directories(dir / "modules");
    // Sixty texts at about 50 ms are some three seconds, so a runtime that waited for the whole
    // module would overrun the one second allowed below.
    std::string slow = slowModule(60, 800); // seconds of work, a short step at a time
    std::ofstream(dir / "modules" / "slow.kvm", std::ios::binary) << slow;
    // Declared outside the block that holds the runtime, so the time can still be read once the
    // runtime has been destroyed.
    std::chrono::steady_clock::time_point quit;
    {
        // The block's end is the event under test: the runtime and its loader are destroyed there,
        // with a module half prepared.
        Runtime runtime;
        Modules& modules = runtime.service<Modules>();
        modules.setRoot(dir);
        modules.setLimits(slowLimits(60));
        // The root clip serves as the slot. No stage is built, since the module is not meant to
        // arrive.
        modules.load("modules/slow", runtime.root());
        // Lets the worker get well into the module. The two checks that follow make sure of it,
        // for quitting with an idle worker would prove nothing.
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(modules.pending());
        EXPECT_TRUE(Modules::preparing());
        // Taken last in the block, so that what is measured is the destruction and little else.
        quit = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 1s) << "the program always quits within a second";
    // A static question, so it can be asked when no loader is left. It must be false by now: no
    // thread may go on working for a runtime that has gone.
    EXPECT_FALSE(Modules::preparing()) << "the module stopped at its next text";
    fs::remove_all(dir);
}

// ---- The reader's checks, one by one

TEST(ModuleFormat, ManifestFaultsNameWhereTheyAre)
{
    // Each case holds just the "symbols" object. The fault begins, where it can, with the path of
    // the field, so that an author can find it in a long manifest.
    struct Case {
        const char* symbols;
        const char* fault;
    } cases[] = {
        {R"({"a": {"frames": 0}})", "symbols.a.frames: must be 1 to"},
        {R"({"a": {"frams": 3}})", "symbols.a: unknown field 'frams'"},
        {R"({"a": {"frames": 2, "labels": {"x": 3}}})", "symbols.a.labels.x: frame 3 is outside"},
        {R"({"a": {"actions": {"1": "go"}}})", "only 'stop' needs no logic class"},
        {R"({"a": {"frames": 2, "class": "C", "actions": {"nowhere": "go"}}})", "no frame labelled 'nowhere'"},
        {R"({"a": {"sounds": {"1": "nope"}}})", "no sound 'nope'"},
        {R"({"a": {"layers": [{"spans": [{"name": "k", "symbol": "ghost"}]}]}})", "plays 'ghost'"},
        {R"({"a": {"frames": 5, "layers": [{"spans": [{"symbol": "a2", "frames": [2, 3], "keys": [{"frame": 4}]}]}]}, "a2": {}})",
         "lies outside the child's frames"},
        {R"({"a": {"frames": 5, "layers": [{"spans": [{"symbol": "a2", "keys": [{"frame": 3}, {"frame": 2}]}]}]}, "a2": {}})",
         "keys must come in order"},
        {R"({"a": {"art": {"text": "x", "colour": "red"}}})", "must be a colour written #RRGGBB"},
        {R"({"a": {"art": {"svg": "../x.svg"}}})", "not a plain relative path inside the module"},
        {R"({"a": {"layers": [{"spans": [{"name": "n/m", "symbol": "a"}]}]}})", "holds no '/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        std::string manifest = std::string(R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": )") +
                               c.symbols + "}";
        std::string error;
        // The archive holds the manifest and nothing else, so these faults have to be found from
        // the manifest alone.
        auto bytes = pack::makeArchive({{"manifest.json", manifest}}, &error);
        ASSERT_TRUE(bytes) << error;
        // Null on failure, with the reason in `error`. The same `error` has served the packing
        // above, so the text is checked as well as the null.
        EXPECT_EQ(readModule(*bytes, "t", &error), nullptr);
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(ModuleFormat, NestingPastTheLimitIsRefused)
{
    // A chain and not a loop: s0 holds s1, s1 holds s2, down to s60, which is 61 symbols deep.
    // That sets this limit apart from the check for a symbol that holds itself.
    std::string symbols;
    for (int i = 0; i < 60; ++i)
        symbols += "\"s" + std::to_string(i) + R"(": {"layers": [{"spans": [{"symbol": "s)" + std::to_string(i + 1) + "\"}]}]},";
    // The last link is empty and has no comma after it, which closes both the chain and the JSON
    // list.
    symbols += R"("s60": {})";
    std::string manifest = R"({"format": "koravi-module", "version": 1, "root": "s0", "symbols": {)" + symbols + "}}";
    std::string error;
    auto bytes = pack::makeArchive({{"manifest.json", manifest}}, &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(readModule(*bytes, "t", &error), nullptr);
    EXPECT_NE(error.find("nest deeper than"), std::string::npos) << error;
}

// Names are judged part by part, between the slashes.
TEST(ModuleFormat, EntryNames)
{
    // Two dots are refused only when they are a whole part: "..x/y" and "a..b" are ordinary names.
    // A slash at the end marks a folder and is accepted.
    for (const char* ok : {"manifest.json", "art/ball.svg", "a/b/c.ogg", "dir/", "..x/y", "a..b"})
        EXPECT_TRUE(safeEntryName(ok)) << ok;
    // Besides climbing out with "..", this covers absolute paths, backslashes, drive letters and
    // an empty part in the middle, as in "a//b".
    for (const char* bad : {"", "/etc/passwd", "../x", "a/../b", "a/..", "a\\b", "C:x", "a//b"})
        EXPECT_FALSE(safeEntryName(bad)) << bad;
}

// A drawing may point at its own parts by "#name" and carry data inside itself. Any other
// reference would make the renderer look outside the module.
TEST(ModuleFormat, SvgReferencesStayInsideTheDocument)
{
    // These come close to the rule without breaking it: odd spacing around the equals sign and
    // inside url(), the word "href" in plain text, and a DOCTYPE whose address only identifies the
    // format.
    for (const char* inside : {
             R"s(<svg><use href="#ball"/><rect fill="url(#glow)"/></svg>)s",
             R"s(<svg><image xlink:href = 'data:image/png;base64,AAAA'/></svg>)s",
             R"s(<svg><style>.a { fill: url( "#g" ) }</style><text>href is a word</text></svg>)s",
             R"s(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"><svg/>)s",
         })
        EXPECT_EQ(externalReference(inside), std::nullopt) << inside;
    // The ways out include upper-case URL, a style sheet's @import, a processing instruction and
    // an entity. In the last one "&#102;" is the letter f written as a character reference, so a
    // search of the raw text for "file:" would miss it.
    for (const char* outside : {
             R"s(<svg><image href="ball.png"/></svg>)s",
             R"s(<svg><use xlink:href="other.svg#ball"/></svg>)s",
             R"s(<svg><rect style="fill: URL(http://example.org/x)"/></svg>)s",
             R"s(<svg><style>@import "x.css";</style></svg>)s",
             R"s(<?xml-stylesheet href="x.css"?><svg/>)s",
             R"s(<!DOCTYPE svg [<!ENTITY e SYSTEM "file:///etc/passwd">]><svg>&e;</svg>)s",
             R"s(<svg><image href="&#102;ile:///etc/passwd"/></svg>)s",
         })
        EXPECT_NE(externalReference(outside), std::nullopt) << outside;
}

// ---- Sounds

TEST(SoundDecode, ConvertsToMonoAt44100)
{
    // 2205 frames at 22050 Hz become about 4410 at 44100 Hz, the same 0.1 s. The two samples of
    // tolerance allow for the ends of the conversion.
    std::string mono = wav(22050, 1, 2205);
    std::string error;
    auto sound = decodeSound({reinterpret_cast<const uint8_t*>(mono.data()), mono.size()}, &error);
    ASSERT_TRUE(sound) << error;
    EXPECT_NEAR(sound->duration(), 0.1, 0.002);
    EXPECT_NEAR(double(sound->samples.size()), 4410, 2);

    // Two channels are mixed down to one: a frame each.
    std::string stereo = wav(44100, 2, 441);
    // The rate is right already, so the count is exact: 441 frames of two channels give 441
    // samples, not 882.
    sound = decodeSound({reinterpret_cast<const uint8_t*>(stereo.data()), stereo.size()}, &error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->samples.size(), 441u);

    // A shipped Vorbis file goes through the same function: the format is told from the bytes, as
    // no name is passed. The read is capped at 1 << 20 bytes.
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(readFileBytes(fs::path(KORAVI_CONTENT_DIR) / "shared/sounds/pop.ogg", 1 << 20, ogg, &error)) << error;
    sound = decodeSound(ogg, &error);
    ASSERT_TRUE(sound) << error;
    EXPECT_NEAR(sound->duration(), 0.12, 0.01);
}

TEST(SoundDecode, RefusesWhatItCannotReadOrWhatIsTooLong)
{
    std::string error;
    // Has the tags of a WAV file in the right places and no real blocks after them, so the data
    // gets as far as the WAV reader and must be refused there.
    std::string text = "RIFF....WAVEnot really";
    EXPECT_EQ(decodeSound({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &error), nullptr);
    EXPECT_NE(error.find("WAV"), std::string::npos) << error;
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(readFileBytes(fs::path(KORAVI_CONTENT_DIR) / "shared/sounds/pop.ogg", 1 << 20, ogg, &error));
    // Half a Vorbis file must not pass as a shorter sound.
    EXPECT_EQ(decodeSound(std::span(ogg).first(ogg.size() / 2), &error), nullptr);
    // The third argument is the longest allowed length in seconds. The recording lasts about 0.12
    // s, so 0.05 is too short for it.
    EXPECT_EQ(decodeSound(ogg, &error, 0.05), nullptr);
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    // 44100 frames at 44100 Hz are one second, twice the half second allowed: the limit holds for
    // WAV as it does for Vorbis.
    std::string longWav = wav(44100, 1, 44100);
    EXPECT_EQ(decodeSound({reinterpret_cast<const uint8_t*>(longWav.data()), longWav.size()}, &error, 0.5), nullptr);
    EXPECT_EQ(decodeSound({}, &error), nullptr);
}

/// A shipped recording's bytes.
std::string recordingBytes(const char* file)
{
    // A file that is missing or larger than 1 << 20 bytes is recorded as a failure and the test
    // goes on with whatever was read, so look for this message first when a decode fails.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(readFileBytes(fs::path(KORAVI_CONTENT_DIR) / file, 1 << 20, bytes, &error)) << error;
    return bytesOf(bytes);
}

// A view and not a copy: the string has to outlive the span, so do not keep the result of passing
// a temporary.
std::span<const uint8_t> spanOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

/// `ogg` with page `n` changed by `change` and its checksum made right again: a stream that
/// every page check passes.
std::string withPageChanged(const std::string& ogg, int n, const std::function<void(ogg_page&)>& change)
{
    // libogg splits the bytes into pages, which are written out again one by one. Pages other than
    // `n`, counted from 0, come out byte for byte. `change` may alter bytes but not lengths, since
    // the lengths are those libogg found.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, long(ogg.size()));
    std::string out;
    ogg_page page;
    for (int i = 0; ogg_sync_pageout(&sync, &page) == 1; ++i) {
        // The page points into libogg's own buffer, so the change is made in place and has to come
        // before the copy. The checksum covers header and body and is therefore worked out last.
        if (i == n) {
            change(page);
            ogg_page_checksum_set(&page);
        }
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    }
    // Frees the buffer the pages pointed into, so nothing may use `page` after this.
    ogg_sync_clear(&sync);
    return out;
}

// A recording opened to be decoded behind its module has its whole length at once, in
// silence, and comes out sample for sample as a whole decode gives it.
TEST(SoundDecode, ARecordingDecodedBehindComesOutAsDecodedWhole)
{
    // One short sound and one longer recording, each compared with a whole decode of the same
    // bytes.
    for (const char* file : {"shared/sounds/pop.ogg", "shared/voice/hello_numbers.ogg"}) {
        std::string bytes = recordingBytes(file), error;
        auto whole = decodeSound(spanOf(bytes), &error);
        ASSERT_TRUE(whole) << error;
        std::string taken = bytes;
        // Opening takes the string by reference and may take its contents over, so it is given a
        // copy. The 600 is the longest length allowed, in seconds.
        auto decoder = SoundDecoder::open(taken, 600, error);
        ASSERT_TRUE(decoder) << file << ": " << error;
        const SoundData& sound = *decoder->sound();
        // The full length must be right before any decoding, because a sound's duration is asked
        // for while its samples are still silent.
        EXPECT_EQ(sound.samples.size(), whole->samples.size()) << file;
        EXPECT_EQ(sound.decoded.load(), 0u);
        EXPECT_TRUE(std::all_of(sound.samples.begin(), sound.samples.end(), [](int16_t s) { return s == 0; }));
        // The callback is asked whether to stop, and here it never says so, which makes the call
        // run to the end of the recording.
        EXPECT_TRUE(decoder->decodeRest([] { return false; }, error)) << error;
        EXPECT_EQ(sound.decoded.load(), SIZE_MAX);
        EXPECT_EQ(sound.samples, whole->samples) << file;
    }

    // Told to stop, it leaves the rest undecoded and unclaimed.
    std::string bytes = recordingBytes("shared/voice/hello_numbers.ogg"), error;
    auto decoder = SoundDecoder::open(bytes, 600, error);
    ASSERT_TRUE(decoder) << error;
    // The answer is yes from the third time it is asked: 1 > 2 and 2 > 2 are false, 3 > 2 is true.
    // Some of the recording is decoded by then, but not all.
    int steps = 0;
    // Being told to stop is not a fault, so the result is still true. A caller has to look at
    // `decoded` to learn whether the end was reached.
    EXPECT_TRUE(decoder->decodeRest([&] { return ++steps > 2; }, error));
    // Between nothing and everything, `decoded` is a plain count of samples. It must not be the
    // SIZE_MAX mark here, or the silent rest would be taken for finished sound.
    EXPECT_GT(decoder->sound()->decoded.load(), 0u);
    EXPECT_LT(decoder->sound()->decoded.load(), decoder->sound()->samples.size());
}

// What cannot be decoded behind is left for a whole decode, its bytes untouched; what is
// damaged or too long is refused before its module could show.
TEST(SoundDecode, ARecordingIsRefusedOrLeftWholeBeforeItsModuleShows)
{
    // The error starts out filled to show that open() clears it. Null with an empty error means
    // "not for this decoder, decode it whole"; null with a message means that the recording is
    // refused.
    std::string wavBytes = wav(44100, 1, 441), error = "stale";
    std::string kept = wavBytes;
    EXPECT_EQ(SoundDecoder::open(kept, 600, error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(kept, wavBytes);

    std::string ogg = recordingBytes("shared/voice/hello_numbers.ogg");
    std::string flipped = ogg;
    // One flipped bit in the middle of the file is enough, since each Ogg page carries a checksum.
    flipped[ogg.size() / 2] = char(flipped[ogg.size() / 2] ^ 0x20);
    // The page's number stands at byte 18 of its header, four bytes, low byte first. The checksum
    // is made right again afterwards, so the break in the numbering is the one thing left to
    // notice.
    std::string gap = withPageChanged(ogg, 4, [](ogg_page& p) { // a page numbered out of its order
        uint32_t number = uint32_t(ogg_page_pageno(&p)) + 1;
        std::memcpy(p.header + 18, &number, 4);
    });
    // The last case changes one letter of the word "vorbis", which follows the type byte at the
    // start of the first page's body. The container stays whole while its contents are no longer
    // recognised.
    struct Case {
        const char* what;
        std::string bytes;
        double seconds;
        const char* error;
    } cases[] = {
        {"cut off inside a page", ogg.substr(0, ogg.size() / 2), 600, "damaged"},
        {"one byte altered", flipped, 600, "damaged"},
        {"a page out of order", gap, 600, "damaged"},
        {"longer than allowed", ogg, 1, "longer than 1 s"},
        {"no Vorbis inside", withPageChanged(ogg, 0, [](ogg_page& p) { p.body[1] = 'x'; }), 600, "not a readable"},
    };
    for (Case& c : cases) {
        // open() gets a fresh copy, which is compared with the original afterwards: a refusal must
        // leave the caller's bytes as they were.
        std::string bytes = c.bytes;
        EXPECT_EQ(SoundDecoder::open(bytes, c.seconds, error), nullptr) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(bytes, c.bytes) << c.what << ": left for the caller to try whole";
    }
}

// The decoded total is known, and bounded, before anything of it is decoded.
TEST(ModuleFormat, RecordingsPastTheModulesDecodedTotalAreRefused)
{
    std::string ogg = recordingBytes("shared/voice/hello_numbers.ogg"), error;
    auto whole = decodeSound(spanOf(ogg), &error);
    ASSERT_TRUE(whole) << error;
    // Two bytes a sample once decoded, which is what the limit counts; the size of the packed file
    // has no part in it.
    uint64_t each = whole->samples.size() * sizeof(int16_t);
    std::string manifest = roundTripManifest();
    // Three entries with the same recording under different file names, so the total comes to
    // three times `each`.
    manifest.replace(manifest.find(R"("beep": "sounds/beep.wav")"), std::strlen(R"("beep": "sounds/beep.wav")"),
                     R"("beep": "sounds/a.ogg", "b": "sounds/b.ogg", "c": "sounds/c.ogg")");
    std::string bytes = archive({{"manifest.json", manifest}, {"art/ball.svg", kBallSvg}, {"sounds/a.ogg", ogg},
                                 {"sounds/b.ogg", ogg}, {"sounds/c.ogg", ogg}});
    // The limit itself is still allowed. If `each` were 1000, then 3000 passes, 2999 is passed by
    // the third recording and 1999 by the second.
    for (uint64_t limit : {3 * each, 3 * each - 1, 2 * each - 1}) {
        ModuleLimits limits;
        limits.soundBytes = limit;
        auto content = readModule(spanOf(bytes), "m", &error, limits);
        if (limit == 3 * each) {
            EXPECT_TRUE(content) << error;
            continue;
        }
        EXPECT_FALSE(content) << limit;
        EXPECT_NE(error.find("decode to more than " + std::to_string(limit) + " bytes in all"), std::string::npos)
            << error;
    }
}

// A module's Vorbis sounds wait while the module is still held by what read it, and are
// decoded to their ends once it lets go.
TEST(ModuleFormat, SoundsAreDecodedOnceTheModuleIsLetGo)
{
    // Here the reader is used without the loader, so the test decides for itself when the module
    // is let go.
    std::string ogg = recordingBytes("shared/voice/hello_numbers.ogg"), error;
    std::string manifest = roundTripManifest();
    manifest.replace(manifest.find("sounds/beep.wav"), std::strlen("sounds/beep.wav"), "sounds/hello.ogg");
    std::string bytes = archive({{"manifest.json", manifest}, {"art/ball.svg", kBallSvg}, {"sounds/hello.ogg", ogg}});
    auto content = readModule(spanOf(bytes), "m", &error);
    ASSERT_TRUE(content) << error;
    std::shared_ptr<const SoundData> hello = content->library->sounds.at("beep");
    auto whole = decodeSound(spanOf(ogg), &error);
    ASSERT_TRUE(whole) << error;
    ASSERT_EQ(hello->samples.size(), whole->samples.size()) << "its length is known from the start";
    // Long enough for a decoder that did not wait to have decoded something.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hello->decoded.load(), 0u) << "nothing decoded while the reader holds the module";
    // The library is kept while the content is dropped. Decoding must be set off by the content
    // going, since a module that is shown needs its library for as long as it plays.
    std::shared_ptr<Library> library = content->library;
    content.reset();
    for (int i = 0; i < 500 && hello->decoded.load() != SIZE_MAX; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hello->decoded.load(), SIZE_MAX);
    // Checked once `decoded` has reached SIZE_MAX, so the decoding thread is done with the samples
    // and they can be compared.
    EXPECT_EQ(hello->samples, whole->samples);
}

// A recording that already plays is decoded before those the module lists ahead of it.
// On one core the module has one decoding thread, which makes the order plain to see.
TEST(ModuleFormat, ARecordingThatPlaysIsDecodedFirst)
{
    // The old set of cores is kept whole, to be put back later: the change applies to the running
    // thread and would otherwise last into the tests that follow.
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    // Takes the first core this process may use. Core 0 cannot be assumed, since the process may
    // have been started on a limited set.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::string ogg = recordingBytes("shared/voice/hello_numbers.ogg"), error;
    std::string manifest = roundTripManifest();
    manifest.replace(manifest.find(R"("beep": "sounds/beep.wav")"), std::strlen(R"("beep": "sounds/beep.wav")"),
                     R"("beep": "sounds/a.ogg", "b": "sounds/b.ogg", "c": "sounds/c.ogg")");
    std::string bytes = archive({{"manifest.json", manifest}, {"art/ball.svg", kBallSvg}, {"sounds/a.ogg", ogg},
                                 {"sounds/b.ogg", ogg}, {"sounds/c.ogg", ogg}});
    // The narrow set of cores is needed while the module is read, and is widened again right
    // after. That comes before the ASSERT, so a failed read cannot leave the later tests on one
    // core.
    auto content = readModule(spanOf(bytes), "m", &error);
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_TRUE(content) << error;
    std::shared_ptr<Library> library = content->library;
    const SoundData& first = *library->sounds.at("beep");
    const SoundData& last = *library->sounds.at("c");
    // Set before the content is let go, so the request is there when the decoding begins. It can
    // be set through a const reference because asking for a sound does not change what the sound
    // is.
    last.wanted = true; // as a voice starting it would
    content.reset();
    // Looks every 200 µs, much more often than the other loops, to catch the moment when the last
    // recording is done and the first is not. It gives up after about a second at the earliest.
    for (int i = 0; i < 5000 && last.decoded.load() != SIZE_MAX; ++i)
        std::this_thread::sleep_for(200us);
    ASSERT_EQ(last.decoded.load(), SIZE_MAX);
    // A finished recording has SIZE_MAX here, which is more than its number of samples, so the
    // check fails if the first one was decoded to its end before the last.
    EXPECT_LT(first.decoded.load(), first.samples.size()) << "the one listed first waited for it";
}

// ---- The pipeline: templates and the sample content

TEST(Packer, TemplatesMakeEachModuleFromItsParameters)
{
    // Both modules come from the shipped samples, so a change to the template they share shows up
    // here.
    fs::path content(KORAVI_CONTENT_DIR);
    for (int n : {3, 10}) {
        SCOPED_TRACE(n);
        std::string stem = "sample_count_" + std::to_string(n), error;
        auto packed = pack::packModule(content, content / "samples" / stem, &error);
        ASSERT_TRUE(packed) << error;
        auto module = readModule(packed->bytes, stem, &error);
        ASSERT_TRUE(module) << error;
        const Symbol* main = module->library->find("count_main");
        ASSERT_NE(main, nullptr);
        std::vector<const ChildSpan*> balls;
        // The balls are picked by symbol and kept in timeline order, so front() and back() are the
        // first and the last of the row.
        for (const ChildSpan& span : main->timeline.children)
            if (span.symbol == "ball")
                balls.push_back(&span);
        ASSERT_EQ(balls.size(), size_t(n));
        EXPECT_EQ(balls.back()->name, "ball" + std::to_string(n));
        // A new ball enters every 8 frames from frame 24 on: the third on 24 + 8 * 2 = 40, the
        // tenth on 24 + 8 * 9 = 96.
        EXPECT_EQ(balls.back()->first, 24 + 8 * (n - 1));
        // A centred row: the first and last ball stand as far from the middle.
        EXPECT_DOUBLE_EQ(balls.front()->keys[0].placement.x + balls.back()->keys[0].placement.x + 128, 1920);
        EXPECT_EQ(module->texts.size(), 2u);
    }
}

TEST(Packer, AConditionLeavesOutWhatAModuleDoesNotUse)
{
    // The folder holds a small content tree of its own, with a template and three modules that
    // differ only in the value of "extra".
    fs::path content = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "packer_conditions";
    fs::remove_all(content);
    auto write = [](const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << s;
    };
    // The extra sound's file exists only where it is kept, so a dropped member names no asset.
    write(content / "templates/t/manifest.json", R"({"params": {"extra": 0}, "format": "koravi-module", "version": 1,
        "root": "a", "sounds": {"extra": {"$if": "${extra}", "$then": "extra.ogg"}},
        "symbols": {"a": {}, "b": {"$if": "${extra - 1}", "$then": {"frames": "${extra}"}}}})");
    // With 0 the sound's condition is false. The condition of "b" is 0 - 1 = -1, and it is left
    // out too: a number below zero counts as false.
    write(content / "modules/without/manifest.json", R"({"template": "t", "params": {"extra": 0}})");
    // With 2 both are kept: the sound because 2 is above zero, and "b" because 2 - 1 = 1 is. The
    // frames of "b" then become 2.
    write(content / "modules/with/manifest.json", R"({"template": "t", "params": {"extra": 2}})");
    fs::copy_file(fs::path(KORAVI_CONTENT_DIR) / "shared/sounds/pop.ogg", content / "modules/with/extra.ogg");
    // A word is a valid parameter but not a valid condition. It is refused and not taken for true.
    write(content / "modules/bad/manifest.json", R"({"template": "t", "params": {"extra": "yes"}})");
    struct Case {
        const char* module;
        bool keepsSound, keepsB;
    } cases[] = {{"without", false, false}, {"with", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        std::string error;
        auto packed = pack::packModule(content, content / "modules" / c.module, &error);
        ASSERT_TRUE(packed) << error;
        auto module = readModule(packed->bytes, c.module, &error);
        ASSERT_TRUE(module) << error;
        // The packer lists the files it used. Looking there shows that the sound went in as a
        // file, and not just that the manifest speaks of it.
        bool packsSound = std::ranges::any_of(packed->inputs, [](const fs::path& f) { return f.filename() == "extra.ogg"; });
        EXPECT_EQ(packsSound, c.keepsSound);
        EXPECT_EQ(module->library->find("b") != nullptr, c.keepsB);
    }
    std::string error;
    EXPECT_FALSE(pack::packModule(content, content / "modules" / "bad", &error));
    EXPECT_NE(error.find("a condition is true, false or a number"), std::string::npos) << error;
}

TEST(Packer, CarriesEachLanguagesRecordingsAndTheReaderTakesTheLessonsOne)
{
    fs::path content = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "packer_voices";
    fs::remove_all(content);
    auto write = [](const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << s;
    };
    // Each recording its own length, so the one decoded tells itself apart. The effect has
    // an "Italian" file of its name too: only the voice lines are spoken in a language.
    write(content / "shared/voice/lines.tsv", "# test\nshared/voice/four.ogg\tFour.\nshared/voice/hi.ogg\tHello!\n");
    // The files end in .ogg but hold WAV data: the reader goes by the bytes, and a WAV can be made
    // here to an exact length. At 44100 Hz, 4410 frames are 0.1 s, 8820 are 0.2 s and 13230 are
    // 0.3 s.
    write(content / "shared/voice/four.ogg", wav(44100, 1, 4410));
    write(content / "shared/voice/hi.ogg", wav(44100, 1, 4410));
    write(content / "shared/sounds/pop.ogg", wav(44100, 1, 441));
    write(content / "voice/it/four.ogg", wav(44100, 1, 13230));
    write(content / "voice/it/pop.ogg", wav(44100, 1, 22050));
    write(content / "voice/pt_BR/four.ogg", wav(44100, 1, 8820));
    // Empty, so there is nothing in it to pack, yet the packer must take note of the folder.
    fs::create_directories(content / "voice/de"); // a language just begun
    // "four" and "again" name the same file, to see whether it is decoded once for both. "pop" is
    // a sound but not one of the voice lines.
    write(content / "modules/m/manifest.json", R"({"format": "koravi-module", "version": 1, "root": "a",
        "sounds": {"four": "shared/voice/four.ogg", "again": "shared/voice/four.ogg", "pop": "shared/sounds/pop.ogg"},
        "symbols": {"a": {}}})");
    std::string error;
    auto packed = pack::packModule(content, content / "modules/m", &error);
    ASSERT_TRUE(packed) << error;
    // Compares whole paths, since several of the files share a name and differ in their folder
    // alone.
    auto packs = [&](const std::string& file) {
        return std::ranges::any_of(packed->inputs, [&](const fs::path& f) { return f == content / file; });
    };
    EXPECT_TRUE(packs("voice/it/four.ogg"));
    EXPECT_TRUE(packs("voice/pt_BR/four.ogg"));
    EXPECT_FALSE(packs("voice/it/pop.ogg"));
    EXPECT_FALSE(packs("shared/voice/hi.ogg")) << "a line the module does not speak";
    // The folder itself is among the inputs, so a build that watches the inputs notices when a
    // file is put in it.
    EXPECT_TRUE(packs("voice/de")) << "a recording added later packs the module again";

    // A list such as "fr:pt_BR:it" is tried in order, and the first language with a recording
    // wins. "it_IT.UTF-8" falls back to "it", but "pt" does not reach up to "pt_BR". A name that
    // is no language, such as "../it", gives the original recording and no error.
    struct Case {
        const char* language;
        const char* file; ///< the recording "four" plays
        double seconds;
    } cases[] = {
        {"", "shared/voice/four.ogg", 0.1},
        {"en", "shared/voice/four.ogg", 0.1},
        {"it", "voice/it/four.ogg", 0.3},
        {"it_IT.UTF-8", "voice/it/four.ogg", 0.3},
        {"it-IT", "voice/it/four.ogg", 0.3},
        {"fr:pt_BR:it", "voice/pt_BR/four.ogg", 0.2},
        {"pt_BR", "voice/pt_BR/four.ogg", 0.2},
        {"pt", "shared/voice/four.ogg", 0.1},
        {"de", "shared/voice/four.ogg", 0.1},
        {"fr", "shared/voice/four.ogg", 0.1},
        {"../it", "shared/voice/four.ogg", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The braces stand for the default limits. The same packed bytes are read for each
        // language, so the choice is made in reading and one file serves them all.
        auto module = readModule(packed->bytes, "m", &error, {}, c.language);
        ASSERT_TRUE(module) << error;
        const auto& sounds = module->library->sounds;
        EXPECT_EQ(sounds.at("four")->file, c.file);
        EXPECT_NEAR(sounds.at("four")->duration(), c.seconds, 0.002);
        // The pointers are compared, not the contents: two names for one file share one decoded
        // sound, in a translation as well.
        EXPECT_EQ(sounds.at("again"), sounds.at("four"));
        EXPECT_EQ(sounds.at("pop")->file, "shared/sounds/pop.ogg");
    }

    // A language's recording that does not decode would fail that language's loads alone:
    // the build stops, naming it.
    write(content / "voice/zz/four.ogg", "not a sound");
    // Nothing here asks for the language "zz". The packer decodes each language's recording all
    // the same, because a reader in another language would never meet the fault.
    EXPECT_FALSE(pack::packModule(content, content / "modules/m", &error));
    EXPECT_NE(error.find("'voice/zz/four.ogg' does not decode"), std::string::npos) << error;
}

TEST(Packer, RefusesWhatWouldNotLoad)
{
    // The packer runs into these faults at different stages: while filling in a template, while
    // collecting assets, and while checking the finished manifest.
    fs::path content = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "packer_refuses";
    fs::remove_all(content);
    auto write = [](const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << s;
    };
    // The module that uses this template passes no parameters, so the name in "frames" has nothing
    // to stand for. It must be refused and not replaced by an empty value.
    write(content / "templates/t/manifest.json",
          R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {"a": {"frames": "${nope}"}}})");
    write(content / "modules/uses_t/manifest.json", R"({"template": "t", "params": {}})");
    write(content / "modules/no_asset/manifest.json",
          R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {"a": {"art": {"svg": "gone.svg"}}}})");
    write(content / "modules/bad_frames/manifest.json",
          R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {"a": {"frames": -1}}})");
    // "generated" is a note for whoever opens the file, so it has to be text. Here it is the value
    // true.
    write(content / "modules/bad_note/manifest.json",
          R"({"generated": true, "format": "koravi-module", "version": 1, "root": "a", "symbols": {"a": {}}})");
    struct Case {
        const char* module;
        const char* fault;
    } cases[] = {{"uses_t", "no parameter 'nope'"},
                 {"no_asset", "no file 'gone.svg'"},
                 {"bad_frames", "must be 1 to"},
                 {"bad_note", "\"generated\" must be a line"}};
    // `error` is declared inside the loop, so a message left by one case cannot satisfy the next.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(pack::packModule(content, content / "modules" / c.module, &error)) << c.module;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

// Opacity on artwork draws it through a layer the size of the canvas: the packer says where.
TEST(Packer, WarnsOfArtworkDrawnThroughALayer)
{
    fs::path content = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "packer_opacity";
    fs::remove_all(content);
    auto write = [](const fs::path& p, const std::string& s) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << s;
    };
    // The first three ask for opacity in different ways: on a shape, on a group and inside a
    // style. The last uses fill-opacity and stroke-opacity, which draw no warning, so a search for
    // the bare word "opacity" would not do.
    struct Case {
        const char* name;
        const char* shape;
        const char* warning; ///< null: none
    } cases[] = {
        {"shape", R"(<circle r="4" fill="#E63946" opacity="0.5"/>)", "art.svg:3: 'opacity'"},
        {"group", R"(<g opacity="0.8"><rect width="4" height="4"/></g>)", "art.svg:3: 'opacity'"},
        {"style", R"(<rect width="4" height="4" style="fill:#fff;opacity:0.5"/>)", "art.svg:3: 'opacity'"},
        {"fill", R"(<circle r="4" fill="#E63946" fill-opacity="0.5" stroke="#1D3557" stroke-opacity="0.2"/>)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path module = content / "modules" / c.name;
        write(module / "manifest.json",
              R"({"format": "koravi-module", "version": 1, "root": "a", "symbols": {"a": {"art": {"svg": "art.svg"}}}})");
        write(module / "art.svg",
              std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">\n\n  ") + c.shape +
                  "\n</svg>\n");
        std::string error;
        auto packed = pack::packModule(content, module, &error);
        // A warning does not stop the packing: the module is made either way.
        ASSERT_TRUE(packed) << error;
        if (!c.warning) {
            // The message after << is evaluated only when the check fails, that is, when there is
            // a first warning to show.
            EXPECT_TRUE(packed->warnings.empty()) << packed->warnings.front();
            continue;
        }
        // An ASSERT, since the next line reads the first entry and must not run on an empty list.
        // Exactly one also means that a shape is not reported twice.
        ASSERT_EQ(packed->warnings.size(), 1u);
        EXPECT_NE(packed->warnings[0].find(c.warning), std::string::npos) << packed->warnings[0];
    }
}

TEST(Packer, ShippedArtworkIsDrawnWithoutLayers)
{
    // Goes through the shipped modules folder as it stands, so a module added later is checked
    // without a change here.
    fs::path content(KORAVI_CONTENT_DIR);
    for (const auto& entry : fs::directory_iterator(content / "modules")) {
        // Files and folders without a manifest are not modules and are passed over.
        if (!fs::exists(entry.path() / "manifest.json"))
            continue;
        std::string error;
        auto packed = pack::packModule(content, entry.path(), &error);
        ASSERT_TRUE(packed) << entry.path() << ": " << error;
        // Each warning is reported as a failure of its own, so one run shows all the artwork that
        // needs changing, in every module.
        for (const std::string& warning : packed->warnings)
            ADD_FAILURE() << warning;
    }
}

TEST(ModuleFormat, TheProgramsOwnDocumentReadsAtOnce)
{
    // readDocument() takes a file directly, with no loader, worker or event loop. The result is
    // complete when the call returns.
    fs::path content(KORAVI_CONTENT_DIR);
    std::string error;
    auto packed = pack::packModule(content, content / "samples" / "sample_welcome", &error);
    ASSERT_TRUE(packed) << error;
    fs::path file = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "document.kvm";
    ASSERT_TRUE(pack::writeModule(file, *packed, &error)) << error;
    auto document = readDocument(file, &error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->root, "welcome");
    // The library is named after the file's stem, "document", while the root keeps the name from
    // the manifest, "welcome".
    EXPECT_EQ(document->library->name, "document");
    const Symbol* title = document->library->find("title");
    ASSERT_NE(title, nullptr);
    // A module read for the loader has its texts set later, on the main thread. Here the title
    // must have its graphic at once.
    EXPECT_NE(title->graphic, nullptr);
    EXPECT_FALSE(readDocument(file.parent_path() / "none.kvm", &error));
    // The whole message is compared: it does not hold the path, so a caller that wants the path
    // shown has to add it.
    EXPECT_EQ(error, "no such file");
}

TEST(AppRoot, FoundBesideTheProgramOrInItsInstalledPlace)
{
    // The program files named below are never made. The answer depends on the folders around the
    // path, so empty folders are enough to act out each layout.
    fs::path base = fs::path(KORAVI_TEST_OUTPUT) / "modules" / "app_root";
    fs::remove_all(base);
    fs::create_directories(base / "build/modules");
    fs::create_directories(base / "usr/bin");
    fs::create_directories(base / "usr/share/koravi-numbers/modules");
    fs::create_directories(base / "bare");
    // A modules folder beside the program makes the program's own folder the root, as in a build
    // tree.
    EXPECT_EQ(applicationRootFor(base / "build/koravi-numbers"), base / "build");
    // There is none in usr/bin, so the answer is the share folder next to bin that holds one.
    EXPECT_EQ(applicationRootFor(base / "usr/bin/koravi-numbers"), base / "usr/share/koravi-numbers");
    // With modules in neither place the program's own folder is the answer. The caller gets a path
    // even then, and it is the loads that will find nothing there.
    EXPECT_EQ(applicationRootFor(base / "bare/koravi-numbers"), base / "bare");
    // Asks for the root of the test program itself, where the path comes from the running process
    // and not from the test.
    EXPECT_TRUE(applicationRoot());
}

} // namespace
} // namespace koravi
