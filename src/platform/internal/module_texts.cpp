// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/internal/module_texts.h"

namespace koravi {

std::string textContext(const std::string& stem, const std::string& symbol) { return stem + "|" + symbol; }

void translateTexts(ModuleContent& content, const Catalogue& catalogue, const ModuleLimits& limits)
{
    for (TextArt& t : content.texts) {
        if (!t.symbol)
            continue;
        const std::string* translated = catalogue.find(textContext(content.library->name, t.symbol->name), t.text);
        if (!translated)
            continue;
        uint64_t bytes = translated->size();
        // The reader's own bounds on the work of setting a text (see Reader::checkTextWork).
        bool fits = bytes <= limits.textBytes &&
                    !(t.style.width > 0 && double(bytes) * t.style.size / t.style.width > limits.textLines);
        if (fits)
            t.text = *translated;
    }
}

} // namespace koravi
