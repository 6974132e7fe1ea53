// SPDX-License-Identifier: MIT
// Model lifecycle (pekDelete) and the lookups the reader and callers share.
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "internal.h"

namespace pek {

void assertFailed(const char* expr, unsigned line, const char* function)
{
    std::fprintf(stderr, "pek:%u: %s: Assertion `%s' failed.\n", line, function, expr);
    std::abort();
}

void preferHugePages(void* p, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t huge = uintptr_t{2} << 20, page = 4096;
    if (bytes < 4 * huge)
        return;
    // Every page the block touches, so that a block of its own mapping (as malloc maps a large
    // one) stays one mapping: advice on a part would split it in three, and a later realloc could
    // then no longer move it with mremap, but would copy it. The kernel uses huge pages where
    // they fit inside.
    uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint: failure is harmless
#else
    (void)p;
    (void)bytes;
#endif
}

char* copyString(const char* s, size_t length)
{
    char* copy = zalloc<char>(length + 1);
    std::memcpy(copy, s, length);
    return copy;
}

PEKgroup* newGroup(PEKmodel* model, const char* name)
{
    PEKgroup* group = zalloc<PEKgroup>(1);
    try {
        group->name = copyString(name, std::strlen(name));
    } catch (...) {
        std::free(group);
        throw;
    }
    group->next = model->groups;
    model->groups = group;
    ++model->numgroups;
    return group;
}

void freeMaterials(PEKmaterial* materials, GLuint count)
{
    if (!materials)
        return;
    for (GLuint i = 0; i < count; ++i) {
        std::free(materials[i].name);
        for (PEKtexture& map : materials[i].maps) {
            std::free(map.name);
            std::free(map.path);
            std::free(map.type);
        }
    }
    std::free(materials);
}

void clearModel(PEKmodel* model)
{
    std::free(model->mtllibname);
    std::free(model->vertices);
    std::free(model->normals);
    std::free(model->texcoords);
    std::free(model->facetnorms);
    std::free(model->triangles);
    std::free(model->colors);
    std::free(model->lines);
    std::free(model->points);
    freeMaterials(model->materials, model->nummaterials);
    if (model->objects) {
        for (GLuint i = 0; i < model->numobjects; ++i)
            std::free(model->objects[i].name);
        std::free(model->objects);
    }
    while (model->groups) {
        PEKgroup* group = model->groups;
        model->groups = group->next;
        std::free(group->name);
        std::free(group->triangles);
        std::free(group);
    }
    char* pathname = model->pathname;
    *model = PEKmodel{};
    model->pathname = pathname;
}

void reportMissingMaterial(const char* name)
{
    message(PEK_MESSAGE_WARNING, stdout, {"pekFindMaterial():  can't find material \"", name, "\"."});
}

}  // namespace pek

extern "C" {

void pekDelete(PEKmodel* model)
{
    PEK_ASSERT(model);
    pek::clearModel(model);
    std::free(model->pathname);
    std::free(model);
}

PEKgroup* pekFindGroup(PEKmodel* model, const char* name)
{
    PEK_ASSERT(model);
    for (PEKgroup* group = model->groups; group; group = group->next)
        if (std::strcmp(name, group->name) == 0)
            return group;
    return nullptr;
}

PEKgroup* pekAddGroup(PEKmodel* model, const char* name)
{
    PEK_ASSERT(model);
    if (PEKgroup* group = pekFindGroup(model, name))
        return group;
    return pek::orExit("pekAddGroup", [&] { return pek::newGroup(model, name); });
}

GLuint pekFindMaterial(PEKmodel* model, const char* name)
{
    PEK_ASSERT(model);
    for (GLuint i = 0; i < model->nummaterials; ++i)
        if (model->materials[i].name && std::strcmp(model->materials[i].name, name) == 0)
            return i;
    pek::reportMissingMaterial(name);
    return 0;
}

}  // extern "C"
