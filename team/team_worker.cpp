/*
 * Runs queued jobs one at a time on a single thread. m_ guards file_, occupe_ and arret_; cv_
 * wakes the loop, and vide_ wakes callers waiting for it to go idle. Setting arret_ is final: the
 * queue is dropped and later jobs are refused, so a job pushed then never runs.
 */
#include "team/team_worker.h"

#include "platform/error_log.h"
#include "platform/worker_thread.h"

namespace quenza::team {

TravailleurEquipe::TravailleurEquipe(Poster vers_ui) : vers_ui_(std::move(vers_ui)) {
    fil_ = platform::start_worker_thread([this] { boucle(); });
}

TravailleurEquipe::~TravailleurEquipe() {
    {
        std::lock_guard lock(m_);
        arret_ = true;
        file_.clear();
    }
    cv_.notify_all();
    if (fil_.joinable()) {
        fil_.join();
    }
}

void TravailleurEquipe::journaliser_exception() { log_exception("Partage d'équipe, tâche de fond :"); }

void TravailleurEquipe::pousser(std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        if (arret_) return;
        file_.push_back(std::move(job));
    }
    cv_.notify_all();
}

void TravailleurEquipe::vider() {
    std::unique_lock lock(m_);
    vide_.wait(lock, [&] { return arret_ || (file_.empty() && !occupe_); });
}

bool TravailleurEquipe::arreter_avant(std::chrono::steady_clock::time_point limite) {
    std::unique_lock lock(m_);
    arret_ = true;
    file_.clear();
    cv_.notify_all();
    return vide_.wait_until(lock, limite, [&] { return !occupe_; });
}

void TravailleurEquipe::boucle() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return arret_ || !file_.empty(); });
            if (arret_) {
                occupe_ = false;
                vide_.notify_all();
                return;
            }
            job = std::move(file_.front());
            file_.pop_front();
            // Set under the same lock as the pop, so vider() can't see an empty queue while the
            // job is still to run.
            occupe_ = true;
        }
        try {
            // Outside the lock, so that other threads can queue jobs while this one runs.
            job();
        } catch (...) {
            journaliser_exception();
        }
        {
            std::lock_guard lock(m_);
            occupe_ = false;
        }
        vide_.notify_all();
    }
}

}  // namespace quenza::team
