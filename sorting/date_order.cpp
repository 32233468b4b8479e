#include "sorting/date_order.h"

#include "platform/worker_thread.h"
#include "sorting/category.h"
#include "sorting/date_reader.h"
#include "sorting/sort_date_rules.h"
#include "sorting/source_filter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace quenza::sorting {

namespace {

// A list's entry as a path and as the text the operation's cache keys it
// by: a list of paths gives its own, a list of texts makes each path where
// it is needed.
const std::filesystem::path& chemin_de(const std::filesystem::path& p) { return p; }
std::filesystem::path chemin_de(const std::string& texte) { return std::filesystem::path(texte); }
const std::string& cle_de(const std::filesystem::path& p) { return p.native(); }
const std::string& cle_de(const std::string& texte) { return texte; }

// Threads date chunks of the list; the calling thread takes the results in
// list order. Threads are joined before the call returns, after a stop
// only the file each one is on is finished.
template <typename Entree>
class DatingPool {
public:
    DatingPool(const std::vector<Entree>& paths, std::vector<char> needed,
               const OperationConfig* config, const OperationContext& ctx, std::size_t threads,
               std::size_t chunk = DATING_CHUNK)
        : paths_(paths),
          needed_(std::move(needed)),
          config_(config),
          ctx_(ctx),
          chunk_(chunk),
          results_(paths.size()),
          chunk_done_((paths.size() + chunk - 1) / chunk, 0) {
        threads_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) {
            try {
                threads_.push_back(platform::start_worker_thread([this] { run(); }));
            } catch (const std::system_error&) {
                break;  // fewer threads only means a slower pass
            }
        }
        if (threads_.empty()) {
            // No thread: every chunk is there at once, undated, and the
            // calling thread dates its files as it does a failed task's.
            std::fill(chunk_done_.begin(), chunk_done_.end(), 1);
        }
    }
    ~DatingPool() { shutdown(); }
    DatingPool(const DatingPool&) = delete;
    DatingPool& operator=(const DatingPool&) = delete;

    // The date of entry i, waiting for its chunk; nullopt when the task
    // failed or was not asked for.
    std::optional<SortDate> take(std::size_t i) {
        const std::size_t chunk = i / chunk_;
        std::unique_lock lock(mutex_);
        done_cv_.wait(lock, [&] { return chunk_done_[chunk] != 0; });
        return results_[i];
    }

    bool needed(std::size_t i) const { return needed_[i] != 0; }

    // Unstarted files are dropped; threads finish their current file.
    void shutdown() {
        cancelled_.store(true);
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }

private:
    void run() {
        const std::size_t chunks = chunk_done_.size();
        while (!cancelled_.load()) {
            const std::size_t chunk = next_chunk_.fetch_add(1);
            if (chunk >= chunks) return;
            const std::size_t first = chunk * chunk_;
            const std::size_t last = std::min(first + chunk_, paths_.size());
            for (std::size_t i = first; i < last; ++i) {
                if (cancelled_.load()) return;
                if (!needed_[i]) continue;
                try {
                    results_[i] = _calculer_date_tri(chemin_de(paths_[i]), config_, ctx_);
                } catch (...) {
                    // A file the pool cannot date is dated again by the
                    // calling thread, which reports its error.
                    results_[i].reset();
                }
            }
            {
                std::lock_guard lock(mutex_);
                chunk_done_[chunk] = 1;
            }
            done_cv_.notify_all();
        }
    }

    const std::vector<Entree>& paths_;
    const std::vector<char> needed_;
    const OperationConfig* config_;
    const OperationContext& ctx_;
    const std::size_t chunk_;
    std::vector<std::optional<SortDate>> results_;
    std::vector<char> chunk_done_;
    std::atomic<std::size_t> next_chunk_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable done_cv_;
    std::vector<std::thread> threads_;
};

bool at_check(std::size_t n, std::size_t total) { return n % DATING_CHECK_EVERY == 0 || n == total; }

}  // namespace

std::size_t dating_pool_size() {
    const unsigned n = std::thread::hardware_concurrency();
    const std::size_t cpus = n == 0 ? 4 : n;
    return std::min<std::size_t>(8, std::max<std::size_t>(2, cpus));
}

namespace {

// Positions in `liste_fichiers` of the files inside the period, oldest
// first (stable for equal dates); nullopt when the operation was stopped.
template <typename Entree>
std::optional<std::vector<std::size_t>> ordre_par_date(const std::vector<Entree>& liste_fichiers,
                                                       OperationContext& ctx, const DatingProgress& progress_callback,
                                                       const OperationConfig* config, std::size_t pool_threads) {
    const std::size_t total = liste_fichiers.size();
    const auto cfg = resolve_rule_config(config, ctx);
    const int period_idx = cfg->period_idx;

    // Fixed once, so every file of the list is judged against the same now.
    const SortDate now = SortDate::now();
    const PeriodBounds bounds = period_idx == 4 ? period_bounds(now, cfg->date_debut, cfg->date_fin, false)
                                                : PeriodBounds{now, std::nullopt, std::nullopt};

    const bool running = ctx.operation_en_cours();
    const auto op_cache = running ? ctx.operation_date_cache() : nullptr;
    const Checkpoint checkpoint = running ? ctx.checkpoint() : Checkpoint{};

    // The pool's dates by position (the walk lists each path once): no
    // second copy of every path.
    std::vector<std::optional<SortDate>> precomputed;
    bool any_precomputed = false;

    const bool grande = total >= DATING_POOL_MIN_FILES;
    if (grande) {
        // A file the operation has already dated (by the period filter of
        // the scan) keeps that date: the pool only dates the others.
        std::vector<char> needed(total, 1);
        if (op_cache) {
            for (std::size_t i = 0; i < total; ++i) needed[i] = op_cache->contains(cle_de(liste_fichiers[i])) ? 0 : 1;
        }
        precomputed.resize(total);
        DatingPool<Entree> pool(liste_fichiers, needed, cfg.get(), ctx, pool_threads ? pool_threads : dating_pool_size());
        for (std::size_t i = 0; i < total; ++i) {
            const std::string& key = cle_de(liste_fichiers[i]);
            std::optional<SortDate> date = needed[i] ? pool.take(i) : op_cache->find(key);
            if (date) {
                precomputed[i] = *date;
                any_precomputed = true;
            }
            const std::size_t n_lu = i + 1;
            if (at_check(n_lu, total)) {
                if (running && !continue_at(checkpoint)) return std::nullopt;  // the pool is joined on the way out
                ctx.noter_fichier_en_cours(key);
                if (progress_callback) progress_callback(n_lu, total);
            }
        }
    } else {
        // A short list is dated on this thread, but for its videos: their
        // reader may wait seconds for the external probe, so they are
        // dated by a pool, each on a thread of its own as far as it goes.
        std::vector<char> needed(total, 0);
        std::size_t videos = 0;
        for (std::size_t i = 0; i < total; ++i) {
            if (date_reelle_peut_sonder(chemin_de(liste_fichiers[i])) &&
                !(op_cache && op_cache->contains(cle_de(liste_fichiers[i])))) {
                needed[i] = 1;
                ++videos;
            }
        }
        if (videos != 0) {
            precomputed.resize(total);
            const std::size_t fils = std::min(videos, pool_threads ? pool_threads : dating_pool_size());
            DatingPool<Entree> pool(liste_fichiers, std::move(needed), cfg.get(), ctx, fils, 1);
            for (std::size_t i = 0; i < total; ++i) {
                if (!pool.needed(i)) continue;
                if (auto date = pool.take(i)) {
                    precomputed[i] = *date;
                    any_precomputed = true;
                }
            }
        }
    }

    const auto cache_target = (any_precomputed && running) ? op_cache : nullptr;

    std::vector<std::pair<SortDate, std::size_t>> kept;
    kept.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        const std::size_t idx = i + 1;
        if (running && idx % DATING_CHECK_EVERY == 0 && !continue_at(checkpoint)) return std::nullopt;
        const std::string& key = cle_de(liste_fichiers[i]);
        SortDate date_tri;
        if (!any_precomputed || !precomputed[i]) {
            date_tri = _obtenir_date_operation(chemin_de(liste_fichiers[i]), cfg.get(), ctx);
        } else {
            date_tri = *precomputed[i];
            // Never replaces a date the operation already used.
            if (cache_target) date_tri = cache_target->insert_if_absent(key, date_tri);
        }
        if (date_dans_periode(period_idx, date_tri, bounds)) kept.emplace_back(date_tri, i);
        if (progress_callback && !(grande && any_precomputed) && at_check(idx, total)) progress_callback(idx, total);
    }

    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> ordre;
    ordre.reserve(kept.size());
    for (const auto& [date, i] : kept) ordre.push_back(i);
    return ordre;
}

}  // namespace

namespace {

template <typename Entree>
std::size_t dater_liste(const std::vector<Entree>& liste_fichiers, OperationContext& ctx,
                        const DatingProgress& progress_callback, const OperationConfig* config,
                        std::size_t pool_threads) {
    const std::size_t total = liste_fichiers.size();
    if (!ctx.operation_en_cours() || total == 0) return total;
    const auto op_cache = ctx.operation_date_cache();
    if (!op_cache) return total;
    const auto cfg = resolve_rule_config(config, ctx);
    const Checkpoint checkpoint = ctx.checkpoint();
    std::vector<char> needed(total, 1);
    for (std::size_t i = 0; i < total; ++i) needed[i] = op_cache->contains(cle_de(liste_fichiers[i])) ? 0 : 1;
    DatingPool<Entree> pool(liste_fichiers, std::move(needed), cfg.get(), ctx, pool_threads ? pool_threads : dating_pool_size());
    for (std::size_t i = 0; i < total; ++i) {
        // Checked at every file, as a walk does: a stop ends at once.
        if (!continue_at(checkpoint)) return i;  // the pool is joined on the way out
        const std::string& key = cle_de(liste_fichiers[i]);
        if (pool.needed(i)) {
            if (auto date = pool.take(i)) {
                op_cache->insert_if_absent(key, *date);
            }
        }
        const std::size_t n_lu = i + 1;
        if (at_check(n_lu, total)) ctx.noter_fichier_en_cours(key);
        if (progress_callback) progress_callback(n_lu, total);
    }
    return total;
}

}  // namespace

std::size_t _dater_fichiers_operation(const std::vector<std::filesystem::path>& liste_fichiers, OperationContext& ctx,
                                      const DatingProgress& progress_callback, const OperationConfig* config,
                                      std::size_t pool_threads) {
    return dater_liste(liste_fichiers, ctx, progress_callback, config, pool_threads);
}

std::size_t _dater_fichiers_operation(const std::vector<std::string>& liste_fichiers, OperationContext& ctx,
                                      const DatingProgress& progress_callback, const OperationConfig* config,
                                      std::size_t pool_threads) {
    return dater_liste(liste_fichiers, ctx, progress_callback, config, pool_threads);
}

std::optional<std::vector<std::filesystem::path>> _trier_fichiers_par_date_ancienne(
    const std::vector<std::filesystem::path>& liste_fichiers, OperationContext& ctx,
    const DatingProgress& progress_callback, const OperationConfig* config, std::size_t pool_threads) {
    auto ordre = ordre_par_date(liste_fichiers, ctx, progress_callback, config, pool_threads);
    if (!ordre) return std::nullopt;
    std::vector<std::filesystem::path> out;
    out.reserve(ordre->size());
    for (std::size_t i : *ordre) out.push_back(liste_fichiers[i]);
    return out;
}

std::optional<std::vector<std::filesystem::path>> _trier_fichiers_par_date_ancienne(
    std::vector<std::filesystem::path>&& liste_fichiers, OperationContext& ctx, const DatingProgress& progress_callback,
    const OperationConfig* config, std::size_t pool_threads) {
    auto ordre = ordre_par_date(liste_fichiers, ctx, progress_callback, config, pool_threads);
    if (!ordre) return std::nullopt;
    std::vector<std::filesystem::path> out;
    out.reserve(ordre->size());
    for (std::size_t i : *ordre) out.push_back(std::move(liste_fichiers[i]));
    std::vector<std::filesystem::path>().swap(liste_fichiers);
    return out;
}

std::optional<std::vector<std::string>> _trier_fichiers_par_date_ancienne(std::vector<std::string>&& liste_fichiers,
                                                                          OperationContext& ctx,
                                                                          const DatingProgress& progress_callback,
                                                                          const OperationConfig* config,
                                                                          std::size_t pool_threads) {
    auto ordre = ordre_par_date(liste_fichiers, ctx, progress_callback, config, pool_threads);
    if (!ordre) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(ordre->size());
    for (std::size_t i : *ordre) out.push_back(std::move(liste_fichiers[i]));
    std::vector<std::string>().swap(liste_fichiers);
    return out;
}

}  // namespace quenza::sorting
