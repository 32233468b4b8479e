/*
 * Keeps the account of an operation: a count per group, the file records behind it, and a way back
 * from a reference path to its record. RegistreDetails ties these together: normal and doublon
 * count a record's group and append the record, and ecarter later finds it by its reference and
 * moves both the count and the record to the duplicates group. A reference is looked up in cases_,
 * which holds record numbers and rereads the path from the record, then in autres_, which holds
 * the path itself. No method of RegistreDetails here removes a record, so a record number stays
 * good.
 */
#include "operations/operation_result.h"

#include "sorting/paths.h"
#include "sorting/settings.h"

#include <algorithm>

namespace quenza::operations {

// Rows keep the order in which their keys first came, and rangs_ gives each key its row. A row
// exists only while its count is above zero: a zero or negative n for an unknown key does nothing,
// and a count brought down to zero or less takes its row away.
void Repartition::ajouter(const std::string& cle, std::int64_t n) {
    const auto it = rangs_.find(cle);
    if (it == rangs_.end()) {
        if (n > 0) {
            rangs_.emplace(cle, lignes_.size());
            lignes_.emplace_back(cle, n);
        }
        return;
    }
    // Copied out, since the erase below ends the iterator while the rank is still needed.
    const std::size_t rang = it->second;
    lignes_[rang].second += n;
    if (lignes_[rang].second <= 0) {
        rangs_.erase(it);
        lignes_.erase(lignes_.begin() + static_cast<std::ptrdiff_t>(rang));
        // Rows after the erased one moved up by one, so their ranks must follow: with ranks 0, 1,
        // 2, erasing 1 turns 2 into 1.
        for (auto& [k, r] : rangs_) {
            if (r > rang) {
                --r;
            }
        }
    }
}

std::int64_t Repartition::compte(const std::string& cle) const {
    const auto it = rangs_.find(cle);
    return it == rangs_.end() ? 0 : lignes_[it->second].second;
}

std::int64_t Repartition::total() const {
    std::int64_t t = 0;
    for (const auto& l : lignes_) {
        t += l.second;
    }
    return t;
}

// The key is the path of the folder relative to the root, "." for the root itself, and nullopt for
// a folder outside it.
std::optional<std::string> cle_groupe(const fs::path& dossier, const fs::path& racine) {
    const std::string& d = dossier.native();
    const std::string& r = racine.native();
    if (sorting::est_absolu_normal(d) && sorting::est_absolu_normal(r)) {
        // Both already plain: the key is what follows the root.
        if (d == r) {
            return std::string(".");
        }
        // The separator test keeps "/dest2" from passing as a folder of "/dest"; "/dest/A/B" gives
        // "A/B". The root "/" already ends in its separator, so just one character is dropped
        // there.
        if (d.size() > r.size() && d.compare(0, r.size(), r) == 0 && (r == "/" || d[r.size()] == '/')) {
            return d.substr(r == "/" ? 1 : r.size() + 1);
        }
    }
    // "/dest/" and "/dest" are one folder.
    auto plain = [](const fs::path& p) { return fs::path(sorting::normaliser_chemin(p.native())); };
    const fs::path rel = plain(dossier).lexically_relative(plain(racine));
    // The empty test comes first, as an empty path has no first element to read.
    if (rel.empty() || *rel.begin() == "..") {
        return std::nullopt;
    }
    return rel.string();
}

ListeDetails::ListeDetails(const std::vector<DetailFichier>& liste) {
    for (const auto& d : liste) {
        push_back(d);
    }
}

ListeDetails& ListeDetails::operator=(const std::vector<DetailFichier>& liste) {
    *this = ListeDetails(liste);
    return *this;
}

// Ids are positions in groupes_, where nothing is removed here, so an id stays valid even when
// deplacer leaves its group without a line.
std::uint32_t ListeDetails::groupe_id(std::string_view groupe) {
    // The last key used is the likely one: files come folder by folder.
    if (!lignes_.empty() && groupes_[lignes_.back().groupe] == groupe) {
        return lignes_.back().groupe;
    }
    const auto [it, neuf] = par_groupe_.try_emplace(std::string(groupe), static_cast<std::uint32_t>(groupes_.size()));
    if (neuf) {
        groupes_.emplace_back(groupe);
    }
    return it->second;
}

void ListeDetails::push_back(const DetailFichier& d) {
    push_back(d.groupe, d.src,
              d.final_path ? std::optional<std::string_view>(*d.final_path) : std::optional<std::string_view>());
}

void ListeDetails::push_back(std::string_view groupe, std::string_view src,
                             const std::optional<std::string_view>& final_path) {
    Ligne l;
    l.groupe = groupe_id(groupe);
    l.src = chemins_->ajouter(src);
    if (final_path) {
        // Needs the source's entry, so the source is stored first.
        l.final_path = chemins_->ajouter(*final_path, &l.src);
    }
    lignes_.push_back(l);
}

// Builds the record afresh from the stored texts: changing the returned value does not change the
// list.
DetailFichier ListeDetails::operator[](std::size_t i) const {
    const Ligne& l = lignes_[i];
    DetailFichier d;
    d.groupe = groupes_[l.groupe];
    d.src = chemins_->texte(l.src);
    if (l.final_path != SANS) {
        d.final_path = chemins_->texte(l.final_path);
    }
    return d;
}

void ListeDetails::deplacer(std::size_t i, std::string_view groupe, const std::optional<std::string_view>& final_path) {
    const std::uint32_t g = groupe_id(groupe);
    Ligne& l = lignes_[i];
    l.groupe = g;
    l.final_path = final_path ? chemins_->ajouter(*final_path, &l.src) : SANS;
}

bool operator==(const ListeDetails& l, const std::vector<DetailFichier>& v) {
    if (l.size() != v.size()) {
        return false;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (l[i] != v[i]) {
            return false;
        }
    }
    return true;
}

ListeTextes::ListeTextes(std::vector<std::string>&& textes) {
    for (std::string& t : textes) {
        push_back(t);
        // Frees each text as soon as it is stored, so the two full sets are never held together.
        std::string().swap(t);
    }
    std::vector<std::string>().swap(textes);
}

ListeTextes::ListeTextes(std::vector<std::string>&& textes, std::shared_ptr<MagasinChemins> magasin) {
    // Must come before the first push_back, so that the texts go into the given store.
    chemins_.remplacer(std::move(magasin));
    for (std::string& t : textes) {
        push_back(t);
        std::string().swap(t);
    }
    std::vector<std::string>().swap(textes);
}

ListeTextes::ListeTextes(const std::vector<std::string>& textes) {
    for (const std::string& t : textes) {
        push_back(t);
    }
}

// The table keeps no hash, so it is computed again from the path the record holds now. Needs a
// value that names a record, neither VIDE nor OTEE.
std::size_t RegistreDetails::empreinte(std::uint32_t valeur) const {
    const std::size_t i = (valeur & ~PAR_SOURCE) - 1;
    return std::hash<std::string>{}((valeur & PAR_SOURCE) ? details_.src(i) : details_.final_texte(i));
}

bool RegistreDetails::connue(std::uint32_t valeur, const std::string& reference) const {
    const std::size_t i = (valeur & ~PAR_SOURCE) - 1;
    return (valeur & PAR_SOURCE) ? details_.src_est(i, reference) : details_.final_est(i, reference);
}

// Gives the slot of the reference, or the first VIDE slot of its probe when it is unknown. OTEE
// slots are stepped over, since a reference placed after one would otherwise be lost. The table
// must not be empty, and its size must be a power of two for the mask to work.
std::size_t RegistreDetails::trouver(const std::string& reference) const {
    const std::size_t masque = cases_.size() - 1;
    for (std::size_t i = std::hash<std::string>{}(reference) & masque;; i = (i + 1) & masque) {
        const std::uint32_t v = cases_[i];
        if (v == VIDE || (v != OTEE && connue(v, reference))) {
            return i;
        }
    }
}

void RegistreDetails::indexer(const std::string& reference, std::size_t position, bool par_source) {
    // A number this large would run into the PAR_SOURCE bit.
    if (position + 1 >= PAR_SOURCE) {
        autres_[reference] = position;
        return;
    }
    // At most three quarters full, removed slots counted, so a search ends.
    if (cases_.empty() || 4 * (occupees_ + 1) > 3 * cases_.size()) {
        std::vector<std::uint32_t> anciennes;
        anciennes.swap(cases_);
        std::size_t vivantes = 0;
        for (const std::uint32_t v : anciennes) vivantes += v != VIDE && v != OTEE ? 1 : 0;
        // Sized on live slots alone, so removed ones are dropped. With 16 slots, 12 of them taken
        // and live, 4 * 13 exceeds 48 and the table grows to 32; with 3 live it stays at 16.
        std::size_t taille = 16;
        while (taille < 2 * (vivantes + 1)) taille *= 2;
        cases_.assign(taille, VIDE);
        occupees_ = 0;
        for (const std::uint32_t v : anciennes) {
            if (v == VIDE || v == OTEE) continue;
            std::size_t i = empreinte(v) & (taille - 1);
            while (cases_[i] != VIDE) i = (i + 1) & (taille - 1);
            cases_[i] = v;
            ++occupees_;
        }
    }
    const std::size_t i = trouver(reference);
    if (cases_[i] == VIDE) {
        ++occupees_;
    }
    // Position 4 is stored as 5, plus the bit telling which of the record's paths is the
    // reference.
    cases_[i] = static_cast<std::uint32_t>(position + 1) | (par_source ? PAR_SOURCE : 0);
}

void RegistreDetails::normal(const std::string& cle, const fs::path& src, CheminFinal final_path,
                             const fs::path& reference) {
    repartition_.ajouter(cle);
    details_.push_back(cle, src.native(), final_path.texte());
    const std::size_t position = details_.size() - 1;
    const std::string& ref = reference.native();
    // A reference given again now names the newer record.
    if (!cases_.empty()) {
        // ecarter asks cases_ before autres_, so an old slot left here would hide a newer entry
        // put in autres_.
        if (const std::size_t i = trouver(ref); cases_[i] != VIDE) {
            oter(i);
        }
    }
    autres_.erase(ref);
    if (details_.final_est(position, ref)) {
        indexer(ref, position, false);
    } else if (details_.src_est(position, ref)) {
        indexer(ref, position, true);
    } else {
        // Neither path of the record equals the reference, so it could not be reread from there
        // and is kept in full.
        autres_[ref] = position;
    }
}

// Registers no reference: until one is given through the returned number or the final path,
// ecarter does not find this record.
std::size_t RegistreDetails::normal(const std::string& cle, const fs::path& src, CheminFinal final_path) {
    repartition_.ajouter(cle);
    details_.push_back(cle, src.native(), final_path.texte());
    return details_.size() - 1;
}

void RegistreDetails::connaitre_par_source(std::size_t numero) {
    const std::string ref = details_.src(numero);
    if (!cases_.empty()) {
        if (const std::size_t i = trouver(ref); cases_[i] != VIDE) {
            oter(i);
        }
    }
    autres_.erase(ref);
    indexer(ref, numero, true);
}

bool RegistreDetails::connaitre_par_final(const fs::path& final_path) {
    const std::string& ref = final_path.native();
    // Walks back from the newest record, so the latest one with this final path wins; the cost
    // grows with the list. When none matches, the indexes stay as they were.
    for (std::size_t i = details_.size(); i-- > 0;) {
        if (details_.final_est(i, ref)) {
            if (!cases_.empty()) {
                if (const std::size_t slot = trouver(ref); cases_[slot] != VIDE) {
                    oter(slot);
                }
            }
            autres_.erase(ref);
            indexer(ref, i, false);
            return true;
        }
    }
    return false;
}

void RegistreDetails::doublon(const fs::path& src, CheminFinal final_path) {
    const std::string cle(DUPLICATES_FOLDER_NAME);
    repartition_.ajouter(cle);
    details_.push_back(cle, src.native(), final_path.texte());
}

void RegistreDetails::ecarter(const fs::path& reference, CheminFinal final_path) {
    const std::string cle(DUPLICATES_FOLDER_NAME);
    const std::string& ref = reference.native();
    std::size_t position = 0;
    const std::size_t i = cases_.empty() ? 0 : trouver(ref);
    if (!cases_.empty() && cases_[i] != VIDE) {
        position = (cases_[i] & ~PAR_SOURCE) - 1;
        // Cleared before deplacer changes the final path, because the slot's key is reread from
        // the record. The reference is not registered again, so setting it aside twice adds a new
        // record the second time.
        oter(i);
    } else if (auto autre = autres_.find(ref); autre != autres_.end()) {
        position = autre->second;
        autres_.erase(autre);
    } else {
        // A file that was there before the run.
        doublon(reference, final_path);
        return;
    }
    // The old group has to be read before deplacer overwrites it. With 5 in the old group and 2
    // duplicates, the counts become 4 and 3 and the total holds.
    repartition_.ajouter(details_.groupe(position), -1);
    repartition_.ajouter(cle);
    details_.deplacer(position, cle, final_path.texte());
}

}  // namespace quenza::operations
