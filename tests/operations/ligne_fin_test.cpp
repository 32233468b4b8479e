#include "operations/ligne_fin.h"

#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "platform/text_format.h"
#include "texts/texts.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
namespace texts = quenza::texts;
using namespace quenza::test;

namespace {

Ends run_worker(const Worker& w, SortTree& t, bool is_move) {
    auto inbox = std::make_shared<ops::UiInbox>();
    return run_headless(w, t.run(t.config(is_move), inbox), inbox);
}

std::size_t files_under(const fs::path& root) { return tree(root).size(); }

}  // namespace

// A tree whose duplicates go to the duplicates folder: the line of a
// simulation and of a sort counts every file that found its place, the
// duplicates among them, and names the duplicates.
TEST(DoneLine, CountsEveryFileFiledDuplicatesIncluded) {
    SortTree simulated;
    const std::size_t in_source = files_under(simulated.src);
    const Ends sim = run_worker(ops::_worker_simulation, simulated, true);
    ASSERT_TRUE(sim.resultat);
    ASSERT_GT(sim.resultat->doublons, 0) << "the tree holds duplicates";
    ASSERT_EQ(sim.resultat->erreurs, 0);

    SortTree sorted;
    const Ends sort = run_worker(ops::_worker_tri, sorted, true);
    ASSERT_TRUE(sort.resultat);
    ASSERT_EQ(sort.resultat->erreurs, 0);
    // Every file left the source: all of them were filed somewhere.
    EXPECT_EQ(files_under(sorted.src), 0u);
    const auto filed = static_cast<long long>(in_source);
    const auto duplicates = static_cast<long long>(sort.resultat->doublons);
    EXPECT_EQ(sim.resultat->doublons, sort.resultat->doublons);

    const texts::Language fr;
    EXPECT_EQ(ops::ligne_fin_traitement(*sim.resultat, 0).texte(fr),
              quenza::format_text(texts::texte(fr, "status_sim_done"), {{"n", filed}}) +
                  quenza::format_text(texts::texte(fr, "status_done_duplicates"), {{"n", duplicates}}));
    EXPECT_EQ(ops::ligne_fin_traitement(*sort.resultat, 0).texte(fr),
              "✅ Tri terminé — fichiers rangés : " + std::to_string(filed) + ", dont " +
                  std::to_string(duplicates) + " doublon(s)");
}

// A run without duplicates says nothing of them; a cloud note follows.
TEST(DoneLine, NoDuplicatesNoMentionAndTheCloudNoteFollows) {
    ops::ResultatOperation r;
    r.fichiers_valides = 5;
    const texts::Language fr;
    EXPECT_EQ(ops::ligne_fin_traitement(r, 0).texte(fr), "✅ Tri terminé — fichiers rangés : 5");
    EXPECT_EQ(ops::ligne_fin_traitement(r, 3).texte(fr),
              "✅ Tri terminé — fichiers rangés : 5  ·  " +
                  quenza::format_text(texts::_t42(fr, "cloud_ignored"), {{"n", 3}}));
}

// One number, one form: the lines write 3000 as the summary window and the
// undo's alert beside them do, in every language, never "3 000".
struct FormCase {
    const char* name;
    ops::LigneFin line;
    const char* number;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class DoneLineNumbers : public ::testing::TestWithParam<FormCase> {};

TEST_P(DoneLineNumbers, ArePlainInEveryLanguage) {
    for (const char* code : {"FR", "EN", "ES", "IT", "PT"}) {
        const texts::Language lang(code);
        const std::string text = GetParam().line.texte(lang);
        EXPECT_NE(text.find(GetParam().number), std::string::npos) << code << ": " << text;
        EXPECT_EQ(text.find("3 000"), std::string::npos) << code << ": " << text;
        EXPECT_EQ(text.find('{'), std::string::npos) << code << ": " << text;
    }
}

ops::ResultatOperation result(bool simulation, std::int64_t filed, std::int64_t duplicates) {
    ops::ResultatOperation r;
    r.is_simulation = simulation;
    r.fichiers_valides = filed;
    r.doublons = duplicates;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DoneLineNumbers,
    ::testing::Values(FormCase{"Simulation", ops::ligne_fin_traitement(result(true, 2583, 417), 0), "3000"},
                      FormCase{"Sort", ops::ligne_fin_traitement(result(false, 2583, 417), 0), "3000"},
                      FormCase{"Undo", ops::ligne_fin_annulation(false, 3000), "3000"},
                      FormCase{"CopyUndo", ops::ligne_fin_annulation(true, 3000), "3000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The undo of a copy sort has its own line in every language: it removed
// copies and put nothing back.
TEST(DoneLine, TheCopyUndoHasItsOwnLineInEveryLanguage) {
    for (const char* code : {"FR", "EN", "ES", "IT", "PT"}) {
        const texts::Language lang(code);
        const std::string copies = ops::ligne_fin_annulation(true, 7).texte(lang);
        EXPECT_EQ(copies, quenza::format_text(texts::texte(lang, "status_undo_copies_done"), {{"n", 7}})) << code;
        EXPECT_NE(copies, ops::ligne_fin_annulation(false, 7).texte(lang)) << code;
    }
    EXPECT_EQ(ops::ligne_fin_annulation(true, 7).texte(texts::Language("FR")),
              "↶ Annulation terminée — copies retirées : 7");
    EXPECT_EQ(ops::ligne_fin_annulation(true, 7).texte(texts::Language("EN")), "↶ Undo finished — copies removed: 7");
}
