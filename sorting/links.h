#pragma once

// Does a destination folder, or any folder above it, go through a symbolic
// link or a junction? A file written through one would land somewhere the
// user did not choose, so the copy and the move refuse such a folder.

#include "sorting/paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quenza::sorting {

namespace fs = std::filesystem;

// True when the folder or one of its ancestors up to the root is a symbolic
// link or carries a link reparse tag (TAGS_REPARSE_NON_SUIVIS), and when the
// path cannot be made absolute. A level that cannot be read (missing, access
// refused) is passed over. Never fails; changes nothing on disk.
bool _dossier_contient_lien(const fs::path& dossier);

// Folders found free of links, shared by every thread of the process. Each
// entry remembers the folder's device and inode: a lookup re-reads them
// (one stat) and only a folder that is still the same directory is trusted,
// so a folder later replaced by a link, or reached through a new link above
// it, is walked again. Folders that do not exist are never entered. Holds at
// most LIMIT + 1 entries: an insert into a fuller table empties it first.
class DossiersSansLien {
public:
    static constexpr std::size_t LIMIT = 4096;

    struct Identity {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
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

}  // namespace quenza::sorting
