/*
 * Posts from any thread land in an inbox guarded by a mutex, and a pass of the single-shot timer
 * moves them into pending_, which has no lock and belongs to the UI thread. The pass drops
 * superseded progress, then runs items until its time budget is spent; leftovers stay ahead of
 * later posts. start() arms the first pass and each pass arms the next, until fermer() sets the
 * flag that ends the chain.
 */
#include "operations/ui_queue.h"

#include "platform/error_log.h"

#include <algorithm>
#include <exception>

namespace quenza::operations {

void UiInbox::push(UiQueueItem item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
}

void UiInbox::drain_into(std::deque<UiQueueItem>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!items_.empty()) {
        out.push_back(std::move(items_.front()));
        items_.pop_front();
    }
}

std::size_t UiInbox::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

void UiPoster::_poster_ui(int /*_delay*/, std::function<void()> callback) const {
    // A default-constructed poster has no inbox, so its posts are dropped; an empty callback is
    // dropped too.
    if (!inbox_ || !callback) {
        return;
    }
    UiQueueItem item;
    item.kind = UiQueueItem::Kind::Ordinary;
    item.operation = std::move(callback);
    inbox_->push(std::move(item));
}

void UiPoster::_poster_progression(double ratio, std::string texte) const {
    if (!inbox_) {
        return;
    }
    UiQueueItem item;
    item.kind = UiQueueItem::Kind::Progress;
    item.ratio = ratio;
    item.texte = std::move(texte);
    inbox_->push(std::move(item));
}

UiQueue::UiQueue(QObject* parent)
    : QObject(parent), inbox_(std::make_shared<UiInbox>()), clock_([] { return std::chrono::steady_clock::now(); }) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { _traiter_file_ui(); });
}

UiQueue::~UiQueue() { timer_.stop(); }

void UiQueue::start(int first_delay_ms) {
    if (!fermeture_en_cours_) {
        arm(first_delay_ms);
    }
}

// Starting an active QTimer restarts it, so at most one pass is ever scheduled.
void UiQueue::arm(int delay_ms) { timer_.start(std::max(0, delay_ms)); }

void UiQueue::fermer() {
    fermeture_en_cours_ = true;
    timer_.stop();
}

void UiQueue::_ui_coalescer_progression() {
    if (pending_.size() < 2) {
        return;
    }
    // d is the index of the newest progress item, or the size if there is none. With P1 A P2 B P3
    // C, d is 4 and A B P3 C remain.
    std::size_t d = pending_.size();
    for (std::size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].kind == UiQueueItem::Kind::Progress) {
            d = i;
            break;
        }
    }
    if (d == pending_.size()) {
        return;
    }
    std::deque<UiQueueItem> kept;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (i >= d || pending_[i].kind != UiQueueItem::Kind::Progress) {
            kept.push_back(std::move(pending_[i]));
        }
    }
    pending_ = std::move(kept);
}

void UiQueue::_traiter_file_ui() {
    if (fermeture_en_cours_) {
        timer_.stop();
        return;
    }
    std::exception_ptr error;
    try {
        // The inbox lock is released before any item runs, so an item may post again without
        // deadlock; its post waits for the next pass.
        inbox_->drain_into(pending_);
        _ui_coalescer_progression();
        const auto deadline = clock_() + PASS_BUDGET;
        while (!pending_.empty()) {
            UiQueueItem item = std::move(pending_.front());
            // Removed before it runs, so an item that throws is not run again.
            pending_.pop_front();
            if (item.kind == UiQueueItem::Kind::Progress) {
                if (progress_handler_) {
                    progress_handler_(item.ratio, item.texte);
                }
            } else if (item.operation) {
                item.operation();
            }
            // Read only after an item: a pass always runs at least one, and
            // one long item may overrun the budget.
            if (clock_() >= deadline) {
                break;
            }
        }
    } catch (...) {
        // The items behind the failing one stay pending for the next pass.
        error = std::current_exception();
    }
    // Armed before the error is reported: a policy that opens a dialog must
    // not hold the queue still.
    if (!fermeture_en_cours_) {
        arm(pending_.empty() ? IDLE_REARM_MS : BUSY_REARM_MS);
    }
    if (error) {
        try {
            // Rethrown so that the policy runs with the exception current; whatever the policy
            // itself throws is swallowed below.
            std::rethrow_exception(error);
        } catch (...) {
            try {
                if (error_policy_) {
                    error_policy_();
                } else {
                    log_exception("Erreur dans un appel de la file d'interface");
                }
            } catch (...) {
            }
        }
    }
}

}  // namespace quenza::operations
