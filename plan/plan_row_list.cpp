#include "plan/plan_row_list.h"

#include "plan/plan_look.h"
#include "sorting/plan_templates.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <QFontMetricsF>

#include <cmath>
#include <utility>

namespace quenza::plan {

using sorting::PlanRule;
using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

void LignesRegles::entetes(const std::shared_ptr<W>& entetes, const Json& textes, const look::Palette& c,
                           const Value& padx_premier) const {
    const std::pair<const char*, int> colonnes[] = {{"col_folder", forme_.largeur_dossier},
                                                    {"col_words", forme_.largeur_mots},
                                                    {"col_type", forme_.largeur_type},
                                                    {"col_year", forme_.largeur_case},
                                                    {"col_month", forme_.largeur_case}};
    // Each header stands in a cell exactly as wide as its column, so a long
    // header wraps inside it instead of pushing the next ones off their
    // controls; the cells are two lines high only when a header needs it.
    const Value font = police(12, "bold");
    const QFont qfont = toolkit::_qfont(font);
    const double ligne = QFontMetricsF(qfont).lineSpacing() / toolkit::K;
    bool deux_lignes = false;
    for (const auto& [cle, largeur] : colonnes) {
        if (!toolkit::_line_fits(qfont, QString::fromStdString(texte(textes, cle)),
                                 static_cast<double>(toolkit::S(largeur)))) {
            deux_lignes = true;
        }
    }
    const int hauteur = static_cast<int>(std::ceil((deux_lignes ? 2 : 1) * ligne)) + 4;
    bool premiere = true;
    for (const auto& [cle, largeur] : colonnes) {
        auto cellule = W::make<KitFrame>(entetes, largeur, hauteur,
                                         Options{{"fg_color", "transparent"}, {"corner_radius", 0}});
        cellule->pack_propagate(false);
        cellule->pack({{"side", "left"}, {"padx", premiere ? padx_premier : Value(List{0, 6})}});
        W::make<KitLabel>(cellule, Options{{"text", texte(textes, cle)},
                                           {"anchor", "w"},
                                           {"justify", "left"},
                                           {"padx", 0},
                                           {"wraplength", largeur},
                                           {"font", font},
                                           {"text_color", couleur(c, "muted")}})
            ->pack({{"fill", "both"}, {"expand", true}});
        premiere = false;
    }
}

void LignesRegles::ajouter(const std::shared_ptr<W>& zone, std::size_t index, const PlanRule& regle,
                           const DessinLignes& dessin) {
    if (!zone || !zone->_alive) {
        return;
    }
    const look::Palette& c = dessin.couleurs;
    const std::function<void()> test = dessin.rappels.test;

    PlanRuleRow row;
    row.cadre = W::make<KitFrame>(zone, Options{{"fg_color", "transparent"}});
    row.cadre->pack({{"fill", "x"}, {"padx", 6}, {"pady", 3}});

    auto entree = [&](int largeur, const std::string& contenu, const char* indication) {
        auto e = W::make<KitEntry>(row.cadre, largeur, 30, champ(c, texte(dessin.textes, indication)));
        // Inserted into the empty entry, so the placeholder shows only for an
        // empty text, and before the state, so a read-only row still shows it.
        if (!contenu.empty()) e->insert(0, contenu);
        if (!forme_.etat.empty()) e->configure({{"state", forme_.etat}});
        e->pack({{"side", "left"}, {"padx", List{0, 6}}});
        e->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
        return e;
    };
    row.dossier = entree(forme_.largeur_dossier, regle.dossier, "ph_folder");
    row.mots = entree(forme_.largeur_mots, regle.mots, "ph_words");

    row.type = std::make_shared<toolkit::StringVar>(dessin.affichages.type_affiche(regle.type));
    Options options_type = menu(c, dessin.affichages.types_affiches, row.type);
    if (!forme_.etat.empty()) options_type.emplace_back("state", forme_.etat);
    options_type.emplace_back("command", Callback(test));
    row.menu_type = W::make<KitOptionMenu>(row.cadre, forme_.largeur_type, 30, options_type);
    row.menu_type->pack({{"side", "left"}, {"padx", List{0, 6}}});

    auto case_a_cocher = [&](bool valeur, std::shared_ptr<toolkit::BooleanVar>& var) {
        var = std::make_shared<toolkit::BooleanVar>(valeur);
        Options options{{"text", ""},
                        {"variable", var},
                        {"checkbox_width", 18},
                        {"checkbox_height", 18},
                        {"fg_color", couleur(c, "business")},
                        {"hover_color", couleur(c, "business")}};
        if (!forme_.etat.empty()) options.emplace_back("state", forme_.etat);
        options.emplace_back("command", Callback(test));
        auto chk = W::make<KitCheckBox>(row.cadre, forme_.largeur_case, Value(), options);
        chk->pack({{"side", "left"}, {"padx", List{0, 6}}});
        return chk;
    };
    row.chk_annee = case_a_cocher(regle.annee, row.annee);
    row.chk_mois = case_a_cocher(regle.mois, row.mois);

    if (!forme_.sans_boutons) {
        auto bouton = [&](const char* signe, const char* survol, const char* encre, std::function<void()> commande) {
            return W::make<KitButton>(row.cadre, 30, 30,
                                      Options{{"text", signe},
                                              {"corner_radius", 8},
                                              {"fg_color", couleur(c, "surface")},
                                              {"hover_color", couleur(c, survol)},
                                              {"text_color", couleur(c, encre)},
                                              {"font", police(13, "bold")},
                                              {"command", Callback(std::move(commande))}});
        };
        // Each button keeps the index its row had when built: every change of
        // order or length rebuilds all rows, and so renews them.
        const auto deplacer = dessin.rappels.deplacer;
        const auto supprimer = dessin.rappels.supprimer;
        row.haut = bouton("\u2191", "border", "text", [deplacer, index] { deplacer(index, -1); });
        row.haut->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.bas = bouton("\u2193", "border", "text", [deplacer, index] { deplacer(index, 1); });
        row.bas->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.supprimer = bouton("\u2715", "danger_bg", "danger", [supprimer, index] { supprimer(index); });
        row.supprimer->pack({{"side", "left"}});
    }
    lignes_.push_back(std::move(row));
}

void LignesRegles::vider() {
    for (PlanRuleRow& row : lignes_) {
        try {
            // The toolkit only hides and detaches here; the Qt objects go
            // on a later turn, so a row button may be the caller.
            if (row.cadre) row.cadre->destroy();
        } catch (const std::exception&) {
        } catch (...) {
            if (!forme_.ignorer_toute_erreur) throw;
        }
    }
    lignes_.clear();
}

void LignesRegles::construire(const std::shared_ptr<W>& zone, std::vector<PlanRule> regles,
                              const DessinLignes& dessin) {
    vider();
    for (std::size_t i = 0; i < regles.size(); ++i) {
        ajouter(zone, i, regles[i], dessin);
    }
}

std::vector<PlanRule> LignesRegles::lire(const AffichagesPlan& affichages) const {
    std::vector<PlanRule> out;
    out.reserve(lignes_.size());
    for (const PlanRuleRow& row : lignes_) {
        PlanRule r;
        r.dossier = row.dossier ? rogner(row.dossier->get()) : std::string();
        r.mots = row.mots ? rogner(row.mots->get()) : std::string();
        r.type = row.type ? affichages.type_de(row.type->get()) : std::string("all");
        r.annee = row.annee && row.annee->get();
        r.mois = row.mois && row.mois->get();
        out.push_back(std::move(r));
    }
    return out;
}

std::shared_ptr<KitFrame> ligne_modele(const std::shared_ptr<W>& parent, const Options& place, const Json& textes,
                                       const look::Palette& c, int largeur, const std::vector<std::string>& noms,
                                       const std::shared_ptr<toolkit::StringVar>& choix,
                                       std::function<void()> appliquer) {
    auto ligne = W::make<KitFrame>(parent, Options{{"fg_color", "transparent"}});
    ligne->pack(place);
    W::make<KitLabel>(ligne, Options{{"text", texte(textes, "template_label")},
                                     {"font", police(13, "bold")},
                                     {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    // Choosing a template changes nothing until it is applied.
    W::make<KitOptionMenu>(ligne, largeur, 30, menu(c, noms, choix))->pack({{"side", "left"}, {"padx", List{0, 8}}});
    W::make<KitButton>(ligne, Value(), 30,
                       bouton_plein(c, texte(textes, "template_apply"), police(12, "bold"), std::move(appliquer)))
        ->pack({{"side", "left"}});
    return ligne;
}

LigneTest ligne_test(const std::shared_ptr<W>& parent, const Options& place, const Json& textes,
                     const look::Palette& c, int largeur, int retour, const std::string& nom) {
    LigneTest t;
    t.cadre = W::make<KitFrame>(parent, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    t.cadre->pack(place);
    W::make<KitLabel>(t.cadre, Options{{"text", texte(textes, "test_label")},
                                       {"font", police(12, "bold")},
                                       {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{10, 6}}, {"pady", 8}});
    t.entree = W::make<KitEntry>(t.cadre, largeur, 28, champ(c, texte(textes, "test_placeholder")));
    if (!nom.empty()) t.entree->insert(0, nom);
    t.entree->pack({{"side", "left"}, {"padx", List{0, 10}}, {"pady", 8}});
    t.resultat = W::make<KitLabel>(t.cadre, Options{{"text", texte(textes, "test_hint")},
                                                    {"font", police(12, "bold")},
                                                    {"text_color", couleur(c, "business")},
                                                    {"anchor", "w"},
                                                    {"justify", "left"},
                                                    {"wraplength", retour}});
    t.resultat->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{0, 10}}});
    return t;
}

bool echanger_voisin(std::vector<PlanRule>& regles, std::size_t i, int sens) {
    const long long j = static_cast<long long>(i) + sens;
    if (i >= regles.size() || j < 0 || j >= static_cast<long long>(regles.size())) {
        return false;
    }
    std::swap(regles[i], regles[static_cast<std::size_t>(j)]);
    return true;
}

std::vector<PlanRule> regles_du_modele(const std::string& cle, const std::string& lang) {
    std::vector<PlanRule> regles = sorting::plan_modele(cle, lang);
    if (regles.empty()) regles.push_back(PlanRule{});
    return regles;
}

}  // namespace quenza::plan
