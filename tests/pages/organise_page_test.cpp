#include "pages/organise_page.h"

#include "operations/progress.h"
#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "operations/ui_queue.h"
#include "pages/operation_window.h"
#include "sorting/date_reader.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/label.h"
#include "toolkit/slider.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;
namespace ops = quenza::operations;
namespace fs = std::filesystem;

// The second pass runs what handlers in the first pass have posted, so a refresh that queues
// another event is finished when this returns.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Colours are compared as two-element lists because that is the form in which `cget` returns them
// here; a plain string would not compare equal to the list.
Value paire(const char* a, const char* b) { return Value(List{a, b}); }
const Value ACCENT = paire("#A78BFA", "#A78BFA");
const Value SURFACE2 = paire("#F1F5FB", "#1D2B45");
const Value CYAN = paire("#93C5FD", "#7DB5F8");
const Value WHITE = paire("#FFFFFF", "#FFFFFF");
const Value MUTED = paire("#70819A", "#91A4BF");

// Collects the open windows of one type. The global list holds weak pointers, so an entry counts
// only if it still locks, has type T and has not been destroyed. The result holds strong pointers,
// which lets a test destroy a window and go on using the vector.
template <class T>
std::vector<std::shared_ptr<T>> fenetres() {
    std::vector<std::shared_ptr<T>> out;
    for (auto& w : TOPLEVELS()) {
        if (auto a = std::dynamic_pointer_cast<T>(w.lock()); a && a->winfo_exists()) out.push_back(a);
    }
    return out;
}

// The folder chooser answers from a script: the next folder, or a cancel.
struct Chooser {
    // Answers are used up from the front, and an empty queue means cancel. A test therefore gets a
    // cancelled choice simply by opening the chooser once more than it has answers.
    std::deque<std::string> reponses;
    // Counts cancelled openings as well, since it goes up before the answer is looked at.
    int ouvertures = 0;
    std::vector<std::string> departs;  // the folder each opening started in
    // The installed function captures `this`, so the object must stay where it is and stay alive
    // for as long as the hook is in place.
    Chooser() {
        set_directory_chooser([this](QWidget*, const QString&, const QString& dir) {
            ++ouvertures;
            departs.push_back(dir.toStdString());
            if (reponses.empty()) return QString();
            QString r = QString::fromStdString(reponses.front());
            reponses.pop_front();
            return r;
        });
    }
    // Removes the hook before the object it points to goes away. The lifetime of a Chooser is thus
    // the exact span in which folder choices are scripted.
    ~Chooser() { set_directory_chooser(std::nullopt); }
};

// The organise page's widgets as the builder makes them, each control
// bound to its handler.
class PageFixture : public ::testing::Test {
protected:
    // Creates the widgets first and then assigns them to the page. The callbacks capture the
    // fixture and look up `page` only when a button is invoked, so they can be set before the page
    // knows its widgets.
    void SetUp() override {
        racine = W::make<KitToplevel>();
        racine->geometry("900x600+0+0");
        auto& w = page;
        w.racine = racine;
        btn_source = W::make<KitButton>(racine, Options{{"text", "Source"},
                                                        {"command", Callback([this] { page._choisir_source(); })}});
        // Starts disabled, as choosing a source is what enables it; the folder test checks that
        // change.
        btn_dest = W::make<KitButton>(racine, Options{{"text", "Destination"}, {"state", "disabled"},
                                                      {"command", Callback([this] { page._choisir_destination(); })}});
        auto police = std::make_shared<KitFont>(Options{{"size", 12}});
        lbl_source = W::make<KitLabel>(racine, Options{{"text", "Aucun dossier sélectionné"}, {"font", police},
                                                       {"text_color", MUTED}});
        lbl_dest = W::make<KitLabel>(racine, Options{{"text", "Aucun dossier sélectionné"}, {"font", police},
                                                     {"text_color", MUTED}});
        // Each resize of the source label asks the page for a path refresh, which is the route the
        // burst test depends on.
        lbl_source->bind("<Configure>", [this](const Event&) { page._planifier_maj_chemins(); });
        move = W::make<KitButton>(racine, Options{{"command", Callback([this] { page._choisir_action("move"); })},
                                                  {"fg_color", SURFACE2}, {"text_color", ACCENT}});
        copy = W::make<KitButton>(racine, Options{{"command", Callback([this] { page._choisir_action("copy"); })},
                                                  {"fg_color", SURFACE2}, {"text_color", CYAN}});
        resume = W::make<KitLabel>(racine, Options{{"text", ""}});
        slider = W::make<KitSlider>(racine, Options{{"from_", 0}, {"to", 1024}, {"number_of_steps", 1024}});
        debut = W::make<KitEntry>(racine);
        fin = W::make<KitEntry>(racine);
        filtre = W::make<KitEntry>(racine);
        w.btn_source = btn_source;
        w.btn_dest = btn_dest;
        w.lbl_source_path = lbl_source;
        w.lbl_dest_path = lbl_dest;
        w.btn_action_move = move;
        w.btn_action_copy = copy;
        w.lbl_config_resume = resume;
        w.slider_min_size = slider;
        w.entry_date_debut = debut;
        w.entry_date_fin = fin;
        w.entry_filter_name = filtre;
        // These values stand for the page's initial choices: both clean-up options on, and the
        // name filter off so that an empty filter entry is accepted.
        w.var_ignore_sys = std::make_shared<BooleanVar>(true);
        w.var_clean_empty = std::make_shared<BooleanVar>(true);
        w.var_filter_name = std::make_shared<BooleanVar>(false);
        w.var_filter_name_mode = std::make_shared<StringVar>("starts_with");
        // Seeds one set of variables per category from the page's own configuration, in the order
        // isolate, year, month. The options are optionals and are dereferenced unchecked, so each
        // must hold a value. Without this seeding, the first category update would copy values
        // that differ from the configuration.
        for (const auto& [cle, o] : page.config_tri().categories) {
            w.category_vars.set(cle, CategorieVars{std::make_shared<BooleanVar>(*o.isoler_racine),
                                                   std::make_shared<BooleanVar>(*o.trier_annee),
                                                   std::make_shared<BooleanVar>(*o.trier_mois)});
        }
    }

    void TearDown() override {
        // Walks a copy of the list, because destroying a window may change the global one during
        // the loop. Alert dialogs left open by a test go as well, so the next test counts from
        // zero.
        for (auto& w : std::vector<std::weak_ptr<W>>(TOPLEVELS())) {
            if (auto s = w.lock(); s && s->winfo_exists()) s->destroy();
        }
        turn();
    }

    // Reads any widget option as text, by default its caption; tests also pass "state" to see
    // whether a button is enabled.
    std::string txt(const std::shared_ptr<W>& w, const char* k = "text") { return w->cget(k).to_text(); }

    // Declared before the widget pointers, so it is destroyed after them: members go in reverse
    // order, and the button callbacks refer to this page.
    OrganisePage page{nullptr, {}};
    std::shared_ptr<KitToplevel> racine;
    std::shared_ptr<KitButton> btn_source, btn_dest, move, copy;
    std::shared_ptr<KitLabel> lbl_source, lbl_dest, resume;
    std::shared_ptr<KitSlider> slider;
    std::shared_ptr<KitEntry> debut, fin, filtre;
};

TEST_F(PageFixture, MoveAndCopyAreShownByTheirColoursOnly) {
    // With no action chosen yet, styling must leave both buttons on the neutral background, each
    // with its own text colour, and must not pick a default.
    page._mettre_a_jour_style_action();
    EXPECT_FALSE(page.action_mode().has_value());
    EXPECT_EQ(move->cget("fg_color"), SURFACE2);
    EXPECT_EQ(copy->cget("text_color"), CYAN);

    copy->invoke();
    EXPECT_EQ(page.action_mode(), "copy");
    EXPECT_EQ(copy->cget("fg_color"), CYAN);
    EXPECT_EQ(copy->cget("hover_color"), paire("#6A9EE5", "#0B8CC4"));
    EXPECT_EQ(copy->cget("text_color"), WHITE);
    EXPECT_EQ(move->cget("fg_color"), SURFACE2);
    EXPECT_EQ(move->cget("text_color"), ACCENT);
    // Compares only the start of the summary, since what follows depends on the folders and
    // categories. Both sides are measured in bytes of the same encoding, so the accented or symbol
    // characters do not upset the length.
    EXPECT_EQ(txt(resume).substr(0, std::string("⚙  Copie").size()), "⚙  Copie");

    // Switching must also undo the other button: copy goes back from white text on cyan to cyan
    // text on the neutral background.
    move->invoke();
    EXPECT_EQ(move->cget("fg_color"), ACCENT);
    EXPECT_EQ(move->cget("text_color"), WHITE);
    EXPECT_EQ(copy->cget("fg_color"), SURFACE2);
    EXPECT_EQ(copy->cget("text_color"), CYAN);
    for (const auto& b : {move, copy}) EXPECT_EQ(b->cget("border_width"), Value(0));

    // An unexpected value never turns into the destructive choice.
    page._choisir_action("copy");
    // Copy is selected first so that a rejected value can be told apart from one that resets the
    // choice or falls back to move.
    page._choisir_action("supprimer");
    EXPECT_EQ(page.action_mode(), "copy");
    EXPECT_EQ(copy->cget("fg_color"), CYAN);
}

TEST_F(PageFixture, DisplayModeButtonsFollowTheMode) {
    // The page receives the address of this variable, not its value, so assigning to it later
    // changes the language of a page that already exists. It must outlive the page.
    texts::Language lang = texts::FR;
    OrganisePage p(nullptr, {&lang});
    p._maj_style_boutons_mode();  // nothing built yet: nothing happens

    auto reco = W::make<KitButton>(racine, Options{{"text", "Tri recommandé"}});
    auto adv = W::make<KitButton>(racine, Options{{"text", "Tri avancé"}});
    auto hint = W::make<KitLabel>(racine, Options{{"text", ""}});
    p.btn_mode_reco = reco;
    p.btn_mode_adv = adv;
    p.lbl_mode_hint = hint;
    // Only the move button is bound here, so the restyling below also runs on a page without a
    // copy button.
    p.btn_action_move = move;

    p._mettre_a_jour_style_action();  // restyles the mode buttons too
    // No mode has been set on this page, so the accent on this button shows that the advanced mode
    // is the starting one.
    EXPECT_EQ(adv->cget("fg_color"), ACCENT);
    // The colour for the disabled state is styled along with the normal one, so the active mode
    // stays recognisable while the buttons are disabled.
    EXPECT_EQ(adv->cget("text_color_disabled"), WHITE);
    EXPECT_EQ(reco->cget("fg_color"), SURFACE2);
    EXPECT_EQ(reco->cget("text_color_disabled"), MUTED);
    EXPECT_EQ(txt(hint), "Tous les réglages : catégories, filtres, périodes…");

    p._definir_mode_tri("recommande", true);
    EXPECT_EQ(reco->cget("fg_color"), ACCENT);
    EXPECT_EQ(reco->cget("text_color"), WHITE);
    EXPECT_EQ(adv->cget("fg_color"), SURFACE2);
    EXPECT_EQ(adv->cget("text_color"), ACCENT);
    EXPECT_EQ(txt(hint), "Les réglages essentiels, déjà choisis pour vous.");

    // No widget is rebuilt: the next mode change reads the language through the pointer and writes
    // the hint in English.
    lang = texts::EN;
    p._definir_mode_tri("avance", true);
    EXPECT_EQ(txt(hint), "All settings: categories, filters, periods…");
}

// The page owns its folders, period and sort settings: each page starts
// from its own copy of the start-up values, and an operation captures what
// the page holds.
TEST(OrganisePageFields, EachPageOwnsItsFoldersAndSettingsFromItsOwnCopyOfTheDefaults) {
    OrganisePage first{nullptr, {}};
    const Json j = first.config_tri().to_json();
    // The expected keys are not in alphabetical order, so this also checks that the JSON keeps the
    // order in which the fields are written.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"format_mois", "date_personnalisee_active", "categories",
                                              "date_personnalisee_categories"}));
    EXPECT_EQ(first.config_tri().format_mois, "chiffre_nom");
    ASSERT_EQ(first.config_tri().date_personnalisee_categories.size(), 9u);
    for (const auto& [cat, on] : first.config_tri().date_personnalisee_categories) EXPECT_FALSE(on) << cat;

    const std::filesystem::path a = std::filesystem::temp_directory_path();
    // These writes go through the reference returned by `config_tri()`. If that configuration were
    // shared, they would show up in the second page or in the defaults checked below.
    first.config_tri().categories["Images & Photos"].trier_mois = false;
    first.config_tri().format_mois = "nom";
    first.set_dossier_source(a.string());
    first.set_dossier_destination((a / "quenza-nowhere").string());
    first.set_selected_period_idx(2);

    // Created after the first page was changed, so anything leaking through shared state would
    // already be visible in it.
    OrganisePage second{nullptr, {}};
    EXPECT_EQ(second.config_tri().categories.find("Images & Photos")->trier_mois, std::optional<bool>(true));
    EXPECT_EQ(sorting::SortConfig::defaults().categories.find("Images & Photos")->trier_mois,
              std::optional<bool>(true));
    EXPECT_TRUE(second.dossier_source().empty());
    EXPECT_TRUE(second.dossier_destination().empty());
    EXPECT_EQ(second.selected_period_idx(), 0);

    EXPECT_EQ(first.dossier_source(), a.string());
    EXPECT_EQ(first.dossier_destination(), (a / "quenza-nowhere").string());
    const sorting::OperationConfig c = first._capturer_configuration_operation();
    EXPECT_EQ(c.destination, (a / "quenza-nowhere").string());
    // Only checked for being filled, because a capture may hold the resolved form of the path; the
    // engine test compares it with the canonical one.
    EXPECT_FALSE(c.source.empty());
    EXPECT_EQ(c.period_idx, 2);
    EXPECT_EQ(c.format_mois, "nom");
}

TEST_F(PageFixture, CategoryOptionsAndMonthNaming) {
    auto& vars = page.category_vars;
    // Changing the variable alone does nothing to the configuration until the category is updated.
    // All three variables are then read: isolate false, year now false, month still true, hence
    // (false, false, true). Month keeps its value even though year is off.
    vars.find("Images & Photos")->var_annee->set(Value(false));
    page._maj_config_categorie("Images & Photos");
    const auto photos = *page.config_tri().categories.find("Images & Photos");
    EXPECT_EQ(photos, sorting::CategoryOptions::make(false, false, true));
    // A neighbouring category still has its initial (false, true, true), so an update touches just
    // the category it names.
    EXPECT_EQ(*page.config_tri().categories.find("Vidéos & Films"), sorting::CategoryOptions::make(false, true, true));
    EXPECT_NE(txt(resume), "");

    page._selectionner_toutes_categories();
    for (const auto& [k, o] : page.config_tri().categories) {
        EXPECT_EQ(o, sorting::CategoryOptions::make(true, true, true)) << k;
        // The variables must follow the configuration as well; otherwise the next single-category
        // update would write the old values back.
        EXPECT_TRUE(vars.find(k)->var_mois->get()) << k;
    }
    // With every option on, all 9 categories count as configured; with every option off, the same
    // summary reads 0.
    EXPECT_NE(txt(resume).find("•  9 catégories configurées"), std::string::npos);
    page._deselectionner_toutes_categories();
    for (const auto& [k, o] : page.config_tri().categories) EXPECT_EQ(o, sorting::CategoryOptions::make(false, false, false)) << k;
    EXPECT_NE(txt(resume).find("•  0 catégories configurées"), std::string::npos);

    // A category unknown to the live configuration changes nothing.
    vars.set("Inconnue", CategorieVars{std::make_shared<BooleanVar>(true), nullptr, nullptr});
    page._maj_config_categorie("Inconnue");
    EXPECT_FALSE(page.config_tri().categories.contains("Inconnue"));

    page._changer_format_mois("Septembre (Nom seul)");
    EXPECT_EQ(page.config_tri().format_mois, "nom");
    page._changer_format_mois("09_Septembre (Chiffre_Nom)");
    EXPECT_EQ(page.config_tri().format_mois, "chiffre_nom");
    // The format was "chiffre_nom" just before, so this call does change it: a label that is not
    // the first one of the page's own language is taken as the name-only format.
    page._changer_format_mois("09_September (Number_Name)");  // another language's first label
    EXPECT_EQ(page.config_tri().format_mois, "nom");

    // The summary's label gone: the refresh changes nothing and raises nothing.
    resume->destroy();
    EXPECT_NO_THROW(page._maj_resume_config());
    EXPECT_NO_THROW(page._selectionner_toutes_categories());
}

TEST_F(PageFixture, FolderChoosersAndPathLabels) {
    Chooser chooser;
    test::TempDir tmp;
    fs::create_directories(tmp / "Source");
    fs::create_directories(tmp / "Tri");

    // No answer is queued, so the chooser returns an empty string; the page must keep its empty
    // source and leave the destination button disabled.
    btn_source->invoke();  // cancelled
    EXPECT_EQ(chooser.ouvertures, 1);
    EXPECT_EQ(page.dossier_source(), "");
    EXPECT_EQ(txt(btn_dest, "state"), "disabled");
    EXPECT_EQ(txt(lbl_source), "Aucun dossier sélectionné");

    chooser.reponses = {(tmp / "Source").string()};
    btn_source->invoke();
    EXPECT_EQ(page.dossier_source(), (tmp / "Source").string());
    EXPECT_EQ(txt(btn_dest, "state"), "normal");
    EXPECT_EQ(lbl_source->cget("text_color"), CYAN);
    // `rfind` with position 0 can match only at the very start, so a result of 0 means that the
    // label begins with the folder symbol.
    EXPECT_EQ(txt(lbl_source).rfind("📂 ", 0), 0u);
    EXPECT_NE(txt(lbl_source).find("Source"), std::string::npos);
    EXPECT_EQ(lbl_dest->cget("text_color"), MUTED);
    EXPECT_EQ(txt(lbl_dest), "Aucun dossier sélectionné");
    // The dash takes the place of a destination that has not been chosen yet.
    EXPECT_NE(txt(resume).find("▸ Source  →  —"), std::string::npos);

    btn_dest->configure({{"text", "Destination"}});
    chooser.reponses = {(tmp / "Tri").string()};
    btn_dest->invoke();
    EXPECT_EQ(page.dossier_destination(), (tmp / "Tri").string());
    EXPECT_EQ(txt(lbl_dest).rfind("📁 ", 0), 0u);
    EXPECT_NE(txt(resume).find("▸ Source  →  Tri"), std::string::npos);

    // The single answer was used by the previous opening, so this one is a cancel.
    btn_dest->invoke();  // cancelled: the previous folder stays
    EXPECT_EQ(page.dossier_destination(), (tmp / "Tri").string());

    // A destroyed label is skipped and the other one still refreshed.
    lbl_source->destroy();
    chooser.reponses = {(tmp / "Source").string()};
    // The destination is now the source folder itself and is still accepted: choosing does not
    // compare the two folders. Nested folders are refused later, by `_valider_dossiers_operation`.
    btn_dest->invoke();
    EXPECT_EQ(page.dossier_destination(), (tmp / "Source").string());
    EXPECT_NE(txt(lbl_dest).find("Source"), std::string::npos);
}

// One row of the start-folder table. Paths are relative because the temporary folder is known only
// when the test runs.
struct DepartCas {
    const char* name;
    ChoixDossier choix;
    const char* source;       // relative to the fixture, "" for none
    const char* destination;  // likewise
    const char* attendu;      // "~" for the home folder
};

class DepartChoix : public ::testing::TestWithParam<DepartCas> {};

TEST_P(DepartChoix, OpensWhereTheUserLeftOffOrAtHome) {
    const DepartCas& c = GetParam();
    test::TempDir tmp;
    fs::create_directories(tmp / "Documents" / "Photos");
    fs::create_directories(tmp / "Tri");
    // An empty entry must stay empty, meaning nothing chosen; joined to the temporary path it
    // would name an existing folder.
    auto chemin = [&](const char* rel) { return std::string(*rel ? (tmp / rel).string() : ""); };
    // This folder is never created, so the home folder has to be returned as given, without a
    // check that it exists.
    const std::string accueil = (tmp / "home").string();
    const std::string attendu = std::string(c.attendu) == "~" ? accueil : chemin(c.attendu);
    EXPECT_EQ(dossier_depart_choix(c.choix, chemin(c.source), chemin(c.destination), accueil), attendu);
}

// The rows give the order of preference: the folder already chosen for that side if it exists,
// then for a destination the parent of the source, then home. With source Documents/Photos and no
// destination, the chooser starts in Documents. A source never borrows from the destination, so a
// vanished source goes home even though Tri exists. Row names become test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DepartChoix,
    ::testing::Values(
        DepartCas{"source_nothing_chosen", ChoixDossier::Source, "", "", "~"},
        DepartCas{"destination_nothing_chosen", ChoixDossier::Destination, "", "", "~"},
        DepartCas{"source_chosen_reopens_there", ChoixDossier::Source, "Documents/Photos", "", "Documents/Photos"},
        DepartCas{"destination_beside_the_source", ChoixDossier::Destination, "Documents/Photos", "", "Documents"},
        DepartCas{"destination_chosen_reopens_there", ChoixDossier::Destination, "Documents/Photos", "Tri", "Tri"},
        DepartCas{"source_gone_opens_home", ChoixDossier::Source, "Parti", "Tri", "~"},
        DepartCas{"destination_gone_goes_beside_the_source", ChoixDossier::Destination, "Documents/Photos", "Parti",
                  "Documents"},
        DepartCas{"both_gone_opens_home", ChoixDossier::Destination, "Parti/Aussi", "Parti", "~"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFixture, TheChoosersOpenAtHomeThenBesideTheChosenSource) {
    Chooser chooser;
    test::TempDir tmp;
    fs::create_directories(tmp / "Documents" / "Source");
    const std::string home = QDir::homePath().toStdString();
    // Cancelled, so nothing is remembered and the next opening starts at home again, which
    // accounts for the two home entries in the list.
    btn_source->invoke();
    chooser.reponses = {(tmp / "Documents" / "Source").string()};
    btn_source->invoke();
    // Cancelled as well, but the starting folder is recorded before the answer is taken, so it
    // still appears: the parent of the chosen source.
    btn_dest->invoke();
    EXPECT_EQ(chooser.departs,
              (std::vector<std::string>{home, home, (tmp / "Documents").string()}));
}

TEST_F(PageFixture, ABurstOfResizesCostsOneRefresh) {
    page._planifier_maj_chemins();
    ASSERT_TRUE(page.refresh_chemins_en_attente());
    // Puts a foreign text in the label so that the refresh leaves a trace: when it runs, it writes
    // the page's own text back.
    lbl_source->configure({{"text", "changé ailleurs"}});
    page._planifier_maj_chemins();  // absorbed
    // Turns the event loop until the delayed refresh has run, with a limit of 400 rounds of 5 ms,
    // about 2 seconds plus event time, so that a refresh that never comes fails the test and does
    // not hang it.
    for (int i = 0; i < 400 && page.refresh_chemins_en_attente(); ++i) {
        turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(page.refresh_chemins_en_attente());
    EXPECT_EQ(txt(lbl_source), "Aucun dossier sélectionné");
    page._planifier_maj_chemins();  // the next burst arms a new one
    EXPECT_TRUE(page.refresh_chemins_en_attente());
}

// Each refused launch opens exactly one alert dialog, with its own text.
TEST_F(PageFixture, EachRefusalOpensOneAlertDialog) {
    test::TempDir tmp;
    fs::create_directories(tmp / "a/b");
    fs::create_directories(tmp / "c");
    // Calls the page's handlers directly with two queued answers, source first. The chooser lives
    // only inside the lambda, so the script is gone after each pair.
    auto choisir = [&tmp](OrganisePage& p, const std::string& s, const std::string& d) {
        Chooser c;
        c.reponses = {(tmp / s).string(), (tmp / d).string()};
        p._choisir_source();
        p._choisir_destination();
    };
    page._choisir_action("move");
    // The destination lies inside the source, the nested case that the alert text mentions.
    choisir(page, "a", "a/b");
    EXPECT_FALSE(page._valider_dossiers_operation());
    auto alertes = fenetres<notices::QUENZAAlert>();
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(alertes[0]->title(), "Erreur");
    EXPECT_EQ(txt(alertes[0]->message_label()),
              "Le dossier source et le dossier de destination ne doivent pas être identiques ni imbriqués l'un dans "
              "l'autre.");
    // Closed before the next check, as the count covers every alert still open.
    alertes[0]->destroy();

    choisir(page, "a/b", "c");
    EXPECT_TRUE(page._valider_dossiers_operation());
    page.var_filter_name->set(Value(true));
    // Spaces alone count as no name while the filter is on.
    filtre->insert("end", "   ");
    EXPECT_FALSE(page._valider_filtres_operation());
    alertes = fenetres<notices::QUENZAAlert>();
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(txt(alertes[0]->message_label()), "Saisissez un nom de fichier à rechercher.");
    alertes[0]->destroy();
    // The three spaces are still in the entry; with the filter off they are not considered, so
    // validation passes without a new alert.
    page.var_filter_name->set(Value(false));
    EXPECT_TRUE(page._valider_filtres_operation());
    EXPECT_TRUE(fenetres<notices::QUENZAAlert>().empty());
}

// The main window as the engine sees it.
class FenetreTest : public FenetreOperation {
public:
    // Keeps a reference to the page, which must therefore outlive this window.
    explicit FenetreTest(OrganisePage& p) : page(p) {}
    std::shared_ptr<W> fenetre_principale() const override { return root.lock(); }
    ActionsResultats actions_resultats() const override {
        ActionsResultats a;
        // Reports success without opening anything, so results can be shown in a test without
        // starting another program.
        a.ouvrir_fichier = [](const fs::path&) { return Status::success(); };
        a.montrer_fichier = [](const fs::path&) {};
        // Reads `rapports` when called, not when the actions are built, so the folder may be set
        // after construction. It captures `this`, so the window must outlive the returned actions.
        a.dossier_rapports = [this] { return rapports; };
        return a;
    }
    OrganisePage& page;
    // Weak, so the window does not keep the toplevel alive; once that is gone,
    // `fenetre_principale` returns null.
    std::weak_ptr<W> root;
    fs::path rapports;
};

// Dates a file to noon on the 10th of the month. That is far enough from either end of the month
// that a time zone shift cannot move the file into another month or year folder. The parts must
// form a valid date, because the optional is dereferenced unchecked.
void set_mtime(const fs::path& p, int year, int month) {
    const auto d = *SortDate::from_parts(year, month, 10, 12, 0, 0);
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                               std::chrono::seconds(static_cast<std::int64_t>(d.timestamp())))));
}

// Lists regular files only, so an empty folder does not appear and needs its own check. Paths use
// forward slashes on every platform and are sorted, because the order of directory iteration is
// unspecified.
std::vector<std::string> arbre(const fs::path& racine) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(racine)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), racine).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(PageFixture, PicksTwoFoldersThenSimulatesAndSortsThroughTheEngine) {
    sorting::init_date_reader();
    test::TempDir tmp;
    test::TempDir data;
    // Points this variable at a temporary folder for the length of the test, so whatever is stored
    // under it stays out of the user's profile.
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    // Contents and dates are chosen for the expected tree. The PDF from March 2020 goes to
    // Documents/2020/03_Mars. The two photos have identical bytes, so the one from 2019 is filed
    // under 2019/07_Juillet and the one from 2021 lands in Doublons.
    set_mtime(tmp.write("Bureau/docs/facture.pdf", "PDF-X"), 2020, 3);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    set_mtime(tmp.write("Bureau/vacances_copie.jpg", "JPEGDATA-A"), 2021, 7);
    set_mtime(tmp.write("Bureau/chanson.mp3", "ID3 chanson"), 2018, 1);
    fs::create_directories(tmp / "Rangement");

    FenetreTest win(page);
    win.root = racine;
    win.rapports = data / "rapports";
    ops::UiQueue queue;
    ops::OperationState state{win, queue.poster()};
    // The window and the state refer to each other, so the link back can be made only once both
    // exist, and before any launch.
    win.set_etat(&state);
    // A gate that the worker waits at before it starts. It begins open, so the simulation runs
    // straight through; the sort closes it first.
    ops::EventFlag porte{true};
    // Builds the body of the worker thread. `simulation` is captured by value because the
    // parameter is gone by the time the body runs; the gate and the window are captured by
    // reference and must outlive the worker.
    auto corps = [&](bool simulation) -> ops::OperationState::WorkerBody {
        return [&, simulation](std::shared_ptr<ops::OperationRun> run) {
            // The limit of 60 seconds lets the worker go on if the gate is never opened, for
            // instance after an assertion has ended the test early.
            porte.wait_for(std::chrono::milliseconds(60000));
            if (simulation) ops::_worker_simulation(run, texts::Language(), win.fins());
            else ops::_worker_tri(run, texts::Language(), win.fins());
        };
    };
    // The page's own request, as its Simulation and Sort buttons make it.
    LancementOperation::Params lp;
    lp.etat = &state;
    lp.corps = corps;
    LancementOperation lanceur(lp);
    // The request is built from the page at each call, so every launch sees the settings of that
    // moment.
    auto lancer = [&](bool simulation) { return lanceur.lancer(page.demande_operation(simulation)); };
    // The worker hands its interface updates to the queue, and nothing else here empties it, so
    // this thread has to keep doing so for the operation to end. The last pass after the loop
    // handles what was posted just before the end. The assertion leaves only this lambda, not the
    // test.
    auto attendre_fin = [&] {
        for (int i = 0; i < 60000 && state.operation_en_cours(); ++i) {
            queue._traiter_file_ui();
            turn();
            if (state.operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue._traiter_file_ui();
        turn();
        ASSERT_FALSE(state.operation_en_cours());
    };
    auto fermer_fenetres = [&] {
        for (auto& w : std::vector<std::weak_ptr<W>>(TOPLEVELS())) {
            // The root window is spared because the page's widgets live in it and are still needed
            // for the next step.
            if (auto s = w.lock(); s && s != racine && s->winfo_exists()) s->destroy();
        }
        turn();
    };

    {
        Chooser chooser;
        chooser.reponses = {(tmp / "Bureau").string(), (tmp / "Rangement").string()};
        btn_source->invoke();
        btn_dest->invoke();
    }
    EXPECT_NE(txt(resume).find("▸ Bureau  →  Rangement"), std::string::npos);

    // Without an action the launch is refused with one alert, and nothing runs.
    EXPECT_FALSE(lancer(true));
    EXPECT_FALSE(state.operation_en_cours());
    auto alertes = fenetres<notices::QUENZAAlert>();
    ASSERT_EQ(alertes.size(), 1u);
    EXPECT_EQ(txt(alertes[0]->message_label()), "Veuillez choisir Déplacer ou Copier avant de lancer le tri.");
    fermer_fenetres();

    move->invoke();
    EXPECT_TRUE(lancer(true));
    ASSERT_TRUE(state.operation_en_cours());
    attendre_fin();
    // A simulation must leave the disk as it was: nothing filed, and the source still in place.
    EXPECT_TRUE(fs::is_empty(tmp / "Rangement"));
    EXPECT_TRUE(fs::exists(tmp / "Bureau/docs/facture.pdf"));
    fermer_fenetres();

    // The sort: the snapshot is taken at the launch; what the user changes
    // on the page while it runs reaches neither the snapshot nor the files.
    porte.clear();
    EXPECT_TRUE(lancer(false));
    ASSERT_TRUE(state.operation_en_cours());
    const auto snapshot = state.operation_courante()->operation_snapshot();
    ASSERT_TRUE(snapshot);
    // A copy by value, kept so that a later change to the snapshot itself would show up in the
    // comparison.
    const sorting::OperationConfig capture = *snapshot;
    EXPECT_TRUE(capture.is_move);
    EXPECT_EQ(capture.source, fs::canonical(tmp / "Bureau").string());

    // These edits would show in the result if the worker read the page. With "nom" the month
    // folder would lose its number, without isolation the PDF would not be under Documents, and
    // with copy the files would remain in Bureau.
    page.category_vars.find("Documents & Bureautique")->var_iso->set(Value(false));
    page._maj_config_categorie("Documents & Bureautique");
    slider->set(Value(900));
    page.config_tri().date_personnalisee_categories.set("Images & Photos", true);
    page.config_tri().date_personnalisee_active = true;
    page.config_tri().format_mois = "nom";
    copy->invoke();
    EXPECT_EQ(*snapshot, capture);

    porte.set();
    attendre_fin();
    // Filed by the captured options: Documents still in its own folder with
    // numbered months, the newer photo isolated as a duplicate.
    EXPECT_EQ(arbre(tmp / "Rangement"),
              (std::vector<std::string>{"2019/07_Juillet/Photos/vacances.jpg", "Documents/2020/03_Mars/facture.pdf",
                                        "Doublons/vacances_copie.jpg", "Musique/chanson.mp3"}));
    EXPECT_EQ(test::read_file(tmp / "Rangement/Documents/2020/03_Mars/facture.pdf"), "PDF-X");
    // The listing shows files only, so an empty result proves that the files have left; the next
    // check covers the folders.
    EXPECT_TRUE(arbre(tmp / "Bureau").empty());
    EXPECT_FALSE(fs::exists(tmp / "Bureau/docs"));  // emptied folders removed after the move
    fermer_fenetres();
}

// A worker started for a run that carries no validated snapshot sorts
// nothing: there is no capture to fall back on.
TEST_F(PageFixture, ASortWithoutASnapshotTouchesNoFile) {
    sorting::init_date_reader();
    test::TempDir tmp;
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    tmp.write("Bureau/facture.pdf", "PDF-X");
    fs::create_directories(tmp / "Rangement");
    FenetreTest win(page);
    win.root = racine;
    ops::UiQueue queue;
    ops::OperationState state{win, queue.poster()};
    win.set_etat(&state);
    // Gets a run from the cancellation path, which provides one without a snapshot; an ordinary
    // launch would have captured the page's settings.
    auto run = state._marquer_annulation_en_cours();
    ASSERT_FALSE(run->operation_snapshot());
    // Starts the sort worker directly, going round the page's request and its validation, so the
    // worker itself has to notice that there is no snapshot.
    ASSERT_TRUE(state._demarrer_worker(run, [&](std::shared_ptr<ops::OperationRun> r) { ops::_worker_tri(r, texts::Language(), win.fins()); }));
    // The same pumping as in the full sort: the operation ends only if this thread keeps emptying
    // the queue.
    for (int i = 0; i < 60000 && state.operation_en_cours(); ++i) {
        queue._traiter_file_ui();
        turn();
        if (state.operation_en_cours()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(state.operation_en_cours());
    EXPECT_EQ(arbre(tmp / "Bureau"), (std::vector<std::string>{"facture.pdf"}));
    EXPECT_TRUE(fs::is_empty(tmp / "Rangement"));
}

// The page answers its own commands: the application's go to its host, one
// call each, and with no host they do nothing.
TEST(OrganisePageCommands, TheApplicationsCommandsReachTheHostOnceEach) {
    // Records each call by name, in order. Simulation and sort share one host method, so the flag
    // decides which name is recorded and a swapped flag would be noticed.
    struct Hote final : HoteOrganiser {
        std::vector<std::string> appels;
        void creer_ligne_plan(const std::shared_ptr<W>&, const Palette&) override { appels.push_back("plan"); }
        void maj_affichage_plan_rangement() override { appels.push_back("maj_plan"); }
        void lancer(bool simulation) override { appels.push_back(simulation ? "simulation" : "tri"); }
        void basculer_pause_operation() override { appels.push_back("pause"); }
        void arreter_operation() override { appels.push_back("stop"); }
        void annuler_dernier_tri() override { appels.push_back("undo"); }
    };
    // Pairs each command with the name its host call must record. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    const struct {
        void (*commande)(ControlCommands&);
        const char* attendu;
    } lignes[] = {
        {[](ControlCommands& c) { c._creer_ligne_plan_organiser(nullptr, {}); }, "plan"},
        {[](ControlCommands& c) { c._maj_affichage_plan_rangement(); }, "maj_plan"},
        {[](ControlCommands& c) { c._organiser_simulation(); }, "simulation"},
        {[](ControlCommands& c) { c._organiser_tri(); }, "tri"},
        {[](ControlCommands& c) { c._basculer_pause_operation(); }, "pause"},
        {[](ControlCommands& c) { c._arreter_operation(); }, "stop"},
        {[](ControlCommands& c) { c._annuler_dernier_tri(); }, "undo"},
    };
    Hote hote;
    ChampsOrganiser champs;
    // A plain pointer, so the host is declared before the page and outlives it.
    champs.hote = &hote;
    OrganisePage page{nullptr, champs};
    OrganisePage seule{nullptr, {}};
    EXPECT_EQ(&page.commandes(), static_cast<ControlCommands*>(&page));
    for (const auto& l : lignes) {
        SCOPED_TRACE(l.attendu);
        // Cleared for each row, so the list must then hold exactly one entry: a command that calls
        // the host twice or calls another method fails.
        hote.appels.clear();
        l.commande(page.commandes());
        EXPECT_EQ(hote.appels, (std::vector<std::string>{l.attendu}));
        // The page without a host takes the same command; the size of 1 checked next shows that
        // nothing reached the other page's host.
        l.commande(seule.commandes());
        EXPECT_EQ(hote.appels.size(), 1u);
    }
}

}  // namespace
