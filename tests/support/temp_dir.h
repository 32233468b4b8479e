#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::test {

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

    // Writes a file (creating its parents) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view content) const;

private:
    std::filesystem::path root_;
};

std::string read_file(const std::filesystem::path& p);

// The regular files below a folder, at any depth, in path order.
std::vector<std::filesystem::path> files_below(const std::filesystem::path& dir);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace quenza::test
