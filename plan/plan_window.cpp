/*
 * Draws the plan editor into one modal window and decides when that window opens, closes and comes
 * back. An opening either starts a new edit or resumes a kept one, then builds the widgets from
 * top to bottom and the rule rows last. The edit lives in edition_, apart from the widgets, which
 * are held here by weak references. Every way of closing goes through fermer_fenetre, and the
 * callers differ in what they do with the edit: end it, keep it for the next opening, or let it
 * put a question first.
 */
#include "plan/plan_window.h"

#include "plan/plan_look.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"

namespace quenza::plan {

namespace {

// The column widths, shared by the headers and the row widgets.
FormeLignes forme_lignes() {
    return {.largeur_dossier = 230, .largeur_mots = 300, .largeur_type = 170, .largeur_case = 70};
}

// One opening is one edit, titled by the window: every redraw of its rows
// takes the last message away, a save switches the plan on only when the
// window was opened to, and the last rule deleted leaves no row.
const ReglesEdition REGLES{.cle_titre_questions = "editor_title",
                           .reconstruction_efface_message = true,
                           .toujours_une_ligne = false};

}  // namespace

using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitScrollableFrame;
using toolkit::KitToplevel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

std::shared_ptr<EditeurPlanFenetre> EditeurPlanFenetre::creer(StockagePlan& stockage, ServicesFenetrePlan services) {
    return std::make_shared<EditeurPlanFenetre>(stockage, std::move(services));
}

// The base is initialised before the members, so it is given `services` while still whole; only
// then is the object moved into s_.
EditeurPlanFenetre::EditeurPlanFenetre(StockagePlan& stockage, ServicesFenetrePlan services)
    : EditeurRegles(stockage, REGLES, services, forme_lignes()),
      s_(std::move(services)) {}

// An exception leaving a destructor would end the program, so whatever destroy throws is
// swallowed.
EditeurPlanFenetre::~EditeurPlanFenetre() {
    if (auto w = win_.lock(); w && w->_alive) {
        try {
            w->destroy();
        } catch (...) {
        }
    }
}

// A widget can be destroyed while something still holds a pointer to it, so a successful lock is
// not enough: _alive is checked too.
std::shared_ptr<KitToplevel> EditeurPlanFenetre::win() const {
    auto w = win_.lock();
    return w && w->_alive ? w : nullptr;
}

bool EditeurPlanFenetre::ouverte() const { return win() != nullptr; }

std::shared_ptr<W> EditeurPlanFenetre::zone_lignes() const { return zone_.lock(); }

// ------------------------------------------------------------------ opening

void EditeurPlanFenetre::_ouvrir_editeur_plan(bool activer) {
    if (s_.operation_en_cours && s_.operation_en_cours()) {
        return;
    }
    // When a window is already open the call returns before `activer` is read, so a second opening
    // does not alter what the save will do.
    if (auto w = win_.lock()) {
        try {
            if (w->winfo_exists()) {
                // The edit goes on as it is: its base stays the revision it
                // started from.
                w->lift();
                w->focus_force();
                return;
            }
        } catch (...) {
            // A stale window: a new one replaces it.
        }
    }
    oublier();
    std::string nom_test;
    // Both conditions count: fermer() leaves reprise_ as it is, so the flag alone does not prove
    // that an edit is still there to resume.
    if (reprise_ && edition_.en_cours()) {
        nom_test = edition_.nom_test();
        // Only ever adds the request: resuming with `activer` false leaves the choice of the first
        // opening in place.
        if (activer) edition_.activer_a_l_enregistrement();
    } else {
        // The base is recorded only now that a window really opens: the rows
        // shown come from the shared plan of this revision.
        edition_.commencer(activer);
    }
    // The flag serves one opening; the next one starts a new edit unless fermer_pour_reouvrir sets
    // it again.
    reprise_ = false;
    debut_dessin(lang(), s_.palette ? s_.palette() : look::palette(), edition_.mode());
    construire_fenetre(nom_test);
}

void EditeurPlanFenetre::construire_fenetre(const std::string& nom_test) {
    const look::Palette& c = c_;
    const std::shared_ptr<W> principale = s_.fenetre_principale ? s_.fenetre_principale() : nullptr;
    auto win = W::make<KitToplevel>(principale);
    win_ = win;
    win->title(Value(texte(ptxt_, "editor_title")));
    // With the constants of the class this gives "1080x700", and the user cannot shrink the window
    // below 940 by 580.
    win->geometry(Value(std::to_string(LARGEUR) + "x" + std::to_string(HAUTEUR)));
    win->minsize(LARGEUR_MIN, HAUTEUR_MIN);
    win->transient(Value(principale));
    // Makes the window modal; fermer_fenetre releases this grab before it destroys the window.
    win->grab_set();
    // The icon is optional: a KitError leaves the window without it, while any other exception
    // goes on to the caller.
    if (s_.appliquer_icone) {
        try {
            s_.appliquer_icone(*win);
        } catch (const toolkit::KitError&) {
        }
    }

    auto cadre = W::make<KitFrame>(win, Options{{"fg_color", couleur(c, "surface")}, {"corner_radius", 0}});
    cadre->pack({{"fill", "both"}, {"expand", true}});

    W::make<KitLabel>(cadre, Options{{"text", texte(ptxt_, "editor_title")},
                                     {"font", police(18, "bold")},
                                     {"text_color", couleur(c, "text")},
                                     {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 24}, {"pady", List{18, 2}}});
    W::make<KitLabel>(cadre, Options{{"text", texte(ptxt_, "editor_intro")},
                                     {"font", police(13)},
                                     {"text_color", couleur(c, "muted")},
                                     {"anchor", "w"},
                                     {"justify", "left"},
                                     {"wraplength", 920}})
        ->pack({{"fill", "x"}, {"padx", 24}, {"pady", List{0, 10}}});

    dessiner_modele(cadre, {{"fill", "x"}, {"padx", 24}, {"pady", List{0, 10}}}, 240);

    auto entetes = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 30}});
    lignes_.entetes(entetes, ptxt_, c, List{0, 6});

    auto zone = W::make<KitScrollableFrame>(cadre, Value(), 260,
                                            Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 24}, {"pady", List{4, 6}}});
    // Stored before the next call because zone_lignes() answers null until zone_ is set.
    zone_ = zone;
    suivre_largeur_zone();

    // The lower block is carved off before the rules' area: in a short
    // window the rules scroll and the buttons keep their height.
    auto bas = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    bas->pack({{"side", "bottom"}, {"fill", "x"}, {"padx", 24}, {"before", Value(std::shared_ptr<W>(zone))}});
    dessiner_ajout(bas, {{"fill", "x"}, {"pady", List{0, 6}}}, texte(ptxt_, "add_rule"), 18, std::string());
    dessiner_astuces(bas, {{"fill", "x"}, {"pady", List{2, 8}}}, 920);
    // nom_test is empty for a new edit and holds the name being tried when a kept edit is resumed.
    dessiner_test(bas, {{"fill", "x"}, {"pady", List{0, 6}}}, 300, 480, nom_test);

    auto lbl_erreur = W::make<KitLabel>(bas, Options{{"text", ""},
                                                     {"font", police(12, "bold")},
                                                     {"text_color", couleur(c, "danger")},
                                                     {"anchor", "w"}});
    lbl_erreur->pack({{"fill", "x"}});
    lbl_erreur_ = lbl_erreur;

    dessiner_boutons(bas, {{"fill", "x"}, {"pady", List{4, 16}}}, texte(ptxt_, "save"), 140, 34,
                     texte(ptxt_, "cancel"), Value(110), [this] { annuler(); });

    // The close box is Cancel: the window never closes by itself.
    win->protocol("WM_DELETE_WINDOW", toolkit::Callback(garde([this] { annuler(); })));
    // The rows come last, once their area, the test field and the message label are in place.
    construire();
}

// ------------------------------------------------------------------ messages, save and close

void EditeurPlanFenetre::montrer_message(const std::string& texte_message) {
    // With no live window the message is dropped without an error.
    if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
        lbl->configure({{"text", texte_message}});
    }
}

void EditeurPlanFenetre::apres_enregistrement() {
    // Closing first means ouverte() is already false when the two refreshes run.
    fermer_fenetre();
    if (s_._maj_affichage_plan_rangement) s_._maj_affichage_plan_rangement();
    if (s_._maj_resume_config) s_._maj_resume_config();
}

// Drops the references without destroying a widget, and touches neither edition_ nor reprise_, so
// a kept edit survives it.
void EditeurPlanFenetre::oublier() {
    win_.reset();
    lignes_.oublier();
    zone_.reset();
    e_test_.reset();
    lbl_test_.reset();
    lbl_erreur_.reset();
    var_mode_.reset();
    var_modele_.reset();
}

void EditeurPlanFenetre::fermer_fenetre() {
    // The window is locked here because oublier() resets win_, and the pointer is needed
    // afterwards for destroy.
    auto w = win_.lock();
    if (w) {
        try {
            // A failed release must not stop the closing, so the exception ends here.
            w->grab_release();
        } catch (const std::exception&) {
        }
    }
    // Forgetting comes before destroy, so code that runs during the destruction finds no window
    // and no field to write to.
    oublier();
    if (w && w->_alive) {
        w->destroy();
    }
}

void EditeurPlanFenetre::fermer() {
    fermer_fenetre();
    edition_.clore();
}

void EditeurPlanFenetre::annuler() {
    // The closing is handed over as a callback, so the window stays up while the question about
    // unsaved changes is pending.
    edition_.abandonner([this] { fermer_fenetre(); });
}

void EditeurPlanFenetre::fermer_pour_reouvrir() {
    // Without an open window reprise_ stays untouched, so a language change alone does not cause a
    // resume.
    if (!ouverte()) {
        return;
    }
    // Must precede the closing: fermer_fenetre drops the rows, the mode variable and the test
    // field, and nothing could be taken from them afterwards.
    edition_.retenir();
    fermer_fenetre();
    reprise_ = true;
}

}  // namespace quenza::plan
