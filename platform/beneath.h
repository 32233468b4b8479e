#pragma once

// Lookups below a folder held open, never through a link at any level and
// never out of it. A folder below a root that others can write (a shared
// drive, a synced folder, the team's folder) can be renamed away and a link
// to it put at its old name between two files: a path walked from the root
// by the kernel alone would follow that link in a middle folder and reach
// the folder outside. Every name of `relative` is therefore resolved from
// the held folder with no link followed, the last one included.
//
// `relative`: names joined by "/", with no empty, "." or ".." name and no
// NUL (a recorded path cut by a NUL names some other file): refused with
// EINVAL. Errors are returned as -1 with errno set: ELOOP for a link on
// the way (or at the last name, unless O_PATH asks for the link itself),
// ENOTDIR for a file where a folder should be, ENOENT for a name missing.

#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>

namespace quenza::platform {

// Opens `relative` below the folder open as `dir` with `flags` (O_NOFOLLOW
// and O_CLOEXEC are always added) and `mode` for a file it creates. The
// kernel's openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where it has
// it, else a walk one folder at a time with O_NOFOLLOW.
int open_beneath(int dir, std::string_view relative, int flags, mode_t mode = 0);

// The folder that holds the last name of `relative`, reached as above and
// opened with `flags` (O_DIRECTORY added; O_PATH will do for the *at calls,
// not for fsync), and that last name in `last`: for a look, a rename or a
// removal of that name relative to the folder actually reached.
// `relative` of one name gives a new descriptor of `dir` itself.
int open_parent_beneath(int dir, std::string_view relative, std::string& last, int flags = O_PATH);

// The status of `relative` below `dir`, its last name not followed: 0, or
// -1 with errno set.
int stat_beneath(int dir, std::string_view relative, struct ::stat& st);

// For tests: while one lives, openat2 is not used, so the walk that stands
// in for it on an older kernel runs instead.
class ScopedWalkBeneath {
public:
    ScopedWalkBeneath();
    ~ScopedWalkBeneath();
    ScopedWalkBeneath(const ScopedWalkBeneath&) = delete;
    ScopedWalkBeneath& operator=(const ScopedWalkBeneath&) = delete;
};

}  // namespace quenza::platform
