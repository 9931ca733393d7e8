// A module's zip archive held in memory, read through libzip: every entry's name and size
// are checked against the limits before anything is unpacked.
#pragma once

#include "platform/internal/module_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

struct zip;

namespace koravi {

class Archive {
public:
    /// Checks the whole table of entries; a fault throws ModuleFault.
    Archive(std::span<const uint8_t> bytes, const ModuleLimits& limits);
    bool has(const std::string& name) const { return entries_.count(name) != 0; }
    /// The unpacked bytes of one entry; `where` names who asked for it.
    std::string read(const std::string& name, const std::string& where);

private:
    const ModuleLimits& limits_;
    std::unique_ptr<zip, void (*)(zip*)> zip_; // discarded also when the checks fail
    std::map<std::string, uint64_t> entries_;
};

} // namespace koravi
