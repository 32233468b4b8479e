/*
 * Transfers whole buffers over calls that may stop early, and gets the identity of an open
 * descriptor. The functions share no state and leave the descriptor open for its caller.
 */
#include "sorting/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quenza::sorting {

ssize_t read_full(int fd, unsigned char* buf, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buf + got, want - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // A read of zero bytes is the end of the file, so a result below `want` is no error: 10
        // bytes asked of a 4-byte file return 4.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool write_full(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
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

bool identite_tenue(int fd, dev_t& dev, ino_t& ino) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &sx) == 0) {
        dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        ino = static_cast<ino_t>(sx.stx_ino);
        return true;
    }
    // Where statx is refused (an older kernel, a sandbox), fstat answers.
    struct stat st {};
    // `dev` and `ino` are written only on the paths that return true, so a caller must not use
    // them after false.
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

}  // namespace quenza::sorting
