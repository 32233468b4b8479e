#pragma once

// The plan card: the switch that turns the user's sorting plan on and off,
// a one-line summary of the plan, its help window and the button that
// leads into the plan editor window. The Enterprise plan tab draws it at
// its top (and hides the edit button, the editor following below). Every
// page rebuild destroys the card; while none exists, a refresh only brings
// the Organise page's plan line up to date.
//
// UI thread only.

#include "plan/plan_storage.h"
#include "notices/alert.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class BooleanVar;
class KitButton;
class KitCheckBox;
class KitFrame;
class KitLabel;
class W;
}  // namespace quenza::toolkit

namespace quenza::plan {

// What the card reaches of the rest of the program; an empty member is
// skipped (a query then answers false, the language "FR").
struct ServicesCartePlan {
    std::function<texts::Language()> lang;
    std::function<bool()> operation_en_cours;
    // The Organise page's plan line, refreshed first by every card refresh.
    std::function<void()> _maj_ligne_plan_organiser;
    // The operation lock of the other guarded controls, re-applied last.
    std::function<void()> _reappliquer_verrouillage_operation;
    // The Organise page's configuration summary.
    std::function<void()> _maj_resume_config;
    // The plan editor window; `activer`: opened by the switch of a plan
    // without rules.
    std::function<void(bool activer)> _ouvrir_editeur_plan;
    // The common help window: title, body, close text, size, accent colour.
    std::function<void(const std::string& titre, const std::string& corps, const std::string& fermer,
                       const std::string& taille, const std::string& couleur)>
        fenetre_aide;
    // The common alert dialog; kind "error", "warning" or "info".
    std::function<void(const std::string& titre, const std::string& message, const std::string& kind)> alerte;
    // The card's switch and edit button, each time a card is built, for the
    // lock that disables them while an operation runs.
    std::function<void(const std::weak_ptr<toolkit::W>& controle)> verrouiller_pendant_operation;
};

class CartePlan {
public:
    CartePlan(StockagePlan& stockage, ServicesCartePlan services);

    // Builds the card into `parent` and refreshes it once.
    void _creer_carte_plan_rangement(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c);
    // Organise plan line first; then, when a card exists, the switch's
    // state, its texts in the current language, the team read-only rule and
    // the operation lock.
    void _maj_affichage_plan_rangement();
    // The switch's command, after a click has flipped it.
    void _changer_plan_actif();
    // "{n} rule(s) · files without a rule: {mode}", or the no-rule text.
    std::string _plan_resume_texte() const;
    void _afficher_info_plan_rangement();
    // Drops the references to the card's widgets (a page rebuild destroys
    // them).
    void effacer();
    bool existe() const;

    std::shared_ptr<toolkit::KitFrame> frame_plan_rangement() const { return frame_.lock(); }
    std::shared_ptr<toolkit::BooleanVar> var_plan_rangement() const { return var_; }
    std::shared_ptr<toolkit::KitCheckBox> chk_plan_rangement() const { return chk_.lock(); }
    std::shared_ptr<toolkit::KitButton> btn_info_plan_rangement() const { return info_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_plan_rangement_resume() const { return resume_.lock(); }
    std::shared_ptr<toolkit::KitButton> btn_plan_rangement_modifier() const { return modifier_.lock(); }

private:
    texts::Language lang() const;
    bool operation_en_cours() const;
    // Ticked exactly when the plan is on and holds a rule.
    bool montre_actif() const;

    StockagePlan& stockage_;
    ServicesCartePlan s_;
    std::weak_ptr<toolkit::KitFrame> frame_;
    std::shared_ptr<toolkit::BooleanVar> var_;
    std::weak_ptr<toolkit::KitCheckBox> chk_;
    std::weak_ptr<toolkit::KitButton> info_;
    std::weak_ptr<toolkit::KitLabel> resume_;
    std::weak_ptr<toolkit::KitButton> modifier_;
};

}  // namespace quenza::plan
