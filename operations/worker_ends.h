#pragma once

// How a sort or simulation worker hands its end to the UI thread.

#include "operations/operation_result.h"
#include "operations/ui_queue.h"

namespace quenza::operations {

// The finished operation's result, to `fins.fin_traitement`.
void poster_fin(const UiPoster& poster, const FinsOperation& fins, ResultatOperation resultat);

// Inside a worker's catch: the error being handled is logged under
// `contexte` and handed to `fins.fin_operation_erreur`.
void poster_erreur_en_cours(const UiPoster& poster, const FinsOperation& fins, const char* contexte);

}  // namespace quenza::operations
