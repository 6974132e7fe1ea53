// SPDX-License-Identifier: MIT
// Replays the fuzz seed corpus and every kept fuzzer finding through both fuzz targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"

extern "C" int pekFuzz_obj(const uint8_t* data, size_t size);
extern "C" int pekFuzz_geometry(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

TEST(FuzzReplay, CorpusAndRegressions)
{
    int replayed = 0;
    for (const char* folder : {"fuzz/corpus", "fuzz/regressions"}) {
        fs::path dir = fs::path(PEK_SOURCE_DIR) / folder;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            // the target aborts on a fault or a broken invariant; run it where that is visible
            pektest::ChildResult r = pektest::runChild([&] {
                const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
                pekFuzz_obj(data, bytes.size());
                pekFuzz_geometry(data, bytes.size());
            });
            EXPECT_EQ(r.status, 0) << r.err;
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
