// Putting automatically filed files back: one file at a time, never over
// another file, only the file that was filed, never into the folders of a
// drive that is not there; the report and the end message of an undo.

#include "autosort/auto_undo.h"

#include "autosort/auto_files.h"
#include "autosort/auto_wal.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "sorting/transfer.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::read_file;
using quenza::test::TempDir;
using Etat = UndoResult::Etat;

namespace {

// The small world the undo tests run in: W is the watched folder, D the folder files were filed
// into, and media a mount base where drives would appear. dir is declared first because the paths
// after it are built from it.
struct Fixture {
    TempDir dir;
    fs::path w = dir / "W";
    fs::path d = dir / "D";
    fs::path bases = dir / "media";

    Fixture() {
        fs::create_directories(w);
        fs::create_directories(d);
        // One folder is already there, so media is not empty; a refusal for a path below it must
        // then come from the mount-base rule and not from the empty-folder one.
        fs::create_directories(bases / "other-drive");
    }

    // Returns a fresh set of options each time but with the same journal path, so a test can write
    // the journal through one call and resume from it through another. The four texts are short
    // markers, which lets a test tell from detail which refusal it got; the clock is fixed.
    OptionsAnnulation options() const {
        OptionsAnnulation o;
        o.journal_avance = dir / "data/activite_auto_annulation_en_cours.jsonl";
        o.textes = {"OTHER", "DRIVE", "JOURNAL", "STOPPED"};
        o.horloge_locale = [] { return *SortDate::from_parts(2025, 6, 30, 14, 5, 9); };
        o.bases_montage = {bases};
        return o;
    }

    // A file filed from W into D/<folder>: the entry the batch made.
    ActivityEntry range(const std::string& id, const std::string& nom, const std::string& contenu,
                        const std::string& dossier = "Docs/2025") const {
        // The file is created at its filed place alone, as a finished move leaves it; nothing is
        // written at src. The path handed to write is relative to the temporary root, here
        // D/Docs/2025/a.txt for the name a.txt. The size is recorded but sig is not filled in, so
        // a test that wants the signature compared has to set it.
        const fs::path dst = dir.write(fs::relative(d / dossier / nom, dir.path()), contenu);
        ActivityEntry e;
        e.id = id;
        e.t = "2025-06-30T10:00:00";
        e.src = (w / nom).string();
        e.dst = dst.string();
        e.nom = nom;
        e.taille = static_cast<std::int64_t>(contenu.size());
        e.racine = d.string();
        e.annule = false;
        e.doublon = false;
        return e;
    }
};

FileSignature sig_de(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return _auto_signature(st);
}

// Sorted because a directory iterator gives no fixed order, and two listings are compared for
// equality below. Folders are listed too, so a folder made by mistake is seen.
std::vector<fs::path> tout_sous(const fs::path& racine) {
    std::vector<fs::path> out;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// ---- one file

TEST(AutoRestore, TheFileGoesBackToItsPlaceWithItsSignature) {
    Fixture f;
    ActivityEntry e = f.range("a1", "note.txt", "hello");
    const UndoResult r = _auto_restaurer(e, f.options());
    EXPECT_EQ(r.etat, Etat::Ok);
    EXPECT_EQ(r.id, "a1");
    EXPECT_EQ(r.nom, "note.txt");
    EXPECT_EQ(r.chemin, (f.w / "note.txt").string());
    EXPECT_EQ(read_file(f.w / "note.txt"), "hello");
    EXPECT_FALSE(fs::exists(*e.dst));
    EXPECT_EQ(r.sig, sig_de(f.w / "note.txt"));
    EXPECT_TRUE(r.detail.empty());
}

TEST(AutoRestore, EachCaseRestoresOrKeepsAsItMust) {
    // prepare sets the scene and returns the entry to undo. where is the place that must hold
    // contenu afterwards: the restored path when the file came back, the file that must be
    // untouched when it was refused, or empty when there is none left to check. Rows that leave
    // contenu out get the default, "filed".
    struct Row {
        const char* name;
        std::function<ActivityEntry(Fixture&)> prepare;
        Etat etat;
        std::string detail;
        // Where the filed bytes must be afterwards, relative to the fixture,
        // and what they are.
        std::string where;
        std::string contenu = "filed";
    } rows[] = {
        {"a file now at the original place: a free name beside it",
         [](Fixture& f) {
             f.dir.write("W/a.txt", "new arrival");
             return f.range("x", "a.txt", "filed");
         },
         Etat::Renomme, "", "W/a (2).txt"},
        {"the watched folder was deleted: made again",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             e.src = (f.dir / "Gone/Inbox/a.txt").string();
             return e;
         },
         Etat::Ok, "", "Gone/Inbox/a.txt"},
        {"the filed file was deleted: nothing to move",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             fs::remove(*e.dst);
             return e;
         },
         Etat::Introuvable, "", ""},
        {"no source recorded",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             e.src.reset();
             return e;
         },
         Etat::Introuvable, "", "D/Docs/2025/a.txt"},
        {"another file of another size stands where it was filed",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             std::ofstream(*e.dst, std::ios::trunc) << "someone else's, longer";
             return e;
         },
         Etat::Introuvable, "OTHER", "D/Docs/2025/a.txt", "someone else's, longer"},
        {"the same size but not the recorded signature",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             const FileSignature s = sig_de(*e.dst);
             // The size still matches at 5 bytes and the time is off by one nanosecond, so this
             // row fails if only the size is compared.
             e.sig = std::vector<std::int64_t>{s.taille, s.mtime_ns + 1};
             return e;
         },
         Etat::Introuvable, "OTHER", "D/Docs/2025/a.txt"},
        {"a link now stands where it was filed",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             // The link's target holds the very bytes that were filed, so following the link would
             // make it pass for the filed file.
             const fs::path ailleurs = f.dir.write("elsewhere.txt", "filed");
             fs::remove(*e.dst);
             fs::create_symlink(ailleurs, *e.dst);
             return e;
         },
         Etat::Introuvable, "OTHER", "elsewhere.txt"},
        {"the original drive's own folder is gone (unplugged)",
         [](Fixture& f) {
             ActivityEntry e = f.range("x", "a.txt", "filed");
             // USB-KEY doesn't exist under the mount base; creating it would put the file on the
             // wrong disk, in a plain folder that the drive would hide once mounted there.
             e.src = (f.bases / "USB-KEY/Inbox/a.txt").string();
             return e;
         },
         Etat::Erreur, "DRIVE", "D/Docs/2025/a.txt"},
        {"the original folder's mount point is there but empty (not mounted)",
         [](Fixture& f) {
             fs::create_directories(f.dir / "nas");
             ActivityEntry e = f.range("x", "a.txt", "filed");
             e.src = (f.dir / "nas/Inbox/a.txt").string();
             return e;
         },
         Etat::Erreur, "DRIVE", "D/Docs/2025/a.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        const ActivityEntry e = row.prepare(f);
        const auto avant_media = tout_sous(f.bases);
        const UndoResult r = _auto_restaurer(e, f.options());
        EXPECT_EQ(nom_etat(r.etat), std::string(nom_etat(row.etat)));
        EXPECT_EQ(r.detail, row.detail);
        if (!std::string(row.where).empty()) {
            EXPECT_EQ(read_file(f.dir / row.where), row.contenu);
        }
        if (r.remis()) {
            EXPECT_EQ(r.chemin, (f.dir / row.where).string());
            // symlink_status does not follow links, so even a dangling link left at the filed
            // place would count as still there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(*e.dst)));
        }
        // Nothing is ever made on a drive that is not there.
        EXPECT_EQ(tout_sous(f.bases), avant_media);
        EXPECT_FALSE(fs::exists(f.dir / "nas/Inbox"));
        // A file that was at the original place is untouched.
        if (fs::exists(f.w / "a.txt") && r.etat == Etat::Renomme) {
            EXPECT_EQ(read_file(f.w / "a.txt"), "new arrival");
        }
    }
}

TEST(AutoRestore, AFileThatAppearsAtTheTargetJustBeforeTheMoveIsNeverReplaced) {
    Fixture f;
    ActivityEntry e = f.range("x", "a.txt", "filed");
    sorting::TransferFaults faults;
    bool une_fois = false;
    faults.before_rename = [&](const fs::path&, const fs::path& to) {
        // The file is dropped in at the last moment, just before the rename, and for the first
        // target alone. The next try, at a (2).txt, is then left undisturbed and must succeed.
        if (!une_fois && to == f.w / "a.txt") {
            une_fois = true;
            std::ofstream(to) << "arrived meanwhile";
        }
    };
    sorting::ScopedTransferFaults scoped(faults);
    const UndoResult r = _auto_restaurer(e, f.options());
    EXPECT_EQ(r.etat, Etat::Renomme);
    EXPECT_EQ(read_file(f.w / "a.txt"), "arrived meanwhile");
    EXPECT_EQ(read_file(f.w / "a (2).txt"), "filed");
    EXPECT_EQ(r.chemin, (f.w / "a (2).txt").string());
}

// Only the file that was filed goes back. Its folder swapped for a link to
// someone's folder holding a file of that name, after the filed file was
// looked at, never has that file moved into the watched folder.
TEST(AutoRestore, AFolderSwappedForALinkAfterTheLookNeverSendsAnotherFileBack) {
    Fixture f;
    ActivityEntry e = f.range("x", "a.txt", "filed");
    TempDir outside;
    const fs::path secret = outside.write("a.txt", "PRIVATE");
    const fs::path folder = fs::path(*e.dst).parent_path();
    bool swapped = false;
    // The journal fault serves as a hook here: it runs when the undo writes its record, which
    // falls between the look at the filed file and the move. Returning false lets the record be
    // written.
    ScopedJournalAvanceFault wal([&](const std::string&, const std::string&) {
        if (!swapped) {
            swapped = true;
            fs::rename(folder, folder.parent_path() / "aside");
            fs::create_directory_symlink(outside.path(), folder);
        }
        return false;
    });
    const UndoResult r = _auto_restaurer(e, f.options());
    ASSERT_TRUE(swapped);
    EXPECT_NE(r.etat, Etat::Ok);
    EXPECT_EQ(read_file(secret), "PRIVATE");
    EXPECT_FALSE(fs::exists(f.w / "a.txt")) << "someone's file was moved into the watched folder";
    EXPECT_EQ(read_file(folder.parent_path() / "aside" / "a.txt"), "filed");
}

// The same swap once the filed file is open, just before its rename: the
// rename goes from the folder it was opened in, so someone's file of that
// name behind the link never leaves its folder, not even for an instant in
// the watched folder where others could read it.
TEST(AutoRestore, AFolderSwappedForALinkJustBeforeTheRenameNeverMovesAnotherFile) {
    Fixture f;
    ActivityEntry e = f.range("x", "a.txt", "filed");
    TempDir outside;
    const fs::path secret = outside.write("a.txt", "PRIVATE");
    const fs::path folder = fs::path(*e.dst).parent_path();
    // Non-blocking, because the expected outcome is that there is nothing to read: a blocking read
    // would hang the test when it should pass.
    const int veille = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(veille, 0);
    // The watch is set after a.txt was written and before the undo starts, and reports names moved
    // out of the outside folder. It catches even a move that is reversed at once, which a look at
    // the files afterwards would miss.
    ASSERT_GE(::inotify_add_watch(veille, outside.path().c_str(), IN_MOVED_FROM), 0);
    bool swapped = false;
    sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path& to) {
        if (!swapped && to == f.w / "a.txt") {
            swapped = true;
            fs::rename(folder, folder.parent_path() / "aside");
            fs::create_directory_symlink(outside.path(), folder);
        }
    };
    UndoResult r;
    {
        sorting::ScopedTransferFaults scoped(faults);
        r = _auto_restaurer(e, f.options());
    }
    ASSERT_TRUE(swapped);
    char evenements[4096];
    const ssize_t n = ::read(veille, evenements, sizeof evenements);
    ::close(veille);
    EXPECT_LT(n, 0) << "someone's file left its folder through the link";
    EXPECT_EQ(read_file(secret), "PRIVATE");
    // Unlike the swap at the journal step, this one comes once the folder is held open, so the
    // return still succeeds: renaming a folder doesn't disturb a descriptor open on it.
    EXPECT_EQ(r.etat, Etat::Ok) << r.detail;
    EXPECT_EQ(read_file(f.w / "a.txt"), "filed");
}

TEST(AutoRestore, AcrossVolumesTheCopyIsCheckedBeforeTheFiledFileGoes) {
    Fixture f;
    platform::OsFake os;
    const std::string dest = f.d.string();
    // Says that paths beginning with D are on volume 2 and the others on volume 1. Both folders
    // are really in one temporary directory, but the undo then has to copy, check and delete
    // instead of doing a plain rename.
    os.volume = [dest](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(dest, 0) == 0 ? 2 : 1;
    };
    platform::ScopedOsFake fake(os);

    ActivityEntry ok = f.range("ok", "good.bin", std::string(3 * 1024 * 1024, 'g'));
    const UndoResult r1 = _auto_restaurer(ok, f.options());
    EXPECT_EQ(r1.etat, Etat::Ok);
    EXPECT_EQ(read_file(f.w / "good.bin"), std::string(3 * 1024 * 1024, 'g'));
    EXPECT_FALSE(fs::exists(*ok.dst));

    // A copy whose bytes change on the way is refused: the filed file stays
    // and no temporary is left in the watched folder.
    ActivityEntry bad = f.range("bad", "bad.bin", "original bytes");
    sorting::TransferFaults faults;
    faults.temp_complete = [](const fs::path& temp, const fs::path&) {
        // The replacement has 14 bytes, as many as "original bytes", so a check of the size alone
        // would let it through; the content has to be compared.
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << "corrupted byte";
    };
    sorting::ScopedTransferFaults scoped(faults);
    const UndoResult r2 = _auto_restaurer(bad, f.options());
    EXPECT_EQ(r2.etat, Etat::Erreur);
    EXPECT_EQ(r2.detail, sorting::MSG_VERIFICATION_ECHOUEE);
    EXPECT_EQ(read_file(*bad.dst), "original bytes");
    EXPECT_FALSE(fs::exists(f.w / "bad.bin"));
    for (const auto& p : tout_sous(f.w)) {
        EXPECT_NE(p.filename().string().front(), '.') << p;
    }
}

TEST(AutoRestore, WithoutARecordFirstNothingMoves) {
    Fixture f;
    ActivityEntry e = f.range("x", "a.txt", "filed");
    // Here the fault answers true, which makes the write of the pending record fail. The record
    // has to exist before the move, since a resumed undo would otherwise know nothing of a file
    // that was already on its way.
    ScopedJournalAvanceFault plein([](const std::string& etat, const std::string&) { return etat == "pending"; });
    const UndoResult r = _auto_restaurer(e, f.options());
    EXPECT_EQ(r.etat, Etat::Erreur);
    EXPECT_EQ(r.detail, "JOURNAL");
    EXPECT_EQ(read_file(*e.dst), "filed");
    EXPECT_FALSE(fs::exists(f.w / "a.txt"));
}

TEST(MissingDrive, OnlyAFolderThatWouldStartOnAnAbsentDriveIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "media/u/other");
    fs::create_directories(dir / "mnt-empty");
    dir.write("home/u/kept.txt", "x");
    const std::vector<fs::path> bases = {dir / "media"};
    // The answer hangs on the closest folder that exists. home/u/Inbox/sub leads up to home/u,
    // which holds kept.txt, so it can be made again. media/u/USB/Inbox leads up to media/u, which
    // is not empty either but lies under a mount base, so USB counts as a missing drive. mnt-empty
    // is outside the bases and is refused for being empty.
    struct Row {
        const char* name;
        fs::path dossier;
        bool absent;
    } rows[] = {
        {"an existing folder", dir / "home/u", false},
        {"a deleted folder in a folder that holds files", dir / "home/u/Inbox/sub", false},
        {"a drive's own folder under a user's mount folder", dir / "media/u/USB/Inbox", true},
        {"a drive's own folder right under a mount base", dir / "media/USB/Inbox", true},
        {"below an empty folder, an unmounted mount point", dir / "mnt-empty/Inbox", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(dossier_sur_lecteur_absent(r.dossier, bases), r.absent) << r.name;
    }
    // A mount base written with a trailing separator is the same folder.
    const std::vector<fs::path> avec_separateur = {fs::path((dir / "media").string() + "/")};
    for (const Row& r : rows) {
        EXPECT_EQ(dossier_sur_lecteur_absent(r.dossier, avec_separateur), r.absent) << r.name << ", base ending in /";
    }
}

// ---- the undo thread

TEST(AutoUndoWorker, OneResultPerEntryInOrderAndOneFailureStopsNothing) {
    Fixture f;
    std::vector<ActivityEntry> travail;
    for (int i = 1; i <= 5; ++i) {
        travail.push_back(f.range("e" + std::to_string(i), "f" + std::to_string(i) + ".txt", "c" + std::to_string(i)));
    }
    // Index 2 is the entry e3, the third of five: its source now lies on an absent drive, so it
    // fails while the two entries before it and the two after it go back.
    travail[2].src = (f.bases / "gone/f3.txt").string();
    const auto r = _auto_worker_annulation(travail, f.options());
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r[i].id, "e" + std::to_string(i + 1));
        EXPECT_EQ(r[i].etat, i == 2 ? Etat::Erreur : Etat::Ok) << i;
    }
    EXPECT_EQ(read_file(f.w / "f5.txt"), "c5");
}

TEST(AutoUndoWorker, TwoEntriesOfOneSourceComeBackUnderTwoNames) {
    Fixture f;
    ActivityEntry recent = f.range("new", "a.txt", "second", "Docs/B");
    recent.t = "2025-06-30T11:00:00";
    ActivityEntry ancien = f.range("old", "a.txt", "first", "Docs/A");
    // Both entries have W/a.txt as source, since range builds src from the name alone. The list is
    // worked in the order given, so the newer entry takes the old name and the older one, finding
    // it taken, gets a (2).txt.
    const auto r = _auto_worker_annulation({recent, ancien}, f.options());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].etat, Etat::Ok);
    EXPECT_EQ(r[1].etat, Etat::Renomme);
    EXPECT_EQ(read_file(f.w / "a.txt"), "second");
    EXPECT_EQ(read_file(f.w / "a (2).txt"), "first");
}

TEST(AutoUndoWorker, TheProgramClosingStopsBeforeTheNextFile) {
    Fixture f;
    auto o = f.options();
    int n = 0;
    // Answers false to the first two questions and true from the third on. The test does not fix
    // how often the worker asks per file, so it checks merely that fewer than three results came
    // back and that c was not moved.
    o.arret = [&n] { return ++n > 2; };
    const auto r = _auto_worker_annulation({f.range("1", "a", "a"), f.range("2", "b", "b"), f.range("3", "c", "c")}, o);
    EXPECT_LT(r.size(), 3u);
    EXPECT_TRUE(fs::exists(f.d / "Docs/2025/c"));
}

// ---- the report

namespace {

UndoResult res(const std::string& id, Etat etat, const std::string& nom, const std::string& src,
               const std::string& dst, const std::string& chemin = {}, const std::string& detail = {}) {
    UndoResult r;
    r.id = id;
    r.etat = etat;
    r.nom = nom;
    r.src = src;
    r.dst = dst;
    r.chemin = chemin;
    r.detail = detail;
    return r;
}

SortDate quand() { return *SortDate::from_parts(2025, 3, 7, 9, 4, 59); }

}  // namespace

TEST(UndoReport, GroupsComeInTheirFixedOrderLineByLine) {
    // The input mixes the states on purpose. Groups come out as not found, failed, renamed, put
    // back, and inside a group the input order stays, as with b then d. Result 5 has a detail and
    // gets an extra line, 6 has neither name nor detail and keeps a bare dash; the new path is
    // printed for the renamed file, not for c.
    const std::vector<UndoResult> r = {
        res("1", Etat::Renomme, "a.txt", "/w/a.txt", "/d/x/a.txt", "/w/a (2).txt"),
        res("2", Etat::Introuvable, "b.txt", "/w/b.txt", "/d/x/b.txt"),
        res("3", Etat::Ok, "c.txt", "/w/c.txt", "/d/x/c.txt", "/w/c.txt"),
        res("4", Etat::Introuvable, "d.txt", "/w/d.txt", "/d/y/d.txt"),
        res("5", Etat::Erreur, "e.txt", "/w/e.txt", "/d/y/e.txt", "", "Permission denied"),
        res("6", Etat::Erreur, "", "/w/f.txt", "/d/y/f.txt"),
    };
    EXPECT_EQ(texte_rapport_annulation(r, texts::_ent_textes(texts::FR), quand()),
              "Rapport d\u2019annulation QUENZA\n"
              "07/03/2025 09:04\n"
              "\n"
              "=== Introuvable \u00E0 l\u2019endroit pr\u00E9vu (2) ===\n"
              "- b.txt\n"
              "    Place d\u2019origine : /w/b.txt\n"
              "    Attendu dans : /d/x/b.txt\n"
              "- d.txt\n"
              "    Place d\u2019origine : /w/d.txt\n"
              "    Attendu dans : /d/y/d.txt\n"
              "\n"
              "=== Impossible \u00E0 d\u00E9placer (fichier ouvert ou acc\u00E8s refus\u00E9) (2) ===\n"
              "- e.txt\n"
              "    Place d\u2019origine : /w/e.txt\n"
              "    Attendu dans : /d/y/e.txt\n"
              "    Permission denied\n"
              "- \n"
              "    Place d\u2019origine : /w/f.txt\n"
              "    Attendu dans : /d/y/f.txt\n"
              "\n"
              "=== Remis sous un autre nom (un fichier du m\u00EAme nom existait) (1) ===\n"
              "- a.txt\n"
              "    Place d\u2019origine : /w/a.txt\n"
              "    \u2192 /w/a (2).txt\n"
              "\n"
              "=== Remis \u00E0 sa place (1) ===\n"
              "- c.txt\n"
              "    Place d\u2019origine : /w/c.txt\n");
}

TEST(UndoReport, AllPutBackGivesOneGroupInEnglish) {
    const std::vector<UndoResult> r = {res("1", Etat::Ok, "a", "/w/a", "/d/a", "/w/a"),
                                       res("2", Etat::Ok, "b", "/w/b", "/d/b", "/w/b")};
    UndoResult sans = res("3", Etat::Ok, "c", "", "/d/c", "/w/c");
    // A result without a source still gets its line, with nothing after the label. The three
    // results share one state, so the other groups are left out along with their headings.
    sans.src.reset();
    auto tous = r;
    tous.push_back(sans);
    EXPECT_EQ(texte_rapport_annulation(tous, texts::_ent_textes(texts::EN), quand()),
              "QUENZA undo report\n07/03/2025 09:04\n\n=== Put back (3) ===\n- a\n    Original place : /w/a\n- b\n"
              "    Original place : /w/b\n- c\n    Original place : \n");
}

TEST(UndoReport, TheFileHasAByteOrderMarkAndTwoOfOneSecondBothSurvive) {
    TempDir dir;
    const fs::path dossier = dir / "data/rapports";
    const auto p1 = ecrire_rapport_annulation(dossier, "first\n", quand());
    const auto p2 = ecrire_rapport_annulation(dossier, "second\n", quand());
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(p1->filename(), "annulation_2025-03-07_09-04-59.txt");
    EXPECT_EQ(p2->filename(), "annulation_2025-03-07_09-04-59_2.txt");
    // The literal is split in two because f is a hexadecimal digit: written together, the last
    // escape would swallow it.
    EXPECT_EQ(read_file(*p1), "\xEF\xBB\xBF" "first\n");
    EXPECT_EQ(read_file(*p2), "\xEF\xBB\xBF" "second\n");
    EXPECT_EQ(_auto_trouver_dernier_rapport(dossier), *p2);
}

TEST(UndoReport, AReportsFolderThatCannotBeMadeGivesNothingAndALogLine) {
    TempDir dir;
    init_error_log(dir / "erreurs.log");
    dir.write("rapports", "a file where the folder should be");
    EXPECT_FALSE(ecrire_rapport_annulation(dir / "rapports", "x", quand()).has_value());
    close_error_log();
    EXPECT_NE(read_file(dir / "erreurs.log").find("Rapport d'annulation non écrit"), std::string::npos);
}

// ---- the end message

TEST(UndoMessage, LinesFollowTheOutcomes) {
    const Json& fr = texts::_ent_textes(texts::FR);
    const std::string ctrlz = fr["act_ctrlz"].get<std::string>();
    {
        const auto m = message_fin_annulation({res("1", Etat::Ok, "a", "/w/a", "/d/a", "/w/a")}, fr, std::nullopt);
        EXPECT_EQ(m.message, "1 fichier(s) remis à leur place d\u2019origine.\n\n" + ctrlz);
        EXPECT_FALSE(m.avertissement);
    }
    {
        const auto m = message_fin_annulation({res("1", Etat::Renomme, "a", "/w/a", "/d/a", "/w/a (2)")}, fr,
                                              fs::path("/data/rapports/annulation_x.txt"));
        // A renamed file counts as put back, hence the 1 in the first line, and has its own
        // sentence as well. replace swaps the first three characters of the template, its
        // placeholder, for the number. The report's path comes before the closing hint.
        EXPECT_EQ(m.message, "1 fichier(s) remis à leur place d\u2019origine.\n\n" +
                                 fr["act_renamed"].get<std::string>().replace(0, 3, "1") +
                                 "\n\n/data/rapports/annulation_x.txt\n\n" + ctrlz);
        EXPECT_FALSE(m.avertissement);
    }
}

TEST(UndoMessage, TwelveProblemsAreListedAndTheRestCounted) {
    const Json& en = texts::_ent_textes(texts::EN);
    for (const int n : {12, 13}) {
        std::vector<UndoResult> r;
        for (int i = 0; i < n; ++i) {
            r.push_back(res(std::to_string(i), i % 2 ? Etat::Erreur : Etat::Introuvable, "f" + std::to_string(i),
                            "/w/f", "/d/x/f" + std::to_string(i)));
        }
        // Without a filed place the line keeps its label with nothing behind it; f1 shows /d/x,
        // the folder alone, taken from /d/x/f1.
        r[0].dst.reset();
        const auto m = message_fin_annulation(r, en, std::nullopt);
        EXPECT_TRUE(m.avertissement);
        std::vector<std::string> lignes;
        // Splits the message at blank lines. p jumps over the two newline characters, and becomes
        // npos after the last piece, which ends the loop.
        for (std::size_t p = 0, q; p != std::string::npos; p = q == std::string::npos ? q : q + 2) {
            q = m.message.find("\n\n", p);
            lignes.push_back(m.message.substr(p, q == std::string::npos ? q : q - p));
        }
        EXPECT_EQ(lignes[0], "0 file(s) put back where they were.");
        EXPECT_EQ(lignes[1].rfind(std::to_string(n) + " file(s) not found where QUENZA had filed them", 0), 0u);
        EXPECT_EQ(lignes[2], "\u2022 f0  \u2014  Expected in : ");
        EXPECT_EQ(lignes[3], "\u2022 f1  \u2014  Expected in : /d/x");
        // 12 problems give 2 opening lines, 12 bullets and the closing hint, 15 in all; with 13
        // the bullets stay at 12 and the line for the remaining one makes 16.
        EXPECT_EQ(lignes.size(), n == 12 ? 15u : 16u);
        if (n == 13) {
            EXPECT_EQ(lignes[14], "\u2026 +1");
        }
        EXPECT_EQ(lignes.back(), en["act_ctrlz"].get<std::string>());
    }
}

// A name at the file system's limit whose place is taken again comes back
// under a free name that still fits: the stem gives way, whole characters
// only, the extension stays, and the file at the name is untouched.
TEST(AutoUndoWorker, ANameAtTheLengthLimitComesBackUnderAFreeNameThatFits) {
    // One character each of 1, 2, 3 and 4 bytes in UTF-8, so a cut at a fixed byte would fall
    // inside a character for some of them.
    for (const std::string motif : {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x93\xB7"}) {
        // The ending " (2)" adds 4 bytes. At 250 and 251 the new name still fits in 255 without a
        // cut; from 252 on the stem must lose something.
        for (std::size_t octets = 250; octets <= 255; ++octets) {
            SCOPED_TRACE(std::to_string(octets) + " bytes of " + motif);
            // Fills the name with whole characters, then pads with y to the exact length. For 255
            // bytes and a 4-byte character, 62 of them make 248, three y bring 251, and .txt makes
            // 255.
            std::string nom;
            while (nom.size() + motif.size() + 4 <= octets) nom += motif;
            while (nom.size() + 4 < octets) nom += 'y';
            const std::string stem = nom;
            nom += ".txt";
            Fixture f;
            ActivityEntry e = f.range("a1", nom, "filed");
            f.dir.write(fs::relative(f.w / nom, f.dir.path()), "a new file at the old place");
            const auto r = _auto_worker_annulation({e}, f.options());
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].etat, Etat::Renomme) << r[0].detail;
            const std::string rendu = fs::path(r[0].chemin).filename().string();
            EXPECT_LE(rendu.size(), 255u);
            ASSERT_GE(rendu.size(), 8u);
            // This ending is 8 bytes long. What stands before it must be a beginning of the old
            // stem, so shortening may drop the end but not change what is kept.
            EXPECT_EQ(rendu.substr(rendu.size() - 8), " (2).txt") << rendu;
            EXPECT_EQ(stem.rfind(rendu.substr(0, rendu.size() - 8), 0), 0u) << rendu;
            EXPECT_EQ(read_file(r[0].chemin), "filed");
            EXPECT_EQ(read_file(f.w / nom), "a new file at the old place");
            EXPECT_FALSE(fs::exists(*e.dst));
        }
    }
}

// ---- the next start after an undo cut off

// An undo killed after it announced a file's return and before the move,
// and a file of the same bytes put at that place since (downloaded again):
// on one volume the return is a rename, which never leaves the file at
// both places, so they are two files and both stay; across volumes it is
// the checked copy the move had put there, and the filed one goes.
TEST(UndoResume, TheSameBytesAtBothPlacesAreTwoFilesOnOneVolume) {
    for (const bool autre_volume : {false, true}) {
        SCOPED_TRACE(autre_volume ? "across volumes" : "on one volume");
        Fixture f;
        const ActivityEntry e = f.range("x", "a.txt", "same bytes");
        f.dir.write("W/a.txt", "same bytes");
        {
            // Leaves the journal as a cut-off undo would: the return is announced with its target
            // and time, and nothing says it was finished. The inner scope destroys the journal
            // object before the resume opens the same path.
            JournalAvance j(f.options().journal_avance);
            ActivityEntry annonce = e;
            annonce.restaure = (f.w / "a.txt").string();
            annonce.annule_le = "2025-06-30T14:05:09";
            ASSERT_TRUE(j.annoncer(annonce));
        }
        platform::OsFake os;
        if (autre_volume) {
            const std::string dest = f.d.string();
            os.volume = [dest](const fs::path& p) -> std::optional<std::uint64_t> {
                return p.string().rfind(dest, 0) == 0 ? 2 : 1;
            };
        }
        platform::ScopedOsFake fake(os);

        const RepriseAnnulation r = _auto_reconcilier_annulation(f.options().journal_avance);
        EXPECT_EQ(read_file(f.w / "a.txt"), "same bytes");
        if (autre_volume) {
            ASSERT_EQ(r.remis.size(), 1u);
            EXPECT_EQ(r.remis[0].chemin, (f.w / "a.txt").string());
            EXPECT_FALSE(fs::exists(*e.dst));
        } else {
            EXPECT_TRUE(r.remis.empty()) << "another file was taken for the one put back";
            // Neither file is touched and the entry is counted as uncertain, since equal bytes
            // alone don't prove that the file was put back.
            EXPECT_EQ(r.incertains, 1);
            EXPECT_EQ(read_file(*e.dst), "same bytes") << "one of two files was removed";
        }
    }
}
