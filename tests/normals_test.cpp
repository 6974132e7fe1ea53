// SPDX-License-Identifier: MIT
// Crease-angle vertex normals: numbering, angles, unused vertices, repeated and bad indices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture.h"

using namespace pektest;

namespace {

// Two counter-clockwise halves of a unit square in the z = 0 plane that share the diagonal from
// vertex 1 to vertex 3. Both facet normals are therefore (0,0,1), and vertices 1 and 3 belong to
// two triangles each, which is where sharing or splitting shows.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
// two faces meeting at a right angle along the edge from vertex 1 to vertex 3
const std::string corner = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n";

// The order is fixed: pekVertexNormals() builds on the facet normals and asserts that they exist,
// so pekFacetNormals() has to run first.
ModelPtr withVertexNormals(const std::string& obj, float angle)
{
    ModelPtr m = loadText(obj);
    pekFacetNormals(m.get());
    pekVertexNormals(m.get(), angle);
    return m;
}

}  // namespace

TEST(VertexNormals, CreaseAngleAndNumbering)
{
    // Normals are numbered vertex by vertex, and at a shared vertex the later triangle comes
    // first. Square at 0: vertex 1 gives 1 to the second triangle and 2 to the first, vertex 2
    // gives 3, vertex 3 gives 4 and 5, vertex 4 gives 6, hence {2,3,5} and {1,4,6}.
    const struct {
        const char* name;
        const std::string& obj;
        float angle;
        GLuint count;
        std::vector<std::vector<GLuint>> indices;
    } cases[] = {
        {"flat square at 90 shares one normal per vertex", square, 90, 4, {{1, 2, 3}, {1, 3, 4}}},
        {"flat square at 0 averages nothing", square, 0, 6, {{2, 3, 5}, {1, 4, 6}}},
        {"flat square at 180", square, 180, 4, {{1, 2, 3}, {1, 3, 4}}},
        {"a perpendicular face is not within 90", corner, 90, 6, {{2, 3, 5}, {1, 4, 6}}},
        {"but is within 91", corner, 91, 4, {{1, 2, 3}, {1, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = withVertexNormals(c.obj, c.angle);
        EXPECT_EQ(m->numnormals, c.count);
        EXPECT_EQ(corners(m.get(), &PEKtriangle::nindices), c.indices);
        // Slot 0 of the array stays zero because indices count from 1.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m->normals[k], 0.0f);
    }
    ModelPtr flat = withVertexNormals(square, 90);
    for (GLuint i = 1; i <= 4; ++i) {
        EXPECT_EQ(flat->normals[3 * i], 0.0f);
        EXPECT_EQ(flat->normals[3 * i + 2], 1.0f);
    }
    // The facet normals of the corner are (0,0,1) and (1,0,0). At 180 both are averaged, so the
    // entries 3 and 5 are x and z of normal 1.
    ModelPtr bent = withVertexNormals(corner, 180);
    EXPECT_FLOAT_EQ(bent->normals[3], std::sqrt(0.5f));  // vertex 1: (1,0,1) normalised
    EXPECT_FLOAT_EQ(bent->normals[5], std::sqrt(0.5f));
}

TEST(VertexNormals, VertexWithoutTriangle)
{
    // A child process lets the test compare what is written to stderr. Vertex 1 is in no triangle,
    // and at angle 0 the rest must number like the plain square.
    ChildResult r = runChild([] {
        ModelPtr m =
            withVertexNormals("v 5 5 5\n" + std::string("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 2 3 4\nf 2 4 5\n"), 0);
        std::printf("%u %u %u %u\n", m->numnormals, m->triangles[0].nindices[0], m->triangles[1].nindices[0],
                    m->triangles[1].nindices[2]);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pekVertexNormals(): vertex w/o a triangle\n");
    EXPECT_EQ(r.err.size(), 42u);
    EXPECT_EQ(r.out, "6 2 1 6\n");  // numbered as if the unused vertex were absent

    // Without triangles the file's own normal is dropped too: the count is 0, yet an array is
    // still there.
    ChildResult empty = runChild([] {
        ModelPtr m = withVertexNormals("v 0 0 0\nv 1 1 1\nvn 0 0 1\n", 90);
        std::printf("%u %d\n", m->numnormals, m->normals != nullptr);
    });
    EXPECT_EQ(empty.out, "0 1\n");
    EXPECT_EQ(empty.err, "pekVertexNormals(): vertex w/o a triangle\npekVertexNormals(): vertex w/o a triangle\n");
}

TEST(VertexNormals, ReplacesFileNormals)
{
    ModelPtr m =
        withVertexNormals("vn 1 0 0\nvn 1 0 0\nvn 1 0 0\nvn 1 0 0\nvn 1 0 0\nvn 1 0 0\nvn 1 0 0\n" + square, 90);
    EXPECT_EQ(m->numnormals, 4u);
    EXPECT_EQ(m->normals[5], 1.0f);
}

TEST(VertexNormals, EveryCornerOfARepeatedVertexGetsAnIndex)
{
    // A repeated vertex puts one triangle at the same vertex more than once, and an index of 0
    // would mean that a corner was passed over.
    for (float angle : {0.0f, 90.0f}) {
        ModelPtr m = withVertexNormals("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 1 2\nf 1 2 3\nf 3 3 3\n", angle);
        for (GLuint t = 0; t < m->numtriangles; ++t)
            for (int k = 0; k < 3; ++k) {
                GLuint n = m->triangles[t].nindices[k];
                EXPECT_GE(n, 1u) << t << " " << k;
                EXPECT_LE(n, m->numnormals) << t << " " << k;
            }
    }
}

TEST(VertexNormals, IndicesOutsideTheArraysAreHarmless)
{
    ModelPtr m = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 0 2 99\n");
    pekFacetNormals(m.get());
    m->triangles[0].findex = 1000;  // read as the zero slot
    pekVertexNormals(m.get(), 90);
    // Vertices 0 and 99 have no entry, so those corners get 0, while the corner at vertex 2 is
    // still numbered.
    EXPECT_EQ(m->triangles[1].nindices[0], 0u);
    EXPECT_EQ(m->triangles[1].nindices[2], 0u);
    EXPECT_GE(m->triangles[1].nindices[1], 1u);
    EXPECT_GE(m->triangles[0].nindices[0], 1u);
}

TEST(VertexNormals, PreconditionsAbort)
{
    ModelPtr m = loadText("v 0 0 0\n");
    EXPECT_DEATH(pekVertexNormals(nullptr, 90), "Assertion `model' failed");
    EXPECT_DEATH(pekVertexNormals(m.get(), 90), "Assertion `model->facetnorms' failed");
}
