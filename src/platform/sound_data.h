// SPDX-License-Identifier: GPL-3.0-or-later
// A decoded sound, ready for the mixer: 16-bit stereo samples at 44.1 kHz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koravi {

struct SoundData {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    std::vector<int16_t> samples; ///< interleaved left, right
    /// The recording it was decoded from, as its module holds it ("shared/voice/four.ogg",
    /// "voice/it/four.ogg"); empty for sounds made in the program.
    std::string file;

    double duration() const { return double(samples.size()) / (kRate * kChannels); }
};

} // namespace koravi
