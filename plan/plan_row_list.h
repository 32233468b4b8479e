#pragma once

// The rule rows of the two plan editors (the window and the one embedded in
// the Enterprise plan tab): one row of controls per rule (folder, keywords,
// file type, by year, by month, then move up, move down and delete), built,
// destroyed and read back the same way in both, and the template line and
// live test line drawn around them. Each editor keeps its own edit and says
// how its rows look and what their controls run.
//
// UI thread only.

#include "plan/plan_rows.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "sorting/plan_model.h"
#include "toolkit/value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::toolkit {
class BooleanVar;
class KitButton;
class KitCheckBox;
class KitEntry;
class KitFrame;
class KitLabel;
class KitOptionMenu;
class StringVar;
class W;
}  // namespace quenza::toolkit

namespace quenza::plan {

// One displayed rule row: the row frame owns its widgets.
struct PlanRuleRow {
    std::shared_ptr<toolkit::KitFrame> cadre;
    std::shared_ptr<toolkit::KitEntry> dossier;
    std::shared_ptr<toolkit::KitEntry> mots;
    // The displayed type name, not the type key.
    std::shared_ptr<toolkit::StringVar> type;
    std::shared_ptr<toolkit::BooleanVar> annee;
    std::shared_ptr<toolkit::BooleanVar> mois;
    // The row's other controls; the three buttons are null on a read-only row.
    std::shared_ptr<toolkit::KitOptionMenu> menu_type;
    std::shared_ptr<toolkit::KitCheckBox> chk_annee, chk_mois;
    std::shared_ptr<toolkit::KitButton> haut, bas, supprimer;
};

// What one editor's rows look like.
struct FormeLignes {
    // The column widths, shared with the editor's column headers.
    int largeur_dossier = 0;
    int largeur_mots = 0;
    int largeur_type = 0;
    int largeur_case = 0;
    // The state set on every entry, type menu and box of a row ("disabled"
    // for a plan this station may only read); empty sets none.
    std::string etat;
    // Rows without the move and delete buttons.
    bool sans_boutons = false;
    // Destroying a row ignores any error, not only the ordinary exceptions.
    bool ignorer_toute_erreur = false;
};

// What a row's controls run.
struct RappelsLignes {
    // The live test: a key released in an entry, a type chosen, a box ticked.
    std::function<void()> test;
    // The up (-1) and down (1) buttons of the row built at `index`.
    std::function<void(std::size_t index, int sens)> deplacer;
    // The delete button of the row built at `index`.
    std::function<void(std::size_t index)> supprimer;
};

// The row controls of `editeur` calling its maj_test, deplacer and supprimer
// while it exists. The editor is held for the whole call: a row button whose
// click rebuilds the rows returns into a live editor.
template <class Editeur>
RappelsLignes rappels_lignes(std::weak_ptr<Editeur> editeur) {
    return {[editeur] {
                if (auto e = editeur.lock()) e->maj_test();
            },
            [editeur](std::size_t index, int sens) {
                if (auto e = editeur.lock()) e->deplacer(index, sens);
            },
            [editeur](std::size_t index) {
                if (auto e = editeur.lock()) e->supprimer(index);
            }};
}

// What a drawing of the rows uses: the names shown, the plan texts (the
// placeholders), the colours and the controls' commands.
struct DessinLignes {
    const AffichagesPlan& affichages;
    const Json& textes;
    const look::Palette& couleurs;
    RappelsLignes rappels;
};

class LignesRegles {
public:
    explicit LignesRegles(FormeLignes forme) : forme_(std::move(forme)) {}

    FormeLignes& forme() { return forme_; }
    const FormeLignes& forme() const { return forme_; }

    // The five column headers into `entetes`, each as wide as its column;
    // `padx_premier` is the first one's horizontal space.
    void entetes(const std::shared_ptr<toolkit::W>& entetes, const Json& textes, const look::Palette& c,
                 const toolkit::Value& padx_premier) const;

    // The row of `regle`, which stands at `index` of the edit, at the bottom
    // of `zone`; nothing when `zone` is gone.
    void ajouter(const std::shared_ptr<toolkit::W>& zone, std::size_t index, const sorting::PlanRule& regle,
                 const DessinLignes& dessin);
    // Destroys every row, then builds one per rule of `regles`, in order.
    void construire(const std::shared_ptr<toolkit::W>& zone, std::vector<sorting::PlanRule> regles,
                    const DessinLignes& dessin);
    // Destroys every row.
    void vider();
    // Lets go of the rows without destroying them (their window is gone).
    void oublier() { lignes_.clear(); }

    // The rules as the rows show them now, in row order: entries trimmed,
    // the shown type turned back into its key ("all" for an unknown name).
    std::vector<sorting::PlanRule> lire(const AffichagesPlan& affichages) const;

    const std::vector<PlanRuleRow>& lignes() const { return lignes_; }

private:
    FormeLignes forme_;
    std::vector<PlanRuleRow> lignes_;
};

// The template line packed into `parent` with `place`: its label, a menu of
// the template names `noms` (`largeur` wide) whose choice goes into `choix`,
// and the apply button running `appliquer`.
std::shared_ptr<toolkit::KitFrame> ligne_modele(const std::shared_ptr<toolkit::W>& parent,
                                                const toolkit::Options& place, const Json& textes,
                                                const look::Palette& c, int largeur,
                                                const std::vector<std::string>& noms,
                                                const std::shared_ptr<toolkit::StringVar>& choix,
                                                std::function<void()> appliquer);

// The live test line packed into `parent` with `place`: its label, the
// entry of the name to try (`largeur` wide, holding `nom`) and the result
// label (wrapped at `retour`).
struct LigneTest {
    std::shared_ptr<toolkit::KitFrame> cadre;
    std::shared_ptr<toolkit::KitEntry> entree;
    std::shared_ptr<toolkit::KitLabel> resultat;
};
LigneTest ligne_test(const std::shared_ptr<toolkit::W>& parent, const toolkit::Options& place, const Json& textes,
                     const look::Palette& c, int largeur, int retour, const std::string& nom);

// Swaps rule `i` with its neighbour one place up (`sens` -1) or down (1);
// false, and nothing changed, when either place is outside `regles`.
bool echanger_voisin(std::vector<sorting::PlanRule>& regles, std::size_t i, int sens);

// The rules of template `cle` in `lang`; one blank rule for a template with
// none ("vide").
std::vector<sorting::PlanRule> regles_du_modele(const std::string& cle, const std::string& lang);

}  // namespace quenza::plan
