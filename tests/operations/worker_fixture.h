#pragma once

// A generated source and destination tree for the sort and simulation
// workers, and a headless runner: the worker runs on the test thread and the
// posted items are then run in order, as the UI thread would.

#include "operations/journalled_transfer.h"
#include "operations/operation_result.h"
#include "operations/operation_state.h"
#include "operations/ui_queue.h"
#include "operations/undo_worker.h"
#include "sorting/date_reader.h"
#include "sorting/fake_operation_context.h"
#include "sorting/transfer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenza::test {

namespace fs = std::filesystem;

// A run whose creation times come from a table by file name (else the
// modification time), so the tie-break does not depend on the order the
// test wrote its files in.
class TestRun : public operations::OperationRun {
public:
    using OperationRun::OperationRun;
    std::map<std::string, std::int64_t> creation;
    std::optional<std::int64_t> date_creation_fichier(const fs::path& p) const override {
        auto it = creation.find(p.filename().string());
        if (it != creation.end()) return it->second;
        std::error_code ec;
        auto t = fs::last_write_time(p, ec);
        if (ec) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
};

struct Ends {
    int count = 0;
    std::optional<operations::ResultatOperation> resultat;
    bool arret = false;
    bool arret_simulation = false;
    std::optional<std::string> arret_id;
    // Set when the stop came from a root that could no longer be reached.
    std::optional<operations::RacineInjoignable> injoignable;
    std::exception_ptr erreur;
    std::vector<std::pair<double, std::string>> progress;
};

using Worker = std::function<void(const std::shared_ptr<operations::OperationRun>&, texts::Language,
                                  const operations::FinsOperation&)>;

// A sort of `src` into `dst` with the default categories, in French.
inline sorting::OperationConfig tree_config(const fs::path& src, const fs::path& dst, bool is_move,
                                           const std::string& format_mois = "chiffre_nom") {
    sorting::OperationConfig c;
    c.lang = "FR";
    c.source = src.string();
    c.destination = dst.string();
    c.categories = sorting::SortConfig::defaults().categories;
    c.format_mois = format_mois;
    c.is_move = is_move;
    return c;
}

inline std::shared_ptr<TestRun> make_test_run(const sorting::OperationConfig& config,
                                              std::shared_ptr<operations::UiInbox> inbox) {
    return std::make_shared<TestRun>(std::make_shared<const sorting::OperationConfig>(config),
                                     operations::UiPoster(std::move(inbox)), operations::OperationRun::Recorder{});
}

// Runs the worker, then every posted item; the end must come last.
inline Ends run_headless(const Worker& worker, const std::shared_ptr<TestRun>& run,
                         const std::shared_ptr<operations::UiInbox>& inbox) {
    Ends ends;
    operations::FinsOperation fins;
    fins.fin_traitement = [&ends](const operations::ResultatOperation& r) {
        ++ends.count;
        ends.resultat = r;
    };
    fins.fin_operation_arret = [&ends](bool sim, const std::optional<std::string>& id) {
        ++ends.count;
        ends.arret = true;
        ends.arret_simulation = sim;
        ends.arret_id = id;
    };
    fins.fin_operation_erreur = [&ends](std::exception_ptr e) {
        ++ends.count;
        ends.erreur = e;
    };
    fins.fin_operation_injoignable = [&ends](operations::RacineInjoignable r, const std::optional<std::string>& id) {
        ++ends.count;
        ends.arret = true;
        ends.arret_id = id;
        ends.injoignable = r;
    };
    worker(run, texts::Language(), fins);
    std::deque<operations::UiQueueItem> items;
    inbox->drain_into(items);
    for (auto& item : items) {
        if (ends.count > 0) {
            ADD_FAILURE() << "an item was posted after the end";
        }
        if (item.kind == operations::UiQueueItem::Kind::Progress) {
            ends.progress.emplace_back(item.ratio, item.texte);
        } else if (item.operation) {
            item.operation();
        }
    }
    return ends;
}

// Kills this process (SIGKILL) at its `k`-th point where a sort's file work
// can be cut: each journal line, each finished temporary and each rename,
// and with `folder_syncs` each sync of a folder copies went into. The copy
// threads reach the points too: one count for all.
class KillAtPoint {
public:
    // `copy_flushes`: the start and the end of each flush of a group of
    // copies count too.
    explicit KillAtPoint(int k, bool folder_syncs = false, bool copy_flushes = false)
        : k_(k),
          journal_([this](const operations::UndoEntry&, operations::UndoEntryStatus) {
              point();
              return false;
          }),
          transfers_(faults(folder_syncs, copy_flushes)) {}

private:
    void point() {
        if (n_.fetch_add(1) + 1 == k_) ::raise(SIGKILL);
    }
    sorting::TransferFaults faults(bool folder_syncs, bool copy_flushes) {
        sorting::TransferFaults f;
        f.before_rename = [this](const fs::path&, const fs::path&) { point(); };
        f.temp_complete = [this](const fs::path&, const fs::path&) { point(); };
        if (folder_syncs) f.folder_sync = [this](const fs::path&) { point(); };
        if (copy_flushes) f.copies_flush = [this](const std::vector<fs::path>&, bool) { point(); };
        return f;
    }

    const int k_;
    std::atomic<int> n_{0};
    operations::ScopedJournalFault journal_;
    sorting::ScopedTransferFaults transfers_;
};

// Runs `body` in a child process that ends with it; true when the child
// ran to its end (or could not start: a failure, and the caller's rounds
// end), false when a kill point ended it (any other end fails).
inline bool ran_to_end_in_child(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == -1) {
        ADD_FAILURE() << "fork";
        return true;
    }
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
    return finished;
}

inline SortDate on_day(int y, int m, int d) { return *SortDate::from_parts(y, m, d, 12, 0, 0); }

// Every regular file below `root` (relative generic path -> content),
// leftover copy temporaries included so none can hide.
inline std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) {
            out[fs::relative(it->path(), root).generic_string()] = read_file(it->path());
        }
    }
    return out;
}

inline std::multiset<std::string> contents(const std::map<std::string, std::string>& t) {
    std::multiset<std::string> out;
    for (const auto& [k, v] : t) out.insert(v);
    return out;
}

// The tree of the end-to-end tests. Sort dates are modification times;
// creation times equal them except for the two scans, whose copies were
// made in the other order (scan2 is the original).
struct SortTree {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    std::map<std::string, std::int64_t> creation;

    SortTree() {
        sorting::init_date_reader();
        put("source/musique/chanson.mp3", "ID3 chanson", on_day(2018, 1, 1));
        put("source/vacances/IMG_old.jpg", "JPEGDATA-A", on_day(2019, 5, 10));
        put("source/copie/IMG_new.jpg", "JPEGDATA-A", on_day(2021, 6, 15));
        put("source/scans/scan1.png", "PNGSAME", on_day(2019, 7, 1));
        put("source/scans/scan2.png", "PNGSAME", on_day(2019, 8, 1));
        put("source/docs/facture.pdf", "PDF-X", on_day(2020, 3, 2));
        put("source/docs/notes.txt", "notes", on_day(2020, 3, 5));
        put("source/autre/notes.txt", "autres notes", on_day(2020, 3, 20));
        // Already in the destination: a newer copy of the invoice and a
        // different photo under the name the old photo will want.
        put("destination/Documents/2022/01_Janvier/rapport.pdf", "PDF-X", on_day(2022, 1, 10));
        put("destination/2019/05_Mai/Photos/IMG_old.jpg", "autre photo", on_day(2019, 5, 1));
        creation["scan1.png"] = ns(on_day(2023, 1, 1));
        creation["scan2.png"] = ns(on_day(2018, 1, 1));
    }

    static std::int64_t ns(const SortDate& d) { return static_cast<std::int64_t>(d.timestamp()) * 1'000'000'000LL; }

    void put(const std::string& rel, const std::string& content, const SortDate& mtime) {
        const fs::path p = dir.write(rel, content);
        set_mtime(p, mtime);
    }

    sorting::OperationConfig config(bool is_move) const {
        sorting::OperationConfig c = tree_config(src, dst, is_move);
        c.clean_empty = true;
        return c;
    }

    std::shared_ptr<TestRun> run(const sorting::OperationConfig& c, std::shared_ptr<operations::UiInbox> inbox) const {
        auto r = make_test_run(c, std::move(inbox));
        r->creation = creation;
        return r;
    }
};

// Where every file of SortTree ends after a move sort.
inline std::map<std::string, std::string> expected_destination() {
    return {
        {"Musique/chanson.mp3", "ID3 chanson"},
        {"2019/05_Mai/Photos/IMG_old.jpg", "autre photo"},
        {"2019/05_Mai/Photos/IMG_old_1.jpg", "JPEGDATA-A"},
        {"Doublons/IMG_new.jpg", "JPEGDATA-A"},
        {"Doublons/scan1.png", "PNGSAME"},
        {"2019/08_Août/Photos/scan2.png", "PNGSAME"},
        {"Doublons/rapport.pdf", "PDF-X"},
        {"Documents/2020/03_Mars/facture.pdf", "PDF-X"},
        {"Documents/2020/03_Mars/notes.txt", "notes"},
        {"Documents/2020/03_Mars/notes_1.txt", "autres notes"},
    };
}

// `files` files of one folder, nothing in common, so every move joins a
// group. With `Names::Alike`, each in a folder of its own, all named alike
// and of one day: one folder of the destination.
struct PlainTree {
    enum class Names { Apart, Alike };
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    std::map<std::string, std::string> originals;

    explicit PlainTree(int files, Names names = Names::Apart) {
        sorting::init_date_reader();
        const bool alike = names == Names::Alike;
        for (int i = 0; i < files; ++i) {
            const std::string n = std::to_string(i);
            const std::string rel = alike ? "d" + n + "/same.txt" : "lot/piece" + n + ".txt";
            const std::string content =
                (alike ? "same " : "piece ") + n + std::string(static_cast<std::size_t>(i), '.');
            const fs::path p = dir.write("source/" + rel, content);
            set_mtime(p, alike ? on_day(2017, 3, 5) : on_day(2017, 1 + i % 12, 1 + i % 28));
            originals[rel] = content;
        }
        fs::create_directories(dst);
    }

    sorting::OperationConfig config(bool is_move) const { return tree_config(src, dst, is_move, ""); }
};

inline operations::UndoRunResult undo_last_sort() {
    operations::UndoWorkerEnv env;
    env.lang = texts::Language();
    env.proteges = sorting::CheminsProteges{};
    return operations::_worker_annuler_dernier_tri(env);
}

// Every entry below a folder, files and folders alike.
inline std::size_t entries_below(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
}

}  // namespace quenza::test
