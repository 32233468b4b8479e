#pragma once

// Descriptor reads shared by hashing and copying.

#include <cstddef>
#include <sys/types.h>

namespace quenza::sorting {

// Reads until `want` bytes or the end of the file, retrying interrupted
// reads; the count read, or -1 on an error (errno set).
ssize_t read_full(int fd, unsigned char* buf, std::size_t want);

}  // namespace quenza::sorting
