/*
 * Builds the main window's widget tree and later changes its texts in place. construire takes the
 * application state, the texts and the palette, makes the navigation, then runs the builders in
 * order: the sidebar and header come first because the header creates the frame that holds the
 * pages. The builders keep handles to the widgets they make, and retexter, the profile methods and
 * the button methods reach the widgets through live, so one that is gone is skipped. Behaviour
 * from elsewhere enters through hooks_ and the callbacks of state_, which are tested before use
 * because they may be empty.
 */
#include "app/main_window.h"

#include "app/application_shell.h"
#include "app/ui_support.h"
#include "look/look.h"
#include "platform/numeric.h"
#include "sorting/settings.h"
#include "sorting/tables.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QDesktopServices>
#include <QUrl>

#include <functional>
#include <tuple>
#include <utility>

namespace quenza::app {

using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::KitSwitch;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// Turns the table of available languages into the toolkit's list type, in table order. These codes
// are what the menus show and what a choice returns.
List language_codes() {
    List codes;
    for (const auto& code : LANGUES_DISPONIBLES()) {
        codes.emplace_back(std::string(code));
    }
    return codes;
}

// Changes one widget's text if its handle is still live. A toolkit error is dropped, so in
// retexter one widget on its way out does not keep the following ones from being changed.
template <class T>
void set_text(const std::weak_ptr<T>& handle, const std::string& text) {
    if (auto w = live(handle)) {
        try {
            w->configure({{"text", text}});
        } catch (const toolkit::KitError&) {
        }
    }
}

// Walks the toplevel list from its end, so the last live root wins. An expired entry locks to null
// and a toplevel of another type fails the cast; both are passed over. The result is null when no
// root is left.
std::shared_ptr<toolkit::KitRoot> live_main_window() {
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root;
        }
    }
    return nullptr;
}


// The title and subtitle of a page's header card, packed in it.
std::pair<std::shared_ptr<KitLabel>, std::shared_ptr<KitLabel>> header_labels(const std::shared_ptr<KitFrame>& header,
                                                                              const Palette& c, const Value& title,
                                                                              const Value& subtitle) {
    // The title is 18 from the top and the subtitle 18 from the bottom, with 4 between them. The
    // labels are returned as a pair so that a caller can assign both handles at once with
    // std::tie.
    auto t = mk<KitLabel>(header, {{"text", title}, {"font", font(24, true)}, {"text_color", colour(c, "text")}, {"anchor", "w"}});
    t->pack({{"fill", "x"}, {"padx", 22}, {"pady", pair(18, 4)}});
    auto sub = mk<KitLabel>(header, {{"text", subtitle}, {"font", font(12)}, {"text_color", colour(c, "muted")}, {"anchor", "w"}});
    sub->pack({{"fill", "x"}, {"padx", 22}, {"pady", pair(0, 18)}});
    return {t, sub};
}

// A menu of the interface languages showing `lang`; a choice is handed to
// `choisir` with the chosen code.
std::shared_ptr<KitOptionMenu> menu_langues(const std::shared_ptr<W>& parent, const Palette& c, Value largeur,
                                            Value hauteur, texts::Language lang,
                                            std::function<void(const std::string&)> choisir) {
    auto menu = mk<KitOptionMenu>(parent,
                                  {{"values", language_codes()},
                                   {"fg_color", colour(c, "surface2")},
                                   {"button_color", colour(c, "surface2")},
                                   {"button_hover_color", colour(c, "border")},
                                   {"text_color", colour(c, "text")},
                                   {"dropdown_fg_color", colour(c, "surface")},
                                   {"font", font(14, true)}},
                                  std::move(largeur), std::move(hauteur));
    // The command is stored in the menu itself. Capturing the shared pointer there would make the
    // menu own itself and never be freed, so the command holds a weak one and does nothing when
    // the menu is gone.
    std::weak_ptr<KitOptionMenu> weak = menu;
    menu->configure({{"command", Callback([weak, choisir = std::move(choisir)] {
                          if (auto m = live(weak)) choisir(m->get());
                      })}});
    menu->set(lang.str());
    return menu;
}

}  // namespace

MainWindow::MainWindow(BuilderHooks hooks, std::shared_ptr<toolkit::KitRoot> root,
                       std::function<TextSources(texts::Language)> tables)
    : hooks_(std::move(hooks)), root_arg_(std::move(root)), tables_(std::move(tables)) {
    // Until construire supplies the application's fields, the three pointers lead to the window's
    // own copies, so langue can be called on a window that is not built yet.
    state_.lang = &own_lang_;
    state_.theme_mode = &own_theme_;
    state_.current_page = &own_page_;
}

// Reads through the pointer on each call, so once the window is built over an application, a
// change to app.lang shows here without any notice to the window.
texts::Language MainWindow::langue() const { return *state_.lang; }

// Builds the window over the application object. A root given to the constructor is used as it is;
// the search for a live one runs only without it, and finding none is an error because there is
// nothing to build in.
void MainWindow::_creer_interface(ApplicationShell& app) {
    std::shared_ptr<toolkit::KitRoot> root = root_arg_ ? root_arg_ : live_main_window();
    if (!root) {
        throw std::runtime_error("fenêtre principale introuvable");
    }
    // The state holds pointers to the application's fields and lambdas that refer to it, so the
    // application must outlive this window and anything that still calls those lambdas.
    State st;
    st.lang = &app.lang;
    st.theme_mode = &app.theme_mode;
    st.current_page = &app.current_page;
    st.operation_en_cours = [&app] { return app.operation_en_cours(); };
    st.enregistrer_profil = [&app] { app._enregistrer_profil(); };
    st.profil_nom_affiche = [&app] { return app._profil_nom_affiche(); };
    // The profile is copied, unlike the fields above. It serves to fill the three entries when the
    // settings page is built, and later changes to app.profile do not reach it.
    st.profile = app.profile;
    construire(root, std::move(st));
}

// The order of the steps matters: state, icons, texts and palette, navigation, outer frame,
// builders, then the hooks that fill the other pages. Each step uses members set by those before
// it.
void MainWindow::construire(const std::shared_ptr<toolkit::KitRoot>& root, State state) {
    state_ = std::move(state);
    // A state may leave these pointers null. Falling back to the window's own fields here is what
    // lets the builders and retexter dereference them with no further test.
    if (!state_.lang) state_.lang = &own_lang_;
    if (!state_.theme_mode) state_.theme_mode = &own_theme_;
    if (!state_.current_page) state_.current_page = &own_page_;
    root_ = root;

    // The shell makes the icons before the window; they are made here
    // when it has not.
    if (icons_._window_icons.empty()) {
        icons_._creer_icone_fenetre(root.get(), *state_.theme_mode);
    }

    // Tables taken once: every widget gets the texts and colours of now.
    const WindowTexts x(tables_(*state_.lang), *state_.lang);
    // The texts and the palette are also kept as members because section_title and nav_button are
    // given neither and read them from here.
    t_ = x.sources().t;
    c_ = _palette();
    // Refers to the member rather than to a temporary, so the reference stays valid through all
    // the builders.
    const Palette& c = c_;

    // The hooks are copied into the context, so one assigned to hooks_ after this point does not
    // reach the navigation. The language is a lambda instead, read from state_ on each call.
    NavigationContext nav;
    nav.current_page = state_.current_page;
    nav.theme_mode = state_.theme_mode;
    nav.operation_en_cours = state_.operation_en_cours;
    nav.lang = [this] { return *state_.lang; };
    nav.afficher_historique = hooks_.afficher_historique;
    nav.faq_sync_wraplength = hooks_.faq_sync_wraplength;
    nav.reconstruire_page_entreprise = hooks_.reconstruire_page_entreprise;
    nav.construire_page_auto = hooks_.construire_page_auto;
    nav.main_window = root;
    nav.icons = &icons_;
    // Made before the sidebar, which already calls it while being built. The page and button
    // handles in pw are filled in afterwards by the builders.
    navigation_ = std::make_unique<PageNavigation>(std::move(nav), pw);

    root->configure({{"fg_color", colour(c, "bg")}});
    root->geometry(Value("1440x680"));
    // The window opens at 1440 by 680 and cannot be made smaller than 1100 by 620.
    root->minsize(Value(1100), Value(620));

    auto ui_root = mk<KitFrame>(root, {{"fg_color", colour(c, "bg")}, {"corner_radius", 0}});
    ui_root->pack({{"fill", "both"}, {"expand", true}});
    // Column 1, which holds the header and the pages, takes the spare width. The sidebar in column
    // 0 has no weight and keeps its own width when the window is resized.
    ui_root->grid_columnconfigure(1, {{"weight", 1}});
    ui_root->grid_rowconfigure(0, {{"weight", 1}});
    _ui_root = ui_root;

    // build_sidebar and build_header attach to _ui_root, set just above. build_header also creates
    // _pages_frame, so it must come before the page builders, which use that frame as parent.
    build_sidebar(c, x);
    build_header(c, x);
    build_home(c, x);
    build_settings(c, x);
    build_faq_history(c, x);
    build_reviews(c, x);

    // The Organise page is an empty frame here and its content comes from a hook. It fills row 0,
    // column 0 of the pages frame, the same cell as the history page, so the navigation has to
    // decide which one is seen.
    auto page_organize = mk<KitFrame>(live(_pages_frame), {{"fg_color", colour(c, "bg")}, {"corner_radius", 0}});
    page_organize->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    pw.page_organize = page_organize;
    // The frame is already in pw when the hook runs. With no hook the page exists but stays empty.
    if (hooks_.construire_organiser) {
        hooks_.construire_organiser(page_organize);
    }
    if (hooks_.creer_page_entreprise) {
        hooks_.creer_page_entreprise(live(_pages_frame), c);
    }
    if (hooks_.creer_page_auto) {
        hooks_.creer_page_auto(live(_pages_frame), c);
    }

    // Comes last, when the built-in pages and those made by hooks are in place. An empty current
    // page opens home.
    navigation_->_afficher_page(state_.current_page->empty() ? std::string("home") : *state_.current_page);
}

// Does nothing before construire has made the navigation, so an early call is harmless and is not
// remembered.
void MainWindow::afficher_page(const std::string& page) {
    if (navigation_) {
        navigation_->_afficher_page(page);
    }
}

// A given hook replaces the desktop service altogether: if the hook throws, the address is not
// tried a second time through Qt. Since exceptions stop here, the click handlers that call this
// need no handling of their own.
void MainWindow::ouvrir(const std::string& url) const {
    try {
        if (hooks_.ouvrir_url) {
            hooks_.ouvrir_url(url);
        } else {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        }
    } catch (...) {
        // Nothing to show when no program opens the address.
    }
}

// Makes a label behave as a link, with a hand cursor and a left-click action. When guarded, a
// failure while binding leaves an ordinary label and building goes on; otherwise the exception
// reaches the builder that called.
void MainWindow::make_link(const std::shared_ptr<KitLabel>& label, std::function<void()> action, bool guarded) {
    auto bind = [&] {
        // The cursor needs the underlying Qt widget and is skipped when there is none; the click
        // is bound in both cases.
        if (QWidget* q = label->qw()) {
            q->setCursor(Qt::PointingHandCursor);
        }
        // The action is captured by copy because the click comes long after this call has
        // returned. The outer lambda can capture by reference, as it runs only inside this
        // function.
        label->bind("<Button-1>", [action](const toolkit::Event&) { action(); });
    };
    if (!guarded) {
        bind();
        return;
    }
    try {
        bind();
    } catch (...) {
    }
}

// Makes one page button of the sidebar. The active flag sets the starting colours and nothing
// else; the command goes through afficher_page, which leaves the rest to the navigation.
std::shared_ptr<KitButton> MainWindow::nav_button(const std::string& text, const std::string& page, bool active) {
    const Palette& c = c_;
    auto b = mk<KitButton>(live(sidebar_),
                           {{"text", text},
                            {"height", 38},
                            {"corner_radius", 11},
                            {"anchor", "w"},
                            {"font", font(13, true)},
                            {"fg_color", active ? colour(c, "surface2") : Value("transparent")},
                            {"hover_color", colour(c, "surface2")},
                            {"text_color", colour(c, active ? "accent" : "text")}},
                           Value(), 38);
    // The page key is copied into the command, but the window is held by its plain pointer, so the
    // window must outlive its buttons.
    b->configure({{"command", Callback([this, page] { afficher_page(page); })}});
    b->pack({{"fill", "x"}, {"padx", 14}, {"pady", 2}});
    return b;
}

void MainWindow::build_sidebar(const Palette& c, const WindowTexts& x) {
    auto sidebar = mk<KitFrame>(live(_ui_root),
                                {{"fg_color", colour(c, "sidebar")},
                                 {"corner_radius", 0},
                                 {"border_width", 1},
                                 {"border_color", colour(c, "border")}},
                                SIDEBAR_WIDTH);
    sidebar->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    // The sidebar would otherwise shrink or grow to fit its children. Turning propagation off
    // keeps it at SIDEBAR_WIDTH, however long a translated button text or a profile name is.
    sidebar->grid_propagate(false);
    sidebar->pack_propagate(false);
    // Must be set before the first nav_button call, which takes its parent from this handle.
    sidebar_ = sidebar;

    auto logo_row = mk<KitFrame>(sidebar, {{"fg_color", "transparent"}});
    logo_row->pack({{"fill", "x"}, {"padx", 24}, {"pady", pair(24, 0)}});
    auto logo_box = mk<KitFrame>(logo_row,
                                 {{"corner_radius", 12},
                                  {"fg_color", colour(c, "surface2")},
                                  {"border_width", 1},
                                  {"border_color", colour(c, "border")}},
                                 56, 56);
    logo_box->pack({{"side", "left"}});
    // Keeps the box at 56 by 56 whatever the size of the image or letter inside it.
    logo_box->pack_propagate(false);
    std::shared_ptr<KitLabel> logo;
    // Without a logo image, the letter Q in the accent colour takes its place.
    if (icons_._sidebar_logo_image) {
        logo = mk<KitLabel>(logo_box, {{"text", ""}, {"image", icons_._sidebar_logo_image}});
    } else {
        logo = mk<KitLabel>(logo_box,
                            {{"text", "Q"}, {"font", font_family("Trebuchet MS", 27, true)},
                             {"text_color", colour(c, "accent")}});
    }
    logo->pack({{"expand", true}});
    sidebar_logo_label = logo;

    auto brand_col = mk<KitFrame>(logo_row, {{"fg_color", "transparent"}});
    brand_col->pack({{"side", "left"}, {"padx", pair(10, 0)}, {"fill", "both"}, {"expand", true}});
    auto brand = mk<KitLabel>(brand_col, {{"text", "QUENZA"},
                                          {"font", font_family("Trebuchet MS", 27, true)},
                                          {"text_color", colour(c, "accent")},
                                          {"anchor", "w"}});
    brand->pack({{"anchor", "w"}, {"pady", pair(14, 0)}});

    auto profile_row = mk<KitFrame>(sidebar, {{"fg_color", "transparent"}});
    profile_row->pack({{"fill", "x"}, {"padx", pair(24, 18)}, {"pady", pair(18, 8)}});
    // The callback may be missing or may return an empty name. Both cases show the text for an
    // empty profile, and retexter makes the same choice again in the new language.
    std::string nom = state_.profil_nom_affiche ? state_.profil_nom_affiche() : std::string();
    if (nom.empty()) {
        nom = x.profile_empty();
    }
    auto name = mk<KitLabel>(profile_row, {{"text", nom},
                                           {"font", font(14, true)},
                                           {"text_color", colour(c, "muted")},
                                           {"anchor", "w"},
                                           {"justify", "left"}});
    name->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
    sidebar_profile_name = name;

    // The second argument is the key handed to the navigation on a click, not a text, so it stays
    // the same in all languages. Home alone starts with the active colours; construire shows the
    // current page at its end.
    pw.nav_home = nav_button(x.nav("home"), "home", true);
    pw.nav_organize = nav_button(x.nav("organize"), "organize", false);
    pw.nav_auto = nav_button(x.nav("auto"), "auto", false);
    pw.nav_history = nav_button(x.nav("history"), "history", false);
    pw.nav_settings = nav_button(x.nav("settings"), "settings", false);
    pw.nav_faq = nav_button(x.nav("faq"), "faq", false);
    pw.nav_reviews = nav_button(x.nav("reviews"), "reviews", false);

    mk<KitFrame>(sidebar, {{"fg_color", colour(c, "border")}}, Value(), 1)
        ->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(6, 4)}});
    // Built by hand rather than with nav_button because it carries a border in the business
    // colour. It also sits between two separator lines, apart from the other pages.
    auto nav_ent = mk<KitButton>(sidebar,
                                 {{"text", x.nav("entreprise")},
                                  {"corner_radius", 11},
                                  {"anchor", "w"},
                                  {"font", font(13, true)},
                                  {"fg_color", "transparent"},
                                  {"hover_color", colour(c, "surface2")},
                                  {"text_color", colour(c, "text")},
                                  {"border_width", 1},
                                  {"border_color", colour(c, "business")},
                                  {"command", Callback([this] { afficher_page("entreprise"); })}},
                                 Value(), 38);
    nav_ent->pack({{"fill", "x"}, {"padx", 14}, {"pady", 2}});
    pw.nav_entreprise = nav_ent;
    // Called once the button's handle is in pw, so the navigation can find the button it has to
    // update.
    navigation_->_maj_nav_entreprise();
    mk<KitFrame>(sidebar, {{"fg_color", colour(c, "border")}}, Value(), 1)
        ->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(6, 0)}});

    auto zone = mk<KitFrame>(sidebar, {{"fg_color", "transparent"}});
    // Packed against the bottom edge, so the zone stays there while the buttons above stack from
    // the top.
    zone->pack({{"side", "bottom"}, {"fill", "x"}, {"padx", 16}, {"pady", pair(0, 0)}});
    _masc_zone = zone;
    auto cadre = mk<KitFrame>(zone, {{"fg_color", "transparent"}}, 96, 96);
    // The frame keeps its 96 by 96 size whatever the hook below puts in it, so the caption under
    // it does not move.
    cadre->pack_propagate(false);
    cadre->pack({{"pady", pair(2, 0)}});
    _masc_cadre = cadre;
    auto legende = mk<KitLabel>(zone, {{"text", x.mascot_caption()},
                                       {"font", font(12, true)},
                                       {"text_color", colour(c, "muted")}});
    legende->pack({{"pady", pair(0, 4)}});
    _masc_legende = legende;
    // The hook is tested at the click, so without one the caption still looks like a link but does
    // nothing. The link is guarded, so a failed binding does not stop the sidebar.
    make_link(legende, [this] {
        if (hooks_.masc_clic) hooks_.masc_clic();
    }, true);
    // The mascot is drawn by the hook inside the fixed frame. Without the hook the frame stays
    // empty and the caption is still shown.
    if (hooks_.masc_construire) {
        hooks_.masc_construire(cadre, c);
    }
}

void MainWindow::build_header(const Palette& c, const WindowTexts& x) {
    auto content = mk<KitFrame>(live(_ui_root), {{"fg_color", colour(c, "bg")}, {"corner_radius", 0}});
    content->grid({{"row", 0}, {"column", 1}, {"sticky", "nsew"}});
    // Row 1, the pages, takes the spare height, so a taller window enlarges the page and not the
    // header above it.
    content->grid_rowconfigure(1, {{"weight", 1}});
    content->grid_columnconfigure(0, {{"weight", 1}});

    auto header = mk<KitFrame>(content,
                               {{"fg_color", colour(c, "surface")},
                                {"corner_radius", 0},
                                {"border_width", 1},
                                {"border_color", colour(c, "border")}},
                               Value(), 136);
    header->grid({{"row", 0}, {"column", 0}, {"sticky", "ew"}});
    // The left column takes the spare width, which pushes the badge and the language menu to the
    // right edge.
    header->grid_columnconfigure(0, {{"weight", 1}});

    auto left_head = mk<KitFrame>(header, {{"fg_color", "transparent"}});
    left_head->grid({{"row", 0}, {"column", 0}, {"sticky", "w"}, {"padx", 30}, {"pady", 18}});
    auto tag_row = mk<KitFrame>(left_head, {{"fg_color", "transparent"}});
    tag_row->pack({{"anchor", "w"}});
    mk<KitLabel>(tag_row, {{"text", "✦"}, {"font", font(18)}, {"text_color", colour(c, "accent")}})
        ->pack({{"side", "left"}, {"padx", pair(0, 10)}});
    auto tag = mk<KitLabel>(tag_row,
                            {{"text", x.tagline()}, {"font", font(16, true)}, {"text_color", colour(c, "accent")}});
    tag->pack({{"side", "left"}});
    lbl_tag = tag;
    auto sub = mk<KitLabel>(left_head,
                            {{"text", x.subtitle()}, {"font", font(14)}, {"text_color", colour(c, "muted")}});
    sub->pack({{"anchor", "w"}, {"pady", pair(4, 0)}});
    subtitle_label = sub;

    auto head_right = mk<KitFrame>(header, {{"fg_color", "transparent"}});
    head_right->grid({{"row", 0}, {"column", 1}, {"sticky", "e"}, {"padx", 26}});
    auto badge = mk<KitLabel>(head_right, {{"text", x.badge_secu()},
                                           {"font", font(14, true)},
                                           {"text_color", colour(c, "success")},
                                           {"fg_color", colour(c, "success_bg")},
                                           {"corner_radius", 10},
                                           {"padx", 12},
                                           {"pady", 6}});
    badge->pack({{"side", "left"}, {"padx", 5}});
    badge_secu = badge;

    // The menu passes the chosen code to the hook and changes no text itself. New texts arrive
    // through retexter, which also sets both language menus to the language in force.
    auto menu = menu_langues(head_right, c, 70, 32, *state_.lang, [this](const std::string& code) {
        if (hooks_.changer_langue) hooks_.changer_langue(code);
    });
    menu->pack({{"side", "left"}, {"padx", pair(8, 0)}});
    opt_lang = menu;

    auto pages = mk<KitFrame>(content, {{"fg_color", colour(c, "bg")}, {"corner_radius", 0}});
    pages->grid({{"row", 1}, {"column", 0}, {"sticky", "nsew"}});
    pages->grid_rowconfigure(0, {{"weight", 1}});
    pages->grid_columnconfigure(0, {{"weight", 1}});
    // The pages are children of this frame. Its single cell has all the weight, so a page placed
    // there with a full sticky fills the area under the header.
    _pages_frame = pages;
}

// Builds the home page, a single card with a greeting and a start button. The handles kept here
// are for retexter; the button leads to the Organise page by the same path as its sidebar entry.
void MainWindow::build_home(const Palette& c, const WindowTexts& x) {
    auto page = _page_defilante(live(_pages_frame), c, 20);
    pw.page_home = page;
    auto hero = mk<KitFrame>(page, look::carte(c, 18));
    hero->pack({{"fill", "x"}, {"padx", 28}, {"pady", 28}});
    auto welcome = mk<KitLabel>(hero, {{"text", x.home_welcome()},
                                       {"font", font(27, true)},
                                       {"text_color", colour(c, "text")},
                                       {"anchor", "w"}});
    welcome->pack({{"fill", "x"}, {"padx", 26}, {"pady", pair(22, 4)}});
    home_welcome = welcome;
    auto sub = mk<KitLabel>(hero, {{"text", x.home_subtitle()},
                                   {"font", font(12)},
                                   {"text_color", colour(c, "muted")},
                                   {"anchor", "w"}});
    sub->pack({{"fill", "x"}, {"padx", 26}});
    home_subtitle = sub;
    auto start = mk<KitButton>(hero,
                               {{"text", x.home_start()},
                                {"command", Callback([this] { afficher_page("organize"); })},
                                {"corner_radius", 10},
                                {"fg_color", colour(c, "accent")},
                                {"hover_color", colour(c, "accent_hover")},
                                {"text_color", colour(c, "white")},
                                {"font", font(14, true)}},
                               230, 40);
    start->pack({{"anchor", "w"}, {"padx", 26}, {"pady", 22}});
    home_start = start;
}

// Builds the settings page as a header card above a two-column grid. The profile card spans row 0,
// support and appearance share row 1, and language and about share row 2. The local lambdas hold
// the label, entry and switch styles, so the cards stay alike.
void MainWindow::build_settings(const Palette& c, const WindowTexts& x) {
    auto page = _page_defilante(live(_pages_frame), c, 20);
    pw.page_settings = page;
    auto title_label = [&](const std::shared_ptr<W>& parent, const std::string& text) {
        return mk<KitLabel>(parent,
                            {{"text", text}, {"font", font(14, true)}, {"text_color", colour(c, "text")}, {"anchor", "w"}});
    };
    auto muted_label = [&](const std::shared_ptr<W>& parent, const std::string& text) {
        return mk<KitLabel>(parent,
                            {{"text", text}, {"font", font(12)}, {"text_color", colour(c, "muted")}, {"anchor", "w"}});
    };
    // Takes the horizontal margin, then the space above and below, in that order. A call with 18,
    // 16, 12 gives 18 on each side, 16 above and 12 below.
    auto pack_x = [](const std::shared_ptr<W>& w, int padx, int before, int after) {
        w->pack({{"fill", "x"}, {"padx", padx}, {"pady", pair(before, after)}});
    };

    auto header = mk<KitFrame>(page, look::carte(c, 16));
    pack_x(header, 28, 28, 14);
    std::tie(settings_title, settings_subtitle) = header_labels(header, c, x.settings_title(), x.settings_subtitle());

    auto grid = mk<KitFrame>(page, {{"fg_color", "transparent"}});
    pack_x(grid, 28, 0, 28);
    // Equal weights in one uniform group keep the two columns equally wide, even when one card
    // holds longer texts. The left cards have 7 on their right and the right cards 7 on their
    // left, which makes a gap of 14.
    grid->grid_columnconfigure(0, {{"weight", 1}, {"uniform", "settings"}});
    grid->grid_columnconfigure(1, {{"weight", 1}, {"uniform", "settings"}});

    // Profile card.
    auto profile_card = mk<KitFrame>(grid, look::carte(c, 16));
    profile_card->grid({{"row", 0}, {"column", 0}, {"columnspan", 2}, {"sticky", "nsew"}, {"pady", 7}});
    auto ptitle = title_label(profile_card, x.profile_title());
    pack_x(ptitle, 18, 16, 12);
    profile_title_label = ptitle;
    auto row = mk<KitFrame>(profile_card, {{"fg_color", "transparent"}});
    pack_x(row, 18, 0, 12);
    for (int col = 0; col < 3; ++col) {
        // No column takes spare width, so the three entries keep their fixed widths and stay
        // together on the left.
        row->grid_columnconfigure(col, {{"weight", 0}});
    }
    // Lengths count code points, so an accented or emoji name is not cut short.
    const std::string name_limit = toolkit::register_validate(
        *row, [](const std::string& proposed) { return utf8_length(proposed) <= 12; });
    // The validator receives, through %P, the text as it would be after the keystroke, and its
    // answer accepts or refuses the edit. With the name limit, a twelfth character is accepted and
    // a thirteenth refused, so the entry keeps its former content.
    auto entry = [&](const std::string& placeholder, int width, const std::string& token) {
        return mk<KitEntry>(row,
                            {{"placeholder_text", placeholder},
                             {"validate", "key"},
                             {"validatecommand", List{Value(token), Value("%P")}}},
                            width, 34);
    };
    auto first = entry(x.profile_placeholder("first_name"), 150, name_limit);
    first->grid({{"row", 0}, {"column", 0}, {"sticky", "w"}, {"padx", pair(0, 6)}});
    auto last = entry(x.profile_placeholder("last_name"), 150, name_limit);
    last->grid({{"row", 0}, {"column", 1}, {"sticky", "w"}, {"padx", 6}});
    // The e-mail has a validator of its own because its limit is 254 code points instead of 12.
    // Both are registered on the row that holds the entries.
    const std::string email_limit = toolkit::register_validate(
        *row, [](const std::string& proposed) { return utf8_length(proposed) <= 254; });
    auto email = entry(x.profile_placeholder("email"), 400, email_limit);
    email->grid({{"row", 0}, {"column", 2}, {"sticky", "w"}, {"padx", pair(6, 0)}});
    // The entries start with the profile copied into state_. From then on the current values are
    // in the widgets, and profile_entries reads them back.
    first->insert(0, state_.profile.first_name);
    last->insert(0, state_.profile.last_name);
    email->insert(0, state_.profile.email);
    profile_first_name_entry = first;
    profile_last_name_entry = last;
    profile_email_entry = email;
    auto save = mk<KitButton>(profile_card,
                              {{"text", x.profile_save()},
                               {"command", Callback([this] {
                                    // Saving is left to the callback from the state, tested at the
                                    // click. A window built without one shows the button, but
                                    // pressing it does nothing.
                                    if (state_.enregistrer_profil) state_.enregistrer_profil();
                                })},
                               {"corner_radius", 9},
                               {"fg_color", colour(c, "accent")},
                               {"hover_color", colour(c, "accent_hover")},
                               {"text_color", "white"},
                               {"font", font(14, true)}},
                              Value(), 32);
    save->pack({{"anchor", "e"}, {"padx", 18}, {"pady", pair(0, 16)}});
    profile_save_button = save;

    // Support card.
    auto account = mk<KitFrame>(grid, look::carte(c, 16));
    account->grid({{"row", 1}, {"column", 0}, {"sticky", "nsew"}, {"padx", pair(0, 7)}, {"pady", 7}});
    auto atitle = title_label(account, x.support_heading());
    pack_x(atitle, 18, 16, 12);
    settings_account_title = atitle;
    auto slabel = muted_label(account, x.support_label());
    slabel->pack({{"fill", "x"}, {"padx", 18}});
    settings_support_label = slabel;
    auto svalue = mk<KitLabel>(account, {{"text", std::string(QUENZA_SUPPORT_EMAIL)},
                                         {"font", font(14, true)},
                                         {"text_color", colour(c, "cyan")},
                                         {"anchor", "w"}});
    pack_x(svalue, 18, 3, 18);
    settings_support_value = svalue;
    // The support hook takes the click when it is set; otherwise a mailto address is opened
    // through ouvrir. This link is not guarded, so an error while binding it stops the building of
    // the page.
    make_link(svalue, [this] {
        if (hooks_.ecrire_au_support) {
            hooks_.ecrire_au_support();
        } else {
            ouvrir("mailto:" + std::string(QUENZA_SUPPORT_EMAIL));
        }
    }, false);

    // Appearance card.
    auto settings_switch = [&](const std::shared_ptr<W>& parent, std::function<void()> command) {
        // The visible wording is a separate label beside the switch, so the switch has an empty
        // text and retexter changes the label alone. The command is copied, and an empty one makes
        // the switch move with no further effect.
        return mk<KitSwitch>(parent,
                             {{"text", ""},
                              {"fg_color", colour(c, "disabled")},
                              {"progress_color", colour(c, "accent")},
                              {"button_color", List{Value("#9CA3AF"), Value("#FFFFFF")}},
                              {"button_hover_color", List{Value("#6B7280"), Value("#FFFFFF")}},
                              {"command", Callback([command] {
                                   if (command) command();
                               })}},
                             42, 20);
    };
    auto appearance = mk<KitFrame>(grid, look::carte(c, 16));
    appearance->grid({{"row", 1}, {"column", 1}, {"sticky", "nsew"}, {"padx", pair(7, 0)}, {"pady", 7}});
    auto aptitle = title_label(appearance, x.appearance_title());
    pack_x(aptitle, 18, 16, 12);
    settings_appearance_title = aptitle;

    auto theme_row = mk<KitFrame>(appearance, {{"fg_color", "transparent"}});
    pack_x(theme_row, 18, 0, 10);
    // This label depends on the theme as well as the language, so retexter passes the mode again
    // when it changes the text.
    auto ltheme = muted_label(theme_row, x.theme_label(*state_.theme_mode));
    ltheme->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
    lbl_theme = ltheme;
    // The same label is kept twice: lbl_theme serves retexter, and the copy in pw is there for the
    // navigation, which carries out the theme change. The switch below is stored twice in the same
    // way.
    pw.lbl_theme = ltheme;
    auto tswitch = settings_switch(theme_row, [this] { navigation_->_changer_theme(); });
    tswitch->pack({{"side", "right"}});
    // The switch is on for the value dark and stays off for any other mode.
    if (*state_.theme_mode == "dark") {
        tswitch->select();
    }
    theme_switch = tswitch;
    pw.theme_switch = tswitch;

    auto masc_row = mk<KitFrame>(appearance, {{"fg_color", "transparent"}});
    pack_x(masc_row, 18, 0, 10);
    auto lmasc = muted_label(masc_row, x.mascot_switch());
    lbl_mascotte = lmasc;
    // The hook is copied when the page is built, unlike the clicks that read hooks_ when they
    // happen. Assigning masc_basculer afterwards has no effect on this switch.
    auto mswitch = settings_switch(masc_row, hooks_.masc_basculer);
    // The switch is packed first: in a narrow card the label is cut, never
    // the switch.
    mswitch->pack({{"side", "right"}});
    lmasc->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
    // With no visibility hook the mascot counts as shown and the switch starts on. With a hook,
    // its answer decides.
    if (!hooks_.masc_visible || hooks_.masc_visible()) {
        mswitch->select();
    }
    mascotte_switch = mswitch;

    auto stats_row = mk<KitFrame>(appearance, {{"fg_color", "transparent"}});
    pack_x(stats_row, 18, 0, 18);
    auto lst = muted_label(stats_row, x.stats_label());
    lbl_stats = lst;
    auto sswitch = settings_switch(stats_row, hooks_.stats_basculer);
    sswitch->pack({{"side", "right"}});
    lst->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
    {
        // Without a loading hook the record is an empty object, so the switch stays off.
        const Json record = hooks_.stats_charger ? hooks_.stats_charger() : Json::object();
        // Only the boolean true itself is a consent.
        if (record.is_object()) {
            // A record with accord set to true turns the switch on. The number 1, the string
            // "true", null or a missing key leave it off, and so does a record that is not an
            // object.
            auto it = record.find("accord");
            if (it != record.end() && it->is_boolean() && it->get<bool>()) {
                sswitch->select();
            }
        }
    }
    stats_switch = sswitch;

    // Language card.
    auto language = mk<KitFrame>(grid, look::carte(c, 16));
    language->grid({{"row", 2}, {"column", 0}, {"sticky", "nsew"}, {"padx", pair(0, 7)}, {"pady", 7}});
    auto ltitle = title_label(language, x.language_title());
    pack_x(ltitle, 18, 16, 12);
    settings_language_title = ltitle;
    // The second language menu, built by the same helper as the one in the header and calling the
    // same hook, so a choice made in either takes the same path.
    auto lmenu = menu_langues(language, c, Value(), 34, *state_.lang, [this](const std::string& code) {
        if (hooks_.changer_langue) hooks_.changer_langue(code);
    });
    pack_x(lmenu, 18, 0, 18);
    settings_language_menu = lmenu;

    // About card.
    auto info = mk<KitFrame>(grid, look::carte(c, 16));
    info->grid({{"row", 2}, {"column", 1}, {"sticky", "nsew"}, {"padx", pair(7, 0)}, {"pady", 7}});
    auto ititle = title_label(info, x.about_title());
    pack_x(ititle, 18, 16, 10);
    settings_about_title = ititle;
    auto upd = muted_label(info, x.updates_label());
    pack_x(upd, 18, 0, 8);
    settings_updates_label = upd;
    auto version = muted_label(info, x.version_text());
    pack_x(version, 18, 0, 10);
    settings_about_value = version;
    auto legal_row = mk<KitFrame>(info, {{"fg_color", "transparent"}});
    pack_x(legal_row, 18, 0, 10);
    // Gives the legal texts the look of links. make_link adds the behaviour further down, once
    // both labels are packed.
    auto link_label = [&](const std::string& text) {
        return mk<KitLabel>(legal_row, {{"text", text},
                                        {"font", font(12, false, true)},
                                        {"text_color", colour(c, "cyan")},
                                        {"anchor", "w"}});
    };
    auto cgv = link_label(x.legal("legal_cgv"));
    cgv->pack({{"side", "left"}});
    mk<KitLabel>(legal_row, {{"text", "  ·  "}, {"font", font(12)}, {"text_color", colour(c, "muted")}})
        ->pack({{"side", "left"}});
    auto licence = link_label(x.legal("legal_licence"));
    licence->pack({{"side", "left"}});
    lien_cgv = cgv;
    lien_licence = licence;
    // Both legal links are guarded, so if a click cannot be bound the text is still shown and the
    // rest of the card is built.
    make_link(cgv, [this] { ouvrir(QUENZA_CGV_PAGE_URL); }, true);
    make_link(licence, [this] { ouvrir(QUENZA_LICENCE_PAGE_URL); }, true);
    auto updates = mk<KitButton>(info,
                                 {{"text", x.download_updates()},
                                  {"command", Callback([this] {
                                       // The window does no update work itself: the click goes to
                                       // the hook, and nothing happens when it is not set.
                                       if (hooks_.bouton_mises_a_jour) hooks_.bouton_mises_a_jour();
                                   })},
                                  {"corner_radius", 9},
                                  {"fg_color", colour(c, "surface2")},
                                  {"hover_color", colour(c, "border")},
                                  {"text_color", colour(c, "text")},
                                  {"font", font(14, true)}},
                                 220, 32);
    updates->pack({{"anchor", "e"}, {"padx", 18}, {"pady", pair(0, 16)}});
    settings_download_updates_button = updates;
}

// Builds the FAQ page, then the history page. The two are independent, and both leave their
// content to others: the FAQ entries go into faq_content and the history list into history_body.
void MainWindow::build_faq_history(const Palette& c, const WindowTexts& x) {
    auto page = _page_defilante(live(_pages_frame), c, 20);
    pw.page_faq = page;
    auto header = mk<KitFrame>(page, look::carte(c, 16));
    header->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(28, 14)}});
    std::tie(faq_page_title, faq_page_subtitle) = header_labels(header, c, x.faq_title(), x.faq_subtitle());
    auto faq_card = mk<KitFrame>(page, look::carte(c, 16));
    faq_card->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(0, 14)}});
    auto title_row = mk<KitFrame>(faq_card, {{"fg_color", "transparent"}});
    title_row->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(16, 8)}});
    auto icon = mk<KitLabel>(title_row, {{"text", "❓"},
                                         {"font", font(14, true)},
                                         {"text_color", look::couleur_ou(c, "danger", toolkit::Value("#EF4444"))}});
    icon->pack({{"side", "left"}, {"padx", pair(0, 10)}});
    settings_faq_icon = icon;
    auto ctitle = mk<KitLabel>(title_row, {{"text", x.faq_card_title()},
                                           {"font", font(14, true)},
                                           {"text_color", colour(c, "text")},
                                           {"anchor", "w"}});
    ctitle->pack({{"side", "left"}});
    settings_faq_title = ctitle;

    // The variable exists before the entry because the entry is bound to it when it is created. It
    // is a member, shared with the code that handles the search.
    faq_search_var = std::make_shared<toolkit::StringVar>();
    // The placeholder is ordinary text of the variable, told apart from a
    // query by comparison.
    _faq_search_placeholder = x.faq_search();
    // The focus flag and the remembered placeholder are set before the variable gets its first
    // text, so a comparison made from then on finds the placeholder and does not take it for a
    // query.
    _faq_search_has_focus = false;
    faq_search_var->set(_faq_search_placeholder);
    auto search = mk<KitEntry>(faq_card,
                               {{"textvariable", faq_search_var},
                                {"fg_color", colour(c, "surface2")},
                                {"border_color", colour(c, "border")},
                                {"text_color", colour(c, "muted")},
                                {"font", font(12)}},
                               Value(), 36);
    search->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 12)}});
    faq_search_entry = search;
    // Each search event is bound only when its hook exists. An entry without them can still be
    // typed in, but then nothing here reacts to focus or to the Return key.
    if (hooks_.faq_search_focus_in) search->bind("<FocusIn>", hooks_.faq_search_focus_in);
    if (hooks_.faq_search_submit) search->bind("<Return>", hooks_.faq_search_submit);
    if (hooks_.faq_search_focus_out) search->bind("<FocusOut>", hooks_.faq_search_focus_out);
    auto content = mk<KitFrame>(faq_card, {{"fg_color", "transparent"}});
    content->pack({{"fill", "x"}, {"padx", 14}, {"pady", pair(0, 14)}});
    faq_content = content;
    // The plus sign adds the handler to those already bound to the event, so handlers the frame
    // may have are not replaced.
    if (hooks_.faq_on_configure) content->bind("<Configure>", hooks_.faq_on_configure, "+");
    // Runs once the search variable, the entry and the content frame are all in place, so the hook
    // can use any of them.
    if (hooks_.initialiser_faq) hooks_.initialiser_faq();

    auto history = mk<KitFrame>(live(_pages_frame), {{"fg_color", colour(c, "bg")}, {"corner_radius", 0}});
    history->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    // The list in row 1 takes the spare height and scrolls within it, while the header card in row
    // 0 keeps its size.
    history->grid_rowconfigure(1, {{"weight", 1}});
    history->grid_columnconfigure(0, {{"weight", 1}});
    pw.page_history = history;
    auto hheader = mk<KitFrame>(history, look::carte(c, 16));
    hheader->grid({{"row", 0}, {"column", 0}, {"sticky", "ew"}, {"padx", 28}, {"pady", pair(28, 14)}});
    history_header = hheader;
    // The subtitle of this header doubles as the history summary. It starts with the loading text
    // and is kept under its own handle, so that it can be replaced later.
    std::tie(history_title, history_summary_label) = header_labels(hheader, c, x.history_title(), x.history_loading());
    auto body = mk<toolkit::KitScrollableFrame>(history, look::carte(c, 14));
    body->grid({{"row", 1}, {"column", 0}, {"sticky", "nsew"}, {"padx", 28}, {"pady", pair(0, 28)}});
    // Makes one scroll unit of the list 40 pixels.
    body->_parent_canvas.configure({{"yscrollincrement", 40}});
    history_body = body;
}

// Builds the reviews page: a header, three equal cards with the same neutral content, and an
// invitation card with a button and a mail link.
void MainWindow::build_reviews(const Palette& c, const WindowTexts& x) {
    auto page = _page_defilante(live(_pages_frame), c, 0);
    pw.page_reviews = page;
    auto header = mk<KitFrame>(page, look::carte(c, 16));
    header->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(28, 14)}});
    std::tie(reviews_title, reviews_subtitle) = header_labels(header, c, x.reviews_title(), x.reviews_subtitle());

    auto grid = mk<KitFrame>(page, {{"fg_color", "transparent"}});
    grid->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(0, 6)}});
    for (int idx = 0; idx < 3; ++idx) {
        // One uniform group keeps the three columns equally wide, whatever the length of the
        // translated texts.
        grid->grid_columnconfigure(idx, {{"weight", 1}, {"uniform", "reviews"}});
    }
    // The lists are emptied first because construire may run again. Otherwise the handles of the
    // earlier cards would stay in front of the new ones.
    review_slot_titles.clear();
    review_slot_texts.clear();
    for (int idx = 0; idx < 3; ++idx) {
        auto slot = mk<KitFrame>(grid, look::carte(c, 16));
        slot->grid({{"row", 0}, {"column", idx}, {"sticky", "nsew"}, {"padx", 6}, {"pady", 6}});
        mk<KitFrame>(slot, {{"corner_radius", 2}, {"fg_color", colour(c, "accent")}}, Value(), 3)
            ->pack({{"fill", "x"}, {"padx", 14}, {"pady", pair(12, 0)}});
        mk<KitLabel>(slot, {{"text", "“"}, {"font", font(38, true)}, {"text_color", colour(c, "accent")}, {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(6, 0)}});
        // The stars are a fixed text, the same in each card and in all languages, so no handle is
        // kept for them. The title and the text are stored in the lists that retexter goes
        // through.
        mk<KitLabel>(slot, {{"text", "☆ ☆ ☆ ☆ ☆"},
                            {"font", font(15, true)},
                            {"text_color", colour(c, "muted")},
                            {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 8)}});
        auto slot_title = mk<KitLabel>(slot, {{"text", x.review_slot_title()},
                                              {"font", font(16, true)},
                                              {"text_color", colour(c, "text")},
                                              {"anchor", "w"}});
        slot_title->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 4)}});
        auto slot_text = mk<KitLabel>(slot, {{"text", x.review_slot_text()},
                                             {"font", font(12)},
                                             {"text_color", colour(c, "muted")},
                                             {"anchor", "w"},
                                             {"justify", "left"},
                                             {"wraplength", 220}});
        slot_text->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 18)}});
        review_slot_titles.push_back(slot_title);
        review_slot_texts.push_back(slot_text);
    }

    auto invite = mk<KitFrame>(page, look::carte(c, 16));
    // The margin of 34 lines this card up with the ones above: their grid has a margin of 28 and
    // each card adds 6 of its own. Changing one of these values means changing the others.
    invite->pack({{"fill", "x"}, {"padx", 34}, {"pady", pair(8, 28)}});
    mk<KitFrame>(invite, {{"corner_radius", 2}, {"fg_color", colour(c, "cyan")}}, Value(), 3)
        ->pack({{"fill", "x"}, {"padx", 14}, {"pady", pair(12, 0)}});
    auto text = mk<KitLabel>(invite, {{"text", x.review_invite_text()},
                                      {"font", font(13)},
                                      {"text_color", colour(c, "text")},
                                      {"anchor", "w"},
                                      {"justify", "left"},
                                      {"wraplength", 560}});
    text->pack({{"fill", "x"}, {"padx", 22}, {"pady", pair(16, 12)}});
    review_invite_text = text;
    // Opens the contact page through ouvrir, so the opening hook applies here as it does to the
    // other links.
    auto btn = mk<KitButton>(invite,
                             {{"text", x.review_invite_btn()},
                              {"command", Callback([this] { ouvrir(std::string(QUENZA_CONTACT_PAGE_URL)); })},
                              {"fg_color", colour(c, "accent")},
                              {"hover_color", colour(c, "accent_hover")},
                              {"text_color", "#FFFFFF"},
                              {"font", font(14, true)},
                              {"corner_radius", 10}},
                             Value(), 38);
    btn->pack({{"anchor", "w"}, {"padx", 22}, {"pady", pair(0, 10)}});
    review_invite_btn = btn;
    auto mail = mk<KitLabel>(invite, {{"text", x.review_invite_mail()},
                                      {"font", font(12)},
                                      {"text_color", colour(c, "muted")},
                                      {"anchor", "w"}});
    mail->pack({{"fill", "x"}, {"padx", 22}, {"pady", pair(0, 18)}});
    review_invite_mail = mail;
    // The subject is part of an address, so its spaces are written as %20 and the mail program
    // shows "QUENZA - Mon avis". The link is not guarded, so a binding error leaves this builder.
    make_link(mail, [this] {
        ouvrir("mailto:" + std::string(QUENZA_CONTACT_EMAIL) + "?subject=QUENZA%20-%20Mon%20avis");
    }, false);
}

// Adds a help button with its caption at the right end of a row and returns the button. The
// caption is recorded in help_labels, which is how retexter reaches captions in rows built
// elsewhere. An empty command gives a button that does nothing.
std::shared_ptr<KitButton> MainWindow::_bouton_aide(const std::shared_ptr<W>& parent, std::function<void()> commande,
                                                    const Palette& c, const Json& t) {
    auto button = mk<KitButton>(parent,
                                {{"text", "?"},
                                 {"corner_radius", 12},
                                 {"fg_color", colour(c, "surface2")},
                                 {"hover_color", colour(c, "border")},
                                 {"text_color", colour(c, "accent")},
                                 {"font", font(14, true)},
                                 {"command", Callback([commande] {
                                      if (commande) commande();
                                  })}},
                                24, 24);
    auto caption = mk<KitLabel>(parent, {{"text", required_text(t, "TEXTS", "help_label")},
                                         {"font", font(12, true)},
                                         {"text_color", colour(c, "muted")},
                                         {"anchor", "e"}});
    // The pair goes ahead of what the row packed on its left (the title),
    // after any pair already at its right end: the packer serves it before
    // the title, so in a narrow window the title is cut, not the button.
    Value first_left;
    // Looks for the first packed widget that is not on the right. In a row holding an icon box and
    // a title, both on the left, it finds the box, and the packing order becomes caption, button,
    // box, title. A second pair skips the first and lands to its left.
    if (auto* row = dynamic_cast<toolkit::Container*>(parent->_cm())) {
        for (const auto& w : row->_pk) {
            auto s = w.lock();
            // The row holds weak references, so a widget that is already gone is passed over.
            if (!s) continue;
            auto side = s->_gopt.find("side");
            // A widget packed with no side option counts as not on the right, so the pair goes
            // ahead of it too.
            if (side == s->_gopt.end() || side->second.to_text() != "right") {
                first_left = Value(s);
                break;
            }
        }
    }
    // Of the two, the caption is packed first and so takes the outer right edge, with a margin of
    // 6. The button, packed next against the same widget, ends up just left of the caption.
    caption->pack({{"side", "right"}, {"padx", pair(0, 6)}, {"before", first_left}});
    help_labels.push_back(caption);
    // Uses the same reference widget as the caption, so the button comes after the caption and
    // still before the title.
    button->pack({{"side", "right"}, {"before", first_left}});
    return button;
}

// Builds the title row of a numbered section: a symbol box, the title and the help button. It
// reads c_ and t_, so construire must have set them first. The label and the row are both
// returned, so the caller can change the text or add to the row.
MainWindow::SectionTitle MainWindow::section_title(const std::shared_ptr<W>& parent, const std::string& text,
                                                    int number) {
    const Palette& c = c_;
    auto row = mk<KitFrame>(parent, {{"fg_color", "transparent"}});
    row->pack({{"fill", "x"}, {"padx", pair(18, 38)}, {"pady", pair(16, 8)}});
    auto box = mk<KitFrame>(row, {{"corner_radius", 10}, {"fg_color", colour(c, "surface2")}}, 34, 34);
    box->pack({{"side", "left"}});
    // Keeps the symbol box at 34 by 34, so titles start at the same place whichever symbol is
    // shown.
    box->pack_propagate(false);
    // Sections 1 to 4 have symbols of their own; any other number gets a bullet.
    const char* symbol = number == 1 ? "▣" : number == 2 ? "◎" : number == 3 ? "☷" : number == 4 ? "⌕" : "•";
    mk<KitLabel>(box, {{"text", symbol}, {"font", font(16)}, {"text_color", colour(c, "accent")}})
        ->pack({{"expand", true}});
    auto label = mk<KitLabel>(row, {{"text", text},
                                    {"font", font(14, true)},
                                    {"text_color", colour(c, "text")},
                                    {"anchor", "w"}});
    label->pack({{"side", "left"}, {"padx", 10}});
    // Called after the box and the title are packed, because _bouton_aide looks for them in order
    // to place itself ahead. The click gives the hook the same number that chose the symbol.
    _bouton_aide(row, [this, number] {
        if (hooks_.afficher_aide_etape) hooks_.afficher_aide_etape(number);
    }, c, t_);
    return {label, row};
}

// Returns null when the settings page has not been built or the switch is gone, so the caller must
// test the result.
std::shared_ptr<W> MainWindow::interrupteur_theme() const { return live(theme_switch); }

// Records in pw an action bar built outside this class, next to the handles the builders put
// there.
void MainWindow::noter_barre_action(const std::shared_ptr<KitFrame>& barre) { pw.action_bar = barre; }

// All three entries must be live; if one is gone the result is empty, not a partly filled profile.
// A caller can thus tell a form that is not there from one whose fields were left blank.
std::optional<LocalProfile> MainWindow::profile_entries() const {
    auto first = live(profile_first_name_entry);
    auto last = live(profile_last_name_entry);
    auto email = live(profile_email_entry);
    if (!first || !last || !email) {
        return std::nullopt;
    }
    LocalProfile p;
    p.first_name = first->get();
    p.last_name = last->get();
    p.email = email->get();
    return p;
}

// Shows the name exactly as given. The replacement text for an empty profile is chosen in
// build_sidebar and retexter, not here.
void MainWindow::afficher_nom_profil(const std::string& nom) { set_text(sidebar_profile_name, nom); }

// Acts on the language menu of the header alone. A menu that is gone, or that raises a toolkit
// error while closing, is ignored, so this can be called at any moment of the window's life.
void MainWindow::desactiver_boutons() {
    if (auto m = live(opt_lang)) {
        try {
            m->configure({{"state", "disabled"}});
        } catch (const toolkit::KitError&) {
        }
    }
}

// The counterpart of desactiver_boutons, with the same tolerance for a missing menu. There is no
// count of calls: one call enables the menu again, however many times it was disabled.
void MainWindow::activer_boutons() {
    if (auto m = live(opt_lang)) {
        try {
            m->configure({{"state", "normal"}});
        } catch (const toolkit::KitError&) {
        }
    }
}

// Puts the texts of the given language on the widgets that exist, building nothing and leaving
// colours and entered values alone. It does not change the language in state_, so the caller must
// set that itself. A widget with a translated text added to a builder needs a line here too.
void MainWindow::retexter(texts::Language lang) {
    const WindowTexts x(tables_(lang), lang);
    set_text(pw.nav_home, x.nav("home"));
    set_text(pw.nav_organize, x.nav("organize"));
    set_text(pw.nav_auto, x.nav("auto"));
    set_text(pw.nav_history, x.nav("history"));
    set_text(pw.nav_settings, x.nav("settings"));
    set_text(pw.nav_faq, x.nav("faq"));
    set_text(pw.nav_reviews, x.nav("reviews"));
    set_text(pw.nav_entreprise, x.nav("entreprise"));
    set_text(_masc_legende, x.mascot_caption());
    // The name is asked for again rather than read from the label, because the label may be
    // showing the empty-profile text of the former language.
    std::string nom = state_.profil_nom_affiche ? state_.profil_nom_affiche() : std::string();
    set_text(sidebar_profile_name, nom.empty() ? x.profile_empty() : nom);
    set_text(lbl_tag, x.tagline());
    set_text(subtitle_label, x.subtitle());
    set_text(badge_secu, x.badge_secu());
    // Both language menus show the language in force, whichever was used.
    for (const auto& handle : {opt_lang, settings_language_menu}) {
        if (auto m = live(handle)) {
            // The menus show codes and not names, so their lists need no translation and only the
            // selected code is set.
            m->set(lang.str());
        }
    }
    set_text(home_welcome, x.home_welcome());
    set_text(home_subtitle, x.home_subtitle());
    set_text(home_start, x.home_start());
    set_text(settings_title, x.settings_title());
    set_text(settings_subtitle, x.settings_subtitle());
    set_text(profile_title_label, x.profile_title());
    // These entries need the placeholder option, not the text, so set_text does not fit. What the
    // user has typed is left as it is.
    for (const auto& [handle, which] : {std::pair{profile_first_name_entry, "first_name"},
                                        std::pair{profile_last_name_entry, "last_name"},
                                        std::pair{profile_email_entry, "email"}}) {
        if (auto e = live(handle)) {
            e->configure({{"placeholder_text", x.profile_placeholder(which)}});
        }
    }
    set_text(profile_save_button, x.profile_save());
    set_text(settings_account_title, x.support_heading());
    set_text(settings_support_label, x.support_label());
    set_text(settings_appearance_title, x.appearance_title());
    // The new text is chosen by language and by the present theme, so it stays right if the theme
    // has changed since the window was built.
    set_text(lbl_theme, x.theme_label(*state_.theme_mode));
    set_text(lbl_mascotte, x.mascot_switch());
    set_text(lbl_stats, x.stats_label());
    set_text(settings_language_title, x.language_title());
    set_text(settings_about_title, x.about_title());
    set_text(settings_updates_label, x.updates_label());
    set_text(settings_about_value, x.version_text());
    set_text(lien_cgv, x.legal("legal_cgv"));
    set_text(lien_licence, x.legal("legal_licence"));
    set_text(settings_download_updates_button, x.download_updates());
    set_text(faq_page_title, x.faq_title());
    set_text(faq_page_subtitle, x.faq_subtitle());
    set_text(settings_faq_title, x.faq_card_title());
    set_text(history_title, x.history_title());
    // The summary goes back to its loading text, as when the page was built, and whatever a
    // history load had put there is lost until the next one.
    set_text(history_summary_label, x.history_loading());
    set_text(reviews_title, x.reviews_title());
    set_text(reviews_subtitle, x.reviews_subtitle());
    // Each card has the same title and text, so one string serves the whole list; a card that is
    // gone is skipped by set_text.
    for (const auto& l : review_slot_titles) set_text(l, x.review_slot_title());
    for (const auto& l : review_slot_texts) set_text(l, x.review_slot_text());
    set_text(review_invite_text, x.review_invite_text());
    set_text(review_invite_btn, x.review_invite_btn());
    set_text(review_invite_mail, x.review_invite_mail());
    // A caption whose row is gone leaves the list.
    std::vector<std::weak_ptr<KitLabel>> kept;
    for (const auto& l : help_labels) {
        // Rows can be removed and built again during the window's life, each time adding a
        // caption. Rebuilding the list from the live ones keeps it from growing: with five handles
        // of which two have expired, three remain.
        if (live(l)) {
            set_text(l, x.help_label());
            kept.push_back(l);
        }
    }
    help_labels = std::move(kept);
}

}  // namespace quenza::app
