#pragma once

// Trees of small files and a sort made the way the sort worker makes one
// (a "pending" event, the real transfer, a "committed" event, then the
// compaction and the summary), so undo and recovery tests work on real
// journal and details files.

#include "operations/undo_store.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quenza::test {

namespace fs = std::filesystem;

inline void write_with_mtime(const fs::path& p, const std::string& content, std::int64_t mtime_ns) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    timespec times[2];
    times[0].tv_sec = mtime_ns / 1'000'000'000;
    times[0].tv_nsec = mtime_ns % 1'000'000'000;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

inline std::int64_t mtime_of(const fs::path& p) {
    std::error_code ec;
    auto st = sorting::file_status(p, ec);
    return st ? st->mtime_ns : -1;
}

inline std::string sha_of(const fs::path& p) {
    std::error_code ec;
    return sorting::_calculer_hash_fichier(p, {}, ec).value_or("");
}

// Relative path -> content and modification time of every regular file.
struct FileState {
    std::string content;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileState&) const = default;
};
using Tree = std::map<std::string, FileState>;

inline Tree read_tree(const fs::path& root) {
    Tree t;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        return t;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) {
            t[fs::relative(it->path(), root).string()] = {read_file(it->path()), mtime_of(it->path())};
        }
    }
    return t;
}

inline std::vector<std::string> folders_below(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory()) {
            out.push_back(fs::relative(it->path(), root).string());
        }
    }
    return out;
}

// A source tree of `n` files in a few nested folders, distinct contents
// and modification times.
inline Tree make_source_tree(const fs::path& root, int n) {
    for (int i = 0; i < n; ++i) {
        const std::string rel = (i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/c/" : "") + ("f" + std::to_string(i) + ".jpg");
        write_with_mtime(root / rel, "content of file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), '#'),
                         1'600'000'000'123'456'789LL + i * 1'000'000'007LL);
    }
    return read_tree(root);
}

// One sort over real files.
class SortRun {
public:
    SortRun(fs::path source, fs::path destination, bool copie)
        : source_(std::move(source)), destination_(std::move(destination)), copie_(copie),
          operation_id_(operations::new_uuid_hex()) {}

    // Where the sort files a source: <dest>/Images/2023/<month>/<name>.
    fs::path target_for(const fs::path& src, int index) const {
        return destination_ / "Images" / "2023" / (index % 2 ? "05" : "06") / src.filename();
    }

    operations::UndoEntry entry_for(const fs::path& src, const fs::path& dst, bool with_hash) const {
        operations::UndoEntry e;
        e.id = operations::new_uuid_hex();
        e.copie = copie_;
        e.operation_id = operation_id_;
        e.operation_input_count = input_count;
        e.operation_source_root = source_.string();
        e.operation_destination_root = destination_.string();
        e.source = src.string();
        e.destination = dst.string();
        if (with_hash) {
            e.hash = sha_of(src);
        }
        e.size = static_cast<std::int64_t>(fs::file_size(src));
        e.mtime_ns = mtime_of(src);
        e.timestamp = operations::utc_timestamp_now();
        e.status = operations::UndoEntryStatus::Pending;
        return e;
    }

    // The journal events and the transfer of one file; `committed_event`
    // false stands for a "committed" event lost in a crash.
    void transfer(const fs::path& src, const fs::path& dst, bool with_hash = true, bool committed_event = true) {
        operations::UndoEntry e = entry_for(src, dst, with_hash);
        ASSERT_TRUE(operations::_append_undo_journal(e, operations::UndoEntryStatus::Pending, !copie_));
        sorting::FsStatus st = copie_ ? sorting::_copier_fichier_interruptible(src, dst, {})
                                      : sorting::_deplacer_fichier_securise(src, dst, e.hash.value_or(""), {});
        ASSERT_TRUE(st.ok()) << st.message;
        e.status = operations::UndoEntryStatus::Committed;
        if (committed_event) {
            ASSERT_TRUE(operations::_append_undo_journal(e, operations::UndoEntryStatus::Committed, false));
        }
        entries_.push_back(e);
    }

    // Sorts every file of the source tree (hash recorded for every other one).
    void sort_all(const Tree& tree) {
        int i = 0;
        input_count = static_cast<std::int64_t>(tree.size());
        for (const auto& [rel, state] : tree) {
            transfer(source_ / rel, target_for(source_ / rel, i), i % 2 == 0);
            ++i;
        }
    }

    // The normal end of the sort: compaction, then the summary.
    void finish(std::int64_t duplicates = 0) {
        std::vector<Json> list;
        for (auto& e : entries_) {
            e.operation_duplicate_count = duplicates;
            list.push_back(e.to_json());
        }
        ASSERT_TRUE(operations::_compact_undo_journal(list));
        ASSERT_TRUE(operations::_ecrire_resume_operation(list));
    }

    // The end of a sort the user stopped: the journal stays.
    void stop() {
        std::vector<Json> list;
        for (auto& e : entries_) {
            list.push_back(e.to_json());
        }
        ASSERT_TRUE(operations::_ecrire_resume_operation(list, operations::OperationStatus::Stopped));
    }

    const std::string& operation_id() const { return operation_id_; }
    const std::vector<operations::UndoEntry>& entries() const { return entries_; }
    std::int64_t input_count = 0;

private:
    fs::path source_;
    fs::path destination_;
    bool copie_;
    std::string operation_id_;
    std::vector<operations::UndoEntry> entries_;
};

// A test's own data folder and trees.
class UndoWorld {
public:
    UndoWorld() : env_("LOCALAPPDATA", (dir_.path() / "data").string()) { fs::create_directories(dir_.path() / "data"); }
    fs::path src() const { return dir_.path() / "src"; }
    fs::path dst() const { return dir_.path() / "dst"; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    ScopedEnv env_;
};

inline std::vector<Json> details_on_disk() {
    auto v = read_json_file(UNDO_DETAILS_FILE());
    std::vector<Json> out;
    if (v && v->is_array()) {
        for (auto& x : *v) out.push_back(x);
    }
    return out;
}

}  // namespace quenza::test
