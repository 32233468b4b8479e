#include "bench/road_runs.h"

#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "operations/undo_worker.h"
#include "operations/recovery.h"
#include "operations/undo_entry_text.h"
#include "operations/undo_store.h"
#include "pages/history_data.h"
#include "pages/history_page.h"
#include "platform/os.h"
#include "sorting/operation_config.h"
#include "sorting/date_reader.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quenza::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<fs::path> read_list(const fs::path& list) {
    std::vector<fs::path> files;
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) files.emplace_back(line);
    }
    return files;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor time of the calling thread alone, in seconds.
double thread_cpu() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long g_start_kib = 0;

void result(std::size_t files, std::uint64_t bytes, double secs) {
    std::printf("RESULT %zu %llu %.6f %ld %ld\n", files, static_cast<unsigned long long>(bytes), secs,
                status_kib("VmHWM"), g_start_kib);
    std::fflush(stdout);
}

int step_hash(const std::vector<fs::path>& files) {
    std::uint64_t bytes = 0;
    const auto t0 = Clock::now();
    for (const auto& f : files) {
        std::error_code ec;
        auto h = sorting::_calculer_hash_fichier(f, {}, ec);
        if (!h) {
            std::printf("cannot hash %s\n", f.c_str());
            return 1;
        }
        bytes += fs::file_size(f, ec);
    }
    result(files.size(), bytes, since(t0));
    return 0;
}

int step_dates(const std::vector<fs::path>& files) {
    sorting::init_date_reader();
    std::uint64_t bytes = 0;
    std::size_t from_content = 0;
    const auto t0 = Clock::now();
    for (const auto& f : files) {
        const auto d = sorting::_obtenir_date_reelle_fichier(f);
        std::error_code ec;
        bytes += fs::file_size(f, ec);
        from_content += d.year() >= 1990 ? 1 : 0;
    }
    result(files.size(), bytes, since(t0));
    return 0;
}

// Each file renamed into one of 64 folders and back: the cost a move on
// one volume cannot avoid. Only the way out is timed.
int step_rename(const std::vector<fs::path>& files, const fs::path& dest) {
    const fs::path base = dest.parent_path() / "rename-loop";
    for (int i = 0; i < 64; ++i) fs::create_directories(base / std::to_string(i));
    std::vector<fs::path> targets;
    targets.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        targets.push_back(base / std::to_string(i % 64) / std::to_string(i));
    }
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::rename(files[i].c_str(), targets[i].c_str()) != 0) {
            std::printf("rename failed: %s\n", std::strerror(errno));
            return 1;
        }
    }
    const double secs = since(t0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::rename(targets[i].c_str(), files[i].c_str()) != 0) {
            std::printf("rename back failed: %s\n", std::strerror(errno));
            return 1;
        }
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    result(files.size(), 0, secs);
    return 0;
}

// The same renames with the looks a move that never overwrites and never
// follows a link cannot skip, every folder held open beforehand: the source
// opened by its name in its folder without following a link, its status and
// birth time read through that descriptor, the destination name looked up,
// the source looked at again by its name right before a rename that refuses
// to replace, the arrival looked at. The floor of the sort's per-file system
// calls, before any decision, date, hash or journal line.
int step_checked_rename(const std::vector<fs::path>& files, const fs::path& dest) {
    const fs::path base = dest.parent_path() / "checked-rename-loop";
    std::vector<int> targets;
    for (int i = 0; i < 64; ++i) {
        fs::create_directories(base / std::to_string(i));
        targets.push_back(::open((base / std::to_string(i)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (targets.back() < 0) return 1;
    }
    std::map<std::string, int> folders;
    std::vector<int> folder_of(files.size());
    std::vector<std::string> names(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string parent = files[i].parent_path().string();
        auto it = folders.find(parent);
        if (it == folders.end()) {
            it = folders.emplace(parent, ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)).first;
            if (it->second < 0) return 1;
        }
        folder_of[i] = it->second;
        names[i] = files[i].filename().string();
    }
    const auto fail = [](const char* what) {
        std::printf("checked rename failed (%s): %s\n", what, std::strerror(errno));
        return 1;
    };
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int from = folder_of[i];
        const int to = targets[i % 64];
        const std::string target = std::to_string(i);
        const int fd = ::openat(from, names[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail("open");
        struct statx sx {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return fail("statx");
        struct stat st {};
        if (::fstatat(to, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return fail("free name");
        if (::fstatat(from, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != sx.stx_ino) {
            return fail("look again");
        }
        if (::renameat2(from, names[i].c_str(), to, target.c_str(), RENAME_NOREPLACE) != 0) return fail("rename");
        if (::fstatat(to, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail("arrival");
        ::close(fd);
    }
    const double secs = since(t0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::renameat(targets[i % 64], std::to_string(i).c_str(), folder_of[i], names[i].c_str()) != 0) {
            return fail("rename back");
        }
    }
    for (const int fd : targets) ::close(fd);
    for (const auto& [_, fd] : folders) ::close(fd);
    std::error_code ec;
    fs::remove_all(base, ec);
    result(files.size(), 0, secs);
    return 0;
}

// One journal-sized line appended and forced to disk per file, through one
// descriptor held open: the floor of a journalled move.
int step_fsync(const std::vector<fs::path>& files, const fs::path& data) {
    const fs::path journal = data / "fsync-loop.jsonl";
    const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const std::string line(400, 'x');
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::write(fd, line.data(), line.size()) < 0 || ::fdatasync(fd) != 0) {
            ::close(fd);
            return 1;
        }
    }
    const double secs = since(t0);
    ::close(fd);
    fs::remove(journal);
    result(files.size(), 0, secs);
    return 0;
}

// Number of listed files and the bytes of those present, read line by line
// so that the list costs the measured step no memory.
struct Totals {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

Totals totals_of(const fs::path& list) {
    Totals t;
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++t.files;
        std::error_code ec;
        const auto n = fs::file_size(line, ec);
        if (!ec) t.bytes += n;
    }
    return t;
}

// The real undo of the last sort recorded in the data folder, headless.
int step_undo(const fs::path& list) {
    operations::UndoWorkerEnv env;
    const auto t0 = Clock::now();
    const operations::UndoRunResult r = operations::_worker_annuler_dernier_tri(env);
    const double secs = since(t0);
    const Totals t = totals_of(list);
    std::printf("undo: %zu restored, %d conflicts, %d errors%s: %s\n", r.restaures, r.conflits, r.erreurs,
                r.interrompu ? ", interrupted" : "", r.fin.title.c_str());
    for (std::size_t i = 0; i < r.problemes.size() && i < 5; ++i) {
        std::printf("  %s: %s (%s)\n", r.problemes[i].category.c_str(), r.problemes[i].source.c_str(),
                    r.problemes[i].reason.c_str());
    }
    result(t.files, t.bytes, secs);
    return r.conflits == 0 && r.erreurs == 0 && !r.interrompu ? 0 : 1;
}

// The simulation, copy sort or move sort of `source` into `dest`, run by
// the program's own worker on this thread with the organise page's default
// options; the UI queue is drained afterwards to collect the end.
int step_worker(const std::string& step, const fs::path& list, const fs::path& source, const fs::path& dest) {
    const Totals t = totals_of(list);
    auto config = std::make_shared<sorting::OperationConfig>(
        sorting::OperationConfig::from_sort_config(sorting::SortConfig::defaults()));
    config->lang = "FR";
    config->source = source.string();
    config->destination = dest.string();
    config->is_move = step == "move";
    config->format_mois = "chiffre_nom";

    auto inbox = std::make_shared<operations::UiInbox>();
    auto run = std::make_shared<operations::OperationRun>(config, operations::UiPoster(inbox),
                                                          operations::OperationRun::Recorder{});
    // Only what is printed is kept: a copy of the whole result (a record
    // and a path per file) would count in the step's peak memory.
    struct Fin {
        std::int64_t fichiers_valides = 0, doublons = 0, erreurs = 0;
        std::size_t groupes = 0;
        std::vector<operations::EchecFichier> echecs;
    };
    std::optional<Fin> fin;
    std::string autre_fin;
    operations::FinsOperation fins;
    fins.fin_traitement = [&](const operations::ResultatOperation& r) {
        fin = Fin{r.fichiers_valides, r.doublons, r.erreurs, r.repartition.size(), {}};
        for (std::size_t i = 0; i < r.echecs.size() && i < 5; ++i) fin->echecs.push_back(r.echecs[i]);
    };
    fins.fin_operation_arret = [&](bool, const std::optional<std::string>&) { autre_fin = "stopped"; };
    fins.fin_operation_erreur = [&](std::exception_ptr e) {
        autre_fin = "error";
        try {
            if (e) std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            autre_fin += std::string(": ") + ex.what();
        } catch (...) {
        }
    };

    const auto t0 = Clock::now();
    // The worker runs on this thread: its own processor time, apart from
    // the copy, hashing and journal threads it starts.
    const double cpu0 = thread_cpu();
    if (step == "simulate") {
        operations::_worker_simulation(run, texts::Language(), fins);
    } else {
        operations::_worker_tri(run, texts::Language(), fins);
    }
    const double thread_secs = thread_cpu() - cpu0;
    const double secs = since(t0);
    std::deque<operations::UiQueueItem> items;
    inbox->drain_into(items);
    std::size_t progress_posts = 0;
    for (auto& item : items) {
        if (item.kind == operations::UiQueueItem::Kind::Progress) {
            ++progress_posts;
        } else if (item.operation) {
            item.operation();
        }
    }
    if (!fin) {
        std::printf("%s ended without a result (%s)\n", step.c_str(), autre_fin.c_str());
        return 1;
    }
    std::printf("%s: %lld placed, %lld duplicates, %lld errors, %zu groups, %zu progress posts\n", step.c_str(),
                static_cast<long long>(fin->fichiers_valides), static_cast<long long>(fin->doublons),
                static_cast<long long>(fin->erreurs), fin->groupes, progress_posts);
    std::printf("%s thread: %.3f s of processor, %.1f us a file\n", step.c_str(), thread_secs,
                thread_secs * 1e6 / static_cast<double>(std::max<std::size_t>(t.files, 1)));
    for (std::size_t i = 0; i < fin->echecs.size() && i < 5; ++i) {
        std::printf("  failed: %s (%s)\n", fin->echecs[i].chemin.c_str(), fin->echecs[i].raison.c_str());
    }
    result(t.files, t.bytes, secs);
    return fin->erreurs == 0 ? 0 : 1;
}

// The record a sort of `count` files leaves behind: the details of every
// file and the summary in the history, written by the program's own
// writers. Record i is made the same way each time.
operations::UndoEntry record_of(std::size_t i, std::size_t count) {
    operations::UndoEntry e;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%032zx", i * 2654435761u + 1);
    e.id = buf;
    e.operation_id = "7f3a9c2e51b84d06a1e2f3c4b5d6e7f8";
    e.operation_input_count = static_cast<std::int64_t>(count);
    e.operation_source_root = "/home/utilisateur/Images/Import";
    e.operation_destination_root = "/home/utilisateur/Tri";
    std::snprintf(buf, sizeof buf, "/home/utilisateur/Images/Import/lot-%03zu/IMG_%06zu.jpg", i % 500, i);
    e.source = buf;
    std::snprintf(buf, sizeof buf, "/home/utilisateur/Tri/%zu/%02zu_Juillet/Photos/IMG_%06zu.jpg", 2000 + i % 25,
                  1 + i % 12, i);
    e.destination = buf;
    std::snprintf(buf, sizeof buf, "%016zx%016zx%016zx%016zx", i, i * 31, i * 131, i * 1031);
    e.hash = std::string(buf);
    e.size = static_cast<std::int64_t>(100'000 + i);
    e.mtime_ns = 1'561'982'400'000'000'000LL + static_cast<std::int64_t>(i);
    e.timestamp = "2026-12-27T05:45:56.194278+00:00";
    e.status = operations::UndoEntryStatus::Committed;
    e.operation_duplicate_count = static_cast<std::int64_t>(count / 6);
    return e;
}

int step_startup_make(std::size_t count) {
    operations::ListeACompacter liste;
    liste.taille = count;
    liste.est_fiche = [](std::size_t) { return true; };
    liste.operation = [count](std::size_t i) { return record_of(i, count).operation_id; };
    liste.texte = [count](std::size_t i, std::string& out) {
        return operations::texte_element_entree(record_of(i, count), out);
    };
    Json courante;
    const bool ok = operations::compacter_journal_undo(liste) &&
                    operations::_ecrire_resume_operation(count, [&](std::size_t i) -> const Json& {
                        courante = record_of(i, count).to_json();
                        return courante;
                    });
    std::error_code ec;
    result(count, fs::file_size(UNDO_DETAILS_FILE(), ec), 0.0);
    return ok ? 0 : 1;
}

// What the program does with the records at start-up: the request of the
// undo button's state on the UI thread before its window shows; a record
// over 8 MiB is read off the UI thread and answered through the queue, the
// button locked meanwhile. The recovery of a cut-off sort runs on a worker
// once the window shows: timed apart, before.
int step_startup(std::size_t count) {
    std::error_code ec;
    const std::uint64_t bytes = fs::file_size(UNDO_DETAILS_FILE(), ec);
    // The queue's timers need the program's event loop object.
    int argc = 1;
    char name[] = "main_road_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    operations::UiQueue queue;
    std::optional<bool> undo;
    const auto r0 = Clock::now();
    (void)operations::_recuperer_historique_incomplet();
    const double recovery = since(r0);
    const auto t0 = Clock::now();
    pages::VerificationUndo check(queue.poster());
    const bool derriere = pages::registre_undo_volumineux();
    if (derriere) {
        check.demander([&undo](bool a) { undo = a; });
    } else {
        undo = pages::bouton_undo_actif_enregistre(false);
    }
    const double ui = since(t0);
    while (!undo) {
        queue._traiter_file_ui();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double answer = since(t0);
    std::printf("recovery %.3f s (on its worker); on the UI thread %.3f s; undo-state answer at %.3f s (read %s the UI thread), "
                "undo %s\n",
                recovery, ui, answer, derriere ? "off" : "on", *undo ? "enabled" : "disabled");
    result(count, bytes, ui);
    std::printf("ANSWER %.6f\n", answer);
    return *undo ? 0 : 1;
}

}  // namespace

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return 0;
}

bool parse_child_line(const std::string& line, ChildLine& out) {
    if (line.rfind("RESULT ", 0) != 0) return false;
    std::istringstream in(line.substr(7));
    unsigned long long b = 0;
    in >> out.files >> b >> out.secs >> out.peak_kib >> out.start_kib;
    out.bytes = b;
    return !in.fail();
}

std::pair<std::vector<std::string>, std::vector<std::string>> road_steps(bool copy) {
    if (copy) return {{"simulate", "copy", "undo"}, {"simulation", "copy sort", "undo of the copy sort"}};
    return {{"simulate", "move", "undo"}, {"simulation", "move sort", "undo of the move sort"}};
}

int child_main(const std::string& step, const fs::path& source, const fs::path& dest, const fs::path& data,
               const fs::path& list) {
    ::setenv("LOCALAPPDATA", data.c_str(), 1);
    // The program makes its data folder at start-up; without it the hash
    // cache save would fail unseen and go untimed.
    std::error_code made;
    fs::create_directories(quenza::platform::app_data_dir(), made);
    if (step == "simulate" || step == "copy" || step == "move" || step == "undo") {
        g_start_kib = status_kib("VmRSS");
        if (step == "undo") return step_undo(list);
        return step_worker(step, list, source, dest);
    }
    if (step == "startup-make") return step_startup_make(std::strtoull(source.c_str(), nullptr, 10));
    if (step == "startup") {
        g_start_kib = status_kib("VmRSS");
        return step_startup(std::strtoull(source.c_str(), nullptr, 10));
    }
    const auto files = read_list(list);
    g_start_kib = status_kib("VmRSS");
    if (step == "hash") return step_hash(files);
    if (step == "dates") return step_dates(files);
    if (step == "rename") return step_rename(files, dest);
    if (step == "checked-rename") return step_checked_rename(files, dest);
    if (step == "fsync") return step_fsync(files, data);
    std::printf("unknown step %s\n", step.c_str());
    return 2;
}

}  // namespace quenza::bench
