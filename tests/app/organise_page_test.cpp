/*
 * Checks the Organise page from its starting state through its commands, start-up recovery,
 * recovery texts and layout. The main fixture gives the page recording commands, so a press or a
 * choice ends as an entry in a journal that the test reads. Building and finishing are separate
 * steps: stored settings are put in before build(), and recovery behaviour is passed to finish().
 * Recovery tests write an undo journal to disk first, then run the event loop until the warning
 * has come or its time has passed. Tests of plain rules and texts call the functions directly,
 * without a window.
 */
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/ui_support.h"
#include "operations/undo_store.h"
#include "pages/custom_dates.h"
#include "platform/sort_date.h"
#include "notices/tooltip.h"
#include "sorting/settings.h"
#include "support/commandes_enregistrees.h"
#include "support/temp_dir.h"
#include "sorting/durable_write.h"
#include "texts/page_texts.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/progressbar.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::AlerteRecuperation;
using pages::FinitionDemarrage;
using pages::OrganisePage;
using test::AppelCommande;
using test::commandes_enregistrees;
using test::identite_widget;
using test::JournalCommandes;
using test::TempDir;
using toolkit::Value;

// A null handle reads as "<missing>", so a widget that was not built fails a comparison with a
// readable message and does not crash the test.
std::string text_of(const std::shared_ptr<toolkit::W>& w) { return w ? w->cget("text").to_text() : "<missing>"; }
template <class T>
std::string text_of(const std::weak_ptr<T>& w) {
    // An expired weak handle locks to null and so takes the same "<missing>" path as above.
    return text_of(std::static_pointer_cast<toolkit::W>(w.lock()));
}
template <class T>
std::string state_of(const std::weak_ptr<T>& w) {
    auto p = w.lock();
    // The same marker stands for a lost widget here; it matches neither "normal" nor "disabled",
    // the states the tests expect.
    return p ? p->cget("state").to_text() : "<missing>";
}
std::vector<std::string> values_of(const std::shared_ptr<toolkit::KitOptionMenu>& m) {
    std::vector<std::string> out;
    // The value is kept in a local because the list pointer below points into it. When the option
    // holds no list, the result is empty.
    const Value values = m->cget("values");
    if (const auto* l = values.get_if<toolkit::List>()) {
        for (const auto& v : *l) out.push_back(v.to_text());
    }
    return out;
}

// Runs the event loop until `done` or a generous bound: a loaded machine
// may run a timer long after it is due.
template <class F>
void pump_until(F done, int bound_ms = 20000) {
    QElapsedTimer t;
    t.start();
    // Reaching the bound is not reported: the function just returns. The caller must check
    // afterwards that what it waited for has happened.
    while (!done() && t.elapsed() < bound_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Runs the event loop until every timer armed so far for at most `ms` has
// fired: one armed now for twice that fires after them, however late.
void pump_past_timers(int ms) {
    // The timer writes to this local by reference, which holds because the function does not
    // return before the timer has fired. For ms = 100 the timer is armed for 200 ms.
    bool past = false;
    QTimer::singleShot(2 * ms, [&past] { past = true; });
    while (!past) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Every geometry-relevant rectangle in the coordinates of `ref`.
QRect rect_in(const std::shared_ptr<toolkit::W>& w, const std::shared_ptr<toolkit::W>& ref) {
    // mapTo() needs `ref` to be an ancestor of `w`. Rectangles taken against the same ancestor can
    // then be compared even when the widgets have different parents.
    QWidget* q = w->qw();
    return QRect(q->mapTo(ref->qw(), QPoint(0, 0)), q->size());
}

// The constructor stops before any widget of the page is built. Each test then calls build() and,
// where it needs the start-up steps, finish(), which leaves room to store settings in between.
class OrganisePageTest : public ::testing::Test {
protected:
    OrganisePageTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        toolkit::set_appearance_mode(Value("Dark"));
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        // page_ is looked up at the time of the call. It is still empty here and is filled at the
        // end of this constructor, before build() can run the hook.
        hooks.construire_organiser = [this](const std::shared_ptr<toolkit::KitFrame>& page) {
            page_->construire(page);
        };
        // The step number goes to the page's own commands, which are the recording ones, so a
        // press on a help button leaves a journal entry with its step.
        hooks.afficher_aide_etape = [this](int n) {
            page_->commandes()._afficher_aide_etape(n);
        };
        hooks.ouvrir_url = [](const std::string&) { return true; };
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
        pages::ChampsOrganiser st;
        st.lang = &lang_;
        // The commands passed in write to journal_ and replace those that would act, so a test may
        // press any button without starting a sort.
        page_ = std::make_unique<OrganisePage>(window_.get(), st, commandes_enregistrees(journal_));
    }
    ~OrganisePageTest() override {
        // The page refers to the window by raw pointer and is released before the root is
        // destroyed.
        page_.reset();
        if (root_ && root_->_alive) root_->destroy();
    }

    void build() {
        MainWindow::State st;
        st.lang = &lang_;
        st.theme_mode = &theme_;
        st.current_page = &current_;
        // The window is told that no operation is running for the whole life of the fixture.
        st.operation_en_cours = [] { return false; };
        window_->construire(root_, std::move(st));
    }

    void finish(FinitionDemarrage f = {}) {
        // A handler is added only when the caller gave none, so a test can replace other callbacks
        // and still have its warnings collected in alerts_.
        if (!f.alerte_recovery) {
            f.alerte_recovery = [this](const AlerteRecuperation& a) { alerts_.push_back(a); };
        }
        page_->finir(std::move(f));
    }

    // The directory is declared before env_, which reads its path while the members are
    // initialised.
    TempDir dir_;
    test::ScopedEnv env_;
    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<MainWindow> window_;
    std::unique_ptr<OrganisePage> page_;
    std::shared_ptr<JournalCommandes> journal_ = std::make_shared<JournalCommandes>();
    // The language is left at its default, and the tests of this fixture expect French texts with
    // it.
    texts::Language lang_;
    std::string theme_ = "dark", current_ = "home";
    // Warnings are kept in order of arrival, so tests can check both their number and their
    // wording.
    std::vector<AlerteRecuperation> alerts_;
};

// Reads the page straight after both building steps, with no user action in between. The values
// are written out here and not taken from the configuration, so a changed default makes the test
// fail.
TEST_F(OrganisePageTest, AfterConstructionEveryFieldHoldsItsStartingState) {
    build();
    finish();
    OrganisePage& p = *page_;

    // Nine cards in the configuration's order, names from the table, boxes
    // showing the default options.
    struct Card {
        const char* key;
        const char* name;
        bool iso, annee, mois;
    };
    // The first text is the category's key in the configuration, the second the shorter name shown
    // on its card. The three flags are the root, year and month boxes.
    const Card cards[] = {
        {"Documents & Bureautique", "Documents", true, true, true},
        {"Images & Photos", "Photos", false, true, true},
        {"Vidéos & Films", "Vidéos", false, true, true},
        {"Musique & Audio", "Musique", true, false, false},
        {"Graphisme & Design", "Graphisme", true, true, true},
        {"Archives & Zips", "Archives", true, false, false},
        {"Programmes & Executables", "Programmes", true, false, false},
        {"Code & Développement", "Projets_Code", true, false, false},
        {"Autres_Fichiers", "Autres_Fichiers", true, false, false},
    };
    // This must stop the test on a wrong count, because the loop below indexes the nine expected
    // cards without a range check.
    ASSERT_EQ(p.cat_frames_labels.size(), 9u);
    std::size_t i = 0;
    for (const auto& [key, label] : p.cat_frames_labels) {
        SCOPED_TRACE(key);
        EXPECT_EQ(key, cards[i].key);
        EXPECT_EQ(text_of(label), cards[i].name);
        EXPECT_EQ(p.cat_chks_iso.find(key)->lock()->get(), cards[i].iso ? 1 : 0);
        EXPECT_EQ(p.cat_chks_annee.find(key)->lock()->get(), cards[i].annee ? 1 : 0);
        EXPECT_EQ(p.cat_chks_mois.find(key)->lock()->get(), cards[i].mois ? 1 : 0);
        // The year option is read from its variable as well as from its box, which shows that the
        // two agree.
        EXPECT_EQ(p.category_vars.find(key)->var_annee->get(), cards[i].annee);
        ++i;
    }
    EXPECT_EQ(p.opt_format_mois.lock()->get(), "09_Septembre (Chiffre_Nom)");

    // Steps 1 and 2.
    EXPECT_EQ(text_of(p.label_step1.label), "1. Choisissez le dossier à ranger");
    EXPECT_EQ(text_of(p.label_step4.label), "4. Filtres d'exclusion & Périodes");
    EXPECT_EQ(text_of(p.lbl_source_path), "Aucun dossier sélectionné");
    EXPECT_EQ(state_of(p.btn_dest), "disabled");
    EXPECT_FALSE(p.action_mode().has_value());

    // Step 4.
    EXPECT_TRUE(p.var_ignore_sys->get());
    EXPECT_EQ(p.chk_ignore_sys.lock()->get(), 1);
    EXPECT_EQ(text_of(p.lbl_size_val), "0 Ko");
    EXPECT_EQ(p.slider_min_size.lock()->get(), 0.0);
    auto period = p.opt_period.lock();
    EXPECT_EQ(period->get(), "Tous les fichiers");
    EXPECT_EQ(values_of(period).size(), 5u);
    // The hints in the date boxes follow the current year, so they are computed: in 2030 they
    // would be 2030-06-01 and 2030-08-31.
    const std::string year = std::to_string(SortDate::now().year());
    for (const auto& [entry, placeholder] : {std::pair{p.entry_date_debut, year + "-06-01"},
                                             std::pair{p.entry_date_fin, year + "-08-31"}}) {
        EXPECT_EQ(state_of(entry), "disabled");
        EXPECT_EQ(entry.lock()->get(), "");
        EXPECT_EQ(entry.lock()->cget("placeholder_text").to_text(), placeholder);
    }
    EXPECT_TRUE(p.var_clean_empty->get());
    EXPECT_EQ(p.chk_clean_empty.lock()->get(), 1);
    EXPECT_FALSE(p.var_filter_name->get());
    EXPECT_EQ(p.var_filter_name_mode->get(), "starts_with");
    EXPECT_EQ(p.opt_filter_name_mode.lock()->get(), "Commence par");
    EXPECT_EQ(p.entry_filter_name.lock()->cget("placeholder_text").to_text(), "Ex. Marine");

    // Custom dates: nine rows, three of them with a metadata label.
    ASSERT_EQ(p.cat_date_modes.size(), 9u);
    for (const auto& [key, menu] : p.cat_date_modes) {
        SCOPED_TRACE(key);
        // These three categories have a third date choice taken from metadata; the other six offer
        // only the modification and creation dates.
        const bool special = key == "Images & Photos" || key == "Vidéos & Films" || key == "Documents & Bureautique";
        EXPECT_EQ(values_of(menu.lock()).size(), special ? 3u : 2u);
        EXPECT_EQ(menu.lock()->get(), "Date de modification");
        EXPECT_FALSE(p.cat_date_personnalisee_vars.find(key)->get()->get());
    }
    EXPECT_FALSE(p.var_date_personnalisee->get());

    // Recommended panel: built, five lines in key order, not shown.
    EXPECT_FALSE(p.frame_reco.lock()->_managed);
    ASSERT_EQ(p.lbl_reco_lines.size(), 5u);
    EXPECT_EQ(p.lbl_reco_lines[0].second, "reco_l1");
    EXPECT_EQ(p.lbl_reco_lines[4].second, "reco_l5");
    EXPECT_EQ(text_of(p.lbl_reco_lines[3].first), "✓  Fichiers système et cachés ignorés");

    // Action bar.
    EXPECT_EQ(text_of(p.lbl_status), "Prêt à faire le tri !");
    EXPECT_EQ(text_of(p.lbl_progress_percent), "0 %");
    EXPECT_EQ(p.progress.lock()->get(), 0.0);
    EXPECT_EQ(text_of(p.lbl_progress_eta), "");
    EXPECT_EQ(state_of(p.btn_preview), "normal");
    EXPECT_EQ(state_of(p.btn_lancer), "normal");
    for (const auto& b : {p.btn_pause, p.btn_stop}) {
        EXPECT_EQ(state_of(b), "disabled");
        // A disabled Pause or Stop has its own text colour and the palette's "disabled"
        // background, so both are compared beside the state.
        EXPECT_EQ(b.lock()->cget("text_color_disabled").to_text(), "#7B8798");
        EXPECT_EQ(b.lock()->cget("fg_color"), colour(_palette(), "disabled"));
    }
    EXPECT_EQ(text_of(p.btn_pause), "|| Pause");
    EXPECT_EQ(text_of(p.lbl_footer), "QUENZA V1.1.3  •  Made with ♥");
    // No sort in the history: nothing to undo.
    EXPECT_EQ(state_of(p.btn_undo), "disabled");

    // Seven tooltips in their fixed order.
    ASSERT_EQ(p._tooltips.size(), 7u);
    EXPECT_EQ(p._tooltips[0]->text(), "Choisissez le dossier dans lequel QUENZA va rechercher les fichiers.");
    EXPECT_EQ(p._tooltips[5]->text(), "Ignore les fichiers plus petits que la taille sélectionnée.");
    EXPECT_EQ(p._tooltips[6]->text(), "Choisir entre le mode clair et le mode sombre.");

    // The page starts in the advanced mode with its summary written; the
    // home page is the one shown.
    const auto& calls = journal_->appels();
    // The journal is searched, not compared as a whole, because start-up may record other commands
    // around these two.
    EXPECT_NE(std::find(calls.begin(), calls.end(), AppelCommande{"_definir_mode_tri", {"avance", "false"}}),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), AppelCommande{"_maj_resume_config", {}}), calls.end());
    EXPECT_EQ(current_, "home");
    // Both handles are brought to the base type, so the comparison asks whether they are the same
    // widget object.
    EXPECT_EQ(window_->pw.action_bar.lock(), std::static_pointer_cast<toolkit::W>(p.action_bar.lock()));
}

// Works through a table of controls on one page: each row acts once and must leave exactly one
// journal entry with the right name and arguments, or none for a disabled button. Since no command
// has a real effect, the rows do not depend on a sort having run.
TEST_F(OrganisePageTest, EachControlRunsItsCommandWithItsOwnArguments) {
    build();
    finish();
    // The page has to be shown and laid out first: the slider check at the end turns a pixel
    // position into a value and needs a real width.
    window_->navigation()._afficher_page("organize");
    root_->deiconify();
    for (int k = 0; k < 5; ++k) {
        root_->update_idletasks();
        QApplication::processEvents();
    }
    OrganisePage& p = *page_;
    p.entry_date_debut.lock()->configure({{"state", "normal"}});

    // The weak handle is copied into the returned action and locked only when the row runs, so the
    // table does not keep widgets alive.
    auto click = [](const auto& handle) { return [handle] { handle.lock()->invoke(); }; };
    // The choice is made by index into the menu's current values, so the label is written only
    // once, as the expected argument. The index must be within the list.
    auto choose = [](const std::weak_ptr<toolkit::KitOptionMenu>& handle, int index) {
        return [handle, index] {
            auto m = handle.lock();
            m->_choose(values_of(m)[static_cast<std::size_t>(index)]);
        };
    };
    struct Row {
        const char* control;
        std::function<void()> action;
        AppelCommande expected;
    };
    const std::string musique = "Musique & Audio";
    const std::string images = "Images & Photos";
    const std::vector<Row> rows = {
        {"btn_mode_adv", click(p.btn_mode_adv), {"_definir_mode_tri", {"avance", "true"}}},
        {"btn_mode_reco", click(p.btn_mode_reco), {"_definir_mode_tri", {"recommande", "true"}}},
        {"btn_source", click(p.btn_source), {"_choisir_source", {}}},
        {"btn_action_move", click(p.btn_action_move), {"_choisir_action", {"move"}}},
        {"btn_action_copy", click(p.btn_action_copy), {"_choisir_action", {"copy"}}},
        {"opt_format_mois", choose(p.opt_format_mois, 1), {"_changer_format_mois", {"Septembre (Nom seul)"}}},
        {"btn_select_all_categories", click(p.btn_select_all_categories), {"_selectionner_toutes_categories", {}}},
        {"btn_deselect_all_categories", click(p.btn_deselect_all_categories),
         {"_deselectionner_toutes_categories", {}}},
        {"month box of Musique", click(*p.cat_chks_mois.find(musique)), {"_maj_config_categorie", {musique}}},
        {"root box of Images", click(*p.cat_chks_iso.find(images)), {"_maj_config_categorie", {images}}},
        {"opt_period", choose(p.opt_period, 4),
         {"_gestion_affichage_periode_custom", {"Période personnalisée (Aaaa-Mm-Jj)"}}},
        {"entry_date_debut key",
         [&] {
             // Only the release of the key is sent, straight to the inner line edit. That runs the
             // key handler without typing anything into the box.
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, "2");
             QApplication::sendEvent(p.entry_date_debut.lock()->_le, &release);
         },
         {"_gerer_saisie_date", {identite_widget(p.entry_date_debut.lock().get())}}},
        {"entry_date_fin key",
         [&] {
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, "2");
             QApplication::sendEvent(p.entry_date_fin.lock()->_le, &release);
         },
         {"_gerer_saisie_date", {identite_widget(p.entry_date_fin.lock().get())}}},
        {"entry_date_debut edit",
         [&] {
             // The validator is called directly with the text an edit would propose. The command
             // must receive that proposed text, here "2", and the box itself keeps its content.
             QLineEdit* le = p.entry_date_debut.lock()->_le;
             QString proposed = "2";
             int pos = 1;
             le->validator()->validate(proposed, pos);
         },
         {"_valider_saisie_date", {"2"}}},
        {"btn_info_clean_empty", click(p.btn_info_clean_empty), {"_afficher_info_nettoyage", {}}},
        {"chk_filter_name", click(p.chk_filter_name), {"_maj_affichage_filtre_nom", {}}},
        {"btn_info_filter_name", click(p.btn_info_filter_name), {"_afficher_info_filtre_nom", {}}},
        {"opt_filter_name_mode", choose(p.opt_filter_name_mode, 1), {"_choisir_mode_filtre_nom", {"Contient"}}},
        {"chk_date_personnalisee", click(p.chk_date_personnalisee), {"_changer_date_personnalisee_active", {}}},
        {"btn_info_date_personnalisee", click(p.btn_info_date_personnalisee),
         {"_afficher_info_date_personnalisee", {}}},
        {"btn_select_all_date_categories", click(p.btn_select_all_date_categories),
         {"_selectionner_toutes_categories_date_personnalisee", {}}},
        {"btn_deselect_all_date_categories", click(p.btn_deselect_all_date_categories),
         {"_deselectionner_toutes_categories_date_personnalisee", {}}},
        {"custom-date box of Musique", click(*p.cat_date_personnalisee_chks.find(musique)),
         {"_changer_categorie_date_personnalisee", {musique}}},
        {"custom-date menu of Images", choose(*p.cat_date_modes.find(images), 2),
         {"_changer_mode_date_categorie", {images, "Date EXIF"}}},
        {"btn_preview", click(p.btn_preview), {"_organiser_simulation", {}}},
        {"btn_lancer", click(p.btn_lancer), {"_organiser_tri", {}}},
        {"btn_undo", click(p.btn_undo), {}},  // disabled: nothing to undo
        {"btn_pause", click(p.btn_pause), {}},  // disabled while no operation runs
        {"btn_stop", click(p.btn_stop), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        // The journal is emptied before each action, so the count of one belongs to this row alone
        // and not to an earlier one.
        journal_->vider();
        row.action();
        // An empty command name marks a row where nothing may be recorded: invoke() on a disabled
        // button must do nothing.
        if (row.expected.nom.empty()) {
            EXPECT_TRUE(journal_->appels().empty());
        } else {
            ASSERT_EQ(journal_->appels().size(), 1u);
            EXPECT_EQ(journal_->appels()[0], row.expected);
        }
    }

    // Pause, Stop and Undo run their commands once enabled.
    for (const auto& [button, name] : {std::pair{p.btn_pause, "_basculer_pause_operation"},
                                       std::pair{p.btn_stop, "_arreter_operation"},
                                       std::pair{p.btn_undo, "_annuler_dernier_tri"}}) {
        SCOPED_TRACE(name);
        journal_->vider();
        // The state is set by hand, with no operation running and nothing to undo. Only the link
        // from button to command is tested, not the rule that enables the button.
        button.lock()->configure({{"state", "normal"}});
        button.lock()->invoke();
        ASSERT_EQ(journal_->appels().size(), 1u);
        EXPECT_EQ(journal_->appels()[0].nom, name);
    }

    // The four step help buttons name their own step; the destination
    // button runs its command once a source exists.
    int step = 0;
    for (const auto* title : {&p.label_step1, &p.label_step2, &p.label_step3, &p.label_step4}) {
        ++step;
        journal_->vider();
        // The help button has no handle of its own, so it is found as a button among the children
        // of the title's row. One entry per title also shows that no second button there runs a
        // command.
        for (const auto& child : title->_section_row->winfo_children()) {
            if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(child)) b->invoke();
        }
        ASSERT_EQ(journal_->appels().size(), 1u);
        EXPECT_EQ(journal_->appels()[0], (AppelCommande{"_afficher_aide_etape", {std::to_string(step)}}));
    }
    journal_->vider();
    // Without a source folder this button starts disabled, so it is enabled by hand before the
    // press.
    p.btn_dest.lock()->configure({{"state", "normal"}});
    p.btn_dest.lock()->invoke();
    EXPECT_EQ(journal_->appels(), (std::vector<AppelCommande>{{"_choisir_destination", {}}}));

    // A resize of a path label asks for a path refresh.
    journal_->vider();
    auto label = p.lbl_source_path.lock();
    // The event announces a label 30 px wider, but the widget itself is not resized. This tests
    // the reaction to the event apart from any layout change.
    QResizeEvent resize(QSize(label->qw()->width() + 30, label->qw()->height()), label->qw()->size());
    QApplication::sendEvent(label->qw(), &resize);
    EXPECT_EQ(journal_->appels(), (std::vector<AppelCommande>{{"_planifier_maj_chemins", {}}}));

    // Dragging the slider to its right end gives the command the top value.
    journal_->vider();
    auto slider = p.slider_min_size.lock();
    QWidget* q = slider->qw();
    ASSERT_GT(q->width(), 0);
    // The last pixel column is width - 1, since columns count from 0; on a slider 200 px wide that
    // is x = 199. The height is halved to press on the middle of the track.
    const QPointF end(q->width() - 1, q->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, end, q->mapToGlobal(end), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(q, &press);
    ASSERT_EQ(journal_->appels().size(), 1u);
    EXPECT_EQ(journal_->appels()[0].nom, "_maj_min_size_label");
    // Arguments are recorded as text, so the top of the slider must arrive as "1024", with no
    // decimals.
    EXPECT_EQ(journal_->appels()[0].arguments, (std::vector<std::string>{"1024"}));
}

TEST_F(OrganisePageTest, AStoredSourceEnablesTheDestinationAndStoredDatesShowTheirLabels) {
    // Everything stored is set before build(), because the page reads these values as it creates
    // its widgets. finish() is not called, so what is checked comes from construction alone.
    page_->set_dossier_source("/data/photos");
    // Index 4 is the last of the five periods, the custom one. It is the choice that makes the
    // date boxes usable from the start.
    page_->set_selected_period_idx(4);
    // The configuration is taken by reference; a copy would leave the page with its defaults.
    sorting::SortConfig& config = page_->config_tri();
    config.date_personnalisee_active = true;
    config.categories.find("Images & Photos")->date_mode = "metadata";
    // This category offers no metadata choice in its menu, yet the setting can hold one. The last
    // check shows which label such a value gets.
    config.categories.find("Musique & Audio")->date_mode = "metadata";
    config.categories.find("Vidéos & Films")->date_mode = "creation";
    config.date_personnalisee_categories.set("Images & Photos", true);
    build();
    OrganisePage& p = *page_;
    EXPECT_EQ(state_of(p.btn_dest), "normal");
    EXPECT_EQ(state_of(p.entry_date_debut), "normal");
    EXPECT_EQ(p.opt_period.lock()->get(), "Période personnalisée (Aaaa-Mm-Jj)");
    EXPECT_TRUE(p.var_date_personnalisee->get());
    EXPECT_TRUE(p.cat_date_personnalisee_vars.find("Images & Photos")->get()->get());
    EXPECT_EQ(p.cat_date_modes.find("Images & Photos")->lock()->get(), "Date EXIF");
    EXPECT_EQ(p.cat_date_modes.find("Vidéos & Films")->lock()->get(), "Date de création");
    // Two labels only: the generic one, which is not among them.
    EXPECT_EQ(p.cat_date_modes.find("Musique & Audio")->lock()->get(), "Métadonnée");
}

TEST(OrganiseRules, DateChoicesAndStepTexts) {
    struct Row {
        const char* cat;
        std::vector<std::string> allowed;
        const char* metadata;
    };
    // The order of the labels matters as well as their text: menus are chosen by index elsewhere,
    // where index 2 for the images must be "Date EXIF".
    const Row rows[] = {
        {"Images & Photos", {"Date de modification", "Date de création", "Date EXIF"}, "Date EXIF"},
        {"Vidéos & Films", {"Date de modification", "Date de création", "Date interne de la vidéo"},
         "Date interne de la vidéo"},
        {"Documents & Bureautique", {"Date de modification", "Date de création", "Métadonnée du document"},
         "Métadonnée du document"},
        {"Musique & Audio", {"Date de modification", "Date de création"}, "Métadonnée"},
        {"Autres_Fichiers", {"Date de modification", "Date de création"}, "Métadonnée"},
    };
    // The page's menus read the custom-date texts of the interface language.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cat);
        const pages::ChoixDates choix = pages::_choix_dates_categorie(r.cat, texts::_date_personnalisee_textes(texts::FR));
        EXPECT_EQ(choix.libelles, r.allowed);
        // The metadata label is defined even for categories that do not list it, so a stored
        // "metadata" value still has something to show.
        EXPECT_EQ(choix.libelle_metadonnee, r.metadata);
    }
    EXPECT_EQ(pages::_choix_dates_categorie("Images & Photos", texts::_date_personnalisee_textes(texts::EN)).libelles,
              (std::vector<std::string>{"Modified date", "Creation date", "EXIF date"}));

    // The step titles keep their numbers, as the language switch writes them.
    EXPECT_EQ(texts::titre_etape(texts::FR, 1), "1. Choisissez le dossier à ranger");
    // rfind() with position 0 can only match at the very start, so a result of 0 means that the
    // title begins with "2. ".
    EXPECT_EQ(texts::titre_etape(texts::IT, 2).rfind("2. ", 0), 0u);
}

// ---- start-up journal

struct JournalCase {
    const char* name;
    // Says what lies on disk when the page starts. Throwing writes the same unreadable text as
    // Garbage, but its recovery also ends in an exception.
    enum Kind { None, Interrupted, Garbage, Throwing, Empty } kind;
    // Whether a warning must appear at all. When it is false the test has to wait out the
    // warning's delay before it can conclude anything.
    bool alert;
    // Whether undo is possible, which must agree with whether the warning offers it.
    bool promises_undo;
    // Whether the journal must be kept under another name and not simply be gone.
    bool set_aside;
    const char* undo_state;
};

// Joins the page fixture with a parameter, so these cases use the same build() and finish() as the
// plain tests.
class StartJournalTest : public OrganisePageTest, public ::testing::WithParamInterface<JournalCase> {};

// Puts one kind of journal on disk, starts the page, then compares the recovery result, the
// warning, the files left behind and the Undo button with the case's expected values.
TEST_P(StartJournalTest, GivesTheWarningJournalAndUndoStateOfWhatWasFound) {
    const JournalCase& jc = GetParam();
    const fs::path data = APP_DATA_DIR();
    fs::create_directories(data);
    const fs::path journal = UNDO_JOURNAL_FILE();
    const fs::path dest = dir_.path() / "dest" / "Photos" / "a.jpg";
    FinitionDemarrage f;
    if (jc.kind == JournalCase::Interrupted) {
        // A move that reached its destination before the crash.
        fs::create_directories(dest.parent_path());
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the recovery looks at it. The ten characters match the "size" of 10 in
        // the record below.
        std::ofstream(dest) << "jpeg bytes";
        // The record names a source that is never created and a destination that exists, which is
        // the state after a completed move. The fields must be enough for the recovery to regard
        // it as one that can be undone.
        Json e = {{"id", "1"},
                  {"type", "deplacement"},
                  {"operation_id", "op1"},
                  {"operation_input_count", 1},
                  {"operation_source_root", (dir_.path() / "src").string()},
                  {"operation_destination_root", (dir_.path() / "dest").string()},
                  {"source", (dir_.path() / "src" / "a.jpg").string()},
                  {"destination", dest.string()},
                  {"hash", "00"},
                  {"size", 10},
                  {"mtime_ns", 1},
                  {"timestamp", "2024-01-01T00:00:00"}};
        ASSERT_TRUE(operations::_append_undo_journal(e, "committed"));
    } else if (jc.kind == JournalCase::Empty) {
        // A sort killed before its first line: the journal is there, empty.
        std::ofstream(journal).flush();
    } else if (jc.kind == JournalCase::Garbage || jc.kind == JournalCase::Throwing) {
        // Neither line is valid JSON, so no record can be read from this journal.
        std::ofstream(journal) << "not a journal line\n{{{\n";
    }
    if (jc.kind == JournalCase::Throwing) {
        // Only this case replaces the recovery function; the others run the one the page uses by
        // default.
        f.recuperer = []() -> operations::RecuperationDemarrage { throw std::runtime_error("bad record"); };
    }
    // The journal has to be on disk before this point, as its presence is noted during start-up.
    build();
    finish(std::move(f));
    if (jc.alert) {
        // The warning is shown by a timer, not by finish() itself. An expected one is waited for;
        // an absent one only counts once the delay has surely passed.
        pump_until([&] { return !alerts_.empty(); });
    } else {
        pump_past_timers(OrganisePage::ALERTE_RECOVERY_MS);
    }

    const auto& r = page_->recuperation();
    // An empty journal counts as existing: the presence of the file matters, not its content.
    EXPECT_EQ(r.journal_existait, jc.kind != JournalCase::None);
    // The number must be right before alerts_[0] is read below, so a mismatch stops the test here.
    ASSERT_EQ(alerts_.size(), jc.alert ? 1u : 0u);
    EXPECT_EQ(r.annulation_possible, jc.promises_undo);
    if (jc.alert) {
        EXPECT_EQ(alerts_[0].titre, "Opération interrompue");
        // The warning may speak of Undo exactly when undo is possible; a promise without it, or
        // silence with it, fails.
        EXPECT_EQ(alerts_[0].message.find("avec Annuler") != std::string::npos, jc.promises_undo);
        if (jc.kind == JournalCase::Empty) {
            // True: nothing was moved, so nothing needs putting back.
            EXPECT_EQ(alerts_[0].message, texts::texte(texts::FR, "recovery_nothing_to_put_back"));
        }
    }
    // The journal is gone in every case; an unreadable one is never deleted
    // but kept aside under a dated name the warning gives.
    EXPECT_FALSE(fs::exists(journal));
    const fs::path aside = r.resultat.journal_mis_de_cote;
    // An empty path means that nothing was set aside, so the two flags must match in both
    // directions.
    EXPECT_EQ(!aside.empty(), jc.set_aside);
    if (jc.set_aside) {
        EXPECT_EQ(aside.parent_path(), data);
        EXPECT_EQ(aside.filename().string().rfind("undo_journal.jsonl.endommage-", 0), 0u);
        // The set-aside copy must hold the same text as the damaged journal, so nothing of it is
        // lost.
        EXPECT_EQ(test::read_file(aside), "not a journal line\n{{{\n");
        EXPECT_NE(alerts_[0].message.find(aside.string()), std::string::npos);
        EXPECT_EQ(alerts_[0].message.find("aucun fichier n'est à remettre"), std::string::npos)
            << "never told that nothing needs putting back";
    }
    EXPECT_EQ(state_of(page_->btn_undo), jc.undo_state);
    if (jc.kind == JournalCase::Interrupted) {
        // The moved file is still at its destination: start-up only makes the undo available and
        // does not put files back by itself.
        EXPECT_TRUE(fs::exists(dest));
    }
}

// After the name and kind, the values are: warning, undo promised, set aside, Undo button. Only
// "interrupted" enables Undo, while all but "none" must warn.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, StartJournalTest,
    ::testing::Values(JournalCase{"none", JournalCase::None, false, false, false, "disabled"},
                      JournalCase{"interrupted", JournalCase::Interrupted, true, true, false, "normal"},
                      JournalCase{"garbage", JournalCase::Garbage, true, false, true, "disabled"},
                      JournalCase{"throwing", JournalCase::Throwing, true, false, true, "disabled"},
                      JournalCase{"empty", JournalCase::Empty, true, false, false, "disabled"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a recovery that is still running when the page is ready. The test keeps the continuation,
// checks that nothing happens without it, then runs it and expects each step once.
TEST_F(OrganisePageTest, ARecoveryThatEndsLaterGivesTheUndoStateAndTheWarningOnlyThen) {
    fs::create_directories(APP_DATA_DIR());
    // A sort killed before its first line: the journal is there, empty.
    std::ofstream(UNDO_JOURNAL_FILE()).flush();
    // These locals are captured by reference in the callbacks below, so the callbacks may only run
    // while this test is still executing.
    std::function<void()> held;
    int reads = 0;
    int undo_checks = 0;
    FinitionDemarrage f;
    // finish() hands over the rest of its work here and does not run it. Storing it plays the part
    // of a recovery that takes longer.
    f.apres_recuperation = [&](std::function<void()> suite) { held = std::move(suite); };
    f.recuperer = [&] {
        ++reads;
        // Settled off the UI thread meanwhile: the journal is gone.
        fs::remove(UNDO_JOURNAL_FILE());
        return operations::RecuperationDemarrage{};
    };
    // The check of the undo state is replaced by a counter, to show when it is made and how often.
    f.verifier_etat_undo = [&] { ++undo_checks; };
    build();
    finish(std::move(f));
    // The continuation must have been handed over during finish(); calling an empty function later
    // would throw.
    ASSERT_TRUE(held);
    // Waiting longer than the warning's delay shows that the delay does not start at finish(). If
    // it did, a warning would already be here.
    pump_past_timers(OrganisePage::ALERTE_RECOVERY_MS);
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(undo_checks, 0);
    EXPECT_FALSE(page_->recuperation().alerte);

    held();
    pump_until([&] { return !alerts_.empty(); });
    // Exactly one read and one undo check: the work was put off, and neither skipped nor done
    // twice.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(undo_checks, 1);
    // What start-up saw decides the warning, though the journal is gone.
    EXPECT_TRUE(page_->recuperation().journal_existait);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].message, texts::texte(texts::FR, "recovery_nothing_to_put_back"));
}

TEST(RecoveryTexts, EveryLanguageSaysWhatCouldNotBeReadAndWhereItIs) {
    // Four results are compared: nothing damaged, some unreadable lines with a known destination,
    // the same without a destination, and a journal set aside with no further details.
    operations::RecuperationDemarrage rien;
    operations::RecuperationDemarrage partiel;
    partiel.journal_mis_de_cote = "/data/J.endommage-1";
    partiel.lignes_illisibles = 3;
    partiel.dossier_destination = "/tri/dest";
    operations::RecuperationDemarrage inconnu = partiel;
    inconnu.dossier_destination.clear();
    operations::RecuperationDemarrage non_traite;
    non_traite.journal_mis_de_cote = "/data/J.endommage-2";
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        SCOPED_TRACE(lang);
        const auto nothing = pages::texte_alerte_recuperation(texts::Language(lang), false, rien);
        const auto undo = pages::texte_alerte_recuperation(texts::Language(lang), true, rien);
        EXPECT_FALSE(nothing.message.empty());
        // With the same result, only the flag that says undo is possible differs, and it must
        // change the message.
        EXPECT_NE(undo.message, nothing.message);
        for (bool annulable : {false, true}) {
            const auto a = pages::texte_alerte_recuperation(texts::Language(lang), annulable, partiel);
            EXPECT_NE(a.message.find("/data/J.endommage-1"), std::string::npos) << a.message;
            // The folder stands between « and » in all five languages, so the search includes the
            // quotes.
            EXPECT_NE(a.message.find("« /tri/dest »"), std::string::npos) << a.message;
            // Neither path contains a 3, so finding one points to the count of unreadable lines in
            // the message.
            EXPECT_NE(a.message.find("3"), std::string::npos) << a.message;
            // A brace left in the text would be a placeholder that was never filled in.
            EXPECT_EQ(a.message.find('{'), std::string::npos) << a.message;
            EXPECT_NE(a.message, nothing.message);
        }
        EXPECT_NE(pages::texte_alerte_recuperation(texts::Language(lang), true, partiel).message,
                  pages::texte_alerte_recuperation(texts::Language(lang), false, partiel).message);
        const auto sans_lieu = pages::texte_alerte_recuperation(texts::Language(lang), false, inconnu);
        // With the destination cleared, the message must use the language's own wording for an
        // unknown place and not leave a gap.
        EXPECT_NE(sans_lieu.message.find(texts::texte(texts::Language(lang), "recovery_destination_unknown")), std::string::npos);
        const auto brut = pages::texte_alerte_recuperation(texts::Language(lang), false, non_traite);
        EXPECT_NE(brut.message.find("/data/J.endommage-2"), std::string::npos);
        EXPECT_EQ(brut.message.find('{'), std::string::npos) << brut.message;
    }
    // A language code outside the five gets the French text.
    EXPECT_EQ(pages::texte_alerte_recuperation(texts::Language("DE"), false, rien).message,
              pages::texte_alerte_recuperation(texts::FR, false, rien).message);
}

// A sort of copies cut off moved nothing of the user's: the start says
// what the copy did, in every language, never that files were moved.
TEST(RecoveryTexts, AnInterruptedCopySortSaysTheOriginalsNeverMoved) {
    operations::RecuperationDemarrage copies;
    copies.journal_existait = true;
    copies.tri_de_copies = true;
    // The two results differ in a single flag, so a difference between their messages can only
    // come from it.
    operations::RecuperationDemarrage deplacements = copies;
    deplacements.tri_de_copies = false;
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        SCOPED_TRACE(lang);
        const texts::Language l(lang);
        const auto a = pages::texte_alerte_recuperation(l, true, copies);
        EXPECT_EQ(a.message, texts::texte(l, "recovery_interrupted_copy"));
        EXPECT_NE(a.message, texts::ui_texte(l, "msg_recovery_interrupted"));
        // French is left out because the comparison would set its text against itself. For the
        // other languages it shows a text that was never translated.
        if (std::string(lang) != "FR") {
            EXPECT_NE(a.message, texts::texte(texts::FR, "recovery_interrupted_copy")) << "in its own language";
        }
        EXPECT_EQ(pages::texte_alerte_recuperation(l, true, deplacements).message,
                  texts::ui_texte(l, "msg_recovery_interrupted"));
        // When nothing can be undone, the copy flag no longer matters and the message is that
        // nothing needs putting back.
        EXPECT_EQ(pages::texte_alerte_recuperation(l, false, copies).message,
                  texts::texte(l, "recovery_nothing_to_put_back"));
    }
    const auto fr = pages::texte_alerte_recuperation(texts::FR, true, copies).message;
    // The text is also searched for the wording about moved files, because the comparisons above
    // would still pass if the copy text itself made that claim.
    EXPECT_EQ(fr.find("déjà déplacés"), std::string::npos) << fr;
    const auto en = pages::texte_alerte_recuperation(texts::Language("EN"), true, copies).message;
    EXPECT_EQ(en.find("already moved"), std::string::npos) << en;
}

// Sets two journals of the same name aside directly one after the other. The date in the name may
// then be the same for both, so it cannot be relied on to keep them apart.
TEST(RecoveryTexts, ASetAsideNameNeverReplacesAnEarlierOne) {
    TempDir dir;
    const fs::path j = dir.path() / "undo_journal.jsonl";
    std::ofstream(j) << "first";
    const fs::path a = sorting::move_aside_damaged(j).payload;
    std::ofstream(j) << "second";
    const fs::path b = sorting::move_aside_damaged(j).payload;
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    // Both contents are read back, since different names alone would not show that the first file
    // was left untouched.
    EXPECT_EQ(test::read_file(a), "first");
    EXPECT_EQ(test::read_file(b), "second");
    EXPECT_FALSE(fs::exists(j));
}

// ---- layout

TEST_F(OrganisePageTest, AtTheSmallestWindowTheActionBarNeverOverlapsItself) {
    build();
    finish();
    window_->navigation()._afficher_page("organize");
    // The summary is given five lines with long paths, so that it needs much room in the bar at
    // the smallest size.
    page_->lbl_config_resume.lock()->configure(
        {{"text", "Source : /home/user/Documents\nDestination : /media/disk/Rangement\nAction : déplacer\n"
                  "Période : tous les fichiers\nTaille minimale : 0 Ko"}});
    root_->deiconify();
    root_->geometry(Value("1100x620"));
    // The rectangles below are only meaningful once the new size has reached the inner widgets,
    // which can take more than one round.
    for (int k = 0; k < 5; ++k) {
        root_->update_idletasks();
        QApplication::processEvents();
    }
    OrganisePage& p = *page_;
    auto bar = std::static_pointer_cast<toolkit::W>(p.action_bar.lock());
    const QRect bar_rect(QPoint(0, 0), bar->qw()->size());
    // The expected height goes through S(), so the check follows the toolkit's scaling and is not
    // a fixed number of pixels.
    EXPECT_EQ(bar->winfo_height(), toolkit::S(200));
    // All four rectangles are in the bar's coordinates, although the widgets can sit in different
    // inner frames; only so can they be tested against each other.
    const QRect summary = rect_in(p.lbl_config_resume.lock(), bar);
    const QRect center = rect_in(p.action_center.lock(), bar);
    const QRect footer = rect_in(p.lbl_footer.lock(), bar);
    const QRect controls = rect_in(p.operation_controls.lock(), bar);
    EXPECT_FALSE(summary.intersects(center)) << "summary and centre column overlap";
    EXPECT_FALSE(footer.intersects(controls)) << "footer over the operation buttons";
    EXPECT_FALSE(footer.intersects(summary));
    EXPECT_FALSE(footer.intersects(center));
    // Parts that do not overlap could still stick out of the bar, so each must also lie wholly
    // inside it.
    for (const QRect& r : {summary, center, footer, controls}) {
        EXPECT_TRUE(bar_rect.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // The two column cards share the width equally.
    EXPECT_EQ(p.col_gauche.lock()->winfo_width(), p.col_droite.lock()->winfo_width());

    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "organise_page_min.png";
    root_->qw()->grab().save(QString::fromStdString(out.string()));
}

TEST_F(OrganisePageTest, ScreenshotOfThePageInBothModes) {
    build();
    finish();
    window_->navigation()._afficher_page("organize");
    root_->deiconify();
    root_->geometry(Value("1440x900"));
    for (const char* mode : {"Dark", "Light"}) {
        // The mode changes while the window is open, so the second picture also shows that
        // existing widgets take the new colours.
        toolkit::set_appearance_mode(Value(mode));
        for (int k = 0; k < 5; ++k) {
            root_->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = root_->qw()->grab();
        EXPECT_FALSE(shot.isNull());
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                             (std::string("organise_page_") + mode + ".png");
        shot.save(QString::fromStdString(out.string()));

        // The icons are emoji: drawn by a colour emoji font the folder of
        // "📂 Parcourir..." is yellow; without one it would be an empty box
        // in the text's own grey.
        const QImage face = page_->btn_source.lock()->qw()->grab().toImage();
        int warm = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = face.pixelColor(x, y);
                // Counts strong yellow and orange pixels. A grey pixel has three equal channels,
                // so it cannot have red above 180 and blue below 110 at once; grey text adds
                // nothing to the count.
                if (c.red() > 180 && c.green() > 120 && c.blue() < 110) ++warm;
            }
        }
        // More than 20 pixels are required, so a few tinted ones at the edges of letters are not
        // taken for the icon.
        EXPECT_GT(warm, 20) << mode << ": the folder icon is not drawn in colour";
    }
    // The appearance mode is shared by the whole process, so it is set back to the dark one that
    // the fixtures start with.
    toolkit::set_appearance_mode(Value("Dark"));
}

}  // namespace
}  // namespace quenza::app
