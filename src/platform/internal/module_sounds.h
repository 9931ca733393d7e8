// SPDX-License-Identifier: GPL-3.0-or-later
// A module's sounds, opened and checked on a few threads while the reader goes on with the
// symbols, and decoded to their ends by the same threads once the module is in use, so that
// it shows without waiting for them; a voice the module also holds in the lesson's language
// is decoded from that recording.
#pragma once

#include "platform/internal/manifest_fields.h"
#include "platform/module_limits.h"
#include "platform/sound_data.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace koravi {

class Archive;
class Library;

class ModuleSounds {
public:
    /// `languages`: where to look for the voices' recordings first (voiceLanguages).
    ModuleSounds(Archive& archive, const ModuleLimits& limits, std::vector<std::string> languages, Library& library);
    /// A fault while reading: what is left is not decoded.
    ~ModuleSounds();
    ModuleSounds(const ModuleSounds&) = delete;
    ModuleSounds& operator=(const ModuleSounds&) = delete;

    /// Names the manifest's sounds in the library, so that symbols may refer to them, and
    /// starts opening and decoding them.
    void start(const manifest::Json& sounds, const std::string& where);
    /// Waits until every sound is open, refuses a sound that does not open or decode or a
    /// total past the limit, and fills the library's sounds in; their samples may follow.
    void finish();

    /// Holds the decoding back while the module is read and prepared: its sounds are decoded
    /// to their ends once the last copy is let go (by then the module is in use, or was
    /// dropped, when there is nothing left to decode for).
    std::shared_ptr<void> hold();

    /// Whether a thread of any module still decodes: the libraries it uses must stay.
    static bool decoding();
    /// What decoding behind the modules has found since the last call, one line each.
    static std::vector<std::string> takeLateFaults();

private:
    struct Job;
    /// The recording of `path` in the wanted language when the module holds one; the
    /// module's own file otherwise.
    std::string recording(const std::string& path) const;

    std::shared_ptr<Job> job_; ///< shared with the threads, which may outlive the reader
    int helpers_ = 0;
    bool held_ = false;
    Archive& archive_;
    std::vector<std::string> languages_;
    Library& library_;
    std::vector<std::pair<std::string, size_t>> names_; ///< each name and the file it plays
};

} // namespace koravi
