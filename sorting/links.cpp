#include "sorting/links.h"

#include "platform/os.h"
#include "sorting/tables.h"

#include <atomic>
#include <sys/stat.h>

namespace quenza::sorting {

namespace {

std::atomic<const std::function<void(const fs::path&, struct stat&)>*> g_status_fake{nullptr};

// The identity of an existing folder, read without following a link at its
// own level: a link, even to a folder, has none. The change time moves when
// anything replaces or alters the entry, so a new folder (or link) that
// happens to reuse a freed inode number is never taken for the old one.
std::optional<DossiersSansLien::Identity> folder_identity(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (const auto* fake = g_status_fake.load(std::memory_order_acquire)) {
        (*fake)(p, st);
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return DossiersSansLien::Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000LL +
                                          st.st_ctim.tv_nsec};
}

// One lstat per level: its type also answers the reparse question.
bool level_is_link(const fs::path& p) {
    struct stat st {};
    fs::file_type type = fs::file_type::not_found;
    if (::lstat(p.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return true;
        }
        type = S_ISDIR(st.st_mode) ? fs::file_type::directory : fs::file_type::regular;
    }
    std::uint32_t tag = platform::reparse_tag(p, type);
    return tag != 0 && TAGS_REPARSE_NON_SUIVIS().count(tag) != 0;
}

}  // namespace

bool DossiersSansLien::contains(const std::string& key, Identity id) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it != entries_.end() && it->second == id;
}

std::optional<DossiersSansLien::Identity> DossiersSansLien::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DossiersSansLien::insert(const std::string& key, Identity id) {
    std::lock_guard lock(mutex_);
    if (entries_.size() > LIMIT && entries_.find(key) == entries_.end()) {
        entries_.clear();
    }
    entries_[key] = id;
}

std::size_t DossiersSansLien::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void DossiersSansLien::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

DossiersSansLien& V42_DOSSIERS_SANS_LIEN() {
    static DossiersSansLien table;
    return table;
}

bool _dossier_contient_lien(const fs::path& dossier) {
    fs::path chemin = chemin_absolu(dossier);
    if (chemin.empty()) {
        return true;
    }
    // Linux names are case-sensitive, so the exact absolute path is the key.
    const std::string cle = chemin.native();
    const auto identity = folder_identity(chemin);
    if (identity && V42_DOSSIERS_SANS_LIEN().contains(cle, *identity)) {
        return false;
    }

    fs::path courant = chemin;
    for (;;) {
        if (level_is_link(courant)) {
            return true;
        }
        fs::path parent = courant.parent_path();
        if (parent.empty() || parent == courant) {
            break;
        }
        // A folder the table trusts, still the same directory, answers for
        // every level above it, as it would if it were asked itself.
        if (const auto connu = V42_DOSSIERS_SANS_LIEN().find(parent.native());
            connu && folder_identity(parent) == connu) {
            break;
        }
        courant = std::move(parent);
    }

    // Re-read after the walk: a folder created or swapped meanwhile is not
    // trusted on the identity seen before.
    if (identity && folder_identity(chemin) == identity) {
        V42_DOSSIERS_SANS_LIEN().insert(cle, *identity);
    }
    return false;
}

ScopedStatutDossierFake::ScopedStatutDossierFake(Ajustement ajuster) : ajuster_(std::move(ajuster)) {
    g_status_fake.store(&ajuster_, std::memory_order_release);
}

ScopedStatutDossierFake::~ScopedStatutDossierFake() { g_status_fake.store(nullptr, std::memory_order_release); }

}  // namespace quenza::sorting
