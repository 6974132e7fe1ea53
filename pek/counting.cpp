// SPDX-License-Identifier: MIT
// The counting reading: how many elements and triangles a block holds, its groups and libraries
// as events, and the failure that ends it; no value read is kept.
#include "counting.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "faces.h"
#include "failure.h"
#include "internal.h"
#include "mtlreader.h"
#include "statements.h"

namespace pek {

namespace {

// An event's text, in the memory the block's events come from.
ScratchString eventText(const BlockCount& count, std::string_view text)
{
    return ScratchString(text, count.events.get_allocator());
}

// Counts what the grammar hands it, and records what only file order settles as events.
class CountingHandler {
public:
    CountingHandler(Lexer& lexer, uint64_t limit, const char* pathname, const LoadSettings& settings, BlockCount& count)
        : lexer_(lexer), limit_(limit), pathname_(pathname), settings_(settings), count_(count)
    {
    }

    bool started() const { return started_; }

    static constexpr bool longElements = false;  // see statements::elements
    static constexpr bool endsElementLines(Element) { return false; }

    void statementAt(uint64_t at)
    {
        if (!started_) {
            count_.first = at;
            started_ = true;
        }
    }

    template <Element kind>
    [[gnu::always_inline]] void element()
    {
        if constexpr (kind == Element::Vertex)
            count(count_.vertices, "vertices");
        else if constexpr (kind == Element::Normal)
            count(count_.normals, "normals");
        else
            count(count_.texcoords, "texture coordinates");
    }

    void unknownElement(std::string_view word) { unknownStatement(settings_, word, lexer_, count_.skipped); }

    void group(std::string_view name)
    {
        count_.events.push_back(
            {.kind = Event::Group, .text = eventText(count_, checked(name)), .triangles = count_.triangles});
    }

    void object(std::string_view name)
    {
        count_.events.push_back(
            {.kind = Event::Object, .text = eventText(count_, checked(name)), .triangles = count_.triangles});
    }

    // The line, which only the settler can tell one library or several.
    void materialLibrary(std::string_view line)
    {
        bool named = false;
        libraryWords(line, [&](std::string_view name) {
            checked(name);
            named = true;
        });
        if (named)
            count_.events.push_back(
                {.kind = Event::Library, .text = eventText(count_, line), .triangles = count_.triangles});
    }

    void useMaterial(std::string_view rest)
    {
        // Without a word the remainder itself is the name, and no material has it.
        count_.lastMaterial = checked(cName(statementName(rest).value_or(rest)));
        count_.usesMaterial = true;
    }

    void smoothing(GLuint group)
    {
        count_.lastSmoothing = group;
        count_.setsSmoothing = true;
    }

    // A line of k references has k - 1 segments; points, one for each.
    void polyline()
    {
        bool first = true;
        readPolyline(lexer_, [&](const Reference&, Form) {
            if (!first)
                count(count_.lines, "line segments");
            first = false;
        });
    }

    void points()
    {
        readPolyline(lexer_, [&](const Reference&, Form) { count(count_.points, "points"); });
    }

    void face()
    {
        if (!plainFaces_ || !countPlainFace())
            otherFace();
    }

private:
    // Out of line, so that the plain face's path saves no registers for it.
    [[gnu::noinline]] void otherFace()
    {
        if (countFaceAtOnce())
            return;
        Reference r;
        Form form;
        if (!detectInPlace(lexer_, form, r)) {
            // r's address is never taken, so the values read are dropped (bench/README.md)
            Reference fresh;
            std::string kept;
            form = detectForm(firstReference(lexer_, kept), fresh);
            r = fresh;
        }
        plainFaces_ = form == Form::Vertex;
        r = Reference{};  // no index is stored: the values read need not reach countFace (ditto)
        withForm(form, [&]<Form f>() { countFace<f>(r); });
    }

    [[gnu::always_inline]] void count(uint64_t& counter, const char* what)
    {
        if (++counter > limit_)
            throwTooMany(what, pathname_, limit_);
    }

    // A name a statement gives. Counting meets every statement first, and refuses one too long.
    std::string_view checked(std::string_view name) const { return checkedName(name, pathname_); }

    // The usual face of a scanned mesh (plainFace): its indices counted, none read.
    bool countPlainFace()
    {
        uint64_t starts, digits;
        if (!takePlainFace<false>(lexer_, starts, digits))
            return false;
        // a face of one or two references makes one triangle, as countFace counts it
        uint64_t triangles = std::max(bitCount(starts), 3u) - 2;
        if (count_.triangles + triangles <= limit_)
            count_.triangles += triangles;
        else  // one by one, so that the failure finds the count it finds on the general path
            for (; triangles > 0; --triangles)
                triangle();
        return true;
    }

    // A face whose first line referenceRun reads whole, its first reference too, with the form
    // that reference has: no reference is read on its own. False leaves it all as it was.
    bool countFaceAtOnce()
    {
        const char* p = lexer_.window(ReferenceRun::window);
        if (!p)
            return false;
        ByteKinds k = byteKinds(p);
        Form form;
        if (!firstForm(k, form))
            return false;
        plainFaces_ = form == Form::Vertex;
        return withForm(form, [&]<Form f>() { return countFaceAtOnce<f>(p, k); });
    }

    template <Form form>
    bool countFaceAtOnce(const char* p, const ByteKinds& k)
    {
        ReferenceRun run;
        if (!referenceRun<form>(p, k, run) || !run.starts)
            return false;
        lexer_.advance(p + run.end);
        countFace<form>(Reference{}, bitCount(run.starts), run.faceEnds);
        return true;
    }

    // Counting needs only how many references a face has, and most lines of faces tell that at
    // once (referenceRun); the rest is read as the filling reads it, where the fan of the filling
    // makes one triangle of the first three references, read or not, and one of each further one.
    // references were read already, and ended says the face ended with them.
    template <Form form>
    void countFace(Reference r, uint64_t references = 1, bool ended = false)
    {
        if (!ended)
            ended = referenceRuns<form>(
                lexer_, [&](const char*, uint64_t starts, uint64_t) { references += bitCount(starts); });
        for (; references < 3; ++references)
            if (!ended)
                readReference<form>(lexer_, r);
        for (uint64_t k = references - 2; k > 0; --k)
            triangle();
        while (!ended && readReference<form>(lexer_, r) > 0)
            triangle();
    }

    void triangle() { count(count_.triangles, "triangles"); }

    Lexer& lexer_;
    uint64_t limit_;
    const char* pathname_;
    const LoadSettings& settings_;
    BlockCount& count_;
    bool started_ = false;
    // The last face had vertex indices only, so the next is tried as plainFace reads it first;
    // files of other forms are spared the try. A wrong guess only costs time.
    bool plainFaces_ = true;
};

}  // namespace

void countBlock(Lexer& lexer, uint64_t stop, uint64_t limit, const char* pathname, const LoadSettings& settings,
                BlockCount& count)
{
    CountingHandler handler(lexer, limit, pathname, settings, count);
    try {
        count.end = stop == UINT64_MAX ? readStatements<false>(lexer, stop, handler)
                                       : readStatements<true>(lexer, stop, handler);
        if (!handler.started())
            count.first = count.end;  // no statement before the stop
    } catch (...) {
        Caught caught = caughtFailure(pathname);
        count.events.push_back({.kind = Event::Failed,
                                .text = eventText(count, caught.failure.message),
                                .onStdout = caught.failure.onStdout,
                                .triangles = count.triangles,
                                .ofTheReading = caught.ofTheReading});
    }
}

}  // namespace pek
