// SPDX-License-Identifier: MIT
// Test helpers: a temporary directory for OBJ/MTL fixtures and a child process that captures output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pek/pek.h"

// Defined when a sanitizer runs the tests. Tests that cap the address space skip then: the
// sanitizers reserve the address space a cap would take away, and ThreadSanitizer's own report of
// running out of memory deadlocks under a cap.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PEK_TEST_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PEK_TEST_UNDER_SANITIZER 1
#endif

namespace pektest {

inline constexpr const char sanitizerSkip[] = "a sanitizer runs the tests, and the address space cannot be capped";

// A fresh directory removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes text to name (relative to the directory, parents created) and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    // Writes head, count copies of the byte fill, then tail, without holding them in memory; a
    // fill of NUL leaves a hole that takes no disk. Returns the path.
    std::string writeLong(const std::string& name, const std::string& head, char fill, size_t count,
                          const std::string& tail) const;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

struct ModelDeleter {
    void operator()(PEKmodel* m) const { pekDelete(m); }
};
using ModelPtr = std::unique_ptr<PEKmodel, ModelDeleter>;

// What a child process did: its exit status (or -signal) and what it wrote.
struct ChildResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs body in a forked child with standard output and error captured; exit status 0 if it returns.
ChildResult runChild(const std::function<void()>& body);

// The threads of this process that have the name the library gives its workers, as
// /proc/self/task lists them (a sanitizer's runtime starts threads of its own, which other counts
// would see).
size_t workerThreads();

// Returns once the process has that many workers: a thread just joined leaves /proc a moment
// after pthread_join returns, so a count that must drop is awaited rather than read once.
void awaitWorkerThreads(size_t workers);

// Caps the address space a little above what the process uses now, so large allocations fail;
// for a forked child (runChild), since the cap stays for the rest of the process.
void capMemory(size_t headroom);

// Loads path on one thread under a cap of headroom over what the process holds (a worker's stack
// and malloc arena would take address space that says nothing of the load), with pekLoadOBJ and
// then pekReadOBJ: out holds pekLoadOBJ's "null" and message, or the model described by describe,
// then pekReadOBJ's the same way; a failure of pekReadOBJ ends the child with its status.
ChildResult loadCapped(const std::string& path, size_t headroom, std::string (*describe)(const PEKmodel*));

// Loads text as "model.obj" (and mtl as "model.mtl" when given) from a new directory, failing the
// test if the load fails.
ModelPtr loadText(const std::string& obj, const std::string& mtl = {});

// One index kind of every triangle's three corners, in triangle order: corners(m, &PEKtriangle::vindices).
using Corners = std::vector<std::vector<GLuint>>;
Corners corners(const PEKmodel* m, GLuint (PEKtriangle::*kind)[3]);

// The directory of shared real-world models, or empty when it is not there.
std::string sharedModels();

}  // namespace pektest
