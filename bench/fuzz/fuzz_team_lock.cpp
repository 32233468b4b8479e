#include "team/team_lock.h"
#include "fuzz_team_support.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// What stands at the lock's name when a save starts: the first byte picks a
// file, a folder, a link to a private file or a dangling link; the next two
// its age in seconds (negative: dated ahead); the rest is the file's bytes.
// Whatever it is, the private file is never touched; a live lock (a file
// dated within 30 s of this clock) is never taken nor changed; anything
// else never blocks the save, and a lock reported taken is this station's
// own file, gone once released.
//
// The save is given no wait for a live lock: waiting is only a pause
// between the same looks, and a pause per input would leave the fuzzer a
// few inputs a second. Nothing here syncs to disk.
namespace {

namespace fs = std::filesystem;

std::string contenu(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) std::abort();
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza::team;
    using Clock = std::chrono::system_clock;
    if (size < 3) return 0;
    const fs::path& shared = quenza::fuzz::shared_folder();
    const fs::path team = shared / "QUENZA_Equipe";
    const fs::path lock = team / "plan_equipe.lock";
    std::error_code ec;
    // Leftovers of the previous input (broken locks, things moved aside and
    // the lock itself).
    for (const auto& e : fs::directory_iterator(team)) {
        if (e.path().filename().string().rfind("plan_equipe.lock", 0) == 0) fs::remove_all(e.path(), ec);
    }
    const fs::path secret = shared.parent_path() / "prive.txt";
    static const std::string kSecret = "private";
    static const bool secret_made = [&] {
        quenza::fuzz::put_file(secret, reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size());
        return true;
    }();
    (void)secret_made;

    const std::int16_t age = static_cast<std::int16_t>(data[1] | (data[2] << 8));
    const Clock::time_point now = Clock::now();
    const int kind = data[0] % 4;
    switch (kind) {
        case 0: quenza::fuzz::put_file(lock, data + 3, size - 3); break;
        case 1: fs::create_directory(lock); break;
        case 2: fs::create_symlink(secret, lock); break;
        default: fs::create_symlink(team / "nothing", lock); break;
    }
    const auto then = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          (now - std::chrono::seconds(age)).time_since_epoch())
                          .count();
    const struct timespec at = {static_cast<time_t>(then / 1'000'000'000), static_cast<long>(then % 1'000'000'000)};
    const struct timespec ts[2] = {at, at};
    (void)::utimensat(AT_FDCWD, lock.c_str(), ts, AT_SYMLINK_NOFOLLOW);
    const bool live = kind == 0 && age >= -30 && age <= 30;

    const PriseVerrou taken =
        _equipe_prendre_verrou(lock, "POSTE", "2030-01-01T00:00:00", now, std::chrono::milliseconds(0));
    if (live) {
        if (taken.issue == IssueVerrou::Pris) std::abort();
        if (contenu(lock) != std::string(reinterpret_cast<const char*>(data + 3), size - 3)) std::abort();
    } else {
        if (taken.issue != IssueVerrou::Pris) std::abort();
        if (!verrou_toujours_tenu(taken.verrou)) std::abort();
        struct stat st {};
        if (::lstat(lock.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
        if (contenu(lock) != contenu_verrou("POSTE", "2030-01-01T00:00:00")) std::abort();
        liberer_verrou(taken.verrou);
        if (fs::exists(fs::symlink_status(lock))) std::abort();
    }
    struct stat st {};
    if (::lstat(secret.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || contenu(secret) != kSecret) std::abort();
    return 0;
}
