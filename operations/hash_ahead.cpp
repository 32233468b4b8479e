#include "operations/hash_ahead.h"

#include "sorting/date_reader.h"
#include "sorting/sized_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace quenza::operations {

namespace {

// Positions judged at a time while the candidates are picked.
constexpr std::size_t BLOC_CHOIX = 512;

std::atomic<std::size_t> g_fils_vivants{0};

// Whether the cache entry of `cle` holds for the file as it is now; a name
// that holds no regular file any more is left to the loop, as one whose entry
// holds.
bool entree_valable(const sorting::HashCache& cache, const std::string& cle, const fs::path& chemin) {
    const std::optional<sorting::FileStatus> statut = statut_fichier_regulier(chemin);
    return !statut || sorting::hash_cache_lookup(cache, cle, *statut).has_value();
}

// A pool thread is counted from just before it starts to its very end.
struct Vivant {
    ~Vivant() { g_fils_vivants.fetch_sub(1); }
};

struct Reglage {
    std::size_t fils = 0;
    std::size_t fenetre = 0;
    ScopedHachageAnticipe::Observateur apres_hachage;
};
std::mutex g_reglage_mutex;
std::optional<Reglage> g_reglage;

// The lock is held for a few instructions at a time: a short spin saves
// the loop a sleep and a wake-up most times it finds it taken.
void verrouiller(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 100; ++i) {
        if (lock.try_lock()) {
            return;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

}  // namespace

std::size_t fils_hachage_anticipe() {
    {
        std::lock_guard lock(g_reglage_mutex);
        if (g_reglage) {
            return g_reglage->fils;
        }
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 4 : std::min<std::size_t>(8, n);
}

std::size_t fenetre_hachage_anticipe() {
    std::lock_guard lock(g_reglage_mutex);
    return g_reglage ? g_reglage->fenetre : HachageAnticipe::FENETRE;
}

ScopedHachageAnticipe::ScopedHachageAnticipe(std::size_t fils, std::size_t fenetre, Observateur apres_hachage) {
    std::lock_guard lock(g_reglage_mutex);
    g_reglage = Reglage{fils, fenetre, std::move(apres_hachage)};
}

ScopedHachageAnticipe::~ScopedHachageAnticipe() {
    std::lock_guard lock(g_reglage_mutex);
    g_reglage.reset();
}

std::size_t HachageAnticipe::fils_vivants() { return g_fils_vivants.load(); }

std::size_t HachageAnticipe::prises() {
    std::lock_guard lock(mutex_);
    return reclamees_;
}

std::size_t HachageAnticipe::dates_demandees() {
    std::lock_guard lock(mutex_);
    return dates_demandees_;
}

std::optional<SortDate> HachageAnticipe::lire_date(const fs::path& chemin) {
    if (nombre_fils_ == 0) {
        return sorting::_lire_date_mp4(chemin);
    }
    Demande demande{chemin, false, std::nullopt};
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        verrouiller(lock);
        demandes_.push_back(&demande);
        ++dates_demandees_;
    }
    place_.notify_all();
    std::unique_lock lock(mutex_, std::defer_lock);
    verrouiller(lock);
    fait_.wait(lock, [&demande] { return demande.faite; });
    return std::move(demande.date);
}

HachageAnticipe::HachageAnticipe(const std::vector<fs::path>& fichiers, const Candidat& candidat,
                                 const sorting::HashCache& cache, OperationRun& run, Ecritures ecritures,
                                 std::size_t fils, std::size_t fenetre)
    : HachageAnticipe(fichiers, candidat, cache, run, ecritures, DateVoulue{}, fils, fenetre) {}

HachageAnticipe::HachageAnticipe(const std::vector<fs::path>& fichiers, const Candidat& candidat,
                                 const sorting::HashCache& cache, OperationRun& run, Ecritures ecritures,
                                 const DateVoulue& date_voulue, std::size_t fils, std::size_t fenetre)
    : HachageAnticipe(&fichiers, nullptr, fichiers.size(), candidat, cache, run, ecritures, date_voulue, fils, fenetre) {
}

HachageAnticipe::HachageAnticipe(const std::vector<std::string>& fichiers, const Candidat& candidat,
                                 const sorting::HashCache& cache, OperationRun& run, Ecritures ecritures,
                                 const DateVoulue& date_voulue, std::size_t fils, std::size_t fenetre)
    : HachageAnticipe(nullptr, &fichiers, fichiers.size(), candidat, cache, run, ecritures, date_voulue, fils, fenetre) {
}

HachageAnticipe::HachageAnticipe(const std::vector<fs::path>* chemins, const std::vector<std::string>* textes,
                                 std::size_t taille, const Candidat& candidat, const sorting::HashCache& cache,
                                 OperationRun& run, Ecritures ecritures, const DateVoulue& date_voulue,
                                 std::size_t fils, std::size_t fenetre)
    : chemins_(chemins),
      textes_(textes),
      taille_(taille),
      run_(run),
      ecritures_(ecritures),
      a_hacher_(taille, 0),
      cases_(std::max<std::size_t>(1, fenetre)) {
    {
        std::lock_guard lock(g_reglage_mutex);
        if (g_reglage) {
            apres_hachage_ = g_reglage->apres_hachage;
        }
    }
    if (fils == 0 || taille_ == 0) {
        choix_fait_ = true;
        return;
    }
    choix_candidat_ = &candidat;
    choix_date_ = date_voulue ? &date_voulue : nullptr;
    choix_cache_ = &cache;
    nombre_blocs_ = (taille_ + BLOC_CHOIX - 1) / BLOC_CHOIX;
    try {
        // Started inside the guard: a start that throws leaves no thread
        // waiting for work that never comes.
        for (std::size_t i = 0; i < fils; ++i) {
            g_fils_vivants.fetch_add(1);
            const Status lance = fils_.start([this] {
                const Vivant vivant;
                choisir();
                travailler();
            });
            if (!lance) {
                g_fils_vivants.fetch_sub(1);
                // Fewer threads only means less hashed ahead; the loop hashes
                // whatever no thread took.
                break;
            }
            ++nombre_fils_;
        }
        // This thread helps with the choice, then waits for its last block:
        // the loop may write the cache only once nobody reads it.
        choisir();
        std::unique_lock lock(mutex_);
        fait_.wait(lock, [this] { return blocs_faits_ == nombre_blocs_; });
        choix_fait_ = true;
    } catch (...) {
        annule_.store(true);
        place_.notify_all();
        fils_.join_all();
        throw;
    }
    if (nombre_fils_ > 0) {
        installe_.emplace(static_cast<LecteurDatesVideo&>(*this));
    }
    place_.notify_all();
}

HachageAnticipe::~HachageAnticipe() {
    installe_.reset();
    {
        std::lock_guard lock(mutex_);
        annule_.store(true);
    }
    place_.notify_all();
    fils_.join_all();
}

void HachageAnticipe::choisir() {
    for (;;) {
        const std::size_t bloc = bloc_suivant_.fetch_add(1);
        if (bloc >= nombre_blocs_) {
            return;
        }
        // Valid here: the constructor waits for this block before it returns.
        const Candidat& candidat = *choix_candidat_;
        const sorting::HashCache& cache = *choix_cache_;
        const DateVoulue* date_voulue = choix_date_;
        const std::size_t fin = std::min(taille_, (bloc + 1) * BLOC_CHOIX);
        for (std::size_t i = bloc * BLOC_CHOIX; i < fin; ++i) {
            char choix = 0;
            try {
                choix = avec_chemin(i, [&](const fs::path& chemin) {
                    char c = 0;
                    if (candidat(i, chemin)) {
                        // A file whose entry no longer holds for it (changed,
                        // or renamed back since) is read in full at its turn
                        // too: hashed ahead as one with no entry.
                        if (cache.find(texte(i)) == cache.end() || !entree_valable(cache, texte(i), chemin)) {
                            c |= A_HACHER;
                        }
                        if (date_voulue && (*date_voulue)(chemin)) {
                            c |= A_DATER;
                        }
                    }
                    return c;
                });
            } catch (...) {
                choix = 0;  // left to the loop
            }
            a_hacher_[i] = choix;
        }
        bool dernier = false;
        {
            std::lock_guard lock(mutex_);
            dernier = ++blocs_faits_ == nombre_blocs_;
        }
        if (dernier) {
            fait_.notify_all();
        }
    }
}

bool HachageAnticipe::continuer() {
    // The run's checkpoint (stop, pause in 100 ms ticks), which must also
    // let a pause go when the loop has ended and joins the threads.
    for (;;) {
        if (annule_.load() || run_.stop_demande()) {
            return false;
        }
        if (!run_.operation_en_cours() || run_.pause_event().is_set()) {
            return true;
        }
        run_.pause_event().wait_for(std::chrono::milliseconds(100));
    }
}

std::optional<HashAvance> HachageAnticipe::hacher(const fs::path& chemin, std::atomic<std::uint64_t>& octets_lus) {
    // Opened once, never waiting on a pipe put there since the walk; anything
    // but a regular file is left to the loop. The turn takes the hash only
    // if the path still shows this status then.
    const sorting::RegularFile held(chemin);
    if (!held.is_open()) {
        return std::nullopt;
    }
    const int fd = held.fd();
    const sorting::FileStatus statut = sorting::file_status_from_stat(held.status());
    std::error_code ec;
    // Called before each block: the blocks before it are read.
    bool premier = true;
    auto h = sorting::_calculer_hash_descripteur(
        fd,
        [this, &octets_lus, &premier] {
            if (!premier) {
                octets_lus.fetch_add(sorting::HASH_BLOCK_SIZE, std::memory_order_relaxed);
            }
            premier = false;
            return continuer();
        },
        ec);
    if (!h) {
        // Unreadable or stopped: the loop's own attempt gives the answer.
        return std::nullopt;
    }
    // Changed while it was read: what was read may be neither version.
    struct stat apres {};
    if (::fstat(fd, &apres) != 0 || !meme_statut(sorting::file_status_from_stat(apres), statut)) {
        return std::nullopt;
    }
    HashAvance r;
    r.statut = statut;
    r.hash = std::move(*h);
    r.cle = chemin.string();
    r.absent_du_cache = ecritures_ == Ecritures::AuTourSeulement;
    r.entree = sorting::HashCache::mapped_type(sorting::HashCacheEntry::from_status(r.statut, r.hash));
    return r;
}

std::optional<DateAvance> HachageAnticipe::dater(const fs::path& chemin) {
    // As for the hash: a pipe put there since the walk is left to the loop.
    const auto statut = statut_fichier_regulier(chemin);
    if (!statut) {
        return std::nullopt;
    }
    DateAvance r;
    r.date = sorting::_lire_date_mp4(chemin);
    // Changed while it was read: the loop reads it again at its turn.
    const auto apres = statut_fichier_regulier(chemin);
    if (!apres || !meme_statut(*apres, *statut)) {
        return std::nullopt;
    }
    r.statut = *statut;
    return r;
}

void HachageAnticipe::travailler() {
    for (;;) {
        Case* c = nullptr;
        std::size_t position = 0;
        {
            std::unique_lock lock(mutex_, std::defer_lock);
            verrouiller(lock);
            // A thread with no file left stays for the dates the loop may
            // still ask for, until the pool goes.
            place_.wait(lock, [this] {
                return annule_.load() || !demandes_.empty() ||
                       (choix_fait_ && curseur_ < taille_ && reclamees_ - consommees_ < cases_.size());
            });
            if (annule_.load()) {
                return;
            }
            if (!demandes_.empty()) {
                Demande* demande = demandes_.front();
                demandes_.pop_front();
                lock.unlock();
                std::optional<SortDate> date = sorting::_lire_date_mp4(demande->chemin);
                verrouiller(lock);
                demande->date = std::move(date);
                demande->faite = true;
                lock.unlock();
                fait_.notify_all();
                continue;
            }
            while (curseur_ < taille_ && a_hacher_[curseur_] == 0) {
                ++curseur_;
            }
            if (curseur_ >= taille_) {
                continue;
            }
            position = curseur_++;
            c = &cases_[reclamees_ % cases_.size()];
            ++reclamees_;
            c->position = position;
            c->etat = Etat::EnCours;
            c->resultat.reset();
            c->date.reset();
            c->octets_lus.store(0, std::memory_order_relaxed);
        }
        const char choix = a_hacher_[position];
        std::optional<HashAvance> r;
        if ((choix & A_HACHER) != 0) {
            try {
                r = avec_chemin(position, [&](const fs::path& chemin) {
                    auto h = hacher(chemin, c->octets_lus);
                    if (h && apres_hachage_) {
                        apres_hachage_(chemin);
                    }
                    return h;
                });
            } catch (...) {
                r.reset();  // the loop hashes the file itself and meets the failure there
            }
        }
        std::optional<DateAvance> date;
        if ((choix & A_DATER) != 0 && continuer()) {
            try {
                date = avec_chemin(position, [](const fs::path& chemin) { return dater(chemin); });
                if (date) {
                    // Also stands for this file later, when a newer copy of
                    // it is compared with it.
                    dates_lues_.noter(texte(position), date->statut, date->date);
                }
            } catch (...) {
                date.reset();  // read again at the file's turn
            }
        }
        {
            std::unique_lock lock(mutex_, std::defer_lock);
            verrouiller(lock);
            c->resultat = std::move(r);
            c->date = std::move(date);
            c->etat = Etat::Fait;
        }
        fait_.notify_all();
    }
}

HashAvance* HachageAnticipe::prendre(std::size_t position, const Attente& pendant_attente) {
    courant_.reset();
    date_courante_.reset();
    bool reveiller = false;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        verrouiller(lock);
        const std::size_t moitie = cases_.size() / 2;
        // Cases up to this position; any before it were passed by the loop
        // without a question and are dropped once their thread is done.
        while (consommees_ < reclamees_) {
            Case& c = cases_[consommees_ % cases_.size()];
            if (c.position > position) {
                break;
            }
            const bool celle_ci = c.position == position;
            if (celle_ci && pendant_attente) {
                // A long read ahead: its progress is told while it lasts. The
                // case stays this file's until the loop consumes it below.
                while (!fait_.wait_for(lock, PAS_ATTENTE, [&c] { return c.etat == Etat::Fait; })) {
                    const std::uint64_t lus = c.octets_lus.load(std::memory_order_relaxed);
                    lock.unlock();
                    pendant_attente(lus);
                    verrouiller(lock);
                }
            } else {
                fait_.wait(lock, [&c] { return c.etat == Etat::Fait; });
            }
            if (celle_ci) {
                courant_ = std::move(c.resultat);
                date_courante_ = std::move(c.date);
            }
            c.resultat.reset();
            c.date.reset();
            ++consommees_;
            // The threads are woken together once half the window is free,
            // not once per file.
            reveiller = reveiller || reclamees_ - consommees_ == moitie;
            if (celle_ci) {
                break;
            }
        }
        if (curseur_ <= position) {
            // Not reached by any thread: the loop reads this one itself.
            curseur_ = position + 1;
        }
    }
    if (reveiller) {
        place_.notify_all();
    }
    if (date_courante_) {
        date_courante_->lues = &dates_lues_;
    }
    return courant_ ? &*courant_ : nullptr;
}

}  // namespace quenza::operations
