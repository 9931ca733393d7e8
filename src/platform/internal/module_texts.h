// SPDX-License-Identifier: GPL-3.0-or-later
// A module's texts in the language the lesson speaks.
#pragma once

#include "platform/catalogue.h"
#include "platform/internal/module_format.h"
#include "platform/module_limits.h"

#include <string>

namespace koravi {

/// The context a text of `symbol` in the module `stem` is translated by: "Koravi_S3|title".
std::string textContext(const std::string& stem, const std::string& symbol);

/// Replaces each text of `content` that `catalogue` translates, before the texts are set.
/// A translation past a text's limits (its bytes, the lines its width allows) is not used:
/// the text stays as written rather than the module being refused.
void translateTexts(ModuleContent& content, const Catalogue& catalogue, const ModuleLimits& limits);

} // namespace koravi
