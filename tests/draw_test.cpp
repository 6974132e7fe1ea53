// SPDX-License-Identifier: MIT
// pekDraw against the recording GL layer: exact call sequences, warnings, bad indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "glrecorder.h"

using namespace pektest;

namespace {

using Calls = std::vector<std::string>;

// Ns is scaled by 128/1000 on its way to GL's shininess: 500 becomes 64 for red, and 2000 becomes
// 256 for shiny, which is above the 128 GL accepts.
const std::string library = "newmtl red\nKd 1 0 0\nKa 0.5 0 0\nKs 0.25 0.25 0.25\nNs 500\n"
                            "newmtl shiny\nNs 2000\n";
// All three corners share normal 1 and texture coordinate 1, so the same pair of calls precedes
// each vertex. The group "empty" takes the material shiny but has no face, which makes it draw an
// empty glBegin/glEnd pair.
const std::string full = "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0.5 1\n"
                         "usemtl red\nf 1/1/1 2/1/1 3/1/1\ng empty\nusemtl shiny\n";

// Draws in a child so that the warnings on standard output are captured with the calls.
struct Drawn {
    // One entry per GL call, in the order made, as the recorder words it.
    Calls calls;
    // What pekDraw printed on standard output, all calls of it joined.
    std::string out;
};

// The child draws from its own copy of the model, so nothing that happens there reaches the
// caller's. The recorded calls live in the child's memory too and have to come back through a
// file. All the repeats run in the same child, one after the other.
Drawn draw(PEKmodel* m, GLuint mode, int times = 1)
{
    Drawn d;
    TempDir dir;
    // Named before the fork, so that both processes know the path.
    std::string callsFile = dir.path("calls");
    ChildResult r = runChild([&] {
        // The fork copies whatever the parent had recorded before; only the calls made below may
        // count.
        glCalls().clear();
        for (int i = 0; i < times; ++i)
            pekDraw(m, mode);
        // A file apart from standard output, which is then left to the warnings alone.
        std::FILE* f = std::fopen(callsFile.c_str(), "w");
        for (const auto& c : glCalls())
            std::fprintf(f, "%s\n", c.c_str());
        // runChild leaves by _exit, which flushes no stream, and itself flushes only the two
        // standard ones. Without this close the calls could be lost.
        std::fclose(f);
    });
    // A failed child does not stop the function: if it left no file, calls stays empty and the
    // comparison in the test fails as well.
    EXPECT_EQ(r.status, 0) << r.err;
    d.out = r.out;
    std::FILE* f = std::fopen(callsFile.c_str(), "r");
    // A call must fit in 510 characters, beside the newline and the terminator, to come back as
    // one entry.
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
        std::string s(line);
        // Drops the newline that the child wrote after each call; the string therefore holds at
        // least that one character.
        s.pop_back();
        d.calls.push_back(s);
    }
    if (f)
        std::fclose(f);
    return d;
}

// What a smooth, textured corner of the model in full sends before its vertex: first the normal,
// then the texture coordinate.
const Calls corner = {"glNormal3fv(0 0 1)", "glTexCoord2fv(0.5 1)"};

// The four calls that apply one material, in the order expected. The arguments are the numbers as
// the recorder prints them, with the alpha of 1 included in the three colours.
Calls materialCalls(const char* a, const char* d, const char* s, const char* shininess)
{
    return {std::string("glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ") + a + ")",
            std::string("glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ") + d + ")",
            std::string("glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ") + s + ")",
            std::string("glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, ") + shininess + ")"};
}

// Joins sequences from left to right. The left side is taken by value, so named pieces such as
// corner can be used again in the same expression.
Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The warnings are compared to the byte, newline included, and joined in the order in which they
// are printed.
const std::string warn1 = "pekDraw() warning: flat render mode requested with no facet normals defined.\n";
const std::string warn2 = "pekDraw() warning: smooth render mode requested with no normals defined.\n";
const std::string warn3 = "pekDraw() warning: texture render mode requested with no texture coordinates defined.\n";
// Expected only if both kinds of normals exist. A mode whose normals are missing is dropped first,
// with its own warning, and then no conflict is left.
const std::string warn4 =
    "pekDraw() warning: flat render mode requested and smooth render mode requested (using smooth).\n";
const std::string warn5 = "pekDraw() warning: color render mode requested with no materials defined.\n";
const std::string warn6 = "pekDraw() warning: material render mode requested with no materials defined.\n";
// Likewise expected only where the model has materials; without them the two warnings above come
// instead.
const std::string warn7 = "pekDraw() warning: color and material render mode requested using only material mode.\n";

}  // namespace

TEST(Draw, SmoothTexturedMaterialsInGroupOrder)
{
    ModelPtr m = loadText(full, library);
    ASSERT_TRUE(m);
    Drawn d = draw(m.get(), PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL);
    EXPECT_EQ(d.out, "");
    // groups from the head: " empty" (material shiny, shininess clamped to 128), then "default"
    Calls expected =
        Calls{"glDisable(GL_COLOR_MATERIAL)"} + materialCalls("0.2 0.2 0.2 1", "0.8 0.8 0.8 1", "0 0 0 1", "128") +
        Calls{"glBegin(GL_TRIANGLES)", "glEnd()"} + materialCalls("0.5 0 0 1", "1 0 0 1", "0.25 0.25 0.25 1", "64") +
        Calls{"glBegin(GL_TRIANGLES)"} + corner + Calls{"glVertex3fv(0 0 0)"} + corner + Calls{"glVertex3fv(1 0 0)"} +
        corner + Calls{"glVertex3fv(0 1 0)", "glEnd()"};
    EXPECT_EQ(d.calls, expected);
    // Ns 2000 * 128 / 1000 = 256, while the call above carries 128.
    EXPECT_EQ(m->materials[2].shininess, 256.0f);  // the stored value stays
}

TEST(Draw, EachTriangleInItsOwnMaterial)
{
    // one group whose faces change material: a change ends the batch, applies the material
    // and begins the next; the group's own material (the last use) comes first, as for any group
    ModelPtr m = loadText("mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\nusemtl shiny\n"
                          "f 1 2 3\nf 1 2 3\nusemtl red\nf 1 2 3\n",
                          library);
    ASSERT_TRUE(m);
    // The pieces from which the sequences below are put together; rebegin is just the glEnd that
    // closes a batch before a change of material.
    const Calls red = materialCalls("0.5 0 0 1", "1 0 0 1", "0.25 0.25 0.25 1", "64"),
                shiny = materialCalls("0.2 0.2 0.2 1", "0.8 0.8 0.8 1", "0 0 0 1", "128"),
                triangle = {"glVertex3fv(0 0 0)", "glVertex3fv(1 0 0)", "glVertex3fv(0 1 0)"}, rebegin = {"glEnd()"},
                begin = {"glBegin(GL_TRIANGLES)"};
    Drawn d = draw(m.get(), PEK_MATERIAL);
    EXPECT_EQ(d.out, "");
    // The two shiny triangles follow each other and share one batch, so four triangles make three
    // batches.
    EXPECT_EQ(d.calls, Calls{"glDisable(GL_COLOR_MATERIAL)"} + red + begin + triangle + rebegin + shiny + begin +
                           triangle + triangle + rebegin + red + begin + triangle + Calls{"glEnd()"});
    // colour mode follows the group's material alone
    Drawn colour = draw(m.get(), PEK_COLOR);
    const Calls colourCalls = {"glEnable(GL_COLOR_MATERIAL)", "glColor3fv(1 0 0)"};
    // The colour is sent once before glBegin, and all four triangles stay in one batch although
    // their materials differ.
    EXPECT_EQ(colour.calls, colourCalls + begin + triangle + triangle + triangle + triangle + Calls{"glEnd()"});
    // a material index outside the table is "default"'s
    m->triangles[1].material = 99;
    // Triangle 1 was the first of the two shiny ones. With its index at 99 in a table of three,
    // the shiny batch splits and the sequence has four batches.
    Drawn outside = draw(m.get(), PEK_MATERIAL);
    const Calls fallback = materialCalls("0.2 0.2 0.2 1", "0.8 0.8 0.8 1", "0 0 0 1", "65");
    EXPECT_EQ(outside.calls, Calls{"glDisable(GL_COLOR_MATERIAL)"} + red + begin + triangle + rebegin + fallback +
                                 begin + triangle + rebegin + shiny + begin + triangle + rebegin + red + begin +
                                 triangle + Calls{"glEnd()"});
}

TEST(Draw, LinesPointsAndVertexColours)
{
    // Vertex 2 has no colour of its own and counts as white beside the red and the blue one. The
    // face names no texture coordinates, so its corners send 0 0, while the line's send 0.5 1. The
    // line through three vertices becomes two segments, 1-2 and 2-3, so vertex 2 is sent twice.
    ModelPtr coloured = loadText("v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0 0 0 1\nvt 0.5 1\nf 1 2 3\nl 1/1 2/1 3/1\np 3 9\n");
    ModelPtr plain = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The table below takes raw pointers from both models and pekDraw aborts on null, so a failed
    // load has to end the test here.
    ASSERT_TRUE(coloured && plain);
    const Calls triangle = {"glVertex3fv(0 0 0)", "glVertex3fv(1 0 0)", "glVertex3fv(0 1 0)"};
    const Calls colouredTriangle = {"glColor3fv(1 0 0)",  "glVertex3fv(0 0 0)", "glColor3fv(1 1 1)",
                                    "glVertex3fv(1 0 0)", "glColor3fv(0 0 1)",  "glVertex3fv(0 1 0)"};
    const Calls begin = {"glBegin(GL_TRIANGLES)"}, end = {"glEnd()"};
    // The models are borrowed from the two ModelPtrs above, which outlive the table.
    const struct {
        const char* name;
        PEKmodel* model;
        GLuint mode;
        Calls calls;
    } cases[] = {
        {"triangles alone by default", coloured.get(), PEK_NONE, begin + triangle + end},
        {"lines", coloured.get(), PEK_LINES,
         begin + triangle + end +
             Calls{"glBegin(GL_LINES)", "glVertex3fv(0 0 0)", "glVertex3fv(1 0 0)", "glVertex3fv(1 0 0)",
                   "glVertex3fv(0 1 0)", "glEnd()"}},
        // the point of vertex 9, outside the array, is the zero slot
        {"points", coloured.get(), PEK_POINTS,
         begin + triangle + end + Calls{"glBegin(GL_POINTS)", "glVertex3fv(0 1 0)", "glVertex3fv(0 0 0)", "glEnd()"}},
        {"vertex colours on every corner", coloured.get(), PEK_VERTEX_COLOR | PEK_LINES | PEK_POINTS | PEK_TEXTURE,
         Calls{"glBegin(GL_TRIANGLES)",
               "glTexCoord2fv(0 0)",
               "glColor3fv(1 0 0)",
               "glVertex3fv(0 0 0)",
               "glTexCoord2fv(0 0)",
               "glColor3fv(1 1 1)",
               "glVertex3fv(1 0 0)",
               "glTexCoord2fv(0 0)",
               "glColor3fv(0 0 1)",
               "glVertex3fv(0 1 0)",
               "glEnd()",
               "glBegin(GL_LINES)",
               "glTexCoord2fv(0.5 1)",
               "glColor3fv(1 0 0)",
               "glVertex3fv(0 0 0)",
               "glTexCoord2fv(0.5 1)",
               "glColor3fv(1 1 1)",
               "glVertex3fv(1 0 0)",
               "glTexCoord2fv(0.5 1)",
               "glColor3fv(1 1 1)",
               "glVertex3fv(1 0 0)",
               "glTexCoord2fv(0.5 1)",
               "glColor3fv(0 0 1)",
               "glVertex3fv(0 1 0)",
               "glEnd()",
               "glBegin(GL_POINTS)",
               "glColor3fv(0 0 1)",
               "glVertex3fv(0 1 0)",
               "glColor3fv(0 0 0)",
               "glVertex3fv(0 0 0)",
               "glEnd()"}},
        {"colours alone", coloured.get(), PEK_VERTEX_COLOR, begin + colouredTriangle + end},
        {"nothing of them where the model has none", plain.get(), PEK_VERTEX_COLOR | PEK_LINES | PEK_POINTS,
         begin + triangle + end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = draw(c.model, c.mode);
        // Lines, points and vertex colours that a model lacks are left out without a warning,
        // unlike missing normals, texture coordinates or materials.
        EXPECT_EQ(d.out, "");
        EXPECT_EQ(d.calls, c.calls);
    }
}

TEST(Draw, ModeCorrections)
{
    ModelPtr plain = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ModelPtr full1 = loadText(full, library);
    // Has vertex normals from the file and facet normals from the call below, so that flat and
    // smooth really compete.
    ModelPtr facets = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    pekFacetNormals(facets.get());
    // Has facet normals only: smooth is refused and flat remains, with one normal for the whole
    // triangle.
    ModelPtr facetsOnly = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    pekFacetNormals(facetsOnly.get());
    const Calls triangle = {"glVertex3fv(0 0 0)", "glVertex3fv(1 0 0)", "glVertex3fv(0 1 0)"};
    const Calls smoothTriangle = {"glNormal3fv(0 0 1)", "glVertex3fv(0 0 0)", "glNormal3fv(0 0 1)",
                                  "glVertex3fv(1 0 0)", "glNormal3fv(0 0 1)", "glVertex3fv(0 1 0)"};
    // Each case pairs the warnings with the calls, since a refused mode must both be reported and
    // leave no trace in the drawing. The warnings come in a fixed order: normals, texture
    // coordinates, then materials.
    const struct {
        const char* name;
        PEKmodel* model;
        GLuint mode;
        std::string out;
        Calls calls;
    } cases[] = {
        {"positions only", plain.get(), PEK_NONE, "", Calls{"glBegin(GL_TRIANGLES)"} + triangle + Calls{"glEnd()"}},
        {"22 without normals or texture coordinates, nor materials", plain.get(), 22, warn2 + warn3 + warn6,
         Calls{"glBegin(GL_TRIANGLES)"} + triangle + Calls{"glEnd()"}},
        {"flat and smooth with both kinds", facets.get(), PEK_FLAT | PEK_SMOOTH, warn4,
         Calls{"glBegin(GL_TRIANGLES)"} + smoothTriangle + Calls{"glEnd()"}},
        {"flat and smooth without vertex normals", facetsOnly.get(), PEK_FLAT | PEK_SMOOTH, warn2,
         Calls{"glBegin(GL_TRIANGLES)", "glNormal3fv(0 0 1)"} + triangle + Calls{"glEnd()"}},
        {"flat without facet normals", plain.get(), PEK_FLAT, warn1,
         Calls{"glBegin(GL_TRIANGLES)"} + triangle + Calls{"glEnd()"}},
        {"color and material without materials leave colour material alone", plain.get(), PEK_COLOR | PEK_MATERIAL,
         warn5 + warn6, Calls{"glBegin(GL_TRIANGLES)"} + triangle + Calls{"glEnd()"}},
        {"color and material with materials", full1.get(), PEK_COLOR | PEK_MATERIAL, warn7,
         Calls{"glDisable(GL_COLOR_MATERIAL)"} + materialCalls("0.2 0.2 0.2 1", "0.8 0.8 0.8 1", "0 0 0 1", "128") +
             Calls{"glBegin(GL_TRIANGLES)", "glEnd()"} +
             materialCalls("0.5 0 0 1", "1 0 0 1", "0.25 0.25 0.25 1", "64") + Calls{"glBegin(GL_TRIANGLES)"} +
             triangle + Calls{"glEnd()"}},
        {"color alone", full1.get(), PEK_COLOR, "",
         Calls{"glEnable(GL_COLOR_MATERIAL)", "glColor3fv(0.8 0.8 0.8)", "glBegin(GL_TRIANGLES)", "glEnd()",
               "glColor3fv(1 0 0)", "glBegin(GL_TRIANGLES)"} +
             triangle + Calls{"glEnd()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = draw(c.model, c.mode);
        EXPECT_EQ(d.out, c.out);
        EXPECT_EQ(d.calls, c.calls);
    }
}

TEST(Draw, WarningsRepeatAtEveryCall)
{
    // Normals and materials are there and only texture coordinates are missing, so each call has
    // exactly one warning to give.
    ModelPtr m = loadText("mtllib model.mtl\nv 0 0 0\nvn 0 0 1\nf 1//1 1//1 1//1\n", library);
    Drawn d = draw(m.get(), 22, 3);
    // The three calls share one process, so a warning given only once per process would show up
    // here as a single line.
    EXPECT_EQ(d.out, warn3 + warn3 + warn3);
}

TEST(Draw, IndicesOutsideTheArraysSendTheZeroSlot)
{
    // The second face shows the three kinds of corner: all indices good, a normal 7 outside the
    // array, and zeros throughout.
    ModelPtr m = loadText("v 1 1 1\nvn 0 0 1\nvt 1 1\nf 1/1/1 5/1/1 1/9/1\nf 1/1/1 1/1/7 0/0/0\n");
    ASSERT_TRUE(m);
    pekFacetNormals(m.get());
    // Set after pekFacetNormals, which would otherwise write a good index over it.
    m->triangles[1].findex = 99;
    m->groups->triangles[0] = 1000;  // skipped
    Drawn smooth = draw(m.get(), PEK_SMOOTH | PEK_TEXTURE);
    // The group's entry 1000 sends nothing, not even zero vertices, so only the three corners of
    // the second face appear.
    EXPECT_EQ(smooth.calls,
              (Calls{"glBegin(GL_TRIANGLES)", "glNormal3fv(0 0 1)", "glTexCoord2fv(1 1)", "glVertex3fv(1 1 1)",
                     "glNormal3fv(0 0 0)", "glTexCoord2fv(1 1)", "glVertex3fv(1 1 1)", "glNormal3fv(0 0 0)",
                     "glTexCoord2fv(0 0)", "glVertex3fv(0 0 0)", "glEnd()"}));
    Drawn flat = draw(m.get(), PEK_FLAT);
    // calls[1] follows glBegin: the facet normal of the remaining triangle, whose index 99 falls
    // back to slot 0.
    EXPECT_EQ(flat.calls[1], "glNormal3fv(0 0 0)");
}

TEST(Draw, PreconditionsAbort)
{
    // Even an empty text gives a model with a vertex array, so the first check can fail only
    // because of the null model.
    ModelPtr m = loadText("");
    EXPECT_DEATH(pekDraw(nullptr, 0), "Assertion `model' failed");
    std::free(m->vertices);
    // The assertion tests the pointer, and a freed one would still be non-null.
    m->vertices = nullptr;
    EXPECT_DEATH(pekDraw(m.get(), 0), "Assertion `model->vertices' failed");
}
