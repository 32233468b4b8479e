#pragma once

// The interlocked option panels of the organise page: the name filter, the
// period with its date boxes and the minimum size, the custom dates per
// category, the display modes with the recommended reset, and the lock that
// keeps every option as it is while an operation runs. The organise page
// owns them: it hands over each handle below as it builds the widget and
// answers the host interface. Handlers run on the UI thread; a handle that
// is missing or gone is skipped.

#include "look/palette.h"
#include "pages/date_entry.h"
#include "notices/alert.h"
#include "sorting/operation_config.h"
#include "texts/language.h"
#include "toolkit/variables.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

struct ParametresAide;

// The three variables of one category's option boxes.
struct CategorieVars {
    std::shared_ptr<toolkit::BooleanVar> var_iso;
    std::shared_ptr<toolkit::BooleanVar> var_annee;
    std::shared_ptr<toolkit::BooleanVar> var_mois;
};

// What the panels ask of the page that owns them; the page passes on to the
// application what only the application knows.
class HoteOptions {
public:
    virtual ~HoteOptions() = default;

    // The live sort configuration (`config_tri`).
    virtual sorting::SortConfig& config_tri() = 0;
    virtual int selected_period_idx() const = 0;
    virtual void set_selected_period_idx(int idx) = 0;
    // The live interface language.
    virtual texts::Language lang() const = 0;
    virtual look::Palette palette() const = 0;
    // The five period labels of the live language.
    virtual std::vector<std::string> periodes_traduites() const = 0;
    // The configuration summary refresh.
    virtual void maj_resume_config() = 0;

    // True while a simulation, a sort or an undo runs.
    virtual bool operation_en_cours() const = 0;
    // The engine's control lock with the state "disabled" (every guarded
    // control, each skipped alone when it fails).
    virtual void verrouiller_controles() = 0;

    // Used by the recommended reset: the start-up category options, the
    // month-format handler with the chosen label, and the styling of the
    // two mode buttons.
    virtual sorting::CategoryMap categories_defaut() const = 0;
    virtual void changer_format_mois(const std::string& libelle) = 0;
    virtual void maj_style_boutons_mode() = 0;

    // The main window, master of the help windows, and its icon.
    virtual std::shared_ptr<toolkit::W> fenetre_principale() const = 0;
    virtual void appliquer_icone_fenetre(toolkit::W& /*fenetre*/) {}
};

// ---- widget handles, handed over by the page as it builds them

struct WidgetsFiltreNom {
    std::shared_ptr<toolkit::BooleanVar> var_filter_name;
    std::shared_ptr<toolkit::StringVar> var_filter_name_mode;          // "starts_with" or "contains"
    std::shared_ptr<toolkit::StringVar> var_filter_name_mode_display;  // the label shown
    std::weak_ptr<toolkit::W> chk_filter_name;
    std::weak_ptr<toolkit::W> btn_info_filter_name;
    std::weak_ptr<toolkit::W> entry_filter_name;      // KitEntry
    std::weak_ptr<toolkit::W> opt_filter_name_mode;   // KitOptionMenu
};

struct WidgetsPeriode {
    std::weak_ptr<toolkit::W> opt_period;             // KitOptionMenu
    std::weak_ptr<toolkit::W> frame_custom_dates;     // the From/To row
    std::weak_ptr<toolkit::W> frame_clean_empty_header;  // the row packed right after it
    std::weak_ptr<toolkit::W> entry_date_debut;       // KitEntry
    std::weak_ptr<toolkit::W> entry_date_fin;         // KitEntry
    std::weak_ptr<toolkit::W> slider_min_size;        // KitSlider
    std::weak_ptr<toolkit::W> lbl_size_val;
    std::shared_ptr<toolkit::BooleanVar> var_ignore_sys;
    std::shared_ptr<toolkit::BooleanVar> var_clean_empty;
    std::weak_ptr<toolkit::W> opt_format_mois;        // KitOptionMenu
};

// One category row of the custom-date card.
struct LigneDatePerso {
    std::string categorie;
    std::shared_ptr<toolkit::BooleanVar> var;
    std::weak_ptr<toolkit::W> chk;    // KitCheckBox
    std::weak_ptr<toolkit::W> label;  // KitLabel
    std::weak_ptr<toolkit::W> menu;   // KitOptionMenu
};

struct WidgetsDatesPerso {
    std::shared_ptr<toolkit::BooleanVar> var_date_personnalisee;
    std::weak_ptr<toolkit::W> chk_date_personnalisee;
    std::weak_ptr<toolkit::W> btn_info_date_personnalisee;
    std::weak_ptr<toolkit::W> lbl_date_personnalisee_description;
    std::weak_ptr<toolkit::W> lbl_date_personnalisee_fallback;
    std::weak_ptr<toolkit::W> btn_select_all_date_categories;
    std::weak_ptr<toolkit::W> btn_deselect_all_date_categories;
    std::vector<LigneDatePerso> lignes;  // in the order of the categories
};

struct WidgetsModes {
    std::weak_ptr<toolkit::W> step3_row;  // header row of step 3
    std::weak_ptr<toolkit::W> frame_config_cats;
    std::weak_ptr<toolkit::W> step4_row;  // header row of step 4
    std::weak_ptr<toolkit::W> frame_filters;
    std::weak_ptr<toolkit::W> frame_reco;
    // The step-3 check-box variables by category, as the page holds them.
    sorting::OrderedMap<CategorieVars> category_vars;
};

class OptionsOrganise {
public:
    explicit OptionsOrganise(HoteOptions& hote) : hote_(hote) {}

    WidgetsFiltreNom filtre;
    WidgetsPeriode periode;
    WidgetsDatesPerso dates;
    WidgetsModes modes;

    // ---- name filter
    void _maj_affichage_filtre_nom();
    void _maj_affichage_filtre_nom_interne();
    void _choisir_mode_filtre_nom(const std::string& value);
    void _afficher_info_filtre_nom();
    bool dates_perso_masquees() const { return dates_perso_masquees_; }

    // ---- period, date boxes, minimum size
    void _gestion_affichage_periode_custom(const std::string& choix);
    void _maj_etat_dates_personnalisees();
    // Key releases of the two boxes; the one-argument form tells them apart
    // by identity (any other widget only refreshes the summary).
    void _gerer_saisie_date_debut();
    void _gerer_saisie_date_fin();
    void _gerer_saisie_date(const std::shared_ptr<toolkit::W>& box);
    void _maj_min_size_label(double val);
    // The box's validate command (the proposed whole text).
    static bool _valider_saisie_date(const std::string& texte) { return pages::_valider_saisie_date(texte); }

    // ---- custom dates per category
    void _maj_affichage_tri_date_personnalise();
    void _maj_affichage_tri_date_personnalise_interne();
    void _changer_date_personnalisee_active();
    void _changer_categorie_date_personnalisee(const std::string& cat_name);
    void _selectionner_toutes_categories_date_personnalisee() { _cocher_toutes_categories_date_personnalisee(true); }
    void _deselectionner_toutes_categories_date_personnalisee() { _cocher_toutes_categories_date_personnalisee(false); }
    void _cocher_toutes_categories_date_personnalisee(bool valeur);
    void _changer_mode_date_categorie(const std::string& cat_name, const std::string& value);
    void _afficher_info_date_personnalisee();

    // ---- display modes
    static std::string _mode_tri_par_defaut() { return "avance"; }
    void _definir_mode_tri(const std::string& mode, bool manuel = false);
    void _masquer_options_avancees();
    void _afficher_options_avancees();
    void _appliquer_reglages_recommandes();
    // "avance" while no mode was set.
    std::string mode_tri() const { return mode_tri_.value_or("avance"); }
    bool options_avancees_visibles() const { return options_avancees_visibles_.value_or(true); }

    // ---- help of the steps and of the clean-up option
    // Opens nothing for a step without help text; returns whether it opened.
    bool _afficher_aide_etape(int number);
    void _afficher_info_nettoyage();

    // ---- operation lock
    void _reappliquer_verrouillage_operation();
    // The end of an operation, after the engine has put its controls back:
    // the name filter and the custom-date card narrow them again, and the
    // date boxes follow the period.
    void apres_operation();

private:
    bool filtre_nom_actif() const;
    void ouvrir_aide(const ParametresAide& p);
    void gerer_saisie(const std::weak_ptr<toolkit::W>& box, SuiviSaisieDate& suivi);

    HoteOptions& hote_;
    bool dates_perso_masquees_ = false;
    std::optional<std::string> mode_tri_;
    std::optional<bool> options_avancees_visibles_;
    SuiviSaisieDate suivi_debut_;
    SuiviSaisieDate suivi_fin_;
};

// ---- small widget steps shared by the panels

namespace options_detail {
// Configures a live widget; a gone one is skipped. Errors pass through.
void configurer(const std::weak_ptr<toolkit::W>& w, const toolkit::Options& o);
// The same, where a failing widget must not stop the next ones.
bool configurer_sans_echec(const std::weak_ptr<toolkit::W>& w, const toolkit::Options& o) noexcept;
bool vivant(const std::weak_ptr<toolkit::W>& w);
// A text of the main table in the host's live language.
std::string texte_de(const HoteOptions& h, std::string_view cle);
}  // namespace options_detail

}  // namespace quenza::pages
