// SPDX-License-Identifier: MIT
// OBJ reader: statements, reference forms, fans, relative indices, groups, materials, failures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/input.h"
#include "pek/internal.h"
#include "pek/lexer.h"
#include "pek/objreader.h"
#include "readalike.h"

using namespace pektest;

namespace {

// The list begins with the group created last, so the names come back newest first and "default"
// last: `g a` followed by `g b` gives " b", " a", "default". The expected orders in the tests
// below are written the same way.
std::vector<std::string> groupNames(const PEKmodel* m)
{
    std::vector<std::string> names;
    for (const PEKgroup* g = m->groups; g; g = g->next)
        names.push_back(g->name);
    return names;
}

// Five vertices, four texture coordinates and three normals: the counts differ so that a relative
// index resolved against the wrong array gives a visibly wrong number. After this text -1 means
// vertex 5, texture coordinate 4 or normal 3. It holds no faces, so the first triangle of any text
// appended to it is triangle 0.
const std::string fiveVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                 "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";

// Leaves freed blocks of the given sizes full of ones, where the next allocations of those sizes
// are likely to come from: the reader's arrays come uncleared, and must not show it.
void scribbleFreedMemory(std::initializer_list<size_t> sizes)
{
    // The blocks are all held until the last one is filled. Freeing each at once would let malloc
    // hand out the same block again, and just one block per size would end up scribbled.
    std::vector<void*> blocks;
    // Four bytes of 0xFF read as a float are a NaN, which compares unequal to everything, itself
    // included. A slot the reader forgot to set therefore fails its EXPECT_EQ instead of passing
    // by luck on a zeroed page.
    for (int round = 0; round < 8; ++round)
        for (size_t size : sizes)
            blocks.push_back(std::memset(std::malloc(size), 0xFF, size));
    for (void* block : blocks)
        std::free(block);
}

// One face text and what it must become. The text is appended to fiveVertices; v, t and n hold one
// triple per resulting triangle, and 0 stands for an index that was not given.
struct FaceCase {
    const char* name;
    std::string faces;
    Corners v, t, n;
};

}  // namespace

TEST(ObjReader, FacesByFormFanAndRelativeIndex)
{
    // A negative index i becomes count + 1 + i in unsigned arithmetic: -3 with five vertices is 6
    // - 3 = 3, and -9 wraps to 4294967293. Integers are first clamped to the int32 range, so
    // -99999999999 counts as INT32_MIN. The first reference sets the form of the whole face: in
    // "1/1/1 2//2 3/3/3" the empty texture index stops the reading at the second reference, which
    // keeps texture 1 and normal 1, and the third corner then repeats it.
    const FaceCase cases[] = {
        {"vertex only", "f 1 2 3\n", {{1, 2, 3}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"quad becomes a fan", "f 1 2 3 4\n", {{1, 2, 3}, {1, 3, 4}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
        {"pentagon shares its first corner",
         "f 1 2 3 4 5\n",
         {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"vertex/texture/normal along the fan",
         "f 1/1/1 2/2/2 3/3/3 4/4/3\n",
         {{1, 2, 3}, {1, 3, 4}},
         {{1, 2, 3}, {1, 3, 4}},
         {{1, 2, 3}, {1, 3, 3}}},
        {"vertex//normal leaves texture unset", "f 1//1 2//2 3//3\n", {{1, 2, 3}}, {{0, 0, 0}}, {{1, 2, 3}}},
        {"vertex/texture leaves normal unset", "f 1/4 2/3 3/2\n", {{1, 2, 3}}, {{4, 3, 2}}, {{0, 0, 0}}},
        {"relative indices", "f -3/-1/-1 -2/-2/-2 -1/-3/-3\n", {{3, 4, 5}}, {{4, 3, 2}}, {{3, 2, 1}}},
        {"two references repeat the second", "f 1 2\n", {{1, 2, 2}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"line ends do not end a face",
         "f 1 2\n3 4\n",
         {{1, 2, 3}, {1, 3, 4}},
         {{0, 0, 0}, {0, 0, 0}},
         {{0, 0, 0}, {0, 0, 0}}},
        {"an unreadable integer keeps the previous value",
         "f 1/1/1 2//2 3/3/3\n",
         {{1, 2, 2}},
         {{1, 1, 1}},
         {{1, 1, 1}}},
        {"a first word without integers", "f x 1 2\n", {{0, 1, 2}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"face at the end of the file", "f", {{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"a trailing comment ends the face", "f 1 2 3 # four\n", {{1, 2, 3}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"zero is stored as read", "f 0 1 2\n", {{0, 1, 2}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"indices beyond the counts are stored as read", "f 7 8 9\n", {{7, 8, 9}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"plus signs", "f +1 +2 +3\n", {{1, 2, 3}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"saturation at the int32 range", "f 99999999999 1 2\n", {{2147483647u, 1, 2}}, {{0, 0, 0}}, {{0, 0, 0}}},
        {"reaching before the first element wraps",
         "f -9 -99999999999 1\n",
         {{6u - 9u, 6u + static_cast<GLuint>(INT32_MIN), 1}},
         {{0, 0, 0}},
         {{0, 0, 0}}},
        {"a sign without digits ends the face", "f 1 2 3 -x\n", {{1, 2, 3}}, {{0, 0, 0}}, {{0, 0, 0}}},
    };
    // Each case loads a model of its own, so the relative indices count from the same five, four
    // and three elements every time. A fan of n references gives n - 2 triangles, which is why the
    // pentagon lists three.
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(fiveVertices + c.faces);
        ASSERT_TRUE(m);
        // The cases with indices 7, 8, 9 and with wrapped ones pass through this check too, so the
        // invariants must not demand that an index lies within the counts. Code that uses the
        // indices of a loaded model has to check them itself.
        EXPECT_EQ(invariantViolation(m.get()), "");
        EXPECT_EQ(corners(m.get(), &PEKtriangle::vindices), c.v);
        EXPECT_EQ(corners(m.get(), &PEKtriangle::tindices), c.t);
        EXPECT_EQ(corners(m.get(), &PEKtriangle::nindices), c.n);
    }
}

TEST(ObjReader, RelativeIndicesCountOnlyEarlierElements)
{
    // The same face text resolves against the number of vertices read so far, not the final one.
    // Here three precede it, so -3 is 3 + 1 - 3 = 1; below, five precede it and -3 is 5 + 1 - 3 =
    // 3. The first pass knows the totals, but they must not be used for this.
    ModelPtr early = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 1 1 0\nv 2 2 2\n");
    ModelPtr late = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 2\nf -3 -2 -1\n");
    ASSERT_TRUE(early && late);
    EXPECT_EQ(corners(early.get(), &PEKtriangle::vindices), (Corners{{1, 2, 3}}));
    EXPECT_EQ(corners(late.get(), &PEKtriangle::vindices), (Corners{{3, 4, 5}}));
    // -5 with three vertices read: 4 - 5 wraps to the largest GLuint
    ModelPtr wrap = loadText("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 1 2\n");
    ASSERT_TRUE(wrap);
    EXPECT_EQ(wrap->triangles[0].vindices[0], 4294967295u);
}

TEST(ObjReader, Numbers)
{
    // Each line is one vertex statement, sometimes with a line after it that must not be taken for
    // part of it. Coordinates that were not read are 0. "2e 3 4" gives 2, 0, 0 because the number
    // ends before the "e", which then cannot be read as the next one. 16777217 is 2^24 + 1,
    // halfway between two floats, and rounds to the even 16777216.
    struct Case {
        const char* name;
        std::string line;
        std::vector<float> xyz;
    } cases[] = {
        {"three numbers", "v 1 -2.5 3e2", {1, -2.5f, 300}},
        {"extra values are skipped", "v 1 2 3 4 5", {1, 2, 3}},
        {"reading stops at the first unreadable", "v 1 x 3", {1, 0, 0}},
        {"missing numbers stay zero", "v 7", {7, 0, 0}},
        {"a number is not looked for on the next line", "v 1\n2 3", {1, 0, 0}},
        {"leading plus and bare fractions", "v +1.5 .25 -.5", {1.5f, 0.25f, -0.5f}},
        {"an exponent without digits is not part of it", "v 2e 3 4", {2, 0, 0}},
        {"no hex, no words", "v 0x10 inf nan", {0, 0, 0}},
        {"beyond float range", "v 1e39 -1e39 1e-50", {INFINITY, -INFINITY, 0}},
        {"correct rounding", "v 0.1 16777217 3.4028235e38", {0.1f, 16777216.0f, 3.4028235e38f}},
        {"carriage returns are white space", "v 1\r 2\r 3\r", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nine floats is the size of the vertex array this load needs: two vertices and the unused
        // slot 0, three floats each.
        scribbleFreedMemory({sizeof(GLfloat) * 9});
        // The extra vertex shows that reading goes on at the right line afterwards. In "v 1\n2 3"
        // the second line belongs to no statement and must be skipped, so the count stays at two
        // and the nines land in slot 2, at float 6.
        ModelPtr m = loadText(c.line + "\nv 9 9 9\n");
        ASSERT_TRUE(m);
        ASSERT_EQ(m->numvertices, 2u);
        // Elements are numbered from 1 as in the OBJ text, so vertex 1 starts at float 3. Slot 0
        // is still allocated and must read as zeros, since a face with index 0 is stored as it
        // stands and would point there.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m->vertices[k], 0.0f) << k;  // the unused first slot
            EXPECT_EQ(m->vertices[3 + k], c.xyz[k]) << k;
        }
        EXPECT_EQ(m->vertices[6], 9.0f);
    }
    // numbers at the very start of the read buffer, which the in-place reader must not read before
    // (the exponent sends the whole line to the general path, one number at a time)
    for (const char* line : {"v 1.5 2 3", "v 1.5e0 2 3"}) {
        // The long comment leaves plenty of bytes after the numbers, which the in-place reading
        // asks for. The inner parentheses matter to the compiler: they make a std::string before
        // `line` is added, as two plain character pointers cannot be added.
        ModelPtr first = loadText(line + ("\n# " + std::string(200, 'x') + "\n"));
        ASSERT_TRUE(first);
        EXPECT_EQ(std::vector<float>(first->vertices + 3, first->vertices + 6), (std::vector<float>{1.5f, 2, 3}));
    }

    scribbleFreedMemory({sizeof(GLfloat) * 4, sizeof(GLfloat) * 6});
    // A third texture value and a fourth normal value are skipped, and values left out become 0:
    // "vt 0.5" is stored as 0.5, 0 and "vn 2" as 2, 0, 0. The two kinds alternate here, so each
    // statement must go to its own array at its own position.
    ModelPtr t = loadText("vt 0.25 0.75 0.5\nvn 0 0 -1 7\nvt 0.5\nvn 2\n");
    ASSERT_TRUE(t);
    // Texture coordinates take two floats per element and normals three. The ranges compared begin
    // at the unused slot, so its zeros are checked along with the values.
    EXPECT_EQ(std::vector<float>(t->texcoords, t->texcoords + 6), (std::vector<float>{0, 0, 0.25f, 0.75f, 0.5f, 0}));
    EXPECT_EQ(std::vector<float>(t->normals, t->normals + 9), (std::vector<float>{0, 0, 0, 0, 0, -1, 2, 0, 0}));
    EXPECT_EQ(t->texcoords[2], 0.25f);
    EXPECT_EQ(t->texcoords[3], 0.75f);
    EXPECT_EQ(t->normals[5], -1.0f);
}

TEST(ObjReader, CountsAndEmptyArrays)
{
    ModelPtr empty = loadText("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(invariantViolation(empty.get()), "");
    EXPECT_EQ(empty->numvertices, 0u);
    // The vertex array exists even without vertices, holding slot 0 alone, while the normal and
    // texture arrays stay null until there is something to store. Callers may therefore read
    // `vertices` unconditionally but must test the other two.
    EXPECT_NE(empty->vertices, nullptr);
    EXPECT_EQ(empty->normals, nullptr);
    EXPECT_EQ(empty->texcoords, nullptr);
    EXPECT_EQ(empty->materials, nullptr);
    EXPECT_EQ(empty->nummaterials, 0u);
    EXPECT_EQ(empty->mtllibname, nullptr);
    EXPECT_EQ(groupNames(empty.get()), std::vector<std::string>{"default"});

    // The "o", "s" and "l" lines must not disturb the element counts. The words starting with "vn"
    // and "vt" add one element each to those of fiveVertices: 3 + 1 normals and 4 + 1 texture
    // coordinates.
    ModelPtr m = loadText(fiveVertices + "o thing\ns 1\nl 1 2\nvnx 1 2 3\nvtq 1 2\nf 1 2 3\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->numvertices, 5u);
    EXPECT_EQ(m->numtexcoords, 5u);  // vtq is a texture coordinate
    EXPECT_EQ(m->numnormals, 4u);    // vnx is a normal
    EXPECT_EQ(m->numtriangles, 1u);
    // The model is loaded from a directory whose name changes from run to run, so just the last
    // nine characters, the file's own name, are compared.
    EXPECT_STREQ(m->pathname + std::strlen(m->pathname) - 9, "model.obj");
}

TEST(ObjReader, RunsOfOneKeywordEndAtAnyOtherWord)
{
    // lines of one keyword are read as a run; each must still be taken by its own first word
    ModelPtr m = loadText("v 1 2 3\nv\t4 5 6\nvt 0.5 0.5\nvtq 1 1\nvt 0 1\nvn 0 0 1\nvnx 0 1 0\nvn\n"
                          " v 7 8 9\nv 10 11 12\n#v 0 0 0\nv");
    // Five vertices: the tab after "v", the blank before it and the missing line end of the last
    // one make no difference, while "#v" is a comment. The final "v" has no numbers and is stored
    // as zeros, as is the last "vn". Words such as "vtq" interrupt a run of "vt" lines but still
    // add to the same array in file order.
    ASSERT_TRUE(m);
    ASSERT_EQ(m->numvertices, 5u);
    ASSERT_EQ(m->numtexcoords, 3u);
    ASSERT_EQ(m->numnormals, 3u);
    EXPECT_EQ(std::vector<float>(m->vertices + 3, m->vertices + 18),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(m->texcoords + 2, m->texcoords + 8), (std::vector<float>{0.5f, 0.5f, 1, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(m->normals + 3, m->normals + 12), (std::vector<float>{0, 0, 1, 0, 1, 0, 0, 0, 0}));

    // In "f 3 4 5 -f 5 4 3" the sign has no digits after it and so ends the first face; the "f"
    // behind it begins another on the same line. The quad on the tabbed line gives two triangles,
    // which makes eight in all.
    ModelPtr f = loadText(fiveVertices + "f 1 2 3\nf\t1 2 3 4\nfo 5 4 3\nf 3 4 5 -f 5 4 3\n f 2 3 4\nf");
    ASSERT_TRUE(f);
    // "fo" is a face too; so is the "f" without references at the end
    EXPECT_EQ(corners(f.get(), &PEKtriangle::vindices),
              (Corners{{1, 2, 3}, {1, 2, 3}, {1, 3, 4}, {5, 4, 3}, {3, 4, 5}, {5, 4, 3}, {2, 3, 4}, {0, 0, 0}}));
}

TEST(ObjReader, Groups)
{
    // A group's name is the rest of the line after the keyword, leading blank included and
    // carriage return excluded. That blank keeps "g default" apart from the built-in "default".
    // Members are triangle numbers from 0: in the case that names " a" again, the quad gives
    // triangles 3 and 4, which join triangle 1 there, while " b" stays at the head because a group
    // keeps the place of its first appearance.
    struct Case {
        const char* name;
        std::string obj;
        std::vector<std::string> order;            // head first
        std::vector<std::vector<GLuint>> members;  // per group, head first
    } cases[] = {
        {"no groups", "f 1 2 3\nf 1 3 4\n", {"default"}, {{0, 1}}},
        {"names keep their leading blank", "g apple\nf 1 2 3\n", {" apple", "default"}, {{0}, {}}},
        {"reverse order of first appearance",
         "g a\nf 1 2 3\ng b\nf 1 2 3\ng c\nf 1 2 3\n",
         {" c", " b", " a", "default"},
         {{2}, {1}, {0}, {}}},
        {"a group named again continues",
         "f 1 2 3\ng a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 1 2 3 4\n",
         {" b", " a", "default"},
         {{2}, {1, 3, 4}, {0}}},
        {"blanks inside stay, one group", "g a b\nf 1 2 3\n", {" a b", "default"}, {{0}, {}}},
        {"empty remainder", "g\nf 1 2 3\n", {"", "default"}, {{0}, {}}},
        {"never selects default", "g default\nf 1 2 3\n", {" default", "default"}, {{0}, {}}},
        {"CRLF line ends", "g a\r\nf 1 2 3\r\n", {" a", "default"}, {{0}, {}}},
        {"a keyword beginning with g", "group x\nf 1 2 3\n", {" x", "default"}, {{0}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(fiveVertices + c.obj);
        ASSERT_TRUE(m);
        EXPECT_EQ(invariantViolation(m.get()), "");
        EXPECT_EQ(groupNames(m.get()), c.order);
        EXPECT_EQ(m->numgroups, c.order.size());
        // Walks the list and the expectations side by side and stops at the shorter. A difference
        // in length has been reported by the count above, so neither is read past its end.
        size_t i = 0;
        for (const PEKgroup* g = m->groups; g && i < c.members.size(); g = g->next, ++i)
            EXPECT_EQ(std::vector<GLuint>(g->triangles, g->triangles + g->numtriangles), c.members[i]) << g->name;
    }
}

TEST(ObjReader, LongNamesAndLinesAreTakenWhole)
{
    // Both lengths are chosen to be far longer than ordinary lines. The comment also ends in text
    // that looks like a vertex and a face, so cutting the line and taking its remainder for a new
    // one would change the counts below.
    std::string longName(5000, 'n');
    std::string longComment = "#" + std::string(100000, 'c') + " v 1 2 3 f 1 2 3\n";
    ModelPtr m = loadText(longComment + "g " + longName + "\n" + fiveVertices + "f 1 2 3\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->numvertices, 5u);
    EXPECT_EQ(m->numtriangles, 1u);
    EXPECT_EQ(std::string(m->groups->name), " " + longName);
}

TEST(ObjReader, Materials)
{
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n";
    // Material 0 is the default one, which makes red 1 and green 2. A use sets the material of the
    // current group, and a new group starts with the material in force: "usemtl red" then "g a"
    // leaves 1 in both. With two or more words after "usemtl" the second is the name; with none,
    // the name is what remains of the line, here the line feed itself, which is why it shows up
    // inside the quotes of the message.
    struct Case {
        const char* name;
        std::string obj;
        std::vector<GLuint> materials;  // per group, head first
        std::string out;
    } cases[] = {
        {"use before any group sets default's", "mtllib model.mtl\nusemtl green\nf 1 2 3\n", {2}, ""},
        {"a group takes the current material", "mtllib model.mtl\nusemtl red\ng a\nf 1 2 3\n", {1, 1}, ""},
        {"last statement touching a group wins",
         "mtllib model.mtl\ng a\nusemtl red\nf 1 2 3\nusemtl green\n",
         {2, 0},
         ""},
        {"an unknown name gives 0 and a line",
         "mtllib model.mtl\nusemtl blue\nf 1 2 3\n",
         {0},
         "pekFindMaterial():  can't find material \"blue\".\n"},
        {"the second word names it", "mtllib model.mtl\nusemtl x green y\nf 1 2 3\n", {2}, ""},
        {"no word: the remainder is the name",
         "mtllib model.mtl\nusemtl\nf 1 2 3\n",
         {0},
         "pekFindMaterial():  can't find material \"\n\".\n"},
        {"usemap is not a material use", "mtllib model.mtl\nusemtl red\nusemap x\nf 1 2 3\n", {1}, ""},
        {"no library: every use is unknown",
         "usemtl red\nf 1 2 3\n",
         {0},
         "pekFindMaterial():  can't find material \"red\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unknown material is reported on standard output and the load goes on, so the load
        // runs in a child process whose output can be compared as a whole. That also shows that
        // the successful cases print nothing.
        ChildResult r = runChild([&] {
            ModelPtr m = loadText(fiveVertices + c.obj, mtl);
            std::vector<GLuint> got;
            for (const PEKgroup* g = m->groups; g; g = g->next)
                got.push_back(g->material);
            // A gtest failure recorded in the child would not reach the parent. The mismatch is
            // passed on as exit status 3 instead, which the check for status 0 turns into a
            // failure.
            if (got != c.materials)
                _exit(3);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ObjReader, EachTriangleKeepsTheMaterialOfItsFace)
{
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n";
    // A triangle keeps the material in force when its face was read, whereas a group holds the one
    // last set on it, so the two can differ. In "g a, usemtl red, f, usemtl green" the triangle
    // stays at 1 and the group ends at 2. In the third case " a" takes green along and " b" is
    // then changed to red, giving 1, 2, 2 from the head.
    struct Case {
        const char* name;
        std::string obj;
        std::vector<GLuint> triangles;  // each triangle's material
        std::vector<GLuint> groups;     // each group's, head first
    } cases[] = {
        {"none before the first use", "f 1 2 3\nusemtl red\nf 1 2 3\n", {0, 1}, {1}},
        {"uses without groups between",
         "usemtl red\nf 1 2 3 4\nusemtl green\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         {1, 1, 2, 1},
         {1}},
        {"a group takes the current one along",
         "usemtl green\ng a\nf 1 2 3\ng b\nusemtl red\nf 1 2 3\n",
         {2, 1},
         {1, 2, 2}},
        {"a use after a group's faces changes the group, not its faces",
         "g a\nusemtl red\nf 1 2 3\nusemtl green\n",
         {1},
         {2, 0}},
        {"an unknown name gives 0", "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\n", {1, 0}, {0}},
        {"a group named again keeps the current material",
         "g a\nusemtl red\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 1 2 3\n",
         {1, 1, 1},
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = "mtllib model.mtl\n" + fiveVertices + c.obj;
        ChildResult r = runChild([&] {
            ModelPtr m = loadText(obj, mtl);
            std::vector<GLuint> triangles, groups;
            for (GLuint t = 0; t < m->numtriangles; ++t)
                triangles.push_back(m->triangles[t].material);
            for (const PEKgroup* g = m->groups; g; g = g->next)
                groups.push_back(g->material);
            // Three conditions share one exit status: the triangles' materials, the groups'
            // materials and the model's invariants. When this test fails, the case name in the
            // trace is the starting point for finding out which of them it was.
            if (triangles != c.triangles || groups != c.groups || !invariantViolation(m.get()).empty())
                _exit(3);
        });
        EXPECT_EQ(r.status, 0);
        // in blocks too, whose faces start with the material of the last use before them
        expectReadAlike({{"m.obj", obj}, {"model.mtl", mtl}}, "");
    }
}

TEST(ObjReader, MaterialLibraryStatements)
{
    TempDir dir;
    dir.write("sub/one.mtl", "newmtl a\nnewmtl b\n");
    dir.write("sub/two.mtl", "newmtl b\n");
    // Libraries are looked for beside the model, in "sub" here, not in the working directory. The
    // bare "mtllib" neither loads anything nor clears the name kept, and "mg" and "maplib" are no
    // library statements although they share first letters with one.
    std::string path =
        dir.write("sub/model.obj", "mtllib one.mtl\nmtllib two.mtl\nmtllib\nmg 1\nmaplib x\nusemtl b\nf 1 2 3\n");
    // No buffer for the error message is given: null with size 0 is allowed, and the returned
    // pointer alone tells whether the load succeeded.
    ModelPtr m(pekLoadOBJ(path.c_str(), nullptr, 0));
    ASSERT_TRUE(m);
    // The model keeps one library name, that of the last library read, although the materials of
    // both stay loaded. They are numbered default 0, a 1, b 2 and the second b 3.
    EXPECT_STREQ(m->mtllibname, "two.mtl");
    ASSERT_EQ(m->nummaterials, 4u);  // both libraries' materials; b is found at its lowest index
    EXPECT_STREQ(m->materials[2].name, "b");
    EXPECT_STREQ(m->materials[3].name, "b");
    EXPECT_EQ(m->groups->material, 2u);
}

TEST(ObjReader, SmoothingGroups)
{
    // Smoothing follows the keyword "s" alone; longer words starting with s are ignored, unlike
    // words starting with g or f. The number is the run of digits that starts the first word:
    // "7th" is 7, while "x" and an empty rest give 0, meaning no group. It is unsigned and clamps
    // at 4294967295, so 4294967296 must not wrap to 0. With 32 zeros in front, the 1 is the 33rd
    // byte and no longer counts.
    struct Case {
        const char* name;
        std::string obj;
        std::vector<GLuint> groups;  // each triangle's
    } cases[] = {
        {"none before the first statement", "f 1 2 3\ns 3\nf 1 2 3 4\n", {0, 3, 3}},
        {"off and 0 end a group", "s 1\nf 1 2 3\ns off\nf 1 2 3\ns 2\nf 1 2 3\ns 0\nf 1 2 3\n", {1, 0, 2, 0}},
        {"the first word counts", "s 12 7\nf 1 2 3\ns\t5\r\nf 1 2 3\n", {12, 5}},
        {"a word without digits, or none, is no group", "s 4\ns x\nf 1 2 3\ns 4\ns\nf 1 2 3\n", {0, 0}},
        {"leading digits of a word", "s 7th\nf 1 2 3\ns 0009\nf 1 2 3\n", {7, 9}},
        {"saturates", "s 4294967296\nf 1 2 3\ns 99999999999999999999999999999\nf 1 2 3\n", {4294967295u, 4294967295u}},
        {"digits past the first 32 bytes do not count", "s " + std::string(32, '0') + "1\nf 1 2 3\n", {0}},
        {"only the keyword s", "s 2\nsmooth 3\nsx 4\nf 1 2 3\n", {2}},
        {"on the next line is no number", "s\n3\nf 1 2 3\n", {0}},
        {"groups and materials leave it", "s 6\ng a\nusemtl x\nf 1 2 3\n", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(fiveVertices + c.obj);
        ASSERT_TRUE(m);
        std::vector<GLuint> got;
        for (GLuint t = 0; t < m->numtriangles; ++t)
            got.push_back(m->triangles[t].smoothing);
        EXPECT_EQ(got, c.groups);
        expectReadAlike({{"m.obj", fiveVertices + c.obj}}, "");
    }
}

TEST(ObjReader, Objects)
{
    // An object is described by its name, the number of its first triangle and how many follow:
    // with one triangle before "o a" and a quad after it, that is from 1, triangles 2. Unlike a
    // group's, the name starts at its first word, so "o skin" gives "skin" where "g skin" gives "
    // skin". Blanks after the name are kept, the carriage return is not. Repeating a name starts a
    // new object instead of continuing the old one.
    struct Case {
        const char* name;
        std::string obj;
        std::string objects;  // as described, in file order
    } cases[] = {
        {"none", "f 1 2 3\nobject x\nob y\n", ""},
        {"triangles before the first belong to none", "f 1 2 3\no a\nf 1 2 3 4\no b\nf 1 2 3\n",
         "object \"a\" from 1 triangles 2\nobject \"b\" from 3 triangles 1\n"},
        {"a name from its first word, the blanks after it kept",
         "o  two words\t\r\no\no a" + std::string(1, '\0') + "b\n",
         "object \"two words\t\" from 0 triangles 0\nobject \"\" from 0 triangles 0\nobject \"a\" from 0 "
         "triangles 0\n"},
        {"blanks of every kind before it, none after", "o \t\v\fCube\r\no \t \r\n",
         "object \"Cube\" from 0 triangles 0\nobject \"\" from 0 triangles 0\n"},
        {"a group of the same words keeps its blank", "o skin\ng skin\nf 1 2 3\n",
         "object \"skin\" from 0 triangles 1\ngroup \" skin\" material 0 triangles 1\n"},
        {"a name again is another object", "o a\nf 1 2 3\no a\nf 1 2 3\n",
         "object \"a\" from 0 triangles 1\nobject \"a\" from 1 triangles 1\n"},
        {"groups do not end one", "o a\ng x\nf 1 2 3\ng y\nf 1 2 3\n", "object \"a\" from 0 triangles 2\n"},
        {"an object at the end of the file", "f 1 2 3\no last", "object \"last\" from 1 triangles 0\n"},
        {"and one without a word", "f 1 2 3\no  ", "object \"\" from 1 triangles 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(fiveVertices + c.obj);
        ASSERT_TRUE(m);
        EXPECT_EQ(invariantViolation(m.get()), "");
        // Without an "o" statement the list must be null; no object is made up for triangles that
        // belong to none, in contrast to the default group, which is there in every model.
        EXPECT_EQ(m->objects == nullptr, c.objects.empty());
        std::string described = describe(m.get());
        // The description has lines before the objects and after them, so the comparison starts at
        // the first "object " and takes as many characters as expected. One case includes the
        // group line that follows, to show both names next to each other.
        size_t first = described.find("object ");
        EXPECT_EQ(first == std::string::npos ? "" : described.substr(first, c.objects.size()), c.objects);
        expectReadAlike({{"m.obj", fiveVertices + c.obj}}, c.objects);
    }
    // the limit counts objects as it counts groups
    TempDir dir;
    std::string path = dir.write("limit.obj", "o a\no b\no c\no d\n");
    // Four objects against a limit of three must throw. pekDelete is wrapped around the call so
    // that a model returned by mistake is freed while the test reports that nothing was thrown.
    EXPECT_THROW(pekDelete(pek::loadOBJ(path.c_str(), pek::fileOpener(), 3)), pek::Failure);
}

TEST(ObjReader, VertexColours)
{
    // A colour needs three more numbers on the same line after three readable coordinates; one or
    // two extra values are ignored. Values are stored as read, without clamping to 0..1. The array
    // appears with the first coloured vertex, and the others, earlier ones included, are then
    // white: in the fourth case vertex 1 precedes the coloured one and still gets 1, 1, 1.
    struct Case {
        const char* name;
        std::string obj;
        std::vector<float> colours;  // from vertex 1 on; none for a null array
    } cases[] = {
        {"none", "v 1 2 3\nv 4 5 6\n", {}},
        {"a weight is no colour", "v 1 2 3 0.5\nv 1 2 3 0.5 0.5\n", {}},
        {"after three numbers", "v 1 2 3 0.5 0.25 1\n", {0.5f, 0.25f, 1}},
        {"white for a vertex without", "v 0 0 0\nv 1 1 1 0 1 0\nv 2 2 2 1\n", {1, 1, 1, 0, 1, 0, 1, 1, 1}},
        {"what follows is skipped", "v 1 2 3 0.1 0.2 0.3 9 x\n", {0.1f, 0.2f, 0.3f}},
        {"line ends", "v 1 2 3 0.5 0.5 0.5\r\nv 1 2 3\r\nv 4 5 6 1 0 0", {0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 0, 0}},
        {"not from the next line", "v 1 2 3 0.5 0.5\n0.5\n", {}},
        {"not after a comment", "v 1 2 3 # 0 0 0\n", {}},
        {"not after fewer coordinates", "v 1 2 x 0 0 0\n", {}},
        {"any number", "v 1 2 3 1e-1 -2 +.5\n", {0.1f, -2, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(c.obj);
        ASSERT_TRUE(m);
        EXPECT_EQ(invariantViolation(m.get()), "");
        ASSERT_EQ(m->colors == nullptr, c.colours.empty());
        if (m->colors) {
            // The colours are laid out like the vertices, with an unused first slot, so
            // numvertices + 1 triples exist and the expected values start at float 3. Slot 0 is
            // zero, not white.
            EXPECT_EQ(std::vector<float>(m->colors + 3, m->colors + 3 * (m->numvertices + 1)), c.colours);
            EXPECT_EQ(std::vector<float>(m->colors, m->colors + 3), std::vector<float>(3, 0.0f));
        }
        expectReadAlike({{"m.obj", c.obj}}, "");
    }
}

TEST(ObjReader, LinesAndPoints)
{
    // A segment is written as two vertex/texture pairs, a point as its vertex. The first reference
    // sets the form: after "1/2" the text "3/4/5" is read as 3/4, the "/5" left over cannot be
    // read, and the statement ends there. In "1/2 3 4/" the texture index 2 carries over to both
    // later references. With five vertices and four texture coordinates, -5/-4 is 1/1. Integers
    // clamp at the int32 maximum, so 4294967295 becomes 2147483647.
    struct Case {
        const char* name;
        std::string obj;
        std::string expected;  // the lines and points described, in file order
    } cases[] = {
        {"none", "f 1 2 3\nlo 1 2\npt 1\n", ""},
        {"k references give k - 1 segments", "l 1 2 3 4\n", "l 1/0 2/0\nl 2/0 3/0\nl 3/0 4/0\n"},
        {"texture indices", "l 1/1 2/2 3/4\n", "l 1/1 2/2\nl 2/2 3/4\n"},
        {"normals are not kept", "l 1//3 2//1\nl 4/1/2 5/2/1\n", "l 1/0 2/0\nl 4/1 5/2\n"},
        {"one reference, or none, gives no segment", "l 3\nl\nv 9 9 9\n", ""},
        {"relative indices", "l -1/-1 -5/-4\np -1 -2\nv 0 0 0\np -1\n", "l 5/4 1/1\np 5\np 4\np 6\n"},
        {"points", "p 1 2 3\np 4\n", "p 1\np 2\np 3\np 4\n"},
        {"points keep the vertex", "p 1/2 3/4 6/1\n", "p 1\np 3\np 6\n"},
        {"the first decides the form, as in a face", "p 1/2 3/4/5 6/1\n", "p 1\np 3\n"},
        {"line ends do not end them, as in a face", "l 1 2\n3\np 4\n5\n", "l 1/0 2/0\nl 2/0 3/0\np 4\np 5\n"},
        {"the next statement ends them", "l 1 2 g a\np 3 # 4\n", "l 1/0 2/0\np 3\n"},
        {"an index left out keeps the previous", "l 1/2 3 4/\n", "l 1/2 3/2\nl 3/2 4/2\n"},
        {"indices stored as read", "l 0 99\np 0 4294967295\n", "l 0/0 99/0\np 0\np 2147483647\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = fiveVertices + c.obj;
        ModelPtr m = loadText(obj);
        ASSERT_TRUE(m);
        EXPECT_EQ(invariantViolation(m.get()), "");
        std::string described = describe(m.get()), got;
        // Picks the lines starting with "l " or "p " out of the whole description and keeps their
        // order. Each line ends with a line feed, which the scan relies on: end + 1 is where the
        // next one starts, and the line feed is copied along so that the result can be compared
        // with the expected text directly.
        for (size_t at = 0, end; at < described.size(); at = end + 1) {
            end = described.find('\n', at);
            if (described.compare(at, 2, "l ") == 0 || described.compare(at, 2, "p ") == 0)
                got += described.substr(at, end + 1 - at);
        }
        EXPECT_EQ(got, c.expected);
        expectReadAlike({{"m.obj", obj}}, c.expected);
    }
}

TEST(ObjReader, KeywordsBeginningWithV)
{
    // Coordinates are shown as hexadecimal floats, exact to the bit: 0x1.8p+1 is 1.5 * 2 = 3. "vn"
    // and "vt" are recognised by two characters whatever follows, "vp" just as a whole word and in
    // lower case. Any other word starting with v fails the load, and the message goes to standard
    // output, not standard error.
    struct Case {
        const char* name;
        std::string obj;
        std::string expected;  // the model's first vertex, or the failure
    } cases[] = {
        {"vp is skipped with its line", "vp 0.5 0.5 1\nv 1 2 3\n", "v 0x1p+0 0x1p+1 0x1.8p+1\n"},
        {"vp at the end of the file", "v 1 2 3\nvp", "v 0x1p+0 0x1p+1 0x1.8p+1\n"},
        {"vn and vt by their first two characters", "vnx 1 2 3\nvtq 1\nv 1 2 3\nf 1/1/1 1/1/1 1/1/1\n",
         "f 1/1/1 1/1/1 1/1/1\n"},
        {"vpx", "v 1 2 3\nvpx 1\n", "stdout: pekFirstPass(): Unknown token \"vpx\"."},
        {"vw", "vw 1\n", "stdout: pekFirstPass(): Unknown token \"vw\"."},
        {"vP", "vP 1\n", "stdout: pekFirstPass(): Unknown token \"vP\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadAlike({{"m.obj", c.obj}}, c.expected);
    }
}

TEST(ObjReader, FailuresReportAndExit)
{
    TempDir dir;
    std::string vx = dir.write("vx.obj", "v 1 2 3\nvp 1 2\nvx 1 2\n");
    std::string nolib = dir.write("nolib.obj", "mtllib absent.mtl\n");
    // sources that open but are no file to read: they must neither pass for empty nor never end
    dir.write("folder/inside", "");
    // The links and the FIFO are asserted, not merely expected: if one could not be made, its case
    // would meet a missing file and fail with a message that points elsewhere.
    ASSERT_EQ(symlink("/dev/zero", dir.path("zero").c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", dir.path("random.mtl").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.path("fifo.mtl").c_str(), 0600), 0);  // no writer: opening it would wait
    auto cannotRead = [&](const char* what, const std::string& name, const char* reason) {
        return std::string(what) + " file \"" + dir.path(name) + "\": " + reason + ".\n";
    };
    const char* model = "pekReadOBJ() failed: can't read data";
    const char* library = "pekReadMTL() failed: can't read material";
    // Each case fills one of the two streams and leaves the other empty: an unknown keyword is
    // reported on standard output, trouble with a file on standard error. A model may come from a
    // regular file or a pipe but a library just from a regular file, hence the two reasons given
    // for a device. The text with a NUL is built with its length, 4, since a plain literal would
    // end at the NUL.
    struct Case {
        const char* name;
        std::string path;
        std::string out, err;
    } cases[] = {
        {"missing file", dir.path("none.obj"), "",
         "pekReadOBJ() failed: can't open data file \"" + dir.path("none.obj") + "\".\n"},
        {"unknown v keyword", vx, "pekFirstPass(): Unknown token \"vx\".\n", ""},
        {"a NUL inside the keyword ends the word shown", dir.write("nul.obj", std::string("v\0x\n", 4)),
         "pekFirstPass(): Unknown token \"v\".\n", ""},
        {"missing material library", nolib, "",
         "pekReadMTL() failed: can't open material file \"" + dir.path("absent.mtl") + "\".\n"},
        {"a directory as the model", dir.path("folder"), "", cannotRead(model, "folder", "Is a directory")},
        {"a device as the model", dir.path("zero"), "", cannotRead(model, "zero", "not a regular file or a pipe")},
        {"a directory as the library", dir.write("dirlib.obj", "v 1 2 3\nmtllib folder\n"), "",
         cannotRead(library, "folder", "Is a directory")},
        {"an endless device as the library", dir.write("zerolib.obj", "mtllib zero\n"), "",
         cannotRead(library, "zero", "not a regular file")},
        {"a random device as the library", dir.write("randomlib.obj", "mtllib random.mtl\n"), "",
         cannotRead(library, "random.mtl", "not a regular file")},
        {"a FIFO as the library", dir.write("fifolib.obj", "mtllib fifo.mtl\n"), "",
         cannotRead(library, "fifo.mtl", "not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pekReadOBJ prints its message and exits the process with status 1, so it can be called
        // just in a child. The same failure is then provoked through pekLoadOBJ, which returns
        // null and leaves the process running.
        ChildResult r = runChild([&] { pekReadOBJ(c.path.c_str()); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);

        char error[512];
        // Filling the buffer beforehand means that the terminating NUL has to come from the
        // loader. In a buffer that happened to be zeroed, a missing terminator would go unnoticed.
        std::memset(error, 'x', sizeof error);
        EXPECT_EQ(pekLoadOBJ(c.path.c_str(), error, sizeof error), nullptr);
        // One of the two streams is empty, so joining them gives the printed message. pekLoadOBJ
        // hands over the same text without the final line feed, which is cut off here.
        std::string expected = c.out + c.err;
        EXPECT_EQ(std::string(error), expected.substr(0, expected.size() - 1));
    }
    // A message too long for the buffer is cut, not refused: eight bytes hold seven characters and
    // the terminator, "pekFirs" from "pekFirstPass()".
    char small[8];
    EXPECT_EQ(pekLoadOBJ(vx.c_str(), small, sizeof small), nullptr);
    EXPECT_STREQ(small, "pekFirs");
}

TEST(ObjReader, ModelsFromMemoryReadAsFromFiles)
{
    TempDir dir;
    const std::string mtl = "newmtl red\nKd 1 0 0\n";
    struct Case {
        const char* name;
        std::string obj;
        bool library;  // whether the caller has the library
    } cases[] = {
        {"with its library", "mtllib model.mtl\n" + fiveVertices + "g a\nusemtl red\nf 1/1/1 2/2/2 3/3/3 4/4/3\n",
         true},
        {"a leading byte-order mark", "\xEF\xBB\xBF" + fiveVertices + "f -1 -2 -3\n", true},
        {"no statements", "", true},
        {"a library the caller lacks", "mtllib model.mtl\nf 1 2 3\n", false},
        {"a library with another name", "mtllib other.mtl\nf 1 2 3\n", true},
        {"an unknown keyword", "v 1 2 3\nvx 1\n", true},
    };
    struct Libraries {
        std::string path;
        const std::string* text;
    };
    // The lambda captures nothing, which lets it convert to a plain function pointer; what it
    // needs comes through `context`. It returns 1 with data and size set, or 0 for a library it
    // does not have. The bytes still belong to the string behind `text`, which has to outlive the
    // load.
    PEKlibraryfunc serve = [](void* context, const char* path, const char** data, size_t* size) {
        auto* libraries = static_cast<const Libraries*>(context);
        // The path asked for is the library's name placed beside the model's path, so it is
        // compared with the full path and not with "model.mtl". A library of another name must be
        // reported as missing just as it is on disk.
        if (!libraries->text || path != libraries->path)
            return 0;
        *data = libraries->text->data();
        *size = libraries->text->size();
        return 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("model.obj", c.obj);
        // The directory is shared by all cases. The library of the case before is removed first,
        // or the case without one would find it on disk and the two loads would disagree.
        std::remove(dir.path("model.mtl").c_str());
        if (c.library)
            dir.write("model.mtl", mtl);
        Libraries libraries{dir.path("model.mtl"), c.library ? &mtl : nullptr};
        char fileError[256] = "", memoryError[256] = "";
        ModelPtr file(pekLoadOBJ(path.c_str(), fileError, sizeof fileError));
        ModelPtr memory(pekLoadOBJFromMemory(path.c_str(), c.obj.data(), c.obj.size(), serve, &libraries, memoryError,
                                             sizeof memoryError));
        // Both buffers start out empty, so this covers successes, where both must stay empty, as
        // well as failures, where the wording and the path in it must match. The next line then
        // stops the test if just one of the two loads gave a model.
        EXPECT_STREQ(memoryError, fileError);
        ASSERT_EQ(!memory, !file);
        if (file) {
            EXPECT_STREQ(memory->pathname, file->pathname);
            EXPECT_EQ(modelDifference(memory.get(), file.get()), "");
        }
    }
    // without a function every library is missing
    std::string obj = "mtllib model.mtl\n";
    // The path handed over need not exist; it serves to name the model and to find the directory
    // of its libraries, so "m/x.obj" with "model.mtl" gives "m/model.mtl" in the message.
    char error[256] = "";
    EXPECT_EQ(pekLoadOBJFromMemory("m/x.obj", obj.data(), obj.size(), nullptr, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "pekReadMTL() failed: can't open material file \"m/model.mtl\".");
    // A null pointer is accepted for data of size 0, and so is a null error buffer. The result is
    // an ordinary empty model with its default group.
    ModelPtr empty(pekLoadOBJFromMemory("empty.obj", nullptr, 0, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->numgroups, 1u);
}

TEST(ObjReader, CountsBeyondTheLimitAreRefused)
{
    TempDir dir;
    // Every text makes exactly four of the things it names: six references give 6 - 2 = 4
    // triangles, five give 5 - 1 = 4 segments, and three named groups count together with the
    // default one. It therefore fails at a limit of 3 and loads at 4.
    struct Case {
        const char* name;
        std::string obj;
        const char* what;
    } cases[] = {
        {"vertices", "v 1 1 1\nv 1 1 1\nv 1 1 1\nv 1 1 1\n", "vertices"},
        {"normals", "vn 1 1 1\nvn 1 1 1\nvn 1 1 1\nvn 1 1 1\n", "normals"},
        {"texture coordinates", "vt 1 1\nvt 1 1\nvt 1 1\nvt 1 1\n", "texture coordinates"},
        {"triangles", "f 1 2 3 4 5 6\n", "triangles"},
        // with room after it in the buffer, the face is counted at once
        {"triangles of a face counted at once", "f 1 2 3 4 5 6\n" + std::string(100, '#') + "\n", "triangles"},
        {"line segments", "l 1 2 3 4 5\n", "line segments"},
        {"points", "p 1 2\np 3 4\n", "points"},
        {"groups", "g a\ng b\ng c\n", "groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("limit.obj", c.obj);
        try {
            // The limit is the third argument and applies to each kind of element separately.
            // Should the load succeed after all, the model is freed before the failure is
            // recorded.
            PEKmodel* m = pek::loadOBJ(path.c_str(), pek::fileOpener(), 3);
            pekDelete(m);
            ADD_FAILURE() << "loaded";
        } catch (const pek::Failure& f) {
            // rfind with position 0 can match at the very start alone, so this tests for the
            // prefix without searching the rest of the message.
            EXPECT_EQ(f.message.rfind("pekReadOBJ() failed: too many ", 0), 0u) << f.message;
            EXPECT_NE(f.message.find(c.what), std::string::npos) << f.message;
        }
        // The same file at a limit of 4 must load: a count equal to the limit is allowed, and an
        // error of one in the comparison would show here.
        EXPECT_NO_THROW(pekDelete(pek::loadOBJ(path.c_str(), pek::fileOpener(), 4)));
    }
}

namespace {

// Opens files through a lexer with a tiny buffer, so every token straddles a refill.
class TinyBufferOpener final : public pek::Opener {
public:
    explicit TinyBufferOpener(size_t size) : size_(size) {}
    // The third parameter is left unnamed because its value is not used; size_ goes to
    // pek::openFile in its place. The object holds nothing else and the call is const, so one
    // opener can serve the model and each library it names.
    std::unique_ptr<pek::Lexer> open(const char* path, pek::Source source, size_t) const override
    {
        return pek::openFile(path, source, size_);
    }

private:
    size_t size_;
};

}  // namespace

TEST(ObjReader, BufferBoundariesChangeNothing)
{
    TempDir dir;
    // Two materials besides the default one. The second name is "long" and 300 more letters, 304
    // in all, longer than any of the buffers tried below, so it must be put together from several
    // refills.
    dir.write("m.mtl", "newmtl red\nKd 0.125 0.5 1\nNs 500\nnewmtl long" + std::string(300, 'x') + "\n");
    std::string obj = "mtllib m.mtl\n# comment\n" + fiveVertices + "v 1.2345678901234567890123456789 -0.000001e-3 7\n" +
                      "g group " + std::string(200, 'g') +
                      "\nusemtl red\nf 1/1/1 2/2/2 3/3/3 4/4/3\nf -1//-1 2//2 3//3\n";
    std::string path = dir.write("m.obj", obj);
    ModelPtr reference(pek::loadOBJ(path.c_str(), pek::fileOpener()));
    for (size_t size : {1, 2, 3, 5, 8, 13, 64, 100}) {
        SCOPED_TRACE(size);
        ModelPtr m(pek::loadOBJ(path.c_str(), TinyBufferOpener(size)));
        EXPECT_EQ(invariantViolation(m.get()), "");
        ASSERT_EQ(m->numvertices, reference->numvertices);
        // Comparing bytes is stricter than comparing floats: it tells -0.0 from 0.0 and allows no
        // rounding difference, so the long decimal added above must come out the same down to the
        // last bit at every buffer size. The + 1 takes in slot 0.
        EXPECT_EQ(0, std::memcmp(m->vertices, reference->vertices, sizeof(GLfloat) * 3 * (m->numvertices + 1)));
        ASSERT_EQ(m->numtriangles, reference->numtriangles);
        EXPECT_EQ(0, std::memcmp(m->triangles, reference->triangles, sizeof(PEKtriangle) * m->numtriangles));
        EXPECT_EQ(groupNames(m.get()), groupNames(reference.get()));
        ASSERT_EQ(m->nummaterials, 3u);
        EXPECT_EQ(m->materials[1].diffuse[0], 0.125f);
        // The value is scaled on the way in: 500 / 1000 * 128 = 64.
        EXPECT_EQ(m->materials[1].shininess, 64.0f);
        EXPECT_EQ(std::strlen(m->materials[2].name), 304u);
        EXPECT_EQ(m->groups->material, 1u);
    }
}

TEST(ObjReader, ALeadingByteOrderMarkIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    // The mark is dropped just at the very beginning of a file, model or library. Anywhere else,
    // or when incomplete, its bytes join the word behind them: that word is then unknown but does
    // not begin with v, so the line is skipped and not refused. This is why two of the cases end
    // up with one vertex although their text shows two.
    struct Case {
        const char* name;
        std::string obj, mtl;
        GLuint vertices;
        GLfloat firstX;
        GLfloat redDiffuse;  // of material 1, from the library
    } cases[] = {
        {"before a vertex", bom + "v 7 0 0\nv 1 2 3\nf -2 -1 1\n", "", 2, 7, 0},
        {"before the library statement", bom + "mtllib m.mtl\nv 7 0 0\n", "newmtl red\nKd 0.5 0 0\n", 1, 7, 0.5f},
        {"in the library", "mtllib m.mtl\nv 7 0 0\n", bom + "newmtl red\nKd 0.5 0 0\n", 1, 7, 0.5f},
        {"only at the very start", "v 7 0 0\n" + bom + "v 1 2 3\n", "", 1, 7, 0},
        {"a file of nothing else", bom, "", 0, 0, 0},
        {"part of a mark is a word", "\xEF\xBBv 7 0 0\nv 1 2 3\n", "", 1, 1, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("m.obj", c.obj);
        // A library file left by an earlier case does no harm to the cases without one, because
        // their models have no "mtllib" line and so do not ask for it.
        if (!c.mtl.empty())
            dir.write("m.mtl", c.mtl);
        for (size_t size : {1, 2, 3, 4, 64}) {  // the mark straddling refills, then wholly in one
            SCOPED_TRACE(size);
            ModelPtr m(pek::loadOBJ(path.c_str(), TinyBufferOpener(size)));
            EXPECT_EQ(invariantViolation(m.get()), "");
            ASSERT_EQ(m->numvertices, c.vertices);
            if (c.vertices) {
                EXPECT_EQ(m->vertices[3], c.firstX);
            }
            // A zero means that the case has no library, and the materials are not looked at.
            // Otherwise the default material must still have its diffuse 0.8, so that the
            // library's first statement is seen to have set material 1 and not material 0.
            if (c.redDiffuse != 0) {
                ASSERT_EQ(m->nummaterials, 2u);
                EXPECT_EQ(m->materials[1].diffuse[0], c.redDiffuse);
                EXPECT_EQ(m->materials[0].diffuse[0], 0.8f);
            }
        }
    }
    ModelPtr triangle = loadText(cases[0].obj);  // the indices after it point where they did
    ASSERT_TRUE(triangle);
    // Two vertices come before the face, so -2 is 2 + 1 - 2 = 1 and -1 is 2; the last reference is
    // the plain 1.
    EXPECT_EQ(corners(triangle.get(), &PEKtriangle::vindices), (Corners{{1, 2, 1}}));
}

namespace {

// Loads the same text twice, once with the usual buffer and once with three bytes at a time, and
// compares every triangle byte for byte. No expected values are needed, so any text will do,
// malformed text included, as long as it loads. It returns void because the ASSERT macros leave
// the function with a plain return; the test calling it then continues with its next text.
void expectFacesReadAlikeThroughAnyBuffer(const std::string& obj)
{
    TempDir dir;
    std::string path = dir.write("random.obj", obj);
    // one reader each: blocks read through buffers of their own
    ModelPtr large(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {1, 0}));
    ModelPtr tiny(pek::loadOBJ(path.c_str(), TinyBufferOpener(3), UINT32_MAX, {1, 0}));
    EXPECT_EQ(invariantViolation(large.get()), "");
    ASSERT_EQ(large->numtriangles, tiny->numtriangles);
    EXPECT_EQ(0, std::memcmp(large->triangles, tiny->triangles, sizeof(PEKtriangle) * large->numtriangles));
}

}  // namespace

TEST(ObjReader, RandomFacesReadAlikeThroughAnyBuffer)
{
    // the in-place fast paths only run with room left in a large buffer; a tiny buffer takes the
    // general paths everywhere, so the two loads must agree on every index
    std::mt19937 rng(11);
    // Fragments are strung together without regard to sense, so indices may run into each other,
    // slashes may pile up and a line end may fall inside a face. The seed is fixed, which makes a
    // failure repeatable.
    const char* pieces[] = {"1",        "22", "-3",  "+4",    "/",    "//", " ", "\t",   "\n",         "1234567",
                            "99999999", "0",  "5/6", "7/8/9", "1//2", "x",  "-", "\r\n", "12345678901"};
    std::string obj = fiveVertices;
    for (int face = 0; face < 3000; ++face) {
        // Without the blank, the first fragment joins the keyword: "f" and "22" make the word
        // "f22", still a face by its first letter.
        obj += rng() % 2 ? "f " : "f";  // a first reference after a space is detected in place
        int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            obj += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // Three faces in four end in well-formed references, so that many of them have corners to
        // compare even when the fragments before give few.
        obj += rng() % 4 ? " 3/3/3 4/4/4 5/5/5\n" : "\n";
    }
    expectFacesReadAlikeThroughAnyBuffer(obj);

    // lines of well-formed references, which counting reads by the line, of every form, short
    // and long, and each followed by what does or does not end the face
    const char* forms[] = {"%d", "%d/%d", "%d/%d/%d", "%d//%d"};
    const char* blanks[] = {" ", " ", "  ", "\t", " \r"};
    const char* ends[] = {"\n",    "\n",    "\r\n",   " \n", "\n\n", "\n ", "\n7 ",
                          "\n-1 ", "\n+1 ", "\n#c\n", "/\n", "x\n",  ""};
    obj = fiveVertices;
    char reference[64];
    for (int face = 0; face < 4000; ++face) {
        const char* form = forms[rng() % 4];
        const bool plain = rng() % 4 != 0;  // blanks and indices of up to 7 digits only
        obj += "f";
        for (int n = 1 + static_cast<int>(rng() % 12), i = 0; i < n; ++i) {
            // A power of ten times a digit from 1 to 9, so all lengths are equally likely, which
            // evenly spread numbers would not give. Plain faces stop at 9000000, seven digits; the
            // others reach 900000000, nine digits, which still fits an int.
            auto index = [&] { return static_cast<int>(std::pow(10.0, rng() % (plain ? 7 : 9)) * (1 + rng() % 9)); };
            // Three indices are passed whatever the form, and snprintf ignores those a shorter
            // form has no place for. The longest result is three times nine digits and two
            // slashes, 29 characters, so the buffer of 64 is ample.
            std::snprintf(reference, sizeof reference, form, index(), index(), index());
            obj += std::string(blanks[rng() % (plain ? 3 : 5)]) + reference;
        }
        // "\n7 " and its like let the face go on in the next line, since a line end does not close
        // it, while "#" and "x" do. The empty string puts the next keyword directly behind the
        // last digits.
        obj += ends[rng() % (sizeof ends / sizeof *ends)];
    }
    expectFacesReadAlikeThroughAnyBuffer(obj);

    // runs of faces as scanned meshes write them, vertex indices only, which are read at once
    // while the faces before were written so; broken by faces of other forms and by what that
    // reading leaves to the others: eight digits, a tab, a face that goes on on the next line
    const char* breaks[] = {" 12345678", "\t4", " 5/5", " 6//6", "\n 7", "\n-1", "\n+2", " 8\r", " x"};
    obj = fiveVertices;
    for (int face = 0; face < 4000; ++face) {
        obj += "f";
        for (int n = 1 + static_cast<int>(rng() % 5), i = 0; i < n; ++i)
            obj.append(" ").append(std::to_string(1 + rng() % 3000000));
        // About one face in sixteen is broken, so there are usually long unbroken stretches in
        // which the fast reading gets going, and still hundreds of places where it must give way
        // in the middle of a run and be taken up again.
        if (rng() % 16 == 0)
            obj += breaks[rng() % (sizeof breaks / sizeof *breaks)];
        obj += "\n";
    }
    expectFacesReadAlikeThroughAnyBuffer(obj);

    // runs of faces with slashes, as exporters write them, each run of one form, which are read
    // a line at once while the faces before had that form and lines that short; broken as above,
    // by faces of the other forms and by lines past the 64 bytes read at once
    const char* slashForms[] = {"%d/%d", "%d/%d/%d", "%d//%d"};
    // Each entry is appended to a face already written in one of the three forms, so it may agree
    // with that form or differ from it. The last one is 3 * 24 = 72 bytes long and pushes any line
    // past 64 by itself.
    const char* slashBreaks[] = {" 12345678/1",
                                 "\t4/4",
                                 " 5",
                                 " 6//6",
                                 " 7/7/7",
                                 "\n 7/7",
                                 "\n-1/1",
                                 " 8/8\r",
                                 " x",
                                 " 9/",
                                 " /9",
                                 " 1/-2",
                                 " 1234567/1234567/1234567 1234567/1234567/1234567 1234567/1234567/1234567"};
    obj = fiveVertices;
    for (int run = 0; run < 400; ++run) {
        const char* form = slashForms[rng() % 3];
        for (int face = 0, faces = 1 + static_cast<int>(rng() % 20); face < faces; ++face) {
            obj += "f";
            for (int n = 1 + static_cast<int>(rng() % 5), i = 0; i < n; ++i) {
                // Half of the indices have at most four digits and half up to seven, so that lines
                // fall on both sides of the length that is read at once, even among faces of the
                // same form.
                auto index = [&] { return static_cast<int>(1 + rng() % (rng() % 2 ? 3000 : 3000000)); };
                std::snprintf(reference, sizeof reference, form, index(), index(), index());
                obj += std::string(" ") + reference;
            }
            if (rng() % 16 == 0)
                obj += slashBreaks[rng() % (sizeof slashBreaks / sizeof *slashBreaks)];
            obj += rng() % 8 ? "\n" : "\r\n";
        }
    }
    expectFacesReadAlikeThroughAnyBuffer(obj);
}

TEST(ObjReader, RandomNumbersReadAlikeThroughAnyBuffer)
{
    // short decimals are read in place when the buffer has room; through a tiny buffer every
    // number takes the general parser, which rounds like strtof
    std::mt19937 rng(5);
    const char* signs[] = {"", "-", "+", ""};
    const char* tails[] = {"", "", "e2", "E-3", "e", ".", "x", "5", ""};
    const char* blanks[] = {" ", " ", "  ", "\t", " \t "};
    std::string obj;
    char number[64];
    for (int line = 0; line < 20000; ++line) {
        obj += "v";
        for (int k = 0; k < 3; ++k) {
            // Up to 11 digits before the point and 10 after it, either of which may be none.
            // Without a point the two parts run together into as many as 21 digits. A sign or a
            // tail such as "e" or "." can thus stand alone, and both readers must stop at the same
            // place.
            int whole = static_cast<int>(rng() % 12), fraction = static_cast<int>(rng() % 11);
            std::string digits;
            for (int i = 0; i < whole; ++i)
                digits += static_cast<char>('0' + rng() % 10);
            if (rng() % 5)
                digits += ".";
            for (int i = 0; i < fraction; ++i)
                digits += static_cast<char>('0' + rng() % 10);
            // The parts are joined without a check for sense. The longest is three blanks, a sign,
            // 22 characters of digits and point and a tail of three, 29 in all, well within the 64
            // bytes.
            std::snprintf(number, sizeof number, "%s%s%s%s", blanks[rng() % 5], signs[rng() % 4], digits.c_str(),
                          tails[rng() % 9]);
            obj += number;
        }
        obj += rng() % 8 ? "\n" : "\r\n";
    }
    // the edges of the in-place path: digit counts, the 2^24 limit, signs, points and exponents
    for (const char* line :
         {"v 1234567.1234567 -9999999.9999999 0000000.0000001", "v 16777216 16777217 1.6777217", "v 1.6777216 -0.0 -0",
          "v 1234567. -1. 7.", "v 12345678 1.12345678 123456789.5", "v 1.5e3 1.5E3 -2E-2", "v 1.5E 2.5e 0.00000001",
          "v -0000000.00000012 0.000000000001 1.5", "v -.5 -+1 --1", "v 1.5.5 1-2 3..4", "v 0.000001\t0.5\t\t0.25",
          // runs of blanks, as columns are aligned with, before and between numbers, up to and past
          // what is read in place
          "v  7.0000 1.0 2.0", "v  1.5  -2.25   3.125", "vn   -0.5  0.5    0.25", "vt  0.25      0.75",
          "v                 1.5 2.5                 3.5", "v   1.5e3  2.5E-1  7", "v  12345678.5  1  -2  ",
          "v \t 1.5 \t 2.5\t \t3.5", "v               1               2               3"})
        obj += std::string(line) + "\n";
    // numbers past the buffer and past the digits the lexer keeps of them, read in pieces
    const std::string zeros(2000, '0'), nines(2000, '9');
    // The digits that decide the value lie thousands of places in. "0." with 2000 zeros and a 1 is
    // 10^-2001, so the exponent 2001 brings it back to 1; a 1 with 2000 zeros and e-2000 is 1 as
    // well. Dropping digits without correcting the exponent would give 0 or infinity. The
    // exponents themselves carry 2000 leading zeros, which must not be taken for a huge power.
    for (const std::string& line :
         {"v 0." + zeros + "1e2001 1" + zeros + "e-2000 -." + nines + "e", "v " + nines + "e-2000 1e-" + zeros + "45",
          "v 3.40282356779733661637539395458142568447" + nines + " 1.5e" + zeros + "+1 2",
          "vn 1" + zeros + " -0." + zeros})
        obj += line + "\n";
    TempDir dir;
    std::string path = dir.write("numbers.obj", obj);
    // one reader each: blocks read through buffers of their own
    ModelPtr large(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {1, 0}));
    ModelPtr tiny(pek::loadOBJ(path.c_str(), TinyBufferOpener(3), UINT32_MAX, {1, 0}));
    ASSERT_EQ(large->numvertices, tiny->numvertices);
    // Bytes are compared, so a lost sign of -0.0 or a difference in the last bit between the
    // in-place reading and the general parser counts as a failure. The lines starting with "vn"
    // and "vt" make sure that all three arrays exist.
    EXPECT_EQ(0, std::memcmp(large->vertices, tiny->vertices, sizeof(GLfloat) * 3 * (large->numvertices + 1)));
    ASSERT_EQ(large->numnormals, tiny->numnormals);
    EXPECT_EQ(0, std::memcmp(large->normals, tiny->normals, sizeof(GLfloat) * 3 * (large->numnormals + 1)));
    ASSERT_EQ(large->numtexcoords, tiny->numtexcoords);
    EXPECT_EQ(0, std::memcmp(large->texcoords, tiny->texcoords, sizeof(GLfloat) * 2 * (large->numtexcoords + 1)));
}

namespace {

const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Repeats the piece until the text is long enough, then cuts it to the exact number of bytes,
// possibly in the middle of the piece. The piece must not be empty, or the loop would not end.
std::string repeat(const std::string& piece, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += piece;
    s.resize(bytes);
    return s;
}

}  // namespace

TEST(ObjReader, LongNamesReadAlikeThroughAnyBuffer)
{
    // a line that gives a name is read in pieces once it passes the buffer, only what the name
    // needs held; every name up to the limit reads as it does whole, and one past it fails
    const size_t limit = pek::nameLimit;
    // Three times the limit leaves no doubt that a single name cannot fit. The blanks cycle
    // through all four kinds, starting with a space, and the NUL is a string of its own because a
    // literal would end at it.
    const std::string n(3 * limit, 'n'), blanks = repeat(" \t\v\f", 3 * limit), nul(1, '\0');
    const std::string tooLong = "stderr: pekReadOBJ() failed: a name longer than 65536 bytes in \"m.obj\".";
    const std::string library = "newmtl red\nnewmtl " + n.substr(0, limit) + "\n";
    // a library whose name, blanks of every kind inside it, is as long as a name may be
    const std::string wide = "w" + blanks.substr(0, limit - 6) + "w.mtl";
    // What counts against the limit depends on the statement. A group's name includes the blank
    // after "g", so limit - 1 letters fit. An object's name starts at its first word, so limit
    // letters fit after any number of blanks. A "usemtl" without a word takes the line end into
    // the name: limit - 2 blanks and "\r\n" just fit. Of several words after "usemtl" the first is
    // not needed and may be any length, but each word after "mtllib" is a library and has to fit.
    const struct {
        const char* name;
        std::string obj;
        std::string expected;  // in what the load prints or holds
    } cases[] = {
        {"a group name at the limit", "g " + n.substr(0, limit - 1) + "\n" + triangle,
         "group \" " + n.substr(0, limit - 1) + "\" material 0 triangles 1\n"},
        {"and a carriage return", "g " + n.substr(0, limit - 1) + "\r\n" + triangle,
         "group \" " + n.substr(0, limit - 1) + "\" material 0 triangles 1\n"},
        {"at the end of the file", triangle + "g " + n.substr(0, limit - 1) + "\r",
         "group \" " + n.substr(0, limit - 1) + "\" material 0 triangles 0\n"},
        {"one byte past the limit", "g " + n.substr(0, limit) + "\n" + triangle, tooLong},
        {"past it before a carriage return", "g " + n.substr(0, limit) + "\r\n" + triangle, tooLong},
        {"far past it", "g " + n + "\n" + triangle, tooLong},
        {"a NUL ends a name", "g ab" + nul + n + "\n" + triangle, "group \" ab\" material 0 triangles 1\n"},
        {"a NUL at the limit", "g " + n.substr(0, limit - 1) + nul + n + "\n" + triangle,
         "group \" " + n.substr(0, limit - 1) + "\" material 0 triangles 1\n"},
        {"a NUL one byte past it", "g " + n.substr(0, limit) + nul + "\n" + triangle, tooLong},
        {"blanks around a group name stay",
         "g" + blanks.substr(0, limit / 2) + "a b" + blanks.substr(0, limit / 3) + "\n",
         "group \"" + blanks.substr(0, limit / 2) + "a b" + blanks.substr(0, limit / 3) + "\""},
        {"blanks past the limit", "g" + blanks.substr(0, limit + 1) + "\n" + triangle, tooLong},
        {"an object's name after blanks past the limit", "o" + blanks + "a b" + blanks.substr(0, 5) + "\r\n",
         "object \"a b" + blanks.substr(0, 5) + "\" from 0 triangles 0\n"},
        {"an object's name at the limit after them", "o" + blanks + n.substr(0, limit) + "\r\n" + triangle,
         "object \"" + n.substr(0, limit) + "\" from 0 triangles 1\n"},
        {"and past it", "o" + blanks + n.substr(0, limit + 1) + "\n" + triangle, tooLong},
        {"blanks past the limit and no name", "o" + blanks + "\r\n" + triangle, "object \"\" from 0 triangles 1\n"},
        {"the first failure is the one met", "g " + n + "\nmtllib absent.mtl\n", tooLong},
        {"the other way round", "mtllib absent.mtl\ng " + n + "\n",
         "stderr: pekReadMTL() failed: can't open material file \"absent.mtl\"."},
        {"blanks past the limit before a library", "mtllib" + blanks + "m.mtl\nusemtl red\n" + triangle,
         "mtllib m.mtl\n"},
        {"a library's first word past the limit", "mtllib " + n + " m.mtl\n", tooLong},
        {"a third word past it", "mtllib o.mtl m.mtl " + n + "\n", tooLong},
        {"each word a library after blanks past the limit", "mtllib o.mtl" + blanks + "m.mtl\nusemtl red\n" + triangle,
         "group \"default\" material 2 "},
        {"a word at the limit after them", "mtllib o.mtl" + blanks + n.substr(0, limit) + "\t\r\n",
         "stderr: pekReadMTL() failed: can't open material file \"" + n.substr(0, limit) + "\"."},
        {"a word past it after them", "mtllib o.mtl m.mtl" + blanks + n.substr(0, limit + 1) + "\r\n", tooLong},
        {"a word cut at a NUL after them, the second the model's name",
         "mtllib o.mtl" + blanks + "m.mtl" + nul + n + blanks + "\nusemtl red\n" + triangle, "mtllib m.mtl\n"},
        {"a whole line at the limit names one library",
         "mtllib " + wide + blanks.substr(0, 7) + "\r\nusemtl wide\n" + triangle, "group \"default\" material 1 "},
        {"a whole line past it names its words", "mtllib " + wide + " m.mtl\n" + triangle,
         "stderr: pekReadMTL() failed: can't open material file \"w\"."},
        {"a whole line cut at a NUL within the limit", "mtllib " + wide + nul + n + "\nusemtl wide\n" + triangle,
         "group \"default\" material 1 "},
        {"a library name past the limit", "mtllib " + n.substr(0, limit + 1) + "\n", tooLong},
        {"a second word past it", "mtllib m.mtl\t" + n.substr(0, limit + 1) + "\r\n", tooLong},
        {"a library name cut at a NUL", "mtllib m.mtl" + nul + n + "\n", "mtllib m.mtl\n"},
        {"blanks and no library", "mtllib" + blanks + "\n" + triangle, "mtllib (none)\n"},
        {"a use after blanks past the limit", "mtllib m.mtl\nusemtl" + blanks + "red\n" + triangle,
         "group \"default\" material 1 "},
        {"a use's first word past the limit", "mtllib m.mtl\nusemtl " + n + " red\n" + triangle,
         "group \"default\" material 1 "},
        {"a use of a material named at the limit", "mtllib m.mtl\nusemtl " + n.substr(0, limit) + "\n" + triangle,
         "group \"default\" material 2 "},
        {"a use's name past the limit", "mtllib m.mtl\nusemtl red " + n.substr(0, limit + 1) + "\n" + triangle,
         tooLong},
        {"a use without a word names its blanks", "mtllib m.mtl\nusemtl" + blanks.substr(0, limit - 2) + "\r\n",
         "pekFindMaterial():  can't find material \"" + blanks.substr(0, limit - 2) + "\r\n\".\n"},
        {"and past the limit", "mtllib m.mtl\nusemtl" + blanks.substr(0, limit - 1) + "\r\n" + triangle, tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the libraries are provided for every case, whether or not its model asks for them.
        // Material numbers tell which were read: red is 1 when m.mtl comes alone and 2 when o.mtl
        // with its one material comes first.
        expectReadAlike({{"m.obj", c.obj}, {"m.mtl", library}, {"o.mtl", "newmtl blue\n"}, {wide, "newmtl wide\n"}},
                        c.expected);
    }
}

TEST(ObjReader, LongWordsReadAlikeThroughAnyBuffer)
{
    // a word is held up to the lexer's limit and read through past it: a cut word still leads
    // its statement by its first letters, is never a whole keyword, and is shown as far as held
    const size_t limit = pek::Lexer::wordLimit;
    const std::string x(3 * limit, 'x');
    // The message quotes the word as far as it was held. For "vx" and a long tail that is limit
    // bytes, so limit - 2 letters follow the "vx".
    auto unknown = [](const std::string& word) { return "stdout: pekFirstPass(): Unknown token \"" + word + "\"."; };
    // Statements known by their first letters, such as "vn", "vt", "f" and "g", survive a word of
    // any length. Those known by a whole word do not: "mtllib" with a tail attached loads nothing,
    // and the model is left without a library. The lengths just below and at the limit are tried
    // because there the word is shown in full.
    const struct {
        const char* name;
        std::string obj;
        std::string expected;
    } cases[] = {
        {"an unknown word, cut", "v 1 2 3\nvx" + x + " 4\n", unknown("vx" + x.substr(0, limit - 2))},
        {"a word as long as the limit", "vx" + x.substr(0, limit - 2) + "\n", unknown("vx" + x.substr(0, limit - 2))},
        {"a byte shorter", "vx" + x.substr(0, limit - 3) + "\n", unknown("vx" + x.substr(0, limit - 3))},
        {"a NUL ends what is shown", "v" + std::string(1, '\0') + x + "\n", unknown("v")},
        {"the first letters lead", "vn" + x + " 1 2 3\nvt" + x + " 0.5\n" + triangle, "vn 0x1p+0 0x1p+1 0x1.8p+1\n"},
        {"a face's keyword", triangle + "fo" + x + " 3 2 1\n", "f 3/0/0 2/0/0 1/0/0\n"},
        {"a cut word is no keyword", "mtllib" + x + " m.mtl\nusemtl" + x + " red\n" + triangle, "mtllib (none)\n"},
        {"a long comment", "#" + x + x + " f 1 2 3\n" + triangle, "f 1/0/0 2/0/0 3/0/0\n"},
        {"words that cross blocks start where they start", triangle + "#" + x + "\n" + "g" + x + "\n" + triangle,
         "group \"\" material 0 triangles 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadAlike({{"m.obj", c.obj}, {"m.mtl", "newmtl red\n"}}, c.expected);
    }
}

TEST(ObjReader, LongFirstReferencesReadAlikeThroughAnyBuffer)
{
    // read in place, a face's first reference is scanned whole; through a smaller buffer it is
    // read in pieces and kept short, and must give the same form and indices
    const std::string zeros(3 * pek::Lexer::wordLimit, '0'), nines(zeros.size(), '9'), x(zeros.size(), 'x');
    // The names are std::string here, not character pointers, because further cases are added in a
    // loop with names put together at run time.
    struct Case {
        std::string name;
        std::string reference;
        std::string expected;  // the first triangle
    };
    // The references 2 and 3 that follow have a vertex alone, so they repeat the texture and
    // normal of the first: 1/2/3 gives 2/2/3 and 3/2/3. A "//" anywhere in the first word selects
    // the vertex//normal form, even far behind readable indices, so "1/2/3x...//" keeps just its
    // vertex. The clamped negatives are 5 + 1 - 2^31 and 4 + 1 - 2^31, which wrap to 2147483654
    // and 2147483653.
    std::vector<Case> cases = {
        {"leading zeros", zeros + "1/2/3", "f 1/2/3 2/2/3 3/2/3\n"},
        {"a saturating run", "1" + nines + "/" + nines, "f 2147483647/2147483647/0 2/2147483647/0"},
        {"signs", "-" + zeros + "5//" + "+" + zeros + "3", "f 1/0/3 2/0/3 3/0/3\n"},
        {"a negative saturating run", "-" + nines + "/-" + nines + "/" + nines,  // -2^31 after 5 and 4 elements
         "f 2147483654/2147483653/2147483647 "},
        {"a \"//\" far into the word", "1/2/3" + x + "//", "f 1/0/0 2/0/0 3/0/0\n"},
        {"none: the fullest form", "1/2/3" + x + "/", "f 1/2/3 2/2/3 3/2/3\n"},
        {"the second index after zeros", "+" + zeros + "4/" + zeros + "2", "f 4/2/0 2/2/0 3/2/0\n"},
        {"a normal after zeros", "1//" + zeros + "2", "f 1/0/2 2/0/2 3/0/2\n"},
        {"slashes only after the first index", "1" + std::string(zeros.size(), '/'), "f 1/0/0 2/0/0 3/0/0\n"},
        {"no index at all", "x" + zeros, "f 0/0/0 2/0/0 3/0/0\n"},
        {"a sign and no digit", "--" + zeros, "f 0/0/0 2/0/0 3/0/0\n"},
        {"on the next line", "\n" + zeros + "1/1", "f 1/1/0 2/1/0 3/1/0\n"},
    };
    // "//" on either side of the bytes kept of a long reference
    for (size_t k = 50; k < 72; ++k)
        cases.push_back({"a \"//\" after " + std::to_string(k) + " bytes", "1/2/3" + std::string(k, 'x') + "//",
                         "f 1/0/0 2/0/0 3/0/0\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadAlike({{"m.obj", fiveVertices + "f " + c.reference + " 2 3\n"}}, c.expected);
    }
}

TEST(ObjReader, LongTokensLoadInBoundedMemory)
{
#ifdef PEK_TEST_UNDER_SANITIZER
    // A sanitizer needs a good deal of memory for its own bookkeeping, so a cap of a few megabytes
    // would measure that and not the reader.
    GTEST_SKIP() << sanitizerSkip;
#else
    // tokens of 64 MiB under a cap of 16 MiB: each is read through, never held
    const size_t token = 64 << 20, headroom = 16 << 20;
    TempDir dir;
    dir.write("lib.mtl", "newmtl a\n");
    const std::string path = dir.path("long.obj");
    const std::string tooLong = "pekReadOBJ() failed: a name longer than 65536 bytes in \"" + path + "\".";
    const std::string unknown =
        "pekFirstPass(): Unknown token \"vx" + std::string(pek::Lexer::wordLimit - 2, 'x') + "\".";
    const std::string vertex = "mtllib (none)\nv 0x1p+0 0x1p+1 0x1.8p+1\ngroup \"default\" material 0 triangles 0\n";
    // The file of a case is `head`, then `fill` repeated for the whole token, then `tail`; just
    // these short parts are kept here. 0x1.555556p-2 is the float nearest to 1/3, the value of
    // "0." followed by millions of threes. The zeros before "1/2/3" must leave its index at 1, and
    // the tabs must not count towards the library's name.
    const struct {
        const char* name;
        std::string head;
        char fill;
        std::string tail;
        std::string described;  // the model, or the failure's message
        int status;
        bool onStdout;
    } cases[] = {
        {"a group name", "v 0 0 0\ng ", 'n', "\n", tooLong, 1, false},
        {"a word", "vx", 'x', " 1\n", unknown, 1, true},
        {"a number", "v 0.", '3', " 2 3\n",
         "mtllib (none)\nv 0x1.555556p-2 0x1p+1 0x1.8p+1\ngroup \"default\" material 0 triangles 0\n", 0, false},
        {"a first reference", "f ", '0', "1/2/3 2/2/2 3/3/3\n",
         "mtllib (none)\nf 1/2/3 2/2/2 3/3/3\ngroup \"default\" material 0 triangles 1\n", 0, false},
        {"blanks before a library's name", "mtllib", '\t', " lib.mtl\nv 1 2 3\n",
         "mtllib lib.mtl\nv 0x1p+0 0x1p+1 0x1.8p+1\nmaterial \"default\" Kd 0x1.99999ap-1 0x1.99999ap-1 0x1.99999ap-1 "
         "Ns 0x1.04p+6\nmaterial \"a\" Kd 0x1.99999ap-1 0x1.99999ap-1 0x1.99999ap-1 Ns 0x1.04p+6\n"
         "group \"default\" material 0 triangles 0\n",
         0, false},
        {"a comment", "#", '#', "\nv 1 2 3\n", vertex, 0, false},
        {"NUL bytes after a group's name", "g x", '\0', "\nv 1 2 3\n",
         "mtllib (none)\nv 0x1p+0 0x1p+1 0x1.8p+1\ngroup \" x\" material 0 triangles 0\n"
         "group \"default\" material 0 triangles 0\n",
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name is overwritten for each case, so no more than one of the large files
        // takes up disk space at a time, and the path inside the expected messages stays the same.
        dir.writeLong("long.obj", c.head, c.fill, token, c.tail);
        ChildResult r = loadCapped(path, headroom, describe);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            // The description appears twice because the model is loaded and described twice under
            // the cap, and both loads have to agree.
            EXPECT_EQ(r.out, c.described + "\n" + c.described + "\n");
            EXPECT_EQ(r.err, "");
        } else {
            // The load that returns null reports its message cut to 255 characters. The message
            // about the unknown word is longer than that when the word held is long, so it is cut
            // here in the same way.
            std::string loaded = "null " + c.described.substr(0, 255) + "\n";
            // The second attempt prints the whole message itself. For an unknown word that goes to
            // standard output, behind the line of the first attempt; for a name that is too long
            // it goes to standard error, and standard output holds the first line alone.
            EXPECT_TRUE(r.out == (c.onStdout ? loaded + c.described + "\n" : loaded)) << r.out.substr(0, 300);
            EXPECT_EQ(r.err, c.onStdout ? "" : c.described + "\n");
        }
    }
#endif
}
