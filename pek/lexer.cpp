// SPDX-License-Identifier: MIT
// The buffered lexer both readers share: its sources, its buffer, and the paths that read through it.
#include "lexer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pek {

namespace {

// A spill string that grew past this (a long name's) is let go at the next spill.
constexpr size_t spillKept = 16 * 1024;

}  // namespace

// Reached when integer() found no digits, or a run longer than nine. It starts again from pos_,
// which integer() left alone, and takes each digit through pushDigit. A sign with no digit after
// it is consumed, out stays unwritten and the result is false.
bool WordCursor::integerSlow(int32_t& out)
{
    bool negative = false;
    if (pos_ < end_ && (*pos_ == '+' || *pos_ == '-')) {
        negative = *pos_ == '-';
        ++pos_;
    }
    if (pos_ == end_ || !isDigit(*pos_))
        return false;
    int64_t magnitude = 0;
    for (; pos_ < end_ && isDigit(*pos_); ++pos_)
        magnitude = pushDigit(magnitude, *pos_ - '0');
    out = signedValue(magnitude, negative);
    return true;
}

// The buffer starts out empty (pos_ == end_) with eof_ false, so the first read goes through
// refill. When the stream has no descriptor, fileno gives -1 and readRaw falls back on fread.
Lexer::Lexer(std::FILE* file, size_t bufferSize)
    : file_(file), fd_(::fileno(file)), owned_(new char[bufferSize]), buffer_(owned_.get()), data_(buffer_),
      capacity_(bufferSize), pos_(data_), end_(data_)
{
}

// A non-null memory_ is what marks a source in memory, so null data becomes an empty string. With
// eof_ set from the start, refill and compact return at once and every token is read in place.
Lexer::Lexer(const char* data, size_t size)
    : memory_(data ? data : ""), memorySize_(size), data_(memory_), capacity_(size), pos_(memory_),
      end_(memory_ + size), eof_(true), wholeSource_(true)
{
}

// The line-end decision is copied, not made again, so the source lexer should have run
// detectLineEnds before. file_ stays null: the descriptor is borrowed, and since pread takes its
// offset from this lexer's own next_, neither lexer moves the other.
Lexer::Lexer(const Lexer& source, uint64_t offset, char* buffer, size_t bufferSize, Scratch* scratch)
    : fd_(source.fd_), memory_(source.memory_), memorySize_(source.memorySize_), linesKnown_(source.linesKnown_),
      crLines_(source.crLines_), scratch_(scratch), spill_(ScratchAllocator<char>(scratch))
{
    // data_ stays at the block's start and base_ at 0, so offset() still counts from the source's
    // first byte: from offset 1000, pos_ is data_ + 1000. Memory with CR line ends goes through
    // the buffer below instead.
    if (memory_ && !crLines_) {  // memory: the whole block, read from offset
        data_ = memory_;
        capacity_ = memorySize_;
        pos_ = data_ + offset;
        end_ = data_ + capacity_;
        eof_ = wholeSource_ = true;
        return;
    }
    buffer_ = buffer;
    data_ = pos_ = end_ = buffer_;
    capacity_ = bufferSize;
    // The buffer is empty, so base_ alone makes offset() right before the first read.
    base_ = next_ = offset;
}

Lexer::~Lexer()
{
    if (file_)
        std::fclose(file_);
}

// Unlike sourceSize and stamp, a failed fstat is no error here: the file just has no identity, and
// both outputs stay unwritten.
bool Lexer::fileIdentity(uint64_t& device, uint64_t& inode) const
{
    struct stat info;
    if (fd_ < 0 || ::fstat(fd_, &info) != 0)
        return false;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

uint64_t Lexer::sourceSize() const
{
    if (fd_ < 0)
        return memorySize_;
    struct stat info;
    if (::fstat(fd_, &info) != 0)
        throw ReadError{std::strerror(errno)};
    return static_cast<uint64_t>(info.st_size);
}

// Asks the system anew at each call, so that stamps taken before and after a reading can be
// compared. Memory and streams without a descriptor give none.
std::optional<Lexer::Stamp> Lexer::stamp() const
{
    if (fd_ < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(fd_, &info) != 0)
        throw ReadError{std::strerror(errno)};
    return Stamp{static_cast<uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

void Lexer::detectLineEnds()
{
    if (linesKnown_)
        return;
    linesKnown_ = true;
    // One look at the first bytes, whatever the buffer's size, so that every way of reading the
    // source decides alike. A newline there keeps the source as it stands: a carriage return
    // beside newlines is white space, as it always was.
    char chunk[4096];
    bool cr = false;
    // Memory is looked at in one step, a file in chunks of 4096 bytes. An interrupted pread tries
    // the same offset again. A stream without a descriptor is rewound before its first chunk and
    // left where the look ended; start() rewinds it again.
    for (uint64_t at = 0; at < lineEndProbe;) {
        size_t n;
        const char* bytes = chunk;
        if (memory_) {
            n = static_cast<size_t>(std::min<uint64_t>(memorySize_ - at, lineEndProbe - at));
            bytes = memory_ + at;
        } else if (fd_ >= 0) {
            ssize_t got = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw ReadError{std::strerror(errno)};
            n = static_cast<size_t>(got);
        } else {
            if (at == 0 && std::fseek(file_, 0, SEEK_SET) != 0)
                throw ReadError{std::strerror(errno)};
            n = std::fread(chunk, 1, sizeof chunk, file_);
            if (n < sizeof chunk && std::ferror(file_))
                throw ReadError{std::strerror(errno)};
        }
        if (n == 0)
            break;
        // One newline decides it, even after carriage returns in earlier chunks: crLines_ stays
        // false.
        if (std::memchr(bytes, '\n', n))
            return;
        cr = cr || std::memchr(bytes, '\r', n);
        at += n;
    }
    crLines_ = cr;
    if (crLines_ && memory_)
        readInPieces();
}

// Undoes what the memory constructor set up: eof_ and wholeSource_ are cleared so that refill runs
// and read can turn each carriage return into a newline. A block of 10 bytes gets a buffer of 10;
// the first refill fills it exactly, so eof_ is set only by the empty read after it.
void Lexer::readInPieces()
{
    // the caller's memory is not the lexer's to rewrite: its bytes pass through a buffer
    capacity_ = static_cast<size_t>(std::clamp<uint64_t>(memorySize_, 1, defaultBufferSize));
    owned_.reset(new char[capacity_]);
    buffer_ = owned_.get();
    data_ = pos_ = end_ = buffer_;
    base_ = next_ = 0;
    eof_ = wholeSource_ = false;
}

void Lexer::start()
{
    detectLineEnds();
    // When the whole source is in the buffer, starting again only moves pos_ back and reads
    // nothing. Otherwise the offsets go back to 0 and the buffer is emptied, so that the next
    // refill reads the first block.
    if (wholeSource_) {
        pos_ = data_;
    } else {
        if (file_ && std::fseek(file_, 0, SEEK_SET) != 0)
            throw ReadError{std::strerror(errno)};
        base_ = next_ = 0;
        pos_ = end_ = data_;
        eof_ = false;
    }
    // Windows tools often lead a text file with a byte-order mark; it would join the first word.
    constexpr size_t mark = 3;
    // The mark can be compared only when its three bytes stand together. With a buffer of 2 bytes,
    // refill brings two and compact(3) moves them to a larger buffer and reads the third. A source
    // shorter than the mark is left as it is.
    if (static_cast<size_t>(end_ - pos_) < mark && !eof_) {
        if (pos_ == end_)
            refill();
        if (static_cast<size_t>(end_ - pos_) < mark)
            compact(mark);
    }
    if (static_cast<size_t>(end_ - pos_) >= mark && std::memcmp(pos_, "\xEF\xBB\xBF", mark) == 0)
        pos_ += mark;
}

size_t Lexer::read(char* to, size_t want)
{
    size_t n = readRaw(to, want);
    // One byte replaces one byte, so offsets in the source still hold.
    if (crLines_)
        std::replace(to, to + n, '\r', '\n');
    return n;
}

// The callers take fewer than want bytes for the end of the source, so a short pread is followed
// by another until want is met or pread gives 0.
size_t Lexer::readRaw(char* to, size_t want)
{
    if (memory_) {
        // The inner min keeps the subtraction from wrapping should next_ lie past the block's end;
        // n is then 0.
        size_t n = static_cast<size_t>(std::min<uint64_t>(want, memorySize_ - std::min(next_, memorySize_)));
        std::memcpy(to, memory_ + next_, n);
        next_ += n;
        return n;
    }
    if (fd_ >= 0) {
        size_t total = 0;
        while (total < want) {
            ssize_t n = ::pread(fd_, to + total, want - total, static_cast<off_t>(next_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw ReadError{std::strerror(errno)};
            if (n == 0)
                break;
            total += static_cast<size_t>(n);
            next_ += static_cast<uint64_t>(n);
        }
        return total;
    }
    size_t n = std::fread(to, 1, want, file_);
    // A short read is the end of the source only when the stream says so: an error midway
    // (EIO, or EISDIR from a directory) must not pass for the end of the model.
    if (n < want && std::ferror(file_))
        throw ReadError{std::strerror(errno)};
    return n;
}

// Overwrites the buffer, so nothing in it may still be unread and views into it are dead
// afterwards. A source of 10 bytes through a buffer of 4 gives base_ 0, 4 and 8, and the third
// read, of 2 bytes, sets eof_. With 8 bytes the third read is empty, and the result is false.
bool Lexer::refill()
{
    if (eof_)
        return false;
    base_ += static_cast<uint64_t>(end_ - data_);
    // True only for a block that starts at the source's first byte; if that block is also the
    // last, start() can reuse it.
    bool first = base_ == 0;
    size_t n = read(buffer_, capacity_);
    eof_ = n < capacity_;
    wholeSource_ = first && eof_;
    pos_ = data_;
    end_ = data_ + n;
    return n != 0;
}

// Brings at least need bytes from pos_ on into one piece, unless the source ends first; callers
// must still check end_. Pointers into the buffer from before the call are dead after it.
void Lexer::compact(size_t need)
{
    if (eof_)
        return;
    size_t kept = static_cast<size_t>(end_ - pos_);
    // base_ moves up to the first kept byte, so offset() is the same before and after.
    base_ += static_cast<uint64_t>(pos_ - data_);
    if (need > capacity_) {
        std::unique_ptr<char[]> owned;
        char* bigger;
        if (scratch_) {
            bigger = static_cast<char*>(scratch_->take(need, 1));
        } else {
            owned.reset(new char[need]);
            bigger = owned.get();
        }
        // The copy comes before owned_ is replaced, because pos_ may point into the block that the
        // replacement frees.
        std::memcpy(bigger, pos_, kept);
        if (owned)
            owned_ = std::move(owned);
        buffer_ = bigger;
        capacity_ = need;
    } else {
        std::memmove(buffer_, pos_, kept);
    }
    data_ = buffer_;
    size_t want = capacity_ - kept;
    size_t n = read(buffer_ + kept, want);
    eof_ = n < want;
    // The bytes before pos_ are gone, so start() must read the source again.
    wholeSource_ = false;
    pos_ = data_;
    end_ = data_ + kept + n;
}

// On true, pos_ < end_ holds and callers may read *pos_ without a check; without crossLines that
// byte may be a newline.
bool Lexer::skipSpace(bool crossLines)
{
    for (;;) {
        while (pos_ < end_ && isSpace(*pos_) && (crossLines || *pos_ != '\n'))
            ++pos_;
        if (pos_ < end_)
            return true;
        if (!refill())
            return false;
    }
}

std::string_view Lexer::wordStartSlow()
{
    if (!skipSpace(true))
        return {};
    const char* start = pos_;
    pos_ = findSpace(pos_, end_);
    return {start, static_cast<size_t>(pos_ - start)};
}

// The refill overwrites the piece returned before, so a caller that needs it copies it first. The
// piece is also empty when the next block opens with white space.
std::string_view Lexer::wordRest()
{
    if (pos_ == end_ && !refill())
        return {};
    const char* start = pos_;
    pos_ = findSpace(pos_, end_);
    return {start, static_cast<size_t>(pos_ - start)};
}

// Also joins short words cut by the buffer's end: "ver" and "tex" become "vertex". The start is
// noted before wordRest moves on, for wordOffset, which cannot work it out from a shortened word.
// Once wordLimit bytes are held, later pieces append nothing but are still consumed.
std::string_view Lexer::longWord(std::string_view piece)
{
    longWordStart_ = offset() - piece.size();
    ScratchString& held = spill();
    held.assign(piece.substr(0, wordLimit));
    while (!wordEnded()) {
        piece = wordRest();
        held.append(piece.substr(0, wordLimit - held.size()));
    }
    return held;
}

ScratchString& Lexer::spill()
{
    // clear() keeps the capacity, so the block is let go by swapping with a fresh string on the
    // same allocator.
    if (spill_.capacity() > spillKept)
        ScratchString(spill_.get_allocator()).swap(spill_);
    spill_.clear();
    return spill_;
}

void Lexer::skipLineSlow()
{
    for (;;) {
        const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        if (nl) {
            pos_ = static_cast<const char*>(nl) + 1;
            return;
        }
        pos_ = end_;
        if (!refill())
            return;
    }
}

std::string_view Lexer::restOfLine(size_t limit)
{
    const char* start = pos_;
    if (const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_))) {
        pos_ = static_cast<const char*>(nl) + 1;
        return {start, static_cast<size_t>(pos_ - start)};
    }
    ScratchString& held = spill();
    for (;;) {
        const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        const char* stop = nl ? static_cast<const char*>(nl) + 1 : end_;
        // Copied before refill overwrites the buffer. held never exceeds limit, so the subtraction
        // cannot wrap; once it is full, the rest of the line is consumed unheld.
        held.append(pos_, std::min(static_cast<size_t>(stop - pos_), limit - held.size()));
        pos_ = stop;
        if (nl || !refill())
            return held;
    }
}

std::string_view Lexer::firstWordsOfLine(size_t limit)
{
    const char* start = pos_;
    if (const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_))) {
        pos_ = static_cast<const char*>(nl) + 1;
        return {start, static_cast<size_t>(pos_ - start)};
    }
    // white space, the first word, white space, the second word; a line may end in any of them
    ScratchString& held = spill();
    // Even parts are white space, odd ones words. With ample limit, "  usemtl   name rest" is held
    // as "  usemtl name". holdRun returns false when the line or the source ended within a part,
    // and then there is nothing left to skip.
    const size_t keep[] = {limit, limit, 1, limit};
    for (int part = 0; part < 4; ++part)
        if (!holdRun(part % 2 == 0, keep[part], held))
            return held;
    skipLine();
    return held;
}

std::string_view Lexer::wordsOfLine(size_t limit)
{
    skipSpace(false);
    const char* start = pos_;
    if (const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_))) {
        pos_ = static_cast<const char*>(nl) + 1;
        return {start, static_cast<size_t>(pos_ - start)};
    }
    // byte by byte: a line this long is rare, and each byte's part depends on those before it
    ScratchString& held = spill();
    size_t word = 0;     // the bytes of the word being read that are held
    bool cut = false;    // that word's NUL is held: a name stops there
    bool blank = false;  // the byte before was white space
    for (;;) {
        const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
        const char* stop = nl ? static_cast<const char*>(nl) + 1 : end_;
        for (; pos_ < stop; ++pos_) {
            const char c = *pos_;
            // With limit 4, "ab  cd  efghijk lm" is held as "ab  cd efghi lm": the first five
            // bytes stand as they are, then the double blank shrinks to one and the long word
            // stops at five bytes. That one byte past the limit lets a caller tell a name that is
            // too long from one that just fits.
            const bool whole = held.size() <= limit;
            if (isSpace(c)) {
                if (whole || !blank)
                    held.push_back(whole ? c : ' ');
                word = 0;
                cut = false;
                blank = true;
                continue;
            }
            blank = false;
            if (whole || (word <= limit && !cut)) {
                held.push_back(c);
                ++word;
                cut = cut || c == '\0';
            }
        }
        if (nl || !refill())
            return held;
    }
}

// Consumes one run, of white space or of a word, across as many blocks as it takes, and holds its
// first keep bytes. A newline ends only a white space run and is consumed with it; a word stops
// before it, so the next white space run finds it.
bool Lexer::holdRun(bool blanks, size_t keep, ScratchString& held)
{
    for (size_t kept = 0;;) {
        const char* p = pos_;
        bool lineEnds = false;
        if (blanks) {
            while (p < end_ && isSpace(*p) && *p != '\n')
                ++p;
            lineEnds = p < end_ && *p == '\n';
            p += lineEnds;
        } else {
            p = findSpace(p, end_);
        }
        size_t n = std::min(static_cast<size_t>(p - pos_), keep - kept);
        held.append(pos_, n);
        kept += n;
        pos_ = p;
        if (lineEnds)
            return false;
        if (p < end_)
            return true;
        if (!refill())
            return false;
    }
}

bool Lexer::numberSlow(float& out, bool crossLines)
{
    if (!skipSpace(crossLines))
        return false;
    // Joins a number cut by the buffer's end with the bytes after it, so that all but long ones
    // can be parsed in one piece.
    if (!eof_ && static_cast<size_t>(end_ - pos_) < numberWindow)
        compact(numberWindow);
    // Right after a compaction the number stands at the buffer's start, where parseFloat reads it.
    if (end_ - pos_ >= numberWindow && pos_ - data_ >= 8) {
        if (const char* quick = shortDecimal(pos_, out)) {
            pos_ = quick;
            return true;
        }
    }
    const char* stop = parseFloat(pos_, end_, out);
    if (stop == pos_)
        return false;
    // The number may go on in the next block: with "12e+" last in the buffer, parseFloat stops at
    // the "e" and a digit may follow. pos_ still stands at the number's start, so numberLong reads
    // it again from there.
    if (!eof_ && end_ - stop < lookahead)
        return numberLong(out);
    pos_ = stop;
    return true;
}

// Hands over a digit run piece by piece, each piece before the refill that overwrites it. A piece
// may be empty, so each must accept p == q.
template <class Each>
void Lexer::digitRun(Each&& each)
{
    for (;;) {
        const char* p = pos_;
        while (p < end_ && isDigit(*p))
            ++p;
        each(pos_, p);
        pos_ = p;
        if (p < end_ || !refill())
            return;
    }
}

bool Lexer::numberLong(float& out)
{
    // Read by parseFloat's grammar from the number's start, one buffer after another, nothing
    // of it held but what LongDecimal keeps; a number stands here, parseFloat found it.
    auto next = [&] { return pos_ < end_ || refill() ? *pos_ : '\0'; };
    LongDecimal decimal;
    char c = next();
    bool negative = c == '-';
    pos_ += c == '-' || c == '+';
    digitRun([&](const char* p, const char* q) { decimal.add(p, q, false); });
    if (next() == '.') {
        ++pos_;
        digitRun([&](const char* p, const char* q) { decimal.add(p, q, true); });
    }
    c = next();
    if (c == 'e' || c == 'E') {
        if (end_ - pos_ < lookahead)
            compact(lookahead);  // the "e", a sign and a digit in view
        const char* q = pos_ + 1;
        bool expNegative = q < end_ && *q == '-';
        q += q < end_ && (*q == '-' || *q == '+');
        // An "e" counts only with a digit after it. For "2e+x" the number is 2 and pos_ stays on
        // the "e", which is why sign and digit are looked at through q before anything is
        // consumed.
        if (q < end_ && isDigit(*q)) {
            pos_ = q;
            // saturating as fast_float does, which reads parseFloat's numbers of many digits
            int64_t value = 0;
            digitRun([&](const char* p, const char* end) {
                for (; p < end; ++p)
                    if (value < 0x10000000)
                        value = value * 10 + (*p - '0');
            });
            decimal.scale(expNegative ? -value : value);
        }
    }
    float value = decimal.value();
    // The sign is applied last, so "-0" keeps its sign as a negative zero.
    out = negative ? -value : value;
    return true;
}

// Takes what the inline path leaves: eight digits or more, or text too near the buffer's end.
bool Lexer::integerSlow(int32_t& out)
{
    if (!skipSpace(true))
        return false;
    bool negative = false;
    if (*pos_ == '+' || *pos_ == '-') {
        negative = *pos_ == '-';
        ++pos_;
        // The sign may be the buffer's last byte; without this refill the digit test below would
        // read past end_.
        if (pos_ == end_ && !refill())
            return false;
    }
    if (!isDigit(*pos_))
        return false;
    int64_t magnitude = 0;
    for (;;) {
        while (pos_ < end_ && isDigit(*pos_))
            magnitude = pushDigit(magnitude, *pos_++ - '0');
        // The digits may go on in the next block: "12" then "34" gives 1234, as magnitude is
        // carried across the refill.
        if (pos_ < end_ || !refill())
            break;
    }
    out = signedValue(magnitude, negative);
    return true;
}

}  // namespace pek
