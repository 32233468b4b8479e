/*
 * Gives tests a scratch folder, helpers to fill it and read files back, and an environment
 * variable that is put back afterwards. The folder is made by the constructor and removed with its
 * contents by the destructor, so paths taken from it are good only while the object lives. Writing
 * resolves its path below that folder, while reading and listing take any path.
 */
#include "support/temp_dir.h"

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quenza::test {

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    for (int i = 0; i < 100; ++i) {
        auto candidate = fs::temp_directory_path() / ("quenza-test-" + std::to_string(gen()));
        std::error_code ec;
        // A name that already exists makes this return false, so a folder belonging to another run
        // is not adopted; the next turn draws a new number.
        if (fs::create_directory(candidate, ec)) {
            root_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        // Changing permissions follows links, so a link is left out: otherwise the mode of its
        // target, perhaps outside the folder, would change.
        if (!it->is_symlink(ec2)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec2);
        }
    }
    fs::remove_all(root_, ec);
}

fs::path TempDir::write(const fs::path& rel, std::string_view content) const {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
    return p;
}

std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer. had_ keeps an unset
    // variable apart from one set to an empty string.
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace quenza::test
