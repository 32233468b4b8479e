// Someone who can rename folders in the destination (a shared drive, a synced
// folder) renames a month folder away during a sort or an undo, out of the
// destination or elsewhere within it, and puts a link to that very folder at
// its old name. The link leads to the folder the sort holds open, so only a
// lookup that refuses a link at every level tells the path from the folder.
// Nothing may arrive through the link, nothing may be reported filed at a
// path that goes through it, and the undo does and says exactly what it
// did.

#include "operations/sort_worker.h"
#include "operations/undo_worker.h"
#include "platform/beneath.h"
#include "platform/os.h"
#include "platform/worker_thread.h"
#include "sorting/sized_file.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

constexpr int FILES = 8;
const char* const MONTH = "Documents/2015/06_Juin";

// Where the month folder goes: out of the destination, or beside itself.
enum class Away { OutOfTheRoot, WithinTheRoot };

const char* name_of(Away a) { return a == Away::OutOfTheRoot ? "out of the root" : "within the root"; }

// FILES documents of June 2015, all for one month folder.
struct MonthTree {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    fs::path month = dst / MONTH;
    std::map<std::string, std::string> originals;
    // Set once the swap is made.
    std::optional<fs::path> renamed;
    std::map<std::string, std::string> in_renamed_at_swap;

    MonthTree() {
        quenza::sorting::init_date_reader();
        for (int i = 0; i < FILES; ++i) {
            const std::string name = "piece" + std::to_string(i) + ".pdf";
            const std::string content = "PDF piece " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.');
            set_mtime(dir.write("source/" + name, content), on_day(2015, 6, 1 + i));
            originals[name] = content;
        }
        fs::create_directories(dst);
        fs::create_directories(dir / "outside");
    }

    quenza::sorting::OperationConfig config(bool is_move) const { return tree_config(src, dst, is_move); }

    // The month folder renamed away and a link to it put at its old name.
    void swap(Away away) {
        if (renamed) return;
        const fs::path to = away == Away::OutOfTheRoot ? dir / "outside/06_Juin" : dst / "Documents/2015/ailleurs";
        fs::rename(month, to);
        fs::create_directory_symlink(to, month);
        renamed = to;
        in_renamed_at_swap = files_in(to);
        std::error_code ec;
        for (fs::directory_iterator it(to, ec), end; !ec && it != end; it.increment(ec)) {
            temporaries_at_swap.insert(it->path().filename().string());
        }
    }
    std::set<std::string> temporaries_at_swap;

    // The files of `folder` but the program's temporaries, read as they are
    // while copy threads may still be at work there.
    static std::map<std::string, std::string> files_in(const fs::path& folder) {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find(".QUENZA-copy-") == std::string::npos && it->is_regular_file(ec)) {
                out[name] = read_file(it->path());
            }
        }
        return out;
    }

    Ends sort(bool is_move) {
        auto inbox = std::make_shared<ops::UiInbox>();
        return run_headless(ops::_worker_tri, make_test_run(config(is_move), inbox), inbox);
    }
};

// The content at `path`, reached from `root` with no link at any level;
// nullopt when it is not so reached.
std::optional<std::string> beneath(const fs::path& root, const fs::path& path) {
    const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::nullopt;
    const std::string relative = path.lexically_relative(root).generic_string();
    const int fd = quenza::platform::open_beneath(dir, relative, O_RDONLY);
    ::close(dir);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// No temporary of the program anywhere below `dir`.
void expect_no_temporary(const fs::path& dir) {
    for (const auto& [rel, content] : tree(dir)) {
        EXPECT_EQ(rel.find(".QUENZA-copy-"), std::string::npos) << "temporary left: " << (dir / rel);
    }
}

// What a sort raced so reports and leaves: every file it says it filed is
// at that path with no link on the way and holds its source's bytes; the
// folder renamed away received nothing after the swap; every file is
// somewhere, once.
void expect_nothing_through_the_link(MonthTree& t, const Ends& ends, bool is_move) {
    ASSERT_TRUE(t.renamed) << "the race never happened";
    ASSERT_TRUE(ends.resultat);
    ASSERT_TRUE(ends.resultat->details);
    std::size_t filed = 0;
    for (const auto& d : ends.resultat->details->liste) {
        if (!d.final_path) continue;
        ++filed;
        const std::string name = fs::path(d.src).filename().string();
        // Filed before the swap, it went away with its folder.
        if (t.in_renamed_at_swap.count(fs::path(*d.final_path).filename().string())) continue;
        const std::optional<std::string> there = beneath(t.dst, fs::path(*d.final_path));
        EXPECT_TRUE(there) << "reported filed at a path that goes through the link: " << *d.final_path;
        if (there) {
            EXPECT_EQ(*there, t.originals[name]) << *d.final_path;
        }
    }
    EXPECT_EQ(tree(*t.renamed), t.in_renamed_at_swap) << "the folder renamed away received a file";
    expect_no_temporary(*t.renamed);
    EXPECT_TRUE(fs::is_symlink(t.month));
    expect_no_temporary(t.dst);
    // Each original once: at its source, filed below the root, or (a move
    // before the swap) in the folder renamed away.
    std::multiset<std::string> found = contents(tree(t.src));
    if (is_move) {
        for (const auto& [rel, content] : t.in_renamed_at_swap) found.insert(content);
        std::multiset<std::string> expected;
        for (const auto& [name, content] : t.originals) expected.insert(content);
        std::size_t below = 0;
        for (const auto& d : ends.resultat->details->liste) {
            if (d.final_path && beneath(t.dst, fs::path(*d.final_path))) {
                found.insert(*beneath(t.dst, fs::path(*d.final_path)));
                ++below;
            }
        }
        EXPECT_EQ(found, expected) << "a file was lost or is in two places";
        EXPECT_EQ(filed, below + t.in_renamed_at_swap.size());
    } else {
        EXPECT_EQ(tree(t.src).size(), static_cast<std::size_t>(FILES)) << "a copy sort touched a source";
    }
}

}  // namespace

// A move sort on one volume, its files renamed into the month folder in a
// group: the folder is swapped between the first file's rename and the
// second's. The rest stay at their sources; the undo puts back what it can
// reach below the root and says the rest was not undone.
TEST(LinkAtOldName, AMoveSortSendsNothingThroughItAndItsUndoIsExact) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        std::atomic<int> renames{0};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (to.parent_path() == t.month && renames.fetch_add(1) == 1) t.swap(away);
        };
        Ends ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = t.sort(true);
        }
        ASSERT_EQ(t.in_renamed_at_swap.size(), 1u);
        expect_nothing_through_the_link(t, ends, true);

        const ops::UndoRunResult undo = undo_last_sort();
        // The file in the folder renamed away is out of the undo's reach.
        EXPECT_EQ(tree(*t.renamed), t.in_renamed_at_swap);
        EXPECT_EQ(undo.restaures + t.in_renamed_at_swap.size(), static_cast<std::size_t>(ends.resultat->fichiers_valides));
        EXPECT_EQ(static_cast<std::size_t>(undo.conflits + undo.erreurs), t.in_renamed_at_swap.size());
        std::map<std::string, std::string> back = tree(t.src);
        for (const auto& [rel, content] : t.in_renamed_at_swap) back[rel] = content;
        EXPECT_EQ(back, t.originals) << "the undo lost or mixed a file";
    }
}

// A copy sort, its group of copies written on the copy threads (or, none
// starting, one after the other at the group's settling): the folder is
// swapped once the first temporary is written. No copy takes its name
// through the link, no temporary is left in the folder renamed away, and
// no later temporary is written there.
TEST(LinkAtOldName, ACopySortGroupPublishesNothingThroughIt) {
    for (const bool threads : {true, false}) {
        for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
            SCOPED_TRACE(std::string(name_of(away)) + (threads ? ", copy threads" : ", no copy thread"));
            MonthTree t;
            std::mutex m;
            int written_there = 0;
            quenza::sorting::TransferFaults faults;
            faults.temp_complete = [&](const fs::path& temp, const fs::path&) {
                std::lock_guard<std::mutex> lock(m);
                if (!t.renamed) {
                    t.swap(away);
                    return;
                }
                // Made after the swap: the folder renamed away must not hold it.
                struct stat st {};
                const std::string name = temp.filename().string();
                if (!t.temporaries_at_swap.count(name) && ::lstat((*t.renamed / name).c_str(), &st) == 0) {
                    ++written_there;
                }
            };
            Ends ends;
            {
                std::optional<quenza::platform::ScopedWorkerStartFaults> no_thread;
                if (!threads) no_thread.emplace(0);
                quenza::sorting::ScopedTransferFaults seam(faults);
                ends = t.sort(false);
            }
            expect_nothing_through_the_link(t, ends, false);
            EXPECT_EQ(written_there, 0) << "a temporary was written in the folder renamed away";
            EXPECT_EQ(ends.resultat->fichiers_valides, 0) << "a copy was filed through the link";
        }
    }
}

// A copy sort, its group's folder looked at once before the first copy
// takes its name: the folder is swapped between the first copy's rename and
// the second's. The copies named after the swap went into the folder held,
// now renamed away: none of them stays there or is reported filed.
TEST(LinkAtOldName, ACopySortGroupSwappedAfterItsFolderWasSeenKeepsNothingThere) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        std::atomic<int> renames{0};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (to.parent_path() == t.month && renames.fetch_add(1) == 1) t.swap(away);
        };
        Ends ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = t.sort(false);
        }
        ASSERT_TRUE(t.renamed) << "the race never happened";
        ASSERT_TRUE(ends.resultat);
        ASSERT_TRUE(ends.resultat->details);
        std::size_t filed = 0;
        for (const auto& d : ends.resultat->details->liste) {
            if (!d.final_path) continue;
            ++filed;
            // Named and found at its path before the swap, it went away with its folder.
            if (t.in_renamed_at_swap.count(fs::path(*d.final_path).filename().string())) continue;
            const std::optional<std::string> there = beneath(t.dst, fs::path(*d.final_path));
            EXPECT_TRUE(there) << "reported filed at a path that goes through the link: " << *d.final_path;
            if (there) EXPECT_EQ(*there, t.originals[fs::path(d.src).filename().string()]) << *d.final_path;
        }
        EXPECT_EQ(filed, t.in_renamed_at_swap.size()) << "a copy was filed through the link";
        for (const auto& [rel, content] : tree(*t.renamed)) {
            EXPECT_TRUE(t.in_renamed_at_swap.count(rel)) << "a copy named after the swap stayed in the folder renamed away: " << rel;
        }
        expect_no_temporary(*t.renamed);
        expect_no_temporary(t.dst);
        EXPECT_TRUE(fs::is_symlink(t.month));
        EXPECT_EQ(tree(t.src), t.originals) << "a copy sort touched a source";
    }
}

// A move to another volume (a copy, then the source's removal): the folder
// is swapped once the first copy is written. No source goes, no copy takes
// its name through the link, nothing is left in the folder renamed away.
TEST(LinkAtOldName, ACrossVolumeMoveRemovesNoSourceOfACopyPutThroughIt) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        quenza::platform::OsFake os;
        const std::string source_root = t.src.string();
        os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
        };
        quenza::platform::ScopedOsFake fake(os);
        std::mutex m;
        quenza::sorting::TransferFaults faults;
        faults.temp_complete = [&](const fs::path&, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            t.swap(away);
        };
        Ends ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = t.sort(true);
        }
        expect_nothing_through_the_link(t, ends, true);
        EXPECT_EQ(tree(t.src), t.originals) << "a source went for a copy put through the link";
    }
}

// The undo of a move sort, the folder swapped between its first and second
// renames back: nothing is taken from the folder renamed away through the
// link, and the undo says exactly what it put back.
TEST(LinkAtOldName, TheUndoOfAMoveSortTakesNothingThroughIt) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        const Ends ends = t.sort(true);
        ASSERT_TRUE(ends.resultat);
        ASSERT_EQ(ends.resultat->fichiers_valides, FILES);
        std::atomic<int> renames{0};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            if (from.parent_path() == t.month && renames.fetch_add(1) == 1) t.swap(away);
        };
        ops::UndoRunResult undo;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            undo = undo_last_sort();
        }
        ASSERT_TRUE(t.renamed) << "the race never happened";
        const std::map<std::string, std::string> left = tree(*t.renamed);
        for (const auto& [rel, content] : left) EXPECT_TRUE(t.in_renamed_at_swap.count(rel)) << rel;
        EXPECT_GE(left.size(), static_cast<std::size_t>(FILES - 2)) << "files were taken through the link";
        EXPECT_EQ(undo.restaures + left.size(), static_cast<std::size_t>(FILES));
        EXPECT_EQ(static_cast<std::size_t>(undo.conflits + undo.erreurs), left.size());
        std::map<std::string, std::string> back = tree(t.src);
        for (const auto& [rel, content] : left) back[rel] = content;
        EXPECT_EQ(back, t.originals) << "the undo lost or mixed a file";
    }
}

// The undo of a copy sort, its removals made on the walk's thread (no
// removal thread could start), the folder swapped once the first copy is
// removed: the folder that removal reached is not used again for the
// copies now in the folder renamed away.
TEST(LinkAtOldName, TheUndoOfACopySortRemovesNothingThroughIt) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        const Ends ends = t.sort(false);
        ASSERT_TRUE(ends.resultat);
        ASSERT_EQ(ends.resultat->fichiers_valides, FILES);
        const std::map<std::string, std::string> copies = tree(t.month);
        ops::UndoWorkerEnv env;
        env.lang = quenza::texts::Language();
        env.proteges = quenza::sorting::CheminsProteges{};
        env.checkpoint = [&] {
            if (!t.renamed && tree(t.month).size() + 1 == copies.size()) t.swap(away);
            return true;
        };
        ops::UndoRunResult undo;
        {
            quenza::platform::ScopedWorkerStartFaults no_thread(0);
            undo = ops::_worker_annuler_dernier_tri(env);
        }
        ASSERT_TRUE(t.renamed) << "the race never happened";
        EXPECT_EQ(tree(*t.renamed), t.in_renamed_at_swap) << "a copy was removed through the link";
        EXPECT_EQ(undo.restaures, copies.size() - t.in_renamed_at_swap.size());
        EXPECT_EQ(static_cast<std::size_t>(undo.conflits + undo.erreurs), t.in_renamed_at_swap.size());
        EXPECT_EQ(tree(t.src), t.originals);
    }
}

// An undo across volumes cut off once a file is back at its source, its
// sorted copy not yet removed; before the next undo the sorted file's
// folder is swapped for a link to the user's own backup folder, which holds
// the same bytes under the same name, kept in the destination itself (so
// the link leads nowhere outside it). Finishing the cut step removes the
// sorted file only where the record's path reaches it with no link: the
// backup stays.
TEST(LinkAtOldName, FinishingACutUndoAcrossVolumesNeverRemovesTheCopyALinkLeadsTo) {
    MonthTree t;
    quenza::platform::OsFake os;
    const std::string source_root = t.src.string();
    os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
    };
    quenza::platform::ScopedOsFake fake(os);
    const Ends ends = t.sort(true);
    ASSERT_TRUE(ends.resultat);
    ASSERT_EQ(ends.resultat->fichiers_valides, FILES);
    // Cut off after putting every file back: both places hold the bytes.
    for (const auto& [name, content] : t.originals) {
        t.dir.write("source/" + name, content);
    }
    // The user's backup of the same files, and the sorted folder swapped
    // for a link to it.
    for (const auto& [name, content] : t.originals) {
        t.dir.write("destination/Archives/juin/" + name, content);
    }
    fs::remove_all(t.month);
    fs::create_directory_symlink(t.dst / "Archives/juin", t.month);

    const ops::UndoRunResult undo = undo_last_sort();
    EXPECT_EQ(tree(t.dst / "Archives/juin"), t.originals) << "the user's backup was removed through the link";
    EXPECT_EQ(tree(t.src), t.originals);
    EXPECT_EQ(undo.restaures, 0u);
    EXPECT_EQ(static_cast<std::size_t>(undo.conflits + undo.erreurs), static_cast<std::size_t>(FILES));
}

// A transfer whose confirmation cannot be written is taken back. When the
// file's folder was swapped meanwhile for a link to a user's folder that
// holds a file of the same name, that file is neither removed (a copy
// taken back) nor moved into the source (a move taken back).
TEST(LinkAtOldName, ATransferTakenBackTakesNothingALinkLeadsTo) {
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        MonthTree t;
        const fs::path user = t.dir / "utilisateur";
        t.dir.write("utilisateur/piece0.pdf", "le fichier de l'utilisateur");
        bool swapped = false;
        ops::ScopedJournalFault refuse([&](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
            if (s != ops::UndoEntryStatus::Committed || fs::path(e.source).filename() != "piece0.pdf") return false;
            if (!swapped) {
                fs::rename(t.month, t.dir / "outside/06_Juin");
                fs::create_directory_symlink(user, t.month);
                swapped = true;
            }
            return true;
        });
        const Ends ends = t.sort(is_move);
        ASSERT_TRUE(swapped) << "the race never happened";
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(read_file(user / "piece0.pdf"), "le fichier de l'utilisateur") << "taken through the link";
        EXPECT_EQ(tree(user).size(), 1u);
        const auto in_source = tree(t.src);
        if (in_source.count("piece0.pdf")) {
            EXPECT_EQ(in_source.at("piece0.pdf"), t.originals["piece0.pdf"]) << "another file took the source's place";
        }
    }
}

// A newer copy already in the destination is moved aside for an older file
// of the same content. Its folder is swapped, once the copy is read, for a
// link to a folder where the user keeps the same bytes under the same name:
// the copy is reached beneath the root with no link, so the user's file is
// never moved aside in its place.
TEST(LinkAtOldName, ACopyMovedAsideIsNeverTheFileALinkLeadsTo) {
    for (const bool is_move : {true, false}) {
        SCOPED_TRACE(is_move ? "move sort" : "copy sort");
        TempDir dir;
        TempDir data;
        ScopedEnv env{"LOCALAPPDATA", data.path().string()};
        quenza::sorting::init_date_reader();
        const fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        set_mtime(dir.write("source/facture.pdf", "PDF-X"), on_day(2020, 3, 2));
        const fs::path newer = dir.write("destination/Documents/2022/01_Janvier/rapport.pdf", "PDF-X");
        set_mtime(newer, on_day(2022, 1, 10));
        dir.write("sauvegarde/rapport.pdf", "PDF-X");
        bool swapped = false;
        Ends ends;
        {
            // Once the copy is read (for the destination's index): its
            // content is known, its folder is swapped.
            quenza::sorting::ScopedAfterRegularOpen swap([&](const char* p) {
                if (swapped || fs::path(p) != newer) return;
                swapped = true;
                fs::rename(newer.parent_path(), dir / "ailleurs");
                fs::create_directory_symlink(dir / "sauvegarde", newer.parent_path());
            });
            auto inbox = std::make_shared<ops::UiInbox>();
            ends = run_headless(ops::_worker_tri, make_test_run(tree_config(src, dst, is_move), inbox), inbox);
        }
        ASSERT_TRUE(swapped) << "the race never happened";
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(read_file(dir / "sauvegarde/rapport.pdf"), "PDF-X") << "the user's file was moved aside through the link";

        for (const auto& [rel, content] : tree(dst)) {
            EXPECT_EQ(rel.find("Doublons/rapport"), std::string::npos) << rel;
        }
        EXPECT_EQ(read_file(dir / "ailleurs/rapport.pdf"), "PDF-X");
    }
}

// The same group on a share, its copies taking their names side by side:
// whichever were named when the folder was swapped, nothing is named or
// left through the link, and every copy reported filed is where its record
// says or went with its folder before the swap.
TEST(LinkAtOldName, ACopySortGroupNamedSideBySideOnAShareKeepsNothingThroughIt) {
    for (const Away away : {Away::OutOfTheRoot, Away::WithinTheRoot}) {
        SCOPED_TRACE(name_of(away));
        MonthTree t;
        quenza::platform::OsFake os;
        const std::string root = t.dst.string();
        os.drive_type = [root](const fs::path& p) -> std::optional<quenza::platform::DriveType> {
            return p.string().rfind(root, 0) == 0 ? quenza::platform::DriveType::Network
                                                  : quenza::platform::DriveType::Fixed;
        };
        std::mutex m;
        std::atomic<int> renames{0};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (to.parent_path() == t.month && renames.fetch_add(1) == 1) {
                std::lock_guard<std::mutex> lock(m);
                t.swap(away);
            }
        };
        Ends ends;
        {
            quenza::platform::ScopedOsFake fake(os);
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = t.sort(false);
        }
        ASSERT_TRUE(t.renamed) << "the race never happened";
        ASSERT_TRUE(ends.resultat);
        ASSERT_TRUE(ends.resultat->details);
        const std::map<std::string, std::string> left_there = tree(*t.renamed);
        for (const auto& d : ends.resultat->details->liste) {
            if (!d.final_path) continue;
            const std::string name = fs::path(*d.final_path).filename().string();
            if (left_there.count(name)) {
                EXPECT_TRUE(t.in_renamed_at_swap.count(name)) << "named there after the swap: " << name;
                continue;
            }
            const std::optional<std::string> there = beneath(t.dst, fs::path(*d.final_path));
            EXPECT_TRUE(there) << "reported filed at a path that goes through the link: " << *d.final_path;
            if (there) EXPECT_EQ(*there, t.originals[fs::path(d.src).filename().string()]) << *d.final_path;
        }
        for (const auto& [rel, content] : left_there) {
            EXPECT_TRUE(t.in_renamed_at_swap.count(rel)) << "a copy named after the swap stayed there: " << rel;
        }
        expect_no_temporary(*t.renamed);
        expect_no_temporary(t.dst);
        EXPECT_TRUE(fs::is_symlink(t.month));
        EXPECT_EQ(tree(t.src), t.originals) << "a copy sort touched a source";
    }
}
