// SPDX-License-Identifier: GPL-3.0-or-later
// The language the lesson speaks: the compiled catalogue read and checked, and the choice of
// language from the command line, the settings and the environment.
#include "app/language.h"
#include "platform/catalogue.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace koravi {
namespace {

// Five pairs, which moFile sorts by original, so the header entry with the empty original comes
// first. That puts its length at byte 28 and its offset at byte 32; the translations' table starts
// at 68 and the strings at 108. The plural pair gives its lengths, 19 and 15, because a string
// built from a plain literal would stop at the first NUL. Its literal is split after \x04 because
// the b and a of "ball" would be read as more hex digits.
const std::string kFile = test::moFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                        {"lesson|start_label\x04Start", "Inizia"},
                                        {"voice|one\x04One.", "Uno."},
                                        {"lesson|untranslated\x04Tap", ""},
                                        {std::string("x|plural\x04" "ball\0balls", 19), std::string("pallina\0palline", 15)}});

/// kFile with the 32-bit word at `at` set to `value`.
std::string patched(size_t at, uint32_t value)
{
    // Works on a copy, so kFile stays whole for the other cases. The bytes go in lowest first, as
    // moFile writes them; `at` must leave four bytes before the end.
    std::string s = kFile;
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return s;
}

/// kFile with every word of its header and tables in the other byte order.
std::string bigEndian()
{
    std::string s = kFile;
    // 7 + 20 = 27 words, or 108 bytes, which is just where the strings begin. The count must
    // follow the number of pairs in kFile: too few leaves table entries unswapped, too many
    // scrambles the text.
    const size_t words = 7 + 2 * 2 * 5; // the header, then two tables of five (length, offset)
    for (size_t w = 0; w < words; ++w)
        std::swap(s[4 * w], s[4 * w + 3]), std::swap(s[4 * w + 1], s[4 * w + 2]);
    return s;
}

TEST(Catalogue, ReadsAGoodFileAndRefusesADamagedOne)
{
    // Each damaged row breaks one thing. Cutting at 40 bytes leaves the 28-byte header whole and
    // 12 bytes of the first table's 40. Dropping the last 3 bytes takes the final NUL and two
    // letters of "palline". A table at 0xFFFFFFF0 plus its 40 bytes would wrap to 24 in 32-bit
    // arithmetic and seem to lie inside the file.
    struct Case {
        const char* name;
        std::string bytes;
        // Matched as a part of the message, so the wording around it may change freely.
        const char* fault; ///< null: it reads
    } cases[] = {
        {"good", kFile, nullptr},
        {"the other byte order", bigEndian(), nullptr},
        {"empty", "", "not a message catalogue"},
        {"another file", "PK\x03\x04 not a catalogue at all", "not a message catalogue"},
        {"header cut short", kFile.substr(0, 14), "cut short"},
        {"tables cut off", kFile.substr(0, 40), "lies outside the file"},
        {"strings cut off", kFile.substr(0, kFile.size() - 3), "lies outside the file"},
        {"a later revision", patched(4, 2u << 16), "revision 2"},
        {"more strings than the tables hold", patched(8, 1000000), "lies outside the file"},
        {"a table past the end", patched(12, 0xFFFFFFF0), "lies outside the file"},
        {"a string's offset past the end", patched(28 + 4, 0xFFFFFFFF), "lies outside the file"},
        {"a string's length past the end", patched(28, 0x7FFFFFFF), "lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto catalogue = Catalogue::parse(c.bytes, &error);
        if (c.fault) {
            EXPECT_FALSE(catalogue);
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
            // The message must stay on one line, whichever check refused the file.
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        // The lines below dereference the catalogue, so a refusal has to end the test here.
        ASSERT_TRUE(catalogue) << error;
        EXPECT_EQ(catalogue->size(), 3u) << "the header and the empty translation add nothing";
        EXPECT_EQ(catalogue->translate("lesson|start_label", "Start"), "Inizia");
        EXPECT_EQ(catalogue->translate("voice|one", "One."), "Uno.");
        // The singular alone finds the plural entry, and the answer stops at the first form:
        // "pallina", without "palline".
        EXPECT_EQ(catalogue->translate("x|plural", "ball"), "pallina");
        // An empty translation counts as none, so the English passed in comes back.
        EXPECT_EQ(catalogue->translate("lesson|untranslated", "Tap"), "Tap");
        EXPECT_EQ(catalogue->translate("lesson|menu_title", "Start"), "Start") << "another context";
        // The English is part of the key, so a reworded text loses its old translation. find shows
        // this as null, where translate would hand back the English.
        EXPECT_EQ(catalogue->find("lesson|start_label", "Begin"), nullptr) << "the English changed";
    }
}

TEST(Catalogue, IsFoundInTheBuildTreeAndBesideTheInstalledRoot)
{
    auto base = test::scratchDir("catalogue-places");
    auto write = [](const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before anything looks for it.
        std::ofstream(file, std::ios::binary) << kFile;
    };
    write(base / "build/locale/it/LC_MESSAGES/koravi-numbers.mo");
    write(base / "usr/share/locale/pt_BR/LC_MESSAGES/koravi-numbers.mo");
    // The installed root holds no catalogue itself; the one expected below lies in the `locale`
    // folder beside it.
    std::filesystem::create_directories(base / "usr/share/koravi-numbers");
    EXPECT_EQ(catalogueFile(base / "build", "it"), base / "build/locale/it/LC_MESSAGES/koravi-numbers.mo");
    EXPECT_EQ(catalogueFile(base / "usr/share/koravi-numbers", "pt_BR"),
              base / "usr/share/locale/pt_BR/LC_MESSAGES/koravi-numbers.mo");
    // An empty path stands for a language without a catalogue.
    EXPECT_EQ(catalogueFile(base / "build", "de"), "");

    std::string error;
    EXPECT_TRUE(Catalogue::read(base / "build/locale/it/LC_MESSAGES/koravi-numbers.mo", &error)) << error;
    EXPECT_FALSE(Catalogue::read(base / "none.mo", &error));
    EXPECT_EQ(error, "cannot be read");
    // On Linux a folder can be opened like a file and fail only when it is read, so a check of the
    // opening alone would not catch it.
    EXPECT_FALSE(Catalogue::read(base / "build", &error)) << "a folder";
}

// Looks up real entries by context and exact English, so rewording either text in the catalogue's
// source makes this fail until the lines here follow.
TEST(Catalogue, TheShippedItalianOneTranslatesTheLessonsTexts)
{
    auto file = catalogueFile(KORAVI_APP_ROOT, "it");
    ASSERT_NE(file, "");
    std::string error;
    auto catalogue = Catalogue::read(file, &error);
    ASSERT_TRUE(catalogue) << error;
    EXPECT_EQ(catalogue->translate("voice|count_three", "Let's count: one, two, three."), "Contiamo: uno, due, tre.");
    EXPECT_EQ(catalogue->translate("Koravi_S10|word", "four"), "quattro");
}

TEST(Language, NamesOfACatalogueForALocale)
{
    // The names come most specific first, and the order is compared too. Codeset and modifier drop
    // off, a hyphen becomes an underscore, and case is set right: "pt-br" gives pt_BR, then pt. A
    // name becomes a folder in a path, so anything with slashes or dots in place of a language
    // gives no names at all.
    const std::map<std::string, std::vector<std::string>> cases = {
        {"it", {"it"}},
        {"it_IT.UTF-8", {"it_IT", "it"}},
        {"de_DE@euro", {"de_DE", "de"}},
        {"pt-br", {"pt_BR", "pt"}},
        {"EN", {"en"}},
        {"es_419", {"es_419", "es"}},
        {"C", {}},
        {"", {}},
        {"../../etc", {}},
        {"it_IT/../x", {}},
        {"italiano", {}},
    };
    for (const auto& [locale, names] : cases)
        EXPECT_EQ(catalogueNames(locale), names) << locale;
}

TEST(Language, TheChoiceThenTheEnvironmentAsGettextReadsIt)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string chosen;
        // A variable missing here is unset, which is distinct from one set to an empty string.
        Env env;
        std::string language;
        // The default lets rows that expect silence leave the note out.
        std::string note = {}; ///< a part of the one line; none when empty
    } cases[] = {
        {"nothing set: English", "", {}, "en"},
        {"chosen", "it", {{"LANG", "de_DE.UTF-8"}}, "it"},
        {"chosen with its region", "it_CH.UTF-8", {}, "it"},
        {"chosen wins over LANGUAGE", "en", {{"LANGUAGE", "it"}, {"LANG", "it_IT.UTF-8"}}, "en"},
        {"chosen and not there", "fr", {{"LANG", "it_IT.UTF-8"}}, "en", "--lang: the lesson has no catalogue for 'fr'"},
        {"chosen and no language", "../../x", {}, "en", "no catalogue for '../../x'"},
        {"LANG", "", {{"LANG", "it_IT.UTF-8"}}, "it"},
        {"LC_MESSAGES over LANG", "", {{"LC_MESSAGES", "it_IT"}, {"LANG", "de_DE"}}, "it"},
        {"LC_ALL over LC_MESSAGES", "", {{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "it_IT"}}, "en", "LC_ALL=de_DE"},
        {"an empty LC_ALL counts for nothing", "", {{"LC_ALL", ""}, {"LANG", "it_IT"}}, "it"},
        {"LANGUAGE over the locale", "", {{"LANGUAGE", "it"}, {"LANG", "de_DE.UTF-8"}}, "it"},
        {"LANGUAGE's first that is there", "", {{"LANGUAGE", "fr:it:en"}, {"LANG", "fr_FR"}}, "it"},
        {"LANGUAGE's English before a later one", "", {{"LANGUAGE", "en_GB:it"}, {"LANG", "it_IT"}}, "en"},
        {"LANGUAGE with blanks", "", {{"LANGUAGE", "::it:"}, {"LANG", "it_IT"}}, "it"},
        {"LANGUAGE none there", "", {{"LANGUAGE", "fr:de"}, {"LANG", "fr_FR"}}, "en", "LANGUAGE=fr:de: the lesson has no catalogue for 'fr', 'de'"},
        {"LANGUAGE without a locale is not read", "", {{"LANGUAGE", "it"}}, "en"},
        {"LANGUAGE in the C locale is not read", "", {{"LANGUAGE", "it"}, {"LC_ALL", "C"}}, "en"},
        {"C.UTF-8 is C", "", {{"LANGUAGE", "it"}, {"LANG", "C.UTF-8"}}, "en"},
        {"POSIX is English, quietly", "", {{"LANG", "POSIX"}}, "en"},
        {"a region of its own", "", {{"LANG", "pt_BR.UTF-8"}}, "pt_BR"},
        {"a region falls back on its language", "", {{"LANG", "it_CH.UTF-8"}}, "it"},
    };
    // English is not listed, as it needs no catalogue. That is why LANGUAGE=en_GB:it ends at
    // English, while fr:it:en passes over the missing fr and takes it.
    const std::set<std::string> available = {"it", "pt_BR"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lookups are passed in, so the result depends on the row alone and not on the
        // machine's own environment or files.
        auto choice = chooseLanguage(
            c.chosen, "--lang",
            [&](const char* name) -> const char* {
                auto it = c.env.find(name);
                // Null for an unset variable, as getenv gives. The pointer refers into the row's
                // map, which outlives the call.
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            [&](const std::string& name) {
                // Only whether the path is empty matters here; nothing is opened below /l. For
                // it_CH the first name tried is missing and the second, it, is found.
                return available.count(name) ? std::filesystem::path("/l") / name : std::filesystem::path();
            });
        EXPECT_EQ(choice.language, c.language);
        // The catalogue path is empty exactly when the language is English, so the two can't
        // disagree.
        EXPECT_EQ(choice.catalogue.empty(), c.language == "en");
        if (c.note.empty()) {
            EXPECT_EQ(choice.note, "");
        } else {
            EXPECT_NE(choice.note.find(c.note), std::string::npos) << choice.note;
            // A note must also say what the user gets instead, besides naming what was asked for.
            EXPECT_NE(choice.note.find("English"), std::string::npos) << choice.note;
        }
    }
}

} // namespace
} // namespace koravi
