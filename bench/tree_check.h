#pragma once

// Independent checks of a tree before and after a run: which files it holds
// (relative path, size, content digest) and which contents, so that a lost,
// truncated or altered file shows whatever the code under measure did.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quenza::bench {

namespace fs = std::filesystem;

struct FileFacts {
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const FileFacts&) const = default;
    auto operator<=>(const FileFacts&) const = default;
};

// Every regular file under `root`, by path relative to it. Folders whose
// name is in `skip` (at any depth) are left out.
std::map<fs::path, FileFacts> snapshot_tree(const fs::path& root, const std::vector<std::string>& skip = {});

// The contents of a snapshot, sorted, names dropped.
std::vector<FileFacts> contents_of(const std::map<fs::path, FileFacts>& snapshot);

// Fast 64-bit digest of a file's bytes (not cryptographic: it only has to
// notice damage).
std::uint64_t digest_file(const fs::path& p, std::uint64_t& size);

// Differences between two snapshots, for the report: at most `limit` lines.
std::vector<std::string> snapshot_differences(const std::map<fs::path, FileFacts>& before,
                                              const std::map<fs::path, FileFacts>& after, std::size_t limit = 10);

}  // namespace quenza::bench
