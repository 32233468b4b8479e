#include "plan/plan_window.h"

#include "plan/plan_look.h"

#include "platform/error_log.h"
#include "sorting/plan_templates.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <algorithm>

namespace quenza::plan {

using sorting::PlanRule;
using sorting::SortingPlan;
using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::KitScrollableFrame;
using toolkit::KitToplevel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// The column widths, shared by the headers and the row widgets.
FormeLignes forme_lignes() {
    FormeLignes f;
    f.largeur_dossier = 230;
    f.largeur_mots = 300;
    f.largeur_type = 170;
    f.largeur_case = 70;
    return f;
}

}  // namespace

std::shared_ptr<EditeurPlanFenetre> EditeurPlanFenetre::creer(StockagePlan& stockage, ServicesFenetrePlan services) {
    return std::make_shared<EditeurPlanFenetre>(stockage, std::move(services));
}

EditeurPlanFenetre::EditeurPlanFenetre(StockagePlan& stockage, ServicesFenetrePlan services)
    : stockage_(stockage), s_(std::move(services)), lignes_(forme_lignes()) {}

EditeurPlanFenetre::~EditeurPlanFenetre() {
    if (auto w = win_.lock(); w && w->_alive) {
        try {
            w->destroy();
        } catch (...) {
        }
    }
}

texts::Language EditeurPlanFenetre::lang() const { return s_.lang ? s_.lang() : texts::Language(); }

std::shared_ptr<KitToplevel> EditeurPlanFenetre::win() const {
    auto w = win_.lock();
    return w && w->_alive ? w : nullptr;
}

bool EditeurPlanFenetre::ouverte() const { return win() != nullptr; }

std::function<void()> EditeurPlanFenetre::rappel(std::function<void(EditeurPlanFenetre&)> f) {
    std::weak_ptr<EditeurPlanFenetre> faible = weak_from_this();
    return [faible, f = std::move(f)] {
        // Held for the whole call: a row button whose click rebuilds the
        // rows, or Save that closes the window, returns into a live editor.
        if (auto e = faible.lock()) f(*e);
    };
}

DessinLignes EditeurPlanFenetre::dessin_lignes() { return {aff_, txt_, c_, rappels_lignes(weak_from_this())}; }

void EditeurPlanFenetre::confirmer(const std::string& titre, const std::string& texte_question,
                                   std::function<void()> suite) {
    if (s_.confirmer) {
        s_.confirmer(titre, texte_question, std::move(suite));
    }
}

// ------------------------------------------------------------------ opening

void EditeurPlanFenetre::_ouvrir_editeur_plan(bool activer) {
    if (s_.operation_en_cours && s_.operation_en_cours()) {
        return;
    }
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
    const std::string l = lang().str();
    txt_ = sorting::_plan_textes(l);
    c_ = s_.palette ? s_.palette() : look::palette_de_repli();
    aff_ = affichages_plan(lang());
    std::string nom_test;
    std::string mode = "quenza";
    if (reprise_) {
        donnees_ = reprise_->donnees;
        mode = reprise_->mode;
        nom_test = reprise_->nom_test;
        origine_ = reprise_->origine;
        origine_mode_ = reprise_->origine_mode;
        base_ = reprise_->base;
        activer_ = reprise_->activer || activer;
        reprise_.reset();
    } else {
        const SortingPlan plan = sorting::plan_normaliser(stockage_.plan_rangement());
        donnees_.clear();
        for (const PlanRule& r : plan.regles) {
            PlanRule copie;
            copie.dossier = r.dossier;
            copie.mots = r.mots;
            copie.type = r.type;
            copie.annee = r.annee;
            copie.mois = r.mois;
            donnees_.push_back(std::move(copie));
        }
        if (donnees_.empty()) {
            donnees_.push_back(PlanRule{});
        }
        mode = plan.sans_regle;
        origine_ = donnees_;
        origine_mode_ = mode;
        // Recorded only now that a window really opens: the rows shown come
        // from the shared plan of this revision.
        base_ = stockage_.mode_equipe() ? stockage_.equipe().revision_lue() : BaseEdition{};
        activer_ = activer;
    }
    var_mode_ = std::make_shared<toolkit::StringVar>(aff_.mode_affiche(mode));
    construire_fenetre(c_, nom_test);
}

void EditeurPlanFenetre::construire_fenetre(const look::Palette& c, const std::string& nom_test) {
    const std::shared_ptr<W> principale = s_.fenetre_principale ? s_.fenetre_principale() : nullptr;
    auto win = W::make<KitToplevel>(principale);
    win_ = win;
    win->title(Value(texte(txt_, "editor_title")));
    win->geometry(Value(std::to_string(LARGEUR) + "x" + std::to_string(HAUTEUR)));
    win->minsize(LARGEUR_MIN, HAUTEUR_MIN);
    win->transient(Value(principale));
    win->grab_set();
    if (s_.appliquer_icone) {
        try {
            s_.appliquer_icone(*win);
        } catch (const toolkit::KitError&) {
        }
    }

    auto cadre = W::make<KitFrame>(win, Options{{"fg_color", couleur(c, "surface")}, {"corner_radius", 0}});
    cadre->pack({{"fill", "both"}, {"expand", true}});

    W::make<KitLabel>(cadre, Options{{"text", texte(txt_, "editor_title")},
                                     {"font", police(18, "bold")},
                                     {"text_color", couleur(c, "text")},
                                     {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 24}, {"pady", List{18, 2}}});
    W::make<KitLabel>(cadre, Options{{"text", texte(txt_, "editor_intro")},
                                     {"font", police(13)},
                                     {"text_color", couleur(c, "muted")},
                                     {"anchor", "w"},
                                     {"justify", "left"},
                                     {"wraplength", 920}})
        ->pack({{"fill", "x"}, {"padx", 24}, {"pady", List{0, 10}}});

    var_modele_ = std::make_shared<toolkit::StringVar>(aff_.noms_modeles.empty() ? std::string() : aff_.noms_modeles[0]);
    ligne_modele(cadre, {{"fill", "x"}, {"padx", 24}, {"pady", List{0, 10}}}, txt_, c, 240, aff_.noms_modeles,
                 var_modele_, rappel([](EditeurPlanFenetre& e) { e.appliquer_modele(); }));

    auto entetes = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 30}});
    lignes_.entetes(entetes, txt_, c, List{0, 6});

    auto zone = W::make<KitScrollableFrame>(cadre, Value(), 260,
                                            Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 24}, {"pady", List{4, 6}}});
    zone_ = zone;

    auto bas = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 24}});

    auto ligne_ajout = W::make<KitFrame>(bas, Options{{"fg_color", "transparent"}});
    ligne_ajout->pack({{"fill", "x"}, {"pady", List{0, 6}}});
    W::make<KitButton>(ligne_ajout, Value(), 30,
                       bouton_contour(c, texte(txt_, "add_rule"), police(12, "bold"),
                                      rappel([](EditeurPlanFenetre& e) { e.ajouter(); })))
        ->pack({{"side", "left"}});
    W::make<KitLabel>(ligne_ajout, Options{{"text", texte(txt_, "unmatched_label")},
                                           {"font", police(12)},
                                           {"text_color", couleur(c, "muted")}})
        ->pack({{"side", "left"}, {"padx", List{18, 6}}});
    Options options_mode = menu(c, aff_.modes_affiches, var_mode_);
    options_mode.emplace_back("command", Callback(rappel([](EditeurPlanFenetre& e) { e.maj_test(); })));
    W::make<KitOptionMenu>(ligne_ajout, 210, 30, options_mode)->pack({{"side", "left"}});

    W::make<KitLabel>(bas, Options{{"text", texte(txt_, "tips")},
                                   {"font", police(12)},
                                   {"text_color", couleur(c, "muted")},
                                   {"anchor", "w"},
                                   {"justify", "left"},
                                   {"wraplength", 920}})
        ->pack({{"fill", "x"}, {"pady", List{2, 8}}});

    const LigneTest essai = ligne_test(bas, {{"fill", "x"}, {"pady", List{0, 6}}}, txt_, c, 300, 480, nom_test);
    e_test_ = essai.entree;
    lbl_test_ = essai.resultat;

    auto lbl_erreur = W::make<KitLabel>(bas, Options{{"text", ""},
                                                     {"font", police(12, "bold")},
                                                     {"text_color", couleur(c, "danger")},
                                                     {"anchor", "w"}});
    lbl_erreur->pack({{"fill", "x"}});
    lbl_erreur_ = lbl_erreur;

    auto boutons = W::make<KitFrame>(bas, Options{{"fg_color", "transparent"}});
    boutons->pack({{"fill", "x"}, {"pady", List{4, 16}}});
    W::make<KitButton>(boutons, 140, 34,
                       bouton_plein(c, texte(txt_, "save"), police(13, "bold"),
                                    rappel([](EditeurPlanFenetre& e) { e.enregistrer(); })))
        ->pack({{"side", "right"}});
    W::make<KitButton>(boutons, 110, 34,
                       bouton_contour(c, texte(txt_, "cancel"), police(13),
                                      rappel([](EditeurPlanFenetre& e) { e.annuler(); })))
        ->pack({{"side", "right"}, {"padx", List{0, 8}}});

    auto test = rappel([](EditeurPlanFenetre& e) { e.maj_test(); });
    essai.entree->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
    // The close box is Cancel: the window never closes by itself.
    win->protocol("WM_DELETE_WINDOW", Callback(rappel([](EditeurPlanFenetre& e) { e.annuler(); })));
    construire();
}

// ------------------------------------------------------------------ rule rows

void EditeurPlanFenetre::ajouter_widgets(std::size_t index, const PlanRule& regle) {
    lignes_.ajouter(zone_.lock(), index, regle, dessin_lignes());
}

void EditeurPlanFenetre::construire() {
    lignes_.construire(zone_.lock(), donnees_, dessin_lignes());
    if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
        lbl->configure({{"text", ""}});
    }
    maj_test();
}

void EditeurPlanFenetre::deplacer(std::size_t index, int sens) {
    donnees_ = lire_lignes();
    if (echanger_voisin(donnees_, index, sens)) {
        construire();
    }
}

void EditeurPlanFenetre::supprimer(std::size_t index) {
    donnees_ = lire_lignes();
    if (index >= donnees_.size()) {
        return;
    }
    auto retirer = rappel([index](EditeurPlanFenetre& e) {
        if (!e.ouverte()) return;
        e.donnees_ = e.lire_lignes();
        if (index >= e.donnees_.size()) return;
        e.donnees_.erase(e.donnees_.begin() + static_cast<std::ptrdiff_t>(index));
        e.construire();
    });
    if (ligne_vide(donnees_[index])) {
        retirer();
        return;
    }
    const std::string l = lang().str();
    confirmer(texte(txt_, "editor_title"),
              remplacer(sorting::plan_text(l, "delete_confirm"), "{n}", std::to_string(index + 1)), std::move(retirer));
}

void EditeurPlanFenetre::ajouter() {
    donnees_ = lire_lignes();
    if (donnees_.size() >= static_cast<std::size_t>(PLAN_MAX_REGLES)) {
        if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
            lbl->configure({{"text", texte(txt_, "err_max")}});
        }
        return;
    }
    donnees_.push_back(PlanRule{});
    construire();
}

void EditeurPlanFenetre::appliquer_modele() {
    const std::string cle = aff_.modele_de(var_modele_ ? var_modele_->get() : std::string());
    auto appliquer = rappel([cle](EditeurPlanFenetre& e) {
        if (!e.ouverte()) return;
        e.donnees_ = regles_du_modele(cle, e.lang().str());
        e.construire();
    });
    const std::vector<PlanRule> a_l_ecran = lire_lignes();
    if (std::all_of(a_l_ecran.begin(), a_l_ecran.end(), [](const PlanRule& r) { return ligne_vide(r); })) {
        appliquer();
        return;
    }
    confirmer(texte(txt_, "editor_title"), sorting::plan_text(lang().str(), "template_confirm"), std::move(appliquer));
}

// ------------------------------------------------------------------ test, save and close

std::vector<PlanRule> EditeurPlanFenetre::lire_lignes() const { return lignes_.lire(aff_); }

std::string EditeurPlanFenetre::mode_courant() const {
    return aff_.mode_de(var_mode_ ? var_mode_->get() : std::string());
}

void EditeurPlanFenetre::maj_test() {
    try {
        auto entree = e_test();
        auto lbl = lbl_test();
        if (!entree || !lbl || !entree->_alive || !lbl->_alive) {
            return;
        }
        const SortDate maintenant = s_.maintenant ? s_.maintenant() : SortDate::now();
        const std::string format = s_.format_mois ? s_.format_mois() : std::string();
        lbl->configure({{"text", texte_test_plan(lire_lignes(), mode_courant(), entree->get(), maintenant, format,
                                                 lang().str())}});
    } catch (const std::exception&) {
        // The label keeps its text.
        log_exception("Test d'un nom de fichier du plan de rangement :");
    }
}

void EditeurPlanFenetre::enregistrer() {
    const std::string l = lang().str();
    const LignesEnregistrables valides = valider_lignes(lire_lignes(), l);
    if (valides.erreur) {
        if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
            lbl->configure({{"text", *valides.erreur}});
        }
        return;
    }
    // Saving never switches off a plan that was on, and switches it on only
    // when the window was opened to do so.
    SortingPlan brut;
    brut.actif = stockage_.plan_rangement().actif || activer_;
    brut.sans_regle = mode_courant();
    brut.regles = valides.propres;
    SortingPlan nouveau = sorting::plan_normaliser(brut);
    if (nouveau.regles.empty()) {
        nouveau.actif = false;
    }
    // The storage stores the plan the field holds.
    const SortingPlan ancien = stockage_.plan_rangement();
    stockage_.plan_rangement() = nouveau;
    bool ok = false;
    try {
        ok = stockage_._sauvegarder_plan_rangement(base_);
    } catch (...) {
        log_exception("Enregistrement du plan de rangement :");
        ok = false;
    }
    if (!ok) {
        stockage_.plan_rangement() = ancien;
        if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
            lbl->configure({{"text", stockage_.message_echec(l)}});
        }
        return;
    }
    fermer();
    if (s_._maj_affichage_plan_rangement) s_._maj_affichage_plan_rangement();
    if (s_._maj_resume_config) s_._maj_resume_config();
}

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

void EditeurPlanFenetre::fermer() {
    auto w = win_.lock();
    if (w) {
        try {
            w->grab_release();
        } catch (const std::exception&) {
        }
    }
    oublier();
    donnees_.clear();
    base_.reset();
    if (w && w->_alive) {
        w->destroy();
    }
}

void EditeurPlanFenetre::annuler() {
    if (!modifications_non_enregistrees()) {
        fermer();
        return;
    }
    confirmer(sorting::plan_text(lang().str(), "unsaved_title"), sorting::plan_text(lang().str(), "unsaved_discard"),
              rappel([](EditeurPlanFenetre& e) { e.fermer(); }));
}

bool EditeurPlanFenetre::modifications_non_enregistrees() const {
    if (!ouverte()) {
        return false;
    }
    return lire_lignes() != origine_ || mode_courant() != origine_mode_;
}

void EditeurPlanFenetre::fermer_pour_reouvrir() {
    if (!ouverte()) {
        return;
    }
    Reprise r;
    r.donnees = lire_lignes();
    r.mode = mode_courant();
    if (auto e = e_test()) r.nom_test = e->get();
    r.origine = origine_;
    r.origine_mode = origine_mode_;
    r.base = base_;
    r.activer = activer_;
    fermer();
    reprise_ = std::move(r);
}

}  // namespace quenza::plan
