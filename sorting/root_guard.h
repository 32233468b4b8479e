#pragma once

// A root folder held by the identity it had when the operation started.
//
// A network share that goes away leaves its mount point behind as an empty
// folder of the local disk; creating folders by path there would re-create
// the destination on the wrong disk and hide every file filed after it. So
// the root is never created, its folders are made relative to the
// descriptor taken at the start, and the path must still reach that same
// folder (device and inode) before anything is put below it.
//
// Others may rename folders below the root meanwhile (a shared drive, a
// synced folder) and put a link at the old name, even one to the very
// folder renamed away. So a folder held is trusted only where its path from
// the root reaches it beneath the root with no link at any level
// (platform/beneath.h): looked at once per round for a decision, and right
// before a file is put in it or found there.

#include "sorting/fs_status.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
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
    // folder outside the root is refused. The folder is kept open by the
    // guard for `folder_fd`.
    FsStatus make_folders(const fs::path& folder) const;
    // The same, and the folder's descriptor, which the guard keeps open for
    // as long as it lives: files are put there through it, so a link or
    // another folder put in its place since cannot take them. -1 with
    // `why` a failure when it cannot be made; -1 with `why` a success when
    // the guard keeps no more folders (the caller goes by the path).
    // Without `check_root`, a folder held already is handed over without a
    // look at the root: for a caller that then works through the
    // descriptor only, which reaches the folder wherever the root is now.
    // Without `look_at_folder`, a folder held is handed over without a look
    // at whether it was removed since: for a caller that asks again with
    // the look when its work there fails as in a folder gone. Either way a
    // folder held is handed over only while its path from the root reached
    // it in this round of looks (see look_again).
    int folder_fd(const fs::path& folder, FsStatus& why, bool check_root = true, bool look_at_folder = true) const;
    // The same for a folder given as the text its path would hold: no path
    // is made unless the folder is walked to.
    int folder_fd_of_text(std::string_view folder, FsStatus& why, bool check_root = true,
                          bool look_at_folder = true) const;
    // The same, the folder's path from the root looked at now whatever this
    // round saw: beneath the root's descriptor with no link at any level, a
    // link at a folder's name on the way refused even when it leads to the
    // very folder held. For a caller about to put a file in the folder (a
    // rename into it, a temporary's name taken there).
    int folder_fd_now(std::string_view folder, FsStatus& why, bool check_root = true) const;
    // The folder as `folder_fd` gives it (the root looked at, the folder
    // made again when removed), in a descriptor of the caller's own, which
    // it closes: also when the guard keeps no more folders. -1 with `why` a
    // failure when it cannot be made. Without `check_root`, the root's path
    // is not looked at; without `look_at_folder`, as folder_fd's.
    int open_folder(const fs::path& folder, FsStatus& why, bool check_root = true, bool look_at_folder = true) const;
    // The folder as `folder_fd_now` reaches it, in a descriptor of the
    // caller's own, which it closes (the guard may let its own go): also
    // when the guard keeps no more folders. -1 when it cannot be reached
    // so, `why` a failure where the guard said why.
    int own_folder_fd_now(const fs::path& folder, FsStatus& why, bool check_root = true) const;
    // Every folder held is looked at again before it is next handed out:
    // its path from the root must still reach it (one look at its name in
    // the folder above it, from the root's descriptor), else it is made
    // again there. Until then a folder seen once is trusted: for a caller
    // about to put files in after time has passed (a group's lines or bytes
    // flushed), so a folder another program renamed since receives none.
    void look_again() const;
    // The folder that `folder`'s path reaches now from the root, looked at
    // whatever was seen before, made again when the one held is no longer
    // there: for a file that arrived in a held folder moved meanwhile.
    int reach_folder(const fs::path& folder, FsStatus& why) const;
    // The entry at `path`, below the root, looked up beneath the root's
    // descriptor with no link at any level (its last name not followed
    // either), is the file `dev`/`ino`; its status then in `vu`. The check
    // that a file arrived where its record says, not only in the folder it
    // was put through.
    bool reaches(const std::string& path, dev_t dev, ino_t ino, struct ::stat* vu = nullptr) const;
    // `path`, below the root (never the root itself), reached beneath the
    // root's descriptor with no link at any level, as platform/beneath.h
    // does it: for every other look, open, rename or removal of a recorded
    // path below the root. -1 with errno set (EINVAL for a path not below
    // the root, ELOOP for a link on the way).
    int open_beneath(const std::string& path, int flags, mode_t mode = 0) const;
    // `path` lies below the root, by its text (the root itself does not).
    bool below(const std::string& path) const;
    int open_parent_beneath(const std::string& path, std::string& last, int flags = O_PATH) const;
    int stat_beneath(const std::string& path, struct ::stat& st) const;
    // Removes `folder`, and each folder above it, below the root, while it
    // was made by the guard, is empty and its path still reaches it: for a
    // folder made for a file that then went elsewhere.
    void remove_made_if_empty(const fs::path& folder) const;
    // The guard holds `folder` open already (made or found by it before).
    bool holds(const fs::path& folder) const;
    // The guard made `folder` (it was not there) and holds it, and holds
    // every folder it made since it began: what such a folder holds of the
    // guard's own making is then all held by it.
    bool made(const fs::path& folder) const;
    // The descriptor the guard keeps for `folder`, with no look at the root
    // nor the folder: for reading what that folder holds now (names free in
    // it). -1 when it keeps none. Valid while the guard lives (a descriptor
    // replaced since stays open until then).
    int held_fd(const fs::path& folder) const;

private:
    struct Dossiers;
    // check(), with or without the question to the volume.
    FsStatus check_root_path(bool ask_volume) const;
    // Walks from the root's descriptor to `folder`, making what is missing,
    // and keeps the folder's descriptor: the one kept, or -1 (see folder_fd).
    // With `depuis_tenu`, from the deepest folder on the way held already
    // whose path reaches it now. What it reaches is then looked at beneath
    // the root: a folder on the way renamed away meanwhile fails it.
    // With `libre`, a folder the guard has no room to keep is handed over
    // there instead of closed.
    int walk(const fs::path& folder, FsStatus& why, bool check_root, bool depuis_tenu = false,
             int* libre = nullptr) const;
    // `folder` when the caller has it as a path, else made from `texte`;
    // with `maintenant`, a folder held is looked at whatever the round saw.
    int tenir(std::string_view texte, const fs::path* folder, FsStatus& why, bool check_root, bool look_at_folder,
              int* libre, bool maintenant) const;
    RootGuard(fs::path root, int fd, dev_t dev, ino_t ino);
    fs::path root_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    // The folders below the root reached so far, by the path asked for;
    // shared by the copy threads.
    std::unique_ptr<Dossiers> dossiers_;
};

}  // namespace quenza::sorting
