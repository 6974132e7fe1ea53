// SPDX-License-Identifier: MIT
// The filling reading: a block's elements and triangles stored in the ranges counting found for
// them, triangle fans and relative indices resolved, materials assigned in file order.
#include "filling.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "faces.h"
#include "internal.h"
#include "mtlreader.h"
#include "statements.h"

namespace pek {

namespace {

// Stores what the grammar hands it inside the block's ranges; marks the fill changed where the
// statements are not those counted.
class FillingHandler {
public:
    FillingHandler(Lexer& lexer, const Names& names, PEKmodel* model, BlockFill& fill)
        : lexer_(lexer), names_(names), model_(model), fill_(fill), nextVertex_(fill.vertex), nextNormal_(fill.normal),
          nextTexcoord_(fill.texcoord), nextTriangle_(fill.triangle), triangleEnd_(fill.triangleEnd),
          nextLine_(fill.line), nextPoint_(fill.point), material_(fill.startMaterial), smoothing_(fill.startSmoothing)
    {
        setGroup(fill.group);
    }

    // Counting and filling read alike, so the filling fills the block's ranges exactly, unless
    // the source changed between the passes: then the block is marked, and what it left is zeroed,
    // since the arrays come uncleared and no element may stay undefined.
    void finish();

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

    // One that counting passed over; any other, counting failed on, so the source is not what was counted.
    [[gnu::cold, gnu::noinline]] void unknownElement(std::string_view)
    {
        if (fill_.skipped == 0)
            fill_.changed = true;
        else
            --fill_.skipped;
        lexer_.skipLine();
    }

    void group(std::string_view name)
    {
        auto it = names_.groups.find(name);
        if (it == names_.groups.end()) {
            fill_.changed = true;
            it = names_.groups.find("default");
        }
        setGroup(it->second.group);
        fill_.materials.emplace_back(group_, fill_.material);
    }

    // Counting settled the libraries and objects.
    void materialLibrary(std::string_view) {}
    void object(std::string_view) {}

    void useMaterial(std::string_view rest)
    {
        // Without a word the remainder itself is the name, and no material has it.
        material_ = findMaterial(cName(statementName(rest).value_or(rest)));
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
            if (nextPoint_ < fill_.pointEnd)
                model_->points[nextPoint_++] = resolve(r.v, nextVertex_);
            else
                fill_.changed = true;
        });
    }

    void face()
    {
        Reference r;
        Form form;
        if (!detectInPlace(lexer_, form, r)) {
            Reference fresh;
            std::string kept;
            form = detectForm(firstReference(lexer_, kept), fresh);
            r = fresh;
        }
        withForm(form, [&]<Form f>() { fillFace<f>(r); });
    }

private:
    void setGroup(PEKgroup* group)
    {
        group_ = group;
        auto it = fill_.lists.find(group);
        list_ = it != fill_.lists.end() ? &it->second : nullptr;
    }

    GLuint findMaterial(std::string_view name)
    {
        auto it = names_.materials.find(name);
        if (it != names_.materials.end())
            return it->second;
        fill_.missing.emplace_back(name, fill_.missing.get_allocator());
        return 0;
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
        if (nextTriangle_ >= triangleEnd_) {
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
        if (list_ && list_->first < list_->second)
            group_->triangles[list_->first++] = nextTriangle_;
        else
            fill_.changed = true;
        ++nextTriangle_;
    }

    Lexer& lexer_;
    const Names& names_;
    PEKmodel* model_;
    BlockFill& fill_;
    PEKgroup* group_ = nullptr;
    std::pair<GLuint, GLuint>* list_ = nullptr;  // the current group's next free entry and end
    GLuint nextVertex_, nextNormal_, nextTexcoord_, nextTriangle_, triangleEnd_;
    GLuint nextLine_, nextPoint_;
    GLuint material_;   // the faces' material: the last use read, or the block's start's
    GLuint smoothing_;  // and their smoothing group
};

inline void FillingHandler::finish()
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

template <Form form>
inline void FillingHandler::fillFace(Reference r)
{
    PEKtriangle corners{};
    store<form>(corners, 0, r);
    int have = 1;
    bool ended = referenceRuns<form>(lexer_, [&](const char* p, uint64_t starts) {
        for (; starts; starts &= starts - 1)
            corner<form>(corners, have, referenceAt<form>(p + __builtin_ctzll(starts)), r);
    });
    while (have < 3) {
        if (!ended)
            readReference<form>(lexer_, r);
        corner<form>(corners, have, r, r);
    }
    while (!ended && readReference<form>(lexer_, r) > 0)
        corner<form>(corners, have, r, r);
}

template <Form form>
PEK_HOT void FillingHandler::corner(PEKtriangle& corners, int& have, Reference next, Reference& r)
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
    FillingHandler handler(lexer, names, model, fill);
    if (stop == UINT64_MAX)
        readStatements<false>(lexer, stop, handler);
    else
        readStatements<true>(lexer, stop, handler);
    handler.finish();
}

}  // namespace pek
