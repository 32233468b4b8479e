#pragma once

// The one thread that does the file work of team sharing, so that a slow,
// hanging or hostile shared folder never holds up the window: reads of the
// shared plan, saves, presence files and listings run here one after the
// other, in the order they were asked for, and their results come back to
// the UI thread through the poster.
//
// A save the user waits for (the plan editor needs its answer) is waited
// for with a time limit: past it the window goes on, tells the user the
// folder did not answer, and the save's late result is still handed to the
// UI thread when it comes.
//
// The thread is joined when the object goes: a job running then finishes,
// jobs still queued are dropped and their results never delivered.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quenza::team {

class TravailleurEquipe {
public:
    // Runs a callable on the UI thread, from any thread.
    using Poster = std::function<void(std::function<void()>)>;

    explicit TravailleurEquipe(Poster vers_ui);
    ~TravailleurEquipe();
    TravailleurEquipe(const TravailleurEquipe&) = delete;
    TravailleurEquipe& operator=(const TravailleurEquipe&) = delete;

    // `travail` on the thread, then `fini` with its result on the UI thread.
    // What `travail` raises is logged and `fini` is not called.
    template <class R>
    void lancer(std::function<R()> travail, std::function<void(R)> fini) {
        Poster poster = vers_ui_;
        pousser([travail = std::move(travail), fini = std::move(fini), poster]() mutable {
            std::optional<R> r = executer(travail);
            if (r && fini && poster) {
                poster([fini = std::move(fini), r = std::move(*r)]() mutable { fini(std::move(r)); });
            }
        });
    }

    // `travail` on the thread, waited for here for at most `borne`. Nothing
    // when it took longer (or raised); it then goes on, and `tard`, when
    // given, gets its result on the UI thread.
    template <class R>
    std::optional<R> attendre(std::function<R()> travail, std::chrono::milliseconds borne,
                              std::function<void(R)> tard = {}) {
        struct Etat {
            std::mutex m;
            std::condition_variable cv;
            bool fait = false;
            bool abandonne = false;
            std::optional<R> resultat;
        };
        auto etat = std::make_shared<Etat>();
        Poster poster = vers_ui_;
        pousser([etat, travail = std::move(travail), tard, poster]() mutable {
            std::optional<R> r = executer(travail);
            std::unique_lock lock(etat->m);
            if (etat->abandonne) {
                lock.unlock();
                if (r && tard && poster) {
                    poster([tard = std::move(tard), r = std::move(*r)]() mutable { tard(std::move(r)); });
                }
                return;
            }
            etat->resultat = std::move(r);
            etat->fait = true;
            etat->cv.notify_all();
        });
        std::unique_lock lock(etat->m);
        if (!etat->cv.wait_for(lock, borne, [&] { return etat->fait; })) {
            etat->abandonne = true;
            return std::nullopt;
        }
        return std::move(etat->resultat);
    }

    // Waits until every job asked for so far has run (tests).
    void vider();

    // At quit: drops the queued jobs, lets the one running finish and
    // waits for it until `limite`. False when it still runs then (a shared
    // folder that no longer answers); the thread is still joined when the
    // object goes.
    bool arreter_avant(std::chrono::steady_clock::time_point limite);

private:
    template <class R>
    static std::optional<R> executer(std::function<R()>& travail) {
        try {
            return travail();
        } catch (...) {
            journaliser_exception();
            return std::nullopt;
        }
    }
    static void journaliser_exception();
    void pousser(std::function<void()> job);
    void boucle();

    Poster vers_ui_;
    std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable vide_;
    std::deque<std::function<void()>> file_;
    bool occupe_ = false;
    bool arret_ = false;
    std::thread fil_;
};

}  // namespace quenza::team
