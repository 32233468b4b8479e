#pragma once

// Descriptor reads and writes shared by hashing, copying and durable writes.

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace quenza::sorting {

// Reads until `want` bytes or the end of the file, retrying interrupted
// reads; the count read, or -1 on an error (errno set).
ssize_t read_full(int fd, unsigned char* buf, std::size_t want);

// Writes all of `bytes`, retrying interrupted and short writes; false on an
// error (errno set).
bool write_full(int fd, std::string_view bytes);

// The device and inode of the entry open as `fd`, from the kernel's own
// record of it: they never change while it is open, so a network file
// system is not asked (after any change in a folder it would be, one round
// trip each time). False on an error (errno set).
bool identite_tenue(int fd, dev_t& dev, ino_t& ino);

}  // namespace quenza::sorting
