// SPDX-License-Identifier: MIT
// Test helper: one model read from memory every way the reader can, each of which must print and hold the same.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "fixture.h"
#include "invariants.h"
#include "pek/mtlreader.h"
#include "sources.h"

namespace pektest {

// What a material holds beyond its diffuse colour and shininess, when anything of it differs
// from a record of defaults; else nothing.
inline std::string describeMore(const PEKmaterial& material)
{
    pek::MaterialTable defaults;
    defaults.allocate(1);
    PEKmaterial plain = defaults[0];
    plain.name = material.name;
    std::memcpy(plain.diffuse, material.diffuse, sizeof plain.diffuse);
    plain.shininess = material.shininess;
    if (materialDifference(material, plain).empty())
        return {};
    std::string s;
    char line[400];
    const PEKmaterial& m = material;
    std::snprintf(line, sizeof line,
                  "  Ka %a %a %a Ks %a %a %a Ke %a %a %a d %a Ni %a Tf %a %a %a illum %d Pr %a Pm %a Ps %a Pc %a "
                  "Pcr %a aniso %a anisor %a\n",
                  m.ambient[0], m.ambient[1], m.ambient[2], m.specular[0], m.specular[1], m.specular[2], m.emmissive[0],
                  m.emmissive[1], m.emmissive[2], m.opacity, m.ior, m.transmission[0], m.transmission[1],
                  m.transmission[2], m.illum, m.roughness, m.metallic, m.sheen, m.clearcoat, m.clearcoatroughness,
                  m.anisotropy, m.anisotropyrotation);
    s += line;
    for (int i = 0; i < PEK_MAP_COUNT; ++i) {
        const PEKtexture& t = m.maps[i];
        if (!t.name)
            continue;
        std::snprintf(line, sizeof line,
                      " -o %a %a %a -s %a %a %a -t %a %a %a -bm %a -mm %a %a -boost %a -texres %u -clamp %d "
                      "-blendu %d -blendv %d -imfchan %d",
                      t.offset[0], t.offset[1], t.offset[2], t.scale[0], t.scale[1], t.scale[2], t.turbulence[0],
                      t.turbulence[1], t.turbulence[2], t.bumpmultiplier, t.base, t.gain, t.boost, t.resolution,
                      t.clamp, t.blendu, t.blendv, t.channel);
        s += "  map " + std::to_string(i) + " \"" + t.name + "\" \"" + (t.path ? t.path : "(none)") + "\"" + line +
             " -type " + (t.type ? t.type : "(none)") + "\n";
    }
    return s;
}

// What a model holds, as text to compare: names whole, floats bit for bit.
inline std::string describe(const PEKmodel* m)
{
    std::string s = "mtllib " + std::string(m->mtllibname ? m->mtllibname : "(none)") + "\n";
    char line[160];
    for (GLuint i = 1; i <= m->numvertices; ++i) {
        std::snprintf(line, sizeof line, "v %a %a %a\n", m->vertices[3 * i], m->vertices[3 * i + 1],
                      m->vertices[3 * i + 2]);
        s += line;
    }
    for (GLuint i = 1; m->colors && i <= m->numvertices; ++i) {
        std::snprintf(line, sizeof line, "colour %a %a %a\n", m->colors[3 * i], m->colors[3 * i + 1],
                      m->colors[3 * i + 2]);
        s += line;
    }
    for (GLuint i = 1; i <= m->numnormals; ++i) {
        std::snprintf(line, sizeof line, "vn %a %a %a\n", m->normals[3 * i], m->normals[3 * i + 1],
                      m->normals[3 * i + 2]);
        s += line;
    }
    for (GLuint i = 0; i < m->numtriangles; ++i) {
        const PEKtriangle& t = m->triangles[i];
        for (int k = 0; k < 3; ++k) {
            std::snprintf(line, sizeof line, "%s%u/%u/%u", k ? " " : "f ", t.vindices[k], t.tindices[k], t.nindices[k]);
            s += line;
        }
        if (t.material)
            s += " usemtl " + std::to_string(t.material);
        if (t.smoothing)
            s += " s " + std::to_string(t.smoothing);
        s += "\n";
    }
    for (GLuint i = 0; i < m->numlines; ++i) {
        const PEKline& l = m->lines[i];
        std::snprintf(line, sizeof line, "l %u/%u %u/%u\n", l.vindices[0], l.tindices[0], l.vindices[1], l.tindices[1]);
        s += line;
    }
    for (GLuint i = 0; i < m->numpoints; ++i)
        s += "p " + std::to_string(m->points[i]) + "\n";
    for (GLuint i = 0; i < m->nummaterials; ++i) {
        const PEKmaterial& material = m->materials[i];
        std::snprintf(line, sizeof line, "\" Kd %a %a %a Ns %a\n", material.diffuse[0], material.diffuse[1],
                      material.diffuse[2], material.shininess);
        s += "material \"" + std::string(material.name) + line;
        s += describeMore(material);
    }
    for (GLuint i = 0; i < m->numobjects; ++i)
        s += "object \"" + std::string(m->objects[i].name) + "\" from " + std::to_string(m->objects[i].firsttriangle) +
             " triangles " + std::to_string(m->objects[i].numtriangles) + "\n";
    for (const PEKgroup* g = m->groups; g; g = g->next)
        s += "group \"" + std::string(g->name) + "\" material " + std::to_string(g->material) + " triangles " +
             std::to_string(g->numtriangles) + "\n";
    return s;
}

// Loads "m.obj" from files (the model under that name, and the libraries it names) in a child,
// each way the reader can: in place, through streams whose buffers make every token long, counted
// first and then filled rather than stored as read, and in blocks of a few bytes. Every way must
// print the same lines and give the same model; the first, in place, must print or describe
// expected somewhere. Read with settings other than the defaults, the messages are printed on
// standard output too, each as "warning: " or "failure: " and its line.
inline void expectReadAlike(const std::map<std::string, std::string>& files, const std::string& expected,
                            const pek::LoadSettings& settings = {})
{
    const struct {
        const char* name;
        size_t streamBuffer;
        pek::Parallel parallel;
    } ways[] = {
        {"in place", 0, {1, 0}},
        {"a 1-byte buffer", 1, {1, 0}},
        {"a 2-byte buffer", 2, {1, 0}},
        {"a 7-byte buffer", 7, {1, 0}},
        {"a 64-byte buffer", 64, {1, 0}},
        {"a 4 KiB buffer", 4096, {1, 0}},
        {"counted first", 0, {1, 0, true}},
        {"a 7-byte buffer, counted first", 7, {1, 0, true}},
        {"blocks of 64 bytes", 0, {3, 64}},
        {"blocks of 1000 bytes", 0, {3, 1000}},
    };
    ChildResult first;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ChildResult r = runChild([&] {
            MemoryOpener opener;
            for (const auto& [name, text] : files)
                opener.add(name, text);
            opener.streamBuffer(way.streamBuffer);
            if (settings.flags)
                pekSetMessageFunc(
                    [](void*, int kind, const char* text) {
                        std::printf("%s: %s\n", kind == PEK_MESSAGE_WARNING ? "warning" : "failure", text);
                    },
                    nullptr);
            pek::LoadSettings read = settings;
            read.parallel = way.parallel;
            try {
                PEKmodel* m = pek::loadOBJ("m.obj", opener, read);
                std::printf("%s", describe(m).c_str());
                pekDelete(m);
            } catch (const pek::Failure& failure) {
                std::printf("%s: %s\n", failure.onStdout ? "stdout" : "stderr", failure.message.c_str());
            }
        });
        if (&way == ways) {
            first = r;
            EXPECT_NE(r.out.find(expected), std::string::npos) << r.out.substr(0, 300);
        } else {
            EXPECT_TRUE(r.out == first.out) << r.out.substr(0, 300) << "\nin place:\n" << first.out.substr(0, 300);
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace pektest
