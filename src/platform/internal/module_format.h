// SPDX-License-Identifier: GPL-3.0-or-later
// Module files: a zip archive holding manifest.json, which describes the module's symbols,
// and the assets it names (SVG artwork, OGG Vorbis and WAV sounds). Reading one yields a
// Library; docs/content-format.md is the author's side of the same format.
#pragma once

#include "platform/internal/graphics.h"
#include "platform/module_limits.h"
#include "platform/module_loader.h"
#include "platform/symbol.h"

#include <cstdint>
#include <filesystem>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koravi {

inline constexpr std::string_view kModuleFormat = "koravi-module";
inline constexpr int kModuleVersion = 1;
/// The file extension of module files.
inline constexpr std::string_view kModuleExtension = ".kvm";

/// A text to set in the lesson's font once the module is read; a font map is not for two
/// threads at once, so the reader leaves it to the thread that owns the texts' fonts.
struct TextArt {
    Symbol* symbol = nullptr;
    std::string text;
    TextStyle style;
};

/// A module as read: its library, complete but for the text artwork in `texts`.
struct ModuleContent {
    std::shared_ptr<Library> library;
    std::string root; ///< the symbol that shows in the slot
    std::vector<TextArt> texts;
    /// Each logic class the module names, with one symbol that names it.
    std::vector<std::pair<std::string, std::string>> logicClasses;
    /// While held, the sounds wait to be decoded to their ends (ModuleSounds::hold).
    std::shared_ptr<void> soundsHold;
};

/// Reads a module archive held in memory; `name` becomes the library's name. Safe on any
/// thread (SVG documents are parsed, sounds checked and made at their length, and decoded
/// once the content's soundsHold is let go; text is left for setText). Returns null and
/// says what is wrong in `error`. A sound whose file the archive also holds in `language`
/// (see voiceEntry) is decoded from that recording instead.
std::unique_ptr<ModuleContent> readModule(std::span<const uint8_t> bytes, const std::string& name,
                                          std::string* error, const ModuleLimits& limits = {},
                                          const std::string& language = {});

/// Where a module holds the recording in `language` of the voice `file` (a path inside the
/// module): "voice/LANG/ID.ogg", ID being the file's name without folder and extension.
std::string voiceEntry(std::string_view language, std::string_view file);
/// The languages to look for a recording in, most wanted first: "pt_BR.UTF-8" is looked for
/// as "pt_BR", then "pt" (and "pt-BR" as "pt-BR", then "pt"); a list "fr:it" as each of its
/// languages in turn. None for an empty language.
std::vector<std::string> voiceLanguages(std::string_view languages);

/// Rasterises the artwork that `symbol` shows on its first frame, at the scale it shows at
/// at the top of the stage, and readies the shapes hit tests read, on a few threads: the
/// loader does this on its worker so that showing a module costs the main thread little.
/// With `texts`, they are set meanwhile (with `fonts`) and then rasterised too. Once
/// `cancelled` is set it stops after the text or artwork at hand, leaving the rest undone.
/// It goes no deeper than `nesting` levels, the reader's limit.
void prepareFirstFrame(const Library& library, const std::string& symbol, std::vector<TextArt>* texts = nullptr,
                       const TextFonts* fonts = nullptr, const std::atomic<bool>* cancelled = nullptr,
                       int nesting = ModuleLimits{}.nesting);

/// Makes the text artwork of a module read by readModule, with `fonts` (see TextFonts), or
/// with the calling thread's own font map.
void setText(TextArt& text, const TextFonts* fonts = nullptr);

/// Reads a whole file, refusing one larger than `maxBytes`.
bool readFileBytes(const std::filesystem::path& path, uint64_t maxBytes, std::vector<uint8_t>& out,
                   std::string* error);


/// The first reference in an SVG document to anything outside it (a file, a URL), or
/// nothing when it refers only to its own fragments and data: URIs.
std::optional<std::string> externalReference(std::string_view svg);

/// Whether an archive entry's name is a plain relative path: not absolute, no "..", no
/// backslash or drive letter, no empty part.
bool safeEntryName(std::string_view name);

} // namespace koravi
