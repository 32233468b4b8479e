#pragma once

// The organise page of the main window: the display-mode card, the two
// columns of steps 1 to 4 (folders and action, categories, filters and
// period, cleanup and name filter, custom date per category, the plan row),
// the recommended-settings panel, the action bar below them, and the last
// steps of the window's build (tooltips, starting display mode, summary,
// recovery of an interrupted sort and its warning, Undo state).
//
// The main window builder calls construire() from its organise-page hook
// with the page frame it made; every control runs its command through
// _control_commands, read at click time.

#include "app/control_commands.h"
#include "app/main_window.h"
#include "operations/recovery.h"
#include "sorting/operation_config.h"
#include "texts/language.h"

#include <filesystem>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class BooleanVar;
class KitCheckBox;
class KitProgressBar;
class KitSlider;
class StringVar;
}  // namespace quenza::toolkit

namespace quenza::services {
class ToolTip;
}

namespace quenza::app {

// What the recovery warning says, from what the recovery left: whether the
// interrupted sort can be undone, and what of its journal could not be
// read and where it was kept.
struct AlerteRecuperation {
    std::string titre;
    std::string message;
};
AlerteRecuperation texte_alerte_recuperation(texts::Language lang, bool annulation_possible,
                                             const operations::RecuperationDemarrage& recuperation);

// The fields the page reads of the application object; each must outlive
// the page. A null field is replaced by one of the page's own.
struct OrganiseState {
    texts::Language* lang = nullptr;
    int* selected_period_idx = nullptr;
    std::string* dossier_source = nullptr;
    sorting::SortConfig* config_tri = nullptr;
};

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
    // brought up first); scheduled 150 ms after the event loop starts.
    std::function<void(const AlerteRecuperation&)> alerte_recovery;
};

class OrganisePage {
public:
    OrganisePage(MainWindow& window, OrganiseState state, ControlCommands commandes);

    // Builds the page into `page_organize` (gridded by the builder).
    // Whatever a section raises propagates.
    void construire(const std::shared_ptr<toolkit::KitFrame>& page_organize);
    // The finishing steps, in their order, once every page exists.
    void finir(FinitionDemarrage finition);

    // Every command of the page's controls.
    ControlCommands _control_commands;

    // The result of the last start-up recovery.
    struct EtatRecuperation {
        bool journal_existait = false;
        bool annulation_possible = false;
        operations::RecuperationDemarrage resultat;
        std::optional<AlerteRecuperation> alerte;
    };
    const EtatRecuperation& recuperation() const { return recuperation_; }

    // --- fields other code reaches
    template <class T>
    using H = std::weak_ptr<T>;
    using BoolVar = std::shared_ptr<toolkit::BooleanVar>;
    using StrVar = std::shared_ptr<toolkit::StringVar>;

    H<toolkit::KitFrame> page_organize, frame_mode, col_gauche, col_droite;
    H<toolkit::KitScrollableFrame> main_container;
    H<toolkit::KitLabel> lbl_mode_title, lbl_mode_hint;
    H<toolkit::KitButton> btn_mode_adv, btn_mode_reco;

    MainWindow::SectionTitle label_step1, label_step2, label_step3, label_step4;
    H<toolkit::KitButton> btn_source, btn_dest, btn_action_move, btn_action_copy;
    H<toolkit::KitLabel> lbl_source_path, lbl_dest_path;
    H<toolkit::KitFrame> frame_action;
    // None until the user picks Move or Copy.
    std::optional<std::string> action_mode;

    struct CategoryVars {
        BoolVar var_iso, var_annee, var_mois;
    };
    H<toolkit::KitScrollableFrame> _frame_config_cats;
    H<toolkit::KitLabel> lbl_month_fmt;
    H<toolkit::KitOptionMenu> opt_format_mois;
    H<toolkit::KitButton> btn_select_all_categories, btn_deselect_all_categories;
    sorting::OrderedMap<CategoryVars> category_vars;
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

    std::vector<std::shared_ptr<services::ToolTip>> _tooltips;

    // Column of the action bar kept for the summary, so the centre column
    // never runs under it (design pixels, with its margins).
    static constexpr int RESUME_LARGEUR = 340;
    // The recovery warning opens this long after the event loop starts.
    static constexpr int ALERTE_RECOVERY_MS = 150;

private:
    void build_mode_bar(const Json& ui);
    void build_steps_1_2(const Json& t);
    void build_step_3(const Json& t);
    void build_step_4(const Json& t);
    void build_cleanup_and_name_filter(const Json& t);
    void build_custom_dates(const Json& t);
    void build_plan_and_reco(const Json& ui);
    void build_action_bar(const Json& t);

    MainWindow& window_;
    OrganiseState state_;
    texts::Language own_lang_;
    int own_period_ = 0;
    std::string own_source_;
    sorting::SortConfig own_config_ = sorting::SortConfig::defaults();
    Palette c_;
    EtatRecuperation recuperation_;
};

}  // namespace quenza::app
