/*
 * Measures how fast _obtenir_date_reelle_fichier dates generated JPEG and MP4 files. Both
 * benchmarks share one corpus, built whole on the first call of corpus(), even if only one of them
 * is run. That call is made while the arguments of read_all are evaluated, so generating the files
 * stays outside the timed loop. Each iteration then reads the full list once.
 */
#include "sorting/date_reader.h"

#include "tests/sorting/date_fixtures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza::test::fixtures;

namespace {

// A folder of generated photos and clips, made once and removed at exit.
struct Corpus {
    // The process id keeps two simultaneous runs out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("quenza-date-bench-" + std::to_string(::getpid()));
    std::vector<fs::path> jpegs, mp4s;

    Corpus() {
        fs::create_directories(root);
        for (int i = 0; i < 10'000; ++i) {
            char date[32];
            // For i = 15 this gives "2011:04:16 10:11:12". Days stop at 28, so the date exists in
            // every month.
            std::snprintf(date, sizeof date, "20%02d:%02d:%02d 10:11:12", 10 + i % 14, 1 + i % 12, 1 + i % 28);
            std::string bytes = jpeg_with_exif(tiff({{0x010F, "Camera maker"}}, {{0x9003, date}, {0x9004, date}}));
            bytes += std::string(2048, '\0');  // stands for the image data
            jpegs.push_back(write(std::string("p").append(std::to_string(i)).append(".jpg"), bytes));
        }
        for (int i = 0; i < 1'000; ++i) {
            // Each clip is dated one day (86400 s) before the previous one; the largest
            // subtraction, 999 days, stays far from wrapping below zero.
            std::string bytes = atom("ftyp", "isom\0\0\0\0isom") + atom("free", std::string(64, '\0')) +
                                atom("moov", mvhd_v0(3786825600u - static_cast<std::uint32_t>(i) * 86400u) +
                                                 atom("trak", atom("tkhd", std::string(84, '\0')))) +
                                atom("mdat", std::string(16384, 'x'));
            mp4s.push_back(write(std::string("v").append(std::to_string(i)).append(".mp4"), bytes));
        }
    }
    ~Corpus() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        fs::path p = root / name;
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

void read_all(benchmark::State& state, const std::vector<fs::path>& files) {
    // Done before the loop so that its cost is not timed.
    quenza::sorting::init_date_reader();
    for (auto _ : state) {
        for (const auto& p : files) {
            benchmark::DoNotOptimize(quenza::sorting::_obtenir_date_reelle_fichier(p));
        }
    }
    // Three iterations over 10,000 files count as 30,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}

// Every photo of a sort is dated from its EXIF block.
void BM_DateOf10000Jpegs(benchmark::State& state) { read_all(state, corpus().jpegs); }
BENCHMARK(BM_DateOf10000Jpegs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clips are dated by walking their atoms, the media data skipped.
void BM_DateOf1000Mp4s(benchmark::State& state) { read_all(state, corpus().mp4s); }
BENCHMARK(BM_DateOf1000Mp4s)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
