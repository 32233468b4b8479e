#pragma once

// Start with the session: while either engine asks for it, an XDG autostart
// entry starts the program in the background at log-on; when neither does,
// the entry is removed. One entry serves both engines.

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quenza::autosort {

namespace fs = std::filesystem;

// $XDG_CONFIG_HOME/autostart/quenza.desktop; a relative or empty
// XDG_CONFIG_HOME counts as unset (~/.config).
fs::path chemin_entree_demarrage();

// The Exec value for the program: its path quoted as one argument, with the
// characters the entry format reserves escaped, then --arriere-plan.
// nullopt when the path is not valid UTF-8 (an entry is UTF-8 text).
std::optional<std::string> ligne_exec(const fs::path& programme);

// The whole entry.
std::optional<std::string> contenu_entree_demarrage(const fs::path& programme);

// Brings the entry in line with the two engines' "demarrage" flags, as
// saved: written durably (temporary, sync, rename, folder sync) when either
// is on, removed when both are off (a missing entry is no error). The
// failure's text otherwise, also logged.
Status _auto_demarrage_windows(bool demarrage_entreprise, bool demarrage_particulier, const fs::path& programme);

}  // namespace quenza::autosort
