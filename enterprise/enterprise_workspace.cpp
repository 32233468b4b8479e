/*
 * Runs the Enterprise workspace: it loads the settings, starts the two sorting engines, the team
 * service and the tray icon, and builds the Enterprise page. State lives in fields of the
 * application reached through etat_, or in the workspace's own copies when none are given. The
 * constructor fills each missing service with an absent one, so later code calls them without null
 * checks. _ent_initialiser then runs once and sets the ready flag, before which no Enterprise page
 * is built. After that, a change of mode or tab updates the state and leads to
 * _reconstruire_page_entreprise, which empties the page and fills it again through
 * construire_page. Delayed work goes through plus_tard, which drops it once the workspace is gone.
 */
#include "enterprise/enterprise_workspace.h"

#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "sorting/settings.h"
#include "texts/enterprise_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"

#include <algorithm>
#include <system_error>

namespace quenza::enterprise {

namespace fs = std::filesystem;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// A host that shows nothing and runs nothing, for a workspace made without
// an application around it.
class HoteAbsent final : public HoteEntreprise {
public:
    look::Palette _palette() const override { return look::palette(); }
    std::shared_ptr<W> fenetre_principale() const override { return nullptr; }
    // The callback is dropped, so with this host nothing handed to plus_tard ever runs: no engine
    // tick, no deferred rebuild, no warning about a damaged file.
    void after(int, std::function<void()>) override {}
    void _appliquer_icone_fenetre(W&) override {}
    void alerte(const std::string&, const std::string&, const std::string&) override {}
    std::vector<std::string> arguments() const override { return {}; }
    void withdraw() override {}
};

// An empty view slot is skipped, so the page can be built before the other parts have plugged
// their views in.
void vue(const VueEntreprise& v, const std::shared_ptr<W>& parent, const look::Palette& c, const Json& txt) {
    if (v) {
        v(parent, c, txt);
    }
}

}  // namespace

// Rules for "Clients/2024", "Clients/Devis" and "Photos" give "Clients" then "Photos". The linear
// search over the result keeps rule order, which a sorted set would lose.
std::vector<std::string> dossiers_de_tete(const std::vector<sorting::PlanRule>& regles) {
    std::vector<std::string> out;
    for (const sorting::PlanRule& r : regles) {
        // Without a slash, find returns npos and substr keeps the whole name. A folder that is
        // empty or starts with a slash gives an empty head, which is left out.
        const std::string tete = r.dossier.substr(0, r.dossier.find('/'));
        if (!tete.empty() && std::find(out.begin(), out.end(), tete) == out.end()) {
            out.push_back(tete);
        }
    }
    return out;
}

// An empty list gives an empty line. With 14 folders the first 12 are shown and the other two are
// left out, with no mark in the text.
std::string ligne_dossiers(const std::vector<std::string>& dossiers) {
    std::string ligne;
    const std::size_t n = std::min(dossiers.size(), MAX_DOSSIERS_APERCU);
    for (std::size_t i = 0; i < n; ++i) {
        ligne += (i > 0 ? "     " : "") + std::string("\u25B8 ") + dossiers[i];
    }
    return ligne;
}

EnterpriseWorkspace::EnterpriseWorkspace(Params p)
    : etat_(p.etat),
      hote_(std::move(p.hote)),
      moteur_(std::move(p.moteur)),
      creer_moteur_perso_(std::move(p.creer_moteur_perso)),
      perso_(std::make_shared<MoteurAutoAbsent>()),
      equipe_(std::move(p.equipe)),
      tray_(std::move(p.tray)),
      vues_(std::move(p.vues)),
      fichier_config_(std::move(p.fichier_config)),
      vivant_(std::make_shared<bool>(true)) {
    // From here on no pointer in etat_ is null, which is why the accessors dereference without
    // checking. These defaults point into this very object, one reason it must not be copied.
    if (!etat_.ent_config) etat_.ent_config = &own_config_;
    if (!etat_.ent_pret) etat_.ent_pret = &own_pret_;
    if (!etat_.lang) etat_.lang = &own_lang_;
    if (!etat_.current_page) etat_.current_page = &own_page_;
    if (!etat_.plan_rangement) etat_.plan_rangement = &own_plan_;
    if (!hote_) hote_ = std::make_shared<HoteAbsent>();
    if (!moteur_) moteur_ = std::make_shared<MoteurAutoAbsent>();
    if (!equipe_) equipe_ = std::make_shared<PartageEquipeAbsent>();
    if (!tray_) tray_ = std::make_shared<TrayEntrepriseAbsent>();
    // Must be settled before the settings file object is made below, since that object receives
    // the path.
    if (fichier_config_.empty()) fichier_config_ = ENT_CONFIG_FILE();
    // One writer for the file: each engine hands it its block, the team
    // block stays in the record.
    reglages_ = std::make_shared<autosort::AutoTeamSettingsFile>(fichier_config_, *etat_.ent_config);
    reglages_->set_sur_echec([this] {
        const Json& txt = _ent_textes();
        // The alert itself may throw; catching it here keeps a failed save from also raising an
        // exception in the code that asked for the save.
        try {
            hote_->alerte(texte(txt, "settings_alert_title"), texte(txt, "settings_save_failed"), "error");
        } catch (...) {
            log_exception("Alerte des réglages Entreprise :");
        }
    });
    // The enterprise engine gets its writer here, the personal one only in _ent_initialiser, where
    // it is created. Both share reglages_, each under its own block, so neither writes the file on
    // its own.
    moteur_->prendre_ecriture(reglages_, autosort::BlocMoteur::Entreprise);
}

// Cleared before any member is destroyed, so a timer that fires while the members are being torn
// down already sees false.
EnterpriseWorkspace::~EnterpriseWorkspace() { *vivant_ = false; }

// Null brings back the absent service, so equipe_ is never null. Only the pointer changes: a
// service plugged in after start-up gets none of the start-up calls from here. The first team tick
// reads equipe_ when it fires, so it reaches whichever service is held by then.
void EnterpriseWorkspace::set_equipe(std::shared_ptr<PartageEquipe> e) {
    equipe_ = e ? std::move(e) : std::make_shared<PartageEquipeAbsent>();
}

void EnterpriseWorkspace::set_tray(std::shared_ptr<TrayEntreprise> t) {
    tray_ = t ? std::move(t) : std::make_shared<TrayEntrepriseAbsent>();
}

// The timer holds only a weak reference to the flag, so a pending callback does not keep it alive.
// `nom` is kept as a bare pointer until the callback runs, so pass a string literal or other text
// that lives as long.
void EnterpriseWorkspace::plus_tard(int ms, std::function<void()> f, const char* nom) {
    std::weak_ptr<bool> vivant = vivant_;
    hote_->after(ms, [vivant, f = std::move(f), nom] {
        // Two cases end here: the flag is already freed, or the destructor has set it to false but
        // its memory is still held.
        if (auto v = vivant.lock(); !v || !*v) {
            return;
        }
        try {
            f();
        } catch (...) {
            log_exception(std::string("Espace Entreprise, ") + nom + " :");
        }
    });
}

// ------------------------------------------------------------------ settings

AutoTeamSettings EnterpriseWorkspace::_ent_charger_config() { return reglages_->charger(); }

bool EnterpriseWorkspace::_ent_sauver_config() { return reglages_->enregistrer(); }

void EnterpriseWorkspace::avertir_fichier_endommage() {
    if (!reglages_->endommage() || avertissement_prevu_) {
        return;
    }
    // Set when the warning is armed, not when it is shown, so a second call in between does not
    // arm another.
    avertissement_prevu_ = true;
    // Once the window is up: the first idle turn after start-up.
    plus_tard(0, [this] {
        const Json& txt = _ent_textes();
        const fs::path aside = reglages_->endommage()->mis_de_cote;
        const bool mis_de_cote = !aside.empty();
        // Names the set-aside copy when there is one, otherwise the settings file left in its
        // place. Only the file name is shown, not its folder.
        const std::string nom = (mis_de_cote ? aside : fichier_config_).filename().string();
        hote_->alerte(texte(txt, "settings_alert_title"),
                      remplacer(texte(txt, mis_de_cote ? "settings_damaged" : "settings_damaged_kept"), "nom", nom),
                      "warning");
    }, "avertissement des réglages");
}

// ------------------------------------------------------------------ start-up

void EnterpriseWorkspace::etape(const char* nom, const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        // One part that fails must not keep the program from starting: the
        // user still needs the rest of it, undo above all.
        log_exception(std::string("Démarrage de l'espace Entreprise, étape « ") + nom + " » :");
    }
}

// The order matters. Settings come first because the mode, the engines and the background start
// read them, and the ready flag is raised before the page step, which would otherwise build
// nothing.
void EnterpriseWorkspace::_ent_initialiser() {
    etape("réglages", [&] {
        ent_config() = _ent_charger_config();
        moteur_->prendre_reglages(ent_config().auto_);
        moteur_->prendre_langue(lang());
        // Passes the stored plan itself, so prendre_plan skips the copy and only tells the engine.
        prendre_plan(plan_rangement());
    });
    etape("moteur automatique", [&] { moteur_->_auto_initialiser_etat(); });
    etape("état", [&] {
        equipe_->reinitialiser();
        _tri_entreprise = false;
        tray_->reinitialiser();
    });
    etape("plan d'équipe", [&] {
        if (equipe_->_equipe_mode() == "equipe") {
            equipe_->_equipe_rafraichir();
        }
    });
    etape("moteur personnel", [&] {
        if (creer_moteur_perso_) {
            // If the maker is missing, throws or returns null, perso_ stays the absent engine and
            // the later calls on it remain valid.
            if (std::shared_ptr<MoteurAuto> m = creer_moteur_perso_()) {
                perso_ = std::move(m);
                perso_->prendre_reglages(ent_config().auto_perso);
                perso_->prendre_langue(lang());
                perso_->prendre_ecriture(reglages_, autosort::BlocMoteur::Particulier);
                // Each engine gets a bare pointer to the other; the shared pointers held by the
                // workspace are what keep both alive here.
                moteur_->set_autre_moteur(perso_.get());
                perso_->set_autre_moteur(moteur_.get());
            }
        }
    });
    // Comes before the background start below, which asks whether the icon is visible before it
    // hides the window.
    etape("icône de notification", [&] { tray_->_auto_maj_tray(); });
    try {
        const std::vector<std::string> args = hote_->arguments();
        // The search skips the first argument, the program's own name. With an empty list the
        // offset is min(1, 0) = 0, so the start stays equal to end() instead of passing it.
        const bool arriere_plan =
            std::find(args.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(args.size())),
                      args.end(), "--arriere-plan") != args.end();
        // Hidden only with an icon to bring the window back: a desktop
        // without a tray (or whose panel is not up yet) keeps it in view.
        if (arriere_plan && (ent_config().auto_.actif || ent_config().auto_perso.actif) && tray_->icone_visible()) {
            hote_->withdraw();
        }
    } catch (...) {
        // Hiding is a nicety: the window simply shows.
    }
    etape("début d'édition", [&] { equipe_->_equipe_debut_edition(); });
    etape("surveillance", [&] { moteur_->_auto_maj_surveillance(); });
    etape("surveillance personnelle", [&] { perso_->_auto_maj_surveillance(); });
    *etat_.ent_pret = true;
    // The first ticks are spread out: 2 s for the enterprise engine, 2.5 s for the personal one,
    // 60 s for the team. Each callback reads its member when it fires, not now.
    etape("minuteries", [&] {
        plus_tard(PREMIER_TICK_AUTO_MS, [this] { moteur_->_auto_tick(); }, "tick automatique");
        plus_tard(PREMIER_TICK_PERSO_MS, [this] { perso_->_auto_tick(); }, "tick personnel");
        plus_tard(PREMIER_TICK_EQUIPE_MS, [this] { equipe_->_equipe_tick(); }, "tick d'équipe");
    });
    etape("page", [&] { _reconstruire_page_entreprise(); });
    etape("ligne du plan", [&] {
        if (vues_._maj_ligne_plan_organiser) vues_._maj_ligne_plan_organiser();
    });
    avertir_fichier_endommage();
}

// ------------------------------------------------------------------ mode

std::string EnterpriseWorkspace::_ent_mode() const {
    // Being in a team wins over the stored choice, so a record that still says "solo" cannot hide
    // the team.
    if (equipe_->_equipe_mode() == "equipe") {
        return "equipe";
    }
    const std::string& choix = ent_config().equipe.choix;
    // Any other stored value, the empty one included, counts as no choice and falls through to the
    // folder test.
    if (choix == "solo" || choix == "equipe") {
        return choix;
    }
    // The engine's own settings are preferred; the loaded record stands in when the engine has
    // none to give.
    const AutoSortSettings* a = moteur_->reglages_moteur();
    if (!(a ? *a : ent_config().auto_).dossiers.empty()) {
        return "solo";
    }
    return {};
}

void EnterpriseWorkspace::_ent_choisir_mode(const std::string& mode) {
    const Json& txt = _ent_textes();
    if (mode == "solo" && equipe_->_equipe_mode() == "equipe") {
        std::string question = texte(txt, "mode_leave_confirm");
        if (edition_plan_non_enregistree()) question += "\n\n" + texte(txt, "team_leave_unsaved");
        _ent_dialogue(texte(txt, "mode_change"), question, false,
                      [this](const std::string&) -> std::optional<std::string> {
                          // The team is left first: while it is still in use, _ent_mode answers
                          // "equipe" whatever choice is stored. Returning nothing closes the
                          // dialog. On Cancel none of this runs and the mode stays as it was.
                          equipe_->_equipe_quitter_confirme();
                          _ent_appliquer_mode("solo");
                          return std::nullopt;
                      });
        return;
    }
    _ent_appliquer_mode(mode);
}

void EnterpriseWorkspace::_ent_appliquer_mode(const std::string& mode) {
    ent_config().equipe.choix = mode;
    // The result is not used: if the save fails, the choice still holds in memory and the page is
    // still rebuilt for it.
    _ent_sauver_config();
    // Choosing a team before joining one opens the team tab, where the next step is. Going solo
    // from that tab moves to the overview, since solo mode has no team tab.
    if (mode == "equipe" && equipe_->_equipe_mode() != "equipe") {
        _ent_onglet = ONGLET_EQUIPE;
    } else if (mode == "solo" && _ent_onglet == ONGLET_EQUIPE) {
        _ent_onglet = ONGLET_ENSEMBLE;
    }
    // Deferred because the rebuild destroys the page's widgets, which may include the button whose
    // click is still being handled.
    reconstruire_plus_tard();
}

// ------------------------------------------------------------------ page

const Json& EnterpriseWorkspace::_ent_textes() const { return texts::_ent_textes(lang()); }

void EnterpriseWorkspace::_creer_page_entreprise(const std::shared_ptr<W>& pages, const look::Palette& c) {
    auto page = creer<toolkit::KitScrollableFrame>(pages, {{"fg_color", couleur(c, "bg")}, {"corner_radius", 0}});
    page->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    // Held weakly: the workspace does not keep the page alive, and a rebuild after it is gone
    // finds nothing and returns.
    page_entreprise_ = page;
    _ent_onglet = ONGLET_ENSEMBLE;
    // Nothing is built yet: the start-up has not run.
    _reconstruire_page_entreprise();
    try {
        page->grid_remove();
    } catch (const toolkit::KitError&) {
    }
}

void EnterpriseWorkspace::_reconstruire_page_entreprise() {
    // On the "auto" page the call goes to that page's builder instead, and the Enterprise page
    // keeps its old widgets.
    if (*etat_.current_page == "auto") {
        if (vues_._construire_page_auto) vues_._construire_page_auto();
        return;
    }
    std::shared_ptr<toolkit::KitScrollableFrame> page = page_entreprise_.lock();
    // Callers need not check anything first: a call before start-up is done, or after the page is
    // destroyed, does nothing.
    if (!page || !page->_alive || !ent_pret()) {
        return;
    }
    // The early returns above leave the counter alone, so it changes only when the widgets are
    // really replaced.
    ++_ent_act_generation;
    // Called while the old widgets still exist, before the loop below destroys them.
    if (vues_.effacer_carte_plan) vues_.effacer_carte_plan();
    for (const std::shared_ptr<W>& enfant : page->winfo_children()) {
        try {
            enfant->destroy();
        } catch (...) {
            // One child that will not go does not stop the others.
        }
    }
    construire_page(page);
}

// Expects an emptied page. Widgets are packed from top to bottom, so the order of the calls is the
// order on screen: header, progress block, mode strip, tabs, body.
void EnterpriseWorkspace::construire_page(const std::shared_ptr<W>& page) {
    const look::Palette c = hote_->_palette();
    const Json& txt = _ent_textes();

    auto head = creer<KitFrame>(page, look::carte(c, 16));
    head->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{28, 14}}});
    creer<KitLabel>(head, {{"text", "\u25C6  " + texte(txt, "title")},
                           {"font", police(24, "bold")},
                           {"text_color", couleur(c, "text")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{18, 4}}});
    creer<KitLabel>(head, {{"text", texte(txt, "subtitle")},
                           {"font", police(13)},
                           {"text_color", couleur(c, "muted")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{0, 18}}});
    vue(vues_._ent_bloc_progression, page, c, txt);
    _ent_aide(head, "debut", c, "place", 16);

    const std::string mode = _ent_mode();
    if (mode.empty()) {
        // Until a mode is chosen, the choice screen takes the place of the strip, tabs and body.
        _ent_vue_choix(page, c, txt);
        if (vues_._maj_ligne_plan_organiser) vues_._maj_ligne_plan_organiser();
        return;
    }
    // The mode can change without passing through _ent_appliquer_mode, so a remembered team tab is
    // corrected here as well, before the tabs and body use it.
    if (mode != "equipe" && _ent_onglet == ONGLET_EQUIPE) {
        _ent_onglet = ONGLET_ENSEMBLE;
    }
    _ent_bandeau_mode(page, c, txt, mode);

    auto barre = creer<KitFrame>(page, {{"fg_color", "transparent"}});
    barre->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{0, 12}}});
    // If the texts have no "tabs" list, the bar stays empty but the body of the current tab is
    // still built.
    auto onglets = txt.find("tabs");
    if (onglets != txt.end() && onglets->is_array()) {
        for (int i = 0; i < static_cast<int>(onglets->size()); ++i) {
            // Skipped rather than renumbered: `i` stays the position in the text list, so the
            // activity tab is still 4 in solo mode and matches the ONGLET constants.
            if (i == ONGLET_EQUIPE && mode != "equipe") {
                continue;
            }
            const bool choisi = i == _ent_onglet;
            const Json& libelle = (*onglets)[static_cast<std::size_t>(i)];
            creer<KitButton>(barre, {{"text", libelle.is_string() ? libelle.get<std::string>() : std::string()},
                                     {"fg_color", choisi ? couleur(c, "surface2") : Value("transparent")},
                                     {"hover_color", couleur(c, "surface2")},
                                     {"border_width", 1},
                                     {"border_color", couleur(c, choisi ? "business" : "border")},
                                     {"text_color", couleur(c, choisi ? "text" : "muted")},
                                     {"height", 38},
                                     {"corner_radius", 10},
                                     {"font", police(14, "bold")},
                                     {"command", toolkit::Callback([this, i] { _ent_changer_onglet(i); })}})
                ->pack({{"side", "left"}, {"padx", List{0, 8}}});
        }
    }

    auto corps = creer<KitFrame>(page, {{"fg_color", "transparent"}});
    corps->pack({{"fill", "both"}, {"expand", true}, {"padx", 16}, {"pady", List{0, 28}}});
    // A team has been chosen but not joined yet: the other tabs start with the card for that step,
    // which the team tab does not need.
    if (mode == "equipe" && equipe_->_equipe_mode() != "equipe" && _ent_onglet != ONGLET_EQUIPE) {
        vue(vues_._ent_carte_etape_equipe, corps, c, txt);
    }
    // _ent_onglet is public and may hold any number. 7 shows the activity view and -1 the
    // overview, but the field itself is not corrected, so no tab button is highlighted then.
    switch (std::clamp(_ent_onglet, 0, 4)) {
        case ONGLET_ENSEMBLE: _ent_vue_ensemble(corps, c, txt); break;
        case ONGLET_PLAN: vue(vues_._ent_vue_plan, corps, c, txt); break;
        case ONGLET_AUTO: vue(vues_._ent_vue_auto, corps, c, txt); break;
        case ONGLET_EQUIPE: vue(vues_._ent_vue_equipe, corps, c, txt); break;
        default: vue(vues_._ent_vue_activite, corps, c, txt); break;
    }
    if (vues_._maj_ligne_plan_organiser) vues_._maj_ligne_plan_organiser();
}

void EnterpriseWorkspace::reconstruire_plus_tard() {
    plus_tard(RECONSTRUCTION_DIFFEREE_MS, [this] { _reconstruire_page_entreprise(); }, "reconstruction");
}

// The index is stored first because the rebuild reads it; it is kept even when the rebuild returns
// early.
void EnterpriseWorkspace::_ent_changer_onglet(int index) {
    _ent_onglet = index;
    _reconstruire_page_entreprise();
}

// The first call sets the time. With a 3000 ms delay, calls at 0, 1000 and 2900 ms give one
// rebuild at 3000, and a call at 3100 arms a new one.
void EnterpriseWorkspace::_ent_rafraichir_differe(int delai) {
    if (_ent_rafraichissement_prevu) {
        return;
    }
    _ent_rafraichissement_prevu = true;
    plus_tard(delai, [this] {
        // Cleared before the rebuild, so a rebuild that throws does not block later requests.
        _ent_rafraichissement_prevu = false;
        const bool onglet_suivi =
            _ent_onglet == ONGLET_ENSEMBLE || _ent_onglet == ONGLET_AUTO || _ent_onglet == ONGLET_ACTIVITE;
        // Tested when the timer fires, not when it was armed. If the test fails, the refresh is
        // dropped, not put off; the next call arms a new one.
        if (*etat_.current_page == "entreprise" && onglet_suivi && !hote_->operation_en_cours()) {
            _reconstruire_page_entreprise();
        }
    }, "rafraichissement différé");
}

bool EnterpriseWorkspace::edition_plan_non_enregistree() const {
    try {
        return vues_.edition_plan_non_enregistree && vues_.edition_plan_non_enregistree();
    } catch (...) {
        log_exception("Espace Entreprise, édition du plan :");
        return false;
    }
}

void EnterpriseWorkspace::prendre_plan(const sorting::SortingPlan& plan) {
    // Compares addresses, not contents: a caller that edited the stored plan in place passes that
    // same object, and copying it onto itself is skipped. The engine is told in both cases, and
    // nothing is saved to disk here.
    if (&plan != etat_.plan_rangement) {
        *etat_.plan_rangement = plan;
    }
    moteur_->prendre_plan(*etat_.plan_rangement);
}

void EnterpriseWorkspace::_ent_suivre_langue() {
    // Both engines first: what the tray or a reopened editor shows next
    // may come from their texts.
    moteur_->prendre_langue(lang());
    perso_->prendre_langue(lang());
    // The tray and the editor are guarded separately, so a tray failure does not stop the editor
    // from being reopened.
    try {
        tray_->_auto_maj_tray();
    } catch (...) {
        log_exception("Changement de langue, icône de notification :");
    }
    try {
        if (vues_.fenetre_plan_ouverte && vues_.fenetre_plan_ouverte()) {
            if (vues_.fermer_fenetre_plan) vues_.fermer_fenetre_plan();
            // The old window closes now and the new one opens 50 ms later. An error while opening
            // is therefore logged by plus_tard; the catch below covers only the steps before it.
            plus_tard(REOUVERTURE_EDITEUR_MS, [this] {
                if (vues_._ouvrir_editeur_plan) vues_._ouvrir_editeur_plan();
            }, "réouverture de l'éditeur de plan");
        }
    } catch (...) {
        log_exception("Changement de langue, éditeur de plan :");
    }
}

}  // namespace quenza::enterprise
