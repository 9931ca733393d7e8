// SPDX-License-Identifier: GPL-3.0-or-later
// The sound mixer: the global stop against the master setting, who owns a sound and when
// it ends, sounds started by timeline frames, the `sounds` query, and the device output on
// SDL's dummy and disk audio drivers.
#include "support.h"
#include "platform/internal/host.h"

#include "platform/internal/headless_driver.h"
#include "platform/sound.h"
#include "platform/internal/sound_output.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace koravi {
namespace {

using test::Authoring;

std::shared_ptr<const SoundData> tone(double seconds)
{
    auto data = std::make_shared<SoundData>();
    data->samples.assign(size_t(std::lround(seconds * SoundData::kRate)) * SoundData::kChannels, 0);
    return data;
}

/// What the mixer told its output: the voices sounding now and the master setting.
struct Heard {
    int started = 0;
    std::set<int> sounding;
    std::vector<int> stopped;
    std::vector<int> released;
    std::vector<double> from; ///< where each voice started, in seconds into its sound
    double volume = 1;
    double pan = 0;

    /// A voice that sounds and is not muted reaches the ear.
    bool audible(int voice) const { return sounding.count(voice) && volume > 0; }
};

class RecordingOutput : public SoundOutput {
public:
    explicit RecordingOutput(Heard& heard) : heard_(heard) {}
    std::optional<Voice> start(std::shared_ptr<const SoundData>, double from, std::string&) override
    {
        heard_.from.push_back(from);
        heard_.sounding.insert(heard_.started);
        return heard_.started++;
    }
    void stop(Voice v) override
    {
        heard_.sounding.erase(v);
        heard_.stopped.push_back(v);
    }
    void release(Voice v) override
    {
        heard_.sounding.erase(v);
        heard_.released.push_back(v);
    }
    void setMaster(double volume, double pan) override
    {
        heard_.volume = volume;
        heard_.pan = pan;
    }

private:
    Heard& heard_;
};

// The shell's document: "Koravi_main", whose root holds a slot for a module. The module
// "Koravi_S3": a scene of 4 frames, stopped, with `pop_mov` on frame 1 only (it starts "pop" on its
// own frame 1) and `counter` throughout, which starts "chime" on its frame 3.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.library->name = "Koravi_main";
        shell.library->sounds = {{"music", tone(30)}};
        shell.symbol("shell").stopped = true;
        runtime.setRoot(shell.library, "shell");

        module.library->name = "Koravi_S3";
        module.library->sounds = {{"pop", tone(1)}, {"chime", tone(10)}, {"talk", tone(8)}};
        Symbol& scene = module.symbol("scene", 4);
        scene.stopped = true;
        Authoring::place(scene, "pop_mov", "pop_mov", 1, 1);
        Authoring::place(scene, "counter", "counter", 1, 4);
        module.symbol("pop_mov").timeline.sounds[1] = {"pop"};
        Symbol& counter = module.symbol("counter", 6);
        counter.stopped = true;
        counter.timeline.sounds[3] = {"chime"};

        sound.setOutput(std::make_unique<RecordingOutput>(heard));
    }

    Clip& loadModule(const std::string& symbol = "scene")
    {
        return runtime.root().addLayer("slot").addChild(host(runtime).instantiate(module.library, symbol, "module"));
    }
    void unloadModule()
    {
        Clip& slot = *runtime.find("slot");
        runtime.bury(slot.removeChild(*slot.child("module")));
        host(runtime).collect();
    }

    std::vector<std::string> playing() const
    {
        std::vector<std::string> out;
        for (const PlayingSound& p : sound.playing())
            out.push_back(p.sound + "@" + p.owner);
        return out;
    }
    double position(const std::string& name) const
    {
        for (const PlayingSound& p : sound.playing())
            if (p.sound == name)
                return p.position;
        return -1;
    }

    Heard heard; // outlives the runtime, whose end still stops what plays
    Runtime runtime;
    Sound& sound = runtime.service<Sound>();
    Authoring shell;
    Authoring module;
};

TEST_F(SoundTest, GlobalStopEndsWhatPlaysAndLeavesTheMasterVolume)
{
    ASSERT_TRUE(sound.play(runtime.root(), "music"));
    host(runtime).advanceSeconds(2);
    sound.setMaster(0); // mute
    EXPECT_EQ(playing(), std::vector<std::string>{"music@Koravi_main"});
    EXPECT_FALSE(heard.audible(0));
    EXPECT_TRUE(heard.sounding.count(0)) << "muting stops nothing";

    sound.stopAll();
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(heard.stopped, std::vector<int>{0});
    EXPECT_EQ(sound.master().volume, 0) << "the stop leaves the master volume alone";

    // A sound started after the stop plays, and is silent while muted.
    ASSERT_TRUE(sound.play(runtime.root(), "music"));
    EXPECT_EQ(playing(), std::vector<std::string>{"music@Koravi_main"});
    EXPECT_FALSE(heard.audible(1));
    sound.setMaster(1);
    EXPECT_TRUE(heard.audible(1));
    EXPECT_EQ(position("music"), 0);
}

TEST_F(SoundTest, LongSoundMutedHalfWayIsHeardAgainFurtherOn)
{
    Clip& scene = loadModule();
    ASSERT_TRUE(sound.play(*scene.child("counter"), "talk")); // 8 s
    host(runtime).advanceSeconds(4);
    sound.setMaster(0);
    host(runtime).advanceSeconds(2);
    EXPECT_FALSE(heard.audible(1));
    sound.setMaster(1);
    EXPECT_TRUE(heard.audible(1));
    EXPECT_DOUBLE_EQ(position("talk"), 6) << "heard from where it has got to, not from the start";
    EXPECT_EQ(heard.started, 2) << "pop and talk, never restarted";
    EXPECT_TRUE(heard.stopped.empty());
}

TEST_F(SoundTest, MasterSettingAppliesNowAndLaterAndIsClamped)
{
    struct Case {
        double volume, pan, wantVolume, wantPan;
    };
    for (Case c : {Case{0.5, -0.25, 0.5, -0.25}, Case{2, -3, 1, -1}, Case{-1, 5, 0, 1}}) {
        sound.setMaster(c.volume, c.pan);
        EXPECT_EQ(sound.master().volume, c.wantVolume);
        EXPECT_EQ(sound.master().pan, c.wantPan);
        EXPECT_EQ(heard.volume, c.wantVolume);
        EXPECT_EQ(heard.pan, c.wantPan);
    }
    // A new output takes the setting already made.
    Heard later;
    sound.setOutput(std::make_unique<RecordingOutput>(later));
    EXPECT_EQ(later.volume, 0);
    EXPECT_EQ(later.pan, 1);
}

TEST_F(SoundTest, AnOutputOpenedLateTakesUpWhatPlaysWhereTheClockHasIt)
{
    // The window's first picture comes before the audio device: the music started meanwhile.
    ASSERT_TRUE(sound.play(runtime.root(), "music"));
    host(runtime).advanceSeconds(0.5);
    Heard later;
    sound.setOutput(std::make_unique<RecordingOutput>(later));
    EXPECT_EQ(heard.stopped, std::vector<int>{0}) << "the old output lets it go";
    ASSERT_EQ(later.from.size(), 1u);
    EXPECT_DOUBLE_EQ(later.from[0], 0.5);
    EXPECT_TRUE(later.audible(0));
    EXPECT_EQ(position("music"), 0.5);
    sound.setOutput(std::make_unique<RecordingOutput>(heard)); // `later` goes before the runtime
}

TEST_F(SoundTest, ModuleSoundsEndAtItsUnloadWhileTheShellsPlayOn)
{
    Clip& scene = loadModule();
    ASSERT_TRUE(sound.play(runtime.root(), "music"));
    ASSERT_TRUE(sound.play(*scene.child("counter"), "talk"));
    EXPECT_EQ(playing(), (std::vector<std::string>{"pop@Koravi_S3", "music@Koravi_main", "talk@Koravi_S3"}));

    unloadModule();
    EXPECT_EQ(playing(), std::vector<std::string>{"music@Koravi_main"});
    EXPECT_EQ(heard.stopped, (std::vector<int>{0, 2})) << "cut at once, not left to finish";
    host(runtime).advanceSeconds(1);
    EXPECT_DOUBLE_EQ(position("music"), 1);
}

TEST_F(SoundTest, StoppingASoundByNameEndsOnlyThatOwnersSoundsOfThatName)
{
    shell.library->sounds["talk"] = tone(8);
    Clip& scene = loadModule();
    Clip& counter = *scene.child("counter");
    ASSERT_TRUE(sound.play(counter, "talk"));
    ASSERT_TRUE(sound.play(scene, "talk"));
    ASSERT_TRUE(sound.play(counter, "chime"));
    ASSERT_TRUE(sound.play(runtime.root(), "talk"));

    sound.stop(counter, "talk");
    EXPECT_EQ(playing(), (std::vector<std::string>{"pop@Koravi_S3", "chime@Koravi_S3", "talk@Koravi_main"}))
        << "both of the module's, started by any of its clips; the shell's plays on";
    EXPECT_EQ(heard.stopped, (std::vector<int>{1, 2})) << "cut at once";
    sound.stop(counter, "nothing such");
    EXPECT_EQ(playing().size(), 3u);
}

TEST_F(SoundTest, SoundOfAOneFrameChildPlaysOnAfterItsFrameIsLeft)
{
    Clip& scene = loadModule();
    EXPECT_EQ(playing(), std::vector<std::string>{"pop@Koravi_S3"});
    scene.play();
    host(runtime).advanceFrames(2);
    ASSERT_EQ(runtime.find("slot/module/pop_mov"), nullptr);
    EXPECT_EQ(playing(), std::vector<std::string>{"pop@Koravi_S3"});
    EXPECT_DOUBLE_EQ(position("pop"), 2.0 / 24);
}

TEST_F(SoundTest, FrameSoundsStartOnEachEntryOfTheirFrame)
{
    loadModule();
    Clip& counter = *runtime.find("slot/module/counter");
    auto count = [&](const std::string& name) {
        int n = 0;
        for (const PlayingSound& p : sound.playing())
            n += p.sound == name;
        return n;
    };
    EXPECT_EQ(count("chime"), 0);
    counter.stopAt(2);
    EXPECT_EQ(count("chime"), 0);
    counter.stepForward();
    EXPECT_EQ(count("chime"), 1) << "entering frame 3 starts it";
    counter.stopAt(3);
    EXPECT_EQ(count("chime"), 1) << "a go-to to the frame it shows does not enter it again";
    counter.playFrom(1);
    host(runtime).advanceFrames(2);
    EXPECT_EQ(count("chime"), 2) << "playing into frame 3 enters it again";
    EXPECT_DOUBLE_EQ(position("chime"), 2.0 / 24) << "the first one goes on";
}

TEST_F(SoundTest, UnknownSoundIsReportedOnceAndNothingPlays)
{
    Symbol& counter6 = module.symbol("counter", 6);
    counter6.stopped = true;
    counter6.timeline.sounds[2] = {"no_such_sound"};
    Clip& scene = loadModule();
    Clip& counter = *scene.child("counter");
    testing::internal::CaptureStderr();
    counter.stopAt(2);
    counter.stopAt(1);
    counter.stopAt(2);
    EXPECT_FALSE(sound.play(counter, "no_such_sound"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no_such_sound"), std::string::npos);
    EXPECT_EQ(playing(), std::vector<std::string>{"pop@Koravi_S3"});
}

TEST_F(SoundTest, SoundEndsByItselfWhenItsDurationHasPassed)
{
    loadModule(); // pop: 1 s, 24 frames
    host(runtime).advanceFrames(23);
    EXPECT_EQ(playing(), std::vector<std::string>{"pop@Koravi_S3"});
    EXPECT_TRUE(runtime.animating());
    host(runtime).advanceFrames(1);
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(heard.released, std::vector<int>{0}) << "left to finish its last samples, not cut";
    EXPECT_TRUE(heard.stopped.empty());

    // A length between two frames ends on the clock between them, not at the next frame.
    Clip& root = runtime.root();
    ASSERT_TRUE(sound.play(tone(0.5 + 1.0 / SoundData::kRate), root.id(), "blip"));
    host(runtime).advanceSeconds(0.5);
    EXPECT_EQ(playing(), std::vector<std::string>{"blip@Koravi_main"});
    host(runtime).advance(1);
    EXPECT_TRUE(playing().empty());
}

// The window sleeps through frames the sound calls quiet: never past the frame a sound ends on.
TEST_F(SoundTest, QuietFramesLastUntilTheFirstSoundEnds)
{
    EXPECT_EQ(runtime.quietFrames(50), 50) << "nothing plays";
    loadModule(); // pop: 1 s, over on frame 24
    EXPECT_EQ(runtime.quietFrames(50), 23);
    EXPECT_EQ(runtime.quietFrames(5), 5);
    host(runtime).advanceFrames(20);
    EXPECT_EQ(runtime.quietFrames(50), 3);
    ASSERT_TRUE(sound.play(tone(2.0 / 24), runtime.root().id(), "tick")); // over two frames on
    EXPECT_EQ(runtime.quietFrames(50), 1);
    host(runtime).advance(Runtime::kTicksPerFrame / 2); // half way to the next frame
    EXPECT_EQ(runtime.quietFrames(50), 1) << "the same frame boundaries ahead";
    host(runtime).advanceFrames(4);
    EXPECT_EQ(runtime.quietFrames(50), 50) << "both over";
}

TEST_F(SoundTest, NothingPlaysForAGoneOwnerOrAnEmptySound)
{
    Clip& scene = loadModule();
    ClipId gone = scene.id();
    unloadModule();
    EXPECT_FALSE(sound.play(tone(1), gone, "late"));
    EXPECT_FALSE(sound.play(tone(0), runtime.root().id(), "empty"));
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(heard.started, 1) << "only the module's pop reached the output";
}

TEST_F(SoundTest, SoundsQueryAnswersMasterAndPlaying)
{
    std::ostringstream out;
    HeadlessDriver driver(runtime, out);
    addSoundsCommand(driver, sound);
    loadModule();
    sound.setMaster(0, 0);
    host(runtime).advanceFrames(1);
    EXPECT_TRUE(driver.execute("sounds"));
    EXPECT_FALSE(driver.execute("sounds now"));
    std::istringstream lines(out.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(nlohmann::json::parse(first),
              nlohmann::json::parse(R"({"master":{"volume":0,"pan":0},
                                        "playing":[{"sound":"pop","owner":"Koravi_S3","position":0.041667,"file":""}]})"));
    EXPECT_EQ(nlohmann::json::parse(second)["line"], "sounds now");
}

/// A sound of one sample value on both sides.
std::shared_ptr<const SoundData> level(double seconds, int16_t value)
{
    auto data = std::make_shared<SoundData>();
    data->samples.assign(size_t(std::lround(seconds * SoundData::kRate)) * SoundData::kChannels, value);
    return data;
}

/// Waits up to `seconds` for `done`; whether it came.
template <class Done> bool within(double seconds, Done done)
{
    for (int i = 0; i < int(seconds * 200) && !done(); ++i)
        SDL_Delay(5);
    return done();
}

/// Where SDL's disk driver writes while it lives: a file of the test output, read back as
/// stereo frames once the output that wrote it is gone.
class DiskAudio {
public:
    explicit DiskAudio(const std::string& name) : file_(std::string(KORAVI_TEST_OUTPUT) + "/" + name)
    {
        std::filesystem::create_directories(KORAVI_TEST_OUTPUT);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    ~DiskAudio() { unsetenv("SDL_DISKAUDIOFILE"); }
    std::vector<std::array<int16_t, 2>> frames() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::vector<std::array<int16_t, 2>> out;
        for (std::array<int16_t, 2> lr; in.read(reinterpret_cast<char*>(lr.data()), sizeof lr);)
            out.push_back(lr);
        return out;
    }

private:
    std::string file_;
};

// The device output, on SDL's dummy audio driver: voices start, stop and keep the
// samples of a sound that is still finishing, and closing leaves SDL as it found it.
TEST(DeviceOutput, PlaysAndStopsOnTheDummyDriver)
{
    for (int round = 0; round < 2; ++round) {
        std::string error;
        auto output = openDeviceOutput("dummy", error);
        ASSERT_TRUE(output) << error;
        auto a = output->start(tone(0.2), 0, error);
        auto b = output->start(tone(0.6), 0, error);
        ASSERT_TRUE(a && b) << error;
        EXPECT_NE(*a, *b);
        output->setMaster(0, -1);
        output->setMaster(0.5, 0.5);
        output->stop(*a);
        ASSERT_TRUE(within(1, [&] { return output->sounding() == 1; })) << "the stop reached the device";
        auto c = output->start(tone(0.2), 0, error);
        ASSERT_TRUE(c) << error;
        EXPECT_EQ(*c, *a) << "a stopped voice's place is free again";
        output->release(*b); // still sounding on the device: its place is not taken
        auto d = output->start(tone(0.2), 0, error);
        ASSERT_TRUE(d) << error;
        EXPECT_NE(*d, *b);
        EXPECT_FALSE(output->start(std::make_shared<SoundData>(), 0, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(output->start(tone(0.2), 0.5, error)) << "started past its end";
        EXPECT_TRUE(within(3, [&] { return output->sounding() == 0; })) << "every voice ended by itself";
    }
}

// What reaches the speakers, written by SDL's disk driver: the voices summed, the master
// volume and pan as a balance, and a sum beyond 16 bits held at the limit, never wrapped.
TEST(DeviceOutput, MixesAtTheMasterSettingAndClamps)
{
    DiskAudio disk("device_output.raw");
    {
        std::string error;
        auto output = openDeviceOutput("disk", error, DeviceOutput::kIdleSeconds, false);
        if (!output)
            GTEST_SKIP() << "no disk audio driver: " << error;
        struct Phase {
            double volume, pan;
            std::vector<int16_t> voices;
        };
        for (const Phase& phase : {Phase{0.5, 1, {1000}}, Phase{1, -0.5, {600, 400}}, Phase{1, 0, {30000, 30000}},
                                   Phase{1, 0, {-30000, -30000}}}) {
            output->setMaster(phase.volume, phase.pan);
            for (int16_t value : phase.voices)
                ASSERT_TRUE(output->start(level(0.1, value), 0, error)) << error;
            ASSERT_TRUE(within(2, [&] { return output->sounding() == 0; }));
        }
    }
    std::set<std::pair<int, int>> frames;
    for (auto [l, r] : disk.frames())
        frames.insert({l, r});
    std::set<std::pair<int, int>> expected{{0, 0}, {0, 500}, {1000, 500}, {32767, 32767}, {-32768, -32768}};
    EXPECT_EQ(frames, expected);
}

// A sound still being decoded plays as far as it is there and waits where it ends: it is
// heard late, but whole, never with a gap of silence inside it.
TEST(DeviceOutput, ASoundStillBeingDecodedWaitsForItsSamplesAndLosesNone)
{
    DiskAudio disk("device_output_behind.raw");
    size_t frames = 4410;
    {
        std::string error;
        auto output = openDeviceOutput("disk", error, DeviceOutput::kIdleSeconds, false);
        if (!output)
            GTEST_SKIP() << "no disk audio driver: " << error;
        auto data = std::make_shared<SoundData>();
        data->samples.assign(frames, 0);
        std::fill_n(data->samples.begin(), 1000, int16_t(1000));
        data->decoded = 1000;
        ASSERT_TRUE(output->start(data, 0, error)) << error;
        SDL_Delay(150); // several buffers: the voice has long reached where its samples end
        std::fill(data->samples.begin() + 1000, data->samples.end(), int16_t(2000)); // the rest, decoded
        data->decoded = SIZE_MAX;
        ASSERT_TRUE(within(2, [&] { return output->sounding() == 0; }));
    }
    std::vector<int16_t> left;
    for (auto [l, r] : disk.frames())
        left.push_back(l);
    EXPECT_EQ(std::count(left.begin(), left.end(), 1000), 1000);
    EXPECT_EQ(std::count(left.begin(), left.end(), 2000), std::ptrdiff_t(frames - 1000)) << "the rest is heard, whole";
    auto lastFirst = std::find(left.rbegin(), left.rend(), 1000).base();
    auto firstRest = std::find(left.begin(), left.end(), 2000);
    EXPECT_TRUE(lastFirst < firstRest && std::all_of(lastFirst, firstRest, [](int16_t s) { return s == 0; }))
        << "silence while it waits, between the two parts";
}

// Silent for its idle time, the device closes; the next sound opens it again and plays.
TEST(DeviceOutput, ClosesWhenIdleAndOpensForTheNextSound)
{
    std::string error;
    auto output = openDeviceOutput("dummy", error, 0.1);
    ASSERT_TRUE(output) << error;
    auto music = output->start(tone(0.3), 0, error);
    ASSERT_TRUE(music) << error;
    output->setMaster(0, 0);
    SDL_Delay(200);
    EXPECT_TRUE(output->deviceOpen()) << "a muted voice still sounds";
    ASSERT_TRUE(within(3, [&] { return !output->deviceOpen(); })) << "closed once idle";
    for (int round = 0; round < 3; ++round) {
        auto voice = output->start(tone(0.05), 0, error);
        ASSERT_TRUE(voice) << error;
        EXPECT_TRUE(within(1, [&] { return output->deviceOpen(); }));
        EXPECT_TRUE(within(1, [&] { return output->sounding() == 0; })) << "the sound played to its end";
        EXPECT_GE(output->lastStartDelay(), 0);
        EXPECT_TRUE(within(3, [&] { return !output->deviceOpen(); }));
    }
}

TEST(DeviceOutput, ManyVoicesAtOnceGetPlacesUpToTheLimit)
{
    std::string error;
    auto output = openDeviceOutput("dummy", error);
    ASSERT_TRUE(output) << error;
    auto data = tone(2);
    std::set<int> voices;
    for (int i = 0; i < DeviceOutput::kVoices; ++i) {
        auto v = output->start(data, 0, error);
        ASSERT_TRUE(v) << error;
        voices.insert(*v);
    }
    EXPECT_EQ(voices.size(), size_t(DeviceOutput::kVoices));
    EXPECT_FALSE(output->start(data, 0, error));
    EXPECT_NE(error.find("at once"), std::string::npos) << error;
}

/// A device that records what it is told, and refuses every start when `refuse`.
class RecordingDevice : public DeviceOutput {
public:
    RecordingDevice(Heard& heard, double delay) : recording_(heard), heard_(heard), delay_(delay) {}
    std::optional<Voice> start(std::shared_ptr<const SoundData> data, double from, std::string& error) override
    {
        if (refuse) {
            error = "refused";
            return std::nullopt;
        }
        return recording_.start(std::move(data), from, error);
    }
    void stop(Voice v) override { recording_.stop(v); }
    void release(Voice v) override { recording_.release(v); }
    void setMaster(double volume, double pan) override { recording_.setMaster(volume, pan); }
    bool deviceOpen() const override { return !heard_.sounding.empty(); }
    int sounding() const override { return int(heard_.sounding.size()); }
    double lastStartDelay() const override { return delay_; }

    bool refuse = false;

private:
    RecordingOutput recording_;
    Heard& heard_;
    double delay_;
};

// Long sounds go to their own device and short ones to the other; each order reaches the
// device its voice plays on, the master setting both, and a long sound its device refuses
// plays on the other.
TEST(SplitOutput, LongSoundsHaveTheirOwnDeviceAndEachOrderFindsItsVoice)
{
    Heard quick, slow;
    auto quickDevice = std::make_unique<RecordingDevice>(quick, 0.01);
    auto slowDevice = std::make_unique<RecordingDevice>(slow, 0.05);
    RecordingDevice& slowOne = *slowDevice;
    auto output = splitOutput(std::move(quickDevice), std::move(slowDevice), 8);
    EXPECT_TRUE(output->longApart());
    std::string error;
    auto tap = output->start(tone(0.2), 0, error);
    auto music = output->start(tone(8), 1.5, error);
    auto voice = output->start(tone(7.9), 0, error);
    ASSERT_TRUE(tap && music && voice) << error;
    EXPECT_EQ(quick.started, 2);
    EXPECT_EQ(slow.started, 1);
    EXPECT_EQ(slow.from, std::vector<double>{1.5});
    EXPECT_GE(*music, DeviceOutput::kVoices);
    EXPECT_LT(*tap, DeviceOutput::kVoices);
    EXPECT_EQ(output->lastStartDelay(), 0.01) << "the latest start was on the short buffer";
    EXPECT_EQ(output->sounding(), 3);

    output->setMaster(0.25, -0.5);
    EXPECT_EQ(quick.volume, 0.25);
    EXPECT_EQ(slow.volume, 0.25);
    EXPECT_EQ(slow.pan, -0.5);
    output->stop(*music);
    output->release(*tap);
    EXPECT_EQ(slow.stopped, std::vector<int>{0});
    EXPECT_EQ(quick.released, std::vector<int>{*tap});
    EXPECT_TRUE(quick.stopped.empty());

    auto again = output->start(tone(9), 0, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(output->lastStartDelay(), 0.05);
    slowOne.refuse = true;
    auto refused = output->start(tone(9), 0, error);
    ASSERT_TRUE(refused) << "played on the short buffer's device";
    EXPECT_LT(*refused, DeviceOutput::kVoices);
    EXPECT_EQ(quick.started, 3);
}

// On a driver with a second device (SDL's disk driver) long sounds play apart; on one with a
// single device (the dummy driver, as a bare ALSA card) they share it. Either way the mixer's
// global stop cuts everything at once, and idle devices close and open again.
TEST(DeviceOutput, LongSoundsPlayApartWhereTheDriverHasASecondDevice)
{
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    for (auto [driver, apart] : {std::pair{"disk", true}, std::pair{"dummy", false}}) {
        SCOPED_TRACE(driver);
        std::string error;
        auto opened = openDeviceOutput(driver, error, 0.1);
        if (!opened && std::string(driver) == "disk")
            continue; // no disk audio driver in this SDL
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(opened->longApart(), apart);
        DeviceOutput& device = *opened;
        Runtime runtime;
        Sound& sound = runtime.service<Sound>();
        sound.setOutput(std::move(opened));
        Clip& layer = runtime.root().addLayer("menu");
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(sound.play(tone(9), layer.id(), "music"));
            ASSERT_TRUE(sound.play(tone(0.1), layer.id(), "tap"));
            EXPECT_TRUE(within(1, [&] { return device.sounding() == 2; }));
            EXPECT_TRUE(within(1, [&] { return device.sounding() == 1; })) << "the tap played to its end";
            sound.setMaster(0);
            SDL_Delay(150);
            EXPECT_TRUE(device.deviceOpen()) << "muted music still sounds";
            sound.setMaster(1);
            sound.stopAll();
            EXPECT_TRUE(within(1, [&] { return device.sounding() == 0; })) << "the music was cut";
            EXPECT_TRUE(within(3, [&] { return !device.deviceOpen(); })) << "closed once idle";
        }
    }
    unsetenv("SDL_DISKAUDIOFILE");
}

// On the long buffer's device two sounds started 50 ms apart are heard 50 ms apart, not a
// whole buffer or nothing: each starts as far into its buffer as it came after the last.
// Both devices write the disk driver's one file; the short one, with nothing to play, has
// closed for being idle before the sounds start, so what follows is the long one's, kept
// open by a silent sound.
TEST(DeviceOutput, LongSoundsStartAsFarApartAsTheyWereStarted)
{
    DiskAudio disk("device_output_long.raw");
    double apart = 0;
    {
        std::string error;
        auto output = openDeviceOutput("disk", error, 0.1);
        if (!output)
            GTEST_SKIP() << "no disk audio driver: " << error;
        ASSERT_TRUE(output->longApart());
        ASSERT_TRUE(output->start(level(DeviceOutput::kLongSeconds, 0), 0, error)) << "keeps the device open";
        SDL_Delay(500);
        auto first = std::chrono::steady_clock::now();
        ASSERT_TRUE(output->start(level(DeviceOutput::kLongSeconds, 1000), 0, error)) << error;
        SDL_Delay(50);
        auto second = std::chrono::steady_clock::now();
        ASSERT_TRUE(output->start(level(DeviceOutput::kLongSeconds, 2000), 0, error)) << error;
        apart = std::chrono::duration<double>(second - first).count();
        SDL_Delay(300);
    }
    long frame = 0, one = -1, both = -1;
    for (auto [l, r] : disk.frames()) {
        if (l == 1000 && one < 0)
            one = frame;
        if (l == 3000 && both < 0)
            both = frame;
        ++frame;
    }
    ASSERT_GE(one, 0);
    ASSERT_GT(both, one);
    // Unplaced, the two would be a whole buffer (93 ms) apart or none; the margin is for the
    // wakes of a busy machine, which move the placement by a few milliseconds.
    EXPECT_NEAR(double(both - one) / SoundData::kRate, apart, 0.02);
}

// With no usable device the lesson runs on the dummy driver, says so once, and the rules hold.
TEST(SoundOutputChoice, FallsBackToTheDummyDriverWithOneLine)
{
    const char* before = std::getenv("SDL_AUDIODRIVER");
    std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no_such_audio_driver", 1);
    {
        Runtime runtime;
        Sound& sound = runtime.service<Sound>();
        testing::internal::CaptureStderr();
        bool opened = sound.openOutput();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("no usable audio device"), std::string::npos) << err;

        Clip& layer = runtime.root().addLayer("voice");
        ASSERT_TRUE(sound.play(tone(1), layer.id(), "hello"));
        sound.setMaster(0);
        host(runtime).advanceSeconds(0.5);
        sound.setMaster(1);
        EXPECT_EQ(sound.playing().size(), 1u);
        sound.stopAll();
        EXPECT_TRUE(sound.playing().empty());
    }
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace koravi
