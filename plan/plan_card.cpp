/*
 * Draws the sorting plan's card and keeps it in step with the plan held by the storage. The
 * builder creates the widgets, keeps weak handles to them and ends with the refresh, which rereads
 * the plan, the language, the team rule and the operation state. A click on the switch changes the
 * plan's flag, saves it and refreshes again, so the stored plan decides what the switch shows. The
 * widget callbacks capture a bare `this`, so the card object must outlive any click they can still
 * receive.
 */
#include "plan/plan_card.h"

#include "plan/plan_look.h"
#include "platform/error_log.h"
#include "sorting/plan_texts.h"
#include "texts/enterprise_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"
#include "texts/text_table.h"

namespace quenza::plan {

using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::W;

namespace {

// The help buttons' caption of the language.
std::string libelle_aide(texts::Language lang) {
    return texts::map_text(texts::language_map(texts::ENT_AIDE(), lang), "ENT_AIDE", "_btn");
}

// Another owner can keep a destroyed widget's object in memory, so a successful lock() is not
// enough: `_alive` must be set too.
template <class T>
std::shared_ptr<T> vivant(const std::weak_ptr<T>& w) {
    auto s = w.lock();
    return s && s->_alive ? s : nullptr;
}

}  // namespace

// The storage is kept by reference and must outlive the card; the services are moved in and belong
// to it.
CartePlan::CartePlan(StockagePlan& stockage, ServicesCartePlan services)
    : stockage_(stockage), s_(std::move(services)) {}

texts::Language CartePlan::lang() const { return s_.lang ? s_.lang() : texts::Language(); }

bool CartePlan::operation_en_cours() const { return s_.operation_en_cours && s_.operation_en_cours(); }

// A plan flagged on but holding no rule shows as off: `actif` true with 0 rules gives false, with
// 1 rule true.
bool CartePlan::montre_actif() const {
    const sorting::SortingPlan& p = stockage_.plan_rangement();
    return p.actif && !p.regles.empty();
}

// The switch stands for the whole card here; the refresh still checks the other widgets it writes
// to.
bool CartePlan::existe() const { return vivant(chk_) != nullptr; }

// Destroys no widget, since the handles are weak. With `var_` gone, a late switch command returns
// at its first line.
void CartePlan::effacer() {
    frame_.reset();
    var_.reset();
    chk_.reset();
    info_.reset();
    resume_.reset();
    modifier_.reset();
}

void CartePlan::_creer_carte_plan_rangement(const std::shared_ptr<W>& parent, const look::Palette& c) {
    const Json& txt = sorting::_plan_textes(lang().str());
    auto frame = W::make<KitFrame>(parent, look::carte(c, 9));
    frame_ = frame;
    // The false is only a starting value; the refresh that ends this method sets the real state.
    var_ = std::make_shared<toolkit::BooleanVar>(false);

    auto entete = W::make<KitFrame>(frame, Options{{"fg_color", "transparent"}});
    entete->pack({{"fill", "x"}, {"padx", 10}, {"pady", List{8, 2}}});

    auto chk = W::make<KitCheckBox>(
        entete, Options{{"text", texte(txt, "enable")},
                        {"variable", var_},
                        {"command", toolkit::Callback([this] { _changer_plan_actif(); })},
                        {"font", look::police(14, "bold")},
                        {"fg_color", couleur(c, "business")},
                        {"hover_color", couleur(c, "business")},
                        {"text_color", couleur(c, "text")},
                        {"checkbox_width", 16},
                        {"checkbox_height", 16}});
    chk->pack({{"side", "left"}});
    chk_ = chk;

    auto info = W::make<KitButton>(entete, 86, 28,
                                   Options{{"text", "?  " + libelle_aide(lang())},
                                           {"corner_radius", 14},
                                           {"fg_color", couleur(c, "surface2")},
                                           {"hover_color", couleur(c, "border")},
                                           {"text_color", couleur(c, "business")},
                                           {"border_width", 1},
                                           {"border_color", couleur(c, "border")},
                                           {"font", look::police(12, "bold")},
                                           {"command", toolkit::Callback([this] { _afficher_info_plan_rangement(); })}});
    info->pack({{"side", "right"}, {"padx", List{8, 6}}});
    info_ = info;

    auto resume = W::make<KitLabel>(frame, Options{{"text", _plan_resume_texte()},
                                                   {"font", look::police(12)},
                                                   {"text_color", couleur(c, "muted")},
                                                   {"anchor", "w"},
                                                   {"justify", "left"},
                                                   {"wraplength", 430}});
    resume->pack({{"fill", "x"}, {"padx", 10}, {"pady", List{0, 6}}});
    resume_ = resume;

    auto modifier = W::make<KitButton>(frame, toolkit::Value(), 30,
                                       look::avec(look::bouton_contour_metier(c),
                                                  {{"text", texte(txt, "edit_btn")},
                                                   {"command", toolkit::Callback([this] {
                                                        // Passing false opens the editor without asking for
                                                        // the plan to be switched on; the switch passes true
                                                        // when the plan has no rules.
                                                        if (s_._ouvrir_editeur_plan) s_._ouvrir_editeur_plan(false);
                                                    })}}));
    modifier->pack({{"fill", "x"}, {"padx", 10}, {"pady", List{0, 10}}});
    modifier_ = modifier;

    frame->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    // The help button is not handed to the lock, so reading the help does not depend on it.
    if (s_.verrouiller_pendant_operation) {
        s_.verrouiller_pendant_operation(chk);
        s_.verrouiller_pendant_operation(modifier);
    }
    // Must come after the handles and `var_` are assigned, as the refresh gives up when one it
    // needs is missing.
    _maj_affichage_plan_rangement();
}

std::string CartePlan::_plan_resume_texte() const {
    const Json& txt = sorting::_plan_textes(lang().str());
    const sorting::SortingPlan& p = stockage_.plan_rangement();
    if (p.regles.empty()) {
        return texte(txt, "summary_none");
    }
    std::string mode = texte(txt, "mode_" + p.sans_regle);
    // A mode with no text of its own in the table is described with the "quenza" one.
    if (!txt.contains("mode_" + p.sans_regle)) mode = texte(txt, "mode_quenza");
    std::string out = texte(txt, "summary");
    const std::pair<std::string, std::string> remplacements[] = {{"{n}", std::to_string(p.regles.size())},
                                                                 {"{mode}", mode}};
    for (const auto& [motif, valeur] : remplacements) {
        // The search resumes after the inserted value, so a value containing its own marker cannot
        // loop for ever. With 12 rules and "{n}" at position 0, the next search starts at 2. "{n}"
        // is done before "{mode}", so a "{n}" inside the mode's text stays as written.
        for (std::size_t pos = out.find(motif); pos != std::string::npos; pos = out.find(motif, pos + valeur.size())) {
            out.replace(pos, motif.size(), valeur);
        }
    }
    return out;
}

void CartePlan::_maj_affichage_plan_rangement() {
    // Runs before the test for a card, because this line lives outside it and must follow the plan
    // even when no card is drawn.
    if (s_._maj_ligne_plan_organiser) s_._maj_ligne_plan_organiser();
    if (!existe()) {
        return;
    }
    const Json& txt = sorting::_plan_textes(lang().str());
    try {
        auto chk = vivant(chk_);
        auto modifier = vivant(modifier_);
        auto resume = vivant(resume_);
        if (!chk || !modifier || !resume || !var_) {
            return;
        }
        var_->set(montre_actif());
        // A read-only team disables the switch and the edit button, but the summary below is still
        // updated.
        const bool modifiable = !stockage_.equipe()._equipe_lecture_seule();
        const char* etat = modifiable ? "normal" : "disabled";
        // This can set "normal" while an operation runs, which is why the disabling block has to
        // come after it.
        chk->configure({{"text", texte(txt, "enable")}, {"state", etat}});
        modifier->configure({{"text", texte(txt, "edit_btn")}, {"state", etat}});
        resume->configure({{"text", _plan_resume_texte()}});
    } catch (const toolkit::KitError&) {
        // A widget of a card being torn down: nothing to show any more.
        return;
    }
    // No refresh re-enables the switch while an operation runs.
    if (operation_en_cours()) {
        // Has its own try so that a widget failing here does not keep the shared lock below from
        // being applied again.
        try {
            if (auto chk = vivant(chk_)) chk->configure({{"state", "disabled"}});
            if (auto modifier = vivant(modifier_)) modifier->configure({{"state", "disabled"}});
        } catch (const toolkit::KitError&) {
        }
    }
    if (s_._reappliquer_verrouillage_operation) s_._reappliquer_verrouillage_operation();
}

void CartePlan::_changer_plan_actif() {
    if (!var_) return;
    if (operation_en_cours()) {
        // The click has already turned the box over: show the plan's state
        // again, which nothing changed.
        var_->set(montre_actif());
        return;
    }
    // The click has already changed the variable, so this is the state the user asks for, not the
    // current one.
    const bool demande = var_->get();
    sorting::SortingPlan& plan = stockage_.plan_rangement();
    // A plan without rules cannot be switched on: the box is unticked, the plan is left untouched,
    // and the editor opens with true so that saving rules there can switch it on.
    if (demande && plan.regles.empty()) {
        var_->set(false);
        if (s_._ouvrir_editeur_plan) s_._ouvrir_editeur_plan(true);
        return;
    }
    // Kept for the failure path: the flag is changed in the storage's own plan before the save, so
    // a refused save has to put it back.
    const bool avant = plan.actif;
    plan.actif = demande;
    if (!stockage_._sauvegarder_plan_rangement()) {
        // Nothing was stored: the plan, and the switch, stay as they were,
        // and the user learns why.
        stockage_.plan_rangement().actif = avant;
        var_->set(montre_actif());
        // Refreshes before the alert, so the card already shows the restored state when the
        // message appears.
        _maj_affichage_plan_rangement();
        if (s_.alerte) {
            s_.alerte(sorting::plan_text(lang().str(), "title"), stockage_.message_echec(lang().str()), "error");
        }
        return;
    }
    _maj_affichage_plan_rangement();
    // Reached only after a successful save; a refused one leaves the configuration summary alone.
    if (s_._maj_resume_config) s_._maj_resume_config();
}

void CartePlan::_afficher_info_plan_rangement() {
    // The texts are looked up at each click, so the window follows the current language even if
    // the card was drawn in another.
    if (!s_.fenetre_aide) return;
    const std::string l = lang().str();
    s_.fenetre_aide(sorting::plan_text(l, "title"), sorting::plan_text(l, "help_body"), sorting::plan_text(l, "close"),
                    "620x500", "business");
}

}  // namespace quenza::plan
