// SPDX-License-Identifier: MIT
// Reading a model in blocks: the cuts, the workers, the check of each block's start, the prefix
// sums, and the stitching in file order that makes every thread count read alike.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "blocks.h"

#include "counting.h"
#include "cpus.h"
#include "crew.h"
#include "filling.h"
#include "scratch.h"
#include "settle.h"

namespace pek {

namespace {

std::atomic<unsigned> threadSetting{0};

// Below this a file is read on the calling thread: starting workers would cost more than they save.
constexpr uint64_t parallelFrom = 256 << 10;
// Blocks no smaller than this, and about eight of them a thread, so that uneven blocks even out.
constexpr uint64_t smallestBlock = 64 << 10;
constexpr uint64_t blocksPerThread = 8;

// A block's reader needs a buffer for statements that reach past the block, not the whole block.
size_t bufferFor(uint64_t blockSize)
{
    return static_cast<size_t>(std::clamp<uint64_t>(blockSize, 4096, Lexer::defaultBufferSize));
}

// What a seat of the crew reads its blocks with: the buffer of a block's lexer, made by the
// calling thread, and the scratch for what the reading keeps, so that a worker allocates nothing
// with malloc (see Scratch).
struct Desk {
    std::unique_ptr<char[]> buffer;
    Scratch scratch;
};

// Desks for up to seats seats with buffers of size bytes; as many as memory allows, none at worst.
std::vector<Desk> makeDesks(size_t seats, size_t size) noexcept
{
    std::vector<Desk> desks;
    try {
        desks.reserve(seats);
        while (desks.size() < seats)
            desks.push_back(Desk{std::unique_ptr<char[]>(new char[size]), Scratch()});
    } catch (...) {
        // those made serve: fewer threads read the blocks
    }
    return desks;
}

// Counts the blocks in parallel. A block other than the first starts with a guess, the first
// line after its cut; the guess holds when the block before really ended at the guessed
// statement, and a block whose guess did not hold is counted again from where the block before
// ended. Returns no blocks when they cannot stand for the sequential count: a read that failed,
// or counts past the limit, which the sequential count reports where it meets them, or a
// cancelled load.
std::vector<BlockCount> countInBlocks(const Lexer& source, uint64_t size, uint64_t blockSize, std::vector<Desk>& desks,
                                      size_t buffer, Crew& crew, uint64_t limit, const char* pathname,
                                      const LoadSettings& settings, Progress& progress)
{
    const size_t n = static_cast<size_t>((size + blockSize - 1) / blockSize);
    // the last block stops at the source's end, so that it too records where it starts
    auto cut = [&](size_t k) { return k < n ? k * blockSize : size; };
    std::vector<BlockCount> counts;
    try {
        counts.resize(n);
        crew.run(n, [&](size_t k, unsigned seat) {
            if (progress.cancelled())
                return;
            Desk& desk = desks[seat];
            counts[k] = BlockCount(&desk.scratch);
            Lexer lexer(source, k == 0 ? 0 : cut(k) - 1, desk.buffer.get(), buffer, &desk.scratch);
            if (k == 0)
                lexer.start();
            else
                lexer.skipLine();  // to the first line that starts at or after the cut
            countBlock(lexer, cut(k + 1), UINT64_MAX, pathname, settings, counts[k]);
            progress.advance(cut(k + 1) - cut(k), seat == 0);
        });
        if (progress.cancelled())
            return {};
        for (size_t k = 1; k < n; ++k) {
            if (counts[k - 1].failed()) {  // the read ends there; what follows is never read
                counts.resize(k);
                break;
            }
            if (counts[k].first != counts[k - 1].end) {
                counts[k] = BlockCount(&desks[0].scratch);
                Lexer lexer(source, counts[k - 1].end, desks[0].buffer.get(), buffer, &desks[0].scratch);
                countBlock(lexer, cut(k + 1), UINT64_MAX, pathname, settings, counts[k]);
            }
        }
    } catch (...) {
        return {};
    }
    // a read error or out of memory in a block may be the blocks' own: the whole read decides
    if (counts.back().failedReading())
        return {};
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0, lines = 0, points = 0;
    for (const BlockCount& count : counts) {
        vertices += count.vertices;
        normals += count.normals;
        texcoords += count.texcoords;
        triangles += count.triangles;
        lines += count.lines;
        points += count.points;
    }
    if (std::max({vertices, normals, texcoords, triangles, lines, points}) > limit)
        return {};
    return counts;
}

// The prefix sums: where each block's elements go, and the groups in file order; then the
// model's arrays.
std::vector<BlockFill> settle(Settler& settler, const std::vector<BlockCount>& counts)
{
    std::vector<BlockFill> fills(counts.size());
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0, lines = 0, points = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        BlockFill& fill = fills[k];
        fill.line = static_cast<GLuint>(lines);
        fill.point = static_cast<GLuint>(points);
        fill.vertex = static_cast<GLuint>(1 + vertices);
        fill.normal = static_cast<GLuint>(1 + normals);
        fill.texcoord = static_cast<GLuint>(1 + texcoords);
        fill.triangle = static_cast<GLuint>(triangles);
        settler.block(counts[k], fill);
        vertices += counts[k].vertices;
        normals += counts[k].normals;
        texcoords += counts[k].texcoords;
        triangles += counts[k].triangles;
        lines += counts[k].lines;
        points += counts[k].points;
        fill.lineEnd = static_cast<GLuint>(lines);
        fill.pointEnd = static_cast<GLuint>(points);
        fill.vertexEnd = static_cast<GLuint>(1 + vertices);
        fill.normalEnd = static_cast<GLuint>(1 + normals);
        fill.texcoordEnd = static_cast<GLuint>(1 + texcoords);
        fill.triangleEnd = static_cast<GLuint>(triangles);
    }
    settler.allocate(vertices, normals, texcoords, triangles, lines, points);
    settler.startStates(counts, fills);
    return fills;
}

// The filling filled what the counting counted, from a file that did not change meanwhile: else
// the model would hold what neither pass read.
void checkUnchanged(const PEKmodel* model, const std::vector<BlockFill>& fills, const Lexer& lexer,
                    const std::optional<Lexer::Stamp>& before)
{
    bool changed = std::any_of(fills.begin(), fills.end(), [](const BlockFill& fill) { return fill.changed; });
    if (changed || lexer.stamp() != before)
        throw Failure{std::string("pekReadOBJ() failed: data file \"") + model->pathname +
                      "\" changed while it was read."};
}

// Reads the model in blocks of blockSize on up to threads threads; false, leaving the model as it
// was, when the blocks cannot stand for the sequential read (see countInBlocks). Throws
// OutOfMemory or std::bad_alloc when memory runs out, the model then holding part of what it read.
bool readInBlocks(PEKmodel* model, const Lexer& lexer, const Opener& opener, uint64_t limit, unsigned threads,
                  uint64_t size, uint64_t blockSize, const std::optional<Lexer::Stamp>& before,
                  const LoadSettings& settings, Progress& progress)
{
    // every seat's desk is made before the first worker starts, and a seat without one gets no thread
    const size_t buffer = bufferFor(blockSize);
    std::vector<Desk> desks = makeDesks(std::min<uint64_t>(threads, (size + blockSize - 1) / blockSize), buffer);
    if (desks.empty())
        return false;
    Crew crew(static_cast<unsigned>(desks.size()));
    std::vector<BlockCount> counts =
        countInBlocks(lexer, size, blockSize, desks, buffer, crew, limit, model->pathname, settings, progress);
    progress.check();
    if (counts.empty())
        return false;
    Settler settler(model, opener, limit, settings);
    std::vector<BlockFill> fills = settle(settler, counts);
    crew.run(counts.size(), [&](size_t k, unsigned seat) {
        if (progress.cancelled())
            return;
        Desk& desk = desks[seat];
        fills[k].keepIn(&desk.scratch);
        Lexer block(lexer, k == 0 ? 0 : counts[k].first, desk.buffer.get(), buffer, &desk.scratch);
        if (k == 0)
            block.start();
        fillBlock(block, k + 1 < counts.size() ? counts[k].end : UINT64_MAX, settler.names(), model, fills[k]);
        progress.advance((k + 1 < counts.size() ? counts[k + 1].first : size) - counts[k].first, seat == 0);
    });
    progress.check();
    checkUnchanged(model, fills, lexer, before);
    progress.finish();
    settler.report();
    settleMaterials(fills);
    settleColours(model, fills);
    return true;
}

// Reads the model on the calling thread alone, in one block.
void readOneBlock(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit,
                  const std::optional<Lexer::Stamp>& before, const LoadSettings& settings, Progress& progress)
{
    std::vector<BlockCount> counts(1);
    lexer.start();
    countBlock(lexer, UINT64_MAX, limit, model->pathname, settings, counts[0]);
    progress.report(0.5f);
    progress.check();
    Settler settler(model, opener, limit, settings);
    std::vector<BlockFill> fills = settle(settler, counts);
    lexer.start();
    fillBlock(lexer, UINT64_MAX, settler.names(), model, fills[0]);
    checkUnchanged(model, fills, lexer, before);
    progress.finish();
    settler.report();
    settleMaterials(fills);
    settleColours(model, fills);
}

// Reads the model on the calling thread alone, in one pass.
void readOnePass(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit,
                 const std::optional<Lexer::Stamp>& before, const LoadSettings& settings)
{
    std::vector<BlockFill> fills(1);
    Settler settler(model, opener, limit, settings);
    lexer.start();
    readInOnePass(lexer, settler, model, limit, settings, fills[0]);
    checkUnchanged(model, fills, lexer, before);
    settler.report();
    settleMaterials(fills);
    settleColours(model, fills);
}

}  // namespace

unsigned defaultThreads()
{
    if (unsigned chosen = threadSetting.load(std::memory_order_relaxed))
        return chosen;
    if (const char* text = std::getenv("PEK_THREADS")) {
        char* end = nullptr;
        unsigned long n = std::strtoul(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1 && n <= 4096)
            return static_cast<unsigned>(n);
    }
    return usableCpus();
}

void readModel(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit, const LoadSettings& settings)
{
    const Parallel& parallel = settings.parallel;
    const unsigned wanted = parallel.threads ? parallel.threads : defaultThreads();
    // a file that changes between the passes would be filled with other statements than counted
    const std::optional<Lexer::Stamp> before = lexer.stamp();
    lexer.detectLineEnds();
    // an explicit block size cuts the file even for one thread, which then reads the blocks in
    // turn, and so does a progress function, which is called as the blocks are read
    const bool blocks = (wanted > 1 || parallel.blockSize || settings.progress) && lexer.shareable();
    const uint64_t size = !blocks ? 0 : before ? before->size : lexer.sourceSize();
    const bool cut = blocks && (parallel.blockSize || size >= parallelFrom);
    // the file read twice, counted and filled: a caller who watches the progress sees both
    Progress progress(settings, model->pathname, 2 * size);
    // a load that reads on its calling thread alone holds that thread and no more
    const ThreadLease lease(cut ? wanted : 1);
    const unsigned threads = lease.threads();
    const uint64_t blockSize =
        parallel.blockSize ? parallel.blockSize : std::max(smallestBlock, size / (threads * blocksPerThread));
    if (cut && (threads > 1 || parallel.blockSize || progress.wanted()) && size > blockSize) {
        try {
            if (readInBlocks(model, lexer, opener, limit, threads, size, blockSize, before, settings, progress))
                return;
        } catch (const OutOfMemory&) {
        } catch (const std::bad_alloc&) {
        }
        // Out of memory that one thread might not have needed (buffers and scratch for the
        // workers, or the model's arrays on top of them): all of it is given back, and the
        // calling thread reads alone, as a load on one thread would.
        clearModel(model);
    }
    if (!parallel.twoPass && !progress.wanted()) {
        try {
            readOnePass(model, lexer, opener, limit, before, settings);
            return;
        } catch (const OutOfMemory&) {
        } catch (const std::bad_alloc&) {
        }
        // Arrays that grow take up to twice the address space of arrays made to their counts:
        // under a cap that the counted arrays fit, the counted read is the one that succeeds.
        // Nothing was printed, and the source is read again from its start.
        clearModel(model);
    }
    readOneBlock(model, lexer, opener, limit, before, settings, progress);
}

}  // namespace pek

extern "C" void pekSetThreads(unsigned threads)
{
    pek::threadSetting.store(threads, std::memory_order_relaxed);
}
