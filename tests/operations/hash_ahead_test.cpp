#include "operations/hash_ahead.h"

#include "operations/duplicates.h"
#include "operations/hash_need.h"
#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "operations/ui_queue.h"
#include "platform/worker_thread.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
namespace sorting = quenza::sorting;
using ops::DonneesOperation;
using ops::Empreinte;
using ops::HachageAnticipe;
using quenza::test::TempDir;

namespace {

constexpr const char* SHA_0123456789 = "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882";

std::shared_ptr<ops::OperationRun> new_run() {
    auto config = std::make_shared<const sorting::OperationConfig>();
    return std::make_shared<ops::OperationRun>(config, ops::UiPoster(std::make_shared<ops::UiInbox>()),
                                               ops::OperationRun::Recorder{});
}

sorting::FileStatus status_of(const fs::path& p) {
    std::error_code ec;
    return *sorting::file_status(p, ec);
}

// Moves the modification time a day back: the status can only differ
// afterwards, however fast the test runs.
void age(const fs::path& p) {
    fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(24));
}

// The files of a run as the walk records them, in the loop's order: copies,
// same-size files of other contents, sizes met once, an empty pair, a
// folder where a file was listed, a file with a valid cache entry and one
// with a stale entry.
struct Tree {
    TempDir dir;
    DonneesOperation donnees;
    std::vector<fs::path> files;
    sorting::HashCache cache;

    fs::path add(const std::string& name, const std::string& content) {
        auto p = dir.write(name, content);
        donnees.operation_tailles[p.string()] = content.size();
        files.push_back(p);
        return p;
    }

    Tree() {
        for (int i = 0; i < 40; ++i) {
            // Files i and i + 30 are copies; most others share a size.
            const std::string text = "contenu-" + std::to_string(i % 10) + std::string(static_cast<std::size_t>(i % 3), 'x');
            add("f" + std::to_string(i) + ".bin", text);
        }
        add("seul-1.bin", std::string(301, 'u'));
        add("seul-2.bin", std::string(302, 'v'));
        add("vide-1", "");
        add("vide-2", "");
        const fs::path folder = dir / "dossier.bin";
        fs::create_directory(folder);
        donnees.operation_tailles[folder.string()] = 10;  // the size of "contenu-1x"
        files.push_back(folder);
        const fs::path cached = add("cached.bin", "0123456789");
        cache[cached.string()] = sorting::HashCacheEntry::from_status(status_of(cached), std::string(64, 'a')).to_json();
        const fs::path stale = add("stale.bin", "abcdefghij");
        sorting::FileStatus old = status_of(stale);
        old.size += 1;
        cache[stale.string()] = sorting::HashCacheEntry::from_status(old, std::string(64, 'b')).to_json();
        ops::_preparer_tailles_operation(donnees, files);
        donnees.operation_tailles_destination = ops::SizeSet{};
    }
};

struct Outcome {
    std::vector<Empreinte> empreintes;
    std::string cache;
    bool modifie = false;
    bool operator==(const Outcome&) const = default;
};

// The loop of a simulation over the tree: every file at its turn, with the
// pool's answer when there is a pool.
Outcome run_loop(Tree& t, sorting::HashCache cache, HachageAnticipe* pool) {
    Outcome o;
    t.donnees.cache_hashes_modifie.store(false);
    for (std::size_t i = 0; i < t.files.size(); ++i) {
        o.empreintes.push_back(
            ops::_empreinte_utile(t.files[i], cache, false, t.donnees, {}, pool ? pool->prendre(i) : nullptr));
    }
    o.cache = sorting::cache_hashes_texte(cache);
    o.modifie = t.donnees.cache_hashes_modifie.load();
    return o;
}

bool candidate(const Tree& t, const fs::path& f) { return ops::_hachage_complet_prevu(f, false, t.donnees); }

// Counts the files the pools hashed; the test can wait for a number.
struct Counter {
    std::mutex m;
    std::condition_variable cv;
    std::size_t n = 0;
    void operator()(const fs::path&) {
        std::lock_guard lock(m);
        ++n;
        cv.notify_all();
    }
    bool wait_for(std::size_t want) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return n >= want; });
    }
};

}  // namespace

// Hashing ahead changes nothing the loop sees: the same readability and
// hashes in the same order, the same cache contents and change flag,
// whatever the number of threads and the window.
TEST(HashAhead, SameResultsAndCacheAsTheLoopAlone) {
    Tree t;
    const Outcome reference = run_loop(t, t.cache, nullptr);
    // The fixture covers what it claims.
    EXPECT_EQ(reference.empreintes[40], (Empreinte{true, std::nullopt}));                   // a size met once
    EXPECT_EQ(reference.empreintes[44], (Empreinte{false, std::nullopt}));                  // the folder
    EXPECT_EQ(reference.empreintes[45], (Empreinte{true, std::string(64, 'a')}));           // cached
    EXPECT_NE(reference.empreintes[46].hash, std::optional<std::string>(std::string(64, 'b')));  // stale
    EXPECT_TRUE(reference.modifie);

    using E = HachageAnticipe::Ecritures;
    const struct {
        std::size_t threads;
        std::size_t window;
        E writes;
    } rows[] = {{0, 64, E::AuTourSeulement}, {1, 1, E::Quelconques},    {2, 3, E::AuTourSeulement},
                {4, 64, E::Quelconques},     {8, 2, E::AuTourSeulement}, {8, 64, E::AuTourSeulement}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.threads) + " threads, window " + std::to_string(r.window) +
                     (r.writes == E::AuTourSeulement ? ", writes at the turn only" : ""));
        auto run = new_run();
        HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache, *run,
                             r.writes, r.threads, r.window);
        EXPECT_EQ(run_loop(t, t.cache, &pool), reference);
    }
}

// A pool the system gives fewer threads than it asks for, or none, runs
// with those it got, and the loop still finds what it finds alone.
TEST(HashAhead, APoolGivenFewerThreadsThanItAsksForGivesTheSameResults) {
    Tree t;
    const Outcome reference = run_loop(t, t.cache, nullptr);
    for (const std::size_t allowed : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(allowed) + " threads of 4");
        const quenza::platform::ScopedWorkerStartFaults faults(allowed);
        auto run = new_run();
        {
            HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache,
                                 *run, HachageAnticipe::Ecritures::Quelconques, 4, 8);
            EXPECT_EQ(faults.refusees(), 1u);
            EXPECT_EQ(HachageAnticipe::fils_vivants(), allowed);
            EXPECT_EQ(run_loop(t, t.cache, &pool), reference);
        }
        EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
    }
}

// A candidate whose cache entry no longer holds for it (its content changed
// since, or it was renamed away and back, as an undo does, which moves its
// change time) is read in full at its turn: the pool hashes it ahead as one
// with no entry, while one whose entry holds is left to the cache.
TEST(HashAhead, AFileWhoseCacheEntryNoLongerHoldsIsHashedAheadAndOneThatHoldsIsNot) {
    Tree t;
    const fs::path renamed = t.dir / "f7.bin";
    sorting::FileStatus before = status_of(renamed);
    before.ctime_ns -= 1000;
    t.cache[renamed.string()] = sorting::HashCacheEntry::from_status(before, std::string(64, 'd')).to_json();
    const fs::path stale = t.dir / "stale.bin";
    const fs::path cached = t.dir / "cached.bin";
    for (const fs::path& f : {renamed, stale, cached}) ASSERT_TRUE(candidate(t, f)) << f;

    std::mutex m;
    std::condition_variable cv;
    std::set<fs::path> hashed;
    const ops::ScopedHachageAnticipe seam(4, 64, [&](const fs::path& f) {
        std::lock_guard lock(m);
        hashed.insert(f);
        cv.notify_all();
    });
    auto run = new_run();
    {
        HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache, *run,
                             HachageAnticipe::Ecritures::Quelconques);
        {
            // Each is taken by a thread before the loop reaches it.
            std::unique_lock lock(m);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return hashed.count(renamed) != 0 && hashed.count(stale) != 0; }))
                << "a file whose entry no longer holds is left to the loop's own read";
        }
        const Outcome o = run_loop(t, t.cache, &pool);
        EXPECT_EQ(o, run_loop(t, t.cache, nullptr));
    }
    EXPECT_EQ(hashed.count(cached), 0u) << "a file whose entry holds is read by nobody";
}

// A file that changes, vanishes or becomes a folder after its hash was
// taken ahead gives at its turn what the loop alone gives then.
TEST(HashAhead, FileChangedOrRemovedAfterItsHashGivesWhatItsTurnFinds) {
    Tree t;
    const fs::path changed = t.files[0];
    const fs::path removed = t.files[12];
    const fs::path replaced = t.files[24];
    std::size_t candidates = 0;
    for (const auto& f : t.files) {
        candidates += candidate(t, f) && t.cache.count(f.string()) == 0 ? 1 : 0;
    }
    Counter hashed;
    const ops::ScopedHachageAnticipe seam(2, t.files.size(), std::ref(hashed));
    auto run = new_run();
    HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache, *run,
                         HachageAnticipe::Ecritures::AuTourSeulement);
    // Every candidate but the folder is hashed before the loop begins.
    ASSERT_TRUE(hashed.wait_for(candidates - 1));

    std::ofstream(changed, std::ios::binary | std::ios::trunc) << "CONTENU-0";  // same size
    age(changed);
    fs::remove(removed);
    fs::remove(replaced);
    fs::create_directory(replaced);

    const Outcome pooled = run_loop(t, t.cache, &pool);
    // Nothing changes any more: the loop alone must agree.
    const Outcome alone = run_loop(t, t.cache, nullptr);
    EXPECT_EQ(pooled, alone);
    EXPECT_EQ(pooled.empreintes[12], (Empreinte{false, std::nullopt}));
    EXPECT_EQ(pooled.empreintes[24], (Empreinte{false, std::nullopt}));
    std::error_code ec;
    EXPECT_EQ(pooled.empreintes[0], (Empreinte{true, sorting::_calculer_hash_fichier(changed, {}, ec)}));
}

// The hash taken ahead is used only while the cache has no valid entry and
// the file's status is the one it was taken with; then the cache records
// exactly what a fresh hash would have recorded.
TEST(HashAhead, HashTakenAheadStandsOnlyForTheSameStatus) {
    const std::string planted(64, 'c');
    const std::string ahead(64, 'd');
    struct Row {
        const char* name;
        bool valid_entry;  // the cache holds a valid entry for the file
        bool change;       // the file changes after the hash was taken
        bool remove;
        bool absent;  // the pool saw no entry and only the turn writes it
        std::optional<std::string> expected;  // none: not readable
    };
    const Row rows[] = {
        {"same status: the hash taken ahead", false, false, false, false, ahead},
        {"same status, no entry seen: no lookup", false, false, false, true, ahead},
        {"a valid cache entry wins", true, false, false, false, planted},
        {"changed: hashed again at its turn", false, true, false, false, SHA_0123456789},
        {"changed, no entry seen: hashed again at its turn", false, true, false, true, SHA_0123456789},
        {"removed: not readable", false, false, true, true, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        DonneesOperation donnees;
        const fs::path p = dir.write("a.bin", r.change ? "9876543210" : "0123456789");
        ops::HashAvance avance;
        avance.statut = status_of(p);
        avance.hash = ahead;
        avance.cle = p.string();
        avance.entree = sorting::HashCacheEntry::from_status(avance.statut, ahead).to_json();
        avance.absent_du_cache = r.absent;
        sorting::HashCache cache;
        if (r.valid_entry) {
            cache[p.string()] = sorting::HashCacheEntry::from_status(avance.statut, planted).to_json();
        }
        if (r.change) {
            std::ofstream(p, std::ios::binary | std::ios::trunc) << "0123456789";
            age(p);
        }
        if (r.remove) {
            fs::remove(p);
        }
        const Empreinte e = ops::_empreinte_utile(p, cache, true, donnees, {}, &avance);
        if (!r.expected) {
            EXPECT_EQ(e, (Empreinte{false, std::nullopt}));
            EXPECT_TRUE(cache.empty());
            EXPECT_FALSE(donnees.cache_hashes_modifie);
            continue;
        }
        EXPECT_EQ(e, (Empreinte{true, *r.expected}));
        EXPECT_EQ(donnees.cache_hashes_modifie.load(), !r.valid_entry);
        ASSERT_EQ(cache.size(), 1u);
        EXPECT_EQ(cache.begin()->first, p.string());
        EXPECT_TRUE(cache.begin()->second == sorting::HashCacheEntry::from_status(status_of(p), *r.expected).to_json());
    }
}

// A paused run reads nothing ahead, and the pool lets its threads go (and
// joins them) even while the pause lasts; a stop does the same.
TEST(HashAhead, PauseReadsNothingAndTheEndJoinsEveryThread) {
    Tree t;
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "paused");
        Counter hashed;
        const ops::ScopedHachageAnticipe seam(4, 8, std::ref(hashed));
        auto run = new_run();
        run->pause_event().clear();
        if (stop) {
            run->stop_event().set();
        }
        {
            HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache, *run,
                                 HachageAnticipe::Ecritures::Quelconques);
            EXPECT_GT(HachageAnticipe::fils_vivants(), 0u);
            if (stop) {
                // Nothing was hashed ahead: the loop would read each file.
                for (std::size_t i = 0; i < t.files.size(); ++i) EXPECT_EQ(pool.prendre(i), nullptr);
            }
        }
        EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
        EXPECT_EQ(hashed.n, 0u);
    }
}

// While the loop waits for a file a thread is reading, it is told how far
// that read got, so a long read ahead can move the progress bar.
TEST(HashAhead, WaitingForAFilesThreadTellsHowFarItsReadGot) {
    Tree t;
    ASSERT_TRUE(candidate(t, t.files[0]));
    const ops::ScopedHachageAnticipe seam(1, 8);
    auto run = new_run();
    // The thread takes the first file, then waits at its first block.
    run->pause_event().clear();
    HachageAnticipe pool(t.files, [&t](std::size_t, const fs::path& f) { return candidate(t, f); }, t.cache, *run,
                         HachageAnticipe::Ecritures::Quelconques);
    for (int i = 0; i < 600000 && pool.prises() == 0; ++i) std::this_thread::yield();
    ASSERT_GT(pool.prises(), 0u);
    std::vector<std::uint64_t> vus;
    ops::HashAvance* h = pool.prendre(0, [&](std::uint64_t lus) {
        vus.push_back(lus);
        run->pause_event().set();
    });
    ASSERT_FALSE(vus.empty());
    EXPECT_EQ(vus.front(), 0u);  // held before its first block
    ASSERT_NE(h, nullptr);
    std::error_code ec;
    EXPECT_EQ(h->hash, *sorting::_calculer_hash_fichier(t.files[0], {}, ec));
}

// ---- The workers with and without hashing ahead ----

namespace {

using quenza::test::Ends;

// A source of 90 files with copies and many shared sizes, and a destination
// holding a copy of one of them and a file of a shared size.
struct WorkerTree {
    TempDir dir;
    TempDir data;
    quenza::test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";

    WorkerTree() {
        sorting::init_date_reader();
        // The program's data folder exists once it has run.
        fs::create_directories(quenza::CACHE_HASHES_FILE().parent_path());
        const char* exts[] = {".pdf", ".txt", ".png"};
        for (int i = 0; i < 90; ++i) {
            const std::string rel = "source/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + exts[i % 3];
            // Files i and i + 30 are copies; most others share a size.
            const std::string content = "contenu " + std::to_string(i % 15) + std::string(static_cast<std::size_t>(i % 2), 'x');
            put(rel, content, quenza::test::on_day(2015 + i % 6, 1 + i % 12, 1 + i % 28));
        }
        put("destination/Documents/2019/ancien.pdf", "contenu 3", quenza::test::on_day(2019, 2, 2));
        put("destination/Documents/2019/autre.pdf", "CONTENU 4", quenza::test::on_day(2019, 2, 3));
    }

    void put(const std::string& rel, const std::string& content, const quenza::SortDate& mtime) {
        quenza::test::set_mtime(dir.write(rel, content), mtime);
    }

    sorting::OperationConfig config(bool is_move) const {
        sorting::OperationConfig c;
        c.lang = "FR";
        c.source = src.string();
        c.destination = dst.string();
        c.categories = sorting::SortConfig::defaults().categories;
        c.format_mois = "chiffre_nom";
        c.is_move = is_move;
        return c;
    }

    std::string rel(const fs::path& p) const { return p.lexically_relative(dir.path()).generic_string(); }
};

struct Observed {
    std::int64_t valides = 0, doublons = 0, erreurs = 0;
    std::vector<std::pair<std::string, std::int64_t>> repartition;
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> liste;
    std::vector<std::string> fichiers;
    std::vector<std::string> echecs;
    std::vector<std::pair<double, std::string>> progress;
    std::map<std::string, std::string> files;  // the whole tree afterwards
    std::map<std::string, std::string> cache;  // relative key -> hash
    bool operator==(const Observed&) const = default;
};

std::string read_file_or_empty(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? quenza::test::read_file(p) : std::string();
}

std::string hash_of(const quenza::Json& j) { return j.value("hash", std::string()); }
template <typename V>
std::string hash_of(const V& v) {
    return hash_of(v.to_json());
}

// An executable "ffprobe", alone on PATH while it lives, that notes the
// name of each file it is started on in `launches` and prints the date
// written in `dates/<name>`, if any.
struct FakeProbe {
    TempDir dir;
    fs::path launches = dir / "launches.txt";
    std::unique_ptr<quenza::test::ScopedEnv> path;

    explicit FakeProbe(const std::string& body = {}) {
        const std::string script =
            // The video comes under a name of the probe's own descriptor: the
            // file's name is read back from that link.
            body.empty() ? "f=$7\ncase $f in /proc/self/fd/*) f=$(/usr/bin/readlink \"$f\");; esac\nb=${f##*/}\n"
                               "printf '%s\\n' \"$b\" >> '" + launches.string() + "'\nif [ -f '" +
                               (dir / "dates").string() + "/'\"$b\" ]; then read -r d < '" + (dir / "dates").string() +
                               "/'\"$b\"; printf '%s\\n' \"$d\"; fi\n"
                         : body;
        const fs::path exe = dir.write("bin/ffprobe", "#!/bin/sh\n" + script);
        fs::permissions(exe, fs::perms::owner_all);
        fs::create_directories(dir / "dates");
        path = std::make_unique<quenza::test::ScopedEnv>("PATH", (dir / "bin").string());
    }

    void date(const std::string& name, const std::string& text) const { dir.write("dates/" + name, text + "\n"); }

    // How many times the probe was started on `name`.
    int started(const std::string& name) const {
        std::ifstream in(launches);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line == name ? 1 : 0;
        return n;
    }
};

// Videos the built-in reader cannot date, added to a worker tree after its
// other files: v0..v11 in four contents (v0, v4 and v8 are copies), dated
// by the probe from 2010 on; in the destination, a copy of v0 the probe
// dates 2015 (v0 is older: it takes its place) and a copy of v1 it dates
// 2005 (it stays). Without the probe's dates the tie-break would fall to
// the file times, which make every source older.
void add_videos(WorkerTree& t, const FakeProbe& probe) {
    const auto content = [](int k) { return "not matroska " + std::to_string(k); };
    for (int i = 0; i < 12; ++i) {
        const std::string name = "v" + std::to_string(i) + ".mkv";
        t.put("source/videos/" + name, content(i % 4), quenza::test::on_day(2020, 1, 1 + i));
        probe.date(name, std::to_string(2010 + i) + "-06-07 08:09:10");
    }
    t.put("destination/anciennes/e0.mkv", content(0), quenza::test::on_day(2024, 1, 1));
    probe.date("e0.mkv", "2015-01-01 00:00:00");
    t.put("destination/anciennes/e1.mkv", content(1), quenza::test::on_day(2024, 1, 1));
    probe.date("e1.mkv", "2005-01-01 00:00:00");
}

// Runs a worker on a fresh tree with `threads` threads hashing ahead. Once
// the walk is over (when a file is first noted as the one being worked on)
// f14 changes, f29 vanishes and f44 becomes a folder. With `videos`, the
// tree also holds the videos above and the fake probe is on PATH.
Observed run_worker(const quenza::test::Worker& worker, bool is_move, std::size_t threads, std::size_t window,
                    bool videos = false) {
    WorkerTree t;
    std::optional<FakeProbe> probe;
    if (videos) {
        probe.emplace();
        add_videos(t, *probe);
    }
    const ops::ScopedHachageAnticipe seam(threads, window);
    auto inbox = std::make_shared<ops::UiInbox>();
    ops::OperationRun::Recorder recorder;
    recorder.fichier = [&t](const fs::path& p) {
        const std::string name = p.filename().string();
        std::error_code ec;
        if (name == "f14.png" && read_file_or_empty(p) == "contenu 14") {
            std::ofstream(p, std::ios::binary | std::ios::trunc) << "CONTENU 14";  // same size
            age(p);
        } else if (name == "f29.png") {
            fs::remove(p, ec);
        } else if (name == "f44.png" && !fs::is_directory(p, ec)) {
            fs::remove(p, ec);
            fs::create_directory(p, ec);
        }
    };
    auto run = std::make_shared<quenza::test::TestRun>(std::make_shared<const sorting::OperationConfig>(t.config(is_move)),
                                                       ops::UiPoster(inbox), recorder);
    const Ends ends = quenza::test::run_headless(worker, run, inbox);
    EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
    Observed o;
    if (!ends.resultat) {
        ADD_FAILURE() << "no normal end";
        return o;
    }
    const ops::ResultatOperation& r = *ends.resultat;
    o.valides = r.fichiers_valides;
    o.doublons = r.doublons;
    o.erreurs = r.erreurs;
    o.repartition.assign(r.repartition.begin(), r.repartition.end());
    for (const auto& d : r.details->liste) {
        o.liste.emplace_back(d.groupe, t.rel(d.src), d.final_path ? std::optional(t.rel(*d.final_path)) : std::nullopt);
    }
    for (const auto& f : r.details->fichiers) o.fichiers.push_back(t.rel(f));
    for (const auto& e : r.echecs) o.echecs.push_back(t.rel(e.chemin) + " " + e.raison);
    o.progress = ends.progress;
    o.files = quenza::test::tree(t.dir.path());
    for (const auto& [key, value] : sorting::charger_cache_hashes_depuis(quenza::CACHE_HASHES_FILE())) {
        o.cache[t.rel(key)] = hash_of(value);
    }
    return o;
}

}  // namespace

// The simulation, the move sort and the copy sort give the same results,
// progress, files and cache with any number of threads hashing ahead.
TEST(HashAheadWorkers, SameRunWithAndWithoutThePool) {
    const struct {
        const char* name;
        quenza::test::Worker worker;
        bool is_move;
    } rows[] = {
        {"simulation", ops::_worker_simulation, true},
        {"move sort", ops::_worker_tri, true},
        {"copy sort", ops::_worker_tri, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Observed alone = run_worker(r.worker, r.is_move, 0, 64);
        EXPECT_EQ(alone.erreurs, 2) << "the vanished file and the folder";
        EXPECT_GT(alone.doublons, 0);
        EXPECT_FALSE(alone.cache.empty());
        EXPECT_EQ(run_worker(r.worker, r.is_move, 4, 3), alone);
        EXPECT_EQ(run_worker(r.worker, r.is_move, 8, 64), alone);
    }
}

// Videos dated by the external probe get the same tie-breaks, places and
// records whether their dates are read ahead by any number of threads or
// at their turn.
TEST(HashAheadWorkers, SameVideoTieBreaksWithAndWithoutThePool) {
    const struct {
        const char* name;
        quenza::test::Worker worker;
        bool is_move;
    } rows[] = {
        {"simulation", ops::_worker_simulation, true},
        {"move sort", ops::_worker_tri, true},
        {"copy sort", ops::_worker_tri, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Observed alone = run_worker(r.worker, r.is_move, 0, 64, true);
        if (std::string(r.name) == "move sort") {
            // The probe's dates decided: the newer e0 went aside, the older e1 stayed.
            EXPECT_EQ(alone.files.count("destination/anciennes/e0.mkv"), 0u);
            EXPECT_EQ(alone.files.count("destination/anciennes/e1.mkv"), 1u);
        }
        for (const auto& [threads, window] : {std::pair<std::size_t, std::size_t>{1, 64}, {4, 3}, {8, 64}}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(run_worker(r.worker, r.is_move, threads, window, true), alone);
        }
    }
}

// A video's date read ahead stands for it only while the file is as it was
// read: changed since, it is read again at its turn, and the new date
// decides.
TEST(HashAheadDates, ReadAheadDateStandsOnlyWhileTheFileIsUnchanged) {
    const FakeProbe probe;
    TempDir dir;
    const fs::path a = dir.write("a.mkv", "not matroska a");
    const fs::path b = dir.write("b.mkv", "not matroska b");
    const fs::path c = dir.write("c.txt", "texte");
    const fs::path e = dir.write("e.mkv", "not matroska e");
    probe.date("a.mkv", "2020-01-01 00:00:00");
    probe.date("b.mkv", "2021-01-01 00:00:00");
    probe.date("e.mkv", "2022-01-01 00:00:00");
    const std::vector<fs::path> files{a, c, b};
    auto run = new_run();
    const sorting::HashCache cache;
    HachageAnticipe pool(
        files, [](std::size_t, const fs::path&) { return true; }, cache, *run, HachageAnticipe::Ecritures::Quelconques,
        HachageAnticipe::DateVoulue(ops::_date_video_lue), 2, 8);

    // Once both probes have started, both files are taken by the threads
    // and the loop's turns wait for them (no time limit asserted).
    while (probe.started("a.mkv") == 0 || probe.started("b.mkv") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pool.prendre(0);
    const ops::DateAvance* date_a = pool.date_prise();
    ASSERT_NE(date_a, nullptr);
    EXPECT_EQ(date_a->date, quenza::SortDate::from_parts(2020, 1, 1));
    EXPECT_EQ(probe.started("a.mkv"), 1);
    EXPECT_TRUE(ops::_entrant_plus_ancien_doublon(a, e, *run, date_a));
    EXPECT_EQ(probe.started("a.mkv"), 1) << "the date read ahead was used";
    EXPECT_EQ(probe.started("e.mkv"), 1);

    // Same size, another date, a day older.
    std::ofstream(a, std::ios::binary | std::ios::trunc) << "not matroska A";
    age(a);
    probe.date("a.mkv", "2023-01-01 00:00:00");
    EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(a, e, *run, date_a));
    EXPECT_EQ(probe.started("a.mkv"), 2) << "read again at its turn";

    pool.prendre(1);
    EXPECT_EQ(pool.date_prise(), nullptr) << "not a video";
    pool.prendre(2);
    ASSERT_NE(pool.date_prise(), nullptr);
    EXPECT_EQ(pool.date_prise()->date, quenza::SortDate::from_parts(2021, 1, 1));
    EXPECT_EQ(probe.started("b.mkv"), 1);
}

// The date read ahead of an earlier video of the run also stands for it when
// a later copy of it is compared with it, while it is unchanged.
TEST(HashAheadDates, EarlierVideoDateServesAsTheKnownCopy) {
    const FakeProbe probe;
    TempDir dir;
    const fs::path a = dir.write("a.mkv", "not matroska a");
    const fs::path b = dir.write("b.mkv", "not matroska b");
    probe.date("a.mkv", "2020-01-01 00:00:00");
    probe.date("b.mkv", "2021-01-01 00:00:00");
    const std::vector<fs::path> files{a, b};
    auto run = new_run();
    const sorting::HashCache cache;
    HachageAnticipe pool(
        files, [](std::size_t, const fs::path&) { return true; }, cache, *run, HachageAnticipe::Ecritures::Quelconques,
        HachageAnticipe::DateVoulue(ops::_date_video_lue), 2, 8);
    while (probe.started("a.mkv") == 0 || probe.started("b.mkv") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pool.prendre(0);
    pool.prendre(1);
    const ops::DateAvance* date_b = pool.date_prise();
    ASSERT_NE(date_b, nullptr);
    EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(b, a, *run, date_b));
    EXPECT_EQ(probe.started("a.mkv"), 1) << "the known copy's date read ahead was used";
    EXPECT_EQ(probe.started("b.mkv"), 1);

    // Changed since: read again, and the new date decides.
    std::ofstream(a, std::ios::binary | std::ios::trunc) << "not matroska A";
    age(a);
    probe.date("a.mkv", "2023-01-01 00:00:00");
    EXPECT_TRUE(ops::_entrant_plus_ancien_doublon(b, a, *run, date_b));
    EXPECT_EQ(probe.started("a.mkv"), 2);
}

// The dates the loop still needs at a tie-break (a known copy that is not in
// the run's list, an incoming video no thread reached) are read by the
// pool's threads while the loop waits, and decide as a read on the loop's
// own thread does; a pool without threads leaves them to the loop.
TEST(HashAheadDates, DatesNotReadAheadAreReadByThePool) {
    const FakeProbe probe;
    TempDir dir;
    const fs::path a = dir.write("a.mkv", "not matroska a");
    const fs::path e = dir.write("dest/e.mkv", "not matroska e");
    const fs::path f = dir.write("dest/f.mkv", "not matroska f");
    probe.date("a.mkv", "2020-01-01 00:00:00");
    probe.date("e.mkv", "2022-01-01 00:00:00");
    probe.date("f.mkv", "2019-01-01 00:00:00");
    const std::vector<fs::path> files{a};
    for (const std::size_t threads : {2u, 0u}) {
        SCOPED_TRACE(threads);
        const int before_a = probe.started("a.mkv");
        auto run = new_run();
        const sorting::HashCache cache;
        // Not a candidate: neither hashed nor dated ahead.
        HachageAnticipe pool(
            files, [](std::size_t, const fs::path&) { return false; }, cache, *run,
            HachageAnticipe::Ecritures::Quelconques, HachageAnticipe::DateVoulue(ops::_date_video_lue), threads, 8);
        EXPECT_EQ(pool.prendre(0), nullptr);
        EXPECT_EQ(pool.date_prise(), nullptr);
        EXPECT_TRUE(ops::_entrant_plus_ancien_doublon(a, e, *run, pool.date_prise()));
        EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(a, f, *run, pool.date_prise()));
        EXPECT_EQ(probe.started("a.mkv"), before_a + 2);
        EXPECT_EQ(pool.dates_demandees(), threads == 0 ? 0u : 4u) << "both videos read by the pool each time";
    }
    EXPECT_EQ(probe.started("e.mkv"), 2);
    EXPECT_EQ(probe.started("f.mkv"), 2);
    EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
}

// A pool stopped while a probe hangs past its limit joins every thread and
// leaves no process behind.
TEST(HashAheadDates, StopMidProbeJoinsEverything) {
    TempDir dir;
    const fs::path pid_file = dir / "pid.txt";
    // Its process id is written whole before it hangs, in its own process.
    const FakeProbe probe("printf '%s\\n' $$ > '" + pid_file.string() + ".tmp'\n/usr/bin/mv '" + pid_file.string() +
                          ".tmp' '" + pid_file.string() + "'\nexec /usr/bin/sleep 30\n");
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) files.push_back(dir.write("v" + std::to_string(i) + ".mkv", "not matroska"));
    auto run = new_run();
    const sorting::HashCache cache;
    long pid = 0;
    {
        HachageAnticipe pool(
            files, [](std::size_t, const fs::path&) { return true; }, cache, *run,
            HachageAnticipe::Ecritures::Quelconques, HachageAnticipe::DateVoulue(ops::_date_video_lue), 1, 8);
        // Waits for the first probe to be running (no time limit asserted).
        while (!fs::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "the probe is running";
        run->stop_event().set();
    }
    EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
    errno = 0;
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the hanging probe was killed and reaped";
}

// A stop in the middle of the loop ends the run with every pool thread
// joined; the simulation has touched nothing, the sort has lost nothing.
TEST(HashAheadWorkers, StopMidRunJoinsEveryThread) {
    for (bool simulation : {true, false}) {
        SCOPED_TRACE(simulation ? "simulation" : "move sort");
        WorkerTree t;
        const ops::ScopedHachageAnticipe seam(4, 8);
        const auto before = quenza::test::tree(t.dir.path());
        auto inbox = std::make_shared<ops::UiInbox>();
        std::shared_ptr<quenza::test::TestRun> run;
        int noted = 0;
        ops::OperationRun::Recorder recorder;
        recorder.fichier = [&](const fs::path&) {
            if (++noted == 40) run->stop_event().set();
        };
        run = std::make_shared<quenza::test::TestRun>(std::make_shared<const sorting::OperationConfig>(t.config(true)),
                                                      ops::UiPoster(inbox), recorder);
        const Ends ends = quenza::test::run_headless(
            simulation ? quenza::test::Worker(ops::_worker_simulation) : quenza::test::Worker(ops::_worker_tri), run,
            inbox);
        ASSERT_EQ(ends.count, 1);
        EXPECT_TRUE(ends.arret);
        EXPECT_GE(noted, 40);
        EXPECT_EQ(HachageAnticipe::fils_vivants(), 0u);
        EXPECT_FALSE(fs::exists(quenza::CACHE_HASHES_FILE()));
        const auto after = quenza::test::tree(t.dir.path());
        if (simulation) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(quenza::test::contents(after), quenza::test::contents(before));
        }
    }
}
