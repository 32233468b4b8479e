// The hash cache file of a large destination: heap held per entry once the
// cache is loaded, the peak resident memory of the load, and the load and
// save times.
//
//   hash_cache_bench [entries, default 100000] [folder, default the
//   temporary folder]
//
// The file is written in a fresh folder and removed at the end. Each load is
// measured in a child process of its own, so that its heap and peak start
// from a clean process.

#include "bench/road_runs.h"
#include "sorting/hash_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::bench::status_kib;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Counts bytes in allocated blocks; memory that was freed but is still held by the allocator is
// left out, so the difference of two readings is what stayed live in between.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Paths and statuses shaped like a sorted destination: category / year /
// month folders, real-looking names, nanosecond times, 64-hex digests.
HashCache made_cache(std::size_t n) {
    // The fixed seed gives the same entries for the same n in every run, as long as the draws
    // below keep their order.
    std::mt19937_64 rng(42);
    static const char* cats[] = {"Images", "Vidéos", "Documents", "Musique", "Archives", "Autres"};
    static const char* hex = "0123456789abcdef";
    HashCache cache;
    for (std::size_t i = 0; i < n; ++i) {
        // Entry 10 gets /home/utilisateur/Tri/Archives/2020/11/IMG_100010.jpg. The index in the
        // name keeps keys distinct, so n calls record n entries.
        const std::string key = "/home/utilisateur/Tri/" + std::string(cats[i % 6]) + "/" +
                                std::to_string(2010 + i % 15) + "/" + (i % 12 < 9 ? "0" : "") +
                                std::to_string(1 + i % 12) + "/IMG_" + std::to_string(100000 + i) + ".jpg";
        FileStatus st;
        // Times fall in the 1e17 ns after 1.6e18, independent of the year in the path; the ctime
        // follows by less than one second.
        st.mtime_ns = 1'600'000'000'000'000'000LL + static_cast<std::int64_t>(rng() % 100'000'000'000'000'000ULL);
        st.ctime_ns = st.mtime_ns + static_cast<std::int64_t>(rng() % 1'000'000'000ULL);
        st.st_dev = 66306;
        st.st_ino = 1'000'000 + i;
        st.size = rng() % 20'000'000;
        std::string h(64, '0');
        for (auto& c : h) c = hex[rng() % 16];
        hash_cache_update(cache, key, st, h);
    }
    return cache;
}

// Runs in the forked child, and its return value becomes the child's exit status. The order
// matters: baselines first, then one load, then the heap and peak readings, and only afterwards
// the repeats and saves.
int measure_load(const fs::path& file, const fs::path& resaved, int repeats) {
    const long rss_start = status_kib("VmRSS");
    const std::size_t heap0 = heap_in_use();
    auto t0 = Clock::now();
    HashCache cache = charger_cache_hashes_depuis(file);
    const double first_load = since(t0);
    const std::size_t heap1 = heap_in_use();
    // VmHWM only rises, so it is read before the repeated loads and saves can push it up.
    const long peak = status_kib("VmHWM");
    const double n = static_cast<double>(cache.size());
    std::printf("  entries loaded          %10zu\n", cache.size());
    std::printf("  heap held per entry     %10.0f B\n", static_cast<double>(heap1 - heap0) / n);
    std::printf("  peak RSS of the load    %10.1f MiB (+%.0f B/entry)\n", static_cast<double>(peak) / 1024.0,
                static_cast<double>(peak - rss_start) * 1024.0 / n);

    // The first load counts as one of the repeats, hence the loop from 1: with 5 repeats, four
    // more follow.
    double best_load = first_load;
    for (int r = 1; r < repeats; ++r) {
        t0 = Clock::now();
        HashCache again = charger_cache_hashes_depuis(file);
        // The time is taken while `again` is still alive, so freeing the loaded cache is not part
        // of it.
        best_load = std::min(best_load, since(t0));
    }
    double best_save = 1e9;
    for (int r = 0; r < repeats; ++r) {
        t0 = Clock::now();
        // Each round writes the same path; the parent compares what the last one left there.
        if (!sauvegarder_cache_hashes_vers(cache, resaved)) {
            std::printf("save failed\n");
            return 1;
        }
        best_save = std::min(best_save, since(t0));
    }
    double best_text = 1e9;
    std::size_t text_size = 0;
    for (int r = 0; r < repeats; ++r) {
        t0 = Clock::now();
        // Builds the text without writing it to a file, to set apart the formatting share of a
        // save. The temporary string is freed within the timed span.
        text_size = cache_hashes_texte(cache).size();
        best_text = std::min(best_text, since(t0));
    }
    std::printf("  load (best of %d)        %10.3f s\n", repeats, best_load);
    std::printf("  save to disk (best)     %10.3f s\n", best_save);
    std::printf("  text only (best)        %10.3f s  (%zu bytes)\n", best_text, text_size);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    // The process id keeps concurrent runs apart, and the final removal takes this folder alone,
    // not the base the user gave.
    const fs::path dir = base / ("hash_cache_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "hash_cache.json";
    const fs::path resaved = dir / "resaved.json";

    {
        // The block's scope frees the built cache before the fork, so the child does not inherit
        // it.
        const std::size_t heap0 = heap_in_use();
        HashCache cache = made_cache(n);
        std::printf("%zu entries\n", n);
        std::printf("  heap per recorded entry %10.0f B\n",
                    static_cast<double>(heap_in_use() - heap0) / static_cast<double>(n));
        if (!sauvegarder_cache_hashes_vers(cache, file)) {
            std::printf("cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("  file                    %10.1f MiB\n", static_cast<double>(fs::file_size(file)) / 1048576.0);
    }
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    // The child starts with only what a fresh process would hold.
    ::malloc_trim(0);

    // Stays 1 if the fork or the wait fails, or if a signal ends the child.
    int rc = 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int child_rc = measure_load(file, resaved, 5);
        std::fflush(stdout);
        // _Exit skips the parent's inherited exit handlers and static destructors, and need not
        // flush stdio, hence the flush just before.
        std::_Exit(child_rc);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        rc = WEXITSTATUS(status);
    }
    // A zero status means every save succeeded, so the resaved file exists. Equal bytes show that
    // loading and saving again reproduces the file; a difference makes the run fail.
    if (rc == 0) {
        std::ifstream a(file, std::ios::binary), b(resaved, std::ios::binary);
        const std::string ta((std::istreambuf_iterator<char>(a)), {}), tb((std::istreambuf_iterator<char>(b)), {});
        std::printf("  resaved file identical  %10s\n", ta == tb ? "yes" : "NO");
        rc = ta == tb ? 0 : 1;
    }
    std::error_code ec;
    // The error_code form does not throw, so a failed cleanup leaves the result unchanged.
    fs::remove_all(dir, ec);
    return rc;
}
