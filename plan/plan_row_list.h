#pragma once

// The rule rows of the two plan editors (the window and the one embedded in
// the Enterprise plan tab): one row of controls per rule (folder, keywords,
// file type, by year, by month, then move up, move down and delete), built,
// destroyed and read back the same way in both, and the template line and
// live test line drawn around them, and the drawing of the one edit
// (plan/plan_edit.h) both editors make from them. Each editor lays them out
// in its own frame and says how its rows look.
//
// UI thread only.

#include "plan/plan_edit.h"
#include "plan/plan_rows.h"
#include "plan/plan_storage.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "sorting/plan_model.h"
#include "texts/language.h"
#include "toolkit/value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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
                 const toolkit::Value& padx_premier);

    // The narrowest the folder and keyword entries get.
    static constexpr int LARGEUR_MIN_ENTREE = 90;
    // Fits the folder and keyword columns, headers and rows alike, to rows
    // `largeur` design px wide: their set widths when they fit, else both
    // narrowed in proportion, so that the type menu, the two boxes and the
    // row's buttons always stay whole on the row.
    void ajuster(std::int64_t largeur);
    int largeur_dossier() const { return dossier_ > 0 ? dossier_ : forme_.largeur_dossier; }
    int largeur_mots() const { return mots_ > 0 ? mots_ : forme_.largeur_mots; }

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
    struct Entete {
        std::weak_ptr<toolkit::KitFrame> cellule;
        std::weak_ptr<toolkit::KitLabel> texte;
        std::string libelle;
    };
    // Two lines high, or as many as the narrowest header needs.
    int hauteur_entetes() const;
    std::vector<int> largeurs_colonnes() const;

    FormeLignes forme_;
    std::vector<PlanRuleRow> lignes_;
    std::vector<Entete> entetes_;
    // The fitted widths; 0 while the set ones fit.
    int dossier_ = 0;
    int mots_ = 0;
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

// What both plan editors draw of the one edit: the rule rows, the choices of
// the no-rule and template menus and the live test line, with the edits
// their controls run. An editor lays them out in its own frame, says where
// the rows go and what a message, a save and a question do there.
// What both editors reach of the rest of the program for an edit; an empty
// member is skipped.
struct ServicesEditeur : ServicesEdition {
    // A question whose confirm button runs `sur_confirmer`; cancelling runs
    // nothing.
    std::function<void(const std::string& titre, const std::string& texte, std::function<void()> sur_confirmer)>
        confirmer;
};

class EditeurRegles : public DessinEdition, public std::enable_shared_from_this<EditeurRegles> {
public:
    virtual ~EditeurRegles() = default;

    // --- rule rows
    void ajouter_widgets(std::size_t index, const sorting::PlanRule& regle);
    void construire() { edition_.construire(); }
    std::vector<sorting::PlanRule> lire_lignes() const { return lignes_.lire(aff_); }
    void ajouter() { edition_.ajouter(); }
    void deplacer(std::size_t i, int sens) { edition_.deplacer(i, sens); }
    // A row holding something asks first.
    void supprimer(std::size_t i) { edition_.supprimer(i); }
    // The template chosen in the menu; rows holding something ask first.
    void appliquer_modele();

    // --- live test and save
    std::string mode_courant() const { return edition_.mode_courant(); }
    void maj_test() { edition_.maj_test(); }
    void enregistrer() { edition_.enregistrer(); }

    // --- state, for the callers and for tests
    const EditionPlan& edition() const { return edition_; }
    const std::vector<sorting::PlanRule>& donnees() const { return edition_.regles(); }
    const std::vector<PlanRuleRow>& lignes() const { return lignes_.lignes(); }
    const BaseEdition& base_edition() const { return edition_.base(); }
    const AffichagesPlan& affichages() const { return aff_; }
    const std::vector<std::string>& types_affiches() const { return aff_.types_affiches; }
    const std::vector<std::string>& modes_affiches() const { return aff_.modes_affiches; }
    const std::vector<std::string>& noms_modeles() const { return aff_.noms_modeles; }
    std::shared_ptr<toolkit::StringVar> var_mode() const { return var_mode_; }
    std::shared_ptr<toolkit::StringVar> var_modele() const { return var_modele_; }
    std::shared_ptr<toolkit::KitEntry> e_test() const { return e_test_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_test() const { return lbl_test_.lock(); }

protected:
    EditeurRegles(StockagePlan& stockage, ReglesEdition regles, const ServicesEditeur& services, FormeLignes forme);

    texts::Language lang() const { return edition_.langue(); }
    // The frame the rows are drawn in; null before the first drawing.
    virtual std::shared_ptr<toolkit::W> zone_lignes() const = 0;
    // The start of a drawing in `lang` with `c`: the names and texts of the
    // language, no rows yet, the no-rule menu on `mode`.
    void debut_dessin(texts::Language lang, const look::Palette& c, const std::string& mode);
    // The lines around the rows, packed into `parent` with `place`. The
    // template line, its menu `largeur` wide.
    std::shared_ptr<toolkit::KitFrame> dessiner_modele(const std::shared_ptr<toolkit::W>& parent,
                                                       const toolkit::Options& place, int largeur);
    // The add line: the add-rule button reading `texte_ajout` (none when
    // empty), the no-rule label `ecart` from it and the no-rule menu in
    // state `etat` (the menu's own when empty).
    std::shared_ptr<toolkit::KitFrame> dessiner_ajout(const std::shared_ptr<toolkit::W>& parent,
                                                      const toolkit::Options& place, const std::string& texte_ajout,
                                                      int ecart, const std::string& etat);
    // The tips, wrapped at `retour`.
    void dessiner_astuces(const std::shared_ptr<toolkit::W>& parent, const toolkit::Options& place, int retour);
    // The live test line (see ligne_test), holding `nom`; a key released in
    // its entry runs the test.
    LigneTest dessiner_test(const std::shared_ptr<toolkit::W>& parent, const toolkit::Options& place, int largeur,
                            int retour, const std::string& nom);
    // The save button (`largeur` wide) at the right, and left of it the
    // button `texte_retour` (`largeur_retour` wide, the toolkit's when
    // null) running `retour`.
    void dessiner_boutons(const std::shared_ptr<toolkit::W>& parent, const toolkit::Options& place,
                          const std::string& texte_enregistrer, int largeur, int hauteur,
                          const std::string& texte_retour, const toolkit::Value& largeur_retour,
                          std::function<void()> retour);
    // The rows and headers follow the width the rows are given in the zone.
    void suivre_largeur_zone();
    // `f` while this editor exists, which is held for the whole call: a row
    // button whose click rebuilds the rows, or a save that closes or
    // rebuilds, returns into a live editor.
    std::function<void()> garde(std::function<void()> f);

    // The drawing of the edit, from the rows and lines above.
    bool dessinee() const override;
    std::vector<sorting::PlanRule> lignes_affichees() const override { return lire_lignes(); }
    std::string mode_affiche() const override;
    std::optional<std::string> nom_a_tester() const override;
    void dessiner_lignes(const std::vector<sorting::PlanRule>& regles) override;
    void montrer_test(const std::string& texte) override;
    void demander(const std::string& titre, const std::string& texte, std::function<void()> suite) override;

    StockagePlan& stockage_;
    // The drawing's language: its names, its plan texts; its colours.
    AffichagesPlan aff_;
    Json ptxt_ = Json::object();
    look::Palette c_;
    LignesRegles lignes_;
    std::shared_ptr<toolkit::StringVar> var_mode_;
    std::shared_ptr<toolkit::StringVar> var_modele_;
    std::weak_ptr<toolkit::KitEntry> e_test_;
    std::weak_ptr<toolkit::KitLabel> lbl_test_;
    EditionPlan edition_;

private:
    DessinLignes dessin_lignes();

    std::function<void(const std::string&, const std::string&, std::function<void()>)> confirmer_;
};

}  // namespace quenza::plan
