// SPDX-License-Identifier: MIT
// The material table, read from the library file beside the model.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "mtlreader.h"

#include "failure.h"
#include "input.h"
#include "internal.h"
#include "lexer.h"

namespace pek {

namespace {

// A material library is small, and during its read the model's own buffer is also live.
constexpr size_t mtlBufferSize = 64 * 1024;

void setDefaults(PEKmaterial& m)
{
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // as OpenGL's own, and the others' alpha
    std::memcpy(m.diffuse, diffuse, sizeof diffuse);
    std::memcpy(m.ambient, ambient, sizeof ambient);
    std::memcpy(m.specular, specular, sizeof specular);
    std::memcpy(m.emmissive, emissive, sizeof emissive);
    m.shininess = 65.0f;
    m.opacity = 1.0f;
    m.ior = 1.0f;
    for (GLfloat& t : m.transmission)
        t = 1.0f;
    m.illum = -1;
}

void readColour(Lexer& lexer, GLfloat* colour)
{
    for (int i = 0; i < 3; ++i)
        if (!lexer.number(colour[i], true))
            return;
}

// Tf r g b, or Tf with one number for a grey filter; the spectral and xyz forms change nothing.
void readTransmission(Lexer& lexer, GLfloat* transmission)
{
    GLfloat values[3];
    int read = 0;
    while (read < 3 && lexer.number(values[read], true))
        ++read;
    if (read == 1)
        values[1] = values[2] = values[0], read = 3;
    std::copy_n(values, read, transmission);
}

// The statements of one number, each compared whole.
struct Scalar {
    std::string_view keyword;
    GLfloat PEKmaterial::*field;
};
constexpr Scalar scalars[] = {
    {"d", &PEKmaterial::opacity},        {"Pr", &PEKmaterial::roughness},
    {"Pm", &PEKmaterial::metallic},      {"Ps", &PEKmaterial::sheen},
    {"Pc", &PEKmaterial::clearcoat},     {"Pcr", &PEKmaterial::clearcoatroughness},
    {"aniso", &PEKmaterial::anisotropy}, {"anisor", &PEKmaterial::anisotropyrotation},
};

// The statements matched by their whole keyword; false for a word that is none of them.
bool readWholeKeyword(Lexer& lexer, std::string_view word, PEKmaterial& m)
{
    for (const Scalar& s : scalars)
        if (word == s.keyword) {
            lexer.number(m.*s.field, true);
            return true;
        }
    if (word == "Tr") {  // transparency, the opacity's complement: d and Tr set one value
        GLfloat transparency;
        if (lexer.number(transparency, true))
            m.opacity = 1.0f - transparency;
        return true;
    }
    if (word == "Tf") {
        readTransmission(lexer, m.transmission);
        return true;
    }
    if (word == "illum") {
        int32_t illum;
        if (lexer.integer(illum))
            m.illum = illum;
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> statementName(std::string_view rest)
{
    std::string_view words[2];
    int found = 0;
    size_t i = 0;
    while (found < 2) {
        while (i < rest.size() && isSpace(rest[i]))
            ++i;
        if (i == rest.size())
            break;
        size_t start = i;
        while (i < rest.size() && !isSpace(rest[i]))
            ++i;
        words[found++] = rest.substr(start, i - start);
    }
    if (found == 0)
        return std::nullopt;
    return words[found - 1];
}

MaterialTable::~MaterialTable()
{
    if (!records_)
        return;
    for (GLuint i = 0; i < count_; ++i)
        std::free(records_[i].name);
    std::free(records_);
}

void MaterialTable::allocate(GLuint count)
{
    records_ = zalloc<PEKmaterial>(count);
    count_ = count;
    for (GLuint i = 0; i < count_; ++i)
        setDefaults(records_[i]);
    records_[0].name = copyString("default", 7);
}

void MaterialTable::install(PEKmodel* model)
{
    if (model->materials) {
        for (GLuint i = 0; i < model->nummaterials; ++i)
            std::free(model->materials[i].name);
        std::free(model->materials);
    }
    model->materials = records_;
    model->nummaterials = count_;
    records_ = nullptr;
    count_ = 0;
}

namespace {

void fillTable(Lexer& lexer, const std::string& filename, MaterialTable& table)
{
    // the library is read twice too, and the second reading must find what the first counted
    const std::optional<Lexer::Stamp> before = lexer.stamp();
    lexer.start();
    uint64_t count = 1;
    for (std::string_view word; !(word = lexer.word()).empty();) {
        if (word == "newmtl")
            ++count;
        lexer.skipLine();
    }
    if (count > UINT32_MAX)
        throw Failure{"pekReadMTL() failed: too many materials in \"" + filename + "\"."};
    lexer.start();

    table.allocate(static_cast<GLuint>(count));
    GLuint current = 0;
    for (std::string_view word; !(word = lexer.word()).empty();) {
        PEKmaterial& m = table[current];
        switch (word[0]) {
        case 'n': {
            if (word != "newmtl") {
                lexer.skipLine();
                break;
            }
            std::string_view materialName = cName(statementName(lexer.firstWordsOfLine(nameHeld)).value_or(""));
            if (materialName.size() > nameLimit)
                throw nameTooLong("pekReadMTL", filename);
            // A statement the counting pass did not see (after a colour's numbers) has no record.
            if (current + 1 < table.size()) {
                ++current;
                table[current].name = copyString(materialName.data(), materialName.size());
            }
            break;
        }
        case 'N':
            // Ns is the shininess and Ni the index of refraction, matched by their first two
            // characters as the colours are
            if (word.size() >= 2 && word[1] == 's') {
                lexer.number(m.shininess, true);
                // two roundings, not one product with 0.128f: the stored values depend on both
                m.shininess /= 1000.0f;
                m.shininess *= 128.0f;
            } else if (word.size() >= 2 && word[1] == 'i') {
                lexer.number(m.ior, true);
            } else {
                lexer.skipLine();
            }
            break;
        case 'K':
            if (word.size() >= 2 && word[1] == 'd')
                readColour(lexer, m.diffuse);
            else if (word.size() >= 2 && word[1] == 'a')
                readColour(lexer, m.ambient);
            else if (word.size() >= 2 && word[1] == 's')
                readColour(lexer, m.specular);
            else if (word.size() >= 2 && word[1] == 'e')
                readColour(lexer, m.emmissive);
            else if (word.size() >= 2 && word[1] == 't')  // Kt, the older spelling of Tf
                readTransmission(lexer, m.transmission);
            else
                lexer.skipLine();
            break;
        default:
            if (!readWholeKeyword(lexer, word, m))
                lexer.skipLine();
            break;
        }
    }
    if (lexer.stamp() != before)
        throw Failure{"pekReadMTL() failed: material file \"" + filename + "\" changed while it was read."};
    for (GLuint i = 0; i < table.size(); ++i)
        if (!table[i].name)
            table[i].name = copyString("", 0);
}

// The library name beside the model file pathname, opened; through fill(lexer, filename), which
// reads it or finds it read already. Opening and reading fail with the pekReadMTL() messages.
template <class Fill>
void openLibrary(const char* pathname, const char* name, const Opener& opener, Fill&& fill)
{
    std::string filename;
    {
        char* dir = pekDirName(pathname);
        filename = dir;
        std::free(dir);
    }
    filename += name;
    try {
        std::unique_ptr<Lexer> lexer = opener.open(filename.c_str(), Source::Library, mtlBufferSize);
        if (!lexer)
            throw Failure{"pekReadMTL() failed: can't open material file \"" + filename + "\"."};
        fill(*lexer, filename);
    } catch (const ReadError& error) {
        throw Failure{readFailure("pekReadMTL", "material file", filename, error)};
    }
}

}  // namespace

MaterialTable pekReadMTL(const char* pathname, const char* name, const Opener& opener)
{
    MaterialTable table;
    openLibrary(pathname, name, opener,
                [&](Lexer& lexer, const std::string& filename) { fillTable(lexer, filename, table); });
    return table;
}

MaterialTable& LibraryCache::table(const char* pathname, const char* name, const Opener& opener)
{
    auto spelt = bySpelling_.find(name);
    if (spelt != bySpelling_.end())
        return *spelt->second;
    MaterialTable* found = nullptr;
    openLibrary(pathname, name, opener, [&](Lexer& lexer, const std::string& filename) {
        // the file opened says which it is: a path may name another by the time it is opened
        std::pair<uint64_t, uint64_t> file;
        bool known = lexer.fileIdentity(file.first, file.second);
        if (known) {
            auto it = byFile_.find(file);
            if (it != byFile_.end()) {
                found = it->second;
                return;
            }
        }
        MaterialTable table;
        fillTable(lexer, filename, table);
        found = &tables_.emplace_back(std::move(table));
        if (known)
            byFile_.emplace(file, found);
    });
    bySpelling_.emplace(name, found);
    return *found;
}

char* pekDirName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    size_t length = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    return copyString(path, length);
}

}  // namespace pek
