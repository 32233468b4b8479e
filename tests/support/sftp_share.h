#pragma once

// A folder of this machine mounted through sshfs, as a desktop mounts a NAS
// or a file server: a real network file system with its client caches, but
// no network and no ssh daemon. sshfs is given, in place of ssh, a script
// that runs the SFTP server on its own pipes.
//
// Where FUSE, sshfs or the SFTP server is missing, or the mount is refused
// (a container without the right to mount), available() is false and
// why_not() says why: the tests then skip. Every wait is bounded; the
// destructor always unmounts. Declare it after the temporary folder holding
// the mount point, so that it is unmounted before that folder is removed.

#include "support/temp_dir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quenza::test {

class SftpShare {
public:
    // Mounts `backing` (the server's folder) at `mount_point`; both must be
    // existing folders. With a `request_log`, the server writes there one
    // line per request it answers (see requests_answered()).
    SftpShare(const std::filesystem::path& backing, const std::filesystem::path& mount_point,
              const std::filesystem::path& request_log = {});
    ~SftpShare();
    SftpShare(const SftpShare&) = delete;
    SftpShare& operator=(const SftpShare&) = delete;

    bool available() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& mount_point() const { return mount_point_; }
    const std::filesystem::path& backing() const { return backing_; }
    bool mounted() const;

    // The share goes away while files may still be open on it (a lazy
    // unmount): the mount point is the local folder again at once. True
    // when it is.
    bool unmount_lazily();
    // The connection is cut: the sshfs process is killed, and the mount
    // point answers "not connected" until it is unmounted.
    bool cut();
    // Mounts again after either; the old client is ended first. True when
    // the share is there again.
    bool remount();

    // The requests the server has answered so far, read from the request
    // log; 0 without one.
    std::uint64_t requests_answered() const;

private:
    bool mount();
    void end_client();

    std::filesystem::path backing_;
    std::filesystem::path mount_point_;
    std::string why_not_;
    TempDir tools_;
    std::filesystem::path wrapper_;
    std::filesystem::path request_log_;
    std::string sshfs_;
    std::string fusermount_;
    pid_t client_ = -1;
    int mounts_ = 0;
};

}  // namespace quenza::test
