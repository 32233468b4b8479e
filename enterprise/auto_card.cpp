/*
 * Builds the automatic settings card of one engine from the settings it holds at that moment, then
 * a second card listing what is never touched. Data flows one way: engine settings and language
 * texts go into the controls, and a click goes back to the engine as a method call, without
 * changing the card itself except for the refusal message. Controls stack in the order they are
 * packed, so moving a pack call moves the control on screen. The button and checkbox commands keep
 * references to the engine and the workspace, so both must outlive the controls.
 */
#include "enterprise/auto_card.h"

#include "enterprise/ui_helpers.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <algorithm>

namespace quenza::enterprise {

using toolkit::BooleanVar;
using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::List;
using toolkit::Options;
using toolkit::StringVar;
using toolkit::Value;
using toolkit::W;

namespace {

// Reads a list of texts. A missing key or a value that is not an array gives an empty list. An
// element that is not a string becomes an empty string instead of being dropped, so positions
// hold: ["a", 5, "c"] gives "a", "", "c". The wait menu needs this, because it pairs labels with
// delays by position.
std::vector<std::string> liste(const Json& txt, const char* cle) {
    std::vector<std::string> out;
    if (auto it = txt.find(cle); it != txt.end() && it->is_array()) {
        for (const auto& v : *it) {
            out.push_back(v.is_string() ? v.get<std::string>() : std::string());
        }
    }
    return out;
}

// A thin line across the card in the border colour. The padding pair is the space above, then
// below: List{12, 0} leaves 12 over the line and lets the next control set its own distance.
std::shared_ptr<KitFrame> separateur(const std::shared_ptr<W>& carte, const look::Palette& c, List pady) {
    auto s = W::make<KitFrame>(carte, Value(), 1, Options{{"fg_color", couleur(c, "border")}});
    s->pack({{"fill", "x"}, {"padx", 16}, {"pady", std::move(pady)}});
    return s;
}

}  // namespace

// The handles returned are weak and do not keep a control alive. Two may be empty from the start:
// `alerte` when nothing is missing from the settings, and `commune` when the shared-folder button
// is not offered. Lock a handle and test it before use.
CarteAuto _ent_vue_auto(AutoEngine& moteur, EnterpriseWorkspace& espace, const std::shared_ptr<W>& parent,
                        const look::Palette& c, const Json& txt, bool equipe_possible,
                        const VerificationsDossiersAuto& verifications) {
    CarteAuto r;
    // A reference into the engine, read only while the card is being built. The commands below do
    // not capture it: they go through `moteur` or hold copies.
    const AutoSortSettings& cfg = moteur.reglages();

    auto carte = creer<KitFrame>(parent, look::carte(c, 14));
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    auto haut = creer<KitFrame>(carte, {{"fg_color", couleur(c, "surface2")}, {"corner_radius", 10}});
    haut->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{16, 8}}});
    espace._ent_aide(haut, "auto", c, "place", 10, -6);

    // The variable is shared between the box and its command. The command's own shared_ptr keeps
    // it valid after this function returns.
    auto var_actif = std::make_shared<BooleanVar>(Value(cfg.actif));
    auto actif = creer<KitCheckBox>(haut, {{"text", texte(txt, "auto_enable")},
                                           {"variable", var_actif},
                                           {"font", police(15, "bold")},
                                           {"text_color", couleur(c, "text")},
                                           {"fg_color", couleur(c, "success")},
                                           {"hover_color", couleur(c, "success")},
                                           {"checkbox_width", 20},
                                           {"checkbox_height", 20}});
    // Sends the state the box now shows instead of asking the engine to flip its own, so the
    // engine receives the value the user sees.
    actif->configure({{"command", Callback([&moteur, var_actif] { moteur._auto_basculer(var_actif->get()); })}});
    actif->pack({{"anchor", "w"}, {"padx", 14}, {"pady", List{12, 2}}});
    r.actif = actif;

    // The status comes from _auto_doit_tourner(), not from the `actif` setting that ticks the box
    // above. Today's count is asked for only when that answer is yes, since the "off" text takes
    // no number.
    const std::string etat = moteur._auto_doit_tourner()
                                 ? avec_n(texte(txt, "auto_status_on"), moteur._auto_compte_aujourdhui())
                                 : texte(txt, "auto_status_off");
    auto description = creer<KitLabel>(haut, {{"text", texte(txt, "auto_desc") + "\n" + etat},
                                              {"font", police(12)},
                                              {"text_color", couleur(c, "muted")},
                                              {"anchor", "w"},
                                              {"justify", "left"},
                                              {"wraplength", 860}});
    description->pack({{"fill", "x"}, {"padx", 14}, {"pady", List{0, 4}}});
    r.description = description;
    // The count is taken once, at build time, and stays as drawn until the card is built again.
    auto existants = creer<KitLabel>(haut, {{"text", "\u2139  " + avec_n(texte(txt, "auto_existing"), moteur._auto_nb_deja_la())},
                                            {"font", police(12, "bold")},
                                            {"text_color", couleur(c, "text")},
                                            {"anchor", "w"},
                                            {"justify", "left"},
                                            {"wraplength", 860}});
    existants->pack({{"fill", "x"}, {"padx", 14}, {"pady", List{0, 12}}});
    r.existants = existants;

    // One message at most, with the watched folders tested first. With no folder and no
    // destination only "auto_need_folder" shows; with a folder but no destination,
    // "auto_need_dest"; with both, the string stays empty and no label is created.
    const std::string manque = cfg.dossiers.empty()       ? texte(txt, "auto_need_folder")
                               : cfg.destination.empty() ? texte(txt, "auto_need_dest")
                                                         : std::string();
    if (!manque.empty()) {
        auto alerte = creer<KitLabel>(carte, {{"text", "\u26A0  " + manque},
                                              {"font", police(13, "bold")},
                                              {"text_color", couleur(c, "business")},
                                              {"anchor", "w"},
                                              {"justify", "left"},
                                              {"wraplength", 860}});
        alerte->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 4}}});
        r.alerte = alerte;
    }

    auto bloc = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    bloc->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{10, 0}}});
    espace._ent_aide(bloc, "auto_surveilles", c, "place", 0, 0);
    creer<KitLabel>(bloc, {{"text", "1.  " + texte(txt, "auto_watched")},
                           {"font", police(15, "bold")},
                           {"text_color", couleur(c, "text")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}});
    creer<KitLabel>(bloc, {{"text", texte(txt, "auto_watched_help")},
                           {"font", police(12)},
                           {"text_color", couleur(c, "muted")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"pady", List{1, 0}}});

    // With nothing watched, a single row with an empty path and no action stands in for the list.
    // The loop below then runs zero times, so the two cases never mix.
    if (cfg.dossiers.empty()) {
        espace._ent_champ_dossier(carte, "", "", {}, c, txt);
    }
    for (const std::string& dossier : cfg.dossiers) {
        OptionsChampDossier o;
        // `dossier` is captured by value. The loop variable refers to an element of the engine's
        // own list, and that list may change between the build and the click.
        o.retirer = [&moteur, dossier] { moteur._auto_retirer_dossier(dossier); };
        espace._ent_champ_dossier(carte, "", dossier, {}, c, txt, o);
        // The check is optional, and calling an empty std::function throws, hence the test first.
        // The warning is packed right after its folder's row, so it appears under the folder it
        // concerns.
        if (verifications.est_reseau && verifications.est_reseau(dossier)) {
            creer<KitLabel>(carte, {{"text", texte(txt, "auto_network_warn")},
                                    {"font", police(12, "bold")},
                                    {"text_color", couleur(c, "business")},
                                    {"anchor", "w"},
                                    {"justify", "left"},
                                    {"wraplength", 860}})
                ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{2, 0}}});
        }
    }

    // Created before the add button, because that button's command needs a handle to it, but
    // packed after the button so that the message shows underneath. It starts empty and gets text
    // only when a folder is refused.
    auto erreur = creer<KitLabel>(carte, {{"text", ""},
                                          {"font", police(12, "bold")},
                                          {"text_color", couleur(c, "danger")},
                                          {"anchor", "w"}});
    // Weak, so that the button's command does not keep the label alive once the page has dropped
    // it.
    std::weak_ptr<KitLabel> erreur_faible = erreur;
    auto ajouter = creer<KitButton>(
        carte, look::avec(look::bouton_contour_metier(c),
                          {{"text", "+  " + texte(txt, "auto_add_btn")},
                           {"height", 34},
                           {"command", Callback([&moteur, &espace, erreur_faible] {
                                const std::string choisi = toolkit::askdirectory();
                                // An empty answer means no folder was chosen: the engine is not
                                // called, and an earlier refusal message stays as it was.
                                if (choisi.empty()) {
                                    return;
                                }
                                // The engine receives the team folder along with the chosen one.
                                // No value back means the folder was accepted; otherwise the value
                                // is a key that libelle() turns into the text to show.
                                const std::optional<std::string> refus =
                                    moteur._auto_ajouter_dossier(choisi, espace.equipe()._equipe_dossier());
                                // The page may have been rebuilt while the chooser was
                                // open: the refusal then has no label to go to.
                                if (auto e = erreur_faible.lock(); refus && e && e->_alive) {
                                    e->configure({{"text", moteur.libelle(*refus)}});
                                }
                            })}}));
    ajouter->pack({{"anchor", "w"}, {"padx", 16}, {"pady", List{8, 2}}});
    erreur->pack({{"fill", "x"}, {"padx", 18}});
    r.ajouter = ajouter;
    r.erreur = erreur;

    separateur(carte, c, List{12, 0});
    OptionsChampDossier o_dest;
    o_dest.aide = texte(txt, "auto_dest_help");
    o_dest.aide_cle = "auto_dest";
    // Here the chooser's answer goes straight to the engine, empty or not. Unlike the add button,
    // this command makes no test of its own, so _auto_choisir_destination() must cope with an
    // empty path.
    espace._ent_champ_dossier(carte, "2.  " + texte(txt, "auto_dest"), cfg.destination,
                              [&moteur] { moteur._auto_choisir_destination(toolkit::askdirectory()); }, c, txt,
                              o_dest);
    // Offered only when all three hold: the caller allows team filing, the workspace is in
    // "equipe" mode and a team folder is set. The command asks for the folder again at the click,
    // so it uses the one set at that time.
    if (equipe_possible && espace.equipe()._equipe_mode() == "equipe" && !espace.equipe()._equipe_dossier().empty()) {
        auto commune = creer<KitButton>(
            carte, look::avec(look::bouton_contour_metier(c, 12),
                              {{"text", "\u25C6  " + texte(txt, "auto_use_common")},
                               {"height", 32},
                               {"command", Callback([&moteur, &espace] {
                                   moteur._auto_destination_commune(espace.equipe()._equipe_dossier());
                               })}}));
        commune->pack({{"anchor", "w"}, {"padx", 16}, {"pady", List{8, 0}}});
        r.commune = commune;
    }
    // Called whenever it is plugged in, even with an empty destination. It gets the card as parent
    // at this point of the build, so what it packs there lands below the destination controls.
    if (verifications.alerte_cloud) {
        verifications.alerte_cloud(carte, cfg.destination, c, txt);
    }

    separateur(carte, c, List{14, 0});
    auto ligne_delai = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    ligne_delai->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{12, 4}}});
    creer<KitLabel>(ligne_delai, {{"text", "3.  " + texte(txt, "auto_delay")},
                                  {"font", police(14, "bold")},
                                  {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{0, 10}}});
    // The labels pair with DELAIS_AUTORISES by position: label 0 names delay 0, and so on. Both
    // must keep the same order, in each language.
    const std::vector<std::string> libelles = liste(txt, "auto_delays");
    List valeurs;
    for (const auto& l : libelles) {
        valeurs.emplace_back(l);
    }
    // A stored wait outside the choices shows the first label.
    const auto pos = std::find(std::begin(DELAIS_AUTORISES), std::end(DELAIS_AUTORISES), cfg.delai);
    // A setting equal to the third allowed delay gives index 2 and shows the third label. If the
    // language has only two labels, the bounds test below shows an empty text instead of reading
    // past the end.
    const std::size_t index = pos == std::end(DELAIS_AUTORISES) ? 0 : static_cast<std::size_t>(pos - std::begin(DELAIS_AUTORISES));
    auto var_delai = std::make_shared<StringVar>(Value(index < libelles.size() ? libelles[index] : std::string()));
    auto delai = W::make<KitOptionMenu>(ligne_delai, 150, 30,
                                        Options{{"values", valeurs},
                                                {"variable", var_delai},
                                                {"fg_color", couleur(c, "input")},
                                                {"button_color", couleur(c, "input")},
                                                {"button_hover_color", couleur(c, "border")},
                                                {"dropdown_fg_color", couleur(c, "surface")},
                                                {"text_color", couleur(c, "text")},
                                                {"font", police(12)}});
    // The command belongs to the menu itself, so a strong pointer in it would make the menu keep
    // itself alive.
    std::weak_ptr<KitOptionMenu> delai_faible = delai;
    delai->configure({{"command", Callback([&moteur, delai_faible, libelles] {
                          auto m = delai_faible.lock();
                          if (!m) {
                              return;
                          }
                          // The labels of the language the card was built in.
                          const auto it = std::find(libelles.begin(), libelles.end(), m->get());
                          // The chosen label is turned back into a position, then into a delay. An
                          // unknown label, or one with no delay at its position, changes nothing.
                          // Two equal labels would both give the first one's delay, so labels must
                          // differ.
                          const auto i = static_cast<std::size_t>(it - libelles.begin());
                          if (it != libelles.end() && i < std::size(DELAIS_AUTORISES)) {
                              moteur._auto_regler("delai", DELAIS_AUTORISES[i]);
                          }
                      })}});
    delai->pack({{"side", "left"}});
    r.delai = delai;
    espace._ent_aide(ligne_delai, "auto_reglages", c, "row");

    // Builds one tick box tied to one setting. `cle` names the setting sent to the engine and
    // `texte_cle` the label shown: ticking the first box below calls _auto_regler("notifications",
    // true).
    auto option = [&](const char* cle, const char* texte_cle, bool valeur) {
        auto v = std::make_shared<BooleanVar>(Value(valeur));
        auto box = creer<KitCheckBox>(carte, {{"text", texte(txt, texte_cle)},
                                              {"variable", v},
                                              {"font", police(13)},
                                              {"text_color", couleur(c, "text")},
                                              {"fg_color", couleur(c, "business")},
                                              {"hover_color", couleur(c, "business")},
                                              {"checkbox_width", 18},
                                              {"checkbox_height", 18}});
        const std::string k = cle;
        // Captures `v` and `k` by value, unlike the enclosing lambda, because this command runs
        // long after both have gone out of scope.
        box->configure({{"command", Callback([&moteur, v, k] { moteur._auto_regler(k, v->get()); })}});
        box->pack({{"anchor", "w"}, {"padx", 18}, {"pady", List{6, 0}}});
        return box;
    };
    r.notifications = option("notifications", "auto_notif", cfg.notifications);
    // One session start serves both engines: both cards show whether it is
    // there.
    const AutoSortSettings* autre = moteur.reglages_autre();
    // `autre` may be null, in which case this engine's setting decides alone. With false here and
    // true in the other engine, the box shows ticked.
    r.demarrage = option("demarrage", "auto_startup", cfg.demarrage || (autre && autre->demarrage));
    // An invisible frame that leaves room at the bottom of the card, since the last box has no
    // padding below it.
    W::make<KitFrame>(carte, Value(), 14, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});

    // A child of `parent`, not of `carte`: it is a separate card packed after the first one. It is
    // text only, so no handle to it is returned.
    auto jamais = creer<KitFrame>(parent, look::carte(c, 14));
    jamais->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    espace._ent_aide(jamais, "auto_jamais", c, "place", 12);
    creer<KitLabel>(jamais, {{"text", texte(txt, "auto_never_title")},
                             {"font", police(15, "bold")},
                             {"text_color", couleur(c, "text")},
                             {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{14, 6}}});
    // Without this list in the language texts, the card keeps its title and shows no lines.
    for (const std::string& ligne : liste(txt, "auto_never")) {
        creer<KitLabel>(jamais, {{"text", "\u2713  " + ligne},
                                 {"font", police(13)},
                                 {"text_color", couleur(c, "text")},
                                 {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", 1}});
    }
    W::make<KitFrame>(jamais, Value(), 12, Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
    return r;
}

}  // namespace quenza::enterprise
