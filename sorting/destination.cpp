/*
 * Works out the folder a file is sorted into, from its category, its date and the options. A
 * sorting plan is asked first when the configuration has one, and `dossier_sans_plan` answers when
 * there is no plan or the plan gives no folder. `DossiersDestination` puts two caches over the
 * same rules: one from category and date parts to a folder, one from path text to the numbered
 * folder. The first cache points into the second, so entries of `par_chemin_` must stay in place
 * while the object lives.
 */
#include "sorting/destination.h"

#include "sorting/category.h"
#include "sorting/plan_decisions.h"
#include "sorting/sort_date_rules.h"
#include "sorting/tables.h"

#include <string>

namespace quenza::sorting {

// A format other than "chiffre_nom", the empty one included, gives the bare name. Month 3 becomes
// "3", then "03", then "03_" and the name, so the folders sort in calendar order.
std::string libelle_mois(int month, std::string_view format_mois, std::string_view lang) {
    const std::string name = month_name(std::string(lang), month);
    if (format_mois != "chiffre_nom") return name;
    std::string label = std::to_string(month);
    if (label.size() < 2) label.insert(0, 1, '0');
    return label + "_" + name;
}

namespace {

// `chemin /= composant` done on the text (a POSIX path has no root name):
// the same text, without a path made and split again at each step.
void joindre(std::string& chemin, std::string_view composant) {
    // An absolute component replaces what was built so far, as `/=` does.
    if (!composant.empty() && composant.front() == '/') {
        chemin.assign(composant);
        return;
    }
    // The separator is added even before an empty component, so "a" joined with "" gives "a/",
    // again like `/=`.
    if (!chemin.empty() && chemin.back() != '/') {
        chemin.push_back('/');
    }
    chemin.append(composant);
}

// The built-in rules' folder for a category and a date.
std::filesystem::path dossier_sans_plan(const std::filesystem::path& dossier_racine_dest, const std::string& categorie,
                                        const SortDate& date, const OperationConfig& cfg, const std::string& langue) {
    // Two levels of default: a category without an entry is isolated and gets no date folders,
    // while an entry that leaves an option unset counts it as true.
    const CategoryOptions* entry = cfg.categories.find(categorie);
    const bool isoler = entry ? entry->isoler_racine.value_or(true) : true;
    const bool annee = entry ? entry->trier_annee.value_or(true) : false;
    const bool mois = entry ? entry->trier_mois.value_or(true) : false;

    const std::string dossier_cat = category_folder_name(langue, categorie);
    std::string bloc_date;
    if (annee) joindre(bloc_date, std::to_string(date.year()));
    if (mois) joindre(bloc_date, libelle_mois(date.month(), cfg.format_mois, langue));

    std::string result = dossier_racine_dest.native();
    // With year and month on, isolating gives root/category/2024/03_Mars; otherwise the date comes
    // first, as root/2024/03_Mars/category. The empty date block is skipped, since joining it
    // would leave a trailing slash.
    if (isoler) {
        joindre(result, dossier_cat);
        if (!bloc_date.empty()) joindre(result, bloc_date);
    } else {
        if (!bloc_date.empty()) joindre(result, bloc_date);
        joindre(result, dossier_cat);
    }
    return std::filesystem::path(std::move(result));
}

}  // namespace

std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang) {
    const auto cfg = resolve_rule_config(config, ctx);
    // The lambda holds `cfg` by reference, which is enough because it is called before this
    // function returns.
    return _construire_chemin_destination(dossier_racine_dest, filepath, config, ctx, lang,
                                          [&]() { return _obtenir_date_operation(filepath, cfg.get(), ctx); });
}

std::filesystem::path _construire_chemin_destination(const std::filesystem::path& dossier_racine_dest,
                                                     const std::filesystem::path& filepath,
                                                     const OperationConfig* config, OperationContext& ctx,
                                                     std::string_view lang,
                                                     const std::function<SortDate()>& date_du_fichier) {
    std::string langue(lang);
    if (langue.empty() && config) langue = config->lang;
    if (langue.empty()) langue = ctx.langue();

    const auto cfg = resolve_rule_config(config, ctx);
    const std::string categorie = _detecter_categorie_fichier(filepath);

    if (cfg->plan_rangement) {
        // The plan reads the date only when its rule needs one.
        const std::string_view format = cfg->format_mois.empty() ? std::string_view("chiffre_nom")
                                                                 : std::string_view(cfg->format_mois);
        // An empty result falls through to the built-in rules. `date_du_fichier` can then run a
        // second time, so it must bear being called twice. The "chiffre_nom" default applies to
        // the plan only: the built-in rules receive `format_mois` as it is.
        if (auto folder = _plan_chemin_destination(dossier_racine_dest, filepath, *cfg->plan_rangement, categorie,
                                                   date_du_fichier, format, langue)) {
            return *folder;
        }
    }

    // Dated even when no date folder is wanted, so every file of an
    // operation is dated once, the same way.
    const SortDate date = date_du_fichier();
    return dossier_sans_plan(dossier_racine_dest, categorie, date, *cfg, langue);
}

// The language and the rules are settled once here. `config` and `ctx` are kept by pointer and
// reference, so both must outlive the object.
DossiersDestination::DossiersDestination(std::filesystem::path racine, const OperationConfig* config,
                                         OperationContext& ctx, std::string_view lang)
    : racine_(std::move(racine)), config_(config), ctx_(ctx), langue_(lang) {
    if (langue_.empty() && config_) langue_ = config_->lang;
    if (langue_.empty()) langue_ = ctx_.langue();
    cfg_ = resolve_rule_config(config_, ctx_);
}

// Returns the one `Dossier` for this path text, adding it at first sight. The number is the map's
// size before insertion, so new folders get 0, 1, 2. The returned reference survives later
// insertions, because an `unordered_map` does not move its elements when it rehashes.
const DossiersDestination::Dossier& DossiersDestination::noter(std::filesystem::path chemin) {
    auto it = par_chemin_.find(chemin.native());
    if (it == par_chemin_.end()) {
        std::string cle = chemin.native();
        const std::size_t numero = par_chemin_.size();
        it = par_chemin_.emplace(std::move(cle), Dossier{std::move(chemin), numero}).first;
    }
    return it->second;
}

const DossiersDestination::Dossier& DossiersDestination::dossier(const std::filesystem::path& filepath) {
    if (cfg_->plan_rangement) {
        return noter(_construire_chemin_destination(racine_, filepath, config_, ctx_, langue_));
    }
    // What `_construire_chemin_destination` reads without a plan, in its order.
    const std::string categorie = _detecter_categorie_fichier(filepath);
    const SortDate date = _obtenir_date_operation(filepath, cfg_.get(), ctx_);
    const CategoryOptions* entry = cfg_->categories.find(categorie);
    const bool annee = entry ? entry->trier_annee.value_or(true) : false;
    const bool mois = entry ? entry->trier_mois.value_or(true) : false;
    // Only the date parts that name a folder enter the key. With year on and month off, files of
    // March and July 2024 share (category, 2024, 0) and the folder is built once.
    auto cle = std::make_tuple(categorie, annee ? date.year() : 0, mois ? date.month() : 0);
    if (auto it = par_regle_.find(cle); it != par_regle_.end()) return *it->second;
    // `noter` goes by path text, so two keys that lead to the same folder share one `Dossier` and
    // one number.
    const Dossier& d = noter(dossier_sans_plan(racine_, categorie, date, *cfg_, langue_));
    par_regle_.emplace(std::move(cle), &d);
    return d;
}

}  // namespace quenza::sorting
