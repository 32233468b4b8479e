/*
 * Starts a sort or a simulation that follows the user's plan, from a card with the two folder
 * fields and the two launch buttons. A click goes to _ent_lancer, which checks the state, marks
 * the sort as an enterprise one and, after a short delay, hands the launcher a request built by
 * demande(). The launcher gets its configuration from that request: the plan is read at that
 * moment and laid over the base settings by configuration_entreprise. Choosing a folder stores it
 * through the services and rebuilds the page, so the card is drawn again from current values.
 */
#include "enterprise/sort_now.h"

#include "enterprise/ui_helpers.h"
#include "pages/organise_page.h"
#include "platform/error_log.h"
#include "toolkit/button.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::W;

// A null plan, a plan switched off and a plan without rules all count as not ready. The card uses
// this test to enable its buttons and _ent_lancer uses it again at the click.
bool _ent_plan_pret(const sorting::SortingPlan* plan) { return plan && plan->actif && !plan->regles.empty(); }

// Takes the base configuration by value and overwrites what must not carry over from the Organise
// page: size, period, dates, name filter and categories. Fields not assigned here keep the base's
// values, so a new filter added to OperationConfig has to be reset here as well, or it would
// narrow these sorts too.
sorting::OperationConfig configuration_entreprise(sorting::OperationConfig config,
                                                  std::shared_ptr<const sorting::SortingPlan> plan,
                                                  const sorting::CategoryMap& categories_defaut) {
    config.ignore_sys = true;
    config.min_size_kb = 0;
    config.period_idx = 0;
    config.date_debut.clear();
    config.date_fin.clear();
    config.filter_name_enabled = false;
    config.filter_name_query.clear();
    config.filter_name_mode = "contains";
    config.clean_empty = false;
    config.date_personnalisee_active = false;
    config.date_personnalisee_categories = {};
    // Records copied one by one: the stored defaults are never shared.
    sorting::CategoryMap categories;
    for (const auto& [cle, options] : categories_defaut) categories.set(cle, sorting::CategoryOptions(options));
    config.categories = std::move(categories);
    // Set for simulations too: the difference between a simulation and a sort is carried by the
    // request, not by this configuration.
    config.is_move = true;
    config.plan_rangement = std::move(plan);
    return config;
}

LancementEntreprise::LancementEntreprise(EnterpriseWorkspace& espace, ServicesLancement s)
    : espace_(espace), s_(std::move(s)) {}

// Turns off the delayed calls and button commands that still hold vivant_ weakly.
LancementEntreprise::~LancementEntreprise() { *vivant_ = false; }

// Runs `f` later from the host's event loop, provided this object still exists by then. The test
// is made when the timer fires, since the page may have gone in the meantime; exceptions are
// logged and stop here.
void LancementEntreprise::plus_tard(int ms, std::function<void()> f) {
    espace_.hote().after(ms, [vivant = std::weak_ptr<bool>(vivant_), f = std::move(f)] {
        const auto v = vivant.lock();
        if (!v || !*v) return;
        try {
            f();
        } catch (...) {
            log_exception("Lancement depuis l'espace entreprise :");
        }
    });
}

// Makes a button command harmless after this object is destroyed. Unlike plus_tard it catches
// nothing, and it expects a callable `f`.
std::function<void()> LancementEntreprise::garde(std::function<void()> f) const {
    return [vivant = std::weak_ptr<bool>(vivant_), f = std::move(f)] {
        const auto v = vivant.lock();
        if (v && *v) f();
    };
}

// Only the exact text "simulation" asks for a simulation; any other value launches a real sort.
// Returning early, when an operation runs or the plan is not ready, leaves the _tri_entreprise
// mark untouched.
void LancementEntreprise::_ent_lancer(const std::string& quoi) {
    if (s_.operation_en_cours && s_.operation_en_cours()) return;
    if (!_ent_plan_pret(&espace_.plan_rangement())) return;
    // Set before the delayed launch, so the mark is already in place when the launcher runs.
    espace_._tri_entreprise = true;
    const bool simulation = quoi == "simulation";
    // The request is built when the timer fires, and the button's handler returns first.
    // `simulation` is copied into the callback because the local is gone by then.
    plus_tard(DELAI_LANCEUR_MS, [this, simulation] {
        if (s_.lancer) s_.lancer(demande(simulation));
    });
    // Whether or not the launcher accepts the operation.
    plus_tard(DELAI_PREMIER_MIROIR_MS, [this] {
        // Starting at 1 and not 0 is what makes BlocProgression repeat its passes instead of
        // refreshing once.
        if (s_.sync_progression) s_.sync_progression(1);
    });
}

// Undoes the mark set by _ent_lancer, so that a sort launched from the Organise page is not taken
// for an enterprise one.
void LancementEntreprise::_organiser_lance() { espace_._tri_entreprise = false; }

// Fills the request with functions that the launcher calls in its own time. They use a bare
// `this`, so the request must not outlive this object.
pages::DemandeOperation LancementEntreprise::demande(bool simulation) {
    pages::DemandeOperation d;
    d.simulation = simulation;
    // A missing validator counts as a yes; otherwise its answer decides.
    d.valider_dossiers = [this] { return !s_.valider_dossiers || s_.valider_dossiers(); };
    // No filter of the Organise page applies, so none is checked.
    d.valider_filtres = [] { return true; };
    // Gives the launcher its configuration, or null after a warning when there is no plan to
    // follow. The plan may have been emptied or switched off since the click, which is why it is
    // asked for again.
    d.capturer = [this]() -> std::shared_ptr<const sorting::OperationConfig> {
        // The plan as it is now, not as it was at the click.
        std::shared_ptr<const sorting::SortingPlan> plan =
            s_.plan_pour_operation ? s_.plan_pour_operation() : nullptr;
        if (!plan) {
            const Json& txt = espace_._ent_textes();
            espace_.hote().alerte(texte(txt, "run_title"), texte(txt, "auto_need_plan"), "warning");
            return nullptr;
        }
        // Without a capture service the base is a default-built configuration, and without default
        // categories the map is empty.
        sorting::OperationConfig base = s_.capturer ? s_.capturer() : sorting::OperationConfig{};
        const sorting::CategoryMap defauts = s_.categories_defaut ? s_.categories_defaut() : sorting::CategoryMap{};
        // The result points to const data, so the operation works on settings that the page cannot
        // change through it.
        return std::make_shared<const sorting::OperationConfig>(
            configuration_entreprise(std::move(base), std::move(plan), defauts));
    };
    return d;
}

CarteLancer LancementEntreprise::_ent_carte_lancer(const std::shared_ptr<W>& parent, const look::Palette& c,
                                                   const Json& txt) {
    CarteLancer r;
    // Holds for this drawing only. If the plan changes later the buttons keep their state until
    // the card is rebuilt, and _ent_lancer checks again for that reason.
    const bool pret = _ent_plan_pret(&espace_.plan_rangement());
    const std::string source = s_.dossier ? s_.dossier(true) : std::string();
    const std::string destination = s_.dossier ? s_.dossier(false) : std::string();

    auto carte = creer<KitFrame>(parent, {{"fg_color", couleur(c, "surface")},
                                          {"corner_radius", 14},
                                          {"border_width", 1},
                                          {"border_color", couleur(c, "accent")}});
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    r.carte = carte;
    espace_._ent_aide(carte, "lancer", c, "place", 12);
    creer<KitLabel>(carte, {{"text", texte(txt, "run_title")},
                            {"font", police(16, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{14, 2}}});
    creer<KitLabel>(carte, {{"text", texte(txt, "run_note")},
                            {"font", police(12)},
                            {"text_color", couleur(c, "muted")},
                            {"anchor", "w"},
                            {"justify", "left"},
                            {"wraplength", 860}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 2}}});

    OptionsChampDossier os;
    os.aide = texte(txt, "run_source_help");
    const auto champ_source = espace_._ent_champ_dossier(carte, "1.  " + texte(txt, "run_source"), source,
                                                         garde([this] { _ent_choisir_source(); }), c, txt, os);
    r.source = champ_source.etiquette;
    OptionsChampDossier od;
    od.aide = texte(txt, "run_dest_help");
    const auto champ_dest = espace_._ent_champ_dossier(carte, "2.  " + texte(txt, "run_dest"), destination,
                                                       garde([this] { _ent_choisir_destination(); }), c, txt, od);
    r.destination = champ_dest.etiquette;
    // The Choose button is the last child of each field's frame.
    auto bouton_de = [](const std::shared_ptr<KitFrame>& cadre) -> std::shared_ptr<KitButton> {
        // Gives null when the field has no frame or no button, so users of the returned card must
        // test these two handles. The search goes backwards to meet the last button first.
        if (!cadre) return nullptr;
        const auto enfants = cadre->winfo_children();
        for (auto it = enfants.rbegin(); it != enfants.rend(); ++it) {
            if (auto b = std::dynamic_pointer_cast<KitButton>(*it)) return b;
        }
        return nullptr;
    };
    r.choisir_source = bouton_de(champ_source.cadre);
    r.choisir_destination = bouton_de(champ_dest.cadre);

    // Only the destination is passed on, so the source folder has no bearing on this notice.
    r.alerte_cloud = _ent_alerte_cloud(carte, destination, c, txt, s_.machine);

    // When the plan is ready no label is built and r.alerte_plan stays empty.
    if (!pret) {
        auto alerte = creer<KitLabel>(carte, {{"text", "\u26A0  " + texte(txt, "auto_need_plan")},
                                              {"font", police(12, "bold")},
                                              {"text_color", couleur(c, "business")},
                                              {"anchor", "w"}});
        alerte->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{6, 0}}});
        r.alerte_plan = alerte;
    }

    auto rangee = creer<KitFrame>(carte, {{"fg_color", "transparent"}});
    rangee->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{12, 14}}});
    // One state for both buttons: a simulation needs a ready plan just as a sort does.
    const std::string etat = pret ? "normal" : "disabled";
    auto tri = W::make<KitButton>(rangee, 200, 40,
                                  toolkit::Options{{"text", texte(txt, "run_go")},
                                                   {"corner_radius", 9},
                                                   {"fg_color", couleur(c, "accent")},
                                                   {"hover_color", couleur(c, "accent_hover")},
                                                   {"text_color", couleur(c, "white")},
                                                   {"font", police(14, "bold")},
                                                   {"state", etat},
                                                   {"command", toolkit::Callback(garde([this] { _ent_lancer("tri"); }))}});
    // Packed first with side "right", so the sort button sits at the right edge and the simulation
    // to its left.
    tri->pack({{"side", "right"}});
    auto sim = W::make<KitButton>(
        rangee, 180, 40,
        toolkit::Options{{"text", texte(txt, "run_sim")},
                         {"corner_radius", 9},
                         {"fg_color", couleur(c, "cyan")},
                         {"hover_color", couleur(c, "cyan_dark")},
                         {"text_color", couleur(c, "white")},
                         {"font", police(14, "bold")},
                         {"state", etat},
                         {"command", toolkit::Callback(garde([this] { _ent_lancer("simulation"); }))}});
    sim->pack({{"side", "right"}, {"padx", List{0, 8}}});
    r.tri = tri;
    r.simulation = sim;
    // Keeps the handles of the latest drawing; those of an earlier card are replaced.
    carte_ = r;
    return r;
}

void LancementEntreprise::_ent_choisir_source() { choisir(true); }

void LancementEntreprise::_ent_choisir_destination() { choisir(false); }

// Common path of both choosers. Both current folders are passed on whichever one is being chosen,
// because the starting folder is worked out from the two.
void LancementEntreprise::choisir(bool source) {
    const std::string src = s_.dossier ? s_.dossier(true) : std::string();
    const std::string dst = s_.dossier ? s_.dossier(false) : std::string();
    // Where the Organise page's choosers open, not the program's folder.
    const std::string depart = pages::dossier_depart_choix(
        source ? pages::ChoixDossier::Source : pages::ChoixDossier::Destination, src, dst, pages::dossier_accueil());
    const std::string choisi = toolkit::askdirectory({{"initialdir", depart}});
    // The dialog returns an empty string when it is cancelled, and the stored folder is then left
    // as it is.
    if (!choisi.empty() && s_.choisir_dossier) {
        s_.choisir_dossier(source, choisi);
        if (s_.apres_choix) s_.apres_choix(source);
    }
    // Done after a cancel as well. It comes last so that the redrawn fields read the folder just
    // stored.
    espace_._reconstruire_page_entreprise();
}

}  // namespace quenza::enterprise
