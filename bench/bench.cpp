// SPDX-License-Identifier: MIT
// Benchmarks: OBJ reading against the peer readers, tinyobjloader and the floor, pek's scaling with
// threads, float parsers, geometry, and drawing into a no-op GL layer.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fast_float/fast_float.h>

#include "bench/readers.h"
#include "pek/lexer.h"
#include "pek/pek.h"
#include "tools/synth.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name, path;
    size_t bytes;
};

// The generated inputs: long enough per load that each repetition is a few loads, and the ones
// pek's scaling with threads is measured on.
bool isLarge(const Input& in)
{
    return in.bytes > (50u << 20);
}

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

// Reads the input once with every reader before anything is timed: an input pek cannot load (a
// real model whose material library is missing) is left out, and a peer that reads it otherwise
// (fails, or finds other triangles) is pointed out, since its figures would then measure other work.
bool check(const Input& in)
{
    pekSetThreads(0);
    bench::Read own = bench::read(bench::Reader::pek, in.path, true);
    if (!own.ok) {
        std::fprintf(stderr, "skipping %s: %s\n", in.name.c_str(), own.error.c_str());
        return false;
    }
    for (bench::Reader r : bench::readers()) {
        if (r == bench::Reader::pek || r == bench::Reader::floor || r == bench::Reader::floorAll)
            continue;
        bench::Read other = bench::read(r, in.path, true);
        if (!other.ok)
            std::fprintf(stderr, "note: %s cannot read %s: %s\n", bench::name(r), in.name.c_str(), other.error.c_str());
        else if (other.count != own.count)
            std::fprintf(stderr, "note: %s reads %zu triangles from %s, pek %zu\n", bench::name(r), other.count,
                         in.name.c_str(), own.count);
    }
    return true;
}

// check() in a child process: reading every input with every reader leaves the allocator's
// thresholds and free lists where those loads left them, and the loads timed afterwards would pay
// for it (rapidobj took 48 ms instead of 31 on plain-triangles after the real models were
// checked). Checked apart, the timed loads start from the same heap whichever inputs there are.
bool checkApart(const Input& in)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return check(in);
    if (child == 0)
        _exit(check(in) ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        synth::Digits digits;
    } generated[] = {{"scan-vtn-quads", 1150, true, synth::Digits::fixed6},
                     {"plain-triangles", 1110, false, synth::Digits::fixed6},
                     {"scan-vtn-quads-9digits", 1150, true, synth::Digits::significant9}};
    for (const auto& g : generated) {
        fs::path p = dir / (std::string(g.name) + ".obj");
        if (!fs::exists(p) && !synth::writeGrid(p.string(), g.n, g.attributes, g.digits)) {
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
    std::erase_if(list, [](const Input& in) { return !checkApart(in); });
    return list;
}

// The threads "all threads" stands for: what pekSetThreads(0) takes, PEK_THREADS when it is set,
// else the CPUs this process may run on.
unsigned allThreads()
{
    if (const char* text = std::getenv("PEK_THREADS"); text && std::atoi(text) > 0)
        return static_cast<unsigned>(std::atoi(text));
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// One column of the reading tables: a reader, and for pek the threads it is given (0 for all).
struct Column {
    std::string name;
    bench::Reader reader;
    unsigned threads;
};

std::vector<Column> readColumns()
{
    std::vector<Column> list = {{"pek-all", bench::Reader::pek, 0}, {"pek-t1", bench::Reader::pek, 1}};
    for (bench::Reader r : bench::readers())
        if (r != bench::Reader::pek)
            list.push_back({bench::name(r), r, 0});
    return list;
}

// The thread counts of the scaling table between 1 and all, which the reading table has already.
std::vector<Column> scalingColumns()
{
    std::vector<Column> list;
    for (unsigned threads : {2u, 4u, 8u})
        if (threads < allThreads())
            list.push_back({"pek-t" + std::to_string(threads), bench::Reader::pek, threads});
    return list;
}

// A whole load from the file (page cache warm), the model freed, in MB/s of file.
void readFile(benchmark::State& state, const Column& column, const Input& in)
{
    if (column.reader == bench::Reader::pek)
        pekSetThreads(column.threads);
    for (auto _ : state) {
        bench::Read r = bench::read(column.reader, in.path, false);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.count);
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
    geometry(
        state, in, [](PEKmodel* m) { benchmark::DoNotOptimize(pekUnitize(m)); }, true);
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

// Prints, after the run, the reading tables (throughputs, ratios of the medians, pek's scaling)
// and the geometry and drawing summaries; writes the scaling table for the plot when asked.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter(const std::vector<Input>& inputs, std::string scalingFile)
        : inputs_(inputs), scalingFile_(std::move(scalingFile))
    {
    }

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
        printReads();
        printRatios();
        printScaling();

        double pekDraw = find(items_, "draw/pek/scan-vtn-quads"), bare = find(items_, "draw/bare/scan-vtn-quads");
        if (pekDraw > 0 && bare > 0)
            std::printf("\npekDraw mode 22: %.1f Mtri/s, bare loop %.1f Mtri/s, overhead %.1f%%\n", pekDraw / 1e6,
                        bare / 1e6, (bare / pekDraw - 1) * 100);
        std::printf("\n%-22s %14s %14s %14s %10s %12s\n", "model", "unitize Mtri/s", "facets Mtri/s", "vertex Mtri/s",
                    "vn/facets", "unitize GB/s");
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
    // the median throughput of a column on an input, in bytes per second; 0 when it did not run
    double rate(const std::string& column, const Input& in) const
    {
        return find(rates_, "read/" + column + "/" + in.name);
    }

    // the median time of column a over that of column b on an input; 0 when either did not run
    double ratio(const std::string& a, const std::string& b, const Input& in) const
    {
        double ra = rate(a, in), rb = rate(b, in);
        return ra > 0 && rb > 0 ? rb / ra : 0.0;
    }

    // whether any reader ran on the input (a filter may have left it out)
    bool measured(const Input& in) const
    {
        for (const Column& c : readColumns())
            if (rate(c.name, in) > 0)
                return true;
        return false;
    }

    // a figure of a table, or a dash for one that was not measured
    static void cell(double value, int width, int decimals)
    {
        if (value > 0)
            std::printf(" %*.*f", width, decimals, value);
        else
            std::printf(" %*s", width, "-");
    }

    void printReads() const
    {
        std::printf("\nReads, MB/s of file (medians of interleaved repetitions); pek-all: pekSetThreads(0), %u "
                    "threads\n",
                    allThreads());
        std::printf("%-24s %8s", "input", "MB");
        for (const Column& c : readColumns())
            std::printf(" %9s", c.name.c_str());
        std::printf("\n");
        for (const Input& in : inputs_) {
            if (!measured(in))
                continue;
            std::printf("%-24s %8.1f", in.name.c_str(), in.bytes / 1e6);
            for (const Column& c : readColumns())
                cell(rate(c.name, in) / 1e6, 9, 1);
            std::printf("\n");
        }
    }

    void printRatios() const
    {
        // a/b: the median time of column a over that of column b, so that below 1 a is faster
        const struct {
            const char *label, *a, *b;
        } pairs[] = {{"all/rapidobj", "pek-all", "rapidobj"},
                     {"t1/fast_obj", "pek-t1", "fast_obj"},
                     {"t1/tinyobj", "pek-t1", "tinyobj"},
                     {"all/floor", "pek-all", "floor"},
                     {"all/floor-all", "pek-all", "floor-all"},
                     {"t1/floor", "pek-t1", "floor"},
                     {"t1/all", "pek-t1", "pek-all"}};
        std::printf("\nTime ratios of the medians (a/b: a's time over b's; all = pek-all, t1 = pek-t1)\n");
        std::printf("%-24s", "input");
        for (const auto& p : pairs)
            std::printf(" %12s", p.label);
        std::printf("\n");
        for (const Input& in : inputs_) {
            if (!measured(in))
                continue;
            std::printf("%-24s", in.name.c_str());
            for (const auto& p : pairs)
                cell(ratio(p.a, p.b, in), 12, 2);
            std::printf("\n");
        }
    }

    // pek on the large inputs at 1, 2, 4, 8 and all threads: MB/s, and the speedup over 1 thread
    void printScaling() const
    {
        std::vector<std::pair<unsigned, std::string>> rows = {{1, "pek-t1"}};
        for (const Column& c : scalingColumns())
            rows.push_back({c.threads, c.name});
        rows.push_back({allThreads(), "pek-all"});
        std::vector<const Input*> large;
        for (const Input& in : inputs_)
            if (isLarge(in) && measured(in))
                large.push_back(&in);
        if (large.empty())
            return;

        std::printf("\npek's scaling, MB/s of file (speedup over 1 thread)\n%-8s", "threads");
        for (const Input* in : large)
            std::printf(" %30s", in->name.c_str());
        std::printf("\n");
        for (const auto& [threads, column] : rows) {
            std::printf("%-8u", threads);
            for (const Input* in : large) {
                double r = rate(column, *in), one = rate("pek-t1", *in);
                if (r > 0 && one > 0)
                    std::printf(" %22.1f (%5.2f)", r / 1e6, r / one);
                else
                    std::printf(" %30s", "-");
            }
            std::printf("\n");
        }

        if (scalingFile_.empty())
            return;
        std::FILE* f = std::fopen(scalingFile_.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", scalingFile_.c_str());
            return;
        }
        // tab-separated for the plot: a header of input names, then one row of MB/s per thread count,
        // NaN for a figure that was not measured
        std::fprintf(f, "threads");
        for (const Input* in : large)
            std::fprintf(f, "\t%s", in->name.c_str());
        std::fprintf(f, "\n");
        for (const auto& [threads, column] : rows) {
            std::fprintf(f, "%u", threads);
            for (const Input* in : large) {
                double r = rate(column, *in);
                if (r > 0)
                    std::fprintf(f, "\t%.1f", r / 1e6);
                else
                    std::fprintf(f, "\tNaN");
            }
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }

    // a lookup that adds nothing to the maps being walked; 0 for a benchmark that did not run
    static double find(const std::map<std::string, double>& rates, const std::string& name)
    {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    }

    const std::vector<Input>& inputs_;
    std::string scalingFile_;
    std::map<std::string, double> rates_, items_;
};

}  // namespace

int main(int argc, char** argv)
{
    // --scaling_tsv=FILE is this benchmark's own flag: where to write the scaling table for the plot
    const std::string scalingFlag = "--scaling_tsv=";
    std::string scalingFile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], scalingFlag.c_str(), scalingFlag.size()) == 0)
            scalingFile = argv[i] + scalingFlag.size();
        else
            args.push_back(argv[i]);
    }
    // The machine's load moves from second to second: repetitions of the readers run in random
    // order, so that every reader's median comes from the same stretch of time. Flags given on
    // the command line come later and win.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const std::vector<Input> all = inputs();
    const std::vector<Column> columns = readColumns(), scaling = scalingColumns();
    for (const Input& in : all) {
        // a large file takes long enough per iteration; small ones repeat as usual. The median of
        // the repetitions leaves out the first, slow on some virtual machines: a process's first
        // touch of fresh memory.
        std::vector<Column> measured = columns;
        if (isLarge(in))
            measured.insert(measured.end(), scaling.begin(), scaling.end());
        for (const Column& c : measured) {
            auto* b = benchmark::RegisterBenchmark(("read/" + c.name + "/" + in.name).c_str(), readFile, c, in);
            // wall-clock time: a reader's own threads do the work while the timing thread waits
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
            if (isLarge(in))
                b->Iterations(2);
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
        if (in.name == "scan-vtn-quads-9digits")
            continue;  // the scanned mesh again, to the reader only: its geometry is the same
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
    SummaryReporter reporter(all, scalingFile);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
