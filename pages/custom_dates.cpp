/*
 * Keeps the custom-date card's ticks, the sorting configuration and the shown widgets in step. The
 * first half is free of widgets: handlers change the configuration and a CochesDates, and
 * etat_carte_dates works out what each row shows and enables. The second half reads the check-box
 * variables into a CochesDates, runs those rules, writes changed ticks back and then refreshes the
 * card. That write-back has to come before the refresh, since the refresh reads the variables
 * again. The refresh also switches custom dates off while the name filter is on, and ends by
 * updating the summary.
 */
#include "pages/custom_dates.h"

#include "pages/option_help.h"
#include "pages/organise_options.h"
#include "toolkit/optionmenu.h"

#include "sorting/tables.h"
#include "texts/text_table.h"

#include <algorithm>

namespace quenza::pages {

namespace {

// Each category's menu with the key of its metadata label.
const char* cle_metadonnee(const std::string& cat) {
    // Other categories get no metadata entry in their menu.
    if (cat == CAT_IMAGES) return "metadata_image";
    if (cat == CAT_VIDEOS) return "metadata_video";
    if (cat == CAT_DOCUMENTS) return "metadata_document";
    return nullptr;
}

// Sets every configured category to valeur, true as well as false. A category without a row in the
// ticks still gets its flag in the configuration.
void tout_decocher(sorting::SortConfig& cfg, CochesDates& c, bool valeur) {
    for (const auto& [cat, opts] : cfg.categories) {
        (void)opts;
        cfg.date_personnalisee_categories.set(cat, valeur);
        if (bool* ligne = c.lignes.find(cat)) *ligne = valeur;
    }
}

}  // namespace

std::string texte_date_perso(const TableTextes& t, const std::string& cle) {
    if (auto it = t.find(cle); it != t.end()) return it->second;
    return texts::missing_text("TEXTES_PAGES", "date_personnalisee." + cle);
}

// The positions matter: libelle_du_critere takes index 1 for creation and the front for
// modification. A category without its own metadata key gets two choices, yet its generic metadata
// label is filled in so that a stored "metadata" can still be shown.
ChoixDates _choix_dates_categorie(const std::string& categorie, const TableTextes& t) {
    ChoixDates c;
    c.libelles = {texte_date_perso(t, "modification"), texte_date_perso(t, "creation")};
    if (const char* cle = cle_metadonnee(categorie)) {
        c.libelle_metadonnee = texte_date_perso(t, cle);
        c.libelles.push_back(c.libelle_metadonnee);
    } else {
        c.libelle_metadonnee = texte_date_perso(t, "metadata");
    }
    return c;
}

std::string libelle_du_critere(const std::string& critere, const ChoixDates& choix) {
    if (critere == "creation" && choix.libelles.size() > 1) return choix.libelles[1];
    if (critere == "metadata") return choix.libelle_metadonnee;
    return choix.libelles.empty() ? std::string() : choix.libelles.front();
}

// Compares with the labels of one language. The category is not known here, so all four metadata
// labels lead to "metadata"; where two labels read alike, the first test wins.
std::string critere_du_libelle(const std::string& libelle, const TableTextes& t) {
    if (libelle == texte_date_perso(t, "modification")) return "modification";
    if (libelle == texte_date_perso(t, "creation")) return "creation";
    for (const char* cle : {"metadata", "metadata_image", "metadata_video", "metadata_document"}) {
        if (libelle == texte_date_perso(t, cle)) return "metadata";
    }
    if (libelle == "modification" || libelle == "creation" || libelle == "metadata") return libelle;
    return "modification";
}

// Switching off clears the ticks of the configured categories too, so switching on again does not
// bring the earlier choice back.
bool dates_changer_active(sorting::SortConfig& cfg, CochesDates& c) {
    cfg.date_personnalisee_active = c.principal;
    if (!c.principal) tout_decocher(cfg, c, false);
    return true;
}

// The tick is read from the row, and a configured category without a row is stored as unticked. An
// unconfigured category changes nothing.
bool dates_changer_categorie(sorting::SortConfig& cfg, const CochesDates& c, const std::string& cat) {
    if (!cfg.categories.contains(cat)) return false;
    const bool* ligne = c.lignes.find(cat);
    cfg.date_personnalisee_categories.set(cat, ligne && *ligne);
    return true;
}

bool dates_cocher_toutes(sorting::SortConfig& cfg, CochesDates& c, bool valeur) {
    tout_decocher(cfg, c, valeur);
    return true;
}

void dates_couper_pour_filtre_nom(sorting::SortConfig& cfg, CochesDates& c) {
    c.principal = false;
    cfg.date_personnalisee_active = false;
    tout_decocher(cfg, c, false);
}

bool dates_changer_mode(sorting::SortConfig& cfg, const std::string& cat, const std::string& libelle,
                        const TableTextes& t) {
    auto* opts = cfg.categories.find(cat);
    if (!opts) return false;
    opts->date_mode = critere_du_libelle(libelle, t);
    return true;
}

// Works out the card without changing anything. With the main box on, the filter off and no
// operation running, a row whose stored flag is false keeps its check box usable while its menu is
// disabled.
EtatCarteDates etat_carte_dates(const sorting::SortConfig& cfg, const CochesDates& c, bool filtre_nom,
                                bool operation_en_cours, texts::Language lang) {
    const auto& t = _date_personnalisee_textes(lang);
    EtatCarteDates e;
    const bool libre = !operation_en_cours;
    e.principal_actif = !filtre_nom && libre;
    e.boutons_actifs = e.principal_actif;
    const bool actives = c.principal && !filtre_nom;
    for (const auto& [cat, ligne_cochee] : c.lignes) {
        EtatLigneDate l;
        l.categorie = cat;
        l.nom = category_folder_name(lang.str(), cat);
        l.coche = ligne_cochee;
        l.chk_actif = actives && libre;
        const auto choix = _choix_dates_categorie(cat, t);
        const auto* opts = cfg.categories.find(cat);
        // A category with no stored mode shows as sorted by modification date.
        const std::string critere = opts && opts->date_mode ? *opts->date_mode : "modification";
        const bool* coche_cfg = cfg.date_personnalisee_categories.find(cat);
        // A category with no stored flag counts as ticked for its menu.
        const bool cochee = !coche_cfg || *coche_cfg;
        l.menu_actif = actives && cochee && libre;
        l.valeurs = choix.libelles;
        l.libelle = libelle_du_critere(critere, choix);
        e.lignes.push_back(std::move(l));
    }
    return e;
}

}  // namespace quenza::pages

// ---- the card's widgets

namespace quenza::pages {

using options_detail::configurer;

namespace {

// A missing variable counts as unticked.
CochesDates lire_coches(const WidgetsDatesPerso& d) {
    CochesDates c;
    c.principal = d.var_date_personnalisee && d.var_date_personnalisee->get();
    for (const auto& l : d.lignes) c.lignes.set(l.categorie, l.var && l.var->get());
    return c;
}

// Variables are set only where they differ: a set notifies its check box.
void ecrire_coches(const WidgetsDatesPerso& d, const CochesDates& c) {
    if (d.var_date_personnalisee && d.var_date_personnalisee->get() != c.principal) {
        d.var_date_personnalisee->set(c.principal);
    }
    for (const auto& l : d.lignes) {
        const bool* v = c.lignes.find(l.categorie);
        if (l.var && v && l.var->get() != *v) l.var->set(*v);
    }
}

toolkit::List liste(const std::vector<std::string>& v) {
    toolkit::List l;
    for (const auto& s : v) l.emplace_back(s);
    return l;
}

}  // namespace

// The order matters: the inner refresh sets states as if no operation were running and would undo
// a lock applied before it.
void OptionsOrganise::_maj_affichage_tri_date_personnalise() {
    _maj_affichage_tri_date_personnalise_interne();
    _reappliquer_verrouillage_operation();
}

void OptionsOrganise::_maj_affichage_tri_date_personnalise_interne() {
    // Without a live card nothing is refreshed here, the summary included.
    if (!options_detail::vivant(dates.chk_date_personnalisee)) return;
    const texts::Language lang = hote_.lang();
    const auto& t = _date_personnalisee_textes(lang);
    const bool filtre = filtre_nom_actif();
    auto& cfg = hote_.config_tri();
    auto coches = lire_coches(dates);
    // The cut is made on the copy and the configuration, then written to the variables, so all
    // three agree before the states are computed.
    if (filtre) dates_couper_pour_filtre_nom(cfg, coches);
    ecrire_coches(dates, coches);
    // The lock is put back by the public refresh; here the states follow
    // the card's own rules.
    const auto etat = etat_carte_dates(cfg, coches, filtre, false, lang);
    const std::string principal = etat.principal_actif ? "normal" : "disabled";
    configurer(dates.chk_date_personnalisee, {{"text", texte_date_perso(t, "off")}, {"state", principal}});
    configurer(dates.btn_select_all_date_categories, {{"text", texte_date_perso(t, "select_all")}, {"state", principal}});
    configurer(dates.btn_deselect_all_date_categories,
               {{"text", texte_date_perso(t, "deselect_all")}, {"state", principal}});
    configurer(dates.lbl_date_personnalisee_description, {{"text", texte_date_perso(t, "description")}});
    configurer(dates.lbl_date_personnalisee_fallback, {{"text", texte_date_perso(t, "fallback")}});
    for (const auto& l : dates.lignes) {
        auto it = std::find_if(etat.lignes.begin(), etat.lignes.end(),
                               [&](const EtatLigneDate& e) { return e.categorie == l.categorie; });
        if (it == etat.lignes.end()) continue;
        configurer(l.label, {{"text", it->nom}});
        configurer(l.chk, {{"state", it->chk_actif ? "normal" : "disabled"}});
        configurer(l.menu, {{"values", liste(it->valeurs)}, {"state", it->menu_actif ? "normal" : "disabled"}});
        // The label is set after the list of values, in the current language; the widget may have
        // expired or been destroyed, hence the checks.
        if (auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(l.menu.lock()); m && m->winfo_exists()) {
            m->set(it->libelle);
        }
    }
    hote_.maj_resume_config();
}

// Without the write-back, the refresh would read the old row ticks again after the configuration
// had been cleared.
void OptionsOrganise::_changer_date_personnalisee_active() {
    auto coches = lire_coches(dates);
    dates_changer_active(hote_.config_tri(), coches);
    ecrire_coches(dates, coches);
    _maj_affichage_tri_date_personnalise();
}

// No write-back is needed: this handler reads the ticks and changes the configuration alone.
void OptionsOrganise::_changer_categorie_date_personnalisee(const std::string& cat_name) {
    if (!dates_changer_categorie(hote_.config_tri(), lire_coches(dates), cat_name)) return;
    _maj_affichage_tri_date_personnalise();
}

void OptionsOrganise::_cocher_toutes_categories_date_personnalisee(bool valeur) {
    auto coches = lire_coches(dates);
    dates_cocher_toutes(hote_.config_tri(), coches, valeur);
    ecrire_coches(dates, coches);
    _maj_affichage_tri_date_personnalise();
}

// No control's enabled state depends on the criterion, so the summary is updated and the card is
// not refreshed.
void OptionsOrganise::_changer_mode_date_categorie(const std::string& cat_name, const std::string& value) {
    if (!dates_changer_mode(hote_.config_tri(), cat_name, value, _date_personnalisee_textes(hote_.lang()))) return;
    hote_.maj_resume_config();
}

void OptionsOrganise::_afficher_info_date_personnalisee() {
    const auto& t = _date_personnalisee_textes(hote_.lang());
    ParametresAide p;
    p.titre = texte_date_perso(t, "help_title");
    p.corps = texte_date_perso(t, "help_body");
    // Looked up directly, so that a missing close text keeps the default of ParametresAide instead
    // of what missing_text returns.
    if (auto it = t.find("help_close"); it != t.end()) p.fermer = it->second;
    ouvrir_aide(p);
}

}  // namespace quenza::pages
