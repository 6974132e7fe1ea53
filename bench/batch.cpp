// SPDX-License-Identifier: MIT
// Many loads at once: W worker threads share one list of models, and the files each reader loads
// a second, side by side, as an asset pipeline or a data-set loader would load them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/readers.h"
#include "pek/pek.h"

namespace fs = std::filesystem;

namespace {

// A reader as the batch runs it: pek with its default threads or on one, or a peer.
struct Contender {
    const char* label;
    bench::Reader reader;
    unsigned pekThreads;  // for pek: 0 the default, 1 one thread
};

// Seconds to load every entry of the list once, on workers threads that each take the next entry.
double batch(const Contender& c, const std::vector<std::string>& list, unsigned workers)
{
    if (c.reader == bench::Reader::pek)
        pekSetThreads(c.pekThreads);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> crew;
    for (unsigned w = 0; w < workers; ++w)
        crew.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < list.size();)
                if (!bench::read(c.reader, list[i], false).ok)
                    failed = true;
        });
    for (std::thread& t : crew)
        t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed)
        std::fprintf(stderr, "%s failed to read a file of the list\n", c.label);
    return seconds;
}

std::vector<std::string> defaultFiles()
{
    std::vector<std::string> files;
    for (const fs::path& dir :
         {fs::path(PEK_SOURCE_DIR) / ".." / "shared" / "models" / "real", fs::temp_directory_path() / "pek-bench-v1"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            if (entry.path().extension() == ".obj")
                files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    // usage: pek_batch [--rounds=N] [--loads=N] [FILE.obj...]; without files, the real models and
    // the generated inputs of pek_bench (run it once first to write those)
    int rounds = 5;
    size_t loads = 600;  // per batch, at least: the list repeated up to this
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg.rfind("--loads=", 0) == 0)
            loads = static_cast<size_t>(std::max(1, std::atoi(arg.c_str() + 8)));
        else
            files.push_back(arg);
    }
    if (files.empty())
        files = defaultFiles();
    // the missing materials of some real models, once a load: not the table's business
    pekSetMessageFunc([](void*, int, const char*) {}, nullptr);
    // a file one reader cannot load (a model whose library is missing) would measure other work
    std::vector<Contender> contenders = {{"pek", bench::Reader::pek, 0}, {"pek-t1", bench::Reader::pek, 1}};
    for (bench::Reader r : bench::readers())
        if (r == bench::Reader::rapidobj || r == bench::Reader::fastObj)
            contenders.push_back({bench::name(r), r, 0});
    std::vector<std::string> usable;
    for (const std::string& f : files) {
        bool ok = true;
        for (const Contender& c : contenders) {
            if (c.reader == bench::Reader::pek)
                pekSetThreads(c.pekThreads);
            ok = ok && bench::read(c.reader, f, false).ok;
        }
        if (ok)
            usable.push_back(f);
        else
            std::fprintf(stderr, "left out (a reader cannot load it): %s\n", f.c_str());
    }
    if (usable.empty()) {
        std::fprintf(stderr, "no models to load\n");
        return 1;
    }
    std::vector<std::string> list;
    while (list.size() < loads)
        list.insert(list.end(), usable.begin(), usable.end());

    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> workerCounts = {1, 4, cpus, 2 * cpus};
    std::printf("%zu models, %zu loads a batch, %u CPUs, median of %d rounds, files/s\n\n", usable.size(), list.size(),
                cpus, rounds);
    std::printf("| workers |");
    for (const Contender& c : contenders)
        std::printf(" %s |", c.label);
    std::printf("\n|---:|");
    for (size_t i = 0; i < contenders.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (unsigned workers : workerCounts) {
        // the rounds interleave the readers, so that a slow moment of the machine hits all alike
        std::vector<std::vector<double>> seconds(contenders.size());
        for (int r = 0; r < rounds; ++r)
            for (size_t c = 0; c < contenders.size(); ++c)
                seconds[c].push_back(batch(contenders[c], list, workers));
        std::printf("| %u |", workers);
        for (std::vector<double>& s : seconds) {
            std::sort(s.begin(), s.end());
            std::printf(" %.0f |", static_cast<double>(list.size()) / s[s.size() / 2]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    pekSetThreads(0);
    return 0;
}
