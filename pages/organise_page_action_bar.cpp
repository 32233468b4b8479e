// The action bar of the organise page: the configuration summary at the
// left, the centre column (status, percentage, progress, time left, the two
// launch buttons and Pause, Stop, Undo) and the version footer.

#include "pages/organise_page.h"

#include "pages/ui_support.h"
#include "sorting/settings.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"

#include <algorithm>

namespace quenza::pages {

using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

// Fills row 1 of the page grid, under the scroll area, so page_organize must be set and c_ loaded
// first, as construire does. The widgets are also stored in members for later updates; only the
// `left` frame stays local, since nothing but its two labels depends on it.
void OrganisePage::build_action_bar(const Json& t) {
    const Palette& c = c_;
    auto bar = mk<KitFrame>(live(page_organize),
                            {{"fg_color", colour(c, "surface")},
                             {"corner_radius", 0},
                             {"border_width", 1},
                             {"border_color", colour(c, "border")}},
                            Value(), HAUTEUR_BARRE_ACTION);
    bar->grid({{"row", 1}, {"column", 0}, {"sticky", "ew"}});
    // Propagation is off for both geometry managers, so the size the children ask for does not
    // reach the bar. Its height is then what its own option says, which lets the status handler
    // below set it exactly.
    bar->grid_propagate(false);
    bar->pack_propagate(false);
    action_bar = bar;
    // The window is optional here: without one the bar is built but not announced. titre_etape and
    // bouton_aide, by contrast, throw in that case.
    if (fenetre_) {
        fenetre_->noter_barre_action(bar);
    }

    // The summary has a column of its own at the left, with the version
    // footer under it, and the centre column is centred in the rest of the
    // bar: at the narrowest window nothing runs over anything else. Packed,
    // so the bar keeps its height.
    auto left = mk<KitFrame>(bar, {{"fg_color", "transparent"}});
    left->pack({{"side", "left"}, {"fill", "y"}, {"padx", pair(16, 8)}});
    auto footer = mk<KitLabel>(left, {{"text", std::string("QUENZA V") + std::string(APP_VERSION) + "  •  Made with ♥"},
                                      {"font", font(12)},
                                      {"text_color", colour(c, "muted")}});
    // Packed at the bottom before the summary, because packing hands out room in order: the
    // summary, packed next with expand, gets what the footer leaves.
    footer->pack({{"side", "bottom"}, {"anchor", "w"}, {"pady", pair(0, 6)}});
    lbl_footer = footer;
    // Starts empty. The same constant gives the label's width and its wrap length, so a long
    // summary folds at the label's edge instead of widening the column.
    auto resume = mk<KitLabel>(left, {{"text", ""},
                                      {"font", font(12)},
                                      {"text_color", colour(c, "muted")},
                                      {"justify", "left"},
                                      {"anchor", "w"},
                                      {"wraplength", RESUME_LARGEUR}},
                               RESUME_LARGEUR);
    resume->pack({{"expand", true}, {"anchor", "w"}});
    lbl_config_resume = resume;

    auto center = mk<KitFrame>(bar, {{"fg_color", "transparent"}});
    center->pack({{"expand", true}, {"pady", 7}});
    action_center = center;

    // A done line with its numbers is long in some languages: in a narrow
    // window it goes on a second line rather than losing its last numbers.
    auto status = mk<KitLabel>(center,
                               {{"text", required_text(t, "TEXTS", "ready")},
                                {"font", font(14, true)},
                                {"text_color", colour(c, "cyan")},
                                {"wraplength", LIGNE_STATUT_LARGEUR},
                                {"justify", "center"}});
    status->pack();
    lbl_status = status;
    // The bar keeps its height, except by the lines the status line takes
    // beyond its first: a second line never takes its room from the
    // buttons under it.
    std::weak_ptr<KitFrame> faible_barre = bar;
    // Weak references, because the handler is kept by the status label: holding the label itself
    // would make it own itself and never go away, and holding the bar would tie the bar's life to
    // the label's.
    std::weak_ptr<KitLabel> faible_statut = status;
    status->bind(
        "<Configure>",
        [faible_barre, faible_statut](const toolkit::Event&) {
            auto barre = faible_barre.lock();
            auto statut = faible_statut.lock();
            // Layout events can still arrive while the window is torn down, so the handler stops
            // if either widget is gone or the label has no Qt widget left.
            if (!barre || !statut || !barre->_alive || !statut->_alive || !statut->qw()) return;
            try {
                const QFont f = toolkit::_qfont(statut->cget("font"));
                const std::string texte = statut->cget("text").to_text();
                const std::int64_t en_plus = std::max<std::int64_t>(
                    0, toolkit::_text_block(f, texte, statut->_wrap_width()).h - toolkit::_text_block(f, texte).h);
                // The text is measured in screen pixels while the height option is in design
                // pixels, hence the conversion before the sum. Once the text fits on one line
                // again, the extra is 0 and the bar returns to HAUTEUR_BARRE_ACTION.
                const long long voulu = HAUTEUR_BARRE_ACTION + toolkit::D(static_cast<double>(en_plus));
                // Configuring only on a difference ends the loop: a new bar height can lay the
                // label out again and bring this handler back, which then finds the height already
                // right.
                if (barre->cget("height").to_int() != voulu) barre->configure({{"height", voulu}});
            } catch (...) {
                // A window going away while it is laid out: nothing to fit.
            }
        },
        true);
    auto percent =
        mk<KitLabel>(center, {{"text", "0 %"}, {"font", font(14, true)}, {"text_color", colour(c, "muted")}});
    percent->pack();
    lbl_progress_percent = percent;
    auto bar_progress = mk<toolkit::KitProgressBar>(
        center, {{"mode", "determinate"}, {"progress_color", colour(c, "accent")}, {"fg_color", colour(c, "surface2")}},
        420, 10);
    // Agrees with the "0 %" text of the label above. The two are separate widgets, so code that
    // moves one has to update the other.
    bar_progress->set(Value(0));
    bar_progress->pack({{"pady", pair(0, 3)}});
    progress = bar_progress;
    auto eta = mk<KitLabel>(center, {{"text", ""}, {"font", font(12)}, {"text_color", colour(c, "muted")}});
    eta->pack({{"pady", pair(0, 4)}});
    lbl_progress_eta = eta;

    auto mains = mk<KitFrame>(center, {{"fg_color", "transparent"}});
    mains->pack({{"pady", pair(0, 5)}});
    main_actions = mains;
    // Turns a member function of ControlCommands into a button command. commandes_ is read at the
    // click, not when the button is made, so the page must still exist at that moment.
    auto command = [this](void (ControlCommands::*m)()) { return Callback([this, m] { (commandes_->*m)(); }); };
    auto preview = mk<KitButton>(mains,
                                 {{"text", required_text(t, "TEXTS", "btn_preview")},
                                  {"command", command(&ControlCommands::_organiser_simulation)},
                                  {"fg_color", colour(c, "cyan")},
                                  {"hover_color", colour(c, "cyan_dark")},
                                  {"text_color", colour(c, "white")},
                                  {"font", font(14, true)},
                                  {"corner_radius", 8}},
                                 205, 44);
    preview->pack({{"side", "left"}, {"padx", 3}});
    btn_preview = preview;
    auto lancer = mk<KitButton>(mains,
                                {{"text", required_text(t, "TEXTS", "btn_launch")},
                                 {"command", command(&ControlCommands::_organiser_tri)},
                                 {"font", font(14, true)},
                                 {"fg_color", colour(c, "accent")},
                                 {"hover_color", colour(c, "accent_hover")},
                                 {"text_color", colour(c, "white")},
                                 {"corner_radius", 8}},
                                205, 44);
    lancer->pack({{"side", "left"}, {"padx", 3}});
    btn_lancer = lancer;

    auto controls = mk<KitFrame>(center, {{"fg_color", "transparent"}});
    controls->pack({{"pady", pair(0, 5)}});
    operation_controls = controls;
    auto op_button = [&](const std::string& text, void (ControlCommands::*m)()) {
        auto b = mk<KitButton>(controls,
                               {{"text", text},
                                {"command", command(m)},
                                {"fg_color", colour(c, "pause")},
                                {"hover_color", colour(c, "pause_hover")},
                                {"text_color", "#FFFFFF"},
                                {"text_color_disabled", "#FFFFFF"},
                                {"font", font(14, true)},
                                {"corner_radius", 8}},
                               134, 36);
        b->pack({{"side", "left"}, {"padx", 3}});
        return b;
    };
    auto pause = op_button(required_text(t, "TEXTS", "btn_pause"), &ControlCommands::_basculer_pause_operation);
    auto stop = op_button(required_text(t, "TEXTS", "btn_stop"), &ControlCommands::_arreter_operation);
    // Pause and Stop start greyed out, with one colour at rest and under the pointer so that
    // hovering changes nothing. This list overrides the look op_button gave them, so enabling them
    // again takes the colours as well as the state.
    const Options disabled_look{{"state", "disabled"},
                                {"fg_color", colour(c, "disabled")},
                                {"hover_color", colour(c, "disabled")},
                                {"text_color", "#FFFFFF"},
                                {"text_color_disabled", "#7B8798"}};
    pause->configure(disabled_look);
    stop->configure(disabled_look);
    btn_pause = pause;
    btn_stop = stop;
    // Made apart from op_button because its colours differ, but with the same 134 by 36 size so
    // that the three buttons line up. Unlike Pause and Stop, it starts enabled.
    auto undo = mk<KitButton>(controls,
                              {{"text", required_text(t, "TEXTS", "btn_undo")},
                               {"command", command(&ControlCommands::_annuler_dernier_tri)},
                               {"fg_color", colour(c, "danger")},
                               {"hover_color", colour(c, "danger")},
                               {"text_color", colour(c, "white")},
                               {"font", font(14, true)},
                               {"corner_radius", 8},
                               {"anchor", "center"}},
                              134, 36);
    undo->pack({{"side", "left"}, {"padx", 3}});
    btn_undo = undo;
}

}  // namespace quenza::pages
