// Where the readers' bytes come from: files opened by kind, and models from pipes copied once.
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "text.h"

namespace pek {

namespace {

// Closes the descriptor unless a stream has taken it over.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

ReadError systemError(int error) { return ReadError{std::strerror(error)}; }

ReadError copyFailed()
{
    return ReadError{std::string("copying the stream into a temporary file: ") + std::strerror(errno)};
}

// A pipe can be read only once, and the reader reads its source twice: the stream goes into an
// unnamed temporary file, which the system removes when it is closed. On disk rather than in
// memory, so that a load still holds no more than the model's arrays.
File spool(int fd)
{
    File copy(std::tmpfile());
    if (!copy)
        throw ReadError{std::string("no temporary file to copy the stream into: ") + std::strerror(errno)};
    constexpr size_t chunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemError(errno);
        if (n == 0)
            break;
        if (std::fwrite(buffer.get(), 1, static_cast<size_t>(n), copy.get()) != static_cast<size_t>(n))
            throw copyFailed();
    }
    if (std::fflush(copy.get()) != 0)
        throw copyFailed();
    return copy;
}

// Why a source of this kind is refused, or null when it can be read.
const char* refusal(mode_t mode, Source source)
{
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISFIFO(mode) && source == Source::Model)
        return nullptr;
    // a device such as /dev/zero never ends; a library from a FIFO would wait for a writer
    return source == Source::Model ? "not a regular file or a pipe" : "not a regular file";
}

} // namespace

std::unique_ptr<Lexer> openFile(const char* path, Source source, size_t bufferSize)
{
    // Look before opening: opening a FIFO waits for a writer, and a library must never wait.
    struct stat info;
    if (::stat(path, &info) != 0)
        return nullptr;
    if (const char* reason = refusal(info.st_mode, source))
        throw ReadError{reason};
    // Without a wait for a writer, should the path have become a FIFO since it was looked at.
    int flags = O_RDONLY | O_CLOEXEC | (S_ISFIFO(info.st_mode) ? 0 : O_NONBLOCK);
    Descriptor fd(::open(path, flags));
    if (fd.get() < 0)
        return nullptr;
    if (::fstat(fd.get(), &info) != 0)
        throw systemError(errno);
    if (const char* reason = refusal(info.st_mode, source))
        throw ReadError{reason};
    File file;
    if (S_ISFIFO(info.st_mode)) {
        file = spool(fd.get());
    } else {
        file.reset(::fdopen(fd.get(), "r"));
        if (!file)
            throw systemError(errno);
        fd.release();
    }
    auto lexer = std::make_unique<Lexer>(file.get(), bufferSize);
    file.release();  // the lexer owns it now
    return lexer;
}

} // namespace pek
