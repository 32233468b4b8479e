#include "pages/options_lock.h"

#include "pages/option_help.h"
#include "platform/error_log.h"
#include "texts/texts.h"

namespace quenza::pages {

namespace options_detail {

bool vivant(const std::weak_ptr<toolkit::W>& w) {
    auto s = w.lock();
    return s && s->winfo_exists();
}

void configurer(const std::weak_ptr<toolkit::W>& w, const toolkit::Options& o) {
    auto s = w.lock();
    if (!s || !s->winfo_exists()) return;
    s->configure(o);
}

bool configurer_sans_echec(const std::weak_ptr<toolkit::W>& w, const toolkit::Options& o) noexcept {
    try {
        configurer(w, o);
        return true;
    } catch (...) {
        return false;
    }
}

std::string texte_de(const HoteOptions& h, std::string_view cle) { return texts::texte(h.lang(), cle); }

}  // namespace options_detail

std::vector<std::weak_ptr<toolkit::W>> controles_verrou_carte(const WidgetsDatesPerso& dates) {
    std::vector<std::weak_ptr<toolkit::W>> out;
    for (const auto& l : dates.lignes) out.push_back(l.chk);
    out.push_back(dates.btn_select_all_date_categories);
    out.push_back(dates.btn_deselect_all_date_categories);
    return out;
}

void OptionsOrganise::_reappliquer_verrouillage_operation() {
    if (!hote_.operation_en_cours()) return;
    try {
        hote_.verrouiller_controles();
    } catch (const std::exception&) {
        // The engine's lock skips a failing control itself; whatever still
        // escapes must not keep the card's controls editable.
        log_exception("Verrouillage des options");
    }
    for (const auto& w : controles_verrou_carte(dates)) {
        options_detail::configurer_sans_echec(w, {{"state", "disabled"}});
    }
    // The card's refresh has just set each row's date-criterion menu by its
    // own rules; the engine's lock holds them too, but a lock that failed
    // part way must not leave one live.
    for (const auto& l : dates.lignes) {
        options_detail::configurer_sans_echec(l.menu, {{"state", "disabled"}});
    }
}

void OptionsOrganise::apres_operation() {
    _maj_affichage_filtre_nom();
    _maj_affichage_tri_date_personnalise();
}

bool OptionsOrganise::filtre_nom_actif() const { return filtre.var_filter_name && filtre.var_filter_name->get(); }

bool OptionsOrganise::_afficher_aide_etape(int number) {
    auto p = aide_etape(number, hote_.lang());
    if (!p) return false;
    ouvrir_aide(*p);
    return true;
}

void OptionsOrganise::_afficher_info_nettoyage() { ouvrir_aide(aide_nettoyage(hote_.lang())); }

void OptionsOrganise::ouvrir_aide(const ParametresAide& p) {
    _fenetre_aide(hote_.fenetre_principale(), hote_.palette(), hote_.lang(), p,
                  [this](toolkit::W& w) { hote_.appliquer_icone_fenetre(w); });
}

}  // namespace quenza::pages
