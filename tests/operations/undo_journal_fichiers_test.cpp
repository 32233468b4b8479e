#include "operations/undo_journal_fichiers.h"

#include "sorting/transfer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::test::TempDir;

namespace {

struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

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
        NoteurFichiersFaits noteur(liste);
        const auto temoin = quenza::sorting::_temoin_creations();
        ASSERT_TRUE(temoin);
        temoin->temporaire_prevu(temp);
        temoin->copie_posee(copie, lstat_of(copie));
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
        NoteurFichiersFaits noteur(liste);
        quenza::sorting::_temoin_creations()->temporaire_prevu(ours);
        quenza::sorting::_temoin_creations()->temporaire_prevu(out_of_reach);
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
        NoteurFichiersFaits noteur(liste);
        const auto temoin = quenza::sorting::_temoin_creations();
        temoin->temporaire_prevu(gone);
        temoin->temporaire_prevu(left);
        temoin->temporaire_regle(gone);
    }
    dir.write("Photos/" + gone.filename().string(), "another program's");
    dir.write("Photos/" + left.filename().string(), "partial");

    retirer_temporaires_notes(liste, true);
    EXPECT_TRUE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(liste));

    {
        NoteurFichiersFaits noteur(liste);
        quenza::sorting::_temoin_creations()->temporaire_prevu(gone);
    }
    retirer_temporaires_notes(liste, true);
    EXPECT_FALSE(fs::exists(gone)) << "the new run's own temporary";
}
