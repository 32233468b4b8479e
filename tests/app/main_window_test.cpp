/*
 * Builds the main window on a live toolkit root, drives it through its buttons, switches, menus
 * and entry fields, then reads widget state back and compares it with expected texts, colours and
 * pages. Most cases share a fixture that lends the window its language, theme and current page by
 * address and replaces outside actions with recorders. A case therefore calls build() first, acts,
 * then checks both the widgets and the fixture's own variables. The remaining cases run without
 * the fixture: one goes through the whole start sequence with a text removed, and two exercise the
 * icon code alone.
 */
#include "app/entry.h"
#include "app/main_window.h"
#include "app/quenza_app.h"
#include "app/ui_support.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "support/temp_dir.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <filesystem>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A null handle gives "<missing>" instead of a crash, so a table of expected texts shows which
// widget was absent.
std::string text_of(const std::shared_ptr<toolkit::W>& w) {
    return w ? w->cget("text").to_text() : std::string("<missing>");
}

// An expired handle locks to null and so ends in the same "<missing>" result as the overload
// above.
template <class T>
std::string text_of(const std::weak_ptr<T>& w) {
    return text_of(std::static_pointer_cast<toolkit::W>(w.lock()));
}

// The destructor body destroys the widget tree while the fields the window points to still exist;
// members are only torn down after it.
class MainWindowTest : public ::testing::Test {
protected:
    // env_ is built from dir_, which works because dir_ is declared first. The application's data
    // folder then lies inside the temporary folder for the length of the test.
    MainWindowTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        toolkit::set_appearance_mode(toolkit::Value("Dark"));
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        // The hooks write to the fixture, so a test can see which address would be opened without
        // starting a browser or mail program.
        hooks.ouvrir_url = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        hooks.afficher_historique = [this] { ++history_loads_; };
        hooks.changer_langue = [this](const std::string& code) { languages_.push_back(code); };
        // The window is only created here. Construction of its widgets waits for build(), which
        // lets a test swap in another window or root beforehand.
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
    }
    ~MainWindowTest() override {
        // The alive check keeps a root that a test has already destroyed from being destroyed
        // twice.
        if (root_ && root_->_alive) {
            root_->destroy();
        }
        // The appearance mode belongs to the whole process, so a test that ends in the light theme
        // would otherwise pass it on to the next one.
        toolkit::set_appearance_mode(toolkit::Value("Dark"));
    }

    // Language, theme and page are handed over as pointers: the window's changes show up in the
    // fixture, and a test can change lang_ under a built window. running_ is read through a
    // function, so setting it after build() takes effect at once.
    void build(LocalProfile profile = {}) {
        MainWindow::State st;
        st.lang = &lang_;
        st.theme_mode = &theme_;
        st.current_page = &page_;
        st.operation_en_cours = [this] { return running_; };
        st.profil_nom_affiche = [profile] {
            // Two names are put on separate lines, "Ana" and "Lopes" giving "Ana\nLopes". If one
            // is empty the plain join returns the other without a stray line break, and if both
            // are empty the result is an empty string.
            if (!profile.first_name.empty() && !profile.last_name.empty()) {
                return profile.first_name + "\n" + profile.last_name;
            }
            return profile.first_name + profile.last_name;
        };
        st.profile = profile;
        window_->construire(root_, std::move(st));
    }

    // The one page placed in the page area.
    std::vector<std::string> shown_pages() const {
        // Returning a list rather than one key lets a test tell no page, one page and two
        // overlapping pages apart.
        std::vector<std::string> shown;
        const PageWidgets& p = window_->pw;
        const std::pair<const char*, const std::weak_ptr<toolkit::W>*> pages[] = {
            {"home", &p.page_home},       {"organize", &p.page_organize}, {"history", &p.page_history},
            {"settings", &p.page_settings}, {"faq", &p.page_faq},         {"reviews", &p.page_reviews}};
        for (const auto& [key, handle] : pages) {
            // A page counts as shown while a geometry manager holds it. Hidden pages still exist
            // but are unmanaged, and destroyed ones fail the lock.
            if (auto w = handle->lock(); w && w->_managed) {
                shown.push_back(key);
            }
        }
        return shown;
    }

    // Highlighting is judged by the fill colour alone, against the palette read at the time of the
    // call. Keys come back in table order, and more than one means that an old highlight was not
    // removed.
    std::vector<std::string> highlighted() const {
        const Palette c = _palette();
        const toolkit::Value active = colour(c, "surface2");
        std::vector<std::string> on;
        const PageWidgets& p = window_->pw;
        const std::pair<const char*, const std::weak_ptr<toolkit::W>*> navs[] = {
            {"home", &p.nav_home},       {"organize", &p.nav_organize}, {"auto", &p.nav_auto},
            {"history", &p.nav_history}, {"settings", &p.nav_settings}, {"faq", &p.nav_faq},
            {"reviews", &p.nav_reviews}, {"entreprise", &p.nav_entreprise}};
        for (const auto& [key, handle] : navs) {
            if (auto w = handle->lock(); w && w->cget("fg_color") == active) {
                on.push_back(key);
            }
        }
        return on;
    }

    // Declaration order matters here: env_ needs the folder's path at construction, and in reverse
    // order the variable is restored before the folder object goes.
    TempDir dir_;
    test::ScopedEnv env_;
    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<MainWindow> window_;
    // The window keeps the addresses of lang_, theme_ and page_, so these must stay in place as
    // long as it can be used.
    texts::Language lang_;
    std::string theme_ = "dark", page_ = "home";
    // Stands for a file operation in progress; tests flip it to check what the window refuses
    // meanwhile.
    bool running_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> languages_;
    int history_loads_ = 0;
};

TEST_F(MainWindowTest, StartShowsSidebarHeaderAndHomeCardWithTheirTexts) {
    build();
    auto& w = *window_;
    const std::pair<std::string, std::string> rows[] = {
        {text_of(w.sidebar_logo_label), ""},  // the logo image, no letter
        {text_of(w.sidebar_profile_name), "Votre nom"},
        {text_of(w.pw.nav_home), "⌂   Accueil"},
        {text_of(w.pw.nav_organize), "□   Organiser"},
        {text_of(w.pw.nav_auto), "⟳   Automatique"},
        {text_of(w.pw.nav_history), "◷   Historique"},
        {text_of(w.pw.nav_settings), "⚙   Paramètres"},
        {text_of(w.pw.nav_faq), "❓   FAQ"},
        {text_of(w.pw.nav_reviews), "★   Avis clients"},
        {text_of(w.pw.nav_entreprise), "◆   Entreprise"},
        {text_of(w.lbl_tag), "✨ ORGANISATEUR DE FICHIERS INTELLIGENT"},
        {text_of(w.subtitle_label), "L'organisation intelligente, sûre et instantanée de vos fichiers"},
        {text_of(w.badge_secu), "●  Mode Sécurité actif"},
        {live(w.opt_lang)->get(), "FR"},
        {text_of(w.home_welcome), "Organisez. Nettoyez. Respirez."},
        {text_of(w.home_subtitle), "L’outil intelligent pour un ordinateur toujours bien rangé."},
        {text_of(w.home_start), "Commencer une organisation  →"},
    };
    for (const auto& [got, want] : rows) {
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(shown_pages(), std::vector<std::string>{"home"});
    EXPECT_EQ(highlighted(), std::vector<std::string>{"home"});
    EXPECT_TRUE(languages_.empty()) << "setting the menus runs no language change";
    // The sidebar keeps its width whatever its children ask for.
    auto sidebar = live(w.sidebar_logo_label)->master_ptr()->master_ptr()->master_ptr();
    // The sidebar is reached by climbing three parents from the logo label, so an extra wrapper
    // frame around the logo would make these checks look at another widget. With propagation off,
    // children cannot resize the frame.
    EXPECT_FALSE(std::dynamic_pointer_cast<toolkit::Container>(sidebar)->_propagates());
    EXPECT_EQ(sidebar->_cw, SIDEBAR_WIDTH);
}

TEST_F(MainWindowTest, AProfileShowsBothNamesAndFillsTheEntries) {
    build(LocalProfile{"Ana", "Lopes", ""});
    EXPECT_EQ(text_of(window_->sidebar_profile_name), "Ana\nLopes");
    auto entries = window_->profile_entries();
    // The entries come back as an optional result, so the test stops here rather than read through
    // an empty one.
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->first_name, "Ana");
    EXPECT_EQ(entries->last_name, "Lopes");
    EXPECT_EQ(entries->email, "");
}

// Home is pressed last because the window starts there; pressed first, it would pass even if the
// button did nothing. The automatic and enterprise buttons are left out, as the page table has no
// entry for them.
TEST_F(MainWindowTest, EachNavigationButtonShowsItsPageAndMovesTheHighlight) {
    build();
    auto& p = window_->pw;
    const std::pair<std::weak_ptr<toolkit::W>, std::string> rows[] = {
        {p.nav_organize, "organize"}, {p.nav_history, "history"}, {p.nav_settings, "settings"},
        {p.nav_faq, "faq"},           {p.nav_reviews, "reviews"}, {p.nav_home, "home"},
    };
    for (const auto& [button, key] : rows) {
        // The handles are stored as plain widgets, and invoke() belongs to the button type, hence
        // the cast.
        std::dynamic_pointer_cast<toolkit::KitButton>(button.lock())->invoke();
        EXPECT_EQ(page_, key);
        EXPECT_EQ(shown_pages(), std::vector<std::string>{key}) << key;
        EXPECT_EQ(highlighted(), std::vector<std::string>{key}) << key;
    }
    // History appears once among the presses, so one load also shows that the other pages do not
    // trigger a reload.
    EXPECT_EQ(history_loads_, 1) << "the history list is reloaded when its page is shown";

    // The loop ended on home, so the start button has a real page change to make.
    live(window_->home_start)->invoke();
    EXPECT_EQ(page_, "organize");
    EXPECT_EQ(highlighted(), std::vector<std::string>{"organize"});
}

// The refusals are tried while home is current, so page, record and display must all stay put. The
// final count of zero history loads shows that a refused history page does not run its loading
// hook either.
TEST_F(MainWindowTest, DuringAnOperationOnlyTheOrganisePageComesForward) {
    build();
    running_ = true;
    for (const char* key : {"history", "settings", "faq", "reviews", "home"}) {
        window_->navigation()._afficher_page(key);
        EXPECT_EQ(page_, "home") << "a refused page is not recorded: " << key;
        EXPECT_EQ(shown_pages(), std::vector<std::string>{"home"});
    }
    window_->navigation()._afficher_page("organize");
    EXPECT_EQ(page_, "organize");
    EXPECT_EQ(shown_pages(), std::vector<std::string>{"organize"});
    EXPECT_EQ(history_loads_, 0);
}

// The current page keeps the unknown key exactly as given, while the display and the highlight
// both fall back to organise.
TEST_F(MainWindowTest, AnUnknownKeyShowsOrganiseAndAMissingPageHidesAll) {
    build();
    window_->navigation()._afficher_page("nowhere");
    EXPECT_EQ(page_, "nowhere");
    EXPECT_EQ(shown_pages(), std::vector<std::string>{"organize"});
    EXPECT_EQ(highlighted(), std::vector<std::string>{"organize"});
    // Passing null hides the current page and puts nothing in its place, which leaves the page
    // area empty for the next step.
    window_->navigation()._montrer_page(nullptr);
    EXPECT_TRUE(shown_pages().empty());
    // A destroyed page and button are skipped, never touched.
    window_->pw.page_reviews.lock()->destroy();
    // Both reviews widgets are gone before the key is requested. Unlike an unknown key, a known
    // key whose page was destroyed does not fall back to organise, so nothing is shown.
    window_->pw.nav_reviews.lock()->destroy();
    window_->navigation()._afficher_page("reviews");
    EXPECT_TRUE(shown_pages().empty());
}

// The border keeps the business colour after leaving, while the fill and the text return to the
// normal values. Checking all three catches a reset that clears too much or too little.
TEST_F(MainWindowTest, TheEnterpriseButtonTakesTheBusinessColourOnlyWhileCurrent) {
    build();
    const Palette c = _palette();
    window_->navigation()._afficher_page("entreprise");
    auto nav = window_->pw.nav_entreprise.lock();
    EXPECT_EQ(nav->cget("fg_color"), colour(c, "surface2"));
    EXPECT_EQ(nav->cget("text_color"), colour(c, "business"));
    window_->navigation()._afficher_page("home");
    EXPECT_EQ(nav->cget("fg_color"), toolkit::Value("transparent"));
    EXPECT_EQ(nav->cget("text_color"), colour(c, "text"));
    EXPECT_EQ(nav->cget("border_color"), colour(c, "business"));
}

// The switch reads 1 for dark and 0 for light. It goes from 1 to 0 on the first press, stays at 0
// after the refused one, and returns to 1 once the operation is over; the label has to follow at
// each step.
TEST_F(MainWindowTest, TheThemeSwitchTurnsTheThemeAndIsPutBackDuringAnOperation) {
    build();
    auto sw = live(window_->theme_switch);
    ASSERT_EQ(sw->get(), 1);
    EXPECT_EQ(text_of(window_->lbl_theme), "Mode sombre");
    sw->invoke();
    EXPECT_EQ(theme_, "light");
    EXPECT_FALSE(toolkit::STATE().dark);
    EXPECT_EQ(sw->get(), 0);
    EXPECT_EQ(text_of(window_->lbl_theme), "Mode clair");
    // The main window's icon changes along with the theme.
    EXPECT_EQ(window_->icons()._window_icon, window_->icons()._window_icons.at("light"));

    running_ = true;
    sw->invoke();
    EXPECT_EQ(theme_, "light") << "no theme change during an operation";
    EXPECT_EQ(sw->get(), 0) << "the switch is put back to the theme in force";
    EXPECT_EQ(text_of(window_->lbl_theme), "Mode clair");

    running_ = false;
    sw->invoke();
    EXPECT_EQ(theme_, "dark");
    EXPECT_EQ(sw->get(), 1);
    EXPECT_EQ(text_of(window_->lbl_theme), "Mode sombre");
}

// Only a boolean true under "accord" turns statistics on. The number 1, the text "yes", a missing
// key and a record of the wrong type all leave the switch at 0, so consent is not inferred from a
// loosely matching value.
TEST_F(MainWindowTest, SwitchesStartFromTheStoredChoices) {
    struct Row {
        const char* name;
        Json record;
        bool stats_on;
    };
    const Row rows[] = {{"none", Json::object(), false},
                        {"true", Json{{"accord", true}}, true},
                        {"one", Json{{"accord", 1}}, false},
                        {"text", Json{{"accord", "yes"}}, false},
                        {"not a record", Json::array(), false}};
    for (const Row& row : rows) {
        // The stored choices are read while the widgets are built, so every row needs a new root
        // and a new window. The old tree is destroyed before its handle is replaced.
        root_->destroy();
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        // The hook refers to the row instead of copying it; the table outlives the loop in which
        // the hook is used.
        hooks.stats_charger = [&row] { return row.record; };
        hooks.masc_visible = [] { return false; };
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
        build();
        EXPECT_EQ(live(window_->stats_switch)->get(), row.stats_on ? 1 : 0) << row.name;
        EXPECT_EQ(live(window_->mascotte_switch)->get(), 0) << row.name;
        EXPECT_EQ(live(window_->theme_switch)->get(), 1) << row.name;
        EXPECT_EQ(live(window_->settings_language_menu)->get(), "FR");
    }
}

// Labels act as links through a mouse binding, so they are fired with a click event, while the
// invitation is a real button and is invoked.
TEST_F(MainWindowTest, LinksOpenTheirOwnAddressesWithTheDefaultHandler) {
    build();
    const std::pair<std::weak_ptr<toolkit::KitLabel>, std::string> rows[] = {
        {window_->lien_cgv, QUENZA_CGV_PAGE_URL},
        {window_->lien_licence, QUENZA_LICENCE_PAGE_URL},
        {window_->review_invite_mail, "mailto:contact@quenza.app?subject=QUENZA%20-%20Mon%20avis"},
        {window_->settings_support_value, "mailto:support@quenza.app"},
    };
    for (const auto& [label, url] : rows) {
        // Clearing first means the comparison also fails if one click opens two addresses.
        opened_.clear();
        live(label)->_fire("<Button-1>");
        EXPECT_EQ(opened_, std::vector<std::string>{url});
    }
    opened_.clear();
    live(window_->review_invite_btn)->invoke();
    EXPECT_EQ(opened_, std::vector<std::string>{"https://quenza.app/contact"});
}

// Picking an entry as a user would must reach the hook, in contrast to setting a menu's value
// during the build. Both menus feed the same hook, and the order of the codes shows which one
// called.
TEST_F(MainWindowTest, TheLanguageMenusRunTheLanguageChangeWithTheChosenCode) {
    build();
    live(window_->opt_lang)->_choose("EN");
    live(window_->settings_language_menu)->_choose("FR");
    EXPECT_EQ(languages_, (std::vector<std::string>{"EN", "FR"}));
}

// The text goes in through the underlying Qt field, so it passes the same checks as typing or
// pasting.
TEST_F(MainWindowTest, ProfileEntriesRefuseAnEditPastTheirLimit) {
    build();
    struct Row {
        std::weak_ptr<toolkit::KitEntry> entry;
        std::size_t limit;
    };
    const Row rows[] = {{window_->profile_first_name_entry, 12},
                        {window_->profile_last_name_entry, 12},
                        {window_->profile_email_entry, 254}};
    for (const Row& row : rows) {
        auto e = live(row.entry);
        QLineEdit* le = e->_le;
        // Accented letters are one character each.
        QString full;
        // This letter takes two bytes in UTF-8, so 12 of them make 24 bytes. A limit counted in
        // bytes would refuse the text, and the test would see fewer than 12 characters.
        for (std::size_t i = 0; i < row.limit; ++i) full += QChar(0x00E9);
        le->insert(full);
        EXPECT_EQ(static_cast<std::size_t>(utf8_length(e->get())), row.limit);
        le->insert("x");
        EXPECT_EQ(static_cast<std::size_t>(utf8_length(e->get())), row.limit) << "one past the limit is refused";
        le->clear();
        // Eight extra characters make 20 against a limit of 12. The field stays empty instead of
        // keeping the first 12, so a pasted name or address is not silently cut short.
        le->insert(full + "xxxxxxxx");
        EXPECT_EQ(e->get(), "") << "a paste past the limit is refused whole";
    }
}

TEST_F(MainWindowTest, ReviewsAndFaqPagesHoldTheirTexts) {
    build();
    // The sizes are asserted first, so a wrong number of review slots stops the test before their
    // texts are compared.
    ASSERT_EQ(window_->review_slot_titles.size(), 3u);
    ASSERT_EQ(window_->review_slot_texts.size(), 3u);
    for (const auto& l : window_->review_slot_titles) EXPECT_EQ(text_of(l), "Votre avis ici");
    EXPECT_EQ(text_of(window_->reviews_title), "★  Avis clients");
    EXPECT_EQ(text_of(window_->review_invite_mail), "Ou écrivez-nous à contact@quenza.app");
    // The prompt is stored as the variable's own value, so an untouched search field does not read
    // as empty.
    EXPECT_EQ(window_->faq_search_var->get(), "Rechercher dans les questions…");
    // Building the page does not load the history, so the label still holds its waiting text.
    EXPECT_EQ(text_of(window_->history_summary_label), "Chargement de l’historique…");
    EXPECT_EQ(text_of(window_->history_title), "↶  Historique");
}

TEST_F(MainWindowTest, ALanguageSwitchLeavesNoTextInTheOldLanguage) {
    build();
    auto row = std::dynamic_pointer_cast<toolkit::W>(live(window_->sidebar_profile_name)->master_ptr());
    // A help button is added before the switch because its caption is created on demand and kept
    // in help_labels. Retexting has to reach such late captions too, not just the widgets made by
    // the build.
    window_->_bouton_aide(row, {}, _palette(), texts::texts_map(texts::FR));
    // The shared language is changed before retexting because the window reads it through the
    // pointer given in build().
    lang_ = texts::EN;
    window_->retexter(texts::EN);
    const WindowTexts en(default_text_sources(texts::EN), texts::EN);
    auto& w = *window_;
    const std::pair<std::string, std::string> rows[] = {
        {text_of(w.lbl_tag), "✨ SMART FILE ORGANIZER"},
        {text_of(w.home_start), "Start organizing  →"},
        {text_of(w.pw.nav_reviews), "★   Customer reviews"},
        {text_of(w.pw.nav_faq), "❓   FAQ"},
        {text_of(w.badge_secu), "●  Safety Mode active"},
        {text_of(w.lbl_theme), "Dark mode"},
        {text_of(w.lbl_stats), en.stats_label()},
        {text_of(w.settings_account_title), "✉  Support"},
        {text_of(w.help_labels.at(0)), "Help"},
        {live(w.opt_lang)->get(), "EN"},
        {live(w.settings_language_menu)->get(), "EN"},
    };
    for (const auto& [got, want] : rows) {
        EXPECT_EQ(got, want);
    }
    // The statistics label above was compared with a generated text. If both languages produced
    // the same one, that row would pass without any translation, so the difference is checked
    // here.
    EXPECT_NE(en.stats_label(), WindowTexts(default_text_sources(texts::FR), texts::FR).stats_label());
}

// Two calls leave exactly two captions, which also shows that the build itself registers none. The
// second button gets an empty action, which must be accepted.
TEST_F(MainWindowTest, HelpButtonAndStepTitleRows) {
    build();
    auto parent = toolkit::W::make<toolkit::KitFrame>(root_, toolkit::Options{});
    int runs = 0;
    auto first = window_->_bouton_aide(parent, [&] { ++runs; }, _palette(), texts::texts_map(texts::FR));
    auto second = window_->_bouton_aide(parent, {}, _palette(), texts::texts_map(texts::FR));
    EXPECT_EQ(text_of(first), "?");
    ASSERT_EQ(window_->help_labels.size(), 2u);
    EXPECT_EQ(text_of(window_->help_labels[0]), "Aide");
    // Packed from the right: caption, its button, then the second pair.
    ASSERT_EQ(parent->_pk.size(), 4u);
    EXPECT_EQ(parent->_pk[1].lock(), first);
    EXPECT_EQ(parent->_pk[3].lock(), second);
    first->invoke();
    EXPECT_EQ(runs, 1);

    // The number selects the badge symbol only: 1, 4 and 7 give three different ones.
    for (const auto& [number, symbol] : {std::pair{1, "▣"}, std::pair{4, "⌕"}, std::pair{7, "•"}}) {
        // The title is shown as given: the step titles carry their number.
        const std::string text = std::to_string(number) + ". Texte";
        auto title = window_->section_title(parent, text, number);
        EXPECT_EQ(text_of(title.label), text);
        // The help pair is packed ahead of the badge and the title, so the
        // packer gives it its room first; the badge leads the left side.
        const auto& row = title._section_row->_pk;
        // The four entries are the help caption, the "?" button, the badge box and the title. The
        // symbol is the first child inside the badge box.
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(text_of(row.at(1).lock()), "?");
        auto box = row.at(2).lock();
        auto icon = std::dynamic_pointer_cast<toolkit::Container>(box)->_pk.at(0).lock();
        EXPECT_EQ(text_of(icon), symbol);
        EXPECT_EQ(row.at(3).lock(), title.label);
    }
}

// The exception is expected from build() and not from the constructor, so creating a window with
// incomplete texts must still succeed.
TEST_F(MainWindowTest, AMissingRequiredTextStopsTheBuild) {
    for (const auto& [table, key] : {std::pair{"t", "tagline"}, std::pair{"d", "welcome"}, std::pair{"d", "home"}}) {
        // A failed build can leave part of its widgets behind, so the next case starts from a new
        // root.
        root_->destroy();
        root_ = toolkit::W::make<toolkit::KitRoot>();
        // The window takes its texts from this function. One key is erased from a fresh set of
        // tables, "t" or "d", so each case has a single cause of failure.
        window_ = std::make_shared<MainWindow>(BuilderHooks{}, root_, [table, key](texts::Language lang) {
            TextSources s = default_text_sources(lang);
            (std::string(table) == "t" ? s.t : s.d).erase(key);
            return s;
        });
        EXPECT_THROW(build(), MissingText) << key;
    }
}

// Runs without the fixture because the start sequence creates the application itself. The failure
// must come back as an exit code, a written report and one error box, not as an exception.
TEST(MainWindowStart, AMissingTextFailsTheStartWithTheStartUpReport) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    std::vector<std::string> boxes;
    // The recorder is in place before the process is prepared, so an error at that stage is
    // captured instead of opening a box that waits for a click.
    platform::set_error_box_handler([&](const std::string& t, const std::string&) { boxes.push_back(t); });
    std::ostringstream err;
    ASSERT_TRUE(_preparer_processus(err)) << err.str();
    // Set again so that the recorder is in force for the start sequence, whichever handler the
    // preparation left behind.
    platform::set_error_box_handler([&](const std::string& t, const std::string&) { boxes.push_back(t); });
    StartSequence sequence;
    // The lock file and the socket sit in the temporary folder, so a copy of the application
    // running on the same machine cannot affect the result.
    sequence.guard.lock_file = dir / "QUENZA" / "instance.lock";
    sequence.guard.socket_address = QString::fromStdString((dir / "sock").string());
    std::weak_ptr<QUENZAApp> made;
    sequence.run_application = [&](InstanceServer*) {
        ShellServices services;
        services.builder = std::make_shared<MainWindow>(BuilderHooks{}, nullptr, [](texts::Language lang) {
            TextSources s = default_text_sources(lang);
            s.t.erase("tagline");
            return s;
        });
        auto app = QUENZAApp::create(services, false);
        // A weak handle does not keep the application alive. It reads as expired both when
        // create() throws and when the application was made and then released.
        made = app;
        app->mainloop();
    };
    EXPECT_EQ(_executer_sequence_demarrage(sequence), EXIT_STARTUP_ERROR);
    EXPECT_TRUE(made.expired()) << "no window is left behind";
    const std::string report = test::read_file(dir / "QUENZA" / "logs" / "demarrage.txt");
    // The report has to name the missing key, so that the cause can be found from the file alone.
    EXPECT_NE(report.find("tagline"), std::string::npos) << report;
    EXPECT_EQ(boxes.size(), 1u);
    // The handler refers to the local list and must be removed before that list goes out of scope.
    // The log is closed next, before the temporary folder that contains it is cleaned up.
    platform::set_error_box_handler({});
    close_error_log();
}

TEST(WindowIconsTest, IconsAreMadeInMemoryForBothModes) {
    TempDir tmp;
    // Temporary files are redirected before any icon work, so the later check for an empty folder
    // covers everything written there.
    test::ScopedEnv env("TMPDIR", tmp.path().string());
    auto root = toolkit::W::make<toolkit::KitRoot>();
    WindowIcons icons;
    // Asking for dark still prepares both modes, so a later theme change can find its icon in the
    // map.
    icons._creer_icone_fenetre(root.get(), "dark");
    ASSERT_EQ(icons._window_icons.size(), 2u);
    for (const char* mode : {"dark", "light"}) {
        const QImage& img = *icons._window_icons.at(mode)->pil;
        EXPECT_EQ(img.size(), QSize(96, 96)) << mode;
        EXPECT_TRUE(img.hasAlphaChannel());
    }
    EXPECT_EQ(icons._window_icon, icons._window_icons.at("dark"));
    // The two logos carry their own display sizes, separate from the 96 by 96 pixels of the window
    // icons.
    EXPECT_EQ(icons._sidebar_logo_image->_size, (std::pair<double, double>{44, 44}));
    EXPECT_EQ(icons._home_logo_image->_size, (std::pair<double, double>{72, 72}));
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "nothing is written to the temporary folder";

    auto dialog = toolkit::W::make<toolkit::KitToplevel>(root);
    // The last argument says whether the icon is recorded as the main window's. With false the
    // dialog gets the light icon while the record stays dark; with true the record moves to light.
    icons._appliquer_icone_fenetre(*dialog, "light", false);
    EXPECT_EQ(icons._window_icon, icons._window_icons.at("dark")) << "a dialog leaves the main icon alone";
    icons._appliquer_icone_fenetre(*root, "light", true);
    EXPECT_EQ(icons._window_icon, icons._window_icons.at("light"));
    dialog->destroy();
    root->destroy();
}

// Neither entry produces an image. The result is an empty map and null handles, not an exception,
// so a bad logo cannot stop the window from opening.
TEST(WindowIconsTest, AnUnreadableLogoLeavesNoIconAndNoError) {
    WindowIcons icons;
    icons._creer_icone_fenetre(nullptr, "dark", {{"dark", "bm90IGEgcG5n"}, {"light", "????"}});
    EXPECT_TRUE(icons._window_icons.empty());
    EXPECT_FALSE(icons._window_icon);
    EXPECT_FALSE(icons._sidebar_logo_image);
    EXPECT_FALSE(icons._home_logo_image);
    auto root = toolkit::W::make<toolkit::KitRoot>();
    // Applying an icon that was never made must be harmless and leave the current icon null.
    icons._appliquer_icone_fenetre(*root, "dark", true);
    EXPECT_FALSE(icons._window_icon);
    root->destroy();
}

// Saves the home, settings and reviews pages in both themes for review; not
// compared.
TEST_F(MainWindowTest, ScreenshotsOfThePages) {
    build();
    // A fixed size keeps pictures from different runs comparable.
    root_->geometry(toolkit::Value("1440x900"));
    root_->deiconify();
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(folder);
    for (const char* theme : {"dark", "light"}) {
        // The theme starts dark, so the first pass leaves the switch alone and the second presses
        // it once. Going through the switch recolours the window as a user's click would.
        if (theme_ != theme) {
            live(window_->theme_switch)->invoke();
        }
        for (const char* page : {"home", "settings", "reviews"}) {
            window_->navigation()._afficher_page(page);
            // Handling events can queue new layout work, and laying out can queue new events.
            // Several rounds let the page settle before it is captured.
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                toolkit::_flush_layouts();
            }
            const QPixmap shot = root_->qw()->grab();
            EXPECT_FALSE(shot.isNull());
            shot.save(folder + "/" + page + "_" + theme + ".png");
        }
    }
}

}  // namespace
}  // namespace quenza::app
