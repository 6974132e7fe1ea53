// SPDX-License-Identifier: MIT
// Writes the textured sample the viewers show: crate.obj, crate.mtl and the crate's image, crate.png.
// A wooden crate (a diffuse map), a glass block (translucent) and a backdrop in vertex colours, in
// one group, each material's faces after its usemtl; a ring of line segments and a few points.
// Plain operations and libm calls only, so every compiler and optimisation level writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};

struct Colour {
    double r, g, b;
};

class Obj {
public:
    std::string text;
    int v = 0;

    int vertex(Vec p, Colour c)
    {
        char line[128];
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f %.4f %.4f %.4f\n", p.x, p.y, p.z, c.r, c.g, c.b);
        text += line;
        return ++v;
    }
    void line(const std::string& s) { text += s + "\n"; }
    void format(const char* format, int a, int b, int c, int d, int e, int f, int g, int h)
    {
        char line[128];
        std::snprintf(line, sizeof line, format, a, b, c, d, e, f, g, h);
        text += line;
    }
};

// The six normals of a box, each with the face's two axes, their cross product the normal, so
// that the corners -u-v, +u-v, +u+v, -u+v run counter-clockwise seen from outside.
struct Side {
    Vec n, u, v;
};
const Side sides[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// A box's faces, four corners of its own each, the vn of side s being normal `firstNormal + s`;
// with texture coordinates 1..4 (the image once on each face) when textured.
void box(Obj& obj, Vec centre, Vec half, Colour colour, int firstNormal, bool textured)
{
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int s = 0; s < 6; ++s) {
        const Side& side = sides[s];
        int first = obj.v + 1;
        for (const auto& sign : signs) {
            auto axis = [&](double n, double u, double v, double h) { return (n + sign[0] * u + sign[1] * v) * h; };
            obj.vertex({centre.x + axis(side.n.x, side.u.x, side.v.x, half.x),
                        centre.y + axis(side.n.y, side.u.y, side.v.y, half.y),
                        centre.z + axis(side.n.z, side.u.z, side.v.z, half.z)},
                       colour);
        }
        const int n = firstNormal + s;
        if (textured)
            obj.format("f %d/1/%d %d/2/%d %d/3/%d %d/4/%d\n", first, n, first + 1, n, first + 2, n, first + 3, n);
        else
            obj.format("f %d//%d %d//%d %d//%d %d//%d\n", first, n, first + 1, n, first + 2, n, first + 3, n);
    }
}

// The crate's face: planks with dark seams, a frame and a diagonal brace, 64 x 64 RGB, top row first.
std::vector<unsigned char> crateImage(int size)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int r = 176, g = 122, b = 66;
            int grain = ((x * 7 + y / 3 * 5) % 11) - 5;  // a streak now and then along the planks
            r += grain * 3;
            g += grain * 2;
            b += grain;
            const bool frame = x < 6 || y < 6 || x >= size - 6 || y >= size - 6;
            const bool brace = std::abs(x - y) < 5;
            const bool seam = y % 13 == 0;
            if (frame || brace) {
                r = 120 + grain * 2;
                g = 78 + grain;
                b = 40;
            } else if (seam) {
                r = 70;
                g = 44;
                b = 22;
            }
            rgb.insert(rgb.end(),
                       {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b)});
        }
    return rgb;
}

// PNG's CRC-32 and zlib's Adler-32, as their formats define them.
uint32_t crc32(const unsigned char* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(std::vector<unsigned char>& out, uint32_t value)
{
    out.insert(out.end(), {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                           static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
}

void chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data)
{
    put32(png, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()));
}

// An RGB image as a PNG file whose zlib stream holds the rows in stored (uncompressed) blocks:
// any decoder reads it, and no compressor's version changes its bytes.
std::vector<unsigned char> png(const std::vector<unsigned char>& rgb, int width, int height)
{
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // filter: none
        rows.insert(rows.end(), rgb.begin() + 3 * y * width, rgb.begin() + 3 * (y + 1) * width);
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    for (size_t at = 0; at < rows.size() || at == 0;) {
        const size_t n = rows.size() - at < 65535 ? rows.size() - at : 65535;
        const bool last = at + n == rows.size();
        z.insert(z.end(),
                 {static_cast<unsigned char>(last), static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                  static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)});
        z.insert(z.end(), rows.begin() + at, rows.begin() + at + n);
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : rows) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

std::string materials()
{
    return "# materials of the sample crate\n"
           "newmtl crate\nKa 0.25 0.25 0.25\nKd 1 1 1\nKs 0.1 0.1 0.1\nNs 20\nmap_Kd crate.png\n\n"
           "newmtl glass\nKa 0.1 0.15 0.2\nKd 0.35 0.65 1\nKs 0.2 0.2 0.2\nNs 400\nd 0.4\n\n"
           "newmtl backdrop\nKa 0.2 0.2 0.2\nKd 1 1 1\nKs 0 0 0\nNs 10\n";
}

std::string model()
{
    Obj obj;
    obj.line("# a sample crate: a textured crate, a glass block and a backdrop in vertex colours, a ring and points");
    obj.line("mtllib crate.mtl");
    obj.line("vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1");
    for (const Side& side : sides) {
        char line[64];
        std::snprintf(line, sizeof line, "vn %g %g %g", side.n.x, side.n.y, side.n.z);
        obj.line(line);
    }
    obj.line("g crate");
    obj.line("usemtl crate");
    box(obj, {-0.45, -0.29, -0.15}, {0.6, 0.6, 0.6}, {1, 1, 1}, 1, true);
    // the glass's vertex colours are its own diffuse colour, which they take the place of
    obj.line("usemtl glass");
    box(obj, {0.55, -0.34, 0.5}, {0.4, 0.55, 0.4}, {0.35, 0.65, 1}, 1, false);

    obj.line("usemtl backdrop");
    const int cells = 4;
    const double z = -0.9, left = -1.5, bottom = -0.9, width = 3.0, height = 2.2;
    const int first = obj.v + 1;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const double s = double(i) / cells, t = double(j) / cells;
            obj.vertex({left + width * s, bottom + height * t, z}, {0.95 - 0.55 * t, 0.4 + 0.5 * s, 0.45 + 0.45 * t});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int a = first + j * (cells + 1) + i;  // at (x0, y0); its face turns to +z
            obj.format("f %d//%d %d//%d %d//%d %d//%d\n", a, 5, a + 1, 5, a + cells + 2, 5, a + cells + 1, 5);
        }

    // a ring just before the backdrop, one polyline closed on its first vertex, and points in front
    const int segments = 24, ring = obj.v + 1;
    for (int k = 0; k < segments; ++k) {
        const double a = 2 * pi * k / segments;
        obj.vertex({1.15 * std::cos(a), 0.15 + 1.0 * std::sin(a), z + 0.02}, {0.55, 0.1, 0.1});
    }
    std::string l = "l";
    for (int k = 0; k <= segments; ++k)
        l.append(" ").append(std::to_string(ring + k % segments));
    obj.line(l);
    const Vec stars[5] = {{-1.2, 0.9, -0.5}, {-0.4, 1.0, 0.3}, {0.3, 0.7, -0.6}, {1.1, 0.95, -0.2}, {0.8, 0.55, 0.7}};
    std::string p = "p";
    for (const Vec& star : stars)
        p.append(" ").append(std::to_string(obj.vertex(star, {0.1, 0.1, 0.45})));
    obj.line(p);
    return obj.text;
}

bool write(const std::string& path, const void* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) {
        std::fprintf(stderr, "make_crate: cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "data";
    const int size = 64;
    std::string obj = model(), mtl = materials();
    std::vector<unsigned char> image = png(crateImage(size), size, size);
    bool ok = write(dir + "/crate.obj", obj.data(), obj.size()) && write(dir + "/crate.mtl", mtl.data(), mtl.size()) &&
              write(dir + "/crate.png", image.data(), image.size());
    return ok ? 0 : 1;
}
