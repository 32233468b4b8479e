#include "plan/plan_editor.h"

#include "plan/plan_look.h"
#include "platform/error_log.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"

namespace quenza::plan {

using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// The column widths, shared by the headers and the row widgets; a row's
// controls take the drawing's state.
FormeLignes forme_lignes() {
    return {.largeur_dossier = 220,
            .largeur_mots = 280,
            .largeur_type = 160,
            .largeur_case = 66,
            .etat = "normal",
            .ignorer_toute_erreur = true};
}

// Each page rebuild draws the edit again: a message stays until the edit
// ends; the first rules a plan is given switch it on; a plan shared without
// a team code asks before each save.
const ReglesEdition REGLES{.cle_titre_questions = "title",
                           .reconstruction_efface_message = false,
                           .premieres_regles_allument = true,
                           .confirmer_plan_partage_sans_code = true};

}  // namespace

std::shared_ptr<EditeurPlanIntegre> EditeurPlanIntegre::creer(StockagePlan& stockage, ServicesEditeurPlan services) {
    return std::make_shared<EditeurPlanIntegre>(stockage, std::move(services));
}

EditeurPlanIntegre::EditeurPlanIntegre(StockagePlan& stockage, ServicesEditeurPlan services)
    : EditeurRegles(stockage, REGLES, services, forme_lignes()),
      s_(std::move(services)) {}

std::shared_ptr<W> EditeurPlanIntegre::zone_lignes() const { return zone_.lock(); }

// ------------------------------------------------------------------ the edit

void EditeurPlanIntegre::nouvelle_edition() {
    edition_.commencer();
    mode_equipe_ = stockage_.equipe()._equipe_mode();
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
    if (edition_.en_cours() && mode == mode_equipe_ && modifications_non_enregistrees()) {
        return;
    }
    nouvelle_edition();
}

void EditeurPlanIntegre::retenir() {
    try {
        edition_.retenir();
    } catch (const toolkit::KitError&) {
        // Rows already torn down: the edit keeps what it last read.
    }
}

void EditeurPlanIntegre::montrer_message(const std::string& texte_message) {
    if (auto lbl = lbl_message(); lbl && lbl->_alive) {
        lbl->configure({{"text", texte_message}, {"text_color", couleur(c_, "danger")}});
    }
}

void EditeurPlanIntegre::apres_enregistrement() {
    // The next drawing starts a new edit from the plan just saved.
    if (s_._maj_resume_config) s_._maj_resume_config();
    if (s_.reconstruire_plus_tard) s_.reconstruire_plus_tard();
}

void EditeurPlanIntegre::abandonner() {
    edition_.abandonner([this] {
        if (s_.reconstruire) s_.reconstruire();
    });
}

// ------------------------------------------------------------------ drawing

void EditeurPlanIntegre::_ent_editeur_integre(const std::shared_ptr<W>& parent, const look::Palette& c,
                                              const Json& txt) {
    if (!edition_.en_cours()) {
        nouvelle_edition();
    }
    debut_dessin(lang(), c, edition_.mode());
    lecture_ = stockage_.equipe()._equipe_lecture_seule();
    const std::string etat = lecture_ ? "disabled" : "normal";
    lignes_.forme().etat = etat;
    lignes_.forme().sans_boutons = lecture_;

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
        aide(dessiner_modele(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{14, 8}}}, 230), "modeles", 0);
    }

    auto entetes = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 16}, {"pady", lecture_ ? List{10, 0} : List{0, 0}}});
    lignes_.entetes(entetes, ptxt_, c, List{6, 6});
    aide(entetes, "regles", 0);

    auto zone = W::make<KitFrame>(carte, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 6}}});
    zone_ = zone;
    suivre_largeur_zone();

    auto bas = dessiner_ajout(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{0, 6}}},
                              lecture_ ? std::string() : texte(txt, "add_rule"), 16, etat);
    aide(bas, "sans_regle", 0);

    dessiner_astuces(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{4, 8}}}, 900);

    const LigneTest essai =
        dessiner_test(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{0, 8}}}, 280, 460, edition_.nom_test());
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

    auto lbl_message = W::make<KitLabel>(carte, Options{{"text", edition_.message()},
                                                        {"font", police(12, "bold")},
                                                        {"text_color", couleur(c, "danger")},
                                                        {"anchor", "w"},
                                                        {"justify", "left"},
                                                        {"wraplength", 900}});
    lbl_message->pack({{"fill", "x"}, {"padx", 16}});
    lbl_message_ = lbl_message;

    if (!lecture_) {
        dessiner_boutons(carte, {{"fill", "x"}, {"padx", 16}, {"pady", List{4, 16}}}, texte(txt, "save"), 170, 36,
                         texte(txt, "reload"), Value(), [this] { abandonner(); });
    } else {
        W::make<KitFrame>(carte, Value(), 8, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
    }
    construire();
}

}  // namespace quenza::plan
