#pragma once

// The measured steps of the main-road benchmark, each run by a child
// process of its own: the program's hashing and dating over a file list,
// the baseline rename and fdatasync loops, and the real workers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quenza::bench {

struct ChildLine {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    double secs = 0;
    long peak_kib = 0;   // the child's own high-water resident memory
    long start_kib = 0;  // its resident memory before the step began
};

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when absent.
long status_kib(const char* field);

// "RESULT files bytes secs peak_kib start_kib"
bool parse_child_line(const std::string& line, ChildLine& out);

// The worker steps of a scenario, in order, and their report names.
std::pair<std::vector<std::string>, std::vector<std::string>> road_steps(bool copy);

// Runs one step; prints its RESULT line (and notes) on standard output.
// `list` holds the generated files, one full path a line.
int child_main(const std::string& step, const std::filesystem::path& source, const std::filesystem::path& dest,
               const std::filesystem::path& data, const std::filesystem::path& list);

}  // namespace quenza::bench
