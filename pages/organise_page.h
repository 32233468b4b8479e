#pragma once

// The organise page: its widgets and its handlers in one class. The widgets
// are the display-mode card, the two columns of steps 1 to 4 (folders and
// action, categories, filters and period, cleanup and name filter, custom
// date per category, the plan row), the recommended-settings panel and the
// action bar below them; the handlers are the two folder choosers and their
// path labels, the Move / Copy choice, the category options and the month
// naming, the configuration summary, the display-mode buttons, the period
// labels, and the launch checks and the capture of an operation's frozen
// configuration. The last steps of the window's build (tooltips, starting
// display mode, summary, recovery of an interrupted sort and its warning,
// Undo state) are the page's too.
//
// The main window builder calls construire() with the page frame it made.
// Every control runs one of the page's own commands (it implements
// ControlCommands): its handlers below, the option panels' through the
// OptionsOrganise it owns, and the plan row, the launches, Pause, Stop and
// Undo through HoteOrganiser. A test may hand the page other commands,
// which its controls then run instead. The page owns its folders, its
// period, the live sort configuration and its option panels, whose
// questions it answers; the application's language is read through
// ChampsOrganiser.

#include "look/palette.h"
#include "operations/recovery.h"
#include "pages/control_commands.h"
#include "pages/operation_launch.h"
#include "pages/organise_options.h"
#include "pages/organise_rules.h"
#include "pages/organise_window.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "sorting/operation_config.h"
#include "texts/language.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class BooleanVar;
class KitButton;
class KitCheckBox;
class KitEntry;
class KitFrame;
class KitLabel;
class KitOptionMenu;
class KitProgressBar;
class KitScrollableFrame;
class KitSlider;
class StringVar;
}  // namespace quenza::toolkit

namespace quenza::notices {
class ToolTip;
}

namespace quenza::pages {

using look::Palette;

// What the page asks of the application: for its controls, the sorting
// plan's row and its refresh, the two launches, and Pause, Stop and the
// undo of the last sort; for its option panels, what only the application
// knows. A host that runs no operation can leave the panels' part as it
// is: no operation runs, nothing is locked, no category has start-up
// options and a help window keeps the toolkit's icon.
class HoteOrganiser {
public:
    virtual ~HoteOrganiser() = default;

    virtual void creer_ligne_plan(const std::shared_ptr<toolkit::W>& parent, const Palette& c) = 0;
    virtual void maj_affichage_plan_rangement() = 0;
    virtual void lancer(bool simulation) = 0;
    virtual void basculer_pause_operation() = 0;
    virtual void arreter_operation() = 0;
    virtual void annuler_dernier_tri() = 0;

    // True while a simulation, a sort or an undo runs.
    virtual bool operation_en_cours() const { return false; }
    // The engine's control lock with the state "disabled".
    virtual void verrouiller_controles() {}
    // The start-up category options the recommended reset goes back to.
    virtual sorting::CategoryMap categories_defaut() const { return {}; }
    // The main window's icon on a help window the panels open.
    virtual void appliquer_icone_fenetre(toolkit::W& /*fenetre*/) {}
};

// What the page reads of the application object.
struct ChampsOrganiser {
    // The interface language; null: the page holds its own.
    texts::Language* lang = nullptr;
    // The application the page's commands and its option panels reach;
    // null: those commands do nothing. It outlives the page's controls.
    HoteOrganiser* hote = nullptr;
};

// Where a folder chooser opens. Left to the dialog, it would open in the
// program's working folder. The source chooser opens in the chosen source,
// the destination chooser in the chosen destination, else beside the chosen
// source (in the folder that holds it); with nothing chosen, or a chosen
// folder no longer there, both open in `accueil`, the user's home folder.
enum class ChoixDossier { Source, Destination };
std::string dossier_depart_choix(ChoixDossier choix, const std::string& source, const std::string& destination,
                                 const std::string& accueil);
// The user's home folder, where a chooser opens when nothing is chosen.
std::string dossier_accueil();

// What the recovery warning says, from what the recovery left: whether the
// interrupted sort can be undone, and what of its journal could not be
// read and where it was kept.
struct AlerteRecuperation {
    std::string titre;
    std::string message;
};
AlerteRecuperation texte_alerte_recuperation(texts::Language lang, bool annulation_possible,
                                             const operations::RecuperationDemarrage& recuperation);

// The start-up steps that need the finished window.
struct FinitionDemarrage {
    // Settles an interrupted sort; operations::_recuperer_historique_incomplet
    // when empty. What it raises is handled here.
    std::function<operations::RecuperationDemarrage()> recuperer;
    // Sets the Undo button from the history.
    std::function<void()> verifier_etat_undo;
    // Whether the history, as the recovery left it, holds a sort that can
    // still be undone; from the undo records when empty.
    std::function<bool()> annulation_possible;
    // Shows the recovery warning (the shell's alert, with the window
    // brought up first); scheduled 150 ms after the recovery's result is read.
    std::function<void(const AlerteRecuperation&)> alerte_recovery;
    // When given, the recovery runs later (off the UI thread, once the
    // window shows): the steps from the reading of its result on are handed
    // to it, to run when it has ended. Run at once when empty.
    std::function<void(std::function<void()>)> apres_recuperation;
};

class OrganisePage final : public ControlCommands, private HoteOptions {
public:
    using Champs = ChampsOrganiser;
    using Alerte = std::function<void(const std::string& titre, const std::string& message, const std::string& kind)>;
    using SourceCouleurs = std::function<look::Palette()>;

    // `fenetre` may be null: the page is then built without step headings'
    // help buttons from a window (tests of the handlers alone). `commandes`,
    // when given, is what the controls run instead of the page's own.
    OrganisePage(FenetreOrganiser* fenetre, Champs champs, std::unique_ptr<ControlCommands> commandes = nullptr,
                 SourceCouleurs couleurs = {});
    OrganisePage(const OrganisePage&) = delete;
    OrganisePage& operator=(const OrganisePage&) = delete;

    // ---- building
    // Builds the page into `page_organize` (gridded by the builder).
    // Whatever a section raises propagates.
    void construire(const std::shared_ptr<toolkit::KitFrame>& page_organize);
    // The finishing steps, in their order, once every page exists.
    void finir(FinitionDemarrage finition);

    // What the page's controls run: the page itself unless others were given.
    ControlCommands& commandes() { return *commandes_; }
    // The option panels, with the handles of the widgets built so far.
    OptionsOrganise& options() { return options_; }

    // Replaces the alert dialog (tests).
    void set_alerte(Alerte alerte) { alerte_ = std::move(alerte); }

    // The chosen action: none until Move or Copy is clicked.
    const std::optional<std::string>& action_mode() const { return action_mode_; }
    texts::Language lang() const override { return *champs_.lang; }
    // The chosen folders; empty until chosen. Setting one changes no
    // widget: the caller refreshes the labels.
    const std::string& dossier_source() const { return dossier_source_; }
    const std::string& dossier_destination() const { return dossier_destination_; }
    void set_dossier_source(std::string chemin) { dossier_source_ = std::move(chemin); }
    void set_dossier_destination(std::string chemin) { dossier_destination_ = std::move(chemin); }
    int selected_period_idx() const override { return selected_period_idx_; }
    void set_selected_period_idx(int idx) override { selected_period_idx_ = idx; }
    // The live sort configuration, edited in place by the option panels on
    // the UI thread; an operation runs on the copy it captured.
    sorting::SortConfig& config_tri() override { return config_tri_; }
    const sorting::SortConfig& config_tri() const { return config_tri_; }
    bool refresh_chemins_en_attente() const { return maj_chemins_id_.has_value(); }

    // ---- folders
    void _choisir_source() override;
    void _choisir_destination() override;
    // Coalesces the labels' resize bursts into one refresh 80 ms later.
    void _planifier_maj_chemins() override;
    // Also called by the enterprise workspace's folder choosers.
    void _mettre_a_jour_chemins_affiches();

    // ---- action, categories, month naming
    // "move" or "copy"; any other value changes nothing.
    void _choisir_action(const std::string& mode) override;
    void _mettre_a_jour_style_action();
    void _selectionner_toutes_categories() override { _cocher_toutes_categories(true); }
    void _deselectionner_toutes_categories() override { _cocher_toutes_categories(false); }
    void _cocher_toutes_categories(bool valeur);
    void _maj_config_categorie(const std::string& cat_name) override;
    // Command of the month-format menu, with the label chosen.
    void _changer_format_mois(const std::string& val) override;

    // ---- summary, display-mode buttons, periods
    void _maj_resume_config() override;
    void _maj_style_boutons_mode();
    // The five labels of `lang` (the interface language when none) for the
    // current year of the local clock.
    std::vector<std::string> _periodes_traduites(std::optional<texts::Language> lang = std::nullopt) const;
    std::vector<std::string> _periodes_traduites(texts::Language lang) override;

    // ---- the option panels' commands
    std::string _mode_tri_par_defaut() override;
    void _definir_mode_tri(const std::string& mode, bool manuel) override;
    void _afficher_aide_etape(int etape) override;
    void _maj_min_size_label(double valeur) override;
    void _gestion_affichage_periode_custom(const std::string& texte) override;
    bool _valider_saisie_date(const std::string& texte) override;
    void _gerer_saisie_date(const std::shared_ptr<toolkit::KitEntry>& entree) override;
    void _maj_etat_dates_personnalisees() override;
    void _afficher_info_nettoyage() override;
    void _maj_affichage_filtre_nom() override;
    void _afficher_info_filtre_nom() override;
    void _choisir_mode_filtre_nom(const std::string& libelle) override;
    void _changer_date_personnalisee_active() override;
    void _afficher_info_date_personnalisee() override;
    void _selectionner_toutes_categories_date_personnalisee() override;
    void _deselectionner_toutes_categories_date_personnalisee() override;
    void _changer_categorie_date_personnalisee(const std::string& categorie) override;
    void _changer_mode_date_categorie(const std::string& categorie, const std::string& libelle) override;
    void _maj_affichage_tri_date_personnalise() override;

    // ---- the application's commands
    void _creer_ligne_plan_organiser(const std::shared_ptr<toolkit::W>& parent, const Palette& c) override;
    void _maj_affichage_plan_rangement() override;
    void _organiser_simulation() override;
    void _organiser_tri() override;
    void _basculer_pause_operation() override;
    void _arreter_operation() override;
    void _annuler_dernier_tri() override;

    // ---- launch: the checks show their own alert when they refuse
    // `tri_entreprise`: the launch comes from the enterprise workspace, which
    // needs no Move or Copy choice and has no filters of this page.
    ControlesOrganiser valeurs_controles(bool tri_entreprise = false) const;
    bool _valider_dossiers_operation(bool tri_entreprise = false);
    bool _valider_filtres_operation();
    // The frozen configuration of an Organise-page operation: never a plan.
    sorting::OperationConfig _capturer_configuration_operation() const;
    // The request of the Simulation and Sort buttons: this page's checks and
    // its capture. The page must outlive the request.
    DemandeOperation demande_operation(bool simulation);

    // The result of the last start-up recovery.
    struct EtatRecuperation {
        bool journal_existait = false;
        bool annulation_possible = false;
        operations::RecuperationDemarrage resultat;
        std::optional<AlerteRecuperation> alerte;
    };
    const EtatRecuperation& recuperation() const { return recuperation_; }

    // --- the widgets
    template <class T>
    using H = std::weak_ptr<T>;
    using BoolVar = std::shared_ptr<toolkit::BooleanVar>;
    using StrVar = std::shared_ptr<toolkit::StringVar>;

    // The main window: parent of the alerts, owner of the label refresh
    // timer; the page's own window when left empty.
    H<toolkit::W> racine;

    H<toolkit::KitFrame> page_organize, frame_mode, col_gauche, col_droite;
    H<toolkit::KitScrollableFrame> main_container;
    H<toolkit::KitLabel> lbl_mode_title, lbl_mode_hint;
    H<toolkit::KitButton> btn_mode_adv, btn_mode_reco;

    SectionTitle label_step1, label_step2, label_step3, label_step4;
    H<toolkit::KitButton> btn_source, btn_dest, btn_action_move, btn_action_copy;
    H<toolkit::KitLabel> lbl_source_path, lbl_dest_path;
    H<toolkit::KitFrame> frame_action;

    H<toolkit::KitScrollableFrame> _frame_config_cats;
    H<toolkit::KitLabel> lbl_month_fmt;
    H<toolkit::KitOptionMenu> opt_format_mois;
    H<toolkit::KitButton> btn_select_all_categories, btn_deselect_all_categories;
    // Category key -> its boxes' variables, in the order of the live
    // configuration's categories.
    sorting::OrderedMap<CategorieVars> category_vars;
    sorting::OrderedMap<H<toolkit::KitLabel>> cat_frames_labels;
    sorting::OrderedMap<H<toolkit::KitCheckBox>> cat_chks_iso, cat_chks_annee, cat_chks_mois;

    H<toolkit::KitFrame> _frame_filters, frame_standard_filters, frame_custom_dates;
    BoolVar var_ignore_sys;
    H<toolkit::KitCheckBox> chk_ignore_sys;
    H<toolkit::KitLabel> lbl_min_size, lbl_size_val, lbl_date_filter, lbl_date_from, lbl_date_to;
    H<toolkit::KitSlider> slider_min_size;
    H<toolkit::KitOptionMenu> opt_period;
    H<toolkit::KitEntry> entry_date_debut, entry_date_fin;

    BoolVar var_clean_empty, var_filter_name;
    H<toolkit::KitFrame> frame_clean_empty_header, frame_filter_name, frame_filter_name_options;
    H<toolkit::KitCheckBox> chk_clean_empty, chk_filter_name;
    H<toolkit::KitButton> btn_info_clean_empty, btn_info_filter_name;
    H<toolkit::KitEntry> entry_filter_name;
    StrVar var_filter_name_mode, var_filter_name_mode_display;
    H<toolkit::KitOptionMenu> opt_filter_name_mode;

    H<toolkit::KitFrame> frame_date_personnalisee, frame_date_modes;
    BoolVar var_date_personnalisee;
    H<toolkit::KitCheckBox> chk_date_personnalisee;
    H<toolkit::KitButton> btn_info_date_personnalisee, btn_select_all_date_categories,
        btn_deselect_all_date_categories;
    H<toolkit::KitLabel> lbl_date_personnalisee_description, lbl_date_personnalisee_fallback;
    sorting::OrderedMap<BoolVar> cat_date_personnalisee_vars;
    sorting::OrderedMap<H<toolkit::KitCheckBox>> cat_date_personnalisee_chks;
    sorting::OrderedMap<H<toolkit::KitLabel>> cat_date_mode_labels;
    sorting::OrderedMap<H<toolkit::KitOptionMenu>> cat_date_modes;

    H<toolkit::KitFrame> frame_reco;
    H<toolkit::KitLabel> lbl_reco_title, lbl_reco_more;
    std::vector<std::pair<H<toolkit::KitLabel>, std::string>> lbl_reco_lines;

    H<toolkit::KitFrame> action_bar, action_center, main_actions, operation_controls;
    H<toolkit::KitLabel> lbl_config_resume, lbl_status, lbl_progress_percent, lbl_progress_eta, lbl_footer;
    H<toolkit::KitProgressBar> progress;
    H<toolkit::KitButton> btn_preview, btn_lancer, btn_pause, btn_stop, btn_undo;

    std::vector<std::shared_ptr<notices::ToolTip>> _tooltips;

    // Column of the action bar kept for the summary, so the centre column
    // never runs under it (design pixels, with its margins).
    static constexpr int RESUME_LARGEUR = 340;
    // The status line wraps at this width, or at the room it gets when
    // that is narrower (design pixels).
    static constexpr int LIGNE_STATUT_LARGEUR = 900;
    // Height of the action bar with a status line of one line.
    static constexpr int HAUTEUR_BARRE_ACTION = 200;
    // The recovery warning opens this long after the event loop starts.
    static constexpr int ALERTE_RECOVERY_MS = 150;

private:
    // ---- what the option panels ask: the page's own answers, and the
    // application's through the host
    look::Palette palette() const override { return couleurs(); }
    std::vector<std::string> periodes_traduites() const override { return _periodes_traduites(); }
    void maj_resume_config() override { _maj_resume_config(); }
    void changer_format_mois(const std::string& libelle) override { _changer_format_mois(libelle); }
    void maj_style_boutons_mode() override { _maj_style_boutons_mode(); }
    std::shared_ptr<toolkit::W> fenetre_principale() const override { return fenetre_racine(); }
    bool operation_en_cours() const override;
    void verrouiller_controles() override;
    sorting::CategoryMap categories_defaut() const override;
    void appliquer_icone_fenetre(toolkit::W& fenetre) override;

    // The finishing steps from the reading of the recovery's result on.
    void finir_recuperation(FinitionDemarrage f);
    void build_mode_bar(const Json& ui);
    void build_steps_1_2(const Json& t);
    void build_step_3(const Json& t);
    void build_step_4(const Json& t);
    void build_cleanup_and_name_filter(const Json& t);
    void build_custom_dates(const Json& t);
    void build_plan_and_reco(const Json& ui);
    void build_action_bar(const Json& t);
    SectionTitle titre_etape(const std::shared_ptr<toolkit::W>& parent, int number);
    static void enrouler_si_trop_long(const SectionTitle& titre);
    std::shared_ptr<toolkit::KitButton> bouton_aide(const std::shared_ptr<toolkit::W>& parent,
                                                    std::function<void()> commande, const Json& t);

    void alerte(const RefusLancement& r);
    look::Palette couleurs() const;
    std::string texte(std::string_view cle) const;
    std::shared_ptr<toolkit::W> fenetre_racine() const;

    texts::Language lang_propre_;
    std::string dossier_source_;
    std::string dossier_destination_;
    int selected_period_idx_ = 0;
    // Every category unticked for the custom dates, as SortConfig::defaults()
    // gives them.
    sorting::SortConfig config_tri_ = sorting::SortConfig::defaults();
    FenetreOrganiser* fenetre_;
    Champs champs_;
    // The commands given in place of the page's own, and what runs.
    std::unique_ptr<ControlCommands> commandes_donnees_;
    ControlCommands* commandes_;
    SourceCouleurs couleurs_;
    Alerte alerte_;
    Palette c_;
    std::optional<std::string> action_mode_;
    std::optional<std::string> maj_chemins_id_;
    EtatRecuperation recuperation_;
    // Its questions come back to this page, which it must not outlive.
    OptionsOrganise options_{*this};
    // Timers hold this weakly: one firing after the page is gone does nothing.
    std::shared_ptr<int> vie_ = std::make_shared<int>(0);
};

}  // namespace quenza::pages
