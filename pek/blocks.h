// Private: what the OBJ grammar reads from one block of a model, and what settles the blocks in file order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal.h"
#include "scratch.h"
#include "text.h"

namespace pek {

// A statement that counting meets and that only file order settles: a group or a material
// library, or the failure that ends the read.
struct Event {
    enum Kind { Group, Library, Failed } kind;
    ScratchString text;      // the group's or the library's name, or the failure's message
    bool onStdout = false;   // where a failure's message belongs
    uint64_t triangles = 0;  // the block's triangles before the statement
    bool ofTheReading = false;  // a read error or out of memory, not a fault of the text
};

// What counting one block found. The block's statements start at first, the first statement
// at or after the block's stop at end (or end is the source's size).
struct BlockCount {
    BlockCount() = default;
    // With the events and their texts taken from scratch.
    explicit BlockCount(Scratch* scratch) : events(ScratchAllocator<Event>(scratch)) {}

    uint64_t first = 0, end = 0;
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
    ScratchVector<Event> events;
    bool failed() const { return !events.empty() && events.back().kind == Event::Failed; }
    bool failedReading() const { return failed() && events.back().ofTheReading; }
};

// Counts the statements from the lexer's position on, up to the first that starts at or after
// stop. Counts above limit are a failure (limit is the block's own: the whole file's for a block
// that starts at the beginning). The failure, a read error and running out of memory among them,
// is recorded as the last event and never thrown, so that the statements before it are settled
// first, as a sequential read meets them.
void countBlock(Lexer& lexer, uint64_t stop, uint64_t limit, const char* pathname, BlockCount& count);

// A group and the triangles counted for it so far.
struct NamedGroup {
    PEKgroup* group;
    uint64_t size;
};

// Looks a string up by a string_view without making a string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The model's names, as the filling pass looks them up.
struct Names {
    std::unordered_map<std::string, NamedGroup, NameHash, std::equal_to<>> groups;
    std::unordered_map<std::string_view, GLuint> materials;  // the lowest index of each name
};

// Where one block's filling goes, and what it leaves to be settled in file order.
struct BlockFill {
    // the next free slot of each array at the block's start, and one past the block's last
    GLuint vertex = 1, normal = 1, texcoord = 1, triangle = 0;
    GLuint vertexEnd = 1, normalEnd = 1, texcoordEnd = 1, triangleEnd = 0;
    PEKgroup* group = nullptr;  // current at the block's start
    // each group's next free entry and one past the block's last, for the groups the block fills
    std::unordered_map<PEKgroup*, std::pair<GLuint, GLuint>> lists;

    // Material assignments in file order; inherited stands for the material current at the block's start.
    static constexpr int64_t inherited = -1;
    ScratchVector<std::pair<PEKgroup*, int64_t>> materials;
    int64_t material = inherited;          // current at the block's end
    ScratchVector<ScratchString> missing;  // names the material table lacks, in file order
    bool changed = false;  // the filling met other statements than counting did

    // What the filling finds goes into memory from scratch.
    void keepIn(Scratch* scratch)
    {
        materials = decltype(materials)(ScratchAllocator<char>(scratch));
        missing = decltype(missing)(ScratchAllocator<char>(scratch));
    }
};

// Fills the model's arrays with the statements from the lexer's position up to stop, which
// counting found; stores only inside the block's own ranges, and marks the fill changed where
// the statements are not those counted.
void fillBlock(Lexer& lexer, uint64_t stop, const Names& names, PEKmodel* model, BlockFill& fill);

// Settles the counted blocks in file order: creates the groups and sizes them, reads each material
// library once and installs the one named last, then allocates the model's arrays. Throws the
// failure that a sequential read meets first.
class Settler {
public:
    Settler(PEKmodel* model, const Opener& opener, uint64_t limit);

    // The block's place: the current group and every group's size so far are where it starts.
    void block(const BlockCount& count, BlockFill& fill);
    void allocate(uint64_t vertices, uint64_t normals, uint64_t texcoords, uint64_t triangles);
    const Names& names() const { return names_; }

private:
    NamedGroup& group(std::string_view name);
    void touch(NamedGroup& g, BlockFill& fill);

    PEKmodel* model_;
    const Opener& opener_;
    uint64_t limit_;
    NamedGroup* current_ = nullptr;
    std::vector<NamedGroup*> touched_;  // the groups the block being settled fills
    LibraryCache libraries_;
    MaterialTable* library_ = nullptr;
    Names names_;
};

// Applies the blocks' material assignments and prints their missing-material lines, in file order.
void settleMaterials(const std::vector<BlockFill>& fills);

// Counts and fills the model from the lexer's source, in parallel blocks when that pays; on the
// calling thread alone when threads or memory for them cannot be had.
void readModel(PEKmodel* model, Lexer& lexer, const Opener& opener, uint64_t limit, Parallel parallel);

} // namespace pek
