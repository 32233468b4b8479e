#pragma once

// Built-in trade templates of the sorting plan in the five languages, and
// the plan's texts that become folder names on disk. Constant tables built
// once, read from any thread.

#include "sorting/plan_model.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::sorting {

struct PlanTemplateRow {
    std::string dossier;
    // Items separated by ", "; empty for a row that matches on type alone.
    std::string mots;
    std::string type;
    bool annee = false;
};

// Template key -> rows, in PLAN_MODELES_ORDRE order.
using PlanTemplates = std::vector<std::pair<std::string, std::vector<PlanTemplateRow>>>;

// Language code -> templates, in LANGUES_DISPONIBLES order.
const std::vector<std::pair<std::string, PlanTemplates>>& PLAN_MODELES();

// New rules of a template in a language (English for a language without
// templates; empty for an unknown key and for "vide"). Every rule has
// `mois` false.
std::vector<PlanRule> plan_modele(std::string_view cle, std::string_view lang = "FR");

// The name an editor shows for a template key (French for an unknown
// language; the key itself when unknown).
std::string plan_template_name(std::string_view lang, std::string_view cle);

// Folder under the destination root for files that match no rule in mode
// "a_classer" ("À classer"); French for an unknown language.
std::string plan_unsorted_folder_name(std::string_view lang);

// Folder used for a client variable when the file name names no client
// ("Sans client"); French for an unknown language.
std::string plan_no_client_name(std::string_view lang);

}  // namespace quenza::sorting
