// SPDX-License-Identifier: GPL-3.0-or-later
// A module's zip archive held in memory, read through zlib's minizip: every entry's name
// and size are checked against the limits before anything is unpacked.
#pragma once

#include "platform/internal/module_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

namespace koravi {

class Archive {
public:
    /// Checks the whole table of entries; a fault throws ModuleFault.
    Archive(std::span<const uint8_t> bytes, const ModuleLimits& limits);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    bool has(const std::string& name) const { return entries_.count(name) != 0; }
    /// The unpacked bytes of one entry; `where` names who asked for it.
    std::string read(const std::string& name, const std::string& where);

private:
    struct Entry {
        uint64_t directoryAt = 0; ///< where the directory describes it
        uint64_t entryIndex = 0;
        uint64_t size = 0; ///< unpacked, as the archive declares
    };
    struct Unzip; // the reader over the bytes; closed also when the checks fail
    const ModuleLimits& limits_;
    std::unique_ptr<Unzip> unzip_;
    std::map<std::string, Entry> entries_;
};

} // namespace koravi
