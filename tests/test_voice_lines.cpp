// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken lines' texts, from which tools/voices.sh rebuilds every voice: each voice file
// under content/ has exactly one line, and each line a voice file; each language's
// recordings in content/voice/LANG/ go by the lines' ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kContent = KORAVI_CONTENT_DIR;

/// The languages the lesson ships with every line recorded; another language's recordings
/// may be under way, its missing lines listed but not failed.
const std::set<std::string> kComplete = {"it"};

/// lines.tsv: each voice file (under content/) with the English text it speaks.
std::map<std::string, std::string> readLines()
{
    std::ifstream in(kContent / "shared/voice/lines.tsv");
    EXPECT_TRUE(in) << "no shared/voice/lines.tsv";
    std::map<std::string, std::string> lines;
    std::string row;
    for (int n = 1; std::getline(in, row); ++n) {
        if (row.empty() || row[0] == '#')
            continue;
        size_t tab = row.find('\t');
        EXPECT_NE(tab, std::string::npos) << "line " << n << " has no tab: " << row;
        if (tab == std::string::npos)
            continue;
        std::string file = row.substr(0, tab), text = row.substr(tab + 1);
        EXPECT_FALSE(text.empty() || text.find('\t') != std::string::npos) << "line " << n << ": " << row;
        EXPECT_TRUE(lines.emplace(file, text).second) << file << " has two lines";
    }
    return lines;
}

TEST(VoiceLines, EveryVoiceHasOneLineAndEveryLineAVoice)
{
    const fs::path& content = kContent;
    std::map<std::string, std::string> lines = readLines();

    // A voice is any sound that is neither an effect (in a sounds/ folder) nor music, nor
    // another language's recording (those go by id, below).
    std::set<std::string> voices;
    for (auto& e : fs::recursive_directory_iterator(content)) {
        std::string folder = e.path().parent_path().filename();
        std::string name = fs::relative(e.path(), content).generic_string();
        if (e.path().extension() == ".ogg" && folder != "sounds" && folder != "music" && !name.starts_with("voice/"))
            voices.insert(name);
    }
    ASSERT_FALSE(voices.empty());
    for (const std::string& v : voices)
        EXPECT_TRUE(lines.contains(v)) << v << " has no line in shared/voice/lines.tsv";
    for (auto& [file, text] : lines)
        EXPECT_TRUE(voices.contains(file)) << "the line of " << file << " (\"" << text << "\") has no voice file";
}

TEST(VoiceLines, EachLanguageRecordsTheLinesUnderTheirIds)
{
    // An id is the English file's name without folder and extension, so it must be unique.
    std::map<std::string, std::string> ids; // id -> English text
    for (auto& [file, text] : readLines()) {
        std::string id = fs::path(file).stem().string();
        EXPECT_TRUE(ids.emplace(id, text).second) << "two lines have the id " << id;
    }
    ASSERT_FALSE(ids.empty());

    const fs::path voices = kContent / "voice";
    std::set<std::string> languages;
    if (fs::is_directory(voices))
        for (auto& e : fs::directory_iterator(voices)) {
            EXPECT_TRUE(e.is_directory()) << e.path() << ": content/voice/ holds one folder per language";
            if (e.is_directory())
                languages.insert(e.path().filename().string());
        }
    for (const std::string& language : kComplete)
        EXPECT_TRUE(languages.contains(language)) << "no recordings in content/voice/" << language;

    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        std::set<std::string> recorded;
        for (auto& e : fs::recursive_directory_iterator(voices / language)) {
            if (e.is_directory())
                continue;
            std::string id = e.path().stem().string();
            bool known = e.path().extension() == ".ogg" && e.path().parent_path() == voices / language && ids.contains(id);
            EXPECT_TRUE(known) << e.path() << " is no recording of a line: content/voice/" << language
                               << "/ holds ID.ogg for the ids of shared/voice/lines.tsv";
            if (known)
                recorded.insert(id);
        }
        std::vector<std::string> missing;
        for (auto& [id, text] : ids)
            if (!recorded.contains(id))
                missing.push_back(id + " (\"" + text + "\")");
        // Where a line has no recording, the English one plays in its place.
        std::string list;
        for (const std::string& m : missing)
            list += "\n  " + m;
        if (kComplete.contains(language))
            EXPECT_TRUE(missing.empty()) << missing.size() << " lines have no recording in content/voice/" << language
                                         << "/:" << list;
        else if (!missing.empty())
            std::cout << missing.size() << " lines have no recording in content/voice/" << language
                      << "/ and speak English:" << list << "\n";
    }
}

} // namespace
