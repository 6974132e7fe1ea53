// Every shared real-world and tricky model loads without a fault, keeping the model's invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "invariants.h"

using namespace pektest;
namespace fs = std::filesystem;

TEST(SharedModels, LoadWithInvariants)
{
    std::string root = sharedModels();
    if (root.empty())
        GTEST_SKIP() << "no shared models folder";
    int loaded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".obj")
            continue;
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        char error[1024] = "";
        ModelPtr m(pekLoadOBJ(path.c_str(), error, sizeof error));
        if (!m) {
            // files that end the process by design: a missing library or an unknown v keyword
            std::string e = error;
            bool byDesign = e.rfind("pekReadMTL() failed: can't open material file", 0) == 0 ||
                            e.rfind("pekFirstPass(): Unknown token", 0) == 0;
            EXPECT_TRUE(byDesign) << e;
            ChildResult r = runChild([&] { pekReadOBJ(path.c_str()); });
            EXPECT_EQ(r.status, 1);
            EXPECT_NE((r.out + r.err).find(e), std::string::npos);
            continue;
        }
        ++loaded;
        EXPECT_EQ(invariantViolation(m.get()), "");
    }
    EXPECT_GT(loaded, 0);
}
