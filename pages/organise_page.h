#pragma once

// The organise page's handlers over its widgets: the two folder choosers
// and their path labels, the Move / Copy choice, the category options and
// the month naming, the configuration summary, the display-mode buttons,
// the period labels, and the launch checks and capture the engine calls.
//
// The main-window builder creates the widgets, hands them over in
// `widgets()` and binds each control's command to the handler named in its
// comment below. The application's fields (language, folders, period, live
// sort configuration) are reached through `Champs`; a field left null is
// held by the page itself.

#include "pages/organise_rules.h"
#include "services/alert.h"
#include "sorting/operation_config.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {
class BooleanVar;
class KitEntry;
class KitSlider;
class StringVar;
}  // namespace quenza::toolkit

namespace quenza::pages {

// The three variables of one category's option boxes.
struct CategorieVars {
    std::shared_ptr<toolkit::BooleanVar> var_iso;
    std::shared_ptr<toolkit::BooleanVar> var_annee;
    std::shared_ptr<toolkit::BooleanVar> var_mois;
};

// The organise page's widgets the handlers read or restyle; any may be
// missing (the handler then skips it).
struct WidgetsOrganiser {
    // The main window: parent of the alerts, owner of the label refresh timer.
    std::weak_ptr<toolkit::W> racine;
    std::weak_ptr<toolkit::W> btn_source;       // command: _choisir_source
    std::weak_ptr<toolkit::W> btn_dest;         // command: _choisir_destination
    std::weak_ptr<toolkit::W> lbl_source_path;  // "<Configure>": _planifier_maj_chemins
    std::weak_ptr<toolkit::W> lbl_dest_path;    // "<Configure>": _planifier_maj_chemins
    std::weak_ptr<toolkit::W> btn_action_move;  // command: _choisir_action("move")
    std::weak_ptr<toolkit::W> btn_action_copy;  // command: _choisir_action("copy")
    std::weak_ptr<toolkit::W> btn_mode_reco;
    std::weak_ptr<toolkit::W> btn_mode_adv;
    std::weak_ptr<toolkit::W> lbl_mode_hint;
    std::weak_ptr<toolkit::W> lbl_config_resume;
    std::shared_ptr<toolkit::BooleanVar> var_ignore_sys;
    std::shared_ptr<toolkit::BooleanVar> var_clean_empty;
    std::shared_ptr<toolkit::BooleanVar> var_filter_name;
    std::shared_ptr<toolkit::StringVar> var_filter_name_mode;
    std::weak_ptr<toolkit::KitSlider> slider_min_size;
    std::weak_ptr<toolkit::KitEntry> entry_date_debut;
    std::weak_ptr<toolkit::KitEntry> entry_date_fin;
    std::weak_ptr<toolkit::KitEntry> entry_filter_name;
    // Category key -> its boxes' variables, in the order of the live
    // configuration's categories; each box's command: _maj_config_categorie(key).
    sorting::OrderedMap<CategorieVars> category_vars;
};

// Fields of the application object; null ones are held here.
struct ChampsOrganiser {
    texts::Language* lang = nullptr;
    std::string* dossier_source = nullptr;
    std::string* dossier_destination = nullptr;
    int* selected_period_idx = nullptr;
    sorting::SortConfig* config_tri = nullptr;
    // The launch comes from the enterprise workspace; false when absent.
    std::function<bool()> tri_entreprise;
    // The display mode ("recommande" or "avance"); none reads "avance".
    std::function<std::optional<std::string>()> mode_tri;
};

// Where a folder chooser opens. Left to the dialog, it would open in the
// program's working folder. The source chooser opens in the chosen source,
// the destination chooser in the chosen destination, else beside the chosen
// source (in the folder that holds it); with nothing chosen, or a chosen
// folder no longer there, both open in `accueil`, the user's home folder.
enum class ChoixDossier { Source, Destination };
std::string dossier_depart_choix(ChoixDossier choix, const std::string& source, const std::string& destination,
                                 const std::string& accueil);

class PageOrganiser {
public:
    using Champs = ChampsOrganiser;
    using Alerte = std::function<void(const std::string& titre, const std::string& message, const std::string& kind)>;
    using Palette = std::function<services::Couleurs()>;

    explicit PageOrganiser(Champs champs = {}, Palette palette = {});
    PageOrganiser(const PageOrganiser&) = delete;
    PageOrganiser& operator=(const PageOrganiser&) = delete;

    WidgetsOrganiser& widgets() { return w_; }
    // Replaces the alert dialog (tests).
    void set_alerte(Alerte alerte) { alerte_ = std::move(alerte); }
    // The enterprise workspace's adjustment of a captured configuration.
    void set_ajustement_entreprise(AjustementEntreprise a) { ajuster_ = std::move(a); }

    // The chosen action: none until Move or Copy is clicked.
    const std::optional<std::string>& action_mode() const { return action_mode_; }
    texts::Language lang() const { return *champs_.lang; }
    const std::string& dossier_source() const { return *champs_.dossier_source; }
    const std::string& dossier_destination() const { return *champs_.dossier_destination; }
    int selected_period_idx() const { return *champs_.selected_period_idx; }
    void set_selected_period_idx(int idx) { *champs_.selected_period_idx = idx; }
    sorting::SortConfig& config_tri() { return *champs_.config_tri; }
    bool refresh_chemins_en_attente() const { return maj_chemins_id_.has_value(); }

    // ---- folders
    void _choisir_source();
    void _choisir_destination();
    // Coalesces the labels' resize bursts into one refresh 80 ms later.
    void _planifier_maj_chemins();
    // Also called by the enterprise workspace's folder choosers.
    void _mettre_a_jour_chemins_affiches();

    // ---- action, categories, month naming
    // "move" or "copy"; any other value changes nothing.
    void _choisir_action(const std::string& mode);
    void _mettre_a_jour_style_action();
    void _selectionner_toutes_categories() { _cocher_toutes_categories(true); }
    void _deselectionner_toutes_categories() { _cocher_toutes_categories(false); }
    void _cocher_toutes_categories(bool valeur);
    void _maj_config_categorie(const std::string& cat_name);
    // Command of the month-format menu, with the label chosen.
    void _changer_format_mois(const std::string& val);

    // ---- summary, display-mode buttons, periods
    void _maj_resume_config();
    void _maj_style_boutons_mode();
    // The five labels of `lang` (the interface language when none) for the
    // current year of the local clock.
    std::vector<std::string> _periodes_traduites(std::optional<texts::Language> lang = std::nullopt) const;

    // ---- launch: the checks show their own alert when they refuse
    ControlesOrganiser valeurs_controles() const;
    bool _valider_dossiers_operation();
    bool _valider_filtres_operation();
    sorting::OperationConfig _capturer_configuration_operation() const;

private:
    void alerte(const RefusLancement& r);
    services::Couleurs couleurs() const;
    std::string texte(std::string_view cle) const;

    struct Propres {
        texts::Language lang;
        std::string dossier_source;
        std::string dossier_destination;
        int selected_period_idx = 0;
        sorting::SortConfig config_tri = sorting::SortConfig::defaults();
    };
    Propres propres_;
    Champs champs_;
    Palette palette_;
    Alerte alerte_;
    AjustementEntreprise ajuster_;
    WidgetsOrganiser w_;
    std::optional<std::string> action_mode_;
    std::optional<std::string> maj_chemins_id_;
    // Timers hold this weakly: one firing after the page is gone does nothing.
    std::shared_ptr<int> vie_ = std::make_shared<int>(0);
};

}  // namespace quenza::pages
