/*
 * Draws a small copy of the main window's action bar and keeps it in step by polling. Building the
 * block creates neutral, disabled widgets, then runs a pass that copies the bar, the texts and the
 * button states from the source widgets. A pass may schedule the next one through `after`, which
 * forms a chain that ends when the operation is over or the widgets are gone. Clicks go straight
 * to the engine's commands, and their effect comes back through the mirror. Delayed calls and
 * clicks pass through a guard that does nothing once the block is destroyed.
 */
#include "enterprise/progress_block.h"

#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitProgressBar;
using toolkit::List;
using toolkit::W;

BlocProgression::BlocProgression(SourceProgression s) : s_(std::move(s)) {}

// Callbacks hold vivant_ weakly. The flag turns them off from the start of destruction, and once
// the member itself is gone their lock fails.
BlocProgression::~BlocProgression() { *vivant_ = false; }

// Wraps `f` for use by the event loop or a button. Whether the block is alive is tested at the
// time of the call, not at wrapping, and an exception is logged here instead of travelling into
// the toolkit.
std::function<void()> BlocProgression::garde(std::function<void()> f) const {
    return [vivant = std::weak_ptr<bool>(vivant_), f = std::move(f)] {
        const auto v = vivant.lock();
        if (!v || !*v || !f) return;
        try {
            f();
        } catch (...) {
            log_exception("Bloc de progression de l'espace entreprise :");
        }
    };
}

// Without an `after` service the call is dropped, so a chain then stops at its current pass.
void BlocProgression::plus_tard(int ms, std::function<void()> f) {
    if (s_.after) s_.after(ms, garde(std::move(f)));
}

// Can be called again for a redrawn page: the ent_ members then point to the new widgets. A pass
// looks them up afresh, so a chain that was already scheduled carries on with the new block.
void BlocProgression::_ent_bloc_progression(const std::shared_ptr<W>& parent, const look::Palette& c) {
    const texts::Language lang = s_.lang ? s_.lang() : texts::Language();
    auto cadre = creer<KitFrame>(parent, {{"fg_color", couleur(c, "surface2")}, {"corner_radius", 10}});
    cadre->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{0, 14}}});

    auto haut = creer<KitFrame>(cadre, {{"fg_color", "transparent"}});
    haut->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{10, 4}}});
    auto pourcent = creer<KitLabel>(haut, {{"text", ""},
                                           {"font", police(13, "bold")},
                                           {"text_color", couleur(c, "muted")}});
    // Packed before the status label on purpose: pack hands out space in order, so the percentage
    // keeps its room when a long status takes all the remaining width.
    pourcent->pack({{"side", "right"}});
    auto statut = creer<KitLabel>(haut, {{"text", texts::texte(lang, "ready")},
                                         {"font", police(13, "bold")},
                                         {"text_color", couleur(c, "cyan")},
                                         {"anchor", "w"},
                                         {"justify", "left"},
                                         {"wraplength", 700}});
    statut->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}});

    auto barre = W::make<KitProgressBar>(cadre, toolkit::Value(), 10,
                                         toolkit::Options{{"mode", "determinate"},
                                                          {"progress_color", couleur(c, "accent")},
                                                          {"fg_color", couleur(c, "surface")}});
    barre->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
    barre->set(0);

    auto controles = creer<KitFrame>(cadre, {{"fg_color", "transparent"}});
    controles->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 10}}});
    // Makes a button in the disabled state; the first mirror pass decides whether it can be used.
    // The helper captures locals by reference and is valid only inside this method, while the
    // command it stores is guarded and may outlive the block.
    auto bouton = [&](const std::string& texte_bouton, const std::string& fond, const std::string& survol,
                      std::function<void()> commande) {
        return W::make<KitButton>(controles, 120, 32,
                                  toolkit::Options{{"text", texte_bouton},
                                                   {"corner_radius", 8},
                                                   {"font", police(13, "bold")},
                                                   {"fg_color", couleur(c, fond)},
                                                   {"hover_color", couleur(c, survol)},
                                                   {"text_color", "#FFFFFF"},
                                                   {"text_color_disabled", "#FFFFFF"},
                                                   {"state", "disabled"},
                                                   {"command", toolkit::Callback(garde(std::move(commande)))}});
    };
    // With side "right" the first button packed is the outermost, so the row reads Undo, Pause,
    // Stop from left to right.
    auto stop = bouton(texts::texte(lang, "btn_stop"), "pause", "pause_hover", [this] {
        if (s_._arreter_operation) s_._arreter_operation();
    });
    stop->pack({{"side", "right"}, {"padx", 0}});
    auto pause = bouton(texts::texte(lang, "btn_pause"), "pause", "pause_hover", [this] {
        if (s_._basculer_pause_operation) s_._basculer_pause_operation();
    });
    pause->pack({{"side", "right"}, {"padx", List{0, 8}}});
    auto undo = bouton(texts::texte(lang, "btn_undo"), "danger", "danger",
                       [this] { _ent_annuler_dernier(); });
    undo->pack({{"side", "right"}, {"padx", List{0, 8}}});

    ent_lbl_status = statut;
    ent_lbl_percent = pourcent;
    ent_progress = barre;
    ent_btn_stop = stop;
    ent_btn_pause = pause;
    ent_btn_undo = undo;

    // A block drawn after an operation shows what it did, as the action
    // bar does, not a fresh "ready".
    _ent_sync_progression(s_.operation_en_cours && s_.operation_en_cours() ? 1 : 0);
}

// `tours` numbers the pass. The bar serves as the sign that the block still exists: if it is gone,
// the method returns before scheduling anything and the chain ends.
void BlocProgression::_ent_sync_progression(int tours) {
    const std::shared_ptr<KitProgressBar> barre = ent_progress.lock();
    if (!barre || !barre->_alive) return;
    bool en_cours = false;
    try {
        // Read once per pass, so the button states, the colours and the decision to go on all rest
        // on the same answer.
        en_cours = s_.operation_en_cours && s_.operation_en_cours();
        {
            // Each pair is copied on its own. A source that is not built yet leaves its
            // counterpart as it was and does not hold back the others.
            if (auto p = s_.progress ? s_.progress() : nullptr) barre->set(p->get());
            auto statut = ent_lbl_status.lock();
            auto source_statut = s_.lbl_status ? s_.lbl_status() : nullptr;
            if (statut && source_statut) statut->configure({{"text", source_statut->cget("text")}});
            auto pourcent = ent_lbl_percent.lock();
            auto source_pourcent = s_.lbl_progress_percent ? s_.lbl_progress_percent() : nullptr;
            if (pourcent && source_pourcent) pourcent->configure({{"text", source_pourcent->cget("text")}});
        }
        const std::string etat = en_cours ? "normal" : "disabled";
        // A dead button looks dead: the disabled colour and a grey label,
        // as the Undo button.
        const look::Palette c = s_.palette ? s_.palette() : look::Palette{};
        const toolkit::Value fond = couleur(c, en_cours ? "pause" : "disabled");
        const toolkit::Value survol = couleur(c, en_cours ? "pause_hover" : "disabled");
        const toolkit::Value encre_morte = couleur(c, "disabled_text");
        if (auto pause = ent_btn_pause.lock()) {
            toolkit::Options o{{"state", etat}, {"fg_color", fond}, {"hover_color", survol},
                               {"text_color_disabled", encre_morte}};
            // The label is taken from the action bar's button, so a text that changes there on
            // pausing changes here too. Stop keeps the text it was built with.
            if (auto source_pause = s_.btn_pause ? s_.btn_pause() : nullptr) o.emplace_back("text", source_pause->cget("text"));
            pause->configure(o);
        }
        if (auto stop = ent_btn_stop.lock()) {
            stop->configure({{"state", etat}, {"fg_color", fond}, {"hover_color", survol},
                             {"text_color_disabled", encre_morte}});
        }
    } catch (...) {
        // A widget gone or refusing ends the chain, silently.
        return;
    }
    // In a separate try so that a failure on Undo does not break the chain, unlike a failure
    // above.
    try {
        auto undo = ent_btn_undo.lock();
        auto source_undo = s_.btn_undo ? s_.btn_undo() : nullptr;
        if (undo && source_undo) {
            // Undo needs both conditions: no operation running, and the action bar's own Undo
            // enabled. During a sort it is disabled here whatever the source button says.
            const bool possible = !en_cours && source_undo->cget("state").to_text() == "normal";
            const look::Palette c = s_.palette ? s_.palette() : look::Palette{};
            undo->configure({{"state", possible ? "normal" : "disabled"},
                             {"fg_color", couleur(c, possible ? "danger" : "disabled")}});
        }
    } catch (...) {
        // The Undo button keeps its state; the chain goes on.
    }
    // With nothing running, a chain started at 1 makes passes 1 to 15, the last about 2.8 s after
    // the first (14 waits of 200 ms), which leaves time for an operation that starts late. If one
    // ends at pass 40, that pass copies the final state and schedules no more. A call with 0 never
    // repeats.
    if (tours != 0 && (en_cours || tours < PASSES_MINIMUM_MIROIR)) {
        plus_tard(INTERVALLE_MIROIR_MS, [this, tours] { _ent_sync_progression(tours + 1); });
    }
}

// The undo has its own catch, so the mirror is started even when the command throws and the block
// still shows the state that results.
void BlocProgression::_ent_annuler_dernier() {
    try {
        if (s_._annuler_dernier_tri) s_._annuler_dernier_tri();
    } catch (...) {
        log_exception("Annulation depuis l'espace entreprise :");
    }
    plus_tard(DELAI_MIROIR_ANNULATION_MS, [this] { _ent_sync_progression(1); });
}

}  // namespace quenza::enterprise
