#include "team/team_files.h"

#include "sorting/durable_write.h"
#include "sorting/posix_io.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::team {

namespace {

std::atomic<const FauteEquipe*> g_faute{nullptr};
std::atomic<const TailleEnCache*> g_taille_en_cache{nullptr};

std::error_code derniere_erreur() { return std::error_code(errno, std::generic_category()); }

std::int64_t ns(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FichierLu echec(IssueFichier issue, std::string raison) {
    FichierLu f;
    f.issue = issue;
    f.raison = std::move(raison);
    return f;
}

FichierLu echec_errno(const std::error_code& ec, const fs::path& chemin) {
    switch (classer(ec)) {
        case ClasseErreur::Absent: return echec(IssueFichier::Absent, {});
        case ClasseErreur::HorsLigne: return echec(IssueFichier::HorsLigne, chemin.string() + " : " + ec.message());
        default: return echec(IssueFichier::Refuse, chemin.string() + " : " + ec.message());
    }
}

const char* genre(mode_t m) {
    if (S_ISLNK(m)) return "un lien";
    if (S_ISDIR(m)) return "un dossier";
    if (S_ISFIFO(m)) return "un tube";
    if (S_ISSOCK(m)) return "une socket";
    if (S_ISCHR(m) || S_ISBLK(m)) return "un périphérique";
    return "pas un fichier ordinaire";
}

// What O_DIRECT asks to be aligned (the buffer, the offset, the length) on
// the file systems that take it: their logical block is at most this.
constexpr std::size_t ALIGNEMENT_DIRECT = 4096;

std::optional<std::size_t> taille_en_cache(const fs::path& chemin, bool direct) {
    const TailleEnCache* t = g_taille_en_cache.load(std::memory_order_acquire);
    if (t && *t) return (*t)(chemin, direct);
    return std::nullopt;
}

// `nom` of `dirfd` opened for reading: no link followed, no FIFO blocking
// the open, O_DIRECT where the file system takes it.
int ouvrir_pour_lire(int dirfd, const char* nom) {
    constexpr int drapeaux = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(dirfd, nom, drapeaux | O_DIRECT);
    if (fd >= 0 || errno != EINVAL) return fd;
    return ::openat(dirfd, nom, drapeaux);
}

// `fd` read from its start to its end into `out`, at most `max` + 1 bytes
// (one more than allowed tells a file larger than it should be). The end is
// the read that brings nothing new, not the size the file was said to have.
// With O_DIRECT every read starts at an aligned offset: the last partial
// block is read again, and when nothing comes after it the file has ended.
std::error_code lire_jusqu_a_la_fin(int fd, std::size_t max, const fs::path& chemin, std::string& out) {
    out.clear();
    const std::size_t borne = max + 1;
    const std::size_t capacite = (borne + ALIGNEMENT_DIRECT - 1) / ALIGNEMENT_DIRECT * ALIGNEMENT_DIRECT;
    void* brut = nullptr;
    if (::posix_memalign(&brut, ALIGNEMENT_DIRECT, capacite) != 0) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
    const std::unique_ptr<char, decltype(&std::free)> tampon(static_cast<char*>(brut), &std::free);
    const int drapeaux = ::fcntl(fd, F_GETFL);
    bool direct = drapeaux >= 0 && (drapeaux & O_DIRECT) != 0;
    std::optional<std::size_t> coupe = taille_en_cache(chemin, direct);
    std::size_t lu = 0;
    while (lu < borne) {
        const std::size_t debut = direct ? lu / ALIGNEMENT_DIRECT * ALIGNEMENT_DIRECT : lu;
        ssize_t n = ::pread(fd, tampon.get() + debut, capacite - debut, static_cast<off_t>(debut));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL && direct) {
                // Refused at the read itself: plain reads, from the start.
                if (::fcntl(fd, F_SETFL, drapeaux & ~O_DIRECT) != 0) return derniere_erreur();
                direct = false;
                coupe = taille_en_cache(chemin, direct);
                lu = 0;
                continue;
            }
            return derniere_erreur();
        }
        if (coupe) {
            const std::size_t reste = *coupe > debut ? *coupe - debut : 0;
            n = std::min<ssize_t>(n, static_cast<ssize_t>(reste));
        }
        const std::size_t fin = debut + static_cast<std::size_t>(n);
        if (fin <= lu) {
            // Shorter on the read again (rewritten meanwhile): nothing of
            // the older bytes past its end is kept.
            lu = std::max(fin, debut);
            break;
        }
        lu = fin;
    }
    out.assign(tampon.get(), std::min(lu, borne));
    return {};
}

}  // namespace

ClasseErreur classer(const std::error_code& ec) {
    if (ec.category() != std::generic_category() && ec.category() != std::system_category()) {
        return ClasseErreur::Autre;
    }
    switch (ec.value()) {
        case ENOENT:
            return ClasseErreur::Absent;
        case ENOTDIR:
        case ELOOP:
            return ClasseErreur::Obstacle;
        case EIO:
        case ETIMEDOUT:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case ECONNABORTED:
        case ECONNRESET:
        case ECONNREFUSED:
        case ESTALE:
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO:
        case EREMOTEIO:
            return ClasseErreur::HorsLigne;
        case EACCES:
        case EPERM:
        case EROFS:
            return ClasseErreur::LectureSeule;
        default:
            return ClasseErreur::Autre;
    }
}

std::error_code faute_injectee(EtapeEquipe etape, const fs::path& chemin) {
    const FauteEquipe* f = g_faute.load(std::memory_order_acquire);
    if (f && *f) {
        return (*f)(etape, chemin);
    }
    return {};
}

ScopedFauteEquipe::ScopedFauteEquipe(FauteEquipe faute) : faute_(std::move(faute)) {
    g_faute.store(&faute_, std::memory_order_release);
}

ScopedFauteEquipe::~ScopedFauteEquipe() { g_faute.store(nullptr, std::memory_order_release); }

ScopedTailleEnCache::ScopedTailleEnCache(TailleEnCache taille) : taille_(std::move(taille)) {
    g_taille_en_cache.store(&taille_, std::memory_order_release);
}

ScopedTailleEnCache::~ScopedTailleEnCache() { g_taille_en_cache.store(nullptr, std::memory_order_release); }

// ------------------------------------------------------------------ folders

DossierEquipe::~DossierEquipe() {
    if (fd_ >= 0) ::close(fd_);
}

DossierEquipe::DossierEquipe(DossierEquipe&& o) noexcept : fd_(std::exchange(o.fd_, -1)), chemin_(std::move(o.chemin_)) {}

DossierEquipe& DossierEquipe::operator=(DossierEquipe&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        chemin_ = std::move(o.chemin_);
    }
    return *this;
}

std::error_code ouvrir_dossier_partage(const fs::path& dossier, DossierEquipe& out) {
    if (dossier.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (std::error_code ec = faute_injectee(EtapeEquipe::Dossier, dossier)) return ec;
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return derniere_erreur();
    out = DossierEquipe(fd, dossier);
    return {};
}

std::error_code ouvrir_sous_dossier(const DossierEquipe& parent, std::string_view nom, bool creer,
                                    DossierEquipe& out) {
    const fs::path chemin = parent.chemin() / fs::path(std::string(nom));
    if (std::error_code ec = faute_injectee(EtapeEquipe::Dossier, chemin)) return ec;
    const std::string n(nom);
    if (creer && ::mkdirat(parent.fd(), n.c_str(), 0777) != 0 && errno != EEXIST) {
        return derniere_erreur();
    }
    const int fd = ::openat(parent.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (e == ENOTDIR) {
            // O_NOFOLLOW on a link to a folder gives ENOTDIR on some
            // systems: say which it is.
            struct stat st {};
            if (::fstatat(parent.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                return std::make_error_code(std::errc::too_many_symbolic_link_levels);
            }
            return std::make_error_code(std::errc::not_a_directory);
        }
        return std::error_code(e, std::generic_category());
    }
    out = DossierEquipe(fd, chemin);
    return {};
}

std::error_code etat_entree(const DossierEquipe& d, std::string_view nom, struct ::stat& st) {
    if (::fstatat(d.fd(), std::string(nom).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return derniere_erreur();
    return {};
}

std::error_code ecarter_obstacle(const DossierEquipe& d, std::string_view nom_vu) {
    const std::string nom(nom_vu);
    if (std::error_code ec = faute_injectee(EtapeEquipe::Dossier, d.chemin() / nom)) return ec;
    struct stat vu {};
    if (::fstatat(d.fd(), nom.c_str(), &vu, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::error_code{} : derniere_erreur();
    }
    if (S_ISDIR(vu.st_mode)) return {};
    // A rename moves the name only: a FIFO is not opened, a sparse file not
    // read, a link not followed.
    const std::string cible = nom_unique(nom + ".endommage");
    if (::renameat(d.fd(), nom.c_str(), d.fd(), cible.c_str()) != 0) {
        return errno == ENOENT ? std::error_code{} : derniere_erreur();
    }
    struct stat deplace {};
    if (::fstatat(d.fd(), cible.c_str(), &deplace, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(deplace.st_mode)) {
        // Someone made the folder between the look and the move: it goes
        // back where it belongs, or stays aside whole when the name is
        // taken again.
        if (::renameat2(d.fd(), cible.c_str(), d.fd(), nom.c_str(), RENAME_NOREPLACE) != 0 &&
            (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOTSUP)) {
            // A share without the flag: a folder renamed over a name can
            // replace only an empty folder, never a file or a filled one.
            (void)::renameat(d.fd(), cible.c_str(), d.fd(), nom.c_str());
        }
    }
    return {};
}

std::string nom_unique(std::string_view base) {
    unsigned char b[8] = {};
    if (RAND_bytes(b, sizeof b) != 1) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(t >> (8 * i));
    }
    static const char chiffres[] = "0123456789abcdef";
    std::string out(base);
    out += "." + std::to_string(::getpid()) + ".";
    for (unsigned char x : b) {
        out.push_back(chiffres[x >> 4]);
        out.push_back(chiffres[x & 0x0f]);
    }
    return out;
}

// ------------------------------------------------------------------ files

FichierLu lire_fichier_dans(const DossierEquipe& d, std::string_view nom_vu, std::size_t max) {
    const std::string nom(nom_vu);
    const fs::path chemin = d.chemin() / nom;
    if (std::error_code ec = faute_injectee(EtapeEquipe::Lire, chemin)) {
        return echec_errno(ec, chemin);
    }
    struct stat vu {};
    if (::fstatat(d.fd(), nom.c_str(), &vu, AT_SYMLINK_NOFOLLOW) != 0) {
        return echec_errno(derniere_erreur(), chemin);
    }
    if (!S_ISREG(vu.st_mode)) {
        return echec(IssueFichier::Refuse, chemin.string() + " : " + genre(vu.st_mode));
    }
    if (vu.st_size < 0 || static_cast<std::uintmax_t>(vu.st_size) > max) {
        return echec(IssueFichier::Refuse,
                     chemin.string() + " : " + std::to_string(vu.st_size) + " octets, trop pour un fichier d'équipe");
    }
    // No link followed, and a FIFO swapped in after the look cannot block
    // the open.
    const int fd = ouvrir_pour_lire(d.fd(), nom.c_str());
    if (fd < 0) {
        return echec_errno(derniere_erreur(), chemin);
    }
    struct stat ouvert {};
    if (::fstat(fd, &ouvert) != 0) {
        const std::error_code ec = derniere_erreur();
        ::close(fd);
        return echec_errno(ec, chemin);
    }
    if (!S_ISREG(ouvert.st_mode) || ouvert.st_dev != vu.st_dev || ouvert.st_ino != vu.st_ino) {
        ::close(fd);
        return echec(IssueFichier::Refuse, chemin.string() + " : remplacé pendant la lecture");
    }
    FichierLu f;
    f.atime_ns = ns(ouvert.st_atim);
    f.mtime_ns = ns(ouvert.st_mtim);
    const std::error_code ec = lire_jusqu_a_la_fin(fd, max, chemin, f.octets);
    ::close(fd);
    if (ec) {
        return echec_errno(ec, chemin);
    }
    if (f.octets.size() > max) {
        return echec(IssueFichier::Refuse, chemin.string() + " : a grandi pendant la lecture");
    }
    f.issue = IssueFichier::Lu;
    return f;
}

std::optional<Json> json_strict(std::string_view octets) {
    if (octets.size() >= 3 && static_cast<unsigned char>(octets[0]) == 0xEF &&
        static_cast<unsigned char>(octets[1]) == 0xBB && static_cast<unsigned char>(octets[2]) == 0xBF) {
        return std::nullopt;
    }
    // The parser refuses bytes that are not UTF-8, inside strings and out.
    return parse_json(octets);
}

namespace {

// Writes, stamps and syncs a file this process has just created; closes it.
std::error_code remplir(int fd, std::string_view octets, std::int64_t atime_ns, std::int64_t mtime_ns) {
    std::error_code ec;
    if (!sorting::write_full(fd, octets)) {
        ec = derniere_erreur();
    }
    if (!ec && (atime_ns != 0 || mtime_ns != 0)) {
        const struct timespec t[2] = {{static_cast<time_t>(atime_ns / 1'000'000'000), static_cast<long>(atime_ns % 1'000'000'000)},
                                      {static_cast<time_t>(mtime_ns / 1'000'000'000), static_cast<long>(mtime_ns % 1'000'000'000)}};
        if (::futimens(fd, t) != 0) {
            ec = derniere_erreur();
        }
    }
    if (!ec && ::fsync(fd) != 0) {
        ec = derniere_erreur();
    }
    if (::close(fd) != 0 && !ec) {
        ec = derniere_erreur();
    }
    return ec;
}

// A folder that cannot be synced (some network file systems) is no failure.
void synchroniser(const DossierEquipe& d) { (void)::fsync(d.fd()); }

}  // namespace

std::error_code ecrire_fichier_dans(const DossierEquipe& d, std::string_view nom_vu, std::string_view octets) {
    const std::string nom(nom_vu);
    if (std::error_code ec = faute_injectee(EtapeEquipe::Ecrire, d.chemin() / nom)) {
        return ec;
    }
    struct stat st {};
    if (::fstatat(d.fd(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
        if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    } else if (errno != ENOENT) {
        return derniere_erreur();
    }
    std::string temp;
    int fd = -1;
    for (int essai = 0; essai < 8 && fd < 0; ++essai) {
        temp = sorting::writer_temp_path(fs::path(nom)).string();
        fd = ::openat(d.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return derniere_erreur();
    }
    if (fd < 0) return std::make_error_code(std::errc::file_exists);
    std::error_code ec = remplir(fd, octets, 0, 0);
    if (!ec && ::renameat(d.fd(), temp.c_str(), d.fd(), nom.c_str()) != 0) {
        ec = derniere_erreur();
    }
    if (ec) {
        // Only ever the temporary this call created: O_EXCL made it.
        ::unlinkat(d.fd(), temp.c_str(), 0);
        return ec;
    }
    synchroniser(d);
    return {};
}

namespace {

bool sans_echange(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP; }

// The file at `nom` holds exactly `attendus`. Bytes, not times or inode
// numbers: a network client may answer those from a stale cache, and equal
// bytes replaced lose nothing (a version copy of them is kept).
bool contient(const DossierEquipe& d, const std::string& nom, std::string_view attendus) {
    const int fd = ouvrir_pour_lire(d.fd(), nom.c_str());
    if (fd < 0) return false;
    struct stat st {};
    std::string lu;
    const bool egal = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      !lire_jusqu_a_la_fin(fd, attendus.size(), d.chemin() / nom, lu) && lu == attendus;
    ::close(fd);
    return egal;
}

// Puts the synced temporary `temp` (holding `nouveau`) at `nom`.
IssueRemplacement poser(const DossierEquipe& d, const std::string& temp, const std::string& nom,
                        std::string_view nouveau, const FichierLu* lu, std::error_code& ec) {
    if (!lu) {
        if (::renameat2(d.fd(), temp.c_str(), d.fd(), nom.c_str(), RENAME_NOREPLACE) == 0) {
            return IssueRemplacement::Fait;
        }
        if (errno == EEXIST) return IssueRemplacement::Autre;
        if (!sans_echange(errno)) {
            ec = derniere_erreur();
            return IssueRemplacement::Erreur;
        }
        // A hard link is made only where the name is free.
        if (::linkat(d.fd(), temp.c_str(), d.fd(), nom.c_str(), 0) == 0) {
            ::unlinkat(d.fd(), temp.c_str(), 0);
            return IssueRemplacement::Fait;
        }
        if (errno == EEXIST) return IssueRemplacement::Autre;
        struct stat st {};
        if (::fstatat(d.fd(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return IssueRemplacement::Autre;
    } else {
        if (::renameat2(d.fd(), temp.c_str(), d.fd(), nom.c_str(), RENAME_EXCHANGE) == 0) {
            // `temp` now names what stood at `nom`.
            if (contient(d, temp, lu->octets)) {
                ::unlinkat(d.fd(), temp.c_str(), 0);
                return IssueRemplacement::Fait;
            }
            // Another station's file came out: it goes back, and ours is
            // removed only when it is ours that comes out again.
            if (::renameat2(d.fd(), temp.c_str(), d.fd(), nom.c_str(), RENAME_EXCHANGE) != 0) {
                ec = derniere_erreur();
                return IssueRemplacement::Erreur;
            }
            if (contient(d, temp, nouveau)) ::unlinkat(d.fd(), temp.c_str(), 0);
            return IssueRemplacement::Autre;
        }
        if (errno == ENOENT) {
            // The file read is gone: someone else moved it.
            ec = derniere_erreur();
            return contient(d, temp, nouveau) ? IssueRemplacement::Autre : IssueRemplacement::Erreur;
        }
        if (!sans_echange(errno)) {
            ec = derniere_erreur();
            return IssueRemplacement::Erreur;
        }
        if (!contient(d, nom, lu->octets)) return IssueRemplacement::Autre;
    }
    if (::renameat(d.fd(), temp.c_str(), d.fd(), nom.c_str()) != 0) {
        ec = derniere_erreur();
        return IssueRemplacement::Erreur;
    }
    return IssueRemplacement::Fait;
}

}  // namespace

IssueRemplacement remplacer_fichier_dans(const DossierEquipe& d, std::string_view nom_vu, std::string_view octets,
                                         const FichierLu* lu, const std::function<bool()>& encore,
                                         std::error_code& ec) {
    const std::string nom(nom_vu);
    if (encore && !encore()) return IssueRemplacement::Autre;
    ec = faute_injectee(EtapeEquipe::Ecrire, d.chemin() / nom);
    if (ec) return IssueRemplacement::Erreur;
    std::string temp;
    int fd = -1;
    for (int essai = 0; essai < 8 && fd < 0; ++essai) {
        temp = sorting::writer_temp_path(fs::path(nom)).string();
        fd = ::openat(d.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            ec = derniere_erreur();
            return IssueRemplacement::Erreur;
        }
    }
    if (fd < 0) {
        ec = std::make_error_code(std::errc::file_exists);
        return IssueRemplacement::Erreur;
    }
    ec = remplir(fd, octets, 0, 0);
    IssueRemplacement issue = IssueRemplacement::Erreur;
    if (!ec) {
        issue = poser(d, temp, nom, octets, lu, ec);
    }
    if (issue != IssueRemplacement::Fait) {
        // Only ever the temporary this call created, when it is still ours.
        if (contient(d, temp, octets)) ::unlinkat(d.fd(), temp.c_str(), 0);
        return issue;
    }
    synchroniser(d);
    return issue;
}

std::error_code creer_fichier_exclusif(const DossierEquipe& d, std::string_view nom_vu, std::string_view octets,
                                       std::int64_t atime_ns, std::int64_t mtime_ns) {
    const std::string nom(nom_vu);
    if (std::error_code ec = faute_injectee(EtapeEquipe::Copie, d.chemin() / nom)) {
        return ec;
    }
    const int fd = ::openat(d.fd(), nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return derniere_erreur();
    }
    if (std::error_code ec = remplir(fd, octets, atime_ns, mtime_ns)) {
        // Only ever the file this call created: O_EXCL made it.
        ::unlinkat(d.fd(), nom.c_str(), 0);
        return ec;
    }
    synchroniser(d);
    return {};
}

std::error_code supprimer_entree(const DossierEquipe& d, std::string_view nom_vu) {
    const std::string nom(nom_vu);
    if (std::error_code ec = faute_injectee(EtapeEquipe::Supprimer, d.chemin() / nom)) {
        return ec;
    }
    // Without AT_REMOVEDIR a folder is refused (EISDIR).
    if (::unlinkat(d.fd(), nom.c_str(), 0) != 0) {
        return derniere_erreur();
    }
    return {};
}

bool retirer_si_le_sien(const DossierEquipe& d, std::string_view nom_vu, std::string_view suffixe,
                        const std::function<bool(const struct ::stat&)>& est_le_sien) {
    const std::string nom(nom_vu);
    if (faute_injectee(EtapeEquipe::Supprimer, d.chemin() / nom)) return false;
    const int fd = d.fd();
    const std::string a_part = nom_unique(nom) + std::string(suffixe);
    if (::renameat(fd, nom.c_str(), fd, a_part.c_str()) != 0) return false;
    struct stat st {};
    if (::fstatat(fd, a_part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && est_le_sien(st)) {
        return ::unlinkat(fd, a_part.c_str(), 0) == 0;
    }
    if (::renameat2(fd, a_part.c_str(), fd, nom.c_str(), RENAME_NOREPLACE) == 0) return false;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // No such rename here: a hard link is made only where the name is free.
        if (::linkat(fd, a_part.c_str(), fd, nom.c_str(), 0) == 0) ::unlinkat(fd, a_part.c_str(), 0);
    }
    return false;
}

}  // namespace quenza::team
