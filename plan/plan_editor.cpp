#include "plan/plan_editor.h"

#include "plan/plan_look.h"

#include "platform/error_log.h"
#include "sorting/category.h"
#include "sorting/plan_decisions.h"
#include "sorting/plan_rules.h"
#include "sorting/plan_templates.h"
#include "sorting/plan_text.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/variables.h"

#include <QString>

#include <algorithm>

namespace quenza::plan {

using sorting::PlanRule;
using sorting::SortingPlan;
using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// The column widths, shared by the headers and the row widgets.
FormeLignes forme_lignes() {
    FormeLignes f;
    f.largeur_dossier = 220;
    f.largeur_mots = 280;
    f.largeur_type = 160;
    f.largeur_case = 66;
    f.etat = "normal";
    f.ignorer_toute_erreur = true;
    return f;
}

}  // namespace

std::shared_ptr<EditeurPlanIntegre> EditeurPlanIntegre::creer(StockagePlan& stockage, ServicesEditeurPlan services) {
    return std::make_shared<EditeurPlanIntegre>(stockage, std::move(services));
}

EditeurPlanIntegre::EditeurPlanIntegre(StockagePlan& stockage, ServicesEditeurPlan services)
    : stockage_(stockage), s_(std::move(services)), lignes_(forme_lignes()) {}

texts::Language EditeurPlanIntegre::lang() const { return s_.lang ? s_.lang() : texts::Language(); }

bool EditeurPlanIntegre::dessine() const {
    auto z = zone_.lock();
    return z && z->_alive;
}

std::function<void()> EditeurPlanIntegre::rappel(std::function<void(EditeurPlanIntegre&)> f) {
    std::weak_ptr<EditeurPlanIntegre> faible = weak_from_this();
    return [faible, f = std::move(f)] {
        // Held for the whole call: a row button whose click rebuilds the
        // rows, or a discard that rebuilds the page, returns into a live
        // editor.
        if (auto e = faible.lock()) f(*e);
    };
}

DessinLignes EditeurPlanIntegre::dessin_lignes(const Json& ptxt) {
    return {aff_, ptxt, c_, rappels_lignes(weak_from_this())};
}

void EditeurPlanIntegre::confirmer(const std::string& titre, const std::string& texte_question,
                                   std::function<void()> suite) {
    if (s_.confirmer) {
        s_.confirmer(titre, texte_question, std::move(suite));
    }
}

// ------------------------------------------------------------------ the edit

void EditeurPlanIntegre::nouvelle_edition() {
    const SortingPlan plan = sorting::plan_normaliser(stockage_.plan_rangement());
    donnees_ = plan.regles;
    if (donnees_.empty()) {
        donnees_.push_back(PlanRule{});
    }
    mode_ = plan.sans_regle;
    origine_ = donnees_;
    origine_mode_ = mode_;
    mode_equipe_ = stockage_.equipe()._equipe_mode();
    // The revision the rows are taken from: a later save is compared with
    // it, whatever is read meanwhile.
    base_ = mode_equipe_ == "equipe" ? stockage_.equipe().revision_lue() : BaseEdition{};
    message_ = {};
    en_cours_ = true;
}

void EditeurPlanIntegre::preparer() {
    std::string mode = "poste";
    try {
        mode = stockage_.equipe()._equipe_mode();
        if (mode == "equipe") {
            stockage_.equipe()._equipe_rafraichir();
        }
    } catch (...) {
        // The last plan known stays: the editor opens on it.
        log_exception("Éditeur du plan, lecture du plan d'équipe :");
    }
    if (en_cours_ && mode == mode_equipe_ && modifications_non_enregistrees()) {
        return;
    }
    nouvelle_edition();
}

void EditeurPlanIntegre::retenir() {
    if (!dessine()) {
        return;
    }
    try {
        donnees_ = lire_lignes();
        mode_ = mode_courant();
        if (auto e = e_test()) nom_test_ = e->get();
    } catch (const toolkit::KitError&) {
        // Rows already torn down: the edit keeps what it last read.
    }
}

void EditeurPlanIntegre::clore_edition() {
    en_cours_ = false;
    message_ = {};
}

bool EditeurPlanIntegre::modifications_non_enregistrees() const {
    if (!en_cours_) {
        return false;
    }
    if (dessine()) {
        return lire_lignes() != origine_ || mode_courant() != origine_mode_;
    }
    return donnees_ != origine_ || mode_ != origine_mode_;
}

void EditeurPlanIntegre::montrer_message(std::function<std::string(const std::string&)> message) {
    message_ = std::move(message);
    if (auto lbl = lbl_message(); lbl && lbl->_alive) {
        lbl->configure({{"text", message_ ? message_(lang().str()) : std::string()}, {"text_color", couleur(c_, "danger")}});
    }
}

// ------------------------------------------------------------------ drawing

void EditeurPlanIntegre::_ent_editeur_integre(const std::shared_ptr<W>& parent, const look::Palette& c,
                                              const Json& txt) {
    if (!en_cours_) {
        nouvelle_edition();
    }
    c_ = c;
    txt_ = txt;
    const std::string l = lang().str();
    const Json& ptxt = sorting::_plan_textes(l);
    lecture_ = stockage_.equipe()._equipe_lecture_seule();
    etat_ = lecture_ ? "disabled" : "normal";
    erreur_test_notee_ = false;
    lignes_.oublier();
    lignes_.forme().etat = etat_;
    lignes_.forme().sans_boutons = lecture_;
    aff_ = affichages_plan(lang());

    auto aide = [this, &c](const std::shared_ptr<W>& rangee, const char* cle, int marge) {
        if (s_.aide) s_.aide(rangee, cle, c, marge);
    };

    auto carte = W::make<KitFrame>(parent, Options{{"fg_color", couleur(c, "surface")},
                                                   {"corner_radius", 14},
                                                   {"border_width", 1},
                                                   {"border_color", couleur(c, "border")}});
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    carte_ = carte;

    if (!lecture_) {
        var_modele_ =
            std::make_shared<toolkit::StringVar>(aff_.noms_modeles.empty() ? std::string() : aff_.noms_modeles[0]);
        auto ligne = ligne_modele(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{14, 8}}}, ptxt, c, 230,
                                  aff_.noms_modeles, var_modele_,
                                  rappel([](EditeurPlanIntegre& e) { e.appliquer_modele(); }));
        aide(ligne, "modeles", 0);
    } else {
        var_modele_.reset();
    }

    auto entetes = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 16}, {"pady", lecture_ ? List{10, 0} : List{0, 0}}});
    lignes_.entetes(entetes, ptxt, c, List{6, 6});
    aide(entetes, "regles", 0);

    auto zone = W::make<KitFrame>(carte, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 6}}});
    zone_ = zone;

    auto bas = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 6}}});
    var_mode_ = std::make_shared<toolkit::StringVar>(aff_.mode_affiche(mode_));
    if (!lecture_) {
        W::make<KitButton>(bas, Value(), 30,
                           bouton_contour(c, texte(txt, "add_rule"), police(12, "bold"),
                                          rappel([](EditeurPlanIntegre& e) { e.ajouter(); })))
            ->pack({{"side", "left"}});
    }
    W::make<KitLabel>(bas, Options{{"text", texte(ptxt, "unmatched_label")},
                                   {"font", police(12)},
                                   {"text_color", couleur(c, "muted")}})
        ->pack({{"side", "left"}, {"padx", List{16, 6}}});
    Options options_mode = menu(c, aff_.modes_affiches, var_mode_);
    options_mode.emplace_back("state", etat_);
    options_mode.emplace_back("command", Callback(rappel([](EditeurPlanIntegre& e) { e.maj_test(); })));
    W::make<KitOptionMenu>(bas, 210, 30, options_mode)->pack({{"side", "left"}});
    aide(bas, "sans_regle", 0);

    W::make<KitLabel>(carte, Options{{"text", texte(ptxt, "tips")},
                                     {"font", police(12)},
                                     {"text_color", couleur(c, "muted")},
                                     {"anchor", "w"},
                                     {"justify", "left"},
                                     {"wraplength", 900}})
        ->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 8}}});

    const LigneTest essai =
        ligne_test(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{0, 8}}}, ptxt, c, 280, 460, nom_test_);
    e_test_ = essai.entree;
    lbl_test_ = essai.resultat;
    // In the page the answer often gets less than its wrap width: it wraps
    // to the width it is given, so its last words are never cut.
    std::weak_ptr<KitLabel> resultat = essai.resultat;
    essai.resultat->bind("<Configure>", [resultat](const toolkit::Event&) {
        auto l = resultat.lock();
        if (!l || !l->_alive) return;
        // The label paints its lines a few pixels wider than its wrap width.
        const std::int64_t retour = l->winfo_width() - 6;
        if (retour > 40 && l->cget("wraplength") != Value(retour)) l->configure({{"wraplength", retour}});
    });
    aide(essai.cadre, "tester", 6);

    auto lbl_message = W::make<KitLabel>(carte, Options{{"text", message_ ? message_(l) : std::string()},
                                                        {"font", police(12, "bold")},
                                                        {"text_color", couleur(c, "danger")},
                                                        {"anchor", "w"},
                                                        {"justify", "left"},
                                                        {"wraplength", 900}});
    lbl_message->pack({{"fill", "x"}, {"padx", 16}});
    lbl_message_ = lbl_message;

    if (!lecture_) {
        auto boutons = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
        boutons->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 16}}});
        W::make<KitButton>(boutons, 170, 36,
                           bouton_plein(c, texte(txt, "save"), police(13, "bold"),
                                        rappel([](EditeurPlanIntegre& e) { e.enregistrer(); })))
            ->pack({{"side", "right"}});
        W::make<KitButton>(boutons, Value(), 36,
                           bouton_contour(c, texte(txt, "reload"), police(13),
                                          rappel([](EditeurPlanIntegre& e) { e.abandonner(); })))
            ->pack({{"side", "right"}, {"padx", List{0, 8}}});
    } else {
        W::make<KitFrame>(carte, Value(), 8, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
    }

    auto test = rappel([](EditeurPlanIntegre& e) { e.maj_test(); });
    essai.entree->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
    construire();
}

// ------------------------------------------------------------------ rule rows

void EditeurPlanIntegre::ajouter_widgets(std::size_t index, const PlanRule& regle) {
    lignes_.ajouter(zone_.lock(), index, regle, dessin_lignes(sorting::_plan_textes(lang().str())));
}

void EditeurPlanIntegre::construire() {
    lignes_.construire(zone_.lock(), donnees_, dessin_lignes(sorting::_plan_textes(lang().str())));
    maj_test();
}

std::vector<PlanRule> EditeurPlanIntegre::lire_lignes() const { return lignes_.lire(aff_); }

void EditeurPlanIntegre::ajouter() {
    if (dessine()) donnees_ = lire_lignes();
    if (donnees_.size() >= static_cast<std::size_t>(PLAN_MAX_REGLES)) {
        montrer_message([](const std::string& l) { return sorting::plan_text(l, "err_max"); });
        return;
    }
    donnees_.push_back(PlanRule{});
    construire();
}

void EditeurPlanIntegre::deplacer(std::size_t i, int sens) {
    if (dessine()) donnees_ = lire_lignes();
    if (echanger_voisin(donnees_, i, sens)) {
        construire();
    }
}

void EditeurPlanIntegre::supprimer(std::size_t i) {
    if (dessine()) donnees_ = lire_lignes();
    if (i >= donnees_.size()) {
        return;
    }
    auto retirer = rappel([i](EditeurPlanIntegre& e) {
        // A background redraw may have come meanwhile: the rows on screen
        // are the edit's either way.
        if (e.dessine()) e.donnees_ = e.lire_lignes();
        if (i >= e.donnees_.size()) return;
        e.donnees_.erase(e.donnees_.begin() + static_cast<std::ptrdiff_t>(i));
        if (e.donnees_.empty()) e.donnees_.push_back(PlanRule{});
        e.construire();
    });
    if (ligne_vide(donnees_[i])) {
        retirer();
        return;
    }
    const std::string l = lang().str();
    confirmer(sorting::plan_text(l, "title"),
              remplacer(sorting::plan_text(l, "delete_confirm"), "{n}", std::to_string(i + 1)), std::move(retirer));
}

void EditeurPlanIntegre::appliquer_modele() {
    const std::string cle = aff_.modele_de(var_modele_ ? var_modele_->get() : std::string());
    auto appliquer = rappel([cle](EditeurPlanIntegre& e) {
        e.donnees_ = regles_du_modele(cle, e.lang().str());
        e.construire();
    });
    const std::vector<PlanRule> a_l_ecran = dessine() ? lire_lignes() : donnees_;
    const bool quelque_chose =
        std::any_of(a_l_ecran.begin(), a_l_ecran.end(), [](const PlanRule& r) { return !ligne_vide(r); });
    if (!quelque_chose) {
        appliquer();
        return;
    }
    const std::string l = lang().str();
    confirmer(sorting::plan_text(l, "title"), sorting::plan_text(l, "template_confirm"), std::move(appliquer));
}

// ------------------------------------------------------------------ test and save

std::string EditeurPlanIntegre::mode_courant() const {
    if (!var_mode_) {
        return mode_;
    }
    return aff_.mode_de(var_mode_->get());
}

void EditeurPlanIntegre::maj_test() {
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
    } catch (...) {
        // The label keeps its text; one log line per drawing, not one per key.
        if (!erreur_test_notee_) {
            erreur_test_notee_ = true;
            log_exception("Test d'un nom de fichier du plan de rangement :");
        }
    }
}

void EditeurPlanIntegre::enregistrer() {
    const std::vector<PlanRule> lignes = dessine() ? lire_lignes() : donnees_;
    // The message follows the language of later drawings of this edit.
    if (valider_lignes(lignes, lang().str()).erreur) {
        montrer_message([lignes](const std::string& l) { return valider_lignes(lignes, l).erreur.value_or(""); });
        return;
    }
    std::vector<PlanRule> propres = valider_lignes(lignes, lang().str()).propres;
    // The first rules given to a plan switch it on; otherwise it stays as
    // the user left it.
    const SortingPlan& courant = stockage_.plan_rangement();
    SortingPlan brut;
    brut.actif = courant.actif || courant.regles.empty();
    brut.sans_regle = mode_courant();
    brut.regles = std::move(propres);
    SortingPlan nouveau = sorting::plan_normaliser(brut);
    if (nouveau.regles.empty()) {
        nouveau.actif = false;
    }
    // The base goes with the rows it belongs to, even if the confirmation
    // waits while the shared plan is read again.
    const BaseEdition base = base_;
    if (stockage_.mode_equipe() && !stockage_.equipe()._equipe_a_un_code()) {
        confirmer(texte(txt_, "confirm_title"), texte(txt_, "confirm_text"),
                  rappel([nouveau, base](EditeurPlanIntegre& e) { e.ecrire(nouveau, base); }));
        return;
    }
    ecrire(nouveau, base);
}

void EditeurPlanIntegre::ecrire(const SortingPlan& nouveau, const BaseEdition& base) {
    const SortingPlan ancien = stockage_.plan_rangement();
    stockage_.plan_rangement() = nouveau;
    bool ok = false;
    try {
        ok = stockage_._sauvegarder_plan_rangement(base);
    } catch (...) {
        // Whatever went wrong, the program must not go on with a plan that
        // is not stored.
        log_exception("Enregistrement du plan de rangement :");
        ok = false;
    }
    if (!ok) {
        stockage_.plan_rangement() = ancien;
        if (stockage_.mode_equipe()) {
            const std::string m = stockage_.message_echec(lang().str());
            montrer_message([m](const std::string&) { return m; });
        } else {
            montrer_message([](const std::string& l) { return sorting::plan_text(l, "err_save"); });
        }
        return;
    }
    // The next drawing starts a new edit from the plan just saved.
    en_cours_ = false;
    message_ = {};
    if (s_._maj_resume_config) s_._maj_resume_config();
    if (s_.reconstruire_plus_tard) s_.reconstruire_plus_tard();
}

void EditeurPlanIntegre::abandonner() {
    auto revenir = rappel([](EditeurPlanIntegre& e) {
        e.en_cours_ = false;
        if (e.s_.reconstruire) e.s_.reconstruire();
    });
    if (!modifications_non_enregistrees()) {
        revenir();
        return;
    }
    const std::string l = lang().str();
    confirmer(sorting::plan_text(l, "unsaved_title"), sorting::plan_text(l, "unsaved_discard"), std::move(revenir));
}

}  // namespace quenza::plan
