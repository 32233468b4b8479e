#include "pages/time_left.h"

#include "operations/fake_operation_ui.h"
#include "operations/operation_state.h"
#include "operations/ui_queue.h"
#include "platform/text_format.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

// The estimate is written in French unless a test says otherwise.
const texts::Language fr = texts::FR;

struct Horloge_ {
    double t = 1000.0;
    Horloge fn() {
        return [this] { return t; };
    }
};

TEST(FormaterDureeRestante, MinutesRoundUpAndHoursCarryTwoDigits) {
    const std::vector<std::pair<double, std::string>> cas = {
        {0, "moins d'une minute"}, {59, "moins d'une minute"}, {59.99, "moins d'une minute"},
        {60, "≈ 1 min"},           {61, "≈ 2 min"},            {3540, "≈ 59 min"},
        {3541, "≈ 1 h 00"},        {7260, "≈ 2 h 01"},         {1e300, "≈ 277777777 h 47"},
    };
    for (const auto& [s, texte] : cas) EXPECT_EQ(_formater_duree_restante(s, fr), texte) << s;
    // Every language has its own words.
    EXPECT_EQ(_formater_duree_restante(30, texts::EN), "less than a minute");
    EXPECT_EQ(_formater_duree_restante(61, texts::EN), "≈ 2 min");
}

// One update of a trace: the clock, the fraction, the label afterwards
// (nullopt: unchanged).
struct Pas {
    double t;
    double ratio;
    std::optional<std::string> label;
};

void jouer(const char* nom, const std::vector<Pas>& trace) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    for (std::size_t i = 0; i < trace.size(); ++i) {
        h.t = 1000.0 + trace[i].t;
        EXPECT_EQ(eta.maj(trace[i].ratio, fr), trace[i].label) << nom << ", step " << i;
    }
}

TEST(TempsRestant, TracesUnderAnInjectedClock) {
    const std::string vide;
    // 1 % a second: the first estimate at 3 s of active time.
    jouer("steady", {{0, 0.01, vide},
                     {1, 0.02, std::nullopt},
                     {2, 0.03, std::nullopt},
                     {3, 0.04, "Temps restant : ≈ 2 min"},
                     {4, 0.05, "Temps restant : ≈ 2 min"}});
    // Under 2 % done: no estimate yet however long it ran.
    jouer("below two percent", {{0, 0.001, vide}, {5, 0.005, std::nullopt}, {10, 0.019, std::nullopt}});
    // No net progress: no estimate.
    jouer("no gain", {{0, 0.5, vide}, {2, 0.5, std::nullopt}, {4, 0.5, std::nullopt}});
    // The bar goes back: a new step, the label is emptied.
    jouer("new step", {{0, 0.50, vide},
                       {2, 0.60, std::nullopt},
                       {4, 0.70, "Temps restant : moins d'une minute"},
                       {5, 0.10, vide},
                       {6, 0.11, std::nullopt}});
    // Ends of a step.
    jouer("zero and one", {{0, 0.2, vide}, {1, 0.0, vide}, {2, 0.3, vide}, {3, 1.0, vide}});
    // A slow step: a progress update every 15 s still gets an estimate.
    jouer("slow step", {{0, 0.05, vide}, {15, 0.10, "Temps restant : ≈ 5 min"}, {30, 0.15, "Temps restant : ≈ 5 min"}});
}

TEST(TempsRestant, SameInstantIsNotCounted) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    eta.maj(0.1, fr);
    h.t += 2;
    eta.maj(0.2, fr);
    EXPECT_EQ(eta.maj(0.3, fr), std::nullopt);
    ASSERT_TRUE(eta.suivi());
    EXPECT_DOUBLE_EQ(eta.suivi()->actif, 2.0);
    // The progress of an uncounted interval never enters the gain.
    EXPECT_NEAR(eta.suivi()->gain, 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(eta.suivi()->ratio, 0.3);
}

TEST(TempsRestant, AnEqualFractionStillCountsTheInterval) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    eta.maj(0.1, fr);
    h.t += 4;
    eta.maj(0.2, fr);
    h.t += 4;
    eta.maj(0.2, fr);
    EXPECT_DOUBLE_EQ(eta.suivi()->actif, 8.0);
}

TEST(TempsRestant, PausedTimeIsLeftOut) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    TempsRestant sans_pause([&h] { return h.t; });
    eta.maj(0.10, fr);
    for (int s = 1; s <= 5; ++s) {
        h.t += 1;
        eta.maj(0.10 + 0.01 * s, fr);
    }
    h.t += 0.5;
    eta.pause();
    h.t += 30;
    // An update that lands while paused counts only the half second before it.
    EXPECT_EQ(eta.maj(0.155, fr), "Temps restant : ≈ 2 min");
    EXPECT_DOUBLE_EQ(eta.suivi()->actif, 5.5);
    h.t += 30;
    eta.reprise();
    h.t += 0.5;
    EXPECT_EQ(eta.maj(0.16, fr), "Temps restant : ≈ 2 min");
    EXPECT_DOUBLE_EQ(eta.suivi()->actif, 6.0);
    EXPECT_FALSE(eta.en_pause());
}

TEST(TempsRestant, RecentSpeedOutweighsTheMeanOnceTheWindowIsLong) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    double r = 0.01;
    eta.maj(r, fr);
    // 20 s at 1 %/s, then 30 s at 0.25 %/s.
    std::optional<std::string> texte;
    for (int s = 1; s <= 50; ++s) {
        h.t += 1;
        r += s <= 20 ? 0.01 : 0.0025;
        texte = eta.maj(r, fr);
    }
    // Mean speed alone: (0.685 - 0.01) / 50 s gives 0.315 / 0.0135 = 23 s.
    // The recent quarter-percent a second dominates: about 4 minutes.
    EXPECT_EQ(texte, "Temps restant : ≈ 5 min");
}

TEST(TempsRestant, ClearingForgetsTheStepAndThePause) {
    Horloge_ h;
    TempsRestant eta(h.fn());
    auto root = toolkit::W::make<toolkit::KitToplevel>();
    auto label = toolkit::W::make<toolkit::KitLabel>(root);
    eta.set_label(label);
    eta._maj_eta(0.1, fr);
    for (int s = 1; s <= 4; ++s) {
        h.t += 1;
        eta._maj_eta(0.1 + 0.05 * s, fr);
    }
    EXPECT_EQ(label->cget("text").to_text(), "Temps restant : moins d'une minute");
    eta.pause();
    eta._effacer_eta();
    EXPECT_FALSE(eta.suivi().has_value());
    EXPECT_FALSE(eta.en_pause());
    EXPECT_EQ(label->cget("text").to_text(), "");
    // A label that has gone is skipped.
    root->destroy();
    EXPECT_NO_THROW(eta._maj_eta(0.5, fr));
    EXPECT_NO_THROW(eta._effacer_eta());
}

TEST(TempsRestant, PauseButtonNotesThePauseAndResumeMoments) {
    test::FakeOperationUi ui;
    operations::UiQueue queue;
    operations::OperationState etat(ui, queue.poster());
    Horloge_ h;
    TempsRestant eta(h.fn());
    // Idle: the button does nothing, nor does the estimate.
    basculer_pause_avec_eta(etat, eta);
    EXPECT_FALSE(eta.en_pause());
    auto run = etat._marquer_annulation_en_cours();
    basculer_pause_avec_eta(etat, eta);
    EXPECT_TRUE(eta.en_pause());
    basculer_pause_avec_eta(etat, eta);
    EXPECT_FALSE(eta.en_pause());
    operations::FinOperation fin(etat);
}

}  // namespace
}  // namespace quenza::pages
