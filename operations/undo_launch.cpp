/*
 * Takes an undo from the user's request to its result, with the long work on a worker in between.
 * The start turns the request down, or claims a run and fills an environment with callbacks into
 * this object; the worker gets its own copy. Its outcome comes back through one of those
 * callbacks, which resets the display and reports it.
 */
#include "operations/undo_launch.h"

#include "operations/ligne_fin.h"
#include "platform/text_format.h"
#include "sorting/settings.h"
#include "texts/texts.h"

#include <memory>
#include <system_error>

namespace quenza::operations {

namespace fs = std::filesystem;

AnnulationDernierTri::AnnulationDernierTri(OperationState& etat, OperationUi& ui, AnnulationUi& fenetre)
    : etat_(etat), ui_(ui), fenetre_(fenetre) {}

void AnnulationDernierTri::_annuler_dernier_tri() {
    if (etat_.operation_en_cours()) {
        return;
    }
    std::error_code ec;
    // Either file is enough to go on. With `ec`, a lookup that fails counts as absent instead of
    // throwing.
    if (!fs::exists(UNDO_DETAILS_FILE(), ec) && !fs::exists(UNDO_JOURNAL_FILE(), ec)) {
        fenetre_.alerte(texts::texte(ui_.langue(), "msg_undo_title"),
                        texts::texte(ui_.langue(), "msg_undo_none"), "info");
        return;
    }
    // Claimed before any control changes, so a null run returns with nothing to restore.
    std::shared_ptr<OperationRun> run = etat_._marquer_annulation_en_cours();
    if (!run) {
        return;
    }

    UndoWorkerEnv env;
    try {
        ui_.desactiver_boutons();
        fenetre_.desactiver_stop();
        ui_.progression(0.0);
        ui_.texte_pourcentage("0 %");
        fenetre_.effacer_eta();
        ui_.texte_statut(format_text(texts::texte(ui_.langue(), "status_undoing"),
                                     {{"count", 0}, {"total", 0}}));

        // Fixed for the whole run, while the end asks the window for its language again.
        env.lang = ui_.langue();
        env.verifier_etat_undo = [this] { fenetre_.verifier_etat_undo(); };
        env.fin_annulation = [this](const FinAnnulation& f) {
            _fin_annulation(f.kind, f.title, f.body, f.restaures, f.copies);
        };
        env.proteges = proteges_;
    } catch (...) {
        // No worker will end this run: give the window back first.
        FinOperation fin(etat_);
        fin.activer_boutons();
        throw;
    }

    // `mutable` because the poster and checkpoint come from the run and are set in the lambda's
    // own `env`.
    etat_._demarrer_worker(run, [env](std::shared_ptr<OperationRun> r) mutable {
        env.poster = r->poster();
        env.checkpoint = r->checkpoint();
        _worker_annuler_dernier_tri(env);
    });
}

void AnnulationDernierTri::_fin_annulation(const std::string& kind, const std::string& title,
                                           const std::string& body, std::size_t restaures, bool copies) {
    FinOperation fin(etat_);
    fin.activer_boutons();
    // Any other kind, "warning" included, falls back to 0 % and the ready line.
    const bool succes = kind == "success";
    ui_.progression(succes ? 1.0 : 0.0);
    ui_.texte_pourcentage(succes ? "100 %" : "0 %");
    fenetre_.effacer_eta();
    if (succes) {
        // Said again in the new language by a language switch, until the
        // next operation starts.
        LigneFin ligne = ligne_fin_annulation(copies, restaures);
        // Read before `ligne` is moved from below.
        ui_.texte_statut(ligne.texte(ui_.langue()));
        etat_.noter_ligne_fin(std::move(ligne));
    } else {
        ui_.texte_statut(texts::texte(ui_.langue(), "ready"));
    }
    // The records are final now; a reload at the start would show the
    // state before the undo.
    fenetre_.rafraichir_apres_annulation();
    fenetre_.alerte(title, body, kind);
}

}  // namespace quenza::operations
