#include "operations/noteur_fichiers_faits.h"

#include "platform/json.h"
#include "sorting/transfer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// The folder of `p` as the transfers tell it: none while it is not there.
std::optional<quenza::sorting::IdentiteDossier> folder_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.parent_path().c_str(), &st) != 0) return std::nullopt;
    return quenza::sorting::IdentiteDossier{static_cast<std::uint64_t>(st.st_dev),
                                            static_cast<std::uint64_t>(st.st_ino)};
}

void temporary_made(const fs::path& p) { quenza::sorting::_temoin_creations()->temporaire_prevu(p, folder_of(p)); }

}  // namespace

// What the transfers tell while the writer lives is read back as it was
// told, a name that is not UTF-8 byte for byte; lines cut short or foreign
// are skipped; once the writer goes, the transfers tell it no more.
TEST(FichiersFaits, WhatTheTransfersTellIsReadBackAsTold) {
    TempDir dir;
    const fs::path liste = dir / "data" / "faits";
    const fs::path temp = quenza::sorting::temp_path_for(dir / "A\xff.jpg");
    const fs::path copie = dir.write("Photos/b.jpg", "bytes");
    {
        NoteurFichiersFaits noteur(liste, {dir.path()});
        const auto temoin = quenza::sorting::_temoin_creations();
        ASSERT_TRUE(temoin);
        temoin->temporaire_prevu(temp, folder_of(temp));
        temoin->copie_posee(copie, lstat_of(copie), folder_of(copie), lstat_of(copie));
    }
    EXPECT_FALSE(quenza::sorting::_temoin_creations()) << "the one it replaced is back";
    { std::ofstream(liste, std::ios::app | std::ios::binary) << "not json\n{\"fait\":\"copie\"}\n{\"fait\":\"temp"; }

    const std::vector<FichierFait> faits = lire_fichiers_faits(liste);
    ASSERT_EQ(faits.size(), 2u);
    EXPECT_EQ(faits[0].sorte, FichierFait::Sorte::Temporaire);
    EXPECT_EQ(faits[0].chemin, temp);
    EXPECT_EQ(faits[1].sorte, FichierFait::Sorte::Copie);
    EXPECT_EQ(faits[1].chemin, copie);
    EXPECT_TRUE(faits[1].est(lstat_of(copie)));
    EXPECT_EQ(copies_posees(faits).count(copie.native()), 1u);
}

// The copy threads tell their temporaries at once, the first lines of a
// writer too: every line is whole and read back, each with the run's roots.
TEST(FichiersFaits, TemporariesToldAtOnceByManyThreadsAreEachWrittenWhole) {
    constexpr int THREADS = 8;
    constexpr int EACH = 4;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        const fs::path liste = dir / "data" / "faits";
        {
            NoteurFichiersFaits noteur(liste, {dir.path()});
            std::vector<std::thread> threads;
            std::atomic<int> ready{0};
            for (int t = 0; t < THREADS; ++t) {
                threads.emplace_back([&, t] {
                    ready.fetch_add(1);
                    while (ready.load() < THREADS) {
                    }
                    for (int i = 0; i < EACH; ++i) {
                        temporary_made(quenza::sorting::temp_path_for(
                            dir / ("f" + std::to_string(t) + "_" + std::to_string(i) + ".jpg")));
                    }
                });
            }
            for (std::thread& th : threads) th.join();
        }
        const std::vector<FichierFait> faits = lire_fichiers_faits(liste);
        ASSERT_EQ(faits.size(), static_cast<std::size_t>(THREADS * EACH));
        for (const FichierFait& f : faits) {
            EXPECT_EQ(f.sorte, FichierFait::Sorte::Temporaire);
            EXPECT_EQ(f.racines, std::vector<fs::path>{dir.path()});
        }
    }
}

// A file is the one written down only as it was made: a temporary under
// its very name with one link, a placed copy with its inode, size and
// change time.
TEST(FichiersFaits, OnlyTheFileWrittenDownIsIt) {
    struct Case {
        const char* name;
        FichierFait::Sorte sorte;
        // Changes the file after it was written down; returns the path to
        // judge.
        std::function<fs::path(const TempDir&, const fs::path&)> since;
        bool est;
    };
    const auto same = [](const TempDir&, const fs::path& p) { return p; };
    const Case cases[] = {
        {"ATemporaryAsMade", FichierFait::Sorte::Temporaire, same, true},
        {"ATemporaryWithASecondLink", FichierFait::Sorte::Temporaire,
         [](const TempDir& d, const fs::path& p) {
             fs::create_hard_link(p, d / "elsewhere");
             return p;
         },
         false},
        {"ALinkUnderTheTemporarysName", FichierFait::Sorte::Temporaire,
         [](const TempDir& d, const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(d / "target", p);
             return p;
         },
         false},
        {"ACopyAsPlaced", FichierFait::Sorte::Copie, same, true},
        {"ACopyReplacedByTheSameBytes", FichierFait::Sorte::Copie,
         [](const TempDir& d, const fs::path& p) {
             fs::rename(p, d / "kept");
             d.write(p.filename(), "bytes");
             return p;
         },
         false},
        {"ACopyGrownSince", FichierFait::Sorte::Copie,
         [](const TempDir&, const fs::path& p) {
             std::ofstream(p, std::ios::app) << "more";
             return p;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path p = c.sorte == FichierFait::Sorte::Temporaire
                               ? quenza::sorting::temp_path_for(dir / "a.jpg")
                               : dir / "a.jpg";
        dir.write(p.filename(), "bytes");
        dir.write("target", "someone's");
        const FichierFait f = FichierFait::de_stat(c.sorte, p, lstat_of(p));
        const fs::path judged = c.since(dir, p);
        struct stat st {};
        ASSERT_EQ(::lstat(judged.c_str(), &st), 0);
        EXPECT_EQ(f.est(st), c.est);
    }
}

// The temporaries written down go; one named like them that was not
// stays; one whose folder is missing (a share gone, its mount point bare)
// is kept written down until it can be looked at again.
TEST(FichiersFaits, TheTemporariesWrittenDownGoAndAMissingFolderKeepsItsOwn) {
    TempDir dir;
    const fs::path liste = dir / "faits";
    const fs::path ours = quenza::sorting::temp_path_for(dir / "Photos" / "a.jpg");
    const fs::path theirs = quenza::sorting::temp_path_for(dir / "Photos" / "a.jpg");
    const fs::path out_of_reach = quenza::sorting::temp_path_for(dir / "share" / "b.jpg");
    dir.write("Photos/" + ours.filename().string(), "partial");
    dir.write("Photos/" + theirs.filename().string(), "a user's");
    {
        NoteurFichiersFaits noteur(liste, {dir.path()});
        temporary_made(ours);
        temporary_made(out_of_reach);
    }

    retirer_temporaires_notes(liste, true);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_TRUE(fs::exists(liste)) << "the one out of reach is still looked for";

    dir.write("share/" + out_of_reach.filename().string(), "partial");
    retirer_temporaires_notes(liste, true);
    EXPECT_FALSE(fs::exists(out_of_reach));
    EXPECT_FALSE(fs::exists(liste)) << "nothing left to look for";
    EXPECT_TRUE(fs::exists(theirs));
}

// A temporary the transfers saw go (renamed onto its target or removed) is
// not looked for again: whatever took its name since is left alone, while
// one they never saw go is removed. What was seen is forgotten with the
// file, so a later run looks for its own again.
TEST(FichiersFaits, ATemporarySeenToGoIsNotLookedForAgain) {
    TempDir dir;
    const fs::path liste = dir / "faits";
    const fs::path gone = quenza::sorting::temp_path_for(dir / "Photos" / "a.jpg");
    const fs::path left = quenza::sorting::temp_path_for(dir / "Photos" / "b.jpg");
    {
        NoteurFichiersFaits noteur(liste, {dir.path()});
        const auto temoin = quenza::sorting::_temoin_creations();
        temoin->temporaire_prevu(gone, folder_of(gone));
        temoin->temporaire_prevu(left, folder_of(left));
        temoin->temporaire_regle(gone);
    }
    dir.write("Photos/" + gone.filename().string(), "another program's");
    dir.write("Photos/" + left.filename().string(), "partial");

    retirer_temporaires_notes(liste, true);
    EXPECT_TRUE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(liste));

    {
        NoteurFichiersFaits noteur(liste, {dir.path()});
        temporary_made(gone);
    }
    retirer_temporaires_notes(liste, true);
    EXPECT_FALSE(fs::exists(gone)) << "the new run's own temporary";
}

namespace {

quenza::Json line_naming(const std::string& fait, const std::string& chemin, const std::vector<fs::path>& roots) {
    quenza::Json j = quenza::Json::object();
    j["fait"] = fait;
    j["chemin"] = chemin;
    quenza::Json r = quenza::Json::array();
    for (const fs::path& p : roots) r.push_back(p.string());
    j["racines"] = r;
    return j;
}

std::string hex_of(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace

// A line is believed only as the program writes its lines: a name cut by a
// NUL (as text or in hex), a name in hex that is text, a path not in its
// normal form, a root that is the top of the file system, a temporary
// outside its roots or a line without roots (an older version's) never has
// a file removed. The victim is named each time as the removal would reach
// it, and every one of them is a file of a temporary's form with one link.
TEST(FichiersFaits, OnlyALineAsTheProgramWritesItHasAFileRemoved) {
    struct Case {
        const char* name;
        // The line, given the folder of the roots and the victim's path.
        std::function<quenza::Json(const fs::path& roots, const fs::path& victim)> line;
        bool removed;
    };
    const std::string hex(32, 'b');
    const std::string temp_name = ".a.jpg.QUENZA-copy-" + hex + ".tmp";
    const auto roots_in = [](const fs::path& d) { return std::vector<fs::path>{d / "src", d / "dst"}; };
    const Case cases[] = {
        {"AsWritten", [&](const fs::path& d, const fs::path& v) { return line_naming("temporaire", v.string(), roots_in(d)); },
         true},
        {"ANulInsideTheName",
         [&](const fs::path& d, const fs::path& v) {
             return line_naming("temporaire", v.parent_path().string() + "/.bashrc" + std::string(1, '\0') + "x" +
                                                  temp_name.substr(1),
                                roots_in(d));
         },
         false},
        {"ANulInsideTheNameInHex",
         [&](const fs::path& d, const fs::path& v) {
             quenza::Json j = line_naming("temporaire", "", roots_in(d));
             j.erase("chemin");
             // Not UTF-8 after the NUL, as a name written in hex is.
             j["chemin_hex"] = hex_of(v.parent_path().string() + "/.bashrc" + std::string(1, '\0') + "\xffx" +
                                      temp_name.substr(1));
             return j;
         },
         false},
        {"ATextNameWrittenInHex",
         [&](const fs::path& d, const fs::path& v) {
             quenza::Json j = line_naming("temporaire", "", roots_in(d));
             j.erase("chemin");
             j["chemin_hex"] = hex_of(v.string());
             return j;
         },
         false},
        {"APathClimbingBackIntoTheRoot",
         [&](const fs::path& d, const fs::path& v) {
             return line_naming("temporaire", (d / "dst" / ".." / "dst" / "Photos" / v.filename()).string(),
                                roots_in(d));
         },
         false},
        {"TheTopOfTheFileSystemAsRoot",
         [&](const fs::path&, const fs::path& v) { return line_naming("temporaire", v.string(), {fs::path("/")}); },
         false},
        {"OutsideItsRoots",
         [&](const fs::path& d, const fs::path& v) {
             return line_naming("temporaire", v.string(), {d / "src", d / "dst" / "Documents"});
         },
         false},
        {"NoRootsAtAll",
         [&](const fs::path&, const fs::path& v) {
             quenza::Json j = line_naming("temporaire", v.string(), {});
             j.erase("racines");
             return j;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path victim = dir.write("dst/Photos/" + temp_name, "partial");
        // What a NUL would cut the name to.
        const fs::path bashrc = dir.write("dst/Photos/.bashrc", "export PATH");
        const fs::path liste = dir / "faits";
        { std::ofstream(liste, std::ios::binary) << c.line(dir.path(), victim).dump() << "\n"; }

        retirer_temporaires_notes(liste, true);
        EXPECT_EQ(fs::exists(victim), !c.removed);
        EXPECT_EQ(read_file(bashrc), "export PATH");
    }
}

// The side file is read as the other records are: a pipe at its name does
// not hold the reader, a link (to a device that never ends, or to a record
// of made files elsewhere) is not followed, and neither has anything
// removed; the line that would have been read there names a temporary.
TEST(FichiersFaits, ALinkOrAPipeAtTheSideFilesNameIsNeverRead) {
    for (const char* form : {"pipe", "link to /dev/zero", "link to a record"}) {
        SCOPED_TRACE(form);
        TempDir dir;
        const fs::path temp = quenza::sorting::temp_path_for(dir / "dst" / "a.jpg");
        dir.write(fs::relative(temp, dir.path()), "partial");
        const fs::path elsewhere = dir / "elsewhere";
        {
            std::ofstream(elsewhere, std::ios::binary)
                << line_naming("temporaire", temp.string(), {dir / "src", dir / "dst"}).dump() << "\n";
        }
        const fs::path liste = dir / "faits";
        if (std::string(form) == "pipe") {
            ASSERT_EQ(::mkfifo(liste.c_str(), 0600), 0);
        } else if (std::string(form) == "link to /dev/zero") {
            fs::create_symlink("/dev/zero", liste);
        } else {
            fs::create_symlink(elsewhere, liste);
        }
        LectureFaits lecture;
        EXPECT_TRUE(lire_fichiers_faits(liste, &lecture).empty());
        EXPECT_TRUE(lecture.present);
        EXPECT_FALSE(lecture.lu);
        retirer_temporaires_notes(liste, true);
        EXPECT_TRUE(fs::exists(temp));
        EXPECT_FALSE(fs::exists(fs::symlink_status(liste))) << "a side file that holds no record goes";
        EXPECT_TRUE(fs::exists(elsewhere));
    }
}

// A temporary whose folder was renamed while it was there (within its
// root, with a link or a new folder put at the old name) is found again by
// the folder's identity and removed where it is; what now sits under its
// old path is left alone. A folder gone from the root is said so.
TEST(FichiersFaits, ATemporaryIsRemovedWhereItsFolderWentBelowItsRoot) {
    enum class AtTheOldName { Nothing, ALinkToIt, ANewFolder };
    struct Case {
        const char* name;
        bool out_of_the_root;
        AtTheOldName old_name;
    };
    const Case cases[] = {
        {"RenamedWithinTheRoot", false, AtTheOldName::Nothing},
        {"RenamedWithALinkToItAtTheOldName", false, AtTheOldName::ALinkToIt},
        {"RenamedWithANewFolderAtTheOldName", false, AtTheOldName::ANewFolder},
        {"MovedOutOfTheRoot", true, AtTheOldName::ALinkToIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir / "dst" / "Documents" / "2015" / "06_Juin";
        const fs::path temp = quenza::sorting::temp_path_for(folder / "facture.pdf");
        dir.write(fs::relative(temp, dir.path()), "partial");
        const fs::path liste = dir / "faits";
        {
            NoteurFichiersFaits noteur(liste, {dir / "src", dir / "dst"});
            temporary_made(temp);
        }
        const fs::path moved = c.out_of_the_root ? dir / "ailleurs" : dir / "dst" / "Documents" / "2015" / "Juin";
        fs::rename(folder, moved);
        if (c.old_name == AtTheOldName::ALinkToIt) {
            fs::create_directory_symlink(moved, folder);
        } else if (c.old_name == AtTheOldName::ANewFolder) {
            fs::create_directories(folder);
            dir.write(fs::relative(temp, dir.path()), "another run's");
        }

        const std::vector<FichierFait> faits = lire_fichiers_faits(liste);
        RestesFaits restes;
        EXPECT_TRUE(retirer_temporaires_faits(faits, &restes));
        const fs::path where = moved / temp.filename();
        EXPECT_EQ(fs::exists(where), c.out_of_the_root) << "removed where its folder went, below the root only";
        if (c.old_name == AtTheOldName::ANewFolder) {
            EXPECT_EQ(read_file(temp), "another run's");
        }
        EXPECT_EQ(restes.laisses, c.out_of_the_root ? std::vector<fs::path>{folder} : std::vector<fs::path>{});
    }
}

// A file renamed aside to be removed, under a temporary's name written down
// first, goes at the next look while it is the file judged; another file
// under that name (put at the old name just before the rename) goes back to
// the old name and stays.
TEST(FichiersFaits, AFileSetAsideGoesOnlyWhileItIsTheFileJudged) {
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the file judged" : "another file");
        TempDir dir;
        const fs::path original = dir.write("src/lot/a.jpg", "the moved source");
        const fs::path other = dir.write("src/lot/other", "a user's file");
        const fs::path liste = dir / "faits";
        const fs::path aside = quenza::sorting::temp_path_for(original);
        {
            NoteurFichiersFaits noteur(liste, {dir / "src", dir / "dst"});
            const quenza::sorting::SignatureSource vu = quenza::sorting::SignatureSource::de_stat(lstat_of(original));
            quenza::sorting::_temoin_creations()->mis_de_cote(aside, "a.jpg", folder_of(aside), vu, true);
        }
        // Killed just after the rename aside; or someone put another file
        // at the name (keeping the original elsewhere) just before it.
        if (same) {
            fs::rename(original, aside);
        } else {
            fs::rename(original, dir / "kept");
            fs::rename(other, aside);
        }

        EXPECT_TRUE(retirer_temporaires_faits(lire_fichiers_faits(liste)));
        EXPECT_FALSE(fs::exists(aside));
        if (same) {
            EXPECT_FALSE(fs::exists(original));
        } else {
            EXPECT_EQ(read_file(original), "a user's file") << "back under the name it was taken from";
        }
    }
}

// What a folder's numbers say is believed only as far as the volume keeps
// them: a share mounted again may give a folder's numbers to another one,
// and the temporary is then found by its name in the folder at its path;
// a root replaced by a bare folder (a share gone, its mount point empty)
// keeps its temporaries written down until it is back.
TEST(FichiersFaits, ANumberAVolumeGaveAnotherFolderOrARootReplacedNeverLosesATemporary) {
    for (const bool root_replaced : {false, true}) {
        SCOPED_TRACE(root_replaced ? "the root replaced by a bare folder" : "the numbers given to another folder");
        TempDir dir;
        const fs::path temp = quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "a.jpg");
        dir.write(fs::relative(temp, dir.path()), "partial");
        dir.write("dst/Autre/b.jpg", "someone's");
        const fs::path liste = dir / "faits";
        {
            NoteurFichiersFaits noteur(liste, {dir / "src", dir / "dst"});
            // Numbered, as a share mounted again may do, like another folder.
            quenza::sorting::_temoin_creations()->temporaire_prevu(temp, folder_of(dir / "dst" / "Autre" / "b.jpg"));
        }
        if (root_replaced) {
            fs::rename(dir / "dst", dir / "gone");
            fs::create_directory(dir / "dst");
            EXPECT_FALSE(retirer_temporaires_faits(lire_fichiers_faits(liste))) << "looked for again later";
            fs::remove(dir / "dst");
            fs::rename(dir / "gone", dir / "dst");
        }
        EXPECT_TRUE(retirer_temporaires_faits(lire_fichiers_faits(liste)));
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(read_file(dir / "dst" / "Autre" / "b.jpg"), "someone's");
    }
}

// Every member a line holds is read back as it was told: each kind of file,
// a name that is not UTF-8 byte for byte, a folder that could not be told,
// a file set aside with and without its size and time, the roots and their
// folders.
TEST(FichiersFaits, EveryMemberOfALineIsReadBackAsTold) {
    TempDir dir;
    fs::create_directories(dir / "dst" / "Photos");
    const fs::path liste = dir / "data" / "faits";
    const fs::path temp = quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "\"A\\b\x01\xff.jpg");
    const fs::path sans_dossier = quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "c.jpg");
    const fs::path copie = dir.write("dst/Photos/\xc3\xa9t\xc3\xa9.jpg", "bytes");
    const fs::path origine = dir.write("src/\xc3\xa9t\xc3\xa9.jpg", "bytes");
    const fs::path cote = quenza::sorting::temp_path_for(dir / "src" / "d.jpg");
    const quenza::sorting::SignatureSource vu{7, 8, 9, 10};
    {
        NoteurFichiersFaits noteur(liste, {dir / "src", dir / "dst", dir / "absent"});
        const auto temoin = quenza::sorting::_temoin_creations();
        temoin->temporaire_prevu(temp, folder_of(temp));
        temoin->temporaire_prevu(sans_dossier, std::nullopt);
        temoin->copie_posee(copie, lstat_of(copie), folder_of(copie), lstat_of(origine));
        temoin->mis_de_cote(cote, "d\xfe.jpg", folder_of(cote), vu, true);
        temoin->mis_de_cote(cote, "d.jpg", folder_of(cote), vu, false);
    }
    LectureFaits lecture;
    const std::vector<FichierFait> faits = lire_fichiers_faits(liste, &lecture);
    EXPECT_TRUE(lecture.entier());
    ASSERT_EQ(faits.size(), 5u);
    for (const FichierFait& f : faits) {
        EXPECT_EQ(f.racines, (std::vector<fs::path>{dir / "src", dir / "dst", dir / "absent"}));
        ASSERT_EQ(f.racines_id.size(), 3u);
        EXPECT_EQ(f.racines_id[0], folder_of(dir / "src" / "x"));
        EXPECT_EQ(f.racines_id[1], folder_of(dir / "dst" / "x"));
        EXPECT_FALSE(f.racines_id[2]);
    }
    EXPECT_EQ(faits[0].sorte, FichierFait::Sorte::Temporaire);
    EXPECT_EQ(faits[0].chemin.native(), temp.native());
    EXPECT_EQ(faits[0].dossier, folder_of(temp));
    EXPECT_EQ(faits[1].chemin, sans_dossier);
    EXPECT_FALSE(faits[1].dossier);

    const FichierFait& c = faits[2];
    EXPECT_EQ(c.sorte, FichierFait::Sorte::Copie);
    EXPECT_EQ(c.chemin, copie);
    EXPECT_EQ(c.dossier, folder_of(copie));
    EXPECT_TRUE(c.est(lstat_of(copie)));
    EXPECT_EQ(c.origine, (quenza::sorting::IdentiteDossier{static_cast<std::uint64_t>(lstat_of(origine).st_dev),
                                                           static_cast<std::uint64_t>(lstat_of(origine).st_ino)}));

    for (const std::size_t i : {std::size_t{3}, std::size_t{4}}) {
        const FichierFait& d = faits[i];
        EXPECT_EQ(d.sorte, FichierFait::Sorte::MiseDeCote);
        EXPECT_EQ(d.chemin, cote);
        EXPECT_EQ(d.dev, 7u);
        EXPECT_EQ(d.ino, 8u);
        EXPECT_EQ(d.signature, i == 3);
    }
    EXPECT_EQ(faits[3].nom, "d\xfe.jpg");
    EXPECT_EQ(faits[3].size, 9);
    EXPECT_EQ(faits[3].mtime_ns, 10);
    EXPECT_EQ(faits[4].nom, "d.jpg");
}

// Once a run saw every temporary and file set aside it wrote down go, its
// side file goes at its end; a line in it that the run did not write is
// looked at all the same: one left by an earlier run, one put there by
// another hand since, or the file replaced by another.
TEST(FichiersFaits, ALineTheRunDidNotWriteIsLookedAtThoughItSawItsOwnGo) {
    enum class Foreign { None, EarlierRun, AppendedSince, FileReplaced };
    for (const Foreign foreign : {Foreign::None, Foreign::EarlierRun, Foreign::AppendedSince, Foreign::FileReplaced}) {
        SCOPED_TRACE(static_cast<int>(foreign));
        TempDir dir;
        const fs::path liste = dir / "faits";
        const std::vector<fs::path> roots{dir / "src", dir / "dst"};
        const fs::path own = quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "a.jpg");
        const fs::path left = dir.write(
            "dst/Photos/" + quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "b.jpg").filename().string(),
            "partial");
        const std::string line = line_naming("temporaire", left.string(), roots).dump() + "\n";
        if (foreign == Foreign::EarlierRun) {
            std::ofstream(liste, std::ios::binary) << line;
        }
        {
            NoteurFichiersFaits noteur(liste, roots);
            const auto temoin = quenza::sorting::_temoin_creations();
            temoin->temporaire_prevu(own, folder_of(own));
            temoin->temporaire_regle(own);
        }
        if (foreign == Foreign::AppendedSince) {
            std::ofstream(liste, std::ios::app | std::ios::binary) << line;
        } else if (foreign == Foreign::FileReplaced) {
            std::ofstream(dir / "autre", std::ios::binary) << line << std::string(200, ' ') << "\n";
            fs::rename(dir / "autre", liste);
        }

        retirer_temporaires_notes(liste, true);
        EXPECT_EQ(fs::exists(left), foreign == Foreign::None) << "a temporary written down elsewhere was left";
        EXPECT_FALSE(fs::exists(liste));
    }
}

// The sweep removes a file written down under the random name it has: a
// kill at any moment of the sweep leaves nothing but files the record
// still names, so the next sweep leaves none.
TEST(FichiersFaits, ASweepKilledLeavesNoFileTheRecordDoesNotName) {
    TempDir dir;
    const fs::path temp = quenza::sorting::temp_path_for(dir / "dst" / "Photos" / "a.jpg");
    dir.write(fs::relative(temp, dir.path()), "partial");
    const fs::path original = dir.write("src/b.jpg", "the moved source");
    const fs::path aside = quenza::sorting::temp_path_for(original);
    const fs::path liste = dir / "faits";
    {
        NoteurFichiersFaits noteur(liste, {dir / "src", dir / "dst"});
        temporary_made(temp);
        const quenza::sorting::SignatureSource vu = quenza::sorting::SignatureSource::de_stat(lstat_of(original));
        quenza::sorting::_temoin_creations()->mis_de_cote(aside, "b.jpg", folder_of(aside), vu, true);
    }
    fs::rename(original, aside);

    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        quenza::sorting::TransferFaults faults;
        faults.set_aside = [](const fs::path&) { ::raise(SIGKILL); };
        quenza::sorting::ScopedTransferFaults scoped(faults);
        retirer_temporaires_notes(liste, true);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "no file was renamed aside on the way";

    retirer_temporaires_notes(liste, true);
    EXPECT_TRUE(fs::is_empty(dir / "dst" / "Photos"));
    EXPECT_TRUE(fs::is_empty(dir / "src"));
    EXPECT_FALSE(fs::exists(liste));
}
