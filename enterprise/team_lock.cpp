/*
 * Takes, checks and releases a lock file with plain POSIX calls. Taking returns the identity of
 * the file it created; the caller carries that value, and the later check compares it with
 * whatever then stands at the path. Release removes the file only after that same check passes.
 * Each failed system call is read from errno at once and sorted into one of the refusal outcomes,
 * with a text saying why.
 */
#include "enterprise/team_lock.h"

#include "enterprise/team_files.h"
#include "platform/json.h"
#include "sorting/posix_io.h"

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::enterprise {

namespace {

// Reads errno, so it must run straight after the failed call, before a close or an unlink can
// overwrite it.
std::error_code derniere_erreur() { return std::error_code(errno, std::generic_category()); }

// One integer per time makes equality exact: 2 s and 5 ns become 2000000005.
std::int64_t ns(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Invalid UTF-8 is replaced instead of throwing, and any other failure gives an empty JSON string,
// so the lock content stays valid JSON.
std::string json_ascii(const std::string& s) {
    try {
        return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
    } catch (...) {
        return "\"\"";
    }
}

// An absent path counts as offline: a create that fails this way lacks the folder, not the file.
// Unlisted classes count as busy.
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

// A name no other station can choose: the stale lock is moved there.
fs::path nom_de_casse(const fs::path& chemin) {
    // If the random generator fails, the clock's bytes stand in; the process id is in the name
    // either way.
    unsigned char b[8] = {};
    if (RAND_bytes(b, sizeof b) != 1) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(t >> (8 * i));
    }
    static const char chiffres[] = "0123456789abcdef";
    std::string suffixe = "." + std::to_string(::getpid()) + ".";
    for (unsigned char x : b) {
        suffixe.push_back(chiffres[x >> 4]);
        suffixe.push_back(chiffres[x & 0x0f]);
    }
    // The suffix is appended to the full path, so the renamed file stays in the same folder and
    // the rename stays within one file system.
    fs::path p = chemin;
    p += suffixe + ".casse";
    return p;
}

// The change time is left out because a rename may itself alter it.
bool meme_fichier(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && ns(a.st_mtim) == ns(b.st_mtim) && a.st_size == b.st_size;
}

}  // namespace

std::string contenu_verrou(const std::string& poste, const std::string& t) {
    return "{\"poste\": " + json_ascii(poste) + ", \"t\": " + json_ascii(t) + "}";
}

PriseVerrou _equipe_prendre_verrou(const fs::path& chemin, const std::string& poste, const std::string& t,
                                   std::chrono::system_clock::time_point maintenant) {
    const std::string contenu = contenu_verrou(poste, t);
    for (int essai = 0; essai < 2; ++essai) {
        if (std::error_code ec = faute_injectee(EtapeEquipe::Verrou, chemin)) {
            return refus(issue_de(ec), chemin.string() + " : " + ec.message());
        }
        // With O_EXCL the create fails with EEXIST when anything is at the path, even a dangling
        // symbolic link, so one caller at most gets a descriptor.
        const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            std::error_code ec;
            if (!sorting::write_full(fd, contenu)) {
                ec = derniere_erreur();
            }
            struct stat st {};
            // Measured after the write, which changes the file's times; an earlier measure would
            // not match at the later check.
            if (!ec && ::fstat(fd, &st) != 0) {
                ec = derniere_erreur();
            }
            ::close(fd);
            if (ec) {
                // Our own half-made lock: it would block every station for
                // 30 s. It is ours, the exclusive create says so.
                ::unlink(chemin.c_str());
                return refus(issue_de(ec), chemin.string() + " : " + ec.message());
            }
            PriseVerrou pris;
            pris.issue = IssueVerrou::Pris;
            pris.verrou = {chemin, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           ns(st.st_mtim), ns(st.st_ctim)};
            return pris;
        }
        const std::error_code ec = derniere_erreur();
        if (ec.value() != EEXIST) {
            return refus(issue_de(ec), chemin.string() + " : " + ec.message());
        }
        struct stat mesure {};
        if (::lstat(chemin.c_str(), &mesure) != 0) {
            const std::error_code e = derniere_erreur();
            if (e.value() == ENOENT) continue;  // released meanwhile
            return refus(issue_de(e), chemin.string() + " : " + e.message());
        }
        if (!S_ISREG(mesure.st_mode)) {
            // Nothing of ours makes anything but a file there.
            return refus(IssueVerrou::Occupe, chemin.string() + " : pas un fichier, laissé en place");
        }
        const auto mtime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns(mesure.st_mtim))));
        // An age of exactly 30 s still counts as held, and so does a modification time in the
        // future, whose age is negative.
        if (maintenant - mtime <= AGE_VERROU_ABANDONNE) {
            return refus(IssueVerrou::Occupe, {});
        }
        const fs::path casse = nom_de_casse(chemin);
        if (::rename(chemin.c_str(), casse.c_str()) != 0) {
            const std::error_code e = derniere_erreur();
            if (e.value() == ENOENT) continue;  // someone else broke it first
            return refus(issue_de(e), chemin.string() + " : " + e.message());
        }
        struct stat deplace {};
        const bool le_meme = ::lstat(casse.c_str(), &deplace) == 0 && meme_fichier(mesure, deplace);
        ::unlink(casse.c_str());
        if (!le_meme) {
            // A fresh lock taken between the measure and the rename: its
            // holder will find it gone and fail its save; putting it back
            // could hide that another save ran meanwhile.
            return refus(IssueVerrou::Occupe, chemin.string() + " : verrou repris entre-temps");
        }
    }
    // Reached when the second try also ended without a lock, for instance after breaking another
    // stale one.
    return refus(IssueVerrou::Occupe, {});
}

bool verrou_toujours_tenu(const VerrouEquipe& v) {
    struct stat st {};
    if (::lstat(v.chemin.c_str(), &st) != 0) {
        return false;
    }
    // The change time counts here, unlike in the comparison after a rename: the holder never
    // renames its lock, so any difference means it is lost.
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == v.dev &&
           static_cast<std::uint64_t>(st.st_ino) == v.ino && ns(st.st_mtim) == v.mtime_ns &&
           ns(st.st_ctim) == v.ctime_ns;
}

void liberer_verrou(const VerrouEquipe& v) {
    if (verrou_toujours_tenu(v)) {
        (void)supprimer_entree(v.chemin);
    }
}

}  // namespace quenza::enterprise
