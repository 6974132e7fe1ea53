// SPDX-License-Identifier: MIT
// The filling reading: a block's elements and triangles stored in the ranges counting found for
// them, triangle fans and relative indices resolved, materials assigned in file order; and the
// same reading storing into arrays that grow, which a read on one thread does in one pass.
#include "filling.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "failure.h"
#include "faces.h"
#include "internal.h"
#include "mtlreader.h"
#include "settings.h"
#include "settle.h"
#include "statements.h"

namespace pek {

namespace {

// What a reading that grows its arrays needs beyond a block's filling: the settler that makes
// groups and objects and reads libraries as their statements come, the limit on counts, and the
// material uses that the table as it stands cannot settle yet, since a library named later may
// hold their names.
struct Growth {
    Settler& settler;
    uint64_t limit;
    const char* pathname;
    const LoadSettings& settings;
    SkippedStatements skipped = {};
    std::unordered_map<std::string, GLuint> pendingIds = {};  // each such name's place in pendingNames
    std::vector<std::string> pendingNames = {};
    std::vector<GLuint> pendingUses = {};  // each such use's name, in file order
    struct Range {
        GLuint from, to, id;
    };
    std::vector<Range> pendingRanges = {};  // the triangles whose material is such a name
};

// The first slots an array that grows is given: enough for a small model at once.
constexpr uint64_t firstSlots = 1024;

// A material use's value in BlockFill::materials while its name waits for the table's end.
constexpr int64_t pendingValue(GLuint id)
{
    return BlockFill::inherited - 1 - static_cast<int64_t>(id);
}

// Stores what the grammar hands it inside the block's ranges; marks the fill changed where the
// statements are not those counted. Growing, it reads a whole source that nothing counted: the
// ranges are the arrays' room, grown when a statement needs more, and it makes every check and
// settles every statement that counting and settling would, in the same order.
template <bool Grows>
class FillingHandler {
public:
    FillingHandler(Lexer& lexer, const Names& names, PEKmodel* model, BlockFill& fill, Growth* growth = nullptr)
        : lexer_(lexer), names_(names), model_(model), fill_(fill), growth_(growth), nextVertex_(fill.vertex),
          nextNormal_(fill.normal), nextTexcoord_(fill.texcoord), nextTriangle_(fill.triangle),
          triangleEnd_(fill.triangleEnd), nextLine_(fill.line), nextPoint_(fill.point), material_(fill.startMaterial),
          smoothing_(fill.startSmoothing)
    {
        setGroup(fill.group);
    }

    // Counting and filling read alike, so the filling fills the block's ranges exactly, unless
    // the source changed between the passes: then the block is marked, and what it left is zeroed,
    // since the arrays come uncleared and no element may stay undefined.
    void finish();
    // Growing: the arrays trimmed to what they hold, and their counts.
    void trim();
    // Growing: the material uses settled against the table as the source's end leaves it.
    void settlePending();

    static constexpr bool longElements = true;  // see statements::elements
    // A vertex's line end is looked at once: a line that goes on after its numbers may give a colour.
    static constexpr bool endsElementLines(Element kind) { return kind == Element::Vertex; }

    void statementAt(uint64_t) {}

    template <Element kind>
    [[gnu::always_inline]] void element()
    {
        constexpr bool vertex = kind == Element::Vertex, normal = kind == Element::Normal;
        constexpr int width = vertex || normal ? 3 : 2;
        GLuint& next = vertex ? nextVertex_ : normal ? nextNormal_ : nextTexcoord_;
        if constexpr (Grows)
            if (next >= (vertex ? fill_.vertexEnd : normal ? fill_.normalEnd : fill_.texcoordEnd)) [[unlikely]]
                growElements<kind>();
        if (next < (vertex ? fill_.vertexEnd : normal ? fill_.normalEnd : fill_.texcoordEnd)) {
            GLfloat* array = vertex ? model_->vertices : normal ? model_->normals : model_->texcoords;
            GLfloat* slot = array + static_cast<size_t>(width) * next;
            int i = lexer_.shortDecimals<width>(slot);  // the usual line, wholly in place
            while (i < width && lexer_.number(slot[i], false))
                ++i;
            if constexpr (vertex)
                if (!lexer_.lineEndNext())
                    restOfLine(i == width ? next : 0);
            for (; i < width; ++i)  // a coordinate the line leaves out is 0
                slot[i] = 0;
            ++next;
        } else {
            fill_.changed = true;
            if constexpr (vertex)
                lexer_.skipLine();
        }
    }

    // What follows an element's numbers on its line, skipped; after a vertex's three numbers
    // (vertex is then its slot), a colour when three more numbers follow: a fourth alone is the
    // weight w, which no array keeps.
    [[gnu::noinline]] void restOfLine(GLuint vertex)
    {
        if (lexer_.lineEndNext<true>())  // after the numbers of a CRLF file's line
            return;
        BlockFill::Colour c{vertex, {}};
        int i = 0;
        while (vertex && i < 3 && lexer_.number(c.rgb[i], false))
            ++i;
        if (i == 3)
            fill_.colours.push_back(c);
        lexer_.skipLine();
    }

    // One that counting passed over; any other, counting failed on, so the source is not what was
    // counted. Growing, it is met first here, and settled as counting settles it.
    [[gnu::cold, gnu::noinline]] void unknownElement(std::string_view word)
    {
        if constexpr (Grows) {
            unknownStatement(growth_->settings, word, lexer_, growth_->skipped);
            return;
        }
        if (fill_.skipped == 0)
            fill_.changed = true;
        else
            --fill_.skipped;
        lexer_.skipLine();
    }

    void group(std::string_view name)
    {
        if constexpr (Grows) {
            PEKgroup* group = growth_->settler.group(checkedName(name, growth_->pathname)).group;
            fill_.lists.try_emplace(group, 0, 0);
            setGroup(group);
        } else {
            auto it = names_.groups.find(name);
            if (it == names_.groups.end()) {
                fill_.changed = true;
                it = names_.groups.find("default");
            }
            setGroup(it->second.group);
        }
        fill_.materials.emplace_back(group_, fill_.material);
    }

    // Counting settled the libraries and objects.
    void materialLibrary(std::string_view line)
    {
        if constexpr (Grows) {
            libraryWords(line, [&](std::string_view name) { checkedName(name, growth_->pathname); });
            growth_->settler.library(line);
        }
    }

    void object(std::string_view name)
    {
        if constexpr (Grows)
            growth_->settler.object(checkedName(name, growth_->pathname), nextTriangle_);
    }

    void useMaterial(std::string_view rest)
    {
        // Without a word the remainder itself is the name, and no material has it.
        std::string_view name = cName(statementName(rest).value_or(rest));
        if constexpr (Grows) {
            useMaterialAsRead(checkedName(name, growth_->pathname));
            return;
        }
        material_ = findMaterial(name);
        fill_.material = material_;
        fill_.materials.emplace_back(group_, fill_.material);
    }

    void smoothing(GLuint group) { smoothing_ = group; }

    void polyline()
    {
        PEKline segment{};
        bool first = true;
        readPolyline(lexer_, [&](const Reference& r, Form form) {
            GLuint v = resolve(r.v, nextVertex_);
            GLuint t =
                form == Form::VertexTexture || form == Form::VertexTextureNormal ? resolve(r.t, nextTexcoord_) : 0;
            if (!first) {
                segment.vindices[1] = v;
                segment.tindices[1] = t;
                if constexpr (Grows)
                    if (nextLine_ >= fill_.lineEnd)
                        grow(model_->lines, nextLine_, fill_.lineEnd, "line segments");
                if (nextLine_ < fill_.lineEnd)
                    model_->lines[nextLine_++] = segment;
                else
                    fill_.changed = true;
            }
            segment.vindices[0] = v;
            segment.tindices[0] = t;
            first = false;
        });
    }

    void points()
    {
        readPolyline(lexer_, [&](const Reference& r, Form) {
            if constexpr (Grows)
                if (nextPoint_ >= fill_.pointEnd)
                    grow(model_->points, nextPoint_, fill_.pointEnd, "points");
            if (nextPoint_ < fill_.pointEnd)
                model_->points[nextPoint_++] = resolve(r.v, nextVertex_);
            else
                fill_.changed = true;
        });
    }

    void face()
    {
        if (form_ == Form::Vertex ? !fillPlainFace() : !shortFaces_ || !fillSlashFace())
            otherFace();
    }

private:
    // Out of line, so that the plain face's path saves no registers for it.
    [[gnu::noinline]] void otherFace()
    {
        uint64_t start = lexer_.offset();
        Reference r;
        Form form;
        if (!detectInPlace(lexer_, form, r)) {
            Reference fresh;
            std::string kept;
            form = detectForm(firstReference(lexer_, kept), fresh);
            r = fresh;
        }
        form_ = form;
        withForm(form, [&]<Form f>() { fillFace<f>(r); });
        shortFaces_ = lexer_.offset() - start <= 64;
    }

    void setGroup(PEKgroup* group)
    {
        group_ = group;
        auto it = fill_.lists.find(group);
        list_ = it != fill_.lists.end() ? &it->second : nullptr;
    }

    // An array of which slots up to next are in use made room for one more, twice its size up
    // to the limit (and slot 0 of the coordinate arrays); past the limit, the failure counting
    // gives. base is 1 for an array whose slot 0 is unused, width its floats a slot.
    template <class T>
    [[gnu::cold, gnu::noinline]] void grow(T*& array, GLuint next, GLuint& end, const char* what, uint64_t base = 0,
                                           size_t width = 1)
    {
        if (next - base >= growth_->limit)
            throwTooMany(what, growth_->pathname, growth_->limit);
        uint64_t slots = std::min(std::max<uint64_t>(2 * uint64_t{end}, firstSlots), growth_->limit + base);
        bool fresh = !array;
        array = reallocate(array, width * slots);
        if (fresh && base)
            std::fill_n(array, width, T{});
        end = static_cast<GLuint>(slots);
    }

    // Not cold, though rare: GCC at -O3 then copied the run of element lines after the call into
    // the cold section, where every later line of the run was read.
    template <Element kind>
    PEK_OPAQUE void growElements()
    {
        if constexpr (kind == Element::Vertex)
            grow(model_->vertices, nextVertex_, fill_.vertexEnd, "vertices", 1, 3);
        else if constexpr (kind == Element::Normal)
            grow(model_->normals, nextNormal_, fill_.normalEnd, "normals", 1, 3);
        else
            grow(model_->texcoords, nextTexcoord_, fill_.texcoordEnd, "texture coordinates", 1, 2);
    }

    // A use whose name the table holds now keeps the index it will have when the source ends,
    // since later libraries only add to the table; any other is settled then.
    void useMaterialAsRead(std::string_view name);

    GLuint findMaterial(std::string_view name)
    {
        auto it = names_.materials.find(name);
        if (it != names_.materials.end())
            return it->second;
        fill_.missing.emplace_back(name, fill_.missing.get_allocator());
        return 0;
    }

    // The usual face of a scanned mesh (plainFace), its indices read side by side.
    bool fillPlainFace()
    {
        const char* p = lexer_.window(ReferenceRun::window);
        uint64_t starts, digits;
        unsigned end;
        if (!p || !plainFace<true>(p, starts, digits, end))
            return false;
        lexer_.advance(p + end);
        fillLine<Form::Vertex>(p, starts, digits);
        return true;
    }

    // The usual face of the other forms, "f 739/1 735/2 736/3": a whole line that referenceRun
    // reads in the form of the face before, up to the face's end. Out of line, so that the plain
    // face's path saves no registers for it.
    [[gnu::noinline]] bool fillSlashFace()
    {
        return withForm(form_, [&]<Form f>() {
            if constexpr (f == Form::Vertex) {
                return false;
            } else {
                const char* p = lexer_.window(ReferenceRun::window);
                ReferenceRun run;
                if (!p || !referenceRun<f>(p, run) || !run.faceEnds || !run.starts)
                    return false;
                lexer_.advance(p + run.end);
                fillLine<f>(p, run.starts, run.digits);
                return true;
            }
        });
    }

    // The triangles of a face whose references start at the bits of starts, at p: the corners as
    // corner() sets them, with the last reference again for a missing one, as fillFace repeats
    // it; the count of corners known at each step.
    template <Form form>
    [[gnu::always_inline]] static void nextAt(const char* p, uint64_t& starts, uint64_t digits, Reference& r)
    {
        if (starts) {
            r = referenceIn<form>(p, digits, static_cast<unsigned>(__builtin_ctzll(starts)));
            starts &= starts - 1;
        }
    }
    template <Form form>
    PEK_HOT void fillLine(const char* p, uint64_t starts, uint64_t digits)
    {
        PEKtriangle corners{};
        Reference r;
        nextAt<form>(p, starts, digits, r);
        store<form>(corners, 0, r);
        nextAt<form>(p, starts, digits, r);
        store<form>(corners, 1, r);
        nextAt<form>(p, starts, digits, r);
        store<form>(corners, 2, r);
        triangle(corners);
        while (starts) {
            corners.vindices[1] = corners.vindices[2];
            if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
                corners.tindices[1] = corners.tindices[2];
            if constexpr (form == Form::VertexNormal || form == Form::VertexTextureNormal)
                corners.nindices[1] = corners.nindices[2];
            nextAt<form>(p, starts, digits, r);
            store<form>(corners, 2, r);
            triangle(corners);
        }
    }

    // The lines of faces that referenceRun reads at once have their references read side by
    // side; the rest are read one after the other, the second and third corners whether or not a
    // reference stands there.
    template <Form form>
    void fillFace(Reference r);

    // next as the face's next corner, and the reference the reads after it go on from: the second
    // and third corners make the first triangle, each further one the next of the fan around the
    // first, (first, previous last, next). Constant indices only, so that the corners stay in
    // registers.
    template <Form form>
    PEK_HOT void corner(PEKtriangle& corners, int& have, Reference next, Reference& r);

    template <Form form>
    void store(PEKtriangle& t, int k, const Reference& r) const
    {
        t.vindices[k] = resolve(r.v, nextVertex_);
        if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
            t.tindices[k] = resolve(r.t, nextTexcoord_);
        if constexpr (form == Form::VertexNormal || form == Form::VertexTextureNormal)
            t.nindices[k] = resolve(r.n, nextNormal_);
    }

    void triangle(const PEKtriangle& corners)
    {
        // growing, both arrays have room after grow, which makes it or throws
        if constexpr (Grows) {
            if (nextTriangle_ >= triangleEnd_)
                grow(model_->triangles, nextTriangle_, triangleEnd_, "triangles");
            if (list_->first >= list_->second)
                grow(group_->triangles, list_->first, list_->second, "triangles");
        } else if (nextTriangle_ >= triangleEnd_) {
            fill_.changed = true;
            return;
        }
        PEKtriangle& t = model_->triangles[nextTriangle_];
        // from registers: a whole-record copy goes through the stack (bench/README.md)
        for (int k = 0; k < 3; ++k) {
            t.vindices[k] = corners.vindices[k];
            t.nindices[k] = corners.nindices[k];
            t.tindices[k] = corners.tindices[k];
        }
        t.findex = corners.findex;
        t.material = material_;
        t.smoothing = smoothing_;
        if (Grows || (list_ && list_->first < list_->second))
            group_->triangles[list_->first++] = nextTriangle_;
        else
            fill_.changed = true;
        ++nextTriangle_;
    }

    Lexer& lexer_;
    const Names& names_;
    PEKmodel* model_;
    BlockFill& fill_;
    Growth* growth_;
    PEKgroup* group_ = nullptr;
    std::pair<GLuint, GLuint>* list_ = nullptr;  // the current group's next free entry and end
    GLuint nextVertex_, nextNormal_, nextTexcoord_, nextTriangle_, triangleEnd_;
    GLuint nextLine_, nextPoint_;
    GLuint material_;   // the faces' material: the last use read, or the block's start's
    GLuint smoothing_;  // and their smoothing group
    // The last face's form, which the next is tried in first: plainFace for vertex indices only,
    // referenceRun's whole line for the others. A wrong guess only costs time.
    Form form_ = Form::Vertex;
    // The last face read by otherFace stood within the 64 bytes that fillSlashFace looks at, so
    // the next is worth its try: files of longer lines are spared it.
    bool shortFaces_ = true;
    // Growing: the use that the faces from pendingFrom_ on wait for, if any.
    static constexpr GLuint nonePending = UINT32_MAX;
    GLuint pendingId_ = nonePending, pendingFrom_ = 0;
    void closePending()
    {
        if (pendingId_ != nonePending && nextTriangle_ > pendingFrom_)
            growth_->pendingRanges.push_back({pendingFrom_, nextTriangle_, pendingId_});
        pendingId_ = nonePending;
    }
};

template <bool Grows>
void FillingHandler<Grows>::useMaterialAsRead(std::string_view name)
{
    closePending();
    auto known = names_.materials.find(name);
    if (known != names_.materials.end()) {
        material_ = known->second;
        fill_.material = material_;
    } else {
        Growth& g = *growth_;
        auto [it, fresh] = g.pendingIds.try_emplace(std::string(name), static_cast<GLuint>(g.pendingNames.size()));
        if (fresh)
            g.pendingNames.emplace_back(name);
        g.pendingUses.push_back(it->second);
        pendingId_ = it->second;
        pendingFrom_ = nextTriangle_;
        material_ = 0;  // until the source's end settles it
        fill_.material = pendingValue(pendingId_);
    }
    fill_.materials.emplace_back(group_, fill_.material);
}

template <bool Grows>
void FillingHandler<Grows>::trim()
{
    // each array's room is at least what it holds, and one that never grew is made as a reading
    // of counted blocks makes it
    model_->numvertices = nextVertex_ - 1;
    model_->numnormals = nextNormal_ - 1;
    model_->numtexcoords = nextTexcoord_ - 1;
    model_->numtriangles = nextTriangle_;
    model_->vertices = model_->vertices ? reallocate(model_->vertices, 3 * size_t{nextVertex_}) : zalloc<GLfloat>(3);
    if (model_->normals)
        model_->normals = reallocate(model_->normals, 3 * size_t{nextNormal_});
    if (model_->texcoords)
        model_->texcoords = reallocate(model_->texcoords, 2 * size_t{nextTexcoord_});
    model_->triangles = model_->triangles ? reallocate(model_->triangles, nextTriangle_) : zalloc<PEKtriangle>(1);
    if (model_->lines) {
        model_->lines = reallocate(model_->lines, nextLine_);
        model_->numlines = nextLine_;
    }
    if (model_->points) {
        model_->points = reallocate(model_->points, nextPoint_);
        model_->numpoints = nextPoint_;
    }
    for (auto& [group, list] : fill_.lists) {
        group->triangles = group->triangles ? reallocate(group->triangles, list.first) : zalloc<GLuint>(1);
        group->numtriangles = list.first;
    }
}

template <bool Grows>
void FillingHandler<Grows>::settlePending()
{
    closePending();
    Growth& g = *growth_;
    if (g.pendingNames.empty())
        return;
    constexpr int64_t missing = -1;
    std::vector<int64_t> found(g.pendingNames.size(), missing);
    for (size_t id = 0; id < found.size(); ++id)
        if (auto it = names_.materials.find(g.pendingNames[id]); it != names_.materials.end())
            found[id] = it->second;
    for (const Growth::Range& range : g.pendingRanges)
        if (found[range.id] > 0)
            for (GLuint t = range.from; t < range.to; ++t)
                model_->triangles[t].material = static_cast<GLuint>(found[range.id]);
    for (GLuint id : g.pendingUses)
        if (found[id] == missing)
            fill_.missing.emplace_back(g.pendingNames[id], fill_.missing.get_allocator());
    auto settled = [&](int64_t value) {
        if (value >= BlockFill::inherited)
            return value;
        int64_t id = BlockFill::inherited - 1 - value;
        return std::max<int64_t>(found[static_cast<size_t>(id)], 0);
    };
    for (auto& assigned : fill_.materials)
        assigned.second = settled(assigned.second);
    fill_.material = settled(fill_.material);
}

template <bool Grows>
inline void FillingHandler<Grows>::finish()
{
    auto clear = [&](auto* array, size_t width, GLuint from, GLuint end) {
        if (from < end) {
            fill_.changed = true;
            if (array)
                std::fill(array + width * from, array + width * end, std::remove_pointer_t<decltype(array)>{});
        }
    };
    clear(model_->vertices, 3, nextVertex_, fill_.vertexEnd);
    clear(model_->normals, 3, nextNormal_, fill_.normalEnd);
    clear(model_->texcoords, 2, nextTexcoord_, fill_.texcoordEnd);
    clear(model_->triangles, 1, nextTriangle_, triangleEnd_);
    clear(model_->lines, 1, nextLine_, fill_.lineEnd);
    clear(model_->points, 1, nextPoint_, fill_.pointEnd);
    for (auto& [group, list] : fill_.lists)
        clear(group->triangles, 1, list.first, list.second);
}

template <bool Grows>
template <Form form>
inline void FillingHandler<Grows>::fillFace(Reference r)
{
    PEKtriangle corners{};
    store<form>(corners, 0, r);
    int have = 1;
    bool ended = referenceRuns<form>(lexer_, [&](const char* p, uint64_t starts, uint64_t digits) {
        for (; starts; starts &= starts - 1)
            corner<form>(corners, have, referenceIn<form>(p, digits, static_cast<unsigned>(__builtin_ctzll(starts))),
                         r);
    });
    while (have < 3) {
        if (!ended)
            readReference<form>(lexer_, r);
        corner<form>(corners, have, r, r);
    }
    while (!ended && readReference<form>(lexer_, r) > 0)
        corner<form>(corners, have, r, r);
}

template <bool Grows>
template <Form form>
PEK_HOT void FillingHandler<Grows>::corner(PEKtriangle& corners, int& have, Reference next, Reference& r)
{
    r = next;
    if (have == 1) {
        store<form>(corners, 1, r);
        have = 2;
        return;
    }
    if (have == 3) {
        corners.vindices[1] = corners.vindices[2];
        corners.tindices[1] = corners.tindices[2];
        corners.nindices[1] = corners.nindices[2];
    }
    store<form>(corners, 2, r);
    triangle(corners);
    have = 3;
}

}  // namespace

void fillBlock(Lexer& lexer, uint64_t stop, const Names& names, PEKmodel* model, BlockFill& fill)
{
    FillingHandler<false> handler(lexer, names, model, fill);
    if (stop == UINT64_MAX)
        readStatements<false>(lexer, stop, handler);
    else
        readStatements<true>(lexer, stop, handler);
    handler.finish();
}

void readInOnePass(Lexer& lexer, Settler& settler, PEKmodel* model, uint64_t limit, const LoadSettings& settings,
                   BlockFill& fill)
{
    Growth growth{.settler = settler, .limit = limit, .pathname = model->pathname, .settings = settings};
    fill.group = settler.group("default").group;
    fill.lists.try_emplace(fill.group, 0, 0);
    FillingHandler<true> handler(lexer, settler.names(), model, fill, &growth);
    readStatements<false>(lexer, UINT64_MAX, handler);
    handler.trim();
    settler.skipped(growth.skipped);
    settler.finish(model->numtriangles);
    handler.settlePending();
}

}  // namespace pek
