// The editing behaviour both plan editors share, run against each drawing
// of the one edit: the window and the editor embedded in the Enterprise
// plan tab, driven through the controls they draw.

#include "plan/plan_editor.h"
#include "plan/plan_window.h"

#include "plan_fixture.h"
#include "plan/plan_look.h"
#include "sorting/durable_write.h"
#include "sorting/plan_templates.h"
#include "sorting/plan_texts.h"
#include "texts/enterprise_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace quenza::plan {
namespace {

namespace fs = std::filesystem;
using sorting::PlanRule;
using sorting::SortingPlan;
using test_support::regle;

// Depth first, each child ahead of its own descendants; w itself is not listed. out is added to,
// not cleared, so the recursion can share one vector.
void sous(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::W>>& out) {
    for (const auto& c : w->winfo_children()) {
        out.push_back(c);
        sous(c, out);
    }
}

// Searches the subtree in the order sous gives and returns the first KitButton whose text equals
// texte exactly. A null w or no match gives nullptr. The tests invoke the result at once, so the
// button must be drawn, with that very label, at the moment of the call.
std::shared_ptr<toolkit::KitButton> bouton_dans(const std::shared_ptr<toolkit::W>& w, const std::string& texte) {
    std::vector<std::shared_ptr<toolkit::W>> tous;
    if (w) sous(w, tous);
    for (const auto& d : tous) {
        auto b = std::dynamic_pointer_cast<toolkit::KitButton>(d);
        if (b && d->cget("text").to_text() == texte) return b;
    }
    return nullptr;
}

// Replaces the whole text as a user would, then fires the key release by hand, because inserting
// from code is not a key press. A rule row refreshes the live test on that event, so without it
// the test line would still show the result for the old text.
void ecrire(const std::shared_ptr<toolkit::KitEntry>& e, const std::string& texte) {
    e->delete_(0, "end");
    e->insert(0, texte);
    e->_fire("<KeyRelease>");
}

// A confirmation the editor asked for, held unanswered. Calling oui answers yes; leaving it alone
// is how a test checks that nothing happens before the answer.
struct Demande {
    std::string titre, texte;
    std::function<void()> oui;
};

// Runs one test body against either editor. The helpers hide where the two differ: how they are
// opened, which label carries messages, which texts the buttons use and where those buttons are
// searched for.
template <class Editeur>
class PlanEditors : public test_support::PlanViewTest {
protected:
    // Known at compile time because the two editors do not offer the same methods: inside this
    // template, the if constexpr branch for the other editor is discarded and need not compile.
    static constexpr bool INTEGRE = std::is_same_v<Editeur, EditeurPlanIntegre>;

    PlanEditors() {
        root_->geometry("1400x900+0+0");
        parent_ = cadre_plein();
    }
    // Members are destroyed in reverse order of declaration, so without this reset demandes_ and
    // parent_ would go before the editor, whose confirmation callback writes to demandes_. The
    // base destructor then closes the windows that are left.
    ~PlanEditors() override { editeur_.reset(); }

    // A template because each editor has its own services struct; both have these four fields
    // under the same names.
    template <class S>
    void services_communs(S& s) {
        s.lang = [] { return texts::EN; };
        s.format_mois = [] { return std::string("chiffre_nom"); };
        // A fixed clock keeps the dated folders stable: with the month format above, the live test
        // can expect "10_October" on whatever day it runs.
        s.maintenant = [] { return *SortDate::from_parts(2026, 10, 15, 9, 30); };
        // Records the question and returns at once, so the editor carries on as if the user had
        // not answered yet.
        s.confirmer = [this](const std::string& t, const std::string& x, std::function<void()> oui) {
            demandes_.push_back({t, x, std::move(oui)});
        };
    }
    // Created on first use so that a test can set plan_ and the team beforehand. The team matters
    // most: stockage() copies equipe_ when it is first built, and a team set later would not reach
    // it. The plan is passed by pointer, so later changes to it are seen.
    Editeur& editeur() {
        if (!editeur_) {
            if constexpr (INTEGRE) {
                ServicesEditeurPlan s;
                services_communs(s);
                // A redraw asked for by the embedded editor destroys and draws the page within the
                // same call. Widgets fetched before it are then dead, which is why the tests call
                // ligne() again after each action.
                s.reconstruire = [this] { ouvrir(); };
                editeur_ = EditeurPlanIntegre::creer(stockage(), std::move(s));
            } else {
                ServicesFenetrePlan s;
                services_communs(s);
                s.fenetre_principale = [this] { return root_; };
                editeur_ = EditeurPlanFenetre::creer(stockage(), std::move(s));
            }
        }
        return *editeur_;
    }
    // Opens the editor, as the program does: the window, or the plan tab
    // drawn again (the rows kept, the page destroyed, then drawn).
    void ouvrir() {
        if constexpr (INTEGRE) {
            editeur().retenir();
            for (const auto& c : parent_->winfo_children()) c->destroy();
            editeur().preparer();
            editeur()._ent_editeur_integre(parent_, look::palette(), texts::_ent_textes(texts::EN));
        } else {
            editeur()._ouvrir_editeur_plan();
        }
        test_support::tour();
    }
    // A button of the editor by the key of its text.
    std::shared_ptr<toolkit::KitButton> bouton(const std::string& cle) {
        // Both editors take this label from the plan texts, even the embedded one, whose other
        // buttons are looked up in the Enterprise texts.
        if (cle == "template_apply") return bouton_dans(parent_racine(), texte(sorting::_plan_textes("EN"), cle));
        const Json& t = INTEGRE ? texts::_ent_textes(texts::EN) : sorting::_plan_textes("EN");
        return bouton_dans(parent_racine(), texte(t, cle));
    }
    // The button that gives up the edit: it reloads the stored plan in the embedded editor and
    // cancels in the window.
    std::shared_ptr<toolkit::KitButton> retour() { return bouton(INTEGRE ? "reload" : "cancel"); }
    // The widget under which the editor's buttons are searched: the page frame for the embedded
    // editor, the editor's own window for the other.
    std::shared_ptr<toolkit::W> parent_racine() {
        if constexpr (INTEGRE) {
            return parent_;
        } else {
            return editeur().win();
        }
    }
    std::string message() {
        if constexpr (INTEGRE) {
            return editeur().lbl_message()->cget("text").to_text();
        } else {
            return editeur().lbl_erreur()->cget("text").to_text();
        }
    }
    // The title of the delete and template questions.
    std::string titre() const { return INTEGRE ? "Filing plan" : "My filing plan"; }
    // at() throws when the row does not exist, so a wrong row count fails the test instead of
    // reading past the list. The reference points into the editor's list and should not be kept
    // across a rebuild.
    const PlanRuleRow& ligne(std::size_t i) { return editeur().lignes().at(i); }
    std::string test() { return editeur().lbl_test()->cget("text").to_text(); }
    // Goes through lire_lignes, so the names come back trimmed, in the order shown, and a blank
    // row counts as an empty name.
    std::vector<std::string> dossiers() {
        std::vector<std::string> out;
        for (const auto& r : editeur().lire_lignes()) out.push_back(r.dossier);
        return out;
    }

    std::shared_ptr<Editeur> editeur_;
    std::shared_ptr<toolkit::KitFrame> parent_;
    std::vector<Demande> demandes_;
};

using LesDeuxEditeurs = ::testing::Types<EditeurPlanIntegre, EditeurPlanFenetre>;
// Runs each TYPED_TEST below once per editor. The fixture is a dependent base class there, hence
// the this-> before its members.
TYPED_TEST_SUITE(PlanEditors, LesDeuxEditeurs);

TYPED_TEST(PlanEditors, AddMoveAndDeleteKeepWhatWasTypedAndNeverLeaveNoRow) {
    this->ouvrir();
    // The outer spaces are deliberate: "  Invoices " must read back as "Invoices", and " invoice,
    // inv " as "invoice, inv".
    ecrire(this->ligne(0).dossier, "  Invoices ");
    ecrire(this->ligne(0).mots, " invoice, inv ");
    this->bouton("add_rule")->invoke();
    ASSERT_EQ(this->editeur().lignes().size(), 2u);
    ecrire(this->ligne(1).dossier, "Quotes");
    ecrire(this->ligne(1).mots, "quote");
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Invoices", "Quotes"}));
    EXPECT_EQ(this->editeur().lire_lignes()[0].mots, "invoice, inv") << "trimmed, inner commas kept";

    // Row 1 changes places with row 0. The words are checked as well as the folder, since a move
    // has to carry the whole rule.
    this->ligne(1).haut->invoke();
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Quotes", "Invoices"}));
    EXPECT_EQ(this->editeur().lire_lignes()[1].mots, "invoice, inv");
    // The first row has no neighbour above and the last has none below, so both presses leave the
    // order as it was.
    this->ligne(0).haut->invoke();
    this->ligne(1).bas->invoke();
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Quotes", "Invoices"})) << "nothing beyond either end";

    // A row holding something asks first; no answer keeps it.
    this->ligne(0).supprimer->invoke();
    ASSERT_EQ(this->demandes_.size(), 1u);
    EXPECT_EQ(this->demandes_[0].titre, this->titre());
    EXPECT_EQ(this->demandes_[0].texte, "Delete rule 1? It leaves the plan when you next save.");
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Quotes", "Invoices"}));
    // The yes arrives after the button's own call has returned; rule 1, "Quotes", goes and
    // "Invoices" moves up to index 0.
    this->demandes_[0].oui();
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Invoices"}));

    // The only rule gone: the embedded editor keeps one blank row to type
    // in; the window's table is left with no row, and adding brings one.
    this->ligne(0).supprimer->invoke();
    // The questions pile up over the whole test, so the second one is at index 1.
    ASSERT_EQ(this->demandes_.size(), 2u);
    this->demandes_[1].oui();
    if constexpr (TestFixture::INTEGRE) {
        ASSERT_EQ(this->editeur().lignes().size(), 1u);
        EXPECT_EQ(this->editeur().lire_lignes()[0], PlanRule{});
        EXPECT_EQ(this->ligne(0).type->get(), "All types");
    } else {
        EXPECT_TRUE(this->editeur().lignes().empty());
        EXPECT_TRUE(this->editeur().lire_lignes().empty());
        this->bouton("add_rule")->invoke();
        ASSERT_EQ(this->editeur().lignes().size(), 1u);
        EXPECT_EQ(this->editeur().lire_lignes()[0], PlanRule{});
    }

    // A blank row goes without a question.
    this->bouton("add_rule")->invoke();
    this->ligne(1).supprimer->invoke();
    EXPECT_EQ(this->demandes_.size(), 2u);
    EXPECT_EQ(this->editeur().lignes().size(), 1u);
}

// Whether `e` shows the beginning of its text: the first character stands
// at its left edge, as drawn last.
bool montre_le_debut(const std::shared_ptr<toolkit::KitEntry>& e) {
    QLineEdit* le = e->_le;
    // QLineEdit settles its horizontal scroll while painting, so the grab forces a paint before
    // the position is read. The point lies one pixel in from the left edge at mid height: position
    // 0 there means the text is not scrolled, while a scrolled text gives a higher index.
    le->grab();
    return le->cursorPositionAt(QPoint(1, le->height() / 2)) == 0;
}

// Narrowed, or holding a keyword line longer than its box at any width, a
// rule row's folder and keyword boxes show the start of their texts; a box
// being typed in follows its cursor, and shows the start again once left.
TYPED_TEST(PlanEditors, ARowsBoxesNotBeingEditedShowTheStartOfTheirTexts) {
    this->plan_.regles = {regle("Documents techniques/Chantiers en cours/Photos chantiers",
                                "photos chantiers, chantier, photo de chantier, avant travaux, apr\u00e8s travaux, "
                                "r\u00e9ception, lev\u00e9e de r\u00e9serves")};
    this->ouvrir();
    // The same open editor is resized from one width to the next, so the second pass checks boxes
    // that shrink after being drawn.
    for (const int largeur : {1400, 900}) {
        const std::shared_ptr<toolkit::W> fenetre =
            TestFixture::INTEGRE ? std::static_pointer_cast<toolkit::W>(this->root_) : this->parent_racine();
        fenetre->qw()->resize(static_cast<int>(toolkit::S(largeur)), fenetre->qw()->height());
        // Handling a resize can queue more layout work, for the row and then for its boxes, so
        // events and idle tasks are run several times before anything is measured.
        for (int k = 0; k < 4; ++k) {
            test_support::tour();
            fenetre->update_idletasks();
        }
        for (const auto& e : {this->ligne(0).dossier, this->ligne(0).mots}) {
            QLineEdit* le = e->_le;
            // Without an overflowing text the next check would pass whatever the editor does,
            // since a text that fits shows its start anyway.
            ASSERT_GT(QFontMetricsF(le->font()).horizontalAdvance(le->text()), le->width())
                << largeur << ": the text is longer than its box";
            EXPECT_TRUE(montre_le_debut(e)) << largeur << " \"" << e->get() << "\"";
        }
    }
    QLineEdit* le = this->ligne(0).mots->_le;
    // Qt delivers focus events for the active window, which a test window may not be, so the event
    // is also sent by hand.
    le->setFocus();
    QFocusEvent entree(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(le, &entree);
    // Moves the cursor to the end without selecting, so the insertion adds to the text and the box
    // has to scroll to follow the cursor.
    le->end(false);
    le->insert(", garantie");
    EXPECT_FALSE(montre_le_debut(this->ligne(0).mots)) << "typing at the end shows the end";
    // Its edit menu takes the keys for a moment: the typing goes on there.
    QFocusEvent menu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(le, &menu);
    EXPECT_FALSE(montre_le_debut(this->ligne(0).mots));
    // The cursor must not have been sent back to the start either, or the next key typed after the
    // menu would land in front of the text.
    EXPECT_EQ(le->cursorPosition(), le->text().size());
    // The user goes on to the folder box.
    this->ligne(0).dossier->_le->setFocus();
    QFocusEvent sortie(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(le, &sortie);
    EXPECT_TRUE(montre_le_debut(this->ligne(0).mots));
    // Showing the start again moves the view, not the content: the first 16 characters are still
    // "photos chantiers".
    EXPECT_EQ(this->editeur().lire_lignes()[0].mots.substr(0, 16), "photos chantiers");
}

TYPED_TEST(PlanEditors, AtOneHundredRulesAddingChangesNothingAndSaysSo) {
    // D0 to D98 make 99 rules, so the first press of the button reaches the limit of 100 and the
    // second is refused.
    for (int i = 0; i < 99; ++i) this->plan_.regles.push_back(regle("D" + std::to_string(i), "m" + std::to_string(i)));
    this->ouvrir();
    this->bouton("add_rule")->invoke();
    ASSERT_EQ(this->editeur().lignes().size(), 100u);
    EXPECT_EQ(this->editeur().lire_lignes().back(), PlanRule{});
    EXPECT_EQ(this->message(), "");
    // Holding the frame keeps its address from being reused, so equal pointers further down prove
    // it is the same widget and not a new one.
    auto derniere = this->editeur().lignes().back().cadre;
    this->bouton("add_rule")->invoke();
    EXPECT_EQ(this->editeur().lignes().size(), 100u);
    EXPECT_EQ(this->editeur().lignes().back().cadre, derniere) << "the rows are not rebuilt";
    EXPECT_EQ(this->message(), "Maximum number of rules reached.");
}

TYPED_TEST(PlanEditors, ATemplateReplacesEveryRowAskingFirstWhenTheyHoldSomething) {
    this->ouvrir();
    EXPECT_EQ(this->editeur().var_modele()->get(), "Trades / Construction");
    // Sets the name as displayed; the template behind it has the key "immobilier", used below to
    // fetch the expected rules.
    this->editeur().var_modele()->set(toolkit::Value("Real estate agency"));
    EXPECT_EQ(this->editeur().lignes().size(), 1u) << "choosing alone changes nothing";
    this->bouton("template_apply")->invoke();
    EXPECT_TRUE(this->demandes_.empty()) << "nothing typed: nothing to lose";
    EXPECT_EQ(this->editeur().lire_lignes(), sorting::plan_modele("immobilier", "EN"));

    ecrire(this->ligne(0).dossier, "Typed");
    this->bouton("template_apply")->invoke();
    ASSERT_EQ(this->demandes_.size(), 1u);
    EXPECT_EQ(this->demandes_[0].titre, this->titre());
    EXPECT_EQ(this->demandes_[0].texte,
              "The template will replace every rule shown, including what you typed. Continue?");
    EXPECT_EQ(this->ligne(0).dossier->get(), "Typed") << "nothing replaced before the answer";
    this->demandes_[0].oui();
    EXPECT_EQ(this->editeur().lire_lignes(), sorting::plan_modele("immobilier", "EN")) << "once, not twice";

    // The rows hold the template's rules, untouched since, and that is enough for a question: what
    // counts is that a row has content, not who put it there. This choice has no rules, so a
    // single blank one remains.
    this->editeur().var_modele()->set(toolkit::Value("Start from scratch"));
    this->bouton("template_apply")->invoke();
    ASSERT_EQ(this->demandes_.size(), 2u);
    this->demandes_[1].oui();
    EXPECT_EQ(this->editeur().lire_lignes(), std::vector<PlanRule>{PlanRule{}});
}

TYPED_TEST(PlanEditors, TheLiveTestFollowsEveryEditOfTheRowsAndTheMode) {
    this->ouvrir();
    EXPECT_EQ(this->test(), "Type a filename to see where QUENZA will put it.");
    // With a filename but a single blank row, the line already gives a verdict, worded after the
    // current mode.
    ecrire(this->editeur().e_test(), "report-2026.pdf");
    EXPECT_EQ(this->test(), "No rule matches: usual QUENZA sorting.");
    ecrire(this->ligne(0).dossier, "Reports");
    EXPECT_EQ(this->test(), "No rule matches: usual QUENZA sorting.") << "a folder without a criterion never matches";
    ecrire(this->ligne(0).mots, "report");
    EXPECT_EQ(this->test(), "\u2192 Reports");
    // The year becomes a folder under the rule's own, and the month, ticked next, one under the
    // year.
    this->ligne(0).chk_annee->invoke();
    EXPECT_EQ(this->test(), "\u2192 Reports \u203A 2026");
    this->ligne(0).chk_mois->invoke();
    EXPECT_EQ(this->test(), "\u2192 Reports \u203A 2026 \u203A 10_October");
    // The word still matches, but a PDF is not a photo: a rule with both words and a type needs
    // both to agree.
    this->ligne(0).menu_type->_choose("Photos");
    EXPECT_EQ(this->test(), "No rule matches: usual QUENZA sorting.");
    // The variable is set directly and not through its control, so the test line is refreshed by
    // hand.
    this->editeur().var_mode()->set(toolkit::Value("leave them alone"));
    this->editeur().maj_test();
    EXPECT_EQ(this->test(), "No rule matches: the file is not moved.");
    // The mode is shown as a translated phrase but read back as the value the plan stores.
    EXPECT_EQ(this->editeur().mode_courant(), "ignorer");
}

TYPED_TEST(PlanEditors, SaveRefusesTheFirstFaultyRowThenStoresThePlanAsNormalised) {
    this->plan_.regles = {regle("Quotes", "quote")};
    this->ouvrir();
    this->bouton("add_rule")->invoke();
    this->bouton("add_rule")->invoke();
    // Row 2 blank (skipped, yet numbered), row 3 with words but no folder.
    ecrire(this->ligne(2).mots, "invoice");
    // Spaces and separators alone leave no folder name, so this counts as empty. The row has
    // words, hence it is refused and not skipped like the blank row 2.
    ecrire(this->ligne(2).dossier, " / \\ ");
    this->bouton("save")->invoke();
    EXPECT_EQ(this->message(), "Rule 3: enter a destination folder.");
    // The folder is now valid, which lets the check go on to the criterion: ",;" holds separators
    // and no word, and the type is still the one that accepts everything.
    ecrire(this->ligne(2).dossier, "Invoices / 2026");
    ecrire(this->ligne(2).mots, ",;");
    this->bouton("save")->invoke();
    EXPECT_EQ(this->message(), "Rule 3: add at least one word or choose a file type.");
    // A refused save touches neither the file nor the plan in memory, which still has its one
    // rule.
    EXPECT_FALSE(fs::exists(this->fichier()));
    EXPECT_EQ(this->plan_.regles.size(), 1u);

    this->ligne(2).menu_type->_choose("Documents");
    this->bouton("save")->invoke();
    // Three rows give two rules because the blank one is dropped. The folder is stored without the
    // spaces around its separator, and the file read back equals the plan in memory.
    ASSERT_EQ(this->plan_.regles.size(), 2u) << "a type alone is a criterion";
    EXPECT_EQ(this->plan_.regles[1].dossier, "Invoices/2026");
    EXPECT_EQ(charger_plan_rangement(this->fichier()).plan, this->plan_);
    EXPECT_FALSE(this->editeur().modifications_non_enregistrees());
}

TYPED_TEST(PlanEditors, AFailedSaveKeepsThePlanAndTheRowsAndSaysWhy) {
    this->plan_ = SortingPlan{1, true, "quenza", {regle("Quotes", "quote")}};
    this->ouvrir();
    ecrire(this->ligne(0).dossier, "Estimates");
    {
        // Fails the Sync step and lets the others through. The fault lasts as long as this object,
        // so the enclosing braces limit it to the one save.
        sorting::ScopedDurableWriteFault panne([](sorting::DurableWriteStep step, const fs::path&) {
            return step == sorting::DurableWriteStep::Sync ? std::make_error_code(std::errc::io_error)
                                                           : std::error_code();
        });
        this->bouton("save")->invoke();
    }
    // The plan in memory must stay equal to what is stored, so "Estimates" may exist in the row's
    // box but not here.
    EXPECT_EQ(this->plan_, (SortingPlan{1, true, "quenza", {regle("Quotes", "quote")}}));
    EXPECT_EQ(this->message(), "The plan could not be saved. Check the disk space and try again.");
    EXPECT_EQ(this->ligne(0).dossier->get(), "Estimates") << "what was typed stays";
    EXPECT_TRUE(this->editeur().modifications_non_enregistrees());
}

TYPED_TEST(PlanEditors, DiscardAsksOnlyWithUnsavedChangesAndWritesNothing) {
    this->plan_ = SortingPlan{1, true, "quenza", {regle("Quotes", "quote")}};
    this->ouvrir();
    this->retour()->invoke();
    EXPECT_TRUE(this->demandes_.empty());

    this->ouvrir();
    this->editeur().var_mode()->set(toolkit::Value("leave them alone"));
    EXPECT_TRUE(this->editeur().modifications_non_enregistrees()) << "a mode change alone is a change";
    // Back to the mode the plan was opened with, so that the folder edit alone accounts for the
    // question that follows.
    this->editeur().var_mode()->set(toolkit::Value("usual QUENZA sorting"));
    ecrire(this->ligne(0).dossier, "Estimates");
    this->retour()->invoke();
    ASSERT_EQ(this->demandes_.size(), 1u);
    EXPECT_EQ(this->demandes_[0].titre, "Unsaved changes");
    EXPECT_EQ(this->ligne(0).dossier->get(), "Estimates") << "kept until the answer";
    this->demandes_[0].oui();
    EXPECT_FALSE(this->editeur().modifications_non_enregistrees());
    EXPECT_FALSE(fs::exists(this->fichier()));
    this->ouvrir();
    EXPECT_EQ(this->dossiers(), (std::vector<std::string>{"Quotes"})) << "the stored plan again";
}

// Another station saves while this one edits: the save is compared with the
// revision the edit started from, a conflict and never an overwrite.
TYPED_TEST(PlanEditors, ASaveAfterAnotherStationsChangeIsAConflict) {
    // Must come before ouvrir(), since the storage takes its team when it is first built.
    auto e = this->equipe();
    e->partage = SortingPlan{1, true, "quenza", {regle("Quotes", "quote")}};
    // Copies the shared plan into plan_ and notes revision 7 as the last one read; the edit opened
    // next starts from both.
    e->_equipe_rafraichir();
    this->ouvrir();
    EXPECT_EQ(this->editeur().base_edition(), BaseEdition(7));
    ecrire(this->ligne(0).dossier, "My quotes");
    const SortingPlan autre{1, true, "quenza", {regle("Invoices", "invoice")}};
    // The shared revision goes to 8 while this station's last read stays at 7.
    e->autre_poste_enregistre(autre);
    this->bouton("save")->invoke();
    ASSERT_EQ(e->ecritures.size(), 1u);
    // The save sends the revision the edit began with. 7 differs from 8, so the double refuses it
    // and the other station's plan stays in place.
    EXPECT_EQ(e->ecritures[0].base, BaseEdition(7));
    EXPECT_EQ(e->partage, autre);
    EXPECT_EQ(this->message(), "[EN] conflit");
    EXPECT_EQ(this->ligne(0).dossier->get(), "My quotes");
}

}  // namespace
}  // namespace quenza::plan
