// Throughput of the file store on one large file: the content hash against
// `openssl dgst -sha256`, and the copy and verified move to another volume
// against `cp`, all on the same file in the same run.
//
//   file_store_bench [size in MiB, default 1024] [folder on another volume,
//   default /dev/shm]
//
// The file is written in a fresh folder of the temporary folder and removed
// at the end. It stays in the page cache, so both sides read from memory.

#include "sorting/hash_cache.h"
#include "sorting/transfer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace quenza::sorting;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs a program without a shell, its output discarded; true on exit 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(const char* what, double bytes, double secs) {
    std::printf("  %-38s %8.2f s  %9.1f MB/s\n", what, secs, bytes / 1e6 / secs);
}

std::uint64_t device_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path other_root = argc > 2 ? fs::path(argv[2]) : fs::path("/dev/shm");
    const double bytes = static_cast<double>(mib) * 1048576.0;

    std::random_device rd;
    const std::string tag = "quenza-bench-" + std::to_string(rd());
    const fs::path work = fs::temp_directory_path() / tag;
    fs::path other = other_root / tag;
    std::error_code ec;
    fs::create_directories(work);
    if (!fs::create_directories(other, ec) || device_of(other) == device_of(work)) {
        std::printf("note: %s is not another volume here; copies stay on one volume\n", other_root.c_str());
        fs::remove_all(other, ec);
        other = work / "other";
        fs::create_directories(other);
    }
    const fs::path file = work / "big.bin";

    {
        std::printf("writing %zu MiB to %s\n", mib, file.c_str());
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1048576);
        std::mt19937_64 gen(42);
        for (std::size_t i = 0; i < mib; ++i) {
            for (std::size_t j = 0; j + 8 <= block.size(); j += 8) {
                std::uint64_t v = gen();
                std::memcpy(block.data() + j, &v, 8);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    int failures = 0;
    std::printf("results (%zu MiB)\n", mib);

    // One read first, so that neither side pays for the disk alone.
    run({"cat", file.string()});

    auto t0 = Clock::now();
    auto hash = _calculer_hash_fichier(file, [] { return true; }, ec);
    report("_calculer_hash_fichier", bytes, seconds_since(t0));
    failures += !hash;

    t0 = Clock::now();
    bool ok = run({"openssl", "dgst", "-sha256", file.string()});
    report(ok ? "openssl dgst -sha256" : "openssl dgst -sha256 (failed)", bytes, seconds_since(t0));

    t0 = Clock::now();
    ok = run({"cp", file.string(), (other / "by-cp.bin").string()});
    report(ok ? "cp to the other volume" : "cp (failed)", bytes, seconds_since(t0));
    fs::remove(other / "by-cp.bin", ec);

    t0 = Clock::now();
    FsStatus st = _copier_fichier_interruptible(file, other / "by-copy.bin", [] { return true; });
    report("_copier_fichier_interruptible", bytes, seconds_since(t0));
    failures += !st.ok();
    fs::remove(other / "by-copy.bin", ec);

    // A verified move reads the source once and its copy once more.
    const fs::path moved = other / "by-move.bin";
    t0 = Clock::now();
    st = _deplacer_fichier_securise(file, moved, hash.value_or(""), [] { return true; });
    report("_deplacer_fichier_securise", bytes, seconds_since(t0));
    failures += !st.ok();
    if (!st.ok()) {
        std::printf("move failed: %s\n", st.message.c_str());
    }

    // Without a hash from the caller the move checks its copy against the
    // bytes it read, hashing them as it copies.
    if (st.ok()) {
        t0 = Clock::now();
        ok = run({"cp", moved.string(), (work / "by-cp-back.bin").string()});
        report(ok ? "cp back (no fsync)" : "cp back (failed)", bytes, seconds_since(t0));
        fs::remove(work / "by-cp-back.bin", ec);
        t0 = Clock::now();
        st = _deplacer_fichier_securise(moved, work / "moved-back.bin", "", [] { return true; });
        report("_deplacer_fichier_securise back, no hash", bytes, seconds_since(t0));
        failures += !st.ok();
    }

    fs::remove_all(other, ec);
    fs::remove_all(work, ec);
    return failures == 0 ? 0 : 1;
}
