#include "sorting/sort_date_rules.h"

#include "sorting/category.h"
#include "sorting/date_reader.h"
#include "sorting/sized_file.h"
#include "sorting/tables.h"

#include <sys/stat.h>

#include <cstdint>

namespace quenza::sorting {

namespace {

bool status_readable(const std::filesystem::path& filepath) {
    struct stat st {};
    return ::stat(filepath.c_str(), &st) == 0;
}

}  // namespace

SortDate lecture_modification(const std::filesystem::path& filepath) {
    struct stat st {};
    if (::stat(filepath.c_str(), &st) != 0) return SortDate::min();
    const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return SortDate::from_timestamp_ns(ns).value_or(SortDate::min());
}

SortDate lecture_creation(const std::filesystem::path& filepath, const OperationContext& ctx) {
    // A time the local conversion refuses falls back like the modification
    // reading, instead of ending the whole operation over one file.
    const auto ns = ctx.date_creation_fichier(filepath);
    if (!ns) return SortDate::min();
    return SortDate::from_timestamp_ns(*ns).value_or(SortDate::min());
}

SortDate date_reelle(const std::filesystem::path& filepath) {
    // The reader alone would answer the current time for a file it cannot
    // see; every rule gives such a file the minimum date instead.
    if (!status_readable(filepath)) return SortDate::min();
    return _obtenir_date_reelle_fichier(filepath);
}

namespace {

// "modification", "creation" or "metadata": what the custom per-category
// rule reads for a file of `categorie`.
std::string mode_personnalise(const std::string& categorie, const OperationConfig& cfg) {
    const CategoryOptions* regles = cfg.categories.find(categorie);
    const CategoryFlags& date_categories = cfg.date_personnalisee_categories;
    const bool* coche = date_categories.find(categorie);
    if (cfg.date_personnalisee_active && !date_categories.empty() && !(coche && *coche)) {
        return "modification";
    }
    return (regles && regles->date_mode) ? *regles->date_mode : std::string("modification");
}

}  // namespace

SortDate _obtenir_date_tri_business(const std::filesystem::path& filepath, const OperationConfig* config,
                                    const OperationContext& ctx) {
    const auto cfg = resolve_rule_config(config, ctx);
    const std::string mode = mode_personnalise(_detecter_categorie_fichier(filepath), *cfg);

    if (mode == "creation") {
        if (!status_readable(filepath)) return SortDate::min();
        return lecture_creation(filepath, ctx);
    }
    if (mode == "metadata") return date_reelle(filepath);
    return lecture_modification(filepath);
}

SortDate _calculer_date_tri(const std::filesystem::path& filepath, const OperationConfig* config,
                            const OperationContext& ctx) {
    if (config && config->date_personnalisee_active) return _obtenir_date_tri_business(filepath, config, ctx);
    if (_detecter_categorie_fichier(filepath) == CAT_DOCUMENTS) return lecture_modification(filepath);
    return date_reelle(filepath);
}

SortDate _calculer_date_tri_tenu(const std::filesystem::path& filepath, int fd, const OperationConfig* config,
                                 const OperationContext& ctx) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return SortDate::min();
    const std::int64_t mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    const auto modification = [&] { return SortDate::from_timestamp_ns(mtime_ns).value_or(SortDate::min()); };
    const std::string categorie = _detecter_categorie_fichier(filepath);
    // The rules of `_calculer_date_tri`, read from the file held.
    const std::string mode = config && config->date_personnalisee_active
                                 ? mode_personnalise(categorie, *resolve_rule_config(config, ctx))
                             : categorie == CAT_DOCUMENTS ? "modification"
                                                          : "metadata";
    if (mode == "metadata") return _obtenir_date_reelle_fichier(filepath, fd);
    if (mode == "creation") {
        // Asked of the name of the file held, never of the path.
        const std::filesystem::path tenu = descriptor_name(fd);
        const auto ns = tenu.empty() ? std::optional<std::int64_t>(mtime_ns) : ctx.date_creation_fichier(tenu);
        return ns ? SortDate::from_timestamp_ns(*ns).value_or(SortDate::min()) : SortDate::min();
    }
    return modification();
}

SortDate _obtenir_date_operation(const std::filesystem::path& filepath, const OperationConfig* config,
                                 OperationContext& ctx) {
    // Noted first, also on a cache hit, so that an operation failing here
    // names this file.
    ctx.noter_fichier_en_cours(filepath.native());
    if (!ctx.operation_en_cours()) return _calculer_date_tri(filepath, config, ctx);
    const auto cache = ctx.operation_date_cache();
    if (!cache) return _calculer_date_tri(filepath, config, ctx);
    if (auto known = cache->find(filepath.native())) return *known;
    return cache->insert_if_absent(filepath.native(), _calculer_date_tri(filepath, config, ctx));
}

}  // namespace quenza::sorting
