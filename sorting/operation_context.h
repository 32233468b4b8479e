#pragma once

// What the per-file rules need of the running operation. The operation
// engine implements it; tests use a fake. The rules never see a widget and
// never ask for a configuration: their caller passes the one it means.

#include "platform/sort_date.h"
#include "sorting/checkpoint.h"
#include "sorting/operation_config.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenza::sorting {

// Sort date of each file of one operation, keyed by the exact path text.
// Safe under concurrent use.
class DateCache {
public:
    std::optional<SortDate> find(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = dates_.find(path);
        if (it == dates_.end()) return std::nullopt;
        return it->second;
    }
    bool contains(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return dates_.count(path) != 0;
    }
    // Keeps an entry already there, so that a file keeps the first date the
    // operation gave it; returns the date now held.
    SortDate insert_if_absent(const std::string& path, SortDate date) {
        std::lock_guard lock(mutex_);
        return dates_.emplace(path, date).first->second;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return dates_.size();
    }
    // Lets a file's date go once the operation is past that file.
    void erase(const std::string& path) {
        std::lock_guard lock(mutex_);
        dates_.erase(path);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, SortDate> dates_;
};

// Lets one file's date go when its turn ends, however the turn ends.
struct OubliDate {
    DateCache* dates;
    const std::string& texte;
    ~OubliDate() {
        if (dates) {
            dates->erase(texte);
        }
    }
};

class OperationContext {
public:
    virtual ~OperationContext() = default;

    // operation_en_cours: a simulation, sort or undo runs. Any thread.
    virtual bool operation_en_cours() const = 0;

    // The running operation's checkpoint (false: stop now). Called on the
    // operation's worker thread only.
    virtual Checkpoint checkpoint() const = 0;

    // _operation_snapshot: the running operation's frozen configuration, or
    // null when none runs. Any thread.
    virtual std::shared_ptr<const OperationConfig> operation_snapshot() const = 0;

    // _operation_date_cache: the running operation's date cache, replaced by
    // an empty one when an operation starts. Never null.
    virtual std::shared_ptr<DateCache> operation_date_cache() = 0;

    // _noter_fichier_en_cours: the file the operation is handling, kept only
    // when called on the operation's own thread.
    virtual void noter_fichier_en_cours(const std::string& chemin) = 0;

    // The application's current language code.
    virtual std::string langue() const = 0;

    // _date_creation_fichier: nanoseconds since 1970-01-01 UTC of the
    // file's creation, else of its modification; nullopt when neither can be
    // read. Safe on any thread (the dating pool calls it). The default asks
    // the platform layer.
    virtual std::optional<std::int64_t> date_creation_fichier(const std::filesystem::path& filepath) const;
};

}  // namespace quenza::sorting
