#pragma once

// One edit of the sorting plan, as both plan editors (the window and the one
// embedded in the Enterprise plan tab) make it: the rules being edited, the
// no-rule mode, the name under test, the team revision the edit started
// from, and the edits on them (add, delete, move, template, live test, save,
// discard). No widget: a drawing shows the edit and hands back what its rows
// hold, through `DessinEdition`.
//
// Between two drawings the edit holds its own rows; while drawn, the rows on
// screen are the edit, and every edit reads them first so nothing typed is
// lost. Whatever loses something the user typed (a delete or a template over
// rows that hold something, a discard with unsaved changes) asks first.
//
// UI thread only.

#include "plan/plan_rows.h"
#include "plan/plan_storage.h"
#include "platform/sort_date.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenza::plan {

// Where the two editors are meant to differ.
struct ReglesEdition {
    // The plan text titling the delete and template questions.
    std::string cle_titre_questions = "title";
    // Every redraw of the rows takes the last message away. Otherwise it
    // stays until the edit ends (the Enterprise page is redrawn for many
    // reasons the user did not ask for).
    bool reconstruction_efface_message = false;
    // The first rules saved into a plan that had none switch it on.
    bool premieres_regles_allument = false;
    // A save to a shared plan without a team code asks first.
    bool confirmer_plan_partage_sans_code = false;
    // The last rule deleted leaves one blank row to type in; otherwise it
    // leaves a table with no row, and the add button brings one back.
    bool toujours_une_ligne = true;
};

// What the edit reaches of the rest of the program; an empty member is
// skipped.
struct ServicesEdition {
    std::function<texts::Language()> lang;
    // The month format of the live sort configuration ("chiffre_nom" when
    // empty), and the clock of the live test (the local time when empty).
    std::function<std::string()> format_mois;
    std::function<SortDate()> maintenant;
};

// A drawing of the edit.
class DessinEdition {
public:
    // Rows are on screen.
    virtual bool dessinee() const = 0;
    // The rules and the no-rule mode as shown now.
    virtual std::vector<sorting::PlanRule> lignes_affichees() const = 0;
    virtual std::string mode_affiche() const = 0;
    // The name in the live test entry; nullopt when there is no test line.
    virtual std::optional<std::string> nom_a_tester() const = 0;
    // One row per rule, in place of the rows shown.
    virtual void dessiner_lignes(const std::vector<sorting::PlanRule>& regles) = 0;
    virtual void montrer_test(const std::string& texte) = 0;
    virtual void montrer_message(const std::string& texte) = 0;
    // A question whose confirm button runs `suite`, while the drawing lives;
    // cancelling runs nothing.
    virtual void demander(const std::string& titre, const std::string& texte, std::function<void()> suite) = 0;
    // After a save that reached its storage; the edit is already over.
    virtual void apres_enregistrement() = 0;

protected:
    ~DessinEdition() = default;
};

class EditionPlan {
public:
    EditionPlan(StockagePlan& stockage, ReglesEdition regles, ServicesEdition services, DessinEdition& dessin);

    // --- the edit
    // A new edit from the stored plan as normalised (one blank rule for a
    // plan without any), over the team revision read last. `activer`: the
    // save switches the plan on.
    void commencer(bool activer = false);
    // Ends the edit: nothing of it is kept but the name under test.
    void clore();
    bool en_cours() const { return en_cours_; }
    // Keeps what the rows show, before they go.
    void retenir();
    // The save of this edit switches the plan on.
    void activer_a_l_enregistrement() { activer_ = true; }
    // The rows and mode shown (or, between drawings, kept) differ from the
    // plan the edit started from.
    bool modifiee() const;

    // --- rows (each reads the rows shown first)
    // Draws the rows of the edit and runs the live test.
    void construire();
    // Up to PLAN_MAX_REGLES rules; at the limit a message says so.
    void ajouter();
    void deplacer(std::size_t i, int sens);
    // A row holding something asks first. The last rule deleted leaves one
    // blank row, as a plan without rules opens, or none (toujours_une_ligne).
    void supprimer(std::size_t i);
    // The rules of template `cle` (one blank rule for "vide") in place of
    // every row; rows holding something ask first.
    void appliquer_modele(const std::string& cle);

    // --- live test, save, discard
    std::string mode_courant() const;
    // A failure keeps the result shown; one log line per drawing.
    void maj_test();
    // A new drawing: its first test failure is logged again.
    void nouveau_dessin() { erreur_test_notee_ = false; }
    // Refuses the first faulty row with its number; else stores the plan
    // (over the base of the edit) and ends the edit, or puts the previous
    // plan back and says why.
    void enregistrer();
    // Ends the edit and runs `fin`, asking first when it holds unsaved
    // changes.
    void abandonner(std::function<void()> fin);

    // --- state
    const std::vector<sorting::PlanRule>& regles() const { return donnees_; }
    const std::string& mode() const { return mode_; }
    const std::string& nom_test() const { return nom_test_; }
    const BaseEdition& base() const { return base_; }
    bool activer() const { return activer_; }
    // The message of the edit in the current language; empty when none.
    std::string message() const;
    texts::Language langue() const;

private:
    std::string lang() const;
    // The rows shown, when drawn, become the edit's.
    void lire();
    void montrer(std::function<std::string(const std::string& lang)> message);
    void ecrire(const sorting::SortingPlan& nouveau, const BaseEdition& base);

    StockagePlan& stockage_;
    ReglesEdition r_;
    ServicesEdition s_;
    DessinEdition& dessin_;

    bool en_cours_ = false;
    std::vector<sorting::PlanRule> donnees_;
    std::string mode_ = "quenza";
    std::string nom_test_;
    // Follows the language of later drawings of the edit.
    std::function<std::string(const std::string& lang)> message_;
    BaseEdition base_;
    bool activer_ = false;
    // The rules and mode the edit started from.
    std::vector<sorting::PlanRule> origine_;
    std::string origine_mode_ = "quenza";
    bool erreur_test_notee_ = false;
};

}  // namespace quenza::plan
