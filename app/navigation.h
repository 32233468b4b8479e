#pragma once

// Page navigation and the theme switch of the main window. The page area
// shows one page at a time; the sidebar's buttons show which. The widgets
// are reached through weak handles, so a page or button not built yet, or
// already gone, is skipped and never touched.

#include "app/icons.h"
#include "app/palette.h"
#include "texts/language.h"
#include "toolkit/widget.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitScrollableFrame;
class TopBase;
}  // namespace quenza::toolkit

namespace quenza::app {

// The page keys, in the order of the page widgets' fields.
inline constexpr std::array<const char*, 8> PAGES_NAVIGABLES = {"home", "organize", "history", "settings",
                                                                "faq",  "reviews",  "entreprise", "auto"};

struct PageWidgets {
    std::weak_ptr<toolkit::W> page_home, page_organize, page_history, page_settings, page_faq, page_reviews,
        page_entreprise, page_auto;
    std::weak_ptr<toolkit::W> nav_home, nav_organize, nav_history, nav_settings, nav_faq, nav_reviews,
        nav_entreprise, nav_auto;
    std::weak_ptr<toolkit::W> action_bar;
    std::weak_ptr<toolkit::W> lbl_theme;
    std::weak_ptr<toolkit::W> theme_switch;
};

// What navigation and the theme switch read and run of the rest of the
// program. Every hook may be empty.
struct NavigationContext {
    // Fields of the application object; must outlive the navigation.
    std::string* current_page = nullptr;
    std::string* theme_mode = nullptr;
    std::function<bool()> operation_en_cours;
    std::function<texts::Language()> lang;
    // Page refreshes run after their page is shown.
    std::function<void()> afficher_historique;
    std::function<void()> faq_sync_wraplength;
    std::function<void()> reconstruire_page_entreprise;
    std::function<void()> construire_page_auto;
    // The main window and its icons, for the theme switch.
    std::weak_ptr<toolkit::TopBase> main_window;
    WindowIcons* icons = nullptr;
};

class PageNavigation {
public:
    static constexpr int FAQ_REWRAP_MS = 30;

    PageNavigation(NavigationContext context, PageWidgets& widgets);

    // Shows `page` and highlights its button. While an operation runs only
    // the Organise page can be brought forward; a refused page changes
    // nothing, current_page included, so it always names the page shown.
    void _afficher_page(const std::string& page);
    // The page widget of `nom`, the Organise page for an unknown key; null
    // when that widget does not exist.
    std::shared_ptr<toolkit::W> _widget_page(const std::string& nom) const;
    // Removes every other page from the grid and shows `page` (none: hides
    // them all). Never throws a toolkit error.
    void _montrer_page(const std::shared_ptr<toolkit::W>& page);
    void _maj_nav_entreprise();
    // Light and dark in turn; refused during an operation, and then the
    // switch that was clicked is put back to the theme in force.
    void _changer_theme();

    // The name of the current theme: design text "dark" or "theme".
    static std::string texte_theme(texts::Language lang, const std::string& theme_mode);

private:
    NavigationContext ctx_;
    PageWidgets& w_;
};

// A new scrolling page in the page area, gridded in its one cell.
std::shared_ptr<toolkit::KitScrollableFrame> _page_defilante(const std::shared_ptr<toolkit::W>& pages,
                                                            const Palette& palette, int pas = 0);

}  // namespace quenza::app
