/*
 * Exercises the logic behind the custom date sorting card: its translated texts, its date menus,
 * and which of its controls are ticked or enabled. The click tests need no window: a plain struct
 * holds the sort configuration, the ticks and two flags. A click changes a tick or a flag and, for
 * the check boxes and buttons, calls a handler that writes the configuration. A refresh then
 * derives the card state from all of these. While the name filter is on, the refresh also changes
 * the configuration, so it has to run after each click and not just once at the end.
 */
#include "pages/custom_dates.h"

#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

using sorting::SortConfig;

// Each key is looked up in each language, so a text missing from one table fails with that
// language and key in the message.
TEST(DatePersonnaliseeTextes, FiveLanguagesAndFrenchForAnyOther) {
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        const auto& t = _date_personnalisee_textes(texts::Language(lang));
        for (const char* cle : {"off", "description", "modification", "creation", "metadata", "metadata_image",
                                "metadata_video", "metadata_document", "fallback", "select_all", "deselect_all",
                                "help_title", "help_close", "help_body"}) {
            EXPECT_FALSE(texte_date_perso(t, cle).empty()) << lang << " " << cle;
        }
    }
    EXPECT_EQ(texte_date_perso(_date_personnalisee_textes(texts::EN), "off"), "Enable custom date sorting");
    const auto& inconnue = _date_personnalisee_textes(texts::Language("DE"));
    // Comparing addresses rather than contents shows that an unlisted language gets the French
    // table itself, and that two calls return the same object.
    EXPECT_EQ(&inconnue, &_date_personnalisee_textes(texts::FR));
    EXPECT_EQ(texte_date_perso(inconnue, "off"), "Activer le tri par date personnalisé");
    // Three paragraphs, the first two ending with a space.
    const auto corps = texte_date_perso(_date_personnalisee_textes(texts::FR), "help_body");
    // Both search strings span a paragraph join, so they fail if the space before the line breaks
    // or one of the two breaks is lost.
    EXPECT_NE(corps.find("pour le tri. \n\n📅"), std::string::npos);
    EXPECT_NE(corps.find("vidéo. \n\n⚠️"), std::string::npos);
}

// The menu depends on the category: Photos offers three dates and Musique two. The generic
// metadata label is kept apart from the menu, so a stored metadata criterion still has something
// to show in Musique.
TEST(ChoixDatesCategorie, MenusAndShownLabels) {
    const auto& fr = _date_personnalisee_textes(texts::FR);
    const auto photos = _choix_dates_categorie(CAT_IMAGES, fr);
    EXPECT_EQ(photos.libelles, (std::vector<std::string>{"Date de modification", "Date de création", "Date EXIF"}));
    const auto musique = _choix_dates_categorie(CAT_MUSIQUE, fr);
    EXPECT_EQ(musique.libelles, (std::vector<std::string>{"Date de modification", "Date de création"}));
    EXPECT_EQ(musique.libelle_metadonnee, "Métadonnée");

    struct Cas {
        std::string critere;
        std::string photos, musique;
    };
    // Each row gives a stored criterion, then the label expected in Photos and in Musique. The
    // unknown criterion "autre" shows as the modification date in both.
    const std::vector<Cas> cas = {
        {"modification", "Date de modification", "Date de modification"},
        {"creation", "Date de création", "Date de création"},
        // A two-criteria category shows the generic label its menu lacks.
        {"metadata", "Date EXIF", "Métadonnée"},
        {"autre", "Date de modification", "Date de modification"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(libelle_du_critere(c.critere, photos), c.photos) << c.critere;
        EXPECT_EQ(libelle_du_critere(c.critere, musique), c.musique) << c.critere;
    }
}

// Labels are turned back into stored criteria. Four metadata wordings lead to the same criterion,
// and a raw criterion such as "creation" passes through unchanged. Text that matches neither, such
// as an empty string or an English label under the French table, becomes "modification".
TEST(CritereDuLibelle, SixLabelsOfTheLiveLanguage) {
    const auto& fr = _date_personnalisee_textes(texts::FR);
    const std::vector<std::pair<std::string, std::string>> cas = {
        {"Date de modification", "modification"},
        {"Date de création", "creation"},
        {"Métadonnée", "metadata"},
        {"Date EXIF", "metadata"},
        {"Date interne de la vidéo", "metadata"},
        {"Métadonnée du document", "metadata"},
        {"creation", "creation"},
        {"metadata", "metadata"},
        {"Creation date", "modification"},  // another language's label
        {"", "modification"},
    };
    for (const auto& [libelle, critere] : cas) EXPECT_EQ(critere_du_libelle(libelle, fr), critere) << libelle;
}

// The card as a sequence of clicks: the ticks live on the widgets, the
// configuration in config_tri.
struct Carte {
    SortConfig cfg = SortConfig::defaults();
    CochesDates coches;
    bool filtre_nom = false;
    bool operation = false;

    Carte() {
        for (const auto& [cat, o] : cfg.categories) {
            (void)o;
            // Every category gets an explicit false. The row click below dereferences the result
            // of find without a check, so the entry has to exist first.
            coches.lignes.set(cat, false);
        }
    }
    // What a refresh does before it shows the states.
    EtatCarteDates etat() {
        // The cut has to come before the state is computed, otherwise the returned rows would
        // still show the ticks that the filter is about to clear.
        if (filtre_nom) dates_couper_pour_filtre_nom(cfg, coches);
        return etat_carte_dates(cfg, coches, filtre_nom, operation, texts::FR);
    }
};

using Clic = std::function<void(Carte&)>;
const Clic principal = [](Carte& c) {
    // The tick flips before the handler runs, as a check box does, because the handler is given
    // the ticks and not the new value.
    c.coches.principal = !c.coches.principal;
    dates_changer_active(c.cfg, c.coches);
};
Clic ligne(const char* cat) {
    return [cat](Carte& c) {
        // Gives a pointer into the tick map, so the flip below changes the stored tick itself. The
        // category must be one that the constructor has set.
        bool* v = c.coches.lignes.find(cat);
        *v = !*v;
        dates_changer_categorie(c.cfg, c.coches, cat);
    };
}
// Select all and deselect all leave the main box alone, which is why ticks can be stored while
// custom dates are off.
const Clic tout = [](Carte& c) { dates_cocher_toutes(c.cfg, c.coches, true); };
const Clic rien = [](Carte& c) { dates_cocher_toutes(c.cfg, c.coches, false); };
// These four clicks change a flag and call no handler. Their effect appears at the next etat(),
// which is where the name filter cuts custom dates.
const Clic filtre_on = [](Carte& c) { c.filtre_nom = true; };
const Clic filtre_off = [](Carte& c) { c.filtre_nom = false; };
const Clic operation_on = [](Carte& c) { c.operation = true; };
const Clic operation_off = [](Carte& c) { c.operation = false; };

// Expected flags: the main check box and buttons, then for Photos and for
// Musique (ticked, check box enabled, menu enabled), and config_tri's switch.
struct Attendu {
    // The sequences fill these fields by position, with the configuration switch second. For
    // "select all while off", {true, false, true, false, false, true, false, false} reads: main
    // box enabled, switch off, then for Photos and again for Musique ticked, check box disabled,
    // menu disabled.
    bool principal_actif;
    bool cfg_active;
    bool photos_coche, photos_chk, photos_menu;
    bool musique_coche, musique_chk, musique_menu;
};

struct Sequence {
    const char* nom;
    std::vector<Clic> clics;
    Attendu attendu;
};

// Three rules show in the expected values. A row's check box needs the main switch on, and its
// menu also needs the row ticked. An operation disables controls but keeps ticks and switch, so
// they come back afterwards. The name filter clears them, so turning it off again restores the
// main box alone.
TEST(EtatCarteDates, SequencesOfClicks) {
    const std::vector<Sequence> sequences = {
        {"start", {}, {true, false, false, false, false, false, false, false}},
        {"switched on, nothing ticked", {principal}, {true, true, false, true, false, false, true, false}},
        {"one category ticked", {principal, ligne(CAT_IMAGES)}, {true, true, true, true, true, false, true, false}},
        {"off unticks every category, on again keeps them unticked",
         {principal, ligne(CAT_IMAGES), principal, principal},
         {true, true, false, true, false, false, true, false}},
        {"select all while off: stored, boxes stay disabled", {tout}, {true, false, true, false, false, true, false, false}},
        {"then on: every row and menu enabled", {tout, principal}, {true, true, true, true, true, true, true, true}},
        {"deselect all", {tout, principal, rien}, {true, true, false, true, false, false, true, false}},
        {"name filter on switches custom dates off and locks the card",
         {principal, tout, filtre_on},
         {false, false, false, false, false, false, false, false}},
        {"name filter off again: main box back, custom dates stay off",
         {principal, tout, filtre_on, filtre_off},
         {true, false, false, false, false, false, false, false}},
        {"an operation disables everything",
         {principal, tout, operation_on},
         {false, true, true, false, false, true, false, false}},
        {"after the operation the states come back",
         {principal, tout, operation_on, operation_off},
         {true, true, true, true, true, true, true, true}},
    };
    for (const auto& s : sequences) {
        Carte c;
        for (const auto& clic : s.clics) {
            clic(c);
            // The result is dropped on purpose: the call is made for the cut it may apply. With
            // filtre_on then filtre_off, a single refresh at the end would see the filter off and
            // never cut anything.
            c.etat();
        }
        // One more refresh without a click, which must not alter the outcome. For "start", which
        // has no clicks, it is the only one.
        const auto e = c.etat();
        const auto& a = s.attendu;
        EXPECT_EQ(e.principal_actif, a.principal_actif) << s.nom;
        EXPECT_EQ(e.boutons_actifs, a.principal_actif) << s.nom;
        EXPECT_EQ(c.cfg.date_personnalisee_active, a.cfg_active) << s.nom;
        // Stops the test here if the row count is wrong, before rows are looked up by category.
        ASSERT_EQ(e.lignes.size(), 9u);
        auto ligne_de = [&](const std::string& cat) {
            for (const auto& l : e.lignes) {
                if (l.categorie == cat) return l;
            }
            // A category without a row yields a default row instead of a crash, so the comparisons
            // below run on default values.
            return EtatLigneDate{};
        };
        const auto photos = ligne_de(CAT_IMAGES);
        const auto musique = ligne_de(CAT_MUSIQUE);
        EXPECT_EQ(photos.coche, a.photos_coche) << s.nom;
        EXPECT_EQ(photos.chk_actif, a.photos_chk) << s.nom;
        EXPECT_EQ(photos.menu_actif, a.photos_menu) << s.nom;
        EXPECT_EQ(musique.coche, a.musique_coche) << s.nom;
        EXPECT_EQ(musique.chk_actif, a.musique_chk) << s.nom;
        EXPECT_EQ(musique.menu_actif, a.musique_menu) << s.nom;
        // The stored ticks always follow the rows.
        EXPECT_EQ(*c.cfg.date_personnalisee_categories.find(CAT_IMAGES), a.photos_coche) << s.nom;
    }
}

TEST(EtatCarteDates, CategoryMissingFromTheTickMapCountsAsTicked) {
    Carte c;
    // Empties the stored ticks while the widget ticks stay false. The menus still come out
    // enabled, so a row follows the configuration, where a missing entry means ticked.
    c.cfg.date_personnalisee_categories = {};
    c.coches.principal = true;
    c.cfg.date_personnalisee_active = true;
    const auto e = c.etat();
    for (const auto& l : e.lignes) EXPECT_TRUE(l.menu_actif) << l.categorie;
}

TEST(EtatCarteDates, RowsShowNamesAndStoredCriteria) {
    Carte c;
    c.cfg.categories.find(CAT_IMAGES)->date_mode = "metadata";
    c.cfg.categories.find(CAT_MUSIQUE)->date_mode = "metadata";
    // Called directly because Carte::etat() always asks for French.
    const auto en = etat_carte_dates(c.cfg, c.coches, false, false, texts::EN);
    // The fixed indexes also pin the row order: Photos second and Musique fourth.
    EXPECT_EQ(en.lignes[1].categorie, CAT_IMAGES);
    EXPECT_EQ(en.lignes[1].nom, category_folder_name("EN", CAT_IMAGES));
    EXPECT_EQ(en.lignes[1].libelle, "EXIF date");
    EXPECT_EQ(en.lignes[3].categorie, CAT_MUSIQUE);
    EXPECT_EQ(en.lignes[3].libelle, "Metadata");
    EXPECT_EQ(en.lignes[3].valeurs, (std::vector<std::string>{"Modified date", "Creation date"}));
}

TEST(DatesChangerHandlers, UnknownCategoryChangesNothing) {
    SortConfig cfg = SortConfig::defaults();
    const SortConfig avant = cfg;
    CochesDates c;
    // The unknown category gets a widget tick, so the refusal has to come from its absence in the
    // configuration and not from a missing tick.
    c.lignes.set("Inconnue", true);
    EXPECT_FALSE(dates_changer_categorie(cfg, c, "Inconnue"));
    EXPECT_FALSE(dates_changer_mode(cfg, "Inconnue", "Date de création", _date_personnalisee_textes(texts::FR)));
    // Comparing with the full copy catches a stray entry added under the unknown name, which the
    // false return values alone would not reveal.
    EXPECT_EQ(cfg, avant);
    EXPECT_TRUE(dates_changer_mode(cfg, CAT_IMAGES, "Date EXIF", _date_personnalisee_textes(texts::FR)));
    // The criterion is stored, not the label that was picked, so the setting does not depend on
    // the language.
    EXPECT_EQ(cfg.categories.find(CAT_IMAGES)->date_mode, "metadata");
}

}  // namespace
}  // namespace quenza::pages
