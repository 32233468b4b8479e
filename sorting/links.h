#pragma once

// Does a destination folder, or any folder above it, go through a symbolic
// link or a junction? A file written through one would land somewhere the
// user did not choose, so the copy and the move refuse such a folder.

#include "sorting/paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

// True when the folder or one of its ancestors up to the root is a symbolic
// link or carries a link reparse tag (TAGS_REPARSE_NON_SUIVIS), and when the
// path cannot be made absolute. A level that cannot be read (missing, access
// refused) is passed over. Never fails; changes nothing on disk.
bool _dossier_contient_lien(const fs::path& dossier);

// Folders found free of links, shared by every thread of the process. Each
// entry remembers the folder's device, inode and birth time (its change
// time where the file system keeps no birth time): a lookup re-reads them
// (one status call) and only an entry that is still a directory itself,
// with all three unchanged and reached by the kernel without a link on the
// way, is trusted, so a folder later replaced by a link or by another
// folder (even one that reuses the inode number), or reached through a new
// link above it, is walked again. A birth time does
// not move when files are added to the folder, so a folder a sort fills
// stays trusted. Folders that do not exist are never entered. Holds at
// most LIMIT + 1 entries: an insert into a fuller table empties it first.
class DossiersSansLien {
public:
    static constexpr std::size_t LIMIT = 4096;

    struct Identity {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        // Birth time, or change time where none is kept.
        std::int64_t ctime_ns = 0;
        bool operator==(const Identity&) const = default;
    };

    bool contains(const std::string& key, Identity id) const;
    std::optional<Identity> find(const std::string& key) const;
    void insert(const std::string& key, Identity id);
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Identity> entries_;
};

// The process-wide table.
DossiersSansLien& V42_DOSSIERS_SANS_LIEN();

// Test seam: while alive, `ajuster` may change what the status of a folder
// (links not followed) reports before the table compares it, so a test can
// play an inode number reused by a new entry. Not nested.
class ScopedStatutDossierFake {
public:
    using Ajustement = std::function<void(const fs::path&, struct stat&)>;
    explicit ScopedStatutDossierFake(Ajustement ajuster);
    ~ScopedStatutDossierFake();
    ScopedStatutDossierFake(const ScopedStatutDossierFake&) = delete;
    ScopedStatutDossierFake& operator=(const ScopedStatutDossierFake&) = delete;

private:
    Ajustement ajuster_;
};

}  // namespace quenza::sorting
