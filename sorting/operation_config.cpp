/*
 * Turns the sort configuration records into JSON and back, and supplies the start-up values and
 * the comparison of operation records. Three field lists pair each stored key with a member and a
 * small tag type that knows how to read and write it. The same list drives write_fields when
 * saving and read_fields when loading, so both directions agree on the keys. Loading starts from a
 * default-constructed record and replaces what the JSON supplies.
 */
#include "sorting/operation_config.h"

#include "platform/record_fields.h"
#include "sorting/tables.h"

namespace quenza::sorting {

namespace {

// Nullopt means that j is no object or lacks the key, which lets each caller choose the outcome:
// Flag keeps the member's value, OptionalFlag leaves the option absent. A value that is present
// but not a boolean still yields true or false through json_truthy.
std::optional<bool> read_flag(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return std::nullopt;
    const Json& v = j.at(key);
    if (v.is_boolean()) return v.get<bool>();
    return json_truthy(v);
}

// Anything but an object yields an empty map. Inside an object, a category whose value is no
// object still gets its entry, with every option absent.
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
    // Starting from an explicit object makes an empty map an empty object in the record, which
    // read_categories turns back into an empty map.
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v.to_json();
    return out;
}

Json write_flags(const CategoryFlags& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v;
    return out;
}

// How each stored field is read; a missing or unreadable key leaves the
// member at its default, which reads the way the rules read a missing key.
struct Text : platform::WrittenAsIs {
    static void read(const Json& j, const char* key, std::string& v) { v = json_string(j, key, v); }
};
struct Flag : platform::WrittenAsIs {
    // The member's current value is the fallback, so a record without ignore_sys keeps the true it
    // was built with.
    static void read(const Json& j, const char* key, bool& v) { v = read_flag(j, key).value_or(v); }
};
struct Integer : platform::WrittenAsIs {
    template <class T>
    static void read(const Json& j, const char* key, T& v) {
        // The cast brings the result to the member's own type: int for period_idx, std::int64_t
        // for min_size_kb.
        v = static_cast<T>(json_int(j, key, v));
    }
};
struct Categories {
    static void write(Json& out, const char* key, const CategoryMap& v) { out[key] = write_categories(v); }
    static void read(const Json& j, const char* key, CategoryMap& v) {
        // A key that is present replaces the whole map, even with an empty one when its value is
        // no object; only a missing key keeps what v held.
        if (j.contains(key)) v = read_categories(j.at(key));
    }
};
struct Flags {
    static void write(Json& out, const char* key, const CategoryFlags& v) { out[key] = write_flags(v); }
    static void read(const Json& j, const char* key, CategoryFlags& v) {
        if (j.contains(key)) v = read_flags(j.at(key));
    }
};
// Null when there is none.
struct Plan {
    static void write(Json& out, const char* key, const std::shared_ptr<const SortingPlan>& v) {
        out[key] = v ? plan_to_json(*v) : Json(nullptr);
    }
    static void read(const Json& j, const char* key, std::shared_ptr<const SortingPlan>& v) {
        // A missing or null plan leaves the pointer as it was, null in a fresh record, so
        // has_plan() stays false. The pointer is to const because copies of the record share one
        // plan.
        if (j.contains(key) && !j.at(key).is_null()) v = std::make_shared<const SortingPlan>(plan_normaliser(j.at(key)));
    }
};
// Written only when set; read when of its type (a flag: any truth value).
struct OptionalFlag {
    static void write(Json& out, const char* key, const std::optional<bool>& v) {
        if (v) out[key] = *v;
    }
    // A missing key sets v to nullopt instead of false, and write skips nullopt, so an absent
    // option is still absent after a save and a load.
    static void read(const Json& j, const char* key, std::optional<bool>& v) { v = read_flag(j, key); }
};
struct OptionalText {
    static void write(Json& out, const char* key, const std::optional<std::string>& v) {
        if (v) out[key] = *v;
    }
    static void read(const Json& j, const char* key, std::optional<std::string>& v) {
        // A value of another type, such as a number or null, is ignored and v stays as it was.
        if (auto it = j.find(key); it != j.end() && it->is_string()) v = it->get<std::string>();
    }
};

// Generic in c so that it binds to a const record when to_json writes and to a mutable one when
// from_json reads. An option without a line here is neither saved nor loaded.
constexpr auto category_fields = [](auto& c, auto&& visit) {
    visit("isoler_racine", c.isoler_racine, OptionalFlag{});
    visit("trier_annee", c.trier_annee, OptionalFlag{});
    visit("trier_mois", c.trier_mois, OptionalFlag{});
    visit("date_mode", c.date_mode, OptionalText{});
};

// These four keys appear in operation_fields with the same tags, so both records store them alike.
constexpr auto sort_fields = [](auto& c, auto&& visit) {
    visit("format_mois", c.format_mois, Text{});
    visit("date_personnalisee_active", c.date_personnalisee_active, Flag{});
    visit("categories", c.categories, Categories{});
    visit("date_personnalisee_categories", c.date_personnalisee_categories, Flags{});
};

// The order of the visits sets the key order of the stored record. A member added to
// OperationConfig needs a line here and a term in operator==, which lists the members by hand.
constexpr auto operation_fields = [](auto& c, auto&& visit) {
    visit("lang", c.lang, Text{});
    visit("source", c.source, Text{});
    visit("destination", c.destination, Text{});
    visit("ignore_sys", c.ignore_sys, Flag{});
    visit("min_size_kb", c.min_size_kb, Integer{});
    visit("period_idx", c.period_idx, Integer{});
    visit("date_debut", c.date_debut, Text{});
    visit("date_fin", c.date_fin, Text{});
    visit("filter_name_enabled", c.filter_name_enabled, Flag{});
    visit("filter_name_query", c.filter_name_query, Text{});
    visit("filter_name_mode", c.filter_name_mode, Text{});
    visit("clean_empty", c.clean_empty, Flag{});
    visit("format_mois", c.format_mois, Text{});
    visit("date_personnalisee_active", c.date_personnalisee_active, Flag{});
    visit("date_personnalisee_categories", c.date_personnalisee_categories, Flags{});
    visit("categories", c.categories, Categories{});
    visit("plan_rangement", c.plan_rangement, Plan{});
    visit("is_move", c.is_move, Flag{});
};

// A record that is no object reads as its defaults.
template <class Record, class Fields>
Record read_record(const Json& j, const Fields& fields) {
    Record out;
    if (j.is_object()) platform::read_fields(j, out, fields);
    return out;
}

}  // namespace

Json CategoryOptions::to_json() const { return platform::write_fields(*this, category_fields); }

CategoryOptions CategoryOptions::from_json(const Json& j) { return read_record<CategoryOptions>(j, category_fields); }

SortConfig SortConfig::defaults() {
    SortConfig c;
    c.format_mois = "chiffre_nom";
    c.date_personnalisee_active = false;
    // The arguments are isoler_racine, trier_annee and trier_mois; date_mode takes make's default.
    // Images, for example, get year and month but not isoler_racine. The order of these calls is
    // also the order of the map, since set adds a new key at the end.
    c.categories.set(CAT_DOCUMENTS, CategoryOptions::make(true, true, true));
    c.categories.set(CAT_IMAGES, CategoryOptions::make(false, true, true));
    c.categories.set(CAT_VIDEOS, CategoryOptions::make(false, true, true));
    c.categories.set(CAT_MUSIQUE, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_GRAPHISME, CategoryOptions::make(true, true, true));
    c.categories.set(CAT_ARCHIVES, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_PROGRAMMES, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_CODE, CategoryOptions::make(true, false, false));
    c.categories.set(CAT_AUTRES, CategoryOptions::make(true, false, false));
    // Runs once the categories are filled because it takes its keys from them, which gives both
    // maps the same keys in the same order.
    for (const auto& entry : c.categories) c.date_personnalisee_categories.set(entry.first, false);
    return c;
}

Json SortConfig::to_json() const { return platform::write_fields(*this, sort_fields); }

SortConfig SortConfig::from_json(const Json& j) { return read_record<SortConfig>(j, sort_fields); }

bool OperationConfig::operator==(const OperationConfig& o) const {
    // The same shared plan, or two nulls, match at once by pointer. Otherwise both must be set
    // before either is dereferenced, so a record with a plan never equals one without.
    const bool memes_plans = plan_rangement == o.plan_rangement ||
                             (plan_rangement && o.plan_rangement && *plan_rangement == *o.plan_rangement);
    // The two maps compare entry by entry in insertion order: the same categories added in another
    // order make the records unequal.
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
    // The maps are copied, so later edits of the live configuration do not reach this record.
    // Source and destination stay empty and the plan null.
    OperationConfig out;
    out.format_mois = live.format_mois;
    out.date_personnalisee_active = live.date_personnalisee_active;
    out.date_personnalisee_categories = live.date_personnalisee_categories;
    out.categories = live.categories;
    return out;
}

Json OperationConfig::to_json() const { return platform::write_fields(*this, operation_fields); }

OperationConfig OperationConfig::from_json(const Json& j) { return read_record<OperationConfig>(j, operation_fields); }

}  // namespace quenza::sorting
