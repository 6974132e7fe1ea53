// The readers' input: models from pipes and FIFOs, read errors, libraries read once per file and load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/internal.h"
#include "pek/text.h"

using namespace pektest;

namespace {

// Larger than a pipe's buffer, so the writer blocks until the reader has taken some of it; with
// relative indices, which only a read of every byte in order gets right.
std::string streamedModel(bool library)
{
    std::string obj = library ? "mtllib beside.mtl\ng body\nusemtl red\n" : "g body\n";
    for (int i = 0; i < 20000; ++i)
        obj += "v " + std::to_string(i) + ".5 -" + std::to_string(i % 97) + " 0.125\nf -1 -2 -3\n";
    return obj;
}

void writeAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

TEST(Input, ModelsFromAFifoOrAPipeReadWhole)
{
    TempDir dir;
    const std::string obj = streamedModel(true);
    dir.write("beside.mtl", "newmtl red\nKd 1 0 0\n");
    ModelPtr reference(pekLoadOBJ(dir.write("file.obj", obj).c_str(), nullptr, 0));
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->numvertices, 20000u);

    // a FIFO beside its library; the writer opens it once the reader waits there
    std::string fifo = dir.path("fifo.obj");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        writeAll(fd, obj);
        ::close(fd);
    });
    char error[256] = "";
    ModelPtr fromFifo(pekLoadOBJ(fifo.c_str(), error, sizeof error));
    writer.join();
    ASSERT_TRUE(fromFifo) << error;
    EXPECT_EQ(modelDifference(fromFifo.get(), reference.get()), "");

    // standard input from a pipe, as in "cat model.obj | program /dev/stdin"; no library there
    const std::string plain = streamedModel(false);
    ModelPtr plainReference(pekLoadOBJ(dir.write("plain.obj", plain).c_str(), nullptr, 0));
    ASSERT_TRUE(plainReference);
    ChildResult r = runChild([&] {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[0], 0) < 0)
            _exit(2);
        ::close(ends[0]);
        std::thread feeder([&] {
            writeAll(ends[1], plain);
            ::close(ends[1]);
        });
        PEKmodel* m = pekReadOBJ("/dev/stdin");
        feeder.join();
        std::printf("%s", modelDifference(m, plainReference.get()).c_str());
        pekDelete(m);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

namespace {

// A stream that gives up with EIO after a number of bytes, as a failing disk or network file does.
struct Failing {
    std::string text;
    size_t readable;
    size_t at = 0;
};

std::FILE* failingStream(Failing* source)
{
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* to, size_t size) -> ssize_t {
        auto* s = static_cast<Failing*>(cookie);
        if (s->at >= s->text.size())
            return 0;
        if (s->at >= s->readable) {
            errno = EIO;
            return -1;
        }
        size_t n = std::min(size, s->readable - s->at);
        std::memcpy(to, s->text.data() + s->at, n);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
        auto* s = static_cast<Failing*>(cookie);
        if (whence == SEEK_END)
            return -1;
        s->at = static_cast<size_t>(*offset + (whence == SEEK_CUR ? static_cast<off64_t>(s->at) : 0));
        *offset = static_cast<off64_t>(s->at);
        return 0;
    };
    return fopencookie(source, "r", io);
}

// Opens one name through a failing stream and every other one from the file system.
class FailingOpener final : public pek::Opener {
public:
    FailingOpener(std::string name, Failing& source, size_t bufferSize)
        : name_(std::move(name)), source_(source), bufferSize_(bufferSize)
    {
    }
    std::unique_ptr<pek::Lexer> open(const char* path, pek::Source source, size_t size) const override
    {
        if (path != name_)
            return pek::openFile(path, source, size);
        source_.at = 0;
        return std::make_unique<pek::Lexer>(failingStream(&source_), bufferSize_);
    }

private:
    std::string name_;
    Failing& source_;
    size_t bufferSize_;
};

std::string failureOf(const char* path, const pek::Opener& opener)
{
    try {
        pekDelete(pek::loadOBJ(path, opener));
    } catch (const pek::Failure& failure) {
        return failure.message;
    }
    return "loaded";
}

} // namespace

TEST(Input, ReadErrorsFailTheLoad)
{
    TempDir dir;
    std::string obj = "mtllib m.mtl\n";
    for (int i = 0; i < 2000; ++i)
        obj += "v 1 2 3\nf 1 2 3\n";
    std::string mtl = "newmtl a\nKd 1 1 1\nnewmtl " + std::string(3000, 'b') + "\n";
    std::string objPath = dir.write("m.obj", obj), mtlPath = dir.write("m.mtl", mtl);
    // at the first byte, inside a refill, inside a word that is being gathered, near the end;
    // through a large buffer and through one that makes every read a refill or a compaction
    for (size_t buffer : {size_t{256 * 1024}, size_t{7}}) {
        for (double part : {0.0, 0.3, 0.999}) {
            SCOPED_TRACE(std::to_string(buffer) + " " + std::to_string(part));
            Failing model{obj, static_cast<size_t>(part * static_cast<double>(obj.size()))};
            EXPECT_EQ(failureOf(objPath.c_str(), FailingOpener(objPath, model, buffer)),
                      "pekReadOBJ() failed: can't read data file \"" + objPath + "\": Input/output error.");
            Failing library{mtl, static_cast<size_t>(part * static_cast<double>(mtl.size()))};
            EXPECT_EQ(failureOf(objPath.c_str(), FailingOpener(mtlPath, library, buffer)),
                      "pekReadMTL() failed: can't read material file \"" + mtlPath + "\": Input/output error.");
        }
    }
    // a failure earlier in the file is met first, as a read in order meets it
    std::string absent = "mtllib absent.mtl\n" + obj;
    Failing late{absent, absent.size() - 10};
    EXPECT_EQ(failureOf(objPath.c_str(), FailingOpener(objPath, late, 4096)),
              "pekReadMTL() failed: can't open material file \"" + dir.path("absent.mtl") + "\".");

    // the same streams read to their end load as the files do
    Failing whole{obj, obj.size()};
    EXPECT_EQ(failureOf(objPath.c_str(), FailingOpener(objPath, whole, 7)), "loaded");

    // a stream with a descriptor is read with pread, whose errors count the same
    class DirectoryOpener final : public pek::Opener {
    public:
        std::unique_ptr<pek::Lexer> open(const char* path, pek::Source, size_t size) const override
        {
            return std::make_unique<pek::Lexer>(fdopen(::open(path, O_RDONLY | O_DIRECTORY), "r"), size);
        }
    };
    EXPECT_EQ(failureOf(dir.dir().c_str(), DirectoryOpener()),
              "pekReadOBJ() failed: can't read data file \"" + dir.dir() + "\": Is a directory.");
}

namespace {

// Counts how often each file is opened.
class CountingOpener final : public pek::Opener {
public:
    std::unique_ptr<pek::Lexer> open(const char* path, pek::Source source, size_t size) const override
    {
        ++opened[path];
        return pek::openFile(path, source, size);
    }
    mutable std::map<std::string, int> opened;
};

} // namespace

TEST(Input, EachLibraryIsReadOncePerLoad)
{
    TempDir dir;
    dir.write("a.mtl", "newmtl a1\nnewmtl a2\n");
    dir.write("b.mtl", "newmtl b1\n");
    // a file that names itself as its library, over and over: read as a library, it holds no material
    std::string self;
    for (int i = 0; i < 100000; ++i)
        self += "mtllib self.obj\n";
    struct Case {
        const char* name;
        std::string obj;
        const char* last;
        GLuint materials;
        std::map<std::string, int> opened;
    } cases[] = {
        {"the same library again and again", self, "self.obj", 1, {{"self.obj", 2}}},
        {"back to an earlier library", "mtllib a.mtl\nmtllib b.mtl\nmtllib a.mtl\nusemtl a2\nf 1 2 3\n", "a.mtl", 3,
         {{"m.obj", 1}, {"a.mtl", 1}, {"b.mtl", 1}}},
        {"the later library wins", "mtllib a.mtl\nmtllib b.mtl\nmtllib b.mtl\nusemtl b1\nf 1 2 3\n", "b.mtl", 2,
         {{"m.obj", 1}, {"a.mtl", 1}, {"b.mtl", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.opened.count("self.obj") ? "self.obj" : "m.obj";
        std::string path = dir.write(file, c.obj);
        CountingOpener opener;
        ModelPtr m(pek::loadOBJ(path.c_str(), opener));
        EXPECT_EQ(invariantViolation(m.get()), "");
        EXPECT_STREQ(m->mtllibname, c.last);
        EXPECT_EQ(m->nummaterials, c.materials);
        if (m->numtriangles) {  // usemtl names a material of the last library only
            EXPECT_EQ(m->groups->material, c.materials - 1);
        }
        std::map<std::string, int> expected;
        for (const auto& [name, times] : c.opened)
            expected[dir.path(name)] = times;
        EXPECT_EQ(opener.opened, expected);
    }

    // One file under several spellings is read once: known by the file each opening gives. The
    // opener writes the file anew (the same inode) before each opening after the first, which a
    // second read would show.
    dir.write("x.mtl", "newmtl first\n");
    dir.write("sub/y.mtl", "");
    ASSERT_EQ(symlink("x.mtl", dir.path("link.mtl").c_str()), 0);
    class RewritingOpener final : public pek::Opener {
    public:
        std::unique_ptr<pek::Lexer> open(const char* path, pek::Source source, size_t size) const override
        {
            if (source == pek::Source::Library && opened.size() > 1)
                std::ofstream(path, std::ios::trunc) << "newmtl later\nnewmtl again\n";
            ++opened[path];
            return pek::openFile(path, source, size);
        }
        mutable std::map<std::string, int> opened;
    } rewriting;
    std::string spellings = "mtllib x.mtl\nmtllib ./x.mtl\nmtllib sub/../x.mtl\nmtllib link.mtl\nmtllib x.mtl\n";
    ModelPtr m(pek::loadOBJ(dir.write("m.obj", spellings + "mtllib .//x.mtl\n").c_str(), rewriting));
    EXPECT_STREQ(m->mtllibname, ".//x.mtl");
    ASSERT_EQ(m->nummaterials, 2u);
    EXPECT_STREQ(m->materials[1].name, "first");
    std::map<std::string, int> eachOnce;
    for (const char* name : {"m.obj", "x.mtl", "./x.mtl", "sub/../x.mtl", "link.mtl", ".//x.mtl"})
        eachOnce[dir.path(name)] = 1;
    EXPECT_EQ(rewriting.opened, eachOnce);

    // a library from the caller's memory has no inode: each spelling is asked for once
    std::map<std::string, int> asked;
    PEKlibraryfunc serve = [](void* context, const char* path, const char** data, size_t* size) {
        ++(*static_cast<std::map<std::string, int>*>(context))[path];
        *data = "newmtl a\n";
        *size = 9;
        return 1;
    };
    ModelPtr memory(pekLoadOBJFromMemory("d/m.obj", spellings.data(), spellings.size(), serve, &asked, nullptr, 0));
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->nummaterials, 2u);
    EXPECT_EQ(asked, (std::map<std::string, int>{{"d/x.mtl", 1}, {"d/./x.mtl", 1}, {"d/sub/../x.mtl", 1},
                                                 {"d/link.mtl", 1}}));
}
