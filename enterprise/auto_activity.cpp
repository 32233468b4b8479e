/*
 * Groups an engine's filing journal by day and draws it as a card with undo and sort-again
 * buttons. The grouping functions touch no widget, which lets them run on a background thread over
 * a copy of the journal. _ent_vue_activite lays out empty zones, starts that work and posts the
 * result to the UI thread, where _ent_act_rendu fills the zones. Between the two steps the engine
 * or the page may have gone, so the posted callback checks the engine's token, then the
 * generation, then the widgets before it draws.
 */
#include "enterprise/auto_activity.h"

#include "enterprise/display_helpers.h"
#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/text_format.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/en_lignes.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

namespace quenza::enterprise {

using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// Limits the rows of the latest entries; the totals and the day groups still cover the whole
// journal.
constexpr std::size_t MAX_DERNIERS = 10;
constexpr int LARGEUR_TEXTE = 860;

// An error such as a refused access gives false instead of an exception, and a link whose target
// is gone counts as absent.
bool existe_sur_disque(const std::string& chemin) {
    std::error_code ec;
    return fs::exists(fs::path(chemin), ec) && !ec;
}

}  // namespace

// Entries without a time share the empty key, so they form one group of their own.
std::string cle_jour(const ActivityEntry& e) { return utf8_prefix(e.t_texte(), 10); }

// Times are compared as text, so they must share a format whose text order is time order. Example:
// an entry restored to /d/a and undone at 10:00 is followed by a filing from /d/a at 10:05. The
// newer one is met first and stores 10:05 for /d/a; since 10:05 >= 10:00, the older id goes into
// the result. Had the undo been at 10:10, it would not.
std::unordered_set<std::string> ids_ranges_a_nouveau(const std::vector<ActivityEntry>& donnees) {
    std::unordered_set<std::string> out;
    // Newest first: the filings met so far are newer than the entry looked
    // at; the latest time each source path was filed at.
    std::unordered_map<std::string, std::string> derniere_prise;
    for (const ActivityEntry& e : donnees) {
        const std::string restaure = e.restaure.value_or(std::string());
        // An undone entry with no `bloque` value counts as blocked, here as in the grouping and
        // the row states.
        if (e.est_annule() && !e.bloque.value_or(true) && !restaure.empty()) {
            // Looked up before this entry's own source is stored below, so an entry is not matched
            // by its own filing. Without an undo time, any newer filing from that path is enough.
            auto it = derniere_prise.find(restaure);
            if (it != derniere_prise.end() && it->second >= e.annule_le.value_or(std::string())) {
                out.insert(e.id_texte());
            }
        }
        if (e.src && !e.src->empty()) {
            // A path met for the first time starts as an empty string, which loses to any time.
            // The maximum keeps the latest filing even if the entries are not strictly in order.
            std::string& t = derniere_prise[*e.src];
            t = std::max(t, e.t_texte());
        }
    }
    return out;
}

GroupementActivite grouper_activite(const std::vector<ActivityEntry>& donnees,
                                    const std::function<bool(const std::string&)>& existe) {
    GroupementActivite g;
    for (const ActivityEntry& e : donnees) {
        const std::string cle = cle_jour(e);
        // The map sorts its days by key, so the order of first appearance is kept apart in
        // `ordre`, which grows just when a key is new.
        auto [it, nouveau] = g.jours.try_emplace(cle);
        if (nouveau) {
            g.ordre.push_back(cle);
        }
        ActivityDay& jour = it->second;
        jour.entrees.push_back(e);
        if (e.est_annule()) {
            ++jour.annules;
            const std::string restaure = e.restaure.value_or(std::string());
            // The file check comes last, so the disk is asked just about undone, blocked entries
            // with a restore path. One whose file has gone still counts in `annules` but cannot be
            // offered for sorting again.
            if (e.bloque.value_or(true) && !restaure.empty() &&
                (existe ? existe(restaure) : existe_sur_disque(restaure))) {
                jour.bloques.push_back(e);
                g.bloques_ids.insert(e.id_texte());
            }
        } else {
            ++jour.ranges;
        }
        const std::string racine = e.racine.value_or(std::string());
        // A linear search rather than a set, because the roots keep the order in which they were
        // first seen.
        if (!racine.empty() && std::find(jour.racines.begin(), jour.racines.end(), racine) == jour.racines.end()) {
            jour.racines.push_back(racine);
        }
    }
    // Computed over the whole journal and not per day: a file undone in one day's group may have
    // been filed again in another's.
    g.ranges_a_nouveau = ids_ranges_a_nouveau(donnees);
    return g;
}

// Works on the text of the paths alone, so the folder need not exist any more. With root /r and
// destination /r/a/b/f.pdf, the folder /r/a/b becomes a/b and is shown as "a / b".
std::string dossier_affiche(const ActivityEntry& e) {
    const std::string dst = e.dst.value_or(std::string());
    const fs::path dossier = fs::path(dst).parent_path();
    const std::string racine = e.racine.value_or(std::string());
    const fs::path base = racine.empty() ? dossier : fs::path(racine);
    std::string relatif;
    // A missing destination, or one that is a bare file name, has no folder part and gives an
    // empty text.
    if (dossier.empty() || base.empty()) {
        relatif = dossier.string();
    } else {
        const fs::path r = dossier.lexically_normal().lexically_relative(base.lexically_normal());
        // No relative way from the root to the folder: the folder itself.
        relatif = r.empty() ? dossier.string() : r.string();
    }
    return texts::remplacer(relatif, std::string(1, fs::path::preferred_separator), " / ");
}

VueActivite _ent_vue_activite(AutoEngine& moteur, EnterpriseWorkspace& espace, const std::shared_ptr<W>& parent,
                              const look::Palette& c, const Json& txt, DessinJours jours) {
    VueActivite v;
    // Raising the counter also retires a drawing still pending for an earlier card: its stored
    // number no longer matches.
    v.generation = ++espace._ent_act_generation;

    auto carte = creer<KitFrame>(parent, look::carte(c, 14));
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    auto haut = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    haut->pack({{"fill", "x"}, {"padx", List{18, 16}}, {"pady", List{14, 2}}});
    creer<KitLabel>(haut, {{"text", texte(txt, "act_title")},
                           {"font", police(16, "bold")},
                           {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}});
    espace._ent_aide(haut, "activite", c, "row");
    auto total = creer<KitLabel>(carte, {{"text", texte(txt, "act_loading")},
                                         {"font", police(12)},
                                         {"text_color", couleur(c, "muted")},
                                         {"anchor", "w"}});
    total->pack({{"fill", "x"}, {"padx", 18}});
    creer<KitLabel>(carte, {{"text", "\u2139  " + texte(txt, "act_ctrlz")},
                            {"font", police(12, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"},
                            {"justify", "left"},
                            {"wraplength", LARGEUR_TEXTE}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{4, 6}}});
    // The three zones are created and packed empty, so their order on the page is settled before
    // the grouping ends. The buttons belong to the card's frame, the other two zones to `parent`
    // below it.
    auto zone_boutons = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    zone_boutons->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{0, 10}}});
    auto zone_derniers = creer<KitFrame>(parent, {{"fg_color", "transparent"}});
    zone_derniers->pack({{"fill", "x"}});
    auto zone_jours = creer<KitFrame>(parent, {{"fg_color", "transparent"}});
    zone_jours->pack({{"fill", "x"}});

    // The view holds weak handles, so neither it nor the pending callback keeps a destroyed card's
    // widgets alive.
    v.carte = carte;
    v.total = total;
    v.zone_boutons = zone_boutons;
    v.zone_derniers = zone_derniers;
    v.zone_jours = zone_jours;

    // A copy of the records themselves: the journal may change under the
    // grouping (an undo marks entries, a sort again releases them).
    auto donnees = std::make_shared<const std::vector<ActivityEntry>>(moteur._auto_activite);
    const int generation = v.generation;
    EnterpriseWorkspace* esp = &espace;
    AutoEngine* m = &moteur;
    std::weak_ptr<bool> jeton = moteur.jeton();
    // Runs after this function has returned, so the palette and the texts are captured as copies;
    // references to the caller's could dangle.
    auto afficher = [m, esp, jeton, generation, donnees, c, txt, jours = std::move(jours), w_total = v.total,
                     w_boutons = v.zone_boutons, w_derniers = v.zone_derniers,
                     w_jours = v.zone_jours](const GroupementActivite& g) {
        // The token is tested first: once it has expired, the workspace and engine pointers must
        // not be followed.
        if (!jeton.lock() || generation != esp->_ent_act_generation) {
            return;
        }
        try {
            // Widgets can be destroyed without a new generation. The locks hold them through the
            // drawing, and a dead one ends in the log below instead of a half-drawn card.
            auto t = w_total.lock();
            auto b = w_boutons.lock();
            auto d = w_derniers.lock();
            auto j = w_jours.lock();
            if (!t || !b || !d || !j || !t->_alive || !b->_alive || !d->_alive || !j->_alive) {
                throw toolkit::KitError("bad window path name");
            }
            _ent_act_rendu(*m, c, txt, t, b, d, j, generation, g, *donnees, jours);
        } catch (...) {
            log_exception("Exception dans un rappel de l'interface :");
        }
    };
    moteur.en_fond([m, jeton, donnees, afficher = std::move(afficher)]() mutable {
        // Kept behind a shared pointer, so copying the posted callback does not copy the whole
        // grouping.
        auto resultat = std::make_shared<GroupementActivite>();
        try {
            *resultat = grouper_activite(*donnees);
        } catch (...) {
            // After a failure the card is still completed, from an empty grouping: totals and
            // latest rows come from the entries, but there are no day groups and nothing is
            // offered for sorting again.
            log_exception("Exception dans un rappel de l'interface :");
            *resultat = GroupementActivite{};
        }
        // The engine joins this thread before it goes, so its host is there.
        m->host().poster_ui([afficher = std::move(afficher), resultat] { afficher(*resultat); });
    });
    return v;
}

// Mixes two moments: entries and groups come from the copy taken when the card was built, while
// the running undo, the last report and today's count are read from the engine now. The zones are
// expected to be empty, since this adds widgets and removes none.
void _ent_act_rendu(AutoEngine& moteur, const look::Palette& c, const Json& txt,
                    const std::shared_ptr<KitLabel>& lbl_total, const std::shared_ptr<KitFrame>& zone_boutons,
                    const std::shared_ptr<KitFrame>& zone_derniers, const std::shared_ptr<KitFrame>& zone_jours,
                    int generation, const GroupementActivite& groupes, const std::vector<ActivityEntry>& donnees,
                    const DessinJours& jours) {
    // Example: 10 entries, 4 of them undone, 1 of those filed again since. `actifs` is 6 and
    // `repris` 1, so `ranges` is 9 and `annules` 3: the first total covers the files still filed
    // and the undone ones alike, without the repeated entry.
    std::size_t actifs = 0;
    std::size_t bloques = 0;
    std::size_t repris = 0;
    for (const ActivityEntry& e : donnees) {
        actifs += e.est_annule() ? 0 : 1;
        bloques += groupes.bloques_ids.count(e.id_texte()) != 0 ? 1 : 0;
        repris += e.est_annule() && groupes.ranges_a_nouveau.count(e.id_texte()) != 0 ? 1 : 0;
    }
    // A file filed again counts once, as filed: its undone entry is history.
    const std::size_t ranges = donnees.size() - repris;
    const std::size_t annules = donnees.size() - actifs - repris;
    const bool en_cours = moteur._auto_annulation_en_cours;
    const std::optional<fs::path> rapport = moteur._auto_dernier_rapport;
    const std::int64_t n_jour = moteur._auto_compte_aujourdhui();

    lbl_total->configure(
        {{"text", format_text(texte(txt, "act_count"), {{"n", n_jour}}) + "   \u00B7   " +
                      format_text(texte(txt, "act_total"), {{"n", static_cast<std::int64_t>(ranges)},
                                                            {"u", static_cast<std::int64_t>(annules)}})}});

    if (en_cours) {
        creer<KitLabel>(zone_boutons, {{"text", "\u23F3  " + texte(txt, "act_running")},
                                       {"font", police(13, "bold")},
                                       {"text_color", couleur(c, "business")},
                                       {"anchor", "w"},
                                       {"justify", "left"},
                                       {"wraplength", LARGEUR_TEXTE}})
            ->pack({{"fill", "x"}, {"pady", List{0, 4}}});
    }

    // During an undo a possible action keeps its active colours but is disabled, so it looks
    // different from one with nothing to act on. The button is not packed here; en_lignes places
    // it below.
    auto bouton = [&](const std::shared_ptr<W>& parent, const std::string& libelle, std::function<void()> action,
                      bool possible) {
        creer<KitButton>(parent, {{"text", libelle},
                                  {"height", 32},
                                  {"corner_radius", 9},
                                  {"fg_color", "transparent"},
                                  {"hover_color", couleur(c, "surface2")},
                                  {"border_width", 1},
                                  {"border_color", couleur(c, possible ? "business" : "border")},
                                  {"text_color", couleur(c, possible ? "text" : "muted")},
                                  {"font", police(12, "bold")},
                                  {"state", possible && !en_cours ? "normal" : "disabled"},
                                  {"command", Callback(std::move(action))}});
    };
    // The button callbacks outlive this call, so they capture this pointer by value and not the
    // local names by reference.
    AutoEngine* m = &moteur;
    std::error_code ec;
    // With the error code a failed check does not throw; it leaves the report button disabled.
    const bool rapport_la = rapport && !rapport->empty() && fs::exists(*rapport, ec);
    // The buttons get a row of their own: packed beside them, the note on
    // blocked files would be squeezed into what the row leaves and cut off.
    auto rangee = creer<KitFrame>(zone_boutons, {{"fg_color", "transparent"}});
    rangee->pack({{"fill", "x"}});
    bouton(rangee, "\u21B6  " + format_text(texte(txt, "act_undo_today_n"), {{"n", n_jour}}),
           [m] { m->annuler_jour(); }, n_jour != 0);
    bouton(rangee,
           "\u21B6  " + format_text(texte(txt, "act_undo_all"), {{"n", static_cast<std::int64_t>(actifs)}}),
           [m] { m->annuler_tout(); }, actifs != 0);
    bouton(rangee,
           "\u21BB  " + format_text(texte(txt, "act_refile_all"), {{"n", static_cast<std::int64_t>(bloques)}}),
           [m] { m->ranger_a_nouveau(); }, bloques != 0);
    bouton(rangee, "\U0001F4C4  " + texte(txt, "act_report"), [m] { m->ouvrir_rapport(); }, rapport_la);
    // Side by side while they fit, else on as many lines as they need, each
    // whole: a narrow window never squeezes one away.
    std::vector<std::vector<std::weak_ptr<W>>> boutons;
    // Must follow the creation of the buttons, since it collects the children the row has by now.
    // Each goes in as a group of one, so a line can break between any two.
    for (const auto& b : rangee->winfo_children()) boutons.push_back({b});
    toolkit::en_lignes(rangee, std::move(boutons), {.bas = 4, .entre_groupes = 8, .entre_lignes = 4});

    if (bloques != 0) {
        creer<KitLabel>(zone_boutons, {{"text", texte(txt, "act_blocked_info")},
                                       {"font", police(12)},
                                       {"text_color", couleur(c, "muted")},
                                       {"anchor", "w"},
                                       {"justify", "left"},
                                       {"wraplength", LARGEUR_TEXTE}})
            ->pack({{"fill", "x"}, {"pady", List{2, 0}}});
    }

    const Options options_bloc = look::carte(c, 14);
    // An empty journal stops here, so neither the day title nor the `jours` callback is reached.
    if (donnees.empty()) {
        auto vide = creer<KitFrame>(zone_derniers, options_bloc);
        vide->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
        creer<KitLabel>(vide, {{"text", texte(txt, "act_empty")},
                               {"font", police(13)},
                               {"text_color", couleur(c, "muted")},
                               {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", 16}});
        return;
    }

    auto bloc = creer<KitFrame>(zone_derniers, options_bloc);
    bloc->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    creer<KitLabel>(bloc, {{"text", texte(txt, "act_last_title")},
                           {"font", police(15, "bold")},
                           {"text_color", couleur(c, "text")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{12, 4}}});
    // The journal is newest first, so the first entries are the latest ones.
    for (std::size_t i = 0; i < donnees.size() && i < MAX_DERNIERS; ++i) {
        const ActivityEntry& e = donnees[i];
        auto ligne = creer<KitFrame>(bloc, {{"fg_color", "transparent"}});
        ligne->pack({{"fill", "x"}, {"padx", 18}, {"pady", 2}});
        // A fixed width for the date makes the file names of all rows start at the same place.
        W::make<KitLabel>(ligne, Value(120), Value(),
                          Options{{"text", _ent_date_lisible(e.t_texte())},
                                  {"font", police(12)},
                                  {"text_color", couleur(c, "muted")},
                                  {"anchor", "w"}})
            ->pack({{"side", "left"}});
        creer<KitLabel>(ligne, {{"text", e.nom.value_or(std::string()) + "  \u2192  " + dossier_affiche(e)},
                                {"font", police(13)},
                                {"text_color", couleur(c, "text")},
                                {"anchor", "w"}})
            ->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{8, 8}}});

        // Copied for the callbacks: the entry belongs to a snapshot that may be gone by the time
        // of a click, so the engine is given the id to look up.
        const std::string id = e.id_texte();
        auto bouton_ligne = [&](int largeur, const std::string& libelle, std::function<void()> action) {
            W::make<KitButton>(ligne, Value(largeur), Value(28),
                               Options{{"text", libelle},
                                       {"corner_radius", 8},
                                       {"fg_color", "transparent"},
                                       {"hover_color", couleur(c, "surface2")},
                                       {"border_width", 1},
                                       {"border_color", couleur(c, "border")},
                                       {"text_color", couleur(c, "text")},
                                       {"font", police(12)},
                                       {"state", en_cours ? "disabled" : "normal"},
                                       {"command", Callback(std::move(action))}})
                ->pack({{"side", "right"}});
        };
        // An entry still filed can be undone, and a blocked one whose restored file is there can
        // be sorted again. The rest have no action and show a state.
        if (!e.est_annule()) {
            bouton_ligne(100, "\u21B6  " + texte(txt, "act_undo"), [m, id] { m->annuler_un(id); });
        } else if (groupes.bloques_ids.count(id) != 0) {
            bouton_ligne(130, "\u21BB  " + texte(txt, "act_refile"), [m, id] { m->ranger_a_nouveau(id); });
        } else {
            // Blocked here means the restored file was not found, as the branch above took the
            // others: plain "undone". A released entry reads as refiled once a newer filing took
            // its file, and until then as waiting to be.
            const char* etat = e.bloque.value_or(true)                       ? "act_undone"
                               : groupes.ranges_a_nouveau.count(id) != 0 ? "act_refiled"
                                                                           : "act_will_refile";
            creer<KitLabel>(ligne, {{"text", texte(txt, etat)},
                                    {"font", police(12, "bold")},
                                    {"text_color", couleur(c, "muted")}})
                ->pack({{"side", "right"}});
        }
    }
    // An empty strip 8 high that keeps the last row off the card's lower edge.
    W::make<KitFrame>(bloc, Value(), Value(8), Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});

    creer<KitLabel>(zone_jours, {{"text", texte(txt, "act_days_title")},
                                 {"font", police(15, "bold")},
                                 {"text_color", couleur(c, "text")},
                                 {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{6, 4}}});
    // The callback is optional, and calling an empty std::function would throw. It gets the same
    // `en_cours` as the buttons above, so the whole card shows one state.
    if (jours) {
        jours(zone_jours, c, txt, generation, groupes, en_cours);
    }
}

}  // namespace quenza::enterprise
