/*
 * Switches the language of the main window through its two menus and checks that captions,
 * choices, the folder chooser and the FAQ follow. In the fixture a pick travels from the menu
 * through a hook to the switch, which raises the generation, calls the registered pages with it
 * and then has the Enterprise page rebuilt. The window, the organise page and the switch read the
 * fixture's language, generation and flags by pointer or by callback, so a test can change them
 * between two picks. Leftover texts are found by comparing what the widgets show with the tables
 * of both languages.
 */
#include "app/faq_wiring.h"
#include "app/language_switch.h"
#include "app/language_wiring.h"
#include "app/main_window.h"
#include "pages/organise_page.h"
#include "app/organise_texts.h"
#include "platform/error_log.h"
#include "platform/sort_date.h"
#include "notices/tooltip.h"
#include "support/commandes_enregistrees.h"
#include "support/temp_dir.h"
#include "texts/faq.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QAbstractItemModel>
#include <QFileDialog>
#include <QLabel>
#include <QThread>
#include <QLocale>
#include <QTreeView>

#include <filesystem>
#include <set>
#include <stdexcept>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::AlerteRecuperation;
using pages::FinitionDemarrage;
using pages::OrganisePage;
using test::commandes_enregistrees;
using test::JournalCommandes;
using test::TempDir;
using toolkit::Value;

const std::vector<std::string> LANGS{"FR", "EN", "ES", "IT", "PT"};

// A widget that is gone gives "<missing>" instead of a null access, so the comparison fails with a
// readable message.
template <class T>
std::string text_of(const std::weak_ptr<T>& w) {
    auto p = w.lock();
    return p ? p->cget("text").to_text() : std::string("<missing>");
}

// The menu must be alive, as it is not tested here. A "values" option that is not a list gives an
// empty result.
std::vector<std::string> values_of(const std::weak_ptr<toolkit::KitOptionMenu>& m) {
    std::vector<std::string> out;
    const Value values = m.lock()->cget("values");
    if (const auto* l = values.get_if<toolkit::List>()) {
        for (const auto& v : *l) out.push_back(v.to_text());
    }
    return out;
}

// A text with its leading glyphs, numbers and spaces and a trailing arrow
// taken off, so "⚙  Paramètres" and "1. Choisissez…" compare by their words.
std::string words_of(std::string s) {
    // Works on UTF-8 bytes. In "⚙  Paramètres" the first byte is 0xE2, so the glyph is skipped
    // with its two continuation bytes, then the two spaces, and "P" stops the loop. In "1.
    // Choisissez…" the digit, the dot and the space are dropped. An initial "É" starts with 0xC3
    // and stops the loop itself. A text of glyphs alone ends up empty.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (std::isalpha(c)) break;
            ++i;
            continue;
        }
        // Latin letters with accents are two-byte sequences; glyphs and
        // emoji are longer.
        if (c >= 0xC0 && c < 0xE0) break;
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    s = s.substr(i);
    // The arrow is removed as a byte sequence together with its space. Spaces still left at the
    // end are cut by the loop that follows.
    for (const std::string tail : {"  →", " →"}) {
        if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) {
            s.resize(s.size() - tail.size());
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Walks arrays and objects down to their strings. Table entries go through the same words_of as
// the widgets' captions, otherwise the two sides could not be compared.
void collect_strings(const Json& j, std::set<std::string>& out) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        const std::string year = std::to_string(SortDate::now().year());
        // The window shows the year filled in, so the placeholder is replaced here too, or the
        // entry would match no caption.
        if (auto p = s.find("{year}"); p != std::string::npos) s.replace(p, 6, year);
        // Results under three bytes are left out: "OK", for instance, is too short to tell one
        // language from another.
        if (std::string w = words_of(s); w.size() >= 3) out.insert(w);
    } else if (j.is_structured()) {
        for (const auto& v : j) collect_strings(v, out);
    }
}

// Every text the window's tables hold in `lang`.
std::set<std::string> table_texts(const std::string& lang) {
    std::set<std::string> out;
    collect_strings(texts::texts_map(texts::Language(lang)), out);
    collect_strings(texts::_design_texts(texts::Language(lang)), out);
    collect_strings(texts::_ui_texts(texts::Language(lang)), out);
    return out;
}

// The widget is kept beside its text so that the caller can leave out whole panels by their place
// in the tree.
struct Shown {
    std::shared_ptr<toolkit::W> widget;
    std::string text;
};

// Every caption, shown menu value, menu item and entry hint under `w`.
void collect_shown(const std::shared_ptr<toolkit::W>& w, std::vector<Shown>& out) {
    // A widget is recorded before its children. For a menu, both the value shown and the items are
    // taken, since the items can stay in the old language while the value changes. For an entry it
    // is the hint that counts, not what was typed.
    if (std::dynamic_pointer_cast<toolkit::KitLabel>(w) || std::dynamic_pointer_cast<toolkit::KitButton>(w) ||
        std::dynamic_pointer_cast<toolkit::KitCheckBox>(w)) {
        out.push_back({w, w->cget("text").to_text()});
    }
    if (auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(w)) {
        out.push_back({w, m->get()});
        for (const auto& v : values_of(m)) out.push_back({w, v});
    }
    if (auto e = std::dynamic_pointer_cast<toolkit::KitEntry>(w)) {
        out.push_back({w, e->cget("placeholder_text").to_text()});
    }
    for (const auto& child : w->winfo_children()) collect_shown(child, out);
}

// Climbs from the widget through its masters. The widget itself counts, so a label is inside
// itself, and a null widget is inside nothing.
bool inside(const std::shared_ptr<toolkit::W>& w, const std::shared_ptr<toolkit::W>& ancestor) {
    for (auto p = w; p; p = p->master.lock()) {
        if (p == ancestor) return true;
    }
    return false;
}

class LanguageSwitchTest : public ::testing::Test {
protected:
    LanguageSwitchTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        toolkit::set_appearance_mode(Value("Dark"));
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        // At this point page_ is still null. The hook reads it when the window is built, further
        // down, so the page only has to exist by then.
        hooks.construire_organiser = [this](const std::shared_ptr<toolkit::KitFrame>& page) {
            page_->construire(page);
        };
        hooks.ouvrir_url = [](const std::string&) { return true; };
        hooks.changer_langue = [this](const std::string& code) {
            // Noted before the switch runs, so a menu command fired again by the switch itself
            // would show up as an extra entry.
            picks_.push_back(code);
            switch_->_changer_langue(code);
        };
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
        pages::ChampsOrganiser st;
        st.lang = &lang_;
        // The page takes a pointer to the window and so comes after it, but before construire(),
        // which calls the hook above. Its commands are the recording ones, kept in journal_.
        page_ = std::make_unique<OrganisePage>(window_.get(), st, commandes_enregistrees(journal_));

        LanguageSwitchHost host;
        host.lang = &lang_;
        host.generation = &generation_;
        host.fermeture_en_cours = [this] { return closing_; };
        host.current_page = [this] { return current_; };
        host.root = root_;
        host.window = window_.get();
        host.reconstruire_page_entreprise = [this] { ++ent_rebuilds_; };
        host.afficher_historique = [this] { ++history_loads_; };
        switch_ = std::make_unique<LanguageSwitch>(std::move(host));
        // This first page only notes the generation it is called with. The organise page is
        // registered after it and stays last, which the test of stale calls relies on.
        switch_->host().pages.emplace_back("compteur", [this](int g) { page_calls_.push_back(g); });
        // The page's state is asked for through a callback at each switch, so choices made after
        // this registration are taken into account.
        switch_->host().pages.emplace_back(
            "organiser", organise_page_retexter(*page_, *switch_, [this] { return state(); },
                                                organise_text_services(page_->commandes())));

        MainWindow::State ws;
        ws.lang = &lang_;
        ws.theme_mode = &theme_;
        ws.current_page = &current_;
        ws.operation_en_cours = [this] { return running_; };
        // Built last, when the page and the switch that its hooks reach both exist.
        window_->construire(root_, std::move(ws));
        page_->finir(FinitionDemarrage{[] { return operations::RecuperationDemarrage{}; }, {}, [] { return false; },
                                       [](const AlerteRecuperation&) {}});
    }
    ~LanguageSwitchTest() override {
        // The switch goes first because its callbacks use the page and the window. The page
        // follows, and the widgets are destroyed at the end.
        switch_.reset();
        page_.reset();
        if (root_ && root_->_alive) root_->destroy();
    }

    // Made afresh at each call from the page's current choices and the fixture's two flags.
    OrganiseTextState state() const {
        OrganiseTextState s;
        s.dossier_source = page_->dossier_source();
        s.dossier_destination = page_->dossier_destination();
        s.selected_period_idx = page_->selected_period_idx();
        s.format_mois = page_->config_tri().format_mois;
        s.operation_en_cours = running_;
        s.operation_en_pause = paused_;
        return s;
    }

    std::shared_ptr<toolkit::KitOptionMenu> header_menu() { return window_->opt_lang.lock(); }
    std::shared_ptr<toolkit::KitOptionMenu> settings_menu() { return window_->settings_language_menu.lock(); }

    // Texts of the window still in `old` and not in `now`, outside the
    // panels whose refreshes are given separately.
    std::vector<std::string> left_in(const std::string& old, const std::string& now) {
        const std::set<std::string> old_texts = table_texts(old);
        const std::set<std::string> new_texts = table_texts(now);
        std::vector<Shown> shown;
        collect_shown(root_, shown);
        std::vector<std::string> left;
        for (const auto& s : shown) {
            if (excluded(s.widget)) continue;
            const std::string w = words_of(s.text);
            if (old_texts.count(w) && !new_texts.count(w)) {
                left.push_back(s.text);
            }
        }
        return left;
    }

    // Composed by the page's own refreshes (the custom-date panel, the
    // display-mode hint and the summary), which are stubs in this window.
    bool excluded(const std::shared_ptr<toolkit::W>& w) const {
        for (const auto& h : {std::static_pointer_cast<toolkit::W>(page_->frame_date_personnalisee.lock()),
                              std::static_pointer_cast<toolkit::W>(page_->lbl_mode_hint.lock()),
                              std::static_pointer_cast<toolkit::W>(page_->lbl_config_resume.lock())}) {
            // A panel whose handle has expired is skipped; otherwise anything below one of the
            // three is left out.
            if (h && inside(w, h)) return true;
        }
        return false;
    }

    // The folder comes before the variable that takes its path. The language, page name,
    // generation and flags come before the window, page and switch that point to them, so they are
    // destroyed after them.
    TempDir dir_;
    test::ScopedEnv env_;
    texts::Language lang_;
    std::string theme_ = "dark", current_ = "home";
    int generation_ = 0, ent_rebuilds_ = 0, history_loads_ = 0;
    bool closing_ = false, running_ = false, paused_ = false;
    std::shared_ptr<JournalCommandes> journal_ = std::make_shared<JournalCommandes>();
    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<MainWindow> window_;
    std::unique_ptr<OrganisePage> page_;
    std::unique_ptr<LanguageSwitch> switch_;
    std::vector<std::string> picks_;
    std::vector<int> page_calls_;
};

// The count taken before any switch shows that the scan does find texts: over 60 French ones would
// be left if the page stayed as it is. Without it, an empty result later on could simply mean that
// nothing was scanned.
TEST_F(LanguageSwitchTest, RoundTripLeavesNoTextOfThePreviousLanguage) {
    // The scan sees the French page before any switch.
    EXPECT_GT(left_in("FR", "EN").size(), 60u);
    const std::vector<std::string> order{"EN", "ES", "IT", "PT", "FR"};
    std::string previous = "FR";
    // The two menus take turns: EN, IT and FR are picked in the header, ES and PT in the settings.
    // The last pick comes back to French, the language at the start.
    bool from_header = true;
    for (const auto& code : order) {
        (from_header ? header_menu() : settings_menu())->_choose(code);
        from_header = !from_header;
        ASSERT_EQ(lang_, texts::Language(code));
        const auto left = left_in(previous, code);
        EXPECT_TRUE(left.empty()) << previous << " -> " << code << ": " << left.size() << " texts, first \""
                                  << (left.empty() ? "" : left.front()) << "\"";
        EXPECT_EQ(root_->title(), "QUENZA");
        // Each step is compared with the language just before it, not with French.
        previous = code;
    }
}

TEST_F(LanguageSwitchTest, EachPickRunsOnceAndBothMenusShowTheNewCode) {
    struct Pick {
        bool header;
        std::string code;
        std::string page;
    };
    // The third pick repeats the language already shown, chosen before in the other menu. It still
    // runs a full switch, so the generation goes from 2 to 3 there.
    const std::vector<Pick> picks{{true, "EN", "home"}, {false, "IT", "history"}, {true, "IT", "organize"},
                                  {false, "PT", "settings"}};
    int history_expected = 0;
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const auto& p = picks[i];
        // The page name is set directly, without navigating. The history is loaded again only when
        // that page is current, so the expected count goes 0, 1, 1, 1.
        current_ = p.page;
        (p.header ? header_menu() : settings_menu())->_choose(p.code);
        if (p.page == "history") ++history_expected;
        // Both menus are brought to the new code during the switch. If setting a menu's value ran
        // its command, the count would be ahead of the number of picks.
        EXPECT_EQ(picks_.size(), i + 1) << "the menus' commands ran again";
        EXPECT_EQ(generation_, static_cast<int>(i + 1));
        EXPECT_EQ(page_calls_.back(), generation_);
        EXPECT_EQ(page_calls_.size(), i + 1);
        EXPECT_EQ(ent_rebuilds_, static_cast<int>(i + 1));
        EXPECT_EQ(history_loads_, history_expected) << p.page;
        EXPECT_EQ(header_menu()->get(), p.code);
        EXPECT_EQ(settings_menu()->get(), p.code);
    }
}

// The folder chooser and Qt's dates follow every switch: the chooser's own
// labels and a folder's Type from the tables, the list's column headers from
// Qt's translation, month names from the application locale.
TEST_F(LanguageSwitchTest, TheFolderChooserFollowsEverySwitch) {
    TempDir folder;
    fs::create_directories(folder / "Photos");
    // The default locale belongs to the whole process. It is kept here and put back at the end so
    // that later tests do not inherit the last language.
    const QLocale before = QLocale();
    for (const auto& code : {"EN", "ES", "IT", "PT", "FR"}) {
        SCOPED_TRACE(code);
        header_menu()->_choose(code);
        const texts::Language lang(code);
        EXPECT_EQ(QLocale().name(), locale_de(lang).name());
        EXPECT_EQ(QLocale().monthName(3, QLocale::ShortFormat), locale_de(lang).monthName(3, QLocale::ShortFormat));
        // A new dialog is made for each language, since the labels are given to it as it is made.
        std::unique_ptr<QFileDialog> d = toolkit::make_folder_dialog(nullptr, "", QString::fromStdString(folder.path().string()));
        // The labels and the tree looked up below are parts of Qt's own dialog; a native one would
        // not have them. The detail mode is what shows the list with its columns.
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setViewMode(QFileDialog::Detail);
        d->show();
        for (const auto& [name, key] : {std::pair{"lookInLabel", "chooser_look_in"}, std::pair{"fileNameLabel", "chooser_folder"},
                                        std::pair{"fileTypeLabel", "chooser_file_type"}}) {
            auto* l = d->findChild<QLabel*>(name);
            ASSERT_TRUE(l) << name;
            EXPECT_EQ(l->text().toStdString(), texts::texte(lang, key));
        }
        auto* view = d->findChild<QTreeView*>("treeView");
        ASSERT_TRUE(view);
        QAbstractItemModel* m = view->model();
        // Qt's own words: English only in English.
        const std::string header = m->headerData(0, Qt::Horizontal).toString().toStdString();
        // Compares two truths: the header is "Name" exactly when the language is English. It fails
        // both for a translation that was not loaded and for one left over after the return to
        // English.
        EXPECT_EQ(header == "Name", lang == texts::EN) << header;
        QModelIndex row;
        // The model lists the folder on a thread of its own: waited for by
        // time, since events may all be handled long before it is done on a
        // loaded machine.
        const QDeadlineTimer deadline(20000);
        while (!row.isValid() && !deadline.hasExpired()) {
            // The rows are searched again on each turn, because the folder's content can arrive at
            // any moment and an invalid index means that it has not come yet.
            for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                if (m->index(r, 0, view->rootIndex()).data().toString() == "Photos") row = m->index(r, 0, view->rootIndex());
            }
            if (!row.isValid()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            }
        }
        ASSERT_TRUE(row.isValid());
        // Column 2 of Qt's file model is the type, after the name and the size.
        EXPECT_EQ(row.siblingAtColumn(2).data().toString().toStdString(), texts::texte(lang, "chooser_folder_kind"));
    }
    QLocale::setDefault(before);
}

// The Enterprise page mirrors the organise page (its Pause caption): it is
// rebuilt once that page reads the new language.
TEST_F(LanguageSwitchTest, TheEnterprisePageIsRebuiltFromThePagesAlreadySwitched) {
    std::vector<std::string> seen;
    // Replaces the fixture's counter with a look at the organise page at the moment of the
    // rebuild. Were the rebuild to come before the pages, the caption seen would still be in the
    // previous language.
    switch_->host().reconstruire_page_entreprise = [&] { seen.push_back(text_of(page_->btn_pause)); };
    for (const auto& code : {"ES", "IT"}) {
        header_menu()->_choose(code);
        EXPECT_EQ(seen.back(), texts::texte(texts::Language(code), "btn_pause"));
    }
}

TEST_F(LanguageSwitchTest, ChoicesSurviveTheRoundTrip) {
    // Choices made on the page before switching.
    page_->set_selected_period_idx(3);
    // This value is the stored form of the second month format. The test expects the menu to show
    // the text "format_month_2" for it in whichever language is current.
    page_->config_tri().format_mois = "nom";
    page_->var_filter_name_mode->set(Value("contains"));
    page_->set_dossier_source("/data/Photos 2024");
    page_->lbl_source_path.lock()->configure({{"text", page_->dossier_source()}});
    auto& photos = *page_->category_vars.find("Images & Photos");
    photos.var_iso->set(Value(false));
    photos.var_mois->set(Value(false));
    // A paused operation is both running and paused. The button must then offer to resume in the
    // new language.
    running_ = paused_ = true;
    page_->lbl_status.lock()->configure({{"text", "En pause"}});
    // A copy, taken after the edits above, so the later comparison covers them.
    const sorting::SortConfig config_before = page_->config_tri();

    // Goes through French and back to English, so the choices cross six switches, including the
    // return to the first language.
    for (const auto& code : {"EN", "ES", "IT", "PT", "FR", "EN"}) {
        header_menu()->_choose(code);
    }
    ASSERT_EQ(lang_, texts::EN);
    EXPECT_EQ(page_->selected_period_idx(), 3);
    // The choice is kept by position: the menu must show the fourth item of the translated list,
    // not the old text. That item carries the current year, so the next line shows that its
    // placeholder was filled in again.
    EXPECT_EQ(page_->opt_period.lock()->get(), values_of(page_->opt_period)[3]);
    EXPECT_NE(page_->opt_period.lock()->get().find(std::to_string(SortDate::now().year())), std::string::npos);
    EXPECT_EQ(page_->config_tri(), config_before);
    EXPECT_EQ(page_->opt_format_mois.lock()->get(), texts::texte(texts::EN, "format_month_2"));
    // The mode itself is a fixed word that must not be translated. The display variable and the
    // menu carry its translation.
    EXPECT_EQ(page_->var_filter_name_mode->get(), "contains");
    EXPECT_EQ(page_->var_filter_name_mode_display->get(), texts::texte(texts::EN, "contains"));
    EXPECT_EQ(page_->opt_filter_name_mode.lock()->get(), texts::texte(texts::EN, "contains"));
    // The two boxes cleared before the switches stay cleared, and the year's box, never touched,
    // stays ticked.
    EXPECT_FALSE(photos.var_iso->get());
    EXPECT_TRUE(photos.var_annee->get());
    EXPECT_FALSE(photos.var_mois->get());
    // A chosen path is left as it is, while the destination, with nothing chosen, shows the
    // translated placeholder.
    EXPECT_EQ(text_of(page_->lbl_source_path), page_->dossier_source());
    EXPECT_EQ(text_of(page_->lbl_dest_path), texts::texte(texts::EN, "no_folder"));
    EXPECT_EQ(text_of(page_->btn_pause), texts::texte(texts::EN, "btn_resume"));
    // A paused operation keeps its own status line rather than "ready".
    EXPECT_EQ(text_of(page_->lbl_status), "En pause");

    // Once it ends, the next switch shows the pause caption and "ready".
    running_ = paused_ = false;
    settings_menu()->_choose("ES");
    EXPECT_EQ(text_of(page_->btn_pause), texts::texte(texts::ES, "btn_pause"));
    EXPECT_EQ(text_of(page_->lbl_status), texts::texte(texts::ES, "ready"));
    EXPECT_EQ(page_->opt_format_mois.lock()->get(), texts::texte(texts::ES, "format_month_2"));
}

TEST_F(LanguageSwitchTest, AFailingPartIsLoggedAndTheOthersStillSwitch) {
    const fs::path log = dir_.path() / "erreurs.log";
    ASSERT_TRUE(init_error_log(log));
    switch_->host().reconstruire_page_entreprise = [] { throw std::runtime_error("entreprise cassée"); };
    // The failing page is put in front, so the pages after it are reached only if the switch goes
    // on past the error.
    switch_->host().pages.insert(switch_->host().pages.begin(),
                                 {"réglages", [](int) { throw std::runtime_error("page cassée"); }});
    header_menu()->_choose("EN");
    // The log is closed before it is read, so the two messages are in the file by then.
    close_error_log();
    const std::string written = test::read_file(log);
    EXPECT_NE(written.find("entreprise cassée"), std::string::npos);
    EXPECT_NE(written.find("page cassée"), std::string::npos);
    // The failures do not undo or repeat anything: one pick, one generation, one call of the
    // counting page.
    EXPECT_EQ(generation_, 1);
    EXPECT_EQ(page_calls_, std::vector<int>{1});
    EXPECT_EQ(text_of(page_->btn_source), texts::texte(texts::EN, "browse"));
    EXPECT_EQ(text_of(window_->lbl_tag), texts::texte(texts::EN, "tagline"));
    EXPECT_EQ(settings_menu()->get(), "EN");
}

TEST_F(LanguageSwitchTest, StaleOrClosingCallsChangeNothingOnThePage) {
    header_menu()->_choose("EN");
    const std::string browse = text_of(page_->btn_source);
    lang_ = texts::IT;  // as if read in between; the page follows only a current call
    // Takes the organise page's own function, the last one registered, to call it outside a
    // switch. The language has been changed by hand, so a call that gets through shows in the
    // button's text.
    auto retexter = switch_->host().pages.back().second;
    // The pick made the generation 1, so this call carries 0 and is out of date.
    retexter(generation_ - 1);
    EXPECT_EQ(text_of(page_->btn_source), browse);
    closing_ = true;
    // The generation is current this time; the closing flag alone has to stop the call.
    retexter(generation_);
    EXPECT_EQ(text_of(page_->btn_source), browse);
    closing_ = false;
    retexter(generation_);
    EXPECT_EQ(text_of(page_->btn_source), texts::texte(texts::IT, "browse"));
}

TEST(RetexteAutorise, GuardCases) {
    struct Row {
        int generation, current;
        bool closing, anchor, allowed;
    };
    // The first row is the one allowed. Each other row changes a single condition: an older
    // generation, a newer one, a program that is closing, a missing anchor. A generation ahead of
    // the current one is refused just like one behind.
    for (const Row& r : {Row{1, 1, false, true, true}, Row{0, 1, false, true, false}, Row{2, 1, false, true, false},
                         Row{1, 1, true, true, false}, Row{1, 1, false, false, false}}) {
        EXPECT_EQ(retexte_autorise(r.generation, r.current, r.closing, r.anchor), r.allowed)
            << r.generation << "/" << r.current << " closing " << r.closing << " anchor " << r.anchor;
    }
}

TEST_F(LanguageSwitchTest, ScreenshotsOfTheOrganisePageInEveryLanguage) {
    window_->navigation()._afficher_page("organize");
    root_->deiconify();
    root_->geometry(Value("1440x900"));
    for (const auto& code : LANGS) {
        header_menu()->_choose(code);
        // Several rounds, because a new text can change sizes, and the layout that follows can
        // post further events. The image is taken after them.
        for (int k = 0; k < 5; ++k) {
            root_->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = root_->qw()->grab();
        ASSERT_FALSE(shot.isNull());
        const fs::path out =
            fs::path(QCoreApplication::applicationDirPath().toStdString()) / ("organise_page_" + code + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }
}

// The program's wiring: both menus run the switch, and the FAQ accordion
// and its search hint follow the language.
TEST(LanguageWiring, MenusRunTheSwitchAndTheFaqFollows) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    auto root = toolkit::W::make<toolkit::KitRoot>();
    BuilderHooks hooks;
    auto faq = brancher_faq(hooks);
    // The hook has to be in place before the window is made, but the switch needs the window. The
    // wiring object bridges the two: it is given now and filled by attacher_langue later.
    auto langue = brancher_langue(hooks);
    auto window = std::make_shared<MainWindow>(std::move(hooks), root);
    faq->fenetre = window;
    texts::Language lang;
    std::string theme = "dark", page = "home";
    int generation = 0;
    MainWindow::State st;
    st.lang = &lang;
    st.theme_mode = &theme;
    st.current_page = &page;
    window->construire(root, std::move(st));

    // Not attached yet: a pick changes nothing.
    window->opt_lang.lock()->_choose("EN");
    EXPECT_EQ(lang, texts::FR);

    LanguageSwitchHost host;
    host.lang = &lang;
    host.generation = &generation;
    host.current_page = [&page] { return page; };
    host.root = root;
    host.window = window.get();
    // The FAQ wiring is passed along so that its page is refreshed with the language as well. From
    // here on the host has been moved from.
    attacher_langue(*langue, std::move(host), faq);
    // One pick from each menu, to show that both are bound to the same switch.
    for (const auto& [menu, code] : {std::pair{window->opt_lang, "EN"}, std::pair{window->settings_language_menu, "PT"}}) {
        menu.lock()->_choose(code);
        ASSERT_EQ(lang, texts::Language(code));
        const Json content = texts::faq_content(texts::_faq_data(), texts::Language(code));
        ASSERT_TRUE(faq->page);
        ASSERT_FALSE(faq->page->_faq_cats.empty());
        EXPECT_EQ(faq->page->_faq_cats[0].button->cget("text").to_text(),
                  "▾  " + content.at("categories").at(0).at(0).get<std::string>());
        // With no search typed, the variable holds the hint, so it must change language along with
        // the page.
        EXPECT_EQ(window->faq_search_var->get(), content.at("search").get<std::string>());
        EXPECT_EQ(window->opt_lang.lock()->get(), code);
        EXPECT_EQ(window->settings_language_menu.lock()->get(), code);
    }
    // The pick made before the attachment is not counted.
    EXPECT_EQ(generation, 2);
    // The switch was given a plain pointer to the window and to local variables of this test, so
    // it is dropped before the widgets are destroyed.
    langue->changement.reset();
    root->destroy();
}

}  // namespace
}  // namespace quenza::app
