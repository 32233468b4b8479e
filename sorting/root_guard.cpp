#include "sorting/root_guard.h"

#include "platform/beneath.h"
#include "platform/os.h"
#include "platform/text_hash.h"
#include "sorting/paths.h"
#include "sorting/posix_io.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quenza::sorting {

namespace {

FsStatus unreachable(int err, const fs::path& root) {
    return FsStatus::failure(FsErrorKind::Unreachable, root.string(),
                             std::error_code(err ? err : ENOENT, std::generic_category()));
}

FsStatus from_errno(int err, const fs::path& p) {
    if (is_unreachable_error(err)) {
        return unreachable(err, p);
    }
    if (err == ELOOP || err == ENOTDIR) {
        return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN, std::error_code(err, std::generic_category()));
    }
    return FsStatus::from_os(std::error_code(err, std::generic_category()), p.string());
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The names from the root `base` down to `folder` (none for the root
// itself); nullopt when `folder` does not lie below the root.
std::optional<std::vector<std::string>> parties(const std::string& folder, const std::string& base) {
#ifndef _WIN32
    // The form the run writes its paths in: the names are the text's own,
    // with no path taken apart.
    if (est_absolu_normal(folder) && est_absolu_normal(base)) {
        std::vector<std::string> parts;
        if (folder == base) {
            return parts;
        }
        const std::size_t debut = base.size() == 1 ? 1 : base.size() + 1;
        if (folder.size() <= debut || folder.compare(0, base.size(), base) != 0 || folder[debut - 1] != '/') {
            return std::nullopt;
        }
        for (std::size_t i = debut;;) {
            const std::size_t fin = folder.find('/', i);
            parts.emplace_back(folder, i, fin == std::string::npos ? std::string::npos : fin - i);
            if (fin == std::string::npos) {
                return parts;
            }
            i = fin + 1;
        }
    }
#endif
    const std::string target = normaliser_chemin(chemin_absolu(fs::path(folder)).string());
    if (!sous_ou_egal(cle_chemin(target), cle_chemin(base))) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(target).lexically_relative(fs::path(base))) {
        if (std::string name = part.string(); !name.empty() && name != ".") {
            parts.push_back(std::move(name));
        }
    }
    return parts;
}

// The text of `path` below the root `base`, as the run writes both (made in
// `fait` from any other form): empty for the root itself, nullopt for a
// path that does not lie below it.
std::optional<std::string_view> sous_racine(const std::string& path, const std::string& base, std::string& fait) {
    if (path == base) {
        return std::string_view();
    }
    if (base == "/" && path.size() > 1 && path[0] == '/') {
        return std::string_view(path).substr(1);
    }
    if (path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/') {
        return std::string_view(path).substr(base.size() + 1);
    }
    const std::optional<std::vector<std::string>> parts = parties(path, base);
    if (!parts) {
        return std::nullopt;
    }
    fait.clear();
    for (const std::string& nom : *parts) {
        if (!fait.empty()) {
            fait.push_back('/');
        }
        fait += nom;
    }
    return std::string_view(fait);
}

// The identity of the folder `cle`'s path reaches now below the root
// (`racine`, open as `racine_fd`), resolved beneath the root with no link at
// any level: a folder renamed away with a link to it put at its old name is
// not reached, whatever its own identity. False with errno set when none is.
bool vu_sous_racine(const std::string& cle, int racine_fd, const std::string& racine, dev_t& dev, ino_t& ino) {
    std::string fait;
    const std::optional<std::string_view> relatif = sous_racine(cle, racine, fait);
    if (!relatif) {
        errno = EINVAL;
        return false;
    }
    if (relatif->empty()) {
        return identite_tenue(racine_fd, dev, ino);
    }
    const int fd = platform::open_beneath(racine_fd, *relatif, O_PATH | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    const bool vu = identite_tenue(fd, dev, ino);
    const int err = errno;
    ::close(fd);
    errno = err;
    return vu;
}

}  // namespace

// A folder below the root reached so far: its descriptor and what it was
// when reached.
struct Tenu {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    // The last round in which its path from the root was seen to reach it.
    std::uint64_t tour = 0;
    // Made by the guard: it was not there before.
    bool fait = false;
};

namespace {

// `fd` held from round `tour`, by the folder it is now (its identity only:
// a share is not asked again for the times of a folder just made in).
Tenu tenu_par(int fd, bool fait, std::uint64_t tour) {
    Tenu t;
    t.fd = fd;
    if (identite_tenue(fd, t.dev, t.ino)) {
        t.tour = tour;
    }
    t.fait = fait;
    return t;
}

// The paths, as written from the root `base`, of the folders on the way
// to the last of `parts`, that one left out.
std::vector<std::string> prefixes_de(const std::string& base, const std::vector<std::string>& parts) {
    std::vector<std::string> prefixes;
    std::string p = base;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (p.empty() || p.back() != '/') {
            p.push_back('/');
        }
        p += parts[i];
        prefixes.push_back(p);
    }
    return prefixes;
}

}  // namespace

struct RootGuard::Dossiers {
    // Enough for every category, year and month folder of a large sort; a
    // folder beyond it is walked each time, as before it was kept. Never more
    // than a quarter of the process's descriptors (a desktop session often
    // allows 1,024), so the copies, the journal and the caches still open.
    // Read when a folder is added, not per file.
    static std::size_t max() {
        const std::optional<std::size_t> limite = platform::descriptor_limit();
        return limite ? std::min<std::size_t>(4096, *limite / 4) : 4096;
    }
    std::mutex mutex;
    // Looked up by a folder's text, with no string made of it.
    platform::TableParTexte<Tenu> ouverts;
    // Descriptors replaced since they were handed out: another thread may
    // still be renaming through one, so they close with the guard, never
    // under it (a number closed and reused would lead elsewhere).
    std::vector<int> retires;
    // The round of looks: a folder seen in an earlier one is looked at again
    // before it is handed out.
    std::atomic<std::uint64_t> tour{1};
    // A folder the guard made is no longer held (let go, replaced, or no
    // room for it): what the folders it made hold is no longer all known.
    std::atomic<bool> perdu{false};
    ~Dossiers() {
        for (const auto& [chemin, tenu] : ouverts) {
            ::close(tenu.fd);
        }
        for (const int fd : retires) {
            ::close(fd);
        }
    }

    // Lets a folder go: whoever works through its descriptor still can.
    // `retire`: it was removed, its name free again.
    void lacher(platform::TableParTexte<Tenu>::iterator it, bool retire = false) {
        if (it->second.fait && !retire) {
            perdu = true;
        }
        retires.push_back(it->second.fd);
        ouverts.erase(it);
    }

    // Whether the path of the folder held as `cle` still reaches it from the
    // root (`racine`, open as `racine_fd`), beneath the root with no link at
    // any level: looked at once per round, or `maintenant` whatever the round
    // saw. Called with the mutex held.
    static bool atteint(const std::string& cle, Tenu& tenu, std::uint64_t tour, int racine_fd, const std::string& racine,
                        bool maintenant = false) {
        if (!maintenant && tenu.tour == tour) {
            return true;
        }
        dev_t dev = 0;
        ino_t ino = 0;
        if (!vu_sous_racine(cle, racine_fd, racine, dev, ino) || dev != tenu.dev || ino != tenu.ino) {
            return false;
        }
        tenu.tour = tour;
        return true;
    }

    // The deepest of `prefixes` held whose path reaches it now, in `dir` (a
    // descriptor of its own), and how many of them it stands for: 0 when
    // none is, and the walk starts from the root. A folder held whose path
    // no longer reaches it is let go: nothing is made in a folder that no
    // longer lies where its path says.
    std::size_t plus_profond(const std::vector<std::string>& prefixes, std::uint64_t tour, int racine_fd,
                             const std::string& racine, Fd& dir) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = prefixes.size(); i > 0; --i) {
            if (auto it = ouverts.find(prefixes[i - 1]); it != ouverts.end()) {
                if (!atteint(it->first, it->second, tour, racine_fd, racine, true)) {
                    lacher(it);
                    continue;
                }
                if (const int d = ::dup(it->second.fd); d >= 0) {
                    dir.reset(d);
                    return i;
                }
                return 0;
            }
        }
        return 0;
    }
};

bool is_unreachable_error(int err) {
    switch (err) {
        case ENOENT:
        case ENOTCONN:
        case EIO:
        case ENODEV:
        case ENXIO:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECONNABORTED:
        case ECONNRESET:
        case EREMOTEIO:
            return true;
        default:
            return false;
    }
}

RootGuard::RootGuard(fs::path root, int fd, dev_t dev, ino_t ino)
    : root_(std::move(root)), fd_(fd), dev_(dev), ino_(ino), dossiers_(std::make_unique<Dossiers>()) {}

RootGuard::RootGuard(RootGuard&& other) noexcept
    : root_(std::move(other.root_)),
      fd_(std::exchange(other.fd_, -1)),
      dev_(other.dev_),
      ino_(other.ino_),
      dossiers_(std::move(other.dossiers_)) {}

RootGuard& RootGuard::operator=(RootGuard&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        root_ = std::move(other.root_);
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
        dossiers_ = std::move(other.dossiers_);
    }
    return *this;
}

RootGuard::~RootGuard() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<RootGuard> RootGuard::take(const fs::path& root, FsStatus* why) {
    const fs::path abs = chemin_absolu(root);
    const int fd = abs.empty() ? -1 : ::open(abs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why) {
            *why = abs.empty() ? unreachable(ENOENT, root) : from_errno(errno, root);
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        if (why) {
            *why = from_errno(err, root);
        }
        return std::nullopt;
    }
    return RootGuard(fs::path(normaliser_chemin(abs.string())), fd, st.st_dev, st.st_ino);
}

FsStatus RootGuard::check() const { return check_root_path(true); }

FsStatus RootGuard::check_root_path(bool ask_volume) const {
    struct stat held {};
    if (::fstat(fd_, &held) != 0) {
        return unreachable(errno, root_);
    }
    // A network client may answer fstat and stat from its cache for a while
    // after the connection is cut; statfs always asks the file system.
    struct statfs volume {};
    if (ask_volume && ::fstatfs(fd_, &volume) != 0) {
        return unreachable(errno, root_);
    }
    struct stat now {};
    if (::stat(root_.c_str(), &now) != 0) {
        return unreachable(errno, root_);
    }
    // The same path on another device or inode is a folder made in the
    // place of the one taken: a mount point left behind, or a folder
    // renamed away and re-created.
    if (now.st_dev != dev_ || now.st_ino != ino_ || !S_ISDIR(now.st_mode)) {
        return unreachable(ENODEV, root_);
    }
    return FsStatus::success();
}

bool RootGuard::made(const fs::path& folder) const {
    if (!dossiers_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    const auto it = dossiers_->ouverts.find(folder.native());
    return !dossiers_->perdu && it != dossiers_->ouverts.end() && it->second.fait;
}

bool RootGuard::holds(const fs::path& folder) const {
    if (!dossiers_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    return dossiers_->ouverts.count(folder.native()) != 0;
}

int RootGuard::held_fd(const fs::path& folder) const {
    if (!dossiers_) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    const auto it = dossiers_->ouverts.find(folder.native());
    return it == dossiers_->ouverts.end() ? -1 : it->second.fd;
}

void RootGuard::look_again() const {
    if (dossiers_) {
        dossiers_->tour.fetch_add(1, std::memory_order_relaxed);
    }
}

int RootGuard::reach_folder(const fs::path& folder, FsStatus& why) const {
    look_again();
    return tenir(folder.native(), &folder, why, false, true, nullptr, true);
}

bool RootGuard::reaches(const std::string& path, dev_t dev, ino_t ino, struct ::stat* vu) const {
    // Beneath the root with no link at any level: a link at a folder's name
    // on the way, even to the very folder the file went into, is not the
    // path the record gives.
    struct stat st {};
    if (stat_beneath(path, st) != 0 || st.st_dev != dev || st.st_ino != ino) {
        return false;
    }
    if (vu) {
        *vu = st;
    }
    return true;
}

int RootGuard::open_beneath(const std::string& path, int flags, mode_t mode) const {
    std::string fait;
    const std::optional<std::string_view> relatif = sous_racine(path, root_.native(), fait);
    if (!relatif || relatif->empty()) {
        errno = EINVAL;
        return -1;
    }
    return platform::open_beneath(fd_, *relatif, flags, mode);
}

bool RootGuard::below(const std::string& path) const {
    std::string fait;
    const std::optional<std::string_view> relatif = sous_racine(path, root_.native(), fait);
    return relatif && !relatif->empty();
}

int RootGuard::open_parent_beneath(const std::string& path, std::string& last, int flags) const {
    std::string fait;
    const std::optional<std::string_view> relatif = sous_racine(path, root_.native(), fait);
    if (!relatif || relatif->empty()) {
        errno = EINVAL;
        return -1;
    }
    return platform::open_parent_beneath(fd_, *relatif, last, flags);
}

int RootGuard::stat_beneath(const std::string& path, struct ::stat& st) const {
    std::string fait;
    const std::optional<std::string_view> relatif = sous_racine(path, root_.native(), fait);
    if (!relatif || relatif->empty()) {
        errno = EINVAL;
        return -1;
    }
    return platform::stat_beneath(fd_, *relatif, st);
}

void RootGuard::remove_made_if_empty(const fs::path& folder) const {
    if (!dossiers_) {
        return;
    }
    const std::string& base = root_.native();
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    const std::uint64_t tour = dossiers_->tour.load(std::memory_order_relaxed);
    std::string cle = folder.native();
    while (cle != base) {
        const auto it = dossiers_->ouverts.find(cle);
        if (it == dossiers_->ouverts.end() || !it->second.fait ||
            !dossiers_->atteint(it->first, it->second, tour, fd_, base, true)) {
            return;
        }
        const std::size_t coupe = cle.rfind('/');
        if (coupe == std::string::npos || coupe == 0) {
            return;
        }
        // The folder above it as its path reaches it now, and there the very
        // folder made: never one another program put at that name since.
        std::string nom;
        const int dessus = open_parent_beneath(cle, nom, O_PATH);
        if (dessus < 0) {
            return;
        }
        struct stat st {};
        const bool le_meme = ::fstatat(dessus, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                             st.st_dev == it->second.dev && st.st_ino == it->second.ino;
        // Only an empty folder goes: anything put in it since keeps it.
        const bool parti = le_meme && ::unlinkat(dessus, nom.c_str(), AT_REMOVEDIR) == 0;
        ::close(dessus);
        if (!parti) {
            return;
        }
        dossiers_->lacher(it, true);
        cle.resize(coupe);
    }
}

FsStatus RootGuard::make_folders(const fs::path& folder) const {
    // Whoever goes on by the path has the path walked again each time: a
    // link put in a folder's place since is refused, never followed.
    FsStatus why;
    (void)walk(folder, why, true);
    return why;
}

int RootGuard::folder_fd(const fs::path& folder, FsStatus& why, bool check_root, bool look_at_folder) const {
    return tenir(folder.native(), &folder, why, check_root, look_at_folder, nullptr, false);
}

int RootGuard::folder_fd_of_text(std::string_view folder, FsStatus& why, bool check_root, bool look_at_folder) const {
    return tenir(folder, nullptr, why, check_root, look_at_folder, nullptr, false);
}

int RootGuard::folder_fd_now(std::string_view folder, FsStatus& why, bool check_root) const {
    return tenir(folder, nullptr, why, check_root, false, nullptr, true);
}

int RootGuard::open_folder(const fs::path& folder, FsStatus& why, bool check_root, bool look_at_folder) const {
    int libre = -1;
    const int held = tenir(folder.native(), &folder, why, check_root, look_at_folder, &libre, false);
    if (held < 0) {
        return libre;
    }
    const int own = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        why = from_errno(errno, folder);
    }
    return own;
}

int RootGuard::own_folder_fd_now(const fs::path& folder, FsStatus& why, bool check_root) const {
    const int held = folder_fd_now(folder.native(), why, check_root);
    if (held < 0) {
        // The guard keeps no more folders: one of the caller's own.
        return why ? open_folder(folder, why, check_root) : -1;
    }
    const int own = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        why = from_errno(errno, folder);
    }
    return own;
}

int RootGuard::tenir(std::string_view texte, const fs::path* folder, FsStatus& why, bool check_root, bool look_at_folder,
                     int* libre, bool maintenant) const {
    why = check_root ? check() : FsStatus::success();
    if (!why) {
        return -1;
    }
    if (dossiers_) {
        std::lock_guard<std::mutex> lock(dossiers_->mutex);
        if (auto it = dossiers_->ouverts.find(texte); it != dossiers_->ouverts.end()) {
            // Reached through the descriptor before: nothing to make, nothing
            // to walk, while its path from the root still reaches it (looked
            // at once per round, or now) and it was not removed since.
            // Otherwise it is made again there.
            const std::uint64_t tour = dossiers_->tour.load(std::memory_order_relaxed);
            struct stat st {};
            if (dossiers_->atteint(it->first, it->second, tour, fd_, root_.native(), maintenant) &&
                (maintenant || !look_at_folder || (::fstat(it->second.fd, &st) == 0 && st.st_nlink > 0))) {
                return it->second.fd;
            }
            dossiers_->lacher(it);
        }
    }
    // A folder to walk to: the root's path is looked at first, whatever was
    // asked. The volume is not asked here: a folder made is asked of the
    // file system itself, which a share cut off refuses, and the copies put
    // in a folder found have the volume asked once for their group before
    // any of them takes its name.
    if (!check_root && !(why = check_root_path(false))) {
        return -1;
    }
    // The walk may start from a folder held already whose path reaches it
    // now; what it reaches is looked at beneath the root once made.
    if (!folder) {
        return walk(fs::path(texte), why, false, true, libre);
    }
    return walk(*folder, why, false, true, libre);
}

int RootGuard::walk(const fs::path& folder, FsStatus& why, bool check_root, bool depuis_tenu, int* libre) const {
    if (check_root && !(why = check())) {
        return -1;
    }
    const std::string base = root_.string();
    const std::optional<std::vector<std::string>> trouvees = parties(folder.native(), base);
    if (!trouvees) {
        why = FsStatus::failure(FsErrorKind::Other, folder.string(), std::make_error_code(std::errc::invalid_argument));
        return -1;
    }
    const std::vector<std::string>& parts = *trouvees;
    // What the walk finds is reached now: held from this round on.
    const std::uint64_t tour = dossiers_ ? dossiers_->tour.load(std::memory_order_relaxed) : 0;
    // The deepest folder on the way held already (by the path as written
    // from the root) whose path still reaches it, and the names left below
    // it.
    std::size_t debut = 0;
    Fd dir(-1);
    std::vector<std::string> prefixes;
    if (depuis_tenu && dossiers_ && !parts.empty()) {
        prefixes = prefixes_de(base, parts);
        debut = dossiers_->plus_profond(prefixes, tour, fd_, base, dir);
    }
    // The folders on the way below the start, kept too so that their other
    // folders are made from them: (index in `prefixes`, descriptor, made
    // here).
    struct EnRoute {
        std::size_t i;
        int fd;
        bool fait;
    };
    std::vector<EnRoute> en_route;
    const auto lacher_en_route = [&en_route] {
        for (const EnRoute& e : en_route) {
            ::close(e.fd);
        }
        en_route.clear();
    };
    bool dernier_fait = false;
    // From a held folder that has gone since, the walk starts again from
    // the root.
    for (int essai = 0; essai < 2; ++essai) {
        if (dir.get() < 0) {
            dir.reset(::dup(fd_));
            debut = 0;
            if (dir.get() < 0) {
                why = unreachable(errno, root_);
                return -1;
            }
        }
        const bool depuis_racine = debut == 0;
        int err = 0;
        for (std::size_t i = debut; i < parts.size() && err == 0; ++i) {
            const std::string& name = parts[i];
            const bool fait = ::mkdirat(dir.get(), name.c_str(), 0777) == 0;
            if (!fait && errno != EEXIST) {
                err = errno;
                break;
            }
            // O_NOFOLLOW: a link in the place of a folder is refused, never
            // followed out of the root.
            const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                err = errno;
                break;
            }
            dir.reset(next);
            dernier_fait = fait;
            if (i < prefixes.size()) {
                if (const int d = ::dup(next); d >= 0) {
                    en_route.push_back({i, d, fait});
                }
            }
        }
        if (err == 0) {
            break;
        }
        lacher_en_route();
        if (depuis_racine) {
            why = from_errno(err, folder);
            return -1;
        }
        dir.reset(-1);
    }
    // Made through the descriptor: the path must still reach it, the root's
    // and the folder's, beneath the root with no link at any level (a
    // folder on the way renamed away meanwhile took what was made). The
    // volume is not asked again: on a share, a request less for every
    // folder made.
    why = check_root_path(false);
    if (why && !parts.empty()) {
        dev_t la_dev = 0;
        ino_t la_ino = 0;
        dev_t vu_dev = 0;
        ino_t vu_ino = 0;
        if (!identite_tenue(dir.get(), la_dev, la_ino) || !vu_sous_racine(folder.native(), fd_, base, vu_dev, vu_ino)) {
            why = errno == ELOOP || errno == ENOTDIR ? from_errno(errno, folder)
                                                    : FsStatus::failure(FsErrorKind::Other, MSG_DOSSIER_DEPLACE);
        } else if (la_dev != vu_dev || la_ino != vu_ino) {
            why = FsStatus::failure(FsErrorKind::Other, MSG_DOSSIER_DEPLACE);
        }
    }
    if (!why || !dossiers_) {
        if (dossiers_ && (dernier_fait || std::any_of(en_route.begin(), en_route.end(),
                                                      [](const EnRoute& e) { return e.fait; }))) {
            dossiers_->perdu = true;
        }
        lacher_en_route();
        return -1;
    }
    const auto tenu_de = [tour](int fd, bool fait) { return tenu_par(fd, fait, tour); };
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    for (const EnRoute& e : en_route) {
        if (dossiers_->ouverts.size() < Dossiers::max() &&
            dossiers_->ouverts.emplace(prefixes[e.i], tenu_de(e.fd, e.fait)).second) {
            continue;
        }
        if (e.fait) {
            dossiers_->perdu = true;
        }
        ::close(e.fd);
    }
    en_route.clear();
    if (auto it = dossiers_->ouverts.find(folder.native()); it != dossiers_->ouverts.end()) {
        // Held already: the folder the path reaches now is the one kept
        // (another folder made in its place since replaces it).
        dev_t now_dev = 0;
        ino_t now_ino = 0;
        if (identite_tenue(dir.get(), now_dev, now_ino) && it->second.dev == now_dev && it->second.ino == now_ino) {
            it->second.tour = tour;
            return it->second.fd;
        }
        if (it->second.fait) {
            dossiers_->perdu = true;
        }
        dossiers_->retires.push_back(it->second.fd);
        it->second = tenu_de(dir.release(), dernier_fait);
        return it->second.fd;
    }
    if (dossiers_->ouverts.size() >= Dossiers::max()) {
        if (dernier_fait) {
            dossiers_->perdu = true;
        }
        if (libre) {
            *libre = dir.release();
        }
        return -1;
    }
    const int fd = dir.release();
    dossiers_->ouverts.emplace(folder.native(), tenu_de(fd, dernier_fait));
    return fd;
}

}  // namespace quenza::sorting
