// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds a module file must keep to, so that a hostile or broken file cannot exhaust
// memory or stack; the loader refuses a module beyond them.
#pragma once

#include <cstdint>

namespace koravi {

/// What a module may take, so that a hostile or broken file cannot exhaust memory or stack.
struct ModuleLimits {
    uint64_t fileBytes = 64u << 20;  ///< the module file itself
    uint64_t entries = 2048;         ///< entries in the archive
    uint64_t entryBytes = 32u << 20; ///< one entry, unpacked
    uint64_t totalBytes = 96u << 20; ///< all entries, unpacked
    int frames = 10000;              ///< one timeline's length
    int nesting = 48;                ///< symbols inside symbols, from the root down
    uint64_t clips = 50000;          ///< clips the root would make if every frame stood at once
    double soundSeconds = 300;       ///< one sound, decoded
    uint64_t soundBytes = 64u << 20; ///< all its sounds, decoded
    uint64_t textBytes = 4096;       ///< one text
    uint64_t textsBytes = 64u << 10; ///< all its texts
    int textLines = 256;             ///< a wrapped text's lines, counting each byte an em wide
    /// Reading and preparing it, in seconds of real time; past that it is abandoned, its
    /// slot left empty, so that no module holds back the next one or the quit.
    double prepareSeconds = 4;
};

} // namespace koravi
