// SPDX-License-Identifier: MIT
// Material library reader: statements, defaults, shininess scaling, names, paths, failures, long tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/input.h"
#include "pek/internal.h"
#include "pek/lexer.h"
#include "pek/mtlreader.h"
#include "pek/objreader.h"
#include "readalike.h"

using namespace pektest;

namespace {

// One record to look at after a load. Emission is not part of it, because expectMaterial holds
// that to its default for each row.
struct Expect {
    // Record 0 is the built-in "default", so the first newmtl of a library lands at index 1 and
    // the second at index 2.
    GLuint index;
    const char* name;
    // The fourth component is 1 in each row: the statements give three numbers at most and leave
    // the alpha alone.
    float diffuse[4], ambient[4], specular[4];
    // The value as stored, after the reader has scaled it, not the number written after Ns.
    float shininess;
};

// The diffuse colour a record starts with. Rows use its first three values for components the
// library text leaves untouched, so a short "Kd 0.5 0.25" is expected to end in D[2], 0.8.
constexpr float D[4] = {0.8f, 0.8f, 0.8f, 1.0f};

// A string the expected records point to, never freed.
char* literal(const char* s)
{
    // The cast only matches the record's non-const pointer type. The bytes belong to string
    // literals, so nothing may write through the result.
    return const_cast<char*>(s);
}

// Assigns a braced list to a fixed-size array, which C++ does not allow directly. The array is
// taken by reference so that n is deduced from it. The list must hold no more than n values,
// because the length is not checked.
template <size_t n>
void put(GLfloat (&to)[n], std::initializer_list<GLfloat> values)
{
    // Copies as many values as the list has. A shorter list would leave the array's last elements
    // as they were.
    std::copy(values.begin(), values.end(), to);
}

// Loads a one-line model whose sole content is the mtllib statement, so what the model holds comes
// from the given library text. A failed load gives a null pointer, which callers check before they
// look at any record.
ModelPtr withLibrary(const std::string& mtl)
{
    // Must outlive the load below, since the reader opens both files in it. The returned model is
    // built before this goes out of scope.
    TempDir dir;
    // The library has to be on disk before the model is loaded, since loading the model is what
    // opens it.
    dir.write("model.mtl", mtl);
    // No error buffer is passed, so a failure shows only as a null model.
    return ModelPtr(pekLoadOBJ(dir.write("model.obj", "mtllib model.mtl\n").c_str(), nullptr, 0));
}

// Colours are compared exactly, because a stored colour is just the float nearest to the written
// decimal. Shininess is the result of a division and a multiplication, so it is compared within a
// few units in the last place.
void expectMaterial(const PEKmaterial& m, const Expect& e)
{
    EXPECT_STREQ(m.name, e.name);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.diffuse[k], e.diffuse[k]) << "diffuse " << k;
        EXPECT_EQ(m.ambient[k], e.ambient[k]) << "ambient " << k;
        EXPECT_EQ(m.specular[k], e.specular[k]) << "specular " << k;
        // Black with an alpha of 1 is the emission of an untouched record. Rows that set Ke
        // therefore belong in the Fields test, not in a table checked by this function.
        EXPECT_EQ(m.emmissive[k], k < 3 ? 0.0f : 1.0f);
    }
    EXPECT_FLOAT_EQ(m.shininess, e.shininess);
}

}  // namespace

// Covers the basic statements with default values written out as numbers. The tests that begin
// from a MaterialTable record take their defaults from the library itself, so a changed default
// colour or shininess shows up here, not there.
TEST(MtlReader, Statements)
{
    struct Case {
        const char* name;
        // A std::string rather than a pointer, because one row builds its text by joining a run of
        // 300 characters into the line.
        std::string mtl;
        // Includes the built-in "default", so an empty library still counts 1 and a library with
        // one newmtl counts 2.
        GLuint count;
        // Ns is divided by 1000 and multiplied by 128: 500 gives 64, 250 gives 32, and 2000 gives
        // 256 with no upper limit. The starting value 65 is already in the stored scale. An Ns
        // without a readable number still runs the scaling on it, which gives 65 / 1000 * 128 =
        // 8.32.
        Expect expect;
    } cases[] = {
        {"empty library", "", 1, {0, "default", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"only comments",
         "# a\n#b\n",
         1,
         {0, "default", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"before the first material changes default",
         "Kd 0.1 0.2 0.3\n",
         1,
         {0, "default", {0.1f, 0.2f, 0.3f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"colours and shininess",
         "newmtl red\nKd 1 0 0\nKa 0.5 0 0\nKs 0.25 0.25 0.25\nNs 500\n",
         2,
         {1, "red", {1, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 1}, 64}},
        {"Ns 1000",
         "newmtl a\nNs 1000\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 128}},
        {"Ns 2000 is not clamped",
         "newmtl a\nNs 2000\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 256}},
        {"an unreadable Ns scales the old value",
         "newmtl a\nNs x\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65.0f / 1000 * 128}},
        {"Ni does not touch the shininess",
         "newmtl a\nNs 250\nNi 1.45\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 32}},
        {"a short colour keeps the rest",
         "newmtl a\nKd 0.5 0.25\nKs 1 1 1\n",
         2,
         {1, "a", {0.5f, 0.25f, D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {1, 1, 1, 1}, 65}},
        {"numbers may cross lines",
         "newmtl a\nKd 0.5\n0.25\n0.125\n",
         2,
         {1, "a", {0.5f, 0.25f, 0.125f, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"words after the numbers are statements",
         "newmtl a\nKd 1 1 1 Ks 0.5 0.5 0.5 # note\n",
         2,
         {1, "a", {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}, 65}},
        {"other K words and statements are skipped",
         "newmtl a\nK 1\nKz 1 1 1\nmap_Kx x.png\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"two words: the second names it",
         "newmtl red glossy extra\n",
         2,
         {1, "glossy", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"no name gives the empty name",
         "newmtl\n",
         2,
         {1, "", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"a long line is skipped whole",
         "newmtl a\nmap_Kd " + std::string(300, 'p') + " newmtl b Kd 0 0 0\n",
         2,
         {1, "a", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"only newmtl starts a material",
         "newmtl a\nnorm n.png\nnewmtlx b\nn c\nname d\nnewmtl e\nnewmt f\n",
         3,
         {2, "e", {D[0], D[1], D[2], 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
        {"a surplus material statement is ignored",
         "newmtl a\nKd 1 1 1 newmtl x\nKd 0 0 1\n",
         2,
         {1, "a", {0, 0, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 1}, 65}},
    };
    // Each row loads in a directory of its own, so no row sees another's library. An ASSERT that
    // fails in here leaves the whole test, and the rows after it do not run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = withLibrary(c.mtl);
        ASSERT_TRUE(m);
        // Has to stop the test on a mismatch, because the next line indexes the table with the
        // row's index.
        ASSERT_EQ(m->nummaterials, c.count);
        expectMaterial(m->materials[c.expect.index], c.expect);
        // Statements before the first newmtl may change the values of record 0, but its name
        // stays.
        EXPECT_STREQ(m->materials[0].name, "default");
    }
}

// Compares whole records, so a statement that also touches some unrelated field is caught. For
// opacity, Tr stores one minus its number (0.3 gives 0.7), but only while no readable d has been
// seen for the same material. With "d 0.75" and then "Tr 0.5" the opacity stays 0.75, and a d
// after a Tr overrides it.
TEST(MtlReader, Fields)
{
    // each case: a library, the record to look at, and how it differs from a record of defaults
    using Edit = void (*)(PEKmaterial&);
    const struct Case {
        const char* name;
        const char* mtl;
        GLuint index;
        // Applied to a copy of a default record, so a row names just the fields it expects to
        // change. An empty body means that the text must change nothing.
        Edit edit;
    } cases[] = {
        {"Ke sets the emission", "newmtl a\nKe 0.5 0.25 1\n", 1,
         [](PEKmaterial& m) {
             // Ke gives three numbers. The fourth value is the default alpha, repeated here
             // because put fills the whole array.
             put(m.emmissive, {0.5f, 0.25f, 1, 1});
         }},
        {"a word that begins with Ke", "newmtl a\nKemit 1 1 1\n", 1,
         [](PEKmaterial& m) {
             // Ke is matched by its first two characters, like Kd and Ns, so "Kemit" is read as an
             // emission.
             put(m.emmissive, {1, 1, 1, 1});
         }},
        {"a short Ke keeps the rest", "Ke 0.5\nKd 1 1 1\n", 0,
         [](PEKmaterial& m) {
             // One number sets the red component alone. Reading stops at the word Kd on the next
             // line, which must still be taken as a statement of its own.
             m.emmissive[0] = 0.5f;
             put(m.diffuse, {1, 1, 1, 1});
         }},
        {"d sets the opacity", "newmtl a\nd 0.5\n", 1, [](PEKmaterial& m) { m.opacity = 0.5f; }},
        {"Tr is one less the opacity", "newmtl a\nTr 0.25\n", 1, [](PEKmaterial& m) { m.opacity = 0.75f; }},
        {"a Tr after d leaves d's opacity", "newmtl a\nd 0.75\nTr 0.5\n", 1, [](PEKmaterial& m) { m.opacity = 0.75f; }},
        {"d after Tr wins", "newmtl a\nTr 0.75\nd 0.5\n", 1, [](PEKmaterial& m) { m.opacity = 0.5f; }},
        {"the last d of several, a Tr between them", "newmtl a\nd 0.25\nTr 0.5\nd 0.75\nTr 0.1\n", 1,
         [](PEKmaterial& m) { m.opacity = 0.75f; }},
        {"the last Tr without a d", "newmtl a\nTr 0.5\nTr 0.3\n", 1, [](PEKmaterial& m) { m.opacity = 0.7f; }},
        {"an unreadable d gives no opacity, and Tr counts", "newmtl a\nd x\nTr 0.3\n", 1,
         [](PEKmaterial& m) { m.opacity = 0.7f; }},
        {"one material's d is not the next one's", "newmtl a\nd 0.75\nnewmtl b\nTr 0.3\n", 2,
         [](PEKmaterial& m) { m.opacity = 0.7f; }},
        {"nor the one before's", "newmtl a\nTr 0.3\nnewmtl b\nd 0.75\n", 1, [](PEKmaterial& m) { m.opacity = 0.7f; }},
        {"default's d and Tr before the first material", "d 0.75\nTr 0.5\nnewmtl a\n", 0,
         [](PEKmaterial& m) { m.opacity = 0.75f; }},
        {"an unreadable d or Tr keeps the opacity", "newmtl a\nd 0.5\nd x\nTr\n", 1,
         [](PEKmaterial& m) { m.opacity = 0.5f; }},
        {"the halo form is not read", "newmtl a\nd -halo 0.5\n", 1, [](PEKmaterial&) {}},
        {"Ni sets the index of refraction", "newmtl a\nNi 1.45\n", 1, [](PEKmaterial& m) { m.ior = 1.45f; }},
        {"Tf sets the transmission", "newmtl a\nTf 0.1 0.2 0.3\n", 1,
         [](PEKmaterial& m) {
             // Transmission has three components and no alpha.
             put(m.transmission, {0.1f, 0.2f, 0.3f});
         }},
        {"Kt as Tf", "newmtl a\nKt 0.1 0.2 0.3\n", 1,
         [](PEKmaterial& m) {
             put(m.transmission, {0.1f, 0.2f, 0.3f});
         }},
        {"one number is grey", "newmtl a\nTf 0.5\nKd 1 1 1\n", 1,
         [](PEKmaterial& m) {
             // A single number after Tf is spread over all three components. This differs from the
             // K colours, where "Ke 0.5" sets only the first. The Kd line after it checks that the
             // search for more numbers did not swallow the next statement.
             put(m.transmission, {0.5f, 0.5f, 0.5f});
             put(m.diffuse, {1, 1, 1, 1});
         }},
        {"two numbers keep the third", "newmtl a\nTf 0.5 0.25\n", 1,
         [](PEKmaterial& m) {
             // The grey rule is for exactly one number. With two, the third component keeps its
             // default of 1.
             put(m.transmission, {0.5f, 0.25f, 1});
         }},
        {"the xyz and spectral forms are not read", "newmtl a\nTf xyz 0.5 0.5 0.5\nTf spectral f.rfl 1\n", 1,
         [](PEKmaterial&) {}},
        {"illum", "newmtl a\nillum 2\n", 1, [](PEKmaterial& m) { m.illum = 2; }},
        {"an illum past the range saturates", "newmtl a\nillum 99999999999\n", 1,
         [](PEKmaterial& m) { m.illum = INT32_MAX; }},
        {"an unreadable illum keeps the value", "newmtl a\nillum x\n", 1, [](PEKmaterial&) {}},
        {"the physically based values", "newmtl a\nPr 0.1\nPm 0.2\nPs 0.3\nPc 0.4\nPcr 0.5\naniso 0.6\nanisor 0.7\n", 1,
         [](PEKmaterial& m) {
             // Seven keywords, seven different values, so that two of them stored in each other's
             // field would be noticed.
             m.roughness = 0.1f;
             m.metallic = 0.2f;
             m.sheen = 0.3f;
             m.clearcoat = 0.4f;
             m.clearcoatroughness = 0.5f;
             m.anisotropy = 0.6f;
             m.anisotropyrotation = 0.7f;
         }},
        {"keywords compared whole", "newmtl a\ndx 0.5\nTrx 0.5\nPrx 0.5\nPcrx 0.5\nanisox 0.5\nillumx 2\nP 1\n", 1,
         [](PEKmaterial&) {}},
        {"Ni and Kt by their first two characters", "newmtl a\nNix 1.5\nKtx 0.5\n", 1,
         [](PEKmaterial& m) {
             // Ni and Kt accept any ending after their first two characters, while d, Tr, illum
             // and the P and aniso words must match whole, as the row before this one checks.
             m.ior = 1.5f;
             put(m.transmission, {0.5f, 0.5f, 0.5f});
         }},
        {"before the first material: default", "d 0.5\nPm 1\nnewmtl a\n", 0,
         [](PEKmaterial& m) {
             // With no newmtl read yet, the statements go to record 0. The later "newmtl a" must
             // not take these values along or reset them.
             m.opacity = 0.5f;
             m.metallic = 1;
         }},
        {"numbers cross lines, words after them are statements", "newmtl a\nPm\n0.5 d 0.25 Ni 2 # x\n", 1,
         [](PEKmaterial& m) {
             // A line end does not end a statement that still wants its number: Pm finds 0.5 on
             // the next line. The words after that number are then read as new statements on the
             // same line.
             m.metallic = 0.5f;
             m.opacity = 0.25f;
             m.ior = 2;
         }},
    };
    // One record as the library itself initialises it, which serves as the base of each expected
    // record.
    pek::MaterialTable defaults;
    defaults.allocate(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelPtr m = withLibrary(c.mtl);
        ASSERT_TRUE(m);
        // Guards the index used below. A library whose newmtl was missed would otherwise be read
        // past the end of its table.
        ASSERT_LT(c.index, m->nummaterials);
        // A plain struct copy, taken anew for each row so that one row's edit does not reach the
        // next.
        PEKmaterial expected = defaults[0];
        // The name is not what these rows are about, so it is borrowed from the loaded record to
        // make it compare equal. The pointer belongs to m, which must stay alive until the
        // comparison is done.
        expected.name = m->materials[c.index].name;
        c.edit(expected);
        // The helper returns a text that describes the first mismatch or is empty when the records
        // agree, so a failure says what differs.
        EXPECT_EQ(materialDifference(m->materials[c.index], expected), "");
    }
}

// A map statement is read as options first and a name after them. The name starts at the first
// word that cannot be taken as an option or as an option's value, and from there the rest of the
// line belongs to it, inner blanks included.
TEST(MtlReader, MapsTheirOptionsAndNames)
{
    // each case: a library's statements for material "a", and how its maps differ from the
    // defaults; every map that names a file has the path "d/lib/" and the name
    using Edit = void (*)(PEKmaterial&);
    const struct Case {
        const char* name;
        // A std::string so that a row can hold a NUL byte. That row passes its length, 18, because
        // construction from a plain literal would stop at the NUL.
        std::string mtl;
        Edit edit;
    } cases[] = {
        {"a diffuse map", "map_Kd wood.png\n", [](PEKmaterial& m) { m.maps[PEK_MAP_KD].name = literal("wood.png"); }},
        {"every statement names its map",
         "map_Ka a\nmap_Kd b\nmap_Ks c\nmap_Ns d\nmap_d e\nmap_Ke f\nbump g\ndisp h\nrefl i\nnorm j\nmap_Pr k\n"
         "map_Pm l\nmap_Ps m\n",
         [](PEKmaterial& m) {
             // Listed in the order of the PEK_MAP_ indices, which is also the order of the
             // statements in this row: map_Ka gives "a" at index 0, and bump gives "g" at index 6.
             // A new map index needs a letter here and a statement above.
             const char* names[PEK_MAP_COUNT] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"};
             for (int i = 0; i < PEK_MAP_COUNT; ++i)
                 m.maps[i].name = literal(names[i]);
         }},
        {"map_Bump and map_bump are bump", "map_Bump x\n",
         [](PEKmaterial& m) { m.maps[PEK_MAP_BUMP].name = literal("x"); }},
        {"map_bump", "map_bump y\n", [](PEKmaterial& m) { m.maps[PEK_MAP_BUMP].name = literal("y"); }},
        {"keywords compared whole and as written", "map_kd x\nMAP_KD x\nmap_Kdx x\nBump x\nnormal x\nmap_Pc x\n",
         [](PEKmaterial&) {}},
        {"every option",
         "map_Kd -o 1 2 3 -s 4 5 6 -t 7 8 9 -bm 0.5 -clamp on -blendu off -blendv off -mm 0.1 0.9 -boost 2 -texres 512 "
         "-imfchan r -type sphere f.png\n",
         [](PEKmaterial& m) {
             // A reference into the record, so that the lines below change the expected map and
             // not a copy of it.
             PEKtexture& t = m.maps[PEK_MAP_KD];
             put(t.offset, {1, 2, 3});
             put(t.scale, {4, 5, 6});
             put(t.turbulence, {7, 8, 9});
             t.bumpmultiplier = 0.5f;
             t.clamp = 1;
             t.blendu = t.blendv = 0;
             // The two numbers of -mm go to two separate fields, the first to base and the second
             // to gain.
             t.base = 0.1f;
             t.gain = 0.9f;
             t.boost = 2;
             t.resolution = 512;
             // The channel is kept as a single character, while -type keeps its whole word as a
             // string.
             t.channel = 'r';
             t.type = literal("sphere");
             t.name = literal("f.png");
         }},
        {"fewer numbers keep the rest", "map_Kd -s 2 -o 0.5 0.25 -mm 0.5 f.png\n",
         [](PEKmaterial& m) {
             PEKtexture& t = m.maps[PEK_MAP_KD];
             // Numbers not given keep the defaults, which are 1 for scale and 0 for offset: "-s 2"
             // gives 2 1 1, not 2 2 2. One number after -mm sets base and leaves gain alone.
             put(t.scale, {2, 1, 1});
             put(t.offset, {0.5f, 0.25f, 0});
             t.base = 0.5f;
             t.name = literal("f.png");
         }},
        {"a name that begins as a number", "map_Kd -s 1 1 1 2.png\nmap_Ka -bm 1e 3d.png\n",
         [](PEKmaterial& m) {
             // A word is a number only when all of it reads as one. "2.png" is therefore a name,
             // and "1e" after -bm is not a value, so the name starts there and the multiplier
             // keeps its default.
             m.maps[PEK_MAP_KD].name = literal("2.png");
             m.maps[PEK_MAP_KA].name = literal("1e 3d.png");
         }},
        {"a value that is not one is the name's start", "map_Kd -clamp maybe x.png\nmap_Ka -imfchan q -texres 1.5 y\n",
         [](PEKmaterial& m) {
             // "maybe" is neither on nor off, so it starts the name. In the second line "q" is no
             // channel and starts the name too, which makes the later "-texres 1.5" part of that
             // name instead of an option.
             m.maps[PEK_MAP_KD].name = literal("maybe x.png");
             m.maps[PEK_MAP_KA].name = literal("q -texres 1.5 y");
         }},
        {"an option of no kept value, and one unknown", "map_Kd -cc on x.png\nmap_Ka -halo y.png\n",
         [](PEKmaterial& m) {
             // -cc is known, so its value is consumed even though nothing is stored. -halo is not
             // known for maps, so the name begins with the dash.
             m.maps[PEK_MAP_KD].name = literal("x.png");
             m.maps[PEK_MAP_KA].name = literal("-halo y.png");
         }},
        {"spaces inside a name are kept, blanks and CR around it not", "map_Kd \t my wood  grain.png \t\r\n",
         [](PEKmaterial& m) { m.maps[PEK_MAP_KD].name = literal("my wood  grain.png"); }},
        {"options after the name are the name's", "map_Kd x.png -s 2\n",
         [](PEKmaterial& m) { m.maps[PEK_MAP_KD].name = literal("x.png -s 2"); }},
        {"a name cut at a NUL", std::string("map_Kd ab\0cd -s 2\n", 18),
         [](PEKmaterial& m) { m.maps[PEK_MAP_KD].name = literal("ab"); }},
        {"the last one wins, from the defaults", "map_Kd -s 2 x.png\nmap_Kd -clamp on y.png\n",
         [](PEKmaterial& m) {
             // A second statement for the same map starts over from the defaults: the "-s 2" of
             // the first one must not remain beside the new clamp.
             m.maps[PEK_MAP_KD].clamp = 1;
             m.maps[PEK_MAP_KD].name = literal("y.png");
         }},
        {"no name keeps no map", "map_Kd\nmap_Ka -o\nmap_Ks -s 1 2 3\nmap_Ns -clamp on\nmap_d -type\nmap_Ke \t \r\n",
         [](PEKmaterial&) {}},
        {"nor replaces one", "map_Kd x.png\nmap_Kd -o 1\n",
         [](PEKmaterial& m) { m.maps[PEK_MAP_KD].name = literal("x.png"); }},
        {"the next line is another statement", "map_Kd -o\n1 2 3\nmap_Ka -s\nd 0.5\n",
         [](PEKmaterial& m) { m.opacity = 0.5f; }},
    };
    // The base of each expected record, maps included. A map that no statement names has a null
    // name here.
    pek::MaterialTable defaults;
    defaults.allocate(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOpener opener;
        // The rows hold just the map statements. Putting a newmtl in front sends them to record 1.
        const std::string mtl = "newmtl a\n" + c.mtl;
        // Model and library sit in different directories, so the expected path "d/lib/" shows that
        // both parts are joined: the model's "d/" and the "lib/" written in the mtllib statement.
        opener.add("d/m.obj", "mtllib lib/m.mtl\n");
        opener.add("d/lib/m.mtl", mtl);
        ModelPtr m(pek::loadOBJ("d/m.obj", opener));
        ASSERT_EQ(m->nummaterials, 2u);
        PEKmaterial expected = defaults[0];
        expected.name = literal("a");
        c.edit(expected);
        // Owns the bytes that the expected path pointers refer to. It gets its full size at once,
        // because growing it would move the strings and leave earlier pointers dangling. It must
        // live until the comparison below.
        std::vector<std::string> paths(PEK_MAP_COUNT);
        // Fills in the path for named maps only. An unnamed map must have none, so a row that
        // expects no map also checks that no path was made up.
        for (int i = 0; i < PEK_MAP_COUNT; ++i)
            if (expected.maps[i].name)
                expected.maps[i].path = (paths[i] = "d/lib/" + std::string(expected.maps[i].name)).data();
        EXPECT_EQ(materialDifference(m->materials[1], expected), "");
        // and alike through every buffer and in blocks
        expectReadAlike({{"m.obj", "mtllib m.mtl\n"}, {"m.mtl", mtl}}, "");
    }
}

// Libraries are appended to one table in the order they are first named, and a lookup by name
// takes the first match. A line with several words is first tried as one file name with its blanks
// kept, and only if there is no such file is each word a library of its own.
TEST(MtlReader, EveryLibraryInOneTable)
{
    // the materials of every library named, in the order first named, after "default"
    const std::string a = "newmtl a1\nnewmtl a2\n", b = "newmtl b1\n";
    using Edit = void (*)(PEKmaterial&);
    const struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // besides m.obj, whose text is obj
        std::string obj;
        // All names of the table in order, "default" first. Comparing the full list also catches a
        // library that was read twice.
        std::vector<std::string> names;
        // Duplicate names show the lookup rule: with a.mtl giving x, y and b.mtl giving y, x, z,
        // the table is default, x, y, y, x, z. So usemtl y means 2, x means 1 and z means 5.
        std::vector<std::pair<std::string, GLuint>> groups;  // a group's name (as stored: " one") and material
        // What the libraries together did to record 0, which they all share for statements placed
        // before their first newmtl.
        Edit record0;
    } cases[] = {
        {"in the order first named",
         {{"a.mtl", a}, {"b.mtl", b}},
         "mtllib b.mtl\nmtllib a.mtl\n",
         {"default", "b1", "a1", "a2"},
         {},
         [](PEKmaterial&) {}},
        {"a library named again adds nothing",
         {{"a.mtl", a}, {"b.mtl", b}},
         "mtllib a.mtl\nmtllib b.mtl\nmtllib a.mtl\nmtllib b.mtl\n",
         {"default", "a1", "a2", "b1"},
         {},
         [](PEKmaterial&) {}},
        {"one named on a line of its own",
         {{"a.mtl", a}, {"b.mtl", b}, {"e.mtl", "# none\n"}},
         "mtllib e.mtl\nmtllib a.mtl\nmtllib e.mtl\nmtllib b.mtl\n",
         {"default", "a1", "a2", "b1"},
         {},
         [](PEKmaterial&) {}},
        {"several on one line, in their order",
         {{"a.mtl", a}, {"b.mtl", b}, {"e.mtl", "newmtl e1\n"}},
         "mtllib b.mtl e.mtl\tb.mtl a.mtl\r\nmtllib e.mtl a.mtl\n",
         {"default", "b1", "e1", "a1", "a2"},
         {},
         [](PEKmaterial&) {}},
        {"a line's whole text names one library when there is one of that name",
         {{"a.mtl", a}, {"b.mtl", b}, {"a.mtl b.mtl", "newmtl both\n"}},
         "mtllib a.mtl b.mtl \t\r\nmtllib b.mtl\n",
         {"default", "both", "b1"},
         {},
         [](PEKmaterial&) {}},
        {"its blanks as they stand",
         {{"a.mtl", a}, {"b.mtl", b}, {"a.mtl b.mtl", "newmtl both\n"}, {"a.mtl\t b.mtl", "newmtl tab\n"}},
         "mtllib a.mtl\t b.mtl\nmtllib a.mtl  b.mtl\n",
         {"default", "tab", "a1", "a2", "b1"},
         {},
         [](PEKmaterial&) {}},
        {"a name is found at its lowest index",
         {{"a.mtl", "newmtl x\nnewmtl y\n"}, {"b.mtl", "newmtl y\nnewmtl x\nnewmtl z\n"}},
         "mtllib a.mtl\nmtllib b.mtl\ng one\nusemtl y\nf 1 1 1\ng two\nusemtl z\nf 1 1 1\ng three\nusemtl x\nf 1 1 1\n",
         {"default", "x", "y", "y", "x", "z"},
         {{" one", 2}, {" two", 5}, {" three", 1}},
         [](PEKmaterial&) {}},
        {"before a material, each library changes default",
         {{"a.mtl", "Kd 0.5 0.5 0.5\nd 0.5\nnewmtl a\nKd 1 1 1\n"},
          {"b.mtl", "Kd 0.25 0.25 0.25\nmap_Kd t.png\nnewmtl b\n"}},
         "mtllib a.mtl\nmtllib b.mtl\ng one\nusemtl default\nf 1 1 1\n",
         {"default", "a", "b"},
         {{" one", 0}},
         [](PEKmaterial& m) {
             // Both libraries write to record 0 in turn. The second Kd replaces the first, while
             // the opacity of 0.5 from a.mtl stays because b.mtl does not mention it.
             put(m.diffuse, {0.25f, 0.25f, 0.25f, 1});
             m.opacity = 0.5f;
             // The library lies beside the model with no directory in either name, so path and
             // name are the same text.
             m.maps[PEK_MAP_KD].name = m.maps[PEK_MAP_KD].path = literal("t.png");
         }},
        {"default's d in one library keeps the next library's Tr off it",
         {{"a.mtl", "d 0.75\nnewmtl a\n"}, {"b.mtl", "Tr 0.5\nnewmtl b\nTr 0.5\n"}},
         "mtllib a.mtl\nmtllib b.mtl\n",
         {"default", "a", "b"},
         {},
         [](PEKmaterial& m) { m.opacity = 0.75f; }},
        {"a map named by another machine's path is found beside the library",
         {{"lib/a.mtl", "map_Kd C:\\me\\t.png\nmap_Ks /home/me/s.png\nnewmtl a\n"}, {"lib/t.png", ""}},
         "mtllib lib/a.mtl\n",
         {"default", "a"},
         {},
         [](PEKmaterial& m) {
             // The name is kept exactly as the library writes it, even when the file is found
             // elsewhere.
             m.maps[PEK_MAP_KD].name = literal("C:\\me\\t.png");
             // The absolute name leads nowhere, so its last part, "t.png", is tried beside the
             // library and found in lib/.
             m.maps[PEK_MAP_KD].path = literal("lib/t.png");
             // No s.png is served anywhere, so the absolute name is left as it stands for the path
             // too.
             m.maps[PEK_MAP_KS].name = m.maps[PEK_MAP_KS].path = literal("/home/me/s.png");
         }},
        {"a group takes a material of a library named after its usemtl",
         {{"a.mtl", a}, {"b.mtl", b}},
         "mtllib a.mtl\ng one\nusemtl b1\nf 1 1 1\nmtllib b.mtl\n",
         {"default", "a1", "a2", "b1"},
         {{" one", 3}},
         [](PEKmaterial&) {}},
    };
    pek::MaterialTable defaults;
    defaults.allocate(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOpener opener;
        // A copy, because the row is const and the model has to be added. The completed set is
        // used again for expectReadAlike.
        std::map<std::string, std::string> files = c.files;
        // The faces in the rows all refer to vertex 1, so one vertex has to come first.
        files["m.obj"] = "v 0 0 0\n" + c.obj;
        for (const auto& [name, text] : files)
            opener.add(name, text);
        ModelPtr m(pek::loadOBJ("m.obj", opener));
        ASSERT_EQ(invariantViolation(m.get()), "");
        std::vector<std::string> names;
        for (GLuint i = 0; i < m->nummaterials; ++i)
            names.push_back(m->materials[i].name);
        EXPECT_EQ(names, c.names);
        for (const auto& [group, material] : c.groups) {
            // Group names are looked up as stored, with the leading blank.
            const PEKgroup* g = pekFindGroup(m.get(), group.c_str());
            // Stops before the pointer is used below. The group's name is added because a row may
            // list several.
            ASSERT_TRUE(g) << group;
            EXPECT_EQ(g->material, material) << group;
        }
        PEKmaterial expected = defaults[0];
        c.record0(expected);
        EXPECT_EQ(materialDifference(m->materials[0], expected), "");
        expectReadAlike(files, "");
    }
}

// The callback logs each path it is asked for, so the test checks the order and number of requests
// as well as the materials that result.
TEST(MtlReader, FromMemoryALinesWholeTextIsAskedForFirst)
{
    // The callback's context. It holds what can be served and collects what was asked.
    struct Served {
        std::map<std::string, std::string> libraries;
        std::vector<std::string> asked;
    };
    // A lambda without captures, since it has to convert to a plain function pointer. All its
    // state comes in through context.
    PEKlibraryfunc serve = [](void* context, const char* path, const char** data, size_t* size) {
        auto* served = static_cast<Served*>(context);
        // Logged before the lookup, so that requests which find nothing are in the list too.
        served->asked.push_back(path);
        auto it = served->libraries.find(path);
        if (it == served->libraries.end())
            return 0;
        *data = it->second.data();
        *size = it->second.size();
        // One means found, zero means there is no such library. The data pointer refers to the
        // map's own string, so the map must stay unchanged while the load runs.
        return 1;
    };
    const struct {
        const char* name;
        std::string obj;
        std::map<std::string, std::string> libraries;
        // The exact sequence of requests, each with the model's directory in front. "a.mtl b.mtl
        // c.mtl" is asked for whole and then word by word, but for a lone "a.mtl" the two are the
        // same text and it is asked for once. After a missing word nothing more is requested.
        std::vector<std::string> asked;
        std::vector<std::string> materials;  // or the failure
        // Null in the failing row, where there is no model to compare it with.
        const char* last;                    // the model's mtllibname: the statement's second word
    } cases[] = {
        {"then each word",
         "mtllib a.mtl b.mtl c.mtl\n",
         {{"d/a.mtl", "newmtl a\n"}, {"d/b.mtl", "newmtl b\n"}, {"d/c.mtl", "newmtl c\n"}},
         {"d/a.mtl b.mtl c.mtl", "d/a.mtl", "d/b.mtl", "d/c.mtl"},
         {"default", "a", "b", "c"},
         "b.mtl"},
        {"once: the library it gives is read without asking again",
         "mtllib a.mtl b.mtl c.mtl\nmtllib a.mtl b.mtl c.mtl\n",
         {{"d/a.mtl", "newmtl a\n"}, {"d/a.mtl b.mtl c.mtl", "newmtl whole\n"}},
         {"d/a.mtl b.mtl c.mtl"},
         {"default", "whole"},
         "b.mtl"},
        {"a word alone is asked for once",
         "mtllib a.mtl\nmtllib  a.mtl \n",
         {{"d/a.mtl", "newmtl a\n"}},
         {"d/a.mtl"},
         {"default", "a"},
         "a.mtl"},
        {"a missing word fails",
         "mtllib a.mtl gone.mtl c.mtl\n",
         {{"d/a.mtl", "newmtl a\n"}, {"d/c.mtl", "newmtl c\n"}},
         {"d/a.mtl gone.mtl c.mtl", "d/a.mtl", "d/gone.mtl"},
         {"pekReadMTL() failed: can't open material file \"d/gone.mtl\"."},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so the log starts empty. It is declared before the load because the
        // callback writes to it.
        Served served{c.libraries, {}};
        char error[256] = "";
        // The model comes from the bytes in c.obj, and "d/m.obj" supplies the directory that the
        // requested paths begin with.
        ModelPtr m(pekLoadOBJFromMemory("d/m.obj", c.obj.data(), c.obj.size(), serve, &served, error, sizeof error));
        std::vector<std::string> materials;
        // A failed load leaves m null. The test in the loop condition keeps the list empty then,
        // and the next line compares the error text in its place.
        for (GLuint i = 0; m && i < m->nummaterials; ++i)
            materials.push_back(m->materials[i].name);
        EXPECT_EQ(m ? materials : std::vector<std::string>{error}, c.materials);
        EXPECT_EQ(served.asked, c.asked);
        if (m) {
            EXPECT_STREQ(m->mtllibname, c.last);
        }
    }
}

TEST(MtlReader, UnnamedRecordGetsEmptyNameAndLookupsSurvive)
{
    // the filling pass meets a material statement the counting pass skipped, so "c" gets no record
    ModelPtr m = withLibrary("newmtl a\nKd 1 1 1 newmtl b\nnewmtl c\n");
    ASSERT_TRUE(m);
    // The count is "default" plus the two newmtl that start a line. Filling then meets "b" in the
    // middle of the Kd line and gives it the second record, so none is left for "c".
    ASSERT_EQ(m->nummaterials, 3u);
    EXPECT_STREQ(m->materials[1].name, "a");
    EXPECT_STREQ(m->materials[2].name, "b");
    // Runs in a child process because the failed lookup prints its message, and the child's output
    // can be captured and compared. The result printed after the message is 0, the index of
    // "default".
    ChildResult r = runChild([&] { std::printf("%u\n", pekFindMaterial(m.get(), "c")); });
    EXPECT_EQ(r.out, "pekFindMaterial():  can't find material \"c\".\n0\n");
}

TEST(MtlReader, DuplicateNamesFindTheLowestIndex)
{
    ModelPtr m = withLibrary("newmtl default\nnewmtl x\nnewmtl x\n");
    ASSERT_TRUE(m);
    // The library's own "newmtl default" makes a record besides the built-in one: default,
    // default, x, x. The lookups below must give 2 and 0, not 3 and 1.
    ASSERT_EQ(m->nummaterials, 4u);
    EXPECT_EQ(pekFindMaterial(m.get(), "x"), 2u);
    EXPECT_EQ(pekFindMaterial(m.get(), "default"), 0u);
}

// The directory keeps its trailing slash, so a file name can be appended directly. A path without
// a slash gives an empty string, which makes that work for a bare name as well. Backslashes are
// not separators here.
TEST(MtlReader, DirName)
{
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {{"models/apple.obj", "models/"}, {"apple.obj", ""}, {"a\\b\\apple.obj", ""},
                 {"/abs/x/y.obj", "/abs/x/"},     {"", ""},          {"dir/", "dir/"}};
    for (const auto& c : cases) {
        // The caller owns the returned string and releases it with free.
        char* d = pek::pekDirName(c.path);
        EXPECT_STREQ(d, c.dir) << c.path;
        std::free(d);
    }
}

TEST(MtlReader, LibraryPathIsRelativeToTheModel)
{
    TempDir dir;
    // and a map's file is beside the library, as the library is beside the model
    dir.write("models/lib/apple.mtl", "newmtl skin\nmap_Kd tex/skin.png\n");
    // The mtllib text holds a directory of its own, which has to be added to the model's directory
    // and not to the working directory of the test.
    std::string path = dir.write("models/apple.obj", "mtllib lib/apple.mtl\n");
    ModelPtr m(pekLoadOBJ(path.c_str(), nullptr, 0));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->nummaterials, 2u);
    EXPECT_STREQ(m->materials[1].name, "skin");
    EXPECT_STREQ(m->materials[1].maps[PEK_MAP_KD].name, "tex/skin.png");
    // The map path is built from three parts: the model's directory, the library's "lib/" and the
    // "tex/" in the map's name.
    EXPECT_EQ(m->materials[1].maps[PEK_MAP_KD].path, dir.path("models/lib/tex/skin.png"));
}

// A load by load, confined or not, and the number of warnings it gave.
template <class Load>
std::pair<ModelPtr, size_t> loadCountingWarnings(bool confined, Load load)
{
    // Starts from all zeros, so options not set here stay off.
    PEKloadoptions options{};
    options.size = sizeof options;
    options.flags = confined ? PEK_LOAD_CONFINE : 0;
    size_t warnings = 0;
    // Counts each message regardless of its level. The counter is passed as context because the
    // callback has to be a lambda without captures.
    pekSetMessageFunc([](void* context, int, const char*) { ++*static_cast<size_t*>(context); }, &warnings);
    ModelPtr m(load(&options));
    // The callback holds a pointer to the local counter, so it has to be removed before this
    // function returns. Otherwise a message from a later load would write to a variable that is
    // gone.
    pekSetMessageFunc(nullptr, nullptr);
    return {std::move(m), warnings};
}

// The ways are tried in order: the name as written, the name with backslashes read as slashes,
// then its last part beside the library. When none leads to a file, the path falls back to the
// name as written. Confined loads may not use an absolute name or a file outside the library's
// reach, and then leave the path null.
TEST(MtlReader, AMapsPathIsWhereItsFileIs)
{
    // libraries written on another machine name a map by that machine's path; its file is looked
    // for where it now is. DIR is the test's directory; the model is DIR/m/m.obj, its library
    // DIR/m/lib/a.mtl.
    const struct {
        const char* name;
        const char* map;                 // as written
        // Several files in one row show which way wins: with both tex/wood.png and wood.png
        // present, "tex\wood.png" must find the first.
        std::vector<const char*> files;  // under DIR; one ending in "/" is a directory
        bool confined;
        const char* path;  // null when refused
    } cases[] = {
        {"a name beside the library", "tex/wood.png", {"m/lib/tex/wood.png"}, false, "DIR/m/lib/tex/wood.png"},
        {"nowhere, the name as written beside it", "tex\\wood.png", {}, false, "DIR/m/lib/tex\\wood.png"},
        {"each backslash read as a slash",
         "tex\\wood.png",
         {"m/lib/tex/wood.png", "m/lib/wood.png"},
         false,
         "DIR/m/lib/tex/wood.png"},
        {"else its last part beside the library",
         "C:\\Users\\me\\wood.png",
         {"m/lib/wood.png"},
         false,
         "DIR/m/lib/wood.png"},
        {"a directory is no file",
         "tex\\wood.png",
         {"m/lib/tex/wood.png/", "m/lib/wood.png"},
         false,
         "DIR/m/lib/wood.png"},
        {"an absolute name that is there",
         "DIR/abs/wood.png",
         {"abs/wood.png", "m/lib/wood.png"},
         false,
         "DIR/abs/wood.png"},
        {"one that is not: its last part", "DIR/gone/wood.png", {"m/lib/wood.png"}, false, "DIR/m/lib/wood.png"},
        {"nowhere, an absolute name as it stands", "DIR/gone/wood.png", {}, false, "DIR/gone/wood.png"},
        {"and a drive letter's", "c:/Users/me/wood.png", {}, false, "c:/Users/me/wood.png"},
        {"a colon after no letter is no drive", "1:\\wood.png", {}, false, "DIR/m/lib/1:\\wood.png"},
        {"a name ending in a separator has no last part", "tex\\", {"m/lib/tex/"}, false, "DIR/m/lib/tex\\"},
        {"confined, an absolute name that is there is refused", "DIR/abs/wood.png", {"abs/wood.png"}, true, nullptr},
        {"unless its last part is beside the library",
         "DIR/abs/wood.png",
         {"abs/wood.png", "m/lib/wood.png"},
         true,
         "DIR/m/lib/wood.png"},
        {"a drive letter's name is absolute too", "C:\\Users\\me\\wood.png", {}, true, nullptr},
        {"a name that climbs out is not looked for there", "../../wood.png", {"wood.png"}, true, nullptr},
        {"but its last part is", "../../wood.png", {"wood.png", "m/lib/wood.png"}, true, "DIR/m/lib/wood.png"},
        {"backslashes inside the folder", "tex\\wood.png", {"m/lib/tex/wood.png"}, true, "DIR/m/lib/tex/wood.png"},
        {"a file found through a link out is refused", "tex\\link.png", {"abs/wood.png", "m/lib/tex/"}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Puts the real temporary directory in place of a leading "DIR". The search is limited to
        // position 0, so it tests for a prefix, and a relative name comes back unchanged.
        auto inDir = [&](std::string text) { return text.rfind("DIR", 0) == 0 ? dir.dir() + text.substr(3) : text; };
        for (std::string file : c.files)
            dir.write(file.back() == '/' ? file + "keep" : file, "");
        // Places a link inside the library's folder whose target is outside it. The loop above has
        // already created both directories, which symlink itself would not do.
        if (std::string(c.map).find("link") != std::string::npos) {
            ASSERT_EQ(symlink(dir.path("abs/wood.png").c_str(), dir.path("m/lib/tex/link.png").c_str()), 0);
        }
        const std::string map = inDir(c.map);
        dir.write("m/lib/a.mtl", "newmtl a\nmap_Kd " + map + "\n");
        const std::string obj = dir.write("m/m.obj", "mtllib lib/a.mtl\n");
        char error[256] = "";
        // The options are made by the helper, so the load is passed in as a function that receives
        // them.
        auto [m, warnings] = loadCountingWarnings(c.confined, [&](const PEKloadoptions* options) {
            return pekLoadOBJWith(obj.c_str(), options, error, sizeof error);
        });
        // A refused map is not an error: the model still loads, with a warning and without that
        // path.
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(warnings, c.path ? 0u : 1u);  // a refused map's line
        EXPECT_EQ(invariantViolation(m.get(), c.confined), "");
        const PEKtexture& t = m->materials[1].maps[PEK_MAP_KD];
        // The name stays as the library wrote it, also when the path was found another way or
        // refused.
        EXPECT_EQ(t.name, map);
        // "(null)" stands for a missing path on both sides, so a refused map can be compared as
        // text like the others.
        EXPECT_EQ(t.path ? t.path : "(null)", c.path ? inDir(c.path) : "(null)");
    }
}

// With no file system to ask, neither the backslash reading nor the last part is tried:
// "tex\wood.png" keeps its backslash in the path. Confinement still refuses an absolute name,
// including one that starts with a drive letter.
TEST(MtlReader, FromMemoryAMapIsLookedForNowhere)
{
    // the path is the last way's, whatever the caller holds: the name beside the library, an
    // absolute one as it stands
    const struct {
        const char* map;
        bool confined;
        const char* path;  // null when refused
    } cases[] = {
        {"wood.png", false, "m/lib/wood.png"},
        {"tex\\wood.png", false, "m/lib/tex\\wood.png"},
        {"/home/me/wood.png", false, "/home/me/wood.png"},
        {"C:\\Users\\me\\wood.png", false, "C:\\Users\\me\\wood.png"},
        {"C:\\Users\\me\\wood.png", true, nullptr},
        {"tex\\wood.png", true, "m/lib/tex\\wood.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        const std::string mtl = "newmtl a\nmap_Kd " + std::string(c.map) + "\n", obj = "mtllib lib/a.mtl\n";
        // Gives the same library for whatever path is asked, since the rows differ only in the
        // map's name.
        PEKlibraryfunc serve = [](void* context, const char*, const char** data, size_t* size) {
            *data = static_cast<const std::string*>(context)->data();
            *size = static_cast<const std::string*>(context)->size();
            return 1;
        };
        char error[256] = "";
        auto [m, warnings] = loadCountingWarnings(c.confined, [&](const PEKloadoptions* options) {
            // The context parameter is a non-const void pointer, hence the cast. The callback
            // reads the string through a const pointer and does not change it.
            return pekLoadOBJFromMemoryWith("m/m.obj", obj.data(), obj.size(), serve, const_cast<std::string*>(&mtl),
                                            options, error, sizeof error);
        });
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(warnings, c.path ? 0u : 1u);
        EXPECT_STREQ(m->materials[1].maps[PEK_MAP_KD].name, c.map);
        const char* path = m->materials[1].maps[PEK_MAP_KD].path;
        // Making one side a std::string compares the characters. Two plain char pointers would be
        // compared by address.
        EXPECT_EQ(path ? path : "(null)", std::string(c.path ? c.path : "(null)"));
    }
}

// Fifty statements name the same library. Its two materials plus "default" must give 3 records,
// not 101.
TEST(MtlReader, ALibraryNamedOverAndOverGivesItsMaterialsOnce)
{
    // run under the sanitizer build, a library read once and named again must not leak
    std::string obj;
    for (int i = 0; i < 50; ++i)
        obj += "mtllib model.mtl\n";
    ModelPtr m = loadText(obj, "newmtl a\nnewmtl b\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->nummaterials, 3u);
}

// Calls the library reader directly and not through a load, so that the thrown Failure can be
// examined field by field.
TEST(MtlReader, MissingLibraryFails)
{
    TempDir dir;
    // The model file is never written. Its path serves to locate the library, as the expected
    // message shows with its full path.
    std::string model = dir.path("m.obj");
    try {
        pek::pekReadMTL(model.c_str(), "absent.mtl", pek::fileOpener());
        // Reached only when nothing was thrown. Without it the test would pass if the missing
        // library were silently accepted.
        ADD_FAILURE() << "read";
    } catch (const pek::Failure& failure) {
        EXPECT_EQ(failure.message, "pekReadMTL() failed: can't open material file \"" + dir.path("absent.mtl") + "\".");
        EXPECT_FALSE(failure.onStdout);
    }
}

TEST(MtlReader, LongTokensReadAlikeThroughAnyBuffer)
{
    // a library is read through any buffer as the model is: names, numbers and keywords of any
    // length read as they do whole, and a name past the limit fails the load
    const size_t limit = pek::nameLimit;
    // Three times the limits, so these runs cannot fit into a buffer of the limit's size. Blanks
    // of that length are skipped before a material's name, but within a map statement they count
    // toward what is held, and that load fails.
    const std::string n(3 * limit, 'n'), blanks(3 * limit, ' '), x(3 * pek::Lexer::wordLimit, 'x');
    // The number in the message is the value of nameLimit, so changing the limit means changing
    // this text. The prefix says where the message is expected.
    const std::string tooLong = "stderr: pekReadMTL() failed: a name longer than 65536 bytes in \"m.mtl\".";
    const struct {
        const char* name;
        std::string mtl;
        // Either a piece of the model's description or the failure. Numbers are in hexadecimal
        // floating point, which shows the stored bits exactly: 0x1.1c71c8p-1 is the float nearest
        // to 0.555..., and an Ns of 500 appears as 0x1p+6, that is 64.
        std::string expected;
    } cases[] = {
        {"a name at the limit", "newmtl " + n.substr(0, limit) + "\n", "material \"" + n.substr(0, limit) + "\" "},
        {"a name past it", "newmtl " + n.substr(0, limit + 1) + "\r\n", tooLong},
        {"after blanks past the limit", "newmtl" + blanks + "red\n", "material \"red\" "},
        {"the second word names it", "newmtl " + n + " red\n", "material \"red\" "},
        {"a third word of any length", "newmtl x red " + n + "\n", "material \"red\" "},
        {"a second word past the limit", "newmtl red " + n + "\n", tooLong},
        {"no word", "newmtl" + blanks + "\nKd 1 1 1\n", "material \"\" Kd 0x1p+0 0x1p+0 0x1p+0 "},
        {"a name cut at a NUL", "newmtl red" + std::string(1, '\0') + n + "\n", "material \"red\" "},
        {"a long number", "newmtl a\nKd 0." + std::string(5000, '5') + " 0.25e" + std::string(3000, '0') + " 1\n",
         "material \"a\" Kd 0x1.1c71c8p-1 0x1p-2 0x1p+0 "},
        {"a long number in another statement",
         "newmtl a\nd 0." + std::string(5000, '5') + "\nillum 0" + std::string(5000, '0') + "7\n",
         "material \"a\" Kd 0x1.99999ap-1 0x1.99999ap-1 0x1.99999ap-1 Ns 0x1.04p+6\n  Ka 0x1.99999ap-3 0x1.99999ap-3 "
         "0x1.99999ap-3 Ks 0x0p+0 0x0p+0 0x0p+0 Ke 0x0p+0 0x0p+0 0x0p+0 d 0x1.1c71c8p-1 Ni 0x1p+0 Tf 0x1p+0 0x1p+0 "
         "0x1p+0 "
         "illum 7 "},
        {"a map's name at the limit", "newmtl a\nmap_Kd " + n.substr(0, limit) + "\n",
         "  map 1 \"" + n.substr(0, limit) + "\" \"" + n.substr(0, limit) + "\" -o "},
        {"a map's name past it", "newmtl a\nmap_Kd " + n.substr(0, limit + 1) + "\r\n", tooLong},
        {"options and a name at the limit",
         "newmtl a\nbump -bm 0." + std::string(3000, '5') + " " + n.substr(0, limit) + " \r\n",
         "  map 6 \"" + n.substr(0, limit) + "\" \"" + n.substr(0, limit) +
             "\" -o 0x0p+0 0x0p+0 0x0p+0 -s 0x1p+0 0x1p+0 0x1p+0 -t 0x0p+0 0x0p+0 0x0p+0 -bm 0x1.1c71c8p-1 "},
        {"a map's line past what is held", "newmtl a\nmap_Kd" + blanks + "x.png\n", tooLong},
        {"a keyword by its first two letters", "newmtl a\nKd" + x + " 0.5 0.5 0.5\nNs" + x + " 500\n",
         "material \"a\" Kd 0x1p-1 0x1p-1 0x1p-1 Ns 0x1p+6\n"},
        {"a long word that starts with newmtl", "newmtl" + x + " b\nnewmtl c\n", "Ns 0x1.04p+6\nmaterial \"c\" "},
        {"a long comment", "newmtl a\n#" + x + " newmtl b\n", "material \"a\" Kd 0x1.99999ap-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectReadAlike({{"m.obj", "mtllib m.mtl\n"}, {"m.mtl", c.mtl}}, c.expected);
    }
}

// Each library is four times as large as the memory allowed, so a reader that collected a whole
// token or file would fail. Only a name has to be held, and it is cut off by the name limit long
// before the memory runs out.
TEST(MtlReader, BigLibrariesLoadInBoundedMemory)
{
#ifdef PEK_TEST_UNDER_SANITIZER
    // The memory cap cannot be applied in a sanitizer build, so the test reports itself as skipped
    // there.
    GTEST_SKIP() << sanitizerSkip;
#else
    // libraries of 64 MiB under a cap of 16 MiB: looked at through their bytes, never copied whole
    const size_t size = 64 << 20, headroom = 16 << 20;
    TempDir dir;
    // Written once. The rows replace big.mtl and load the same model again.
    const std::string path = dir.write("m.obj", "mtllib big.mtl\n");
    // The default diffuse 0.8 and shininess 65 as the description prints them.
    const std::string defaults = "Kd 0x1.99999ap-1 0x1.99999ap-1 0x1.99999ap-1 Ns 0x1.04p+6\n";
    const struct {
        const char* name;
        std::string head;
        // The character repeated to make the file big, between head and tail. Its place decides
        // what becomes long: the name after "newmtl ", the digits after "0." or the letters after
        // "Kd".
        char fill;
        std::string tail;
        std::string described;  // the model, or the failure's message
        // The child's expected exit status, 0 for a loaded model and 1 for a failure.
        int status;
    } cases[] = {
        {"NUL bytes (a hole in the file)", "", '\0', "",
         "mtllib big.mtl\nmaterial \"default\" " + defaults + "group \"default\" material 0 triangles 0\n", 0},
        {"a material name", "newmtl ", 'n', "\n",
         "pekReadMTL() failed: a name longer than 65536 bytes in \"" + dir.path("big.mtl") + "\".", 1},
        {"a number", "newmtl a\nKd 0.", '5', " 0.25 1\n",
         "mtllib big.mtl\nmaterial \"default\" " + defaults +
             "material \"a\" Kd 0x1.1c71c8p-1 0x1p-2 0x1p+0 Ns 0x1.04p+6\ngroup \"default\" material 0 triangles 0\n",
         0},
        {"a keyword", "newmtl a\nKd", 'd', " 0.5 0.5 0.5\n",
         "mtllib big.mtl\nmaterial \"default\" " + defaults +
             "material \"a\" Kd 0x1p-1 0x1p-1 0x1p-1 Ns 0x1.04p+6\ngroup \"default\" material 0 triangles 0\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.writeLong("big.mtl", c.head, c.fill, size, c.tail);
        // The load runs in a child process, so the memory cap applies to the child and not to the
        // tests that follow.
        ChildResult r = loadCapped(path, headroom, describe);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            // A successful child prints the description twice, and both copies must be the same.
            // Nothing may appear on the error stream.
            EXPECT_EQ(r.out, c.described + "\n" + c.described + "\n");
            EXPECT_EQ(r.err, "");
        } else {
            // On failure the message must arrive both ways: after "null " in the child's output,
            // and alone on the error stream.
            EXPECT_EQ(r.out, "null " + c.described + "\n");
            EXPECT_EQ(r.err, c.described + "\n");
        }
    }
#endif
}
