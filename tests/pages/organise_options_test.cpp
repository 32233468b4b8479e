/*
 * Drives the options of the organise page with real widgets and a small in-memory host. Hote
 * answers the page's questions and records what it is asked to do, while Page builds the widgets,
 * hands them to OptionsOrganise and offers helpers that imitate clicks. The tests then read widget
 * states, packing and the configuration. Much of the checking concerns three conditions that close
 * the same controls: the chosen period, the name filter and a running operation. Helpers set the
 * variable or menu before calling the handler, and the end of an operation clears its flag before
 * the refreshes.
 */
#include "pages/organise_options.h"

#include "pages/display_modes.h"
#include "pages/name_filter.h"
#include "pages/options_lock.h"
#include "pages/period.h"
#include "sorting/tables.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

using toolkit::BooleanVar;
using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::List;
using toolkit::Options;
using toolkit::StringVar;
using toolkit::W;

// The position in this list is the period index: 0 is all files, 3 the current year and 4 the
// custom period.
const std::vector<std::string> PERIODES_FR = {"Tous les fichiers", "Moins de 30 jours", "Moins de 90 jours",
                                              "Année en cours (2026)", "Période personnalisée (Aaaa-Mm-Jj)"};

// Host that keeps its state in plain fields, so a test can read or change it directly. Counters
// and lists record the calls, and two switches make a call fail on demand.
struct Hote : HoteOptions {
    sorting::SortConfig cfg = sorting::SortConfig::defaults();
    int idx = 0;
    texts::Language langue;
    bool en_cours = false;
    // The engine's guarded controls.
    std::vector<std::weak_ptr<W>> controles;
    int resumes = 0;
    int styles = 0;
    std::vector<std::string> formats_mois;
    // When set, changer_format_mois throws before it records or stores anything, so a skipped step
    // leaves no trace.
    bool format_echoue = false;
    std::shared_ptr<W> fenetre;

    sorting::SortConfig& config_tri() override { return cfg; }
    int selected_period_idx() const override { return idx; }
    void set_selected_period_idx(int i) override { idx = i; }
    texts::Language lang() const override { return langue; }
    look::Palette palette() const override { return look::palette(); }
    // The labels stay French whatever langue says; tests that switch language look at other texts.
    std::vector<std::string> periodes_traduites() const override { return PERIODES_FR; }
    void maj_resume_config() override { ++resumes; }
    bool operation_en_cours() const override { return en_cours; }
    void verrouiller_controles() override {
        // Throws before the first control is touched, so whatever ends up disabled was locked by
        // the options themselves.
        if (verrou_casse) throw std::runtime_error("verrou");
        for (const auto& w : controles) options_detail::configurer_sans_echec(w, {{"state", "disabled"}});
    }
    bool verrou_casse = false;
    sorting::CategoryMap categories_defaut() const override { return sorting::SortConfig::defaults().categories; }
    void changer_format_mois(const std::string& libelle) override {
        if (format_echoue) throw std::runtime_error("format des mois");
        // The label is recorded as received, but the stored key is the same for whichever label
        // comes in.
        formats_mois.push_back(libelle);
        cfg.format_mois = "chiffre_nom";
    }
    void maj_style_boutons_mode() override { ++styles; }
    std::shared_ptr<W> fenetre_principale() const override { return fenetre; }
};

// Takes a weak pointer so that a widget already released reads as "gone" instead of being
// dereferenced.
std::string etat(const std::weak_ptr<W>& w) {
    auto s = w.lock();
    return s ? s->cget("state").to_text() : "gone";
}

// Looks at the widget's own packing flag. A packed widget inside a hidden frame still counts as
// shown, and a released one does not.
bool affiche(const std::weak_ptr<W>& w) {
    auto s = w.lock();
    return s && s->_managed;
}

// Position among the packed children of its master.
int rang(const std::shared_ptr<W>& w) {
    auto* c = dynamic_cast<toolkit::Container*>(w->master_ptr().get());
    for (std::size_t i = 0; i < c->_pk.size(); ++i) {
        if (c->_pk[i].lock() == w) return static_cast<int>(i);
    }
    // The widget is not packed in its master, for example after pack_forget.
    return -1;
}

// The organise page's options as the builder lays them out.
struct Page {
    // Members are built in declaration order: the host comes before the options that refer to it,
    // and the root before the frames placed in it.
    Hote hote;
    OptionsOrganise o{hote};
    std::shared_ptr<toolkit::KitToplevel> root = W::make<toolkit::KitToplevel>();
    std::shared_ptr<KitFrame> col_g = W::make<KitFrame>(root);
    std::shared_ptr<KitFrame> col_d = W::make<KitFrame>(root);
    std::shared_ptr<KitFrame> step1 = W::make<KitFrame>(col_g);
    std::shared_ptr<KitFrame> step3_row = W::make<KitFrame>(col_g);
    std::shared_ptr<KitFrame> cats = W::make<KitFrame>(col_g);
    std::shared_ptr<KitFrame> step4_row = W::make<KitFrame>(col_d);
    std::shared_ptr<KitFrame> filtres = W::make<KitFrame>(col_d);
    std::shared_ptr<KitFrame> reco = W::make<KitFrame>(col_d);
    std::shared_ptr<KitOptionMenu> opt_period;
    std::shared_ptr<KitFrame> row_dates, clean_row;
    std::shared_ptr<KitEntry> debut, fin, nom;
    std::shared_ptr<KitCheckBox> chk_nom, chk_dates;
    std::shared_ptr<KitOptionMenu> opt_mode, opt_format;
    std::shared_ptr<KitButton> btn_tout, btn_rien;
    std::shared_ptr<toolkit::KitSlider> slider;
    std::shared_ptr<KitLabel> lbl_taille;
    std::map<std::string, std::shared_ptr<KitCheckBox>> chks;
    std::map<std::string, std::shared_ptr<KitOptionMenu>> menus;

    Page() {
        // Help windows open over this window, so the host needs it before a test asks for one.
        hote.fenetre = root;
        for (auto& c : {col_g, col_d}) c->pack({{"side", "left"}});
        // The packing order fixes the ranks checked later: step1, step3_row and cats are 0, 1 and
        // 2 on the left, step4_row and filtres 0 and 1 on the right. The reco frame is left
        // unpacked, as in advanced mode.
        for (auto& w : std::vector<std::shared_ptr<W>>{step1, step3_row, cats, step4_row, filtres}) w->pack();
        opt_period = W::make<KitOptionMenu>(filtres, Options{{"values", List(PERIODES_FR.begin(), PERIODES_FR.end())}});
        opt_period->pack();
        row_dates = W::make<KitFrame>(filtres);
        // Packed between the period menu and clean_row, hence at rank 1 in filtres. The name
        // filter test expects the row to return to this very place.
        row_dates->pack({{"fill", "x"}, {"padx", 10}, {"pady", List{0, 8}}});
        debut = W::make<KitEntry>(row_dates);
        fin = W::make<KitEntry>(row_dates);
        clean_row = W::make<KitFrame>(filtres);
        clean_row->pack();
        auto& f = o.filtre;
        f.var_filter_name = std::make_shared<BooleanVar>(false);
        f.var_filter_name_mode = std::make_shared<StringVar>("starts_with");
        f.var_filter_name_mode_display = std::make_shared<StringVar>("Commence par");
        // The check box and the options share one variable, so a change made on either side is
        // seen by the other.
        chk_nom = W::make<KitCheckBox>(filtres, Options{{"variable", f.var_filter_name}});
        nom = W::make<KitEntry>(filtres);
        opt_mode = W::make<KitOptionMenu>(filtres, Options{{"values", List{"Commence par", "Contient"}}});
        f.chk_filter_name = chk_nom;
        f.entry_filter_name = nom;
        f.opt_filter_name_mode = opt_mode;
        auto& p = o.periode;
        p.opt_period = opt_period;
        p.frame_custom_dates = row_dates;
        p.frame_clean_empty_header = clean_row;
        p.entry_date_debut = debut;
        p.entry_date_fin = fin;
        // The slider counts in Ko: its label starts at "0 Ko" and its upper end, 1024, equals 1
        // Mo.
        slider = W::make<toolkit::KitSlider>(filtres, Options{{"from_", 0}, {"to", 1024}});
        lbl_taille = W::make<KitLabel>(filtres, Options{{"text", "0 Ko"}});
        opt_format = W::make<KitOptionMenu>(cats);
        p.slider_min_size = slider;
        p.lbl_size_val = lbl_taille;
        p.opt_format_mois = opt_format;
        p.var_ignore_sys = std::make_shared<BooleanVar>(false);
        p.var_clean_empty = std::make_shared<BooleanVar>(false);

        auto& d = o.dates;
        d.var_date_personnalisee = std::make_shared<BooleanVar>(false);
        chk_dates = W::make<KitCheckBox>(filtres, Options{{"variable", d.var_date_personnalisee}});
        btn_tout = W::make<KitButton>(filtres);
        btn_rien = W::make<KitButton>(filtres);
        d.chk_date_personnalisee = chk_dates;
        d.btn_select_all_date_categories = btn_tout;
        d.btn_deselect_all_date_categories = btn_rien;
        // One row per category, in the order of the configuration. That order matters because
        // drapeaux reads the Photos row by its position.
        for (const auto& [cat, opts] : hote.cfg.categories) {
            (void)opts;
            LigneDatePerso l;
            l.categorie = cat;
            l.var = std::make_shared<BooleanVar>(false);
            // The row's tick box writes straight into the variable stored in the row, so toggling
            // it is enough for the handler to see the new state.
            chks[cat] = W::make<KitCheckBox>(filtres, Options{{"variable", l.var}});
            menus[cat] = W::make<KitOptionMenu>(filtres);
            l.chk = chks[cat];
            l.menu = menus[cat];
            l.label = W::make<KitLabel>(filtres);
            d.lignes.push_back(l);
        }
        auto& m = o.modes;
        m.step3_row = step3_row;
        m.frame_config_cats = cats;
        m.step4_row = step4_row;
        m.frame_filters = filtres;
        m.frame_reco = reco;
        for (const auto& [cat, opts] : hote.cfg.categories) {
            (void)opts;
            // The three variables start false, so a value switched on by the recommended mode
            // shows up as a change.
            m.category_vars.set(cat, {std::make_shared<BooleanVar>(false), std::make_shared<BooleanVar>(false),
                                      std::make_shared<BooleanVar>(false)});
        }
        // The category tick boxes and the two selection buttons are not in this list. When the
        // host's lock runs alone they stay open, and their disabled state has to come from the
        // card's own lock.
        hote.controles = {opt_period, debut, fin, chk_nom, nom, opt_mode, chk_dates};
        for (auto& [cat, menu] : menus) hote.controles.push_back(menu);
        // The builder's first refreshes.
        o._maj_etat_dates_personnalisees();
        o._maj_affichage_tri_date_personnalise();
    }
    // Destroys the window while the host and the options still exist, since a destructor's body
    // runs before the members are released.
    ~Page() { root->destroy(); }

    // User clicks.
    void filtre(bool on) {
        // The handler takes no argument, so the variable has to hold the new value before the
        // call.
        o.filtre.var_filter_name->set(on);
        o._maj_affichage_filtre_nom();
    }
    void periode(int i) {
        // The menu changes first, then the handler receives the label, not the index, and has to
        // find the index by itself.
        opt_period->set(PERIODES_FR[static_cast<std::size_t>(i)]);
        o._gestion_affichage_periode_custom(PERIODES_FR[static_cast<std::size_t>(i)]);
    }
    void dates_perso() {
        // Flips the current state: a second call switches custom dates off again.
        chk_dates->toggle();
        o._changer_date_personnalisee_active();
    }
    void cocher(const std::string& cat) {
        chks[cat]->toggle();
        o._changer_categorie_date_personnalisee(cat);
    }
    void debut_operation() {
        // The flag is what later refreshes consult, so it has to be up for the locks below to
        // survive them.
        hote.en_cours = true;
        hote.verrouiller_controles();
        for (auto& w : controles_verrou_carte(o.dates)) options_detail::configurer(w, {{"state", "disabled"}});
    }
    // The engine's unlock, then the refreshes it runs.
    void fin_operation() {
        // Lowered first: with the flag still up, the refreshes in apres_operation would lock the
        // controls again.
        hote.en_cours = false;
        // The unlock opens the whole list, including controls that the period or the name filter
        // had closed. Closing those again is the job of apres_operation.
        for (auto& w : hote.controles) options_detail::configurer(w, {{"state", "normal"}});
        o.apres_operation();
    }
};

TEST(FiltreNom, HidesTheCustomRowAndPutsItBackInPlace) {
    Page p;
    p.periode(PERIODE_PERSONNALISEE);
    p.debut->insert(0, "2024-01-01");
    p.fin->insert(0, "2024-06-30");
    // Remembered while the row is shown, because a hidden row has no rank.
    const int place = rang(p.row_dates);
    EXPECT_EQ(etat(p.debut), "normal");

    p.filtre(true);
    // The name filter sends the period back to all files, in the host's index as well as in the
    // menu.
    EXPECT_EQ(p.hote.idx, 0);
    EXPECT_EQ(p.opt_period->get(), "Tous les fichiers");
    EXPECT_FALSE(affiche(p.row_dates));
    EXPECT_TRUE(p.o.dates_perso_masquees());
    EXPECT_EQ(etat(p.opt_period), "disabled");
    EXPECT_EQ(etat(p.debut), "disabled");
    EXPECT_EQ(etat(p.fin), "disabled");
    // Disabling the box keeps the typed date.
    EXPECT_EQ(p.debut->get(), "2024-01-01");

    // A second refresh with the filter already on must not forget that the filter was what hid the
    // row, or switching it off would not bring the row back.
    p.filtre(true);
    EXPECT_FALSE(affiche(p.row_dates));
    EXPECT_TRUE(p.o.dates_perso_masquees());

    p.filtre(false);
    EXPECT_TRUE(affiche(p.row_dates));
    EXPECT_EQ(rang(p.row_dates), place);
    EXPECT_EQ(rang(p.row_dates) + 1, rang(p.clean_row));
    EXPECT_FALSE(p.o.dates_perso_masquees());
    EXPECT_EQ(etat(p.opt_period), "normal");
    EXPECT_EQ(p.hote.idx, 0);
    // The period is no longer custom: the boxes stay closed.
    EXPECT_EQ(etat(p.debut), "disabled");
    EXPECT_EQ(etat(p.fin), "disabled");
    p.periode(PERIODE_PERSONNALISEE);
    EXPECT_EQ(etat(p.debut), "normal");
}

// The row is hidden here by the test, not by the filter. Switching the filter off restores what
// the filter itself hid and leaves other rows alone.
TEST(FiltreNom, OffWithoutHavingHiddenTheRowPacksNothing) {
    Page p;
    p.row_dates->pack_forget();
    p.filtre(false);
    EXPECT_FALSE(affiche(p.row_dates));
}

// The stored mode is a key independent of the language; the label is worked out again from that
// key at each refresh.
TEST(FiltreNom, ModeLabelFollowsTheKeyAndTheLanguage) {
    Page p;
    p.o._choisir_mode_filtre_nom("Contient");
    EXPECT_EQ(p.o.filtre.var_filter_name_mode->get(), "contains");
    // Changing the language alone moves nothing on screen; the refresh on the next line rewrites
    // the label.
    p.hote.langue = texts::ES;
    p.o._maj_affichage_filtre_nom();
    EXPECT_EQ(p.opt_mode->get(), "Contiene");
    EXPECT_EQ(p.o.filtre.var_filter_name_mode_display->get(), "Contiene");
    for (const char* autre : {"Empieza por", "Commence par", "Contains", ""}) {
        // Puts the mode back to "contains" before each try, otherwise a label that changed nothing
        // would pass unnoticed.
        p.o._choisir_mode_filtre_nom("Contiene");
        p.o._choisir_mode_filtre_nom(autre);
        EXPECT_EQ(p.o.filtre.var_filter_name_mode->get(), "starts_with") << autre;
    }
    // The second argument is the current label for "contains"; a chosen label equal to it gives
    // that key.
    EXPECT_EQ(mode_filtre_nom_du_libelle("Contient", "Contient"), "contains");
    EXPECT_EQ(libelle_mode_filtre_nom("contains", {"A", "B"}), "B");
    // An unknown key shows the first label, the one for "starts_with".
    EXPECT_EQ(libelle_mode_filtre_nom("autre", {"A", "B"}), "A");
}

// Flags after a sequence of clicks: period menu, From box, From/To row
// shown, custom-date check box, select-all button, the Photos row's check
// box, tick and menu.
struct Drapeaux {
    std::string periode, debut;
    bool rangee;
    std::string chk_dates, tout, chk_photos;
    bool photos_coche;
    std::string menu_photos;
    // Compares the fields one by one in declaration order, which lets a whole row of expectations
    // be checked at once.
    bool operator==(const Drapeaux&) const = default;
};

// Prints the fields in the order of the expected values, so a failing case can be compared with
// its table row by eye.
std::ostream& operator<<(std::ostream& os, const Drapeaux& d) {
    return os << d.periode << " " << d.debut << " " << d.rangee << " " << d.chk_dates << " " << d.tout << " "
              << d.chk_photos << " " << d.photos_coche << " " << d.menu_photos;
}

// The tick is read from row 1 of the card, while the states come from the maps by category. Both
// mean Photos as long as Photos is the second category in the configuration.
Drapeaux drapeaux(Page& p) {
    return {etat(p.opt_period), etat(p.debut),        affiche(p.row_dates),
            etat(p.chk_dates),  etat(p.btn_tout),     etat(p.chks[CAT_IMAGES]),
            p.o.dates.lignes[1].var->get(), etat(p.menus[CAT_IMAGES])};
}

// Each case plays its clicks on a new page and compares eight flags. In the table N is an enabled
// control and D a disabled one.
TEST(OptionsOrganise, StateTransitionsOfTheCardAndThePeriod) {
    using Action = std::function<void(Page&)>;
    const Action custom = [](Page& p) { p.periode(PERIODE_PERSONNALISEE); };
    const Action tous = [](Page& p) { p.periode(0); };
    const Action filtre_on = [](Page& p) { p.filtre(true); };
    const Action filtre_off = [](Page& p) { p.filtre(false); };
    const Action dates = [](Page& p) { p.dates_perso(); };
    const Action photos = [](Page& p) { p.cocher(CAT_IMAGES); };
    const Action tout = [](Page& p) { p.o._selectionner_toutes_categories_date_personnalisee(); };
    const Action debut_op = [](Page& p) { p.debut_operation(); };
    const Action fin_op = [](Page& p) { p.fin_operation(); };
    // Runs the two refreshes by themselves, to show that redrawing in the middle of an operation
    // does not reopen a control.
    const Action refresh = [](Page& p) {
        p.o._maj_affichage_filtre_nom();
        p.o._maj_affichage_tri_date_personnalise();
    };
    const std::string N = "normal", D = "disabled";
    struct Cas {
        const char* nom;
        std::vector<Action> actions;
        Drapeaux attendu;
    };
    // Some rows worth tracing: with custom dates off, "select all" ticks Photos but leaves its box
    // and menu disabled. The name filter closes the card and clears the tick, and switching it off
    // brings back neither the tick nor the custom period. An operation locks the controls but
    // keeps the tick and the row, so they are still there when it ends.
    const std::vector<Cas> cas = {
        {"start", {}, {N, D, true, N, N, D, false, D}},
        {"custom period", {custom}, {N, N, true, N, N, D, false, D}},
        {"back to all files", {custom, tous}, {N, D, true, N, N, D, false, D}},
        {"custom dates on, Photos ticked", {dates, photos}, {N, D, true, N, N, N, true, N}},
        {"name filter on", {custom, dates, photos, filtre_on}, {D, D, false, D, D, D, false, D}},
        {"name filter off", {custom, dates, photos, filtre_on, filtre_off}, {N, D, true, N, N, D, false, D}},
        {"select all while off", {tout}, {N, D, true, N, N, D, true, D}},
        {"operation: refreshes keep everything locked",
         {custom, dates, photos, debut_op, refresh},
         {D, D, true, D, D, D, true, D}},
        {"operation with the filter on: refresh keeps the lock",
         {filtre_on, debut_op, refresh},
         {D, D, false, D, D, D, false, D}},
        {"operation ends: custom period and card back", {custom, dates, photos, debut_op, fin_op},
         {N, N, true, N, N, N, true, N}},
        {"operation ends on all files: boxes stay closed", {dates, debut_op, fin_op}, {N, D, true, N, N, N, false, D}},
        {"operation ends with the filter on", {filtre_on, debut_op, fin_op}, {D, D, false, D, D, D, false, D}},
    };
    for (const auto& c : cas) {
        // A new page per case, so that no state leaks from one sequence into the next.
        Page p;
        for (const auto& a : c.actions) a(p);
        EXPECT_EQ(drapeaux(p), c.attendu) << c.nom;
    }
}

// Switching the filter on erases the custom date choice in the variables and in the configuration.
// Switching it off does not restore it, so the user has to tick again.
TEST(OptionsOrganise, NameFilterClearsTheCategoryTicks) {
    Page p;
    p.dates_perso();
    p.cocher(CAT_IMAGES);
    p.filtre(true);
    EXPECT_FALSE(p.o.dates.var_date_personnalisee->get());
    EXPECT_FALSE(p.hote.cfg.date_personnalisee_active);
    EXPECT_FALSE(*p.hote.cfg.date_personnalisee_categories.find(CAT_IMAGES));
    p.filtre(false);
    EXPECT_FALSE(p.hote.cfg.date_personnalisee_active);
}

TEST(OptionsOrganise, RowMenuStoresTheCriterionWithoutRefreshingTheCard) {
    Page p;
    p.dates_perso();
    p.cocher(CAT_IMAGES);
    const int avant = p.hote.resumes;
    // Closed by hand as a marker: if the handler refreshed the card, this menu would be open
    // again, since Photos is ticked.
    p.menus[CAT_IMAGES]->configure({{"state", "disabled"}});
    // The label is translated to its key before storage: "Date EXIF" becomes "metadata".
    p.o._changer_mode_date_categorie(CAT_IMAGES, "Date EXIF");
    EXPECT_EQ(p.hote.cfg.categories.find(CAT_IMAGES)->date_mode, "metadata");
    // The summary is refreshed once, even though the card is not.
    EXPECT_EQ(p.hote.resumes, avant + 1);
    EXPECT_EQ(etat(p.menus[CAT_IMAGES]), "disabled");
    // The next refresh shows it in the language of the moment.
    p.hote.langue = texts::EN;
    p.o._maj_affichage_tri_date_personnalise();
    EXPECT_EQ(p.menus[CAT_IMAGES]->get(), "EXIF date");
}

TEST(VerrouillageOptions, OneFailingControlDoesNotStopTheOthers) {
    Page p;
    p.dates_perso();
    p.hote.en_cours = true;
    // A row check box gone in the middle of the list.
    p.chks[CAT_VIDEOS]->destroy();
    p.o._reappliquer_verrouillage_operation();
    for (const auto& [cat, chk] : p.chks) {
        if (cat != CAT_VIDEOS) {
            EXPECT_EQ(etat(chk), "disabled") << cat;
        }
    }
    EXPECT_EQ(etat(p.btn_tout), "disabled");
    EXPECT_EQ(etat(p.btn_rien), "disabled");
    // The period menu is not part of the card: its state shows that the host's lock ran too.
    EXPECT_EQ(etat(p.opt_period), "disabled");
}

TEST(VerrouillageOptions, TheRowMenusAreLockedEvenWhenTheEngineLockFails) {
    Page p;
    p.dates_perso();
    p.cocher(CAT_IMAGES);
    // Confirms that the menu was open before the operation, so its closing below can be credited
    // to the lock.
    ASSERT_EQ(etat(p.menus[CAT_IMAGES]), "normal");
    p.hote.en_cours = true;
    // The host's lock now throws, yet the refresh must neither let the exception out nor leave the
    // card open.
    p.hote.verrou_casse = true;
    p.o._maj_affichage_tri_date_personnalise();
    for (const auto& [cat, menu] : p.menus) EXPECT_EQ(etat(menu), "disabled") << cat;
    for (const auto& [cat, chk] : p.chks) EXPECT_EQ(etat(chk), "disabled") << cat;
}

TEST(VerrouillageOptions, NothingHappensOutsideAnOperationAndTheEngineLockRunsWithoutACard) {
    Page p;
    p.o._reappliquer_verrouillage_operation();
    EXPECT_EQ(etat(p.btn_tout), "normal");
    EXPECT_EQ(etat(p.opt_period), "normal");

    // A second host whose options receive no widgets at all. The card then has nothing to lock,
    // but the host's own controls must still be disabled.
    Hote seul;
    auto root = W::make<toolkit::KitToplevel>();
    auto menu = W::make<KitOptionMenu>(root);
    seul.controles = {menu};
    seul.en_cours = true;
    OptionsOrganise o(seul);
    o._reappliquer_verrouillage_operation();
    EXPECT_EQ(etat(menu), "disabled");
    root->destroy();
}

TEST(Periode, IndexOfTheChosenLabel) {
    Page p;
    p.periode(2);
    // A label found in no list leaves the index where it was, here 2.
    p.o._gestion_affichage_periode_custom("inconnu");
    EXPECT_EQ(p.hote.idx, 2);
    // Labels made last year are still found in the menu's own list.
    std::vector<std::string> anciens = PERIODES_FR;
    // The host's list says 2026, so this label can be found only among the menu's values, where it
    // stands at index 3.
    anciens[3] = "Année en cours (2025)";
    p.opt_period->configure({{"values", List(anciens.begin(), anciens.end())}});
    p.o._gestion_affichage_periode_custom("Année en cours (2025)");
    EXPECT_EQ(p.hote.idx, 3);
    // Index 4 opens the date boxes unless the second argument is true; index 3 keeps them closed.
    EXPECT_TRUE(dates_saisissables(4, false));
    EXPECT_FALSE(dates_saisissables(4, true));
    EXPECT_FALSE(dates_saisissables(3, false));
}

TEST(Periode, DateBoxKeyReleasesAndSizeLabel) {
    Page p;
    p.periode(PERIODE_PERSONNALISEE);
    p.debut->insert(0, "20240615");
    // Places the cursor after the eighth digit, where it would be once the date has been typed.
    p.debut->icursor(8);
    const int avant = p.hote.resumes;
    p.o._gerer_saisie_date(p.debut);
    // The eight digits gain their dashes in the box that was passed, the other box stays empty,
    // and the summary is refreshed once.
    EXPECT_EQ(p.debut->get(), "2024-06-15");
    EXPECT_EQ(p.fin->get(), "");
    EXPECT_EQ(p.hote.resumes, avant + 1);
    // 1280 Ko divided by 1024 is exactly 1.25 Mo. The label keeps one decimal and shows this tie
    // as 1.2, not 1.3.
    p.o._maj_min_size_label(1280);
    EXPECT_EQ(p.lbl_taille->cget("text").to_text(), "1.2 Mo");
}

TEST(ModesAffichage, RecommendedResetAndBackToAdvanced) {
    Page p;
    // Everything away from the recommended values.
    for (auto& [cat, opts] : p.hote.cfg.categories) {
        (void)cat;
        opts.isoler_racine = true;
        opts.trier_annee = false;
        opts.trier_mois = false;
        // Differs from the other settings here: the recommended mode leaves the date criterion as
        // it is, so "creation" must survive the reset.
        opts.date_mode = "creation";
    }
    p.hote.cfg.format_mois = "nom";
    p.periode(PERIODE_PERSONNALISEE);
    p.debut->insert(0, "2024-01-01");
    p.nom->insert(0, "Marine");
    p.o.filtre.var_filter_name->set(true);
    p.o._choisir_mode_filtre_nom("Contient");
    p.slider->set(512);
    p.dates_perso();
    p.o._selectionner_toutes_categories_date_personnalisee();

    p.o._definir_mode_tri("recommande", true);
    EXPECT_EQ(p.o.mode_tri(), "recommande");
    const auto& photos = *p.hote.cfg.categories.find(CAT_IMAGES);
    EXPECT_EQ(photos.isoler_racine, false);
    EXPECT_EQ(photos.trier_annee, true);
    EXPECT_EQ(photos.date_mode, "creation");
    // Recommended values depend on the category: Photos is sorted by year, music is not.
    EXPECT_EQ(p.hote.cfg.categories.find(CAT_MUSIQUE)->trier_annee, false);
    EXPECT_TRUE(p.o.modes.category_vars.find(CAT_IMAGES)->var_annee->get());
    EXPECT_FALSE(p.o.modes.category_vars.find(CAT_IMAGES)->var_iso->get());
    EXPECT_EQ(p.hote.formats_mois, std::vector<std::string>{"09_Septembre (Chiffre_Nom)"});
    EXPECT_EQ(p.opt_format->get(), "09_Septembre (Chiffre_Nom)");
    EXPECT_TRUE(p.o.periode.var_ignore_sys->get());
    EXPECT_TRUE(p.o.periode.var_clean_empty->get());
    EXPECT_EQ(p.slider->get(), 0);
    EXPECT_EQ(p.lbl_taille->cget("text").to_text(), "0 Ko");
    EXPECT_EQ(p.hote.idx, 0);
    EXPECT_EQ(p.debut->get(), "");
    EXPECT_EQ(p.nom->get(), "");
    EXPECT_FALSE(p.o.filtre.var_filter_name->get());
    // The reset clears the filter's text and tick but keeps its mode, so "contains" remains.
    EXPECT_EQ(p.o.filtre.var_filter_name_mode->get(), "contains");
    EXPECT_FALSE(p.hote.cfg.date_personnalisee_active);
    EXPECT_FALSE(*p.hote.cfg.date_personnalisee_categories.find(CAT_AUTRES));
    EXPECT_FALSE(affiche(p.step3_row));
    EXPECT_FALSE(affiche(p.cats));
    EXPECT_FALSE(affiche(p.step4_row));
    EXPECT_FALSE(affiche(p.filtres));
    EXPECT_TRUE(affiche(p.reco));
    EXPECT_FALSE(p.o.options_avancees_visibles());

    // The same button again: no second reset.
    p.hote.cfg.categories.find(CAT_IMAGES)->trier_annee = false;
    p.o._definir_mode_tri("recommande", true);
    EXPECT_EQ(p.hote.cfg.categories.find(CAT_IMAGES)->trier_annee, false);
    EXPECT_EQ(p.hote.formats_mois.size(), 1u);

    p.o._definir_mode_tri("avance", true);
    EXPECT_TRUE(p.o.options_avancees_visibles());
    EXPECT_FALSE(affiche(p.reco));
    // The frames return to the ranks they had when the page was built, below step1 on the left and
    // from the top on the right.
    EXPECT_EQ(rang(p.step3_row), 1);
    EXPECT_EQ(rang(p.cats), 2);
    EXPECT_EQ(rang(p.step4_row), 0);
    EXPECT_EQ(rang(p.filtres), 1);
    // Three mode changes were asked for and the styles were refreshed three times: the repeated
    // click skips the reset but not the buttons.
    EXPECT_EQ(p.hote.styles, 3);
}

TEST(ModesAffichage, UnknownModesAndFailingSteps) {
    Page p;
    // An unknown mode falls back to advanced, which leaves the filters shown.
    p.o._definir_mode_tri("autre");
    EXPECT_EQ(p.o.mode_tri(), "avance");
    EXPECT_TRUE(affiche(p.filtres));
    EXPECT_EQ(normaliser_mode_tri("recommande"), "recommande");
    // The comparison is case-sensitive, so a capital letter is enough to make the mode unknown.
    EXPECT_EQ(normaliser_mode_tri("Recommande"), "avance");

    // A failing month step is skipped, the others run.
    p.hote.format_echoue = true;
    // Set to false beforehand, so that finding it true afterwards proves the remaining steps ran
    // despite the exception.
    p.o.periode.var_ignore_sys->set(false);
    p.o._definir_mode_tri("recommande");
    EXPECT_TRUE(p.hote.formats_mois.empty());
    EXPECT_TRUE(p.o.periode.var_ignore_sys->get());
    EXPECT_EQ(p.o.mode_tri(), "recommande");
}

TEST(AidesOrganise, HelpWindowsOpenOverTheMainWindow) {
    Page p;
    // Counts the windows still alive. The toolkit's list holds weak pointers, and those that have
    // expired are not counted.
    auto fenetres = [] {
        int n = 0;
        for (const auto& w : toolkit::TOPLEVELS()) n += w.lock() ? 1 : 0;
        return n;
    };
    const int avant = fenetres();
    // There is no step 5: the call reports false and opens nothing.
    EXPECT_FALSE(p.o._afficher_aide_etape(5));
    EXPECT_EQ(fenetres(), avant);
    EXPECT_TRUE(p.o._afficher_aide_etape(4));
    EXPECT_EQ(fenetres(), avant + 1);
    // A newly opened window is the last in the list, which is how the titles below are read.
    auto derniere = std::dynamic_pointer_cast<toolkit::KitToplevel>(toolkit::TOPLEVELS().back().lock());
    ASSERT_TRUE(derniere);
    EXPECT_EQ(derniere->title(), "Aide — Filtres d'exclusion & Périodes");
    p.o._afficher_info_filtre_nom();
    derniere = std::dynamic_pointer_cast<toolkit::KitToplevel>(toolkit::TOPLEVELS().back().lock());
    EXPECT_EQ(derniere->title(), "Aide — Filtrer par nom de fichier");
    p.o._afficher_info_date_personnalisee();
    derniere = std::dynamic_pointer_cast<toolkit::KitToplevel>(toolkit::TOPLEVELS().back().lock());
    EXPECT_EQ(derniere->title(), "Aide — À propos du tri par date personnalisé");
}

TEST(ModesAffichage, RecommendedCategorySettingsFromTheDefaults) {
    sorting::CategoryMap defauts = sorting::SortConfig::defaults().categories;
    // A category with default-constructed options; the result must leave it out, just like
    // "Absente", which is not in the map.
    defauts.set("Vide", sorting::CategoryOptions{});
    const auto r = reglages_categories_recommandes(defauts, {CAT_MUSIQUE, "Vide", "Absente", CAT_DOCUMENTS});
    // The result follows the order of the requested names, not that of the map. The three flags
    // are the root folder, year and month settings.
    EXPECT_EQ(r, (std::vector<ReglageCategorie>{{CAT_MUSIQUE, true, false, false}, {CAT_DOCUMENTS, true, true, true}}));
    sorting::SortConfig cfg;
    cfg.categories.set(CAT_DOCUMENTS, sorting::CategoryOptions::make(false, false, false, "metadata"));
    // Writing updates categories that already exist and adds none: music is in the list but not in
    // this configuration, so the size stays 1. The "metadata" criterion is left untouched.
    ecrire_reglages_categories(cfg, r);
    EXPECT_EQ(cfg.categories.size(), 1u);
    EXPECT_EQ(*cfg.categories.find(CAT_DOCUMENTS), sorting::CategoryOptions::make(true, true, true, "metadata"));
}

}  // namespace
}  // namespace quenza::pages
