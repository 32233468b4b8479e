#include "operations/journalled_transfer.h"

#include "operations/free_names.h"
#include "operations/noteur_fichiers_faits.h"

#include "platform/error_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>

namespace quenza::operations {

namespace {

std::mutex g_fault_mutex;
ScopedJournalFault::RefusForce* g_fault = nullptr;

bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The device and inode of the file a transfer put at its target, when known.
using Identite = std::optional<std::pair<dev_t, ino_t>>;

// Puts a file back where it came from after its transfer could not be
// confirmed; a failure leaves it where it is, still recorded. Below the held
// root only the file its path reaches beneath the root with no link at any
// level, and (when known) the very file that arrived (`arrive_la`): never
// one a folder swapped for a link since would reach.
void ramener(const EtatTri& etat, const TransfertPrepare& p, const Identite& arrive_la) {
    const sorting::RootGuard* racine = _racine_tenue(etat);
    const std::string hash = p.file_hash.value_or(std::string());
    if (!racine) {
        if (existe(p.dest_path) && !existe(p.filepath)) {
            std::error_code ec;
            fs::create_directories(p.filepath.parent_path(), ec);
            (void)sorting::_deplacer_fichier_securise(p.dest_path, p.filepath, hash, etat.checkpoint);
        }
        return;
    }
    struct stat st {};
    if (racine->stat_beneath(p.dest_path.native(), st) != 0 || !S_ISREG(st.st_mode) || existe(p.filepath) ||
        (arrive_la && (st.st_dev != arrive_la->first || st.st_ino != arrive_la->second))) {
        return;
    }
    const sorting::SignatureSource vu = sorting::SignatureSource::de_stat(st);
    sorting::SourceOuverte arrive;
    if (!sorting::SourceOuverte::ouvrir_sous(*racine, p.dest_path, &vu, true, arrive)) {
        return;
    }
    std::error_code ec;
    fs::create_directories(p.filepath.parent_path(), ec);
    (void)sorting::_deplacer_fichier_securise(arrive, p.filepath, hash, etat.checkpoint);
}

// Removes the copy just named at `dest_path` after its transfer could not
// be confirmed, while its original is there. Below the held root only that
// very copy (`copie`), where its path reaches it beneath the root with no
// link at any level: never a file a folder swapped for a link since would
// reach under that name.
void retirer_copie_posee(const EtatTri& etat, const TransfertPrepare& p, const Identite& copie) {
    const sorting::RootGuard* racine = _racine_tenue(etat);
    if (!racine) {
        if (existe(p.dest_path) && existe(p.filepath)) {
            std::error_code rec;
            fs::remove(p.dest_path, rec);
        }
        return;
    }
    struct stat st {};
    if (!copie || racine->stat_beneath(p.dest_path.native(), st) != 0 || st.st_dev != copie->first ||
        st.st_ino != copie->second || !existe(p.filepath)) {
        return;
    }
    (void)sorting::_supprimer_si_meme_fichier(*racine, p.dest_path, sorting::SignatureSource::de_stat(st));
}

bool refus_simule(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    return g_fault && (*g_fault)(entry, status, durable);
}

// The "committed" line of the record at `i`, made from the run's list
// without the record made whole but for the fault seam; kept back for the
// journal's next write when `differee`, never forced.
bool journaliser_confirmation(EtatTri& etat, std::size_t i, bool differee) {
    {
        std::lock_guard<std::mutex> lock(g_fault_mutex);
        if (g_fault && (*g_fault)(etat.historique_deplacement[i], UndoEntryStatus::Committed, false)) {
            return false;
        }
    }
    HistoriqueTri::Lue& lue = etat.lue_confirmation;
    etat.historique_deplacement.lire(i, lue);
    return differee ? etat.journal.differer(lue.vue(), UndoEntryStatus::Committed)
                    : etat.journal.append(lue.vue(), UndoEntryStatus::Committed, false);
}

}  // namespace

void _synchroniser_copies(EtatTri& etat) {
    for (const auto& dossier : etat.dossiers_copies) {
        // The copies are in place and their sources untouched: a folder that
        // cannot be synced costs nothing but is worth a line in the log.
        // A folder held is synced through its descriptor, which is where
        // its copies went.
        const int tenu = etat.racine_destination ? etat.racine_destination->held_fd(fs::path(dossier)) : -1;
        if (const std::error_code ec = sorting::_synchroniser_dossier_copies(fs::path(dossier), tenu)) {
            log_error("Dossier de copies non synchronisé : " + log_name(dossier) + " -> " + ec.message());
        }
    }
    etat.dossiers_copies.clear();
}

sorting::FsStatus _creer_dossier_tri(const EtatTri& etat, const fs::path& dossier) {
    if (etat.racine_destination) {
        // A folder the run reached before is not walked again while its
        // path still reaches it (looked at once per round): the transfer
        // that puts a file there checks the root and the folder itself.
        // One renamed since is made again, so its free names are asked of
        // the folder the file will go to. Any other is made from the
        // deepest folder held already, the root looked at first; the
        // transfer goes by the folder's descriptor.
        sorting::FsStatus why;
        (void)etat.racine_destination->folder_fd(dossier, why, false, false);
        return why;
    }
    std::error_code ec;
    fs::create_directories(dossier, ec);
    return ec ? sorting::FsStatus::from_os(ec, dossier.string()) : sorting::FsStatus::success();
}

bool NomsDesDossiersFaits::a_regarder(const fs::path& dossier, const std::string& nom,
                                      const sorting::RootGuard& racine) const {
    // A folder the run made there holds that name; so may a file it named
    // so (or one whose name shares its hash).
    if (racine.holds(dossier / nom)) {
        return true;
    }
    const auto it = noms_.find(dossier.native());
    if (it == noms_.end()) {
        return false;
    }
    return std::binary_search(it->second.begin(), it->second.end(), std::hash<std::string>{}(nom));
}

void NomsDesDossiersFaits::noter(const fs::path& dossier, const std::string& nom) {
    std::vector<std::uint64_t>& noms = noms_[dossier.native()];
    const std::uint64_t h = std::hash<std::string>{}(nom);
    const auto at = std::lower_bound(noms.begin(), noms.end(), h);
    if (at == noms.end() || *at != h) {
        noms.insert(at, h);
    }
}

fs::path _chemin_libre_du_tri(EtatTri& etat, const fs::path& dossier, const std::string& nom,
                              const std::function<bool(const fs::path&)>& reserve) {
    const sorting::RootGuard* racine = etat.racine_destination ? &*etat.racine_destination : nullptr;
    // Names are tried in the folder held open for the file, where it goes:
    // no walk of the whole path per name.
    const int dossier_fd = racine ? racine->held_fd(dossier) : -1;
    if (!racine || !racine->made(dossier)) {
        return _obtenir_chemin_unique(dossier, nom, reserve, dossier_fd);
    }
    // A folder the run made was empty then: only what the run put there
    // can hold a name (another program's file in it meanwhile is refused
    // by the rename that never replaces an entry).
    NomsDesDossiersFaits& noms = etat.noms_des_dossiers_faits;
    fs::path libre = _obtenir_chemin_unique(dossier, nom, reserve, dossier_fd, [&](const std::string& n) {
        return noms.a_regarder(dossier, n, *racine);
    });
    noms.noter(dossier, libre.filename().native());
    return libre;
}

void _revoir_dossiers(const EtatTri& etat) {
    if (etat.racine_destination) {
        etat.racine_destination->look_again();
    }
}

RacinePerdue _racine_perdue(const EtatTri& etat) {
    if (etat.racine_destination && !etat.racine_destination->check()) {
        return RacinePerdue::Destination;
    }
    if (etat.racine_source && !etat.racine_source->check()) {
        return RacinePerdue::Source;
    }
    return RacinePerdue::Aucune;
}

void _retirer_temporaires_en_suspens(const EtatTri& etat) {
    std::map<fs::path, std::vector<std::string>> debuts;
    const HistoriqueTri& h = etat.historique_deplacement;
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (h.statut(i) == UndoEntryStatus::Pending && !h.destination(i).empty()) {
            const fs::path cible(h.destination(i));
            debuts[cible.parent_path()].push_back(sorting::temp_name_start(cible));
        }
    }
    if (debuts.empty()) {
        return;
    }
    // Only a temporary this run made, still that very file: one of a user's
    // named like it stays.
    std::unordered_map<std::string, FichierFait> faits;
    for (FichierFait& f : lire_fichiers_faits(FICHIERS_FAITS_TRI())) {
        if (f.sorte == FichierFait::Sorte::Temporaire) {
            std::string cle = f.chemin.native();
            faits.insert_or_assign(std::move(cle), std::move(f));
        }
    }
    for (const auto& [dossier, noms] : debuts) {
        std::error_code ec;
        std::vector<std::pair<fs::path, struct stat>> restes;
        for (fs::directory_iterator it(dossier, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string nom = it->path().filename().native();
            const auto fait = faits.find(it->path().native());
            struct stat st {};
            if (fait != faits.end() && sorting::est_copie_temporaire(nom) &&
                ::lstat(it->path().c_str(), &st) == 0 && fait->second.est(st) &&
                std::any_of(noms.begin(), noms.end(), [&](const std::string& d) { return nom.starts_with(d); })) {
                restes.emplace_back(it->path(), st);
            }
        }
        for (const auto& [p, st] : restes) {
            (void)sorting::_supprimer_si_meme_fichier(p, static_cast<std::uint64_t>(st.st_dev),
                                                      static_cast<std::uint64_t>(st.st_ino));
        }
    }
}

void noter_echec(EtatTri& etat, const fs::path& chemin, const std::string& raison) {
    if (etat.avant_echec) {
        etat.avant_echec();
    }
    etat.erreurs += 1;
    log_error("Fichier non range : " + log_name(chemin) + " -> " + raison);
    etat.echecs.push_back({chemin, raison});
}

bool journaliser(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    if (refus_simule(entry, status, durable)) {
        return false;
    }
    return _append_undo_journal(entry, status, durable);
}

bool journaliser(EtatTri& etat, const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    if (refus_simule(entry, status, durable)) {
        return false;
    }
    return etat.journal.append(entry, status, durable);
}

bool journaliser_differe(EtatTri& etat, const UndoEntry& entry, UndoEntryStatus status, bool force_ensuite) {
    if (refus_simule(entry, status, force_ensuite)) {
        return false;
    }
    return etat.journal.differer(entry, status);
}

ScopedJournalFault::ScopedJournalFault(Refus refuser)
    : ScopedJournalFault(RefusForce([refuser = std::move(refuser)](const UndoEntry& e, UndoEntryStatus s, bool) {
          return refuser(e, s);
      })) {}

ScopedJournalFault::ScopedJournalFault(RefusForce refuser) {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    g_fault = new RefusForce(std::move(refuser));
}

ScopedJournalFault::~ScopedJournalFault() {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    delete g_fault;
    g_fault = nullptr;
}

namespace {

int chiffre_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// `texte` as the bytes its lower-case hex digits spell, when it is exactly
// twice as long as `octets`.
template <std::size_t N>
bool en_octets(std::string_view texte, std::array<std::uint8_t, N>& octets) {
    if (texte.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int h = chiffre_hex(texte[2 * i]);
        const int l = chiffre_hex(texte[2 * i + 1]);
        if (h < 0 || l < 0) return false;
        octets[i] = static_cast<std::uint8_t>(h * 16 + l);
    }
    return true;
}

template <std::size_t N>
void ecrire_hex(const std::array<std::uint8_t, N>& octets, char* out) {
    static constexpr char chiffres[] = "0123456789abcdef";
    for (std::size_t i = 0; i < N; ++i) {
        out[2 * i] = chiffres[octets[i] >> 4];
        out[2 * i + 1] = chiffres[octets[i] & 15];
    }
}

template <std::size_t N>
std::string en_hex(const std::array<std::uint8_t, N>& octets) {
    std::string out(2 * N, '0');
    ecrire_hex(octets, out.data());
    return out;
}

// "YYYY-MM-DDTHH:MM:SS[.ffffff]+00:00", the form utc_timestamp_now writes,
// packed in one number: year 14 bits, month 4, day 5, hour 5, minute 6,
// second 6, microseconds 20, and whether the fraction is written.
constexpr std::size_t HORODATAGE_MAX = 32;

// Writes the text of `p` at `out` (HORODATAGE_MAX bytes); its length.
std::size_t ecrire_horodatage(std::uint64_t p, char* out) {
    const auto chiffres = [&out](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        out += n;
    };
    const char* const debut = out;
    chiffres(p >> 47, 4);
    *out++ = '-';
    chiffres((p >> 43) & 15, 2);
    *out++ = '-';
    chiffres((p >> 38) & 31, 2);
    *out++ = 'T';
    chiffres((p >> 33) & 31, 2);
    *out++ = ':';
    chiffres((p >> 27) & 63, 2);
    *out++ = ':';
    chiffres((p >> 21) & 63, 2);
    if (p & 1) {
        // Packed only from six digits, so below a million.
        *out++ = '.';
        chiffres((p >> 1) & 0xFFFFF, 6);
    }
    std::memcpy(out, "+00:00", 6);
    return static_cast<std::size_t>(out + 6 - debut);
}

std::string horodatage_texte(std::uint64_t p) {
    char buf[HORODATAGE_MAX];
    return std::string(buf, ecrire_horodatage(p, buf));
}

// Any other text is kept as it is: the packed form is written back and
// compared, so only a text that comes back byte for byte is packed.
std::optional<std::uint64_t> horodatage_paquet(std::string_view t) {
    if (t.size() != 25 && t.size() != 32) {
        return std::nullopt;
    }
    const auto nombre = [&t](std::size_t debut, std::size_t n) {
        std::uint64_t out = 0;
        for (std::size_t i = debut; i < debut + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::uint64_t{1} << 40;  // out of every field's range
            out = out * 10 + static_cast<std::uint64_t>(t[i] - '0');
        }
        return out;
    };
    const bool fraction = t.size() == 32;
    const std::uint64_t an = nombre(0, 4), mois = nombre(5, 2), jour = nombre(8, 2), heure = nombre(11, 2),
                        minute = nombre(14, 2), seconde = nombre(17, 2), micro = fraction ? nombre(20, 6) : 0;
    if (an > 9999 || mois > 15 || jour > 31 || heure > 31 || minute > 63 || seconde > 63 || micro > 0xFFFFF) {
        return std::nullopt;
    }
    const std::uint64_t p = (an << 47) | (mois << 43) | (jour << 38) | (heure << 33) | (minute << 27) |
                            (seconde << 21) | (micro << 1) | (fraction ? 1u : 0u);
    char texte[HORODATAGE_MAX];
    if (std::string_view(texte, ecrire_horodatage(p, texte)) != t) {
        return std::nullopt;
    }
    return p;
}

}  // namespace

void HistoriqueTri::push_back(const UndoEntry& e) {
    std::size_t c = 0;
    // Records of one run share one part; the last one made is tried first.
    const auto meme = [&e](const Commun& k) {
        return k.operation_id == e.operation_id && k.operation_input_count == e.operation_input_count &&
               k.operation_source_root == e.operation_source_root &&
               k.operation_destination_root == e.operation_destination_root &&
               k.operation_duplicate_count == e.operation_duplicate_count;
    };
    for (c = communs_.size(); c > 0 && !meme(communs_[c - 1]); --c) {
    }
    if (c == 0) {
        communs_.push_back({e.operation_id, e.operation_input_count, e.operation_source_root,
                            e.operation_destination_root, e.operation_duplicate_count});
        c = communs_.size();
    }
    Fiche f;
    const auto garder = [this](const std::string& t) {
        textes_.push_back(t);
        return static_cast<std::uint32_t>(textes_.size() - 1);
    };
    if (!en_octets(e.id, f.id)) {
        f.forme_id = Texte;
        noter_index(f.id, garder(e.id));
    }
    if (e.hash) {
        f.forme_hash = Chiffres;
        if (!en_octets(*e.hash, f.hash)) {
            f.forme_hash = Texte;
            noter_index(f.hash, garder(*e.hash));
        }
    }
    if (const auto p = horodatage_paquet(e.timestamp)) {
        f.timestamp = *p;
    } else {
        f.timestamp_texte = true;
        f.timestamp = garder(e.timestamp);
    }
    f.source = chemins_->ajouter(e.source);
    f.destination = chemins_->ajouter(e.destination, &f.source);
    f.size = e.size;
    f.a_mtime = e.mtime_ns.has_value();
    f.mtime_ns = e.mtime_ns.value_or(0);
    f.commun = static_cast<std::uint32_t>(c - 1);
    f.copie = e.copie;
    f.status = e.status;
    fiches_.push_back(f);
}

UndoEntry HistoriqueTri::operator[](std::size_t i) const {
    const Fiche& f = fiches_[i];
    const Commun& k = communs_[f.commun];
    UndoEntry e;
    e.id = f.forme_id == Texte ? textes_[index_de(f.id)] : en_hex(f.id);
    e.copie = f.copie;
    e.operation_id = k.operation_id;
    e.operation_input_count = k.operation_input_count;
    e.operation_source_root = k.operation_source_root;
    e.operation_destination_root = k.operation_destination_root;
    e.source = chemins_->texte(f.source);
    e.destination = chemins_->texte(f.destination);
    if (f.forme_hash == Chiffres) {
        e.hash = en_hex(f.hash);
    } else if (f.forme_hash == Texte) {
        e.hash = textes_[index_de(f.hash)];
    }
    e.size = f.size;
    if (f.a_mtime) {
        e.mtime_ns = f.mtime_ns;
    }
    e.timestamp = f.timestamp_texte ? textes_[f.timestamp] : horodatage_texte(f.timestamp);
    e.status = f.status;
    e.operation_duplicate_count = k.operation_duplicate_count;
    return e;
}

void HistoriqueTri::lire(std::size_t i, Lue& lue) const {
    const Fiche& f = fiches_[i];
    const Commun& k = communs_[f.commun];
    VueEntree& v = lue.vue_;
    if (f.forme_id == Texte) {
        v.id = textes_[index_de(f.id)];
    } else {
        ecrire_hex(f.id, lue.id_);
        v.id = std::string_view(lue.id_, sizeof lue.id_);
    }
    v.copie = f.copie;
    v.operation_id = k.operation_id;
    v.operation_input_count = k.operation_input_count;
    v.operation_source_root = k.operation_source_root;
    v.operation_destination_root = k.operation_destination_root;
    chemins_->texte_dans(f.source, lue.source_);
    chemins_->texte_dans(f.destination, lue.destination_);
    v.source = lue.source_;
    v.destination = lue.destination_;
    v.hash.reset();
    if (f.forme_hash == Chiffres) {
        ecrire_hex(f.hash, lue.hash_);
        v.hash = std::string_view(lue.hash_, sizeof lue.hash_);
    } else if (f.forme_hash == Texte) {
        v.hash = textes_[index_de(f.hash)];
    }
    v.size = f.size;
    v.mtime_ns.reset();
    if (f.a_mtime) {
        v.mtime_ns = f.mtime_ns;
    }
    v.timestamp = f.timestamp_texte ? std::string_view(textes_[f.timestamp])
                                    : std::string_view(lue.horodatage_, ecrire_horodatage(f.timestamp, lue.horodatage_));
    v.status = f.status;
    v.operation_duplicate_count = k.operation_duplicate_count;
}

void HistoriqueTri::nombre_doublons(std::int64_t n) {
    // Parts that become alike stay apart: each record still reads the same.
    for (Commun& k : communs_) {
        k.operation_duplicate_count = n;
    }
}

UndoEntry nouvelle_entree(const EtatTri& etat, const fs::path& source, const fs::path& destination,
                          const std::optional<std::string>& hash, std::int64_t size,
                          std::optional<std::int64_t> mtime_ns, bool copie) {
    UndoEntry e;
    e.id = new_uuid_hex();
    e.copie = copie;
    e.operation_id = etat.operation_id;
    e.operation_input_count = etat.operation_input_count;
    e.operation_source_root = etat.config.source;
    e.operation_destination_root = etat.config.destination;
    e.source = source.string();
    e.destination = destination.string();
    e.hash = hash && !hash->empty() ? hash : std::nullopt;
    e.size = size;
    e.mtime_ns = mtime_ns;
    e.timestamp = utc_timestamp_now();
    e.status = UndoEntryStatus::Pending;
    return e;
}

ResultatTransfert _preparer_transfert(EtatTri& etat, const fs::path& filepath, fs::path dest_path,
                                      const std::optional<std::string>& file_hash, bool forcer,
                                      TransfertPrepare& prepare, bool force_ensuite) {
    const bool is_move = etat.config.is_move;

    // A. The record, written before anything is touched, of the entry
    // itself: never of what a link points to. A move's source opened when
    // its file was begun is looked at by its name in its folder held open,
    // with no walk of the whole path.
    sorting::SourceOuverte& ouverte = prepare.source;
    const bool par_dossier = is_move && ouverte.ouverte() && ouverte.dossier_fd() >= 0;
    if (!par_dossier) {
        ouverte = sorting::SourceOuverte();
    }
    struct stat st {};
    if ((par_dossier ? ::fstatat(ouverte.dossier_fd(), ouverte.nom().c_str(), &st, AT_SYMLINK_NOFOLLOW)
                     : ::lstat(filepath.c_str(), &st)) != 0) {
        return {IssueTransfert::Erreur,
                sorting::FsStatus::from_os(std::error_code(errno, std::generic_category()), filepath.string())};
    }
    if (!S_ISREG(st.st_mode)) {
        return {IssueTransfert::Erreur,
                sorting::FsStatus::failure(sorting::FsErrorKind::NotFound, filepath.string(),
                                           std::make_error_code(std::errc::no_such_file_or_directory))};
    }
    if (par_dossier && (st.st_dev != ouverte.etat().st_dev || st.st_ino != ouverte.etat().st_ino)) {
        // Another file took the name since it was opened: it is the one
        // recorded, and moved by its path.
        ouverte = sorting::SourceOuverte();
    }
    const std::optional<sorting::FileStatus> status = sorting::file_status_from_stat(st);
    prepare.signature = sorting::SignatureSource::de_stat(st);
    prepare.filepath = filepath;
    prepare.dest_path = std::move(dest_path);
    prepare.file_hash = file_hash;
    prepare.avant = {};
    // The times before the move serve only to judge the file against a
    // later one of the same content: one of unknown content needs none.
    if (is_move && etat.date_creation && file_hash) {
        prepare.avant.creation_ns = etat.date_creation_ouverte && ouverte.ouverte()
                                        ? etat.date_creation_ouverte(ouverte.fd())
                                        : etat.date_creation(filepath);
        prepare.avant.mtime_ns = status->mtime_ns;
    }
    UndoEntry entry = nouvelle_entree(etat, filepath, prepare.dest_path, file_hash,
                                      static_cast<std::int64_t>(status->size), status->mtime_ns, !is_move);
    // A move's line is forced to the disk: after a crash it is the only trace
    // of where the file went. One of a group waits for the group's sync,
    // which writes it with the others before any of them moves.
    const bool ecrite = is_move && !forcer ? journaliser_differe(etat, entry, UndoEntryStatus::Pending, force_ensuite)
                                           : journaliser(etat, entry, UndoEntryStatus::Pending, is_move && forcer);
    if (!ecrite) {
        noter_echec(etat, filepath, "journal d'annulation impossible à écrire");
        return {IssueTransfert::Ignore, {}};
    }
    prepare.ligne = is_move && !forcer ? etat.journal.derniere_retenue() : std::nullopt;
    etat.historique_deplacement.push_back(entry);
    prepare.position = etat.historique_deplacement.size() - 1;
    return {IssueTransfert::Confirme, {}};
}

bool _rediriger_prepare(EtatTri& etat, TransfertPrepare& prepare, const fs::path& destination) {
    if (!prepare.ligne || prepare.position >= etat.historique_deplacement.size()) {
        return false;
    }
    UndoEntry entry = etat.historique_deplacement[prepare.position];
    entry.destination = destination.string();
    if (refus_simule(entry, UndoEntryStatus::Pending, false) ||
        !etat.journal.refaire(*prepare.ligne, entry, UndoEntryStatus::Pending)) {
        return false;
    }
    etat.historique_deplacement.destination(prepare.position, entry.destination);
    prepare.dest_path = destination;
    return true;
}

namespace {

// D and E: the confirmation of a transfer that arrived, and the new file's
// hash for the next runs.
// `arrivee`: the new file's status as the move saw it arrive, if it did;
// `copie`: the copy named there, for a copy.
ResultatTransfert confirmer(EtatTri& etat, const TransfertPrepare& p,
                            const sorting::ArriveeDeplacement* arrivee = nullptr,
                            const sorting::CopieTemporaire* copie = nullptr) {
    const bool is_move = etat.config.is_move;
    // D. Confirmation, never forced; kept back, in a group's settling, to be
    // written with the group's others.
    etat.historique_deplacement.statut(p.position, UndoEntryStatus::Committed);
    const bool ecrite = journaliser_confirmation(etat, p.position, etat.confirmations_differees);
    if (!ecrite) {
        // Unconfirmed: the transfer is taken back so the "pending" line
        // describes the disk again.
        Identite la;
        if (copie) {
            la.emplace(copie->dev(), copie->ino());
        } else if (arrivee && arrivee->connue) {
            la.emplace(arrivee->etat.st_dev, arrivee->etat.st_ino);
        }
        if (!is_move && existe(p.filepath)) {
            retirer_copie_posee(etat, p, la);
        } else {
            ramener(etat, p, la);
        }
        etat.historique_deplacement.statut(p.position, UndoEntryStatus::Pending);
        etat.dates_origine.erase(p.dest_path.string());
        etat.origines_copie.erase(p.dest_path.string());
        noter_echec(etat, p.filepath, "confirmation impossible à écrire dans le journal, transfert annulé");
        return {IssueTransfert::Ignore, {}};
    }

    // E. The new file's hash for the next runs.
    if (p.file_hash && !p.file_hash->empty()) {
        if (arrivee && arrivee->connue) {
            sorting::hash_cache_update(etat.cache, p.dest_path.string(), sorting::file_status_from_stat(arrivee->etat),
                                       *p.file_hash);
        } else {
            std::error_code sec;
            if (auto dst = sorting::file_status(p.dest_path, sec)) {
                sorting::hash_cache_update(etat.cache, p.dest_path.string(), *dst, *p.file_hash);
            }
        }
    }
    return {IssueTransfert::Confirme, {}};
}

}  // namespace

DeplacementFait _deplacer_sans_confirmer(const EtatTri& etat, const TransfertPrepare& p) {
    // B. The move; it refuses to overwrite. (V: it has checked itself, or is
    // a plain rename on one volume.)
    DeplacementFait fait;
    sorting::FsStatus& st = fait.statut;
    if (p.meme_volume) {
        // The volume known (a move of a group, whose roots the run looks at
        // once the group is settled): a rename needs no right to read the
        // file, and the file is opened once, as the one decided on.
        // One opened when the file was begun is looked at again by its name
        // in its folder (a rename reads nothing: a path descriptor will do).
        sorting::SourceOuverte ouverte;
        const bool tenue = p.source.ouverte() && (*p.meme_volume || p.source.lisible());
        st = tenue ? p.source.revoir(p.signature)
                   : sorting::SourceOuverte::ouvrir(p.filepath, &p.signature, !*p.meme_volume, ouverte);
        if (st) {
            st = sorting::_deplacer_fichier_securise(tenue ? p.source : ouverte, p.dest_path,
                                                     p.file_hash.value_or(std::string()), etat.checkpoint,
                                                     _racine_tenue(etat), p.meme_volume, true, &fait.arrivee);
        }
    } else {
        // A move on its own: the folders held are looked at again first.
        _revoir_dossiers(etat);
        st = sorting::_deplacer_fichier_securise(p.filepath, p.dest_path, p.file_hash.value_or(std::string()),
                                                 etat.checkpoint, &p.signature, _racine_tenue(etat), &fait.arrivee);
    }
    return fait;
}

ResultatTransfert _confirmer_deplacement(EtatTri& etat, const TransfertPrepare& p, const DeplacementFait& fait) {
    if (!fait.statut) {
        return {IssueTransfert::Erreur, fait.statut};
    }
    // Only a file of known content can be met again as a duplicate: the
    // others need no times kept.
    const bool contenu_connu = p.file_hash && !p.file_hash->empty();
    if (etat.date_creation && contenu_connu) {
        etat.dates_origine[p.dest_path.string()] = p.avant;
    }
    return confirmer(etat, p, &fait.arrivee);
}

ResultatTransfert _deplacer_prepare(EtatTri& etat, const TransfertPrepare& p) {
    return _confirmer_deplacement(etat, p, _deplacer_sans_confirmer(etat, p));
}

CopieFaite _copier_et_relire(const fs::path& source, const fs::path& destination, const sorting::Checkpoint& checkpoint,
                             const sorting::SignatureSource* attendue, const sorting::RootGuard* racine, bool forcer,
                             bool racine_du_groupe) {
    CopieFaite f;
    // B. The copy, to a temporary beside its target; nothing is replaced.
    f.statut = sorting::_ecrire_copie_temporaire(source, destination, checkpoint, attendue, racine, f.temporaire,
                                                 racine_du_groupe);
    if (!f.statut) {
        return f;
    }
    // V. What was written is read back.
    std::error_code hec;
    f.dest_hash = sorting::_relire_copie_temporaire(f.temporaire, checkpoint, hec);
    f.hash_arrete = !f.dest_hash && !hec;
    if (forcer) {
        (void)sorting::_forcer_copies_temporaires({&f.temporaire});
    }
    return f;
}

bool _copie_publiable(const CopieFaite& faite, const TransfertPrepare& p) {
    return faite.statut && faite.dest_hash && p.file_hash && *faite.dest_hash == *p.file_hash;
}

ResultatTransfert _achever_copie(EtatTri& etat, const TransfertPrepare& p, CopieFaite& faite,
                                 sorting::PublicationsDuGroupe* groupe, const sorting::FsStatus* nommee) {
    if (!faite.statut) {
        return {IssueTransfert::Erreur, faite.statut};
    }

    // V. The copy is compared with the source's hash; a copy that differs
    // never takes its target's name.
    if (!_copie_publiable(faite, p)) {
        faite.temporaire.abandonner();
        noter_echec(etat, p.filepath,
                    faite.hash_arrete ? "copie non vérifiée (opération arrêtée), copie retirée"
                                      : "la copie diffère de l'original, copie retirée");
        return {IssueTransfert::Ignore, {}};
    }
    // Its bytes are on the disk: only now does it take its name.
    if (sorting::FsStatus st = nommee  ? *nommee
                               : groupe ? groupe->publier(faite.temporaire)
                                        : sorting::_publier_copie_temporaire(faite.temporaire);
        !st) {
        return {IssueTransfert::Erreur, st};
    }
    // Only a file of known content can be met again as a duplicate.
    if (p.file_hash && !p.file_hash->empty()) {
        etat.origines_copie[p.dest_path.string()] = p.filepath.string();
    }
    // A copy that stays: its name is made durable before the run ends.
    etat.dossiers_copies.insert(p.dest_path.parent_path().string());
    // Its status as the look beneath the root found it where its path says:
    // the hash cache records that, not whatever the path leads to later.
    sorting::ArriveeDeplacement arrivee;
    if (const struct stat* posee = faite.temporaire.posee()) {
        arrivee.connue = true;
        arrivee.etat = *posee;
    }
    return confirmer(etat, p, &arrivee, &faite.temporaire);
}

ResultatTransfert _transfert_journalise(EtatTri& etat, const fs::path& filepath, const fs::path& dest_path,
                                        const std::optional<std::string>& file_hash) {
    TransfertPrepare p;
    const ResultatTransfert r = _preparer_transfert(etat, filepath, dest_path, file_hash, true, p);
    if (r.issue != IssueTransfert::Confirme) {
        return r;
    }
    if (etat.config.is_move) {
        return _deplacer_prepare(etat, p);
    }
    _revoir_dossiers(etat);
    CopieFaite faite = _copier_et_relire(filepath, dest_path, etat.checkpoint, &p.signature, _racine_tenue(etat));
    return _achever_copie(etat, p, faite);
}

}  // namespace quenza::operations
