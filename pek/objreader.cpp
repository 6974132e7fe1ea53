// The OBJ reader: counting pass, filling pass, triangle fans and relative indices.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "blocks.h"
#include "internal.h"
#include "text.h"

namespace pek {

namespace {

// How the references of one face are written.
enum class Form { Vertex, VertexTexture, VertexTextureNormal, VertexNormal };

struct Reference {
    int32_t v = 0, t = 0, n = 0;
};

// Reads one reference of the given form; returns how many integers it read, left to right.
template <Form form, class In>
int scanReference(In& in, Reference& r)
{
    if (!in.integer(r.v))
        return 0;
    if constexpr (form == Form::Vertex) {
        return 1;
    } else if constexpr (form == Form::VertexNormal) {
        return in.accept('/') && in.accept('/') && in.integer(r.n) ? 2 : 1;
    } else if constexpr (form == Form::VertexTexture) {
        return in.accept('/') && in.integer(r.t) ? 2 : 1;
    } else {
        if (!in.accept('/') || !in.integer(r.t))
            return 1;
        return in.accept('/') && in.integer(r.n) ? 3 : 2;
    }
}

// In-place reading, with at least 8 readable bytes past every position it reaches: the white
// space before a reference (at most 17 characters, the one usual blank taken first), and an
// unsigned integer of one to seven digits. False leaves the text to the general path.
PEK_HOT bool skipSpaceInPlace(const char*& p)
{
    p += *p == ' ';
    if (isDigit(*p))  // a digit after one blank, nearly always
        return true;
    for (const char* limit = p + 16; isSpace(*p); ++p)
        if (p == limit)
            return false;
    return true;
}

PEK_HOT bool integerInPlace(const char*& p, int32_t& out)
{
    uint64_t value;
    unsigned n = leadingDigits(p, value);
    if (n == 0 || n == 8)
        return false;
    out = static_cast<int32_t>(value);
    p += n;
    return true;
}

// The usual reference, read in place: some white space, then unsigned integers of up to seven
// digits joined by the form's slashes, and no slash after them; or the end of the face. -1 leaves
// anything else to scanReference, which reads it by the same rules.
template <Form form>
[[gnu::always_inline]] inline int referenceInPlace(Lexer& in, Reference& r)
{
    const char* p = in.window(64);  // room for 17 spaces and three 8-byte digit loads
    if (!p || !skipSpaceInPlace(p))
        return -1;
    if (!isDigit(*p)) {
        if (*p == '+' || *p == '-')
            return -1;
        in.advance(p);  // the face ends here; the white space before is consumed, as always
        return 0;
    }
    Reference next = r;
    if (!integerInPlace(p, next.v))
        return -1;
    int read = 1;
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal) {
        if (*p++ != '/' || !integerInPlace(p, next.t))
            return -1;
        ++read;
    }
    if constexpr (form == Form::VertexTextureNormal) {
        if (*p++ != '/' || !integerInPlace(p, next.n))
            return -1;
        ++read;
    }
    if constexpr (form == Form::VertexNormal) {
        if (p[0] != '/' || p[1] != '/')
            return -1;
        p += 2;
        if (!integerInPlace(p, next.n))
            return -1;
        ++read;
    }
    if (*p == '/')
        return -1;
    in.advance(p);
    r = next;
    return read;
}

// The general path reads into a fresh reference and only the integers it read replace those of
// r, so the values never leave the caller: a counting pass drops them unread. A tidy-up that
// reads into r itself keeps them alive again (bench/README.md, "How the parsing got there").
template <Form form>
[[gnu::always_inline]] inline int readReference(Lexer& in, Reference& r)
{
    int read = referenceInPlace<form>(in, r);
    if (read >= 0)
        return read;
    Reference fresh;
    read = scanReference<form>(in, fresh);
    if (read >= 1)
        r.v = fresh.v;
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
        if (read >= 2)
            r.t = fresh.t;
    if constexpr (form == Form::VertexTextureNormal)
        if (read >= 3)
            r.n = fresh.n;
    if constexpr (form == Form::VertexNormal)
        if (read >= 2)
            r.n = fresh.n;
    return read;
}

// The bits set in x, without the POPCNT instruction that the baseline x86-64 lacks (GCC would
// call a library function).
PEK_HOT unsigned bitCount(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// The references of a face that stand whole in the 64 bytes at a lexer's position, found at once
// from the kinds of those bytes rather than one after the other, so that reading each waits on
// no other: where each starts, and where the lexer goes on.
struct ReferenceRun {
    static constexpr ptrdiff_t window = 80;  // the 64 bytes, and room for 8-byte loads in them
    uint64_t starts = 0;    // a bit at the first byte of each reference
    unsigned end = 0;       // where the lexer goes on
    bool lineEnds = false;  // the run reaches its line's end
    bool faceEnds = false;  // and the face ends there: no reference, sign or white space follows
};

// The run at p, where white space or the line's end stands: blanks, then references of the form,
// each of unsigned integers of one to seven digits joined by the form's slashes, up to the line's
// end (a carriage return may stand before it), or without one in the 64 bytes up to their last
// blank. False leaves the text to readReference, which reads such a run by the same rules.
template <Form form>
PEK_HOT bool referenceRun(const char* p, const ByteKinds& k, ReferenceRun& run)
{
    unsigned stop;  // the run is the bytes [0, stop)
    run.lineEnds = k.newline != 0;
    if (run.lineEnds)
        stop = static_cast<unsigned>(__builtin_ctzll(k.newline));
    else if (k.blank > 1)
        stop = 63 - static_cast<unsigned>(__builtin_clzll(k.blank));
    else
        return false;
    uint64_t in = (uint64_t{1} << stop) - 1;
    uint64_t blank = k.blank & in, digit = k.digit & in, slash = k.slash & in;
    if (run.lineEnds && stop > 0)
        blank |= k.cr & (uint64_t{1} << (stop - 1));
    if ((blank | digit | slash) != in || (stop > 0 && !(blank & 1)))
        return false;
    uint64_t two = digit & (digit << 1), four = two & (two << 2);
    if (four & (four << 4))  // eight digits in a row
        return false;
    uint64_t text = digit | slash;
    run.starts = text & ~(text << 1);
    if constexpr (form == Form::Vertex) {
        if (slash)
            return false;
    } else {
        // every slash (or "//") between digits, as many in each reference as the form has
        uint64_t digitBefore = digit << 1, digitAfter = digit >> 1, joins;
        if constexpr (form == Form::VertexNormal) {
            joins = slash & (slash >> 1);
            if (slash != (joins | (joins << 1)) || (joins & ~digitBefore) || ((joins << 1) & ~digitAfter))
                return false;
        } else {
            joins = slash;
            if (slash & ~(digitBefore & digitAfter))
                return false;
        }
        constexpr int perReference = form == Form::VertexTextureNormal ? 2 : 1;
        for (uint64_t rest = run.starts; rest;) {
            uint64_t first = rest & -rest;
            rest &= rest - 1;
            uint64_t next = rest ? rest & -rest : uint64_t{1} << stop;
            uint64_t mine = joins & (next - first), rest2 = mine & (mine - 1);
            if (perReference == 1 ? !mine || rest2 : !rest2 || (rest2 & (rest2 - 1)))  // not exactly so many
                return false;
        }
    }
    run.faceEnds = false;
    run.end = stop;
    if (run.lineEnds) {
        char next = p[stop + 1];
        run.faceEnds = !isSpace(next) && !isDigit(next) && next != '+' && next != '-';
        run.end += run.faceEnds;
    }
    return true;
}
template <Form form>
PEK_HOT bool referenceRun(const char* p, ReferenceRun& run)
{
    return referenceRun<form>(p, byteKinds(p), run);
}

// The form of the first reference among the kinds of the bytes at p: what detectInPlace would
// find there if the reference is one referenceRun reads; false for any other. A wrong guess
// would only cost time: a line's references all have the one form referenceRun reads them in.
PEK_HOT bool firstForm(const ByteKinds& k, Form& form)
{
    uint64_t text = k.digit | k.slash;
    uint64_t first = text ^ (text & (text + (text & -text)));  // the lowest run of text's bits
    uint64_t slash = k.slash & first;
    if (slash & (slash >> 1))
        form = Form::VertexNormal;
    else if (!slash)
        form = Form::Vertex;
    else if (!(slash & (slash - 1)))
        form = Form::VertexTexture;
    else if (uint64_t rest = slash & (slash - 1); !(rest & (rest - 1)))
        form = Form::VertexTextureNormal;
    else
        return false;
    return true;
}

// The reference of the form that referenceRun found at p.
template <Form form>
PEK_HOT Reference referenceAt(const char* p)
{
    Reference r;
    uint64_t value = 0;  // set: every integer there has a digit
    p += leadingDigits(p, value) + 1;
    r.v = static_cast<int32_t>(value);
    if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal) {
        p += leadingDigits(p, value) + 1;
        r.t = static_cast<int32_t>(value);
    }
    if constexpr (form == Form::VertexTextureNormal) {
        leadingDigits(p, value);
        r.n = static_cast<int32_t>(value);
    }
    if constexpr (form == Form::VertexNormal) {
        leadingDigits(p + 1, value);
        r.n = static_cast<int32_t>(value);
    }
    return r;
}

// each.template operator()<form>(): code of its own for each form, which the reads of a face's
// references take as a constant.
template <class Each>
PEK_HOT auto withForm(Form form, Each&& each)
{
    switch (form) {
    case Form::Vertex:
        return each.template operator()<Form::Vertex>();
    case Form::VertexTexture:
        return each.template operator()<Form::VertexTexture>();
    case Form::VertexTextureNormal:
        return each.template operator()<Form::VertexTextureNormal>();
    case Form::VertexNormal:
        break;
    }
    return each.template operator()<Form::VertexNormal>();
}

// The face's first reference decides its form. One scan in the fullest form tells them apart:
// the "v/t" and "v" forms read the same prefix that "v/t/n" does.
inline Form detectForm(std::string_view word, Reference& r)
{
    if (word.find("//") != std::string_view::npos) {
        WordCursor cursor(word);
        scanReference<Form::VertexNormal>(cursor, r);
        return Form::VertexNormal;
    }
    WordCursor cursor(word);
    switch (scanReference<Form::VertexTextureNormal>(cursor, r)) {
    case 3:
        return Form::VertexTextureNormal;
    case 2:
        return Form::VertexTexture;
    default:
        return Form::Vertex;
    }
}

// A face's first reference that does not stand whole in the buffer, read in pieces into a short
// text that detectForm reads as it would read the whole word: each run of digits becomes the
// digits of its value, saturated as the integers are; of the rest only the first bytes are kept,
// which is all that the scans read (three signed integers of at most ten digits, two slashes
// and the byte after, 36 bytes), and a "//" after them when one stands further on.
class LongReference {
public:
    void add(std::string_view piece)
    {
        for (char c : piece) {
            if (isDigit(c)) {
                run_ = pushDigit(run_ < 0 ? 0 : run_, c - '0');
                slash_ = false;
                continue;
            }
            endRun();
            doubleSlash_ |= slash_ && c == '/';
            slash_ = c == '/';
            keep(c);
        }
    }

    std::string_view text()
    {
        endRun();
        if (doubleSlash_ && text_.find("//") == std::string::npos)
            text_ += "//";
        return text_;
    }

private:
    static constexpr size_t kept = 64;

    void endRun()
    {
        if (run_ < 0)
            return;
        for (char c : std::to_string(run_))
            keep(c);
        run_ = -1;
    }
    void keep(char c)
    {
        if (text_.size() < kept)
            text_ += c;
    }

    std::string text_;
    int64_t run_ = -1;  // the value of the digits being read, or -1 between runs
    bool slash_ = false, doubleSlash_ = false;
};

[[gnu::noinline]] std::string_view longFirstReference(Lexer& in, std::string_view piece, std::string& kept)
{
    LongReference summary;
    summary.add(piece);
    while (!in.wordEnded())
        summary.add(in.wordRest());
    kept = summary.text();
    return kept;
}

// The face's first reference as detectForm reads it, in bounded memory: a word wholly in the
// buffer as it stands, a longer one as LongReference keeps it in kept.
PEK_HOT std::string_view firstReference(Lexer& in, std::string& kept)
{
    std::string_view piece = in.wordStart();
    if (in.wordEnded()) [[likely]]
        return piece;
    return longFirstReference(in, piece, kept);
}

// The usual first reference, read in place: some white space, then "a", "a/b", "a/b/c" or "a//c"
// of unsigned integers of up to seven digits, and white space after it: a whole word that
// detectForm would read the same way. False leaves anything else to detectForm.
PEK_HOT bool detectInPlace(Lexer& in, Form& form, Reference& r)
{
    const char* p = in.window(64);  // room for 17 spaces, three integers and their slashes
    if (!p || !skipSpaceInPlace(p))
        return false;
    Reference next;
    if (!integerInPlace(p, next.v))
        return false;
    Form found = Form::Vertex;
    if (*p == '/') {
        if (p[1] == '/') {
            p += 2;
            if (!integerInPlace(p, next.n))
                return false;
            found = Form::VertexNormal;
        } else {
            ++p;
            if (!integerInPlace(p, next.t))
                return false;
            found = Form::VertexTexture;
            if (*p == '/') {
                ++p;
                if (!integerInPlace(p, next.n))
                    return false;
                found = Form::VertexTextureNormal;
            }
        }
    }
    if (!isSpace(*p))
        return false;
    in.advance(p);
    form = found;
    r = next;
    return true;
}

// Negative indices count back from the next free slot; the sum wraps like any GLuint.
inline GLuint resolve(int32_t value, GLuint next)
{
    return value < 0 ? next + static_cast<GLuint>(value) : static_cast<GLuint>(value);
}

std::string_view withoutLineEnd(std::string_view rest)
{
    if (!rest.empty() && rest.back() == '\n')
        rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    return rest;
}

const char outOfMemory[] = "pekReadOBJ() failed: out of memory";

std::string readFailure(const char* filename, const ReadError& error)
{
    return std::string("pekReadOBJ() failed: can't read data file \"") + filename + "\": " + error.reason + ".";
}

// An event's text, in the memory the block's events come from.
ScratchString eventText(const BlockCount& count, std::string_view text)
{
    return ScratchString(text, count.events.get_allocator());
}

// The statement grammar, once for both passes: counting a block (Fill false) records its counts
// and the statements only file order settles; filling it (Fill true) stores into its ranges.
class BlockReader {
public:
    BlockReader(Lexer& lexer, uint64_t stop, uint64_t limit, const char* pathname, BlockCount& count)
        : lexer_(lexer), stop_(stop), limit_(limit), pathname_(pathname), count_(&count)
    {
    }
    BlockReader(Lexer& lexer, uint64_t stop, const Names& names, PEKmodel* model, BlockFill& fill)
        : lexer_(lexer), stop_(stop), names_(&names), model_(model), fill_(&fill)
    {
        nextVertex_ = fill.vertex;
        nextNormal_ = fill.normal;
        nextTexcoord_ = fill.texcoord;
        nextTriangle_ = fill.triangle;
        triangleEnd_ = fill.triangleEnd;
        setGroup(fill.group);
    }

    bool started() const { return started_; }

    // Counting and filling read alike, so the filling fills the block's ranges exactly, unless
    // the source changed between the passes: then the block is marked, and what it left is zeroed,
    // since the arrays come uncleared and no element may stay undefined.
    void finish()
    {
        auto clear = [&](auto* array, size_t width, GLuint from, GLuint end) {
            if (from < end) {
                fill_->changed = true;
                if (array)
                    std::fill(array + width * from, array + width * end, std::remove_pointer_t<decltype(array)>{});
            }
        };
        clear(model_->vertices, 3, nextVertex_, fill_->vertexEnd);
        clear(model_->normals, 3, nextNormal_, fill_->normalEnd);
        clear(model_->texcoords, 2, nextTexcoord_, fill_->texcoordEnd);
        clear(model_->triangles, 1, nextTriangle_, triangleEnd_);
        for (auto& [group, list] : fill_->lists)
            clear(group->triangles, 1, list.first, list.second);
    }

    // Reads statements up to the first that starts at or after stop; returns where that one
    // starts, or the source's end. Unbounded, it reads to the end and looks at no position, which
    // the single reader of a whole file need not pay for.
    template <bool Fill, bool Bounded>
    uint64_t pass()
    {
        for (std::string_view word; !(word = lexer_.word()).empty();) {
            if constexpr (Bounded) {
                uint64_t at = lexer_.wordOffset(word);
                if (at >= stop_)
                    return at;
                if (!Fill && !started_) {
                    count_->first = at;
                    started_ = true;
                }
            }
            switch (word[0]) {
            case 'v':
                if (word.size() == 1)
                    element<Fill, Bounded, Element::Vertex>();
                else if (word[1] == 'n')
                    element<Fill, Bounded, Element::Normal>();
                else if (word[1] == 't')
                    element<Fill, Bounded, Element::Texcoord>();
                else if constexpr (!Fill)
                    throw Failure{"pekFirstPass(): Unknown token \"" + std::string(cName(word)) + "\".", true};
                else
                    changed();
                break;
            case 'f':
                do  // and the faces right after it, as element() reads its runs
                    face<Fill>();
                while (more<Bounded>() && lexer_.keywordAgain('f', '\0'));
                break;
            case 'g':
                group<Fill>(cName(withoutLineEnd(lexer_.restOfLine(nameHeld))));
                break;
            case 'm':
                if (!Fill && word == "mtllib")
                    materialLibrary(lexer_.firstWordsOfLine(nameHeld));
                else
                    lexer_.skipLine();
                break;
            case 'u':
                if (word == "usemtl")
                    useMaterial<Fill>(lexer_.firstWordsOfLine(nameHeld));
                else
                    lexer_.skipLine();
                break;
            default:
                lexer_.skipLine();
                break;
            }
        }
        return lexer_.offset();
    }

private:
    [[gnu::always_inline]] void count(uint64_t& counter, const char* what)
    {
        if (++counter > limit_)
            tooMany(what);
    }

    [[noreturn, gnu::cold, gnu::noinline]] void tooMany(const char* what) const
    {
        throw Failure{std::string("pekReadOBJ() failed: too many ") + what + " in \"" + pathname_ + "\" (more than " +
                      std::to_string(limit_) + ")."};
    }

    // The filling met a statement that counting did not: the source is not what was counted.
    [[gnu::cold, gnu::noinline]] void changed()
    {
        fill_->changed = true;
        lexer_.skipLine();
    }

    void setGroup(PEKgroup* group)
    {
        group_ = group;
        auto it = fill_->lists.find(group);
        list_ = it != fill_->lists.end() ? &it->second : nullptr;
    }

    GLuint findMaterial(std::string_view name)
    {
        auto it = names_->materials.find(name);
        if (it != names_->materials.end())
            return it->second;
        fill_->missing.emplace_back(name, fill_->missing.get_allocator());
        return 0;
    }

    // Whether a run of one keyword may go on: the next line starts before the block's stop.
    template <bool Bounded>
    bool more() const
    {
        return !Bounded || lexer_.offset() < stop_;
    }

    enum class Element { Vertex, Normal, Texcoord };

    // One statement of the kind, and those of the same keyword on the lines right after it, which
    // exporters write in long runs: word() would return the same keyword for each of them.
    template <bool Fill, bool Bounded, Element kind>
    void element()
    {
        constexpr bool vertex = kind == Element::Vertex, normal = kind == Element::Normal;
        constexpr int width = vertex || normal ? 3 : 2;
        GLuint& next = vertex ? nextVertex_ : normal ? nextNormal_ : nextTexcoord_;
        do {
            if constexpr (Fill) {
                if (next < (vertex ? fill_->vertexEnd : normal ? fill_->normalEnd : fill_->texcoordEnd)) {
                    GLfloat* array = vertex ? model_->vertices : normal ? model_->normals : model_->texcoords;
                    GLfloat* slot = array + static_cast<size_t>(width) * next;
                    int i = lexer_.shortDecimals<width>(slot);  // the usual line, wholly in place
                    while (i < width && lexer_.number(slot[i], false))
                        ++i;
                    for (; i < width; ++i)  // a coordinate the line leaves out is 0
                        slot[i] = 0;
                    ++next;
                } else {
                    fill_->changed = true;
                }
            } else if constexpr (vertex) {
                count(count_->vertices, "vertices");
            } else if constexpr (normal) {
                count(count_->normals, "normals");
            } else {
                count(count_->texcoords, "texture coordinates");
            }
            lexer_.skipLine();
        } while (more<Bounded>() && lexer_.keywordAgain('v', vertex ? '\0' : normal ? 'n' : 't'));
    }

    // A name a statement gives. Counting meets every statement first, and refuses one too long.
    std::string_view checked(std::string_view name) const
    {
        if (name.size() > nameLimit)
            throw nameTooLong("pekReadOBJ", pathname_);
        return name;
    }

    template <bool Fill>
    void group(std::string_view name)
    {
        if constexpr (Fill) {
            auto it = names_->groups.find(name);
            if (it == names_->groups.end()) {
                fill_->changed = true;
                it = names_->groups.find("default");
            }
            setGroup(it->second.group);
            fill_->materials.emplace_back(group_, fill_->material);
        } else {
            count_->events.push_back({Event::Group, eventText(*count_, checked(name)), false, count_->triangles});
        }
    }

    void materialLibrary(std::string_view rest)
    {
        if (std::optional<std::string_view> name = statementName(rest))
            count_->events.push_back({Event::Library, eventText(*count_, checked(cName(*name))), false, count_->triangles});
    }

    template <bool Fill>
    void useMaterial(std::string_view rest)
    {
        // Without a word the remainder itself is the name, and no material has it.
        std::string_view name = cName(statementName(rest).value_or(rest));
        if constexpr (Fill) {
            fill_->material = findMaterial(name);
            fill_->materials.emplace_back(group_, fill_->material);
        } else {
            checked(name);
        }
    }

    template <bool Fill>
    void face()
    {
        if constexpr (!Fill)
            if (countFaceAtOnce())
                return;
        Reference r;
        Form form;
        if (!detectInPlace(lexer_, form, r)) {
            // r's address is never taken, so a counting pass drops its values (bench/README.md)
            Reference fresh;
            std::string kept;
            form = detectForm(firstReference(lexer_, kept), fresh);
            r = fresh;
        }
        if constexpr (!Fill)
            r = Reference{};  // counting stores no index: the values read need not reach faceIn (ditto)
        withForm(form, [&]<Form f>() { faceIn<Fill, f>(r); });
    }

    template <bool Fill, Form form>
    void faceIn(Reference r)  // a copy: counting then never stores the values it reads
    {
        if constexpr (Fill)
            fillFace<form>(r);
        else
            countFace<form>(r);
    }

    // The lines of faces that referenceRun reads at once have their references read side by
    // side; the rest are read one after the other, the second and third corners whether or not a
    // reference stands there.
    template <Form form>
    void fillFace(Reference r)
    {
        PEKtriangle corners{};
        store<form>(corners, 0, r);
        int have = 1;
        bool ended = runs<form>([&](const char* p, uint64_t starts) {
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

    // Hands each run of references that referenceRun finds from the lexer's position to each(p,
    // starts), and moves past it, while the face goes on; says whether the face ended in a run, so
    // that every read after it would read nothing.
    template <Form form, class Each>
    PEK_HOT bool runs(Each&& each)
    {
        for (ReferenceRun run;;) {
            const char* p = lexer_.window(ReferenceRun::window);
            if (!p || !referenceRun<form>(p, run))
                return false;
            each(p, run.starts);
            lexer_.advance(p + run.end);
            if (run.faceEnds)
                return true;
            if (run.lineEnds)
                return false;
        }
    }

    // next as the face's next corner, and the reference the reads after it go on from: the second
    // and third corners make the first triangle, each further one the next of the fan around the
    // first, (first, previous last, next). Constant indices only, so that the corners stay in
    // registers.
    template <Form form>
    PEK_HOT void corner(PEKtriangle& corners, int& have, Reference next, Reference& r)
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
        triangle<true>(corners);
        have = 3;
    }

    // Counting a face whose first line referenceRun reads whole, its first reference too, with
    // the form that reference has: no reference is read on its own. False leaves it all as it was.
    bool countFaceAtOnce()
    {
        const char* p = lexer_.window(ReferenceRun::window);
        if (!p)
            return false;
        ByteKinds k = byteKinds(p);
        Form form;
        return firstForm(k, form) && withForm(form, [&]<Form f>() { return countFaceAtOnce<f>(p, k); });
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
            ended = runs<form>([&](const char*, uint64_t starts) { references += bitCount(starts); });
        for (; references < 3; ++references)
            if (!ended)
                readReference<form>(lexer_, r);
        for (uint64_t k = references - 2; k > 0; --k)
            triangle<false>(PEKtriangle{});
        while (!ended && readReference<form>(lexer_, r) > 0)
            triangle<false>(PEKtriangle{});
    }

    template <Form form>
    void store(PEKtriangle& t, int k, const Reference& r) const
    {
        t.vindices[k] = resolve(r.v, nextVertex_);
        if constexpr (form == Form::VertexTexture || form == Form::VertexTextureNormal)
            t.tindices[k] = resolve(r.t, nextTexcoord_);
        if constexpr (form == Form::VertexNormal || form == Form::VertexTextureNormal)
            t.nindices[k] = resolve(r.n, nextNormal_);
    }

    template <bool Fill>
    void triangle(const PEKtriangle& corners)
    {
        if constexpr (Fill) {
            if (nextTriangle_ >= triangleEnd_) {
                fill_->changed = true;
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
            if (list_ && list_->first < list_->second)
                group_->triangles[list_->first++] = nextTriangle_;
            else
                fill_->changed = true;
            ++nextTriangle_;
        } else {
            count(count_->triangles, "triangles");
        }
    }

    Lexer& lexer_;
    uint64_t stop_;
    uint64_t limit_ = UINT64_MAX;
    const char* pathname_ = "";
    BlockCount* count_ = nullptr;
    bool started_ = false;
    const Names* names_ = nullptr;
    PEKmodel* model_ = nullptr;
    BlockFill* fill_ = nullptr;
    PEKgroup* group_ = nullptr;
    std::pair<GLuint, GLuint>* list_ = nullptr;  // the current group's next free entry and end
    GLuint nextVertex_ = 1, nextNormal_ = 1, nextTexcoord_ = 1, nextTriangle_ = 0, triangleEnd_ = 0;
};

} // namespace

void countBlock(Lexer& lexer, uint64_t stop, uint64_t limit, const char* pathname, BlockCount& count)
{
    BlockReader reader(lexer, stop, limit, pathname, count);
    try {
        count.end = stop == UINT64_MAX ? reader.pass<false, false>() : reader.pass<false, true>();
        if (!reader.started())
            count.first = count.end;  // no statement before the stop
    } catch (Failure& failure) {
        count.events.push_back({Event::Failed, eventText(count, failure.message), failure.onStdout, count.triangles});
    } catch (const ReadError& error) {
        count.events.push_back({Event::Failed, eventText(count, readFailure(pathname, error)), false, count.triangles, true});
    } catch (const OutOfMemory&) {
        count.events.push_back({Event::Failed, eventText(count, outOfMemory), false, count.triangles, true});
    } catch (const std::bad_alloc&) {
        count.events.push_back({Event::Failed, eventText(count, outOfMemory), false, count.triangles, true});
    }
}

void fillBlock(Lexer& lexer, uint64_t stop, const Names& names, PEKmodel* model, BlockFill& fill)
{
    BlockReader reader(lexer, stop, names, model, fill);
    if (stop == UINT64_MAX)
        reader.pass<true, false>();
    else
        reader.pass<true, true>();
    reader.finish();
}

Settler::Settler(PEKmodel* model, const Opener& opener, uint64_t limit)
    : model_(model), opener_(opener), limit_(limit)
{
    current_ = &group("default");
}

NamedGroup& Settler::group(std::string_view name)
{
    auto it = names_.groups.find(name);
    if (it != names_.groups.end())
        return it->second;
    if (model_->numgroups >= limit_)
        throw Failure{"pekReadOBJ() failed: too many groups in \"" + std::string(model_->pathname) + "\"."};
    std::string key(name);
    PEKgroup* created = newGroup(model_, key.c_str());
    return names_.groups.emplace(std::move(key), NamedGroup{created, 0}).first->second;
}

void Settler::touch(NamedGroup& g, BlockFill& fill)
{
    // the group's entries from this block start after those of the blocks before it
    if (fill.lists.try_emplace(g.group, static_cast<GLuint>(g.size), 0).second)
        touched_.push_back(&g);
}

void Settler::block(const BlockCount& count, BlockFill& fill)
{
    touched_.clear();
    fill.group = current_->group;
    touch(*current_, fill);
    uint64_t before = 0;
    for (const Event& e : count.events) {
        current_->size += e.triangles - before;
        before = e.triangles;
        switch (e.kind) {
        case Event::Group:
            current_ = &group(e.text);
            touch(*current_, fill);
            break;
        case Event::Library: {
            char* copy = copyString(e.text.data(), e.text.size());
            std::free(model_->mtllibname);
            model_->mtllibname = copy;
            // Each library is read once per load: a file may name the same one over and over.
            // Until counting ends nothing looks at the table, so only the last one named is installed.
            library_ = &libraries_.table(model_->pathname, copy, opener_);
            break;
        }
        case Event::Failed:
            throw Failure{std::string(e.text), e.onStdout};
        }
    }
    current_->size += count.triangles - before;
    for (NamedGroup* g : touched_)
        fill.lists[g->group].second = static_cast<GLuint>(g->size);
}

void Settler::allocate(uint64_t vertices, uint64_t normals, uint64_t texcoords, uint64_t triangles)
{
    if (library_)
        library_->install(model_);  // the library named last, as if each statement had read its own
    model_->numvertices = static_cast<GLuint>(vertices);
    model_->numnormals = static_cast<GLuint>(normals);
    model_->numtexcoords = static_cast<GLuint>(texcoords);
    model_->numtriangles = static_cast<GLuint>(triangles);
    // the filling writes every element but the unused first of each coordinate array
    model_->vertices = pek::allocate<GLfloat>(3 * (vertices + 1));
    std::fill_n(model_->vertices, 3, 0.0f);
    model_->triangles = pek::allocate<PEKtriangle>(triangles);
    if (normals) {
        model_->normals = pek::allocate<GLfloat>(3 * (normals + 1));
        std::fill_n(model_->normals, 3, 0.0f);
    }
    if (texcoords) {
        model_->texcoords = pek::allocate<GLfloat>(2 * (texcoords + 1));
        std::fill_n(model_->texcoords, 2, 0.0f);
    }
    for (auto& [name, g] : names_.groups) {
        g.group->triangles = pek::allocate<GLuint>(g.size);
        g.group->numtriangles = static_cast<GLuint>(g.size);
    }
    for (GLuint i = model_->nummaterials; i-- > 0;)
        names_.materials[model_->materials[i].name] = i;
}

void settleMaterials(const std::vector<BlockFill>& fills)
{
    GLuint material = 0;
    for (const BlockFill& fill : fills) {
        for (const ScratchString& name : fill.missing)
            reportMissingMaterial(name.c_str());
        for (auto [group, assigned] : fill.materials)
            group->material = assigned == BlockFill::inherited ? material : static_cast<GLuint>(assigned);
        if (fill.material != BlockFill::inherited)
            material = static_cast<GLuint>(fill.material);
    }
}

namespace {

class FileOpener final : public Opener {
public:
    std::unique_ptr<Lexer> open(const char* path, Source source, size_t bufferSize) const override
    {
        return openFile(path, source, bufferSize);
    }
};

} // namespace

const Opener& fileOpener()
{
    static const FileOpener opener;
    return opener;
}

PEKmodel* loadOBJ(const char* filename, const Opener& opener, uint64_t limit, Parallel parallel)
{
    std::unique_ptr<PEKmodel, void (*)(PEKmodel*)> model(nullptr, pekDelete);
    try {
        std::unique_ptr<Lexer> lexer = opener.open(filename, Source::Model, Lexer::defaultBufferSize);
        if (!lexer)
            throw Failure{std::string("pekReadOBJ() failed: can't open data file \"") + filename + "\"."};
        model.reset(zalloc<PEKmodel>(1));
        model->pathname = copyString(filename, std::strlen(filename));
        readModel(model.get(), *lexer, opener, limit, parallel);
    } catch (const ReadError& error) {
        throw Failure{readFailure(filename, error)};
    } catch (const OutOfMemory&) {
        throw Failure{outOfMemory};
    } catch (const std::bad_alloc&) {
        throw Failure{outOfMemory};
    }
    return model.release();
}

namespace {

// Serves the model from the caller's block and each library through the caller's function.
class CallerOpener final : public Opener {
public:
    CallerOpener(const char* name, const void* data, size_t size, PEKlibraryfunc libraries, void* context)
        : name_(name), data_(static_cast<const char*>(data)), size_(size), libraries_(libraries), context_(context)
    {
    }
    std::unique_ptr<Lexer> open(const char* path, Source source, size_t) const override
    {
        if (source == Source::Model)
            return std::strcmp(path, name_) == 0 ? std::make_unique<Lexer>(data_, size_) : nullptr;
        const char* data = nullptr;
        size_t size = 0;
        if (!libraries_ || !libraries_(context_, path, &data, &size) || (!data && size))
            return nullptr;
        return std::make_unique<Lexer>(data ? data : "", size);
    }

private:
    const char* name_;
    const char* data_;
    size_t size_;
    PEKlibraryfunc libraries_;
    void* context_;
};

// The model, or null with the failure's line in error; no exception gets out, since a failure to
// build a message is out of memory too.
PEKmodel* loadOrReport(const char* filename, const Opener& opener, char* error, size_t errorsize) noexcept
{
    std::string_view message = outOfMemory;
    std::string failed;
    try {
        return loadOBJ(filename, opener);
    } catch (Failure& failure) {
        failed.swap(failure.message);
        message = failed;
    } catch (...) {
    }
    if (error && errorsize > 0) {
        size_t n = message.size() < errorsize - 1 ? message.size() : errorsize - 1;
        std::memcpy(error, message.data(), n);
        error[n] = '\0';
    }
    return nullptr;
}

} // namespace

} // namespace pek

extern "C" {

PEKmodel* pekLoadOBJ(const char* filename, char* error, size_t errorsize)
{
    return pek::loadOrReport(filename, pek::fileOpener(), error, errorsize);
}

PEKmodel* pekLoadOBJFromMemory(const char* name, const void* data, size_t size, PEKlibraryfunc libraries,
                               void* context, char* error, size_t errorsize)
{
    PEK_ASSERT(name);
    PEK_ASSERT(data || size == 0);
    return pek::loadOrReport(name, pek::CallerOpener(name, data ? data : "", size, libraries, context), error,
                             errorsize);
}

PEKmodel* pekReadOBJ(const char* filename)
{
    try {
        return pek::loadOBJ(filename, pek::fileOpener());
    } catch (const pek::Failure& failure) {
        pek::message(PEK_MESSAGE_FAILURE, failure.onStdout ? stdout : stderr, {failure.message});
    } catch (...) {
        pek::message(PEK_MESSAGE_FAILURE, stderr, {pek::outOfMemory});
    }
    std::exit(1);
}

} // extern "C"
