// SPDX-License-Identifier: MIT
// The material table, read from the library file beside the model.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mtlreader.h"

#include "confine.h"
#include "failure.h"
#include "input.h"
#include "internal.h"
#include "lexer.h"
#include "mappaths.h"

namespace pek {

namespace {

// A material library is small, and during its read the model's own buffer is also live.
constexpr size_t mtlBufferSize = 64 * 1024;

// The directory part of path, up to and including its last '/', or "".
std::string directoryOf(const char* path)
{
    std::unique_ptr<char, void (*)(void*)> dir(pekDirName(path), std::free);
    return dir.get();
}

PEKtexture defaultTexture()
{
    PEKtexture t{};
    std::fill_n(t.scale, 3, 1.0f);
    t.bumpmultiplier = 1.0f;
    t.gain = 1.0f;
    t.blendu = t.blendv = 1;
    return t;
}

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
    for (PEKtexture& t : m.maps)
        t = defaultTexture();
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
    {"Pr", &PEKmaterial::roughness},
    {"Pm", &PEKmaterial::metallic},
    {"Ps", &PEKmaterial::sheen},
    {"Pc", &PEKmaterial::clearcoat},
    {"Pcr", &PEKmaterial::clearcoatroughness},
    {"aniso", &PEKmaterial::anisotropy},
    {"anisor", &PEKmaterial::anisotropyrotation},
};

// The statements matched by their whole keyword, for record i of the table; false for a word
// that is none of them.
bool readWholeKeyword(Lexer& lexer, std::string_view word, MaterialTable& table, GLuint i)
{
    PEKmaterial& m = table[i];
    for (const Scalar& s : scalars)
        if (word == s.keyword) {
            lexer.number(m.*s.field, true);
            return true;
        }
    if (word == "d") {
        if (lexer.number(m.opacity, true))
            table.setOpaqueByD(i);
        return true;
    }
    if (word == "Tr") {  // transparency, the opacity's complement, for a material that gives no d
        GLfloat transparency;
        if (lexer.number(transparency, true) && !table.opaqueByD(i))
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

// The texture-map statements, compared whole and as written: the spellings files use.
struct MapKeyword {
    std::string_view keyword;
    int map;
};
constexpr MapKeyword mapKeywords[] = {
    {"map_Ka", PEK_MAP_KA},     {"map_Kd", PEK_MAP_KD}, {"map_Ks", PEK_MAP_KS}, {"map_Ns", PEK_MAP_NS},
    {"map_d", PEK_MAP_D},       {"map_Ke", PEK_MAP_KE}, {"bump", PEK_MAP_BUMP}, {"map_Bump", PEK_MAP_BUMP},
    {"map_bump", PEK_MAP_BUMP}, {"disp", PEK_MAP_DISP}, {"refl", PEK_MAP_REFL}, {"norm", PEK_MAP_NORM},
    {"map_Pr", PEK_MAP_PR},     {"map_Pm", PEK_MAP_PM}, {"map_Ps", PEK_MAP_PS},
};

int mapIndex(std::string_view word)
{
    for (const MapKeyword& k : mapKeywords)
        if (word == k.keyword)
            return k.map;
    return -1;
}

// What a map statement's line may hold after its keyword: a name at the limit, and room for its
// options before it; held with a carriage return, a newline and one byte more, which tells a
// longer line.
constexpr size_t mapLineLimit = nameLimit + 4096;
constexpr size_t mapLineHeld = mapLineLimit + 3;

// The blank-separated words of a map statement's line, looked at one ahead.
class MapWords {
public:
    explicit MapWords(std::string_view text) : text_(text) {}
    // The next word, empty at the end of the line; take() consumes it.
    std::string_view peek()
    {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
        size_t end = pos_;
        while (end < text_.size() && !isSpace(text_[end]))
            ++end;
        next_ = end;
        return text_.substr(pos_, end - pos_);
    }
    void take() { pos_ = next_; }
    // The rest of the line from the next word on, without the blanks after it.
    std::string_view rest()
    {
        peek();
        size_t end = text_.size();
        while (end > pos_ && isSpace(text_[end - 1]))
            --end;
        return text_.substr(pos_, end - pos_);
    }

    // Up to n numbers, each a whole word read by the lexer's grammar; a word that is no number is
    // left for what follows, the file name perhaps ("1.png").
    void numbers(std::initializer_list<GLfloat*> out)
    {
        for (GLfloat* to : out) {
            std::string_view word = peek();
            GLfloat value;
            if (word.empty() || parseFloat(word.data(), word.data() + word.size(), value) != word.data() + word.size())
                return;
            *to = value;
            take();
        }
    }
    void onOff(GLboolean& out)
    {
        std::string_view word = peek();
        if (word == "on" || word == "off") {
            out = word == "on";
            take();
        }
    }
    void channel(char& out)
    {
        std::string_view word = peek();
        if (word.size() == 1 && std::string_view("rgbmlz").find(word[0]) != std::string_view::npos) {
            out = word[0];
            take();
        }
    }
    // Decimal digits, saturating at the GLuint range.
    void count(GLuint& out)
    {
        std::string_view word = peek();
        if (word.empty() || !std::all_of(word.begin(), word.end(), isDigit))
            return;
        uint64_t value = 0;
        for (char c : word)
            value = std::min<uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), UINT32_MAX);
        out = static_cast<GLuint>(value);
        take();
    }

private:
    std::string_view text_;
    size_t pos_ = 0, next_ = 0;
};

struct FreeString {
    void operator()(char* s) const { std::free(s); }
};
using OwnedString = std::unique_ptr<char, FreeString>;

OwnedString ownedCopy(std::string_view s)
{
    return OwnedString(copyString(s.data(), s.size()));
}

// Where a library's maps are looked for, the opener's files, and for a confined load the folder
// they are kept inside, with the warnings for the maps it refuses.
struct MapLookup {
    const Opener& opener;
    const MapFolder* confined = nullptr;
    Warnings* warnings = nullptr;
};

// A map statement: its options, then the file name, the rest of the line. Each statement starts
// from the defaults, and replaces the material's map of its kind when it names a file; one
// without a name changes nothing. An option that is not one of these begins the name.
void readMap(Lexer& lexer, PEKtexture& map, const std::string& dir, const std::string& filename,
             const MapLookup& lookup)
{
    std::string_view line = lexer.restOfLine(mapLineHeld);
    if (line.size() > mapLineLimit + 2)
        throw nameTooLong("pekReadMTL", filename);
    MapWords words(cName(line));
    PEKtexture t = defaultTexture();
    std::string_view type;
    for (std::string_view word; !(word = words.peek()).empty() && word[0] == '-';) {
        if (word == "-o" || word == "-s" || word == "-t") {
            GLfloat* v = word == "-o" ? t.offset : word == "-s" ? t.scale : t.turbulence;
            words.take();
            words.numbers({v, v + 1, v + 2});
        } else if (word == "-bm" || word == "-boost") {
            GLfloat* v = word == "-bm" ? &t.bumpmultiplier : &t.boost;
            words.take();
            words.numbers({v});
        } else if (word == "-mm") {
            words.take();
            words.numbers({&t.base, &t.gain});
        } else if (word == "-clamp" || word == "-blendu" || word == "-blendv" || word == "-cc") {
            GLboolean ignored;  // -cc, colour correction, is read and not kept
            GLboolean& v = word == "-clamp"    ? t.clamp
                           : word == "-blendu" ? t.blendu
                           : word == "-blendv" ? t.blendv
                                               : ignored;
            words.take();
            words.onOff(v);
        } else if (word == "-texres") {
            words.take();
            words.count(t.resolution);
        } else if (word == "-imfchan") {
            words.take();
            words.channel(t.channel);
        } else if (word == "-type") {
            words.take();
            type = words.peek();
            words.take();
        } else {
            break;
        }
    }
    std::string_view name = words.rest();
    if (name.empty())
        return;
    if (name.size() > nameLimit)
        throw nameTooLong("pekReadMTL", filename);
    // looked for here, once a statement, on the thread that settles the libraries in file order
    const std::optional<std::string> path = mapPath(name, dir, lookup.opener, lookup.confined);
    if (!path)
        lookup.warnings->push_back("pekReadMTL() warning: texture map \"" + std::string(name) + "\" in \"" + filename +
                                   "\" is outside the model's folder; its path is left null.");
    OwnedString ownName = ownedCopy(name);
    OwnedString ownPath = path ? ownedCopy(*path) : nullptr;
    OwnedString ownType = type.empty() ? nullptr : ownedCopy(type);
    std::free(map.name);
    std::free(map.path);
    std::free(map.type);
    map = t;
    map.name = ownName.release();
    map.path = ownPath.release();
    map.type = ownType.release();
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

std::optional<std::string_view> libraryLineName(std::string_view line)
{
    std::string_view name = cName(line);
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    if (name.size() > nameLimit || std::none_of(name.begin(), name.end(), isSpace))
        return std::nullopt;
    return name;
}

MaterialTable::~MaterialTable()
{
    freeMaterials(records_, count_);
}

void MaterialTable::allocate(GLuint count)
{
    records_ = zalloc<PEKmaterial>(count);
    count_ = count;
    for (GLuint i = 0; i < count_; ++i)
        setDefaults(records_[i]);
    records_[0].name = copyString("default", 7);
}

void MaterialTable::extend(GLuint count)
{
    size_t total = size_t{count_} + count;
    void* grown = std::realloc(records_, (total ? total : 1) * sizeof(PEKmaterial));
    if (!grown)
        throw OutOfMemory{};
    records_ = static_cast<PEKmaterial*>(grown);
    for (size_t i = count_; i < total; ++i) {
        records_[i] = PEKmaterial{};
        setDefaults(records_[i]);
    }
    count_ = static_cast<GLuint>(total);
}

void MaterialTable::setOpaqueByD(GLuint i)
{
    if (opaqueByD_.size() <= i)
        opaqueByD_.resize(size_t{i} + 1);
    opaqueByD_[i] = true;
}

void MaterialTable::truncate(GLuint count)
{
    if (count >= count_)
        return;
    if (opaqueByD_.size() > count)
        opaqueByD_.resize(count);
    if (count == 0) {
        freeMaterials(records_, count_);
        records_ = nullptr;
        count_ = 0;
        return;
    }
    for (GLuint i = count; i < count_; ++i) {
        std::free(records_[i].name);
        for (PEKtexture& map : records_[i].maps) {
            std::free(map.name);
            std::free(map.path);
            std::free(map.type);
        }
    }
    count_ = count;
}

void MaterialTable::install(PEKmodel* model)
{
    freeMaterials(model->materials, model->nummaterials);
    model->materials = records_;
    model->nummaterials = count_;
    records_ = nullptr;
    count_ = 0;
    opaqueByD_.clear();
}

namespace {

void fillTable(Lexer& lexer, const std::string& filename, MaterialTable& table, const MapLookup& maps)
{
    // the library is read twice too, and the second reading must find what the first counted
    const std::optional<Lexer::Stamp> before = lexer.stamp();
    lexer.start();
    uint64_t count = 0;
    for (std::string_view word; !(word = lexer.word()).empty();) {
        if (word == "newmtl")
            ++count;
        lexer.skipLine();
    }
    if (table.size() == 0)
        table.allocate(1);
    // this library's materials follow those of the libraries read before it
    const GLuint first = table.size();
    if (first + count > UINT32_MAX)
        throw Failure{"pekReadMTL() failed: too many materials in \"" + filename + "\"."};
    lexer.start();

    table.extend(static_cast<GLuint>(count));
    const GLuint end = table.size();
    GLuint next = first;
    const std::string dir = directoryOf(filename.c_str());  // where the maps' files are: beside the library
    GLuint current = 0;
    for (std::string_view word; !(word = lexer.word()).empty();) {
        PEKmaterial& m = table[current];
        switch (word[0]) {
        case 'n': {
            if (word != "newmtl") {
                if (word == "norm")
                    readMap(lexer, m.maps[PEK_MAP_NORM], dir, filename, maps);
                else
                    lexer.skipLine();
                break;
            }
            std::string_view materialName = cName(statementName(lexer.firstWordsOfLine(nameHeld)).value_or(""));
            if (materialName.size() > nameLimit)
                throw nameTooLong("pekReadMTL", filename);
            // A statement the counting pass did not see (after a colour's numbers) has no record.
            if (next < end) {
                current = next++;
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
            if (readWholeKeyword(lexer, word, table, current))
                break;
            if (int map = mapIndex(word); map >= 0)
                readMap(lexer, m.maps[map], dir, filename, maps);
            else
                lexer.skipLine();
            break;
        }
    }
    if (lexer.stamp() != before)
        throw Failure{"pekReadMTL() failed: material file \"" + filename + "\" changed while it was read."};
    for (GLuint i = first; i < end; ++i)
        if (!table[i].name)
            table[i].name = copyString("", 0);
}

// A library that cannot be had: missing, unreadable, or outside the model's folder. A load may
// go on without it; nothing else of a library's is let off.
struct Unavailable {
    Failure failure;
};

// The library name beside the model file pathname, opened; through fill(lexer, filename), which
// reads it or finds it read already. Confined, a name that leaves the model's folder is refused.
// Opening and reading fail with the pekReadMTL() messages, thrown as Unavailable.
template <class Fill>
void openLibrary(const char* pathname, const char* name, const Opener& opener, bool confine, Fill&& fill)
{
    const std::string folder = directoryOf(pathname);
    const std::string filename = folder + name;
    std::optional<std::string> opened = filename;
    if (confine && (leavesFolder("", name) || !(opened = opener.within(folder, filename))))
        throw Unavailable{
            Failure{"pekReadMTL() failed: material file \"" + filename + "\" is outside the model's folder."}};
    try {
        std::unique_ptr<Lexer> lexer = opener.open(opened->c_str(), Source::Library, mtlBufferSize);
        if (!lexer)
            throw Unavailable{Failure{"pekReadMTL() failed: can't open material file \"" + filename + "\"."}};
        fill(*lexer, filename);
    } catch (const ReadError& error) {
        throw Unavailable{Failure{readFailure("pekReadMTL", "material file", filename, error)}};
    }
}

}  // namespace

MaterialTable pekReadMTL(const char* pathname, const char* name, const Opener& opener)
{
    MaterialTable table;
    try {
        openLibrary(pathname, name, opener, false,
                    [&](Lexer& lexer, const std::string& filename) { fillTable(lexer, filename, table, {opener}); });
    } catch (Unavailable& unavailable) {
        throw std::move(unavailable.failure);
    }
    return table;
}

void LibraryCache::read(const char* pathname, const char* name, const Opener& opener, MaterialTable& table,
                        const LoadSettings& settings, Warnings& warnings)
{
    if (!spellings_.emplace(name).second)
        return;
    const bool confine = settings.has(PEK_LOAD_CONFINE);
    const GLuint materials = table.size();
    const size_t warned = warnings.size();
    try {
        openLibrary(pathname, name, opener, confine, [&](Lexer& lexer, const std::string& filename) {
            // the file opened says which it is: a path may name another by the time it is opened
            std::pair<uint64_t, uint64_t> file;
            if (lexer.fileIdentity(file.first, file.second) && !files_.insert(file).second)
                return;
            const std::string folder = directoryOf(pathname);
            const MapFolder inside{folder, directoryOf(name)};
            fillTable(lexer, filename, table, {opener, confine ? &inside : nullptr, &warnings});
        });
    } catch (Unavailable& unavailable) {
        if (!settings.has(PEK_LOAD_MISSING_LIBRARY_WARNS))
            throw std::move(unavailable.failure);
        // what a library read in part gave goes with it
        table.truncate(materials);
        warnings.resize(warned);
        warnings.push_back(asWarning(unavailable.failure.message));
    }
}

void LibraryCache::readStatement(const char* pathname, std::string_view line, const Opener& opener,
                                 MaterialTable& table, const LoadSettings& settings, Warnings& warnings)
{
    if (std::optional<std::string_view> whole = libraryLineName(line)) {
        const std::string name(*whole);
        if (!(settings.has(PEK_LOAD_CONFINE) && leavesFolder("", name)) &&
            opener.hasLibrary(directoryOf(pathname) + name)) {
            read(pathname, name.c_str(), opener, table, settings, warnings);
            return;
        }
    }
    libraryWords(line, [&](std::string_view word) {
        read(pathname, std::string(word).c_str(), opener, table, settings, warnings);
    });
}

char* pekDirName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    size_t length = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    return copyString(path, length);
}

}  // namespace pek
