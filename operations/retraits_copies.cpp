#include "operations/retraits_copies.h"

#include "platform/worker_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

std::mutex retrait_mutex;
RetraitCopie retrait_copie;

RetraitCopie retrait_du_moment() {
    std::lock_guard<std::mutex> lock(retrait_mutex);
    return retrait_copie;
}

}  // namespace

void _set_retrait_copie(RetraitCopie retrait) {
    std::lock_guard<std::mutex> lock(retrait_mutex);
    retrait_copie = std::move(retrait);
}

RetraitsCopies::RetraitsCopies() : retrait_(retrait_du_moment()) {}

void RetraitsCopies::terminer() {
    {
        std::lock_guard<std::mutex> lock(m_);
        fin_ = true;
    }
    cv_travail_.notify_all();
    for (std::thread& fil : fils_) {
        fil.join();
    }
    fils_.clear();
}

void RetraitsCopies::retirer(std::size_t i, const fs::path& p, bool compte, const sorting::SignatureSource& vue,
                             const sorting::RootGuard* racine) {
    if (fils_.empty() && !sans_fil_) {
        demarrer();
    }
    chemins_.insert(p.native());
    index_.emplace(i, p.native());
    if (sans_fil_) {
        Fait fait = retirer_ici({i, p, compte, vue, racine});
        std::lock_guard<std::mutex> lock(m_);
        faites_.push_back(std::move(fait));
        return;
    }
    std::unique_lock<std::mutex> lock(m_);
    // Bounded: the walk judges a few hundred copies ahead at most, so
    // the removals go on while it records what is done.
    cv_parcours_.wait(lock, [this] { return file_.size() < EN_AVANCE; });
    file_.push_back({i, p, compte, vue, racine});
    ++en_cours_;
    cv_travail_.notify_one();
}

std::vector<RetraitsCopies::Fait> RetraitsCopies::prendre(bool toutes) {
    std::unique_lock<std::mutex> lock(m_);
    if (toutes) {
        cv_parcours_.wait(lock, [this] { return en_cours_ == 0; });
    }
    std::vector<Fait> out;
    out.swap(faites_);
    lock.unlock();
    for (const Fait& fait : out) {
        oublier(fait.i);
    }
    return out;
}

void RetraitsCopies::demarrer() {
    {
        std::lock_guard<std::mutex> lock(m_);
        fin_ = false;
    }
    for (std::size_t k = 0; k < FILS; ++k) {
        try {
            fils_.push_back(platform::start_worker_thread([this] { boucle(); }));
        } catch (...) {
            break;
        }
    }
    sans_fil_ = fils_.empty();
}

RetraitsCopies::Fait RetraitsCopies::retirer_ici(const Demande& d) const {
    Fait fait{d.i, d.compte, false, false, {}};
    if (retrait_) {
        fait.retire = retrait_(d.p, fait.ec) && !fait.ec;
    } else {
        // Only the copy judged: a folder on its way swapped for a link
        // since, or another file put under its name, never has another
        // file removed in its place.
        const sorting::FsStatus st = supprimer(d, fait.ec);
        fait.retire = st.ok();
        fait.changee = st.kind == sorting::FsErrorKind::SourceChanged;
        if (!fait.retire && !fait.changee) {
            fait.ec = st.code;
        }
    }
    if (!fait.retire && !fait.changee && !fait.ec) {
        fait.ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return fait;
}

sorting::FsStatus RetraitsCopies::supprimer(const Demande& d, std::error_code& ec) {
    if (!d.racine) {
        return sorting::_supprimer_si_meme_fichier(d.p, d.vue);
    }
    std::string nom;
    const int dossier = d.racine->open_parent_beneath(d.p.native(), nom, O_PATH);
    if (dossier < 0 && errno == EINVAL) {
        return sorting::_supprimer_si_meme_fichier(d.p, d.vue);
    }
    if (dossier < 0) {
        ec = std::error_code(errno, std::generic_category());
        return sorting::FsStatus::from_os(ec, d.p.string());
    }
    sorting::FsStatus st = sorting::_retirer_copie_dans(dossier, d.p, d.vue);
    ::close(dossier);
    return st;
}

void RetraitsCopies::oublier(std::size_t i) {
    const auto it = index_.find(i);
    if (it != index_.end()) {
        chemins_.erase(chemins_.find(it->second));
        index_.erase(it);
    }
}

void RetraitsCopies::boucle() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        cv_travail_.wait(lock, [this] { return fin_ || !file_.empty(); });
        if (file_.empty()) {
            return;
        }
        Demande d = std::move(file_.front());
        file_.pop_front();
        // The walk waits only on a full queue or on the last removal.
        if (file_.size() + 1 == EN_AVANCE) {
            cv_parcours_.notify_one();
        }
        lock.unlock();
        // Every copy handed over comes back, or the walk would wait on
        // it for ever: a failure here is a removal that did not happen.
        Fait fait{d.i, d.compte, false, false, {}};
        try {
            fait = retirer_ici(d);
        } catch (...) {
            fait.ec = std::make_error_code(std::errc::io_error);
        }
        lock.lock();
        faites_.push_back(std::move(fait));
        if (--en_cours_ == 0) {
            cv_parcours_.notify_one();
        }
    }
}

}  // namespace quenza::operations
