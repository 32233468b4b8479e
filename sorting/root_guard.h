#pragma once

// A root folder held by the identity it had when the operation started.
//
// A network share that goes away leaves its mount point behind as an empty
// folder of the local disk; creating folders by path there would re-create
// the destination on the wrong disk and hide every file filed after it. So
// the root is never created, its folders are made relative to the
// descriptor taken at the start, and the path must still reach that same
// folder (device and inode) before anything is put below it.

#include "sorting/transfer.h"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

// Errors that say the folder or the file system behind it is gone rather
// than that one file failed: the operation stops instead of going on.
bool is_unreachable_error(int err);

class RootGuard {
public:
    // Takes the identity of `root`, an existing folder (a link to one is
    // followed here, once, as the user chose it). Nullopt, with `why`
    // filled, when it is not there or not a folder.
    static std::optional<RootGuard> take(const fs::path& root, FsStatus* why = nullptr);

    RootGuard(RootGuard&& other) noexcept;
    RootGuard& operator=(RootGuard&& other) noexcept;
    RootGuard(const RootGuard&) = delete;
    RootGuard& operator=(const RootGuard&) = delete;
    ~RootGuard();

    const fs::path& root() const { return root_; }

    // Success while the path still reaches the folder taken at the start and
    // that folder still answers; else an Unreachable failure.
    FsStatus check() const;

    // Creates `folder` and its missing parents below the root, never the
    // root itself and never through a link, after checking the root. A
    // folder outside the root is refused.
    FsStatus make_folders(const fs::path& folder) const;

private:
    RootGuard(fs::path root, int fd, dev_t dev, ino_t ino);
    fs::path root_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace quenza::sorting
