// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of the sounds inside modules (OGG Vorbis and WAV) into the mixer's one format,
// 16-bit mono at 44.1 kHz. Safe to call from any thread; it keeps no state between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace koravi {

struct SoundData;

/// Decodes an OGG Vorbis or WAV file held in memory. A sound that would decode to more than
/// `maxSeconds` is refused, so a small file cannot unpack into a flood of samples. Returns
/// null and says why in `error` when the bytes are no sound it can read.
std::shared_ptr<SoundData> decodeSound(std::span<const uint8_t> bytes, std::string* error,
                                             double maxSeconds = 600);

/// Readies what decoding shares between threads (SDL picks its converters on first use,
/// unguarded): call once before decoding on several threads at once.
void prepareSoundDecoding();

} // namespace koravi
