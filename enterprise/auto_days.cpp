/*
 * Draws one card per day of an engine's activity and opens the window that lists a day's files.
 * dessin_jours() returns the function that starts a drawing; each drawing is a RenduJours object
 * that draws a batch of cards, then schedules its own next batch until the days run out or the
 * workspace's generation number changes. A card's view button leads to _ent_details_jour(), which
 * shows the text made by texte_details_jour(), while its other two buttons send entry ids to the
 * engine. What a card or window shows is copied when it is drawn, so it does not follow later
 * changes.
 */
#include "enterprise/auto_days.h"

#include "enterprise/display_helpers.h"
#include "enterprise/ui_helpers.h"
#include "platform/numeric.h"
#include "platform/text_format.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/textbox.h"
#include "toolkit/toplevel.h"

#include <algorithm>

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

// Limits for the destination line of a card: how many roots it names, the length given to
// _ent_chemin_court() for each, and the width at which the label wraps.
constexpr std::size_t MAX_RACINES = 3;
constexpr int LONGUEUR_RACINE = 60;
constexpr int LARGEUR_DESTINATION = 850;

// Characters `debut` to `debut + n` of a text, counted in code points.
std::string morceau(const std::string& s, std::size_t debut, std::size_t n) {
    // Skips the bytes of the first `debut` code points, then cuts `n` code points from the rest,
    // so an accented letter is never split. A prefix is never longer than its text, so substr()
    // stays in range; a start past the end gives an empty result.
    const std::string avant = utf8_prefix(s, debut);
    return utf8_prefix(std::string_view(s).substr(avant.size()), n);
}

// One drawing of the day cards: its steps share these values, fixed when
// the summary was drawn, and each later step is started by the one before.
class RenduJours : public std::enable_shared_from_this<RenduJours> {
public:
    // Takes its own copy of the palette, texts and groups, because later batches run after the
    // caller's references may have gone. The engine and workspace are kept as plain pointers, and
    // the engine's token is kept weakly beside its pointer.
    RenduJours(AutoEngine& moteur, EnterpriseWorkspace& espace, std::shared_ptr<W> zone, look::Palette c,
               Json txt, int generation, GroupementActivite groupes, bool en_cours)
        : moteur_(&moteur),
          jeton_(moteur.jeton()),
          espace_(&espace),
          zone_(std::move(zone)),
          c_(std::move(c)),
          txt_(std::move(txt)),
          generation_(generation),
          groupes_(std::move(groupes)),
          en_cours_(en_cours) {}

    void rendre(std::size_t position = 0) {
        // Tested before anything else: a rebuilt page has a new generation and may have destroyed
        // the zone. An outdated drawing therefore ends quietly here and does not reach the error
        // below.
        if (espace_->_ent_act_generation != generation_) {
            return;
        }
        // Held only for this step. Between steps the pointer is weak, so a waiting batch does not
        // keep the zone alive. A missing zone under an unchanged generation is reported as an
        // error.
        std::shared_ptr<W> zone = zone_.lock();
        if (!zone) {
            throw toolkit::KitError("bad window path name");
        }
        // `fin` is one past the last card of this step. With 30 days the steps cover 0 to 11, 12
        // to 23 and 24 to 29; the last finds fin equal to 30 and schedules nothing. With no days,
        // nothing is drawn or scheduled.
        const std::size_t fin = std::min(position + JOURS_PAR_ETAPE, groupes_.ordre.size());
        for (std::size_t i = position; i < fin; ++i) {
            // at() throws on an unknown key, so each day named in `ordre` must have its entry in
            // `jours`.
            carte(zone, groupes_.ordre[i], groupes_.jours.at(groupes_.ordre[i]));
        }
        if (fin < groupes_.ordre.size()) {
            // The scheduled step holds a shared_ptr to this object. It is what keeps the drawing
            // alive between batches, since the caller drops its own pointer after the first one.
            espace_->plus_tard(
                PAUSE_ENTRE_ETAPES_MS, [self = shared_from_this(), fin] { self->rendre(fin); }, "cartes des journées");
        }
    }

private:
    void carte(const std::shared_ptr<W>& zone, const std::string& jour, const ActivityDay& j) {
        const std::string date_txt = date_de_jour(jour);
        auto rang = creer<KitFrame>(zone, {{"fg_color", couleur(c_, "surface2")}, {"corner_radius", 10}});
        rang->pack({{"fill", "x"}, {"padx", 12}, {"pady", 3}});
        creer<KitLabel>(rang, {{"text", "\U0001F4C5  " + format_text(texte(txt_, "act_day_line"),
                                                                    {{"date", date_txt},
                                                                     {"n", static_cast<std::int64_t>(j.ranges)},
                                                                     {"u", static_cast<std::int64_t>(j.annules)}})},
                               {"font", police(14, "bold")},
                               {"text_color", couleur(c_, "text")},
                               {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{8, 2}}});
        if (!j.racines.empty()) {
            std::string dest;
            // Names the first three roots, separated by commas: with five roots, the last two are
            // left out. The line is absent when the day has no root.
            for (std::size_t k = 0; k < j.racines.size() && k < MAX_RACINES; ++k) {
                dest += (k == 0 ? "" : ", ") + _ent_chemin_court(j.racines[k], LONGUEUR_RACINE);
            }
            creer<KitLabel>(rang, {{"text", format_text(texte(txt_, "act_day_dest"), {{"dest", dest}})},
                                   {"font", police(12)},
                                   {"text_color", couleur(c_, "muted")},
                                   {"anchor", "w"},
                                   {"justify", "left"},
                                   {"wraplength", LARGEUR_DESTINATION}})
                ->pack({{"fill", "x"}, {"padx", 12}, {"pady", 1}});
        }
        auto barre = creer<KitFrame>(rang, {{"fg_color", "transparent"}});
        barre->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{4, 10}}});

        // The view command gets copies of the day's entries and of the refiled ids, not `this`, so
        // it still works after the drawing object has been released.
        EnterpriseWorkspace* espace = espace_;
        const std::vector<ActivityEntry> entrees = j.entrees;
        const std::unordered_set<std::string> ranges_a_nouveau = groupes_.ranges_a_nouveau;
        W::make<KitButton>(barre, 150, 30,
                           Options{{"text", texte(txt_, "act_view")},
                                   {"corner_radius", 8},
                                   {"fg_color", couleur(c_, "surface")},
                                   {"hover_color", couleur(c_, "border")},
                                   {"text_color", couleur(c_, "text")},
                                   {"command", Callback([espace, date_txt, entrees, ranges_a_nouveau] {
                                        _ent_details_jour(*espace, date_txt, entrees, ranges_a_nouveau);
                                    })}})
            ->pack({{"side", "right"}});

        // Shared look of the two buttons that change files. They are greyed when `en_cours` was
        // true as the drawing started; the view button does not use these options and stays
        // usable.
        const Options action = {{"height", 30},
                                {"corner_radius", 8},
                                {"fg_color", "transparent"},
                                {"hover_color", couleur(c_, "surface")},
                                {"border_width", 1},
                                {"border_color", couleur(c_, "border")},
                                {"text_color", couleur(c_, "text")},
                                {"state", en_cours_ ? "disabled" : "normal"}};
        // The commands below pair this plain pointer with the engine's token. They lock the token
        // before touching the pointer, and a click after the token has expired does nothing.
        AutoEngine* m = moteur_;
        std::weak_ptr<bool> jeton = jeton_;
        // Ids, not records: the engine acts on its own journal's entries.
        std::vector<std::string> a_annuler;
        // Gathers what is still filed. In a day of five entries with two already undone, three ids
        // are kept, the label shows 3 and those same three are sent. With none left, the button is
        // not created.
        for (const ActivityEntry& e : j.entrees) {
            if (!e.est_annule()) {
                a_annuler.push_back(e.id_texte());
            }
        }
        if (!a_annuler.empty()) {
            Options o = action;
            o.push_back({"text", avec_n(texte(txt_, "act_undo_day"), static_cast<std::int64_t>(a_annuler.size()))});
            o.push_back({"command", Callback([m, jeton, date_txt, a_annuler] {
                             if (jeton.lock()) m->annuler_liste(date_txt, a_annuler);
                         })});
            creer<KitButton>(barre, o)->pack({{"side", "left"}, {"padx", List{0, 8}}});
        }
        // The blocked entries come from their own list, so this button appears independently of
        // the undo one, and a day can show both, either or neither.
        if (!j.bloques.empty()) {
            std::vector<std::string> ids;
            for (const ActivityEntry& e : j.bloques) {
                ids.push_back(e.id_texte());
            }
            Options o = action;
            o.push_back({"text", avec_n(texte(txt_, "act_refile_n"), static_cast<std::int64_t>(ids.size()))});
            o.push_back({"command", Callback([m, jeton, ids] {
                             if (jeton.lock()) m->ranger_a_nouveau_ids(ids);
                         })});
            creer<KitButton>(barre, o)->pack({{"side", "left"}});
        }
    }

    AutoEngine* moteur_;
    std::weak_ptr<bool> jeton_;
    EnterpriseWorkspace* espace_;
    std::weak_ptr<W> zone_;
    look::Palette c_;
    Json txt_;
    int generation_;
    GroupementActivite groupes_;
    bool en_cours_;
};

}  // namespace

// Midnight is appended so that the date formatter receives a full timestamp; the ten-character cut
// then removes the time again.
std::string date_de_jour(const std::string& jour) { return utf8_prefix(_ent_date_lisible(jour + "T00:00:00"), 10); }

std::string etat_details(const Json& txt, const ActivityEntry& e,
                         const std::unordered_set<std::string>& ranges_a_nouveau) {
    // The order of the tests matters: the block flag and the set of refiled ids are looked at only
    // for an undone entry, so one that is still filed reads "act_st_done" even if its id is in the
    // set.
    if (!e.est_annule()) {
        return texte(txt, "act_st_done");
    }
    // An undone entry without a block flag counts as blocked. Only an explicit false goes on to
    // the last choice, between filed again and waiting.
    if (e.bloque.value_or(true)) {
        return texte(txt, "act_st_undone");
    }
    return texte(txt, ranges_a_nouveau.count(e.id_texte()) != 0 ? "act_refiled" : "act_st_wait");
}

std::string texte_details_jour(const Json& txt, const std::vector<ActivityEntry>& entrees,
                               const std::unordered_set<std::string>& ranges_a_nouveau) {
    const std::string depuis = texte(txt, "act_from");
    const std::string vers = texte(txt, "act_to");
    std::vector<std::string> morceaux;
    morceaux.reserve(entrees.size());
    std::size_t numero = 0;
    for (const ActivityEntry& e : entrees) {
        ++numero;
        // The time is five characters from position 11 of the timestamp: "2025-03-07T14:05:00"
        // gives "14:05". A missing name or path leaves its place empty, so an entry always keeps
        // its layout and its number.
        morceaux.push_back(std::to_string(numero) + ". [" + etat_details(txt, e, ranges_a_nouveau) + "]  " + morceau(e.t_texte(), 11, 5) +
                           "  " + e.nom.value_or(std::string()) + "\n   " + depuis + " : " +
                           e.src.value_or(std::string()) + "\n   \u2192 " + vers + " : " +
                           e.dst.value_or(std::string()) + "\n\n");
    }
    // The sizes are added up first so that the result is reserved once and does not grow
    // repeatedly while a long day is joined.
    std::size_t taille = 0;
    for (const auto& m : morceaux) {
        taille += m.size();
    }
    std::string tout;
    tout.reserve(taille);
    for (const auto& m : morceaux) {
        tout += m;
    }
    return tout;
}

std::shared_ptr<toolkit::KitToplevel> _ent_details_jour(EnterpriseWorkspace& espace, const std::string& date_txt,
                                                        const std::vector<ActivityEntry>& entrees,
                                                        const std::unordered_set<std::string>& ranges_a_nouveau) {
    const Json& txt = espace._ent_textes();
    const look::Palette c = espace.hote()._palette();
    const std::shared_ptr<W> maitre = espace.hote().fenetre_principale();

    auto fen = W::make<toolkit::KitToplevel>(maitre);
    // The icon is only decoration: if setting it fails with a toolkit error, the window still
    // opens without it.
    try {
        espace.hote()._appliquer_icone_fenetre(*fen);
    } catch (const toolkit::KitError&) {
    }
    const std::string titre = format_text(texte(txt, "act_details_title"), {{"date", date_txt}});
    fen->title(Value(titre));
    fen->geometry(Value("900x620"));
    fen->minsize(Value(700), Value(450));
    // Ties the window to the main one, which may be null; the window then stands on its own.
    if (maitre) {
        fen->transient(Value(maitre));
    }
    fen->configure({{"fg_color", couleur(c, "bg")}});

    auto tete = creer<KitFrame>(fen, look::carte(c, 14));
    tete->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{18, 10}}});
    creer<KitLabel>(tete, {{"text", titre + "  \u00B7  " +
                                        avec_n(texte(txt, "act_details_count"), static_cast<std::int64_t>(entrees.size()))},
                           {"font", police(16, "bold")},
                           {"text_color", couleur(c, "text")}})
        ->pack({{"anchor", "w"}, {"padx", 18}, {"pady", 14}});

    auto boite = creer<toolkit::KitTextbox>(fen, {{"fg_color", couleur(c, "surface")},
                                                  {"text_color", couleur(c, "text")},
                                                  {"border_width", 1},
                                                  {"border_color", couleur(c, "border")},
                                                  {"font", police(12)},
                                                  {"wrap", "none"}});
    boite->pack({{"fill", "both"}, {"expand", true}, {"padx", 18}, {"pady", 10}});
    // One insert of the whole text: a day of thousands of files would make
    // the window slow to open with one insert per file.
    boite->insert("end", texte_details_jour(txt, entrees, ranges_a_nouveau));
    // Disabled only now, after the insert, so that the list is filled first and then cannot be
    // edited.
    boite->configure({{"state", "disabled"}});

    // The close button belongs to this window, so its command holds the window weakly; a strong
    // pointer would make the window keep itself alive through its own button.
    std::weak_ptr<toolkit::KitToplevel> faible = fen;
    W::make<KitButton>(fen, 130, 36,
                       Options{{"text", texte(txt, "act_close")},
                               {"fg_color", couleur(c, "accent")},
                               {"hover_color", couleur(c, "accent_hover")},
                               {"command", Callback([faible] {
                                    if (auto f = faible.lock()) f->destroy();
                                })}})
        ->pack({{"anchor", "e"}, {"padx", 18}, {"pady", List{4, 18}}});
    return fen;
}

// The returned function keeps plain pointers to both arguments, so the engine and the workspace
// must outlive it. Calling it draws the first batch before it returns; only the following ones
// wait for the event loop.
DessinJours dessin_jours(AutoEngine& moteur, EnterpriseWorkspace& espace) {
    AutoEngine* m = &moteur;
    EnterpriseWorkspace* e = &espace;
    return [m, e](const std::shared_ptr<W>& zone_jours, const look::Palette& c, const Json& txt, int generation,
                  const GroupementActivite& groupes, bool en_cours) {
        // Must be created as a shared_ptr: rendre() calls shared_from_this(), which throws on an
        // object that no shared_ptr owns.
        auto rendu = std::make_shared<RenduJours>(*m, *e, zone_jours, c, txt, generation, groupes, en_cours);
        rendu->rendre();
    };
}

}  // namespace quenza::enterprise
