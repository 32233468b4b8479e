/*
 * Turns a directory tree into a map from relative path to size and digest, then compares such
 * maps. snapshot_tree walks the tree and calls digest_file on each regular file it reaches. Two
 * snapshots can be compared by path with snapshot_differences, or through contents_of when files
 * may have moved or been renamed.
 */
#include "bench/tree_check.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quenza::bench {

std::uint64_t digest_file(const fs::path& p, std::uint64_t& size) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + p.string());
    // One 1 MiB buffer per thread, reused from call to call, so digesting thousands of small files
    // does not allocate each time.
    static thread_local std::vector<char> buf(1 << 20);
    std::uint64_t h = 0x243F6A8885A308D3ull;
    size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw std::runtime_error("cannot read " + p.string());
        }
        if (n == 0) break;
        const auto len = static_cast<std::size_t>(n);
        std::size_t i = 0;
        // Whole 8-byte words are mixed first, in host byte order; memcpy avoids an unaligned load.
        // The shift after the multiply feeds high bits back into the low ones.
        for (; i + 8 <= len; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, buf.data() + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        for (; i < len; ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 0x100000001B3ull;
        size += len;
    }
    ::close(fd);
    return h ^ size;
}

std::map<fs::path, FileFacts> snapshot_tree(const fs::path& root, const std::vector<std::string>& skip) {
    std::map<fs::path, FileFacts> out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = it->path().filename().string();
        if (it->is_directory() && std::find(skip.begin(), skip.end(), name) != skip.end()) {
            // Without this call the next ++it would still descend into the skipped folder.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        FileFacts f;
        f.digest = digest_file(it->path(), f.size);
        out.emplace(fs::relative(it->path(), root), f);
    }
    return out;
}

std::vector<FileFacts> contents_of(const std::map<fs::path, FileFacts>& snapshot) {
    std::vector<FileFacts> v;
    v.reserve(snapshot.size());
    for (const auto& [_, f] : snapshot) v.push_back(f);
    // Order is size, then digest, following FileFacts' member order. Identical files stay as
    // repeated entries, so a lost duplicate still shows.
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> snapshot_differences(const std::map<fs::path, FileFacts>& before,
                                              const std::map<fs::path, FileFacts>& after, std::size_t limit) {
    std::vector<std::string> out;
    for (const auto& [p, f] : before) {
        // Each pass adds at most one line, so testing here is enough to hold the limit.
        if (out.size() >= limit) return out;
        auto it = after.find(p);
        if (it == after.end()) out.push_back("missing: " + p.string());
        else if (!(it->second == f)) out.push_back("changed: " + p.string());
    }
    for (const auto& [p, f] : after) {
        if (out.size() >= limit) return out;
        if (!before.count(p)) out.push_back("extra: " + p.string());
    }
    return out;
}

}  // namespace quenza::bench
