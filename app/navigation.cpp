/*
 * Switches pages and themes in the main window. A page request passes the running-operation check,
 * records the new key, resets the sidebar buttons, swaps the page widget, then highlights one
 * button and runs that page's refresh hook. The key is shared with the application through a
 * pointer, and the enterprise button's colours are worked out from it, so it has to be written
 * first. A theme change flips the shared mode string before the toolkit, the window icon and the
 * label are updated from it.
 */
#include "app/navigation.h"

#include "app/ui_support.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/core.h"
#include "toolkit/scrollable.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

namespace quenza::app {

namespace {

// Runs the callable at once, so lambdas passed in may capture locals by reference. Toolkit errors
// are dropped and any other exception still reaches the caller.
template <class F>
void ignore_kit_error(F&& f) {
    try {
        f();
    } catch (const toolkit::KitError&) {
    }
}

}  // namespace

// The widget struct is kept by reference: it must outlive this object, and handles filled in after
// construction are seen on the next call.
PageNavigation::PageNavigation(NavigationContext context, PageWidgets& widgets)
    : ctx_(std::move(context)), w_(widgets) {}

// The search starts from the Organise handle, which is therefore what an unmatched key returns.
std::shared_ptr<toolkit::W> PageNavigation::_widget_page(const std::string& nom) const {
    const std::weak_ptr<toolkit::W>* handle = &w_.page_organize;
    if (nom == "home") handle = &w_.page_home;
    else if (nom == "history") handle = &w_.page_history;
    else if (nom == "settings") handle = &w_.page_settings;
    else if (nom == "faq") handle = &w_.page_faq;
    else if (nom == "reviews") handle = &w_.page_reviews;
    else if (nom == "entreprise") handle = &w_.page_entreprise;
    else if (nom == "auto") handle = &w_.page_auto;
    return live(*handle);
}

void PageNavigation::_montrer_page(const std::shared_ptr<toolkit::W>& page) {
    for (const std::weak_ptr<toolkit::W>* handle :
         {&w_.page_home, &w_.page_organize, &w_.page_history, &w_.page_settings, &w_.page_faq, &w_.page_reviews,
          &w_.page_entreprise, &w_.page_auto}) {
        // Each page is hidden under its own guard, so a toolkit error on one does not leave the
        // remaining ones on screen. The requested page is skipped rather than removed and put
        // back.
        std::shared_ptr<toolkit::W> other = live(*handle);
        if (other && other != page) {
            ignore_kit_error([&] { other->grid_remove(); });
        }
    }
    // The caller's shared pointer can keep the object in memory after its widget is destroyed,
    // hence the test of _alive as well as null.
    if (page && page->_alive) {
        ignore_kit_error([&] {
            page->grid();
            page->lift();
        });
    }
}

// Enables the enterprise button and gives it its own border and hover colours. Its text takes the
// business colour when its page is current; a null current_page counts as not current.
void PageNavigation::_maj_nav_entreprise() {
    std::shared_ptr<toolkit::W> nav = live(w_.nav_entreprise);
    if (!nav) {
        return;
    }
    const Palette c = _palette();
    const bool courant = ctx_.current_page && *ctx_.current_page == "entreprise";
    ignore_kit_error([&] {
        nav->configure({{"state", "normal"},
                        {"border_color", colour(c, "business")},
                        {"hover_color", colour(c, "surface2")},
                        {"text_color", colour(c, courant ? "business" : "text")}});
    });
}

void PageNavigation::_afficher_page(const std::string& page) {
    // The comparison is with the exact key, so during an operation an unknown key is refused too,
    // although it would otherwise lead to the Organise page.
    if (ctx_.operation_en_cours && ctx_.operation_en_cours() && page != "organize") {
        return;
    }
    if (ctx_.current_page) {
        *ctx_.current_page = page;
    }
    const Palette c = _palette();
    // All eight buttons return to the neutral look first, so the branches below need to mark just
    // one and need not know which was highlighted before.
    for (const std::weak_ptr<toolkit::W>* handle : {&w_.nav_home, &w_.nav_organize, &w_.nav_history,
                                                    &w_.nav_settings, &w_.nav_faq, &w_.nav_reviews,
                                                    &w_.nav_entreprise, &w_.nav_auto}) {
        if (std::shared_ptr<toolkit::W> nav = live(*handle)) {
            nav->configure({{"fg_color", "transparent"}, {"text_color", colour(c, "text")}});
        }
    }
    // Has to follow the reset, which would otherwise overwrite the text colour set here.
    _maj_nav_entreprise();
    _montrer_page(_widget_page(page));

    auto highlight = [&](const std::weak_ptr<toolkit::W>& handle, const char* text_key) {
        if (std::shared_ptr<toolkit::W> nav = live(handle)) {
            nav->configure({{"fg_color", colour(c, "surface2")}, {"text_color", colour(c, text_key)}});
        }
    };
    auto run = [](const std::function<void()>& hook) {
        if (hook) {
            hook();
        }
    };
    if (page == "home") {
        highlight(w_.nav_home, "accent");
    } else if (page == "history") {
        highlight(w_.nav_history, "accent");
        run(ctx_.afficher_historique);
    } else if (page == "settings") {
        highlight(w_.nav_settings, "accent");
    } else if (page == "faq") {
        highlight(w_.nav_faq, "accent");
        if (ctx_.faq_sync_wraplength) {
            if (std::shared_ptr<toolkit::W> faq = live(w_.page_faq)) {
                // The rewrap is scheduled on the FAQ page 30 ms later instead of run at once,
                // because the page has only just been put in the grid. Without a live page nothing
                // is scheduled.
                faq->after(FAQ_REWRAP_MS, ctx_.faq_sync_wraplength);
            }
        }
    } else if (page == "reviews") {
        highlight(w_.nav_reviews, "accent");
    } else if (page == "entreprise") {
        highlight(w_.nav_entreprise, "business");
        run(ctx_.reconstruire_page_entreprise);
    } else if (page == "auto") {
        highlight(w_.nav_auto, "accent");
        run(ctx_.construire_page_auto);
    } else {
        // Reached for "organize" and for unknown keys, matching the fallback in _widget_page so
        // that button and page agree. This branch also puts the action bar in the grid; the others
        // leave the bar as it is.
        highlight(w_.nav_organize, "accent");
        if (std::shared_ptr<toolkit::W> bar = live(w_.action_bar)) {
            bar->grid();
        }
    }
}

std::string PageNavigation::texte_theme(texts::Language lang, const std::string& theme_mode) {
    return texts::design_texte(lang, theme_mode == "dark" ? "dark" : "theme");
}

void PageNavigation::_changer_theme() {
    if (!ctx_.theme_mode) {
        return;
    }
    if (ctx_.operation_en_cours && ctx_.operation_en_cours()) {
        // The click has already turned the switch over: put it back so it
        // still says which theme is in force.
        if (auto sw = std::dynamic_pointer_cast<toolkit::Toggle>(live(w_.theme_switch))) {
            ignore_kit_error([&] { sw->_set(*ctx_.theme_mode == "dark"); });
        }
        return;
    }
    // A reference to the application's own field, so the flip is visible to the rest of the
    // program at once.
    std::string& mode = *ctx_.theme_mode;
    // "light" becomes "dark"; "dark" and any other value become "light".
    mode = mode == "light" ? "dark" : "light";
    toolkit::set_appearance_mode(toolkit::Value(mode == "dark" ? "Dark" : "Light"));
    if (ctx_.icons) {
        if (std::shared_ptr<toolkit::TopBase> win = live(ctx_.main_window)) {
            ctx_.icons->_appliquer_icone_fenetre(*win, mode, true);
        }
    }
    if (std::shared_ptr<toolkit::W> label = live(w_.lbl_theme)) {
        // The mode has already been flipped, so the label names the new theme. Without a language
        // hook a default-constructed language is used.
        label->configure({{"text", texte_theme(ctx_.lang ? ctx_.lang() : texts::Language(), mode)}});
    }
}

// Builds a page in row 0, column 0, the cell the pages share, which is why _montrer_page must hide
// the others. The inner canvas gets its background separately from the frame, and a step of 0
// leaves its scroll increment untouched.
std::shared_ptr<toolkit::KitScrollableFrame> _page_defilante(const std::shared_ptr<toolkit::W>& pages,
                                                            const Palette& palette, int pas) {
    auto page = toolkit::W::make<toolkit::KitScrollableFrame>(
        pages, toolkit::Options{{"fg_color", colour(palette, "bg")}, {"corner_radius", 0}});
    page->_parent_canvas.configure({{"bg", colour(palette, "bg")}, {"highlightthickness", 0}});
    page->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    if (pas != 0) {
        page->_parent_canvas.configure({{"yscrollincrement", pas}});
    }
    return page;
}

}  // namespace quenza::app
