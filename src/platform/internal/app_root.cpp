// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the application root from the executable's own path, never from the working
// directory, so the program finds its modules wherever it is started from.
#include "platform/internal/app_root.h"

#include <system_error>

namespace koravi {

std::filesystem::path applicationRootFor(const std::filesystem::path& executable)
{
    std::error_code ec;
    std::filesystem::path dir = executable.parent_path();
    if (std::filesystem::is_directory(dir / "modules", ec))
        return dir;
    std::filesystem::path installed = (dir.parent_path() / kInstalledRoot).lexically_normal();
    if (std::filesystem::is_directory(installed, ec))
        return installed;
    return dir;
}

std::optional<std::filesystem::path> applicationRoot(std::string* error)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        if (error)
            *error = "cannot find the program's own file: " + ec.message();
        return std::nullopt;
    }
    return applicationRootFor(exe);
}

} // namespace koravi
