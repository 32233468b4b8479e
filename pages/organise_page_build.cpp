/*
 * Builds the organise page from top to bottom: a mode bar, two columns holding the numbered steps
 * and the filter cards, then the action bar. construire loads the palette and the texts and runs
 * the build methods in a fixed order, because each one hangs its widgets on frames that earlier
 * ones stored in members. The widgets decide nothing themselves: their callbacks go to commandes_,
 * mostly passing a key or the text shown. Many handles are stored twice, in the page's members and
 * in the groups of options_, and both copies have to name the same widget. Handlers that need a
 * widget hold it weakly, and those that refit a layout change it only when the result differs, so
 * that they do not set themselves off again.
 */
#include "pages/organise_page.h"

#include "look/look.h"

#include "pages/ui_support.h"
#include "pages/custom_dates.h"
#include "platform/sort_date.h"
#include "texts/page_texts.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/drawing.h"
#include "toolkit/entry.h"
#include "toolkit/en_lignes.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quenza::pages {

using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::KitScrollableFrame;
using toolkit::KitSlider;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// A number of design pixels from a packing option, 0 for anything else.
double pad_or_zero(const Value& v) {
    // Padding comes from stored packing options, which may hold none or something that is no
    // number. Such a value counts as 0, so measuring a row goes on instead of throwing out of a
    // layout handler.
    try {
        return v.is_none() ? 0.0 : toolkit::to_real(v);
    } catch (const std::exception&) {
        return 0.0;
    }
}

// `options` with the look every check box of the page shares: accent
// colours and a square box `cote` pixels wide.
Options case_a_cocher(const Palette& c, int cote, Options options) {
    // The shared look is appended to the caller's list, not merged into it: a caller that passed
    // one of these five keys itself would leave it in the list twice.
    options.emplace_back("fg_color", colour(c, "accent"));
    options.emplace_back("hover_color", colour(c, "accent_hover"));
    options.emplace_back("text_color", colour(c, "text"));
    options.emplace_back("checkbox_width", cote);
    options.emplace_back("checkbox_height", cote);
    return options;
}

List as_list(const std::vector<std::string>& texts) {
    List out;
    for (const auto& s : texts) {
        out.emplace_back(s);
    }
    return out;
}

std::string req(const Json& t, const char* key) { return required_text(t, "TEXTS", key); }

// The display name of a category in `t` ("cats").
std::string nom_categorie(const Json& t, const std::string& key) {
    // When the texts have no "cats" table an empty object stands in, so an absent table and an
    // absent category both end in required_text, with "TEXTS.cats" telling where the key was
    // looked up.
    auto cats = t.find("cats");
    return required_text(cats != t.end() ? *cats : Json::object(), "TEXTS.cats", key);
}

}  // namespace

// Has the window make the numbered title, then attaches the handler that wraps it. It throws
// without a window, so fenetre_ must be set before construire runs: build_steps_1_2 already comes
// through here.
SectionTitle OrganisePage::titre_etape(const std::shared_ptr<W>& parent, int number) {
    const std::string texte = texts::titre_etape(*champs_.lang, number);
    if (!fenetre_) {
        throw std::logic_error("la page Organiser se construit dans sa fenêtre");
    }
    SectionTitle titre = fenetre_->section_title(parent, texte, number);
    enrouler_si_trop_long(titre);
    return titre;
}

// A step title longer than the room its row leaves it (between its badge and
// its help button) wraps onto a second line instead of being cut; once the
// row is wide enough again it goes back to one line.
void OrganisePage::enrouler_si_trop_long(const SectionTitle& titre) {
    // The handler below is kept by the very widgets it works on, the row and its label. Strong
    // pointers would form a cycle and keep both alive after the page is gone.
    std::weak_ptr<KitLabel> faible_label = titre.label;
    std::weak_ptr<KitFrame> faible_rangee = titre._section_row;
    auto ajuster = [faible_label, faible_rangee](const toolkit::Event&) {
            auto label = faible_label.lock();
            auto rangee = faible_rangee.lock();
            if (!label || !rangee || !label->_alive || !label->qw() || !rangee->qw()) return;
            // The row's width less what its other widgets ask for, their
            // spacing and the title's own: the sizes, not the places, which
            // the row has not settled yet when it is resized.
            auto marges = [](const std::shared_ptr<W>& w) -> std::int64_t {
                auto it = w->_gopt.find("padx");
                if (it == w->_gopt.end()) return 0;
                // A pair is left and right, a single number counts for both sides: (16, 8) gives
                // S(16) + S(8), and 3 gives twice S(3). Each side is scaled by itself before the
                // sum.
                if (const auto* l = it->second.get_if<List>(); l && l->size() == 2) {
                    return toolkit::S(pad_or_zero((*l)[0])) + toolkit::S(pad_or_zero((*l)[1]));
                }
                return 2 * toolkit::S(pad_or_zero(it->second));
            };
            // What is left for the title: the row's width, less the title's own margins here, then
            // less each neighbour's requested width and margins in the loop. A row of 500 with
            // title margins of 20 and neighbours taking 80 in all leaves 400.
            std::int64_t reste = rangee->qw()->width() - marges(label);
            for (const auto& w : rangee->winfo_children()) {
                // Children that are destroyed or not laid out take no room in the row, so counting
                // them would wrap the title too early.
                if (w == label || !w->_alive || !w->_managed) continue;
                reste -= w->_req().w + marges(w);
            }
            const double place = static_cast<double>(reste);
            const QFont f = toolkit::_qfont(label->cget("font"));
            const QString texte = QString::fromStdString(label->cget("text").to_text());
            // A wrap length of 0 means one line. It is chosen when the title fits, and also when
            // no room is left, since a zero or negative width cannot be wrapped to. Otherwise the
            // pixels go back to design units: 400 pixels with K at 1.25 give 320.
            const long long voulu =
                place <= 0 || toolkit::_line_fits(f, texte, place) ? 0 : static_cast<long long>(place / toolkit::K);
            const Value actuel = label->cget("wraplength");
            // An unset wrap length counts as 0, so a title that never wrapped is left alone. The
            // comparison also stops a loop: configuring the label can resize it and call this
            // handler again, which then finds nothing to change.
            if ((actuel.truthy() ? actuel.to_int() : 0) != voulu) {
                label->configure({{"wraplength", voulu}, {"justify", "left"}});
            }
        };
    // The row's width changes with the window, the label's with its text (a
    // language switch).
    titre._section_row->bind("<Configure>", ajuster, true);
    titre.label->bind("<Configure>", ajuster, true);
}

// Goes through the window so that the page's help buttons are made in one place, with this page's
// palette. Like titre_etape it throws when there is no window; the command is moved on and belongs
// to the button from then on.
std::shared_ptr<KitButton> OrganisePage::bouton_aide(const std::shared_ptr<W>& parent, std::function<void()> commande,
                                                     const Json& t) {
    if (!fenetre_) {
        throw std::logic_error("la page Organiser se construit dans sa fenêtre");
    }
    return fenetre_->_bouton_aide(parent, std::move(commande), c_, t);
}

// Entry point of the build; the given page becomes the parent of the scroll area and the action
// bar. Palette and language are read once, at the start: the widgets get colours and texts as
// plain values, so a later change of either does not reach them by itself.
void OrganisePage::construire(const std::shared_ptr<KitFrame>& page) {
    c_ = look::palette();
    const Json t = texts::texts_map(*champs_.lang);
    const Json ui = texts::_ui_texts(*champs_.lang);

    page_organize = page;
    // Row 0, the scroll area, takes the extra height; row 1, the action bar, has weight 0 and
    // keeps its own. The bar thus stays in view while the steps scroll above it.
    page->grid_rowconfigure(0, {{"weight", 1}});
    page->grid_rowconfigure(1, {{"weight", 0}});
    page->grid_columnconfigure(0, {{"weight", 1}});

    auto container = mk<KitScrollableFrame>(page, {{"fg_color", colour(c_, "bg")}, {"corner_radius", 0}});
    // The toolkit's scroll area has no canvas of its own to colour: the
    // frame already paints the page colour.
    container->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    main_container = container;

    // The order is a dependency chain. build_mode_bar makes the two columns the steps go into, and
    // build_step_4 makes _frame_filters and frame_standard_filters, which the three methods after
    // it add to. It is also the display order, since the cards are packed one under the other.
    build_mode_bar(ui);
    build_steps_1_2(t);
    build_step_3(t);
    build_step_4(t);
    build_cleanup_and_name_filter(t);
    build_custom_dates(t);
    build_plan_and_reco(ui);
    build_action_bar(t);
}

// Makes the mode card and, under it, the left and right columns that the rest of the page is built
// in. It takes the interface texts, not the page texts the step methods use.
void OrganisePage::build_mode_bar(const Json& ui) {
    const Palette& c = c_;
    auto container = live(main_container);
    auto mode = mk<KitFrame>(container, look::carte(c, 16));
    mode->pack({{"fill", "x"}, {"padx", 28}, {"pady", pair(24, 0)}});
    frame_mode = mode;
    auto top = mk<KitFrame>(mode, {{"fg_color", "transparent"}});
    top->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(14, 2)}});
    auto title = mk<KitLabel>(top, {{"text", required_text(ui, "_ui_texts", "mode_title")},
                                    {"font", font(14, true)},
                                    {"text_color", colour(c, "text")},
                                    {"anchor", "w"}});
    title->pack({{"side", "left"}});
    lbl_mode_title = title;

    // Packed against the right edge before the other mode button, so it ends up outermost and the
    // recommended one stands to its left, although it is created first.
    auto adv = mk<KitButton>(top,
                             look::avec({{"text", required_text(ui, "_ui_texts", "mode_adv")},
                                         {"command", Callback([this] {
                                              commandes_->_definir_mode_tri("avance", true);
                                          })}},
                                        look::bouton_mode(c, false)),
                             170, 32);
    adv->pack({{"side", "right"}, {"padx", pair(6, 0)}});
    btn_mode_adv = adv;
    // Drawn with the flag true where the advanced button gets false. These are fixed starting
    // looks: the method does not look up which mode is in force, and the hint under the buttons
    // starts empty.
    auto reco = mk<KitButton>(top,
                              look::avec({{"text", required_text(ui, "_ui_texts", "mode_reco")},
                                          {"command", Callback([this] {
                                               commandes_->_definir_mode_tri("recommande", true);
                                           })}},
                                         look::bouton_mode(c, true)),
                              170, 32);
    reco->pack({{"side", "right"}});
    btn_mode_reco = reco;
    auto hint = mk<KitLabel>(mode, {{"text", ""},
                                    {"font", font(12)},
                                    {"text_color", colour(c, "muted")},
                                    {"anchor", "w"}});
    hint->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 12)}});
    lbl_mode_hint = hint;

    auto columns = mk<KitFrame>(container, {{"fg_color", "transparent"}});
    columns->pack({{"fill", "both"}, {"expand", true}, {"padx", 28}, {"pady", pair(12, 24)}});
    // Equal weights share only the extra width; the common "uniform" group is what makes the
    // columns equally wide whatever they contain. Their inner margins of 8 each add up to a gap of
    // 16 between the cards.
    columns->grid_columnconfigure(0, {{"weight", 1}, {"uniform", "cols"}});
    columns->grid_columnconfigure(1, {{"weight", 1}, {"uniform", "cols"}});
    auto gauche = mk<KitFrame>(columns, look::carte(c, 16));
    gauche->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}, {"padx", pair(0, 8)}});
    col_gauche = gauche;
    auto droite = mk<KitFrame>(columns, look::carte(c, 16));
    droite->grid({{"row", 0}, {"column", 1}, {"sticky", "nsew"}, {"padx", pair(8, 0)}});
    col_droite = droite;
}

// Fills the left column with the source step and the destination step, the latter with the choice
// between moving and copying. The two local builders keep both folder buttons and both path labels
// identical.
void OrganisePage::build_steps_1_2(const Json& t) {
    const Palette& c = c_;
    auto col = live(col_gauche);
    label_step1 = titre_etape(col, 1);
    auto folder_button = [&](const std::string& text, Callback cmd) {
        auto b = mk<KitButton>(col, {{"text", text},
                                     {"command", cmd},
                                     {"height", 36},
                                     {"corner_radius", 9},
                                     {"fg_color", colour(c, "input")},
                                     {"hover_color", colour(c, "surface2")},
                                     {"border_width", 1},
                                     {"border_color", colour(c, "border")},
                                     {"text_color", colour(c, "text")},
                                     {"anchor", "w"}},
                               Value(), 36);
        b->pack({{"fill", "x"}, {"padx", 16}, {"pady", pair(0, 2)}});
        return b;
    };
    auto path_label = [&] {
        auto l = mk<KitLabel>(col, {{"text", req(t, "no_folder")},
                                    {"text_color", colour(c, "muted")},
                                    {"font", font(12)},
                                    {"wraplength", 430},
                                    {"justify", "left"},
                                    {"anchor", "w"}});
        l->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(0, 8)}});
        // A path label that changes size reports it, so that the shown path can follow the new
        // width. Both labels make the same call, with nothing to say which of them changed.
        l->bind("<Configure>", [this](const toolkit::Event&) {
            commandes_->_planifier_maj_chemins();
        });
        return l;
    };

    btn_source = folder_button(req(t, "browse"), [this] {
        commandes_->_choisir_source();
    });
    lbl_source_path = path_label();

    label_step2 = titre_etape(col, 2);
    auto dest = folder_button(req(t, "destination"), [this] {
        commandes_->_choisir_destination();
    });
    // A destination can be picked only once there is a source. The test runs once, at build time,
    // so whatever sets dossier_source_ later must also switch this button on.
    dest->configure({{"state", dossier_source_.empty() ? "disabled" : "normal"}});
    btn_dest = dest;
    lbl_dest_path = path_label();
    // A freshly built page has no action chosen, which agrees with the two buttons below: both get
    // the same unselected background. Rebuilding the page therefore drops an earlier choice.
    action_mode_.reset();

    auto row = mk<KitFrame>(col, {{"fg_color", "transparent"}});
    row->pack({{"fill", "x"}, {"padx", 16}, {"pady", pair(0, 10)}});
    frame_action = row;
    // Makes a choice button without placing it; the grid calls further down do that, once the two
    // equal columns are set up.
    auto action_button = [&](const char* key, const char* mode, const char* text_colour, List) {
        auto b = mk<KitButton>(row,
                               {{"text", req(t, key)},
                                {"command", Callback([this, m = std::string(mode)] {
                                     // The mode is copied into a string of the callback's own, so
                                     // the click does not depend on the pointer this helper was
                                     // given.
                                     commandes_->_choisir_action(m);
                                 })},
                                {"fg_color", colour(c, "surface2")},
                                {"hover_color", colour(c, "border")},
                                {"text_color", colour(c, text_colour)},
                                {"border_width", 0},
                                {"corner_radius", 8},
                                {"font", font(14, true)},
                                {"wrap", true}},
                               Value(), 36);
        return b;
    };
    // The two choices share the row evenly, whatever their labels: packed
    // side by side the first would take its whole label's width and leave
    // the second what remains.
    row->grid_columnconfigure(0, {{"weight", 1}, {"uniform", "action"}});
    row->grid_columnconfigure(1, {{"weight", 1}, {"uniform", "action"}});
    auto move = action_button("action_move", "move", "accent", pair(0, 3));
    auto copy = action_button("action_copy", "copy", "cyan", pair(3, 0));
    // A label too long for its half of the row takes two lines, never an
    // ellipsis, at any width and after any change of text: both buttons
    // stand as high as the taller one, and go back once one line fits.
    move->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}, {"padx", pair(0, 3)}});
    copy->grid({{"row", 0}, {"column", 1}, {"sticky", "nsew"}, {"padx", pair(3, 0)}});
    btn_action_move = move;
    btn_action_copy = copy;
}

// Fills the left column's last step: the month format, the two buttons that tick or clear the
// categories, and one card per configured category, all inside a scroll area of its own so that a
// long list does not stretch the page.
void OrganisePage::build_step_3(const Json& t) {
    const Palette& c = c_;
    auto col = live(col_gauche);
    label_step3 = titre_etape(col, 3);
    auto panel = mk<KitScrollableFrame>(col, {{"fg_color", colour(c, "surface2")}, {"corner_radius", 11}}, Value(),
                                        260);
    panel->pack({{"fill", "both"}, {"expand", true}, {"padx", 16}, {"pady", pair(0, 16)}});
    _frame_config_cats = panel;
    // The title row and the panel are handed over together, so that code working from
    // options_.modes can treat the step as a whole without going through the page.
    options_.modes.step3_row = label_step3._section_row;
    options_.modes.frame_config_cats = panel;

    auto month_row = mk<KitFrame>(panel, {{"fg_color", "transparent"}});
    month_row->pack({{"fill", "x"}, {"pady", pair(5, 8)}});
    auto lbl = mk<KitLabel>(month_row, {{"text", req(t, "format_month_lbl")},
                                        {"font", font(14, true)},
                                        {"text_color", colour(c, "muted")}});
    lbl->pack({{"side", "left"}, {"padx", 2}});
    lbl_month_fmt = lbl;
    const std::string m1 = req(t, "format_month_1");
    auto menu = mk<KitOptionMenu>(month_row,
                                  {{"values", List{Value(m1), Value(req(t, "format_month_2"))}},
                                   {"fg_color", colour(c, "surface")},
                                   {"button_color", colour(c, "surface")},
                                   {"button_hover_color", colour(c, "border")},
                                   {"dropdown_fg_color", colour(c, "surface")},
                                   {"text_color", colour(c, "text")},
                                   {"font", font(12)}},
                                  190, 28);
    // The command needs the menu's current value, so it is attached after the menu exists, and it
    // holds the menu weakly because the menu itself keeps the command.
    std::weak_ptr<KitOptionMenu> weak_menu = menu;
    menu->configure({{"command", Callback([this, weak_menu] {
                          auto m = live(weak_menu);
                          if (m) commandes_->_changer_format_mois(m->get());
                      })}});
    menu->set(Value(m1));
    menu->pack({{"side", "right"}, {"padx", 2}});
    // Side by side while both fit; in a column too narrow for the label and
    // the whole choice, the choice goes under the label instead of being cut.
    std::weak_ptr<KitLabel> weak_lbl = lbl;
    std::weak_ptr<KitFrame> weak_row = month_row;
    month_row->bind("<Configure>", [weak_lbl, weak_menu, weak_row](const toolkit::Event&) {
        auto l = weak_lbl.lock();
        auto m = weak_menu.lock();
        auto r = weak_row.lock();
        if (!l || !m || !r || !r->qw()) return;
        // Both requested widths plus a gap of 8 design pixels. At a scale of 1, a label of 120 and
        // the menu's 190 need 318: a row of 300 stacks them, a row of 330 keeps them side by side.
        const std::int64_t besoin = l->_req().w + m->_req().w + toolkit::S(8);
        const bool empile = r->qw()->width() < besoin;
        // The present layout is read back from the menu's own packing options, so no separate flag
        // can drift from it. Before the first switch its side is "right", which counts as not
        // stacked.
        const bool deja = m->_gopt.count("side") && m->_gopt.at("side").to_text() == "top";
        // Packing again changes the row's height and so brings another resize event; leaving here
        // when the layout is already the wanted one keeps that from going on for ever.
        if (empile == deja) return;
        if (empile) {
            l->pack({{"side", "top"}, {"anchor", "w"}, {"padx", 2}});
            m->pack({{"side", "top"}, {"anchor", "e"}, {"padx", 2}, {"pady", pair(4, 0)}});
        } else {
            // The centre anchor and the zero vertical padding are written out to undo what the
            // stacked layout set. Without them the menu could keep its "e" anchor and its 4 pixels
            // on top after the row widens.
            l->pack({{"side", "left"}, {"padx", 2}, {"anchor", "center"}});
            m->pack({{"side", "right"}, {"padx", 2}, {"pady", 0}, {"anchor", "center"}});
        }
    });
    opt_format_mois = menu;
    options_.periode.opt_format_mois = menu;

    auto sel_row = mk<KitFrame>(panel, {{"fg_color", "transparent"}});
    sel_row->pack({{"fill", "x"}, {"pady", pair(0, 5)}, {"padx", 2}});
    auto sel_button = [&](const char* key, void (ControlCommands::*m)(),
                          List padx) {
        // The new button is already a child of the row when its column is worked out as the child
        // count less one: 1 - 1 = 0 for the first, 2 - 1 = 1 for the second. Another widget added
        // to this row would shift the columns.
        auto b = mk<KitButton>(sel_row,
                               {{"text", req(t, key)},
                                {"command", Callback([this, m] {
                                     (commandes_->*m)();
                                 })},
                                {"corner_radius", 7},
                                {"fg_color", colour(c, "surface")},
                                {"hover_color", colour(c, "border")},
                                {"text_color", colour(c, "text")},
                                {"font", font(14, true)}},
                               Value(), 28);
        // Evenly shared, as Move and Copy: packed, the first would leave
        // the second only what its own label did not take.
        b->grid({{"row", 0}, {"column", static_cast<long long>(sel_row->winfo_children().size()) - 1}, {"sticky", "ew"}, {"padx", padx}});
        return b;
    };
    sel_row->grid_columnconfigure(0, {{"weight", 1}, {"uniform", "selection"}});
    sel_row->grid_columnconfigure(1, {{"weight", 1}, {"uniform", "selection"}});
    btn_select_all_categories = sel_button("select_all_categories",
                                           &ControlCommands::_selectionner_toutes_categories, pair(0, 3));
    btn_deselect_all_categories = sel_button("deselect_all_categories",
                                             &ControlCommands::_deselectionner_toutes_categories, pair(3, 0));

    // Emptied before the loop so that a rebuilt page does not keep entries for widgets of the
    // previous build, or for categories that have left the configuration.
    category_vars = {};
    options_.modes.category_vars = {};
    cat_frames_labels = {};
    cat_chks_iso = {};
    cat_chks_annee = {};
    cat_chks_mois = {};
    // A snapshot: the cards show the configuration as it is now, in its order.
    const sorting::CategoryMap snapshot = config_tri_.categories;
    for (const auto& [key, opts] : snapshot) {
        auto cat_card = mk<KitFrame>(panel, look::carte(c, 9));
        cat_card->pack({{"fill", "x"}, {"pady", 4}, {"padx", 2}});
        auto name = mk<KitLabel>(cat_card, {{"text", nom_categorie(t, key)},
                                            {"font", font(14, true)},
                                            {"text_color", colour(c, "cyan")},
                                            {"anchor", "w"}});
        name->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(8, 2)}});
        cat_frames_labels.set(key, name);
        // The three settings are optional in the configuration, and one that is not set shows as
        // an unticked box. Building the variables does not write that false back.
        CategorieVars vars{std::make_shared<toolkit::BooleanVar>(Value(opts.isoler_racine.value_or(false))),
                          std::make_shared<toolkit::BooleanVar>(Value(opts.trier_annee.value_or(false))),
                          std::make_shared<toolkit::BooleanVar>(Value(opts.trier_mois.value_or(false)))};
        // Both maps receive the same shared variables, which the check boxes use too: a tick made
        // on the card is seen through either map, with nothing to copy across.
        category_vars.set(key, vars);
        options_.modes.category_vars.set(key, vars);
        auto check = [&](const char* text_key, const BoolVar& var, Value pady) {
            auto box = mk<KitCheckBox>(cat_card, case_a_cocher(c, 15,
                                                               {{"text", req(t, text_key)},
                                                                {"variable", var},
                                                                {"command", Callback([this, k = key] {
                                                                     // The callback owns a copy of the category key,
                                                                     // since the loop's reference ends with the snapshot.
                                                                     // It does not say which of the three boxes was
                                                                     // clicked, so the receiver has to read all the
                                                                     // variables of that category.
                                                                     commandes_->_maj_config_categorie(k);
                                                                 })},
                                                                {"font", font(12)}}));
            box->pack({{"anchor", "w"}, {"padx", 10}, {"pady", pady}});
            return box;
        };
        cat_chks_iso.set(key, check("chk_isolate", vars.var_iso, 2));
        cat_chks_annee.set(key, check("chk_year", vars.var_annee, 2));
        cat_chks_mois.set(key, check("chk_month", vars.var_mois, pair(0, 8)));
    }
}

// Starts the right column with the standard filters: ignored files, minimum size and period. The
// frames it stores must exist before the cleanup, custom date and plan methods run, because they
// place their widgets inside them.
void OrganisePage::build_step_4(const Json& t) {
    const Palette& c = c_;
    auto col = live(col_droite);
    label_step4 = titre_etape(col, 4);
    auto filters = mk<KitFrame>(col, {{"fg_color", colour(c, "surface2")}, {"corner_radius", 11}});
    filters->pack({{"fill", "x"}, {"padx", 16}, {"pady", pair(0, 10)}});
    _frame_filters = filters;
    options_.modes.step4_row = label_step4._section_row;
    options_.modes.frame_filters = filters;
    auto standard = mk<KitFrame>(filters, look::carte(c, 9));
    standard->pack({{"fill", "x"}, {"padx", 12}, {"pady", pair(10, 8)}});
    frame_standard_filters = standard;

    // Ticked at the start. The box, the page and options_.periode share this one variable, so
    // reading any of them gives the current state.
    var_ignore_sys = std::make_shared<toolkit::BooleanVar>(Value(true));
    auto ignore = mk<KitCheckBox>(
        standard,
        case_a_cocher(c, 16, {{"text", req(t, "chk_ignore_sys")}, {"variable", var_ignore_sys}, {"font", font(12)}}));
    ignore->pack({{"anchor", "w"}, {"padx", 10}, {"pady", pair(5, 6)}});
    chk_ignore_sys = ignore;
    options_.periode.var_ignore_sys = var_ignore_sys;

    auto size_row = mk<KitFrame>(standard, {{"fg_color", "transparent"}});
    size_row->pack({{"fill", "x"}, {"padx", 10}, {"pady", 2}});
    auto lbl_min = mk<KitLabel>(size_row,
                                {{"text", req(t, "lbl_min_size")}, {"font", font(12)}, {"text_color", colour(c, "muted")}});
    lbl_min->pack({{"side", "left"}});
    lbl_min_size = lbl_min;
    auto size_val =
        mk<KitLabel>(size_row, {{"text", "0 Ko"}, {"font", font(14, true)}, {"text_color", colour(c, "cyan")}});
    size_val->pack({{"side", "right"}});
    lbl_size_val = size_val;
    options_.periode.lbl_size_val = size_val;
    // The range 0 to 1024 cut into 1024 steps makes each step exactly 1, so the slider stops on
    // whole numbers. The label beside it is a separate widget, given "0 Ko" by hand to agree with
    // the starting value.
    auto slider = mk<KitSlider>(standard,
                                {{"from_", 0},
                                 {"to", 1024},
                                 {"number_of_steps", 1024},
                                 {"command", toolkit::ValueCallback([this](const Value& v) {
                                      commandes_->_maj_min_size_label(v.to_double());
                                  })},
                                 {"button_color", colour(c, "accent")},
                                 {"button_hover_color", colour(c, "accent_hover")},
                                 {"progress_color", colour(c, "accent")}},
                                Value(), 12);
    slider->set(Value(0));
    slider->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 8)}});
    slider_min_size = slider;
    options_.periode.slider_min_size = slider;

    auto period_row = mk<KitFrame>(standard, {{"fg_color", "transparent"}});
    period_row->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(2, 10)}});
    auto lbl_period = mk<KitLabel>(
        period_row, {{"text", req(t, "lbl_date_filter")}, {"font", font(12)}, {"text_color", colour(c, "muted")}});
    lbl_period->pack({{"anchor", "w"}});
    lbl_date_filter = lbl_period;
    // Asked for twice below, once to fill the menu and once to choose the entry shown. Both calls
    // use the same language, so the text selected is one of the menu's own values.
    auto periodes = [this] {
        return commandes_->_periodes_traduites(*champs_.lang);
    };
    auto menu = mk<KitOptionMenu>(period_row,
                                  {{"values", as_list(periodes())},
                                   {"fg_color", colour(c, "surface2")},
                                   {"button_color", colour(c, "surface2")},
                                   {"button_hover_color", colour(c, "border")},
                                   {"dropdown_fg_color", colour(c, "surface")},
                                   {"text_color", colour(c, "text")},
                                   {"font", font(12)}},
                                  Value(), 30);
    std::weak_ptr<KitOptionMenu> weak_menu = menu;
    menu->configure({{"command", Callback([this, weak_menu] {
                          auto m = live(weak_menu);
                          if (m) commandes_->_gestion_affichage_periode_custom(m->get());
                      })}});
    const std::vector<std::string> shown = periodes();
    const int idx = selected_period_idx_;
    // The saved index may not match the list. A negative one is ruled out before the cast, which
    // would turn -1 into a huge number, and one past the end is refused as well; in both cases the
    // menu keeps the value it was created with.
    if (idx >= 0 && static_cast<std::size_t>(idx) < shown.size()) {
        menu->set(Value(shown[static_cast<std::size_t>(idx)]));
    }
    menu->pack({{"fill", "x"}, {"pady", pair(4, 0)}});
    opt_period = menu;
    options_.periode.opt_period = menu;

    auto dates = mk<KitFrame>(standard, {{"fg_color", colour(c, "surface2")}, {"corner_radius", 8}});
    frame_custom_dates = dates;
    options_.periode.frame_custom_dates = dates;
    // The year serves only the grey examples in the date boxes: in 2030 they read 2030-06-01 and
    // 2030-08-31. They are placeholders, not values, so an untouched box is still empty.
    const std::string annee = std::to_string(SortDate::now().year());
    // Until the period handler runs, the boxes already follow the period.
    const char* date_state = idx == 4 ? "normal" : "disabled";
    auto date_label = [&](const char* key) {
        auto l = mk<KitLabel>(dates,
                              {{"text", req(t, key)}, {"font", font(12)}, {"text_color", colour(c, "muted")}});
        return l;
    };
    auto date_entry = [&](const std::string& placeholder) {
        // The check is registered on the frame and the entry receives its token. As in Tk, "key"
        // asks for it at each edit and %P is the text as it would become, so an edit can be
        // refused before it shows.
        const std::string token = toolkit::register_validate(*dates, [this](const std::string& proposed) {
            return commandes_->_valider_saisie_date(proposed);
        });
        auto e = mk<KitEntry>(dates,
                              {{"validate", "key"},
                               {"validatecommand", List{Value(token), Value("%P")}},
                               {"placeholder_text", placeholder},
                               {"font", font(12)},
                               {"fg_color", colour(c, "surface")},
                               {"border_color", colour(c, "border")},
                               {"text_color", colour(c, "text")},
                               {"placeholder_text_color", colour(c, "muted")}},
                              92, 26);
        std::weak_ptr<KitEntry> weak = e;
        // Runs once the key has had its effect, so the handler sees the text as accepted by the
        // validation. It is given the entry itself because both date boxes share this code.
        e->bind("<KeyRelease>", [this, weak](const toolkit::Event&) {
            auto entry = live(weak);
            if (entry) commandes_->_gerer_saisie_date(entry);
        });
        // Set last, after the placeholder and the bindings are in place. The boxes open only when
        // the period index is 4, the fifth entry of the list; adding or moving periods means
        // changing that number too.
        e->configure({{"state", date_state}});
        return e;
    };
    auto from = date_label("date_from");
    auto debut = date_entry(annee + "-06-01");
    auto to = date_label("date_to");
    auto fin = date_entry(annee + "-08-31");
    lbl_date_from = from;
    entry_date_debut = debut;
    lbl_date_to = to;
    entry_date_fin = fin;
    options_.periode.entry_date_debut = debut;
    options_.periode.entry_date_fin = fin;
    // Each label with its box, side by side while both fit, the second pair
    // on a line of its own when not: a box never shows a date cut short.
    toolkit::en_lignes(dates, {{from, debut}, {to, fin}},
                       {.gauche = 8, .haut = 6, .bas = 6, .dans_groupe = 4, .entre_groupes = 8, .entre_lignes = 4});
    dates->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 8)}});
    // Left to the very end: the period menu, the frame and both date boxes are by now in
    // options_.periode, so a handler that works through those handles finds them filled in.
    commandes_->_maj_etat_dates_personnalisees();
}

// Adds the empty folder option to the standard filter card, then makes a second card for filtering
// by name. Both parents come from build_step_4. The name card is filled first and packed by the
// last statement, which puts it under the standard card.
void OrganisePage::build_cleanup_and_name_filter(const Json& t) {
    const Palette& c = c_;
    var_clean_empty = std::make_shared<toolkit::BooleanVar>(Value(true));
    auto header = mk<KitFrame>(live(frame_standard_filters), {{"fg_color", "transparent"}});
    header->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 8)}});
    frame_clean_empty_header = header;
    options_.periode.frame_clean_empty_header = header;
    auto clean = mk<KitCheckBox>(
        header,
        case_a_cocher(c, 16, {{"text", req(t, "chk_clean_empty")}, {"variable", var_clean_empty}, {"font", font(12)}}));
    clean->pack({{"side", "left"}});
    chk_clean_empty = clean;
    options_.periode.var_clean_empty = var_clean_empty;
    btn_info_clean_empty = bouton_aide(header, [this] {
        commandes_->_afficher_info_nettoyage();
    }, t);

    auto card_name = mk<KitFrame>(live(_frame_filters), look::carte(c, 9));
    frame_filter_name = card_name;
    // Off at the start, whatever was typed before, and the entry below starts with only its
    // placeholder. The command runs on a click, so nothing in this method adapts the name options
    // to the unticked box.
    var_filter_name = std::make_shared<toolkit::BooleanVar>(Value(false));
    auto name_header = mk<KitFrame>(card_name, {{"fg_color", "transparent"}});
    name_header->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(8, 2)}});
    auto chk =
        mk<KitCheckBox>(name_header, case_a_cocher(c, 16,
                                                   {{"text", req(t, "filter_name")},
                                                    {"variable", var_filter_name},
                                                    {"command", Callback([this] {
                                                         commandes_->_maj_affichage_filtre_nom();
                                                     })},
                                                    {"font", font(14, true)}}));
    chk->pack({{"side", "left"}});
    chk_filter_name = chk;
    btn_info_filter_name = bouton_aide(name_header, [this] {
        commandes_->_afficher_info_filtre_nom();
    }, t);
    options_.filtre.var_filter_name = var_filter_name;
    options_.filtre.chk_filter_name = chk;
    options_.filtre.btn_info_filter_name = btn_info_filter_name;

    auto options = mk<KitFrame>(card_name, {{"fg_color", "transparent"}});
    options->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 8)}});
    frame_filter_name_options = options;
    auto entry = mk<KitEntry>(options, {{"placeholder_text", req(t, "name_placeholder")},
                                        {"font", font(12)}},
                              Value(), 28);
    // The entry takes the width that the menu, packed to the right with its 115 pixels, does not
    // need, so only the entry grows with the card.
    entry->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", pair(0, 6)}});
    entry_filter_name = entry;
    options_.filtre.entry_filter_name = entry;

    const std::string starts = req(t, "starts_with");
    const std::string contains = req(t, "contains");
    // The mode is held twice on purpose: this variable has the fixed key, the next one the
    // translated label the menu shows. Comparing against the label would break as soon as the
    // language changes.
    var_filter_name_mode = std::make_shared<toolkit::StringVar>(Value("starts_with"));
    var_filter_name_mode_display = std::make_shared<toolkit::StringVar>(Value(starts));
    auto menu = mk<KitOptionMenu>(options,
                                  {{"values", List{Value(starts), Value(contains)}},
                                   {"variable", var_filter_name_mode_display},
                                   {"fg_color", colour(c, "input")},
                                   {"button_color", colour(c, "input")},
                                   {"button_hover_color", colour(c, "border")},
                                   {"dropdown_fg_color", colour(c, "surface")},
                                   {"text_color", colour(c, "text")},
                                   {"font", font(12)}},
                                  115, 28);
    std::weak_ptr<KitOptionMenu> weak_menu = menu;
    menu->configure({{"command", Callback([this, weak_menu] {
                          auto m = live(weak_menu);
                          // What is passed on is the label shown, not the fixed key, so the
                          // receiver has to translate it back and keep both variables in step.
                          if (m) commandes_->_choisir_mode_filtre_nom(m->get());
                      })}});
    menu->set(Value(starts));
    var_filter_name_mode_display->set(Value(starts));
    menu->pack({{"side", "right"}});
    opt_filter_name_mode = menu;
    options_.filtre.var_filter_name_mode = var_filter_name_mode;
    options_.filtre.var_filter_name_mode_display = var_filter_name_mode_display;
    options_.filtre.opt_filter_name_mode = menu;
    card_name->pack({{"fill", "x"}, {"padx", 12}, {"pady", pair(0, 8)}});
}

// Makes the card that lets each category be sorted by a date of its own choice. Its starting state
// comes from config_tri_, so the configuration must be loaded before the page is built.
void OrganisePage::build_custom_dates(const Json& t) {
    const Palette& c = c_;
    const texts::TableTextes& date_txt = texts::_date_personnalisee_textes(*champs_.lang);
    // Captures the text table by reference, so it serves only during the build. The click
    // callbacks below do not hold it: they carry just the page, a category key or a menu.
    auto date_texte = [&date_txt](const std::string& key) { return texte_date_perso(date_txt, key); };
    const sorting::SortConfig& cfg = config_tri_;

    auto card_dates = mk<KitFrame>(live(_frame_filters), look::carte(c, 9));
    frame_date_personnalisee = card_dates;
    var_date_personnalisee = std::make_shared<toolkit::BooleanVar>(Value(cfg.date_personnalisee_active));
    auto header = mk<KitFrame>(card_dates, {{"fg_color", "transparent"}});
    header->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(8, 2)}});
    auto sw = mk<KitCheckBox>(header,
                              case_a_cocher(c, 16,
                                            {{"text", date_texte("off")},
                                             {"variable", var_date_personnalisee},
                                             {"command", Callback([this] {
                                                  commandes_->_changer_date_personnalisee_active();
                                              })},
                                             {"font", font(14, true)}}));
    sw->pack({{"side", "left"}});
    chk_date_personnalisee = sw;
    btn_info_date_personnalisee = bouton_aide(header, [this] {
        commandes_->_afficher_info_date_personnalisee();
    }, t);
    WidgetsDatesPerso& poignees = options_.dates;
    // Clearing the group first matters for its list of rows, which the loop extends with
    // push_back: after a rebuild the old rows, with their destroyed widgets, would otherwise stand
    // before the new ones.
    poignees = {};
    poignees.var_date_personnalisee = var_date_personnalisee;
    poignees.chk_date_personnalisee = sw;
    poignees.btn_info_date_personnalisee = btn_info_date_personnalisee;

    auto description = mk<KitLabel>(
        card_dates, {{"text", date_texte("description")},
                     {"font", font(12)},
                     {"text_color", colour(c, "muted")},
                     {"anchor", "w"},
                     {"wraplength", 430}});
    description->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 5)}});
    lbl_date_personnalisee_description = description;
    poignees.lbl_date_personnalisee_description = description;

    auto bar = mk<KitFrame>(card_dates, {{"fg_color", "transparent"}});
    bar->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 4)}});
    // Makes a button without packing it, because the two have different margins: the first leaves
    // 6 pixels before the second.
    auto sel_button = [&](const char* key, void (ControlCommands::*m)(), int width) {
        return mk<KitButton>(bar,
                             {{"text", date_texte(key)},
                              {"command", Callback([this, m] {
                                   (commandes_->*m)();
                               })},
                              {"corner_radius", 7},
                              {"fg_color", colour(c, "surface2")},
                              {"hover_color", colour(c, "border")},
                              {"text_color", colour(c, "text")},
                              {"font", font(12)}},
                             width, 26);
    };
    auto sel = sel_button("select_all",
                          &ControlCommands::_selectionner_toutes_categories_date_personnalisee, 135);
    sel->pack({{"side", "left"}, {"padx", pair(0, 6)}});
    btn_select_all_date_categories = sel;
    poignees.btn_select_all_date_categories = sel;
    auto desel = sel_button("deselect_all",
                            &ControlCommands::_deselectionner_toutes_categories_date_personnalisee, 145);
    desel->pack({{"side", "left"}});
    btn_deselect_all_date_categories = desel;
    poignees.btn_deselect_all_date_categories = desel;

    auto modes = mk<KitFrame>(card_dates, {{"fg_color", "transparent"}});
    modes->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(0, 3)}});
    frame_date_modes = modes;
    // These four maps are keyed by category and refilled by the loop below; emptying them first
    // drops the widgets of an earlier build and the categories that no longer exist.
    cat_date_modes = {};
    cat_date_mode_labels = {};
    cat_date_personnalisee_vars = {};
    cat_date_personnalisee_chks = {};
    // Walks the configuration itself, where build_step_3 walks a copy. Nothing called in this loop
    // may therefore add or remove categories, or the iteration would break.
    for (const auto& [cat_name, opts] : cfg.categories) {
        // The choices are worked out per category, as the dates on offer may differ from one to
        // the next. The same object fills the menu and later finds the label to show, so the two
        // agree.
        const ChoixDates choix = _choix_dates_categorie(cat_name, date_txt);
        const std::vector<std::string>& allowed = choix.libelles;
        auto row = mk<KitFrame>(modes, {{"fg_color", "transparent"}});
        row->pack({{"fill", "x"}, {"pady", 2}});
        // The lookup gives a pointer with three outcomes: no entry for the category and an entry
        // set to false both leave the box unticked, and only an entry set to true ticks it. The
        // null test must come before the dereference.
        const bool* ticked = cfg.date_personnalisee_categories.find(cat_name);
        auto var = std::make_shared<toolkit::BooleanVar>(Value(ticked != nullptr && *ticked));
        // The box has no text of its own: the category name is a separate label, so that the name
        // keeps a column width of its own and the box stays 16 pixels wide.
        auto chk = mk<KitCheckBox>(
            row,
            case_a_cocher(
                c, 16,
                {{"text", ""}, {"variable", var}, {"command", Callback([this, k = cat_name] {
                                                       commandes_->_changer_categorie_date_personnalisee(k);
                                                   })}}),
            16, 16);
        chk->pack({{"side", "left"}, {"padx", pair(0, 7)}});
        cat_date_personnalisee_vars.set(cat_name, var);
        cat_date_personnalisee_chks.set(cat_name, chk);
        // The fixed width of 138 makes the menus start at the same place in each row, however long
        // the category names are.
        auto lbl = mk<KitLabel>(row, {{"text", nom_categorie(t, cat_name)},
                                      {"font", font(12)},
                                      {"text_color", colour(c, "text")},
                                      {"anchor", "w"}},
                                138);
        lbl->pack({{"side", "left"}});
        cat_date_mode_labels.set(cat_name, lbl);
        auto opt = mk<KitOptionMenu>(row,
                                     {{"values", as_list(allowed)},
                                      {"fg_color", colour(c, "input")},
                                      {"button_color", colour(c, "input")},
                                      {"button_hover_color", colour(c, "border")},
                                      {"dropdown_fg_color", colour(c, "surface")},
                                      {"text_color", colour(c, "text")},
                                      {"font", font(12)}},
                                     220, 27);
        std::weak_ptr<KitOptionMenu> weak_opt = opt;
        // The category key is copied into the callback, because the loop variable is gone by the
        // time of a click, and the menu is held weakly since it keeps this callback itself.
        opt->configure({{"command", Callback([this, k = cat_name, weak_opt] {
                             auto m = live(weak_opt);
                             if (m) commandes_->_changer_mode_date_categorie(k, m->get());
                         })}});
        // The configuration stores a criterion while the menu shows a label, hence the translation
        // through the category's choices. A category with no date mode set is shown as
        // "modification"; the configuration is left unset.
        opt->set(Value(libelle_du_critere(opts.date_mode.value_or("modification"), choix)));
        opt->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
        cat_date_modes.set(cat_name, opt);
        // Gathers the row's widgets in one record, in the configuration's order, for code that
        // goes through whole rows; the maps above serve lookups by category name.
        poignees.lignes.push_back({cat_name, var, chk, lbl, opt});
    }

    auto fallback = mk<KitLabel>(
        card_dates,
        {{"text", date_texte("fallback")},
         {"font", font(12)},
         {"text_color", colour(c, "muted")},
         {"anchor", "w"},
         {"wraplength", 430}});
    fallback->pack({{"fill", "x"}, {"padx", 10}, {"pady", pair(2, 7)}});
    lbl_date_personnalisee_fallback = fallback;
    poignees.lbl_date_personnalisee_fallback = fallback;
    card_dates->pack({{"fill", "x"}, {"padx", 12}, {"pady", pair(0, 8)}});
    // Comes after the last handle is stored and the card is packed, because the display update may
    // touch any part of the card, the rows included.
    commandes_->_maj_affichage_tri_date_personnalise();
}

// Ends the right column: the plan row goes under the filter cards, and the recommended mode gets a
// panel that sums up what it does. The plan row is made by commandes_, which receives the frame
// and the palette.
void OrganisePage::build_plan_and_reco(const Json& ui) {
    const Palette& c = c_;
    commandes_->_creer_ligne_plan_organiser(live(_frame_filters), c);
    // The Enterprise and Automatic pages are made by the builder itself,
    // right after this page.

    auto reco = mk<KitFrame>(live(col_droite), {{"fg_color", colour(c, "surface2")}, {"corner_radius", 11}});
    // The panel is filled here but not packed, so it stays out of sight beside the filters it
    // shares the column with. Its frame is handed to options_.modes, through which it can be
    // shown.
    frame_reco = reco;
    options_.modes.frame_reco = reco;
    // A strip 3 pixels high in the accent colour along the top of the panel. No handle is kept, as
    // nothing has to change it later.
    mk<KitFrame>(reco, {{"corner_radius", 2}, {"fg_color", colour(c, "accent")}}, Value(), 3)
        ->pack({{"fill", "x"}, {"padx", 14}, {"pady", pair(12, 0)}});
    auto title = mk<KitLabel>(reco, {{"text", required_text(ui, "_ui_texts", "reco_title")},
                                     {"font", font(15, true)},
                                     {"text_color", colour(c, "text")},
                                     {"anchor", "w"}});
    title->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(12, 6)}});
    lbl_reco_title = title;
    // The loop appends, so without this a rebuilt page would keep the destroyed labels of the
    // previous one ahead of the new five.
    lbl_reco_lines.clear();
    for (const char* cle : {"reco_l1", "reco_l2", "reco_l3", "reco_l4", "reco_l5"}) {
        auto line = mk<KitLabel>(reco, {{"text", "✓  " + required_text(ui, "_ui_texts", cle)},
                                        {"font", font(13)},
                                        {"text_color", colour(c, "text")},
                                        {"anchor", "w"},
                                        {"justify", "left"},
                                        {"wraplength", 400}});
        line->pack({{"fill", "x"}, {"padx", 18}, {"pady", 3}});
        // Each label is stored with its text key, so that its line can be looked up again in
        // another language. The tick mark is added here and is not part of the text, so code that
        // rewrites a line has to put it back.
        lbl_reco_lines.emplace_back(line, cle);
    }
    auto more = mk<KitLabel>(reco, {{"text", required_text(ui, "_ui_texts", "reco_more")},
                                    {"font", font(12)},
                                    {"text_color", colour(c, "muted")},
                                    {"anchor", "w"},
                                    {"justify", "left"},
                                    {"wraplength", 400}});
    more->pack({{"fill", "x"}, {"padx", 18}, {"pady", pair(10, 16)}});
    lbl_reco_more = more;
}

}  // namespace quenza::pages
