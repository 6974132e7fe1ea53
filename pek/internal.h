// Private to the library: assertions, checked allocation, the loader core and the MTL reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pek.h"

#if defined(__GLIBC__)
// The C library's own assertion report, declared here because NDEBUG builds hide it.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((__noreturn__));
// Preconditions stay on in every build and report in the standard format under the name "pek".
#define PEK_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : __assert_fail(#expr, "pek", __LINE__, __func__))
#else
#define PEK_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::pek::assertFailed(#expr, __LINE__, __func__))
#endif

namespace pek {

class Lexer;

[[noreturn]] void assertFailed(const char* expr, unsigned line, const char* function);

// A load that cannot go on: the one-line message (no newline) and the stream it belongs on.
struct Failure {
    std::string message;
    bool onStdout = false;
};

// Thrown by the allocation helpers; each public operation turns it into its own message.
struct OutOfMemory {};

// Asks for huge pages under a large block, so that filling it takes few page faults.
void preferHugePages(void* p, size_t bytes);

// Zeroed array of n elements (at least one slot, so arrays are never null); throws on failure.
template <class T>
T* zalloc(size_t n)
{
    if (n == 0)
        n = 1;
    void* p = std::calloc(n, sizeof(T));
    if (!p)
        throw OutOfMemory{};
    preferHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
}

// Array of n elements left as they are, for arrays whose filling writes every element: zeroing
// them here would be one more pass over the memory, on one thread (calloc clears what malloc
// reuses). At least one slot, zeroed when n is 0; throws on failure.
template <class T>
T* allocate(size_t n)
{
    if (n == 0)
        return zalloc<T>(1);
    if (n > SIZE_MAX / sizeof(T))
        throw OutOfMemory{};
    void* p = std::malloc(n * sizeof(T));
    if (!p)
        throw OutOfMemory{};
    preferHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
}

char* copyString(const char* s, size_t length);
inline char* copyString(const std::string& s) { return copyString(s.data(), s.size()); }

// Gives the caller's message function, or else the stream, one line made of the pieces (no
// newline among them); allocates nothing for a line of under 512 bytes. Kind is PEK_MESSAGE_*.
void message(int kind, std::FILE* stream, std::initializer_list<std::string_view> pieces) noexcept;
// Whether a message function takes the messages now.
bool messagesToCaller() noexcept;

// Runs an operation that may run out of memory; on failure prints the operation's message, exits 1.
// Inside the library only allocation throws, so every exception is taken for running out of memory:
// none may leave a function that C calls.
template <class F>
auto orExit(const char* operation, F&& f) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
    }
    message(PEK_MESSAGE_FAILURE, stderr, {operation, "() failed: out of memory"});
    std::exit(1);
}

// What a source is read as: a model may come through a pipe, a material library only from a file.
enum class Source { Model, Library };

// Where the readers get their input: the file system, or memory blocks in tests and fuzzers.
class Opener {
public:
    virtual ~Opener() = default;
    // The lexer over the named source, or null when it cannot be opened. Throws ReadError for a
    // source that opens but cannot be read as that kind.
    virtual std::unique_ptr<Lexer> open(const char* path, Source source, size_t bufferSize) const = 0;
};

const Opener& fileOpener();

// The file system's side of fileOpener, with the buffer size the caller asks for. A regular file
// is read in place; a model from a pipe or FIFO is copied once into an unnamed temporary file in
// $TMPDIR (or /tmp), since the reader reads its source twice; a directory, a device, and a library that is not a
// regular file are refused, as they would never end or never begin.
std::unique_ptr<Lexer> openFile(const char* path, Source source, size_t bufferSize);

// How a load reads its model: threads 0 for the setting of pekSetThreads (or PEK_THREADS, or the
// CPUs the process may run on), and the size of the blocks the file is cut into, 0 for the size
// that suits the file and the threads (an explicit size cuts even for one thread, which reads the
// blocks in turn). Every choice gives the same model and messages.
struct Parallel {
    unsigned threads = 0;
    uint64_t blockSize = 0;
};

// The threads a load uses when the caller leaves the choice to the library: pekSetThreads's
// number, else PEK_THREADS, else usableCpus().
unsigned defaultThreads();

// The CPUs this process may run on (its affinity mask), no more than the CPU quota of its cgroup
// and the cgroups above it allows (cgroup v2 or v1), and at least 1.
unsigned usableCpus();

// The threads of one load, the calling one among them: as many as wanted, but no more than leave
// the threads busy with loads in the process within usableCpus(), and always the calling one. A
// load holds its lease while it runs, so that many loads at once share the CPUs rather than each
// starting a crew as large as the machine.
class ThreadLease {
public:
    explicit ThreadLease(unsigned wanted);
    ~ThreadLease();
    ThreadLease(const ThreadLease&) = delete;
    ThreadLease& operator=(const ThreadLease&) = delete;
    unsigned threads() const { return threads_; }

private:
    unsigned threads_;
};

// The CPUs a quota allows, from text of the form "QUOTA PERIOD" (cgroup v2's cpu.max, or v1's
// cpu.cfs_quota_us and cpu.cfs_period_us joined by a blank): ceil(QUOTA / PERIOD), at least 1.
// Nothing for no quota ("max", or v1's -1) and for text of any other form.
std::optional<unsigned> quotaCpus(std::string_view text);

// The loader core: the model, or a thrown Failure; nothing allocated survives a failure.
// Counts above limit are refused (a GLuint's range by default).
PEKmodel* loadOBJ(const char* filename, const Opener& opener, uint64_t limit = UINT32_MAX, Parallel parallel = {});

// A material table being built or kept aside: entry 0 "default", then the library's materials.
class MaterialTable {
public:
    MaterialTable() = default;
    MaterialTable(MaterialTable&& other) noexcept : records_(other.records_), count_(other.count_)
    {
        other.records_ = nullptr;
        other.count_ = 0;
    }
    MaterialTable& operator=(MaterialTable&&) = delete;
    ~MaterialTable();

    // Makes count records with the default values, entry 0 named "default"; throws OutOfMemory.
    void allocate(GLuint count);
    PEKmaterial& operator[](GLuint i) { return records_[i]; }
    GLuint size() const { return count_; }
    // Hands the records to the model in place of its table.
    void install(PEKmodel* model);

private:
    PEKmaterial* records_ = nullptr;
    GLuint count_ = 0;
};

// The material table of the library name beside the model file pathname; throws a Failure with
// the pekReadMTL() message when the library cannot be opened or read.
MaterialTable pekReadMTL(const char* pathname, const char* name, const Opener& opener);

// The material libraries one load reads, each once per file whatever its spelling ("x.mtl",
// "./x.mtl", a link to it): known by the device and inode of the file opened, or, for sources
// without them (memory), by the name as written.
class LibraryCache {
public:
    // pekReadMTL's table, read when its file is first named and kept for the rest of the load.
    MaterialTable& table(const char* pathname, const char* name, const Opener& opener);

private:
    std::deque<MaterialTable> tables_;  // where they stay put
    std::unordered_map<std::string, MaterialTable*> bySpelling_;
    std::map<std::pair<uint64_t, uint64_t>, MaterialTable*> byFile_;
};

// path up to and including its last '/', or "" (heap string the caller frees).
char* pekDirName(const char* path);

// Frees all that the model holds but its pathname, and leaves it as a new model with that pathname.
void clearModel(PEKmodel* model);

// Puts a new group of that name at the head of the list without looking for an existing one.
PEKgroup* newGroup(PEKmodel* model, const char* name);

// The name a material statement gives: the first word of its line's rest, or the second where
// there are two or more; nothing when the rest holds no word.
std::optional<std::string_view> statementName(std::string_view rest);

// The longest name a load takes, of a group, a material or a library: far beyond any that a
// tool writes or a person types (a path has at most 4096 bytes here), and small enough that a
// line naming one is held whole while it is read. A longer name fails the load in one line
// (nameTooLong) rather than be held however long it is.
constexpr size_t nameLimit = 64 * 1024;
// What the lexer holds of a line that gives a name: a name one byte past the limit, and the
// carriage return and newline after it.
constexpr size_t nameHeld = nameLimit + 2;

// "pekReadOBJ() failed: a name longer than 65536 bytes in "model.obj"." for reader pekReadOBJ.
Failure nameTooLong(const char* reader, const std::string& filename);

// Names stop at an embedded NUL, as the C strings that hold them do.
inline std::string_view cName(std::string_view s)
{
    size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Prints the line for a material name that the table lacks.
void reportMissingMaterial(const char* name);

} // namespace pek

