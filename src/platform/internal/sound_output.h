// SPDX-License-Identifier: GPL-3.0-or-later
// Where the mixer's sounds become audible: the audio device, whose voices this program mixes
// itself in SDL's audio callback, or a silent output for headless runs and tests. The mixer
// decides what plays; an output only carries it out.
#pragma once

#include "platform/sound_data.h"

#include <memory>
#include <optional>
#include <string>

namespace koravi {

class SoundOutput {
public:
    using Voice = int;
    virtual ~SoundOutput() = default;

    /// Starts `data`, `from` seconds into it, at the master setting and keeps it alive while
    /// it sounds. Nothing, with the reason in `error`, when it cannot be played.
    virtual std::optional<Voice> start(std::shared_ptr<const SoundData> data, double from, std::string& error) = 0;
    /// Silences the voice at once.
    virtual void stop(Voice voice) = 0;
    /// The clock says the voice is over: the device may finish its last samples, after which
    /// its place can be used again.
    virtual void release(Voice voice) = 0;
    /// Volume 0 … 1 and pan -1 (left) … 1 (right) for every voice, those sounding and later ones.
    virtual void setMaster(double volume, double pan) = 0;
};

/// An output that plays nothing; every voice starts.
std::unique_ptr<SoundOutput> makeSilentOutput();

/// The audio device. The voices are mixed in SDL's audio callback, which takes the main
/// thread's orders through a hand-over it never waits for; the main thread never touches
/// the device. After `idleSeconds` with nothing sounding the device is closed, and a thread
/// of its own opens it again for the next sound, which starts where the clock has it.
/// Where the driver allows a second device, sounds of kLongSeconds and more (music) play
/// on one of their own with a buffer four times as long, which wakes a quarter as often.
class DeviceOutput : public SoundOutput {
public:
    static constexpr double kIdleSeconds = 3;
    static constexpr int kVoices = 128; ///< sounding at once on a device, those finishing their last samples too
    /// Long enough that a tenth of a second at its start is not heard: the spoken lines, up
    /// to a count to ten (5.4 s), keep time with their pictures; the menu's music (10 s) need not.
    static constexpr double kLongSeconds = 8;

    /// For tests and measurements: whether the device is open now.
    virtual bool deviceOpen() const = 0;
    /// Voices the device still plays or has yet to take up.
    virtual int sounding() const = 0;
    /// Seconds from the latest start to the first buffer that carried it; negative before any.
    virtual double lastStartDelay() const = 0;
    /// Whether long sounds have a device of their own.
    virtual bool longApart() const { return false; }
};

/// Opens the audio device at 44.1 kHz, 16-bit stereo (SDL converts for the device; the
/// mono voices go to both sides), on
/// SDL's chosen audio driver (null) or the named one ("dummy"). Null, with the reason in
/// `error`, when the driver or the device cannot be opened; it writes nothing itself. One
/// at a time. With `longApart` it opens the second device for long sounds too, if it can
/// be had; without, everything plays on one (what SDL's disk driver writes is then one
/// stream).
std::unique_ptr<DeviceOutput> openDeviceOutput(const char* driver, std::string& error,
                                               double idleSeconds = DeviceOutput::kIdleSeconds,
                                               bool longApart = true);

/// Long sounds (kLongSeconds and more) on `slow`, the others on `quick`; a long sound `slow`
/// refuses plays on `quick`. Voices of `slow` are numbered from kVoices.
std::unique_ptr<DeviceOutput> splitOutput(std::unique_ptr<DeviceOutput> quick, std::unique_ptr<DeviceOutput> slow,
                                          double longSeconds = DeviceOutput::kLongSeconds);

} // namespace koravi
