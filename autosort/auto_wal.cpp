#include "autosort/auto_wal.h"

#include "platform/error_log.h"
#include "sorting/destination_index.h"
#include "sorting/durable_write.h"
#include "sorting/hash_cache.h"
#include "sorting/posix_io.h"
#include "sorting/sized_file.h"
#include "sorting/transfer.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::autosort {

namespace {

std::atomic<const ScopedJournalAvanceFault::Refus*> g_refus{nullptr};

fs::path dossier_de(const fs::path& fichier) {
    fs::path d = fichier.parent_path();
    return d.empty() ? fs::path(".") : d;
}

// A line cut by a crash: the next one starts on a line of its own.
bool fin_dechiree(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) {
        return false;
    }
    char dernier = '\n';
    return ::pread(fd, &dernier, 1, st.st_size - 1) == 1 && dernier != '\n';
}

enum class Presence { Rien, Fichier, Autre };

Presence presence(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Presence::Rien : Presence::Autre;
    }
    return S_ISREG(st.st_mode) ? Presence::Fichier : Presence::Autre;
}

struct Annonce {
    ActivityEntry entree;
    bool confirme = false;
    bool abandonne = false;
};

}  // namespace

namespace {

// The SHA-256 of the regular file at `p`, read through the one open that
// checked it (never through a link, never waiting on a pipe), and its
// status from that open.
std::optional<std::string> empreinte_tenue(const fs::path& p, struct stat& st) {
    const int fd = sorting::open_regular(p.c_str(), st);
    if (fd < 0) {
        return std::nullopt;
    }
    std::error_code ec;
    auto h = sorting::_calculer_hash_descripteur(fd, {}, ec);
    ::close(fd);
    return ec ? std::nullopt : h;
}

}  // namespace

bool meme_contenu(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    const auto ha = empreinte_tenue(a, sa);
    const auto hb = ha ? empreinte_tenue(b, sb) : std::nullopt;
    return ha && hb && *ha == *hb;
}

bool copie_verifiee(const fs::path& original, const fs::path& copie, struct stat& vu) {
    struct stat sc {};
    const auto hc = empreinte_tenue(copie, sc);
    // A copy this program made is its own user's: a file someone else put
    // under the copy's name, even of the same bytes, never stands for it.
    if (!hc || sc.st_uid != ::geteuid()) {
        return false;
    }
    const auto ho = empreinte_tenue(original, vu);
    if (!ho || *ho != *hc || (vu.st_dev == sc.st_dev && vu.st_ino == sc.st_ino)) {
        return false;
    }
    // A copy carries its original's modification time: a file of the same
    // bytes written later under the original's name is no copy's original.
    // Two seconds cover the coarsest time a destination keeps (FAT).
    const std::int64_t ecart = (static_cast<std::int64_t>(vu.st_mtim.tv_sec) - sc.st_mtim.tv_sec) * 1'000'000'000LL +
                               (vu.st_mtim.tv_nsec - sc.st_mtim.tv_nsec);
    return ecart <= 2'000'000'000LL && ecart >= -2'000'000'000LL;
}

// Hidden temporaries of a copy towards `destination` that a kill left: the
// move's own and the one its copy made of that name in turn.
void retirer_copies_temporaires(const fs::path& destination) {
    const std::string nom_cible = destination.filename().string();
    const std::string simple = "." + nom_cible + ".QUENZA-copy-";
    const std::string double_ = ".." + nom_cible + ".QUENZA-copy-";
    std::error_code ec;
    fs::directory_iterator it(dossier_de(destination), ec);
    if (ec) {
        return;
    }
    std::vector<fs::path> a_retirer;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if ((nom.rfind(simple, 0) == 0 || nom.rfind(double_, 0) == 0) && sorting::est_copie_temporaire(nom)) {
            a_retirer.push_back(it->path());
        }
    }
    for (const auto& p : a_retirer) {
        std::error_code rec;
        fs::remove(p, rec);
    }
}

fs::path fichier_faits_avance(const fs::path& journal_avance) {
    return fs::path(journal_avance.native() + ".faits");
}

namespace {

// The record, made empty when missing: never through a link.
fs::path creer_faits_avance(const fs::path& journal_avance) {
    const fs::path faits = fichier_faits_avance(journal_avance);
    std::error_code ec;
    fs::create_directories(dossier_de(faits), ec);
    const int fd = ::open(faits.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    return faits;
}

// The write-ahead file was written by a version that wrote down nothing
// its moves made: their temporaries are known by their names alone.
bool sans_faits(const fs::path& journal_avance) {
    std::error_code ec;
    return !fs::exists(fs::symlink_status(fichier_faits_avance(journal_avance), ec));
}

}  // namespace

TemoinAvance::TemoinAvance(const fs::path& journal_avance, std::vector<fs::path> racines)
    : noteur_(creer_faits_avance(journal_avance), std::move(racines)) {}

void retirer_faits_avance(const fs::path& journal_avance, bool effacer) {
    operations::retirer_temporaires_notes(fichier_faits_avance(journal_avance), effacer);
}

JournalAvance::JournalAvance(fs::path fichier) : fichier_(std::move(fichier)) {}

JournalAvance::~JournalAvance() { fermer(); }

void JournalAvance::fermer() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool JournalAvance::ecrire(const std::string& ligne) {
    if (fd_ < 0) {
        std::error_code ec;
        fs::create_directories(dossier_de(fichier_), ec);
        if (ec) {
            return false;
        }
        cree_ = !fs::exists(fichier_, ec);
        fd_ = ::open(fichier_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            return false;
        }
    }
    std::string texte = ligne + "\n";
    if (fin_dechiree(fd_)) {
        texte.insert(texte.begin(), '\n');
    }
    if (!sorting::write_full(fd_, texte) || ::fdatasync(fd_) != 0) {
        return false;
    }
    if (cree_) {
        // The file's name must survive a power cut as well as its lines.
        cree_ = false;
        sorting::sync_folder(dossier_de(fichier_));
    }
    return true;
}

bool JournalAvance::annoncer(const ActivityEntry& entree) {
    if (const auto* refus = g_refus.load(std::memory_order_acquire); refus && (*refus)("pending", entree.id_texte())) {
        return false;
    }
    Json ligne = Json::object();
    ligne["etat"] = "pending";
    ligne["entree"] = entree.to_json();
    std::string texte;
    try {
        texte = ligne.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return false;
    }
    return ecrire(texte);
}

bool JournalAvance::confirmer(const std::string& id) { return marquer("committed", id); }

bool JournalAvance::abandonner(const std::string& id) { return marquer("abandoned", id); }

bool JournalAvance::marquer(const char* etat, const std::string& id) {
    if (const auto* refus = g_refus.load(std::memory_order_acquire); refus && (*refus)(etat, id)) {
        return false;
    }
    Json ligne = Json::object();
    ligne["etat"] = etat;
    ligne["id"] = id;
    return ecrire(ligne.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::vector<LigneAvance> lire_journal_avance(const fs::path& fichier) {
    std::vector<LigneAvance> out;
    std::ifstream in(fichier, std::ios::binary);
    if (!in) {
        return out;
    }
    std::string ligne;
    while (std::getline(in, ligne)) {
        auto v = parse_json(ligne);
        if (!v || !v->is_object()) {
            continue;
        }
        const std::string etat = json_string(*v, "etat");
        if (etat == "pending" && v->contains("entree") && (*v)["entree"].is_object()) {
            LigneAvance l;
            l.entree = ActivityEntry::from_json((*v)["entree"]);
            l.id = l.entree.id_texte();
            if (!l.id.empty()) {
                out.push_back(std::move(l));
            }
        } else if (etat == "committed" || etat == "abandoned") {
            LigneAvance l;
            l.confirme = etat == "committed";
            l.abandonne = !l.confirme;
            l.id = json_string(*v, "id");
            if (!l.id.empty()) {
                out.push_back(std::move(l));
            }
        }
    }
    return out;
}

Reprise _auto_reconcilier(const fs::path& fichier, const std::unordered_set<std::string>& ids_connus) {
    Reprise r;
    // What the moves made goes first, by what was written down: the source
    // of a move across volumes renamed aside just before its removal is
    // removed then, as the move would have, and a copy cut off midway goes.
    const bool par_noms = sans_faits(fichier);
    retirer_faits_avance(fichier, false);
    std::vector<std::string> ordre;
    std::map<std::string, Annonce> annonces;
    for (LigneAvance& l : lire_journal_avance(fichier)) {
        if (l.abandonne) {
            if (auto it = annonces.find(l.id); it != annonces.end() && !it->second.confirme) {
                it->second.abandonne = true;
            }
        } else if (!l.confirme) {
            if (annonces.count(l.id) != 0) {
                continue;
            }
            ordre.push_back(l.id);
            annonces[l.id].entree = std::move(l.entree);
        } else if (auto it = annonces.find(l.id); it != annonces.end()) {
            it->second.confirme = true;
        }
    }

    // A destination is announced again only once it was found free: an
    // earlier move that names it never ended there, whatever stands there
    // now (the later move's file).
    std::map<std::string, std::size_t> derniere_annonce;
    for (std::size_t i = 0; i < ordre.size(); ++i) {
        derniere_annonce[annonces[ordre[i]].entree.dst.value_or(std::string())] = i;
    }

    for (std::size_t i = 0; i < ordre.size(); ++i) {
        const std::string& id = ordre[i];
        if (ids_connus.count(id) != 0) {
            continue;
        }
        Annonce& a = annonces[id];
        const fs::path src(a.entree.src.value_or(std::string()));
        const fs::path dst(a.entree.dst.value_or(std::string()));
        if (a.confirme) {
            r.faits.push_back(a.entree);
            continue;
        }
        if (a.abandonne) {
            ++r.non_faits;
            continue;
        }
        if (src.empty() || dst.empty()) {
            ++r.incertains;
            continue;
        }
        if (derniere_annonce[dst.string()] != i) {
            if (presence(src) == Presence::Fichier) {
                ++r.non_faits;
            } else {
                log_error("Reprise du rangement automatique : fichier parti de sa place sans être rangé : " +
                          log_name(src));
                ++r.incertains;
            }
            continue;
        }
        const Presence ps = presence(src);
        const Presence pd = presence(dst);
        if (pd == Presence::Fichier && ps == Presence::Rien) {
            r.faits.push_back(a.entree);
        } else if (ps == Presence::Fichier && pd == Presence::Rien) {
            if (par_noms) {
                retirer_copies_temporaires(dst);
            }
            ++r.non_faits;
        } else if (struct stat vu {}; ps == Presence::Fichier && pd == Presence::Fichier &&
                                      !sorting::_meme_volume(src, dossier_de(dst)) && copie_verifiee(src, dst, vu)) {
            // The verified copy had taken its place; only the removal of the
            // source was left to do. Only the file judged goes. On one volume
            // the move is a rename, never at both places: the same bytes
            // there are two files, and both stay.
            // Its name aside is written down, for a kill before it goes.
            const TemoinAvance temoin(fichier, {dossier_de(src)});
            if (sorting::_supprimer_si_meme_fichier(src, vu)) {
                sorting::sync_folder(dossier_de(src));
                r.faits.push_back(a.entree);
            } else {
                log_error("Reprise du rangement automatique : source laissée en place : " + log_name(src));
                ++r.incertains;
            }
        } else {
            log_error("Reprise du rangement automatique : déplacement indéterminé laissé tel quel : " + log_name(src) +
                      " -> " + log_name(dst));
            // Nothing arrived: a copy cut off midway is only a leftover,
            // whatever became of the source since.
            if (pd == Presence::Rien && par_noms) {
                retirer_copies_temporaires(dst);
            }
            ++r.incertains;
        }
    }
    return r;
}

bool effacer_journal_avance(const fs::path& fichier) {
    std::error_code ec;
    fs::remove(fichier, ec);
    if (ec) {
        return false;
    }
    sorting::sync_folder(dossier_de(fichier));
    // Only now: a write-ahead file left without it would be taken for an
    // older version's.
    retirer_faits_avance(fichier, true);
    return true;
}

ScopedJournalAvanceFault::ScopedJournalAvanceFault(Refus refuser) : refuser_(std::move(refuser)) {
    g_refus.store(&refuser_, std::memory_order_release);
}

ScopedJournalAvanceFault::~ScopedJournalAvanceFault() { g_refus.store(nullptr, std::memory_order_release); }

}  // namespace quenza::autosort
