#include "operations/content_ends.h"

#include "platform/worker_thread.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::operations {

namespace {

std::mutex g_seam_mutex;
std::function<void()> g_apres;

// Groups a thread takes at a time: a checkpoint between two lots.
constexpr std::size_t LOT_GROUPES = 16;
// Fewer files than this are read by the caller alone.
constexpr std::size_t LUS_PAR_FIL = 256;
// The files of a group kept open between their two reads, at most; a
// larger group has its files opened again for their last blocks.
constexpr std::size_t GARDES_MAX = 16;

bool lire_tout(int fd, char* tampon, std::size_t n, std::uint64_t decalage) {
    while (n > 0) {
        const ssize_t lu = ::pread(fd, tampon, n, static_cast<off_t>(decalage));
        if (lu < 0 && errno == EINTR) {
            continue;
        }
        if (lu <= 0) {
            return false;  // an error, or the file shrank since its stat
        }
        tampon += lu;
        n -= static_cast<std::size_t>(lu);
        decalage += static_cast<std::uint64_t>(lu);
    }
    return true;
}

// A digest of the bytes in four lanes of words, so the multiplications
// overlap. Any digest does: equal bytes give equal digests, and files whose
// digests meet are hashed in full.
std::uint64_t condenser(const char* octets, std::size_t n) {
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    std::uint64_t voies[4] = {n, n ^ 0x243F6A8885A308D3ull, n ^ 0x13198A2E03707344ull, n ^ 0xA4093822299F31D0ull};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int v = 0; v < 4; ++v) {
            std::uint64_t w = 0;
            std::memcpy(&w, octets + i + 8 * v, 8);
            voies[v] = (voies[v] ^ w) * K;
            voies[v] ^= voies[v] >> 32;
        }
    }
    std::uint64_t h = 0;
    for (int v = 0; v < 4; ++v) {
        h = (h ^ voies[v]) * K;
        h ^= h >> 29;
    }
    for (; i < n; ++i) {
        h = (h ^ static_cast<unsigned char>(octets[i])) * K;
    }
    return h ^ (h >> 32);
}

struct Bouts {
    sorting::FileStatus statut;
    std::uint64_t empreinte = 0;
};

// Opens a file that must still be regular and of its recorded size; -1
// otherwise.
int ouvrir(const std::string& chemin, std::uint64_t taille, struct stat& st) {
    const int fd = sorting::open_regular(chemin.c_str(), st);
    if (fd >= 0 && static_cast<std::uint64_t>(st.st_size) != taille) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The status of the file and a digest of its first block (of the whole file
// when it holds at most two blocks); none when it cannot be opened or read,
// is not a regular file or no longer has its recorded size. The file stays
// open in `*garde` when given.
std::optional<Bouts> lire_tete(const std::string& chemin, std::uint64_t taille, char* tampon, int* garde) {
    struct stat st {};
    const int fd = ouvrir(chemin, taille, st);
    if (fd < 0) {
        return std::nullopt;
    }
    constexpr std::uint64_t bloc = BoutsContenus::BLOC;
    const auto n = static_cast<std::size_t>(taille <= 2 * bloc ? taille : bloc);
    std::optional<Bouts> r;
    if (lire_tout(fd, tampon, n, 0)) {
        r = Bouts{sorting::file_status_from_stat(st), condenser(tampon, n)};
    }
    if (r && garde) {
        *garde = fd;
    } else {
        ::close(fd);
    }
    return r;
}

// A digest of the file's last block, read through `fd` or, when it is -1,
// from the file opened again with the status it had at its first read.
std::optional<std::uint64_t> lire_queue(const std::string& chemin, std::uint64_t taille, char* tampon, int fd,
                                        const sorting::FileStatus& statut) {
    constexpr std::uint64_t bloc = BoutsContenus::BLOC;
    const bool rouvert = fd < 0;
    if (rouvert) {
        struct stat st {};
        fd = ouvrir(chemin, taille, st);
        if (fd < 0) {
            return std::nullopt;
        }
        if (!meme_statut(sorting::file_status_from_stat(st), statut)) {
            ::close(fd);
            return std::nullopt;
        }
    }
    std::optional<std::uint64_t> r;
    if (lire_tout(fd, tampon, bloc, taille - bloc)) {
        r = condenser(tampon, bloc);
    }
    if (rouvert) {
        ::close(fd);
    }
    return r;
}

// Runs of equal digests in `v` (sorted here): `seul` gets each entry alone
// in its run, `autres` the runs of two or more, in turn.
template <typename E, typename Seul, typename Autres>
void par_empreinte(std::vector<E>& v, Seul&& seul, Autres&& autres) {
    std::sort(v.begin(), v.end(), [](const E& a, const E& b) { return a.empreinte < b.empreinte; });
    for (std::size_t a = 0; a < v.size();) {
        std::size_t b = a + 1;
        while (b < v.size() && v[b].empreinte == v[a].empreinte) {
            ++b;
        }
        if (b - a == 1) {
            seul(v[a]);
        } else {
            autres(a, b);
        }
        a = b;
    }
}

}  // namespace

ScopedApresBouts::ScopedApresBouts(std::function<void()> apres) {
    std::lock_guard lock(g_seam_mutex);
    g_apres = std::move(apres);
}

ScopedApresBouts::~ScopedApresBouts() {
    std::lock_guard lock(g_seam_mutex);
    g_apres = nullptr;
}

// The reading of the blocks before the loop: the groups its threads take
// in lots, and what they found. Each group is judged by one thread, its
// members' entries written by it alone; the verdicts are set in `rang_`
// once every thread is done.
struct BoutsContenus::Lecture {
    Lecture(BoutsContenus& b, const std::vector<std::string>& f, const sorting::HashCache& c,
            const sorting::Checkpoint& p)
        : bouts(b), fichiers(f), cache(c), checkpoint(p), seuls(b.membres_.size(), 0) {}
    BoutsContenus& bouts;
    const std::vector<std::string>& fichiers;
    const sorting::HashCache& cache;
    const sorting::Checkpoint& checkpoint;
    std::atomic<std::size_t> suivant{0};
    std::atomic<bool> arret{false};
    std::atomic<std::size_t> lus{0};
    std::vector<char> seuls;

    // One thread's part, until no group is left or a stop.
    void travailler();
    // A failure (no memory) ends the reading as a stop does: the size rule
    // then holds for every file.
    void proteger() {
        try {
            travailler();
        } catch (...) {
            arret.store(true);
        }
    }
};

// What one thread holds while it judges a group.
struct BoutsContenus::Lecteur {
    BoutsContenus& bouts;
    const std::vector<std::string>& fichiers;
    std::array<char, BLOC * 2> tampon{};
    // Per file of the group: its member, the digest of its blocks read so
    // far, and its descriptor while it is kept open between two reads.
    struct Lu {
        std::uint32_t membre = 0;
        std::uint64_t empreinte = 0;
        int fd = -1;
    };
    std::vector<Lu> lus_groupe;
    std::vector<Lu> deuxiemes;
    std::vector<std::uint32_t> seuls_groupe;
    std::size_t mes_lus = 0;

    void fermer() {
        for (Lu& l : lus_groupe) {
            if (l.fd >= 0) {
                ::close(l.fd);
                l.fd = -1;
            }
        }
    }
    // Judges one group; false when a file of it could not be read.
    bool juger(const Groupe& groupe);
};

bool BoutsContenus::Lecteur::juger(const Groupe& groupe) {
    const auto debut = bouts.ordre_.begin() + groupe.debut;
    const auto fin = bouts.ordre_.begin() + groupe.fin;
    // First blocks first: most files differ there, and only the files whose
    // first blocks meet have their last ones read.
    const bool entier = groupe.taille <= 2 * BLOC;
    const bool garder = !entier && groupe.fin - groupe.debut <= GARDES_MAX;
    for (auto it = debut; it != fin; ++it) {
        Membre& m = bouts.membres_[*it];
        Lu l{*it, 0, -1};
        const std::optional<Bouts> b =
            lire_tete(fichiers[m.position], groupe.taille, tampon.data(), garder ? &l.fd : nullptr);
        if (!b) {
            return false;
        }
        m.statut = b->statut;
        m.lu = true;
        ++mes_lus;
        l.empreinte = b->empreinte;
        lus_groupe.push_back(l);
    }
    bool ok = true;
    par_empreinte(
        lus_groupe, [&](const Lu& l) { seuls_groupe.push_back(l.membre); },
        [&](std::size_t a, std::size_t b) {
            if (entier || !ok) {
                return;  // read whole and alike: hashed in full
            }
            deuxiemes.clear();
            for (std::size_t i = a; i < b; ++i) {
                const Membre& m = bouts.membres_[lus_groupe[i].membre];
                const std::optional<std::uint64_t> q =
                    lire_queue(fichiers[m.position], groupe.taille, tampon.data(), lus_groupe[i].fd, m.statut);
                if (!q) {
                    ok = false;
                    return;
                }
                deuxiemes.push_back(Lu{lus_groupe[i].membre, *q, -1});
            }
            par_empreinte(
                deuxiemes, [&](const Lu& l) { seuls_groupe.push_back(l.membre); }, [](std::size_t, std::size_t) {});
        });
    return ok;
}

void BoutsContenus::Lecture::travailler() {
    Lecteur lecteur{bouts, fichiers};
    const std::vector<Groupe>& groupes = bouts.groupes_;
    while (!arret.load(std::memory_order_relaxed)) {
        const std::size_t premier = suivant.fetch_add(LOT_GROUPES);
        if (premier >= groupes.size()) {
            break;
        }
        if (!sorting::continue_at(checkpoint)) {
            arret.store(true);
            break;
        }
        const std::size_t dernier = std::min(groupes.size(), premier + LOT_GROUPES);
        for (std::size_t g = premier; g < dernier; ++g) {
            const Groupe& groupe = groupes[g];
            if (std::all_of(bouts.ordre_.begin() + groupe.debut, bouts.ordre_.begin() + groupe.fin,
                            [&](std::uint32_t k) { return cache.find(fichiers[bouts.membres_[k].position]) != cache.end(); })) {
                continue;
            }
            lecteur.lus_groupe.clear();
            lecteur.seuls_groupe.clear();
            bool ok = false;
            try {
                ok = lecteur.juger(groupe);
            } catch (...) {
                lecteur.fermer();
                throw;
            }
            lecteur.fermer();
            // A file that could not be read meets its fault at its turn;
            // every file of its size is hashed.
            if (ok) {
                for (const std::uint32_t k : lecteur.seuls_groupe) {
                    seuls[k] = 1;
                }
            }
        }
    }
    lus.fetch_add(lecteur.mes_lus);
}

BoutsContenus::BoutsContenus(const std::vector<std::string>& fichiers, const std::vector<TailleEnregistree>& tailles,
                             const DonneesOperation& donnees, const sorting::HashCache& cache,
                             const sorting::Checkpoint& checkpoint, std::size_t fils) {
    // Positions beyond what an entry holds are left to the size rule.
    const std::size_t n = std::min<std::size_t>(fichiers.size(), SEUL - 1);
    choisir_membres(tailles, donnees, n);
    grouper_par_taille();
    if (!membres_.empty()) {
        rang_.assign(n, 0);
        for (std::size_t k = 0; k < membres_.size(); ++k) {
            rang_[membres_[k].position] = static_cast<std::uint32_t>(k + 1);
        }
    }
    lire(fichiers, cache, checkpoint, fils);

    std::function<void()> apres;
    {
        std::lock_guard lock(g_seam_mutex);
        apres = g_apres;
    }
    if (apres) {
        apres();
    }
}

void BoutsContenus::choisir_membres(const std::vector<TailleEnregistree>& tailles, const DonneesOperation& donnees,
                                    std::size_t n) {
    const auto& destination = donnees.operation_tailles_destination;
    if (!destination) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const TailleEnregistree& t = tailles[i];
        if (t && destination->count(*t) == 0) {
            Membre m;
            m.position = static_cast<std::uint32_t>(i);
            m.statut.size = *t;  // the size until the blocks are read
            membres_.push_back(m);
        }
    }
}

void BoutsContenus::grouper_par_taille() {
    // Sorted as (size, index) pairs held together: comparing through the
    // members would reach all over them.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> par_taille;
    par_taille.reserve(membres_.size());
    for (std::size_t k = 0; k < membres_.size(); ++k) {
        par_taille.emplace_back(membres_[k].statut.size, static_cast<std::uint32_t>(k));
    }
    std::sort(par_taille.begin(), par_taille.end());
    ordre_.reserve(par_taille.size());
    for (std::size_t i = 0; i < par_taille.size();) {
        const std::uint64_t taille = par_taille[i].first;
        std::size_t j = i;
        const auto groupe = static_cast<std::uint32_t>(groupes_.size());
        for (; j < par_taille.size() && par_taille[j].first == taille; ++j) {
            ordre_.push_back(par_taille[j].second);
            membres_[par_taille[j].second].groupe = groupe;
        }
        groupes_.push_back(Groupe{taille, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), false});
        i = j;
    }
}

void BoutsContenus::lire(const std::vector<std::string>& fichiers, const sorting::HashCache& cache,
                         const sorting::Checkpoint& checkpoint, std::size_t fils) {
    Lecture lecture(*this, fichiers, cache, checkpoint);
    if (!groupes_.empty()) {
        const std::size_t voulus = std::min(fils, membres_.size() / LUS_PAR_FIL);
        platform::WorkerThreads threads;
        for (std::size_t i = 0; i < voulus; ++i) {
            if (!threads.start([&lecture] { lecture.proteger(); })) {
                break;  // fewer threads only means a slower read
            }
        }
        lecture.proteger();
        threads.join_all();
    }
    lus_ = lecture.lus.load();
    // A stopped read decides nothing: every file keeps the size rule.
    if (!lecture.arret.load()) {
        for (std::size_t k = 0; k < membres_.size(); ++k) {
            if (lecture.seuls[k]) {
                rang_[membres_[k].position] |= SEUL;
                ++sans_hachage_;
            }
        }
    }
}

BoutsContenus::Membre* BoutsContenus::membre(std::size_t position) {
    if (position >= rang_.size() || rang_[position] == 0) {
        return nullptr;
    }
    return &membres_[(rang_[position] & ~SEUL) - 1];
}

BoutsContenus::Groupe* BoutsContenus::groupe_de_taille(std::uint64_t taille) {
    const auto it = std::lower_bound(groupes_.begin(), groupes_.end(), taille,
                                     [](const Groupe& g, std::uint64_t t) { return g.taille < t; });
    return it != groupes_.end() && it->taille == taille ? &*it : nullptr;
}

bool BoutsContenus::seul_de_ses_bouts(std::size_t position) const {
    return position < rang_.size() && (rang_[position] & SEUL) != 0;
}

bool BoutsContenus::complet_prevu(std::size_t position, TailleEnregistree taille,
                                  const DonneesOperation& donnees) const {
    return !seul_de_ses_bouts(position) && _hachage_complet_prevu(taille, false, donnees);
}

double BoutsContenus::poids(std::size_t position, TailleEnregistree taille, const DonneesOperation& donnees) const {
    if (seul_de_ses_bouts(position)) {
        return static_cast<double>(FRAIS_FIXE_PROGRESSION_OCTETS);
    }
    return _poids_progression(taille, false, donnees);
}

BoutsContenus::Tour BoutsContenus::tour(std::size_t position, const fs::path& filepath, TailleEnregistree taille,
                                        sorting::HashCache& cache, DonneesOperation& donnees,
                                        const sorting::Checkpoint& checkpoint, HashAvance* avance,
                                        bool verifie, const struct ::stat* ouvert, int fd_lecture) {
    // One stat serves the blocks' test, the size rule and the cache: that
    // of the file just opened when it was, which its stat would give.
    struct stat st {};
    const bool vu = ouvert ? (st = *ouvert, true) : ::stat(filepath.c_str(), &st) == 0;
    Membre* m = membre(position);
    // Its blocks stand for it: they were read with the status it still has.
    const bool inchange = m && m->lu && vu && S_ISREG(st.st_mode) &&
                          meme_statut(sorting::file_status_from_stat(st), m->statut);
    if (!verifie && inchange && seul_de_ses_bouts(position) && !groupes_[m->groupe].revu) {
        // Readable too: with that status its blocks were read.
        m->passe = true;
        return {{true, std::nullopt}, {}};
    }
    Tour t;
    t.empreinte =
        _empreinte_vue(filepath, vu ? &st : nullptr, taille, cache, verifie, donnees, checkpoint, avance, fd_lecture);
    // A hash with `vu` is of the content whose size the stat gave.
    if (t.empreinte.hash && vu && !inchange) {
        if (Groupe* g = groupe_de_taille(static_cast<std::uint64_t>(st.st_size)); g && !g->revu) {
            g->revu = true;
            for (std::uint32_t k = g->debut; k < g->fin; ++k) {
                Membre& autre = membres_[ordre_[k]];
                if (autre.passe) {
                    autre.passe = false;
                    t.a_hacher.push_back({autre.position, autre.note});
                }
            }
            // Members of a group are in positions' order already.
        }
    }
    return t;
}

void BoutsContenus::noter_passe(std::size_t position, std::uint32_t note) {
    if (Membre* m = membre(position)) {
        m->note = note;
    }
}

}  // namespace quenza::operations
