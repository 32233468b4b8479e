#include "plan/plan_editor.h"

#include "plan/plan_rows.h"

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
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <QString>

#include <algorithm>

namespace quenza::plan {

using sorting::PlanRule;
using sorting::SortingPlan;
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

namespace {

// The column widths, shared by the headers and the row widgets.
constexpr int LARGEUR_DOSSIER = 220;
constexpr int LARGEUR_MOTS = 280;
constexpr int LARGEUR_TYPE = 160;
constexpr int LARGEUR_CASE = 66;

toolkit::Value couleur(const services::Couleurs& c, const std::string& nom) {
    return services::couleur_ou_repli(c, nom);
}

std::shared_ptr<toolkit::KitFont> police(int taille, const char* poids = "normal") {
    return services::police_poids(taille, poids);
}

std::string texte(const Json& table, const std::string& cle) {
    auto it = table.find(cle);
    return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string remplacer(std::string t, const std::string& motif, const std::string& valeur) {
    for (std::size_t p = t.find(motif); p != std::string::npos; p = t.find(motif, p + valeur.size())) {
        t.replace(p, motif.size(), valeur);
    }
    return t;
}

List liste(const std::vector<std::string>& v) {
    List out;
    for (const auto& s : v) out.emplace_back(s);
    return out;
}

}  // namespace

std::shared_ptr<EditeurPlanIntegre> EditeurPlanIntegre::creer(StockagePlan& stockage, ServicesEditeurPlan services) {
    return std::make_shared<EditeurPlanIntegre>(stockage, std::move(services));
}

EditeurPlanIntegre::EditeurPlanIntegre(StockagePlan& stockage, ServicesEditeurPlan services)
    : stockage_(stockage), s_(std::move(services)) {}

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

void EditeurPlanIntegre::_ent_editeur_integre(const std::shared_ptr<W>& parent, const services::Couleurs& c,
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
    lignes_.clear();

    const AffichagesPlan affichages = affichages_plan(lang());
    types_affiches_ = affichages.types_affiches;
    type_vers_affiche_ = affichages.type_vers_affiche;
    affiche_vers_type_ = affichages.affiche_vers_type;
    modes_ = affichages.modes;
    modes_affiches_ = affichages.modes_affiches;
    noms_modeles_ = affichages.noms_modeles;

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
        auto ligne_modele = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
        ligne_modele->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{14, 8}}});
        W::make<KitLabel>(ligne_modele, Options{{"text", texte(ptxt, "template_label")},
                                                {"font", police(13, "bold")},
                                                {"text_color", couleur(c, "text")}})
            ->pack({{"side", "left"}, {"padx", List{0, 8}}});
        var_modele_ = std::make_shared<toolkit::StringVar>(noms_modeles_.empty() ? std::string() : noms_modeles_[0]);
        W::make<KitOptionMenu>(ligne_modele, 230, 30,
                               Options{{"values", liste(noms_modeles_)},
                                       {"variable", var_modele_},
                                       {"fg_color", couleur(c, "input")},
                                       {"button_color", couleur(c, "input")},
                                       {"button_hover_color", couleur(c, "border")},
                                       {"dropdown_fg_color", couleur(c, "surface")},
                                       {"text_color", couleur(c, "text")},
                                       {"font", police(12)}})
            ->pack({{"side", "left"}, {"padx", List{0, 8}}});
        W::make<KitButton>(ligne_modele, Value(), 30,
                           Options{{"text", texte(ptxt, "template_apply")},
                                   {"corner_radius", 9},
                                   {"fg_color", couleur(c, "business")},
                                   {"hover_color", couleur(c, "business")},
                                   {"text_color", couleur(c, "white")},
                                   {"font", police(12, "bold")},
                                   {"command", Callback(rappel([](EditeurPlanIntegre& e) { e.appliquer_modele(); }))}})
            ->pack({{"side", "left"}});
        aide(ligne_modele, "modeles", 0);
    } else {
        var_modele_.reset();
    }

    auto entetes = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 16}, {"pady", lecture_ ? List{10, 0} : List{0, 0}}});
    const std::pair<const char*, int> colonnes[] = {{"col_folder", LARGEUR_DOSSIER},
                                                    {"col_words", LARGEUR_MOTS},
                                                    {"col_type", LARGEUR_TYPE},
                                                    {"col_year", LARGEUR_CASE},
                                                    {"col_month", LARGEUR_CASE}};
    bool premiere = true;
    for (const auto& [cle, largeur] : colonnes) {
        W::make<KitLabel>(entetes, largeur, Value(),
                          Options{{"text", texte(ptxt, cle)},
                                  {"anchor", "w"},
                                  {"font", police(12, "bold")},
                                  {"text_color", couleur(c, "muted")}})
            ->pack({{"side", "left"}, {"padx", premiere ? List{6, 6} : List{0, 6}}});
        premiere = false;
    }
    aide(entetes, "regles", 0);

    auto zone = W::make<KitFrame>(carte, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 6}}});
    zone_ = zone;

    auto bas = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 6}}});
    std::size_t position_mode = 0;
    for (std::size_t i = 0; i < modes_.size(); ++i) {
        if (modes_[i] == mode_) position_mode = i;
    }
    var_mode_ = std::make_shared<toolkit::StringVar>(
        position_mode < modes_affiches_.size() ? modes_affiches_[position_mode] : std::string());
    if (!lecture_) {
        W::make<KitButton>(bas, Value(), 30,
                           Options{{"text", texte(txt, "add_rule")},
                                   {"corner_radius", 9},
                                   {"fg_color", "transparent"},
                                   {"hover_color", couleur(c, "surface2")},
                                   {"border_width", 1},
                                   {"border_color", couleur(c, "border")},
                                   {"text_color", couleur(c, "text")},
                                   {"font", police(12, "bold")},
                                   {"command", Callback(rappel([](EditeurPlanIntegre& e) { e.ajouter(); }))}})
            ->pack({{"side", "left"}});
    }
    W::make<KitLabel>(bas, Options{{"text", texte(ptxt, "unmatched_label")},
                                   {"font", police(12)},
                                   {"text_color", couleur(c, "muted")}})
        ->pack({{"side", "left"}, {"padx", List{16, 6}}});
    W::make<KitOptionMenu>(bas, 210, 30,
                           Options{{"values", liste(modes_affiches_)},
                                   {"variable", var_mode_},
                                   {"state", etat_},
                                   {"command", Callback(rappel([](EditeurPlanIntegre& e) { e.maj_test(); }))},
                                   {"fg_color", couleur(c, "input")},
                                   {"button_color", couleur(c, "input")},
                                   {"button_hover_color", couleur(c, "border")},
                                   {"dropdown_fg_color", couleur(c, "surface")},
                                   {"text_color", couleur(c, "text")},
                                   {"font", police(12)}})
        ->pack({{"side", "left"}});
    aide(bas, "sans_regle", 0);

    W::make<KitLabel>(carte, Options{{"text", texte(ptxt, "tips")},
                                     {"font", police(12)},
                                     {"text_color", couleur(c, "muted")},
                                     {"anchor", "w"},
                                     {"justify", "left"},
                                     {"wraplength", 900}})
        ->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{4, 8}}});

    auto ligne_test = W::make<KitFrame>(carte, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    ligne_test->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 8}}});
    W::make<KitLabel>(ligne_test, Options{{"text", texte(ptxt, "test_label")},
                                          {"font", police(12, "bold")},
                                          {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{10, 6}}, {"pady", 8}});
    auto e_test = W::make<KitEntry>(ligne_test, 280, 28,
                                    Options{{"placeholder_text", texte(ptxt, "test_placeholder")},
                                            {"font", police(12)},
                                            {"fg_color", couleur(c, "surface")},
                                            {"border_color", couleur(c, "border")},
                                            {"text_color", couleur(c, "text")},
                                            {"placeholder_text_color", couleur(c, "muted")}});
    if (!nom_test_.empty()) e_test->insert(0, nom_test_);
    e_test->pack({{"side", "left"}, {"padx", List{0, 10}}, {"pady", 8}});
    e_test_ = e_test;
    auto lbl_test = W::make<KitLabel>(ligne_test, Options{{"text", texte(ptxt, "test_hint")},
                                                          {"font", police(12, "bold")},
                                                          {"text_color", couleur(c, "business")},
                                                          {"anchor", "w"},
                                                          {"justify", "left"},
                                                          {"wraplength", 460}});
    lbl_test->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{0, 10}}});
    lbl_test_ = lbl_test;
    aide(ligne_test, "tester", 6);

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
                           Options{{"text", texte(txt, "save")},
                                   {"corner_radius", 9},
                                   {"fg_color", couleur(c, "business")},
                                   {"hover_color", couleur(c, "business")},
                                   {"text_color", couleur(c, "white")},
                                   {"font", police(13, "bold")},
                                   {"command", Callback(rappel([](EditeurPlanIntegre& e) { e.enregistrer(); }))}})
            ->pack({{"side", "right"}});
        W::make<KitButton>(boutons, Value(), 36,
                           Options{{"text", texte(txt, "reload")},
                                   {"corner_radius", 9},
                                   {"fg_color", "transparent"},
                                   {"hover_color", couleur(c, "surface2")},
                                   {"border_width", 1},
                                   {"border_color", couleur(c, "border")},
                                   {"text_color", couleur(c, "text")},
                                   {"font", police(13)},
                                   {"command", Callback(rappel([](EditeurPlanIntegre& e) { e.abandonner(); }))}})
            ->pack({{"side", "right"}, {"padx", List{0, 8}}});
    } else {
        W::make<KitFrame>(carte, Value(), 8, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
    }

    auto test = rappel([](EditeurPlanIntegre& e) { e.maj_test(); });
    e_test->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
    construire();
}

// ------------------------------------------------------------------ rule rows

void EditeurPlanIntegre::ajouter_widgets(std::size_t index, const PlanRule& regle) {
    auto zone = zone_.lock();
    if (!zone || !zone->_alive) {
        return;
    }
    const Json& ptxt = sorting::_plan_textes(lang().str());
    const services::Couleurs& c = c_;
    auto test = rappel([](EditeurPlanIntegre& e) { e.maj_test(); });

    PlanRuleRow row;
    row.cadre = W::make<KitFrame>(zone, Options{{"fg_color", "transparent"}});
    row.cadre->pack({{"fill", "x"}, {"padx", 6}, {"pady", 3}});

    auto entree = [&](int largeur, const std::string& contenu, const char* indication) {
        auto e = W::make<KitEntry>(row.cadre, largeur, 30,
                                   Options{{"placeholder_text", texte(ptxt, indication)},
                                           {"font", police(12)},
                                           {"fg_color", couleur(c, "surface")},
                                           {"border_color", couleur(c, "border")},
                                           {"text_color", couleur(c, "text")},
                                           {"placeholder_text_color", couleur(c, "muted")}});
        // The text goes in before the state, so a read-only row still shows it.
        if (!contenu.empty()) e->insert(0, contenu);
        e->configure({{"state", etat_}});
        e->pack({{"side", "left"}, {"padx", List{0, 6}}});
        e->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
        return e;
    };
    row.dossier = entree(LARGEUR_DOSSIER, regle.dossier, "ph_folder");
    row.mots = entree(LARGEUR_MOTS, regle.mots, "ph_words");

    auto libelle = type_vers_affiche_.find(regle.type);
    row.type = std::make_shared<toolkit::StringVar>(libelle != type_vers_affiche_.end()
                                                        ? libelle->second
                                                        : (types_affiches_.empty() ? std::string() : types_affiches_[0]));
    row.menu_type = W::make<KitOptionMenu>(row.cadre, LARGEUR_TYPE, 30,
                                           Options{{"values", liste(types_affiches_)},
                                                   {"variable", row.type},
                                                   {"state", etat_},
                                                   {"command", Callback(test)},
                                                   {"fg_color", couleur(c, "input")},
                                                   {"button_color", couleur(c, "input")},
                                                   {"button_hover_color", couleur(c, "border")},
                                                   {"dropdown_fg_color", couleur(c, "surface")},
                                                   {"text_color", couleur(c, "text")},
                                                   {"font", police(12)}});
    row.menu_type->pack({{"side", "left"}, {"padx", List{0, 6}}});

    auto case_a_cocher = [&](bool valeur, std::shared_ptr<toolkit::BooleanVar>& var) {
        var = std::make_shared<toolkit::BooleanVar>(valeur);
        auto chk = W::make<KitCheckBox>(row.cadre, LARGEUR_CASE, Value(),
                                        Options{{"text", ""},
                                                {"variable", var},
                                                {"checkbox_width", 18},
                                                {"checkbox_height", 18},
                                                {"fg_color", couleur(c, "business")},
                                                {"hover_color", couleur(c, "business")},
                                                {"state", etat_},
                                                {"command", Callback(test)}});
        chk->pack({{"side", "left"}, {"padx", List{0, 6}}});
        return chk;
    };
    row.chk_annee = case_a_cocher(regle.annee, row.annee);
    row.chk_mois = case_a_cocher(regle.mois, row.mois);

    if (!lecture_) {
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
        row.haut = bouton("\u2191", "border", "text", rappel([index](EditeurPlanIntegre& e) { e.deplacer(index, -1); }));
        row.haut->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.bas = bouton("\u2193", "border", "text", rappel([index](EditeurPlanIntegre& e) { e.deplacer(index, 1); }));
        row.bas->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.supprimer =
            bouton("\u2715", "danger_bg", "danger", rappel([index](EditeurPlanIntegre& e) { e.supprimer(index); }));
        row.supprimer->pack({{"side", "left"}});
    }
    lignes_.push_back(std::move(row));
}

void EditeurPlanIntegre::construire() {
    for (PlanRuleRow& row : lignes_) {
        try {
            // The toolkit only hides and detaches here; the Qt objects go
            // on a later turn, so a row button may be the caller.
            if (row.cadre) row.cadre->destroy();
        } catch (...) {
        }
    }
    lignes_.clear();
    const std::vector<PlanRule> regles = donnees_;
    for (std::size_t i = 0; i < regles.size(); ++i) {
        ajouter_widgets(i, regles[i]);
    }
    maj_test();
}

std::vector<PlanRule> EditeurPlanIntegre::lire_lignes() const {
    std::vector<PlanRule> out;
    out.reserve(lignes_.size());
    for (const PlanRuleRow& row : lignes_) {
        PlanRule r;
        r.dossier = row.dossier ? rogner(row.dossier->get()) : std::string();
        r.mots = row.mots ? rogner(row.mots->get()) : std::string();
        r.type = "all";
        if (row.type) {
            if (auto it = affiche_vers_type_.find(row.type->get()); it != affiche_vers_type_.end()) r.type = it->second;
        }
        r.annee = row.annee && row.annee->get();
        r.mois = row.mois && row.mois->get();
        out.push_back(std::move(r));
    }
    return out;
}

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
    const long long j = static_cast<long long>(i) + sens;
    if (i >= donnees_.size() || j < 0 || j >= static_cast<long long>(donnees_.size())) {
        return;
    }
    std::swap(donnees_[i], donnees_[static_cast<std::size_t>(j)]);
    construire();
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
    const std::string libelle = var_modele_ ? var_modele_->get() : std::string();
    std::string cle = "vide";
    for (std::size_t i = 0; i < noms_modeles_.size() && i < PLAN_MODELES_ORDRE().size(); ++i) {
        if (noms_modeles_[i] == libelle) {
            cle = PLAN_MODELES_ORDRE()[i];
            break;
        }
    }
    auto appliquer = rappel([cle](EditeurPlanIntegre& e) {
        std::vector<PlanRule> regles = sorting::plan_modele(cle, e.lang().str());
        if (regles.empty()) regles.push_back(PlanRule{});
        e.donnees_ = std::move(regles);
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
    const std::string libelle = var_mode_->get();
    for (std::size_t i = 0; i < modes_affiches_.size() && i < modes_.size(); ++i) {
        if (modes_affiches_[i] == libelle) return modes_[i];
    }
    return "quenza";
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
