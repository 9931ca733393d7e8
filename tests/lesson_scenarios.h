// SPDX-License-Identifier: GPL-3.0-or-later
// Scenarios of the lesson as it ships: script lines for the headless driver, each scenario
// followed by what must then hold. Any test file can add a suite of its own with
// INSTANTIATE_TEST_SUITE_P(Name, LessonTest, ::testing::Values(...), scenarioName).
#pragma once

#include "app/lesson.h"
#include "platform/internal/headless_driver.h"
#include "platform/module_loader.h"
#include "platform/sound.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace koravi::test {

using Json = nlohmann::json;

/// A query, and what a field of its answer must be ("/label", "/state/slide_jamping").
struct Expect {
    std::string query;
    std::string field;
    Json value;
};

struct Scenario {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Expect> expects;
};

/// Prints a scenario as its name, so test names stay the same from run to run.
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

/// The catalogue of the language the shipped content is checked in: KORAVI_TEST_LANG, which
/// CTest sets to run the content's checks once for each shipped language; null for English.
inline std::shared_ptr<const Catalogue> testCatalogue()
{
    static const std::shared_ptr<const Catalogue> catalogue = []() -> std::shared_ptr<const Catalogue> {
        const char* lang = std::getenv("KORAVI_TEST_LANG");
        if (!lang || !*lang || std::string_view(lang) == "en")
            return nullptr;
        std::string error;
        auto file = catalogueFile(KORAVI_APP_ROOT, lang);
        auto read = file.empty() ? std::nullopt : Catalogue::read(file, &error);
        if (!read) {
            ADD_FAILURE() << "no catalogue for KORAVI_TEST_LANG=" << lang << " below " << KORAVI_APP_ROOT << " " << error;
            return nullptr;
        }
        return std::make_shared<const Catalogue>(std::move(*read));
    }();
    return catalogue;
}

inline std::vector<std::string> repeat(const std::string& line, int times) { return std::vector<std::string>(size_t(times), line); }

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The shipped lesson started on a runtime of the test's own, with the headless driver's
/// commands, the sounds and module queries included. `Base` is the test's gtest base.
template <class Base>
class LessonRun : public Base {
protected:
    void SetUp() override
    {
        runtime.service<Sound>();
        if (auto catalogue = testCatalogue()) {
            runtime.service<Modules>().setLanguage(std::getenv("KORAVI_TEST_LANG"));
            runtime.service<Modules>().setCatalogue(catalogue);
        }
        std::string error;
        ASSERT_TRUE(startLesson(runtime, KORAVI_APP_ROOT, &error)) << error;
        addSoundsCommand(driver, runtime.service<Sound>());
        addModuleCommands(driver, runtime.service<Modules>());
    }
    Json ask(const std::string& query)
    {
        out.str("");
        EXPECT_TRUE(driver.execute(query)) << query << ": " << out.str();
        return Json::parse(out.str());
    }
    void run(const std::string& line)
    {
        out.str("");
        ASSERT_TRUE(driver.execute(line)) << line << ": " << out.str();
    }

    Runtime runtime;
    std::ostringstream out;
    HeadlessDriver driver{runtime, out};
};

using LessonTest = LessonRun<::testing::TestWithParam<Scenario>>;

/// From the start to slide `k`, its module shown.
inline std::vector<std::string> toSlide(int k)
{
    return std::vector<std::string>{"click intronxt_Btn"} + repeat("click nxt_Btn", k) +
           std::vector<std::string>{"load-wait"};
}

/// Names each scenario by its own name, so `ctest -R` can pick one.
inline std::string scenarioName(const ::testing::TestParamInfo<Scenario>& scenario)
{
    return scenario.param.name;
}

} // namespace koravi::test
