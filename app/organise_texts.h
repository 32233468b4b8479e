#pragma once

// Re-texting of the organise page after a language change: only the
// options of existing widgets change (texts, menu items, the shown item,
// hints), so every choice made on the page stays as it was. Menus show the
// item matching the stored state (an index or a configuration key), never
// the old label.

#include "operations/ligne_fin.h"
#include "pages/control_commands.h"
#include "platform/json.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class KitButton;
class KitCheckBox;
class KitEntry;
class KitLabel;
class KitOptionMenu;
class StringVar;
}  // namespace quenza::toolkit

namespace quenza::notices {
class ToolTip;
}

namespace quenza::pages {
class OrganisePage;
}

namespace quenza::app {

class ApplicationShell;
class LanguageSwitch;

// The page's widgets the re-texting touches; an empty handle is skipped
// where the page may lack the widget.
struct OrganiseTextWidgets {
    template <class T>
    using H = std::weak_ptr<T>;

    H<toolkit::KitLabel> label_step1, label_step2, label_step3, label_step4;
    H<toolkit::KitButton> btn_source, btn_dest, btn_lancer, btn_preview, btn_undo, btn_pause, btn_stop;
    H<toolkit::KitLabel> lbl_status;
    H<toolkit::KitLabel> lbl_mode_title;
    H<toolkit::KitButton> btn_mode_reco, btn_mode_adv;
    H<toolkit::KitLabel> lbl_reco_title, lbl_reco_more;
    // Each line with its interface-help key ("reco_l1" to "reco_l5").
    std::vector<std::pair<H<toolkit::KitLabel>, std::string>> lbl_reco_lines;
    H<toolkit::KitCheckBox> chk_clean_empty, chk_ignore_sys, chk_filter_name;
    H<toolkit::KitButton> btn_info_clean_empty;
    H<toolkit::KitLabel> lbl_min_size, lbl_date_filter, lbl_month_fmt, lbl_date_from, lbl_date_to;
    H<toolkit::KitLabel> lbl_source_path, lbl_dest_path;
    H<toolkit::KitOptionMenu> opt_period, opt_format_mois, opt_filter_name_mode;
    H<toolkit::KitButton> btn_action_move, btn_action_copy;
    // Category key -> the name label of its card, in card order.
    std::vector<std::pair<std::string, H<toolkit::KitLabel>>> cat_frames_labels;
    std::vector<H<toolkit::KitCheckBox>> cat_chks_iso, cat_chks_annee, cat_chks_mois;
    H<toolkit::KitButton> btn_select_all_categories, btn_deselect_all_categories;
    H<toolkit::KitEntry> entry_filter_name;
    std::shared_ptr<toolkit::StringVar> var_filter_name_mode, var_filter_name_mode_display;
    // Source, destination, simulation, undo, launch, minimum size, theme.
    std::vector<std::shared_ptr<notices::ToolTip>> tooltips;
};

// What the page shows that is not in a widget.
struct OrganiseTextState {
    texts::Language lang;
    std::string dossier_source, dossier_destination;
    int selected_period_idx = 0;
    std::string format_mois = "chiffre_nom";
    bool operation_en_cours = false;
    // The running operation is paused by the user.
    bool operation_en_pause = false;
    // What the last operation's end said, when the line still says it.
    std::optional<operations::LigneFin> ligne_fin;
};

// The page's own refreshes, run at their steps; an empty one is skipped.
struct OrganiseTextServices {
    std::function<std::vector<std::string>(texts::Language lang)> periodes_traduites;
    std::function<void()> maj_style_boutons_mode;
    std::function<void()> mettre_a_jour_style_action;
    std::function<void()> maj_affichage_tri_date_personnalise;
    std::function<void()> maj_affichage_plan_rangement;
    std::function<void()> maj_resume_config;
};

// The common guard of the page re-texting routines: the call belongs to the
// language change in force, the window is not closing and the page's
// anchor widget exists.
bool retexte_autorise(int generation, int generation_courante, bool fermeture_en_cours, bool ancre_presente);

// Re-texts the page in `state.lang`. A required text that is missing or a
// failing refresh ends it at that step and propagates.
void retexter_page_organiser(const OrganiseTextWidgets& w, const OrganiseTextState& state,
                             const OrganiseTextServices& services);

// The widgets of the built page.
OrganiseTextWidgets organise_text_widgets(const pages::OrganisePage& page);
// The page state: the application's language, the page's own folders and
// settings.
OrganiseTextState organise_text_state(ApplicationShell& app, const pages::OrganisePage& page);
// The refreshes among the page's commands, run through `commandes` (which
// outlives the services); the two restylings of the page's handlers are
// added by the caller.
OrganiseTextServices organise_text_services(pages::ControlCommands& commandes);

// The page re-texter for the language switch: guarded by the switch's
// generation, its closing flag and the page's Browse button.
std::function<void(int generation)> organise_page_retexter(const pages::OrganisePage& page, const LanguageSwitch& sw,
                                                           std::function<OrganiseTextState()> state,
                                                           OrganiseTextServices services);

}  // namespace quenza::app
