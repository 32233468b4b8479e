#pragma once

// The organise page's rules as functions of plain values: the launch checks
// of the folders and the filters, the capture of an operation's frozen
// configuration, the path shown in a label, the configuration summary and
// the period labels. The widget-bound handlers (organise_page.h) read the
// controls into a ControlesOrganiser and call these.

#include "pages/results.h"
#include "sorting/operation_config.h"
#include "texts/language.h"
#include "texts/page_texts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

namespace fs = std::filesystem;

// One category's three option boxes.
struct OptionsCochees {
    bool iso = false;
    bool annee = false;
    bool mois = false;
    bool operator==(const OptionsCochees&) const = default;
};

// The values of the organise page's controls and of the application fields
// a launch reads, taken in one go on the UI thread. Defaults are what a
// missing control reads as.
struct ControlesOrganiser {
    texts::Language lang;
    bool tri_entreprise = false;
    std::optional<std::string> action_mode;  // "move", "copy" or none
    std::string dossier_source;              // as the chooser gave it
    std::string dossier_destination;
    bool ignore_sys = true;
    double min_size = 0;  // the slider's value, may carry a fraction
    int period_idx = 0;
    std::string date_debut;  // the boxes' texts, untrimmed
    std::string date_fin;
    bool filter_name_enabled = false;
    std::string filter_name_query;  // untrimmed
    std::string filter_name_mode = "starts_with";
    bool clean_empty = true;
    sorting::OrderedMap<OptionsCochees> categories;  // in the page's order
};

// Surrounding white space removed.
std::string _trim(std::string_view s);

// ---- paths

// Folder texts are compared in the forms of sorting/paths.h: the real path
// (`sorting::_chemin_reel`), the comparison form (`sorting::_norm`) and the
// common folder of two forms (`sorting::_chemin_commun`).

// True when the folder is a protected system location or lies inside one:
// the protected set of the platform (rebuilt from the environment at each
// call), or any component named like a folder that is never walked
// ("$recycle.bin", "recycler", ...) in any letter case.
bool _emplacement_systeme_protege(const std::string& chemin);

// ---- launch checks

// A refused launch: the one alert to show.
struct RefusLancement {
    std::string cle;  // which check refused, e.g. "err_folders_nested"
    std::string kind;  // "warning" or "error"
    std::string titre;
    std::string message;
};

// Texts of the two refusals that have no key of the main tables.
using texts::_message_aucune_action;
using texts::_message_emplacement_protege;

// The folder checks in their order; none when the launch may go on. The
// paths are used as stored (white space only decides whether a folder is
// given), so what is checked is exactly what the capture resolves.
std::optional<RefusLancement> _verifier_dossiers_operation(const ControlesOrganiser& c);

// The name filter, then the custom period's dates; none when they pass.
std::optional<RefusLancement> _verifier_filtres_operation(const ControlesOrganiser& c);

// ---- capture

// The frozen configuration of an operation of the organise page: the
// controls and the live sort configuration copied into containers of its
// own, and never a sorting plan.
sorting::OperationConfig _capturer_configuration_operation(const ControlesOrganiser& c,
                                                          const sorting::SortConfig& config_tri);

// ---- path labels

inline constexpr std::string_view PREFIXE_SOURCE = "\U0001F4C2";
inline constexpr std::string_view PREFIXE_DESTINATION = "\U0001F4C1";

// Width of a text in design pixels.
using MesureTexte = std::function<std::int64_t(const std::string&)>;
// Estimate used when the label's font cannot measure: 7 per character.
std::int64_t mesure_estimee(const std::string& texte);

// The text a path label shows: `aucun` for an empty path, else prefix,
// space and the path, shortened in the middle until it fits the label's
// width less 4 (at least 120). The final component is kept longest; the
// markers use the platform's separator.
std::string _raccourcir_chemin_affiche(const std::string& chemin, std::string_view prefixe,
                                       std::int64_t largeur_label, const MesureTexte& mesure,
                                       const std::string& aucun);

// ---- summary and periods

// The five period labels of a language with the year filled in.
std::vector<std::string> _periodes_traduites(texts::Language lang, int annee);
// The same for the current year of the local clock.
std::vector<std::string> periodes_traduites(texts::Language lang);

// Index of the chosen label among the labels the menu offers; none when it
// is not one of them. The menu's own list is the reference, so a label built
// in another year still finds its period.
std::optional<int> _indice_periode_menu(const std::vector<std::string>& valeurs_menu, const std::string& choisi);

// A folder shown by its last component; a root by itself; "—" when empty.
std::string _nom_dossier_resume(const std::string& chemin);

// The summary label's text.
std::string _texte_resume_config(const ControlesOrganiser& c, const sorting::SortConfig& config_tri,
                                 const std::vector<std::string>& periodes);

}  // namespace quenza::pages
