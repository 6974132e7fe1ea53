// SPDX-License-Identifier: MIT
// Test helpers: temporary directories, captured child processes, fixture loading.
#include "fixture.h"

#include "pek/crew.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Tests fork processes that have workers (the library's, or those of loads of the tests before in
// the same process), whose children start workers of their own: ThreadSanitizer would end such a
// child at its first thread.
extern "C" const char* __tsan_default_options()
{
    // ThreadSanitizer calls this function by name at startup to get its default options.
    return "die_after_fork=0";
}
#endif
#endif

namespace pektest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "pek-test-XXXXXX").string();
    // mkdtemp creates the folder and writes its name over the Xs, so it needs a buffer it can
    // change, and the name is kept only afterwards.
    if (!mkdtemp(pattern.data()))
        std::abort();
    dir_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code the removal does not throw out of the destructor; a failure just leaves
    // files behind.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
    fs::path p = fs::path(dir_) / name;
    // The name may contain folders of its own.
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

std::string TempDir::writeLong(const std::string& name, const std::string& head, char fill, size_t count,
                               const std::string& tail) const
{
    std::string p = write(name, head);
    // Opening for reading as well keeps the head, which output mode alone would truncate.
    std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(0, std::ios::end);
    if (fill == '\0') {
        // Seeking past the end leaves a hole that reads as zeros, so huge files take next to no
        // disk space or time.
        out.seekp(static_cast<std::streamoff>(count), std::ios::cur);
    } else {
        const std::string chunk(1 << 20, fill);
        // Writes at most 1 MiB at a time: a count of 2.5 MiB takes two full chunks and a half one.
        for (size_t left = count; left > 0;) {
            size_t n = left < chunk.size() ? left : chunk.size();
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    out << tail;
    // The size is set by path below, so buffered text has to be in the file first.
    out.close();
    if (fill == '\0' && tail.empty())
        fs::resize_file(p, head.size() + count);  // a hole at the end is no write
    return p;
}

namespace {

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The body works on a copy of the process, so its results come back only as output and status.
// Status is the exit code, 99 if the output could not be redirected, or minus the signal number
// that ended the child.
ChildResult runChild(const std::function<void()>& body)
{
    TempDir dir;
    std::string out = dir.path("out"), err = dir.path("err");
    // Text still buffered would be copied by the fork and written by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            _exit(99);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips destructors and exit handlers, so the child neither deletes the parent's temporary
        // folder nor goes on with the tests.
        _exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ChildResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

size_t workerThreads()
{
    size_t n = 0;
    std::error_code error;  // a thread that ends while the folder is read
    // Linux lists one folder per thread here, with the thread's name in comm.
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == pek::workerName;
    }
    return n;
}

// Polls every millisecond without a time limit, so the count must be one that will be reached. A
// joined thread can stay listed for a moment.
void awaitWorkerThreads(size_t workers)
{
    while (workerThreads() != workers)
        usleep(1000);
}

// Limits the address space to its present size plus headroom. The hard limit falls too, so this
// belongs in a child process.
void capMemory(size_t headroom)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    size_t kb = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmSize:", 7) == 0) {
            kb = std::strtoull(line + 7, nullptr, 10);
            break;
        }
    if (f)
        std::fclose(f);
    // VmSize is in kB: 20000 kB and a headroom of 1048576 give 21528576 bytes.
    rlimit limit{kb * 1024 + headroom, kb * 1024 + headroom};
    setrlimit(RLIMIT_AS, &limit);
}

ChildResult loadCapped(const std::string& path, size_t headroom, std::string (*describe)(const PEKmodel*))
{
    return runChild([&] {
        // Stacks of worker threads would use up address space and blur the limit.
        pekSetThreads(1);
        capMemory(headroom);
        char error[256] = "";
        PEKmodel* loaded = pekLoadOBJ(path.c_str(), error, sizeof error);
        std::printf("%s\n", loaded ? describe(loaded).c_str() : (std::string("null ") + error).c_str());
        // The first model is not released, so both loads share the headroom.
        PEKmodel* read = pekReadOBJ(path.c_str());
        std::printf("%s\n", describe(read).c_str());
    });
}

// The files are gone once this returns. The library is written as model.mtl, the name the text's
// mtllib must use. On failure the test is marked failed and null returned, so callers assert
// before using the model.
ModelPtr loadText(const std::string& obj, const std::string& mtl)
{
    TempDir dir;
    std::string path = dir.write("model.obj", obj);
    if (!mtl.empty())
        dir.write("model.mtl", mtl);
    char error[256] = "";
    ModelPtr m(pekLoadOBJ(path.c_str(), error, sizeof error));
    EXPECT_TRUE(m) << error;
    return m;
}

// Tries the folder at three heights above the sources and returns an empty string if none has it.
std::string sharedModels()
{
    for (const char* candidate : {"../shared/models", "../../shared/models", "../../../shared/models"}) {
        fs::path p = fs::path(PEK_SOURCE_DIR) / candidate;
        if (fs::is_directory(p))
            return fs::canonical(p).string();
    }
    return {};
}

// The member pointer picks which of a triangle's index triples is listed, so one loop serves them
// all.
Corners corners(const PEKmodel* m, GLuint (PEKtriangle::*kind)[3])
{
    Corners c;
    for (GLuint t = 0; t < m->numtriangles; ++t) {
        const GLuint* k = m->triangles[t].*kind;
        c.push_back({k[0], k[1], k[2]});
    }
    return c;
}

}  // namespace pektest
