#include "autosort/auto_worker.h"

#include "autosort/auto_wal.h"
#include "operations/duplicates.h"
#include "operations/free_names.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/destination.h"
#include "sorting/destination_index.h"
#include "sorting/duplicates_folders.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/root_guard.h"
#include "sorting/sort_date_rules.h"
#include "sorting/transfer.h"

#include <QUuid>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::autosort {

namespace {

// A write lease broken by another program's open sends SIGIO, whose default
// is to end the process; it is ignored unless someone handles it already.
void ignorer_sigio() {
    static std::once_flag une_fois;
    std::call_once(une_fois, [] {
        struct sigaction actuelle {};
        if (::sigaction(SIGIO, nullptr, &actuelle) == 0 && !(actuelle.sa_flags & SA_SIGINFO) &&
            actuelle.sa_handler == SIG_DFL) {
            struct sigaction ignorer {};
            ignorer.sa_handler = SIG_IGN;
            sigemptyset(&ignorer.sa_mask);
            ::sigaction(SIGIO, &ignorer, nullptr);
        }
    });
}

std::optional<struct ::stat> lstat_de(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool meme_fichier(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

fs::path dossier_de(const fs::path& fichier) {
    fs::path d = fichier.parent_path();
    return d.empty() ? fs::path(".") : d;
}

// The folder a file sits in, also when reached by another path (a bind
// mount of it under the destination): a file filed there would land where
// it is, under a new name, and be seen as new by the next pass.
bool dossier_du_fichier(const fs::path& cible, const fs::path& fichier) {
    const fs::path dossier = dossier_de(fichier);
    if (meme_dossier(cible.string(), dossier.string())) {
        return true;
    }
    struct stat sc {};
    struct stat sd {};
    return ::stat(cible.c_str(), &sc) == 0 && S_ISDIR(sc.st_mode) && ::stat(dossier.c_str(), &sd) == 0 &&
           sc.st_dev == sd.st_dev && sc.st_ino == sd.st_ino;
}

// The same for the source, from its one descriptor: its status is the
// descriptor's, and a hash is read from it, never from the name again.
std::optional<std::string> hash_avec_cache(const sorting::SourceOuverte& source, sorting::HashCache& cache,
                                           const sorting::Checkpoint& checkpoint) {
    bool change = false;
    std::error_code hec;
    auto h = sorting::hash_cache_apply_descripteur(cache, source.chemin().string(), source.fd(),
                                                   sorting::file_status_from_stat(source.etat()), checkpoint, change,
                                                   hec);
    if (hec) {
        throw std::filesystem::filesystem_error("hash", source.chemin(), hec);
    }
    return h;
}

// `_hash_avec_cache`: the cached hash while the file's status is unchanged,
// else a fresh one recorded in the cache. nullopt when stopped; errors of
// the hashing are thrown to the item's guard.
std::optional<std::string> hash_avec_cache(const fs::path& chemin, sorting::HashCache& cache,
                                           const sorting::Checkpoint& checkpoint) {
    std::error_code ec;
    const auto statut = sorting::file_status(chemin, ec);
    if (!statut) {
        std::error_code hec;
        auto h = sorting::_calculer_hash_fichier(chemin, checkpoint, hec);
        if (hec) {
            throw std::filesystem::filesystem_error("hash", chemin, hec);
        }
        return h;
    }
    bool change = false;
    std::error_code hec;
    auto h = sorting::hash_cache_apply(cache, chemin.string(), chemin, *statut, checkpoint, change, hec);
    if (hec) {
        throw std::filesystem::filesystem_error("hash", chemin, hec);
    }
    return h;
}

class Echec : public std::runtime_error {
public:
    explicit Echec(const std::string& m) : std::runtime_error(m) {}
};

void exiger(const sorting::FsStatus& st) {
    if (!st) {
        throw Echec(st.message);
    }
}

// A move is durable only once both folders have their new entry list.
void synchroniser(const fs::path& source, const fs::path& destination) {
    sorting::_synchroniser_dossier_copies(dossier_de(destination));
    sorting::sync_folder(dossier_de(source));
}

}  // namespace

fs::path _auto_nom_libre(const fs::path& chemin) {
    if (!operations::_chemin_pris(chemin)) {
        return chemin;
    }
    const auto [base, ext] = operations::_separer_nom_extension(chemin.filename().string());
    const fs::path dossier = chemin.parent_path();
    for (int i = 2; i <= 999; ++i) {
        fs::path essai = dossier / operations::_nom_avec_suffixe(base, " (" + std::to_string(i) + ")", ext);
        if (!operations::_chemin_pris(essai)) {
            return essai;
        }
    }
    const std::string hex = QUuid::createUuid().toString(QUuid::Id128).left(6).toLower().toStdString();
    return dossier / operations::_nom_avec_suffixe(base, " (" + hex + ")", ext);
}

fs::path _auto_dossier_cible(const fs::path& racine, const fs::path& fichier, int fd,
                             const sorting::OperationConfig& config, sorting::OperationContext& ctx,
                             const std::string& lang) {
    return sorting::_construire_chemin_destination(
        racine, fichier, &config, ctx, lang, [&] { return sorting::_calculer_date_tri_tenu(fichier, fd, &config, ctx); });
}

Acces sonder_acces(const fs::path& chemin) {
    ignorer_sigio();
    // Non-blocking: an open that would wait for another holder's lease says
    // "in use" instead.
    const int fd = ::open(chemin.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno == EWOULDBLOCK ? Acces::Ouvert : Acces::Occupe;
    }
    Acces r = Acces::Libre;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        r = Acces::Ouvert;
    }
    ::close(fd);
    return r;
}

ResultatLot _auto_worker_lot(const std::vector<AutoBatchItem>& lot, const OptionsLot& options) {
    ResultatLot r;
    sorting::HashCache cache = options.fichier_cache.empty() ? sorting::_charger_cache_hashes()
                                                             : sorting::charger_cache_hashes_depuis(options.fichier_cache);
    std::map<std::string, std::optional<sorting::DestinationIndex>> index_par_racine;
    // Each destination held from its first file of the batch: a share gone
    // away leaves an empty folder at its mount point, never to be filled.
    std::map<std::string, std::optional<sorting::RootGuard>> racines;
    JournalAvance journal(options.journal_avance);
    const sorting::Checkpoint& checkpoint = options.checkpoint;
    std::vector<fs::path> exclus;
    for (const auto& d : options.dossiers_surveilles) {
        exclus.emplace_back(d);
    }
    auto maintenant = [&] { return options.horloge_locale ? options.horloge_locale() : SortDate::now(); };
    auto nouvelle_entree = [&](const std::string& src, const std::string& dst, const std::string& nom,
                               const AutoBatchItem& item, bool doublon) {
        ActivityEntry e;
        e.id = nouvel_identifiant();
        e.t = horodatage_local(maintenant());
        e.src = src;
        e.dst = dst;
        e.nom = nom;
        e.taille = item.taille;
        e.racine = item.racine;
        e.annule = false;
        e.doublon = doublon;
        return e;
    };

    // A move that failed is not made, whatever the disk shows after it: a
    // target taken meanwhile by a file of the same bytes, or a copy left at
    // its target beside a source renamed away since, must never pass for a
    // move done when the write-ahead file is read.
    const auto abandonner_si_echec = [&journal](const sorting::FsStatus& st, const std::string& id) {
        if (!st) {
            journal.abandonner(id);
        }
    };

    for (const AutoBatchItem& original : lot) {
        if (options.arret && options.arret()) {
            break;
        }
        AutoBatchItem item = original;
        const fs::path src(item.src);

        // Presence, then the signature the pass decided on.
        const auto st = lstat_de(src);
        if (!st || !S_ISREG(st->st_mode)) {
            r.disparus.push_back(item);
            continue;
        }
        if (_auto_signature(*st) != item.sig) {
            r.a_revoir.push_back(item);
            continue;
        }
        switch (sonder_acces(src)) {
            case Acces::Occupe:
                r.occupes.push_back(item);
                continue;
            case Acces::Ouvert:
                r.a_revoir.push_back(item);
                continue;
            case Acces::Libre:
                break;
        }
        // The one opening of the source, after the probe (whose lease our own
        // descriptor would refuse): it must be the file just seen, and every
        // hash and copy reads from it. Whatever took the name since (a link
        // to another file, another file) is never read.
        const sorting::SignatureSource decidee = sorting::SignatureSource::de_stat(*st);
        sorting::SourceOuverte source;
        if (const sorting::FsStatus ouverture = sorting::SourceOuverte::ouvrir(src, &decidee, true, source);
            !ouverture) {
            if (ouverture.kind == sorting::FsErrorKind::NotFound) {
                r.disparus.push_back(item);
            } else if (ouverture.kind == sorting::FsErrorKind::SourceChanged ||
                       ouverture.code == std::errc::operation_would_block) {
                r.a_revoir.push_back(item);
            } else {
                r.occupes.push_back(item);
            }
            continue;
        }

        // The target folder, from the file held: a date read through the
        // path could be another file's, put there a moment ago.
        if (item.dossier_cible.empty()) {
            fs::path dossier_cible;
            try {
                if (options.destination) {
                    dossier_cible = options.destination(fs::path(item.racine), src, source.fd());
                }
            } catch (...) {
                log_exception("Rangement automatique : dossier cible impossible à établir, fichier laissé en place : " +
                              log_name(item.src));
                // Held where it is until the file or the rules change, not
                // tried again at every pass.
                r.en_place.push_back(item);
                continue;
            }
            if (dossier_cible.empty() || dossier_du_fichier(dossier_cible, src)) {
                r.en_place.push_back(item);
                continue;
            }
            item.dossier_cible = dossier_cible.string();
        }

        try {
            auto [it_racine, premiere] = racines.try_emplace(item.racine);
            if (premiere) {
                it_racine->second = sorting::RootGuard::take(fs::path(item.racine));
            }
            if (!it_racine->second) {
                throw Echec("Destination injoignable : " + item.racine);
            }
            const sorting::RootGuard& racine = *it_racine->second;
            const auto creer = [&racine](const fs::path& dossier) {
                if (const sorting::FsStatus st = racine.make_folders(dossier); !st) {
                    throw std::filesystem::filesystem_error("mkdir", dossier, st.code);
                }
            };
            auto [it_index, nouveau] = index_par_racine.try_emplace(item.racine);
            if (nouveau) {
                std::unordered_set<std::uint64_t> tailles;
                for (const auto& autre : lot) {
                    if (autre.racine == item.racine) {
                        tailles.insert(static_cast<std::uint64_t>(autre.taille));
                    }
                }
                sorting::IndexationOptions io;
                io.lang = options.lang.str();
                io.tailles_utiles = std::move(tailles);
                io.checkpoint = checkpoint;
                io.cache = &cache;
                io.fichiers_exclus_de = exclus;
                it_index->second = sorting::_obtenir_indexation_destination(fs::path(item.racine), io).index;
            }
            if (!it_index->second) {
                // The walk was stopped: nothing can be said of duplicates.
                r.occupes.push_back(item);
                continue;
            }
            sorting::DestinationIndex& hashes_vrais = *it_index->second;

            std::optional<std::string> file_hash;
            if (!hashes_vrais.empty()) {
                file_hash = hash_avec_cache(source, cache, checkpoint);
                if (!file_hash) {
                    r.occupes.push_back(item);
                    continue;
                }
            }

            std::optional<fs::path> existant;
            if (file_hash) {
                if (auto f = hashes_vrais.find(*file_hash); f != hashes_vrais.end()) {
                    existant = fs::path(f->second);
                }
            }
            // A file is never its own duplicate (a watched folder inside the
            // root, or the same file under another spelling).
            if (existant && (!existe(*existant) || *existant == src || meme_fichier(*existant, src))) {
                existant.reset();
            }
            const bool doublon = existant.has_value();
            // An existing copy whose name cannot be recorded stays where it is.
            const bool deplacable = doublon && is_valid_utf8(existant->string());
            const bool entrant_plus_ancien =
                deplacable && options.contexte &&
                operations::_entrant_plus_ancien_doublon(src, *existant, *options.contexte, nullptr, true);
            const fs::path dossier_doublons = sorting::_dossier_doublons(fs::path(item.racine), options.lang.str());
            const bool vers_doublons = doublon && !entrant_plus_ancien;

            if (entrant_plus_ancien) {
                creer(dossier_doublons);
                const fs::path vers =
                    operations::_obtenir_chemin_unique(dossier_doublons, existant->filename().string());
                ActivityEntry aside =
                    nouvelle_entree(existant->string(), vers.string(), existant->filename().string(), item, true);
                if (!journal.annoncer(aside)) {
                    throw Echec("Journal du rangement automatique impossible à écrire");
                }
                // The very copy of this content goes: a folder on its way
                // swapped for a link since never has another file moved.
                sorting::SourceOuverte copie;
                exiger(sorting::_ouvrir_copie_de(*existant, file_hash, checkpoint, copie, &racine));
                const sorting::FsStatus ecarte = sorting::_deplacer_fichier_securise(
                    copie, vers, file_hash.value_or(std::string()), checkpoint, &racine);
                abandonner_si_echec(ecarte, *aside.id);
                exiger(ecarte);
                synchroniser(*existant, vers);
                journal.confirmer(*aside.id);
                r.faits.push_back(std::move(aside));
            } else if (vers_doublons) {
                item.dossier_cible = dossier_doublons.string();
            }

            creer(fs::path(item.dossier_cible));
            const fs::path cible = _auto_nom_libre(fs::path(item.dossier_cible) / item.nom);

            std::string empreinte;
            if (!sorting::_meme_volume(src, fs::path(item.dossier_cible))) {
                std::error_code hec;
                auto h = sorting::_calculer_hash_descripteur(source.fd(), checkpoint, hec);
                if (hec) {
                    hec.clear();
                    h = sorting::_calculer_hash_descripteur(source.fd(), checkpoint, hec);
                    if (hec) {
                        throw std::filesystem::filesystem_error("hash", src, hec);
                    }
                }
                if (!h) {
                    r.occupes.push_back(item);
                    continue;
                }
                empreinte = *h;
            }
            // Hashing can take a while: the file must still be the one
            // decided on when it is announced.
            const auto st2 = lstat_de(src);
            if (!st2 || !S_ISREG(st2->st_mode)) {
                r.disparus.push_back(item);
                continue;
            }
            if (_auto_signature(*st2) != item.sig || !source.est_a(src)) {
                r.a_revoir.push_back(item);
                continue;
            }

            ActivityEntry entree = nouvelle_entree(item.src, cible.string(), item.nom, item, vers_doublons);
            if (!journal.annoncer(entree)) {
                throw Echec("Journal du rangement automatique impossible à écrire");
            }
            const sorting::FsStatus deplace = sorting::_deplacer_fichier_securise(
                source, cible, empreinte.empty() ? file_hash.value_or(std::string()) : empreinte, checkpoint, &racine);
            abandonner_si_echec(deplace, *entree.id);
            if (deplace.kind == sorting::FsErrorKind::SourceChanged) {
                // Another entry took the name: nothing of it was filed (a
                // renamed entry went back), and the file is looked at again.
                r.a_revoir.push_back(item);
                continue;
            }
            exiger(deplace);
            synchroniser(src, cible);
            journal.confirmer(*entree.id);

            if (file_hash && !vers_doublons) {
                hashes_vrais[*file_hash] = cible.string();
            } else if (!file_hash && !doublon && lot.size() > 1) {
                try {
                    if (auto h = hash_avec_cache(cible, cache, checkpoint); h && hashes_vrais.count(*h) == 0) {
                        hashes_vrais[*h] = cible.string();
                    }
                } catch (const std::exception&) {
                    // Only a later duplicate test is lost.
                }
            }
            r.faits.push_back(std::move(entree));
        } catch (const std::exception& e) {
            if (existe(src)) {
                log_error("Rangement automatique : fichier laissé en place : " + log_name(item.src) + " (" + exception_text(e) + ")");
                r.occupes.push_back(item);
            } else {
                r.disparus.push_back(item);
            }
        }
    }

    journal.fermer();
    if (options.fichier_cache.empty()) {
        sorting::_sauvegarder_cache_hashes(cache);
    } else {
        sorting::sauvegarder_cache_hashes_vers(cache, options.fichier_cache);
    }
    return r;
}

}  // namespace quenza::autosort
