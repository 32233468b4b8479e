#include "sorting/destination.h"

#include "sorting/category.h"
#include "sorting/plan_decisions.h"
#include "sorting/sort_date_rules.h"
#include "sorting/tables.h"

#include <string>

namespace quenza::sorting {

std::string libelle_mois(int month, std::string_view format_mois, std::string_view lang) {
    const std::string name = month_name(std::string(lang), month);
    if (format_mois != "chiffre_nom") return name;
    std::string label = std::to_string(month);
    if (label.size() < 2) label.insert(0, 1, '0');
    return label + "_" + name;
}

std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang) {
    std::string langue(lang);
    if (langue.empty() && config) langue = config->lang;
    if (langue.empty()) langue = ctx.langue();

    const auto cfg = resolve_rule_config(config, ctx);
    const std::string categorie = _detecter_categorie_fichier(filepath);

    if (cfg->plan_rangement) {
        // The plan reads the date only when its rule needs one; it then
        // comes from the operation's cache like every other date.
        const PlanDateSource date_source = [&]() { return _obtenir_date_operation(filepath, cfg.get(), ctx); };
        const std::string_view format = cfg->format_mois.empty() ? std::string_view("chiffre_nom")
                                                                 : std::string_view(cfg->format_mois);
        if (auto folder = _plan_chemin_destination(dossier_racine_dest, filepath, *cfg->plan_rangement, categorie,
                                                   date_source, format, langue)) {
            return *folder;
        }
    }

    // Dated even when no date folder is wanted, so every file of an
    // operation is dated once, the same way.
    const SortDate date = _obtenir_date_operation(filepath, cfg.get(), ctx);

    const CategoryOptions* entry = cfg->categories.find(categorie);
    const bool isoler = entry ? entry->isoler_racine.value_or(true) : true;
    const bool annee = entry ? entry->trier_annee.value_or(true) : false;
    const bool mois = entry ? entry->trier_mois.value_or(true) : false;

    const std::filesystem::path dossier_cat = category_folder_name(langue, categorie);
    std::filesystem::path bloc_date;
    if (annee) bloc_date /= std::to_string(date.year());
    if (mois) bloc_date /= libelle_mois(date.month(), cfg->format_mois, langue);

    std::filesystem::path result = dossier_racine_dest;
    if (isoler) {
        result /= dossier_cat;
        if (!bloc_date.empty()) result /= bloc_date;
    } else {
        if (!bloc_date.empty()) result /= bloc_date;
        result /= dossier_cat;
    }
    return result;
}

}  // namespace quenza::sorting
