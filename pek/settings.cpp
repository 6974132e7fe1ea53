// SPDX-License-Identifier: MIT
// The decisions a load's options make for every reading: unknown statements, warnings, progress.
#include "settings.h"

#include <algorithm>

namespace pek {

void unknownStatement(const LoadSettings& settings, std::string_view word, Lexer& lexer, SkippedStatements& skipped)
{
    if (!settings.has(PEK_LOAD_UNKNOWN_STATEMENT_WARNS))
        throw Failure{"pekFirstPass(): Unknown token \"" + std::string(cName(word)) + "\".", true};
    // The count's old value tells the first skip from later ones, so first keeps the earliest word
    // and the rest are only counted.
    if (skipped.count++ == 0)
        skipped.first.assign(cName(word));
    lexer.skipLine();
}

std::string skippedWarning(const SkippedStatements& skipped, const char* pathname)
{
    return "pekReadOBJ() warning: skipped " + std::to_string(skipped.count) + " unknown statement" +
           (skipped.count == 1 ? "" : "s") + " in \"" + pathname + "\", the first \"" + std::string(skipped.first) +
           "\".";
}

std::string asWarning(std::string_view failure)
{
    constexpr std::string_view failed = "() failed: ";
    // Only the first match is replaced; a line without one comes back unchanged.
    size_t at = failure.find(failed);
    if (at == std::string_view::npos)
        return std::string(failure);
    return std::string(failure.substr(0, at)) + "() warning: " + std::string(failure.substr(at + failed.size()));
}

void printWarnings(const Warnings& warnings)
{
    for (const std::string& line : warnings)
        message(PEK_MESSAGE_WARNING, stderr, {line});
}

// A total of zero still counts the bytes but reports nothing, so the division below has no zero
// divisor.
void Progress::advance(uint64_t bytes, bool callingThread)
{
    uint64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    // 1 is the end's own share: a share from the blocks stays below it
    if (callingThread && func_ && total_)
        report(std::min(static_cast<float>(static_cast<double>(done) / static_cast<double>(total_)), 0.999f));
}

void Progress::report(float share)
{
    // An equal share is dropped too, so the caller sees strictly rising values, and none after it
    // cancels or finish() has run.
    if (!func_ || finished_ || share <= reported_ || cancelled())
        return;
    reported_ = share;
    if (func_(context_, share) != 0)
        cancelled_.store(true, std::memory_order_relaxed);
}

void Progress::check() const
{
    if (cancelled())
        throw Failure{std::string("pekReadOBJ() failed: reading \"") + pathname_ + "\" was cancelled."};
}

void Progress::finish()
{
    // The last report must come before finished_ is set, which would silence it, and the check
    // after both, so that a cancel given at share 1 still throws.
    report(1.0f);
    finished_ = true;
    check();
}

}  // namespace pek
