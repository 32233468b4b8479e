/*
 * Draws the team banner, the next-step card, the team tab and the create-or-join form, and turns
 * the session's change notices into redraws. The drawing methods are installed as hooks in the
 * workspace's table; each build reads the session's state afresh and keeps none of it in this
 * object. Clicks go to the session, directly or through a workspace dialogue. Notices are handled
 * by a free function that knows the page, the tab and the editor window only through a set of
 * callbacks. The workspace and the session must outlive the hooks and the button commands, which
 * reach them by reference.
 */
#include "enterprise/team_views.h"

#include "enterprise/display_helpers.h"
#include "enterprise/ui_helpers.h"
#include "platform/numeric.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <QLineEdit>

namespace quenza::enterprise {

using namespace team;

using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// A missing key gives an empty text, so a station record lacking a field still gets its row.
std::string champ_texte(const Json& record, const char* cle) {
    auto it = record.find(cle);
    return it == record.end() ? std::string() : texte_depuis_json(&*it);
}

}  // namespace

// The callbacks hold a plain pointer to the workspace, which must outlive them. They ask it when
// called, not when built, so a tab changed since is seen. The summary update and the closing of
// the plan edit are not set here; while they are empty, those steps are skipped.
VuesEquipe vues_equipe(EnterpriseWorkspace& espace) {
    VuesEquipe v;
    EnterpriseWorkspace* e = &espace;
    v.page_courante = [e] { return e->page_courante(); };
    v.onglet = [e] { return e->_ent_onglet; };
    // The workspace's hook is looked up at each call and may be unset, which counts as a closed
    // window.
    v.fenetre_plan_ouverte = [e] { return e->vues().fenetre_plan_ouverte && e->vues().fenetre_plan_ouverte(); };
    v.reconstruire_page = [e] { e->_reconstruire_page_entreprise(); };
    v.reconstruire_plus_tard = [e] { e->reconstruire_plus_tard(); };
    return v;
}

namespace {

// Calling an empty std::function throws, so a hook that nobody has set is passed over.
void appeler(const std::function<void()>& f) {
    if (f) f();
}

// With no page hook set the answer is no, and the rebuilds that depend on it are not made.
bool page_entreprise(const VuesEquipe& v) { return v.page_courante && v.page_courante() == "entreprise"; }

// The plan tab shows the embedded editor to a station that may change the
// plan: a rebuild would redraw it under the user's typing.
bool onglet_plan_edite(SessionEquipe& equipe, const VuesEquipe& v) {
    // A read-only station has no typing to lose, so this is false for it and its plan tab is
    // redrawn like the other tabs.
    return page_entreprise(v) && v.onglet && v.onglet() == ONGLET_PLAN && !equipe._equipe_lecture_seule();
}

bool fenetre_plan_ouverte(const VuesEquipe& v) {
    try {
        return v.fenetre_plan_ouverte && v.fenetre_plan_ouverte();
    } catch (...) {
        // Counted as closed: the page then shows the plan in use.
        return false;
    }
}

}  // namespace

// Decides, for each kind of change, what is redrawn and whether a newer plan may be taken up now.
// Typing in progress comes first: a notice that arrives while the plan tab is being edited leaves
// the page as it is.
void reagir_changement_equipe(ChangementEquipe quoi, SessionEquipe& equipe, const VuesEquipe& v) {
    switch (quoi) {
        case ChangementEquipe::PlanPlusRecent:
        case ChangementEquipe::Etat: {
            // Asked once, before the session call below, so that both tests rest on the same
            // answer.
            const bool onglet_edite = onglet_plan_edite(equipe, v);
            // A newer plan is taken up only when neither editor is open. Three cases: with no
            // editor open, the session call and the summary update run, then the page is rebuilt
            // if it is the Enterprise one. With the editor window open over another tab, only the
            // rebuild runs. With the plan tab being edited, nothing runs. A plain state change
            // never makes the session call.
            if (quoi == ChangementEquipe::PlanPlusRecent && !onglet_edite && !fenetre_plan_ouverte(v)) {
                equipe._equipe_debut_edition();
                appeler(v.maj_resume_config);
            }
            // The editor window is a window of its own: the page behind it
            // shows the plan and the state in use.
            if (page_entreprise(v) && !onglet_edite) appeler(v.reconstruire_page);
            return;
        }
        // Unlocking is started from inside the code dialogue's callback, as leaving is from its
        // question; both use the deferred rebuild. Locking and joining, started by ordinary
        // buttons, use the direct one.
        case ChangementEquipe::Deverrouille:
            appeler(v.reconstruire_plus_tard);
            return;
        case ChangementEquipe::Verrouille:
            appeler(v.reconstruire_page);
            return;
        // Joining brings another plan into use, so the summary is updated as well as the page. The
        // page shown is not asked about here, unlike for a state change.
        case ChangementEquipe::Rejoint:
            appeler(v.maj_resume_config);
            appeler(v.reconstruire_page);
            return;
        case ChangementEquipe::Quitte:
            // An edit of the team plan (a save refused for a conflict, say)
            // cannot be saved anywhere now: it goes with the team, asked
            // about before.
            appeler(v.clore_edition_plan);
            // Comes after the edit is closed, so the summary and the rebuild are not asked for
            // while that edit is still open.
            appeler(v.maj_resume_config);
            appeler(v.reconstruire_plus_tard);
            return;
        // The station list is drawn on the team tab alone, so a change of stations redraws nothing
        // elsewhere.
        case ChangementEquipe::Postes:
            if (page_entreprise(v) && v.onglet && v.onglet() == ONGLET_EQUIPE) appeler(v.reconstruire_page);
            return;
    }
}

// Keeps references and owns neither object; both must outlive this one.
EcransEquipe::EcransEquipe(EnterpriseWorkspace& espace, SessionEquipe& equipe)
    : espace_(espace), equipe_(equipe) {}

// The hooks capture this object, so it must live as long as the workspace may call them. Calling
// this again simply replaces the three hooks.
void EcransEquipe::installer() {
    VuesEntreprise& v = espace_.vues();
    v._ent_vue_equipe = [this](const std::shared_ptr<W>& p, const look::Palette& c, const Json& t) {
        _ent_vue_equipe(p, c, t);
    };
    v._ent_bandeau_equipe = [this](const std::shared_ptr<W>& p, const look::Palette& c, const Json& t) {
        _ent_bandeau_equipe(p, c, t);
    };
    v._ent_carte_etape_equipe = [this](const std::shared_ptr<W>& p, const look::Palette& c, const Json& t) {
        _ent_carte_etape_equipe(p, c, t);
    };
}

// ------------------------------------------------------------------ dialogs

void EcransEquipe::_equipe_demander_deverrouillage() {
    // The session judges the typed code; its answer is passed back unchanged to the dialogue.
    const Json& txt = espace_._ent_textes();
    espace_._ent_dialogue(texte(txt, "code_title"), texte(txt, "code_ask"), true,
                          [this](const std::string& code) { return equipe_.deverrouiller(code); });
}

// Serves for a first code as well as for a change: the team tab opens it from both buttons, and
// the session is called the same way.
void EcransEquipe::_equipe_changer_code() {
    const Json& txt = espace_._ent_textes();
    espace_._ent_dialogue(texte(txt, "code_title"), texte(txt, "code_new"), true,
                          [this](const std::string& code) { return equipe_.changer_code(code); }, true);
}

void EcransEquipe::_equipe_quitter() {
    const Json& txt = espace_._ent_textes();
    std::string question = texte(txt, "team_leave_confirm");
    // The second paragraph appears only when a plan edit is unsaved, because leaving closes that
    // edit and the user must know before agreeing.
    if (espace_.edition_plan_non_enregistree()) question += "\n\n" + texte(txt, "team_leave_unsaved");
    espace_._ent_dialogue(texte(txt, "team_leave"), question, false,
                          [this](const std::string&) -> std::optional<std::string> {
                              // Runs on confirmation only. The text argument is unused, since the
                              // question asks for no code, and there is never a message to hand
                              // back.
                              equipe_._equipe_quitter_confirme();
                              return std::nullopt;
                          });
}

// ------------------------------------------------------------------ banner

void EcransEquipe::_ent_bandeau_equipe(const std::shared_ptr<W>& parent, const look::Palette& c,
                                       const Json& txt) {
    auto cadre = creer<KitFrame>(parent, {{"fg_color", couleur(c, "surface")},
                                          {"corner_radius", 12},
                                          {"border_width", 1},
                                          {"border_color", couleur(c, "business")}});
    cadre->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    // The three texts and the action are chosen together from the protection state. With no code
    // there is nothing to lock or unlock, so the label of the button stays empty and no button is
    // made below.
    std::string message;
    std::string bouton;
    toolkit::Callback action;
    // Tested before the code: a station that is read-only and also has a code must be offered
    // Unlock, not Lock.
    if (equipe_._equipe_lecture_seule()) {
        message = texte(txt, "team_managed");
        bouton = texte(txt, "team_unlock");
        action = [this] { _equipe_demander_deverrouillage(); };
    } else if (equipe_._equipe_a_un_code()) {
        message = texte(txt, "team_unlocked");
        bouton = texte(txt, "team_lock");
        // Locking asks for nothing and goes straight to the session; only unlocking needs the
        // dialogue.
        action = [this] { equipe_._equipe_verrouiller(); };
    } else {
        message = texte(txt, "team_unprotected");
    }
    creer<KitLabel>(cadre, {{"text", "\u25C6  " + message},
                            {"font", police(13, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"},
                            {"justify", "left"},
                            {"wraplength", 640}})
        ->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", 14}, {"pady", 12}});
    if (!bouton.empty()) {
        W::make<KitButton>(cadre, Value(), 32,
                           look::avec(look::bouton_contour_metier(c), {{"text", bouton}, {"command", action}}))
            ->pack({{"side", "right"}, {"padx", 12}});
    }
    espace_._ent_aide(cadre, "equipe_plan", c, "row", 12, -16, 16);
}

// ------------------------------------------------------------------ next-step card

void EcransEquipe::_ent_carte_etape_equipe(const std::shared_ptr<W>& parent, const look::Palette& c,
                                           const Json& txt) {
    auto carte = creer<KitFrame>(parent, {{"fg_color", couleur(c, "surface")},
                                          {"corner_radius", 14},
                                          {"border_width", 2},
                                          {"border_color", couleur(c, "business")}});
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 10}}});
    // Kept in a variable because the button, packed last, names this label as the one to be placed
    // before.
    auto message = creer<KitLabel>(carte, {{"text", "\u25C6  " + texte(txt, "team_next")},
                                           {"font", police(15, "bold")},
                                           {"text_color", couleur(c, "text")},
                                           {"anchor", "w"},
                                           {"justify", "left"},
                                           {"wraplength", 640}});
    message->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", 18}, {"pady", 16}});
    auto bouton = W::make<KitButton>(
        carte, Value(), 36,
        Options{{"text", texte(txt, "team_next_btn")},
                {"corner_radius", 10},
                {"fg_color", couleur(c, "business")},
                {"hover_color", couleur(c, "business")},
                {"text_color", couleur(c, "white")},
                {"font", police(13, "bold")},
                {"command", toolkit::Callback([this] { espace_._ent_changer_onglet(ONGLET_EQUIPE); })}});
    espace_._ent_aide(carte, "equipe", c, "row", 12, -16, 16);
    // Left of the help button, and given its width before the message,
    // which wraps in what is left: on a narrow page the text goes to a
    // second line and the button keeps its label whole.
    bouton->pack({{"side", "right"}, {"padx", 16}, {"before", Value(std::shared_ptr<W>(message))}});
}

// ------------------------------------------------------------------ team tab

void EcransEquipe::_ent_vue_equipe(const std::shared_ptr<W>& parent, const look::Palette& c, const Json& txt) {
    // Makes a label and leaves the packing to the caller. The palette is captured by reference,
    // which is fine only because this helper is used during the build and never stored. Wrapping
    // is for the longer texts; titles and station names stay on one line.
    auto etiquette = [&c](const std::shared_ptr<W>& dans, const std::string& t, int taille, const char* poids,
                          const char* coul, bool enveloppe) {
        Options o{{"text", t},
                  {"font", police(taille, poids)},
                  {"text_color", couleur(c, coul)},
                  {"anchor", "w"}};
        if (enveloppe) {
            o.push_back({"justify", "left"});
            o.push_back({"wraplength", 860});
        }
        return creer<KitLabel>(dans, o);
    };

    auto carte = creer<KitFrame>(parent, look::carte(c, 14));
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    etiquette(carte, texte(txt, "team_title"), 16, "bold", "text", false)
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{16, 2}}});
    espace_._ent_aide(carte, "equipe", c, "place", 14);
    etiquette(carte, texte(txt, "team_desc"), 13, "normal", "muted", true)
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 10}}});

    // Outside team mode the card ends with the form: the state, the protection line and the
    // station list below all need a joined team.
    if (equipe_._equipe_mode() != "equipe") {
        _ent_formulaire_equipe(carte, c, txt);
        return;
    }
    // May be empty, when the session holds no plan record; each use below tests it first.
    const std::optional<TeamPlanRecord>& info = equipe_._equipe_info();

    OptionsChampDossier o;
    o.aide_cle = "equipe_dossier";
    // The chooser is left empty: the folder of a joined team is only shown here. Another one is
    // chosen in the form, which appears once the station has left the team.
    espace_._ent_champ_dossier(carte, texte(txt, "team_folder"), equipe_._equipe_dossier(), {}, c, txt, o);
    W::make<KitFrame>(carte, Value(), 6, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});

    // Any state other than this one gets the warning text and the danger colours, so a new state
    // added to the session would show as a problem until it is handled here.
    const bool ok = equipe_._equipe_etat() == "a_jour";
    const std::string etat =
        ok ? "\u2713  " + remplacer_poste_date(texte(txt, "team_state_ok"), nom_affiche(info ? info->modifie_par : ""),
                                               _ent_date_lisible(info ? info->modifie_le : ""))
           : "\u26A0  " + texte(txt, "team_state_off");
    creer<KitLabel>(carte, {{"text", etat},
                            {"font", police(13, "bold")},
                            {"text_color", couleur(c, ok ? "success" : "danger")},
                            {"fg_color", couleur(c, ok ? "success_bg" : "danger_bg")},
                            {"corner_radius", 9},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 8}}});

    const bool lecture_seule = equipe_._equipe_lecture_seule();
    const bool code = equipe_._equipe_a_un_code();
    // Built in two parts. With a code and unlocked, the line reads as protected, a dot, then
    // unlocked; read-only, the second part says managed; with no code and not read-only, the first
    // part stands alone.
    std::string protection = texte(txt, code ? "team_protected" : "team_unprotected");
    if (lecture_seule) {
        protection += "  \u00B7  " + texte(txt, "team_managed");
    } else if (code) {
        protection += "  \u00B7  " + texte(txt, "team_unlocked");
    }
    etiquette(carte, "\U0001F512  " + protection, 13, "normal", "text", true)
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 8}}});

    auto boutons = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    boutons->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 16}}});
    // Captures the button row and the palette by reference, so it is for this build only; the
    // action itself is moved into the button. A main button is filled and has no border, the
    // others are outlined.
    auto bouton = [&](const std::string& t, toolkit::Callback action, bool principal = false) {
        W::make<KitButton>(boutons, Value(), 34,
                           Options{{"text", t},
                                   {"corner_radius", 9},
                                   {"font", police(13, "bold")},
                                   {"border_color", couleur(c, "border")},
                                   {"fg_color", principal ? couleur(c, "business") : Value("transparent")},
                                   {"hover_color", couleur(c, principal ? "business" : "surface2")},
                                   {"border_width", principal ? 0 : 1},
                                   {"text_color", couleur(c, principal ? "white" : "text")},
                                   {"command", std::move(action)}})
            ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    };
    // The first button is the filled one and depends on the protection state; Leave follows in
    // every state, a read-only station included.
    if (lecture_seule) {
        bouton(texte(txt, "team_unlock"), [this] { _equipe_demander_deverrouillage(); }, true);
    } else if (code) {
        bouton(texte(txt, "team_change_code"), [this] { _equipe_changer_code(); }, true);
        bouton(texte(txt, "team_lock"), [this] { equipe_._equipe_verrouiller(); });
    } else {
        bouton(texte(txt, "team_add_code"), [this] { _equipe_changer_code(); }, true);
    }
    bouton(texte(txt, "team_leave"), [this] { _equipe_quitter(); });
    espace_._ent_aide(boutons, "equipe_code", c, "row");
    etiquette(carte, texte(txt, "team_backup_note"), 12, "normal", "muted", true)
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 14}}});

    auto liste = creer<KitFrame>(parent, look::carte(c, 14));
    liste->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    espace_._ent_aide(liste, "equipe_postes", c, "place", 12);
    etiquette(liste, texte(txt, "team_postes"), 16, "bold", "text", false)
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{14, 6}}});
    // The rows are built from a vector of their own, so a refresh of the session's list cannot
    // disturb the loop.
    const std::vector<PresencePoste> postes = equipe_._equipe_postes();
    // There is no early return: with no stations the loop does nothing and the closing space is
    // still added.
    if (postes.empty()) {
        etiquette(liste, texte(txt, "team_no_postes"), 13, "normal", "muted", false)
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 14}}});
    }
    const std::string moi = equipe_._equipe_id_poste();
    // Null when no plan is known here, so that it can be compared with a record that names no
    // plan.
    const Json plan_courant = info ? Json(info->modifie_le) : Json(nullptr);
    for (const PresencePoste& p : postes) {
        auto ligne = creer<KitFrame>(liste, {{"fg_color", "transparent"}});
        ligne->pack({{"fill", "x"}, {"padx", 18}, {"pady", 3}});
        auto id = p.record.find("id");
        // The type is tested before the value is read: an id that is a number, say, would make the
        // read throw, and counts here as another station.
        const bool moi_meme = id != p.record.end() && id->is_string() && id->get<std::string>() == moi;
        std::string nom = nom_affiche(champ_texte(p.record, "poste"));
        if (moi_meme) nom += "  (" + texte(txt, "team_this") + ")";
        std::string detail;
        const std::string utilisateur = nom_affiche(champ_texte(p.record, "utilisateur"));
        const std::string vu = remplacer(texte(txt, "team_seen"), "quand", _ent_quand(champ_texte(p.record, "vu"), txt));
        // Empty parts are skipped together with their separator: a user and a time give "user ·
        // time", a time alone gives just "time".
        for (const std::string& part : {utilisateur, vu}) {
            if (part.empty()) continue;
            detail += (detail.empty() ? "" : " \u00B7 ") + part;
        }
        auto bloc = creer<KitFrame>(ligne, {{"fg_color", "transparent"}});
        bloc->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});
        etiquette(bloc, nom, 14, "bold", "text", false)->pack({{"fill", "x"}});
        etiquette(bloc, detail, 12, "normal", "muted", false)->pack({{"fill", "x"}});

        // A record with no plan entry counts as null, which matches only when this station knows
        // no plan either. The stamps are compared for equality, not for which is later: if ours is
        // T2, a record with T2 is up to date and one with T1 is not.
        auto plan = p.record.find("plan");
        // This station's own row tells the version it holds now, as the
        // state above does: its file may date from before the last refresh.
        const bool a_jour = moi_meme || (plan == p.record.end() ? Json(nullptr) : *plan) == plan_courant;
        // No Remove button on this station's own row, and none at all while the station is
        // read-only. It is packed before the badge on the same side, so it takes the far right and
        // the badge stands to its left.
        if (!moi_meme && !lecture_seule) {
            // The entry this row was read from: a record whose id names
            // another file still removes only itself.
            const std::string fichier = p.fichier;
            W::make<KitButton>(ligne, 80, 26,
                               Options{{"text", texte(txt, "team_remove_poste")},
                                       {"corner_radius", 8},
                                       {"fg_color", "transparent"},
                                       {"hover_color", couleur(c, "surface2")},
                                       {"border_width", 1},
                                       {"border_color", couleur(c, "border")},
                                       {"text_color", couleur(c, "muted")},
                                       {"font", police(12)},
                                       {"command", toolkit::Callback([this, fichier] { equipe_._equipe_retirer_poste(fichier); })}})
                ->pack({{"side", "right"}, {"padx", List{8, 0}}});
        }
        creer<KitLabel>(ligne, {{"text", texte(txt, a_jour ? "team_uptodate" : "team_old")},
                                {"font", police(12, "bold")},
                                {"text_color", couleur(c, a_jour ? "success" : "muted")},
                                {"fg_color", couleur(c, a_jour ? "success_bg" : "surface2")},
                                {"corner_radius", 9},
                                {"padx", 10},
                                {"pady", 4}})
            ->pack({{"side", "right"}});
    }
    W::make<KitFrame>(liste, Value(), 10, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
}

// ------------------------------------------------------------------ create-or-join form

void EcransEquipe::_ent_formulaire_equipe(const std::shared_ptr<W>& carte, const look::Palette& c,
                                          const Json& txt) {
    creer<KitLabel>(carte, {{"text", "\u25C6  " + texte(txt, "team_mode_poste")},
                            {"font", police(13, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 10}}});

    // What one build of the form holds; a rebuild starts it afresh.
    struct Etat {
        // Empty until a folder is chosen; both buttons pass it on as it is, leaving the session to
        // answer.
        std::string dossier;
        // The widgets are held weakly, because the buttons' commands own this state: strong
        // pointers would keep the form's widgets alive for as long as a command exists.
        std::weak_ptr<KitLabel> lbl;
        std::weak_ptr<KitFrame> cadre;
        std::shared_ptr<toolkit::BooleanVar> var_code;
        std::vector<std::weak_ptr<KitEntry>> champs;
        std::weak_ptr<KitLabel> erreur;
    };
    auto etat = std::make_shared<Etat>();
    // The form's callbacks hold the state weakly and do nothing once it is gone.
    std::weak_ptr<Etat> faible = etat;
    // Copied because the folder choice runs long after this method has returned, when the palette
    // passed in by reference may no longer exist.
    const look::Palette couleurs = c;

    auto choisir = [faible, couleurs] {
        auto e = faible.lock();
        if (!e) return;
        // The strong pointer taken above keeps the state alive while the dialogue is open; the
        // widgets may vanish meanwhile, so each is locked again afterwards.
        const std::string choisi = toolkit::askdirectory();
        // An empty answer keeps the folder chosen before, along with its label and border.
        if (choisi.empty()) return;
        e->dossier = choisi;
        if (auto l = e->lbl.lock()) {
            l->configure({{"text", "\U0001F4C1  " + _ent_chemin_court(choisi)}, {"text_color", couleur(couleurs, "text")}});
        }
        if (auto f = e->cadre.lock()) f->configure({{"border_color", couleur(couleurs, "accent")}});
    };
    OptionsChampDossier o;
    o.aide = texte(txt, "team_folder_help");
    o.aide_cle = "equipe_dossier";
    const EnterpriseWorkspace::ChampDossier champ =
        espace_._ent_champ_dossier(carte, texte(txt, "team_folder"), "", choisir, c, txt, o);
    // The field needs the chooser before its label and frame exist, so the chooser finds them
    // through the state, filled in here.
    etat->lbl = champ.etiquette;
    etat->cadre = champ.cadre;

    // Starts ticked: a new team gets a code unless the user clears the box. The variable is shared
    // with the state, where the Create button reads it.
    etat->var_code = std::make_shared<toolkit::BooleanVar>(Value(true));
    W::make<KitCheckBox>(carte, Options{{"text", texte(txt, "team_code_q")},
                                        {"variable", etat->var_code},
                                        {"font", police(13, "bold")},
                                        {"text_color", couleur(c, "text")},
                                        {"fg_color", couleur(c, "business")},
                                        {"hover_color", couleur(c, "business")},
                                        {"checkbox_width", 18},
                                        {"checkbox_height", 18}})
        ->pack({{"anchor", "w"}, {"padx", 18}, {"pady", List{8, 4}}});

    auto codes = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    codes->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 4}}});
    // The order matters: the Create button reads the first entry as the code and the second as its
    // repeat.
    for (const char* cle : {"team_code", "team_code2"}) {
        auto entree = W::make<KitEntry>(codes, 240, 32,
                                        Options{{"placeholder_text", texte(txt, cle)},
                                                {"font", police(13)},
                                                {"fg_color", couleur(c, "input")},
                                                {"border_color", couleur(c, "border")},
                                                {"text_color", couleur(c, "text")},
                                                {"placeholder_text_color", couleur(c, "muted")}});
        entree->pack({{"side", "left"}, {"padx", List{0, 10}}});
        try {
            // The masking is set on the Qt line edit inside the entry, when there is one.
            if (entree->_le) entree->_le->setEchoMode(QLineEdit::Password);
        } catch (...) {
            // The entry stays readable; the form still works.
        }
        etat->champs.push_back(entree);
    }
    espace_._ent_aide(codes, "equipe_code", c, "row");

    creer<KitLabel>(carte, {{"text", texte(txt, "team_code_note")},
                            {"font", police(12)},
                            {"text_color", couleur(c, "muted")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}});
    // Made empty, above the buttons, so that a refusal can be shown without rebuilding the form
    // and losing what was typed.
    auto erreur = creer<KitLabel>(carte, {{"text", ""},
                                          {"font", police(12, "bold")},
                                          {"text_color", couleur(c, "danger")},
                                          {"anchor", "w"},
                                          {"justify", "left"},
                                          {"wraplength", 860}});
    erreur->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{6, 0}}});
    etat->erreur = erreur;

    auto montrer = [](const std::shared_ptr<Etat>& e, const std::string& message) {
        // A label can still be held by someone after its widget was destroyed, so its alive flag
        // is tested besides the pointer.
        if (auto l = e->erreur.lock(); l && l->_alive) l->configure({{"text", message}});
    };
    auto creer_equipe = [this, faible, montrer] {
        auto e = faible.lock();
        if (!e) return;
        std::string c1, c2;
        // With the box cleared, anything typed in the entries is ignored and both codes go out
        // empty.
        const bool avec_code = e->var_code && e->var_code->get();
        if (avec_code && e->champs.size() == 2) {
            if (auto a = e->champs[0].lock()) c1 = a->get();
            if (auto b = e->champs[1].lock()) c2 = b->get();
        }
        // A success rebuilds the page: the form, and `e` with it, may be gone.
        const std::string message = equipe_.creer(e->dossier, avec_code, c1, c2);
        // An empty message means success and leaves nothing to show; any other text is the
        // refusal, shown in the form, which stays usable.
        if (!message.empty()) montrer(e, message);
    };
    auto rejoindre = [this, faible, montrer] {
        auto e = faible.lock();
        if (!e) return;
        // Only the folder is sent: the box and the two code entries play no part in joining.
        const std::string message = equipe_.rejoindre(e->dossier);
        if (!message.empty()) montrer(e, message);
    };

    auto boutons = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    boutons->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{6, 16}}});
    // The state lives as long as the form's buttons.
    W::make<KitButton>(boutons, Value(), 36,
                       Options{{"text", texte(txt, "team_create_btn")},
                               {"corner_radius", 9},
                               {"fg_color", couleur(c, "business")},
                               {"hover_color", couleur(c, "business")},
                               {"text_color", couleur(c, "white")},
                               {"font", police(13, "bold")},
                               {"command", toolkit::Callback([etat, creer_equipe] { creer_equipe(); })}})
        ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    // The command names the state only to own it. The callback inside has just a weak pointer, so
    // without this capture, here and on the Create button, the state would be gone as soon as this
    // method returned and the clicks would do nothing.
    W::make<KitButton>(boutons, Value(), 36,
                       Options{{"text", texte(txt, "team_join")},
                               {"corner_radius", 9},
                               {"fg_color", "transparent"},
                               {"hover_color", couleur(c, "surface2")},
                               {"border_width", 1},
                               {"border_color", couleur(c, "border")},
                               {"text_color", couleur(c, "text")},
                               {"font", police(13, "bold")},
                               {"command", toolkit::Callback([etat, rejoindre] { rejoindre(); })}})
        ->pack({{"side", "left"}});
}

}  // namespace quenza::enterprise
