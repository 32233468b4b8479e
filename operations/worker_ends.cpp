/*
 * Carries the end of an operation, be it a result or an error, from the worker to the posted
 * callbacks, which get their own copies of what they use.
 */
#include "operations/worker_ends.h"

#include "platform/error_log.h"

#include <exception>
#include <utility>

namespace quenza::operations {

void poster_fin(const UiPoster& poster, const FinsOperation& fins, ResultatOperation resultat) {
    poster._poster_ui(0, [fins, resultat = std::move(resultat)] {
        if (fins.fin_traitement) {
            fins.fin_traitement(resultat);
        }
    });
}

void poster_erreur_en_cours(const UiPoster& poster, const FinsOperation& fins, const char* contexte) {
    log_exception(contexte);
    // Taken inside the catch, this pointer keeps the error alive after the handler has ended,
    // until the posted call has run.
    const std::exception_ptr exc = std::current_exception();
    poster._poster_ui(0, [fins, exc] {
        if (fins.fin_operation_erreur) {
            fins.fin_operation_erreur(exc);
        }
    });
}

}  // namespace quenza::operations
