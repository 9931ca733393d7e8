// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken lines' texts, from which tools/voices.sh rebuilds every voice: each voice file
// under content/ has exactly one line, and each line a voice file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VoiceLines, EveryVoiceHasOneLineAndEveryLineAVoice)
{
    const fs::path content = KORAVI_CONTENT_DIR;
    std::ifstream in(content / "shared/voice/lines.tsv");
    ASSERT_TRUE(in) << "no shared/voice/lines.tsv";
    std::map<std::string, std::string> lines;
    std::string row;
    for (int n = 1; std::getline(in, row); ++n) {
        if (row.empty() || row[0] == '#')
            continue;
        size_t tab = row.find('\t');
        ASSERT_NE(tab, std::string::npos) << "line " << n << " has no tab: " << row;
        std::string file = row.substr(0, tab), text = row.substr(tab + 1);
        EXPECT_FALSE(text.empty() || text.find('\t') != std::string::npos) << "line " << n << ": " << row;
        EXPECT_TRUE(lines.emplace(file, text).second) << file << " has two lines";
    }

    // A voice is any sound that is neither an effect (in a sounds/ folder) nor music.
    std::set<std::string> voices;
    for (auto& e : fs::recursive_directory_iterator(content)) {
        std::string folder = e.path().parent_path().filename();
        if (e.path().extension() == ".ogg" && folder != "sounds" && folder != "music")
            voices.insert(fs::relative(e.path(), content).generic_string());
    }
    ASSERT_FALSE(voices.empty());
    for (const std::string& v : voices)
        EXPECT_TRUE(lines.contains(v)) << v << " has no line in shared/voice/lines.tsv";
    for (auto& [file, text] : lines)
        EXPECT_TRUE(voices.contains(file)) << "the line of " << file << " (\"" << text << "\") has no voice file";
}

} // namespace
