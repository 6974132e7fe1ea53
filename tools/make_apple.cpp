// SPDX-License-Identifier: MIT
// Writes the sample data the viewers open: apple.obj, apple.mtl and the procedural skin.raw.
// Plain operations and libm calls only, so every compiler and optimisation level writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds an apple from formulas as OBJ text, with a material library and a 256 x 256 RGB image,
// and writes the three into one directory. main passes a single Obj through the body, stem and
// leaf writers; its text and counters carry over, so each part's indices go on from the part
// before. The image is computed apart from the mesh, and the two meet only in the v coordinate:
// the body runs from 0.97 at the stem end down to 0.01, while stem and leaf point at the white
// rows above it.
constexpr double pi = 3.14159265358979323846;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divides by the length, so a zero vector gives non-finite components; callers must pass a
// direction that has some length.
Vec unit(Vec a)
{
    return a * (1.0 / std::sqrt(dot(a, a)));
}

double smoothstep(double e0, double e1, double x)
{
    // The clamp comes before the curve, which would turn back outside 0 to 1. With edges 0.25 and
    // 0.75, x = 0.375 gives t = 0.25 and the result 0.0625 * 2.5 = 0.156.
    double t = std::fmin(std::fmax((x - e0) / (e1 - e0), 0.0), 1.0);
    return t * t * (3 - 2 * t);
}

// The texture row kept white, for the stem and the leaf, whose colour is their material's.
constexpr double whiteV = 0.998;

class Obj {
public:
    std::string text;
    int v = 0, vt = 0, vn = 0;

    // The counter is raised before the call, so the first vertex gets index 1, as OBJ counts.
    // Faces must use these returned indices, and each kind of element has a count of its own.
    int vertex(Vec p) { return add("v", p, ++v); }
    int normal(Vec n) { return add("vn", unit(n), ++vn); }
    int texcoord(double s, double t)
    {
        char line[64];
        std::snprintf(line, sizeof line, "vt %.6f %.6f\n", s, t);
        text += line;
        return ++vt;
    }
    struct Ref {
        int v, t, n;
    };
    void face(std::initializer_list<Ref> refs)
    {
        text += "f";
        char item[48];
        for (const Ref& r : refs) {
            std::snprintf(item, sizeof item, " %d/%d/%d", r.v, r.t, r.n);
            text += item;
        }
        text += "\n";
    }
    void line(const std::string& s) { text += s + "\n"; }

private:
    int add(const char* key, Vec p, int index)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.6f %.6f %.6f\n", key, p.x, p.y, p.z);
        text += line;
        return index;
    }
};

// The body's profile: distance from the axis and height at polar angle a (0 at the top),
// with the dimples around stem and calyx and five soft lobes towards the bottom.
Vec body(double a, double phi)
{
    // At the equator this is 1 * 1.08 * 0.97 = 1.048; the last factor narrows the body towards the
    // bottom, from 1 to 0.94.
    double r = std::sin(a) * (1.0 + 0.08 * std::sin(a)) * (1.0 - 0.06 * a / pi);
    // Five whole periods fit in one turn, so the radius at phi = 2 pi meets that at 0. The lobes
    // start below a = 0.45 pi and reach 3.5% of the radius.
    r *= 1.0 + 0.035 * std::cos(5 * phi) * smoothstep(pi * 0.45, pi * 0.9, a);
    double top = a / 0.32, bottom = (pi - a) / 0.3;
    // The two exponentials fade quickly away from their own pole. The top ends at 0.97 - 0.24 =
    // 0.73 instead of 0.97, the bottom at -0.97 + 0.13 = -0.84.
    double y = 0.97 * std::cos(a) - 0.24 * std::exp(-top * top) + 0.13 * std::exp(-bottom * bottom);
    return {r * std::sin(phi), y, r * std::cos(phi)};
}

Vec bodyNormal(double a, double phi)
{
    const double h = 1e-5;
    // Central differences stand in for the two tangents. The order of the cross product makes the
    // normal point outwards: at the equator with phi = 0, down crossed with +x gives +z.
    Vec da = body(a + h, phi) - body(a - h, phi);
    Vec dphi = body(a, phi + h) - body(a, phi - h);
    return unit(cross(da, dphi));
}

void writeBody(Obj& obj, int columns, int rows)
{
    obj.line("g skin");
    obj.line("usemtl skin");
    std::vector<std::vector<Obj::Ref>> grid(rows + 1, std::vector<Obj::Ref>(columns + 1));
    // Each pole is one shared vertex with a fixed normal, because there the radius shrinks to
    // nothing and bodyNormal would scale a vanishing cross product.
    int top = obj.vertex(body(0, 0)), topNormal = obj.normal({0, 1, 0});
    int bottom = obj.vertex(body(pi, 0)), bottomNormal = obj.normal({0, -1, 0});
    for (int j = 0; j <= rows; ++j) {
        double a = pi * j / rows;
        for (int i = 0; i <= columns; ++i) {
            double phi = 2 * pi * i / columns;
            Obj::Ref& r = grid[j][i];
            if (j == 0 || j == rows) {
                r.v = j == 0 ? top : bottom;
                r.n = j == 0 ? topNormal : bottomNormal;
            } else if (i == columns) {
                r = grid[j][0];  // the seam shares positions and normals, not texture coordinates
            } else {
                r.v = obj.vertex(body(a, phi));
                r.n = obj.normal(bodyNormal(a, phi));
            }
            // Runs for poles and seam too, after the copy above, so the last column gets u = 1
            // where column 0 has u = 0. Without that, the last strip would run back through the
            // whole image.
            r.t = obj.texcoord(static_cast<double>(i) / columns, 0.97 - 0.96 * j / rows);
        }
    }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // Corners go upper left, lower left, lower right, upper right, which is
            // counter-clockwise seen from outside. In the first row a and d are the same pole, in
            // the last row b and c are, so those rows take triangles: 64 columns and 48 rows give
            // 2944 quads and 128 triangles.
            const Obj::Ref &a = grid[j][i], &b = grid[j + 1][i], &c = grid[j + 1][i + 1], &d = grid[j][i + 1];
            if (j == 0)
                obj.face({a, b, c});
            else if (j == rows - 1)
                obj.face({a, b, d});
            else
                obj.face({a, b, c, d});
        }
}

// A tube along a bent centre line from inside the top dimple, capped at its end.
void writeStem(Obj& obj)
{
    obj.line("g stem");
    obj.line("usemtl stem");
    const int sides = 10, rings = 8;
    // One coordinate serves the whole stem: 0.998 * 256 = 255.5 falls in image row 255, the upper
    // of the two rows skin() whitens.
    int t = obj.texcoord(0.5, whiteV);
    // Starts at height 0.58, below the dimple's floor at 0.73, so the open lower end is hidden
    // inside the body.
    auto centre = [](double s) { return Vec{0.09 * s * s, 0.58 + 0.42 * s, 0.02 * s}; };
    std::vector<std::vector<Obj::Ref>> ring(rings + 1, std::vector<Obj::Ref>(sides));
    for (int j = 0; j <= rings; ++j) {
        double s = static_cast<double>(j) / rings;
        Vec c = centre(s);
        Vec tangent = unit(centre(s + 1e-4) - centre(s - 1e-4));
        // The tangent points mostly upwards, never along z, so this cross product has length. side
        // and other then span the plane of the ring.
        Vec side = unit(cross(tangent, {0, 0, 1}));
        Vec other = cross(side, tangent);
        double radius = 0.038 - 0.014 * s;
        for (int i = 0; i < sides; ++i) {
            double phi = 2 * pi * i / sides;
            Vec out = side * std::cos(phi) + other * std::sin(phi);
            ring[j][i] = {obj.vertex(c + out * radius), t, obj.normal(out)};
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < sides; ++i) {
            int k = (i + 1) % sides;
            obj.face({ring[j][i], ring[j][k], ring[j + 1][k], ring[j + 1][i]});
        }
    Vec tip = centre(1.0);
    Vec tangent = unit(centre(1.0) - centre(1.0 - 1e-4));
    // The cap's centre lies 0.006 beyond the last ring, which makes the end a low cone instead of
    // a flat disc.
    Obj::Ref cap{obj.vertex(tip + tangent * 0.006), t, obj.normal(tangent)};
    for (int i = 0; i < sides; ++i)
        obj.face({ring[rings][i], ring[rings][(i + 1) % sides], cap});
}

// A cupped blade from the stem, both sides, the back a hair behind the front.
void writeLeaf(Obj& obj)
{
    obj.line("g leaf");
    obj.line("usemtl leaf");
    const int along = 14, across = 8;
    int t = obj.texcoord(0.5, whiteV);
    // the blade leans towards the viewer, so that it shows its face rather than its edge
    Vec base{0.05, 0.93, 0.03}, dir = unit({0.85, 0.3, 0.25}), sideDir = unit(cross(dir, {0, 0.7, 1}));
    Vec up = cross(sideDir, dir);
    auto leaf = [&](double u, double w) {
        // The clamps keep pow away from a negative base, which would give NaN with these
        // exponents. The blade is widest where u^0.75 = 0.5, at about u = 0.4.
        double half = 0.2 * std::pow(std::fmax(0.0, std::sin(pi * std::pow(std::fmin(u, 1.0), 0.75))), 0.9);
        double droop = -0.07 * u * u;
        return base + dir * (0.62 * u) + up * (droop + 0.05 * w * w) + sideDir * (w * half);
    };
    // Each side has its own vertices, since the normals are opposite and the positions are moved
    // 0.002 along them, leaving 0.004 between front and back.
    for (int back = 0; back < 2; ++back) {
        std::vector<std::vector<Obj::Ref>> grid(along + 1, std::vector<Obj::Ref>(across + 1));
        for (int j = 0; j <= along; ++j)
            for (int i = 0; i <= across; ++i) {
                double u = 0.02 + 0.98 * j / along, w = -1.0 + 2.0 * i / across;
                const double h = 1e-5;
                double un = std::fmin(u, 0.99);  // the tip has no width: take its normal just before it
                Vec n = unit(cross(leaf(un, w + h) - leaf(un, w - h), leaf(un + h, w) - leaf(un - h, w)));
                // First bring the normal to the side of up, whatever sign the cross product gave,
                // then turn it for the back; the other order would undo the turn.
                if (dot(n, up) < 0)
                    n = n * -1.0;
                if (back)
                    n = n * -1.0;
                grid[j][i] = {obj.vertex(leaf(u, w) + n * 0.002), t, obj.normal(n)};
            }
        for (int j = 0; j < along; ++j)
            for (int i = 0; i < across; ++i) {
                const Obj::Ref &a = grid[j][i], &b = grid[j][i + 1], &c = grid[j + 1][i + 1], &d = grid[j + 1][i];
                // Tests at mid-blade which way the order a, b, c, d faces. The front keeps that
                // order if it faces up, and the back takes the reverse, so both wind to match
                // their normals.
                Vec facing = cross(leaf(0.5, 0.1) - leaf(0.5, -0.1), leaf(0.6, 0) - leaf(0.4, 0));
                bool counterClockwise = (dot(facing, up) > 0) != (back == 1);
                if (counterClockwise)
                    obj.face({a, b, c, d});
                else
                    obj.face({a, d, c, b});
            }
    }
}

std::string materials()
{
    // These names must match the usemtl lines of the three writers.
    return "# materials of the sample apple\n"
           "newmtl skin\nKa 0.35 0.35 0.35\nKd 0.95 0.95 0.95\nKs 0.55 0.55 0.5\nNs 320\n\n"
           "newmtl stem\nKa 0.2 0.14 0.08\nKd 0.42 0.28 0.14\nKs 0.05 0.05 0.05\nNs 40\n\n"
           "newmtl leaf\nKa 0.1 0.25 0.08\nKd 0.25 0.6 0.18\nKs 0.25 0.3 0.25\nNs 180\n";
}

// Integer hash noise, so the image is the same on every machine.
double hash(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, which the mixing relies on. Different seeds give
    // unrelated patterns for the same x and y.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / double(0xffffff);
}

// Value noise with `cells` lattice cells across u, repeating so the seam does not show.
double noise(double u, double v, int cells, int cellsV, uint32_t seed)
{
    double x = u * cells, y = v * cellsV;
    // Only u repeats: with 5 cells, u = 0.9 lies between lattice columns 4 and 5, and column 5
    // wraps to 0. The v index runs on to cellsV without wrapping.
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return hash(static_cast<uint32_t>(((i % cells) + cells) % cells), static_cast<uint32_t>(j), seed);
    };
    double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

std::vector<unsigned char> skin()
{
    const int n = 256;
    std::vector<double> rgb(n * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples at pixel centres; row 0 has the smallest v, so the image starts at the
            // bottom of the apple.
            double u = (x + 0.5) / n, v = (y + 0.5) / n;
            double blush = 0.55 * noise(u, v, 5, 3, 1) + 0.3 * noise(u, v, 11, 7, 2) + 0.15;
            double red = smoothstep(0.25, 0.75, blush) * (1.0 - 0.55 * smoothstep(0.82, 0.97, v));
            // Many cells round and few up and down stretch the noise into thin streaks from stem
            // to calyx; the weights add up to 1.
            double streak = 0.6 * noise(u, v, 96, 4, 3) + 0.4 * noise(u, v, 48, 9, 4);
            Vec base{0.78, 0.80, 0.30}, deep{0.55, 0.05, 0.07}, bright{0.86, 0.16, 0.12};
            Vec redColour = deep + (bright - deep) * streak;
            // With red and streak both 1 the factor would be 1.25, hence the limit.
            Vec c = base + (redColour - base) * std::fmin(1.0, red * (0.75 + 0.5 * streak));
            double* p = &rgb[(y * n + x) * 3];
            p[0] = c.x;
            p[1] = c.y;
            p[2] = c.z;
        }
    // small pale lenticels, one at most per cell; u runs round the apple, about 3.4 times the
    // distance v covers, so they are narrow across u to look round on the skin
    const int cell = 8;
    const double squeeze = 3.4;
    for (int cy = 0; cy * cell < n; ++cy)
        for (int cx = 0; cx * cell < n; ++cx) {
            if (hash(cx, cy, 5) > 0.5)
                continue;
            double px = cx * cell + hash(cx, cy, 6) * cell, py = cy * cell + hash(cx, cy, 7) * cell;
            double radius = 0.8 + 0.7 * hash(cx, cy, 8);
            // Two pixels each way are enough: the largest radius is 1.5, and the spot has faded
            // out at radius + 0.5 = 2.
            for (int y = static_cast<int>(py) - 2; y <= static_cast<int>(py) + 2; ++y)
                for (int x = static_cast<int>(px) - 2; x <= static_cast<int>(px) + 2; ++x) {
                    if (y < 0 || y >= n)
                        continue;
                    // A spot that crosses the u seam continues on the other edge, while rows
                    // outside the image are dropped.
                    int wx = (x + n) % n;
                    double d = std::hypot((x + 0.5 - px) * squeeze, y + 0.5 - py);
                    double k = 0.5 * (1.0 - smoothstep(radius * 0.5, radius + 0.5, d));
                    double* p = &rgb[(y * n + wx) * 3];
                    p[0] += (0.95 - p[0]) * k;
                    p[1] += (0.90 - p[1]) * k;
                    p[2] += (0.62 - p[2]) * k;
                }
        }
    std::vector<unsigned char> bytes(n * n * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::lround(std::fmin(std::fmax(rgb[i], 0.0), 1.0) * 255));
    // the top rows stay white: the stem and the leaf take their colour from their materials
    for (int y = n - 2; y < n; ++y)
        for (int x = 0; x < n * 3; ++x)
            bytes[y * n * 3 + x] = 255;
    return bytes;
}

bool write(const std::string& path, const void* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size) {
        std::fprintf(stderr, "make_apple: cannot write %s\n", path.c_str());
        return false;
    }
    // Closing flushes the buffer, so a full disk may show only here.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "data";
    Obj obj;
    obj.line("# a sample apple: body of revolution with stem and leaf");
    obj.line("mtllib apple.mtl");
    writeBody(obj, 64, 48);
    writeStem(obj);
    writeLeaf(obj);
    std::string mtl = materials();
    std::vector<unsigned char> image = skin();
    // The directory must exist already, as fopen creates none. The first failure stops the
    // remaining writes.
    bool ok = write(dir + "/apple.obj", obj.text.data(), obj.text.size()) &&
              write(dir + "/apple.mtl", mtl.data(), mtl.size()) && write(dir + "/skin.raw", image.data(), image.size());
    return ok ? 0 : 1;
}
