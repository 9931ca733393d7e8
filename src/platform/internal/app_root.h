// SPDX-License-Identifier: GPL-3.0-or-later
// The application root: the directory that holds the module directory (`modules/`) and the
// writing pad's module, found from where the executable lies, in the build tree and after
// installation alike.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace koravi {

/// Below the prefix of an installed program: <prefix>/bin/koravi-numbers finds its content
/// in <prefix>/share/koravi-numbers.
inline constexpr const char* kInstalledRoot = "share/koravi-numbers";

/// The root for an executable at `executable`: its own directory when that holds a
/// `modules` directory (the build tree), else <its directory>/../share/koravi-numbers when
/// that exists (an installed program), else its own directory.
std::filesystem::path applicationRootFor(const std::filesystem::path& executable);

/// The root of the running program, from /proc/self/exe; nothing (and why, in `error`)
/// when the executable cannot be found.
std::optional<std::filesystem::path> applicationRoot(std::string* error = nullptr);

} // namespace koravi
