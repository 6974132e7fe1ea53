// SPDX-License-Identifier: MIT
// The viewers' drawing of a given model against the recording GL layer: the buffers and ranges
// of hand-built models, the diffuse maps read from image files of each format, and the library's
// notices of a model's normals told in one line.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "buffers.h"
#include "fixture.h"
#include "glrecorder.h"
#include "maps.h"
#include "notices.h"

using namespace pektest;

namespace {

using Calls = std::vector<std::string>;

// Ambient, specular and emission are fixed at different values, the ones materialCalls() spells
// out, so a call that sent the wrong field would show. All four alphas are 1: an alpha of 0.5 in a
// recorded diffuse colour can only have come from opacity.
PEKmaterial material(GLfloat r, GLfloat g, GLfloat b, GLfloat opacity = 1.0f)
{
    PEKmaterial m{};
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.25f;
    m.diffuse[0] = r;
    m.diffuse[1] = g;
    m.diffuse[2] = b;
    m.specular[0] = m.specular[1] = m.specular[2] = 0.5f;
    m.ambient[3] = m.diffuse[3] = m.specular[3] = m.emmissive[3] = 1.0f;
    m.emmissive[0] = 0.125f;
    m.shininess = 200.0f;  // drawn as 128
    m.opacity = opacity;
    return m;
}

// A model put together by hand, its arrays owned here: what a reader that keeps per-triangle
// materials, maps, colours, lines and points gives.
struct HandModel {
    // Indices into these arrays start at 1 and slot 0 is only padding. The four vertices are the
    // corners of a unit square; texture coordinates 1 and 2 are (0.25, 0.5) and (1, 0.75); the
    // colours of vertices 1 to 4 are red, green, blue and grey.
    std::vector<GLfloat> vertices = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};  // slot 0, then 1..4
    std::vector<GLfloat> texcoords = {0, 0, 0.25f, 0.5f, 1, 0.75f};
    std::vector<GLfloat> colors = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    std::vector<PEKtriangle> triangles;
    std::vector<PEKmaterial> materials;
    std::vector<PEKline> lines;
    std::vector<GLuint> points;
    std::vector<GLuint> grouped;  // the one group's triangles
    PEKgroup group{};
    PEKmodel model{};

    // Gives all three corners the same texture coordinate, 0 standing for none; a test that needs
    // different ones edits tindices afterwards. The index goes into grouped before the triangle is
    // stored, while size() is still the new triangle's index.
    void triangle(GLuint a, GLuint b, GLuint c, GLuint texcoord, GLuint materialIndex)
    {
        PEKtriangle t{};
        t.vindices[0] = a;
        t.vindices[1] = b;
        t.vindices[2] = c;
        t.tindices[0] = t.tindices[1] = t.tindices[2] = texcoord;
        t.material = materialIndex;
        grouped.push_back(static_cast<GLuint>(triangles.size()));
        triangles.push_back(t);
    }

    // Points the model at the vectors as they are now, so it must be called again after anything
    // is added or removed: a vector that grows may move its storage. The result lives inside this
    // object and must not outlast it. Counts leave out slot 0, so 15 vertex floats make 15 / 3 - 1
    // = 4 vertices. An empty optional array becomes a null pointer.
    PEKmodel* get()
    {
        model.numvertices = static_cast<GLuint>(vertices.size() / 3 - 1);
        model.vertices = vertices.data();
        model.numtexcoords = static_cast<GLuint>(texcoords.size() / 2 - 1);
        model.texcoords = texcoords.empty() ? nullptr : texcoords.data();
        model.colors = colors.empty() ? nullptr : colors.data();
        model.numtriangles = static_cast<GLuint>(triangles.size());
        model.triangles = triangles.data();
        model.nummaterials = static_cast<GLuint>(materials.size());
        model.materials = materials.empty() ? nullptr : materials.data();
        model.numlines = static_cast<GLuint>(lines.size());
        model.lines = lines.empty() ? nullptr : lines.data();
        model.numpoints = static_cast<GLuint>(points.size());
        model.points = points.empty() ? nullptr : points.data();
        group.name = const_cast<char*>("default");
        group.numtriangles = static_cast<GLuint>(grouped.size());
        group.triangles = grouped.data();
        model.numgroups = 1;
        model.groups = &group;
        return &model;
    }
};

// The five calls expected for one of material()'s materials, in the order they must come. Only the
// diffuse colour differs between the tests. The shininess of 200 appears as 128, the most that
// OpenGL accepts.
Calls materialCalls(const char* diffuse, const char* emission = "0.125 0 0 1")
{
    return {"glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, 0.25 0.25 0.25 1)",
            std::string("glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ") + diffuse + ")",
            "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, 0.5 0.5 0.5 1)",
            std::string("glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, ") + emission + ")",
            "glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128)"};
}

// Lets an expected frame be written as a chain of call lists. It is found because the tests stand
// in this same namespace; argument-dependent lookup would not look here for a std::vector of
// strings.
Calls operator+(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One call to a line, so that a failed EXPECT_EQ shows a line by line difference instead of two
// long vectors.
std::string joined(const Calls& calls)
{
    std::string s;
    for (const std::string& c : calls)
        s += c + "\n";
    return s;
}

// A model of every kind of range: a textured material, the default one with vertex colours, a
// translucent one; a triangle without texture coordinates, one with a material past the table,
// a line segment and a point.
TEST(ViewerBuffers, RangesOfOneMaterialOpaqueFirstThenLinesPointsAndTheTranslucent)
{
    HandModel hand;
    hand.materials = {material(0.75f, 0.75f, 0.75f), material(0.5f, 0.5f, 1.0f, 0.5f), material(1, 1, 1)};
    // The translucent triangle is added first on purpose: its indices must still land behind those
    // of the opaque ones.
    hand.triangle(1, 2, 3, 0, 1);  // translucent
    hand.triangle(1, 3, 4, 1, 2);  // textured by the map of material 2
    hand.triangle(1, 2, 4, 0, 0);  // no texture coordinates: the vertex colours
    hand.triangle(2, 3, 4, 1, 2);
    hand.triangle(3, 4, 1, 0, 9);  // a material past the table is material 0
    // Triangle 1 now has the corners (1,1), (3,2) and (4,2), while triangle 3 uses vertices 3 and
    // 4 with texture coordinate 1. The same position must therefore be stored once for each
    // texture coordinate it is used with, which is why 4 vertices become 10.
    hand.triangles[1].tindices[1] = hand.triangles[1].tindices[2] = 2;
    hand.lines = {{{1, 3}, {0, 0}}};
    hand.points = {4};
    glReset();
    // The list holds one texture name for each material, 0 meaning no map, so only material 2 is
    // textured. The last argument is the texture for materials without a map; 0 here leaves them
    // plain.
    buildBuffers(hand.get(), PEK_TEXTURE | PEK_MATERIAL | PEK_VERTEX_COLOR | PEK_LINES | PEK_POINTS, {0, 0, 7}, 0);
    // welded (vertex, texture coordinate): 0 (1,0) 1 (2,0) 2 (3,0) 3 (1,1) 4 (3,2) 5 (4,2) 6 (4,0) 7 (2,1) 8 (3,1) 9
    // (4,1)
    const Calls built = {
        "glGenBuffers(2)",
        "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 2)",
        "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 3 4 5 7 8 9 0 1 6 2 6 0 0 1 2 0 2 6)",
        "glBindBuffer(GL_ARRAY_BUFFER, 1)",
        "glBufferData(GL_ARRAY_BUFFER, 0 0 0 0 0 1 0 0 1 0 0 0 0 0 1 0 1 1 0 0 0 0 0 1 0 0 0 0.25 0.5 1 0 0 "
        "1 1 0 1 0.75 0 0 1 0 1 0 1 0.75 0.5 0.5 0.5 0 1 0 0 0 0.5 0.5 0.5 1 0 0 0.25 0.5 0 1 0 "
        "1 1 0 0.25 0.5 0 0 1 0 1 0 0.25 0.5 0.5 0.5 0.5)",
        "glEnableClientState(GL_VERTEX_ARRAY)",
        "glVertexPointer(3, GL_FLOAT, 32, 0)",
        "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
        "glTexCoordPointer(2, GL_FLOAT, 32, 12)",
        "glColorPointer(3, GL_FLOAT, 32, 20)",
        "glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE)",
    };
    // The 18 indices are 6 for material 2, 6 for material 0, 3 translucent, 2 line ends and 1
    // point, which gives the starts 0, 6, 12, 15 and 17 seen in the frame below, counted in
    // indices and not bytes. A vertex is 3 position, 2 texture and 3 colour floats, hence the
    // stride of 32 bytes and the offsets 12 and 20.
    EXPECT_EQ(joined(glCalls()), joined(built));

    // GL_COLOR_MATERIAL has to be off while a material is set, since otherwise the current colour
    // would replace the diffuse one. The opacity reaches the blending through glBlendColor: vertex
    // colours of three components have alpha 1 and override the material's diffuse alpha. Culling
    // front faces and then back faces draws the same 3 indices twice, the far side before the near
    // one.
    const Calls frame =
        Calls{"glDisable(GL_COLOR_MATERIAL)"} + materialCalls("1 1 1 1") +
        Calls{"glBindTexture(GL_TEXTURE_2D, 7)", "glEnable(GL_TEXTURE_2D)", "glDisable(GL_COLOR_MATERIAL)",
              "glDisableClientState(GL_COLOR_ARRAY)", "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, 0)"} +
        materialCalls("0.75 0.75 0.75 1") +
        Calls{"glDisable(GL_TEXTURE_2D)", "glEnableClientState(GL_COLOR_ARRAY)", "glEnable(GL_COLOR_MATERIAL)",
              "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, 6)",
              // unlit, in the vertex colours
              "glDisable(GL_LIGHTING)", "glDisable(GL_TEXTURE_2D)", "glDisable(GL_COLOR_MATERIAL)",
              "glEnableClientState(GL_COLOR_ARRAY)", "glLineWidth(2)",
              "glDrawElements(GL_LINES, 2, GL_UNSIGNED_INT, 15)", "glLineWidth(1)", "glPointSize(5)",
              "glDrawElements(GL_POINTS, 1, GL_UNSIGNED_INT, 17)", "glPointSize(1)",
              "glDisableClientState(GL_COLOR_ARRAY)", "glEnable(GL_LIGHTING)",
              // blended by the opacity, back faces first, depth kept
              "glEnable(GL_BLEND)", "glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA)", "glDepthMask(0)",
              "glEnable(GL_CULL_FACE)"} +
        materialCalls("0.5 0.5 1 0.5") +
        Calls{"glDisable(GL_TEXTURE_2D)",    "glEnableClientState(GL_COLOR_ARRAY)",
              "glEnable(GL_COLOR_MATERIAL)", "glBlendColor(0 0 0 0.5)",
              "glCullFace(GL_FRONT)",        "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 12)",
              "glCullFace(GL_BACK)",         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 12)",
              "glDisable(GL_CULL_FACE)",     "glDepthMask(1)",
              "glDisable(GL_BLEND)"};
    // every frame the same, whatever the one before left
    for (int i = 0; i < 2; ++i) {
        // The first frame ends with GL_COLOR_MATERIAL and the colour array still on. The second
        // can match only if drawing sets its starting state itself.
        glReset();
        drawBuffers(hand.get());
        EXPECT_EQ(joined(glCalls()), joined(frame)) << "frame " << i;
    }
}

// The mode decides what is drawn: without PEK_MATERIAL no material and one range, without
// PEK_TEXTURE no texture, without PEK_VERTEX_COLOR, PEK_LINES and PEK_POINTS none of those.
TEST(ViewerBuffers, OnlyWhatTheModeAsks)
{
    HandModel hand;
    hand.materials = {material(0.75f, 0.75f, 0.75f), material(1, 1, 1, 0.5f)};
    hand.triangle(1, 2, 3, 1, 1);
    hand.triangle(1, 3, 4, 1, 0);
    hand.lines = {{{1, 3}, {0, 0}}};
    hand.points = {4};
    glReset();
    // Materials, a texture, a skin, colours, a line and a point are all supplied, so only the mode
    // can keep them out. Vertices are welded by position index alone, 4 of them at 12 bytes each,
    // and the triangle of the translucent material stays in its place in the single range.
    buildBuffers(hand.get(), PEK_NONE, {0, 5}, 6);
    EXPECT_EQ(joined(glCalls()),
              joined({"glGenBuffers(2)", "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 2)",
                      "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0 1 2 0 2 3)", "glBindBuffer(GL_ARRAY_BUFFER, 1)",
                      "glBufferData(GL_ARRAY_BUFFER, 0 0 0 1 0 0 1 1 0 0 1 0)", "glEnableClientState(GL_VERTEX_ARRAY)",
                      "glVertexPointer(3, GL_FLOAT, 12, 0)"}));
    glReset();
    drawBuffers(hand.get());
    EXPECT_EQ(joined(glCalls()), joined({"glDisable(GL_COLOR_MATERIAL)", "glDisable(GL_TEXTURE_2D)",
                                         "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, 0)"}));

    // with texture coordinates, the skin where a material has no map of its own
    glReset();
    // Material 0 has no map and takes the skin, 6; material 1 has its own, 5. The translucent
    // triangle was added first but is drawn last, from index 3. Its range only binds the other
    // texture, as texturing is already on.
    buildBuffers(hand.get(), PEK_TEXTURE | PEK_MATERIAL, {0, 5}, 6);
    glReset();
    drawBuffers(hand.get());
    const Calls textured = Calls{"glDisable(GL_COLOR_MATERIAL)"} + materialCalls("0.75 0.75 0.75 1") +
                           Calls{"glBindTexture(GL_TEXTURE_2D, 6)",
                                 "glEnable(GL_TEXTURE_2D)",
                                 "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 0)",
                                 "glEnable(GL_BLEND)",
                                 "glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA)",
                                 "glDepthMask(0)",
                                 "glEnable(GL_CULL_FACE)"} +
                           materialCalls("1 1 1 0.5") +
                           Calls{"glBindTexture(GL_TEXTURE_2D, 5)",
                                 "glBlendColor(0 0 0 0.5)",
                                 "glCullFace(GL_FRONT)",
                                 "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 3)",
                                 "glCullFace(GL_BACK)",
                                 "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 3)",
                                 "glDisable(GL_CULL_FACE)",
                                 "glDepthMask(1)",
                                 "glDisable(GL_BLEND)"};
    EXPECT_EQ(joined(glCalls()), joined(textured));
}

// A reader that keeps no triangle's material leaves them all 0; each group's material is then
// its triangles', as pekDraw applies it.
TEST(ViewerBuffers, EachTriangleTakesItsOwnMaterialNotItsGroups)
{
    HandModel hand;
    hand.colors.clear();
    hand.materials = {material(0.75f, 0.75f, 0.75f), material(1, 0, 0)};
    hand.triangle(1, 2, 3, 0, 0);
    hand.triangle(1, 3, 4, 0, 1);
    // The group names the red material while its first triangle names material 0. Drawing by group
    // would turn both triangles red and make one range of them.
    hand.group.material = 1;
    PEKmodel* m = hand.get();
    glReset();
    buildBuffers(m, PEK_MATERIAL, {}, 0);
    // The third call, after the buffers are generated and the index buffer bound, carries the
    // indices.
    EXPECT_EQ(glCalls()[2], "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 0 1 2 0 2 3)");
    glReset();
    drawBuffers(m);
    EXPECT_EQ(joined(glCalls()),
              joined(Calls{"glDisable(GL_COLOR_MATERIAL)"} + materialCalls("0.75 0.75 0.75 1") +
                     Calls{"glDisable(GL_TEXTURE_2D)", "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 0)"} +
                     materialCalls("1 0 0 1") + Calls{"glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, 3)"}));
}

// An 8 x 8 image, its top half red and its bottom half blue, in the format of the extension.
std::string writeImage(const TempDir& dir, const std::string& extension)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgb.insert(rgb.end(),
                       {static_cast<unsigned char>(y < 4 ? 255 : 0), 0, static_cast<unsigned char>(y < 4 ? 0 : 255)});
    const std::string path = dir.path("image." + extension);
    // Any extension other than png, bmp and tga is written as JPEG. Only the PNG writer takes the
    // length of a row, 8 * 3 bytes.
    int written = extension == "png"   ? stbi_write_png(path.c_str(), 8, 8, 3, rgb.data(), 8 * 3)
                  : extension == "bmp" ? stbi_write_bmp(path.c_str(), 8, 8, 3, rgb.data())
                  : extension == "tga" ? stbi_write_tga(path.c_str(), 8, 8, 3, rgb.data())
                                       : stbi_write_jpg(path.c_str(), 8, 8, 3, rgb.data(), 100);
    // The writers return 0 on failure. This cannot be an ASSERT, which returns without a value and
    // so needs a void function.
    EXPECT_NE(written, 0) << path;
    return path;
}

// A channel may be off by 12, so 243 still passes for 255. Alpha must be exactly 255: the files
// carry none, and the reader has to fill in opaque.
bool near(const unsigned char* pixel, int r, int g, int b)
{
    // JPEG's colours come back within a few levels
    auto close = [](int a, int e) { return a >= e - 12 && a <= e + 12; };
    return close(pixel[0], r) && close(pixel[1], g) && close(pixel[2], b) && pixel[3] == 255;
}

// OpenGL takes the first row of texture data as the bottom one, whereas the image files here are
// written from the top, so the reader has to turn the rows over.
TEST(ViewerMaps, EachFormatReadBottomRowFirst)
{
    TempDir dir;
    for (const char* extension : {"png", "jpg", "tga", "bmp"}) {
        SCOPED_TRACE(extension);
        Image image;
        std::string reason;
        ASSERT_TRUE(readImage(writeImage(dir, extension).c_str(), image, reason)) << reason;
        EXPECT_EQ(image.width, 8);
        EXPECT_EQ(image.height, 8);
        // Fatal on a mismatch, because the checks below index into these 256 bytes.
        ASSERT_EQ(image.rgba.size(), 8u * 8 * 4);
        EXPECT_TRUE(near(&image.rgba[0], 0, 0, 255)) << "the first row is the file's last, blue";
        // Column 7 of row 7, the very last pixel, starting at byte 252.
        EXPECT_TRUE(near(&image.rgba[4 * (8 * 7 + 7)], 255, 0, 0)) << "the last row is the file's first, red";
    }
}

TEST(ViewerMaps, FilesThatCannotBeReadSayWhy)
{
    TempDir dir;
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir.path("missing.png"), "No such file or directory"},
        {dir.write("text.png", "not an image\n"), "unknown image type"},
        {dir.write("short.png", std::string("\x89PNG\r\n\x1a\n", 8)), ""},  // stb_image's own words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Image image;
        // A mark that no file here would produce, to show afterwards that a failed read did not
        // touch the image.
        image.width = 3;
        std::string reason;
        EXPECT_FALSE(readImage(c.path.c_str(), image, reason));
        EXPECT_FALSE(reason.empty());
        // A case without expected words only has to give some reason, since the text is the
        // library's and not the viewer's.
        if (!c.reason.empty()) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(image.width, 3) << "the image is left as it was";
    }
}

// Each path read once, whichever materials share it; a file that cannot be used is one line and
// no texture, the material keeping its colour.
TEST(ViewerMaps, EachPathOnceAndOneLineForAFileThatCannotBeUsed)
{
    TempDir dir;
    // These strings must outlive the model's use, as the materials below only point into them.
    const std::string png = writeImage(dir, "png"), missing = dir.path("missing.tga");
    HandModel hand;
    hand.materials = {material(1, 1, 1), material(1, 1, 1), material(1, 1, 1), material(1, 1, 1), material(1, 1, 1)};
    char* paths[] = {nullptr, const_cast<char*>(png.c_str()), const_cast<char*>(missing.c_str()),
                     const_cast<char*>(png.c_str()), const_cast<char*>(missing.c_str())};
    // By material the paths are none, PNG, missing, PNG, missing, so each file is shared by two
    // materials and one material has no map at all.
    for (size_t i = 0; i < hand.materials.size(); ++i)
        hand.materials[i].maps[PEK_MAP_KD].name = hand.materials[i].maps[PEK_MAP_KD].path = paths[i];
    hand.materials[1].maps[PEK_MAP_KD].clamp = GL_TRUE;  // the first use's options are the texture's
    glReset();
    testing::internal::CaptureStderr();
    std::vector<GLuint> textures = loadDiffuseMaps(hand.get(), "stillview");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "stillview: cannot read texture \"" + missing + "\": No such file or directory\n");
    // Both users of the PNG get the one texture, 1. A material without a map and one whose file
    // failed look the same to the caller: 0.
    EXPECT_EQ(textures, (std::vector<GLuint>{0, 1, 0, 1, 0}));
    // Ten calls cover all five materials: one query of the size limit, one texture generated and
    // one upload, with nothing for the second use or the missing file.
    ASSERT_EQ(glCalls().size(), 10u);
    EXPECT_EQ(glCalls()[0], "glGetIntegerv(GL_MAX_TEXTURE_SIZE)");
    EXPECT_EQ(glCalls()[1], "glGenTextures(1)");
    EXPECT_EQ(glCalls()[2], "glBindTexture(GL_TEXTURE_2D, 1)");
    EXPECT_EQ(glCalls()[3], "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)");
    EXPECT_EQ(glCalls()[4], "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)");
    EXPECT_EQ(glCalls()[9], "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8x8, 0, GL_RGBA, 1:)");

    // an image larger than the context takes is no texture either
    glMaxTextureSize = 4;
    // Keeps the material without a map and the first one with the PNG, whose 8 x 8 pixels now
    // exceed the limit of 4.
    hand.materials.resize(2);
    testing::internal::CaptureStderr();
    textures = loadDiffuseMaps(hand.get(), "spinview");
    // Put back before the checks, because the setting outlives this test.
    glMaxTextureSize = 4096;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "spinview: cannot read texture \"" + png + "\": 8 x 8 pixels, more than the largest texture, 4\n");
    EXPECT_EQ(textures, (std::vector<GLuint>{0, 0}));
}

// With no materials the function must return before it makes any GL call, even the query of the
// texture size limit.
TEST(ViewerMaps, AModelWithoutMaterialsHasNoMaps)
{
    HandModel hand;
    glReset();
    EXPECT_TRUE(loadDiffuseMaps(hand.get(), "stillview").empty());
    EXPECT_TRUE(glCalls().empty());
}

// A triangle, then vertices that only lines and points use (or none at all).
std::string withUnused(int unused)
{
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (int i = 0; i < unused; ++i)
        obj += "v " + std::to_string(i) + " 5 0\n";
    if (unused >= 2)
        obj += "l 4 5\n";
    if (unused >= 3)
        obj += "p 6\n";
    return obj;
}

// Each normals computation's vertices without a triangle told in one line, on standard error,
// whichever of the two computations; none, no line.
TEST(ViewerNotices, EachComputationsVerticesWithoutATriangleInOneLine)
{
    const struct {
        int unused;
        bool smoothingGroups;
        std::string err;
    } cases[] = {
        {0, false, ""},
        {1, false, "pekVertexNormals(): 1 vertex w/o a triangle\n"},
        {3, false, "pekVertexNormals(): 3 vertices w/o a triangle\n"},
        {1, true, "pekSmoothingGroupNormals(): 1 vertex w/o a triangle\n"},
        {20000, true, "pekSmoothingGroupNormals(): 20000 vertices w/o a triangle\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        ModelPtr m = loadText(withUnused(c.unused));
        ChildResult r = runChild([&] {
            NoticeSummary summary;
            pekFacetNormals(m.get());
            if (c.smoothingGroups)
                pekSmoothingGroupNormals(m.get());
            else
                pekVertexNormals(m.get(), 90.0f);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Two computations in one summary's life are a line each, in their order; and once it ends the
// library prints its own line a vertex again.
TEST(ViewerNotices, OneLineEachComputationThenTheLibrarysOwnLinesAgain)
{
    ModelPtr m = loadText(withUnused(2));
    ChildResult r = runChild([&] {
        {
            NoticeSummary summary;
            pekFacetNormals(m.get());
            pekVertexNormals(m.get(), 90.0f);
            pekSmoothingGroupNormals(m.get());
        }
        pekVertexNormals(m.get(), 90.0f);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pekVertexNormals(): 2 vertices w/o a triangle\n"
                     "pekSmoothingGroupNormals(): 2 vertices w/o a triangle\n"
                     "pekVertexNormals(): vertex w/o a triangle\n"
                     "pekVertexNormals(): vertex w/o a triangle\n");
}

// Every other message goes on word for word, to the stream pek.h names for it, after the count
// of the notices before it.
TEST(ViewerNotices, OtherMessagesWordForWordToTheirStreams)
{
    TempDir dir;
    const std::string unknown = dir.write("unknown.obj", "vx 1 2\n");
    const std::string absent = dir.path("absent.obj");
    const struct {
        const char* name;
        std::function<void(PEKmodel*)> action;
        int status;
        std::string out, err;
    } cases[] = {
        {"a material the table lacks", [](PEKmodel* m) { pekFindMaterial(m, "x"); }, 0,
         "pekFindMaterial():  can't find material \"x\".\n", "pekVertexNormals(): 1 vertex w/o a triangle\n"},
        {"a drawing warning", [](PEKmodel* m) { pekDraw(m, PEK_TEXTURE); }, 0,
         "pekDraw() warning: texture render mode requested with no texture coordinates defined.\n",
         "pekVertexNormals(): 1 vertex w/o a triangle\n"},
        {"the unknown token", [&](PEKmodel*) { pekReadOBJ(unknown.c_str()); }, 1,
         "pekFirstPass(): Unknown token \"vx\".\n", "pekVertexNormals(): 1 vertex w/o a triangle\n"},
        {"a failure", [&](PEKmodel*) { pekReadOBJ(absent.c_str()); }, 1, "",
         "pekVertexNormals(): 1 vertex w/o a triangle\npekReadOBJ() failed: can't open data file \"" + absent +
             "\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = loadText(withUnused(1));
        ChildResult r = runChild([&] {
            NoticeSummary summary;
            pekFacetNormals(m.get());
            pekVertexNormals(m.get(), 90.0f);
            c.action(m.get());
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
