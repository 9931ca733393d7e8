// SPDX-License-Identifier: GPL-3.0-or-later
// The content pipeline: turns a readable module source folder (a manifest and its assets,
// or a template and its parameters) into a module file, and checks it with the program's
// own reader, so a module that would not load never leaves the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace koravi::pack {

struct Packed {
    std::vector<uint8_t> bytes;               ///< the module file
    std::vector<std::filesystem::path> inputs; ///< every file it was made from
    /// What packs but costs at run time: artwork drawn through a whole-canvas layer
    /// (`opacity` on a shape or group, where fill-opacity / stroke-opacity or an opaque
    /// colour would do). A shape's opacity is left for its author: where fill and stroke
    /// overlap, fill-opacity and stroke-opacity do not look the same, nor on a group's overlaps.
    std::vector<std::string> warnings;
};

/// Packs the module source folder `source`. Templates are found in `content`/templates;
/// an asset path is looked up in the module's folder, then in its template's, then in
/// `content` itself (for the shared pieces). Null with the fault in `error`.
std::optional<Packed> packModule(const std::filesystem::path& content, const std::filesystem::path& source,
                                 std::string* error);

/// A zip archive of the given entries (name, bytes), as the packer writes them, with no
/// checks at all: the tests make broken modules with it.
std::optional<std::vector<uint8_t>> makeArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                                std::string* error);

/// Writes the module file whole or not at all.
bool writeModule(const std::filesystem::path& output, const Packed& packed, std::string* error);

/// A make-style dependency file, so the build repacks the module when any input changes.
bool writeDepfile(const std::filesystem::path& depfile, const std::filesystem::path& output, const Packed& packed,
                  std::string* error);

} // namespace koravi::pack
