/*
 * Checks the guard that holds back a new sort while the previous one is unfinished and can still
 * be undone. Tests that reach the disk build an UndoWorld first, then call records to write the
 * undo details and history, and then click the guard through a Harness. The Harness stands in for
 * the dialog, the undo and the clock, so a test can read each alert, press its button and move
 * time by hand.
 */
#include "operations/unfinished_guard.h"

#include "operations/undo_fixture.h"
#include "texts/page_texts.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using quenza::Json;
using namespace std::chrono_literals;

namespace {

// Details holding one entry per status, and a history holding the summary.
void records(const std::vector<std::string>& entry_statuses, std::optional<std::string> summary_status,
             bool with_history = true, int count = 40) {
    Json details = Json::array();
    for (std::size_t i = 0; i < entry_statuses.size(); ++i) {
        Json e = {{"id", "e" + std::to_string(i)}, {"operation_id", "op"}, {"source", "/s/" + std::to_string(i)},
                  {"destination", "/d/" + std::to_string(i)}, {"size", 1}};
        // An empty string leaves the key out altogether, which gives an entry with no status
        // rather than one with a blank status.
        if (!entry_statuses[i].empty()) e["status"] = entry_statuses[i];
        details.push_back(e);
    }
    fs::create_directories(quenza::UNDO_DETAILS_FILE().parent_path());
    // A failed ASSERT here leaves only this helper: the test is marked failed, but its body
    // carries on after the call.
    ASSERT_TRUE(_ecrire_json_atomique_generique(quenza::UNDO_DETAILS_FILE(), details));
    if (with_history) {
        Json s = {{"_quenza_summary", true}, {"operation_id", "op"}, {"count", count}};
        if (summary_status) s["status"] = *summary_status;
        ASSERT_TRUE(_ecrire_json_atomique_generique(quenza::HISTORIQUE_FILE(), Json::array({s})));
    }
}

// One captured warning. `run` keeps the callback of the action button, so a test can press it
// later.
struct Alert {
    std::string title, message, action;
    std::function<void()> run;
};

// The guard's callbacks capture `this`, so a Harness must stay where it was built: a copy's guard
// would still write to the first object. `guard` stays last so that the members its callbacks use
// are initialised before it and destroyed after it.
struct Harness {
    std::chrono::steady_clock::time_point now{};
    std::vector<Alert> alerts;
    int undos = 0;
    GardeTriPrecedent guard{[this](const std::string& t, const std::string& m, const std::string& a,
                                   std::function<void()> f) { alerts.push_back({t, m, a, std::move(f)}); },
                            [this] { ++undos; }, [this] { return now; }};
};

}  // namespace

struct UnfinishedCase {
    const char* name;
    std::vector<std::string> entries;
    std::optional<std::string> summary;
    bool with_history;
    bool warns;
};

class UnfinishedTable : public ::testing::TestWithParam<UnfinishedCase> {};

// The guard returns true when the sort may start, hence the negated `warns`. Each case has a new
// Harness, so no window opened by an earlier case can let the click through.
TEST_P(UnfinishedTable, WarnsOnlyForAnUnfinishedUndoableSort) {
    const UnfinishedCase& c = GetParam();
    UndoWorld w;
    records(c.entries, c.summary, c.with_history);
    EXPECT_EQ(_tri_precedent_inacheve().has_value(), c.warns);
    Harness h;
    EXPECT_EQ(h.guard._garde_tri_precedent(quenza::texts::FR), !c.warns);
    EXPECT_EQ(h.alerts.size(), c.warns ? 1u : 0u);
}

// A warning needs both a summary left at stopped, partial or pending and an entry that can still
// be undone: "stopped" with two "undone" entries stays silent. The names become part of the test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, UnfinishedTable,
    ::testing::Values(UnfinishedCase{"FinishedNormally", {"committed"}, "committed", true, false},
                      UnfinishedCase{"Stopped", {"committed", "committed"}, "stopped", true, true},
                      UnfinishedCase{"Partial", {"committed"}, "partial", true, true},
                      UnfinishedCase{"PendingMissingStatusCountsAsCommitted", {""}, "pending", true, true},
                      UnfinishedCase{"StoppedButAllUndone", {"undone", "undone"}, "stopped", true, false},
                      UnfinishedCase{"SummaryWithoutStatus", {"committed"}, std::nullopt, true, false},
                      UnfinishedCase{"NoHistoryFile", {"committed"}, "stopped", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnfinishedGuard, ASecondClickWithinTwoMinutesProceeds) {
    UndoWorld w;
    records({"committed"}, "stopped");
    Harness h;

    ASSERT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR));
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.alerts[0].title, "Le tri précédent n'est pas terminé");
    // The 40 is the summary's `count`, the default in records, and not the number of detail
    // entries, which is one here.
    EXPECT_EQ(h.alerts[0].message,
              "Le tri précédent a été arrêté avant la fin (40 fichier(s) déjà rangés). Il peut encore être annulé.\n\n"
              "Si vous lancez un nouveau tri maintenant, vous ne pourrez plus annuler le précédent.\n\n"
              "Pour continuer quand même, cliquez à nouveau sur « Lancer le tri ».");
    EXPECT_EQ(h.alerts[0].action, "Annuler d'abord le tri précédent");

    h.now += 10s;
    EXPECT_TRUE(h.guard._garde_tri_precedent(quenza::texts::FR)) << "the confirming click";
    EXPECT_EQ(h.alerts.size(), 1u);
    // The window is used up: the next click is tested again.
    EXPECT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR));
    EXPECT_EQ(h.alerts.size(), 2u);

    // A click after the window has run out warns again and opens a new one.
    h.now += 119s;
    // The refused click at 10 s opened this window, so the clock now reads 129 s, 119 s into it.
    // One more second makes exactly 120 and closes it.
    EXPECT_TRUE(h.guard.fenetre_ouverte());
    h.now += 1s;
    EXPECT_FALSE(h.guard.fenetre_ouverte()) << "exactly 120 s later the window is closed";
    EXPECT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR));
    EXPECT_EQ(h.alerts.size(), 3u);
    h.now += 3min;
    EXPECT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR));
    EXPECT_EQ(h.alerts.size(), 4u);
}

TEST(UnfinishedGuard, TheActionClosesTheWindowAndStartsTheUndo) {
    UndoWorld w;
    records({"committed"}, "stopped");
    Harness h;
    ASSERT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR));
    h.alerts[0].run();
    EXPECT_EQ(h.undos, 1);
    EXPECT_FALSE(h.guard.fenetre_ouverte());
    // The clock has not moved since the warning, so a window left open by the action would let
    // this click through.
    EXPECT_FALSE(h.guard._garde_tri_precedent(quenza::texts::FR)) << "the next click is tested again";

    // Once the undo is done nothing is unfinished.
    records({"undone"}, "undone");
    EXPECT_TRUE(h.guard._garde_tri_precedent(quenza::texts::FR));
}

TEST(UnfinishedGuard, TextsFollowTheLanguage) {
    EXPECT_EQ(quenza::texts::textes_garde(quenza::texts::Language("EN")).titre, "The previous sort is not finished");
    EXPECT_EQ(quenza::texts::textes_garde(quenza::texts::Language("en")).action, "Undo the previous sort first");
    EXPECT_TRUE(std::string(quenza::texts::textes_garde(quenza::texts::Language("EN")).message).ends_with("To continue anyway, click \"Start sorting\" again."));
    EXPECT_EQ(quenza::texts::textes_garde(quenza::texts::Language("PT")).action, "Anular primeiro a anterior");
    // A language without texts of its own, here DE, gets the French ones.
    EXPECT_EQ(quenza::texts::textes_garde(quenza::texts::Language("DE")).titre, quenza::texts::textes_garde(quenza::texts::Language("FR")).titre);

    UndoWorld w;
    // A count of 0 does not silence the guard: the committed entry is enough to warn, and the
    // message shows the 0.
    records({"committed"}, "pending", true, 0);
    Harness h;
    h.guard._garde_tri_precedent(quenza::texts::IT);
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_TRUE(h.alerts[0].message.starts_with("Il riordino precedente è stato interrotto prima della fine (0 file"));
}
