// SPDX-License-Identifier: MIT
// pekinfo's one pass over a model's text, its statements told apart as the reader's grammar does.
#include "textfindings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace pekinfo {

namespace {

bool isSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// The file's bytes through one buffer, as the reader's lexer gives them, with the line of the next.
class Text {
public:
    explicit Text(std::FILE* file) : file_(file), buffer_(new char[size])
    {
        fill();
        // as the reader decides, from the first bytes alone: a file of classic Mac OS lines
        const size_t head = std::min<size_t>(static_cast<size_t>(end_ - pos_), probe);
        if (std::memchr(pos_, '\r', head) && !std::memchr(pos_, '\n', head)) {
            crLines_ = true;
            std::replace(pos_, end_, '\r', '\n');
        }
        if (end_ - pos_ >= 3 && std::memcmp(pos_, "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3;
    }

    // The next byte, or -1 at the end.
    int peek()
    {
        if (pos_ == end_ && !fill())
            return -1;
        return static_cast<unsigned char>(*pos_);
    }
    // Consumes the byte peek gave.
    void take() { line_ += *pos_++ == '\n'; }
    bool accept(char c)
    {
        if (peek() != static_cast<unsigned char>(c))
            return false;
        take();
        return true;
    }
    uint64_t line() const { return line_; }

    // The rest of the line, [first, newline], when the buffer holds it and the byte after it
    // (-1 at the end of the file), which says whether a face's references go on; false else.
    bool wholeLine(const char*& first, const char*& newline, int& after) const
    {
        const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        if (!nl)
            return false;
        first = pos_;
        newline = static_cast<const char*>(nl);
        if (newline + 1 < end_)
            after = static_cast<unsigned char>(newline[1]);
        else if (eof_)
            after = -1;
        else
            return false;
        return true;
    }
    // Consumes up to and including the newline wholeLine gave.
    void pastLine(const char* newline)
    {
        pos_ += newline - pos_ + 1;
        ++line_;
    }

    // Skips white space, line ends too; false at the end.
    bool skipSpace()
    {
        for (int c; (c = peek()) >= 0; take())
            if (!isSpace(c))
                return true;
        return false;
    }

    // Consumes up to and including the next line end.
    void skipLine()
    {
        while (pos_ < end_ || fill()) {
            if (void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_))) {
                pos_ = static_cast<char*>(nl) + 1;
                ++line_;
                return;
            }
            pos_ = end_;
        }
    }

private:
    static constexpr size_t size = 1 << 20, probe = 64 * 1024;
    static_assert(size >= probe, "the first fill holds what the reader looks at to tell the line ends");

    bool fill()
    {
        const size_t n = std::fread(buffer_.get(), 1, size, file_);
        if (crLines_)
            std::replace(buffer_.get(), buffer_.get() + n, '\r', '\n');
        pos_ = buffer_.get();
        end_ = pos_ + n;
        eof_ = n < size;
        return n != 0;
    }

    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    bool crLines_ = false;
    bool eof_ = false;  // nothing is left to read beyond end_
    uint64_t line_ = 1;
};

// How a face's references are written; its first one decides.
enum class Form { Vertex, VertexTexture, VertexTextureNormal, VertexNormal };

struct Reference {
    int32_t v = 0, t = 0, n = 0;
};

// The reader's index: [sign] digits, saturating at the int32 range.
template <class Next>
bool digits(Next&& next, int c, bool negative, int32_t& out)
{
    if (!isDigit(c))
        return false;
    int64_t magnitude = 0;
    for (; isDigit(c); c = next())
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 31);
    out = negative ? static_cast<int32_t>(-magnitude) : static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
    return true;
}

// An index in the text, as the reader reads one between references: white space and line ends
// before it skipped, and a sign without digits consumed.
bool integer(Text& text, int32_t& out)
{
    if (!text.skipSpace())
        return false;
    int c = text.peek();
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        text.take();
        c = text.peek();
    }
    return digits(
        [&] {
            text.take();
            return text.peek();
        },
        c, negative, out);
}

// One reference of the form, read into a fresh one whose indices read replace those of r, so
// that an index a reference leaves out keeps the one before; how many it read.
int reference(Text& text, Form form, Reference& r)
{
    Reference fresh;
    int read = 0;
    if (integer(text, fresh.v)) {
        read = 1;
        if (form == Form::VertexNormal) {
            read += text.accept('/') && text.accept('/') && integer(text, fresh.n);
        } else if (form != Form::Vertex && text.accept('/') && integer(text, fresh.t)) {
            read = 2;
            read += form == Form::VertexTextureNormal && text.accept('/') && integer(text, fresh.n);
        }
    }
    if (read >= 1)
        r.v = fresh.v;
    if (form == Form::VertexNormal && read >= 2)
        r.n = fresh.n;
    if ((form == Form::VertexTexture || form == Form::VertexTextureNormal) && read >= 2)
        r.t = fresh.t;
    if (form == Form::VertexTextureNormal && read >= 3)
        r.n = fresh.n;
    return read;
}

// A face's first reference is the next word, whatever it holds, and a line end may come before
// it. The reader keeps a long word as this does: each run of digits as its value, saturated, of
// the rest the first bytes, and a "//" when one stands in it.
class FirstWord {
public:
    explicit FirstWord(Text& text)
    {
        text.skipSpace();
        for (int c; (c = text.peek()) >= 0 && !isSpace(c); text.take()) {
            if (isDigit(c)) {
                run_ = std::min<int64_t>((run_ < 0 ? 0 : run_) * 10 + (c - '0'), int64_t{1} << 31);
                slash_ = false;
                continue;
            }
            endRun();
            doubleSlash_ |= slash_ && c == '/';
            slash_ = c == '/';
            keep(static_cast<char>(c));
        }
        endRun();
        if (doubleSlash_ && std::string_view(kept_, size_).find("//") == std::string_view::npos) {
            kept_[size_++] = '/';
            kept_[size_++] = '/';
        }
    }

    // Its form and indices, as the reader's detectForm reads them; false when it has no vertex index.
    bool read(Form& form, Reference& r) const
    {
        size_t at = 0;
        auto next = [&] { return ++at < size_ ? static_cast<unsigned char>(kept_[at]) : -1; };
        auto integer = [&](int32_t& out) {
            int c = at < size_ ? static_cast<unsigned char>(kept_[at]) : -1;
            const bool negative = c == '-';
            if (c == '+' || c == '-')
                c = next();
            return digits(next, c, negative, out);
        };
        auto accept = [&](char c) { return at < size_ && kept_[at] == c && (++at, true); };
        if (std::string_view(kept_, size_).find("//") != std::string_view::npos) {
            form = Form::VertexNormal;
            if (!integer(r.v))
                return false;
            if (accept('/') && accept('/'))
                integer(r.n);
            return true;
        }
        form = Form::Vertex;
        if (!integer(r.v))
            return false;
        if (accept('/') && integer(r.t)) {
            form = Form::VertexTexture;
            if (accept('/') && integer(r.n))
                form = Form::VertexTextureNormal;
        }
        return true;
    }

private:
    static constexpr size_t held = 64;

    void endRun()
    {
        if (run_ < 0)
            return;
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(run_));
        for (int i = 0; i < n; ++i)
            keep(text[i]);
        run_ = -1;
    }
    void keep(char c)
    {
        if (size_ < held)
            kept_[size_++] = c;
    }

    char kept_[held + 2];
    size_t size_ = 0;
    int64_t run_ = -1;  // the value of the digits being read, or -1 between runs
    bool slash_ = false, doubleSlash_ = false;
};

// Walks the statements as the reader's grammar does and notes what the findings ask for.
class Scan {
public:
    explicit Scan(Text& text) : text_(text) {}

    TextFindings run()
    {
        while (text_.skipSpace()) {
            char word[keywordHeld];
            size_t length = 0;
            for (int c; (c = text_.peek()) >= 0 && !isSpace(c); text_.take(), ++length)
                if (length < keywordHeld)
                    word[length] = static_cast<char>(c);
            statement(std::string_view(word, std::min(length, keywordHeld)), length);
        }
        return std::move(found_);
    }

private:
    static constexpr size_t keywordHeld = 64;

    void statement(std::string_view word, size_t length)
    {
        auto is = [&](std::string_view keyword) { return length == keyword.size() && word == keyword; };
        switch (word[0]) {
        case 'v':
            if (length == 1)
                ++vertices_;
            else if (word[1] == 'n')
                ++normals_;
            else if (word[1] == 't')
                ++texcoords_;
            else
                skipped(word);  // vp, or a statement of no element that a lenient load skips
            text_.skipLine();
            return;
        case 'f':
            if (!plainFace())
                face();
            return;
        case 'l':
        case 'p':
            if (length == 1) {
                references(word[0] == 'p');
                return;
            }
            break;
        case 'g': text_.skipLine(); return;
        case 'o':
        case 's':
            if (length == 1) {
                text_.skipLine();
                return;
            }
            break;
        case 'm':
        case 'u':
            if (is("mtllib") || is("usemtl")) {
                text_.skipLine();
                return;
            }
            break;
        case '#': text_.skipLine(); return;
        }
        skipped(word);
        text_.skipLine();
    }

    void skipped(std::string_view word)
    {
        if (auto it = found_.skipped.find(word); it != found_.skipped.end())
            ++it->second;
        else if (found_.skipped.size() < TextFindings::skippedKept)
            found_.skipped.emplace(word, 1);
        else
            ++found_.otherSkipped;
    }

    // Whether an index written relative reaches before the first of the count elements read so
    // far: the reader resolves it from the next free slot, to 0 or through a wrap. Where 0 means
    // none (optional), the model cannot show it at all.
    static void note(RelativeIndices& indices, uint64_t element, int corner, int32_t written, uint64_t count,
                     bool optional = false)
    {
        if (written >= 0 || -int64_t{written} <= static_cast<int64_t>(count))
            return;
        indices.found.add({element, corner, written});
        indices.unseen += optional && -int64_t{written} == static_cast<int64_t>(count) + 1;
    }

    static bool hasTexture(Form form) { return form == Form::VertexTexture || form == Form::VertexTextureNormal; }
    static bool hasNormal(Form form) { return form == Form::VertexNormal || form == Form::VertexTextureNormal; }

    // The usual face, "f 1/2/3 4/5/6 7/8/9", read at once: a line in the buffer of blanks and
    // references of one shape, of unsigned indices, that the next line does not go on with. The
    // general path reads it alike, to the line's end, and finds no index written relative; what
    // it would note is how many references the face has. False leaves the face to it.
    bool plainFace()
    {
        const char *p, *newline;
        int after;
        if (!text_.wholeLine(p, newline, after) || isSpace(after) || isDigit(after) || after == '+' || after == '-')
            return false;
        const char* stop = newline - (newline > p && newline[-1] == '\r');
        auto digits = [](const char*& q) {  // stop is no digit, so no run passes it
            if (!isDigit(*q))
                return false;
            while (isDigit(*q))
                ++q;
            return true;
        };
        uint64_t references = 0;
        int form = -1;  // the first reference's: the count of its slashes, 3 for "//"
        for (const char* q = p; q < stop;) {
            if (*q == ' ') {
                ++q;
                continue;
            }
            int slashes = 0;
            if (!digits(q))
                return false;
            if (q[0] == '/' && q[1] == '/') {
                q += 2;
                slashes = 3;
                if (!digits(q))
                    return false;
            } else {
                while (*q == '/' && slashes < 2) {
                    ++q;
                    ++slashes;
                    if (!digits(q))
                        return false;
                }
            }
            if (q < stop && *q != ' ')
                return false;
            if (form >= 0 && slashes != form)
                return false;
            form = slashes;
            ++references;
        }
        if (references == 0)  // the first reference is the next word, on a later line
            return false;
        text_.pastLine(newline);
        if (references < 3)
            found_.shortFaces.add({text_.line() - 1, static_cast<int>(references)});
        found_.triangles += references < 3 ? 1 : references - 2;
        return true;
    }

    // A face: its first reference, then the second and third corners whether or not the reader
    // finds them (a missing one repeats the one before), then every reference that follows; the
    // reader makes a fan of triangles around the first corner.
    void face()
    {
        const uint64_t line = text_.line();
        Form form;
        Reference r;
        int read = FirstWord(text_).read(form, r);  // the references that give a vertex index
        Reference corners[3] = {r};
        int have = 1;
        auto corner = [&] {
            if (have == 1) {
                corners[have++] = r;
                return;
            }
            if (have == 3)
                corners[1] = corners[2];
            corners[2] = r;
            triangle(form, corners);
            have = 3;
        };
        while (have < 3) {
            read += reference(text_, form, r) > 0;
            corner();
        }
        while (reference(text_, form, r) > 0) {
            ++read;
            corner();
        }
        if (read < 3)
            found_.shortFaces.add({line, read});
    }

    void triangle(Form form, const Reference (&corners)[3])
    {
        TextFindings& f = found_;
        for (int k = 0; k < 3; ++k) {
            note(f.vertices, f.triangles, k, corners[k].v, vertices_);
            if (hasTexture(form))
                note(f.texcoords, f.triangles, k, corners[k].t, texcoords_, true);
            if (hasNormal(form))
                note(f.normals, f.triangles, k, corners[k].n, normals_, true);
        }
        ++f.triangles;
    }

    // A line's or a point statement's references: the first decides the form as a face's does,
    // but is read like the others, so that one of none leaves the next keyword unread. A line
    // makes a segment of each reference and the one before.
    void references(bool points)
    {
        Reference r;
        if (!integer(text_, r.v))
            return;
        Form form = Form::Vertex;
        if (text_.accept('/')) {
            if (text_.accept('/')) {
                form = Form::VertexNormal;
                integer(text_, r.n);
            } else if (integer(text_, r.t)) {
                form = Form::VertexTexture;
                if (text_.accept('/') && integer(text_, r.n))
                    form = Form::VertexTextureNormal;
            }
        }
        TextFindings& f = found_;
        Reference before;
        bool first = true;
        do {
            if (points) {
                note(f.pointVertices, f.points++, 0, r.v, vertices_);
            } else if (!first) {
                const Reference* ends[2] = {&before, &r};
                for (int k = 0; k < 2; ++k) {
                    note(f.lineVertices, f.segments, k, ends[k]->v, vertices_);
                    if (hasTexture(form))
                        note(f.lineTexcoords, f.segments, k, ends[k]->t, texcoords_, true);
                }
                ++f.segments;
            }
            before = r;
            first = false;
        } while (reference(text_, form, r) > 0);
    }

    Text& text_;
    TextFindings found_;
    uint64_t vertices_ = 0, normals_ = 0, texcoords_ = 0;  // read so far
};

}  // namespace

TextFindings textFindings(const char* file)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file, "rb"), std::fclose);
    if (!in)
        return {};
    Text text(in.get());
    return Scan(text).run();
}

}  // namespace pekinfo
