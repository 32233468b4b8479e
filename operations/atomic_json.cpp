#include "operations/atomic_json.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

// One mutex per target: the temporary's name is per process, so two threads
// writing one file at once would otherwise share it.
std::mutex& target_mutex(const fs::path& target) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> per_target;
    std::error_code ec;
    fs::path key = fs::absolute(target, ec);
    if (ec) {
        key = target;
    }
    std::lock_guard lock(guard);
    auto& slot = per_target[key.lexically_normal().string()];
    if (!slot) {
        slot = std::make_unique<std::mutex>();
    }
    return *slot;
}

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename inside `folder` durable; a failure here leaves the new
// content in place, so it is not reported.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

fs::path atomic_temporary_path(const fs::path& path) {
    fs::path tmp = path;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    return tmp;
}

bool _ecrire_json_atomique_generique(const fs::path& path, const Json& data) {
    fs::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Not guarded: a folder that cannot be made is the caller's error.
    fs::create_directories(folder);

    std::string text;
    try {
        // Strict: a path that is not valid UTF-8 must not be saved changed.
        text = data.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return false;
    }

    std::lock_guard lock(target_mutex(path));
    const fs::path tmp = atomic_temporary_path(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Nothing of ours to remove: whatever stands at that name is not ours.
        return false;
    }
    bool ok = write_all(fd, text) && ::fsync(fd) == 0;
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok) {
        std::error_code ec;
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return false;
    }
    sync_folder(folder);
    return true;
}

}  // namespace quenza::operations
