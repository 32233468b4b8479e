/*
 * Opens summary windows on a fake application toplevel and checks their titles, colours, file-list
 * window and text export. The fixture hands the window a set of lambdas for its outside actions;
 * they record the paths they receive, so a test presses a button and then reads ouverts or
 * montres. The lambdas look up fixture members when called, which lets a test change the opening
 * result or the reports folder midway. Alerts are found by scanning the global toplevel list, and
 * tear-down destroys what is left in it.
 */
#include "pages/summary_window.h"

#include "support/temp_dir.h"
#include "toolkit/core.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;

void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class FakeApp : public KitToplevel, public notices::ApplicationFenetres {
public:
    using KitToplevel::KitToplevel;
    look::Palette _palette() const override { return look::palette(); }
    texts::Language lang() const override { return texts::FR; }
    // Only counts the calls, so a test can check that opening a summary asks for the icon once.
    void _appliquer_icone_fenetre(W&) override { ++icones; }
    int icones = 0;
};

// The toplevel list holds weak pointers, so dead entries fail to lock; a window already destroyed
// but still referenced elsewhere is skipped by winfo_exists(). The result holds strong pointers,
// which keep the alerts alive while a test inspects them.
std::vector<std::shared_ptr<notices::QUENZAAlert>> alertes() {
    std::vector<std::shared_ptr<notices::QUENZAAlert>> out;
    for (auto& w : TOPLEVELS()) {
        if (auto a = std::dynamic_pointer_cast<notices::QUENZAAlert>(w.lock())) {
            if (a->winfo_exists()) out.push_back(a);
        }
    }
    return out;
}

class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = W::make<FakeApp>();
        // The path is recorded before the status is returned, so ouverts also holds files whose
        // opening is reported as failed.
        actions.ouvrir_fichier = [this](const fs::path& p) {
            ouverts.push_back(p);
            return ouverture;
        };
        actions.montrer_fichier = [this](const fs::path& p) { montres.push_back(p); };
        actions.dossier_rapports = [this] { return rapports; };
        // A frozen clock makes the export name predictable: tri_2025-01-31_14-05-09.txt.
        actions.maintenant = [] { return *SortDate::from_parts(2025, 1, 31, 14, 5, 9); };
    }
    void TearDown() override {
        for (auto& a : alertes()) a->destroy();
        // Walks a copy, so a destroy() that alters the global list cannot invalidate the loop.
        for (auto& w : std::vector<std::weak_ptr<W>>(TOPLEVELS())) {
            if (auto s = w.lock(); s && s->winfo_exists()) s->destroy();
        }
        turn();
    }

    SummaryWindow::Arguments sort_with_unprocessed(std::size_t n) {
        SummaryWindow::Arguments a;
        a.is_simulation = false;
        a.fichiers_valides = 2;
        a.doublons = 1;
        a.erreurs = 0;
        a.repartition = {{"Images & Photos\\2024", 2}, {"Doublons", 1}};
        a.groupes = {{"Images & Photos\\2024", {{"/s/a.jpg", std::string("/d/a.jpg")}, {"/s/b.jpg", std::string("/d/b.jpg")}}},
                     {"Doublons", {{"/s/c.jpg", std::string("/d/Doublons/c.jpg")}}}};
        for (std::size_t i = 0; i < n; ++i) a.non_traites.push_back({"/s/u" + std::to_string(i) + ".txt", ""});
        return a;
    }

    test::TempDir tmp;
    // Built from tmp, so it must stay declared after it.
    fs::path rapports = tmp / "rapports";
    std::shared_ptr<FakeApp> app;
    ActionsResultats actions;
    Status ouverture = Status::success();
    std::vector<fs::path> ouverts;
    std::vector<fs::path> montres;
};

TEST_F(SummaryTest, SortWithUnprocessedFilesNeverReadsAsSuccess) {
    auto w = SummaryWindow::ouvrir(app, sort_with_unprocessed(5), actions);
    EXPECT_EQ(w->title(), "⚠️ Rangement terminé avec des fichiers non traités");
    EXPECT_TRUE(w->avec_avertissement());
    // The height is compared with itself here, so this line fixes only the width; the next two
    // bound the height.
    EXPECT_EQ(w->_size, (std::optional<std::pair<std::int64_t, std::int64_t>>{{640, w->_size->second}}));
    EXPECT_GE(w->_size->second, 420);
    EXPECT_LE(w->_size->second, 640);
    EXPECT_TRUE(w->_topmost);
    EXPECT_FALSE(w->_modal);
    // One duplicate turns the label red; the empty result below expects green for zero.
    EXPECT_EQ(w->label_doublons()->cget("text_color"), Value("#EF4444"));
    EXPECT_EQ(w->lignes_repartition(), 2u);
    ASSERT_NE(w->bouton_liste(), nullptr);
    EXPECT_EQ(app->icones, 1);
    turn();
}

TEST_F(SummaryTest, EmptyResultHasNoListButtonAndAGreenZero) {
    SummaryWindow::Arguments a;
    a.is_simulation = true;
    auto w = SummaryWindow::ouvrir(app, a, actions);
    EXPECT_EQ(w->title(), "🔍 Aperçu de la Simulation QUENZA");
    EXPECT_FALSE(w->avec_avertissement());
    EXPECT_EQ(w->bouton_liste(), nullptr);
    EXPECT_EQ(w->lignes_repartition(), 0u);
    EXPECT_EQ(w->label_doublons()->cget("text_color"), Value("#86D19D"));
    EXPECT_EQ(w->modele().texte_vide, "Aucun fichier traité.");
    turn();
    w->bouton_fermer()->invoke();
    EXPECT_FALSE(w->winfo_exists());
}

TEST_F(SummaryTest, FileListWindowShowsTheListReadOnlyAndShowsTheFirstUnprocessedFile) {
    auto w = SummaryWindow::ouvrir(app, sort_with_unprocessed(2), actions);
    turn();
    w->bouton_liste()->invoke();
    auto boite = w->derniere_boite();
    ASSERT_NE(boite, nullptr);
    // Two images and one duplicate make 3; the two unprocessed files are not counted.
    EXPECT_EQ(w->dernier_titre_liste()->cget("text").to_text(), "Liste des fichiers  ·  3 fichier(s)");
    EXPECT_EQ(boite->get(), w->_texte_liste());
    EXPECT_EQ(boite->cget("state").to_text(), "disabled");
    EXPECT_EQ(boite->cget("wrap").to_text(), "none");
    ASSERT_NE(w->dernier_bouton_premier(), nullptr);
    w->dernier_bouton_premier()->invoke();
    ASSERT_EQ(montres.size(), 1u);
    EXPECT_EQ(montres[0], fs::path("/s/u0.txt"));
    // Every click opens one more list window.
    auto premiere = w->derniere_boite();
    w->_voir_fichiers();
    EXPECT_NE(w->derniere_boite(), premiere);
    EXPECT_TRUE(premiere->winfo_exists());

    auto sans = SummaryWindow::ouvrir(app, sort_with_unprocessed(0), actions);
    sans->_voir_fichiers();
    EXPECT_EQ(sans->dernier_bouton_premier(), nullptr);
    turn();
}

TEST_F(SummaryTest, ExportWritesAReportAndOpensIt) {
    auto w = SummaryWindow::ouvrir(app, sort_with_unprocessed(1), actions);
    auto fen = w->_voir_fichiers();
    turn();
    w->dernier_bouton_texte()->invoke();
    // With the clock frozen, the second export meets the first one's name and gets the suffix -2
    // instead of overwriting it.
    w->dernier_bouton_texte()->invoke();
    ASSERT_EQ(ouverts.size(), 2u);
    EXPECT_EQ(ouverts[0], rapports / "tri_2025-01-31_14-05-09.txt");
    EXPECT_EQ(ouverts[1], rapports / "tri_2025-01-31_14-05-09-2.txt");
    EXPECT_EQ(test::read_file(ouverts[0]), contenu_export(w->_texte_liste()));
    EXPECT_TRUE(alertes().empty());
}

TEST_F(SummaryTest, ExportFailuresAreShownOverTheListWindow) {
    auto w = SummaryWindow::ouvrir(app, sort_with_unprocessed(0), actions);
    auto fen = w->_voir_fichiers();
    turn();
    // Opening fails: the report stays whole, the failure is shown.
    ouverture = Status::failure("no editor");
    w->dernier_bouton_texte()->invoke();
    auto a = alertes();
    ASSERT_EQ(a.size(), 1u);
    // Pressed from the list window, the button attaches the alert to that window; the direct call
    // to _enregistrer_liste() further down attaches it to the summary.
    EXPECT_EQ(a[0]->master_ptr(), fen);
    EXPECT_EQ(a[0]->title(), "Erreur");
    EXPECT_EQ(test::read_file(ouverts.at(0)), contenu_export(w->_texte_liste()));
    // Must go before the second failure, or the next scan would find two alerts.
    a[0]->destroy();
    // The reports folder cannot be made: shown, nothing opened.
    std::ofstream(rapports = tmp / "pas_un_dossier") << "x";
    w->_enregistrer_liste();
    a = alertes();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->master_ptr(), w);
    // Still the single path from the first export, so the failed one never reached the opener.
    EXPECT_EQ(ouverts.size(), 1u);
    turn();
}

}  // namespace
