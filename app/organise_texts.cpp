#include "app/organise_texts.h"

#include "app/palette.h"
#include "app/texts.h"
#include "app/ui_support.h"
#include "platform/sort_date.h"
#include "services/tooltip.h"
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

template <class T>
void set_text(const std::weak_ptr<T>& handle, const std::string& text) {
    if (auto w = live(handle)) {
        w->configure({{"text", text}});
    }
}

// The badge beside a step title shows its number.
std::string without_step_number(const std::string& text) {
    const auto cut = text.find(". ");
    return cut == std::string::npos ? text : text.substr(cut + 2);
}

List as_list(const std::vector<std::string>& items) {
    List out;
    for (const auto& item : items) {
        out.emplace_back(item);
    }
    return out;
}

// The five period labels of `lang`, the current year filled in.
std::vector<std::string> period_labels(const std::string& lang) {
    const Json& map = texts_map(lang);
    std::vector<std::string> out;
    auto it = map.find("periods");
    if (it == map.end() || !it->is_array()) {
        throw MissingText("texte manquant : TEXTS.periods");
    }
    const std::string year = std::to_string(SortDate::now().year());
    for (const auto& item : *it) {
        std::string label = item.is_string() ? item.get<std::string>() : std::string();
        for (auto pos = label.find("{year}"); pos != std::string::npos; pos = label.find("{year}", pos)) {
            label.replace(pos, 6, year);
            pos += year.size();
        }
        out.push_back(std::move(label));
    }
    return out;
}

// Shows the item at `index` of a menu re-valued with `items`.
void revalue(const std::weak_ptr<toolkit::KitOptionMenu>& handle, const std::vector<std::string>& items,
             std::size_t index) {
    auto menu = live(handle);
    if (!menu) {
        throw MissingText("menu absent de la page Organiser");
    }
    menu->configure({{"values", as_list(items)}});
    if (index < items.size()) {
        menu->set(Value(items[index]));
    }
}

void run(const std::function<void()>& f) {
    if (f) {
        f();
    }
}

}  // namespace

bool retexte_autorise(int generation, int generation_courante, bool fermeture_en_cours, bool ancre_presente) {
    return generation == generation_courante && !fermeture_en_cours && ancre_presente;
}

void retexter_page_organiser(const OrganiseTextWidgets& w, const OrganiseTextState& state,
                             const OrganiseTextServices& services) {
    const std::string& lang = state.lang;
    const Json& t = texts_map(lang);
    auto tx = [&lang](const char* key, const char* fallback = "") { return texte(lang, key, fallback); };

    // Step titles.
    const std::array<std::pair<const std::weak_ptr<toolkit::KitLabel>*, const char*>, 4> steps{
        {{&w.label_step1, "step1"}, {&w.label_step2, "step2"}, {&w.label_step3, "step3"}, {&w.label_step4, "step4"}}};
    for (const auto& [label, key] : steps) {
        set_text(*label, without_step_number(tx(key)));
    }

    // Folder buttons and launch button.
    set_text(w.btn_source, tx("browse"));
    set_text(w.btn_dest, tx("destination"));
    set_text(w.btn_lancer, tx("btn_launch"));

    // Display-mode bar and recommended settings: a failure here leaves the
    // rest of the page to switch.
    try {
        const Json ui_m = _ui_texts(lang, lang);
        set_text(w.lbl_mode_title, text_or(ui_m, "mode_title", ""));
        set_text(w.btn_mode_reco, text_or(ui_m, "mode_reco", ""));
        set_text(w.btn_mode_adv, text_or(ui_m, "mode_adv", ""));
        set_text(w.lbl_reco_title, text_or(ui_m, "reco_title", ""));
        for (const auto& [label, key] : w.lbl_reco_lines) {
            set_text(label, "✓  " + text_or(ui_m, key, ""));
        }
        set_text(w.lbl_reco_more, text_or(ui_m, "reco_more", ""));
        run(services.maj_style_boutons_mode);
    } catch (...) {
    }

    // Pause button, after the operation's pause state.
    set_text(w.btn_pause, state.operation_en_pause ? tx("btn_resume", "▶ Reprendre") : tx("btn_pause", "|| Pause"));

    set_text(w.btn_stop, tx("btn_stop", "⏹ Stop"));
    set_text(w.btn_preview, tx("btn_preview"));
    set_text(w.btn_undo, tx("btn_undo"));
    // A running or paused operation keeps its own status line: "ready"
    // would tell the user nothing runs. Its next update is in the new
    // language.
    if (!state.operation_en_cours) {
        set_text(w.lbl_status, tx("ready"));
    }
    set_text(w.chk_clean_empty, tx("chk_clean_empty"));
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
        set_text(w.lbl_source_path, tx("no_folder", "Aucun dossier sélectionné"));
    }
    if (state.dossier_destination.empty()) {
        set_text(w.lbl_dest_path, tx("no_folder", "Aucun dossier sélectionné"));
    }

    // Menus: the shown item follows the stored choice, not the old label.
    const std::vector<std::string> periods =
        services.periodes_traduites ? services.periodes_traduites(lang) : period_labels(lang);
    if (state.selected_period_idx >= 0) {
        revalue(w.opt_period, periods, static_cast<std::size_t>(state.selected_period_idx));
    } else {
        revalue(w.opt_period, periods, periods.size());
    }
    const std::vector<std::string> formats{required_text(t, "TEXTS", "format_month_1"),
                                           required_text(t, "TEXTS", "format_month_2")};
    revalue(w.opt_format_mois, formats, state.format_mois == "chiffre_nom" ? 0 : 1);

    set_text(w.btn_action_move, required_text(t, "TEXTS", "action_move"));
    set_text(w.btn_action_copy, required_text(t, "TEXTS", "action_copy"));
    run(services.mettre_a_jour_style_action);

    // Category names and their check boxes (the ticks stay).
    auto cats = t.find("cats");
    if (cats == t.end() || !cats->is_object()) {
        throw MissingText("texte manquant : TEXTS.cats");
    }
    for (const auto& [key, label] : w.cat_frames_labels) {
        set_text(label, text_or(*cats, key, key));
    }
    for (const auto& chk : w.cat_chks_iso) set_text(chk, tx("chk_isolate"));
    for (const auto& chk : w.cat_chks_annee) set_text(chk, tx("chk_year"));
    for (const auto& chk : w.cat_chks_mois) set_text(chk, tx("chk_month"));
    set_text(w.btn_select_all_categories, tx("select_all_categories", "Tout sélectionner"));
    set_text(w.btn_deselect_all_categories, tx("deselect_all_categories", "Tout désélectionner"));

    // Tooltips, in the page's order; the seventh, the theme switch's, reads
    // the design texts as the window's build does.
    const Json ui = _ui_texts(lang, lang);
    static constexpr std::array<const char*, 6> tip_keys{"tip_source", "tip_dest",   "tip_preview",
                                                          "tip_undo",   "tip_launch", "tip_min_size"};
    for (std::size_t i = 0; i < w.tooltips.size() && i < tip_keys.size(); ++i) {
        if (w.tooltips[i]) {
            w.tooltips[i]->set_text(required_text(ui, "ui", tip_keys[i]));
        }
    }
    if (w.tooltips.size() > tip_keys.size() && w.tooltips[tip_keys.size()]) {
        const Json d = _design_texts(lang);
        if (auto it = d.find("tip_theme"); it != d.end() && it->is_string()) {
            w.tooltips[tip_keys.size()]->set_text(it->get<std::string>());
        }
    }

    // Name filter: the mode key stays, its label follows the language.
    if (live(w.chk_filter_name)) {
        set_text(w.chk_filter_name, tx("filter_name", "Filtrer par nom de fichier"));
        if (auto entry = live(w.entry_filter_name)) {
            entry->configure({{"placeholder_text", tx("name_placeholder", "Ex. Marine")}});
        } else {
            throw MissingText("champ du filtre de nom absent");
        }
        const std::vector<std::string> modes{tx("starts_with", "Commence par"), tx("contains", "Contient")};
        const bool contains = w.var_filter_name_mode && w.var_filter_name_mode->get() == "contains";
        const std::string& shown = modes[contains ? 1 : 0];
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

}  // namespace quenza::app
