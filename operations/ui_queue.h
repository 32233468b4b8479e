#pragma once

// The worker-to-UI queue. Workers never touch a widget: they post a callable
// from any thread, and a pump on the UI thread, driven by a single-shot Qt
// timer, runs the posted items in order. Only the newest pending progress
// item is run (older ones are stale redraws), and a pass stops once about
// 15 ms have gone so the window stays responsive under a flood of posts.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quenza::operations {

// One posted call. Progress items carry their ratio and text and are run
// through the queue's progress handler, which is how the pump recognises
// them for coalescing.
struct UiQueueItem {
    enum class Kind { Ordinary, Progress };
    Kind kind = Kind::Ordinary;
    std::function<void()> operation;
    double ratio = 0.0;
    std::string texte;
};

// The thread-safe, unbounded FIFO shared by the queue and every poster.
class UiInbox {
public:
    void push(UiQueueItem item);
    // Moves every item present now to the end of `out`, in order.
    void drain_into(std::deque<UiQueueItem>& out);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<UiQueueItem> items_;
};

// What a worker keeps to post: shared ownership of the inbox, so a worker
// can never post into a destroyed queue. Copyable; any thread.
class UiPoster {
public:
    UiPoster() = default;
    explicit UiPoster(std::shared_ptr<UiInbox> inbox) : inbox_(std::move(inbox)) {}

    // `_delay` is accepted and ignored: every item runs at the next pass.
    void _poster_ui(int _delay, std::function<void()> callback) const;
    template <class F, class... Args>
    void _poster_ui(int _delay, F&& f, Args&&... args) const {
        _poster_ui(_delay, std::function<void()>(std::bind_front(std::forward<F>(f), std::forward<Args>(args)...)));
    }
    // Posts a call of the progress display (`_mettre_a_jour_progression`).
    void _poster_progression(double ratio, std::string texte) const;

    explicit operator bool() const { return static_cast<bool>(inbox_); }

private:
    std::shared_ptr<UiInbox> inbox_;
};

class UiQueue : public QObject {
public:
    using ProgressHandler = std::function<void(double ratio, const std::string& texte)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Called inside the catch block of an item that raised, so it may
    // inspect the current exception; the default writes it to the error log.
    using ErrorPolicy = std::function<void()>;

    static constexpr int FIRST_PASS_MS = 50;
    static constexpr int BUSY_REARM_MS = 10;
    static constexpr int IDLE_REARM_MS = 50;
    static constexpr std::chrono::milliseconds PASS_BUDGET{15};

    // Create on the UI thread; the pump is not armed until start().
    explicit UiQueue(QObject* parent = nullptr);
    ~UiQueue() override;

    void set_progress_handler(ProgressHandler handler) { progress_handler_ = std::move(handler); }
    void set_error_policy(ErrorPolicy policy) { error_policy_ = std::move(policy); }
    // Tests drive the budget with a clock of their own.
    void set_clock(Clock clock) { clock_ = std::move(clock); }

    // Arms the first pass.
    void start(int first_delay_ms = FIRST_PASS_MS);

    UiPoster poster() const { return UiPoster(inbox_); }
    void _poster_ui(int _delay, std::function<void()> callback) const { poster()._poster_ui(_delay, std::move(callback)); }
    void _poster_progression(double ratio, std::string texte) const { poster()._poster_progression(ratio, std::move(texte)); }

    // One pump pass; the timer calls it, tests may too. Never throws.
    void _traiter_file_ui();
    // Keeps only the newest pending progress item, at its own place.
    void _ui_coalescer_progression();

    // The close sequence: the pump stops for good; items still queued or
    // pending are never run.
    void fermer();
    bool fermeture_en_cours() const { return fermeture_en_cours_; }

    // The pump's pending timer (`_ui_after_id`): armed or not, and its delay.
    bool pump_armed() const { return timer_.isActive(); }
    int armed_delay_ms() const { return timer_.interval(); }
    std::size_t pending_count() const { return pending_.size(); }

private:
    void arm(int delay_ms);

    std::shared_ptr<UiInbox> inbox_;
    std::deque<UiQueueItem> pending_;
    QTimer timer_;
    bool fermeture_en_cours_ = false;
    ProgressHandler progress_handler_;
    ErrorPolicy error_policy_;
    Clock clock_;
};

}  // namespace quenza::operations
