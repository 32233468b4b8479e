/*
 * Drives the plan editor through real toolkit widgets and checks what it shows, what it stores and
 * what it asks. The helpers search the widget tree by visible text, type into entries and send
 * mouse events, so a test acts much as a user does. The fixture gives the editor a fixed clock, a
 * switchable language and callbacks that record questions, help requests and rebuilds instead of
 * showing dialogs. A test sets up `plan_` or the fake team first, then calls `dessiner()`;
 * `redessiner()` imitates a page rebuild in which the edit has to survive the loss of its widgets.
 * Since widgets are replaced by rebuilds, tests look rows and buttons up again after an action.
 */
#include "plan/plan_editor.h"

#include "plan_fixture.h"
#include "plan/plan_look.h"
#include "sorting/plan_texts.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/plan_templates.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/drawing.h"
#include "toolkit/entry.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPixmap>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quenza::plan {
namespace {

namespace fs = std::filesystem;
using sorting::PlanRule;
using sorting::SortingPlan;
using test_support::FakeEquipe;
using test_support::regle;
using test_support::tour;

// Depth first, a widget before its own children, so the searches below return the first match in
// that order.
void descendants(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::W>>& out) {
    for (const auto& c : w->winfo_children()) {
        out.push_back(c);
        descendants(c, out);
    }
}

// A null widget gives an empty list, so a search under something that was not drawn finds nothing
// instead of crashing.
std::vector<std::shared_ptr<toolkit::W>> sous(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<toolkit::W>> out;
    if (w) descendants(w, out);
    return out;
}

// Exact match on the visible text, limited to widgets of type T. The cast is tested before
// `cget("text")`, so other kinds of widget are not asked for an option they may lack. A null
// result is how the tests state that a control is absent.
template <class T>
std::shared_ptr<T> trouver(const std::shared_ptr<toolkit::W>& w, const std::string& texte) {
    for (const auto& d : sous(w)) {
        if (auto t = std::dynamic_pointer_cast<T>(d); t && d->cget("text").to_text() == texte) return t;
    }
    return nullptr;
}

// The menu offering `valeur` among its values.
std::shared_ptr<toolkit::KitOptionMenu> menu_avec(const std::shared_ptr<toolkit::W>& w, const std::string& valeur) {
    for (const auto& d : sous(w)) {
        auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(d);
        if (!m) continue;
        // Held in a local because `l` is used through the loop below and is obtained from this
        // value.
        const toolkit::Value valeurs = m->cget("values");
        const auto* l = valeurs.get_if<toolkit::List>();
        if (!l) continue;
        for (const auto& v : *l) {
            if (v.to_text() == valeur) return m;
        }
    }
    return nullptr;
}

// Replaces the whole content rather than appending to it. The key release is fired by hand to
// stand for the end of the user's typing; tests read the editor's answer straight afterwards.
void taper(const std::shared_ptr<toolkit::KitEntry>& e, const std::string& texte) {
    e->delete_(0, "end");
    e->insert(0, texte);
    e->_fire("<KeyRelease>");
}

// A left click the way the mouse gives it: press, then release inside.
void clic(toolkit::W& w) {
    const QPointF pos(5, 5);
    // `sendEvent` delivers at once, so whatever the click triggers has finished when this helper
    // returns. It does not take ownership, which is why the events can live on the stack.
    QMouseEvent appui(QEvent::MouseButtonPress, pos, w.qw()->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.qw(), &appui);
    // The left button is the one that changed, but it is no longer held, hence `Qt::NoButton` for
    // the state of the buttons.
    QMouseEvent lache(QEvent::MouseButtonRelease, pos, w.qw()->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.qw(), &lache);
}

// Each column header stands over its control: the header's centre lies
// within the span its control covers in the rule row, both read in `ref`.
void entetes_sur_leurs_colonnes(const std::shared_ptr<toolkit::W>& ref, const PlanRuleRow& row, const Json& textes,
                                const std::string& langue) {
    // Pairs the text key of a header with the control that must stand under it. A column added to
    // the rule row needs its pair here to be checked.
    const std::pair<const char*, std::shared_ptr<toolkit::W>> colonnes[] = {
        {"col_folder", row.dossier}, {"col_words", row.mots}, {"col_type", row.menu_type},
        {"col_year", row.chk_annee}, {"col_month", row.chk_mois}};
    for (const auto& [cle, controle] : colonnes) {
        const std::string t = texte(textes, cle);
        auto entete = trouver<toolkit::KitLabel>(ref, t);
        // A fatal assertion in a helper leaves only the helper; the calling test goes on with its
        // next language.
        ASSERT_TRUE(entete && controle) << langue << " " << cle;
        QWidget* q = entete->qw();
        QWidget* c = controle->qw();
        // Both positions are mapped into `ref` because header and control may have different
        // parents. A control starting at 200 and 120 wide spans 200 to 320, so a header 80 wide
        // starting at 220 passes with its centre at 260.
        const int centre = q->mapTo(ref->qw(), QPoint(q->width() / 2, 0)).x();
        const int gauche = c->mapTo(ref->qw(), QPoint(0, 0)).x();
        EXPECT_GE(centre, gauche) << langue << " \"" << t << "\" left of its control";
        EXPECT_LE(centre, gauche + c->width()) << langue << " \"" << t << "\" right of its control";
        // The header stays within its column and shows all its words.
        EXPECT_LE(q->width(), c->width() + 1) << langue << " " << cle;
    }
}

// A confirmation that was asked but not yet answered. Calling `oui` is answering yes; leaving it
// alone is cancelling.
struct Question {
    std::string titre, texte;
    std::function<void()> oui;
};

// Owns one editor that lives across several drawings, together with the state its services read
// and the traces they leave.
class PlanEditor : public test_support::PlanViewTest {
protected:
    PlanEditor() { parent_ = cadre_plein(); }
    // Members are destroyed in reverse order of declaration, so `editeur_` would otherwise outlive
    // `parent_`, the language and the lists its services reach through `this`.
    ~PlanEditor() override { editeur_.reset(); }

    // Created on first use, so a test can still change `plan_`, the team or the language before
    // the editor exists. Later calls return the same object, which is what lets an edit last from
    // one drawing to the next.
    EditeurPlanIntegre& editeur() {
        if (!editeur_) {
            ServicesEditeurPlan s;
            // The language and the month format are read through `this` at the moment of the call,
            // so changing the field is enough and no new editor is needed.
            s.lang = [this] { return lang_; };
            s.format_mois = [this] { return format_mois_; };
            // A fixed date, so that year and month folders can be written out in the expected
            // texts: 2026 and 10_October.
            s.maintenant = [] { return *SortDate::from_parts(2026, 10, 15, 9, 30); };
            s.aide = [this](const std::shared_ptr<toolkit::W>&, const std::string& cle, const look::Palette&,
                            int marge) { aides_.push_back(cle + "/" + std::to_string(marge)); };
            // Records the question and returns at once. The editor must therefore carry on from
            // `oui`, possibly after a redraw, and not expect an answer on return.
            s.confirmer = [this](const std::string& t, const std::string& x, std::function<void()> oui) {
                questions_.push_back({t, x, std::move(oui)});
            };
            // The immediate rebuild really redraws, from inside the editor's own call.
            s.reconstruire = [this] {
                ++reconstructions_;
                redessiner();
            };
            // The deferred rebuild is only counted; a test that wants its effect calls
            // `redessiner()` itself.
            s.reconstruire_plus_tard = [this] { ++reconstructions_differees_; };
            s._maj_resume_config = [this] { ++resumes_; };
            editeur_ = EditeurPlanIntegre::creer(stockage(), std::move(s));
        }
        return *editeur_;
    }
    // What the plan tab does: prepare, then draw.
    void dessiner() {
        // `preparer()` comes first because it settles which rows and which base the drawing shows.
        editeur().preparer();
        editeur()._ent_editeur_integre(parent_, look::palette(), texts::_ent_textes(lang_));
        tour();
    }
    // What a page rebuild does: keep the rows, destroy everything, draw again.
    void redessiner() {
        // Must precede the destruction: the typed text sits in the entries, and they are about to
        // go.
        editeur().retenir();
        for (const auto& c : parent_->winfo_children()) c->destroy();
        dessiner();
    }
    // `at` throws on a row that does not exist, so a wrong index fails the test clearly. Call this
    // again after adding, moving or deleting, since those rebuild the rows.
    const PlanRuleRow& ligne(std::size_t i) { return editeur().lignes().at(i); }
    std::string test() { return editeur().lbl_test()->cget("text").to_text(); }
    std::string message() { return editeur().lbl_message()->cget("text").to_text(); }
    void tester(const std::string& nom) { taper(editeur().e_test(), nom); }
    // Goes through `lire_lignes()`, so these are folders as the editor reads them, trimmed, not
    // the raw text of the entries.
    std::vector<std::string> dossiers() {
        std::vector<std::string> out;
        for (const auto& r : editeur().lire_lignes()) out.push_back(r.dossier);
        return out;
    }
    std::shared_ptr<toolkit::W> carte() { return editeur().carte(); }
    // Searches the whole page and not just the card. The result is null when no button carries
    // that text in the language now drawn.
    std::shared_ptr<toolkit::KitButton> bouton(const std::string& texte) {
        return trouver<toolkit::KitButton>(parent_, texte);
    }

    // Kept apart from the widgets under `parent_`: destroying those does not end the edit.
    std::shared_ptr<EditeurPlanIntegre> editeur_;
    std::shared_ptr<toolkit::KitFrame> parent_;
    texts::Language lang_ = texts::EN;
    std::string format_mois_ = "chiffre_nom";
    // One "key/margin" entry for each help request, in the order of the calls, such as "tester/6".
    std::vector<std::string> aides_;
    std::vector<Question> questions_;
    // Immediate and deferred rebuilds are counted separately, because discarding uses the first
    // and saving the second.
    int reconstructions_ = 0;
    int reconstructions_differees_ = 0;
    int resumes_ = 0;
};

// ------------------------------------------------------------------ opening

TEST_F(PlanEditor, AnEmptyPlanOpensWithOneBlankRowAndTheEditableControls) {
    dessiner();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{});
    EXPECT_EQ(ligne(0).type->get(), "All types");
    EXPECT_FALSE(ligne(0).annee->get());
    EXPECT_FALSE(ligne(0).mois->get());
    EXPECT_TRUE(ligne(0).haut && ligne(0).bas && ligne(0).supprimer);
    EXPECT_TRUE(bouton("Save the plan"));
    EXPECT_TRUE(bouton("Discard changes"));
    EXPECT_TRUE(bouton("+ Add a rule"));
    EXPECT_TRUE(bouton("Apply template"));
    EXPECT_EQ(editeur().var_modele()->get(), "Trades / Construction");
    EXPECT_EQ(editeur().var_mode()->get(), "usual QUENZA sorting");
    EXPECT_EQ(test(), "Type a filename to see where QUENZA will put it.");
    EXPECT_EQ(message(), "");
    // Comparing the whole list also fixes the order of the help marks and shows that none is
    // requested twice.
    EXPECT_EQ(aides_, (std::vector<std::string>{"modeles/0", "regles/0", "sans_regle/0", "tester/6"}));
}

// "All types" counts as one of the ten. The menu must list the same labels in the same order as
// `types_affiches()`.
TEST_F(PlanEditor, TheTypeMenuOffersTheTenTypesOfTheLanguage) {
    dessiner();
    EXPECT_EQ(editeur().types_affiches(),
              (std::vector<std::string>{"All types", "Photos", "Documents", "Videos", "Music", "Graphics", "Archives",
                                        "Code Projects", "Programs", "Other Files"}));
    std::vector<std::string> menu;
    const toolkit::Value valeurs = ligne(0).menu_type->cget("values");
    ASSERT_TRUE(valeurs.get_if<toolkit::List>());
    for (const auto& v : *valeurs.get_if<toolkit::List>()) menu.push_back(v.to_text());
    EXPECT_EQ(menu, editeur().types_affiches());
}

TEST_F(PlanEditor, OpensOnTheStoredRulesAsNormalisedAndItsMode) {
    plan_.sans_regle = "a_classer";
    for (int i = 0; i < 100; ++i) plan_.regles.push_back(regle("Dossier " + std::to_string(i), "mot" + std::to_string(i)));
    // Replaces the first of the hundred rules with one that needs tidying: spaces around the
    // slash, a semicolon between words and a stored type name that differs from the label shown.
    plan_.regles[0] = regle("Invoices / 2026", "invoice ;inv", "Images & Photos", true, false);
    dessiner();
    ASSERT_EQ(editeur().lignes().size(), 100u);
    EXPECT_EQ(ligne(0).dossier->get(), "Invoices/2026");
    EXPECT_EQ(ligne(0).mots->get(), "invoice, inv");
    EXPECT_EQ(ligne(0).type->get(), "Photos");
    EXPECT_TRUE(ligne(0).annee->get());
    EXPECT_EQ(editeur().var_mode()->get(), "\u201CTo sort\u201D folder");
    // Tidying the stored text on opening must not count as an edit, or the plan would look unsaved
    // as soon as it is opened.
    EXPECT_FALSE(editeur().modifications_non_enregistrees());
}

TEST_F(PlanEditor, ALockedTeamPlanIsShownReadOnlyAndTheTestStillWorks) {
    auto e = equipe();
    e->lecture_seule = true;
    // The rules are put in the team's plan and not in `plan_`, so seeing them proves that opening
    // reads the shared one.
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    EXPECT_TRUE(editeur().lecture());
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(ligne(0).dossier->get(), "Devis") << "the shared plan read on opening";
    EXPECT_EQ(ligne(0).dossier->cget("state").to_text(), "disabled");
    EXPECT_EQ(ligne(0).menu_type->cget("state").to_text(), "disabled");
    EXPECT_EQ(ligne(0).chk_annee->cget("state").to_text(), "disabled");
    // In a locked plan these buttons are not created at all, while the fields above exist but are
    // disabled.
    EXPECT_FALSE(ligne(0).haut || ligne(0).bas || ligne(0).supprimer);
    EXPECT_FALSE(bouton("Save the plan"));
    EXPECT_FALSE(bouton("Discard changes"));
    EXPECT_FALSE(bouton("+ Add a rule"));
    EXPECT_FALSE(editeur().var_modele());
    EXPECT_EQ(menu_avec(carte(), "leave them alone")->cget("state").to_text(), "disabled");
    // The test entry changes nothing in the plan, so it stays usable under the lock.
    tester("devis-12.pdf");
    EXPECT_EQ(test(), "\u2192 Devis");
}

// ------------------------------------------------------------------ rows

TEST_F(PlanEditor, AddMoveAndDeleteKeepWhatWasTyped) {
    dessiner();
    // Spaces around the text are there to be trimmed: the row must read back as "Factures".
    taper(ligne(0).dossier, "  Factures ");
    taper(ligne(0).mots, " facture, fact ");
    bouton("+ Add a rule")->invoke();
    ASSERT_EQ(editeur().lignes().size(), 2u);
    taper(ligne(1).dossier, "Devis");
    taper(ligne(1).mots, "devis");
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Factures", "Devis"}));
    EXPECT_EQ(editeur().lire_lignes()[0].mots, "facture, fact") << "trimmed, inner commas kept";

    // Moving row 1 up swaps it with row 0. The words are checked too, since a move has to carry
    // the whole row and not just its folder.
    ligne(1).haut->invoke();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Devis", "Factures"}));
    EXPECT_EQ(editeur().lire_lignes()[1].mots, "facture, fact");

    // Beyond either end nothing moves.
    ligne(0).haut->invoke();
    ligne(1).bas->invoke();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Devis", "Factures"}));

    // A row holding something asks first; cancelling keeps it.
    ligne(0).supprimer->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].texte, "Delete rule 1? It leaves the plan when you next save.");
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Devis", "Factures"}));
    questions_[0].oui();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Factures"}));

    // Emptied so that index 0 below is the question of this second deletion.
    questions_.clear();
    ligne(0).supprimer->invoke();
    questions_.at(0).oui();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{}) << "the only rule gone leaves one blank row";

    // A blank row goes without a question.
    bouton("+ Add a rule")->invoke();
    questions_.clear();
    ligne(1).supprimer->invoke();
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(editeur().lignes().size(), 1u);
}

TEST_F(PlanEditor, AtOneHundredRulesAddingChangesNothingAndSaysSo) {
    // Starts at 99, so the first click reaches 100 and is accepted without a message, and the
    // second would make 101 and is refused.
    for (int i = 0; i < 99; ++i) plan_.regles.push_back(regle("D" + std::to_string(i), "m"));
    dessiner();
    bouton("+ Add a rule")->invoke();
    EXPECT_EQ(editeur().lignes().size(), 100u);
    EXPECT_EQ(message(), "");
    // Keeping the frame allows a comparison by identity: a rebuild would give the last row a
    // different frame even if its content were equal.
    auto derniere = editeur().lignes().back().cadre;
    bouton("+ Add a rule")->invoke();
    EXPECT_EQ(editeur().lignes().size(), 100u);
    EXPECT_EQ(editeur().lignes().back().cadre, derniere) << "the rows are not rebuilt";
    EXPECT_EQ(message(), "Maximum number of rules reached.");
}

// A row's arrow rebuilds every row, its own button included, from inside
// that button's click: the click must return safely every time.
TEST_F(PlanEditor, ClickingTheArrowOfARowThatItsClickDestroysIsSafeEveryTime) {
    plan_.regles = {regle("Un", "un"), regle("Deux", "deux"), regle("Trois", "trois")};
    dessiner();
    // The window is shown and given a size so that the buttons have a real geometry before mouse
    // events are sent to them.
    root_->deiconify();
    root_->geometry(toolkit::Value("1200x800"));
    for (int k = 0; k < 5; ++k) {
        root_->update_idletasks();
        QApplication::processEvents();
    }
    taper(ligne(1).mots, "deux, tapé");
    for (int i = 0; i < 50; ++i) {
        // This shared pointer keeps the toolkit object in existence after the click has destroyed
        // its widget, so `_alive` can still be read.
        auto haut = ligne(1).haut;
        ASSERT_TRUE(haut && haut->_alive);
        clic(*haut);
        EXPECT_FALSE(haut->_alive) << "rebuilt by its own click, round " << i;
        root_->update_idletasks();
        QApplication::processEvents();
    }
    // Each round swaps the first two rows, and 50 is even, so they end in their starting order. An
    // odd number of rounds would give Deux, Un, Trois.
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Un", "Deux", "Trois"}));
    EXPECT_EQ(editeur().lire_lignes()[1].mots, "deux, tapé");
}

TEST_F(PlanEditor, ATemplateReplacesTheRowsAfterAQuestionWhenTheyHoldSomething) {
    dessiner();
    // Blank rows: applied at once.
    editeur().var_modele()->set(toolkit::Value("Real estate agency"));
    bouton("Apply template")->invoke();
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(editeur().lire_lignes(), sorting::plan_modele("immobilier", "EN"));

    // The rows now hold the agency template, so this second template has something to replace and
    // must ask. It brings no rules of its own, which leaves a single blank row.
    editeur().var_modele()->set(toolkit::Value("Start from scratch"));
    bouton("Apply template")->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].texte, "The template will replace every rule shown, including what you typed. Continue?");
    EXPECT_EQ(editeur().lire_lignes(), sorting::plan_modele("immobilier", "EN")) << "nothing before the answer";
    questions_[0].oui();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{});
}

// ------------------------------------------------------------------ live test

TEST_F(PlanEditor, TheLiveTestShowsWhereANameGoesByTheRowsOnScreen) {
    // The first rule files by year and month; the second takes its middle folder from the client
    // named in the file.
    plan_.regles = {regle("Invoices", "invoice", "all", true, true), regle("Clients/{client}/Quotes", "quote")};
    dessiner();
    struct Cas {
        const char* nom;
        std::string attendu;
    };
    // The first name holds no date, so 2026 and October come from the fixture's clock. "Quote"
    // matches the word "quote" whatever its case, and a name without a client gets the "No client"
    // folder. A name made of spaces counts as no name.
    const std::vector<Cas> cas = {
        {"invoice-44.pdf", "\u2192 Invoices \u203A 2026 \u203A 10_October"},
        {"2026-10-15_Smith_Quote.pdf", "\u2192 Clients \u203A Smith \u203A Quotes"},
        {"Quote.pdf", "\u2192 Clients \u203A No client \u203A Quotes"},
        {"holiday.jpg", "No rule matches: usual QUENZA sorting."},
        {"   ", "Type a filename to see where QUENZA will put it."},
    };
    for (const auto& c : cas) {
        tester(c.nom);
        EXPECT_EQ(test(), c.attendu) << c.nom;
    }

    // The no-rule menu changes the answer at once.
    tester("holiday.jpg");
    // The menu is found by a value it offers, not by its current choice, so the same search still
    // works after the choice has changed.
    menu_avec(carte(), "leave them alone")->_choose("leave them alone");
    EXPECT_EQ(test(), "No rule matches: the file is not moved.");
    menu_avec(carte(), "leave them alone")->_choose("\u201CTo sort\u201D folder");
    EXPECT_EQ(test(), "No rule matches: \u201CTo sort\u201D folder.");

    // Month names alone with the other format.
    format_mois_ = "nom";
    tester("invoice-44.pdf");
    EXPECT_EQ(test(), "\u2192 Invoices \u203A 2026 \u203A October");
}

// In a page narrower than the answer's wrap width, the live test's answer
// is shown whole in every language: wrapped to the label's own width, all
// its lines inside the label.
TEST_F(PlanEditor, TheLiveTestAnswerWrapsWholeInANarrowPage) {
    // About the room the Enterprise page gives the editor in a 1100-pixel
    // window.
    root_->deiconify();
    root_->geometry("820x620");
    for (const texts::Language lang : {texts::ES, texts::IT, texts::PT, texts::FR, texts::EN}) {
        SCOPED_TRACE(lang.str());
        lang_ = lang;
        // A new editor for each language, so that no row, message or test name carries over from
        // the previous one.
        editeur_.reset();
        for (const auto& c : parent_->winfo_children()) c->destroy();
        dessiner();
        tester("holiday.jpg");
        // Wrapping depends on the width the layout gives the label, and the label's height depends
        // on the wrapping, so several passes are needed before measuring.
        for (int k = 0; k < 10; ++k) {
            root_->update_idletasks();
            tour();
        }
        auto l = editeur().lbl_test();
        ASSERT_TRUE(l && l->qw());
        const QString shown = QString::fromStdString(test());
        ASSERT_NE(shown.indexOf("QUENZA"), -1) << "the no-rule answer names the usual sorting";
        const QFontMetrics fm(toolkit::_qfont(l->cget("font")));
        // These three must be too long for one line, otherwise the checks below would pass without
        // any wrapping. French and English are checked for fit alone.
        if (lang == texts::ES || lang == texts::IT || lang == texts::PT) {
            EXPECT_GT(fm.horizontalAdvance(shown), l->qw()->width()) << "too long for one line here";
        }
        // The lines the label paints (it wraps them a few pixels wider than
        // its wrap width) lie inside it.
        const double wrap = static_cast<double>(toolkit::S(l->cget("wraplength").to_double()));
        // The height of 10000 is just a generous limit, so that only the width decides where lines
        // break.
        const QRect lines = fm.boundingRect(QRect(0, 0, static_cast<int>(wrap) + 4, 10000),
                                            Qt::AlignLeft | Qt::TextWordWrap, shown);
        EXPECT_LE(lines.width(), l->qw()->width()) << "no line runs past the label";
        const toolkit::Size block = toolkit::_text_block(toolkit::_qfont(l->cget("font")), shown.toStdString(), wrap);
        EXPECT_LE(block.h, l->qw()->height()) << "every line has its room";
        // `geometry()` is relative to the parent, so its right edge can be compared directly with
        // the parent's width.
        const QRect in_card = l->qw()->geometry();
        EXPECT_LE(in_card.right(), l->qw()->parentWidget()->width()) << "inside its row";
        if (lang == texts::ES) {
            // A picture of the Spanish page is written beside the test program. A failed save
            // fails the test.
            const QPixmap shot = root_->qw()->grab();
            EXPECT_TRUE(shot.save(QString::fromStdString(
                (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "plan_editor_name_test_ES.png")
                    .string())));
        }
    }
}

TEST_F(PlanEditor, EveryRowEditReRunsTheTestAndIncompleteRowsNeverMatch) {
    dessiner();
    tester("report-2026.pdf");
    EXPECT_EQ(test(), "No rule matches: usual QUENZA sorting.");
    taper(ligne(0).dossier, "Reports");
    EXPECT_EQ(test(), "No rule matches: usual QUENZA sorting.") << "a folder without a criterion never matches";
    taper(ligne(0).mots, "report");
    EXPECT_EQ(test(), "\u2192 Reports");
    ligne(0).chk_annee->invoke();
    EXPECT_EQ(test(), "\u2192 Reports \u203A 2026");
    // The word "report" still matches, but a PDF is not a photo: a rule with both words and a type
    // needs both to agree.
    ligne(0).menu_type->_choose("Photos");
    EXPECT_EQ(test(), "No rule matches: usual QUENZA sorting.");
}

// ------------------------------------------------------------------ save

TEST_F(PlanEditor, SaveRefusesTheFirstIncompleteRowWithItsNumber) {
    plan_.regles = {regle("Devis", "devis")};
    dessiner();
    bouton("+ Add a rule")->invoke();
    bouton("+ Add a rule")->invoke();
    // Row 2 blank (skipped, yet numbered), row 3 with words but no folder.
    taper(ligne(2).mots, "facture");
    // Nothing but separators and spaces, so it must count as no folder even though the entry is
    // not empty.
    taper(ligne(2).dossier, " / \\ ");
    bouton("Save the plan")->invoke();
    EXPECT_EQ(message(), "Rule 3: enter a destination folder.");
    taper(ligne(2).dossier, "Factures");
    // The same idea for words: separators alone leave no word to look for.
    taper(ligne(2).mots, ",;");
    bouton("Save the plan")->invoke();
    EXPECT_EQ(message(), "Rule 3: add at least one word or choose a file type.");
    // Neither refusal has touched the file or the plan in memory.
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_EQ(plan_.regles.size(), 1u);
    ligne(2).menu_type->_choose("Documents");
    EXPECT_EQ(ligne(2).type->get(), "Documents");
    bouton("Save the plan")->invoke();
    // Two rules out of three rows: Devis and Factures are stored and the blank row 2 is dropped.
    EXPECT_EQ(plan_.regles.size(), 2u) << "a type alone is a criterion";
}

TEST_F(PlanEditor, ASuccessfulSaveStoresTheNormalisedPlanSwitchedOnAndRebuildsLater) {
    dessiner();
    taper(ligne(0).dossier, "Invoices / 2026");
    taper(ligne(0).mots, "invoice");
    menu_avec(carte(), "leave them alone")->_choose("leave them alone");
    bouton("Save the plan")->invoke();
    EXPECT_EQ(message(), "");
    ASSERT_EQ(plan_.regles.size(), 1u);
    EXPECT_EQ(plan_.regles[0].dossier, "Invoices/2026");
    EXPECT_TRUE(plan_.actif) << "the first rules switch the plan on";
    EXPECT_EQ(plan_.sans_regle, "ignorer");
    // Reads the file back and compares it with the plan in memory, so both must hold the same
    // normalised rules.
    EXPECT_EQ(charger_plan_rangement(fichier()).plan, plan_);
    EXPECT_EQ(resumes_, 1);
    // The rebuild is requested for later rather than made during the button's own click.
    EXPECT_EQ(reconstructions_differees_, 1);

    // The rebuild draws the saved plan as normalised, not as typed.
    redessiner();
    EXPECT_EQ(ligne(0).dossier->get(), "Invoices/2026");
    EXPECT_FALSE(editeur().modifications_non_enregistrees());
}

TEST_F(PlanEditor, AnOffPlanStaysOffAndAllBlankRowsSaveAnEmptyPlanSwitchedOff) {
    plan_ = SortingPlan{1, false, "quenza", {regle("Devis", "devis")}};
    dessiner();
    // Saving rules that already existed does not switch the plan on; that happens when a plan
    // receives its first ones.
    bouton("Save the plan")->invoke();
    EXPECT_FALSE(plan_.actif);

    plan_.actif = true;
    redessiner();
    // Emptying the only row makes it blank, and blank rows are skipped on save. The result is a
    // plan without rules, which is switched off.
    taper(ligne(0).dossier, "");
    taper(ligne(0).mots, "");
    bouton("Save the plan")->invoke();
    EXPECT_TRUE(plan_.regles.empty());
    EXPECT_FALSE(plan_.actif);
    redessiner();
    EXPECT_EQ(editeur().lignes().size(), 1u);
}

TEST_F(PlanEditor, AFailedSavePutsThePreviousPlanBackAndSaysWhy) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    taper(ligne(0).dossier, "Quotes");
    {
        // Fails the sync step alone; for the other steps an empty error code means no fault. The
        // block ends the fault right after the save.
        sorting::ScopedDurableWriteFault panne([](sorting::DurableWriteStep step, const fs::path&) {
            return step == sorting::DurableWriteStep::Sync ? std::make_error_code(std::errc::io_error)
                                                           : std::error_code();
        });
        bouton("Save the plan")->invoke();
    }
    EXPECT_EQ(plan_.regles.at(0).dossier, "Devis");
    EXPECT_EQ(message(), "The plan could not be saved. Check the disk space and try again.");
    EXPECT_EQ(ligne(0).dossier->get(), "Quotes") << "what was typed stays";
    // A rebuild here would follow a save that did not happen, so none may be requested.
    EXPECT_EQ(reconstructions_differees_, 0);
    // The message is the edit's: a redraw in another language shows it there.
    lang_ = texts::FR;
    redessiner();
    EXPECT_EQ(message(), "Impossible d’enregistrer le plan. Vérifiez l’espace disque puis réessayez.");
    EXPECT_EQ(ligne(0).dossier->get(), "Quotes");
}

// ------------------------------------------------------------------ team

TEST_F(PlanEditor, ASharedPlanWithoutACodeAsksBeforeEverySaveAndCancelChangesNothing) {
    auto e = equipe();
    // Without a code the confirmation is the one step between a click on Save and a change for the
    // whole team.
    e->code = false;
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    taper(ligne(0).dossier, "Quotes");
    bouton("Save the plan")->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].titre, "Shared plan");
    EXPECT_EQ(questions_[0].texte,
              "This plan is shared with the whole team. Your changes will apply on every computer. Continue?");
    EXPECT_TRUE(e->ecritures.empty()) << "cancelling (no answer) writes nothing";
    EXPECT_EQ(plan_.regles[0].dossier, "Devis");

    questions_[0].oui();
    ASSERT_EQ(e->ecritures.size(), 1u);
    EXPECT_EQ(e->partage.regles[0].dossier, "Quotes");
    EXPECT_FALSE(fs::exists(fichier())) << "the local file is never written in team mode";
}

TEST_F(PlanEditor, AnUnlockedSharedPlanWithACodeSavesWithoutAQuestion) {
    auto e = equipe();
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    taper(ligne(0).dossier, "Quotes");
    bouton("Save the plan")->invoke();
    EXPECT_TRUE(questions_.empty());
    ASSERT_EQ(e->ecritures.size(), 1u);
    // The base is the revision the rows were read from. The save names 7, the team is still at 7,
    // so it is accepted and the revision becomes 8.
    EXPECT_EQ(e->ecritures[0].base, BaseEdition(7));
    EXPECT_EQ(e->revision, 8);
}

// Another station saves while this one edits; the page is redrawn in the
// background (a team refresh, a tab, a language switch). The edit keeps
// its rows and its base, so the save is a conflict, not an overwrite.
TEST_F(PlanEditor, ASaveAfterAnotherStationsChangeIsAConflictEvenAfterABackgroundRedraw) {
    auto e = equipe();
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    EXPECT_EQ(editeur().base_edition(), BaseEdition(7));
    taper(ligne(0).dossier, "Mes devis");

    const SortingPlan autre{1, true, "quenza", {regle("Devis", "devis"), regle("Factures", "facture")}};
    // Moves the shared plan from revision 7 to 8 while this edit still rests on 7.
    e->autre_poste_enregistre(autre);
    lang_ = texts::FR;
    redessiner();
    EXPECT_EQ(e->lue, BaseEdition(8)) << "the redraw did read the newer revision";
    EXPECT_EQ(editeur().base_edition(), BaseEdition(7)) << "but the edit keeps its own base";
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Mes devis"}));

    bouton("Enregistrer le plan")->invoke();
    // The fake team records the attempt even though it refuses it, which makes the base that was
    // sent visible.
    ASSERT_EQ(e->ecritures.size(), 1u);
    EXPECT_EQ(e->ecritures[0].base, BaseEdition(7));
    EXPECT_EQ(e->partage, autre) << "the other station's plan is not overwritten";
    EXPECT_EQ(plan_, autre) << "the plan in memory is the one read, not the refused one";
    EXPECT_EQ(message(), "[FR] conflit");

    // Saving again from the same edit meets the same conflict.
    bouton("Enregistrer le plan")->invoke();
    // A refusal must not move the base up to 8. If it did, a second click on Save would overwrite
    // the other station's plan.
    EXPECT_EQ(e->ecritures.back().base, BaseEdition(7));

    // Discarding (after the question) loads the new version with its base.
    bouton("Annuler les modifications")->invoke();
    // The two saves asked nothing, so the question counted here is the one about discarding.
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].titre, "Modifications non enregistrées");
    questions_[0].oui();
    EXPECT_EQ(editeur().base_edition(), BaseEdition(8));
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Devis", "Factures"}));
}

TEST_F(PlanEditor, AnEditWithoutChangesFollowsTheNewestSharedPlan) {
    auto e = equipe();
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    // Nothing has been typed, so there is no edit to protect: the redraw takes both the new rows
    // and their revision.
    e->autre_poste_enregistre(SortingPlan{1, true, "quenza", {regle("Factures", "facture")}});
    redessiner();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Factures"}));
    EXPECT_EQ(editeur().base_edition(), BaseEdition(8));
}

TEST_F(PlanEditor, AConfirmationAnsweredAfterABackgroundRedrawSavesOverTheBaseOfItsRows) {
    auto e = equipe();
    e->code = false;
    e->partage = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    taper(ligne(0).dossier, "Quotes");
    bouton("Save the plan")->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    // The other station saves while the question is still open, and the redraw destroys the
    // widgets that asked it.
    e->autre_poste_enregistre(SortingPlan{1, true, "quenza", {regle("Autre", "autre")}});
    redessiner();
    // The late answer saves the typed rows over their own base 7. The team is at 8 by then, so the
    // save is refused and "Autre" stays.
    questions_[0].oui();
    EXPECT_EQ(e->ecritures.at(0).base, BaseEdition(7));
    EXPECT_EQ(e->partage.regles[0].dossier, "Autre");
    EXPECT_EQ(message(), "[EN] conflit") << "shown in the editor drawn now";
}

// ------------------------------------------------------------------ the edit across drawings

TEST_F(PlanEditor, ALanguageSwitchRedrawsTheSameEditInTheNewLanguage) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    taper(ligne(0).dossier, "Quotes");
    taper(ligne(0).mots, "quote, devis");
    bouton("+ Add a rule")->invoke();
    taper(ligne(1).dossier, "Invoices");
    // The label chosen depends on the language, but the rule must hold the stored name, "Documents
    // & Bureautique", or the type would be lost on switching.
    ligne(1).menu_type->_choose("Documents");
    ligne(1).chk_mois->invoke();
    menu_avec(carte(), "leave them alone")->_choose("leave them alone");
    tester("quote-7.pdf");

    lang_ = texts::FR;
    // Covers every part of the edit at once: rows, type, boxes, no-rule choice and test name. All
    // must come back without having been saved.
    redessiner();
    ASSERT_EQ(editeur().lignes().size(), 2u);
    const std::vector<PlanRule> attendu = {regle("Quotes", "quote, devis"),
                                           regle("Invoices", "", "Documents & Bureautique", false, true)};
    EXPECT_EQ(editeur().lire_lignes(), attendu);
    EXPECT_EQ(ligne(1).type->get(), "Documents");
    EXPECT_EQ(editeur().var_mode()->get(), "ne pas y toucher");
    EXPECT_EQ(editeur().e_test()->get(), "quote-7.pdf");
    EXPECT_EQ(test(), "\u2192 Quotes");
    EXPECT_TRUE(bouton("Enregistrer le plan"));
    EXPECT_TRUE(bouton("+ Ajouter une règle"));
    EXPECT_TRUE(editeur().modifications_non_enregistrees());
    EXPECT_EQ(plan_.regles[0].dossier, "Devis") << "nothing stored before Save";
}

TEST_F(PlanEditor, DiscardAsksOnlyWhenThereAreUnsavedChanges) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    bouton("Discard changes")->invoke();
    EXPECT_TRUE(questions_.empty());
    // With nothing to lose, discarding goes straight to the rebuild.
    EXPECT_EQ(reconstructions_, 1);

    taper(ligne(0).dossier, "Quotes");
    bouton("Discard changes")->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].texte, "Your changes to the plan are not saved. Discard them and go back to the saved plan?");
    // The count stays at 1 until the question is answered, and the typed folder is still there.
    EXPECT_EQ(reconstructions_, 1);
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Quotes"}));
    questions_[0].oui();
    EXPECT_EQ(reconstructions_, 2);
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Devis"}));
    EXPECT_FALSE(fs::exists(fichier())) << "nothing written";
}

TEST_F(PlanEditor, AnEditWithoutChangesFollowsAPlanChangedElsewhere) {
    plan_ = SortingPlan{1, true, "quenza", {regle("Devis", "devis")}};
    dessiner();
    // Changes the plan in memory behind the editor's back, as another part of the program could,
    // without a team being involved.
    plan_.regles = {regle("Factures", "facture")};
    redessiner();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"Factures"}));
}

TEST_F(PlanEditor, EachColumnHeaderStandsOverItsControlInEveryLanguage) {
    root_->deiconify();
    root_->geometry(toolkit::Value("1280x720"));
    for (texts::Language l : {texts::FR, texts::EN, texts::ES}) {
        lang_ = l;
        // In the first round nothing has been drawn yet, so `retenir()` also has to work on an
        // editor without rows on screen.
        redessiner();
        // Positions are final only after the layout has settled, hence several passes before
        // measuring.
        for (int k = 0; k < 4; ++k) {
            root_->update_idletasks();
            tour();
        }
        entetes_sur_leurs_colonnes(parent_, ligne(0), sorting::_plan_textes(l.str()), l.str());
    }
    // Spanish is the last language of the loop, so it is the one in the picture. Unlike the checks
    // above, this save does not decide the result.
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "plan_editor_es.png";
    root_->qw()->grab().save(QString::fromStdString(out.string()));
}

}  // namespace
}  // namespace quenza::plan
