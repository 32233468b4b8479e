#include "sorting/operation_config.h"

#include "sorting/tables.h"

namespace quenza::sorting {

namespace {

std::optional<bool> read_flag(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return std::nullopt;
    const Json& v = j.at(key);
    if (v.is_boolean()) return v.get<bool>();
    return json_truthy(v);
}

CategoryMap read_categories(const Json& j) {
    CategoryMap out;
    if (!j.is_object()) return out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        out.set(it.key(), CategoryOptions::from_json(it.value()));
    }
    return out;
}

CategoryFlags read_flags(const Json& j) {
    CategoryFlags out;
    if (!j.is_object()) return out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        out.set(it.key(), it.value().is_boolean() ? it.value().get<bool>() : json_truthy(it.value()));
    }
    return out;
}

Json write_categories(const CategoryMap& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v.to_json();
    return out;
}

Json write_flags(const CategoryFlags& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v;
    return out;
}

}  // namespace

Json CategoryOptions::to_json() const {
    Json out = Json::object();
    if (isoler_racine) out["isoler_racine"] = *isoler_racine;
    if (trier_annee) out["trier_annee"] = *trier_annee;
    if (trier_mois) out["trier_mois"] = *trier_mois;
    if (date_mode) out["date_mode"] = *date_mode;
    return out;
}

CategoryOptions CategoryOptions::from_json(const Json& j) {
    CategoryOptions out;
    out.isoler_racine = read_flag(j, "isoler_racine");
    out.trier_annee = read_flag(j, "trier_annee");
    out.trier_mois = read_flag(j, "trier_mois");
    if (j.is_object() && j.contains("date_mode") && j.at("date_mode").is_string()) {
        out.date_mode = j.at("date_mode").get<std::string>();
    }
    return out;
}

SortConfig SortConfig::defaults() {
    SortConfig c;
    c.format_mois = "chiffre_nom";
    c.date_personnalisee_active = false;
    c.categories.set(CAT_DOCUMENTS, CategoryOptions::make(true, true, true));
    c.categories.set(CAT_IMAGES, CategoryOptions::make(false, true, true));
    c.categories.set(CAT_VIDEOS, CategoryOptions::make(false, true, true));
    c.categories.set(CAT_MUSIQUE, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_GRAPHISME, CategoryOptions::make(true, true, true));
    c.categories.set(CAT_ARCHIVES, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_PROGRAMMES, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_CODE, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_AUTRES, CategoryOptions::make(true, false, false));
    for (const auto& entry : c.categories) c.date_personnalisee_categories.set(entry.first, false);
    return c;
}

Json SortConfig::to_json() const {
    Json out = Json::object();
    out["format_mois"] = format_mois;
    out["date_personnalisee_active"] = date_personnalisee_active;
    out["categories"] = write_categories(categories);
    out["date_personnalisee_categories"] = write_flags(date_personnalisee_categories);
    return out;
}

SortConfig SortConfig::from_json(const Json& j) {
    SortConfig out;
    if (!j.is_object()) return out;
    out.format_mois = json_string(j, "format_mois");
    out.date_personnalisee_active = read_flag(j, "date_personnalisee_active").value_or(false);
    if (j.contains("categories")) out.categories = read_categories(j.at("categories"));
    if (j.contains("date_personnalisee_categories")) {
        out.date_personnalisee_categories = read_flags(j.at("date_personnalisee_categories"));
    }
    return out;
}

bool OperationConfig::operator==(const OperationConfig& o) const {
    const bool memes_plans = plan_rangement == o.plan_rangement ||
                             (plan_rangement && o.plan_rangement && *plan_rangement == *o.plan_rangement);
    return memes_plans && lang == o.lang && source == o.source && destination == o.destination &&
           ignore_sys == o.ignore_sys && min_size_kb == o.min_size_kb && period_idx == o.period_idx &&
           date_debut == o.date_debut && date_fin == o.date_fin && filter_name_enabled == o.filter_name_enabled &&
           filter_name_query == o.filter_name_query && filter_name_mode == o.filter_name_mode &&
           clean_empty == o.clean_empty && format_mois == o.format_mois &&
           date_personnalisee_active == o.date_personnalisee_active &&
           date_personnalisee_categories == o.date_personnalisee_categories && categories == o.categories &&
           is_move == o.is_move;
}

OperationConfig OperationConfig::from_sort_config(const SortConfig& live) {
    OperationConfig out;
    out.format_mois = live.format_mois;
    out.date_personnalisee_active = live.date_personnalisee_active;
    out.date_personnalisee_categories = live.date_personnalisee_categories;
    out.categories = live.categories;
    return out;
}

Json OperationConfig::to_json() const {
    Json out = Json::object();
    out["lang"] = lang;
    out["source"] = source;
    out["destination"] = destination;
    out["ignore_sys"] = ignore_sys;
    out["min_size_kb"] = min_size_kb;
    out["period_idx"] = period_idx;
    out["date_debut"] = date_debut;
    out["date_fin"] = date_fin;
    out["filter_name_enabled"] = filter_name_enabled;
    out["filter_name_query"] = filter_name_query;
    out["filter_name_mode"] = filter_name_mode;
    out["clean_empty"] = clean_empty;
    out["format_mois"] = format_mois;
    out["date_personnalisee_active"] = date_personnalisee_active;
    out["date_personnalisee_categories"] = write_flags(date_personnalisee_categories);
    out["categories"] = write_categories(categories);
    out["plan_rangement"] = plan_rangement ? plan_to_json(*plan_rangement) : Json(nullptr);
    out["is_move"] = is_move;
    return out;
}

OperationConfig OperationConfig::from_json(const Json& j) {
    OperationConfig out;
    if (!j.is_object()) return out;
    out.lang = json_string(j, "lang");
    out.source = json_string(j, "source");
    out.destination = json_string(j, "destination");
    out.ignore_sys = read_flag(j, "ignore_sys").value_or(true);
    out.min_size_kb = json_int(j, "min_size_kb", 0);
    out.period_idx = static_cast<int>(json_int(j, "period_idx", 0));
    out.date_debut = json_string(j, "date_debut");
    out.date_fin = json_string(j, "date_fin");
    out.filter_name_enabled = read_flag(j, "filter_name_enabled").value_or(false);
    out.filter_name_query = json_string(j, "filter_name_query");
    out.filter_name_mode = json_string(j, "filter_name_mode", "starts_with");
    out.clean_empty = read_flag(j, "clean_empty").value_or(false);
    out.format_mois = json_string(j, "format_mois");
    out.date_personnalisee_active = read_flag(j, "date_personnalisee_active").value_or(false);
    if (j.contains("date_personnalisee_categories")) {
        out.date_personnalisee_categories = read_flags(j.at("date_personnalisee_categories"));
    }
    if (j.contains("categories")) out.categories = read_categories(j.at("categories"));
    if (j.contains("plan_rangement") && !j.at("plan_rangement").is_null()) {
        out.plan_rangement = std::make_shared<const SortingPlan>(plan_normaliser(j.at("plan_rangement")));
    }
    out.is_move = read_flag(j, "is_move").value_or(false);
    return out;
}

}  // namespace quenza::sorting
