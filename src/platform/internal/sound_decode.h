// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of the sounds inside modules (OGG Vorbis and WAV) into the mixer's one format,
// 16-bit mono at 44.1 kHz, whole or, for the lesson's own recordings, behind the module that
// holds them. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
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

/// A recording opened to be decoded while its module is already in use: checked through
/// (every page whole and in order, its length within bounds) and its sound made at its
/// full length, silent, to be filled in by decodeRest() on another thread.
class SoundDecoder {
public:
    /// Opens `bytes`, taking them when it can. Null with `error` set for a sound that is
    /// damaged or too long; null with `error` empty for one that must be decoded whole
    /// (decodeSound): any but mono 44.1 kHz Vorbis of one link. Null leaves `bytes` as they were.
    static std::unique_ptr<SoundDecoder> open(std::string& bytes, double maxSeconds, std::string& error);
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    const std::shared_ptr<SoundData>& sound() const { return sound_; }
    /// Decodes into sound(), saying how far as it goes, to the end or until `stop` says so.
    /// A stream failing part way leaves the rest silent: false, with `error`.
    bool decodeRest(const std::function<bool()>& stop, std::string& error);

private:
    SoundDecoder() = default;

    struct State;
    std::unique_ptr<State> state_;
    std::shared_ptr<SoundData> sound_;
};

/// Readies what decoding shares between threads (SDL picks its converters on first use,
/// unguarded): call once before decoding on several threads at once.
void prepareSoundDecoding();

} // namespace koravi
