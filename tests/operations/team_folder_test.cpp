// The team's shared folder is never sorted: not as part of the source, not
// as part of the destination's duplicate index, not by the empty-folder
// clean-up, and not when the source itself lies in it.

#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "sorting/tables.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

Ends sort(SortTree& t, const quenza::sorting::OperationConfig& c) {
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = t.run(c, inbox);
    return run_headless(ops::_worker_tri, run, inbox);
}

}  // namespace

TEST(TeamFolder, NameMatchesWhateverTheCase) {
    struct Row {
        const char* nom;
        bool equipe;
    };
    for (const Row& r : {Row{"QUENZA_Equipe", true}, Row{"quenza_equipe", true}, Row{"QUENZA_EQUIPE", true},
                         Row{"QUENZA_Equipe2", false}, Row{"Equipe", false}, Row{"", false}}) {
        EXPECT_EQ(quenza::_est_dossier_equipe(r.nom), r.equipe) << r.nom;
    }
}

TEST(TeamFolder, AMoveSortLeavesTheTeamFoldersOfSourceAndDestinationUntouched) {
    SortTree t;
    t.put("source/QUENZA_Equipe/plan_equipe.json", "{\"revision\": 3}", on_day(2020, 1, 1));
    t.put("source/QUENZA_Equipe/postes/pc1.json", "{}", on_day(2020, 1, 1));
    fs::create_directories(t.src / "QUENZA_Equipe" / "versions");
    // A file in the destination's team folder holding what one source file
    // holds: were it indexed, one of the two would go to the duplicates.
    t.put("destination/QUENZA_Equipe/plan_equipe.json", "notes", on_day(2024, 1, 1));

    const Ends ends = sort(t, t.config(true));
    ASSERT_TRUE(ends.resultat.has_value());

    EXPECT_EQ(tree(t.src / "QUENZA_Equipe"),
              (std::map<std::string, std::string>{{"plan_equipe.json", "{\"revision\": 3}"}, {"postes/pc1.json", "{}"}}));
    EXPECT_TRUE(fs::is_directory(t.src / "QUENZA_Equipe" / "versions")) << "the clean-up removed a team folder";

    std::map<std::string, std::string> attendu = expected_destination();
    attendu["QUENZA_Equipe/plan_equipe.json"] = "notes";
    EXPECT_EQ(tree(t.dst), attendu);
}

TEST(TeamFolder, ASourceInsideTheTeamFolderCollectsNothing) {
    SortTree t;
    t.put("source/QUENZA_Equipe/plan_equipe.json", "{}", on_day(2020, 1, 1));
    t.put("source/QUENZA_Equipe/versions/plan_r1.json", "{}", on_day(2020, 1, 1));
    for (const fs::path& racine : {t.src / "QUENZA_Equipe", t.src / "QUENZA_Equipe" / "versions"}) {
        quenza::sorting::OperationConfig c = t.config(true);
        c.source = racine.string();
        const Ends ends = sort(t, c);
        ASSERT_TRUE(ends.resultat.has_value()) << racine;
        EXPECT_EQ(ends.resultat->fichiers_valides, 0) << racine;
        EXPECT_EQ(tree(t.src / "QUENZA_Equipe"),
                  (std::map<std::string, std::string>{{"plan_equipe.json", "{}"}, {"versions/plan_r1.json", "{}"}}))
            << racine;
    }
}
