/*
 * Drives the plan editor window through its own widgets: the tests type in entries, press buttons
 * and read back labels, then look at the plan in memory and at the saved file. The editor is built
 * on first use with services that point back at the fixture, so the language, the running
 * operation and the clock are under the test's control. Confirmation questions are recorded
 * instead of shown, and a test answers yes by calling the stored function. The refresh calls that
 * follow a successful save are recorded in order too. The last tests resize the window, measure
 * and click real Qt widgets, and write two screenshots.
 */
#include "plan/plan_window.h"

#include "plan_fixture.h"
#include "plan/plan_look.h"
#include "sorting/plan_texts.h"
#include "platform/error_log.h"
#include "sorting/plan_templates.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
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

// Appends the descendants in depth-first order, each parent before its children. The widget w is
// not included, and out is added to without being cleared.
void descendants(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::W>>& out) {
    for (const auto& c : w->winfo_children()) {
        out.push_back(c);
        descendants(c, out);
    }
}

// Returns the first descendant of type T whose text is exactly the one given, or null. A null w
// also gives null. The type is tested before the text, so widgets of other types are not asked for
// a "text" option they may not have.
template <class T>
std::shared_ptr<T> trouver(const std::shared_ptr<toolkit::W>& w, const std::string& texte) {
    std::vector<std::shared_ptr<toolkit::W>> tous;
    if (w) descendants(w, tous);
    for (const auto& d : tous) {
        if (auto t = std::dynamic_pointer_cast<T>(d); t && d->cget("text").to_text() == texte) return t;
    }
    return nullptr;
}

std::vector<std::string> valeurs(const std::shared_ptr<toolkit::W>& menu) {
    std::vector<std::string> out;
    const toolkit::Value v = menu->cget("values");
    // If the option does not hold a list the result is empty, and the comparison in the calling
    // test then fails with a readable message.
    if (const auto* l = v.get_if<toolkit::List>()) {
        for (const auto& x : *l) out.push_back(x.to_text());
    }
    return out;
}

// Replaces the whole content and then fires the key release by hand, as real typing would end with
// one.
void taper(const std::shared_ptr<toolkit::KitEntry>& e, const std::string& texte) {
    e->delete_(0, "end");
    e->insert(0, texte);
    e->_fire("<KeyRelease>");
}

// The toolkit's list holds weak references, so entries already freed are skipped, as are windows
// that still exist but are no longer alive.
std::vector<std::shared_ptr<toolkit::KitToplevel>> fenetres() {
    std::vector<std::shared_ptr<toolkit::KitToplevel>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) out.push_back(t);
    }
    return out;
}

// Each column header stands over its control: the header's centre lies
// within the span its control covers in the rule row, both read in `ref`.
void entetes_sur_leurs_colonnes(const std::shared_ptr<toolkit::W>& ref, const PlanRuleRow& row, const Json& textes,
                                const std::string& langue) {
    // Pairs the text key of each header with the control it belongs to. A column added to the row
    // needs an entry here to be checked.
    const std::pair<const char*, std::shared_ptr<toolkit::W>> colonnes[] = {
        {"col_folder", row.dossier}, {"col_words", row.mots}, {"col_type", row.menu_type},
        {"col_year", row.chk_annee}, {"col_month", row.chk_mois}};
    for (const auto& [cle, controle] : colonnes) {
        const std::string t = texte(textes, cle);
        auto entete = trouver<toolkit::KitLabel>(ref, t);
        // A fatal check returns from this helper alone and not from the calling test, and it
        // requires the helper to return void.
        ASSERT_TRUE(entete && controle) << langue << " " << cle;
        QWidget* q = entete->qw();
        QWidget* c = controle->qw();
        // Both positions are mapped into ref because the header and its control may sit in
        // different parents, where their own x values could not be compared.
        const int centre = q->mapTo(ref->qw(), QPoint(q->width() / 2, 0)).x();
        const int gauche = c->mapTo(ref->qw(), QPoint(0, 0)).x();
        EXPECT_GE(centre, gauche) << langue << " \"" << t << "\" left of its control";
        EXPECT_LE(centre, gauche + c->width()) << langue << " \"" << t << "\" right of its control";
        // The header stays within its column and shows all its words.
        EXPECT_LE(q->width(), c->width() + 1) << langue << " " << cle;
    }
}

// A confirmation waiting for its answer. Calling oui answers yes; leaving it uncalled stands for a
// question not answered.
struct Question {
    std::string titre, texte;
    std::function<void()> oui;
};

class PlanWindow : public test_support::PlanViewTest {
protected:
    PlanWindow() { root_->geometry("1400x900+0+0"); }
    // The editor holds services that capture this fixture, so it is released here, before the
    // fixture's own fields and the base class are destroyed.
    ~PlanWindow() override { editeur_.reset(); }

    // Builds the editor at the first call. A test that resets editeur_ gets a new one at the next
    // call, over the same storage and the same plan_.
    EditeurPlanFenetre& editeur() {
        if (!editeur_) {
            ServicesFenetrePlan s;
            // The services read the fixture's fields when they are called and not when they are
            // built, so a test may change lang_ or operation_ after the editor exists.
            s.lang = [this] { return lang_; };
            s.palette = [] {
                // The colours of the program's palette the window uses
                // beyond the fallback ones.
                look::Palette c = look::palette();
                auto paire = [](const char* a, const char* b) { return toolkit::Value(toolkit::List{a, b}); };
                c["input"] = paire("#F8FAFE", "#101B30");
                c["business"] = paire("#F4B183", "#F4B183");
                c["white"] = paire("#FFFFFF", "#FFFFFF");
                c["danger"] = paire("#FCA5A5", "#FCA5A5");
                c["danger_bg"] = paire("#FFF1F1", "#3A2226");
                return c;
            };
            s.fenetre_principale = [this] { return root_; };
            s.operation_en_cours = [this] { return operation_; };
            s.format_mois = [this] { return format_mois_; };
            // A fixed clock. The year and month folders expected in the live test, 2026 and
            // 10_Octobre, come from this date.
            s.maintenant = [] { return *SortDate::from_parts(2026, 10, 15, 9, 30); };
            // Returns at once without an answer, so the editor must leave everything as it was
            // until oui is called.
            s.confirmer = [this](const std::string& t, const std::string& x, std::function<void()> oui) {
                questions_.push_back({t, x, std::move(oui)});
            };
            // The two refresh calls share one list, which lets a test check their order as well as
            // their number.
            s._maj_affichage_plan_rangement = [this] { suites_.push_back("carte"); };
            s._maj_resume_config = [this] { suites_.push_back("resume"); };
            editeur_ = EditeurPlanFenetre::creer(stockage(), std::move(s));
        }
        return *editeur_;
    }
    void ouvrir(bool activer = false) {
        editeur()._ouvrir_editeur_plan(activer);
        tour();
    }
    // Looks the row up anew at each use, so it finds the current row after the table was rebuilt.
    // An index past the end throws.
    const LigneRegle& ligne(std::size_t i) { return editeur().lignes().at(i); }
    std::string test() { return editeur().lbl_test()->cget("text").to_text(); }
    std::string erreur() { return editeur().lbl_erreur()->cget("text").to_text(); }
    void tester(const std::string& nom) { taper(editeur().e_test(), nom); }
    // The text must be in the language the window was opened in; otherwise the result is null.
    std::shared_ptr<toolkit::KitButton> bouton(const std::string& texte) {
        return trouver<toolkit::KitButton>(editeur().win(), texte);
    }
    void remplir(std::size_t i, const std::string& dossier, const std::string& mots) {
        taper(ligne(i).dossier, dossier);
        taper(ligne(i).mots, mots);
    }
    // Reads through lire_lignes(), so the names come back trimmed: "  B2  " typed in the entry is
    // returned as "B2".
    std::vector<std::string> dossiers() {
        std::vector<std::string> out;
        for (const auto& r : editeur().lire_lignes()) out.push_back(r.dossier);
        return out;
    }

    std::shared_ptr<EditeurPlanFenetre> editeur_;
    texts::Language lang_ = texts::FR;
    std::string format_mois_ = "chiffre_nom";
    // While true, a request to open the window does nothing.
    bool operation_ = false;
    std::vector<Question> questions_;
    std::vector<std::string> suites_;
};

// ------------------------------------------------------------------ opening

TEST_F(PlanWindow, OpensOneModalWindowWithItsTextsAndOneBlankRow) {
    ouvrir();
    auto win = editeur().win();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->title(), "Mon plan de rangement");
    EXPECT_TRUE(win->_modal);
    // Both sizes are dereferenced just below, so they must be known to be set.
    ASSERT_TRUE(win->_size && win->_minsize);
    EXPECT_EQ(*win->_size, (std::pair<std::int64_t, std::int64_t>{1080, 700}));
    EXPECT_EQ(*win->_minsize, (std::pair<std::int64_t, std::int64_t>{940, 580}));
    EXPECT_EQ(win->master_ptr(), root_);
    for (const char* t : {"Mon plan de rangement", "Partir d\u2019un mod\u00e8le :", "Dossier de destination",
                          "Si le nom contient\u2026 (s\u00e9par\u00e9s par des virgules)", "Type de fichier",
                          "Par ann\u00e9e", "Par mois", "Fichiers qui ne correspondent \u00e0 aucune r\u00e8gle :",
                          "Tester un nom de fichier :"}) {
        EXPECT_TRUE(trouver<toolkit::KitLabel>(win, t)) << t;
    }
    for (const char* t : {"Appliquer le mod\u00e8le", "+ Ajouter une r\u00e8gle", "Enregistrer", "Annuler"}) {
        EXPECT_TRUE(bouton(t)) << t;
    }
    ASSERT_EQ(editeur().lignes().size(), 1u);
    // A blank row reads back as a default PlanRule. The other tests rely on this equality to
    // recognise an empty row.
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{});
    // The menu holds the translated name. Reading the row turns it back into the stored one, here
    // "all".
    EXPECT_EQ(ligne(0).type->get(), "Tous les types");
    EXPECT_FALSE(ligne(0).annee->get());
    EXPECT_FALSE(ligne(0).mois->get());
    EXPECT_EQ(ligne(0).dossier->cget("placeholder_text").to_text(), "Ex. Factures");
    EXPECT_EQ(ligne(0).mots->cget("placeholder_text").to_text(), "Ex. facture, fact, avoir");
    EXPECT_EQ(valeurs(ligne(0).menu_type),
              (std::vector<std::string>{"Tous les types", "Photos", "Documents", "Vid\u00e9os", "Musique", "Graphisme",
                                        "Archives", "Projets Code", "Programmes", "Autres Fichiers"}));
    EXPECT_EQ(editeur().var_modele()->get(), "Artisan / B\u00e2timent");
    EXPECT_EQ(editeur().var_mode()->get(), "tri QUENZA habituel");
    EXPECT_EQ(test(), "Tapez un nom de fichier pour voir o\u00f9 QUENZA le rangera.");
    EXPECT_EQ(erreur(), "");
}

TEST_F(PlanWindow, ASecondOpeningRaisesTheFirstAndAnOperationOpensNothing) {
    // The refusal is tested first, while no window exists, so an empty list proves that nothing
    // was created.
    operation_ = true;
    ouvrir();
    EXPECT_FALSE(editeur().ouverte());
    EXPECT_TRUE(fenetres().empty());
    operation_ = false;
    ouvrir();
    ouvrir();
    // The third call found the window already open and added no second one.
    EXPECT_EQ(fenetres().size(), 1u);
}

TEST_F(PlanWindow, OpensOnTheStoredRulesAndMode) {
    plan_.sans_regle = "ignorer";
    // The stored rule is untidy on purpose. The entries must show the normalised form, and the
    // stored type "Images & Photos" must show as "Photos".
    plan_.regles = {regle("Invoices / 2026", "invoice ;inv", "Images & Photos", true, false)};
    ouvrir();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(ligne(0).dossier->get(), "Invoices/2026");
    EXPECT_EQ(ligne(0).mots->get(), "invoice, inv");
    EXPECT_EQ(ligne(0).type->get(), "Photos");
    EXPECT_TRUE(ligne(0).annee->get());
    EXPECT_EQ(editeur().var_mode()->get(), "ne pas y toucher");
    // The rows differ from the raw text in plan_, but tidying done by the program is not an edit,
    // so closing now would raise no question.
    EXPECT_FALSE(editeur().modifications_non_enregistrees());
}

TEST_F(PlanWindow, InEnglishTheTypesReadInEnglish) {
    // Set before the window opens, since the texts are read at that time.
    lang_ = texts::EN;
    ouvrir();
    EXPECT_EQ(editeur().affichages().types_affiches,
              (std::vector<std::string>{"All types", "Photos", "Documents", "Videos", "Music", "Graphics", "Archives",
                                        "Code Projects", "Programs", "Other Files"}));
    EXPECT_TRUE(bouton("+ Add a rule"));
    EXPECT_EQ(editeur().var_mode()->get(), "usual QUENZA sorting");
}

// The edit base: the revision of the shared plan when the window really
// opened; raising the open window does not move it, and a save after
// another station's change is refused as a conflict.
TEST_F(PlanWindow, TheTeamEditBaseIsTakenOnlyWhenTheWindowReallyOpens) {
    auto e = equipe();
    e->revision = 7;
    e->lue = 7;
    ouvrir();
    EXPECT_EQ(editeur().base_edition(), BaseEdition(7));
    // Meanwhile the team tick reads another station's revision 8.
    e->autre_poste_enregistre(SortingPlan{1, true, "quenza", {regle("Autre", "autre")}});
    // The revision last read moves on to the other station's. If the window took its base at save
    // time, the save would pass and replace that station's plan.
    e->lue = e->revision;
    ouvrir();
    EXPECT_EQ(editeur().base_edition(), BaseEdition(7));
    remplir(0, "Devis", "devis");
    editeur().enregistrer();
    ASSERT_FALSE(e->ecritures.empty());
    // The base is still the one from the first opening, which is what makes the save a conflict.
    EXPECT_EQ(e->ecritures.back().base, BaseEdition(7));
    // The refused save leaves the window open, so the typing is not lost.
    EXPECT_TRUE(editeur().ouverte());
    EXPECT_EQ(erreur(), "[FR] conflit");
    EXPECT_EQ(e->partage.regles[0].dossier, "Autre") << "the other station's plan stays";
}

// ------------------------------------------------------------------ rows

TEST_F(PlanWindow, TemplatesReplaceTheRowsAndAskFirstWhenTheyHoldSomething) {
    ouvrir();
    // Choosing only changes the menu.
    editeur().var_modele()->set(toolkit::Value("Agence immobili\u00e8re"));
    EXPECT_EQ(editeur().lignes().size(), 1u);
    editeur().var_modele()->set(toolkit::Value("Artisan / B\u00e2timent"));
    bouton("Appliquer le mod\u00e8le")->invoke();
    EXPECT_TRUE(questions_.empty()) << "nothing typed: nothing to lose";
    // Eight rows and not nine: the blank row was replaced and not kept above the template's rules.
    ASSERT_EQ(editeur().lignes().size(), 8u);
    EXPECT_EQ(dossiers().front(), "Devis");
    EXPECT_EQ(dossiers().back(), "Comptabilit\u00e9");
    // None of this template's rules ticks the month box.
    for (const auto& l : editeur().lignes()) EXPECT_FALSE(l.mois->get());

    taper(ligne(0).dossier, "Mes devis");
    bouton("Appliquer le mod\u00e8le")->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].texte,
              "Le mod\u00e8le va remplacer toutes les r\u00e8gles affich\u00e9es, y compris ce que vous avez tap\u00e9. "
              "Continuer ?");
    EXPECT_EQ(ligne(0).dossier->get(), "Mes devis") << "nothing replaced before the answer";
    // Answering yes runs the replacement that was held back.
    questions_[0].oui();
    EXPECT_EQ(editeur().lignes().size(), 8u) << "the same template once, not twice";
    EXPECT_EQ(ligne(0).dossier->get(), "Devis");

    // Starting from nothing leaves one blank row to type in, not an empty table.
    editeur().var_modele()->set(toolkit::Value("Partir de z\u00e9ro"));
    bouton("Appliquer le mod\u00e8le")->invoke();
    ASSERT_EQ(questions_.size(), 2u);
    questions_[1].oui();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{});
}

TEST_F(PlanWindow, MoveKeepsTheTypingAndDoesNothingAtTheEdges) {
    plan_.regles = {regle("A", "a"), regle("B", "b"), regle("C", "c")};
    ouvrir();
    // This text exists in the entry and not in plan_, so a move that rebuilt the table from the
    // plan would lose it.
    taper(ligne(1).dossier, "  B2  ");
    // The error label serves as a marker. Rebuilding the table empties it, so a text that is still
    // there proves that no rebuild took place.
    editeur().lbl_erreur()->configure({{"text", "gardé"}});
    ligne(0).haut->invoke();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"A", "B2", "C"}));
    EXPECT_EQ(erreur(), "gardé") << "no rebuild at the edge";
    ligne(2).bas->invoke();
    EXPECT_EQ(erreur(), "gardé");
    ligne(1).haut->invoke();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"B2", "A", "C"}));
    EXPECT_EQ(erreur(), "") << "a rebuild empties the error label";
    // Row 1 is now A, so the order goes from B2, A, C to B2, C, A.
    ligne(1).bas->invoke();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"B2", "C", "A"}));
}

TEST_F(PlanWindow, DeletingARowThatHoldsSomethingAsksFirst) {
    plan_.regles = {regle("A", "a"), regle("B", "b")};
    ouvrir();
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    ASSERT_EQ(editeur().lignes().size(), 3u);
    // Row 2 was just added and holds nothing, so no question is needed.
    ligne(2).supprimer->invoke();
    EXPECT_TRUE(questions_.empty()) << "an empty row goes at once";
    EXPECT_EQ(editeur().lignes().size(), 2u);

    ligne(1).supprimer->invoke();
    ASSERT_EQ(questions_.size(), 1u);
    // The message counts rows from 1, so the row at index 1 is called rule 2.
    EXPECT_EQ(questions_[0].texte, "Supprimer la r\u00e8gle 2 ? Elle quittera le plan au prochain enregistrement.");
    EXPECT_EQ(editeur().lignes().size(), 2u);
    questions_[0].oui();
    EXPECT_EQ(dossiers(), (std::vector<std::string>{"A"}));

    // The last rule deleted leaves a table with no row; the live test runs
    // without a rule, and the next add shows one blank row.
    ligne(0).supprimer->invoke();
    // The first question is still in the list, so the new one is the last.
    questions_.back().oui();
    EXPECT_TRUE(editeur().lignes().empty());
    EXPECT_TRUE(editeur().lire_lignes().empty());
    EXPECT_EQ(test(), "Tapez un nom de fichier pour voir o\u00f9 QUENZA le rangera.");
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    ASSERT_EQ(editeur().lignes().size(), 1u);
    EXPECT_EQ(editeur().lire_lignes()[0], PlanRule{});
    EXPECT_EQ(ligne(0).type->get(), "Tous les types");
}

TEST_F(PlanWindow, AddingStopsAtTheLimitWithItsMessage) {
    // Starts one below the limit of 100, so that the first add succeeds and the second is refused.
    for (int i = 0; i < 99; ++i) plan_.regles.push_back(regle("D" + std::to_string(i), "m" + std::to_string(i)));
    ouvrir();
    // An old message is put in place to show that a successful add clears it.
    editeur().lbl_erreur()->configure({{"text", "ancien"}});
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    ASSERT_EQ(editeur().lignes().size(), 100u);
    EXPECT_EQ(editeur().lire_lignes().back(), PlanRule{});
    EXPECT_EQ(erreur(), "");
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    // The refused add leaves the number of rows unchanged.
    EXPECT_EQ(editeur().lignes().size(), 100u);
    EXPECT_EQ(erreur(), "Nombre maximum de r\u00e8gles atteint.");
}

// ------------------------------------------------------------------ live test

TEST_F(PlanWindow, TheLiveTestShowsWhereATypedNameGoes) {
    ouvrir();
    remplir(0, "Factures", "facture");
    struct Cas {
        const char* nom;
        bool annee, mois;
        const char* attendu;
    };
    // The cases share one rule and differ in the name and the two boxes. Spaces alone count as no
    // name and leave the hint. With both boxes ticked, the fixed date of 15 October 2026 adds a
    // year level and then a month level.
    const Cas cas[] = {
        {"", false, false, "Tapez un nom de fichier pour voir o\u00f9 QUENZA le rangera."},
        {"   ", false, false, "Tapez un nom de fichier pour voir o\u00f9 QUENZA le rangera."},
        {"facture-12.pdf", false, false, "\u2192 Factures"},
        {"facture-12.pdf", true, false, "\u2192 Factures \u203A 2026"},
        {"facture-12.pdf", true, true, "\u2192 Factures \u203A 2026 \u203A 10_Octobre"},
        {"devis.pdf", false, false, "Aucune r\u00e8gle ne correspond : tri QUENZA habituel."},
    };
    for (const auto& c : cas) {
        // The boxes are set before the name is typed, so that the update caused by the typing
        // reads them.
        ligne(0).annee->set(toolkit::Value(c.annee));
        ligne(0).mois->set(toolkit::Value(c.mois));
        tester(c.nom);
        EXPECT_EQ(test(), c.attendu) << c.nom << " " << c.annee << c.mois;
    }
    // The mode chosen in the menu speaks at once.
    const struct {
        const char* affiche;
        const char* attendu;
    } modes[] = {{"ne pas y toucher", "Aucune r\u00e8gle ne correspond : le fichier n\u2019est pas d\u00e9plac\u00e9."},
                 {"dossier \u00ab \u00c0 classer \u00bb",
                  "Aucune r\u00e8gle ne correspond : dossier \u00ab \u00c0 classer \u00bb."}};
    for (const auto& m : modes) {
        const auto affiches = editeur().affichages().modes_affiches;
        // An unknown shown name reads as "quenza", so a misspelt one would test the wrong mode.
        // This check makes sure that the menu really offers it.
        ASSERT_NE(std::find(affiches.begin(), affiches.end(), m.affiche), affiches.end()) << m.affiche;
        editeur().var_mode()->set(toolkit::Value(m.affiche));
        // Called by hand after the variable is set, so that the label read next reflects the new
        // mode.
        editeur().maj_test();
        EXPECT_EQ(test(), m.attendu);
    }
    // A client folder from the name, else "Sans client".
    editeur().var_mode()->set(toolkit::Value("tri QUENZA habituel"));
    // The {client} part is filled from the typed name: "2026-10-15_Durand_Devis.pdf" gives Durand,
    // while "Devis.pdf" has no client and falls back to the folder for files without one.
    remplir(0, "Clients/{client}/Devis", "devis");
    tester("2026-10-15_Durand_Devis.pdf");
    EXPECT_EQ(test(), "\u2192 Clients \u203A Durand \u203A Devis");
    tester("Devis.pdf");
    EXPECT_EQ(test(), "\u2192 Clients \u203A Sans client \u203A Devis");
}

TEST_F(PlanWindow, ATypeOnlyRuleMatchesByTheTypedExtension) {
    ouvrir();
    // The keywords stay empty, so only the type can match: .jpg belongs to Photos and .txt does
    // not.
    taper(ligne(0).dossier, "Photos chantier");
    ligne(0).type->set(toolkit::Value("Photos"));
    tester("IMG_0001.jpg");
    EXPECT_EQ(test(), "\u2192 Photos chantier");
    tester("notes.txt");
    EXPECT_EQ(test(), "Aucune r\u00e8gle ne correspond : tri QUENZA habituel.");
    // Unknown shown names read as "all" and "quenza".
    ligne(0).type->set(toolkit::Value("Inconnu"));
    editeur().var_mode()->set(toolkit::Value("Inconnu"));
    // Reading the rows must always give a valid stored value, so an unknown display name falls
    // back instead of going into the plan.
    EXPECT_EQ(editeur().lire_lignes()[0].type, "all");
    EXPECT_EQ(editeur().mode_courant(), "quenza");
}

// ------------------------------------------------------------------ save

TEST_F(PlanWindow, SaveNamesTheFirstFaultyRowCountingEmptyRows) {
    ouvrir();
    // Two more rows make three, and the first two stay blank. The faults are typed at index 2, so
    // the message must say rule 3: blank rows are skipped but still counted, which keeps the
    // number equal to what the user sees.
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    bouton("+ Ajouter une r\u00e8gle")->invoke();
    struct Cas {
        const char* dossier;
        const char* mots;
        const char* type;
        const char* attendu;
    };
    // Text that normalises to nothing is treated as missing: a folder made only of separators and
    // spaces is no folder, and ",;" holds no keyword.
    const Cas cas[] = {
        {"", "devis", "Tous les types", "R\u00e8gle 3 : indiquez un dossier de destination."},
        {" / \\ ", "devis", "Tous les types", "R\u00e8gle 3 : indiquez un dossier de destination."},
        {"Devis", "", "Tous les types",
         "R\u00e8gle 3 : ajoutez au moins un mot ou choisissez un type de fichier."},
        {"Devis", ",;", "Tous les types",
         "R\u00e8gle 3 : ajoutez au moins un mot ou choisissez un type de fichier."},
    };
    for (const auto& c : cas) {
        remplir(2, c.dossier, c.mots);
        ligne(2).type->set(toolkit::Value(c.type));
        editeur().enregistrer();
        EXPECT_EQ(erreur(), c.attendu) << c.dossier << "|" << c.mots;
        EXPECT_TRUE(editeur().ouverte());
        // A rule that fails the check stops the save before anything is written.
        EXPECT_FALSE(fs::exists(fichier()));
    }
    // The same row with a file type is a type-only rule; a row with only its
    // year box ticked is skipped like an empty one.
    ligne(2).type->set(toolkit::Value("Documents"));
    ligne(0).annee->set(toolkit::Value(true));
    editeur().enregistrer();
    EXPECT_FALSE(editeur().ouverte());
    // Three rows were on screen and one was stored: the row with the ticked box and the blank one
    // are both left out.
    ASSERT_EQ(plan_.regles.size(), 1u);
    EXPECT_EQ(plan_.regles[0].dossier, "Devis");
    EXPECT_EQ(plan_.regles[0].type, "Documents & Bureautique");
    EXPECT_FALSE(plan_.actif) << "opened normally: the plan keeps its off state";
    EXPECT_EQ(suites_, (std::vector<std::string>{"carte", "resume"}));
    const auto lu = charger_plan_rangement(fichier());
    // The plan in memory equals the one read back from disk, so the window stores the normalised
    // rules in both places.
    EXPECT_EQ(lu.plan, plan_);
}

// The saved switch is on if it was on before or if the window was opened to switch it on, and then
// only if at least one rule remains. In the last case both reasons hold, yet the plan ends up off
// because it has no rule.
TEST_F(PlanWindow, SaveSwitchesOnOnlyWhenAskedAndNeverStoresAnEmptyPlanOn) {
    struct Cas {
        const char* nom;
        bool actif_avant;
        bool activer;
        bool avec_regle;
        bool actif_apres;
    };
    const Cas cas[] = {
        {"off, opened normally", false, false, true, false},
        {"off, opened to switch on", false, true, true, true},
        {"on stays on", true, false, true, true},
        {"no rule is never on", true, true, false, false},
    };
    for (const auto& c : cas) {
        // Each case gets a new editor, so nothing from the previous window can affect it.
        editeur_.reset();
        plan_ = sorting::plan_rangement_vide();
        plan_.actif = c.actif_avant;
        plan_.sans_regle = "a_classer";
        ouvrir(c.activer);
        // Without this the single blank row is skipped at save, which leaves a plan with no rule.
        if (c.avec_regle) remplir(0, "Devis", "devis");
        editeur().enregistrer();
        EXPECT_FALSE(editeur().ouverte()) << c.nom;
        EXPECT_EQ(plan_.actif, c.actif_apres) << c.nom;
        // The mode was not touched in the window, so it must survive the save, even when no rule
        // does.
        EXPECT_EQ(plan_.sans_regle, "a_classer") << c.nom;
        EXPECT_EQ(plan_.regles.size(), c.avec_regle ? 1u : 0u) << c.nom;
    }
}

TEST_F(PlanWindow, AFailedSaveKeepsTheWindowAndThePlanAsTheyWere) {
    // A folder where the plan file should be: the write fails.
    fs::create_directories(fichier() / "occupé");
    plan_.regles = {regle("Ancien", "ancien")};
    plan_.actif = true;
    // A full copy, so that the comparison after the failure covers the switch and the mode as well
    // as the rules.
    const SortingPlan avant = plan_;
    ouvrir();
    remplir(0, "Nouveau", "nouveau");
    editeur().enregistrer();
    EXPECT_TRUE(editeur().ouverte());
    EXPECT_EQ(erreur(),
              "Impossible d\u2019enregistrer le plan. V\u00e9rifiez l\u2019espace disque puis r\u00e9essayez.");
    // The new rules may reach plan_ only with a successful save; otherwise the program would sort
    // by a plan that is not on disk.
    EXPECT_EQ(plan_, avant);
    EXPECT_EQ(ligne(0).dossier->get(), "Nouveau") << "the rows stay as typed";
    // No refresh is asked for, since nothing has changed.
    EXPECT_TRUE(suites_.empty());
}

// ------------------------------------------------------------------ close

TEST_F(PlanWindow, CancelAndTheCloseBoxAskFirstOnlyWhenEditsAreUnsaved) {
    plan_.regles = {regle("Devis", "devis")};
    const SortingPlan avant = plan_;
    // The same steps run twice, first with the Cancel button and then with the close box, because
    // both must follow the same rule.
    for (const bool boite : {false, true}) {
        ouvrir();
        // The window and the button are looked up at each call, since every opening creates new
        // ones.
        auto fermer = [&] {
            if (boite) {
                // Calls the handler registered for the close request, as the window manager would.
                editeur().win()->_protocols.at("WM_DELETE_WINDOW")();
            } else {
                bouton("Annuler")->invoke();
            }
        };
        fermer();
        EXPECT_FALSE(editeur().ouverte()) << "nothing changed: no question " << boite;
        EXPECT_TRUE(questions_.empty());

        ouvrir();
        taper(ligne(0).mots, "devis, estimation");
        fermer();
        ASSERT_EQ(questions_.size(), 1u) << boite;
        EXPECT_EQ(questions_[0].titre, "Modifications non enregistr\u00e9es");
        EXPECT_TRUE(editeur().ouverte()) << "open until the answer";
        questions_[0].oui();
        EXPECT_FALSE(editeur().ouverte());
        // Discarding the edit leaves the stored plan as it was.
        EXPECT_EQ(plan_, avant);
        // Emptied so that the second pass also finds its question at index 0.
        questions_.clear();

        // A new opening shows the stored plan.
        ouvrir();
        EXPECT_EQ(ligne(0).mots->get(), "devis");
        editeur().fermer();
    }
    // A mode change alone is an edit too.
    ouvrir();
    editeur().var_mode()->set(toolkit::Value("ne pas y toucher"));
    bouton("Annuler")->invoke();
    EXPECT_EQ(questions_.size(), 1u);
}

TEST_F(PlanWindow, ALanguageChangeReopensTheWindowWithTheEditAsItWas) {
    plan_.regles = {regle("Devis", "devis")};
    // Opened to switch the plan on. This request is part of the state that must survive the
    // reopening below.
    ouvrir(true);
    taper(ligne(0).dossier, "Devis clients");
    tester("devis-3.pdf");
    // Closes without asking, although the row has been edited, and keeps the edit for the next
    // opening.
    editeur().fermer_pour_reouvrir();
    EXPECT_FALSE(editeur().ouverte());
    lang_ = texts::EN;
    // Called without the request to switch on; the value checked below comes from the edit that
    // was kept.
    ouvrir();
    ASSERT_TRUE(editeur().ouverte());
    EXPECT_EQ(editeur().win()->title(), "My filing plan");
    EXPECT_EQ(ligne(0).dossier->get(), "Devis clients");
    // The typed file name is restored too, and the result is computed again from the edited row
    // and not from the stored one.
    EXPECT_EQ(test(), "\u2192 Devis clients");
    EXPECT_TRUE(editeur().activer());
    // The restored text is still compared with the stored plan, so Cancel in the new window would
    // ask its question.
    EXPECT_TRUE(editeur().modifications_non_enregistrees());
}

TEST_F(PlanWindow, EachColumnHeaderStandsOverItsControlInEveryLanguage) {
    for (texts::Language l : {texts::FR, texts::EN, texts::ES}) {
        lang_ = l;
        ouvrir();
        auto win = editeur().win();
        ASSERT_TRUE(win);
        // Positions and widths are read next, so pending layout work is run first, in several
        // rounds.
        for (int k = 0; k < 4; ++k) {
            win->update_idletasks();
            tour();
        }
        // The texts must come from the same language as the window, because the headers are found
        // by their text.
        entetes_sur_leurs_colonnes(win, ligne(0), sorting::_plan_textes(l.str()), l.str());
        editeur().fermer();
        tour();
        // The next language starts with a new editor.
        editeur_.reset();
    }
}

// Where a user clicking the centre of `w` lands: the deepest widget of its
// window under that point, which gets the press and the release.
bool clic_atteint(const std::shared_ptr<toolkit::W>& w) {
    // Returns false if the widget cannot be clicked at its centre. Otherwise it sends a press and
    // a release there and returns true. What the click did is for the caller to check.
    QWidget* q = w->qw();
    QWidget* fenetre = q->window();
    const QPoint centre = q->mapTo(fenetre, QPoint(q->width() / 2, q->height() / 2));
    // A button pushed past the edge of the window has its centre outside and cannot be reached.
    if (!fenetre->rect().contains(centre)) return false;
    QWidget* cible = fenetre->childAt(centre);
    // The widget hit may be the button or something inside it. Anything else means that another
    // widget covers it, and a null result from childAt also ends here.
    if (cible != q && !q->isAncestorOf(cible)) return false;
    // Qt expects the position in the coordinates of the widget that receives the event.
    const QPointF local = cible->mapFrom(fenetre, centre);
    QMouseEvent appui(QEvent::MouseButtonPress, local, cible->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The list of held buttons is empty here because it describes the state after the release.
    QMouseEvent relache(QEvent::MouseButtonRelease, local, cible->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so the handlers have run when it returns and the events can live
    // on the stack.
    QApplication::sendEvent(cible, &appui);
    QApplication::sendEvent(cible, &relache);
    return true;
}

// The sizes are given in the toolkit's unscaled units and converted by S(), so the test means the
// same on a scaled display. The rounds that follow let the layout react before anything is
// measured.
void mettre_a_la_taille(const std::shared_ptr<toolkit::KitToplevel>& win, int largeur, int hauteur) {
    win->qw()->resize(static_cast<int>(toolkit::S(largeur)), static_cast<int>(toolkit::S(hauteur)));
    for (int k = 0; k < 4; ++k) {
        tour();
        win->update_idletasks();
    }
}

// At its smallest size and at that of a small screen, in the languages with
// the longest texts, Cancel and Save keep their height whole inside the
// window and a click on each reaches it: the rules' area gives way.
TEST_F(PlanWindow, AtEverySizeTheWindowAllowsBothButtonsStayWholeAndClickable) {
    struct Cas {
        int largeur, hauteur;
        texts::Language langue;
    };
    const Cas cas[] = {{EditeurPlanFenetre::LARGEUR_MIN, EditeurPlanFenetre::HAUTEUR_MIN, texts::FR},
                       {EditeurPlanFenetre::LARGEUR_MIN, EditeurPlanFenetre::HAUTEUR_MIN, texts::IT},
                       {1100, 620, texts::FR},
                       {1100, 620, texts::ES},
                       {1100, 620, texts::PT}};
    for (const Cas& c : cas) {
        // The window is opened afresh for each button, because a click that works closes it.
        for (const char* cle : {"cancel", "save"}) {
            const std::string quand = std::to_string(c.largeur) + "x" + std::to_string(c.hauteur) + " " +
                                      c.langue.str() + " " + cle;
            lang_ = c.langue;
            // Emptied here because a save adds two entries, which would spoil the count of the
            // next case.
            suites_.clear();
            ouvrir();
            auto win = editeur().win();
            ASSERT_TRUE(win) << quand;
            mettre_a_la_taille(win, c.largeur, c.hauteur);
            auto b = bouton(texte(sorting::_plan_textes(c.langue.str()), cle));
            ASSERT_TRUE(b) << quand;
            // The full height is 34 scaled units; a layout that squeezed the button to make room
            // would give less.
            EXPECT_EQ(b->qw()->height(), toolkit::S(34)) << quand;
            // The button's rectangle in window coordinates. The next check needs the whole of it
            // inside, not just its centre.
            const QRect dans_fenetre(b->qw()->mapTo(win->qw(), QPoint(0, 0)), b->qw()->size());
            EXPECT_TRUE(win->qw()->rect().contains(dans_fenetre)) << quand;
            // The rules' area is what gave way, and still shows its row.
            EXPECT_GT(ligne(0).cadre->qw()->height(), 0) << quand;
            ASSERT_TRUE(clic_atteint(b)) << quand;
            tour();
            // Cancel without an edit, and a save of the blank row, both close.
            EXPECT_FALSE(editeur().ouverte()) << quand;
            // A save asks for both refreshes and a cancel for none, which shows that the click
            // reached the right button.
            EXPECT_EQ(suites_.size(), std::string(cle) == "save" ? 2u : 0u) << quand;
            // Runs only when the check above has failed, so that the next case does not start with
            // this window still open.
            if (editeur().ouverte()) editeur().fermer();
            tour();
            editeur_.reset();
        }
    }
}

// The window at a small screen's size with a template's rules, as a user
// sees it.
TEST_F(PlanWindow, ScreenshotOfTheWindowAtASmallScreensSize) {
    ouvrir();
    // The window has only its blank row, so the template is applied at once without a question.
    bouton("Appliquer le mod\u00e8le")->invoke();
    mettre_a_la_taille(editeur().win(), 1100, 620);
    QWidget* q = editeur().win()->qw();
    ASSERT_TRUE(q);
    // The image goes to the current directory for a person to look at. The test itself compares no
    // pixels.
    q->grab().save(QString::fromStdString((fs::current_path() / "plan_window_1100x620.png").string()));
}

// A screenshot of the window with a template applied and a test typed.
TEST_F(PlanWindow, ScreenshotOfTheWindow) {
    ouvrir();
    bouton("Appliquer le mod\u00e8le")->invoke();
    // With the name typed, the picture also shows a result in the live test line.
    tester("2026-10-15_Durand_Devis.pdf");
    tour();
    QWidget* q = editeur().win()->qw();
    ASSERT_TRUE(q);
    q->grab().save(QString::fromStdString((fs::current_path() / "plan_window.png").string()));
}

}  // namespace
}  // namespace quenza::plan
