#pragma once

// What the diagnostics recorder says about the computer and an operation,
// never naming a person, a file or a folder: when the machine started, the
// kind of drive of a folder, the memory, and the record of an operation's
// folders kept when it starts. Each probe turns any failure into its
// neutral answer and may run on any thread.

#include "platform/json.h"
#include "sorting/operation_config.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::services {

// When the machine last started, in whole seconds since 1970 rounded down
// to the minute, so that two readings within one start agree (or differ by
// 60 s near a minute boundary); none when the system cannot tell.
std::optional<std::int64_t> _demarrage_windows();

// The kind of drive that holds a folder: "" for no path, "réseau" for a
// path that begins with two backslashes or lies on a network file system,
// "amovible", "fixe", "CD/DVD", "RAM", and "inconnu" for anything else or
// any failure.
std::string _type_disque(std::string_view chemin);

// Total and available physical memory in whole MiB; both none when the
// system cannot tell.
struct MemoireMo {
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> libre;
};
MemoireMo _memoire_mo();

// What the session record keeps of an operation's folders when it starts:
// the drive kinds, whether the destination is a drive's root, whether the
// source lies under OneDrive, and the file action. No path, no drive
// letter, no folder name.
struct OperationContext {
    std::string source_disque;
    std::string dest_disque;
    bool dest_racine = false;
    bool source_onedrive = false;
    std::string mode;  // "move", "copy", or "" when none was chosen

    // The five keys in this order, as they are merged into the session
    // record.
    Json to_json() const;
};

// The record of an operation from its configuration snapshot.
OperationContext _boite_noire_infos_operation(const sorting::OperationConfig& config);

}  // namespace quenza::services
