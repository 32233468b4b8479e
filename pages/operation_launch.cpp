/*
 * Runs the launch checks in turn, stopping at the first refusal, then picks a worker body and
 * hands it to the operation state with the captured configuration.
 */
#include "pages/operation_launch.h"

#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"

namespace quenza::pages {

bool LancementOperation::lancer(const DemandeOperation& d) {
    operations::OperationState* etat = p_.etat;
    // A launch while one runs shows nothing.
    if (!etat || etat->operation_en_cours()) {
        return false;
    }
    // Read once, so the guard and the built-in workers use the same language even if it is
    // switched during the operation.
    const texts::Language lang = p_.langue ? p_.langue() : texts::Language();
    if (d.valider_dossiers && !d.valider_dossiers()) {
        return false;
    }
    // A simulation skips this guard.
    if (!d.simulation && p_.garde_tri_precedent && !p_.garde_tri_precedent(lang)) {
        return false;
    }
    if (d.valider_filtres && !d.valider_filtres()) {
        return false;
    }
    std::shared_ptr<const sorting::OperationConfig> config = d.capturer ? d.capturer() : nullptr;
    if (!config) {
        return false;
    }
    operations::OperationState::WorkerBody corps;
    // A supplied body takes precedence, and `fins` is then not consulted.
    if (p_.corps) {
        corps = p_.corps(d.simulation);
    } else {
        const operations::FinsOperation fins = p_.fins ? p_.fins() : operations::FinsOperation{};
        if (d.simulation) {
            // Captured by value, since the body may still run after this call has returned and its
            // locals are gone.
            corps = [lang, fins](std::shared_ptr<operations::OperationRun> run) {
                operations::_worker_simulation(run, lang, fins);
            };
        } else {
            corps = [lang, fins](std::shared_ptr<operations::OperationRun> run) {
                operations::_worker_tri(run, lang, fins);
            };
        }
    }
    return d.simulation ? etat->_lancer_simulation_thread(std::move(config), corps)
                        : etat->_lancer_tri_thread(std::move(config), corps);
}

}  // namespace quenza::pages
