/*
 * Reacts to the organise page's period menu, date boxes and size slider and hands the results to
 * the host, hote_. A chosen label becomes an index stored in the host, and that index together
 * with the name filter decides whether the date boxes take input. The handlers end by refreshing
 * the summary.
 */
#include "pages/period.h"

#include "pages/organise_options.h"
#include "pages/organise_rules.h"
#include "toolkit/entry.h"
#include "toolkit/optionmenu.h"

namespace quenza::pages {

using options_detail::configurer;

bool dates_saisissables(int period_idx, bool filtre_nom_actif) {
    return period_idx == PERIODE_PERSONNALISEE && !filtre_nom_actif;
}

namespace {

// A menu that is gone or destroyed gives an empty list, in which no label is found, so the caller
// goes on to its second source.
std::vector<std::string> valeurs_menu(const std::weak_ptr<toolkit::W>& menu) {
    std::vector<std::string> out;
    auto m = menu.lock();
    if (!m || !m->winfo_exists()) return out;
    const toolkit::Value valeurs = m->cget("values");
    if (const auto* l = valeurs.get_if<toolkit::List>()) {
        for (const auto& v : *l) out.push_back(v.to_text());
    }
    return out;
}

}  // namespace

void OptionsOrganise::_gestion_affichage_periode_custom(const std::string& choix) {
    // The menu's own labels first: they carry the year they were made with,
    // so "current year" chosen after New Year's Day is still found.
    auto idx = _indice_periode_menu(valeurs_menu(periode.opt_period), choix);
    if (!idx) idx = _indice_periode_menu(hote_.periodes_traduites(), choix);
    // A label found in neither list leaves the stored index as it was. The index is stored before
    // the boxes are updated, because that step reads it back from the host.
    if (idx) hote_.set_selected_period_idx(*idx);
    _maj_etat_dates_personnalisees();
    hote_.maj_resume_config();
}

void OptionsOrganise::_maj_etat_dates_personnalisees() {
    const std::string etat = dates_saisissables(hote_.selected_period_idx(), filtre_nom_actif()) ? "normal" : "disabled";
    configurer(periode.entry_date_debut, {{"state", etat}});
    configurer(periode.entry_date_fin, {{"state", etat}});
}

void OptionsOrganise::gerer_saisie(const std::weak_ptr<toolkit::W>& box, SuiviSaisieDate& suivi) {
    if (auto e = std::dynamic_pointer_cast<toolkit::KitEntry>(box.lock())) pages::_gerer_saisie_date(*e, suivi);
    hote_.maj_resume_config();
}

void OptionsOrganise::_gerer_saisie_date_debut() { gerer_saisie(periode.entry_date_debut, suivi_debut_); }

void OptionsOrganise::_gerer_saisie_date_fin() { gerer_saisie(periode.entry_date_fin, suivi_fin_); }

void OptionsOrganise::_gerer_saisie_date(const std::shared_ptr<toolkit::W>& box) {
    // The null test matters: an expired box also locks to null and would otherwise equal a null
    // argument.
    if (box && box == periode.entry_date_debut.lock()) {
        _gerer_saisie_date_debut();
    } else if (box && box == periode.entry_date_fin.lock()) {
        _gerer_saisie_date_fin();
    } else {
        hote_.maj_resume_config();
    }
}

void OptionsOrganise::_maj_min_size_label(double val) {
    configurer(periode.lbl_size_val, {{"text", _texte_taille_min(val)}});
    hote_.maj_resume_config();
}

}  // namespace quenza::pages
