#pragma once

// Runs a piece of automatic-sorting work in a child process that kills
// itself (SIGKILL) at its k-th point where a file operation can be cut:
// each write-ahead line, copied block, finished temporary, rename, source
// removal, file renamed aside to be removed and folder sync. The parent
// gets back whether the child ran to its end or died there, and then
// checks what the disk holds.

#include "autosort/auto_wal.h"
#include "platform/os.h"
#include "sorting/transfer.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quenza::test {

// `volume`, when set, tells which volume a path is on (to make a move
// cross volumes). True when the child finished, false when it was killed
// there, none when it ended any other way (a crash, a failed check).
inline std::optional<bool> travail_tue_au_point(int k,
                                 std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> volume,
                                 const std::function<void()>& travail) {
    const pid_t pid = ::fork();
    if (pid == -1) {
        return std::nullopt;
    }
    if (pid == 0) {
        int n = 0;
        auto peut_etre_mourir = [&] {
            if (++n == k) ::raise(SIGKILL);
        };
        autosort::ScopedJournalAvanceFault wal([&](const std::string&, const std::string&) {
            peut_etre_mourir();
            return false;
        });
        sorting::TransferFaults faults;
        faults.write_block = [&](std::size_t) -> std::error_code {
            peut_etre_mourir();
            return {};
        };
        faults.temp_complete = [&](const std::filesystem::path&, const std::filesystem::path&) { peut_etre_mourir(); };
        faults.before_rename = [&](const std::filesystem::path&, const std::filesystem::path&) { peut_etre_mourir(); };
        faults.delete_source = [&](const std::filesystem::path&) -> std::error_code {
            peut_etre_mourir();
            return {};
        };
        faults.folder_sync = [&](const std::filesystem::path&) { peut_etre_mourir(); };
        faults.set_aside = [&](const std::filesystem::path&) { peut_etre_mourir(); };
        sorting::ScopedTransferFaults scoped(faults);
        platform::OsFake os;
        if (volume) os.volume = std::move(volume);
        platform::ScopedOsFake fake(os);
        travail();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return false;
    }
    return std::nullopt;
}

}  // namespace quenza::test
