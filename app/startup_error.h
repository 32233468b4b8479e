#pragma once

// The start-up error report: demarrage.txt in the logs folder and a native
// error box. It serves the start sequence and, until start-up has finished,
// the first exception a callback raises.

#include "platform/sort_date.h"

#include <filesystem>
#include <string>

namespace quenza::app {

inline constexpr const char* STARTUP_ERROR_TITLE = "QUENZA - erreur au démarrage";
// The box shows the end of the trace; the file keeps all of it.
inline constexpr std::size_t STARTUP_ERROR_TRACE_CHARS = 1500;

// The exception being handled, as its type and message; "" outside a
// handler.
std::string trace_exception_courante();

// demarrage.txt: "QUENZA <version> - <local ISO time>", an empty line, the
// trace.
std::string texte_demarrage(const SortDate& quand, const std::string& detail);

// The box text; the "Fichier : " line only when `chemin` is not empty.
std::string message_erreur_demarrage(const std::string& detail, const std::string& chemin);

// Writes demarrage.txt and shows the box (standard error when no box can be
// shown). Blocks until the box is closed.
void _quenza_erreur_demarrage(const std::string& detail);

// The same for the exception being handled.
void _quenza_erreur_demarrage();

}  // namespace quenza::app
