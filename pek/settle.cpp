// SPDX-License-Identifier: MIT
// Settling the counted blocks in file order: the groups and their sizes, the objects, each
// material library read once into one table, the blocks' places in the arrays, the arrays, what
// each block's faces start with, and the materials and colours the fillings found.
#include "settle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace pek {

Settler::Settler(PEKmodel* model, const Opener& opener, uint64_t limit, const LoadSettings& settings)
    : model_(model), opener_(opener), limit_(limit), settings_(settings)
{
    current_ = &group("default");
}

NamedGroup& Settler::group(std::string_view name)
{
    auto it = names_.groups.find(name);
    if (it != names_.groups.end())
        return it->second;
    if (model_->numgroups >= limit_)
        throw Failure{"pekReadOBJ() failed: too many groups in \"" + std::string(model_->pathname) + "\"."};
    std::string key(name);
    PEKgroup* created = newGroup(model_, key.c_str());
    return names_.groups.emplace(std::move(key), NamedGroup{created, 0}).first->second;
}

void Settler::touch(NamedGroup& g, BlockFill& fill)
{
    // the group's entries from this block start after those of the blocks before it
    if (fill.lists.try_emplace(g.group, static_cast<GLuint>(g.size), 0).second)
        touched_.push_back(&g);
}

void Settler::block(const BlockCount& count, BlockFill& fill)
{
    touched_.clear();
    fill.group = current_->group;
    fill.skipped = count.skipped.count;
    skipped(count.skipped);
    touch(*current_, fill);
    uint64_t before = 0;
    for (const Event& e : count.events) {
        current_->size += e.triangles - before;
        before = e.triangles;
        switch (e.kind) {
        case Event::Group:
            current_ = &group(e.text);
            touch(*current_, fill);
            break;
        case Event::Object: object(e.text, fill.triangle + e.triangles); break;
        case Event::Library: library(e.text); break;
        case Event::Failed: throw Failure{std::string(e.text), e.onStdout};
        }
    }
    current_->size += count.triangles - before;
    for (NamedGroup* g : touched_)
        fill.lists[g->group].second = static_cast<GLuint>(g->size);
}

void Settler::object(std::string_view name, uint64_t first)
{
    if (objects_.size() >= limit_)
        throw Failure{"pekReadOBJ() failed: too many objects in \"" + std::string(model_->pathname) + "\"."};
    objects_.emplace_back(std::string(name), first);
}

void Settler::library(std::string_view line)
{
    // the model has kept the statement's name from the first reader on: its second word
    std::optional<std::string_view> named = statementName(line);
    if (!named)
        return;
    std::string_view name = cName(*named);
    char* copy = copyString(name.data(), name.size());
    std::free(model_->mtllibname);
    model_->mtllibname = copy;
    // Each library is read once per load, into one table in the order first named: a file may
    // name the same one over and over.
    libraries_.readStatement(model_->pathname, line, opener_, materials_, settings_, warnings_);
    // the lowest index of each name, as the table stands now: later libraries only add to it
    for (; named_ < materials_.size(); ++named_)
        names_.materials.try_emplace(materials_[named_].name, named_);
}

void Settler::skipped(const SkippedStatements& skipped)
{
    if (skipped_.count == 0)
        skipped_.first.assign(skipped.first);
    skipped_.count += skipped.count;
}

void Settler::report()
{
    if (skipped_.count)
        warnings_.push_back(skippedWarning(skipped_, model_->pathname));
    printWarnings(warnings_);
    warnings_.clear();
    skipped_.count = 0;
}

void Settler::allocate(uint64_t vertices, uint64_t normals, uint64_t texcoords, uint64_t triangles, uint64_t lines,
                       uint64_t points)
{
    model_->numvertices = static_cast<GLuint>(vertices);
    model_->numnormals = static_cast<GLuint>(normals);
    model_->numtexcoords = static_cast<GLuint>(texcoords);
    model_->numtriangles = static_cast<GLuint>(triangles);
    // the filling writes every element but the unused first of each coordinate array
    model_->vertices = pek::allocate<GLfloat>(3 * (vertices + 1));
    std::fill_n(model_->vertices, 3, 0.0f);
    model_->triangles = pek::allocate<PEKtriangle>(triangles);
    if (normals) {
        model_->normals = pek::allocate<GLfloat>(3 * (normals + 1));
        std::fill_n(model_->normals, 3, 0.0f);
    }
    if (lines) {
        model_->lines = pek::allocate<PEKline>(lines);
        model_->numlines = static_cast<GLuint>(lines);
    }
    if (points) {
        model_->points = pek::allocate<GLuint>(points);
        model_->numpoints = static_cast<GLuint>(points);
    }
    if (texcoords) {
        model_->texcoords = pek::allocate<GLfloat>(2 * (texcoords + 1));
        std::fill_n(model_->texcoords, 2, 0.0f);
    }
    for (auto& [name, g] : names_.groups) {
        g.group->triangles = pek::allocate<GLuint>(g.size);
        g.group->numtriangles = static_cast<GLuint>(g.size);
    }
    finish(triangles);
}

void Settler::finish(uint64_t triangles)
{
    if (materials_.size())
        materials_.install(model_);
    if (!objects_.empty()) {
        // the names one by one after the array, so that the model frees what a failure leaves
        model_->objects = zalloc<PEKobject>(objects_.size());
        model_->numobjects = static_cast<GLuint>(objects_.size());
        for (size_t i = 0; i < objects_.size(); ++i) {
            uint64_t end = i + 1 < objects_.size() ? objects_[i + 1].second : triangles;
            model_->objects[i].firsttriangle = static_cast<GLuint>(objects_[i].second);
            model_->objects[i].numtriangles = static_cast<GLuint>(end - objects_[i].second);
            model_->objects[i].name = copyString(objects_[i].first);
        }
    }
}

void Settler::startStates(const std::vector<BlockCount>& counts, std::vector<BlockFill>& fills) const
{
    GLuint material = 0, smoothing = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        fills[k].startMaterial = material;
        fills[k].startSmoothing = smoothing;
        if (counts[k].setsSmoothing)
            smoothing = counts[k].lastSmoothing;
        if (counts[k].usesMaterial) {
            // the filling resolves the same name, and reports it when the table lacks it
            auto it = names_.materials.find(counts[k].lastMaterial);
            material = it != names_.materials.end() ? it->second : 0;
        }
    }
}

void settleMaterials(const std::vector<BlockFill>& fills)
{
    GLuint material = 0;
    for (const BlockFill& fill : fills) {
        for (const ScratchString& name : fill.missing)
            reportMissingMaterial(name.c_str());
        for (auto [group, assigned] : fill.materials)
            group->material = assigned == BlockFill::inherited ? material : static_cast<GLuint>(assigned);
        if (fill.material != BlockFill::inherited)
            material = static_cast<GLuint>(fill.material);
    }
}

void settleColours(PEKmodel* model, const std::vector<BlockFill>& fills)
{
    if (std::none_of(fills.begin(), fills.end(), [](const BlockFill& fill) { return !fill.colours.empty(); }))
        return;
    const size_t floats = 3 * (static_cast<size_t>(model->numvertices) + 1);
    model->colors = pek::allocate<GLfloat>(floats);
    std::fill_n(model->colors, 3, 0.0f);
    std::fill(model->colors + 3, model->colors + floats, 1.0f);
    for (const BlockFill& fill : fills)
        for (const BlockFill::Colour& c : fill.colours)
            if (c.vertex <= model->numvertices)
                std::memcpy(model->colors + 3 * static_cast<size_t>(c.vertex), c.rgb, sizeof c.rgb);
}

}  // namespace pek
