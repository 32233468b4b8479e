#pragma once

// The two UI-thread ends of the undo of the last sort: the start, which
// marks the undo as the running operation, locks the controls and starts
// the worker; and the end, which the worker posts through the UI queue, and
// which unlocks the window and shows the result.

#include "operations/operation_state.h"
#include "operations/operation_ui.h"
#include "operations/undo_worker.h"

#include <functional>
#include <string>
#include <string_view>

namespace quenza::operations {

// What the undo asks of the main window beyond the engine's own calls; the
// window implements it, tests use a double. UI thread only.
class AnnulationUi {
public:
    virtual ~AnnulationUi() = default;

    // The common alert dialog on the main window (kind "info", "success",
    // "warning" or "error"); with an action, an extra button labelled
    // `texte_action` closes the dialog, then runs it. Returns once shown.
    virtual void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                        const std::string& texte_action = {}, std::function<void()> action = {}) = 0;
    // Stop disabled for the undo, in the palette's "disabled" colour as both
    // its normal and its hover colour: an undo cannot be stopped.
    virtual void desactiver_stop() = 0;
    // Forgets the time-left estimate and empties its label.
    virtual void effacer_eta() = 0;
    // Re-evaluates the Undo button from the undo records.
    virtual void verifier_etat_undo() = 0;
    // Reloads the History page and the enterprise workspace's progress
    // mirror, so both show the records as the undo left them.
    virtual void rafraichir_apres_annulation() = 0;
};

class AnnulationDernierTri {
public:
    // All three outlive this object, and this object outlives the UI queue's
    // last pass (the end is posted to it).
    AnnulationDernierTri(OperationState& etat, OperationUi& ui, AnnulationUi& fenetre);

    // Starts the undo of the last sort, or shows that there is nothing to
    // undo; does nothing while an operation runs.
    void _annuler_dernier_tri();

    // The end of the undo, posted by the worker.
    // `restaures`: the files put back (`copies`: the copies a copy sort
    // made, removed), told by the status line until the next operation.
    void _fin_annulation(const std::string& kind, const std::string& title, const std::string& body,
                         std::size_t restaures = 0, bool copies = false);

    // Tests give their own folders that an undo never writes into.
    void set_proteges(sorting::CheminsProteges proteges) { proteges_ = std::move(proteges); }

private:
    OperationState& etat_;
    OperationUi& ui_;
    AnnulationUi& fenetre_;
    std::optional<sorting::CheminsProteges> proteges_;
};

}  // namespace quenza::operations
