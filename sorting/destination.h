#pragma once

// The folder of the destination a file is placed in: the sorting plan's
// when it gives one, else the built-in rules (category folder named in the
// operation's language, with year and month folders as the options say).

#include "platform/sort_date.h"
#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace quenza::sorting {

// The destination folder of `filepath` under `dossier_racine_dest`, without
// the file name. `config` null: the running operation's snapshot, else the
// live configuration. `lang` empty: the "lang" of `config` (the argument
// only), else the application's language.
std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang = {});

// The same, with the file's date asked of `date_du_fichier` (only when the
// folder needs one), for a caller that dates the file it holds open.
std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang,
                                                     const std::function<SortDate()>& date_du_fichier);

// The destination folders of one operation's files, each folder built once.
// Without a sorting plan a file's folder follows from its category and date
// alone, so the files that share them share one folder; with a plan every
// file goes through `_construire_chemin_destination`. Either way a file gets
// the folder that call gives it, and its date is taken the same way.
class DossiersDestination {
public:
    struct Dossier {
        std::filesystem::path chemin;
        // The order in which the folders were first met, from 0.
        std::size_t numero = 0;
    };

    DossiersDestination(std::filesystem::path racine, const OperationConfig* config, OperationContext& ctx,
                        std::string_view lang = {});
    // Lives as long as this object.
    const Dossier& dossier(const std::filesystem::path& filepath);

private:
    const Dossier& noter(std::filesystem::path chemin);

    std::filesystem::path racine_;
    const OperationConfig* config_;
    OperationContext& ctx_;
    std::string langue_;
    std::shared_ptr<const OperationConfig> cfg_;
    // Category, year, month (0 when the folder names none of them).
    std::map<std::tuple<std::string, int, int>, const Dossier*> par_regle_;
    std::unordered_map<std::string, Dossier> par_chemin_;
};

// The month folder label: "03_Mars" for "chiffre_nom", else "Mars".
std::string libelle_mois(int month, std::string_view format_mois, std::string_view lang);

}  // namespace quenza::sorting
