#pragma once

// Starting a simulation or a sort. Whoever asks (the organise page, the
// enterprise workspace) says how its folders and filters are checked and
// hands the frozen configuration the operation runs with; the engine only
// runs it. The order is the one a sort needs: no operation running, the
// folders, then the guard against an unfinished previous sort (which must
// not open its second-click window for folders that cannot be used), then
// the filters, then the capture. Each refusal shows its own alert and
// starts nothing. UI thread.

#include "operations/operation_state.h"
#include "pages/operation_window.h"
#include "sorting/operation_config.h"
#include "texts/language.h"

#include <functional>
#include <memory>

namespace quenza::pages {

struct DemandeOperation {
    bool simulation = false;
    // Each shows its own alert when it refuses; absent ones pass.
    std::function<bool()> valider_dossiers;
    std::function<bool()> valider_filtres;
    // The frozen configuration; null when the launch must not go on (the
    // capture has then said why).
    std::function<std::shared_ptr<const sorting::OperationConfig>()> capturer;
};

class LancementOperation {
public:
    struct Params {
        operations::OperationState* etat = nullptr;
        // The guard against an unfinished previous sort: false when its
        // warning is now on screen; absent: no guard.
        std::function<bool(texts::Language)> garde_tri_precedent;
        std::function<texts::Language()> langue;
        // The worker of each kind, given the ends to post; the real
        // simulation and sort workers over `fins` when empty.
        std::function<operations::FinsOperation()> fins;
        std::function<operations::OperationState::WorkerBody(bool simulation)> corps;
    };

    explicit LancementOperation(Params p) : p_(std::move(p)) {}

    // True when the operation started.
    bool lancer(const DemandeOperation& demande);

private:
    Params p_;
};

}  // namespace quenza::pages
