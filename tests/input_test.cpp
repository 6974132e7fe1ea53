// SPDX-License-Identifier: MIT
// The readers' input: models from pipes and FIFOs, read errors, libraries read once per file and load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/input.h"
#include "pek/internal.h"
#include "pek/lexer.h"
#include "pek/objreader.h"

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

}  // namespace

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

// Standard input from a pipe that a thread fills with text, as in "cat model.obj | program
// /dev/stdin"; the pipe is closed when it ends, so the thread stops writing if the reader stopped
// reading. For a forked child: it ignores SIGPIPE.
class PipedStdin {
public:
    explicit PipedStdin(const std::string& text)
    {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe(ends) != 0)
            _exit(2);
        if (ends[0] != 0) {  // else it took the place of an earlier one
            if (dup2(ends[0], 0) < 0)
                _exit(2);
            ::close(ends[0]);
        }
        feeder_ = std::thread([&text, end = ends[1]] {
            writeAll(end, text);
            ::close(end);
        });
    }
    ~PipedStdin()
    {
        ::close(0);
        feeder_.join();
    }

private:
    std::thread feeder_;
};

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(Input, StreamsAreCopiedIntoTmpdirAndLeaveNothingThere)
{
    TempDir dir;
    const std::string obj = streamedModel(false);  // about 500 KB
    const std::string file = dir.write("file", "");
    const std::string spoolDir = dir.path("spool"), missing = dir.path("missing");
    std::filesystem::create_directory(spoolDir);
    const std::string failed = "pekReadOBJ() failed: can't read data file \"/dev/stdin\": ";
    struct Case {
        const char* name;
        const char* tmpdir;  // null: unset
        rlim_t fileSize;     // the largest file the process may write
        std::string error;   // empty: the load succeeds
    } cases[] = {
        {"a directory", spoolDir.c_str(), RLIM_INFINITY, ""},
        {"unset", nullptr, RLIM_INFINITY, ""},
        {"empty, as if unset", "", RLIM_INFINITY, ""},
        {"a directory that is not there", missing.c_str(), RLIM_INFINITY,
         failed + "no temporary file to copy the stream into: No such file or directory."},
        {"a file", file.c_str(), RLIM_INFINITY, failed + "no temporary file to copy the stream into: Not a directory."},
        {"a full disk", spoolDir.c_str(), 64 << 10,
         failed + "copying the stream into a temporary file: File too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = runChild([&] {
            if (c.tmpdir)
                setenv("TMPDIR", c.tmpdir, 1);
            else
                unsetenv("TMPDIR");
            // past the limit, write fails with EFBIG rather than ending the process
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.fileSize, c.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
            {
                PipedStdin in(obj);
                char error[256] = "";
                ModelPtr m(pekLoadOBJ("/dev/stdin", error, sizeof error));
                std::printf("%s\n", m ? std::to_string(m->numvertices).c_str() : error);
            }
            std::fflush(stdout);
            PipedStdin in(obj);
            pekDelete(pekReadOBJ("/dev/stdin"));
        });
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "20000\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.error + "\n");
            EXPECT_EQ(r.err, c.error + "\n");
        }
        EXPECT_EQ(entries(spoolDir), std::vector<std::string>{});
    }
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

}  // namespace

TEST(Input, ALibraryThatFailsPartwayAddsNothingWhenMissingLibrariesMayWarn)
{
    TempDir dir;
    dir.write("first.mtl", "newmtl kept\nKd 0 1 0\n");
    const std::string mtl = "newmtl a\nKd 1 1 1\nnewmtl b\nmap_Kd b.png\n" + std::string(3000, '#') + "\nnewmtl c\n";
    const std::string mtlPath = dir.write("m.mtl", mtl);
    const std::string objPath =
        dir.write("m.obj", "mtllib first.mtl\nmtllib m.mtl\nusemtl a\nusemtl kept\nv 0 0 0\nf 1 1 1\n");
    pek::LoadSettings settings;
    settings.flags = PEK_LOAD_MISSING_LIBRARY_WARNS;
    static std::vector<std::string> lines;
    for (double part : {0.0, 0.5, 0.99}) {
        SCOPED_TRACE(part);
        Failing library{mtl, static_cast<size_t>(part * static_cast<double>(mtl.size()))};
        lines.clear();
        pekSetMessageFunc([](void*, int, const char* text) { lines.push_back(text); }, nullptr);
        ModelPtr m(pek::loadOBJ(objPath.c_str(), FailingOpener(mtlPath, library, 7), settings));
        pekSetMessageFunc(nullptr, nullptr);
        EXPECT_EQ(invariantViolation(m.get()), "");
        ASSERT_EQ(m->nummaterials, 2u);  // the first library's alone
        EXPECT_STREQ(m->materials[1].name, "kept");
        EXPECT_EQ(m->triangles[0].material, 1u);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "pekReadMTL() warning: can't read material file \"" + mtlPath + "\": Input/output error.",
                             "pekFindMaterial():  can't find material \"a\".",
                         }));
    }
}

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

// Changes the model's file when the library is opened, which a load does between counting and
// filling: the filling then reads another file than the one counted.
class ChangingOpener final : public pek::Opener {
public:
    explicit ChangingOpener(std::function<void()> change) : change_(std::move(change)) {}
    std::unique_ptr<pek::Lexer> open(const char* path, pek::Source source, size_t size) const override
    {
        if (source == pek::Source::Model)
            return pek::openFile(path, source, size);
        change_();
        return std::make_unique<pek::Lexer>("newmtl red\n", 11);
    }

private:
    std::function<void()> change_;
};

}  // namespace

TEST(Input, AModelThatChangesWhileItIsReadFails)
{
    TempDir dir;
    std::string obj = "mtllib m.mtl\ng a\nusemtl red\n";
    for (int i = 0; i < 3000; ++i)
        obj += "v " + std::to_string(i) + ".5 0.25 1\nf -1 -1 -1\n";
    const std::string path = dir.path("m.obj");
    auto replace = [&](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "r+");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    std::string sameSize = obj;
    std::replace(sameSize.begin(), sameSize.end(), '2', '7');  // the same statements, other numbers
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"left alone", [] {}},
        {"cut short", [&] { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(obj.size() / 2)), 0); }},
        {"cut short after its faces",
         [&] { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(obj.size() - 9)), 0); }},
        {"grown", [&] { replace(obj + "v 1 2 3\nf 1 2 3\n"); }},
        {"rewritten with the same counts", [&] { replace(sameSize); }},
        {"another group", [&] { replace("mtllib m.mtl\ng b" + obj.substr(16)); }},
    };
    for (const auto& c : cases) {
        for (pek::Parallel parallel :
             {pek::Parallel{1, 0}, pek::Parallel{1, 0, true}, pek::Parallel{1, 4096}, pek::Parallel{4, 4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(parallel.threads) + " threads, blocks of " +
                         std::to_string(parallel.blockSize));
            dir.write("m.obj", obj);
            // written long ago, so that a rewrite now gives it another modification time
            const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
            std::string failure;
            try {
                ModelPtr m(pek::loadOBJ(path.c_str(), ChangingOpener(c.change), UINT32_MAX, parallel));
                EXPECT_EQ(m->numvertices, 3000u);
                EXPECT_EQ(m->vertices[3 * 3000], 2999.5f);
            } catch (const pek::Failure& f) {
                failure = f.message;
            }
            EXPECT_EQ(failure, std::string(c.name) == "left alone"
                                   ? ""
                                   : "pekReadOBJ() failed: data file \"" + path + "\" changed while it was read.");
        }
    }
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

}  // namespace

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
        GLuint materials, used;
        std::map<std::string, int> opened;
    } cases[] = {
        {"the same library again and again", self, "self.obj", 1, 0, {{"self.obj", 2}}},
        {"back to an earlier library",
         "mtllib a.mtl\nmtllib b.mtl\nmtllib a.mtl\nusemtl a2\nf 1 2 3\n",
         "a.mtl",
         4,
         2,
         {{"m.obj", 1}, {"a.mtl", 1}, {"b.mtl", 1}}},
        {"each word of a line, once whatever its spelling",
         "mtllib a.mtl b.mtl ./a.mtl\nusemtl b1\nf 1 2 3\n",
         "b.mtl",
         4,
         3,
         {{"m.obj", 1}, {"a.mtl", 1}, {"b.mtl", 1}, {"./a.mtl", 1}}},
        {"a later library adds its materials",
         "mtllib a.mtl\nmtllib b.mtl\nmtllib b.mtl\nusemtl b1\nf 1 2 3\n",
         "b.mtl",
         4,
         3,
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
        if (m->numtriangles) {
            EXPECT_EQ(m->groups->material, c.used);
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

    // a library from the caller's memory has no inode: each spelling is asked for once, and is a
    // library of its own, whose materials follow the others'; a name is found at its first
    std::map<std::string, int> asked;
    PEKlibraryfunc serve = [](void* context, const char* path, const char** data, size_t* size) {
        ++(*static_cast<std::map<std::string, int>*>(context))[path];
        *data = "newmtl a\n";
        *size = 9;
        return 1;
    };
    ModelPtr memory(pekLoadOBJFromMemory("d/m.obj", spellings.data(), spellings.size(), serve, &asked, nullptr, 0));
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->nummaterials, 5u);
    EXPECT_EQ(pekFindMaterial(memory.get(), "a"), 1u);
    EXPECT_EQ(asked,
              (std::map<std::string, int>{{"d/x.mtl", 1}, {"d/./x.mtl", 1}, {"d/sub/../x.mtl", 1}, {"d/link.mtl", 1}}));
}
