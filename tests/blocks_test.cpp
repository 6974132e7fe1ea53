// SPDX-License-Identifier: MIT
// Reading in blocks: every thread count and block size reads the model and messages the sequential read does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/cpus.h"
#include "pek/crew.h"
#include "pek/input.h"
#include "pek/internal.h"
#include "pek/objreader.h"
#include "sources.h"

using namespace pektest;

namespace {

// What a load gave: the model, or the failure's stream and message, and what it printed.
struct Outcome {
    // Null when the load threw, so a failed Outcome is told apart by this as well as by its
    // message.
    ModelPtr model;
    // Empty when nothing was thrown; otherwise it starts with "stdout: " or "stderr: ", so two
    // failures with the same text on different streams still compare as different.
    std::string failure;
    std::string printed;
};

// Standard output of the calling thread's code, into a string.
class CapturedStdout {
public:
    // The redirection is of descriptor 1, which the whole process shares: what worker threads
    // print during the capture lands in the file too, and two captures must not overlap on
    // different threads.
    CapturedStdout() : file_(std::tmpfile())
    {
        // Text already buffered has to leave before the descriptor changes, or it would turn up in
        // the capture.
        std::fflush(stdout);
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    // To be called once for each capture: it puts descriptor 1 back and closes both the saved copy
    // and the temporary file. There is no destructor to do this in its place.
    std::string finish()
    {
        // The last of the captured text may still be in the stdio buffer; flushing after the
        // descriptor is restored would send it to the real output.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        std::string text;
        // Descriptor 1 was a duplicate of this file's own, so the two share one offset, which the
        // writes left at the end.
        std::rewind(file_);
        // An int, so that a byte of 0xFF is not taken for EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(file_);
        return text;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

// Runs one load with its printing captured and turns a pek::Failure into text, so that a failed
// load can be compared like one that gave a model. In the parallel argument {1, 0} is the plain
// sequential read that the tests take as their reference.
Outcome load(const char* name, const pek::Opener& opener, uint64_t limit, pek::Parallel parallel)
{
    Outcome outcome;
    CapturedStdout out;
    try {
        outcome.model.reset(pek::loadOBJ(name, opener, limit, parallel));
    } catch (const pek::Failure& failure) {
        outcome.failure = (failure.onStdout ? "stdout: " : "stderr: ") + failure.message;
    }
    // Reached both after a model and after a caught failure, so standard output is restored either
    // way.
    outcome.printed = out.finish();
    return outcome;
}

// Returns an empty string when the outcomes agree, otherwise the first difference found: failures,
// then printed text, then models. Callers compare the result with "" so that a failing test shows
// the difference itself.
std::string differenceOf(const Outcome& a, const Outcome& b)
{
    if (a.failure != b.failure)
        return "failures \"" + a.failure + "\" and \"" + b.failure + "\"";
    if (a.printed != b.printed)
        return "printed \"" + a.printed + "\" and \"" + b.printed + "\"";
    // The negations compare only whether each pointer is null. Past this line both models exist or
    // neither does, so testing a.model alone is enough below.
    if (!a.model != !b.model)
        return "one model";
    return a.model ? modelDifference(a.model.get(), b.model.get()) : "";
}

// A model made of the statements that cuts can fall among: faces that go on across lines or
// are followed by a statement on their line, long comments and names, CRLF, groups, objects,
// smoothing groups, lines and points, vertex colours, libraries and materials, and now and then
// an error.
std::string randomModel(std::mt19937& rng, bool errors)
{
    // A number from 0 to n - 1. The remainder is taken on unsigned values, so it cannot be
    // negative, and n must not be 0.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // One model in eight starts with the UTF-8 byte order mark.
    std::string obj = pick(8) == 0 ? "\xEF\xBB\xBF" : "";
    // Not all of these name something: 12345678 is past any count that at most 79 statements
    // reach, x is no number, and a negative index refers back to what has been read so far, so it
    // depends on the statements before it.
    const char* refs[] = {"1", "-1", "2/1", "-2/-1", "3/2/1", "1//2", "-1//-1", "12345678", "+2", "x"};
    const char* ends[] = {"\n", "\r\n", "\n\n", " \n", "\t\n"};
    // one library, several, or one whose name has a blank
    const char* libraries[] = {"a.mtl", "b.mtl", "b.mtl a.mtl", "a b.mtl"};
    // From 20 to 79 statements.
    int statements = 20 + pick(60);
    for (int i = 0; i < statements; ++i) {
        // Numbers 0 to 13 are drawn and 13 goes to the default, so vertices come three times in
        // fourteen and faces of random corners twice.
        switch (pick(14)) {
        case 0:
        case 1:
        case 2:
            // With 42, 7 and 3 drawn this writes "v 42.7 -1.5 3e1", so plain fractions, a negative
            // number and an exponent all occur.
            obj += "v " + std::to_string(pick(100)) + "." + std::to_string(pick(1000)) + " -1.5 " +
                   std::to_string(pick(7)) + "e1";
            if (pick(6) == 0)  // a colour, or a weight
                obj += pick(2) ? " 0.25 1 0." + std::to_string(pick(1000)) : " 1";
            break;
        case 3: obj += "vt 0.5 0." + std::to_string(pick(99999999)); break;
        case 4: obj += "vn 0 0 1"; break;
        case 5:
        case 6: {
            obj += "f";
            // One to six corners: too few for a triangle, exactly a triangle, or a polygon to be
            // split.
            int n = 1 + pick(6);
            for (int k = 0; k < n; ++k)
                obj += std::string(pick(5) ? " " : "\n  ") + refs[pick(10)];
            if (pick(4) == 0)
                obj += " v 1 2 3";  // a statement after the face, on its line
            break;
        }
        // Up to 199 characters, so that with the smaller block sizes whole blocks lie inside one
        // comment, with no line end in them.
        case 7: obj += "# " + std::string(static_cast<size_t>(pick(200)), 'c'); break;
        case 8:
            // The name is empty when no "a" is drawn and the count is 0; otherwise it has up to 81
            // characters, enough to span several small blocks.
            obj += "g " + std::string(pick(3) ? "a" : "") + std::string(static_cast<size_t>(pick(3) * 40), 'g');
            break;
        // Red two times in three, green and none one in six each. No library of these tests
        // defines none, so it exercises a material that is not found.
        case 9: obj += std::string("usemtl ") + (pick(3) ? "red" : pick(2) ? "green" : "none"); break;
        case 10:
            obj += std::string("mtllib ") + libraries[pick(4)];
            if (errors && pick(20) == 0)
                obj += "\nmtllib missing.mtl";
            break;
        case 11:
            switch (pick(5)) {
            case 0: obj += "vp 0.5 0.5"; break;
            case 1: obj += "s " + std::to_string(pick(4)); break;
            // The line statement continues on the next line, as faces can, and the point statement
            // ends in a reference that is no number.
            case 2: obj += pick(2) ? "s off" : pick(2) ? "l 1 -1/1 2\n 3" : "p -1 2 x"; break;
            default: obj += "o object " + std::string(static_cast<size_t>(pick(3) * 40), 'o'); break;
            }
            if (errors && pick(15) == 0)
                obj += pick(2) ? "\nvpx 1 2" : "\nvw 1 2";
            break;
        case 12: obj += "   "; break;
        default: obj += "f 1/1/1 2/2/2 3/3/3"; break;
        }
        // Each ending contains a newline, so a statement never runs into the next one, and the
        // last one is ended too.
        obj += ends[pick(5)];
    }
    return obj;
}

}  // namespace

// For each of 150 random models the sequential outcome is the reference; one load that counts
// first and 48 loads in blocks (8 thread counts by 6 block sizes) must equal it in failure,
// printed text and model.
TEST(Blocks, EveryThreadCountAndBlockSizeReadsAlike)
{
    // A fixed seed, so that a failing file number can be reproduced by running the test again.
    std::mt19937 rng(1234);
    // Both libraries define green, with a colour only in b, so models that name both meet a
    // duplicate material.
    const std::string a = "newmtl red\nKd 1 0 0\nnewmtl green\n", b = "newmtl green\nKd 0 1 0\n";
    int failures = 0;
    for (int file = 0; file < 150; ++file) {
        // Files 0, 3, 6 and so on, 50 of the 150, may contain a missing library or an unknown
        // keyword.
        const bool errors = file % 3 == 0;
        const std::string obj = randomModel(rng, errors);
        MemoryOpener opener;
        opener.add("m.obj", obj);
        opener.add("a.mtl", a);
        opener.add("b.mtl", b);
        opener.add("a b.mtl", "newmtl blue\n");
        // now and then a limit that some counts pass, which blocks must report as the whole read does
        const uint64_t limit = file % 7 == 0 ? 5 + rng() % 20 : UINT32_MAX;
        Outcome sequential = load("m.obj", opener, limit, {1, 0});
        // Adds 1 for a failed load; the total is checked after the loop, so that the test cannot
        // pass on models that all read without error.
        failures += !sequential.failure.empty();
        ASSERT_EQ(differenceOf(sequential, load("m.obj", opener, limit, {1, 0, true})), "")
            << "file " << file << ", counted first:\n"
            << obj;
        for (unsigned threads = 1; threads <= 8; ++threads) {
            // From 1, where cuts fall inside every keyword and number, to 301, longer than the
            // longest comment line.
            for (uint64_t blockSize : {1, 2, 5, 13, 64, 301}) {
                Outcome blocks = load("m.obj", opener, limit, {threads, blockSize});
                std::string difference = differenceOf(sequential, blocks);
                ASSERT_EQ(difference, "")
                    << "file " << file << ", " << threads << " threads, blocks of " << blockSize << ":\n"
                    << obj;
            }
        }
    }
    EXPECT_GT(failures, 10);  // the errors were met, at cuts among other places
}

// Loads the same text once counting first and once storing while reading, and requires equal
// outcomes, including the message when a count passes the limit.
TEST(Blocks, StoringAsItReadsGivesWhatCountingFirstGives)
{
    // counts on either side of where the arrays that grow take more room, each at, past and
    // under the limit; faces whose materials a library named after them holds, in groups
    auto model = [](int n) {
        // Both materials are used before any mtllib line, since the libraries are named only at
        // the end, so their indices have to be settled after the faces have been read.
        std::string obj = "usemtl early\nusemtl late\n";
        for (int i = 1; i <= n; ++i) {
            // At i = 700 the text turns to group g1 and material late, at 1400 to g2 and none, at
            // 2100 to g0 and late, and at 2800 back to g1 and none, so one group is also taken up
            // again.
            if (i % 700 == 0)
                obj += "g g" + std::to_string(i % 3) + "\nusemtl " + (i % 1400 ? "late" : "none") + "\n";
            // Each round adds one vertex, texture coordinate, normal, triangle, line and point, so
            // all these counts equal n. The index -1 names the element just written.
            obj += "v " + std::to_string(i) + " 0 0\nvt 0.5 0\nvn 0 0 1\nf -1/-1/-1 -1/-1/-1 -1/-1/-1\nl 1 -1\np -1\n";
        }
        return obj + "mtllib early.mtl\nmtllib late.mtl\n";
    };
    for (int n : {1, 1023, 1024, 1025, 3000}) {
        const std::string obj = model(n);
        MemoryOpener opener;
        opener.add("m.obj", obj);
        opener.add("early.mtl", "newmtl early\n");
        opener.add("late.mtl", "newmtl late\nKd 1 0 0\n");
        // A limit equal to the count must still load, and one less must fail. For n = 1 the last
        // limit is 0, where the message is about groups instead of vertices.
        for (uint64_t limit : {uint64_t{UINT32_MAX}, uint64_t(n), uint64_t(n - 1)}) {
            SCOPED_TRACE(std::to_string(n) + " of each, limit " + std::to_string(limit));
            Outcome counted = load("m.obj", opener, limit, {1, 0, true});
            Outcome stored = load("m.obj", opener, limit, {1, 0});
            EXPECT_EQ(differenceOf(counted, stored), "");
            if (limit == 0) {
                EXPECT_EQ(stored.failure, "stderr: pekReadOBJ() failed: too many groups in \"m.obj\".");
            } else if (limit < uint64_t(n)) {
                EXPECT_EQ(stored.failure, "stderr: pekReadOBJ() failed: too many vertices in \"m.obj\" (more than " +
                                              std::to_string(limit) + ").");
            } else {
                ASSERT_TRUE(stored.model) << stored.failure;
                EXPECT_EQ(stored.model->numtriangles, GLuint(n));
                EXPECT_EQ(stored.model->numlines, GLuint(n));
                // The last triangle has the material set at the last multiple of 700. For n =
                // 3000, 3000 / 700 is 4, even, so it is none, index 0; for 1025 the quotient is 1,
                // so it is late, index 2. Below 700 the opening "usemtl late" still holds.
                EXPECT_EQ(stored.model->triangles[n - 1].material, n >= 700 && n / 700 % 2 == 0 ? 0u : 2u);
            }
        }
    }
}

// Random models with every newline turned into a carriage return are compared with their newline
// twins, then fixed texts pin down which bytes decide how a carriage return is read.
TEST(Blocks, LinesThatEndInACarriageReturnAloneReadAsNewlines)
{
    // as classic Mac OS wrote text: a model and its libraries, read as the same files with newlines
    auto crOnly = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    auto newlines = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', '\n');
        return text;
    };
    const std::string a = "newmtl red\nKd 1 0 0\nnewmtl green\n", b = "newmtl green\nKd 0 1 0\n";
    const std::string aCr = crOnly(a), bCr = crOnly(b);
    std::mt19937 rng(4321);
    for (int file = 0; file < 40; ++file) {
        // The newline text is made from the carriage return text, not from the random model: a
        // "\r\n" there becomes "\r\r" and then "\n\n", so both texts have the same number of line
        // ends and the same length.
        const std::string cr = crOnly(randomModel(rng, file % 4 == 0)), lf = newlines(cr);
        MemoryOpener withCr, withLf;
        withCr.add("m.obj", cr);
        withCr.add("a.mtl", aCr);
        withCr.add("b.mtl", bCr);
        withCr.add("a b.mtl", "newmtl blue\r");
        withLf.add("m.obj", lf);
        withLf.add("a.mtl", a);
        withLf.add("b.mtl", b);
        withLf.add("a b.mtl", "newmtl blue\n");
        Outcome expected = load("m.obj", withLf, UINT32_MAX, {1, 0});
        // A buffer of 1 ends after each byte, and 7 ends inside many statements.
        for (size_t stream : {0, 1, 7, 4096}) {
            withCr.streamBuffer(stream);
            for (pek::Parallel parallel :
                 {pek::Parallel{1, 0}, pek::Parallel{1, 0, true}, pek::Parallel{1, 5}, pek::Parallel{3, 64}}) {
                if (stream && parallel.blockSize)
                    continue;  // streams are read by one reader
                std::string difference = differenceOf(expected, load("m.obj", withCr, UINT32_MAX, parallel));
                ASSERT_EQ(difference, "") << "file " << file << ", stream buffer " << stream << ", " << parallel.threads
                                          << " threads, blocks of " << parallel.blockSize << ":\n"
                                          << lf;
            }
        }
    }

    // the file of the report, and what decides the reading: newlines anywhere in the first 64 KiB
    const std::string far(70000, ' ');
    // In the fourth case the newline makes the carriage returns white space, so the first two
    // vertex statements are one line and count as one vertex. In the last, the carriage returns
    // come too late to count as line ends, so the whole text is one comment. A face is counted
    // even when it names vertices the text lacks.
    const struct {
        const char* name;
        std::string obj;
        GLuint vertices, triangles;
    } cases[] = {
        {"carriage returns alone", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r", 3, 1},
        {"a comment first, no last line end", "# made on a Mac\rv 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3", 3, 1},
        {"blank lines between", "\r\rv 0 0 0\r\rv 1 0 0\rv 0 1 0\r\r\rf 1 2 3\r", 3, 1},
        {"a newline later keeps carriage returns white space", "v 0 0 0\rv 1 0 0\nf 1 2 3\n", 1, 1},
        {"a newline only past the first 64 KiB", "v 0 0 0\rv 1 0 0\r#" + far + "\nf 1 2 3\r", 2, 1},
        {"carriage returns only past the first 64 KiB", "#" + far + "\rv 0 0 0\rv 1 0 0\r", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOpener opener;
        opener.add("m.obj", c.obj);
        for (size_t stream : {0, 3}) {
            opener.streamBuffer(stream);
            Outcome o = load("m.obj", opener, UINT32_MAX, {1, 0});
            ASSERT_TRUE(o.model) << o.failure;
            EXPECT_EQ(o.model->numvertices, c.vertices);
            EXPECT_EQ(o.model->numtriangles, c.triangles);
        }
    }
    // The same reading through the public pekLoadOBJ and files on disk, model and library both; a
    // null error buffer of size 0 is passed.
    TempDir dir;
    std::string path = dir.write("mac.obj", "g apple\rmtllib mac.mtl\rusemtl red\r" + cases[0].obj);
    dir.write("mac.mtl", "newmtl red\rKd 1 0 0\r");
    ModelPtr m(pekLoadOBJ(path.c_str(), nullptr, 0));
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->groups->name, " apple");  // the rest of the line, its blank too
    // Red and the material at index 0, which stands for faces whose material is not found.
    EXPECT_EQ(m->nummaterials, 2u);
    EXPECT_EQ(m->groups->material, 1u);
    EXPECT_EQ(m->materials[1].diffuse[0], 1.0f);
}

TEST(Blocks, FilesOnDiskAndFromPipesReadAlike)
{
    // through pread on a file, and on the temporary copy of a pipe, rather than from memory
    std::mt19937 rng(99);
    TempDir dir;
    dir.write("a.mtl", "newmtl red\n");
    dir.write("b.mtl", "newmtl green\n");
    dir.write("a b.mtl", "newmtl blue\n");
    std::string obj;
    // 3 << 20 is 3 145 728 bytes; whole models are appended until the text reaches it.
    while (obj.size() < (3 << 20))  // past the size where a load starts workers by itself
        obj += randomModel(rng, false);
    std::string path = dir.write("m.obj", obj);
    Outcome sequential = load(path.c_str(), pek::fileOpener(), UINT32_MAX, {1, 0});
    // Without this a load that failed alike each time would compare as equal and the test would
    // prove nothing.
    ASSERT_EQ(sequential.failure, "");
    // The last entry, {0, 0}, leaves both the thread count and the block size to the library.
    for (pek::Parallel parallel : {pek::Parallel{4, 4096}, pek::Parallel{8, 100000}, pek::Parallel{0, 0}}) {
        SCOPED_TRACE(parallel.threads);
        EXPECT_EQ(differenceOf(sequential, load(path.c_str(), pek::fileOpener(), UINT32_MAX, parallel)), "");
    }
    std::string fifo = dir.path("fifo.obj");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, and a pipe holds far less than this text, so
    // the writing has to go on in its own thread while the load reads.
    std::thread writer([&] {
        std::FILE* f = std::fopen(fifo.c_str(), "w");
        std::fwrite(obj.data(), 1, obj.size(), f);
        std::fclose(f);
    });
    Outcome piped = load(fifo.c_str(), pek::fileOpener(), UINT32_MAX, {6, 65536});
    writer.join();
    ASSERT_TRUE(piped.model) << piped.failure;
    EXPECT_EQ(modelDifference(sequential.model.get(), piped.model.get()), "");
}

// Several threads load the same text at once, with loads that fail mixed in, and each result must
// equal what a single sequential load gave.
TEST(Blocks, LoadsFromSeveralThreadsAtOnceReadAsOneLoadAlone)
{
    std::mt19937 rng(7);
    std::string obj;
    while (obj.size() < 300000)  // past the size where a load of the default threads cuts the file
        obj += randomModel(rng, false);
    MemoryOpener opener;
    opener.add("m.obj", obj);
    opener.add("a.mtl", "newmtl red\n");
    opener.add("b.mtl", "newmtl green\n");
    opener.add("a b.mtl", "newmtl blue\n");
    // One capture around all the loads, made before any loader starts: the loaders call
    // pek::loadOBJ directly, because a capture in each thread would swap the shared descriptor
    // under the others.
    CapturedStdout quiet;  // the missing materials, many times over
    ModelPtr reference(pek::loadOBJ("m.obj", opener, UINT32_MAX, {1, 0}));
    // a limit the counts pass: a load that fails, between loads that do not, on the same workers
    std::string refused;
    // The sequential load gives the message that each failing load below must repeat exactly.
    try {
        pek::loadOBJ("m.obj", opener, 50, {1, 0});
    } catch (const pek::Failure& failure) {
        refused = failure.message;
    }
    ASSERT_NE(refused, "");
    const struct {
        const char* name;
        unsigned loaders;
        pek::Parallel parallel;
    } cases[] = {
        {"4 loads of 3 threads", 4, {3, 4096}},
        {"16 loads of 2 threads", 16, {2, 16384}},
        {"8 loads of the default threads", 8, {0, 0}},
        {"3 loads of twice the CPUs", 3, {2 * pek::usableCpus(), 8192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One string for each loader, and a thread writes only to its own, so no lock is needed.
        // They are read only after the joins.
        std::vector<std::string> differences(c.loaders);
        std::vector<std::thread> loaders;
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        for (size_t i = 0; i < c.loaders; ++i)
            loaders.emplace_back([&, i] {
                // Each round has a load that succeeds and then one that fails, so the shared
                // workers take up new work after a failure three times over.
                for (int round = 0; round < 3; ++round) {
                    ModelPtr m(pek::loadOBJ("m.obj", opener, UINT32_MAX, c.parallel));
                    differences[i] += modelDifference(m.get(), reference.get());
                    try {
                        pek::loadOBJ("m.obj", opener, 50, c.parallel);
                        differences[i] += "a load past the limit read";
                    } catch (const pek::Failure& failure) {
                        if (failure.message != refused)
                            differences[i] += failure.message;
                    }
                }
            });
        for (std::thread& t : loaders)
            t.join();
        for (const std::string& d : differences)
            EXPECT_EQ(d, "");
    }
    quiet.finish();
}

// The child's output lists the difference or failure message of each load under the cap; empty
// text after each colon means that all of them gave the reference model.
TEST(Blocks, UnderAnAddressSpaceCapManyThreadsLoadWhatOneThreadLoads)
{
#ifdef PEK_TEST_UNDER_SANITIZER
    GTEST_SKIP() << sanitizerSkip;
#else
    // 600 000 triangles in 600 groups, whose arrays take 26 MB: a cap 32 MiB above what the
    // process holds fits one thread's load, but not 8 MiB stacks for 14 workers beside the arrays,
    // nor 64 MiB malloc arenas for them
    TempDir dir;
    dir.write("m.mtl", "newmtl red\nnewmtl green_with_a_name_too_long_for_a_short_string\n");
    std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Names repeat after 100 groups. As 100 is even, a name comes back with the same material each
    // time.
    for (int g = 0; g < 600; ++g) {
        obj += "g group_with_a_name_too_long_for_a_short_string_" + std::to_string(g % 100) + "\n";
        obj += g % 2 ? "usemtl red\n" : "usemtl green_with_a_name_too_long_for_a_short_string\n";
        for (int f = 0; f < 1000; ++f)
            obj += "f 1 2 3\n";
    }
    const std::string path = dir.write("m.obj", obj);
    ModelPtr reference(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {1, 0}));
    ASSERT_EQ(reference->numtriangles, 600000u);
    ChildResult r = runChild([&] {
        // the workers of an earlier load, kept, then loads that may run out with them, and after
        ModelPtr(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {15, 64 << 10}));
        // Taken before the cap, so that the last line printed shows whether the capped loads added
        // workers to the pool.
        const unsigned kept = pek::Pool::process().workers();
        capMemory(32 << 20);
        // Fifteen threads are the calling thread and 14 workers. That load comes twice, then one
        // with fewer threads, so later loads show whether an earlier one left the pool usable.
        for (pek::Parallel parallel :
             {pek::Parallel{1, 0}, pek::Parallel{15, 64 << 10}, pek::Parallel{15, 64 << 10}, pek::Parallel{4, 4096}}) {
            std::printf("%u threads: ", parallel.threads);
            try {
                ModelPtr m(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, parallel));
                std::printf("%s\n", modelDifference(m.get(), reference.get()).c_str());
            } catch (const pek::Failure& failure) {
                std::printf("%s\n", failure.message.c_str());
            }
        }
        std::printf("workers: %s", pek::Pool::process().workers() == kept ? "kept" : "more");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 threads: \n15 threads: \n15 threads: \n4 threads: \nworkers: kept");
#endif
}

TEST(Blocks, ThreadsComeFromTheSettingThenTheEnvironmentThenTheCpus)
{
    // The environment and the thread setting belong to the process, so they are changed in a child
    // and the other tests keep theirs.
    ChildResult r = runChild([] {
        unsetenv("PEK_THREADS");
        unsigned cpus = pek::defaultThreads();
        setenv("PEK_THREADS", "3", 1);
        unsigned fromEnvironment = pek::defaultThreads();
        // The setting wins while PEK_THREADS still says 3, hence the 5 expected.
        pekSetThreads(5);
        unsigned chosen = pek::defaultThreads();
        // Setting 0 withdraws the choice, so the environment is looked at again; "many" is no
        // number, and the result must be the count first taken from the CPUs.
        pekSetThreads(0);
        setenv("PEK_THREADS", "many", 1);
        unsigned ignored = pek::defaultThreads();
        std::printf("%d %u %u %d", cpus >= 1, fromEnvironment, chosen, ignored == cpus);
    });
    EXPECT_EQ(r.out, "1 3 5 1");
}

TEST(Blocks, OneThreadStartsNoWorker)
{
    TempDir dir;
    std::string obj;
    // About 650 000 bytes in all.
    for (int i = 0; i < 30000; ++i)  // past the size where a load of several threads cuts the file
        obj += "v " + std::to_string(i) + " 0.5 1\nf 1 2 3\n";
    const std::string path = dir.write("m.obj", obj);
    ChildResult r = runChild([&] {
        // Each row has a higher number that must lose: the setting 1 beats the environment's 8,
        // the environment's 1 applies when the setting is 0, and the load's own thread count beats
        // both.
        const struct {
            const char* name;
            unsigned setting;
            const char* environment;
            pek::Parallel parallel;
        } cases[] = {
            {"pekSetThreads(1)", 1, "8", {0, 0}},
            {"PEK_THREADS=1", 0, "1", {0, 0}},
            {"one thread, the file cut in blocks", 8, "8", {1, 4096}},
        };
        for (const auto& c : cases) {
            pekSetThreads(c.setting);
            setenv("PEK_THREADS", c.environment, 1);
            ModelPtr m(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, c.parallel));
            std::printf("%s: %u %zu %u\n", c.name, m->numtriangles, workerThreads(), pek::Pool::process().workers());
        }
        // The calling thread does a share of the work, so 4 threads mean 3 workers, or one less
        // than the usable CPUs where that is smaller; on one CPU none is expected. The environment
        // still says 8 here.
        pekSetThreads(4);
        ModelPtr m(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {}));
        std::printf("4 threads: %d", workerThreads() == std::min(3u, pek::usableCpus() - 1));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pekSetThreads(1): 30000 0 0\nPEK_THREADS=1: 30000 0 0\n"
                     "one thread, the file cut in blocks: 30000 0 0\n4 threads: 1");
}

// A forked child starts with only the thread that called fork, so the pool it inherits must count
// no workers and must start new ones at its first load.
TEST(Blocks, AForkedChildReadsWithWorkersOfItsOwn)
{
    TempDir dir;
    std::string obj;
    for (int i = 0; i < 30000; ++i)
        obj += "v " + std::to_string(i) + " 0.5 1\nf 1 2 3\n";
    const std::string path = dir.write("m.obj", obj);
    ModelPtr reference(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {1, 0}));
    ChildResult r = runChild([&] {
        const unsigned workers = std::min(3u, pek::usableCpus() - 1);
        // Hides the file's own load: this one captures no output and returns only the difference
        // from the reference, empty when they are equal.
        auto load = [&] {
            ModelPtr m(pek::loadOBJ(path.c_str(), pek::fileOpener(), UINT32_MAX, {4, 16384}));
            return modelDifference(m.get(), reference.get());
        };
        const std::string first = load();
        std::printf("parent: %s%d, ", first.c_str(), pek::Pool::process().workers() == workers);
        // another thread loads all the while, so that some forks come in the middle of its loads
        std::atomic<bool> done{false};
        std::string loaderDifferences;
        std::thread loader([&] {
            while (!done)
                loaderDifferences += load();
        });
        for (int child = 0; child < 4; ++child) {
            // Otherwise text still in the buffer would be copied into the child, which could print
            // it a second time.
            std::fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                // this thread alone, and none of the parent's workers; its own once it loads
                const size_t before = workerThreads();
                const unsigned inherited = pek::Pool::process().workers();
                std::string difference = load();
                bool own = pek::Pool::process().workers() == workers && workerThreads() == workers;
                // Leaves without flushing buffers or running exit handlers copied from the parent.
                // Status 0 needs all of it: no thread or pool worker before the load, an equal
                // model, and the expected number of workers after it; any miss gives 3.
                _exit(before == 0 && inherited == 0 && difference.empty() && own ? 0 : 3);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            std::printf("child %d, ", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        // The loader runs until it sees this, so it must be set before the join; only after the
        // join may its string be read here.
        done = true;
        loader.join();
        std::printf("loader: %s, parent: %s", loaderDifferences.c_str(), load().c_str());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "parent: 1, child 0, child 0, child 0, child 0, loader: , parent: ");
}
