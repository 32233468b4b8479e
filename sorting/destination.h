#pragma once

// The folder of the destination a file is placed in: the sorting plan's
// when it gives one, else the built-in rules (category folder named in the
// operation's language, with year and month folders as the options say).

#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <filesystem>
#include <string_view>

namespace quenza::sorting {

// The destination folder of `filepath` under `dossier_racine_dest`, without
// the file name. `config` null: the running operation's snapshot, else the
// live configuration. `lang` empty: the "lang" of `config` (the argument
// only), else the application's language.
std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang = {});

// The month folder label: "03_Mars" for "chiffre_nom", else "Mars".
std::string libelle_mois(int month, std::string_view format_mois, std::string_view lang);

}  // namespace quenza::sorting
