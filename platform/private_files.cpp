/*
 * Keeps folders and files to their owner through POSIX mode bits, and tells by path text alone
 * whether a path lies in the program's data folder. The functions share no state and can be called
 * in any order. Those that change modes do so through an open descriptor and report failures as
 * error codes.
 */
#include "platform/private_files.h"

#include "platform/os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::platform {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

constexpr mode_t PRIVE = S_IRWXU;

}  // namespace

std::error_code create_private_dirs(const fs::path& folder) {
    if (folder.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // From the outermost missing level inwards, so that each new one is
    // made with its mode rather than narrowed afterwards.
    fs::path courant;
    for (const fs::path& partie : folder.lexically_normal()) {
        courant /= partie;
        if (partie.empty() || partie == courant.root_path()) {
            continue;
        }
        // EEXIST also covers a file or link of that name; the lstat below judges the last level.
        if (::mkdir(courant.c_str(), PRIVE) != 0 && errno != EEXIST) {
            return last_error();
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return last_error();
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    // A folder of another owner is left as it is and still counts as success. For our own, 0755
    // leaves 055 under the mask, so it becomes 0700.
    if (st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Opened as a folder without following a link, so the mode change
        // lands on what was looked at.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return last_error();
        }
        const int r = ::fchmod(fd, PRIVE);
        // Read before close, which may overwrite errno.
        const std::error_code ec = r == 0 ? std::error_code{} : last_error();
        ::close(fd);
        return ec;
    }
    return {};
}

bool in_app_data_dir(const fs::path& path) {
    fs::path dossier = app_data_dir().lexically_normal();
    if (!dossier.has_filename()) dossier = dossier.parent_path();  // a trailing separator
    const fs::path p = path.lexically_normal();
    auto q = p.begin();
    for (const fs::path& partie : dossier) {
        // Whole components are compared, so "/d/QUENZA2" is not inside "/d/QUENZA", while the
        // folder itself is.
        if (q == p.end() || partie != *q) return false;
        ++q;
    }
    return true;
}

std::error_code make_file_private(const fs::path& file) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return last_error();
    }
    struct stat st {};
    std::error_code ec;
    if (::fstat(fd, &st) != 0) {
        ec = last_error();
    } else if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else if ((st.st_mode & 0777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        ec = last_error();
    }
    ::close(fd);
    return ec;
}

}  // namespace quenza::platform
