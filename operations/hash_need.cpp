#include "operations/hash_need.h"

#include "sorting/settings.h"

#include <cstdio>
#include <map>
#include <system_error>

namespace quenza::operations {

namespace {

bool contient(const SizeSet* set, std::uint64_t taille) { return set && set->count(taille) != 0; }

// One byte read: proves the file can be opened and read without reading it.
bool lisible_un_octet(const fs::path& filepath) {
    std::FILE* f = std::fopen(filepath.c_str(), "rb");
    if (!f) {
        return false;
    }
    unsigned char octet = 0;
    (void)std::fread(&octet, 1, 1, f);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

}  // namespace

std::optional<SizeSet> _preparer_tailles_operation(DonneesOperation& donnees, const std::vector<fs::path>& fichiers) {
    std::map<std::uint64_t, std::size_t> comptes;
    bool incomplet = false;
    for (const auto& f : fichiers) {
        auto it = donnees.operation_tailles.find(f.string());
        if (it == donnees.operation_tailles.end()) {
            incomplet = true;
            continue;
        }
        ++comptes[it->second];
    }
    donnees.operation_tailles_doublons.clear();
    SizeSet toutes;
    for (const auto& [taille, n] : comptes) {
        toutes.insert(taille);
        if (n > 1) {
            donnees.operation_tailles_doublons.insert(taille);
        }
    }
    donnees.operation_tailles_destination.reset();
    if (incomplet) {
        return std::nullopt;
    }
    return toutes;
}

std::optional<std::string> _hash_avec_cache(const fs::path& filepath, sorting::HashCache* cache,
                                            const sorting::Checkpoint& checkpoint, std::atomic<bool>* modifie) {
    std::error_code ec;
    const auto status = sorting::file_status(filepath, ec);
    if (!status) {
        // Status unreadable: the content may still be; no cache entry.
        return sorting::_calculer_hash_fichier(filepath, checkpoint, ec);
    }
    if (!cache) {
        return sorting::_calculer_hash_fichier(filepath, checkpoint, ec);
    }
    bool changed = false;
    auto h = sorting::hash_cache_apply(*cache, filepath.string(), filepath, *status, checkpoint, changed, ec);
    if (changed && modifie) {
        modifie->store(true);
    }
    return h;
}

Empreinte _empreinte_utile(const fs::path& filepath, sorting::HashCache& cache, bool verification_requise,
                           DonneesOperation& donnees, const sorting::Checkpoint& checkpoint) {
    bool besoin = verification_requise;
    if (!besoin) {
        std::error_code ec;
        const std::uint64_t actuelle = fs::file_size(filepath, ec);
        if (ec) {
            return {false, std::nullopt};
        }
        const auto it = donnees.operation_tailles.find(filepath.string());
        const SizeSet* destination =
            donnees.operation_tailles_destination ? &*donnees.operation_tailles_destination : nullptr;
        besoin = it == donnees.operation_tailles.end() || actuelle != it->second || !destination ||
                 contient(&donnees.operation_tailles_doublons, actuelle) || contient(destination, actuelle);
    }
    if (besoin) {
        auto h = _hash_avec_cache(filepath, &cache, checkpoint, &donnees.cache_hashes_modifie);
        if (h) {
            return {true, std::move(h)};
        }
        return {false, std::nullopt};
    }
    return {lisible_un_octet(filepath), std::nullopt};
}

double _poids_progression(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees) {
    if (donnees.operation_tailles.empty()) {
        return 1.0;
    }
    const auto it = donnees.operation_tailles.find(filepath.string());
    const std::uint64_t taille = it == donnees.operation_tailles.end() ? 0 : it->second;
    const SizeSet* destination =
        donnees.operation_tailles_destination ? &*donnees.operation_tailles_destination : nullptr;
    const bool complet = verification_requise || !destination || contient(&donnees.operation_tailles_doublons, taille) ||
                         contient(destination, taille);
    return static_cast<double>(FRAIS_FIXE_PROGRESSION_OCTETS) + (complet ? static_cast<double>(taille) : 0.0);
}

}  // namespace quenza::operations
