#pragma once

// A stand-in for the operation engine: a running flag, a checkpoint that can
// stop on its n-th call, a snapshot and a date cache.

#include "platform/sort_date.h"
#include "sorting/operation_context.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quenza::test {

class FakeOperationContext : public sorting::OperationContext {
public:
    std::atomic<bool> running{false};
    std::shared_ptr<const sorting::OperationConfig> snapshot;
    std::shared_ptr<sorting::DateCache> cache = std::make_shared<sorting::DateCache>();
    std::string lang = "FR";
    // The checkpoint answers false from this call on (0: never).
    int stop_on_call = 0;
    std::function<void()> on_stop;
    // Replaces the platform's creation time when set.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> creation;

    mutable std::atomic<int> checkpoint_calls{0};
    mutable std::atomic<int> creation_calls{0};

    bool operation_en_cours() const override { return running.load(); }
    sorting::Checkpoint checkpoint() const override {
        return [this] {
            const int n = ++checkpoint_calls;
            const bool stop = stop_on_call > 0 && n >= stop_on_call;
            if (stop && on_stop) on_stop();
            return !stop;
        };
    }
    std::shared_ptr<const sorting::OperationConfig> operation_snapshot() const override { return snapshot; }
    std::shared_ptr<sorting::DateCache> operation_date_cache() override { return cache; }
    void noter_fichier_en_cours(const std::string& chemin) override {
        std::lock_guard lock(mutex_);
        noted_.push_back(chemin);
    }
    std::string langue() const override { return lang; }
    std::optional<std::int64_t> date_creation_fichier(const std::filesystem::path& p) const override {
        ++creation_calls;
        if (creation) return creation(p);
        return OperationContext::date_creation_fichier(p);
    }

    std::vector<std::string> noted() const {
        std::lock_guard lock(mutex_);
        return noted_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> noted_;
};

// Sets a file's modification time to a local wall-clock time.
inline void set_mtime(const std::filesystem::path& p, const SortDate& local) {
    const double ts = local.timestamp();
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(ts);
    times[0].tv_nsec = static_cast<long>(local.microsecond()) * 1000;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

inline SortDate day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0, int us = 0) {
    return *SortDate::from_parts(y, m, d, hh, mm, ss, us);
}

}  // namespace quenza::test
