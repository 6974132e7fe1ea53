// SPDX-License-Identifier: MIT
// The C entry points that read a model, and the loader core under them: the failures' messages.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "objreader.h"

#include "blocks.h"
#include "failure.h"
#include "input.h"
#include "internal.h"
#include "lexer.h"

namespace pek {

// Turns a model's name and an opener into a loaded model, for entry points that either report a
// failure to the caller or end the process. The C functions choose an opener, for files or for the
// caller's memory, and all end in this loader core, which opens the model, fills it through
// readModel and signals failure by throwing. Exceptions stop at the C boundary: loadOrReport turns
// them into null and a copied message, while pekReadOBJ prints the message and exits. Options are
// checked and turned into settings before anything is opened.
PEKmodel* loadOBJ(const char* filename, const Opener& opener, const LoadSettings& settings, uint64_t limit)
{
    // The deleter runs only on a held pointer, so a throw before the model is allocated never
    // hands null to pekDelete.
    std::unique_ptr<PEKmodel, void (*)(PEKmodel*)> model(nullptr, pekDelete);
    try {
        std::unique_ptr<Lexer> lexer = opener.open(filename, Source::Model, Lexer::defaultBufferSize);
        if (!lexer)
            throw Failure{std::string("pekReadOBJ() failed: can't open data file \"") + filename + "\"."};
        // The model has its owner before its contents are built, so a throw from copyString or
        // readModel frees it through pekDelete.
        model.reset(zalloc<PEKmodel>(1));
        model->pathname = copyString(filename, std::strlen(filename));
        readModel(model.get(), *lexer, opener, limit, settings);
    } catch (...) {
        throw caughtFailure(filename).failure;
    }
    return model.release();
}

PEKmodel* loadOBJ(const char* filename, const Opener& opener, uint64_t limit, Parallel parallel)
{
    LoadSettings settings;
    settings.parallel = parallel;
    return loadOBJ(filename, opener, settings, limit);
}

LoadSettings loadSettings(const PEKloadoptions* options, const char* function)
{
    LoadSettings settings;
    if (!options)
        return settings;
    // the first version ends with its last field; a caller that never set the size has 0
    constexpr size_t first = offsetof(PEKloadoptions, progresscontext) + sizeof(void*);
    // On a typical 64-bit platform first is 32, so a size of 0 or 24 is refused before any other
    // field is read.
    if (options->size < first)
        throw Failure{std::string(function) + "() failed: PEKloadoptions size " + std::to_string(options->size) +
                      " is too small."};
    // the fields past the caller's size are a later version's, which keep their defaults
    PEKloadoptions known{};
    // The smaller of the two sizes bounds the copy: a caller's 40-byte struct gives only the 32
    // bytes known here, and a shorter one is never read past its end.
    std::memcpy(&known, options, std::min(options->size, sizeof known));
    settings.flags = known.flags;
    settings.parallel.threads = known.threads;
    settings.progress = known.progress;
    settings.progressContext = known.progresscontext;
    return settings;
}

namespace {

// Serves the model from the caller's block and each library through the caller's function.
class CallerOpener final : public Opener {
public:
    CallerOpener(const char* name, const void* data, size_t size, PEKlibraryfunc libraries, void* context)
        : name_(name), data_(static_cast<const char*>(data)), size_(size), libraries_(libraries), context_(context)
    {
    }
    std::unique_ptr<Lexer> open(const char* path, Source source, size_t) const override
    {
        if (source == Source::Model)
            return std::strcmp(path, name_) == 0 ? std::make_unique<Lexer>(data_, size_) : nullptr;
        const std::optional<std::string_view>& library = answer(path);
        return library ? std::make_unique<Lexer>(library->data(), library->size()) : nullptr;
    }
    bool hasLibrary(const std::string& path) const override { return answer(path).has_value(); }

private:
    // The function's answer for path, asked once a load: a library that is there is then read
    // without asking again. Libraries are read on the thread that called the load alone.
    const std::optional<std::string_view>& answer(const std::string& path) const
    {
        auto [it, fresh] = answers_.try_emplace(path);
        const char* data = nullptr;
        size_t size = 0;
        if (fresh && libraries_ && libraries_(context_, path.c_str(), &data, &size) && (data || !size))
            it->second = std::string_view(data ? data : "", size);
        return it->second;
    }

    const char* name_;
    const char* data_;
    size_t size_;
    PEKlibraryfunc libraries_;
    void* context_;
    mutable std::map<std::string, std::optional<std::string_view>, std::less<>> answers_;
};

// The model, or null with the failure's line in error; no exception gets out, since a failure to
// build a message is out of memory too.
PEKmodel* loadOrReport(const char* filename, const Opener& opener, const PEKloadoptions* options, const char* function,
                       char* error, size_t errorsize) noexcept
{
    // Declared outside the handler because message may view its characters, which are still needed
    // for the copy below.
    std::string held;
    std::string_view message;
    try {
        // loadSettings runs inside the try, so a bad options size reaches the caller as a message
        // like any other failure.
        return loadOBJ(filename, opener, loadSettings(options, function));
    } catch (...) {
        bool onStdout;
        message = failureLine(filename, held, onStdout);
    }
    if (error && errorsize > 0) {
        // Leaves room for the terminator: with errorsize 8, a 20-character message gives its first
        // 7 characters and the null goes in error[7].
        size_t n = message.size() < errorsize - 1 ? message.size() : errorsize - 1;
        std::memcpy(error, message.data(), n);
        error[n] = '\0';
    }
    return nullptr;
}

}  // namespace

}  // namespace pek

extern "C" {

PEKmodel* pekLoadOBJ(const char* filename, char* error, size_t errorsize)
{
    return pek::loadOrReport(filename, pek::fileOpener(), nullptr, "pekLoadOBJ", error, errorsize);
}

PEKmodel* pekLoadOBJWith(const char* filename, const PEKloadoptions* options, char* error, size_t errorsize)
{
    return pek::loadOrReport(filename, pek::fileOpener(), options, "pekLoadOBJWith", error, errorsize);
}

PEKmodel* pekLoadOBJFromMemory(const char* name, const void* data, size_t size, PEKlibraryfunc libraries, void* context,
                               char* error, size_t errorsize)
{
    return pekLoadOBJFromMemoryWith(name, data, size, libraries, context, nullptr, error, errorsize);
}

PEKmodel* pekLoadOBJFromMemoryWith(const char* name, const void* data, size_t size, PEKlibraryfunc libraries,
                                   void* context, const PEKloadoptions* options, char* error, size_t errorsize)
{
    PEK_ASSERT(name);
    PEK_ASSERT(data || size == 0);
    // The temporary opener lives until the full expression ends, which covers the whole load.
    return pek::loadOrReport(name, pek::CallerOpener(name, data ? data : "", size, libraries, context), options,
                             "pekLoadOBJFromMemoryWith", error, errorsize);
}

PEKmodel* pekReadOBJ(const char* filename)
{
    try {
        return pek::loadOBJ(filename, pek::fileOpener());
    } catch (...) {
        std::string held;
        bool onStdout;
        std::string_view line = pek::failureLine(filename, held, onStdout);
        pek::message(PEK_MESSAGE_FAILURE, onStdout ? stdout : stderr, {line});
    }
    // Reached only from the handler, since a successful load has already returned.
    std::exit(1);
}

}  // extern "C"
