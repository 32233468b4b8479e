// Names in the destination that are not text: the sort and its forecast
// never move such a file, and never leave a file unsorted because of one.

#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

// The group the run's details give a source file, empty when none.
std::string groupe_de(const ops::ResultatOperation& r, const fs::path& src) {
    if (!r.details) return {};
    for (const auto& d : r.details->liste) {
        if (d.src == src.string()) return d.groupe;
    }
    return {};
}

}  // namespace

// A newer copy already in the destination under a name (or in a folder)
// that is not text cannot be moved aside, as its move could not be
// journalled: it stays where it is and the older incoming file goes to the
// duplicates, as the forecast says; the undo brings it back.
TEST(NamesNotText, NewerCopyWhoseNameIsNotTextStaysAndTheIncomingFileIsADuplicate) {
    for (const std::string existant : {std::string("old/\xff" "e.jpg"), std::string("\xe9t\xe9/e.jpg")})
    for (const bool is_move : {true, false}) {
        SCOPED_TRACE(std::string(is_move ? "move " : "copy ") + (existant[0] == 'o' ? "file" : "folder"));
        quenza::sorting::init_date_reader();
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        const fs::path src = dir / "src";
        const fs::path dst = dir / "dst";
        const fs::path entrant = dir.write("src/a.jpg", "SAME");
        const fs::path copie = dir.write("dst/" + existant, "SAME");
        set_mtime(entrant, on_day(2010, 1, 1));
        set_mtime(copie, on_day(2020, 1, 1));
        const auto config = tree_config(src, dst, is_move);

        auto inbox_sim = std::make_shared<ops::UiInbox>();
        const Ends prevu = run_headless(ops::_worker_simulation, make_test_run(config, inbox_sim), inbox_sim);
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends fait = run_headless(ops::_worker_tri, make_test_run(config, inbox), inbox);
        ASSERT_TRUE(prevu.resultat);
        ASSERT_TRUE(fait.resultat);

        EXPECT_EQ(fait.resultat->erreurs, 0);
        EXPECT_EQ(fait.resultat->doublons, 1);
        std::map<std::string, std::string> attendu{{existant, "SAME"}, {"Doublons/a.jpg", "SAME"}};
        EXPECT_EQ(tree(dst), attendu);
        EXPECT_EQ(fs::exists(entrant), !is_move);
        EXPECT_FALSE(groupe_de(*fait.resultat, entrant).empty());
        EXPECT_EQ(groupe_de(*prevu.resultat, entrant), groupe_de(*fait.resultat, entrant));
        EXPECT_EQ(prevu.resultat->doublons, 1);

        undo_last_sort();
        EXPECT_EQ(read_file(entrant), "SAME");
        EXPECT_EQ(tree(dst), (std::map<std::string, std::string>{{existant, "SAME"}}));
    }
}

// A source or destination that lies under a folder whose name is not text:
// no file's journal line could name it, so nothing is walked and the root
// is listed once, by the sort as by its forecast; every file stays put.
TEST(NamesNotText, RootUnderANameThatIsNotTextIsListedAndNothingIsWalked) {
    enum class Racine { Source, Destination };
    enum class Tache { Deplacement, Copie, Prevision };
    for (const Racine racine : {Racine::Source, Racine::Destination})
    for (const Tache tache : {Tache::Deplacement, Tache::Copie, Tache::Prevision}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(racine)) + " " + std::to_string(static_cast<int>(tache)));
        quenza::sorting::init_date_reader();
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        const std::string mauvais = "caf\xe9";
        const fs::path src = racine == Racine::Source ? dir / mauvais / "src" : dir / "src";
        const fs::path dst = racine == Racine::Destination ? dir / mauvais / "dst" : dir / "dst";
        fs::create_directories(dst);
        dir.write(fs::relative(src / "a.txt", dir.path()), "aaa");
        dir.write(fs::relative(src / "photos/b.jpg", dir.path()), "bbb");
        const auto avant = tree(dir.path());
        quenza::init_error_log(data / "erreurs.log");
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends =
            run_headless(tache == Tache::Prevision ? Worker(ops::_worker_simulation) : Worker(ops::_worker_tri),
                         make_test_run(tree_config(src, dst, tache == Tache::Deplacement), inbox), inbox);
        quenza::close_error_log();

        ASSERT_TRUE(ends.resultat);
        const auto& r = *ends.resultat;
        EXPECT_EQ(r.erreurs, 1);
        EXPECT_EQ(r.fichiers_valides, 0);
        EXPECT_TRUE(r.echecs.empty());
        ASSERT_TRUE(r.details);
        const fs::path liste = racine == Racine::Source ? src : dst;
        EXPECT_EQ(r.details->noms_illisibles, (std::vector<std::string>{quenza::escape_invalid_utf8(liste.native())}));
        EXPECT_EQ(tree(dir.path()), avant);
        EXPECT_EQ(read_file(data / "erreurs.log").find(quenza::escape_invalid_utf8(liste.native())) != std::string::npos,
                  tache != Tache::Prevision);
    }
}

// A folder whose name is not text is left in place, as the summary says,
// even when it is empty and the move sort clears the source's empty folders.
TEST(NamesNotText, FolderWhoseNameIsNotTextStaysThroughTheEmptyFolderCleanUp) {
    quenza::sorting::init_date_reader();
    TempDir dir;
    TempDir data;
    ScopedEnv env("LOCALAPPDATA", data.path().string());
    const fs::path src = dir / "src";
    const fs::path dst = dir / "dst";
    dir.write("src/a.txt", "aaa");
    const fs::path mauvais = src / std::string("m\xe9" "dia");
    fs::create_directories(mauvais / "vide");
    fs::create_directories(src / "ordinaire/vide");
    fs::create_directories(dst);
    auto config = tree_config(src, dst, true);
    config.clean_empty = true;
    auto inbox = std::make_shared<ops::UiInbox>();
    const Ends ends = run_headless(ops::_worker_tri, make_test_run(config, inbox), inbox);
    ASSERT_TRUE(ends.resultat);
    ASSERT_TRUE(ends.resultat->details);
    EXPECT_EQ(ends.resultat->details->noms_illisibles,
              (std::vector<std::string>{quenza::escape_invalid_utf8(mauvais.native())}));
    EXPECT_TRUE(fs::is_directory(mauvais / "vide"));
    EXPECT_FALSE(fs::exists(src / "ordinaire"));
    EXPECT_FALSE(fs::exists(src / "a.txt"));
}
