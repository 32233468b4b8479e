#include "sorting/links.h"

#include "platform/os.h"
#include "sorting/tables.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quenza::sorting {

namespace {

std::atomic<const std::function<void(const fs::path&, struct stat&)>*> g_status_fake{nullptr};

// The identity of an existing folder, read without following a link at its
// own level: a link, even to a folder, has none. The birth time tells a new
// folder (or link) that happens to reuse a freed inode number from the old
// one, and unlike the change time it stays put while the folder fills; the
// change time stands in where no birth time is kept.
std::optional<DossiersSansLien::Identity> folder_identity(const fs::path& p) {
    struct stat st {};
    std::int64_t naissance = 0;
    bool naissance_lue = false;
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_INO | STATX_CTIME | STATX_BTIME,
                &sx) == 0) {
        st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st.st_ino = sx.stx_ino;
        st.st_mode = sx.stx_mode;
        st.st_ctim.tv_sec = sx.stx_ctime.tv_sec;
        st.st_ctim.tv_nsec = sx.stx_ctime.tv_nsec;
        if ((sx.stx_mask & STATX_BTIME) != 0) {
            naissance = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000LL + sx.stx_btime.tv_nsec;
            naissance_lue = true;
        }
    } else if (errno != ENOSYS || ::lstat(p.c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (const auto* fake = g_status_fake.load(std::memory_order_acquire)) {
        (*fake)(p, st);
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return DossiersSansLien::Identity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        naissance_lue ? naissance : static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// Whether the kernel reaches `p` without following a link at any level, in
// one call: true, false (a link on the way), or nullopt where it cannot say
// (an older kernel, a filter, a missing folder), and the walk decides. A
// folder the table trusts is itself unchanged, but a level above it may
// have been renamed away and replaced by a link to it since.
std::optional<bool> atteint_sans_lien(const fs::path& p) {
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, p.c_str(), &how, sizeof(how));
    if (fd >= 0) {
        ::close(static_cast<int>(fd));
        return true;
    }
    if (errno == ELOOP) {
        return false;
    }
#else
    (void)p;
#endif
    return std::nullopt;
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
    if (identity && V42_DOSSIERS_SANS_LIEN().contains(cle, *identity) && atteint_sans_lien(chemin) == true) {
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
            connu && folder_identity(parent) == connu && atteint_sans_lien(parent) == true) {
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
