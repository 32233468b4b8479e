// Indexing a destination of 100,000 files: cold (no hash cache, every file
// read), warm (unchanged destination, every hash from the cache) and cold
// with the size filter of a sort whose sources match the 20 % of files that
// come in same-size pairs. "Cold" is about the hash cache; the files
// themselves stay in the page cache after the tree is generated.

#include "platform/os.h"
#include "sorting/destination_index.h"
#include "sorting/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <unordered_set>

#include <unistd.h>

namespace fs = std::filesystem;
namespace sorting = quenza::sorting;

namespace {

constexpr int kFiles = 100'000;
constexpr int kPairedFiles = kFiles / 5;  // in pairs of equal size
constexpr int kPerFolder = 500;

fs::path g_root;
std::unordered_set<std::uint64_t> g_paired_sizes;

void write_file(const fs::path& p, std::size_t size, std::mt19937_64& rng) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        c = static_cast<char>(rng());
    }
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Category/year/month folders of kPerFolder files each; the paired files
// share a size with their partner, half of them with the same bytes too.
void generate_tree() {
    std::mt19937_64 rng(42);
    int made = 0;
    auto next_path = [&](int i) {
        const fs::path dir = g_root / ("cat" + std::to_string(i / (kPerFolder * 12) % 9)) /
                             std::to_string(2000 + i / (kPerFolder * 108)) /
                             ("m" + std::to_string(i / kPerFolder % 12));
        fs::create_directories(dir);
        return dir / ("file" + std::to_string(i) + ".bin");
    };
    for (; made < kPairedFiles; made += 2) {
        const std::size_t size = 4096 + static_cast<std::size_t>(made);
        g_paired_sizes.insert(size);
        const fs::path a = next_path(made);
        write_file(a, size, rng);
        const fs::path b = next_path(made + 1);
        if (made % 4 == 0) {
            fs::copy_file(a, b);
        } else {
            write_file(b, size, rng);
        }
    }
    for (; made < kFiles; ++made) {
        write_file(next_path(made), 64 + static_cast<std::size_t>(rng() % 4000), rng);
    }
}

void drop_cache() {
    std::error_code ec;
    fs::remove(quenza::CACHE_HASHES_FILE(), ec);
}

void report(benchmark::State& state) {
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_IndexCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        drop_cache();
        state.ResumeTiming();
        auto r = sorting::_obtenir_indexation_destination(g_root);
        benchmark::DoNotOptimize(r.index);
    }
    report(state);
}

void BM_IndexWarm(benchmark::State& state) {
    drop_cache();
    sorting::_obtenir_indexation_destination(g_root);
    for (auto _ : state) {
        auto r = sorting::_obtenir_indexation_destination(g_root);
        benchmark::DoNotOptimize(r.index);
    }
    report(state);
}

void BM_IndexColdSizeFilter(benchmark::State& state) {
    sorting::IndexationOptions opt;
    opt.tailles_utiles = g_paired_sizes;
    for (auto _ : state) {
        state.PauseTiming();
        drop_cache();
        state.ResumeTiming();
        auto r = sorting::_obtenir_indexation_destination(g_root, opt);
        benchmark::DoNotOptimize(r.index);
    }
    report(state);
}

BENCHMARK(BM_IndexCold)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexWarm)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexColdSizeFilter)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = fs::temp_directory_path() / ("quenza-index-bench-" + std::to_string(::getpid()));
    g_root = work / "destination";
    ::setenv("LOCALAPPDATA", (work / "data").c_str(), 1);
    quenza::platform::ensure_app_dirs();
    std::cerr << "Generating " << kFiles << " files in " << g_root << "...\n";
    generate_tree();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
