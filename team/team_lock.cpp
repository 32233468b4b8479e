#include "team/team_lock.h"

#include "platform/json.h"
#include "sorting/posix_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenza::team {

namespace {

using std::chrono::steady_clock;

// Between two tries of a lock another save holds.
constexpr std::chrono::milliseconds PAUSE_VERROU{50};
// Tries in a row without a pause (the lock was gone, or has just been
// broken or moved aside), so that a cache that never agrees cannot spin.
constexpr int ESSAIS_IMMEDIATS_MAX = 4;

std::error_code derniere_erreur() { return std::error_code(errno, std::generic_category()); }

std::int64_t ns(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string json_ascii(const std::string& s) {
    try {
        return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
    } catch (...) {
        return "\"\"";
    }
}

IssueVerrou issue_de(const std::error_code& ec) {
    switch (classer(ec)) {
        case ClasseErreur::LectureSeule: return IssueVerrou::LectureSeule;
        case ClasseErreur::Absent:
        case ClasseErreur::HorsLigne: return IssueVerrou::HorsLigne;
        default: return IssueVerrou::Occupe;
    }
}

PriseVerrou refus(IssueVerrou issue, std::string raison) {
    PriseVerrou p;
    p.issue = issue;
    p.raison = std::move(raison);
    return p;
}

bool meme_entree(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

bool meme_fichier(const struct stat& a, const struct stat& b) {
    return meme_entree(a, b) && ns(a.st_mtim) == ns(b.st_mtim) && a.st_size == b.st_size;
}

// What stands at the lock's name, seen through an open, which reaches the
// server where a look at the name may be answered from a stale cache.
enum class Constat { Absent, Frais, Abandonne, PasUnFichier, Erreur };

struct Examen {
    Constat constat = Constat::Erreur;
    struct stat mesure {};
    std::error_code ec;
};

Examen examiner(const DossierEquipe& equipe, const std::string& nom, std::chrono::system_clock::time_point maintenant) {
    Examen x;
    const fs::path chemin = equipe.chemin() / nom;
    int fd = -1;
    std::error_code ec = faute_injectee(EtapeEquipe::VerrouLu, chemin);
    if (!ec) {
        fd = ::openat(equipe.fd(), nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) ec = derniere_erreur();
    }
    if (fd < 0) {
        if (ec.value() == ENOENT) {
            x.constat = Constat::Absent;
            return x;
        }
        if (ec.value() == ELOOP || ec.value() == ENXIO) {
            // A link (dangling or not), or a socket: no lock of ours.
            if (::fstatat(equipe.fd(), nom.c_str(), &x.mesure, AT_SYMLINK_NOFOLLOW) == 0) {
                x.constat = Constat::PasUnFichier;
                return x;
            }
            ec = derniere_erreur();
            if (ec.value() == ENOENT) {
                x.constat = Constat::Absent;
                return x;
            }
        }
        x.ec = ec;
        return x;
    }
    const bool lu = ::fstat(fd, &x.mesure) == 0;
    if (!lu) x.ec = derniere_erreur();
    ::close(fd);
    if (!lu) return x;
    if (!S_ISREG(x.mesure.st_mode)) {
        x.constat = Constat::PasUnFichier;
        return x;
    }
    const auto mtime = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns(x.mesure.st_mtim))));
    // Behind or ahead: a lock dated far in the future (a clock set wrong)
    // would otherwise block every save for as long.
    const auto ecart = maintenant - mtime;
    x.constat = ecart > AGE_VERROU_ABANDONNE || ecart < -AGE_VERROU_ABANDONNE ? Constat::Abandonne : Constat::Frais;
    return x;
}

// Moves the entry measured in `x` to a name of this station's own. True
// when what moved is what was measured; a fresh lock taken meanwhile, moved
// by mistake, is not put back (its holder finds it gone and fails its save;
// putting it back could hide that another save ran meanwhile).
bool ecarter(const DossierEquipe& equipe, const std::string& nom, const Examen& x, bool garder, std::string& raison) {
    const std::string cible = nom_unique(nom + (garder ? ".endommage" : "")) + (garder ? "" : ".casse");
    if (::renameat(equipe.fd(), nom.c_str(), equipe.fd(), cible.c_str()) != 0) {
        // Gone already: someone else moved it first, which is as good.
        if (errno == ENOENT) return true;
        raison = (equipe.chemin() / nom).string() + " : " + derniere_erreur().message();
        return false;
    }
    struct stat deplace {};
    const bool vu = ::fstatat(equipe.fd(), cible.c_str(), &deplace, AT_SYMLINK_NOFOLLOW) == 0;
    const bool le_meme = vu && (garder ? meme_entree(x.mesure, deplace) : meme_fichier(x.mesure, deplace));
    // A broken lock is of no use to anyone; a non-file stays aside, as
    // found (a folder may hold someone's files).
    if (!garder || (vu && S_ISREG(deplace.st_mode) && !le_meme)) {
        ::unlinkat(equipe.fd(), cible.c_str(), 0);
    }
    if (!le_meme) raison = (equipe.chemin() / nom).string() + " : verrou repris entre-temps";
    return le_meme;
}

}  // namespace

std::string contenu_verrou(const std::string& poste, const std::string& t) {
    return "{\"poste\": " + json_ascii(poste) + ", \"t\": " + json_ascii(t) + "}";
}

namespace {

PriseVerrou prendre(const DossierEquipe& equipe, const std::string& nom, const std::string& poste,
                    const std::string& t, std::chrono::system_clock::time_point maintenant,
                    std::chrono::milliseconds attente) {
    const std::string contenu = contenu_verrou(poste, t);
    const fs::path chemin = equipe.chemin() / nom;
    const auto fin = steady_clock::now() + attente;
    int immediats = 0;
    bool refus_lecture_seule = false;
    for (int tour = 0;; ++tour) {
        std::error_code ec = faute_injectee(EtapeEquipe::Verrou, chemin);
        int fd = -1;
        if (!ec) {
            fd = ::openat(equipe.fd(), nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) ec = derniere_erreur();
        }
        if (fd >= 0) {
            if (!sorting::write_full(fd, contenu)) ec = derniere_erreur();
            struct stat st {};
            if (!ec && ::fstat(fd, &st) != 0) ec = derniere_erreur();
            ::close(fd);
            if (ec) {
                // Our own half-made lock: it would block every station for
                // 30 s. It is ours, the exclusive create says so.
                ::unlinkat(equipe.fd(), nom.c_str(), 0);
                return refus(issue_de(ec), chemin.string() + " : " + ec.message());
            }
            PriseVerrou pris;
            pris.issue = IssueVerrou::Pris;
            const int copie = ::fcntl(equipe.fd(), F_DUPFD_CLOEXEC, 0);
            if (copie < 0) {
                const std::error_code e = derniere_erreur();
                ::unlinkat(equipe.fd(), nom.c_str(), 0);
                return refus(IssueVerrou::Occupe, chemin.string() + " : " + e.message());
            }
            pris.verrou.dossier = DossierEquipe(copie, equipe.chemin());
            pris.verrou.nom = nom;
            pris.verrou.dev = static_cast<std::uint64_t>(st.st_dev);
            pris.verrou.ino = static_cast<std::uint64_t>(st.st_ino);
            pris.verrou.mtime_ns = ns(st.st_mtim);
            pris.verrou.ctime_ns = ns(st.st_ctim);
            return pris;
        }
        const bool existe = ec.value() == EEXIST;
        const bool refuse = classer(ec) == ClasseErreur::LectureSeule;
        if (!existe && !refuse) {
            return refus(issue_de(ec), chemin.string() + " : " + ec.message());
        }
        // A share may answer a lost race with EPERM: what is there decides.
        // Ages are measured against the clock the save started with: a
        // lock the first look found fresh is not broken by the wait itself.
        const Examen x = examiner(equipe, nom, maintenant);
        bool tout_de_suite = false;
        std::string raison;
        switch (x.constat) {
            case Constat::Erreur: return refus(issue_de(x.ec), chemin.string() + " : " + x.ec.message());
            case Constat::Absent:
                if (refuse) {
                    // No lock there, and the create refused: read-only only
                    // when no file at all can be made in the team folder.
                    const std::string essai = nom_unique("." + nom) + ".essai";
                    std::error_code e = faute_injectee(EtapeEquipe::Verrou, equipe.chemin() / essai);
                    if (!e) {
                        const int f = ::openat(equipe.fd(), essai.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                        if (f < 0) {
                            e = derniere_erreur();
                        } else {
                            ::close(f);
                            ::unlinkat(equipe.fd(), essai.c_str(), 0);
                        }
                    }
                    if (e) return refus(issue_de(e), chemin.string() + " : " + ec.message());
                    refus_lecture_seule = true;
                } else {
                    // Released: the create's answer came from a cache.
                    tout_de_suite = true;
                }
                break;
            case Constat::Frais: break;
            case Constat::Abandonne:
            case Constat::PasUnFichier:
                if (!ecarter(equipe, nom, x, x.constat == Constat::PasUnFichier, raison)) {
                    return refus(IssueVerrou::Occupe, raison);
                }
                tout_de_suite = true;
                break;
        }
        // A lock just found gone, broken or moved aside is tried again at
        // once, even when the wait is over: that try waits for no one.
        if (tout_de_suite && immediats < ESSAIS_IMMEDIATS_MAX) {
            ++immediats;
            continue;
        }
        if (steady_clock::now() >= fin || tour >= 1000) {
            return refus(IssueVerrou::Occupe, refus_lecture_seule ? chemin.string() + " : " + ec.message() : std::string());
        }
        immediats = 0;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(PAUSE_VERROU, fin - steady_clock::now()));
    }
}

}  // namespace

PriseVerrou _equipe_prendre_verrou(const DossierEquipe& equipe, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant,
                                   std::chrono::milliseconds attente) {
    return prendre(equipe, std::string(FICHIER_VERROU_EQUIPE), poste, t, maintenant, attente);
}

PriseVerrou _equipe_prendre_verrou(const fs::path& chemin, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant,
                                   std::chrono::milliseconds attente) {
    const fs::path parent = chemin.parent_path().empty() ? fs::path(".") : chemin.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const std::error_code ec = derniere_erreur();
        return refus(issue_de(ec), parent.string() + " : " + ec.message());
    }
    const DossierEquipe dossier(fd, parent);
    return prendre(dossier, chemin.filename().string(), poste, t, maintenant, attente);
}

bool verrou_toujours_tenu(const VerrouEquipe& v) {
    if (!v.dossier) return false;
    struct stat st {};
    if (::fstatat(v.dossier.fd(), v.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == v.dev &&
           static_cast<std::uint64_t>(st.st_ino) == v.ino && ns(st.st_mtim) == v.mtime_ns &&
           ns(st.st_ctim) == v.ctime_ns;
}

void liberer_verrou(const VerrouEquipe& v) {
    if (!verrou_toujours_tenu(v)) return;
    // Another station may break the lock and take its own between the look
    // above and the removal: only this lock goes (the move aside changes
    // its ctime, not these).
    (void)retirer_si_le_sien(v.dossier, v.nom, ".libere", [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == v.dev &&
               static_cast<std::uint64_t>(st.st_ino) == v.ino && ns(st.st_mtim) == v.mtime_ns;
    });
}

}  // namespace quenza::team
