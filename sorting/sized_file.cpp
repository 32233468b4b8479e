#include "sorting/sized_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::sorting {

int open_regular(const char* path, struct ::stat& st) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    int why = 0;
    if (::fstat(fd, &st) != 0) {
        why = errno;
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (why != 0) {
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

std::optional<SizedFile> open_sized(const std::filesystem::path& p) {
    // The stream reads the very file opened here, through its descriptor.
    struct stat st {};
    const int fd = open_regular(p.c_str(), st);
    if (fd < 0) {
        return std::nullopt;
    }
    SizedFile file;
    file.stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
    if (!file.stream) {
        file.stream.clear();
        file.stream.open(p, std::ios::binary);  // no /proc: by its path, as checked just now
    }
    ::close(fd);
    if (!file.stream) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::end);
    const std::streamoff size = file.stream.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::beg);
    file.size = static_cast<std::uint64_t>(size);
    return file;
}

}  // namespace quenza::sorting
