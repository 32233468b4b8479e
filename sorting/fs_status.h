#pragma once

// What a file-store operation tells its caller: success, or the kind of
// failure with its message and the system's error code. Apart from the
// transfers themselves, so that what only reports an outcome (the root
// guard, the callers' records) needs none of them.

#include <string>
#include <system_error>

namespace quenza::sorting {

inline constexpr const char* MSG_CHEMIN_AVEC_LIEN = "Le chemin de destination contient un lien symbolique.";
inline constexpr const char* MSG_DESTINATION_LIEN = "La destination est un lien symbolique.";
inline constexpr const char* MSG_COPIE_INTERROMPUE = "Copie interrompue par l'opération.";
inline constexpr const char* MSG_VERIFICATION_ECHOUEE = "La vérification SHA-256 du fichier copié a échoué.";
inline constexpr const char* MSG_SOURCE_CHANGEE = "Le fichier source a été remplacé avant son transfert.";
inline constexpr const char* MSG_DOSSIER_DEPLACE = "Le dossier de destination a été déplacé pendant le transfert.";

// SourceChanged: the source's name now holds another file than the one the
// caller decided on (nothing was transferred; an entry renamed by mistake
// was put back). Unreachable: the root folder of the operation, or the file
// system behind it, is gone (a share unmounted or cut off).
enum class FsErrorKind { None, NotFound, AlreadyExists, PermissionDenied, Interrupted, Other, SourceChanged, Unreachable };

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

}  // namespace quenza::sorting
