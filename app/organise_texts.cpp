/*
 * Switches the organise page to another language by rewriting options of widgets that already
 * exist. organise_page_retexter returns a callback that takes a generation number, checks the
 * guard, takes a fresh state, gathers the widget handles and passes them to
 * retexter_page_organiser. That routine runs in a fixed order: titles and buttons, status line,
 * menus, categories, tooltips, name filter, then the refreshes that compose panels from page
 * state. Plain labels and buttons that are gone are skipped, while a missing menu or name-filter
 * entry throws MissingText.
 */
#include "app/organise_texts.h"

#include "app/application_shell.h"
#include "app/language_switch.h"
#include "pages/organise_page.h"
#include "app/palette.h"
#include "app/ui_support.h"
#include "pages/organise_rules.h"
#include "notices/tooltip.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <array>

namespace quenza::app {

using toolkit::List;
using toolkit::Value;

namespace {

// The handle is weak, so the widget may have been destroyed since it was collected. In that case
// nothing happens, which lets callers list optional widgets without testing them first.
template <class T>
void set_text(const std::weak_ptr<T>& handle, const std::string& text) {
    if (auto w = live(handle)) {
        w->configure({{"text", text}});
    }
}

// The menu's "values" option takes a toolkit List, so each string is wrapped as a Value, in the
// same order. Indexes into `items` therefore stay valid for the menu.
List as_list(const std::vector<std::string>& items) {
    List out;
    for (const auto& item : items) {
        out.emplace_back(item);
    }
    return out;
}

// Shows the item at `index` of a menu re-valued with `items`.
void revalue(const std::weak_ptr<toolkit::KitOptionMenu>& handle, const std::vector<std::string>& items,
             std::size_t index) {
    // Unlike set_text, a dead handle is an error here: the exception leaves the caller and stops
    // the re-texting at this menu.
    auto menu = live(handle);
    if (!menu) {
        throw MissingText("menu absent de la page Organiser");
    }
    menu->configure({{"values", as_list(items)}});
    // An index past the end replaces the items but leaves the shown one alone. Callers use this on
    // purpose by passing items.size() when there is no choice to show.
    if (index < items.size()) {
        menu->set(Value(items[index]));
    }
}

// Calling an empty std::function throws std::bad_function_call, so a refresh that was not supplied
// is skipped here. Exceptions from a supplied one pass through.
void run(const std::function<void()>& f) {
    if (f) {
        f();
    }
}

}  // namespace

// Equality, not order, decides: a call made for generation 3 is refused once the current one is 4,
// so a late call cannot put back an older language.
bool retexte_autorise(int generation, int generation_courante, bool fermeture_en_cours, bool ancre_presente) {
    return generation == generation_courante && !fermeture_en_cours && ancre_presente;
}

void retexter_page_organiser(const OrganiseTextWidgets& w, const OrganiseTextState& state,
                             const OrganiseTextServices& services) {
    // `t` is the raw table for texts that must exist and are read with required_text, while `tx`
    // goes through the ordinary lookup. Both use the language of the state, so one run does not
    // mix languages.
    const texts::Language lang = state.lang;
    const Json& t = texts::texts_map(lang);
    auto tx = [lang](const char* key) { return texts::texte(lang, key); };

    // Step titles, numbered as the page builds them.
    const std::array<const std::weak_ptr<toolkit::KitLabel>*, 4> steps{&w.label_step1, &w.label_step2,
                                                                        &w.label_step3, &w.label_step4};
    // Titles are numbered from 1 and the array from 0, so i = 0 gives step 1 and i = 3 gives step
    // 4.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        set_text(*steps[i], texts::titre_etape(lang, static_cast<int>(i + 1)));
    }

    // Folder buttons and launch button.
    set_text(w.btn_source, tx("browse"));
    set_text(w.btn_dest, tx("destination"));
    set_text(w.btn_lancer, tx("btn_launch"));

    // Display-mode bar and recommended settings: a failure here leaves the
    // rest of the page to switch.
    try {
        // These keys come from the interface-help texts, not from the table behind `tx`, hence a
        // separate lookup.
        auto ui = [lang](const std::string& key) { return texts::ui_texte(lang, key); };
        set_text(w.lbl_mode_title, ui("mode_title"));
        set_text(w.btn_mode_reco, ui("mode_reco"));
        set_text(w.btn_mode_adv, ui("mode_adv"));
        set_text(w.lbl_reco_title, ui("reco_title"));
        // The key travels with its label, so a line gets its own text whatever its position. The
        // check mark is part of the label text and has to be put back with it.
        for (const auto& [label, key] : w.lbl_reco_lines) {
            set_text(label, "✓  " + ui(key));
        }
        set_text(w.lbl_reco_more, ui("reco_more"));
        // Run inside the try, so a failing restyle is swallowed like a missing text above. The
        // refreshes further down have no such cover and propagate.
        run(services.maj_style_boutons_mode);
    } catch (...) {
    }

    // Pause button, after the operation's pause state.
    set_text(w.btn_pause, state.operation_en_pause ? tx("btn_resume") : tx("btn_pause"));

    set_text(w.btn_stop, tx("btn_stop"));
    set_text(w.btn_preview, tx("btn_preview"));
    set_text(w.btn_undo, tx("btn_undo"));
    // A running or paused operation keeps its own status line: "ready"
    // would tell the user nothing runs. Its next update is in the new
    // language. An ended one keeps what it said, said again.
    if (!state.operation_en_cours) {
        // The stored end line is rendered again in the new language. Without one, the status falls
        // back to "ready".
        set_text(w.lbl_status, state.ligne_fin ? state.ligne_fin->texte(lang) : tx("ready"));
    }
    set_text(w.chk_clean_empty, tx("chk_clean_empty"));
    // The question mark needs no translation. The button's colour and state are set again along
    // with it, so it comes out enabled and in the accent colour of the current palette.
    if (auto info = live(w.btn_info_clean_empty)) {
        info->configure({{"text", "?"}, {"text_color", colour(_palette(), "accent")}, {"state", "normal"}});
    }
    set_text(w.chk_ignore_sys, tx("chk_ignore_sys"));
    set_text(w.lbl_min_size, tx("lbl_min_size"));
    set_text(w.lbl_date_filter, tx("lbl_date_filter"));
    set_text(w.lbl_date_from, tx("date_from"));
    set_text(w.lbl_date_to, tx("date_to"));
    set_text(w.lbl_month_fmt, tx("format_month_lbl"));

    // A chosen folder's path stays shown.
    if (state.dossier_source.empty()) {
        // The label holds either a path or the "no folder" text, and only the latter depends on
        // the language. Writing it without this test would hide the user's choice.
        set_text(w.lbl_source_path, tx("no_folder"));
    }
    if (state.dossier_destination.empty()) {
        set_text(w.lbl_dest_path, tx("no_folder"));
    }

    // Menus: the shown item follows the stored choice, not the old label.
    const std::vector<std::string> periods =
        services.periodes_traduites ? services.periodes_traduites(lang) : pages::periodes_traduites(lang);
    // The test for a negative index must come before the cast: -1 as std::size_t would be a huge
    // number. The other branch passes periods.size() instead; with 5 periods, 5 < 5 is false, so
    // the items change and no period is selected.
    if (state.selected_period_idx >= 0) {
        revalue(w.opt_period, periods, static_cast<std::size_t>(state.selected_period_idx));
    } else {
        revalue(w.opt_period, periods, periods.size());
    }
    // The order here is tied to the index on the next step: "chiffre_nom" shows item 0, and a
    // different stored value shows item 1. Swapping the two texts would show the wrong format for
    // the stored setting.
    const std::vector<std::string> formats{required_text(t, "TEXTS", "format_month_1"),
                                           required_text(t, "TEXTS", "format_month_2")};
    revalue(w.opt_format_mois, formats, state.format_mois == "chiffre_nom" ? 0 : 1);

    // Read with required_text, so a missing action text ends the run before the restyling and the
    // categories.
    set_text(w.btn_action_move, required_text(t, "TEXTS", "action_move"));
    set_text(w.btn_action_copy, required_text(t, "TEXTS", "action_copy"));
    run(services.mettre_a_jour_style_action);

    // Category names and their check boxes (the ticks stay).
    auto cats = t.find("cats");
    // Checked before the loop, because `cats` is dereferenced for each category name and must be
    // an object holding them by key.
    if (cats == t.end() || !cats->is_object()) {
        throw MissingText("texte manquant : TEXTS.cats");
    }
    for (const auto& [key, label] : w.cat_frames_labels) {
        set_text(label, required_text(*cats, "TEXTS.cats", key));
    }
    for (const auto& chk : w.cat_chks_iso) set_text(chk, tx("chk_isolate"));
    for (const auto& chk : w.cat_chks_annee) set_text(chk, tx("chk_year"));
    for (const auto& chk : w.cat_chks_mois) set_text(chk, tx("chk_month"));
    set_text(w.btn_select_all_categories, tx("select_all_categories"));
    set_text(w.btn_deselect_all_categories, tx("deselect_all_categories"));

    // Tooltips, in the page's order; the seventh, the theme switch's, reads
    // the design texts as the window's build does.
    const Json ui = texts::_ui_texts(lang);
    // The keys are matched to the tooltips by position alone, so this order must follow the one in
    // which the page creates them.
    static constexpr std::array<const char*, 6> tip_keys{"tip_source", "tip_dest",   "tip_preview",
                                                          "tip_undo",   "tip_launch", "tip_min_size"};
    // Stops at the shorter of the two lists, so a page with fewer tooltips is accepted; a null
    // slot is passed over without shifting the others.
    for (std::size_t i = 0; i < w.tooltips.size() && i < tip_keys.size(); ++i) {
        if (w.tooltips[i]) {
            w.tooltips[i]->set_text(required_text(ui, "ui", tip_keys[i]));
        }
    }
    // With six keys, tip_keys.size() is 6, the index of the seventh tooltip. The size test comes
    // first so that the slot is not read when the list ends earlier.
    if (w.tooltips.size() > tip_keys.size() && w.tooltips[tip_keys.size()]) {
        w.tooltips[tip_keys.size()]->set_text(texts::design_texte(lang, "tip_theme"));
    }

    // Name filter: the mode key stays, its label follows the language.
    if (live(w.chk_filter_name)) {
        set_text(w.chk_filter_name, tx("filter_name"));
        // The check box decides whether the filter exists at all. Once it is there, its entry is
        // required, and so is its mode menu, through revalue.
        if (auto entry = live(w.entry_filter_name)) {
            entry->configure({{"placeholder_text", tx("name_placeholder")}});
        } else {
            throw MissingText("champ du filtre de nom absent");
        }
        const std::vector<std::string> modes{tx("starts_with"), tx("contains")};
        // Compares the stored key, which does not depend on the language. A missing variable or
        // another key counts as "starts_with", item 0; "contains" gives item 1.
        const bool contains = w.var_filter_name_mode && w.var_filter_name_mode->get() == "contains";
        const std::string& shown = modes[contains ? 1 : 0];
        // The display variable and the menu get the same label from `modes`, so the two agree
        // after the switch.
        if (w.var_filter_name_mode_display) {
            w.var_filter_name_mode_display->set(Value(shown));
        }
        revalue(w.opt_filter_name_mode, modes, contains ? 1 : 0);
    }

    // Panels composed from page state, the summary last so it reads the
    // re-texted widgets.
    run(services.maj_affichage_tri_date_personnalise);
    run(services.maj_affichage_plan_rangement);
    run(services.maj_resume_config);
}

// Copies handles, not widgets: the weak ones do not keep a widget alive, while the filter
// variables and tooltips are shared. The page must be built before this is called, or the handles
// have nothing to point to.
OrganiseTextWidgets organise_text_widgets(const pages::OrganisePage& p) {
    OrganiseTextWidgets w;
    w.label_step1 = p.label_step1.label;
    w.label_step2 = p.label_step2.label;
    w.label_step3 = p.label_step3.label;
    w.label_step4 = p.label_step4.label;
    w.btn_source = p.btn_source;
    w.btn_dest = p.btn_dest;
    w.btn_lancer = p.btn_lancer;
    w.btn_preview = p.btn_preview;
    w.btn_undo = p.btn_undo;
    w.btn_pause = p.btn_pause;
    w.btn_stop = p.btn_stop;
    w.lbl_status = p.lbl_status;
    w.lbl_mode_title = p.lbl_mode_title;
    w.btn_mode_reco = p.btn_mode_reco;
    w.btn_mode_adv = p.btn_mode_adv;
    w.lbl_reco_title = p.lbl_reco_title;
    w.lbl_reco_more = p.lbl_reco_more;
    w.lbl_reco_lines = p.lbl_reco_lines;
    w.chk_clean_empty = p.chk_clean_empty;
    w.chk_ignore_sys = p.chk_ignore_sys;
    w.chk_filter_name = p.chk_filter_name;
    w.btn_info_clean_empty = p.btn_info_clean_empty;
    w.lbl_min_size = p.lbl_min_size;
    w.lbl_date_filter = p.lbl_date_filter;
    w.lbl_month_fmt = p.lbl_month_fmt;
    w.lbl_date_from = p.lbl_date_from;
    w.lbl_date_to = p.lbl_date_to;
    w.lbl_source_path = p.lbl_source_path;
    w.lbl_dest_path = p.lbl_dest_path;
    w.opt_period = p.opt_period;
    w.opt_format_mois = p.opt_format_mois;
    w.opt_filter_name_mode = p.opt_filter_name_mode;
    w.btn_action_move = p.btn_action_move;
    w.btn_action_copy = p.btn_action_copy;
    // Category labels keep their key because each has its own name to look up. The check boxes
    // below share one text per list, so their keys are dropped.
    for (const auto& [key, label] : p.cat_frames_labels) w.cat_frames_labels.emplace_back(key, label);
    for (const auto& entry : p.cat_chks_iso) w.cat_chks_iso.push_back(entry.second);
    for (const auto& entry : p.cat_chks_annee) w.cat_chks_annee.push_back(entry.second);
    for (const auto& entry : p.cat_chks_mois) w.cat_chks_mois.push_back(entry.second);
    w.btn_select_all_categories = p.btn_select_all_categories;
    w.btn_deselect_all_categories = p.btn_deselect_all_categories;
    w.entry_filter_name = p.entry_filter_name;
    w.var_filter_name_mode = p.var_filter_name_mode;
    w.var_filter_name_mode_display = p.var_filter_name_mode_display;
    w.tooltips = p._tooltips;
    return w;
}

OrganiseTextState organise_text_state(ApplicationShell& app, const pages::OrganisePage& page) {
    OrganiseTextState s;
    s.lang = app.lang;
    s.dossier_source = page.dossier_source();
    s.dossier_destination = page.dossier_destination();
    s.selected_period_idx = page.selected_period_idx();
    s.format_mois = page.config_tri().format_mois;
    s.operation_en_cours = app.operation_en_cours();
    // The pause flag counts only while an operation runs, so a flag left set after the end does
    // not turn the button to "resume".
    s.operation_en_pause = s.operation_en_cours && app.operation_state().en_pause();
    s.ligne_fin = app.operation_state().ligne_fin();
    return s;
}

OrganiseTextServices organise_text_services(pages::ControlCommands& c) {
    OrganiseTextServices s;
    // The lambdas copy this pointer, so the commands object must outlive the returned services.
    // The two styling services stay empty here and are skipped by run until the caller fills them.
    pages::ControlCommands* commandes = &c;
    s.periodes_traduites = [commandes](texts::Language lang) { return commandes->_periodes_traduites(lang); };
    s.maj_affichage_tri_date_personnalise = [commandes] { commandes->_maj_affichage_tri_date_personnalise(); };
    s.maj_affichage_plan_rangement = [commandes] { commandes->_maj_affichage_plan_rangement(); };
    s.maj_resume_config = [commandes] { commandes->_maj_resume_config(); };
    return s;
}

std::function<void(int)> organise_page_retexter(const pages::OrganisePage& page, const LanguageSwitch& sw,
                                                std::function<OrganiseTextState()> state,
                                                OrganiseTextServices services) {
    // The page and the switch are captured by reference and must outlive the callback; the state
    // getter and the services are moved into it.
    return [&page, &sw, state = std::move(state), services = std::move(services)](int generation) {
        if (!retexte_autorise(generation, sw.generation(), sw.fermeture_en_cours(),
                              live(page.btn_source) != nullptr)) {
            return;
        }
        // The state is read at call time, so choices made since the callback was created are kept.
        // Its language is then replaced by the switch's own, the one whose generation was just
        // checked.
        OrganiseTextState s = state ? state() : OrganiseTextState{};
        s.lang = sw.lang();
        retexter_page_organiser(organise_text_widgets(page), s, services);
    };
}

}  // namespace quenza::app
