// SPDX-License-Identifier: MIT
// Fuzz target: one input is an OBJ model and, after the first NUL byte, the library it names.
// The model is read from memory on one thread as it is stored, again counted first and then
// filled, again in tiny blocks on several threads, and again through FILE streams with a small
// buffer: every read must give the same model or message. Its lines ended by carriage returns
// alone must read as the same lines ended by newlines. One input in four is read leniently and
// confined (the load options), every way alike too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pek/internal.h"
#include "pek/objreader.h"
#include "tests/invariants.h"
#include "tests/sources.h"

namespace {

struct Outcome {
    PEKmodel* model = nullptr;
    std::string message;
};

Outcome load(const pektest::MemoryOpener& opener, pek::Parallel parallel, unsigned flags)
{
    Outcome outcome;
    pek::LoadSettings settings;
    settings.flags = flags;
    settings.parallel = parallel;
    try {
        outcome.model = pek::loadOBJ("fuzz.obj", opener, settings);
    } catch (const pek::Failure& failure) {
        outcome.message = (failure.onStdout ? "stdout: " : "stderr: ") + failure.message;
    }
    return outcome;
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = size ? std::memchr(text, 0, size) : nullptr;
    size_t modelSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    pektest::MemoryOpener opener;
    opener.add("fuzz.obj", {text, modelSize});
    if (nul)  // any library the model names; without a library part it is missing
        opener.fallback({text + modelSize + 1, size - modelSize - 1});

    // cuts, refills and compactions at every kind of position: the sizes follow the input
    static constexpr size_t sizes[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144};
    size_t choice = size + (size ? data[size / 2] : 0);
    const unsigned flags =
        choice % 4 == 1 ? PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS | PEK_LOAD_CONFINE : 0;
    Outcome inPlace = load(opener, {1, 0}, flags);
    Outcome counted = load(opener, {1, 0, true}, flags);
    // blocks of a few bytes to a few hundred: every position is a cut for some input, and a
    // block per byte of a long input would spend the run starting readers
    static constexpr size_t blockSizes[] = {3, 7, 16, 33, 64, 150, 400};
    // mostly read in turn on this thread, which is quick; threads themselves are the tests' part
    unsigned threads = choice % 8 == 0 ? 3 : 1;
    Outcome blocks = load(opener, {threads, blockSizes[choice / 3 % 7]}, flags);
    opener.streamBuffer(sizes[choice % 11]);
    Outcome streamed = load(opener, {1, 0}, flags);

    for (const Outcome* other : {&counted, &blocks, &streamed}) {
        if (inPlace.message != other->message)
            fail("messages differ", "\"" + inPlace.message + "\" and \"" + other->message + "\"");
        if (inPlace.model) {
            std::string difference = pektest::modelDifference(inPlace.model, other->model);
            if (!difference.empty())
                fail(other == &counted  ? "models stored as read and counted first differ"
                     : other == &blocks ? "models read whole and in blocks differ"
                                        : "models read in place and through a stream differ",
                     difference);
        }
    }
    // memory cannot change while it is read: the check of the passes against each other must hold
    for (const Outcome* o : {&inPlace, &counted, &blocks, &streamed})
        if (o->message.find("changed while it was read") != std::string::npos)
            fail("a source in memory read as changed", o->message);
    if (inPlace.model) {
        std::string violation = pektest::invariantViolation(inPlace.model, flags & PEK_LOAD_CONFINE);
        if (!violation.empty())
            fail("invariant violated", violation);
    }
    for (Outcome* o : {&inPlace, &counted, &blocks, &streamed})
        if (o->model)
            pekDelete(o->model);

    // the same input with its lines ended by carriage returns alone, as classic Mac OS wrote them,
    // reads as the input with newlines in their place, in place and in blocks
    std::string cr(text, size), lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    lf = cr;
    std::replace(lf.begin(), lf.end(), '\r', '\n');
    pektest::MemoryOpener crOpener, lfOpener;
    crOpener.add("fuzz.obj", std::string_view(cr).substr(0, modelSize));
    lfOpener.add("fuzz.obj", std::string_view(lf).substr(0, modelSize));
    if (nul) {
        crOpener.fallback(std::string_view(cr).substr(modelSize + 1));
        lfOpener.fallback(std::string_view(lf).substr(modelSize + 1));
    }
    Outcome expected = load(lfOpener, {1, 0}, flags);
    Outcome crWhole = load(crOpener, {1, 0}, flags);
    Outcome crBlocks = load(crOpener, {threads, blockSizes[choice / 5 % 7]}, flags);
    for (const Outcome* other : {&crWhole, &crBlocks}) {
        if (expected.message != other->message)
            fail("carriage-return lines and newlines give other messages",
                 "\"" + expected.message + "\" and \"" + other->message + "\"");
        if (expected.model) {
            std::string difference = pektest::modelDifference(expected.model, other->model);
            if (!difference.empty())
                fail("carriage-return lines and newlines give other models", difference);
        }
    }
    for (Outcome* o : {&expected, &crWhole, &crBlocks})
        if (o->model)
            pekDelete(o->model);
    return 0;
}
