// SPDX-License-Identifier: GPL-3.0-or-later
// A decoded sound, ready for the mixer: 16-bit stereo samples at 44.1 kHz.
#pragma once

#include <cstdint>
#include <vector>

namespace koravi {

struct SoundData {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    std::vector<int16_t> samples; ///< interleaved left, right

    double duration() const { return double(samples.size()) / (kRate * kChannels); }
};

} // namespace koravi
