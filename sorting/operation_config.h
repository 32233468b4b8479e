#pragma once

// Typed sort configurations: the live one the Organise page edits and the
// frozen one an operation runs with. A default-constructed field reads the
// way the rules read a missing key, so a record built field by field and one
// read from partial JSON behave alike.

#include "platform/json.h"
#include "sorting/plan_model.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::sorting {

// A small map that keeps insertion order, as the stored records do.
template <class V>
class OrderedMap {
public:
    using value_type = std::pair<std::string, V>;

    const V* find(const std::string& key) const {
        for (const auto& e : entries_) {
            if (e.first == key) return &e.second;
        }
        return nullptr;
    }
    V* find(const std::string& key) {
        for (auto& e : entries_) {
            if (e.first == key) return &e.second;
        }
        return nullptr;
    }
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // Inserts at the end when missing.
    V& operator[](const std::string& key) {
        if (V* v = find(key)) return *v;
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    void set(const std::string& key, V value) { (*this)[key] = std::move(value); }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<value_type> entries_;
};

// One category's options. The three filing options are tri-state because
// the two readers disagree on a missing one: inclusion counts it as off,
// the destination builder as on.
struct CategoryOptions {
    std::optional<bool> isoler_racine;
    std::optional<bool> trier_annee;
    std::optional<bool> trier_mois;
    // "modification", "creation" or "metadata"; missing reads "modification".
    std::optional<std::string> date_mode;

    static CategoryOptions make(bool isoler, bool annee, bool mois, std::string mode = "modification") {
        return CategoryOptions{isoler, annee, mois, std::move(mode)};
    }
    bool operator==(const CategoryOptions&) const = default;

    // Only the keys present are written; a missing key reads as absent.
    Json to_json() const;
    static CategoryOptions from_json(const Json& j);
};

using CategoryMap = OrderedMap<CategoryOptions>;
using CategoryFlags = OrderedMap<bool>;

// The live sort configuration (config_tri).
struct SortConfig {
    // "chiffre_nom" (09_Septembre) or anything else (Septembre).
    std::string format_mois;
    bool date_personnalisee_active = false;
    CategoryMap categories;
    CategoryFlags date_personnalisee_categories;

    // The start-up values: nine categories, month folders as "chiffre_nom",
    // custom dates off with every category unticked.
    static SortConfig defaults();
    bool operator==(const SortConfig&) const = default;

    Json to_json() const;
    static SortConfig from_json(const Json& j);
};

// The configuration captured when an operation starts; never changed while
// it runs.
struct OperationConfig {
    std::string lang;  // empty: the application's language
    std::string source;
    std::string destination;
    bool ignore_sys = true;
    std::int64_t min_size_kb = 0;
    int period_idx = 0;  // 0 all, 1 last 30 days, 2 last 90 days, 3 this year, 4 custom
    std::string date_debut;
    std::string date_fin;
    bool filter_name_enabled = false;
    std::string filter_name_query;
    std::string filter_name_mode = "starts_with";  // anything but "contains" starts with
    bool clean_empty = false;
    std::string format_mois;  // empty reads as month names alone
    bool date_personnalisee_active = false;
    CategoryFlags date_personnalisee_categories;
    CategoryMap categories;
    // The frozen sorting plan of an enterprise-workspace or automatic
    // operation, shared by every worker that reads it and changed by none;
    // null for an Organise-page operation.
    std::shared_ptr<const SortingPlan> plan_rangement;
    bool is_move = false;

    // Plans compare by what they hold.
    bool operator==(const OperationConfig& o) const;

    // True when the record carries a plan for the rules to ask first.
    bool has_plan() const { return plan_rangement != nullptr; }

    // The live configuration seen as an operation record: its four keys,
    // every filter left at its "missing" value (no period, no name filter).
    static OperationConfig from_sort_config(const SortConfig& live);

    // The 18 keys in their fixed order; plan_rangement null when none, else
    // its stored form (read back through plan_normaliser).
    Json to_json() const;
    static OperationConfig from_json(const Json& j);
};

}  // namespace quenza::sorting
