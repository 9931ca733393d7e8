// SPDX-License-Identifier: GPL-3.0-or-later
// A decoded sound, ready for the mixer: 16-bit mono samples at 44.1 kHz. Every sound the
// lesson has is one voice in one place; the mixer sends it to both sides, so a sound keeps
// half the memory a stereo copy would.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace koravi {

struct SoundData {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 1;
    /// All of it from the start, silence where not yet decoded.
    std::vector<int16_t> samples;
    /// How many of `samples` hold the sound: all of them, but for a recording still being
    /// decoded behind the module that holds it (a module shows without waiting for that).
    std::atomic<size_t> decoded{SIZE_MAX};
    /// Set when it starts to play before it is decoded: the decoding takes it next.
    mutable std::atomic<bool> wanted{false};
    /// The recording it was decoded from, as its module holds it ("shared/voice/four.ogg",
    /// "voice/it/four.ogg"); empty for sounds made in the program.
    std::string file;

    double duration() const { return double(samples.size()) / (kRate * kChannels); }
};

} // namespace koravi
