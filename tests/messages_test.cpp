// SPDX-License-Identifier: MIT
// Messages to the caller: every line the library prints goes to a message function instead, and back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

using namespace pektest;

namespace {

// Writes each message to standard output, marked with its kind, at once: a failure's message
// comes just before the process ends.
void marked(void*, int kind, const char* text)
{
    // A kind that is neither warning nor failure is marked "?", so it shows up as a mismatch in
    // the expected output.
    std::printf("[%s] %s\n",
                kind == PEK_MESSAGE_WARNING   ? "warning"
                : kind == PEK_MESSAGE_FAILURE ? "failure"
                                              : "?",
                text);
    std::fflush(stdout);
}

}  // namespace

// Runs each case in two child processes, once with the function set and once after it was set and
// cleared. A child is needed because failures end the process, and it keeps the setting away from
// other tests.
TEST(Messages, EveryLineGoesToTheFunctionInsteadOfTheStreamsAndBack)
{
    TempDir dir;
    // The library holds only "red", so the "none" this model asks for cannot be found.
    const std::string missing =
        dir.write("missing.obj", "mtllib m.mtl\nusemtl none\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("m.mtl", "newmtl red\n");
    // The triangle uses vertices 1 to 3. Vertices 4 and 5 belong to none, which is why the normals
    // case expects its notice twice.
    const std::string unused = dir.write("unused.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 6 6\nf 1 2 3\n");
    const std::string unknown = dir.write("unknown.obj", "vx 1 2\n");
    const std::string absent = dir.path("absent.obj");
    const struct {
        const char* name;
        std::function<void()> action;
        std::string message;  // as printed, the newline aside
        // The stream the message goes to when no function is set.
        bool onStdout;
        const char* kind;
        int status;
    } cases[] = {
        {"a material the library lacks", [&] { pekDelete(pekReadOBJ(missing.c_str())); },
         "pekFindMaterial():  can't find material \"none\".", true, "warning", 0},
        {"a lookup that finds nothing",
         [&] {
             PEKmodel* m = pekReadOBJ(unused.c_str());
             pekFindMaterial(m, "x");
         },
         "pekFindMaterial():  can't find material \"x\".", true, "warning", 0},
        {"a drawing warning",
         [&] {
             PEKmodel* m = pekReadOBJ(unused.c_str());
             pekDraw(m, PEK_SMOOTH);
         },
         "pekDraw() warning: smooth render mode requested with no normals defined.", true, "warning", 0},
        {"a vertex without a triangle, one line each",
         [&] {
             // Facet normals come first because the vertex normals are made from them.
             PEKmodel* m = pekReadOBJ(unused.c_str());
             pekFacetNormals(m);
             pekVertexNormals(m, 90);
         },
         "pekVertexNormals(): vertex w/o a triangle\npekVertexNormals(): vertex w/o a triangle", false, "warning", 0},
        {"a file that cannot be read ends the process", [&] { pekReadOBJ(absent.c_str()); },
         "pekReadOBJ() failed: can't open data file \"" + absent + "\".", false, "failure", 1},
        {"the unknown token, which goes to standard output", [&] { pekReadOBJ(unknown.c_str()); },
         "pekFirstPass(): Unknown token \"vx\".", true, "failure", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult taken = runChild([&] {
            pekSetMessageFunc(marked, nullptr);
            c.action();
        });
        std::string expected;
        // Each line of a message is expected as a call of its own, so each gets its own mark. For
        // "A\nB" the loop takes 0 to 1, then 2 to 3, and stops at 4, past the size of 3.
        for (size_t at = 0, next; at <= c.message.size(); at = next + 1) {
            next = c.message.find('\n', at);
            if (next == std::string::npos)
                next = c.message.size();
            expected.append("[").append(c.kind).append("] ").append(c.message, at, next - at).append("\n");
        }
        EXPECT_EQ(taken.status, c.status);
        EXPECT_EQ(taken.out, expected);
        // Messages meant for standard error also reach the function, so nothing may be left on
        // that stream.
        EXPECT_EQ(taken.err, "");

        // without a function again, every line goes where it always went, word for word
        ChildResult printed = runChild([&] {
            // Set and then cleared, so the run shows that a null function restores the streams,
            // not just that they are the default.
            pekSetMessageFunc(marked, nullptr);
            pekSetMessageFunc(nullptr, nullptr);
            c.action();
        });
        EXPECT_EQ(printed.status, c.status);
        EXPECT_EQ(c.onStdout ? printed.out : printed.err, c.message + "\n");
        EXPECT_EQ(c.onStdout ? printed.err : printed.out, "");
    }
}

// Each load gives exactly one warning, which must be either counted by the function or printed, so
// the two totals add up to 4 * 100.
TEST(Messages, TheFunctionChangesWhileLoadsRunOnOtherThreads)
{
    // every load's one message reaches the function or the stream, whole, whichever is set then
    const std::string obj = "mtllib m.mtl\nusemtl none\nv 0 0 0\nf 1 1 1\n";
    ChildResult r = runChild([&] {
        // Static, so that the lambda below can use it without a capture and still convert to a
        // plain function pointer.
        static std::atomic<int> received{0};
        // Relaxed order is enough: only the total matters, and it is read after the loading
        // threads are joined.
        auto count = [](void*, int, const char*) { received.fetch_add(1, std::memory_order_relaxed); };
        auto library = [](void*, const char*, const char** data, size_t* size) {
            *data = "newmtl red\n";
            *size = 11;
            return 1;
        };
        std::atomic<bool> done{false};
        std::vector<std::thread> loaders;
        for (int t = 0; t < 4; ++t)
            loaders.emplace_back([&] {
                for (int i = 0; i < 100; ++i)
                    pekDelete(pekLoadOBJFromMemory("m.obj", obj.data(), obj.size(), library, nullptr, nullptr, 0));
            });
        std::thread switcher([&] {
            // Even rounds set the function and odd ones clear it. The plus sign turns the lambda
            // into a pointer, giving both branches of the conditional a common type.
            for (int i = 0; !done.load(); ++i)
                pekSetMessageFunc(i % 2 ? nullptr : +count, nullptr);
        });
        // The loaders are joined before done is set, so the switching goes on until the last load
        // has finished.
        for (std::thread& t : loaders)
            t.join();
        done = true;
        switcher.join();
        std::fflush(stdout);
        // The count goes to standard error, apart from the warnings on standard output that the
        // parent counts.
        std::fprintf(stderr, "%d\n", received.load());
    });
    ASSERT_EQ(r.status, 0);
    const std::string line = "pekFindMaterial():  can't find material \"none\".\n";
    int printed = 0;
    for (size_t at = 0; (at = r.out.find(line, at)) != std::string::npos; at += line.size())
        ++printed;
    // For example, 150 lines printed and 250 received make 400; a lost or doubled message changes
    // the sum.
    EXPECT_EQ(printed + std::stoi(r.err), 400);
    EXPECT_EQ(r.out.size(), printed * line.size());  // nothing but whole lines
}
