#include "autosort/auto_wal.h"

#include "autosort/auto_fixture.h"
#include "autosort/kill_points.h"
#include "autosort/auto_worker.h"
#include "platform/os.h"
#include "sorting/sized_file.h"
#include "sorting/transfer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoLotFixture;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

ActivityEntry mouvement(const std::string& id, const fs::path& src, const fs::path& dst) {
    ActivityEntry e;
    e.id = id;
    e.t = "2025-03-07T14:05:09";
    e.src = src.string();
    e.dst = dst.string();
    e.nom = src.filename().string();
    e.taille = 1;
    e.racine = dst.parent_path().string();
    e.annule = false;
    e.doublon = false;
    return e;
}

// `racine` and what lies below it on a volume of their own.
platform::OsFake autre_volume_pour(const fs::path& racine) {
    platform::OsFake os;
    const std::string r = racine.string();
    os.volume = [r](const fs::path& p) -> std::optional<std::uint64_t> { return p.string().rfind(r, 0) == 0 ? 2 : 1; };
    return os;
}

std::vector<std::string> ids_de(const std::vector<ActivityEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.id_texte());
    return out;
}

}  // namespace

TEST(WriteAheadReconcile, EachLeftOverMoveIsDecidedFromTheDisk) {
    TempDir dir;
    const fs::path wal = dir / "en_cours.jsonl";
    {
        JournalAvance j(wal);
        // Confirmed: recorded whatever the disk says.
        j.annoncer(mouvement("conf", dir / "W/c", dir / "D/c"));
        j.confirmer("conf");
        // Killed after the rename: only the destination.
        dir.write("D/r", "r");
        j.annoncer(mouvement("renamed", dir / "W/r", dir / "D/r"));
        // Killed before the move: only the source, with a copy's leftover.
        dir.write("W/s", "s");
        dir.write("D/.s.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp", "partial");
        j.annoncer(mouvement("notyet", dir / "W/s", dir / "D/s"));
        // Killed after the verified copy, before the source went.
        dir.write("W/b", "both");
        dir.write("D/b", "both");
        j.annoncer(mouvement("copied", dir / "W/b", dir / "D/b"));
        // Two different files: nobody can tell, both stay.
        dir.write("W/x", "one");
        dir.write("D/x", "two");
        j.annoncer(mouvement("unclear", dir / "W/x", dir / "D/x"));
        // Refused: a file of the same bytes took the destination first.
        dir.write("W/t", "twin");
        dir.write("D/t", "twin");
        j.annoncer(mouvement("refused", dir / "W/t", dir / "D/t"));
        j.abandonner("refused");
        // Already in the journal.
        dir.write("D/k", "k");
        j.annoncer(mouvement("known", dir / "W/k", dir / "D/k"));
    }
    // A line cut by the kill is skipped.
    {
        std::FILE* out = std::fopen(wal.c_str(), "a");
        std::fputs("{\"etat\":\"pend", out);
        std::fclose(out);
    }
    // The destination on another volume: a move there is a copy, then the
    // source's removal.
    platform::ScopedOsFake fake(autre_volume_pour(dir / "D"));
    const Reprise r = _auto_reconcilier(wal, {"known"});
    EXPECT_EQ(ids_de(r.faits), (std::vector<std::string>{"conf", "renamed", "copied"}));
    EXPECT_EQ(r.non_faits, 2);
    EXPECT_EQ(r.incertains, 1);
    EXPECT_EQ(read_file(dir / "W/t"), "twin");
    EXPECT_EQ(read_file(dir / "D/t"), "twin");
    EXPECT_EQ(read_file(dir / "W/s"), "s");
    EXPECT_FALSE(fs::exists(dir / "D/.s.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp"));
    EXPECT_FALSE(fs::exists(dir / "W/b"));
    EXPECT_EQ(read_file(dir / "D/b"), "both");
    EXPECT_EQ(read_file(dir / "W/x"), "one");
    EXPECT_EQ(read_file(dir / "D/x"), "two");
}

TEST(WriteAheadReconcile, ACopyCutOffWhoseSourceWentSinceLeavesNoTemporaryBehind) {
    // Killed during the copy; before the next start the user deleted the
    // file, or put a folder in its place.
    for (const bool dossier : {false, true}) {
        TempDir dir;
        const fs::path wal = dir / "en_cours.jsonl";
        const fs::path reste = dir / "D/.s.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp";
        dir.write(fs::relative(reste, dir.path()), "partial");
        dir.write("D/autre.txt", "kept");
        if (dossier) fs::create_directories(dir / "W/s");
        {
            JournalAvance j(wal);
            j.annoncer(mouvement("gone", dir / "W/s", dir / "D/s"));
        }
        const Reprise r = _auto_reconcilier(wal, {});
        EXPECT_TRUE(r.faits.empty()) << dossier;
        EXPECT_EQ(r.incertains, 1) << dossier;
        EXPECT_FALSE(fs::exists(reste)) << dossier << ": the cut-off copy stayed in the destination";
        EXPECT_EQ(read_file(dir / "D/autre.txt"), "kept") << dossier;
    }
}

TEST(WriteAheadReconcile, ALineAfterATornOneStartsOnItsOwnLine) {
    TempDir dir;
    const fs::path wal = dir / "en_cours.jsonl";
    dir.write("en_cours.jsonl", "{\"etat\":\"pend");
    dir.write("D/r", "r");
    {
        JournalAvance j(wal);
        ASSERT_TRUE(j.annoncer(mouvement("after", dir / "W/r", dir / "D/r")));
    }
    EXPECT_EQ(ids_de(_auto_reconcilier(wal, {}).faits), (std::vector<std::string>{"after"}));
    EXPECT_TRUE(_auto_reconcilier(dir / "missing.jsonl", {}).faits.empty());
}

// A child runs a batch and is killed at the k-th step that matters to data
// safety; afterwards every original file is either where it was or filed
// with a record that the start-up finds.
TEST(WriteAheadKill, EveryKillPointLeavesEachFileInPlaceOrFiledWithARecord) {
    int points = 0;
    for (const bool autre_volume : {false, true}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE("kill at step " + std::to_string(k) + (autre_volume ? " across volumes" : " on one volume"));
            AutoLotFixture f;
            // An older twin already filed, an incoming file newer than it, an
            // incoming file older than its twin, and two plain files.
            f.dir.write("D/Old/newer_twin.bin", "twin-A");
            f.creations["newer_twin.bin"] = 10;
            f.dir.write("D/Old/older_twin.bin", "twin-B");
            f.creations["older_twin.bin"] = 50;
            std::vector<AutoBatchItem> lot = {f.item("plain1.txt", "p1-content"), f.item("incoming_new.bin", "twin-A"),
                                              f.item("incoming_old.bin", "twin-B"),
                                              f.item("plain2.txt", std::string(3 * 1024 * 1024, 'z'))};
            f.creations["incoming_new.bin"] = 40;
            f.creations["incoming_old.bin"] = 5;
            std::map<fs::path, std::string> originaux;
            for (const auto& it : lot) originaux[it.src] = read_file(it.src);
            originaux[f.d / "Old/newer_twin.bin"] = "twin-A";
            originaux[f.d / "Old/older_twin.bin"] = "twin-B";
            const auto options = f.options();

            const std::string watched = f.w.string();
            std::function<std::optional<std::uint64_t>(const fs::path&)> volume;
            if (autre_volume) {
                volume = [watched](const fs::path& p) -> std::optional<std::uint64_t> {
                    return p.string().rfind(watched, 0) == 0 ? 1 : 2;
                };
            }
            const std::optional<bool> issue = test::travail_tue_au_point(k, volume, [&] {
                _auto_worker_lot(lot, options);
            });
            ASSERT_TRUE(issue.has_value()) << "the child ended otherwise than by its end or the kill";
            const bool fini = *issue;

            // The start-up's reading of what was left, with the volumes the
            // batch saw.
            platform::OsFake os;
            if (volume) os.volume = volume;
            platform::ScopedOsFake fake(os);
            const Reprise r = _auto_reconcilier(options.journal_avance, {});
            std::map<fs::path, fs::path> deplaces;
            for (const auto& e : r.faits) deplaces[fs::path(*e.src)] = fs::path(*e.dst);
            std::set<fs::path> attendus;
            for (const auto& [src, contenu] : originaux) {
                const fs::path ici = deplaces.count(src) ? deplaces[src] : src;
                ASSERT_TRUE(fs::exists(ici)) << src << " is neither in place nor where its record says";
                EXPECT_EQ(read_file(ici), contenu) << src;
                if (deplaces.count(src)) {
                    EXPECT_FALSE(fs::exists(src)) << src << " left behind a second copy";
                }
                attendus.insert(ici);
            }
            // No other file anywhere: no silent copy, no leftover temporary.
            for (const fs::path& racine : {f.w, f.d}) {
                for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
                    if (it->is_regular_file()) {
                        EXPECT_TRUE(attendus.count(it->path())) << "unexpected " << it->path();
                    }
                }
            }
            if (fini) {
                break;
            }
            ++points;
            ASSERT_LT(k, 400);
        }
    }
    EXPECT_GE(points, 20);
}

// On one volume a move is a rename: cut off, it never leaves the file at
// both places. The same bytes at both are two files (one put at the
// destination since), and the file in the watched folder stays.
TEST(WriteAheadReconcile, TheSameBytesAtBothPlacesOfAMoveOnOneVolumeAreTwoFiles) {
    TempDir dir;
    const fs::path wal = dir / "en_cours.jsonl";
    const fs::path src = dir.write("W/b", "both");
    const fs::path dst = dir.write("D/b", "both");
    {
        JournalAvance j(wal);
        j.annoncer(mouvement("cut", src, dst));
    }
    const Reprise r = _auto_reconcilier(wal, {});
    EXPECT_TRUE(r.faits.empty()) << "the file put there was recorded as the one filed";
    EXPECT_EQ(r.incertains, 1);
    EXPECT_EQ(read_file(src), "both") << "one of two files was removed";
    EXPECT_EQ(read_file(dst), "both");
}

// A move across volumes killed after its verified copy leaves both files,
// and the source goes only then. Two things look alike and must not pass
// for that copy: a file of the same bytes that someone else put under the
// copy's name, and, while the source is read, another file put under its
// name (the removal would take that one).
TEST(WriteAheadReconcile, TheSourceGoesOnlyForItsOwnVerifiedCopy) {
    enum class Case { OthersFile, SourceReplacedWhileRead, OwnCopy };
    for (const Case c : {Case::OthersFile, Case::SourceReplacedWhileRead, Case::OwnCopy}) {
        SCOPED_TRACE(static_cast<int>(c));
        TempDir dir;
        const fs::path wal = dir / "en_cours.jsonl";
        const fs::path src = dir.write("W/b", "both");
        const fs::path dst = dir.write("D/b", "both");
        if (c == Case::OthersFile && ::chown(dst.c_str(), 4321, 4321) != 0) {
            GTEST_SKIP() << "giving a file to another account needs root";
        }
        {
            JournalAvance j(wal);
            j.annoncer(mouvement("copied", src, dst));
        }
        platform::ScopedOsFake fake(autre_volume_pour(dir / "D"));
        int opens = 0;
        sorting::ScopedAfterRegularOpen swap([&](const char* p) {
            if (c == Case::SourceReplacedWhileRead && fs::path(p) == src && opens++ == 0) {
                fs::rename(src, dir / "W/b.read");
                std::ofstream(src, std::ios::binary) << "another file";
            }
        });
        const Reprise r = _auto_reconcilier(wal, {});
        switch (c) {
            case Case::OthersFile:
                EXPECT_TRUE(r.faits.empty());
                EXPECT_EQ(r.incertains, 1);
                EXPECT_EQ(read_file(src), "both") << "the source is the user's only copy";
                break;
            case Case::SourceReplacedWhileRead:
                EXPECT_TRUE(r.faits.empty());
                EXPECT_EQ(read_file(src), "another file") << "the file put under the source's name stays";
                EXPECT_EQ(read_file(dir / "W/b.read"), "both");
                break;
            case Case::OwnCopy:
                EXPECT_EQ(ids_de(r.faits), (std::vector<std::string>{"copied"}));
                EXPECT_FALSE(fs::exists(src));
                break;
        }
        EXPECT_EQ(read_file(dst), "both");
        std::size_t left = 0;
        for (const auto& e : fs::directory_iterator(dir / "W")) left += e.path().filename().string().find("QUENZA") != std::string::npos;
        EXPECT_EQ(left, 0u) << "no temporary left in the source folder";
    }
}

// Killed once the move was over but before its confirmation; before the next
// start a new file of the same bytes took the source's free name (the same
// download again, a copy made anew). It is no copy's source: it stays.
TEST(WriteAheadReconcile, ANewFileOfTheSameBytesAtTheSourcesNameIsNeverTakenForTheSource) {
    TempDir dir;
    const fs::path wal = dir / "en_cours.jsonl";
    const fs::path dst = dir.write("D/rapport.pdf", "the report");
    const fs::path src = dir.write("W/rapport.pdf", "the report");
    // The copy carries the time of the file it was made from; the new file
    // was written an hour later.
    struct stat st {};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    const struct timespec avant[2] = {st.st_atim, st.st_mtim};
    struct timespec apres[2] = {st.st_atim, st.st_mtim};
    apres[1].tv_sec += 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, dst.c_str(), avant, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), apres, 0), 0);
    {
        JournalAvance j(wal);
        j.annoncer(mouvement("done", src, dst));
    }
    const Reprise r = _auto_reconcilier(wal, {});
    EXPECT_TRUE(r.faits.empty());
    EXPECT_EQ(r.incertains, 1);
    EXPECT_EQ(read_file(src), "the report") << "the new file was deleted";
    EXPECT_EQ(read_file(dst), "the report");
}

// A move that failed midway leaves its announcement, and a later file of the
// batch with the same name may take that free destination. When the first
// file is gone by then, the destination holds the later file: never a
// record of the first one, filed there, that an undo would follow.
TEST(WriteAheadReconcile, AnAnnouncementWhoseDestinationALaterMoveTookIsNotDone) {
    for (const bool later_known : {true, false}) {
        SCOPED_TRACE(later_known ? "the later move already recorded" : "the later move only confirmed");
        TempDir dir;
        const fs::path wal = dir / "en_cours.jsonl";
        dir.write("D/scan.pdf", "the second folder's scan");
        {
            JournalAvance j(wal);
            j.annoncer(mouvement("first", dir / "W1/scan.pdf", dir / "D/scan.pdf"));
            j.annoncer(mouvement("second", dir / "W2/scan.pdf", dir / "D/scan.pdf"));
            j.confirmer("second");
        }
        const std::unordered_set<std::string> known =
            later_known ? std::unordered_set<std::string>{"second"} : std::unordered_set<std::string>{};
        const Reprise r = _auto_reconcilier(wal, known);
        const std::vector<std::string> expected =
            later_known ? std::vector<std::string>{} : std::vector<std::string>{"second"};
        EXPECT_EQ(ids_de(r.faits), expected);
        EXPECT_EQ(read_file(dir / "D/scan.pdf"), "the second folder's scan");
    }
}

// A write-ahead file with its record of made files beside it: a file that
// is only named like a copy's temporary, beside a destination no move
// reached, is nobody's leftover and stays; one written down goes.
TEST(WriteAheadReconcile, BesideItsRecordOnlyATemporaryWrittenDownGoes) {
    TempDir dir;
    const fs::path wal = dir / "data/en_cours.jsonl";
    dir.write("W/s", "s");
    const fs::path autre = dir.write("D/.s.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp", "a user's");
    const fs::path notre = sorting::temp_path_for(dir / "D/s");
    {
        const TemoinAvance temoin(wal, {dir / "W", dir / "D"});
        sorting::_temoin_creations()->temporaire_prevu(notre, std::nullopt);
        JournalAvance j(wal);
        j.annoncer(mouvement("notyet", dir / "W/s", dir / "D/s"));
    }
    dir.write(fs::relative(notre, dir.path()), "partial");

    const Reprise r = _auto_reconcilier(wal, {});
    EXPECT_EQ(r.non_faits, 1);
    EXPECT_FALSE(fs::exists(notre));
    EXPECT_EQ(read_file(autre), "a user's");
    EXPECT_EQ(read_file(dir / "W/s"), "s");
    ASSERT_TRUE(effacer_journal_avance(wal));
    EXPECT_FALSE(fs::exists(fichier_faits_avance(wal)));
}
