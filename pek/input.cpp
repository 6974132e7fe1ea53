// SPDX-License-Identifier: MIT
// Where the readers' bytes come from: files opened by kind, and models from pipes copied once.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"

#include "confine.h"
#include "internal.h"
#include "lexer.h"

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
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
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

ReadError systemError(int error)
{
    return ReadError{std::strerror(error)};
}

ReadError noTemporary(int error)
{
    return ReadError{std::string("no temporary file to copy the stream into: ") + std::strerror(error)};
}

ReadError copyFailed(int error)
{
    return ReadError{std::string("copying the stream into a temporary file: ") + std::strerror(error)};
}

// A file in $TMPDIR (or /tmp) that has no name, so that nothing is left behind however the
// process ends: O_TMPFILE makes none, and where the file system cannot, the name mkstemp makes
// is removed at once. O_EXCL keeps linkat from giving the file a name later.
Descriptor unnamedTemporary()
{
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    Descriptor fd(::open(dir, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0)
        return fd;
    // a file system or kernel without O_TMPFILE, or a directory that is not there: mkstemp says which
    std::string pattern = std::string(dir) + "/pek-stream-XXXXXX";
    Descriptor named(::mkostemp(pattern.data(), O_CLOEXEC));
    if (named.get() < 0)
        throw noTemporary(errno);
    if (::unlink(pattern.c_str()) != 0)
        throw noTemporary(errno);
    return named;
}

// A pipe can be read only once, and the reader reads its source twice: the stream goes into an
// unnamed temporary file. On disk rather than in memory, so that a load still holds no more than
// the model's arrays. Written with write(2), whose every failure (a full disk, the file size
// limit) is seen where it happens, with nothing left in a buffer to flush.
File spool(int fd)
{
    Descriptor copy = unnamedTemporary();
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
        for (ssize_t done = 0; done < n;) {
            ssize_t written = ::write(copy.get(), buffer.get() + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throw copyFailed(errno);
            done += written;
        }
    }
    File file(::fdopen(copy.get(), "r"));
    if (!file)
        throw systemError(errno);
    copy.release();
    return file;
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

}  // namespace

bool isFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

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

namespace {

class FileOpener final : public Opener {
public:
    std::unique_ptr<Lexer> open(const char* path, Source source, size_t bufferSize) const override
    {
        return openFile(path, source, bufferSize);
    }
    std::optional<std::string> within(const std::string& folder, const std::string& path) const override
    {
        return realPathWithin(folder, path);
    }
    bool hasLibrary(const std::string& path) const override { return isFile(path); }
    bool hasFile(const std::string& path) const override { return isFile(path); }
};

}  // namespace

const Opener& fileOpener()
{
    static const FileOpener opener;
    return opener;
}

}  // namespace pek
