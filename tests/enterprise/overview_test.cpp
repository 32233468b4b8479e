/*
 * Draws the Enterprise page's overview and checks its tiles, folder line, plan card and the button
 * that leads to the filing plan. The tests that draw it put their state into the fixture's plan,
 * engine, team, settings and language first, then call construire(), because the view is read back
 * as it was drawn. tuiles() turns the drawn widgets into plain values that can be compared as a
 * whole. A test that draws several times destroys the previous frame in between. The folder line
 * is tested through its two helper functions without drawing, and the last test goes through the
 * whole page.
 */
#include "workspace_fixture.h"

#include "texts/enterprise_texts.h"

namespace quenza::enterprise {
namespace {

using namespace test_support;

// The defaults make a rule that counts. The tile rows expect a rule with an empty dossier, or with
// empty mots and type "all", to be left out of the count.
sorting::PlanRule regle(std::string dossier, std::string mots = "devis", std::string type = "all") {
    sorting::PlanRule r;
    r.dossier = std::move(dossier);
    r.mots = std::move(mots);
    r.type = std::move(type);
    return r;
}

// What a user sees of one tile. couleur holds the palette name of the value's colour, not the
// colour itself, so the rows can say "success" or "danger".
struct Tuile {
    std::string titre, valeur, detail, couleur;
    bool operator==(const Tuile&) const = default;
};

// Lets a failed comparison print the tiles as text. Without it GoogleTest would fall back to
// dumping the object's bytes.
std::ostream& operator<<(std::ostream& o, const Tuile& t) {
    return o << "[" << t.titre << " | " << t.valeur << " | " << t.detail << " | " << t.couleur << "]";
}

class Overview : public WorkspaceTest {
protected:
    // Language, palette and state are read during this call, so a test must set them before it.
    // zone_ is replaced each time, and the earlier frame has to be destroyed by the caller.
    std::shared_ptr<toolkit::KitFrame> construire() {
        espace();
        zone_ = toolkit::W::make<toolkit::KitFrame>(hote_->root, toolkit::Options{{"fg_color", "transparent"}});
        espace()._ent_vue_ensemble(zone_, hote_->_palette(), texts::_ent_textes(texts::Language(lang_)));
        return zone_;
    }
    // Relies on the layout: the first child of zone_ is the row of tiles, and each tile has title,
    // value and detail as its first three children. at() throws if one is missing, so a changed
    // layout fails the test instead of reading out of range.
    std::vector<Tuile> tuiles() {
        std::vector<Tuile> out;
        const look::Palette c = hote_->_palette();
        for (const auto& t : zone_->winfo_children().at(0)->winfo_children()) {
            const auto l = t->winfo_children();
            std::string nom;
            // Looks the colour up backwards, from value to name. The loop does not stop at a
            // match, so if two names share a colour the last one wins, and nom stays empty when
            // none matches.
            for (const auto& [n, v] : c) {
                if (v.to_text() == l.at(1)->cget("text_color").to_text()) nom = n;
            }
            out.push_back({texte_de(l.at(0)), texte_de(l.at(1)), texte_de(l.at(2)), nom});
        }
        return out;
    }
    // The frame drawn last. tuiles() reads from it, so construire() must have run before.
    std::shared_ptr<toolkit::KitFrame> zone_;
};

// Covers the choices behind the three tiles: a plan needs both the switch and a usable rule to be
// on, the engine tile follows tourne, and the third tile changes its title with the team state.
TEST_F(Overview, TilesFollowThePlanTheEngineAndTheTeam) {
    struct Row {
        const char* name;
        bool plan_actif;
        std::vector<sorting::PlanRule> regles;
        bool tourne;
        int aujourdhui;
        std::string equipe_mode, etat, dossier, choix;
        std::vector<Tuile> expected;
    };
    // For the third tile, equipe_mode goes before choix: the row with mode "equipe" and choice
    // "solo" still shows the team plan. In that mode "a_jour" reads as up to date, while
    // "hors_ligne" and an empty state both read as offline. With mode "poste", the choice decides
    // between one computer and the call to set up the team.
    const std::vector<Row> rows = {
        {"switched on without a rule counts as off",
         true,
         {},
         false,
         0,
         "poste",
         "",
         "",
         "solo",
         {{"Filing plan", "Off", "No rules", "text"},
          {"Automatic filing", "Off", "0 filed today", "text"},
          {"Chosen mode", "One computer", "", "text"}}},
        {"off with three rules",
         false,
         {regle("A"), regle("B"), regle("C")},
         false,
         4,
         "poste",
         "",
         "",
         "solo",
         {{"Filing plan", "Off", "3 rule(s)", "text"},
          {"Automatic filing", "Off", "4 filed today", "text"},
          {"Chosen mode", "One computer", "", "text"}}},
        {"plan and engine on, team up to date",
         true,
         {regle("Clients")},
         true,
         12,
         "equipe",
         "a_jour",
         "//nas/partage/équipe",
         "solo",
         {{"Filing plan", "On", "1 rule(s)", "success"},
          {"Automatic filing", "On", "12 filed today", "success"},
          {"Team plan", "Up to date", "//nas/partage/équipe", "success"}}},
        {"team offline",
         true,
         {regle("Clients")},
         false,
         0,
         "equipe",
         "hors_ligne",
         "//nas/partage",
         "equipe",
         {{"Filing plan", "On", "1 rule(s)", "success"},
          {"Automatic filing", "Off", "0 filed today", "text"},
          {"Team plan", "Offline", "//nas/partage", "danger"}}},
        {"team state not known yet",
         false,
         {},
         false,
         0,
         "equipe",
         "",
         "",
         "",
         {{"Filing plan", "Off", "No rules", "text"},
          {"Automatic filing", "Off", "0 filed today", "text"},
          {"Team plan", "Offline", "", "danger"}}},
        {"team chosen, not set up yet",
         false,
         {},
         false,
         0,
         "poste",
         "",
         "",
         "equipe",
         {{"Filing plan", "Off", "No rules", "text"},
          {"Automatic filing", "Off", "0 filed today", "text"},
          {"Team plan", "Set up the team", "", "business"}}},
        // A plan put in place unchecked (another station's shared plan) is
        // read through the normaliser: a rule with no folder is no rule.
        {"an unchecked plan is read as the program uses it",
         true,
         {regle(""), regle("Factures", "")},
         false,
         0,
         "poste",
         "",
         "",
         "solo",
         {{"Filing plan", "Off", "No rules", "text"},
          {"Automatic filing", "Off", "0 filed today", "text"},
          {"Chosen mode", "One computer", "", "text"}}},
    };
    for (const Row& r : rows) {
        // Clears the whole plan first, so that fields the row does not set cannot carry over from
        // the row before.
        plan_ = {};
        plan_.actif = r.plan_actif;
        plan_.regles = r.regles;
        moteur_->tourne = r.tourne;
        moteur_->aujourdhui = r.aujourdhui;
        equipe_->mode = r.equipe_mode;
        equipe_->etat = r.etat;
        equipe_->dossier = r.dossier;
        // The choice saved in the settings, held apart from equipe_->mode. The two can differ, as
        // when a team was chosen but is not set up yet.
        config_.equipe.choix = r.choix;
        construire();
        EXPECT_EQ(tuiles(), r.expected) << r.name;
        // Removes this row's widgets from the shared root before the next row draws its own.
        zone_->destroy();
    }
}

TEST_F(Overview, FrenchTilesReadTheFrenchTable) {
    lang_ = texts::FR;
    plan_.actif = true;
    plan_.regles = {regle("Clients"), regle("Factures")};
    config_.equipe.choix = "solo";
    construire();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would split the macro's arguments.
    EXPECT_EQ(tuiles(), (std::vector<Tuile>{{"Plan de rangement", "Actif", "2 règle(s)", "success"},
                                           {"Rangement automatique", "Inactif", "0 rangé(s) aujourd’hui", "text"},
                                           {"Mode choisi", "Un seul ordinateur", "", "text"}}));
}

// dossiers_de_tete() keeps the part before the first slash, once each, and ligne_dossiers() joins
// the result. "Clients/{client}" and "Clients/Devis" give one "Clients", followed by "Factures"
// from the third rule.
TEST_F(Overview, TheFolderLineListsEachTopFolderOnceInRuleOrder) {
    struct Row {
        const char* name;
        std::vector<std::string> dossiers;
        std::string expected;
    } rows[] = {
        {"repeated first folders", {"Clients/{client}", "Clients/Devis", "Factures/{annee}"},
         "\u25B8 Clients     \u25B8 Factures"},
        {"letter case counts", {"Clients", "clients"}, "\u25B8 Clients     \u25B8 clients"},
        {"a variable is listed as written", {"{client}/Devis"}, "\u25B8 {client}"},
        {"a folder without a slash", {"Archives"}, "\u25B8 Archives"},
    };
    for (const Row& r : rows) {
        std::vector<sorting::PlanRule> regles;
        for (const auto& d : r.dossiers) regles.push_back(regle(d));
        EXPECT_EQ(ligne_dossiers(dossiers_de_tete(regles)), r.expected) << r.name;
    }
    // Fifteen different folders, to show where the limit applies: the list keeps all 15, and only
    // the text line stops at 12, with no mark for the three left out.
    std::vector<sorting::PlanRule> quinze;
    for (int i = 1; i <= 15; ++i) quinze.push_back(regle("D" + std::to_string(i)));
    const auto d = dossiers_de_tete(quinze);
    EXPECT_EQ(d.size(), 15u);
    std::string douze;
    // Builds the expected line with five spaces before each folder but the first.
    for (int i = 1; i <= 12; ++i) douze += (i > 1 ? "     " : "") + std::string("\u25B8 D") + std::to_string(i);
    EXPECT_EQ(ligne_dossiers(d), douze);
}

TEST_F(Overview, ThePlanCardShowsFoldersAndSummaryOrTheEmptyText) {
    // A fixed text, so the test can tell whether the summary is shown at all, whatever the plan
    // holds.
    vues_._plan_resume_texte = [] { return std::string("2 rule(s) · files without a rule: usual QUENZA sorting"); };
    int cards = 0;
    // Stands in for the sort-now card and looks at its parent at the moment of the call, when the
    // spacer must already be the last child. The ASSERT returns only from this lambda, and guards
    // the call to back() below.
    vues_._ent_carte_lancer = [&](const std::shared_ptr<toolkit::W>& parent, const auto&, const auto&) {
        ++cards;
        // Closes the view, after an 8-pixel spacer.
        const auto enfants = parent->winfo_children();
        ASSERT_GE(enfants.size(), 3u);
        EXPECT_EQ(enfants.back()->cget("height").to_int(), 8);
    };
    plan_.regles = {regle("Clients/{client}"), regle("Factures")};
    construire();
    auto v = textes(zone_);
    EXPECT_TRUE(contient(v, "Your filing plan"));
    EXPECT_TRUE(contient(v, "\u25B8 Clients     \u25B8 Factures"));
    EXPECT_TRUE(contient(v, "2 rule(s) · files without a rule: usual QUENZA sorting"));
    EXPECT_TRUE(contient(v, "Open the filing plan"));
    EXPECT_FALSE(contient(v, "No folders yet: create your plan from a business template."));
    EXPECT_EQ(cards, 1);
    zone_->destroy();

    // With no rules the stub would still return its summary, so its absence below shows that the
    // view chose the empty text instead. The sort-now card is drawn in both cases, hence two calls
    // in total.
    plan_.regles.clear();
    construire();
    v = textes(zone_);
    EXPECT_TRUE(contient(v, "No folders yet: create your plan from a business template."));
    EXPECT_TRUE(contient(v, "Open the filing plan"));
    EXPECT_FALSE(contient(v, "2 rule(s) · files without a rule: usual QUENZA sorting"));
    EXPECT_EQ(cards, 2);
}

TEST_F(Overview, OpenThePlanSelectsTheFilingPlanTabAndRebuilds) {
    config_.equipe.choix = "solo";
    // Saved to the settings file before demarrer(), so that the page starts with the choice
    // already made.
    ASSERT_TRUE(sauver_reglages(fichier(), config_));
    int plan_views = 0;
    vues_._ent_vue_plan = [&](const auto&, const auto&, const auto&) { ++plan_views; };
    demarrer();
    // Read after the start, so that rebuilds done while starting are not counted.
    const int generation = espace()._ent_act_generation;
    trouver<toolkit::KitButton>(page(), "Open the filing plan")->invoke();
    // Checked straight after the click, before tour(): the tab change and the single rebuild
    // happen within the button's own callback.
    EXPECT_EQ(espace()._ent_onglet, ONGLET_PLAN);
    EXPECT_EQ(espace()._ent_act_generation, generation + 1);
    EXPECT_EQ(plan_views, 1);
    EXPECT_FALSE(contient(vus(), "Your filing plan"));
    tour();
}

}  // namespace
}  // namespace quenza::enterprise
