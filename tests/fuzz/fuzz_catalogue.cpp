// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the catalogue reader: any bytes are refused or read, never read past.
#include "platform/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto catalogue = koravi::Catalogue::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (catalogue)
        (void)catalogue->translate("lesson|start_label", "Start");
    return 0;
}
