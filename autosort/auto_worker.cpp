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
#include "sorting/memo_dates_video.h"
#include "sorting/root_guard.h"
#include "sorting/sort_date_rules.h"
#include "sorting/transfer.h"

#include <QUuid>

#include <algorithm>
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

namespace {

// Makes `dossier` and the folders above it beneath the held root.
void creer_dossiers(const sorting::RootGuard& racine, const fs::path& dossier) {
    if (const sorting::FsStatus st = racine.make_folders(dossier); !st) {
        throw std::filesystem::filesystem_error("mkdir", dossier, st.code);
    }
}

// One file of the batch on its way, as its phases learn it; the fields in
// the order the phases fill them.
struct FichierDuLot {
    explicit FichierDuLot(const AutoBatchItem& original) : item(original), src(item.src) {}

    AutoBatchItem item;
    const fs::path src;
    // Its status when looked at.
    std::optional<struct ::stat> vu;
    sorting::SourceOuverte source;
    // Its destination, held, and the contents known under it.
    const sorting::RootGuard* racine = nullptr;
    sorting::DestinationIndex* hashes_vrais = nullptr;
    std::optional<std::string> file_hash;
    // The file of the same content already under the destination.
    std::optional<fs::path> existant;
    bool doublon = false;
    bool entrant_plus_ancien = false;
    fs::path dossier_doublons;
    bool vers_doublons = false;
    fs::path cible;
    // The hash a copy to another volume is checked against.
    std::string empreinte;
    ActivityEntry entree;
};

// One batch, from the hash cache loaded to the cache written back. The
// phases run in this order: load the cache, then each file in turn (look at
// it, open it, find its target folder, hold its destination and index it,
// hash it, decide whether it is a duplicate, move its older twin aside, name
// its target, hash it for a copy, look at it again, move it, record it),
// then close the write-ahead file and write the cache back. A file's phase
// that returns false has put the file in its result list: its turn ends
// there. The members are declared in the order the run makes them, so that
// they go in the reverse order, last made first.
class LotEnCours {
public:
    LotEnCours(const std::vector<AutoBatchItem>& lot, const OptionsLot& options);

    ResultatLot mener();

private:
    // --- the run's phases ---
    void charger_cache();
    void ranger(const AutoBatchItem& original);
    void finir();

    // --- one file's phases ---
    bool regarder(FichierDuLot& f);
    bool ouvrir(FichierDuLot& f);
    bool cibler(FichierDuLot& f);
    void tenir_racine(FichierDuLot& f);
    bool indexer(FichierDuLot& f);
    bool hacher(FichierDuLot& f);
    void decider(FichierDuLot& f);
    void ecarter_jumeau(FichierDuLot& f);
    void nommer_cible(FichierDuLot& f);
    bool hacher_pour_copie(FichierDuLot& f);
    bool revoir(FichierDuLot& f);
    bool deplacer(FichierDuLot& f);
    void enregistrer(FichierDuLot& f);
    void laisser(const FichierDuLot& f, const std::exception& e);

    // --- what the phases share ---
    SortDate maintenant() const;
    ActivityEntry nouvelle_entree(const std::string& src, const std::string& dst, const std::string& nom,
                                  const AutoBatchItem& item, bool doublon) const;
    void abandonner_si_echec(const sorting::FsStatus& st, const std::string& id);

    // --- the run's state, in the order it is made ---
    const std::vector<AutoBatchItem>& lot_;
    const OptionsLot& options_;
    ResultatLot resultat_;
    // Each video's date read once for the whole batch: its target folder and
    // every tie-break with a twin ask for it again, and the probe is slow.
    const sorting::MemoDatesVideo dates_video_;
    sorting::HashCache cache_;
    std::map<std::string, std::optional<sorting::DestinationIndex>> index_par_racine_;
    // Each destination held from its first file of the batch: a share gone
    // away leaves an empty folder at its mount point, never to be filled.
    std::map<std::string, std::optional<sorting::RootGuard>> racines_;
    JournalAvance journal_;
    const sorting::Checkpoint& checkpoint_;
    std::vector<fs::path> exclus_;
};

LotEnCours::LotEnCours(const std::vector<AutoBatchItem>& lot, const OptionsLot& options)
    : lot_(lot), options_(options), journal_(options.journal_avance), checkpoint_(options.checkpoint) {
    for (const auto& d : options.dossiers_surveilles) {
        exclus_.emplace_back(d);
    }
}

ResultatLot LotEnCours::mener() {
    // What the moves make is written down beside the write-ahead file: the
    // start after a kill removes it, the source of a move across volumes
    // renamed aside just before its removal too.
    std::optional<TemoinAvance> temoin;
    if (!options_.journal_avance.empty()) {
        std::vector<fs::path> racines(exclus_.begin(), exclus_.end());
        for (const AutoBatchItem& item : lot_) {
            if (std::find(racines.begin(), racines.end(), fs::path(item.racine)) == racines.end()) {
                racines.emplace_back(item.racine);
            }
        }
        temoin.emplace(options_.journal_avance, std::move(racines));
    }
    charger_cache();
    for (const AutoBatchItem& original : lot_) {
        if (options_.arret && options_.arret()) {
            break;
        }
        ranger(original);
    }
    finir();
    return std::move(resultat_);
}

// --- the run's phases ---

void LotEnCours::charger_cache() {
    cache_ = options_.fichier_cache.empty() ? sorting::_charger_cache_hashes()
                                            : sorting::charger_cache_hashes_depuis(options_.fichier_cache);
}

// One file, from the look at it to its record. Past its target folder, a
// failure leaves it where it is and the batch goes on.
void LotEnCours::ranger(const AutoBatchItem& original) {
    FichierDuLot f(original);
    if (!regarder(f) || !ouvrir(f) || !cibler(f)) {
        return;
    }
    try {
        tenir_racine(f);
        if (!indexer(f) || !hacher(f)) {
            return;
        }
        decider(f);
        if (f.entrant_plus_ancien) {
            ecarter_jumeau(f);
        }
        nommer_cible(f);
        if (!hacher_pour_copie(f) || !revoir(f) || !deplacer(f)) {
            return;
        }
        enregistrer(f);
    } catch (const std::exception& e) {
        laisser(f, e);
    }
}

void LotEnCours::finir() {
    journal_.fermer();
    if (options_.fichier_cache.empty()) {
        sorting::_sauvegarder_cache_hashes(cache_);
    } else {
        sorting::sauvegarder_cache_hashes_vers(cache_, options_.fichier_cache);
    }
}

// --- one file's phases ---

// Presence, then the signature the pass decided on, then whether another
// program holds the file.
bool LotEnCours::regarder(FichierDuLot& f) {
    f.vu = lstat_de(f.src);
    if (!f.vu || !S_ISREG(f.vu->st_mode)) {
        resultat_.disparus.push_back(f.item);
        return false;
    }
    if (_auto_signature(*f.vu) != f.item.sig) {
        resultat_.a_revoir.push_back(f.item);
        return false;
    }
    switch (sonder_acces(f.src)) {
        case Acces::Occupe:
            resultat_.occupes.push_back(f.item);
            return false;
        case Acces::Ouvert:
            resultat_.a_revoir.push_back(f.item);
            return false;
        case Acces::Libre:
            break;
    }
    return true;
}

// The one opening of the source, after the probe (whose lease our own
// descriptor would refuse): it must be the file just seen, and every hash
// and copy reads from it. Whatever took the name since (a link to another
// file, another file) is never read.
bool LotEnCours::ouvrir(FichierDuLot& f) {
    const sorting::SignatureSource decidee = sorting::SignatureSource::de_stat(*f.vu);
    if (const sorting::FsStatus ouverture = sorting::SourceOuverte::ouvrir(f.src, &decidee, true, f.source);
        !ouverture) {
        if (ouverture.kind == sorting::FsErrorKind::NotFound) {
            resultat_.disparus.push_back(f.item);
        } else if (ouverture.kind == sorting::FsErrorKind::SourceChanged ||
                   ouverture.code == std::errc::operation_would_block) {
            resultat_.a_revoir.push_back(f.item);
        } else {
            resultat_.occupes.push_back(f.item);
        }
        return false;
    }
    return true;
}

// The target folder, from the file held: a date read through the path could
// be another file's, put there a moment ago.
bool LotEnCours::cibler(FichierDuLot& f) {
    if (!f.item.dossier_cible.empty()) {
        return true;
    }
    fs::path dossier_cible;
    try {
        if (options_.destination) {
            dossier_cible = options_.destination(fs::path(f.item.racine), f.src, f.source.fd());
        }
    } catch (...) {
        log_exception("Rangement automatique : dossier cible impossible à établir, fichier laissé en place : " +
                      log_name(f.item.src));
        // Held where it is until the file or the rules change, not tried
        // again at every pass.
        resultat_.en_place.push_back(f.item);
        return false;
    }
    if (dossier_cible.empty() || dossier_du_fichier(dossier_cible, f.src)) {
        resultat_.en_place.push_back(f.item);
        return false;
    }
    f.item.dossier_cible = dossier_cible.string();
    return true;
}

void LotEnCours::tenir_racine(FichierDuLot& f) {
    auto [it_racine, premiere] = racines_.try_emplace(f.item.racine);
    if (premiere) {
        it_racine->second = sorting::RootGuard::take(fs::path(f.item.racine));
    }
    if (!it_racine->second) {
        throw Echec("Destination injoignable : " + f.item.racine);
    }
    f.racine = &*it_racine->second;
}

// The contents under the destination, indexed at its first file of the
// batch for the sizes of the batch's files bound there.
bool LotEnCours::indexer(FichierDuLot& f) {
    auto [it_index, nouveau] = index_par_racine_.try_emplace(f.item.racine);
    if (nouveau) {
        std::unordered_set<std::uint64_t> tailles;
        for (const auto& autre : lot_) {
            if (autre.racine == f.item.racine) {
                tailles.insert(static_cast<std::uint64_t>(autre.taille));
            }
        }
        sorting::IndexationOptions io;
        io.lang = options_.lang.str();
        io.tailles_utiles = std::move(tailles);
        io.checkpoint = checkpoint_;
        io.cache = &cache_;
        io.fichiers_exclus_de = exclus_;
        it_index->second = sorting::_obtenir_indexation_destination(fs::path(f.item.racine), io).index;
    }
    if (!it_index->second) {
        // The walk was stopped: nothing can be said of duplicates.
        resultat_.occupes.push_back(f.item);
        return false;
    }
    f.hashes_vrais = &*it_index->second;
    return true;
}

// Its content, when the destination holds anything it could be a copy of.
bool LotEnCours::hacher(FichierDuLot& f) {
    if (!f.hashes_vrais->empty()) {
        f.file_hash = hash_avec_cache(f.source, cache_, checkpoint_);
        if (!f.file_hash) {
            resultat_.occupes.push_back(f.item);
            return false;
        }
    }
    return true;
}

// Of two identical files the older keeps (or takes) the normal place: the
// file goes to the duplicates folder, or its twin does.
void LotEnCours::decider(FichierDuLot& f) {
    if (f.file_hash) {
        if (auto it = f.hashes_vrais->find(*f.file_hash); it != f.hashes_vrais->end()) {
            f.existant = fs::path(it->second);
        }
    }
    // A file is never its own duplicate (a watched folder inside the root,
    // or the same file under another spelling).
    if (f.existant && (!existe(*f.existant) || *f.existant == f.src || meme_fichier(*f.existant, f.src))) {
        f.existant.reset();
    }
    f.doublon = f.existant.has_value();
    // An existing copy whose name cannot be recorded stays where it is.
    const bool deplacable = f.doublon && is_valid_utf8(f.existant->string());
    f.entrant_plus_ancien =
        deplacable && options_.contexte &&
        operations::_entrant_plus_ancien_doublon(f.src, *f.existant, *options_.contexte, nullptr, true);
    f.dossier_doublons = sorting::_dossier_doublons(fs::path(f.item.racine), options_.lang.str());
    f.vers_doublons = f.doublon && !f.entrant_plus_ancien;
    if (f.vers_doublons) {
        f.item.dossier_cible = f.dossier_doublons.string();
    }
}

void LotEnCours::ecarter_jumeau(FichierDuLot& f) {
    creer_dossiers(*f.racine, f.dossier_doublons);
    const fs::path vers = operations::_obtenir_chemin_unique(f.dossier_doublons, f.existant->filename().string());
    ActivityEntry aside =
        nouvelle_entree(f.existant->string(), vers.string(), f.existant->filename().string(), f.item, true);
    if (!journal_.annoncer(aside)) {
        throw Echec("Journal du rangement automatique impossible à écrire");
    }
    // The very copy of this content goes: a folder on its way swapped for a
    // link since never has another file moved.
    sorting::SourceOuverte copie;
    exiger(sorting::_ouvrir_copie_de(*f.existant, f.file_hash, checkpoint_, copie, f.racine));
    const sorting::FsStatus ecarte = sorting::_deplacer_fichier_securise(
        copie, vers, f.file_hash.value_or(std::string()), checkpoint_, f.racine);
    abandonner_si_echec(ecarte, *aside.id);
    exiger(ecarte);
    synchroniser(*f.existant, vers);
    journal_.confirmer(*aside.id);
    resultat_.faits.push_back(std::move(aside));
}

void LotEnCours::nommer_cible(FichierDuLot& f) {
    creer_dossiers(*f.racine, fs::path(f.item.dossier_cible));
    f.cible = _auto_nom_libre(fs::path(f.item.dossier_cible) / f.item.nom);
}

// A copy to another volume is checked against the hash of the file held.
bool LotEnCours::hacher_pour_copie(FichierDuLot& f) {
    if (!sorting::_meme_volume(f.src, fs::path(f.item.dossier_cible))) {
        std::error_code hec;
        auto h = sorting::_calculer_hash_descripteur(f.source.fd(), checkpoint_, hec);
        if (hec) {
            hec.clear();
            h = sorting::_calculer_hash_descripteur(f.source.fd(), checkpoint_, hec);
            if (hec) {
                throw std::filesystem::filesystem_error("hash", f.src, hec);
            }
        }
        if (!h) {
            resultat_.occupes.push_back(f.item);
            return false;
        }
        f.empreinte = *h;
    }
    return true;
}

// Hashing can take a while: the file must still be the one decided on when
// it is announced.
bool LotEnCours::revoir(FichierDuLot& f) {
    const auto st2 = lstat_de(f.src);
    if (!st2 || !S_ISREG(st2->st_mode)) {
        resultat_.disparus.push_back(f.item);
        return false;
    }
    if (_auto_signature(*st2) != f.item.sig || !f.source.est_a(f.src)) {
        resultat_.a_revoir.push_back(f.item);
        return false;
    }
    return true;
}

// Announced, moved, made durable, confirmed.
bool LotEnCours::deplacer(FichierDuLot& f) {
    f.entree = nouvelle_entree(f.item.src, f.cible.string(), f.item.nom, f.item, f.vers_doublons);
    if (!journal_.annoncer(f.entree)) {
        throw Echec("Journal du rangement automatique impossible à écrire");
    }
    const sorting::FsStatus deplace = sorting::_deplacer_fichier_securise(
        f.source, f.cible, f.empreinte.empty() ? f.file_hash.value_or(std::string()) : f.empreinte, checkpoint_,
        f.racine);
    abandonner_si_echec(deplace, *f.entree.id);
    if (deplace.kind == sorting::FsErrorKind::SourceChanged) {
        // Another entry took the name: nothing of it was filed (a renamed
        // entry went back), and the file is looked at again.
        resultat_.a_revoir.push_back(f.item);
        return false;
    }
    exiger(deplace);
    synchroniser(f.src, f.cible);
    journal_.confirmer(*f.entree.id);
    return true;
}

// Its content is known where it arrived, for the later files of the batch.
void LotEnCours::enregistrer(FichierDuLot& f) {
    sorting::DestinationIndex& hashes_vrais = *f.hashes_vrais;
    if (f.file_hash && !f.vers_doublons) {
        hashes_vrais[*f.file_hash] = f.cible.string();
    } else if (!f.file_hash && !f.doublon && lot_.size() > 1) {
        try {
            if (auto h = hash_avec_cache(f.cible, cache_, checkpoint_); h && hashes_vrais.count(*h) == 0) {
                hashes_vrais[*h] = f.cible.string();
            }
        } catch (const std::exception&) {
            // Only a later duplicate test is lost.
        }
    }
    resultat_.faits.push_back(std::move(f.entree));
}

void LotEnCours::laisser(const FichierDuLot& f, const std::exception& e) {
    if (existe(f.src)) {
        log_error("Rangement automatique : fichier laissé en place : " + log_name(f.item.src) + " (" +
                  exception_text(e) + ")");
        resultat_.occupes.push_back(f.item);
    } else {
        resultat_.disparus.push_back(f.item);
    }
}

// --- what the phases share ---

SortDate LotEnCours::maintenant() const {
    return options_.horloge_locale ? options_.horloge_locale() : SortDate::now();
}

ActivityEntry LotEnCours::nouvelle_entree(const std::string& src, const std::string& dst, const std::string& nom,
                                          const AutoBatchItem& item, bool doublon) const {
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
}

// A move that failed is not made, whatever the disk shows after it: a target
// taken meanwhile by a file of the same bytes, or a copy left at its target
// beside a source renamed away since, must never pass for a move done when
// the write-ahead file is read.
void LotEnCours::abandonner_si_echec(const sorting::FsStatus& st, const std::string& id) {
    if (!st) {
        journal_.abandonner(id);
    }
}

}  // namespace

ResultatLot _auto_worker_lot(const std::vector<AutoBatchItem>& lot, const OptionsLot& options) {
    return LotEnCours(lot, options).mener();
}

}  // namespace quenza::autosort
