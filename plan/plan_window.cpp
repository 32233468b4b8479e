#include "plan/plan_window.h"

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
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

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
using toolkit::KitScrollableFrame;
using toolkit::KitToplevel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// The column widths, shared by the headers and the row widgets.
constexpr int LARGEUR_DOSSIER = 230;
constexpr int LARGEUR_MOTS = 300;
constexpr int LARGEUR_TYPE = 170;
constexpr int LARGEUR_CASE = 70;

Value couleur(const services::Couleurs& c, const std::string& nom) { return services::couleur_ou_repli(c, nom); }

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

// The look of both option menus of the window and of the rows' type menus.
Options menu(const services::Couleurs& c, const std::vector<std::string>& valeurs,
             const std::shared_ptr<toolkit::StringVar>& variable) {
    return {{"values", liste(valeurs)},
            {"variable", variable},
            {"fg_color", couleur(c, "input")},
            {"button_color", couleur(c, "input")},
            {"button_hover_color", couleur(c, "border")},
            {"dropdown_fg_color", couleur(c, "surface")},
            {"text_color", couleur(c, "text")},
            {"font", police(12)}};
}

}  // namespace

std::shared_ptr<EditeurPlanFenetre> EditeurPlanFenetre::creer(StockagePlan& stockage, ServicesFenetrePlan services) {
    return std::make_shared<EditeurPlanFenetre>(stockage, std::move(services));
}

EditeurPlanFenetre::EditeurPlanFenetre(StockagePlan& stockage, ServicesFenetrePlan services)
    : stockage_(stockage), s_(std::move(services)) {}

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
    c_ = s_.palette ? s_.palette() : services::palette_de_repli();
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

void EditeurPlanFenetre::construire_fenetre(const services::Couleurs& c, const std::string& nom_test) {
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

    auto ligne_modele = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    ligne_modele->pack({{"fill", "x"}, {"padx", 24}, {"pady", List{0, 10}}});
    W::make<KitLabel>(ligne_modele, Options{{"text", texte(txt_, "template_label")},
                                            {"font", police(13, "bold")},
                                            {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    var_modele_ = std::make_shared<toolkit::StringVar>(aff_.noms_modeles.empty() ? std::string() : aff_.noms_modeles[0]);
    // Choosing a template changes nothing until it is applied.
    W::make<KitOptionMenu>(ligne_modele, 240, 30, menu(c, aff_.noms_modeles, var_modele_))
        ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    W::make<KitButton>(ligne_modele, Value(), 30,
                       Options{{"text", texte(txt_, "template_apply")},
                               {"corner_radius", 9},
                               {"fg_color", couleur(c, "business")},
                               {"hover_color", couleur(c, "business")},
                               {"text_color", couleur(c, "white")},
                               {"font", police(12, "bold")},
                               {"command", Callback(rappel([](EditeurPlanFenetre& e) { e.appliquer_modele(); }))}})
        ->pack({{"side", "left"}});

    auto entetes = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    entetes->pack({{"fill", "x"}, {"padx", 30}});
    const std::pair<const char*, int> colonnes[] = {{"col_folder", LARGEUR_DOSSIER},
                                                    {"col_words", LARGEUR_MOTS},
                                                    {"col_type", LARGEUR_TYPE},
                                                    {"col_year", LARGEUR_CASE},
                                                    {"col_month", LARGEUR_CASE}};
    for (const auto& [cle, largeur] : colonnes) {
        W::make<KitLabel>(entetes, largeur, Value(),
                          Options{{"text", texte(txt_, cle)},
                                  {"font", police(12, "bold")},
                                  {"text_color", couleur(c, "muted")},
                                  {"anchor", "w"}})
            ->pack({{"side", "left"}, {"padx", List{0, 6}}});
    }

    auto zone = W::make<KitScrollableFrame>(cadre, Value(), 260,
                                            Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 24}, {"pady", List{4, 6}}});
    zone_ = zone;

    auto bas = W::make<KitFrame>(cadre, Options{{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 24}});

    auto ligne_ajout = W::make<KitFrame>(bas, Options{{"fg_color", "transparent"}});
    ligne_ajout->pack({{"fill", "x"}, {"pady", List{0, 6}}});
    W::make<KitButton>(ligne_ajout, Value(), 30,
                       Options{{"text", texte(txt_, "add_rule")},
                               {"corner_radius", 9},
                               {"fg_color", "transparent"},
                               {"hover_color", couleur(c, "surface2")},
                               {"border_width", 1},
                               {"border_color", couleur(c, "border")},
                               {"text_color", couleur(c, "text")},
                               {"font", police(12, "bold")},
                               {"command", Callback(rappel([](EditeurPlanFenetre& e) { e.ajouter(); }))}})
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

    auto ligne_test = W::make<KitFrame>(bas, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    ligne_test->pack({{"fill", "x"}, {"pady", List{0, 6}}});
    W::make<KitLabel>(ligne_test, Options{{"text", texte(txt_, "test_label")},
                                          {"font", police(12, "bold")},
                                          {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{10, 6}}, {"pady", 8}});
    auto e_test = W::make<KitEntry>(ligne_test, 300, 28,
                                    Options{{"placeholder_text", texte(txt_, "test_placeholder")},
                                            {"font", police(12)},
                                            {"fg_color", couleur(c, "surface")},
                                            {"border_color", couleur(c, "border")},
                                            {"text_color", couleur(c, "text")},
                                            {"placeholder_text_color", couleur(c, "muted")}});
    if (!nom_test.empty()) e_test->insert(0, nom_test);
    e_test->pack({{"side", "left"}, {"padx", List{0, 10}}, {"pady", 8}});
    e_test_ = e_test;
    auto lbl_test = W::make<KitLabel>(ligne_test, Options{{"text", texte(txt_, "test_hint")},
                                                          {"font", police(12, "bold")},
                                                          {"text_color", couleur(c, "business")},
                                                          {"anchor", "w"},
                                                          {"justify", "left"},
                                                          {"wraplength", 480}});
    lbl_test->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{0, 10}}});
    lbl_test_ = lbl_test;

    auto lbl_erreur = W::make<KitLabel>(bas, Options{{"text", ""},
                                                     {"font", police(12, "bold")},
                                                     {"text_color", couleur(c, "danger")},
                                                     {"anchor", "w"}});
    lbl_erreur->pack({{"fill", "x"}});
    lbl_erreur_ = lbl_erreur;

    auto boutons = W::make<KitFrame>(bas, Options{{"fg_color", "transparent"}});
    boutons->pack({{"fill", "x"}, {"pady", List{4, 16}}});
    W::make<KitButton>(boutons, 140, 34,
                       Options{{"text", texte(txt_, "save")},
                               {"corner_radius", 9},
                               {"fg_color", couleur(c, "business")},
                               {"hover_color", couleur(c, "business")},
                               {"text_color", couleur(c, "white")},
                               {"font", police(13, "bold")},
                               {"command", Callback(rappel([](EditeurPlanFenetre& e) { e.enregistrer(); }))}})
        ->pack({{"side", "right"}});
    W::make<KitButton>(boutons, 110, 34,
                       Options{{"text", texte(txt_, "cancel")},
                               {"corner_radius", 9},
                               {"fg_color", "transparent"},
                               {"hover_color", couleur(c, "surface2")},
                               {"border_width", 1},
                               {"border_color", couleur(c, "border")},
                               {"text_color", couleur(c, "text")},
                               {"font", police(13)},
                               {"command", Callback(rappel([](EditeurPlanFenetre& e) { e.annuler(); }))}})
        ->pack({{"side", "right"}, {"padx", List{0, 8}}});

    auto test = rappel([](EditeurPlanFenetre& e) { e.maj_test(); });
    e_test->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
    // The close box is Cancel: the window never closes by itself.
    win->protocol("WM_DELETE_WINDOW", Callback(rappel([](EditeurPlanFenetre& e) { e.annuler(); })));
    construire();
}

// ------------------------------------------------------------------ rule rows

void EditeurPlanFenetre::ajouter_widgets(std::size_t index, const PlanRule& regle) {
    auto zone = zone_.lock();
    if (!zone || !zone->_alive) {
        return;
    }
    const services::Couleurs& c = c_;
    auto test = rappel([](EditeurPlanFenetre& e) { e.maj_test(); });

    LigneRegle row;
    row.cadre = W::make<KitFrame>(zone, Options{{"fg_color", "transparent"}});
    row.cadre->pack({{"fill", "x"}, {"padx", 6}, {"pady", 3}});

    auto entree = [&](int largeur, const std::string& contenu, const char* indication) {
        auto e = W::make<KitEntry>(row.cadre, largeur, 30,
                                   Options{{"placeholder_text", texte(txt_, indication)},
                                           {"font", police(12)},
                                           {"fg_color", couleur(c, "surface")},
                                           {"border_color", couleur(c, "border")},
                                           {"text_color", couleur(c, "text")},
                                           {"placeholder_text_color", couleur(c, "muted")}});
        // Inserted into the empty entry, so the placeholder shows only for
        // an empty text.
        if (!contenu.empty()) e->insert(0, contenu);
        e->pack({{"side", "left"}, {"padx", List{0, 6}}});
        e->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
        return e;
    };
    row.dossier = entree(LARGEUR_DOSSIER, regle.dossier, "ph_folder");
    row.mots = entree(LARGEUR_MOTS, regle.mots, "ph_words");

    row.type = std::make_shared<toolkit::StringVar>(aff_.type_affiche(regle.type));
    Options options_type = menu(c, aff_.types_affiches, row.type);
    options_type.emplace_back("command", Callback(test));
    row.menu_type = W::make<KitOptionMenu>(row.cadre, LARGEUR_TYPE, 30, options_type);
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
                                                {"command", Callback(test)}});
        chk->pack({{"side", "left"}, {"padx", List{0, 6}}});
        return chk;
    };
    row.chk_annee = case_a_cocher(regle.annee, row.annee);
    row.chk_mois = case_a_cocher(regle.mois, row.mois);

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
    row.haut = bouton("\u2191", "border", "text", rappel([index](EditeurPlanFenetre& e) { e.deplacer(index, -1); }));
    row.haut->pack({{"side", "left"}, {"padx", List{0, 4}}});
    row.bas = bouton("\u2193", "border", "text", rappel([index](EditeurPlanFenetre& e) { e.deplacer(index, 1); }));
    row.bas->pack({{"side", "left"}, {"padx", List{0, 4}}});
    row.supprimer =
        bouton("\u2715", "danger_bg", "danger", rappel([index](EditeurPlanFenetre& e) { e.supprimer(index); }));
    row.supprimer->pack({{"side", "left"}});
    lignes_.push_back(std::move(row));
}

void EditeurPlanFenetre::construire() {
    for (LigneRegle& row : lignes_) {
        try {
            // The toolkit only hides and detaches here; the Qt objects go
            // on a later turn, so a row button may be the caller.
            if (row.cadre) row.cadre->destroy();
        } catch (const std::exception&) {
        }
    }
    lignes_.clear();
    const std::vector<PlanRule> regles = donnees_;
    for (std::size_t i = 0; i < regles.size(); ++i) {
        ajouter_widgets(i, regles[i]);
    }
    if (auto lbl = lbl_erreur(); lbl && lbl->_alive) {
        lbl->configure({{"text", ""}});
    }
    maj_test();
}

void EditeurPlanFenetre::deplacer(std::size_t index, int sens) {
    donnees_ = lire_lignes();
    const long long cible = static_cast<long long>(index) + sens;
    if (index >= donnees_.size() || cible < 0 || cible >= static_cast<long long>(donnees_.size())) {
        return;
    }
    std::swap(donnees_[index], donnees_[static_cast<std::size_t>(cible)]);
    construire();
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
        std::vector<PlanRule> regles = sorting::plan_modele(cle, e.lang().str());
        if (regles.empty()) regles.push_back(PlanRule{});
        e.donnees_ = std::move(regles);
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

std::vector<PlanRule> EditeurPlanFenetre::lire_lignes() const {
    std::vector<PlanRule> out;
    out.reserve(lignes_.size());
    for (const LigneRegle& row : lignes_) {
        PlanRule r;
        r.dossier = row.dossier ? rogner(row.dossier->get()) : std::string();
        r.mots = row.mots ? rogner(row.mots->get()) : std::string();
        r.type = row.type ? aff_.type_de(row.type->get()) : std::string("all");
        r.annee = row.annee && row.annee->get();
        r.mois = row.mois && row.mois->get();
        out.push_back(std::move(r));
    }
    return out;
}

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
    lignes_.clear();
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
