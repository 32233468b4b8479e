#pragma once

// Putting a user's file into place without ever losing or overwriting one:
// the bytes go to a hidden temporary beside the target, are forced to disk
// and take the target's name by a rename that never replaces a file; a move
// deletes its source only once the file is complete and verified at its new
// place.

#include "sorting/checkpoint.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace quenza::sorting {

namespace fs = std::filesystem;

inline constexpr std::size_t COPY_BLOCK_SIZE = 1'048'576;

inline constexpr const char* MSG_CHEMIN_AVEC_LIEN = "Le chemin de destination contient un lien symbolique.";
inline constexpr const char* MSG_DESTINATION_LIEN = "La destination est un lien symbolique.";
inline constexpr const char* MSG_COPIE_INTERROMPUE = "Copie interrompue par l'opération.";
inline constexpr const char* MSG_VERIFICATION_ECHOUEE = "La vérification SHA-256 du fichier copié a échoué.";

enum class FsErrorKind { None, NotFound, AlreadyExists, PermissionDenied, Interrupted, Unreachable, Other };

// Outcome of a file-store operation. On failure `message` is the path for a
// not-found or already-exists error, the program's own text for the link,
// stop and verification errors, else the OS error's text; `code` carries
// the errno when the failure came from the OS.
struct FsStatus {
    FsErrorKind kind = FsErrorKind::None;
    std::error_code code;
    std::string message;

    bool ok() const { return kind == FsErrorKind::None; }
    explicit operator bool() const { return ok(); }

    static FsStatus success() { return {}; }
    static FsStatus from_os(std::error_code ec, const std::string& context = {});
    static FsStatus failure(FsErrorKind kind, std::string message, std::error_code ec = {});
};

// Bytes of the target's name that its temporary's name starts with.
inline constexpr std::size_t TEMP_NAME_PREFIX_MAX = 32;

// "." + the start of the name (at most TEMP_NAME_PREFIX_MAX bytes, never
// cut inside a UTF-8 sequence) + ".QUENZA-copy-" + 32 hex digits of a fresh
// v4 UUID + ".tmp", in the folder of `destination`: at most 82 bytes, so a
// temporary fits wherever its target's name fits (255 bytes on Linux file
// systems). Each transfer writes exactly one, never a temporary of a
// temporary.
fs::path temp_path_for(const fs::path& destination);
// What every temporary of `destination` is named up to its hex digits.
std::string temp_name_start(const fs::path& destination);

// Copies `source` to `destination`, which must not exist. Missing folders are
// created, but never through a link. The checkpoint runs before every 1 MiB
// block (an empty one never stops). The copy keeps the source's access and
// modification times, permission bits and creation time. On any failure the
// temporary is removed, the source is untouched and the destination absent.
// The bytes are synced before the rename; the folder is not, so the caller
// makes the new name durable with `_synchroniser_dossier_copies` (a sort
// does it once per folder rather than once per file: the source stays
// where it is until then).
FsStatus _copier_fichier_interruptible(const fs::path& source, const fs::path& destination,
                                       const Checkpoint& checkpoint);

// Moves `source` to `destination`, which must not exist. On one volume a
// rename; across volumes one temporary written from the source, its bytes
// checked by SHA-256 against `expected_hash` when given, else against the
// hash of the source bytes it was written from, renamed onto the
// destination, the folder synced, and only then the source deleted. Any failure before the
// final rename leaves the source in place and no temporary; a failure to
// delete the source leaves both files and is reported.
FsStatus _deplacer_fichier_securise(const fs::path& source, const fs::path& destination,
                                    const std::string& expected_hash, const Checkpoint& checkpoint);

// Same drive part and same volume identifier; in doubt false (which sends a
// move through the verified copy).
bool _meme_volume(const fs::path& a, const fs::path& b);

// fsync of a folder that copies were renamed into (a sort's copies, or the
// copy of a move across volumes), so that their names survive a power cut.
std::error_code _synchroniser_dossier_copies(const fs::path& dossier);

// The error of a rename to another disk (EXDEV).
bool _erreur_autre_disque(const std::error_code& ec);

// Deletes the source of a finished cross-volume move.
FsStatus _supprimer_source_apres_copie(const fs::path& source);

// Carries the creation time over where the platform can set one; never fails.
void _conserver_date_creation(const fs::path& source, const fs::path& destination);

// Fault seam for tests, off unless a ScopedTransferFaults is alive. Each hook
// may be left empty.
struct TransferFaults {
    // Error to report for the write of block `index` (0-based) of a copy.
    std::function<std::error_code(std::size_t index)> write_block;
    // The temporary is complete and synced, before its check (a move) and
    // the final checks; `target` is what it is about to be renamed to.
    std::function<void(const fs::path& temp, const fs::path& target)> temp_complete;
    // Just before each no-replace rename, after the existence check.
    std::function<void(const fs::path& from, const fs::path& to)> before_rename;
    // Error to report instead of deleting a moved source (called once the
    // verified file is in place and its folder synced).
    std::function<std::error_code(const fs::path& source)> delete_source;
    // Just before a folder that copies were renamed into is synced.
    std::function<void(const fs::path& folder)> folder_sync;
};

class ScopedTransferFaults {
public:
    explicit ScopedTransferFaults(TransferFaults faults);
    ~ScopedTransferFaults();
    ScopedTransferFaults(const ScopedTransferFaults&) = delete;
    ScopedTransferFaults& operator=(const ScopedTransferFaults&) = delete;

private:
    TransferFaults faults_;
};

}  // namespace quenza::sorting
