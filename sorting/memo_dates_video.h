#pragma once

// Videos' internal dates remembered on one thread while a memo is installed
// there, so that each file is read once: the external probe takes up to
// seconds, and a batch that compares many identical videos with one another
// would start it again for the same file at every comparison.
//
// A file is known by its device, inode, size and modification time, and by
// the extension it is read under (which picks the container's reader); the
// change time is left out, since the batch's own rename of a file changes
// it and the file it moved is the one it compares next.

#include "platform/sort_date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace quenza::sorting {

class MemoDatesVideo {
public:
    // Installed on the calling thread until destroyed there; the memo
    // installed before is back then.
    MemoDatesVideo();
    ~MemoDatesVideo();
    MemoDatesVideo(const MemoDatesVideo&) = delete;
    MemoDatesVideo& operator=(const MemoDatesVideo&) = delete;

    // The memo installed on the calling thread, or null.
    static MemoDatesVideo* installe();

    // The date read (perhaps none) of the file with this status, read under
    // this extension; nullopt when it was not read as it is now.
    std::optional<std::optional<SortDate>> trouver(const struct ::stat& st, const std::string& extension) const;
    void noter(const struct ::stat& st, const std::string& extension, const std::optional<SortDate>& date);

private:
    using Cle = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t, std::string>;
    static Cle cle(const struct ::stat& st, const std::string& extension);

    std::map<Cle, std::optional<SortDate>> dates_;
    MemoDatesVideo* precedent_;
};

}  // namespace quenza::sorting
