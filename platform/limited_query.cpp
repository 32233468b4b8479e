/*
 * Runs questions one after another on a single background thread and lets each caller stop waiting
 * at its time limit. executer_avec_limite queues the work together with a shared end marker and
 * waits on that marker. A time-out cancels nothing: the work stays queued or running, and later
 * questions spend their own limits waiting behind it.
 */
#include "platform/limited_query.h"

#include "platform/worker_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quenza::platform {

namespace {

// What the thread and its owner share: the thread holds it too, so that a
// thread left running at exit never reaches freed memory.
struct Etat {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> file;
    bool fin = false;
    // True while a question runs outside the lock, when the queue alone may look empty.
    bool occupe = false;
};

class FilQuestions {
public:
    FilQuestions() : etat_(std::make_shared<Etat>()) {}

    ~FilQuestions() {
        bool bloque = false;
        {
            std::lock_guard<std::mutex> l(etat_->m);
            etat_->fin = true;
            bloque = etat_->occupe || !etat_->file.empty();
        }
        etat_->cv.notify_all();
        if (!fil_.joinable()) return;
        if (bloque) {
            // Stuck on a dead mount: joining would hang the exit for ever.
            fil_.detach();
        } else {
            fil_.join();
        }
    }

    void poser(std::function<void()> travail) {
        {
            std::lock_guard<std::mutex> l(etat_->m);
            etat_->file.push_back(std::move(travail));
            // Started by the first question, under the lock, so two callers cannot both start it.
            // The copied pointer keeps the state alive after a detach.
            if (!fil_.joinable()) fil_ = start_worker_thread([e = etat_] { boucle(*e); });
        }
        etat_->cv.notify_all();
    }

private:
    static void boucle(Etat& e) {
        std::unique_lock<std::mutex> l(e.m);
        for (;;) {
            e.cv.wait(l, [&] { return e.fin || !e.file.empty(); });
            // Leaves only once the queue is empty, even when `fin` is set.
            if (e.file.empty()) return;
            std::function<void()> travail = std::move(e.file.front());
            e.file.pop_front();
            e.occupe = true;
            // Released during the work, so that other callers can queue questions meanwhile.
            l.unlock();
            try {
                travail();
            } catch (...) {
                // The question's own wrapper reports its end either way.
            }
            l.lock();
            e.occupe = false;
        }
    }

    std::shared_ptr<Etat> etat_;
    std::thread fil_;
};

FilQuestions& fil() {
    static FilQuestions f;
    return f;
}

// Owned by the caller and the work together: a caller that gave up is gone when the work ends and
// sets `fait`.
struct Fin {
    std::mutex m;
    std::condition_variable cv;
    bool fait = false;
};

}  // namespace

bool executer_avec_limite(std::function<void()> travail, std::chrono::milliseconds limite) {
    auto fin = std::make_shared<Fin>();
    fil().poser([fin, travail = std::move(travail)] {
        struct Signal {
            std::shared_ptr<Fin> f;
            // A destructor runs on a return and on an exception alike, so the caller is woken in
            // both cases.
            ~Signal() {
                {
                    std::lock_guard<std::mutex> l(f->m);
                    f->fait = true;
                }
                f->cv.notify_all();
            }
        } signal{fin};
        if (travail) travail();
    });
    std::unique_lock<std::mutex> l(fin->m);
    // Gives the state of `fait` at the end of the wait, so work done just at the limit still
    // counts.
    return fin->cv.wait_for(l, limite, [&] { return fin->fait; });
}

}  // namespace quenza::platform
