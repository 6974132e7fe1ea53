// Benchmarks: OBJ reading against tinyobjloader, float parsers, geometry, and drawing into a no-op GL layer.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fast_float/fast_float.h>
#include <tiny_obj_loader.h>

#include "pek/pek.h"
#include "pek/text.h"
#include "tools/synth.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name, path;
    size_t bytes;
};

// Leaves the file in the page cache as a model read from disk leaves it: written pages are
// flushed and dropped, then read back in order. How a freshly written file sits in the cache
// depends on how it was written, and on this kernel copying it out took up to twice as long.
void settle(const fs::path& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    static char block[1 << 20];
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
}

std::vector<Input> inputs()
{
    std::vector<Input> list;
    fs::path dir = fs::temp_directory_path() / "pek-bench-v1";
    fs::create_directories(dir);
    const struct {
        const char* name;
        int n;
        bool attributes;
    } generated[] = {{"scan-vtn-quads", 1150, true}, {"plain-triangles", 1110, false}};
    for (const auto& g : generated) {
        fs::path p = dir / (std::string(g.name) + ".obj");
        if (!fs::exists(p) && !synth::writeGrid(p.string(), g.n, g.attributes)) {
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
            std::exit(1);
        }
        settle(p);
        list.push_back({g.name, p.string(), fs::file_size(p)});
    }
    fs::path real = fs::path(PEK_SOURCE_DIR) / "../shared/models/real";
    if (fs::is_directory(real)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(real))
            if (e.path().extension() == ".obj")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& p : files) {
            settle(p);
            list.push_back({p.stem().string(), p.string(), fs::file_size(p)});
        }
    }
    return list;
}

void readPek(benchmark::State& state, const Input& in)
{
    for (auto _ : state) {
        char error[256];
        PEKmodel* m = pekLoadOBJ(in.path.c_str(), error, sizeof error);
        if (!m) {
            state.SkipWithError(error);
            return;
        }
        benchmark::DoNotOptimize(m->numtriangles);
        pekDelete(m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes));
}

void readTinyobj(benchmark::State& state, const Input& in)
{
    for (auto _ : state) {
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        config.mtl_search_path = fs::path(in.path).parent_path().string();
        if (!reader.ParseFromFile(in.path, config)) {
            state.SkipWithError(reader.Error().c_str());
            return;
        }
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes));
}

// The decimals exporters write: six fractional digits, some negative, a few with exponents.
std::vector<std::string> sampleNumbers()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-10, 10);
    std::vector<std::string> out;
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        if (i % 50 == 0)
            std::snprintf(text, sizeof text, "%.7e", value(rng) * 1e-3);
        else
            std::snprintf(text, sizeof text, "%.6f", value(rng));
        out.push_back(text);
    }
    return out;
}

template <class Parse>
void parseNumbers(benchmark::State& state, Parse parse)
{
    static const std::vector<std::string> numbers = sampleNumbers();
    size_t bytes = 0;
    for (const auto& s : numbers)
        bytes += s.size();
    for (auto _ : state)
        for (const auto& s : numbers) {
            float f;
            parse(s.data(), s.data() + s.size(), f);
            benchmark::DoNotOptimize(f);
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}

// Geometry on one loaded model, kept for the whole run.
PEKmodel* cachedModel(const Input& in)
{
    static std::map<std::string, PEKmodel*> models;
    PEKmodel*& m = models[in.path];
    if (!m && (m = pekLoadOBJ(in.path.c_str(), nullptr, 0)))
        pekFacetNormals(m);
    return m;  // null for a model whose material library is missing
}

// Times one geometry operation on a loaded model, in triangles (and vertex bytes) per second.
template <class Operation>
void geometry(benchmark::State& state, const Input& in, Operation operation, bool vertexBytes = false)
{
    PEKmodel* m = cachedModel(in);
    if (!m) {
        state.SkipWithError("cannot load");
        return;
    }
    for (auto _ : state)
        operation(m);
    if (vertexBytes)
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 12 * int64_t{m->numvertices}));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * int64_t{m->numtriangles}));
}

void unitize(benchmark::State& state, const Input& in)
{
    geometry(state, in, [](PEKmodel* m) { benchmark::DoNotOptimize(pekUnitize(m)); }, true);
}

void facetNormals(benchmark::State& state, const Input& in)
{
    geometry(state, in, pekFacetNormals);
}

void vertexNormals(benchmark::State& state, const Input& in)
{
    geometry(state, in, [](PEKmodel* m) { pekVertexNormals(m, 90.0f); });
}

// The scanned mesh with one material, so that mode 22 finds everything it asks for.
PEKmodel* drawModel(const Input& in)
{
    static PEKmodel* m = nullptr;
    if (!m) {
        m = pekReadOBJ(in.path.c_str());
        m->nummaterials = 1;
        m->materials = static_cast<PEKmaterial*>(std::calloc(1, sizeof(PEKmaterial)));
        m->materials[0].name = strdup("default");
        m->materials[0].diffuse[0] = 0.8f;
    }
    return m;
}

void drawPek(benchmark::State& state, const Input& in)
{
    PEKmodel* m = drawModel(in);
    for (auto _ : state)
        pekDraw(m, PEK_SMOOTH | PEK_TEXTURE | PEK_MATERIAL);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * int64_t{m->numtriangles}));
}

// The same GL calls from the same arrays, written out by hand without checks.
void drawBare(benchmark::State& state, const Input& in)
{
    PEKmodel* m = drawModel(in);
    for (auto _ : state) {
        glDisable(GL_COLOR_MATERIAL);
        for (const PEKgroup* g = m->groups; g; g = g->next) {
            const PEKmaterial& mat = m->materials[g->material];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, mat.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mat.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat.specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, mat.shininess);
            glBegin(GL_TRIANGLES);
            for (GLuint i = 0; i < g->numtriangles; ++i) {
                const PEKtriangle& t = m->triangles[g->triangles[i]];
                for (int k = 0; k < 3; ++k) {
                    glNormal3fv(&m->normals[3 * t.nindices[k]]);
                    glTexCoord2fv(&m->texcoords[2 * t.tindices[k]]);
                    glVertex3fv(&m->vertices[3 * t.vindices[k]]);
                }
            }
            glEnd();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * int64_t{m->numtriangles}));
}

// Prints, after the run, pek's throughput over tinyobjloader's for every input.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // single runs, or the median of repetitions, under the benchmark's own name
            if (r.error_occurred || (!r.aggregate_name.empty() && r.aggregate_name != "median"))
                continue;
            std::string name = r.run_name.function_name;  // as registered, without the run's settings
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                rates_[name] = it->second.value;
            auto items = r.counters.find("items_per_second");
            if (items != r.counters.end())
                items_[name] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %12s %8s\n", "input", "pek MB/s", "tinyobj MB/s", "ratio");
        for (const auto& [name, rate] : rates_) {
            if (name.rfind("read/pek/", 0) != 0)
                continue;
            std::string input = name.substr(9);
            double otherRate = find(rates_, "read/tinyobj/" + input);
            if (otherRate > 0)
                std::printf("%-22s %12.1f %12.1f %8.2f\n", input.c_str(), rate / 1e6, otherRate / 1e6, rate / otherRate);
        }

        double pekDraw = find(items_, "draw/pek/scan-vtn-quads"), bare = find(items_, "draw/bare/scan-vtn-quads");
        if (pekDraw > 0 && bare > 0)
            std::printf("\npekDraw mode 22: %.1f Mtri/s, bare loop %.1f Mtri/s, overhead %.1f%%\n", pekDraw / 1e6,
                        bare / 1e6, (bare / pekDraw - 1) * 100);
        std::printf("\n%-22s %14s %14s %14s %10s %12s\n", "model", "unitize Mtri/s", "facets Mtri/s",
                    "vertex Mtri/s", "vn/facets", "unitize GB/s");
        for (const auto& [name, facets] : items_) {
            if (name.rfind("geometry/facetNormals/", 0) != 0)
                continue;
            std::string model = name.substr(22);
            double vn = find(items_, "geometry/vertexNormals90/" + model);
            double un = find(items_, "geometry/unitize/" + model);
            double ub = find(rates_, "geometry/unitize/" + model);
            std::printf("%-22s %14.1f %14.1f %14.1f %10.2f %12.2f\n", model.c_str(), un / 1e6, facets / 1e6, vn / 1e6,
                        vn > 0 ? facets / vn : 0.0, ub / 1e9);
        }
    }

private:
    // a lookup that adds nothing to the maps being walked; 0 for a benchmark that did not run
    static double find(const std::map<std::string, double>& rates, const std::string& name)
    {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> rates_, items_;
};

} // namespace

int main(int argc, char** argv)
{
    // The machine's load moves from second to second: repetitions of the readers run in random
    // order, so that both readers' medians come from the same stretch of time. Flags given on
    // the command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const std::vector<Input> all = inputs();
    for (const Input& in : all) {
        // a large file takes long enough per iteration; small ones repeat as usual. The median of
        // the repetitions leaves out the first, slow on some virtual machines: a process's first
        // touch of fresh memory.
        int iterations = in.bytes > (50u << 20) ? 2 : 0;
        auto* p = benchmark::RegisterBenchmark(("read/pek/" + in.name).c_str(), readPek, in);
        auto* t = benchmark::RegisterBenchmark(("read/tinyobj/" + in.name).c_str(), readTinyobj, in);
        for (auto* b : {p, t}) {
            b->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
            if (iterations)
                b->Iterations(iterations);
        }
    }
    for (const Input& in : all) {
        if (in.name == "scan-vtn-quads") {
            // the textured mesh is the drawing input, into a GL layer that does nothing
            for (auto* b : {benchmark::RegisterBenchmark(("draw/pek/" + in.name).c_str(), drawPek, in),
                            benchmark::RegisterBenchmark(("draw/bare/" + in.name).c_str(), drawBare, in)})
                b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
            continue;
        }
        // the figures that are compared with each other are medians of interleaved repetitions
        benchmark::RegisterBenchmark(("geometry/unitize/" + in.name).c_str(), unitize, in);
        for (auto* b : {benchmark::RegisterBenchmark(("geometry/facetNormals/" + in.name).c_str(), facetNormals, in),
                        benchmark::RegisterBenchmark(("geometry/vertexNormals90/" + in.name).c_str(), vertexNormals, in)
                            ->Unit(benchmark::kMillisecond)})
            b->Repetitions(5)->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("float/pek", [](benchmark::State& s) {
        parseNumbers(s, [](const char* a, const char* b, float& f) { pek::parseFloat(a, b, f); });
    });
    benchmark::RegisterBenchmark("float/fast_float", [](benchmark::State& s) {
        parseNumbers(s, [](const char* a, const char* b, float& f) { fast_float::from_chars(a, b, f); });
    });
    benchmark::RegisterBenchmark("float/std::from_chars", [](benchmark::State& s) {
        parseNumbers(s, [](const char* a, const char* b, float& f) { std::from_chars(a, b, f); });
    });
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
