// SPDX-License-Identifier: GPL-3.0-or-later
// How the module reader reports a fault: thrown where it is found, with the place in the
// file, and turned into the reader's one error message at the top.
#pragma once

#include <string>

namespace koravi {

struct ModuleFault {
    std::string message;
};

[[noreturn]] inline void moduleFault(const std::string& where, const std::string& what)
{
    throw ModuleFault{where.empty() ? what : where + ": " + what};
}

} // namespace koravi
