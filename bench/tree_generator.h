#pragma once

// A reproducible tree of user files for the benchmarks: from one seed, N
// files in nested folders with a realistic mix of kinds (small real JPEGs
// with EXIF dates, MP4s with a creation time in their movie header, PDFs,
// office files, music, archives, code, programs and odd files), a chosen
// share of exact duplicates and a chosen total size. Uses nothing but the
// standard library and POSIX, so the tree does not depend on the code it
// measures.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quenza::bench {

namespace fs = std::filesystem;

struct TreeShape {
    std::uint64_t seed = 1;
    std::size_t files = 10'000;
    // Share of the files that are byte-for-byte copies of another file of
    // the tree, in [0, 1).
    double duplicate_share = 0.10;
    // Sum of all file sizes, duplicates included (met to within the fixed
    // header bytes of the smallest files).
    std::uint64_t total_bytes = 1ull << 30;
    // Average number of files per folder.
    std::size_t files_per_folder = 40;
    // Deepest folder level under the root (1 = direct sub-folders only).
    int max_depth = 4;
};

struct GeneratedFile {
    fs::path relative;     // from the tree's root
    std::uint64_t size = 0;
    std::string kind;      // "jpeg", "mp4", "pdf", "docx", ...
    bool duplicate = false;  // a copy of an earlier file
};

struct GeneratedTree {
    std::vector<GeneratedFile> files;
    std::uint64_t bytes = 0;
    std::size_t duplicates = 0;
    std::size_t folders = 0;
};

// Writes the tree under `root` (created; must be empty or missing). The
// same shape always gives the same names, bytes and modification times.
GeneratedTree generate_tree(const fs::path& root, const TreeShape& shape);

// Builders of the individual formats, exposed for the micro-benchmarks.
// `date` is "YYYY:MM:DD HH:MM:SS"; `padding` bytes of noise make up the
// size of the file's body.
std::string make_jpeg(const std::string& date, std::uint64_t padding, std::uint64_t seed);
std::string make_mp4(std::uint32_t seconds_since_1904, std::uint64_t padding, std::uint64_t seed, bool moov_first);
std::string make_pdf(const std::string& date, std::uint64_t padding, std::uint64_t seed);
std::string make_office(const std::string& kind, const std::string& date, std::uint64_t padding, std::uint64_t seed);
std::string make_zip(std::uint64_t padding, std::uint64_t seed);
std::string make_mp3(const std::string& year, std::uint64_t padding, std::uint64_t seed);

}  // namespace quenza::bench
