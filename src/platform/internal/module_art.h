// SPDX-License-Identifier: GPL-3.0-or-later
// The art a module's symbol shows: an SVG document of the module, a text, or a shape.
#pragma once

#include "platform/internal/manifest_fields.h"
#include "platform/internal/module_format.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace koravi {

class Archive;

class ModuleArt {
public:
    ModuleArt(Archive& archive, const ModuleLimits& limits) : archive_(archive), limits_(limits) {}

    /// The graphic of the "art" field at `where`. A text is not set here (see TextArt): it
    /// comes back in `textArt` and the graphic is null.
    std::shared_ptr<Graphic> read(const manifest::Json& art, const std::string& where, std::optional<TextArt>& textArt);

private:
    std::shared_ptr<Graphic> readSvg(const manifest::Json& art, const std::string& where);
    TextArt readText(const manifest::Json& art, const std::string& where);
    std::shared_ptr<Graphic> readShape(const manifest::Json& art, const std::string& where);
    void checkTextWork(const TextArt& t, const std::string& where);

    Archive& archive_;
    const ModuleLimits& limits_;
    std::map<std::string, std::shared_ptr<Graphic>> svgs_; ///< by path: one document, one raster
    uint64_t textBytes_ = 0; ///< all its texts so far
};

} // namespace koravi
