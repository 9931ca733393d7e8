// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the module reader. The first byte picks what the rest is: a whole
// module file, or (to reach deep into the manifest past the archive's checksums) a manifest
// that is packed with a few fixed assets before it is read. A module that reads is taken on
// as the loader takes it, with the real limits: its text set, its first frame rasterised,
// and its artwork hit tested.
#include "packer.h"

#include "platform/graphic.h"
#include "platform/internal/module_format.h"
#include "platform/module_loader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><circle cx="10" cy="10" r="8"/></svg>)";

std::string tinyWav()
{
    std::string out = "RIFF";
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + 64);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out += "data";
    u32(64);
    out.append(64, '\x10');
    return out;
}

/// What the loader and the screen do with a module that has read.
void takeOn(koravi::ModuleContent& content)
{
    for (koravi::TextArt& text : content.texts)
        koravi::setText(text);
    koravi::prepareFirstFrame(*content.library, content.root);
    for (const auto& [name, symbol] : content.library->symbols()) {
        if (!symbol->graphic)
            continue;
        koravi::Rect b = symbol->graphic->bounds();
        for (koravi::Point p : {b.centre(), koravi::Point{b.x, b.y}, koravi::Point{b.right(), b.bottom()},
                                koravi::Point{b.x + b.w / 3, b.y + b.h / 4}})
            symbol->graphic->hits(p);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const koravi::ModuleLimits limits; // the real ones: what they let through must be safe
    std::string error;
    if (data[0] % 2 == 0) {
        if (auto content = koravi::readModule({data + 1, size - 1}, "fuzz", &error, limits))
            takeOn(*content);
        return 0;
    }
    static const std::string wav = tinyWav();
    auto bytes = koravi::pack::makeArchive({{"manifest.json", std::string(reinterpret_cast<const char*>(data + 1), size - 1)},
                                            {"a.svg", kSvg},
                                            {"b.wav", wav}},
                                           &error);
    if (bytes)
        if (auto content = koravi::readModule(*bytes, "fuzz", &error, limits))
            takeOn(*content);
    return 0;
}
