// Fuzz target: one input is an OBJ model and, after the first NUL byte, the library it names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pek/internal.h"
#include "pek/text.h"
#include "tests/invariants.h"

namespace {

class MemoryOpener final : public pek::Opener {
public:
    MemoryOpener(std::string_view model, const char* library, size_t librarySize)
        : model_(model), library_(library), librarySize_(librarySize)
    {
    }
    std::unique_ptr<pek::Lexer> open(const char* path, size_t) const override
    {
        if (std::strcmp(path, "fuzz.obj") == 0)
            return std::make_unique<pek::Lexer>(model_.data(), model_.size());
        if (!library_)
            return nullptr;  // no library part: the named library is missing
        return std::make_unique<pek::Lexer>(library_, librarySize_);
    }

private:
    std::string_view model_;
    const char* library_;
    size_t librarySize_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = size ? std::memchr(text, 0, size) : nullptr;
    size_t modelSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    MemoryOpener opener({text, modelSize}, nul ? text + modelSize + 1 : nullptr, nul ? size - modelSize - 1 : 0);
    PEKmodel* model = nullptr;
    try {
        model = pek::loadOBJ("fuzz.obj", opener);
    } catch (const pek::Failure&) {
        return 0;
    }
    std::string violation = pektest::invariantViolation(model);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant violated: %s\n", violation.c_str());
        std::abort();
    }
    pekDelete(model);
    return 0;
}
