// Dating and ordering the files of a large generated tree, as a sort does
// before its first file: reports files per second for one and eight pool
// threads.

#include "sorting/date_order.h"
#include "sorting/operation_context.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quenza::sorting;

constexpr std::size_t kFiles = 100'000;

// Runs outside any operation, so no checkpoint and no cache.
class BenchContext : public OperationContext {
public:
    bool operation_en_cours() const override { return false; }
    Checkpoint checkpoint() const override { return {}; }
    std::shared_ptr<const OperationConfig> operation_snapshot() const override { return nullptr; }
    std::shared_ptr<DateCache> operation_date_cache() override { return cache_; }
    void noter_fichier_en_cours(const std::string&) override {}
    std::string langue() const override { return "FR"; }

private:
    std::shared_ptr<DateCache> cache_ = std::make_shared<DateCache>();
};

// A tree of 100 folders of 1,000 small files of mixed kinds, made once.
class Tree {
public:
    Tree() : root_(fs::temp_directory_path() / ("quenza-dates-bench-" + std::to_string(::getpid()))) {
        const char* exts[] = {".jpg", ".pdf", ".mp3", ".txt", ".zip", ".png", ".docx", ".bin"};
        files_.reserve(kFiles);
        for (std::size_t i = 0; i < kFiles; ++i) {
            const fs::path folder = root_ / ("d" + std::to_string(i / 1000));
            if (i % 1000 == 0) fs::create_directories(folder);
            fs::path p = folder / ("f" + std::to_string(i) + exts[i % 8]);
            std::ofstream(p) << i;
            files_.push_back(std::move(p));
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::vector<fs::path>& files() const { return files_; }

private:
    fs::path root_;
    std::vector<fs::path> files_;
};

const Tree& tree() {
    static const Tree t;
    return t;
}

void BM_DateAndOrder(benchmark::State& state) {
    const auto& files = tree().files();
    BenchContext ctx;
    const OperationConfig config;  // default date rule, no period
    const auto threads = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto result = _trier_fichiers_par_date_ancienne(files, ctx, {}, &config, threads);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files.size()));
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DateAndOrder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
