// Micro-benchmarks of the functions every file of a sort goes through:
// category detection, destination folder, date reading per format, the
// content hash, the looks beneath the held destination; and of the pack and
// grid managers that lay out every window.

#include "bench/tree_generator.h"
#include "platform/beneath.h"
#include "sorting/category.h"
#include "sorting/date_order.h"
#include "sorting/date_reader.h"
#include "sorting/destination.h"
#include "sorting/hash_cache.h"
#include "sorting/root_guard.h"
#include "toolkit/geometry.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::sorting;

namespace {

// Stands for a running operation, so its date cache is used: a run dates
// every file in its date pass before any destination is built.
class BenchContext : public OperationContext {
public:
    bool operation_en_cours() const override { return true; }
    Checkpoint checkpoint() const override { return {}; }
    std::shared_ptr<const OperationConfig> operation_snapshot() const override { return nullptr; }
    std::shared_ptr<DateCache> operation_date_cache() override { return cache_; }
    void noter_fichier_en_cours(const std::string&) override {}
    std::string langue() const override { return "FR"; }

private:
    std::shared_ptr<DateCache> cache_ = std::make_shared<DateCache>();
};

const std::vector<std::string>& sample_names() {
    static const std::vector<std::string> names = {
        "IMG_2041.JPG",   "vacances été.jpeg", "rapport final.pdf", "budget 2024.xlsx", "contrat.docx",
        "track 01.mp3",   "VID_20190514.mp4",  "sauvegarde.tar.gz", "setup.exe",        "main.cpp",
        "logo.psd",       "notes",             ".profile",          "données.csv",      "archive.7z",
        "clip.MOV",       "font.ttf",          "page.html",         "image.heic",       "inconnu.xyz9"};
    return names;
}

void BM_CategoryDetection(benchmark::State& state) {
    std::vector<fs::path> paths;
    for (const auto& n : sample_names()) paths.push_back(fs::path("/home/user/Téléchargements") / n);
    for (auto _ : state) {
        for (const auto& p : paths) benchmark::DoNotOptimize(_detecter_categorie_fichier(p));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_CategoryDetection);

// One real folder of small files, one per name, made once.
struct Folder {
    fs::path root = fs::temp_directory_path() / ("quenza-hot-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(root); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

void BM_DestinationPath(benchmark::State& state) {
    std::vector<fs::path> paths;
    for (const auto& n : sample_names()) paths.push_back(folder().write("dest-" + n, "x"));
    BenchContext ctx;
    OperationConfig cfg = OperationConfig::from_sort_config(SortConfig::defaults());
    cfg.lang = "FR";
    cfg.format_mois = "chiffre_nom";
    const fs::path root = "/mnt/sorted";
    // The run's date pass, before the files are placed.
    _trier_fichiers_par_date_ancienne(paths, ctx, {}, &cfg);
    for (auto _ : state) {
        for (const auto& p : paths) benchmark::DoNotOptimize(_construire_chemin_destination(root, p, &cfg, ctx));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_DestinationPath);

// Date reading of one format over 100 files of a few KiB.
void date_of(benchmark::State& state, const std::string& ext, const std::function<std::string(int)>& make) {
    init_date_reader();
    std::vector<fs::path> files;
    for (int i = 0; i < 100; ++i) files.push_back(folder().write("d" + std::to_string(i) + ext, make(i)));
    for (auto _ : state) {
        for (const auto& f : files) benchmark::DoNotOptimize(_obtenir_date_reelle_fichier(f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

const char* kDate = "2019:05:14 10:11:12";

void BM_DateJpeg(benchmark::State& s) {
    date_of(s, ".jpg", [](int i) { return bench::make_jpeg(kDate, 4096, static_cast<std::uint64_t>(i)); });
}
void BM_DateMp4MoovFirst(benchmark::State& s) {
    date_of(s, ".mp4", [](int i) { return bench::make_mp4(3640000000u, 65536, static_cast<std::uint64_t>(i), true); });
}
void BM_DateMp4MoovLast(benchmark::State& s) {
    date_of(s, ".mp4", [](int i) { return bench::make_mp4(3640000000u, 65536, static_cast<std::uint64_t>(i), false); });
}
void BM_DatePdf(benchmark::State& s) {
    date_of(s, ".pdf", [](int i) { return bench::make_pdf(kDate, 16384, static_cast<std::uint64_t>(i)); });
}
void BM_DateDocx(benchmark::State& s) {
    date_of(s, ".docx", [](int i) { return bench::make_office("docx", kDate, 8192, static_cast<std::uint64_t>(i)); });
}
void BM_DateXlsx(benchmark::State& s) {
    date_of(s, ".xlsx", [](int i) { return bench::make_office("xlsx", kDate, 8192, static_cast<std::uint64_t>(i)); });
}
void BM_DateMp3(benchmark::State& s) {
    date_of(s, ".mp3", [](int i) { return bench::make_mp3("2019", 8192, static_cast<std::uint64_t>(i)); });
}
void BM_DateZip(benchmark::State& s) {
    date_of(s, ".zip", [](int i) { return bench::make_zip(8192, static_cast<std::uint64_t>(i)); });
}
// No date in the content: the modification time.
void BM_DateCode(benchmark::State& s) {
    date_of(s, ".py", [](int i) { return "x = " + std::to_string(i) + "\n"; });
}
BENCHMARK(BM_DateJpeg);
BENCHMARK(BM_DateMp4MoovFirst);
BENCHMARK(BM_DateMp4MoovLast);
BENCHMARK(BM_DatePdf);
BENCHMARK(BM_DateDocx);
BENCHMARK(BM_DateXlsx);
BENCHMARK(BM_DateMp3);
BENCHMARK(BM_DateZip);
BENCHMARK(BM_DateCode);

// SHA-256 of one file of the given size, read from the page cache.
void BM_HashFile(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const fs::path p = folder().write("hash-" + std::to_string(size) + ".bin", bytes);
    for (auto _ : state) {
        std::error_code ec;
        benchmark::DoNotOptimize(_calculer_hash_fichier(p, {}, ec));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_HashFile)->Arg(4 << 10)->Arg(256 << 10)->Arg(1 << 20)->Arg(64 << 20)->UseRealTime();

// A window's worth of packed children: a header, a side bar, a body.
void BM_PackLayout(benchmark::State& state) {
    std::vector<toolkit::PackRecord> slaves;
    const char* sides[] = {"top", "left", "right", "bottom"};
    for (int i = 0; i < state.range(0); ++i) {
        toolkit::PackRecord r;
        r.rw = 80 + i % 7 * 10;
        r.rh = 24 + i % 5 * 4;
        r.side = sides[i % 4];
        r.expand = i % 3 == 0;
        r.fillx = i % 2 == 0;
        r.filly = i % 4 == 1;
        r.px1 = r.px2 = 4;
        r.py1 = r.py2 = 2;
        r.anchor = i % 2 ? "nw" : "center";
        slaves.push_back(r);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(toolkit::_pack_natural(slaves));
        benchmark::DoNotOptimize(toolkit::_pack_layout(1280, 800, slaves));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackLayout)->Arg(8)->Arg(64);

// A form grid of n x 4 cells, weighted columns, some spans and stickies.
void BM_GridLayout(benchmark::State& state) {
    std::vector<toolkit::GridCellRecord> cells;
    const char* sticky[] = {"", "w", "ew", "nsew"};
    for (int r = 0; r < state.range(0); ++r) {
        for (int c = 0; c < 4; ++c) {
            toolkit::GridCellRecord g;
            g.r = r;
            g.c = c;
            g.cs = (c == 2 && r % 3 == 0) ? 2 : 1;
            g.rw = 60 + c * 20;
            g.rh = 28;
            g.sticky = sticky[(r + c) % 4];
            g.px1 = g.px2 = 6;
            g.py1 = g.py2 = 3;
            cells.push_back(g);
            if (g.cs == 2) break;
        }
    }
    toolkit::TrackMap cols, rows;
    cols[1].weight = toolkit::Value(1);
    cols[3].weight = toolkit::Value(2);
    cols[0].uniform = toolkit::Value("a");
    cols[2].uniform = toolkit::Value("a");
    rows[state.range(0) - 1].weight = toolkit::Value(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(toolkit::_grid_natural(cells, cols, rows));
        benchmark::DoNotOptimize(toolkit::_grid_layout(1280, 900, cells, cols, rows));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_GridLayout)->Arg(10)->Arg(100);

// The looks every file of a sort pays below its held destination, in a
// month folder three levels down: arg 0 resolves beneath the root by the
// kernel (openat2), arg 1 by the walk folder by folder that stands in for it
// on an older kernel.
struct HeldMonth {
    fs::path root = folder().root / "dest";
    fs::path month = root / "Documents/2015/06_Juin";
    fs::path file = month / "facture.pdf";
    std::optional<RootGuard> guard;
    struct stat st {};
    HeldMonth() {
        fs::create_directories(month);
        std::ofstream(file) << "PDF";
        guard = RootGuard::take(root);
        FsStatus why;
        guard->folder_fd(month, why);
        ::lstat(file.c_str(), &st);
    }
};

HeldMonth& held_month() {
    static HeldMonth h;
    return h;
}

void walk_if_asked(benchmark::State& state, std::optional<platform::ScopedWalkBeneath>& walk) {
    if (state.range(0) == 1) walk.emplace();
}

// The arrival check after a rename or a copy's publication: the record's
// path from the root reaches the file, with no link at any level.
void BM_ArrivalCheckBeneath(benchmark::State& state) {
    HeldMonth& h = held_month();
    std::optional<platform::ScopedWalkBeneath> walk;
    walk_if_asked(state, walk);
    for (auto _ : state) benchmark::DoNotOptimize(h.guard->reaches(h.file.native(), h.st.st_dev, h.st.st_ino));
}
BENCHMARK(BM_ArrivalCheckBeneath)->Arg(0)->Arg(1);

// The same look as one lookup from the root's descriptor that follows a
// link in a middle folder, for comparison.
void BM_ArrivalCheckFromRootFollowingLinks(benchmark::State& state) {
    HeldMonth& h = held_month();
    const int root = ::open(h.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string relative = h.file.lexically_relative(h.root).string();
    for (auto _ : state) {
        struct stat st {};
        benchmark::DoNotOptimize(::fstatat(root, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW));
    }
    ::close(root);
}
BENCHMARK(BM_ArrivalCheckFromRootFollowingLinks);

// The held folder looked at right before a rename into it or a copy's
// publication there, against the one look per round it had before.
void BM_HeldFolderLookedAtNow(benchmark::State& state) {
    HeldMonth& h = held_month();
    std::optional<platform::ScopedWalkBeneath> walk;
    walk_if_asked(state, walk);
    FsStatus why;
    for (auto _ : state) benchmark::DoNotOptimize(h.guard->folder_fd_now(h.month.native(), why, false));
}
BENCHMARK(BM_HeldFolderLookedAtNow)->Arg(0)->Arg(1);

void BM_HeldFolderLookedAtOncePerRound(benchmark::State& state) {
    HeldMonth& h = held_month();
    FsStatus why;
    for (auto _ : state) benchmark::DoNotOptimize(h.guard->folder_fd(h.month, why, false, false));
}
BENCHMARK(BM_HeldFolderLookedAtOncePerRound);

// A copy's temporary made by its path beneath the root, looked for at its
// path again and found in the held folder, then removed; against one made
// in the held folder alone.
void BM_TemporaryMadeBeneath(benchmark::State& state) {
    HeldMonth& h = held_month();
    std::optional<platform::ScopedWalkBeneath> walk;
    walk_if_asked(state, walk);
    FsStatus why;
    const int dir = h.guard->folder_fd(h.month, why, false, false);
    const std::string temp = (h.month / ".facture.pdf.QUENZA-copy-bench.tmp").native();
    for (auto _ : state) {
        const int fd = h.guard->open_beneath(temp, O_RDWR | O_CREAT | O_EXCL, 0600);
        struct stat made {};
        struct stat at_its_path {};
        struct stat there {};
        ::fstat(fd, &made);
        benchmark::DoNotOptimize(h.guard->stat_beneath(temp, at_its_path));
        benchmark::DoNotOptimize(::fstatat(dir, ".facture.pdf.QUENZA-copy-bench.tmp", &there, AT_SYMLINK_NOFOLLOW));
        ::close(fd);
        ::unlinkat(dir, ".facture.pdf.QUENZA-copy-bench.tmp", 0);
    }
}
BENCHMARK(BM_TemporaryMadeBeneath)->Arg(0)->Arg(1);

void BM_TemporaryMadeInTheHeldFolder(benchmark::State& state) {
    HeldMonth& h = held_month();
    FsStatus why;
    const int dir = h.guard->folder_fd(h.month, why, false, false);
    for (auto _ : state) {
        const int fd = ::openat(dir, ".facture.pdf.QUENZA-copy-bench.tmp", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
        struct stat made {};
        ::fstat(fd, &made);
        ::close(fd);
        ::unlinkat(dir, ".facture.pdf.QUENZA-copy-bench.tmp", 0);
    }
}
BENCHMARK(BM_TemporaryMadeInTheHeldFolder);

}  // namespace

BENCHMARK_MAIN();
