#pragma once

// Custom dates per category: which date files of each category are sorted
// by (modification, creation or a date read from the file), the texts of the
// card in five languages, and the rules that enable its controls. The card's
// widgets are driven by OptionsOrganise (organise_options.h).

#include "sorting/operation_config.h"
#include "texts/page_texts.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

using texts::TableTextes;
using texts::_date_personnalisee_textes;

// A text of the card's table.
std::string texte_date_perso(const TableTextes& t, const std::string& cle);

// The criteria a category's menu offers, and its metadata label.
struct ChoixDates {
    std::vector<std::string> libelles;
    std::string libelle_metadonnee;
};
ChoixDates _choix_dates_categorie(const std::string& categorie, const TableTextes& t);
// The label a stored criterion shows; an unknown one shows the first.
std::string libelle_du_critere(const std::string& critere, const ChoixDates& choix);
// The criterion a chosen label stands for: "modification", "creation" or
// "metadata"; a label of another language or any other text gives
// "modification", except the three criteria themselves.
std::string critere_du_libelle(const std::string& libelle, const TableTextes& t);

// The ticks the card holds besides `config_tri`: its main check box and one
// check box per row (keyed by category).
struct CochesDates {
    bool principal = false;
    sorting::CategoryFlags lignes;
};

// The handlers, on the configuration and the ticks. Each returns whether the
// card must be refreshed.
bool dates_changer_active(sorting::SortConfig& cfg, CochesDates& c);
bool dates_changer_categorie(sorting::SortConfig& cfg, const CochesDates& c, const std::string& cat);
bool dates_cocher_toutes(sorting::SortConfig& cfg, CochesDates& c, bool valeur);
// With the name filter on, custom dates are switched off and every
// category unticked.
void dates_couper_pour_filtre_nom(sorting::SortConfig& cfg, CochesDates& c);
// The row menu: stores the criterion; false for a category not configured.
bool dates_changer_mode(sorting::SortConfig& cfg, const std::string& cat, const std::string& libelle,
                        const TableTextes& t);

// What a refresh shows.
struct EtatLigneDate {
    std::string categorie;
    std::string nom;  // display name of the category
    bool coche = false;
    bool chk_actif = false;
    bool menu_actif = false;
    std::vector<std::string> valeurs;
    std::string libelle;
    bool operator==(const EtatLigneDate&) const = default;
};

struct EtatCarteDates {
    bool principal_actif = false;
    bool boutons_actifs = false;
    std::vector<EtatLigneDate> lignes;
};

// The card after a refresh. Run dates_couper_pour_filtre_nom first when
// the filter is on. While an operation runs every control is disabled.
EtatCarteDates etat_carte_dates(const sorting::SortConfig& cfg, const CochesDates& c, bool filtre_nom,
                                bool operation_en_cours, texts::Language lang);

}  // namespace quenza::pages
