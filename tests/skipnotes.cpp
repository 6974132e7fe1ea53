// SPDX-License-Identifier: MIT
// Leaves the reason of each skipped test where ctest's summary after the run prints it (ctest itself
// shows only that a test was skipped): a file named after the test in $PEK_SKIP_NOTES.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class SkipNotes : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const char* folder = std::getenv("PEK_SKIP_NOTES");
        const testing::TestResult& result = *test.result();
        if (!folder || !*folder || !result.Skipped())
            return;
        std::string reason;
        for (int i = 0; i < result.total_part_count() && reason.empty(); ++i)
            if (result.GetTestPartResult(i).skipped())
                reason = result.GetTestPartResult(i).message();
        if (reason.empty())
            reason = "skipped by the test";
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::ofstream(std::string(folder) + "/" + name) << reason.substr(0, reason.find('\n')) << '\n';
    }
};

// before main, so that every test binary that links this file leaves its notes
[[maybe_unused]] const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new SkipNotes), true);

}  // namespace
