/*
 * Switches the organise page between the recommended and the advanced display. Entering the
 * recommended mode resets the category settings, month format, filters and custom dates, then
 * packs frame_reco in place of the advanced frames. Returning to the advanced mode changes what is
 * packed and leaves the reset values as they are. mode_tri_ and options_avancees_visibles_
 * remember the current mode and layout, so that repeated requests do not reset or pack again.
 */
#include "pages/display_modes.h"

#include "pages/organise_options.h"
#include "platform/error_log.h"
#include "toolkit/entry.h"
#include "toolkit/optionmenu.h"
#include "toolkit/slider.h"

#include <stdexcept>

namespace quenza::pages {

using toolkit::List;

// The match is exact; any other text means the advanced mode.
std::string normaliser_mode_tri(const std::string& mode) { return mode == "recommande" ? "recommande" : "avance"; }

std::vector<ReglageCategorie> reglages_categories_recommandes(const sorting::CategoryMap& defauts,
                                                              const std::vector<std::string>& cles) {
    std::vector<ReglageCategorie> out;
    for (const auto& cat : cles) {
        const auto* d = defauts.find(cat);
        // A category without defaults, or whose defaults equal an empty CategoryOptions, is left
        // out and so keeps its present settings. In the others, an unset option becomes false.
        if (!d || *d == sorting::CategoryOptions{}) continue;
        out.push_back({cat, d->isoler_racine.value_or(false), d->trier_annee.value_or(false),
                       d->trier_mois.value_or(false)});
    }
    return out;
}

void ecrire_reglages_categories(sorting::SortConfig& cfg, const std::vector<ReglageCategorie>& reglages) {
    for (const auto& r : reglages) {
        auto* opts = cfg.categories.find(r.categorie);
        if (!opts) continue;
        opts->isoler_racine = r.isoler_racine;
        opts->trier_annee = r.trier_annee;
        opts->trier_mois = r.trier_mois;
    }
}

namespace {

// Null when the widget has expired, has been destroyed or is of another type.
template <class T>
std::shared_ptr<T> vif(const std::weak_ptr<toolkit::W>& w) {
    auto p = std::dynamic_pointer_cast<T>(w.lock());
    return p && p->winfo_exists() ? p : nullptr;
}

void sans_pack(const std::weak_ptr<toolkit::W>& w) {
    if (auto p = w.lock(); p && p->winfo_exists()) p->pack_forget();
}

void avec_pack(const std::weak_ptr<toolkit::W>& w, const toolkit::Options& o) {
    if (auto p = w.lock(); p && p->winfo_exists()) p->pack(o);
}

}  // namespace

void OptionsOrganise::_definir_mode_tri(const std::string& mode_demande, bool /*manuel*/) {
    const std::string mode = normaliser_mode_tri(mode_demande);
    // Kept from before the change so that asking for the recommended mode twice does not wipe
    // adjustments made in between. With no mode set yet, the reset runs.
    const auto precedent = mode_tri_;
    mode_tri_ = mode;
    try {
        if (mode == "recommande") {
            if (precedent != std::optional<std::string>("recommande")) _appliquer_reglages_recommandes();
            _masquer_options_avancees();
        } else {
            _afficher_options_avancees();
        }
        hote_.maj_style_boutons_mode();
    } catch (const std::exception&) {
        log_exception("Changement de mode d'affichage");
        // A failed switch falls back to the advanced mode, whichever mode was asked for.
        mode_tri_ = "avance";
        _afficher_options_avancees();
        hote_.maj_style_boutons_mode();
    }
}

void OptionsOrganise::_masquer_options_avancees() {
    // An unset state does not count as hidden, so a first request does the work.
    if (options_avancees_visibles_ == std::optional<bool>(false)) return;
    sans_pack(modes.step3_row);
    sans_pack(modes.frame_config_cats);
    sans_pack(modes.step4_row);
    sans_pack(modes.frame_filters);
    avec_pack(modes.frame_reco, {{"fill", "x"}, {"padx", 16}, {"pady", List{16, 16}}});
    options_avancees_visibles_ = false;
}

void OptionsOrganise::_afficher_options_avancees() {
    // An unset state counts as shown, so before any hiding nothing is packed again.
    if (options_avancees_visibles_.value_or(true)) return;
    sans_pack(modes.frame_reco);
    avec_pack(modes.step3_row, {{"fill", "x"}, {"padx", List{18, 38}}, {"pady", List{16, 8}}});
    avec_pack(modes.frame_config_cats, {{"fill", "both"}, {"expand", true}, {"padx", 16}, {"pady", List{0, 16}}});
    avec_pack(modes.step4_row, {{"fill", "x"}, {"padx", List{18, 38}}, {"pady", List{16, 8}}});
    avec_pack(modes.frame_filters, {{"fill", "x"}, {"padx", 16}, {"pady", List{0, 10}}});
    options_avancees_visibles_ = true;
}

void OptionsOrganise::_appliquer_reglages_recommandes() {
    std::vector<std::string> cles;
    for (const auto& [cat, vars] : modes.category_vars) {
        (void)vars;
        cles.push_back(cat);
    }
    const auto reglages = reglages_categories_recommandes(hote_.categories_defaut(), cles);
    for (const auto& r : reglages) {
        const auto* v = modes.category_vars.find(r.categorie);
        if (!v) continue;
        if (v->var_iso) v->var_iso->set(r.isoler_racine);
        if (v->var_annee) v->var_annee->set(r.trier_annee);
        if (v->var_mois) v->var_mois->set(r.trier_mois);
    }
    // The same list goes to the configuration directly, so the result does not depend on which
    // variables exist.
    ecrire_reglages_categories(hote_.config_tri(), reglages);

    // Month names as "09_Septembre".
    try {
        const std::string libelle = options_detail::texte_de(hote_, "format_month_1");
        if (auto m = vif<toolkit::KitOptionMenu>(periode.opt_format_mois)) m->set(libelle);
        hote_.changer_format_mois(libelle);
    } catch (const std::exception&) {
        // The month format keeps its value; the rest of the reset goes on.
    }

    // The filters, in order; a failing step ends this block only.
    try {
        if (periode.var_ignore_sys) periode.var_ignore_sys->set(true);
        if (periode.var_clean_empty) periode.var_clean_empty->set(true);
        if (auto s = vif<toolkit::KitSlider>(periode.slider_min_size)) s->set(0);
        _maj_min_size_label(0);
        const auto libelles = hote_.periodes_traduites();
        // An empty list stops the block here: the date boxes, the name filter and the custom dates
        // then keep their values.
        if (libelles.empty()) throw std::out_of_range("periods");
        if (auto m = vif<toolkit::KitOptionMenu>(periode.opt_period)) m->set(libelles.front());
        _gestion_affichage_periode_custom(libelles.front());
        for (auto* boite : {&periode.entry_date_debut, &periode.entry_date_fin}) {
            if (auto e = vif<toolkit::KitEntry>(*boite)) e->delete_(0, "end");
        }
        // The trackers learn that the boxes were emptied from code; otherwise the next key release
        // could pass for a change.
        suivi_debut_.connaitre("");
        suivi_fin_.connaitre("");
        if (filtre.var_filter_name) filtre.var_filter_name->set(false);
        if (auto e = vif<toolkit::KitEntry>(filtre.entry_filter_name)) e->delete_(0, "end");
        _maj_affichage_filtre_nom();
        if (dates.var_date_personnalisee) dates.var_date_personnalisee->set(false);
        // Reads the variable set just above, then unticks every configured category and refreshes
        // the card.
        _changer_date_personnalisee_active();
        // The sorting plan is left as it is: this page never sorts with it,
        // and the enterprise workspace and automatic sorting rely on it.
    } catch (const std::exception&) {
    }
    // Reached even when one of the blocks above stopped early, so the summary follows whatever was
    // applied.
    hote_.maj_resume_config();
}

}  // namespace quenza::pages
