/*
 * Keeps the name filter and the period and date controls consistent with each other. A refresh
 * relabels the filter's widgets in the live language, shows the stored mode under its label, then
 * locks or releases the period and date controls depending on whether the filter is active. The
 * mode is stored as a language-neutral key and its label is worked out again at each refresh, so a
 * language switch keeps the choice.
 */
#include "pages/name_filter.h"

#include "pages/option_help.h"
#include "pages/organise_options.h"
#include "pages/period.h"
#include "toolkit/optionmenu.h"

namespace quenza::pages {

using options_detail::configurer;
using options_detail::texte_de;
using options_detail::vivant;

// The comparison is exact, so both labels must come from the same language; a label left over from
// another one would read as "starts_with".
std::string mode_filtre_nom_du_libelle(const std::string& libelle, const std::string& libelle_contient) {
    return libelle == libelle_contient ? "contains" : "starts_with";
}

// Relies on the order in which the refresh builds the values: "starts_with" first, "contains"
// second. With a single value, "contains" falls back to that one instead of reading past the end.
std::string libelle_mode_filtre_nom(const std::string& mode, const std::vector<std::string>& valeurs) {
    if (valeurs.empty()) return {};
    if (mode == "contains" && valeurs.size() > 1) return valeurs[1];
    return valeurs.front();
}

// The inner refresh sets controls to "normal" without asking whether an operation is running, so
// the lock has to be applied again after it.
void OptionsOrganise::_maj_affichage_filtre_nom() {
    _maj_affichage_filtre_nom_interne();
    _reappliquer_verrouillage_operation();
}

void OptionsOrganise::_maj_affichage_filtre_nom_interne() {
    // The checkbox stands for the whole block: once it is gone, the period and dates are left
    // alone too.
    if (!vivant(filtre.chk_filter_name)) return;
    const auto palette = hote_.palette();
    configurer(filtre.chk_filter_name,
               {{"text", texte_de(hote_, "filter_name")}, {"state", "normal"}});
    if (auto accent = palette.find("accent"); accent != palette.end()) {
        configurer(filtre.btn_info_filter_name, {{"text", "?"}, {"text_color", accent->second}, {"state", "normal"}});
    } else {
        configurer(filtre.btn_info_filter_name, {{"text", "?"}, {"state", "normal"}});
    }
    configurer(filtre.entry_filter_name,
               {{"placeholder_text", texte_de(hote_, "name_placeholder")}, {"state", "normal"}});
    const std::vector<std::string> valeurs = {texte_de(hote_, "starts_with"),
                                              texte_de(hote_, "contains")};
    configurer(filtre.opt_filter_name_mode, {{"values", toolkit::List{valeurs[0], valeurs[1]}}, {"state", "normal"}});

    const std::string mode = filtre.var_filter_name_mode ? filtre.var_filter_name_mode->get() : "starts_with";
    const std::string affiche = libelle_mode_filtre_nom(mode, valeurs);
    if (filtre.var_filter_name_mode_display) filtre.var_filter_name_mode_display->set(affiche);
    if (auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(filtre.opt_filter_name_mode.lock());
        m && m->winfo_exists()) {
        m->set(affiche);
    }

    const bool actif = filtre_nom_actif();
    if (actif) {
        // Done before dates_saisissables is called further down, because that call reads this
        // index back.
        hote_.set_selected_period_idx(0);
        if (auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(periode.opt_period.lock());
            m && m->winfo_exists()) {
            const auto libelles = hote_.periodes_traduites();
            if (!libelles.empty()) m->set(libelles.front());
        }
        if (auto row = periode.frame_custom_dates.lock(); row && row->winfo_exists()) {
            row->pack_forget();
            dates_perso_masquees_ = true;
        }
    } else if (dates_perso_masquees_) {
        // The row comes back only if the filter took it away, and the flag is cleared only once it
        // is packed again.
        if (auto row = periode.frame_custom_dates.lock(); row && row->winfo_exists()) {
            toolkit::Options o{{"fill", "x"}, {"padx", 10}, {"pady", toolkit::List{0, 8}}};
            if (auto suivant = periode.frame_clean_empty_header.lock(); suivant && suivant->winfo_exists()) {
                // Without "before" the row would be packed last instead of above this header.
                o.emplace_back("before", toolkit::Value(suivant));
            }
            row->pack(o);
            dates_perso_masquees_ = false;
        }
    }

    const std::string etat_periode = actif ? "disabled" : "normal";
    configurer(periode.opt_period, {{"state", etat_periode}});
    // The boxes are live only for the custom period, also once the filter
    // is off again.
    const std::string etat_dates = dates_saisissables(hote_.selected_period_idx(), actif) ? "normal" : "disabled";
    configurer(periode.entry_date_debut, {{"state", etat_dates}});
    configurer(periode.entry_date_fin, {{"state", etat_dates}});

    // Switched off in both the variable and the sort configuration; turning the filter off later
    // does not switch it on again here.
    if (actif) {
        if (dates.var_date_personnalisee) dates.var_date_personnalisee->set(false);
        hote_.config_tri().date_personnalisee_active = false;
    }
    _maj_affichage_tri_date_personnalise();
    hote_.maj_resume_config();
}

void OptionsOrganise::_choisir_mode_filtre_nom(const std::string& value) {
    const std::string mode = mode_filtre_nom_du_libelle(value, texte_de(hote_, "contains"));
    if (filtre.var_filter_name_mode) filtre.var_filter_name_mode->set(mode);
    hote_.maj_resume_config();
}

void OptionsOrganise::_afficher_info_filtre_nom() { ouvrir_aide(aide_filtre_nom(hote_.lang())); }

}  // namespace quenza::pages
