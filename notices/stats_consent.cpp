/*
 * Asks for, records and changes the answer about usage statistics. At start-up the stored state
 * chooses between opening the dialog and sending the opening events. The dialog's two buttons and
 * the settings switch all end in _stats_definir_accord, which reloads the state, edits it, saves
 * it and only then touches the switch. Since the dialog does not block, the continuation travels
 * inside the button callbacks and is started by a timer of the main window.
 */
#include "notices/stats_consent.h"

#include "operations/undo_store.h"
#include "notices/alert.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

namespace quenza::notices {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

// Both arguments are kept by reference and must outlive this object, which in turn must outlive
// its dialog, since the button callbacks hold a plain `this`.
ConsentementStatistiques::ConsentementStatistiques(HoteConsentement& hote, services::Statistiques& statistiques)
    : hote_(hote), stats_(statistiques) {}

void ConsentementStatistiques::_telemetrie_demarrage(std::function<void()> apres) {
    const Json etat = stats_._stats_charger();
    if (services::accord_jamais_demande(etat)) {
        // The continuation is handed over, not run: start-up goes on only once a button has been
        // pressed.
        _stats_demander_accord(std::move(apres));
        return;
    }
    stats_._telemetrie_ouverture();
    if (apres) apres();
}

void ConsentementStatistiques::_stats_definir_accord(bool accord) {
    Json etat = stats_._stats_charger();
    etat["accord"] = accord;
    auto id = etat.find("id");
    // An identifier that is absent or falsy counts as none. A yes without one creates it and a yes
    // with one keeps it; a no with one replaces it, and a no without one leaves none.
    const bool avec_id = id != etat.end() && json_truthy(*id);
    if (accord && !avec_id) {
        etat["id"] = operations::new_uuid_hex();
    } else if (!accord && avec_id) {
        // Withdrawn: whatever a later consent sends starts a new history.
        etat["id"] = operations::new_uuid_hex();
    }
    // Saved before anything else reacts: if this throws, the switch stays as it was and nothing is
    // sent.
    stats_._stats_sauver(etat);
    // The switch is only a mirror. A failure here leaves the saved answer in place and does not
    // stop the sending below.
    try {
        if (auto s = hote_.stats_switch()) {
            if (accord) {
                s->select();
            } else {
                s->deselect();
            }
        }
    } catch (...) {
    }
    if (accord) stats_._telemetrie_ouverture();
}

void ConsentementStatistiques::_stats_basculer() {
    try {
        auto s = hote_.stats_switch();
        if (!s) return;
        // The switch has already flipped, so its current position is the new answer, not the one
        // to invert.
        _stats_definir_accord(s->get() != 0);
    } catch (...) {
    }
}

void ConsentementStatistiques::_stats_demander_accord(std::function<void()> apres) {
    const texts::Language lang = hote_.lang();
    auto texte = [lang](const char* cle) { return texts::texte(lang, cle); };
    const std::shared_ptr<W> principale = hote_.fenetre_principale();
    auto [app, c] = _app_et_palette(principale);
    // Holds the palette by reference, so it is good only while this function runs; a button
    // callback must not keep it.
    auto couleur = [&c](const char* nom) { return look::couleur(c, nom); };

    auto fenetre = W::make<toolkit::KitToplevel>(principale);
    fenetre->title(Value(texte("tel_title")));
    fenetre->geometry(Value("520x330"));
    fenetre->resizable(false, false);
    fenetre->transient(Value(principale));
    if (app) {
        // A missing icon is no reason to withhold the question, but errors other than KitError
        // still reach the caller.
        try {
            app->_appliquer_icone_fenetre(*fenetre);
        } catch (const toolkit::KitError&) {
        }
    }

    auto carte = W::make<KitFrame>(fenetre, Options{{"fg_color", couleur("surface")}, {"corner_radius", 0}});
    carte->pack({{"fill", "both"}, {"expand", true}});
    auto titre = W::make<KitLabel>(carte, Options{{"text", "📊  " + texte("tel_title")},
                                                  {"font", look::police(17, "bold")},
                                                  {"text_color", couleur("text")},
                                                  {"anchor", "w"}});
    titre->pack({{"side", "top"}, {"fill", "x"}, {"padx", 22}, {"pady", List{20, 6}}});
    auto corps = W::make<KitLabel>(carte, Options{{"text", texte("tel_body")},
                                                  {"font", look::police(13)},
                                                  {"text_color", couleur("muted")},
                                                  {"anchor", "w"},
                                                  {"justify", "left"},
                                                  {"wraplength", 470}});
    corps->pack({{"side", "top"}, {"fill", "x"}, {"padx", 22}});
    auto rangee = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    rangee->pack({{"side", "bottom"}, {"fill", "x"}, {"padx", 22}, {"pady", List{10, 18}}});

    // The callbacks below are given to buttons inside this very window; a strong pointer in them
    // could keep the window alive through its own children.
    std::weak_ptr<toolkit::KitToplevel> faible = fenetre;
    std::weak_ptr<W> faible_principale = principale;
    auto choisir = [this, faible, faible_principale, apres](bool accord) {
        // Recording comes first: if it throws, the window stays open and the continuation is not
        // scheduled.
        _stats_definir_accord(accord);
        try {
            if (auto f = faible.lock()) f->destroy();
        } catch (...) {
        }
        if (apres) {
            // The dialog has just been closed, so the delay runs on the main window; when that is
            // gone too, the continuation is dropped.
            if (auto p = faible_principale.lock(); p && p->winfo_exists()) p->after(DELAI_APRES_MS, apres);
        }
    };
    auto oui = W::make<KitButton>(rangee, 170, 36,
                                  Options{{"text", texte("tel_yes")},
                                          {"fg_color", couleur("accent")},
                                          {"hover_color", couleur("accent_hover")},
                                          {"text_color", "#FFFFFF"},
                                          {"font", look::police(13, "bold")},
                                          {"corner_radius", 9},
                                          {"command", toolkit::Callback([choisir] { choisir(true); })}});
    oui->pack({{"side", "right"}});
    auto non = W::make<KitButton>(rangee, 130, 36,
                                  Options{{"text", texte("tel_no")},
                                          {"fg_color", couleur("surface2")},
                                          {"hover_color", couleur("border")},
                                          {"text_color", couleur("text")},
                                          {"font", look::police(13, "bold")},
                                          {"corner_radius", 9},
                                          {"command", toolkit::Callback([choisir] { choisir(false); })}});
    // Packed to the right after the yes button, so it lands on its left, with 8 pixels between the
    // two.
    non->pack({{"side", "right"}, {"padx", List{0, 8}}});

    // Alerts raised at the same start (damaged data files) wait until the
    // question is answered, instead of hiding it.
    QUENZAAlert::attendre_derriere(fenetre);
    // Assigned last, so if building fails dialogue() still refers to the previous dialog.
    dialogue_ = {fenetre, titre, corps, oui, non};
}

}  // namespace quenza::notices
