#include "operations/operation_result.h"

#include "sorting/paths.h"
#include "sorting/settings.h"

#include <algorithm>

namespace quenza::operations {

void Repartition::ajouter(const std::string& cle, std::int64_t n) {
    auto it = std::find_if(lignes_.begin(), lignes_.end(), [&](const auto& l) { return l.first == cle; });
    if (it == lignes_.end()) {
        if (n > 0) {
            lignes_.emplace_back(cle, n);
        }
        return;
    }
    it->second += n;
    if (it->second <= 0) {
        lignes_.erase(it);
    }
}

std::int64_t Repartition::compte(const std::string& cle) const {
    for (const auto& [k, n] : lignes_) {
        if (k == cle) {
            return n;
        }
    }
    return 0;
}

std::int64_t Repartition::total() const {
    std::int64_t t = 0;
    for (const auto& l : lignes_) {
        t += l.second;
    }
    return t;
}

std::optional<std::string> cle_groupe(const fs::path& dossier, const fs::path& racine) {
    const std::string& d = dossier.native();
    const std::string& r = racine.native();
    if (sorting::est_absolu_normal(d) && sorting::est_absolu_normal(r)) {
        // Both already plain: the key is what follows the root.
        if (d == r) {
            return std::string(".");
        }
        if (d.size() > r.size() && d.compare(0, r.size(), r) == 0 && (r == "/" || d[r.size()] == '/')) {
            return d.substr(r == "/" ? 1 : r.size() + 1);
        }
    }
    // "/dest/" and "/dest" are one folder.
    auto plain = [](const fs::path& p) { return fs::path(sorting::normaliser_chemin(p.native())); };
    const fs::path rel = plain(dossier).lexically_relative(plain(racine));
    if (rel.empty() || *rel.begin() == "..") {
        return std::nullopt;
    }
    return rel.string();
}

namespace {

std::optional<std::string> texte(const std::optional<fs::path>& p) {
    return p ? std::optional<std::string>(p->string()) : std::nullopt;
}

}  // namespace

std::unordered_multimap<std::size_t, RegistreDetails::Reference>::iterator RegistreDetails::trouver(
    const std::string& reference) {
    const auto [debut, fin] = index_.equal_range(std::hash<std::string>{}(reference));
    for (auto it = debut; it != fin; ++it) {
        const DetailFichier& d = details_[it->second.position];
        const std::string* connu = it->second.par_source ? &d.src : (d.final_path ? &*d.final_path : nullptr);
        if (connu && *connu == reference) {
            return it;
        }
    }
    return index_.end();
}

void RegistreDetails::normal(const std::string& cle, const fs::path& src, const std::optional<fs::path>& final_path,
                             const fs::path& reference) {
    repartition_.ajouter(cle);
    details_.push_back({cle, src.string(), texte(final_path)});
    const std::size_t position = details_.size() - 1;
    const std::string& ref = reference.native();
    // A reference given again now names the newer record.
    if (auto it = trouver(ref); it != index_.end()) {
        index_.erase(it);
    }
    autres_.erase(ref);
    const DetailFichier& d = details_.back();
    if (d.final_path && *d.final_path == ref) {
        index_.emplace(std::hash<std::string>{}(ref), Reference{position, false});
    } else if (d.src == ref) {
        index_.emplace(std::hash<std::string>{}(ref), Reference{position, true});
    } else {
        autres_[ref] = position;
    }
}

void RegistreDetails::normal(const std::string& cle, const fs::path& src, const std::optional<fs::path>& final_path) {
    repartition_.ajouter(cle);
    details_.push_back({cle, src.string(), texte(final_path)});
}

void RegistreDetails::doublon(const fs::path& src, const std::optional<fs::path>& final_path) {
    const std::string cle(DUPLICATES_FOLDER_NAME);
    repartition_.ajouter(cle);
    details_.push_back({cle, src.string(), texte(final_path)});
}

void RegistreDetails::ecarter(const fs::path& reference, const std::optional<fs::path>& final_path) {
    const std::string cle(DUPLICATES_FOLDER_NAME);
    const std::string& ref = reference.native();
    std::size_t position = 0;
    if (auto it = trouver(ref); it != index_.end()) {
        position = it->second.position;
        index_.erase(it);
    } else if (auto autre = autres_.find(ref); autre != autres_.end()) {
        position = autre->second;
        autres_.erase(autre);
    } else {
        // A file that was there before the run.
        doublon(reference, final_path);
        return;
    }
    DetailFichier& d = details_[position];
    repartition_.ajouter(d.groupe, -1);
    repartition_.ajouter(cle);
    d.groupe = cle;
    d.final_path = texte(final_path);
}

}  // namespace quenza::operations
