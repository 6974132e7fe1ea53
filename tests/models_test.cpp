// SPDX-License-Identifier: MIT
// Every shared real-world and tricky model loads without a fault, keeping the model's invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "invariants.h"

using namespace pektest;
namespace fs = std::filesystem;

// Walks the shared folder and its subfolders and loads each .obj file. A file must either load and
// keep the invariants, or fail with one of two known messages, in which case the reading function
// that ends the process is tried on it too.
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
            // rfind with position 0 tests for a prefix: the rest of the message names the file or
            // the token and varies.
            bool byDesign = e.rfind("pekReadMTL() failed: can't open material file", 0) == 0 ||
                            e.rfind("pekFirstPass(): Unknown token", 0) == 0;
            EXPECT_TRUE(byDesign) << e;
            // pekReadOBJ must end the process with status 1 and the same text. Both streams are
            // searched, as the unknown token is reported on standard output and the library on
            // standard error.
            ChildResult r = runChild([&] { pekReadOBJ(path.c_str()); });
            EXPECT_EQ(r.status, 1);
            EXPECT_NE((r.out + r.err).find(e), std::string::npos);
            continue;
        }
        ++loaded;
        EXPECT_EQ(invariantViolation(m.get()), "");
    }
    // Keeps a folder without a single loadable model from passing unnoticed.
    EXPECT_GT(loaded, 0);
}

// The calls build on each other: vertex normals need facet normals, and the sphere map gives one
// texture coordinate for each normal.
TEST(SharedModels, GeometryOnRealModels)
{
    std::string root = sharedModels();
    if (root.empty() || !fs::is_directory(root + "/real"))
        GTEST_SKIP() << "no shared real models";
    for (const auto& entry : fs::directory_iterator(root + "/real")) {
        if (entry.path().extension() != ".obj")
            continue;
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ModelPtr m(pekLoadOBJ(path.c_str(), nullptr, 0));
        if (!m)
            continue;  // a library that is not there: LoadWithInvariants checks the exit
        pekUnitize(m.get());
        // Vertices are numbered from 1, so the loop includes numvertices and skips slot 0.
        for (GLuint i = 1; i <= m->numvertices; ++i)
            for (int k = 0; k < 3; ++k) {
                float c = m->vertices[3 * i + k];
                ASSERT_NEAR(c, 0.0f, 1.0f + 1e-6f) << "vertex " << i;  // inside the cube, up to rounding
            }
        pekFacetNormals(m.get());
        // degenerate triangles give NaN facet normals; every other facet normal is a unit vector
        GLuint degenerate = 0;
        for (GLuint t = 1; t <= m->numfacetnorms; ++t) {
            const float* n = m->facetnorms + 3 * t;
            if (std::isnan(n[0]) || std::isnan(n[1]) || std::isnan(n[2])) {
                ++degenerate;
                continue;
            }
            // The squared length is compared with 1, which needs no square root.
            ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-4f) << "facet " << t;
        }
        // What the child computes is lost with it, so the call is repeated here for the checks
        // that follow.
        ChildResult quiet = runChild([&] { pekVertexNormals(m.get(), 90.0f); });  // unused vertices print
        EXPECT_EQ(quiet.status, 0);
        pekVertexNormals(m.get(), 90.0f);
        // A NaN facet normal can spread into the vertex normals built from it, so they are checked
        // only when there is none.
        if (degenerate == 0) {
            for (GLuint i = 1; i <= m->numnormals; ++i)
                for (int k = 0; k < 3; ++k)
                    ASSERT_FALSE(std::isnan(m->normals[3 * i + k])) << "normal " << i;
        }
        pekReverseWinding(m.get());
        pekLinearTexture(m.get());
        // A distance of 0.5 around 0.5 is the range 0 to 1, with a little room for rounding.
        for (GLuint i = 1; i <= m->numtexcoords; ++i)
            for (int k = 0; k < 2; ++k)
                ASSERT_NEAR(m->texcoords[2 * i + k], 0.5f, 0.5f + 1e-6f) << "texture coordinate " << i;
        pekSpheremapTexture(m.get());
        EXPECT_EQ(m->numtexcoords, m->numnormals);
    }
}
