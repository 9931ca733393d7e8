// SPDX-License-Identifier: GPL-3.0-or-later
// koravi-pack: packs one module source folder into a module file; the build runs it once
// for each module whose sources changed.
#include "packer.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// Exit status 2 means a command line it cannot use, 1 a module that could not be packed or
// written, and 0 success. Warnings go to stderr and leave the status at 0.
int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string content, output, depfile, source;
    for (size_t i = 0; i < args.size(); ++i) {
        // Takes the word after an option and moves `i` onto it, so the loop's own step goes past
        // both. It returns false when the option is the last word.
        auto value = [&](std::string& to) {
            if (i + 1 >= args.size())
                return false;
            to = std::string(args[++i]);
            return true;
        };
        bool ok = true;
        if (args[i] == "--content")
            ok = value(content);
        else if (args[i] == "--output")
            ok = value(output);
        else if (args[i] == "--depfile")
            ok = value(depfile);
        else if (source.empty() && !args[i].starts_with("--"))
            source = std::string(args[i]);
        else
            ok = false;
        // An empty source fails the check after the loop, so an unknown option, a missing value
        // and a second source folder all end in the usage text.
        if (!ok) {
            source.clear();
            break;
        }
    }
    if (content.empty() || output.empty() || source.empty()) {
        std::cerr << "usage: koravi-pack --content DIR --output FILE [--depfile FILE] SOURCE_DIR\n";
        return 2;
    }
    std::string error;
    auto packed = koravi::pack::packModule(content, source, &error);
    // The order matters: `packed` is dereferenced only once it is known to hold a module, and the
    // depfile is written only after the module file is in place.
    if (!packed || !koravi::pack::writeModule(output, *packed, &error) ||
        (!depfile.empty() && !koravi::pack::writeDepfile(depfile, output, *packed, &error))) {
        std::cerr << "koravi-pack: " << error << "\n";
        return 1;
    }
    for (const std::string& warning : packed->warnings)
        std::cerr << "koravi-pack: warning: " << warning << "\n";
    return 0;
}
