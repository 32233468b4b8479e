// The personal engine beside the enterprise one: its own block, files and
// plan, both filing side by side into their own journals, a folder watched
// by one engine only and destinations kept apart from the other's folders,
// one session start shown alike on both cards, and the Automatic page.

#include "enterprise/auto_personal.h"

#include "autosort/auto_startup.h"
#include "enterprise/display_helpers.h"
#include "platform/text_format.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/toggle.h"
#include "two_engines_fixture.h"

#include <QPixmap>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using test::read_file;

// Widget lookups shared by the tests below, laid over the two-engine fixture. The search starts at
// the widget passed in, so one helper serves both the personal page and the Enterprise card.
class Perso : public DeuxMoteurs {
protected:
    // Gives a null pointer when no button under `w` bears the text; one test relies on that to
    // prove a button absent. A caller that invokes the result needs the button to be there.
    std::shared_ptr<toolkit::KitButton> bouton(const std::shared_ptr<toolkit::W>& w, const std::string& texte) {
        return trouver<toolkit::KitButton>(w, texte);
    }
    // The session-start box of the card under `w`.
    std::shared_ptr<toolkit::KitCheckBox> demarrage(const std::shared_ptr<toolkit::W>& w) {
        return trouver<toolkit::KitCheckBox>(w, t("auto_startup"));
    }
    // A box that was not found reads as unticked instead of being dereferenced, so a true result
    // proves both that the box exists and that it is on.
    static bool coche(const std::shared_ptr<toolkit::KitCheckBox>& b) { return b && b->get() == 1; }
};

TEST_F(Perso, ItHasItsOwnBlockFilesAndTheRecommendedSort) {
    // The user's plan gets a rule before the engines open, so the empty rule list expected from
    // the personal engine further down cannot be put down to a plan that was empty anyway.
    plan_.actif = true;
    plan_.regles.push_back({});
    ouvrir_les_deux();
    EXPECT_EQ(moteur_perso_->reglages(), config_.auto_perso);
    EXPECT_EQ(moteur_auto_->reglages(), config_.auto_);
    // Compared crosswise in both directions, so an engine handed its own block as the other's
    // fails here.
    EXPECT_EQ(moteur_perso_->reglages_autre(), moteur_auto_->reglages_moteur());
    EXPECT_EQ(moteur_auto_->reglages_autre(), moteur_perso_->reglages_moteur());
    const fs::path data = dir_ / "QUENZA";
    EXPECT_EQ(moteur_perso_->chemins().fichier(RoleFichier::Activite), data / "activite_auto_particulier.json");
    EXPECT_EQ(moteur_perso_->chemins().fichier(RoleFichier::Archive), data / "activite_auto_particulier_archive.json");
    EXPECT_EQ(moteur_perso_->chemins().fichier(RoleFichier::DejaLa), data / "auto_particulier_deja_presents.json");
    // Never the user's plan, whatever the workspace is told.
    espace_->prendre_plan(sorting::SortingPlan{1, true, "ignorer", {sorting::PlanRule{"Clients", "devis"}}});
    sorting::SortingPlan a = moteur_perso_->plan();
    a.sans_regle = "ignorer";
    // Asked again after the workspace took an "ignorer" plan with a Clients rule and after the
    // first answer was altered: the personal plan must still be active, without rules and set to
    // "quenza". The enterprise engine does follow the workspace.
    const sorting::SortingPlan b = moteur_perso_->plan();
    EXPECT_EQ(moteur_auto_->plan().sans_regle, "ignorer");
    EXPECT_EQ(b.sans_regle, "quenza");
    EXPECT_TRUE(b.regles.empty());
    EXPECT_TRUE(b.actif);
}

TEST_F(Perso, BothEnginesFileSideBySideIntoTheirOwnJournals) {
    ouvrir_les_deux();
    ranger(*moteur_auto_, w1_, {"entreprise.txt"});
    ranger(*moteur_perso_, w2_, {"perso.txt"});
    EXPECT_EQ(moteur_auto_->_auto_activite.size(), 1u);
    EXPECT_EQ(moteur_perso_->_auto_activite.size(), 1u);
    EXPECT_EQ(*moteur_perso_->_auto_activite[0].racine, d2_.string());
    EXPECT_TRUE(fs::exists(*moteur_perso_->_auto_activite[0].dst));
    EXPECT_TRUE(fs::exists(*moteur_auto_->_auto_activite[0].dst));
    const std::string journal_entreprise = read_file(dir_ / "QUENZA" / "activite_auto.json");
    const std::string journal_perso = read_file(dir_ / "QUENZA" / "activite_auto_particulier.json");
    // Each journal is searched for both names. Neither name contains the other, so a hit for one
    // cannot come from the other's entry.
    EXPECT_NE(journal_entreprise.find("entreprise.txt"), std::string::npos);
    EXPECT_EQ(journal_entreprise.find("perso.txt"), std::string::npos);
    EXPECT_NE(journal_perso.find("perso.txt"), std::string::npos);
    EXPECT_EQ(journal_perso.find("entreprise.txt"), std::string::npos);

    // A restart reads each journal back into its own engine.
    AutoEngine relu(*hote_perso_, {}, lancement(autosort::FICHIERS_PARTICULIER()));
    // Settings first, then the state. This engine has filed nothing itself, so the single entry
    // found below must have been read from the personal journal on disk.
    relu.prendre_reglages(config_.auto_perso);
    relu._auto_initialiser_etat();
    ASSERT_EQ(relu._auto_activite.size(), 1u);
    EXPECT_EQ(*relu._auto_activite[0].nom, "perso.txt");

    // An undo of the personal engine holds it back, not the other one.
    moteur_perso_->_auto_annulation_en_cours = true;
    // A default Instant serves as the marker "no pass was scheduled". Both engines start from it
    // and both are ticked: the one being undone must leave it untouched, the other must replace
    // it.
    moteur_perso_->_auto_prochain_scan = {};
    moteur_auto_->_auto_prochain_scan = {};
    moteur_perso_->_auto_tick();
    moteur_auto_->_auto_tick();
    EXPECT_EQ(moteur_perso_->_auto_prochain_scan, AutoEngine::Instant{}) << "the personal pass ran";
    EXPECT_NE(moteur_auto_->_auto_prochain_scan, AutoEngine::Instant{}) << "the enterprise pass was held back";
}

TEST_F(Perso, AFolderIsWatchedByOneEngineOnlyAndDestinationsStayClearOfTheOthers) {
    ouvrir_les_deux();
    fs::create_directories(d1_ / "Dedans");
    fs::create_directories(dir_ / "Ailleurs");
    fs::create_directories(dir_ / "Groupe" / "W3");
    // Makes Groupe the parent of a watched folder without being watched itself, for the row about
    // a folder holding one. The engine is handed the changed block again, before any row is tried.
    config_.auto_.dossiers.push_back((dir_ / "Groupe" / "W3").string());
    moteur_auto_->prendre_reglages(config_.auto_);
    struct Cas {
        const char* nom;
        bool perso;        // the engine acting
        bool destination;  // choosing the destination, else adding a folder
        fs::path choisi;
        const char* refus;  // nullptr: accepted
    };
    // The order of the rows matters: nothing resets the settings between them. The refused rows
    // leave the blocks as they were, and the two accepted ones, which do change the personal
    // block, come last.
    const std::vector<Cas> cas = {
        {"personal adds the enterprise's folder", true, false, w1_, "auto_err_other_engine"},
        {"the same under another spelling", true, false, w1_ / ".", "auto_err_other_engine"},
        {"enterprise adds the personal folder", false, false, w2_, "auto_err_other_engine"},
        {"personal adds the enterprise's destination", true, false, d1_, "auto_err_watch_other_dest"},
        {"personal adds a folder inside it", true, false, d1_ / "Dedans", "auto_err_watch_other_dest"},
        {"enterprise adds the personal destination", false, false, d2_, "auto_err_watch_other_dest"},
        {"personal files into the enterprise's folder", true, true, w1_, "auto_err_dest_other_watched"},
        {"personal files into a folder holding it", true, true, dir_ / "Groupe", "auto_err_dest_other_watched"},
        {"enterprise files into the personal folder", false, true, w2_, "auto_err_dest_other_watched"},
        {"both may file into one destination", true, true, d1_, nullptr},
        {"a folder of neither", true, false, dir_ / "Ailleurs", nullptr},
    };
    for (const Cas& c : cas) {
        AutoEngine& m = c.perso ? *moteur_perso_ : *moteur_auto_;
        AutoSortSettings& cfg = c.perso ? config_.auto_perso : config_.auto_;
        const AutoSortSettings avant = cfg;
        // Emptied for each row, so that the first alert read below belongs to this attempt and not
        // to an earlier refusal.
        alertes_auto_.clear();
        std::string erreur;
        // The two actions report a refusal differently: choosing a destination raises an alert,
        // while adding a folder returns an optional text key, turned into words by the engine's
        // own libelle(). Both end up in `refus` as displayed text, empty when accepted.
        if (c.destination) {
            m._auto_choisir_destination(c.choisi.string());
        } else if (const auto cle = m._auto_ajouter_dossier(c.choisi.string(), espace_->equipe()._equipe_dossier())) {
            erreur = m.libelle(*cle);
        }
        const std::string refus = c.destination ? (alertes_auto_.empty() ? "" : alertes_auto_[0]) : erreur;
        if (c.refus) {
            EXPECT_EQ(refus, t(c.refus)) << c.nom;
            // A refusal must also leave the acting engine's whole block as it was, not merely show
            // a message.
            EXPECT_EQ(cfg, avant) << c.nom;
        } else {
            EXPECT_EQ(refus, "") << c.nom;
            // Silence is not enough for an accepted row: the block must have changed, or an
            // attempt that did nothing would pass.
            EXPECT_NE(cfg, avant) << c.nom;
        }
    }
}

// Through the Automatic page: the refusal shows under the add button.
TEST_F(Perso, ThePagesAddButtonTellsWhyTheOtherEnginesFolderIsRefused) {
    ouvrir_les_deux();
    montrer_page_auto();
    // The choice has to be in place before the button is invoked, and the checks follow at once
    // without waiting.
    choisir(w1_);
    bouton(page_perso(), "+  " + t("auto_add_btn"))->invoke();
    EXPECT_TRUE(contient(textes(page_perso()), t("auto_err_other_engine")));
    // The list still holds w2_ alone, so the refused folder was not added behind the message.
    EXPECT_EQ(config_.auto_perso.dossiers, (std::vector<std::string>{w2_.string()}));
}

// One row of saved flags and the state both boxes must show: `coche` is true as soon as one
// engine's flag is, even if the other's is false.
struct CasDemarrage {
    const char* nom;
    bool entreprise, perso;  // as saved
    bool coche;              // both boxes
};

// Adds the row as a test parameter while keeping the fixture's helpers, so each row runs with a
// fresh fixture.
class DemarrageCommun : public Perso, public ::testing::WithParamInterface<CasDemarrage> {};

TEST_P(DemarrageCommun, BothCardsShowWhetherTheOneEntryIsWanted) {
    const CasDemarrage& c = GetParam();
    // The flags are written into the settings as part of opening, so a row can start with one
    // engine on and the other off; a click, as the next test shows, sets both alike.
    ouvrir([&](AutoTeamSettings& s) {
        s.auto_.demarrage = c.entreprise;
        s.auto_perso.demarrage = c.perso;
    });
    espace()._ent_changer_onglet(ONGLET_AUTO);
    EXPECT_EQ(coche(demarrage(page())), c.coche);
    montrer_page_auto();
    EXPECT_EQ(coche(demarrage(page_perso())), c.coche);
}

// The row's name becomes the end of the test's name. GoogleTest wants such names unique and free
// of spaces and punctuation, hence the joined words.
INSTANTIATE_TEST_SUITE_P(Saved, DemarrageCommun,
                         ::testing::Values(CasDemarrage{"Neither", false, false, false},
                                           CasDemarrage{"TheEnterpriseEngines", true, false, true},
                                           CasDemarrage{"ThePersonalEngines", false, true, true}),
                         [](const ::testing::TestParamInfo<CasDemarrage>& i) { return std::string(i.param.nom); });

TEST_F(Perso, EitherBoxSetsTheOneSessionStartForBoth) {
    ouvrir();
    montrer_page_auto();
    // Ticked on the personal page: both blocks, one entry.
    demarrage(page_perso())->invoke();
    EXPECT_TRUE(config_.auto_.demarrage);
    EXPECT_TRUE(config_.auto_perso.demarrage);
    // The entry is looked for as a file on disk, so the test covers the session start itself as
    // well as the two saved flags.
    const fs::path entree = dir_ / "config" / "autostart" / "quenza.desktop";
    EXPECT_TRUE(fs::exists(entree));
    // The Automatic page was shown last, so the current page is switched back before the
    // Enterprise tab is opened.
    page_ = "entreprise";
    espace()._ent_changer_onglet(ONGLET_AUTO);
    // Fatal on purpose: coche() is false for a missing box too, and the next step dereferences
    // that box.
    ASSERT_TRUE(coche(demarrage(page())));
    // Unticked on the Enterprise card: gone for both, and both say so.
    demarrage(page())->invoke();
    EXPECT_FALSE(config_.auto_.demarrage);
    EXPECT_FALSE(config_.auto_perso.demarrage);
    EXPECT_FALSE(fs::exists(entree));
    // Read again from the file, since the flags checked above are those held in memory.
    const AutoTeamSettings relu = charger_reglages(fichier()).config;
    EXPECT_FALSE(relu.auto_.demarrage || relu.auto_perso.demarrage);
    montrer_page_auto();
    EXPECT_FALSE(coche(demarrage(page_perso())));
}

TEST_F(Perso, NothingIsBuiltBeforeTheStartUpHasEnded) {
    // Only the settings are loaded and the page's frame created; the usual opening is left out,
    // which keeps the start-up unfinished.
    config_ = espace()._ent_charger_config();
    page_auto_->_creer_page_auto(pages_, hote_->_palette());
    const int g = espace()._ent_act_generation;
    // With the page marked as shown, its being hidden cannot be the reason why nothing is built.
    // The unchanged generation and the absence of children then prove the build was held back.
    page_ = "auto";
    page_auto_->_construire_page_auto();
    EXPECT_EQ(espace()._ent_act_generation, g);
    EXPECT_TRUE(page_perso()->winfo_children().empty());
}

TEST_F(Perso, ThePageIsBuiltWholeWithThePersonalWordingAndAccent) {
    lang_ = texts::FR;
    // A team station: still no shared destination for the personal engine.
    equipe_->mode = "equipe";
    equipe_->dossier = (dir_ / "Commun").string();
    ouvrir_les_deux();
    montrer_page_auto();
    // Taken after a first build, so the difference measured below is the cost of one complete
    // rebuild.
    const int g = espace()._ent_act_generation;
    montrer_page_auto();
    // One for the page, one for its activity card.
    EXPECT_EQ(espace()._ent_act_generation, g + 2);

    const auto enfants = page_perso()->winfo_children();
    // The page has been built twice by now; two children rather than four show that a rebuild
    // replaces the former content instead of adding to it.
    ASSERT_EQ(enfants.size(), 2u) << "one header and one body";
    EXPECT_EQ(textes(enfants[0]), (std::vector<std::string>{"\u27F3  " + texts::texte(texts::FR, "auto_page_title"),
                                                           texts::texte(texts::FR, "auto_page_sub")}));
    const auto tout = textes(page_perso());
    int interrupteurs = 0;
    for (const auto& d : descendants(page_perso())) {
        // The cast gives null for widgets other than check boxes, and the test on `b` comes first
        // so that their text is not asked for.
        auto b = std::dynamic_pointer_cast<toolkit::KitCheckBox>(d);
        interrupteurs += b && texte_de(b) == t("auto_enable") ? 1 : 0;
    }
    EXPECT_EQ(interrupteurs, 1) << "one settings card";
    EXPECT_EQ(std::count(tout.begin(), tout.end(), t("act_title")), 1) << "one activity card";
    EXPECT_TRUE(contient(tout, texts::texte(texts::FR, "auto_desc_perso") + "\n" +
                                   avec_n(t("auto_status_on"), 0)));
    EXPECT_TRUE(contient(tout, texts::texte(texts::FR, "auto_dest_help_perso")));
    // The button must be absent although a team folder is configured above; the Enterprise card,
    // checked last with the same settings, does have it.
    EXPECT_FALSE(bouton(page_perso(), "\u25C6  " + t("auto_use_common")));
    const look::Palette c = hote_->_palette();
    auto ajouter = bouton(page_perso(), "+  " + t("auto_add_btn"));
    // The add button carries the page's colour: "accent" here, "business" on the Enterprise card.
    // Comparing with the palette keeps the test independent of the actual shades.
    EXPECT_EQ(couleur_de(ajouter, "text_color"), couleur(c, "accent").to_text());

    // The Enterprise card keeps its own wording, colour and team button.
    page_ = "entreprise";
    espace()._ent_changer_onglet(ONGLET_AUTO);
    EXPECT_TRUE(contient(vus(), t("auto_desc") + "\n" + avec_n(t("auto_status_on"), 0)));
    EXPECT_EQ(couleur_de(bouton(page(), "+  " + t("auto_add_btn")), "text_color"), couleur(c, "business").to_text());
    EXPECT_TRUE(bouton(page(), "\u25C6  " + t("auto_use_common")));
}

TEST_F(Perso, APersonalBatchRebuildsThePageAtOnceAndOnlyWhileItIsShown) {
    lang_ = texts::FR;
    ouvrir_les_deux();
    montrer_page_auto();
    const int g = espace()._ent_act_generation;
    ranger(*moteur_perso_, w2_, {"photo.jpg", "facture.pdf"});
    // Checked straight after the batch, before any wait, so a rebuild that was merely scheduled
    // would not satisfy it. The exact number of builds is left open.
    EXPECT_GT(espace()._ent_act_generation, g);
    EXPECT_FALSE(espace()._ent_rafraichissement_prevu) << "the Enterprise page's refresh was asked for";
    ASSERT_TRUE(attendre([&] { return contient(textes(page_perso()), t("act_days_title")); }));
    // The first ten characters of the entry's time text are its date. Both files must be counted
    // on that one day's line, hence n = 2.
    const std::string jour = date_de_jour(moteur_perso_->_auto_activite[0].t_texte().substr(0, 10));
    EXPECT_TRUE(contient(textes(page_perso()),
                         "\U0001F4C5  " + format_text(t("act_day_line"), {{"date", jour}, {"n", 2}, {"u", 0}})));

    page_perso()->grid();
    // The window is shown and given a size so that the page can be laid out before it is captured.
    hote_->root->deiconify();
    hote_->root->geometry(toolkit::Value("1440x1700"));
    // Several rounds, because handling pending layout work can itself queue more.
    for (int k = 0; k < 5; ++k) {
        hote_->root->update_idletasks();
        tour();
    }
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "personal_page.png";
    // The picture is written beside the test program for a person to look at; only the success of
    // saving it is checked, not its appearance.
    EXPECT_TRUE(hote_->root->qw()->grab().save(QString::fromStdString(out.string())));

    // Another page shown: nothing is built for it.
    page_ = "home";
    // Counted anew after the page changed, so that the rebuilds of the first batch do not hide one
    // caused by the second.
    const int g2 = espace()._ent_act_generation;
    ranger(*moteur_perso_, w2_, {"suite.txt"});
    EXPECT_EQ(espace()._ent_act_generation, g2);
}

}  // namespace
}  // namespace quenza::enterprise
