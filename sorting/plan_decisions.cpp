/*
 * Applies a frozen sorting plan to one file in two separate steps: whether the file takes part,
 * and which folder it goes to. Each step looks the rule up itself through plan_trouver_regle, so
 * both need the same path and category for their answers to agree. A matching rule wins over
 * sans_regle, which is read only when no rule takes the file.
 */
#include "sorting/plan_decisions.h"

#include "sorting/plan_rules.h"
#include "sorting/plan_templates.h"
#include "sorting/tables.h"

namespace quenza::sorting {

namespace {

namespace fs = std::filesystem;

// UTF-8 in both directions keeps accented names intact on Windows, where a path built from a
// narrow string goes through the active code page.
std::string texte_chemin(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path chemin_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

}  // namespace

std::optional<bool> _plan_inclusion(const fs::path& filepath, const SortingPlan& plan, std::string_view categorie) {
    // A file a rule takes is sorted whatever its category's options say.
    if (plan_trouver_regle(plan, texte_chemin(filepath), categorie) != nullptr) return true;
    if (plan.sans_regle == "ignorer") return false;
    if (plan.sans_regle == "a_classer") return true;
    return std::nullopt;
}

std::optional<fs::path> _plan_chemin_destination(const fs::path& racine, const fs::path& filepath,
                                                 const SortingPlan& plan, std::string_view categorie,
                                                 const PlanDateSource& date_fichier, std::string_view format_mois,
                                                 std::string_view lang) {
    const std::string chemin = texte_chemin(filepath);
    const PlanRule* regle = plan_trouver_regle(plan, chemin, categorie);
    if (regle == nullptr) {
        if (plan.sans_regle == "a_classer") return racine / chemin_utf8(plan_unsorted_folder_name(lang));
        return std::nullopt;
    }

    // Reading a date can mean opening the file: only when the rule uses it.
    std::optional<SortDate> date;
    std::string libelle_mois;
    if (plan_besoin_date(*regle) && date_fichier) {
        date = date_fichier();
        // The minimum date still yields a label here; plan_segments_destination discards it.
        libelle_mois = _plan_libelle_mois(*date, format_mois, lang);
    }
    const auto segments = plan_segments_destination(*regle, chemin, date, libelle_mois, plan_no_client_name(lang));
    if (!segments || segments->empty()) return std::nullopt;
    fs::path out = racine;
    for (const auto& s : *segments) {
        out /= chemin_utf8(s);
    }
    return out;
}

std::string _plan_libelle_mois(const SortDate& date_fichier, std::string_view format_mois, std::string_view lang) {
    const int numero = date_fichier.month();
    std::string nom = month_name(std::string(lang), numero);
    if (nom.empty()) nom = "Month";
    if (format_mois != "chiffre_nom") return nom;
    // The leading zero keeps month folders in calendar order when sorted by name: "03_" comes
    // before "10_", while "3_" would come after it.
    std::string out = numero < 10 ? "0" : "";
    out += std::to_string(numero);
    out += "_";
    out += nom;
    return out;
}

}  // namespace quenza::sorting
