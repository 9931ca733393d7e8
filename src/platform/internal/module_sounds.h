// SPDX-License-Identifier: GPL-3.0-or-later
// A module's sounds, decoded on a few threads while the reader goes on with the symbols;
// a voice the module also holds in the lesson's language is decoded from that recording.
#pragma once

#include "platform/internal/manifest_fields.h"
#include "platform/module_limits.h"
#include "platform/sound_data.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace koravi {

class Archive;
class Library;

class ModuleSounds {
public:
    /// `languages`: where to look for the voices' recordings first (voiceLanguages).
    ModuleSounds(Archive& archive, const ModuleLimits& limits, std::vector<std::string> languages, Library& library);
    /// A fault while reading: what is left is not decoded, and the threads are joined.
    ~ModuleSounds();
    ModuleSounds(const ModuleSounds&) = delete;
    ModuleSounds& operator=(const ModuleSounds&) = delete;

    /// Names the manifest's sounds in the library, so that symbols may refer to them, and
    /// starts decoding them.
    void start(const manifest::Json& sounds, const std::string& where);
    /// Waits for the decoding, refuses a sound that does not decode or a total past the
    /// limit, and fills the library's sounds in.
    void finish();

private:
    struct File {
        std::string path, bytes, name;
        std::shared_ptr<const SoundData> sound;
        std::string error;
        double cap = 0; ///< the seconds it was decoded up to
    };

    /// The recording of `path` in the wanted language when the module holds one; the
    /// module's own file otherwise.
    std::string recording(const std::string& path) const;
    void decode();
    void join();

    Archive& archive_;
    const ModuleLimits& limits_;
    std::vector<std::string> languages_;
    Library& library_;
    std::vector<File> files_;
    std::vector<std::pair<std::string, size_t>> names_; ///< each name and the file it plays
    std::atomic<uint64_t> used_{0};
    std::atomic<size_t> next_{0};
    std::vector<std::thread> threads_;
};

} // namespace koravi
