// A sort and its undo raced by another program writing the same folders: a
// thread appends to, truncates, renames, swaps, deletes and creates files of
// the source, replaces some by a link, a folder or a FIFO and writes into
// the destination while the real sort runs; then it touches the destination
// and the source again while the real undo runs. Every content is made of
// one tag repeated, so each file found afterwards tells whose bytes it holds.
//
// Seeded, and short by default; for a longer soak QUENZA_SORT_RACE_ROUNDS
// sets the rounds of each mode, QUENZA_SORT_RACE_SEED the first seed,
// QUENZA_SORT_RACE_OPS the writer's steps per sort, and
// QUENZA_SORT_RACE_VERBOSE prints what each round did.

#include "operations/sort_worker.h"

#include "operations/journalled_transfer.h"
#include "operations/recovery.h"
#include "operations/undo_fixture.h"
#include "operations/undo_store.h"
#include "operations/undo_worker.h"
#include "operations/worker_fixture.h"
#include "platform/os.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

std::string text_at(const Json& e, const char* key) {
    const auto it = e.find(key);
    return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr std::size_t CHUNK = 7;

std::string chunk(int tag) {
    char b[16];
    std::snprintf(b, sizeof b, "T%05d;", tag);
    return std::string(b, CHUNK);
}

std::string content_of(int tag, int chunks) {
    std::string s;
    for (int i = 0; i < chunks; ++i) s += chunk(tag);
    return s;
}

// The tag of a content made of one tag's chunks only; nullopt otherwise.
std::optional<int> tag_of(const std::string& s) {
    if (s.empty() || s.size() % CHUNK != 0) return std::nullopt;
    const std::string first = s.substr(0, CHUNK);
    if (first[0] != 'T' || first[CHUNK - 1] != ';') return std::nullopt;
    for (std::size_t i = CHUNK; i < s.size(); i += CHUNK) {
        if (s.compare(i, CHUNK, first) != 0) return std::nullopt;
    }
    return std::atoi(first.c_str() + 1);
}

std::optional<int> tag_at(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct ::stat st {};
    std::optional<int> out;
    char b[CHUNK];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, b, CHUNK, 0) == static_cast<ssize_t>(CHUNK)) {
        out = tag_of(std::string(b, CHUNK));
    }
    ::close(fd);
    return out;
}

// The bytes of a regular file, read without following a link; empty
// otherwise.
std::string bytes_at(const fs::path& p) {
    std::string out;
    if (p.empty()) return out;
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return out;
    struct ::stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char b[4096];
        ssize_t k = 0;
        while ((k = ::read(fd, b, sizeof b)) > 0) out.append(b, static_cast<std::size_t>(k));
    }
    ::close(fd);
    return out;
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// What is below a folder: every entry, a link by its target, a file by its
// bytes (never followed).
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            out[rel] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            out[rel] = "file:" + read_file(it->path());
        } else {
            out[rel] = "other";
        }
    }
    return out;
}

struct Found {
    std::multimap<int, fs::path> tags;
    std::vector<fs::path> mixed;
};

// Every regular file below `root`, links not followed.
Found scan(const fs::path& root) {
    Found f;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        const std::string s = read_file(it->path());
        if (auto t = tag_of(s)) {
            f.tags.emplace(*t, it->path());
        } else {
            f.mixed.push_back(it->path());
        }
    }
    return f;
}

enum class Mode { Move, MoveAcrossVolumes, Copy };

const char* mode_name(Mode m) {
    switch (m) {
        case Mode::Move: return "move";
        case Mode::MoveAcrossVolumes: return "move across volumes";
        case Mode::Copy: return "copy";
    }
    return "";
}

// The other program. Only it puts files into the source while the sort
// runs, so what it reads at a path before it removes it is what it removes.
class Writer {
public:
    Writer(std::uint32_t seed, fs::path src, fs::path dst, fs::path outside, std::atomic<int>& next_tag)
        : rng_(seed), src_(std::move(src)), dst_(std::move(dst)), outside_(std::move(outside)), next_tag_(next_tag) {}

    std::set<int> created, deleted, modified;
    // In a child that may be killed at any point, each change is also
    // written here, a removal before it is made, for the parent to read.
    int log_fd = -1;
    std::vector<fs::path> known;  // paths it may find something at
    int ops = 0;

    void source_step() {
        switch (pick(9)) {
            case 0: append(any()); break;
            case 1: truncate(any()); break;
            case 2: rename_aside(any()); break;
            case 3: remove(any()); break;
            case 4: create(src_ / folders_[pick(folders_.size())]); break;
            case 5: replace(any()); break;
            case 6: swap(any(), any()); break;
            case 7:
            // Left out of what it touches next, so each file the sort puts in
            // place keeps what it was given until the undo.
            case 8: create(some_folder(dst_), false); break;
        }
        ++ops;
    }

    void destination_step() {
        switch (pick(8)) {
            case 0: append(any()); break;
            case 1: truncate(any()); break;
            case 2: rename_aside(any()); break;
            case 3: remove(any()); break;
            case 4: create(some_folder(dst_)); break;
            case 5: replace(any()); break;
            case 6: swap(any(), any()); break;
            case 7: put_back_at_source(); break;
        }
        ++ops;
    }

    // Spreads the steps over the run instead of spending them all at its
    // start.
    void pause() { std::this_thread::sleep_for(std::chrono::microseconds(pick(400))); }
    // Steps on one side, a pause after each, until `ops` or `done`.
    void run(void (Writer::*step)(), int ops, const std::atomic<bool>& done) {
        for (int i = 0; i < ops && !done.load(); ++i) {
            (this->*step)();
            pause();
        }
    }

    void note(std::set<int>& set, char kind, int tag) {
        set.insert(tag);
        if (log_fd < 0) return;
        char line[32];
        const int k = std::snprintf(line, sizeof line, "%c %d\n", kind, tag);
        (void)!::write(log_fd, line, static_cast<std::size_t>(k));
    }
    void note_untagged() { (void)!::write(log_fd, "u 0\n", 4); }
    // What a killed child's writer did, from its log.
    void read_log(const fs::path& log) {
        std::ifstream in(log);
        char kind = 0;
        int tag = 0;
        while (in >> kind >> tag) {
            if (kind == 'c') created.insert(tag);
            if (kind == 'd') deleted.insert(tag);
            if (kind == 'm') modified.insert(tag);
            if (kind == 'u') lost_untagged = true;
        }
    }

    void set_folders(std::vector<std::string> f) { folders_ = std::move(f); }
    std::vector<fs::path> sources_of_records;

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    fs::path any() { return known.empty() ? fs::path() : known[pick(known.size())]; }

    fs::path some_folder(const fs::path& root) {
        std::vector<fs::path> dirs{root};
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_directory(ec) && !it->is_symlink(ec)) dirs.push_back(it->path());
        }
        return dirs[pick(dirs.size())];
    }

    void append(const fs::path& p) {
        if (p.empty()) return;
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct ::stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (auto t = tag_at(p)) {
                const std::string more = content_of(*t, 1 + static_cast<int>(pick(4)));
                note(modified, 'm', *t);
                (void)!::write(fd, more.data(), more.size());
            }
        }
        ::close(fd);
    }

    void truncate(const fs::path& p) {
        if (p.empty()) return;
        const int fd = ::open(p.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct ::stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(CHUNK)) {
            if (auto t = tag_at(p)) {
                note(modified, 'm', *t);
                (void)!::ftruncate(fd, static_cast<off_t>(CHUNK * (1 + pick(st.st_size / CHUNK - 1))));
            }
        }
        ::close(fd);
    }

    void rename_aside(const fs::path& p) {
        if (p.empty()) return;
        const fs::path to = p.parent_path() / ("r" + std::to_string(ops) + "_" + p.filename().string());
        if (::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) known.push_back(to);
    }

    void swap(const fs::path& a, const fs::path& b) {
        if (a.empty() || a == b) return;
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }

    bool unlink_tracked(const fs::path& p) {
        const auto t = tag_at(p);
        struct ::stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // A file it could not read a tag from is still someone's content.
        if (log_fd >= 0) {
            if (t) note(deleted, 'd', *t);
            if (!t) note_untagged();
        }
        if (::unlink(p.c_str()) != 0) return false;
        if (t) {
            deleted.insert(*t);
        } else {
            lost_untagged = true;
        }
        return true;
    }

public:
    bool lost_untagged = false;

private:
    void remove(const fs::path& p) {
        if (!p.empty()) unlink_tracked(p);
    }

    void replace(const fs::path& p) {
        if (p.empty() || !unlink_tracked(p)) return;
        switch (pick(4)) {
            case 0: ::symlink((outside_ / "secret.txt").c_str(), p.c_str()); break;
            case 1: ::symlink(outside_.c_str(), p.c_str()); break;
            case 2: ::mkdir(p.c_str(), 0755); break;
            case 3: ::mkfifo(p.c_str(), 0644); break;
        }
    }

    // A new file: a fresh content or the bytes of another, under a fresh
    // name or the name of another.
    void create(const fs::path& folder, bool track = true) {
        std::string name;
        if (!known.empty() && pick(2) == 0) {
            name = any().filename().string();
        } else {
            static const char* exts[] = {".txt", ".jpg", ".pdf", ".mp3", ".bin"};
            name = "neuf" + std::to_string(ops) + exts[pick(5)];
        }
        // A tag stands for one string of bytes: a file given another's tag
        // is given its bytes whole.
        if (pick(3) == 0) {
            const std::string same = bytes_at(any());
            if (const auto tag = tag_of(same)) {
                write_new(folder / name, same, *tag, track);
                return;
            }
        }
        const int tag = next_tag_.fetch_add(1);
        write_new(folder / name, content_of(tag, 1 + static_cast<int>(pick(30))), tag, track);
    }

    void put_back_at_source() {
        if (sources_of_records.empty()) return;
        const fs::path p = sources_of_records[pick(sources_of_records.size())];
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        const int tag = next_tag_.fetch_add(1);
        write_new(p, content_of(tag, 1 + static_cast<int>(pick(5))), tag);
    }

    // Written whole beside the trees, then given its name in one step, so a
    // kill never leaves half a file of its own.
    void write_new(const fs::path& p, const std::string& bytes, int tag, bool track = true) {
        const fs::path tmp = workshop_ / ("n" + std::to_string(tag) + "_" + std::to_string(ops));
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (whole && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, p.c_str(), RENAME_NOREPLACE) == 0) {
            note(created, 'c', tag);
            if (track) known.push_back(p);
        } else {
            ::unlink(tmp.c_str());
        }
    }

    std::mt19937 rng_;
    fs::path src_, dst_, outside_;
    fs::path workshop_ = outside_.parent_path() / "atelier";
    std::atomic<int>& next_tag_;
    std::vector<std::string> folders_;
};

struct Round {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    fs::path outside = dir / "ailleurs";
    std::atomic<int> next_tag{1};
    std::set<int> initial;
    std::vector<std::string> folders{"a", "a/b", "c", "d/e"};
};

void check_tags(const Round& w, const Writer& wr, const char* when) {
    Found f = scan(w.src);
    Found g = scan(w.dst);
    f.tags.insert(g.tags.begin(), g.tags.end());
    f.mixed.insert(f.mixed.end(), g.mixed.begin(), g.mixed.end());
    for (const auto& p : f.mixed) {
        if (quenza::sorting::est_copie_temporaire(p.filename().string())) {
            ADD_FAILURE() << when << ": a copy temporary is left: " << p;
        } else {
            ADD_FAILURE() << when << ": bytes of more than one content or cut short: " << p << " = '"
                          << read_file(p).substr(0, 80) << "'";
        }
    }
    std::set<int> must = w.initial;
    must.insert(wr.created.begin(), wr.created.end());
    for (int t : must) {
        if (wr.deleted.count(t)) continue;
        EXPECT_TRUE(f.tags.count(t)) << when << ": content " << t << " is missing";
    }
}

void run_round(Mode mode, std::uint32_t seed, bool kill) {
    SCOPED_TRACE(std::string(mode_name(mode)) + ", seed " + std::to_string(seed) + (kill ? ", killed" : ""));
    quenza::sorting::init_date_reader();
    Round w;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    // The outside world: a private file and folder a link may point at.
    fs::create_directories(w.dir / "atelier");
    w.dir.write("ailleurs/secret.txt", content_of(0, 3));
    w.dir.write("ailleurs/dossier/garde.txt", content_of(0, 2));
    const auto outside_before = snapshot(w.outside);

    static const char* exts[] = {".txt", ".jpg", ".pdf", ".mp3", ".png"};
    std::vector<fs::path> files;
    const int n = 60 + pick(100);
    for (int i = 0; i < n; ++i) {
        const std::string folder = w.folders[static_cast<std::size_t>(pick(static_cast<int>(w.folders.size())))];
        // Some names and some contents shared on purpose.
        const std::string name = (pick(5) == 0 ? std::string("meme") : "f" + std::to_string(i)) + exts[pick(5)];
        const bool same = pick(6) == 0 && i > 0;
        const std::string bytes =
            same ? read_file(files[static_cast<std::size_t>(pick(i))]) : content_of(w.next_tag++, 1 + pick(40));
        const int tag = *tag_of(bytes);
        const fs::path p = w.src / folder / (std::to_string(i) + "_" + name);
        w.dir.write(fs::relative(p, w.dir.path()), bytes);
        set_mtime(p, on_day(2015 + pick(8), 1 + pick(12), 1 + pick(28)));
        files.push_back(p);
        w.initial.insert(tag);
    }
    // Links already in the source, to the outside.
    fs::create_directories(w.src / "a");
    fs::create_directories(w.src / "c");
    fs::create_symlink(w.outside / "secret.txt", w.src / "a" / "lien.txt");
    fs::create_directory_symlink(w.outside / "dossier", w.src / "c" / "lien_dossier");
    // A destination that already holds a few files, one of them a copy.
    w.dir.write("destination/Documents/vieux.txt", read_file(files[0]));
    w.dir.write("destination/Images/autre.jpg", content_of(w.next_tag, 5));
    w.initial.insert(w.next_tag++);

    Writer wr(seed * 7919u + 1, w.src, w.dst, w.outside, w.next_tag);
    wr.set_folders(w.folders);
    wr.known = files;

    quenza::platform::OsFake os;
    const std::string source_root = w.src.string();
    if (mode == Mode::MoveAcrossVolumes) {
        os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
        };
    }
    quenza::platform::ScopedOsFake fake(os);

    const int max_ops = env_int("QUENZA_SORT_RACE_OPS", 400);
    auto c = tree_config(w.src, w.dst, mode != Mode::Copy);
    c.clean_empty = pick(2) == 0;
    std::string how = "finished";
    if (kill) {
        // Killed at the k-th journal line or rename, the writer running,
        // then the start's recovery.
        const int k = 1 + pick(2 * n);
        SCOPED_TRACE("killed at point " + std::to_string(k));
        const fs::path log = w.dir / "writer.log";
        const pid_t pid = ::fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            wr.log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            KillAtPoint kill_at(k);
            std::atomic<bool> done{false};
            std::thread t([&] { wr.run(&Writer::source_step, max_ops, done); });
            auto inbox = std::make_shared<ops::UiInbox>();
            ops::FinsOperation fins;
            ops::_worker_tri(make_test_run(c, inbox), quenza::texts::Language(), fins);
            done = true;
            t.join();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
        if (WIFSIGNALED(status)) how = "killed at " + std::to_string(k);
        wr.read_log(log);
        (void)ops::_recuperer_historique_incomplet();
        EXPECT_FALSE(wr.lost_untagged);
        check_tags(w, wr, "after the recovery");
        EXPECT_EQ(snapshot(w.outside), outside_before) << "after the recovery";
    } else {
        Ends ends;
        {
            std::atomic<bool> done{false};
            std::thread t([&] { wr.run(&Writer::source_step, max_ops, done); });
            auto inbox = std::make_shared<ops::UiInbox>();
            auto run = make_test_run(c, inbox);
            ends = run_headless(ops::_worker_tri, run, inbox);
            done = true;
            t.join();
        }
        ASSERT_EQ(ends.count, 1);
        ASSERT_TRUE(ends.resultat) << (ends.arret ? "stopped" : "failed");
        EXPECT_FALSE(wr.lost_untagged);
        const auto& r = *ends.resultat;

        check_tags(w, wr, "after the sort");
        EXPECT_EQ(snapshot(w.outside), outside_before) << "after the sort";

        // The summary adds up.
        ASSERT_TRUE(r.details);
        std::set<std::string> placed;
        for (const auto& d : r.details->liste) placed.insert(d.src);
        std::set<std::string> failed;
        for (const auto& e : r.echecs) failed.insert(e.chemin.string());
        std::int64_t not_processed = 0;
        for (const auto& f : r.details->fichiers) {
            if (!placed.count(f) && !failed.count(f)) ++not_processed;
        }
        EXPECT_EQ(r.erreurs, static_cast<std::int64_t>(r.echecs.size()));
        EXPECT_EQ(r.fichiers_valides + r.doublons + r.erreurs + not_processed,
                  static_cast<std::int64_t>(r.details->fichiers.size()));
        EXPECT_EQ(r.repartition.total(), static_cast<std::int64_t>(r.details->liste.size()));
    }

    // Every record names a file that is there with its content.
    const auto records = details_on_disk();
    std::vector<fs::path> sources;
    std::set<std::string> other_bytes;
    // A file placed by the run and moved on by a later record of it is
    // found through that record.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Json& e = records[i];
        fs::path d = text_at(e, "destination");
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            if (text_at(records[j], "status") == "committed" && text_at(records[j], "source") == d.string()) {
                d = text_at(records[j], "destination");
            }
        }
        const fs::path s = text_at(e, "source");
        sources.push_back(s);
        SCOPED_TRACE(e.dump());
        // A line left "pending" is a transfer that did not end; the undo
        // judges it from the disk.
        const std::string status = text_at(e, "status");
        ASSERT_TRUE(status == "committed" || status == "pending") << status;
        if (status != "committed") continue;
        struct ::stat st {};
        ASSERT_EQ(::lstat(d.c_str(), &st), 0) << "the record's file is gone";
        ASSERT_TRUE(S_ISREG(st.st_mode));
        const auto t = tag_at(d);
        ASSERT_TRUE(t);
        if (!wr.modified.count(*t)) {
            const std::string hash = text_at(e, "hash");
            if (!hash.empty()) {
                // A file that took the name of one read for its hash after
                // that read is moved under that hash, as a look at its path
                // shows it: the undo must then tell it, never take it back.
                if (sha_of(d) != hash) other_bytes.insert(text_at(e, "id"));
            }
            EXPECT_EQ(static_cast<std::int64_t>(st.st_size), e.value("size", std::int64_t{-1}))
                << "the record's file holds other bytes";
        }
        if (mode == Mode::Copy && s.string().rfind(w.src.string(), 0) == 0 && !wr.modified.count(*t)) {
            const auto ts = tag_at(s);
            if (ts && *ts == *t) {
                EXPECT_EQ(read_file(s), read_file(d)) << "a copy differs from its source";
            }
        }
    }

    // The undo, raced in its turn.
    wr.known.clear();
    for (const auto& p : files_below(w.dst)) wr.known.push_back(p);
    wr.sources_of_records = sources;
    ops::UndoRunResult u;
    {
        std::atomic<bool> done{false};
        std::thread t([&] { wr.run(&Writer::destination_step, max_ops / 2, done); });
        u = undo_last_sort();
        done = true;
        t.join();
    }
    EXPECT_FALSE(wr.lost_untagged);
    check_tags(w, wr, "after the undo");
    EXPECT_EQ(snapshot(w.outside), outside_before) << "after the undo";

    // Every record left undone is told.
    std::set<std::string> told;
    for (const auto& p : u.problemes) {
        told.insert(p.source);
        told.insert(p.destination);
    }
    // (The list holds the first fifty; the counts hold them all.)
    const bool all_listed = static_cast<int>(u.problemes.size()) == u.conflits + u.erreurs;
    int kept = 0;
    for (const Json& e : details_on_disk()) {
        if (other_bytes.count(text_at(e, "id"))) {
            EXPECT_NE(text_at(e, "status"), "undone") << "a record of other bytes undone: " << e.dump();
        }
        if (text_at(e, "status") == "undone") continue;
        ++kept;
        if (!all_listed) continue;
        EXPECT_TRUE(told.count(text_at(e, "source")) || told.count(text_at(e, "destination")))
            << "a record kept without a word: " << e.dump() << " (" << u.fin.kind << ": " << u.fin.body << ")";
    }
    EXPECT_LE(kept, u.conflits + u.erreurs) << u.fin.body;
    if (std::getenv("QUENZA_SORT_RACE_VERBOSE")) {
        std::printf("%s%s seed %u: %d files, writer %d ops (%zu new, %zu removed, %zu changed); %zu records "
                    "(%s, %zu of other bytes); undo %zu back, %d conflicts, %d errors\n",
                    mode_name(mode), kill ? " killed" : "", seed, n, wr.ops, wr.created.size(), wr.deleted.size(),
                    wr.modified.size(), records.size(), how.c_str(), other_bytes.size(), u.restaures, u.conflits,
                    u.erreurs);
    }
}

}  // namespace

// Every mode, for the rounds and from the seed the environment asks.
void run_rounds(bool kill) {
    const int rounds = env_int("QUENZA_SORT_RACE_ROUNDS", 2);
    const auto first = static_cast<std::uint32_t>(env_int("QUENZA_SORT_RACE_SEED", 1));
    for (int i = 0; i < rounds; ++i) {
        for (Mode m : {Mode::Move, Mode::MoveAcrossVolumes, Mode::Copy}) {
            run_round(m, first + static_cast<std::uint32_t>(i), kill);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(SortRace, ASortAndItsUndoRacedByAnotherProgramLoseNothingAndMixNothing) { run_rounds(false); }

// The same, the sort killed at a journal line or a rename picked at random
// while the other program writes, then the start's recovery, then the undo.
TEST(SortRace, AKilledSortRecoveredThenUndoneRacedLosesNothingAndMixesNothing) { run_rounds(true); }
