// SPDX-License-Identifier: MIT
// pekinfo: what a model holds and what to check before using it, as text or JSON, through pek.h alone.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "pek/pek.h"
#include "sample.h"
#include "textfindings.h"

namespace {

using pekinfo::examplesShown;
using pekinfo::Sample;

// One struct serves triangles, line segments and points alike. index is 64 bits wide because it
// must hold both any GLuint the model stores, up to 4294967295, and a negative value taken from
// the text.
struct BadIndex {
    GLuint element;  // the triangle, line segment or point, 0-based as the model stores them
    int corner;      // 0 for a point
    int64_t index;   // as stored, or as written when the text shows it relative (showWritten)
};

// Each triangle is recorded under one reason at most: check() tests for repeated corners first and
// measures the area otherwise.
struct Degenerate {
    GLuint triangle;
    bool repeatedCorner;  // else its corners are distinct but span no area
};

// The numbering differs by kind: the examples of elements count from 0, while unusedVertices holds
// vertex numbers counted from 1, as the model's indices are. emptyGroups points into the model, so
// these results must be printed before the model is deleted.
struct Checks {
    Sample<BadIndex> vertices, texcoords, normals;  // of the triangles
    Sample<BadIndex> lineVertices, lineTexcoords;   // of the line segments
    Sample<BadIndex> pointVertices;
    Sample<Degenerate> degenerate;
    Sample<GLuint> unusedVertices;
    Sample<const PEKgroup*> emptyGroups;
};

// How many of a group's triangles take one material, in the order the group first uses it.
struct MaterialUse {
    GLuint material;
    uint64_t triangles;
};

// Built by inspect() and read by both printers. groups and checks.emptyGroups point into model, so
// all three live and die together, and a copy of this struct would share the one model. After a
// failed load, model is null and the findings below it keep their empty defaults.
struct Inspection {
    std::string file;
    std::string error;          // the reader's message; empty when the model loaded
    PEKmodel* model = nullptr;  // owned: pekDelete when done
    uintmax_t bytes = 0;
    // Covers the call to pekLoadOBJWith alone, not the checks or the second pass over the text.
    double seconds = 0;
    std::vector<const PEKgroup*> groups;                   // in the order the file made them
    std::vector<std::vector<MaterialUse>> groupMaterials;  // of each of groups
    uint64_t smoothingGroups = 0;                          // distinct nonzero ones
    pekinfo::TextFindings text;                            // what only the file's text tells
    std::vector<std::string> missing;                      // what a lenient load went without (LoadNotes)
    // These stay zero when the model has no vertices, so the printers test numvertices instead of
    // reading zeros as a box at the origin.
    GLfloat min[3] = {}, max[3] = {}, dimensions[3] = {};
    Checks checks;
};

// Vertices are numbered from 1, so vertex i starts at float 3 * i and the first three floats are
// skipped. The cast comes before the multiplication because 3 * i in 32 bits would wrap: 3 *
// 1431655766 would give 2.
const GLfloat* vertex(const PEKmodel* m, GLuint i)
{
    return m->vertices + 3 * static_cast<size_t>(i);
}

// Takes two edges from the first corner and tests whether their cross product is exactly zero,
// with no tolerance. Corners (0,0,0), (1,1,0), (2,2,0) give edges (1,1,0) and (2,2,0), whose last
// component is 1*2 - 1*2 = 0, as are the others. A NaN coordinate makes a comparison false, so
// that triangle is not reported. All three indices must be in range, which the caller ensures.
bool zeroArea(const PEKmodel* m, const PEKtriangle& t)
{
    const GLfloat* a = vertex(m, t.vindices[0]);
    const GLfloat* b = vertex(m, t.vindices[1]);
    const GLfloat* c = vertex(m, t.vindices[2]);
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        // Widened before subtracting, so that a small difference between large floats is not
        // rounded as a float.
        u[k] = static_cast<double>(b[k]) - a[k];
        v[k] = static_cast<double>(c[k]) - a[k];
    }
    return u[1] * v[2] - u[2] * v[1] == 0 && u[2] * v[0] - u[0] * v[2] == 0 && u[0] * v[1] - u[1] * v[0] == 0;
}

Checks check(const PEKmodel* m, const std::vector<const PEKgroup*>& groups)
{
    Checks c;
    // One flag per vertex number, with slot 0 left idle so that an index from the model can be
    // used directly.
    std::vector<bool> used(static_cast<size_t>(m->numvertices) + 1);
    for (GLuint i = 0; i < m->numtriangles; ++i) {
        const PEKtriangle& t = m->triangles[i];
        bool verticesInRange = true;
        for (int k = 0; k < 3; ++k) {
            // every corner needs a vertex; texture coordinates and normals are optional (0)
            if (t.vindices[k] == 0 || t.vindices[k] > m->numvertices) {
                // Elements and corners are visited in ascending order, which makes the examples
                // kept by Sample the first ones in the model.
                c.vertices.add({i, k, t.vindices[k]});
                verticesInRange = false;
            } else {
                used[t.vindices[k]] = true;
            }
            // An index of 0 passes this test and the next without a special case, since 0 is not
            // greater than any count.
            if (t.tindices[k] > m->numtexcoords)
                c.texcoords.add({i, k, t.tindices[k]});
            if (t.nindices[k] > m->numnormals)
                c.normals.add({i, k, t.nindices[k]});
        }
        const GLuint* v = t.vindices;
        // Compares the indices themselves, so it also works for corners that are out of range: 0,
        // 0, 5 counts as a repeated corner besides its two bad indices. The area test reads the
        // vertices, hence its condition that all three are in range.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            c.degenerate.add({i, true});
        else if (verticesInRange && zeroArea(m, t))
            c.degenerate.add({i, false});
    }
    // a vertex that only lines or points use is used all the same
    for (GLuint i = 0; i < m->numlines; ++i)
        for (int k = 0; k < 2; ++k) {
            const PEKline& l = m->lines[i];
            if (l.vindices[k] == 0 || l.vindices[k] > m->numvertices)
                c.lineVertices.add({i, k, l.vindices[k]});
            else
                used[l.vindices[k]] = true;
            if (l.tindices[k] > m->numtexcoords)
                c.lineTexcoords.add({i, k, l.tindices[k]});
        }
    for (GLuint i = 0; i < m->numpoints; ++i) {
        if (m->points[i] == 0 || m->points[i] > m->numvertices)
            c.pointVertices.add({i, 0, m->points[i]});
        else
            used[m->points[i]] = true;
    }
    // Runs after the triangles, lines and points have all set their flags; any earlier and a
    // vertex used by a later kind would be listed as unused.
    for (GLuint i = 1; i <= m->numvertices; ++i)
        if (!used[i])
            c.unusedVertices.add(i);
    for (const PEKgroup* g : groups)
        if (g->numtriangles == 0)
            c.emptyGroups.add(g);
    return c;
}

// An index written relative that reaches before the first element is out of range as written
// (-5), whatever the model holds for it: 0, which a texture coordinate or normal reads as none, or
// a number past 2^31. Its example shows it as written. Only where the text's records are the
// model's: else the file changed after the load, or its text is read otherwise, and the model's
// findings stand alone.
void showWritten(Sample<BadIndex>& bad, const pekinfo::RelativeIndices& written, uint64_t agreed, uint64_t count)
{
    // agreed is the number of elements the text pass counted and count is the model's. If they
    // differ, element numbers from the two sources may not mean the same element, so bad is left
    // as it was.
    if (agreed != count)
        return;
    // The total grows by unseen rather than by the number of text findings, because the two lists
    // can name the same corner, as the merge below allows for.
    bad.count += written.unseen;
    std::vector<BadIndex> examples = bad.examples;
    for (const pekinfo::RelativeIndex& w : written.found.examples)
        examples.push_back({static_cast<GLuint>(w.element), w.corner, w.written});
    // each list holds the first of its kind, so the first of both are among them
    auto place = [](const BadIndex& b) { return std::pair(b.element, b.corner); };
    // Stability matters: the model's entries were put in first, so at an equal place they stay
    // ahead of the text's. With (7, 0, index 0) from the model and (7, 0, index -5) from the text,
    // the loop below skips the first and shows -5.
    std::stable_sort(examples.begin(), examples.end(),
                     [&](const BadIndex& a, const BadIndex& b) { return place(a) < place(b); });
    // Refilled by push_back and not by add(), which would raise count again for cases it already
    // includes.
    bad.examples.clear();
    for (size_t i = 0; i < examples.size() && bad.examples.size() < examplesShown; ++i) {
        // the text's value, listed after the model's at one place, is the one shown
        if (i + 1 < examples.size() && place(examples[i]) == place(examples[i + 1]))
            continue;
        bad.examples.push_back(examples[i]);
    }
}

// Each list is paired with the count of the elements it numbers: triangles for the first three,
// then segments, then points. A mismatch in one kind therefore leaves the other kinds free to be
// merged.
void showWritten(Checks& c, const pekinfo::TextFindings& text, const PEKmodel* m)
{
    showWritten(c.vertices, text.vertices, text.triangles, m->numtriangles);
    showWritten(c.texcoords, text.texcoords, text.triangles, m->numtriangles);
    showWritten(c.normals, text.normals, text.triangles, m->numtriangles);
    showWritten(c.lineVertices, text.lineVertices, text.segments, m->numlines);
    showWritten(c.lineTexcoords, text.lineTexcoords, text.segments, m->numlines);
    showWritten(c.pointVertices, text.pointVertices, text.points, m->numpoints);
}

// Adds up a group's triangles by material. Materials 2, 2, 5, 2 form the runs 2 twice, 5 once and
// 2 once, giving {2, 3} and {5, 1}: a material that comes back is added to its earlier entry and
// keeps its first position.
std::vector<MaterialUse> materialUses(const PEKmodel* m, const PEKgroup* g)
{
    std::vector<MaterialUse> uses;
    // Maps a material to its position in uses. The vector keeps the order of first use, which the
    // map alone would lose.
    std::unordered_map<GLuint, size_t> at;
    // a group's triangles come in runs of one material: each run is looked up once
    GLuint material = 0;
    uint64_t run = 0;
    // Books the run that has just ended. An empty run returns at once, so the starting value of
    // material leaves no entry when the group has no triangles or before its first one.
    auto add = [&] {
        if (run == 0)
            return;
        // The position offered is the current size of uses, which is where the push_back below
        // puts a new entry. For a known material try_emplace changes nothing and returns the old
        // position.
        auto [it, added] = at.try_emplace(material, uses.size());
        if (added)
            uses.push_back({material, 0});
        uses[it->second].triangles += run;
    };
    for (GLuint i = 0; i < g->numtriangles; ++i) {
        // A triangle number beyond the model is passed over, so a group's uses can add up to less
        // than its numtriangles.
        if (g->triangles[i] >= m->numtriangles)
            continue;
        GLuint next = m->triangles[g->triangles[i]].material;
        if (run == 0 || next != material) {
            add();
            material = next;
            run = 0;
        }
        ++run;
    }
    // The loop books a run when the material changes, so the last run is still open here.
    add();
    return uses;
}

// The reader prints its notes (a material that the library lacks) on standard output. While it
// reads, standard output goes to standard error, so that the report, JSON above all, stays whole.
class NotesToStderr {
public:
    NotesToStderr()
    {
        // Whatever the report has buffered so far must leave before the descriptor changes, or
        // part of it would end up on standard error. This matters from the second file on, when
        // output already exists.
        std::fflush(stdout);
        // Keeps a second descriptor for the real standard output. If dup fails, nothing is
        // redirected, and the destructor knows from the negative value that there is nothing to
        // restore.
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0)
            dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~NotesToStderr()
    {
        // Flushed while the descriptor still leads to standard error, so that buffered notes go
        // there and not into the report that follows.
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    NotesToStderr(const NotesToStderr&) = delete;
    NotesToStderr& operator=(const NotesToStderr&) = delete;

private:
    int saved_;
};

// Names as one line in double quotes: quotes, backslashes and control bytes escaped.
std::string quoted(const char* s)
{
    std::string out = "\"";
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            // Gives a form such as \x0a for a newline, which keeps a name from breaking the
            // line-based report. Four characters and the terminator fit in the 8 bytes.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The reader's lines while a model loads: each goes to standard error as it would without a
// message function, and what a lenient load went without is kept: its warnings (a library it
// could not have, the unknown statements it skipped, a map confinement refused), each as the text
// after "warning: ", then the names of the materials no library had, each once, as
// `material "NAME"`, in the order the load reports them (their first use in the file).
class LoadNotes {
public:
    // Registers this object's address with the library, which is why it cannot be copied and why
    // the destructor unregisters it. The destructor sets null rather than an earlier function, so
    // two of these must not overlap.
    LoadNotes() { pekSetMessageFunc(take, this); }
    ~LoadNotes() { pekSetMessageFunc(nullptr, nullptr); }
    LoadNotes(const LoadNotes&) = delete;
    LoadNotes& operator=(const LoadNotes&) = delete;
    std::vector<std::string> missing() const
    {
        std::vector<std::string> all = warnings_;
        all.insert(all.end(), materials_.begin(), materials_.end());
        return all;
    }

private:
    // A plain function is needed for the callback, so the object comes back through context. Each
    // line is printed first, whether or not it is then kept.
    static void take(void* context, int, const char* text)
    {
        std::fprintf(stderr, "%s\n", text);
        auto* notes = static_cast<LoadNotes*>(context);
        std::string_view line = text;
        constexpr std::string_view warning = "() warning: ", material = "pekFindMaterial():  can't find material \"";
        size_t at = line.find(warning);
        // A warning counts when its line begins with one of the two reading functions; those of
        // other functions are just printed. For example, "pekReadMTL() warning: some text." is
        // kept as "some text".
        if (at != std::string_view::npos && (line.starts_with("pekReadMTL") || line.starts_with("pekReadOBJ"))) {
            line.remove_prefix(at + warning.size());
            if (line.ends_with('.'))
                line.remove_suffix(1);
            notes->warnings_.emplace_back(line);
        } else if (line.starts_with(material) && line.ends_with("\".")) {
            // a line for each use of the name: the name is kept once
            std::string name(line.substr(material.size(), line.size() - material.size() - 2));
            // insert reports whether the name is new, so the set filters repeats while materials_
            // keeps the order. The name is stored raw in the set and escaped in the kept text.
            if (notes->materialNames_.insert(name).second)
                notes->materials_.push_back("material " + quoted(name.c_str()));
        }
    }

    std::vector<std::string> warnings_, materials_;
    std::unordered_set<std::string> materialNames_;
};

// Loads one file and gathers all that the printers need. On failure it returns early with error
// set and model null; otherwise the caller takes over the model and must pass it to pekDelete.
Inspection inspect(const char* file, const PEKloadoptions& options)
{
    Inspection in;
    in.file = file;
    std::error_code ignored;
    // The overload with an error code reports failure as the largest value instead of throwing.
    // That becomes 0 below, and an unreadable file is left for the loader to report.
    in.bytes = std::filesystem::file_size(file, ignored);
    if (in.bytes == static_cast<uintmax_t>(-1))
        in.bytes = 0;
    char error[1024] = "";
    PEKmodel* m;
    {
        // The order of these two declarations sets the order of their ends: the message function
        // is removed first and standard output comes back after it. The block ends right after the
        // load, before anything is printed, and missing is copied out while taken still exists.
        NotesToStderr notes;
        LoadNotes taken;
        auto start = std::chrono::steady_clock::now();
        m = pekLoadOBJWith(file, &options, error, sizeof error);
        in.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        in.missing = taken.missing();
    }
    if (!m) {
        in.error = error;
        return in;
    }
    in.model = m;
    for (const PEKgroup* g = m->groups; g; g = g->next)
        in.groups.push_back(g);
    std::reverse(in.groups.begin(), in.groups.end());  // the list holds the newest group first
    if (m->numvertices > 0) {
        // seeded from vertex 1, as pekDimensions measures
        for (int k = 0; k < 3; ++k)
            in.min[k] = in.max[k] = vertex(m, 1)[k];
        // Runs up to and including numvertices, since vertices count from 1. Vertex 1 is compared
        // with itself, which changes nothing.
        for (GLuint i = 1; i <= m->numvertices; ++i)
            for (int k = 0; k < 3; ++k) {
                GLfloat c = vertex(m, i)[k];
                if (c < in.min[k])
                    in.min[k] = c;
                if (c > in.max[k])
                    in.max[k] = c;
            }
    }
    // Filled in the order of groups, as the printers use one index for both vectors.
    for (const PEKgroup* g : in.groups)
        in.groupMaterials.push_back(materialUses(m, g));
    std::vector<GLuint> smoothing;
    for (GLuint i = 0; i < m->numtriangles; ++i)
        if (m->triangles[i].smoothing)
            smoothing.push_back(m->triangles[i].smoothing);
    std::sort(smoothing.begin(), smoothing.end());
    // Counts distinct values: smoothing 3, 1, 0, 3 drops the 0, sorts to 1, 3, 3 and leaves 2.
    // unique needs the sort, as it removes just neighbouring repeats.
    in.smoothingGroups = static_cast<uint64_t>(std::unique(smoothing.begin(), smoothing.end()) - smoothing.begin());
    pekDimensions(m, in.dimensions);
    in.checks = check(m, in.groups);
    in.text = pekinfo::textFindings(file);
    // Must come after both check() and textFindings(), because it edits the first one's results in
    // place using the second's.
    showWritten(in.checks, in.text, m);
    return in;
}

// The texture maps as material libraries usually spell their statements, by PEK_MAP_*.
constexpr const char* mapKeywords[PEK_MAP_COUNT] = {
    "map_Ka", "map_Kd", "map_Ks", "map_Ns", "map_d",  "map_Ke", "map_Bump",
    "disp",   "refl",   "norm",   "map_Pr", "map_Pm", "map_Ps",
};

// Whether a map's file is there to be read.
bool fileExists(const char* path)
{
    struct stat st;
    // A null path answers false before stat is called. A relative path is looked up from the
    // working directory.
    return path && stat(path, &st) == 0;
}

// The material's name, or null when the model has no such entry.
const char* materialName(const PEKmodel* m, GLuint index)
{
    // With no materials the comparison fails for every index, so the array is not touched. Null
    // can also mean an entry without a name, and callers treat both alike.
    return index < m->nummaterials ? m->materials[index].name : nullptr;
}

// Decimal megabytes: 5000000 bytes in 0.25 s give 20. A load too short for the clock gives 0
// instead of a division by zero.
double megabytesPerSecond(const Inspection& in)
{
    return in.seconds > 0 ? in.bytes / 1e6 / in.seconds : 0;
}

template <class T, class F>
void printSample(const char* what, const Sample<T>& sample, F&& show)
{
    // A count of 7 with five examples prints as "7 (a, b, c, d, e, ...)", and a count of 0 prints
    // alone without brackets. The dots show that the count exceeds what is listed.
    std::printf("  %s: %" PRIu64, what, sample.count);
    for (size_t i = 0; i < sample.examples.size(); ++i) {
        std::printf("%s", i == 0 ? " (" : ", ");
        show(sample.examples[i]);
    }
    if (!sample.examples.empty())
        std::printf("%s)", sample.count > sample.examples.size() ? ", ..." : "");
    std::printf("\n");
}

// Needs a loaded model; main() reports a failed file on standard error instead of calling this.
void printText(const Inspection& in)
{
    const PEKmodel* m = in.model;
    std::printf("%s\n", in.file.c_str());
    std::printf("  vertices %u, normals %u, texture coordinates %u, triangles %u, groups %u, materials %u\n",
                m->numvertices, m->numnormals, m->numtexcoords, m->numtriangles, m->numgroups, m->nummaterials);
    std::printf("  colours %u, line segments %u, points %u, objects %u, smoothing groups %" PRIu64 "\n",
                m->colors ? m->numvertices : 0, m->numlines, m->numpoints, m->numobjects, in.smoothingGroups);
    std::printf("  material library %s\n", m->mtllibname ? quoted(m->mtllibname).c_str() : "none");
    std::string skipped;
    for (const auto& [keyword, count] : in.text.skipped)
        skipped += (skipped.empty() ? "" : ", ") + quoted(keyword.c_str()) + " " + std::to_string(count);
    if (in.text.otherSkipped)
        skipped += ", other keywords " + std::to_string(in.text.otherSkipped);
    std::printf("  skipped statements: %s\n", skipped.empty() ? "none" : skipped.c_str());
    std::string missing;
    for (const std::string& line : in.missing)
        missing += (missing.empty() ? "" : "; ") + line;
    std::printf("  missing: %s\n", missing.empty() ? "none" : missing.c_str());
    for (GLuint i = 0; i < m->numobjects; ++i)
        std::printf("  object %s: %u triangles\n", quoted(m->objects[i].name).c_str(), m->objects[i].numtriangles);
    // "none" appears without quotes, which sets it apart from a material that is itself called
    // none.
    auto nameOf = [m](GLuint material) {
        const char* name = materialName(m, material);
        return name ? quoted(name) : std::string("none");
    };
    for (size_t i = 0; i < in.groups.size(); ++i) {
        const PEKgroup* g = in.groups[i];
        std::printf("  group %s: %u triangles, material %s\n", quoted(g->name).c_str(), g->numtriangles,
                    nameOf(g->material).c_str());
        const std::vector<MaterialUse>& uses = in.groupMaterials[i];
        // The line's start comes with the first use and its newline with the last, so a group
        // without counted triangles prints no such line.
        for (size_t k = 0; k < uses.size(); ++k)
            std::printf("%s%s %" PRIu64 "%s",
                        k ? ", " : "    triangles by material: ", nameOf(uses[k].material).c_str(), uses[k].triangles,
                        k + 1 < uses.size() ? "" : "\n");
    }
    for (GLuint i = 0; i < m->nummaterials; ++i) {
        const PEKmaterial& mat = m->materials[i];
        auto colour = [](const GLfloat* c) {
            char text[96];
            // %g gives at most 12 characters for a float, such as -1.17549e-38, so four of them
            // with blanks take at most 51 of the 96 bytes.
            std::snprintf(text, sizeof text, "%g %g %g %g", c[0], c[1], c[2], c[3]);
            return std::string(text);
        };
        std::string illum = mat.illum == -1 ? "none" : std::to_string(mat.illum);  // -1: not given
        // The c_str() pointers come from temporary strings, which last until the whole printf call
        // has finished.
        std::printf("  material %s: ambient %s, diffuse %s, specular %s, emissive %s, shininess %g, opacity %g, "
                    "ior %g, illum %s\n",
                    quoted(mat.name ? mat.name : "").c_str(), colour(mat.ambient).c_str(), colour(mat.diffuse).c_str(),
                    colour(mat.specular).c_str(), colour(mat.emmissive).c_str(), mat.shininess, mat.opacity, mat.ior,
                    illum.c_str());
        // k indexes the model's maps and mapKeywords together, so the keywords must keep the order
        // of PEK_MAP_*. A map added without a keyword would leave a null pointer in the table.
        for (int k = 0; k < PEK_MAP_COUNT; ++k)
            if (const PEKtexture& t = mat.maps[k]; t.name)
                std::printf("    %s %s: %s, %s\n", mapKeywords[k], quoted(t.name).c_str(),
                            t.path ? quoted(t.path).c_str() : "no path", fileExists(t.path) ? "exists" : "missing");
    }
    if (m->numvertices > 0)
        std::printf("  bounding box %g %g %g to %g %g %g, dimensions %g x %g x %g\n", in.min[0], in.min[1], in.min[2],
                    in.max[0], in.max[1], in.max[2], in.dimensions[0], in.dimensions[1], in.dimensions[2]);
    else
        std::printf("  bounding box none (no vertices)\n");
    std::printf("  loaded in %.3f ms, %.1f MB/s\n", in.seconds * 1e3, megabytesPerSecond(in));

    const Checks& c = in.checks;
    // Returns a printing function for one kind of element. element is captured by value, as the
    // parameter is gone by the time printSample calls the result.
    auto badIndex = [](const char* element) {
        return [element](const BadIndex& b) {
            std::printf("%s %u corner %d: %" PRId64, element, b.element, b.corner, b.index);
        };
    };
    printSample("vertex indices out of range", c.vertices, badIndex("triangle"));
    printSample("texture coordinate indices out of range", c.texcoords, badIndex("triangle"));
    printSample("normal indices out of range", c.normals, badIndex("triangle"));
    printSample("line vertex indices out of range", c.lineVertices, badIndex("segment"));
    printSample("line texture coordinate indices out of range", c.lineTexcoords, badIndex("segment"));
    printSample("point vertex indices out of range", c.pointVertices,
                [](const BadIndex& b) { std::printf("point %u: %" PRId64, b.element, b.index); });
    printSample("faces with fewer than 3 corners", in.text.shortFaces, [](const pekinfo::ShortFace& f) {
        std::printf("line %" PRIu64 ": %d corner%s", f.line, f.corners, f.corners == 1 ? "" : "s");
    });
    printSample("degenerate triangles", c.degenerate, [](const Degenerate& d) {
        std::printf("triangle %u: %s", d.triangle, d.repeatedCorner ? "repeated corner" : "zero area");
    });
    printSample("unused vertices", c.unusedVertices, [](GLuint v) { std::printf("%u", v); });
    printSample("groups without triangles", c.emptyGroups,
                [](const PEKgroup* g) { std::printf("%s", quoted(g->name).c_str()); });
}

// A JSON document written as it goes: commas and indentation follow the nesting.
class Json {
public:
    // separate() runs before the push because the comma and indentation belong to the enclosing
    // bracket. Each open needs one close with the matching character, which the class does not
    // check.
    Json& open(char bracket)
    {
        separate();
        std::putchar(bracket);
        first_.push_back(true);
        return *this;
    }
    Json& close(char bracket)
    {
        // Read before the pop, since it tells whether this bracket held anything. An empty one
        // closes on the same line, as {} or [], and otherwise the closing bracket goes on a line
        // indented like its parent.
        bool empty = first_.back();
        first_.pop_back();
        if (!empty)
            newline();
        std::putchar(bracket);
        return *this;
    }
    // Must be followed by exactly one value or open. afterKey_ makes that next call skip its comma
    // and newline, so open('{').key("a").value(n).key("b") puts a and its value on one line, then
    // a comma, then b on the next.
    Json& key(const char* name)
    {
        separate();
        string(name);
        std::printf(": ");
        afterKey_ = true;
        return *this;
    }
    Json& value(const char* s)
    {
        separate();
        if (s)
            string(s);
        else
            std::printf("null");
        return *this;
    }
    Json& value(const std::string& s) { return value(s.c_str()); }
    // Has its own name because a bool given to value() would convert to uint64_t and print as 1 or
    // 0.
    Json& boolean(bool b)
    {
        separate();
        std::printf(b ? "true" : "false");
        return *this;
    }
    Json& value(uint64_t n)
    {
        separate();
        std::printf("%" PRIu64, n);
        return *this;
    }
    // Kept apart from value() for the sake of negative indices: -5 converted to uint64_t would
    // print as 18446744073709551611.
    Json& integer(int64_t n)
    {
        separate();
        std::printf("%" PRId64, n);
        return *this;
    }
    // A template so that each type keeps its own shortest form: a float 0.1 prints as 0.1, where
    // widening it to double first would print 0.10000000149011612.
    template <class Float>
    Json& number(Float x)
    {
        separate();
        write(x);
        return *this;
    }
    // The array counts as a single value, so it calls separate() once and stays on one line.
    Json& floats(const GLfloat* x, int n)
    {
        separate();
        std::printf("[");
        for (int i = 0; i < n; ++i) {
            std::printf("%s", i ? ", " : "");
            write(x[i]);
        }
        std::printf("]");
        return *this;
    }

private:
    // The shortest text that reads back as the same value; JSON has no NaN or infinity.
    template <class Float>
    static void write(Float x)
    {
        char text[64];
        if (!std::isfinite(x)) {
            std::printf("null");
            return;
        }
        // to_chars writes no terminator, hence the length passed to fwrite, and it uses a decimal
        // point whatever the locale. The shortest form of a double takes at most 24 characters, so
        // 64 bytes suffice and the error result is not examined.
        auto end = std::to_chars(text, text + sizeof text, x).ptr;
        std::fwrite(text, 1, static_cast<size_t>(end - text), stdout);
    }
    void newline()
    {
        std::putchar('\n');
        for (size_t i = 0; i < first_.size(); ++i)
            std::printf("  ");
    }
    void separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        // Outside all brackets there is nothing to separate, so the outermost bracket starts
        // without a comma or newline.
        if (first_.empty())
            return;
        if (!first_.back())
            std::putchar(',');
        first_.back() = false;
        newline();
    }
    // Valid UTF-8 passes through; any other byte above 0x7f is written as the code point of that
    // value, so that names in other encodings still give a valid document.
    static void string(const char* s)
    {
        std::putchar('"');
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
        while (*p) {
            unsigned char c = *p;
            size_t n = utf8Length(p);
            if (n > 1) {
                std::fwrite(p, 1, n, stdout);
                p += n;
                continue;
            }
            if (c == '"' || c == '\\')
                std::printf("\\%c", c);
            else if (c < 0x20 || c >= 0x7f)
                std::printf("\\u%04x", c);
            else
                std::putchar(c);
            ++p;
        }
        std::putchar('"');
    }
    // The length of a well-formed multi-byte UTF-8 sequence at p, or 1.
    static size_t utf8Length(const unsigned char* p)
    {
        auto cont = [](unsigned char b) { return (b & 0xc0) == 0x80; };
        // The && chain stops at the string's terminator, which is no continuation byte, so nothing
        // past the end is read. Starting at 0xc2 leaves out 0xc0 and 0xc1, which could encode only
        // values that fit in one byte.
        if (p[0] >= 0xc2 && p[0] <= 0xdf && cont(p[1]))
            return 2;
        if (p[0] >= 0xe0 && p[0] <= 0xef && cont(p[1]) && cont(p[2])) {
            if ((p[0] == 0xe0 && p[1] < 0xa0) || (p[0] == 0xed && p[1] >= 0xa0))
                return 1;  // overlong, or a surrogate
            return 3;
        }
        if (p[0] >= 0xf0 && p[0] <= 0xf4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
            if ((p[0] == 0xf0 && p[1] < 0x90) || (p[0] == 0xf4 && p[1] >= 0x90))
                return 1;  // overlong, or beyond U+10FFFF
            return 4;
        }
        return 1;
    }

    std::vector<bool> first_;  // per open bracket: nothing written inside yet
    bool afterKey_ = false;
};

template <class T, class F>
void jsonSample(Json& json, const char* name, const Sample<T>& sample, F&& show)
{
    // count is the full total and examples just the first few, so a reader compares the two to see
    // whether cases were left out. show must write exactly one JSON value per call.
    json.key(name).open('{').key("count").value(sample.count).key("examples").open('[');
    for (const T& example : sample.examples)
        show(example);
    json.close(']').close('}');
}

void printJson(Json& json, const Inspection& in)
{
    json.open('{').key("file").value(in.file);
    // A file that failed to load still gets an entry, with its name and error, so the array has
    // one object for each file named. This branch closes the object itself before returning.
    if (!in.model) {
        json.key("error").value(in.error).close('}');
        return;
    }
    const PEKmodel* m = in.model;
    json.key("bytes").value(static_cast<uint64_t>(in.bytes));
    json.key("load_seconds").number(in.seconds).key("megabytes_per_second").number(megabytesPerSecond(in));
    json.key("counts").open('{');
    json.key("vertices").value(uint64_t{m->numvertices}).key("normals").value(uint64_t{m->numnormals});
    json.key("texture_coordinates").value(uint64_t{m->numtexcoords});
    json.key("triangles").value(uint64_t{m->numtriangles}).key("groups").value(uint64_t{m->numgroups});
    json.key("materials").value(uint64_t{m->nummaterials});
    json.key("colors").value(uint64_t{m->colors ? m->numvertices : 0}).key("lines").value(uint64_t{m->numlines});
    json.key("points").value(uint64_t{m->numpoints}).key("objects").value(uint64_t{m->numobjects});
    json.key("smoothing_groups").value(in.smoothingGroups).close('}');
    json.key("material_library").value(m->mtllibname);
    json.key("skipped").open('{');
    for (const auto& [keyword, count] : in.text.skipped)
        json.key(keyword.c_str()).value(count);
    if (in.text.otherSkipped)  // no keyword holds a blank
        json.key("other keywords").value(in.text.otherSkipped);
    json.close('}');
    json.key("missing").open('[');
    for (const std::string& line : in.missing)
        json.value(line.c_str());
    json.close(']');
    json.key("objects").open('[');
    for (GLuint i = 0; i < m->numobjects; ++i) {
        json.open('{').key("name").value(m->objects[i].name);
        json.key("triangles").value(uint64_t{m->objects[i].numtriangles}).close('}');
    }
    json.close(']');
    json.key("groups").open('[');
    for (size_t i = 0; i < in.groups.size(); ++i) {
        const PEKgroup* g = in.groups[i];
        json.open('{').key("name").value(g->name).key("triangles").value(uint64_t{g->numtriangles});
        // This is the material recorded on the group, while "materials" below is counted from its
        // triangles; the two can differ.
        json.key("material").value(materialName(m, g->material));
        json.key("materials").open('[');
        for (const MaterialUse& use : in.groupMaterials[i]) {
            json.open('{').key("material").value(materialName(m, use.material));
            json.key("triangles").value(use.triangles).close('}');
        }
        json.close(']').close('}');
    }
    json.close(']');
    json.key("materials").open('[');
    for (GLuint i = 0; i < m->nummaterials; ++i) {
        const PEKmaterial& mat = m->materials[i];
        json.open('{').key("name").value(mat.name);
        json.key("ambient").floats(mat.ambient, 4).key("diffuse").floats(mat.diffuse, 4);
        json.key("specular").floats(mat.specular, 4).key("emissive").floats(mat.emmissive, 4);
        json.key("shininess").number(mat.shininess).key("opacity").number(mat.opacity).key("ior").number(mat.ior);
        // The key is written first and exactly one of the two branches supplies its value, with
        // null for a material that gives no illum.
        json.key("illum");
        if (mat.illum == -1)
            json.value(static_cast<const char*>(nullptr));
        else
            json.number(mat.illum);
        json.key("textures").open('{');
        for (int k = 0; k < PEK_MAP_COUNT; ++k)
            if (const PEKtexture& t = mat.maps[k]; t.name) {
                json.key(mapKeywords[k]).open('{').key("name").value(t.name).key("path").value(t.path);
                json.key("exists").boolean(fileExists(t.path)).close('}');
            }
        json.close('}').close('}');
    }
    json.close(']');
    json.key("bounding_box");
    // Without vertices min and max still hold zeros, which would look like a box at the origin, so
    // null is written instead.
    if (m->numvertices > 0)
        json.open('{').key("min").floats(in.min, 3).key("max").floats(in.max, 3).close('}');
    else
        json.value(static_cast<const char*>(nullptr));
    json.key("dimensions").floats(in.dimensions, 3);

    const Checks& c = in.checks;
    auto badIndex = [&json](const char* element) {
        // json is captured by reference, since all output must go through the one object that
        // tracks the nesting, and element by value, since it outlives the outer call.
        return [&json, element](const BadIndex& b) {
            json.open('{').key(element).value(uint64_t{b.element});
            json.key("corner").value(static_cast<uint64_t>(b.corner)).key("index").integer(b.index).close('}');
        };
    };
    json.key("checks").open('{');
    jsonSample(json, "vertex_indices_out_of_range", c.vertices, badIndex("triangle"));
    jsonSample(json, "texture_coordinate_indices_out_of_range", c.texcoords, badIndex("triangle"));
    jsonSample(json, "normal_indices_out_of_range", c.normals, badIndex("triangle"));
    jsonSample(json, "line_vertex_indices_out_of_range", c.lineVertices, badIndex("segment"));
    jsonSample(json, "line_texture_coordinate_indices_out_of_range", c.lineTexcoords, badIndex("segment"));
    jsonSample(json, "point_vertex_indices_out_of_range", c.pointVertices, [&json](const BadIndex& b) {
        json.open('{').key("point").value(uint64_t{b.element}).key("index").integer(b.index).close('}');
    });
    jsonSample(json, "faces_with_fewer_than_3_corners", in.text.shortFaces, [&json](const pekinfo::ShortFace& f) {
        json.open('{').key("line").value(f.line).key("corners").value(static_cast<uint64_t>(f.corners)).close('}');
    });
    jsonSample(json, "degenerate_triangles", c.degenerate, [&json](const Degenerate& d) {
        json.open('{').key("triangle").value(uint64_t{d.triangle});
        json.key("reason").value(d.repeatedCorner ? "repeated corner" : "zero area").close('}');
    });
    jsonSample(json, "unused_vertices", c.unusedVertices, [&json](GLuint v) { json.value(uint64_t{v}); });
    jsonSample(json, "groups_without_triangles", c.emptyGroups, [&json](const PEKgroup* g) { json.value(g->name); });
    json.close('}').close('}');
}

const char usage[] = "usage: pekinfo [--json] [--strict] [--confine] FILE.obj...\n";

}  // namespace

int main(int argc, char** argv)
{
    bool json = false;
    std::vector<const char*> files;
    bool options = true;
    // a model is inspected whatever libraries it lacks or statements it holds that the reader does not know
    PEKloadoptions load{};
    // The braces above have zeroed the other fields, so just the size and the flags need setting
    // here.
    load.size = sizeof load;
    load.flags = PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && arg == "--strict") {
            // Clears these two bits alone, so --strict and --confine work together in either
            // order.
            load.flags &= ~(PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        } else if (options && arg == "--confine") {
            load.flags |= PEK_LOAD_CONFINE;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::printf("%s", usage);
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "pekinfo: unknown option %s\n%s", argv[i], usage);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }

    // The exit status is 0 when all files loaded, 1 when at least one failed, and 2 for wrong
    // usage. A failure does not stop the loop.
    int status = 0;
    bool printed = false;
    Json document;
    // The brackets opened here stay open across the loop, and each file's object is written
    // between them as soon as it is inspected.
    if (json)
        document.open('{').key("models").open('[');
    for (const char* file : files) {
        Inspection in = inspect(file, load);
        if (!in.model) {
            std::fprintf(stderr, "%s: %s\n", file, in.error.c_str());
            status = 1;
        }
        if (json) {
            printJson(document, in);
        } else if (in.model) {
            // The blank line goes before each report but the first, and a file that failed leaves
            // no gap.
            std::printf("%s", printed ? "\n" : "");
            printText(in);
            printed = true;
        }
        // Freed at the end of each round, after printing, so one model at a time is in memory and
        // no pointer in the findings is used after it.
        if (in.model)
            pekDelete(in.model);
    }
    if (json) {
        document.close(']').close('}');
        std::printf("\n");
    }
    return status;
}
