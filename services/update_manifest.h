#pragma once

// The signed update manifest: how its body is read, the exact bytes its
// signature covers, the Ed25519 check, version texts and the record a good
// manifest gives. Nothing here touches the network or the disk.
//
// One parse of the body feeds both the signature check and the fields read
// from it, so what is verified is exactly what is used. That parse refuses
// what the signer's form can never hold: a key twice in one object (a
// parser keeping the first and one keeping the last would then see two
// different manifests) and an integer beyond 64 bits (it would otherwise
// come back as a rounded floating-point number).

#include "platform/json.h"
#include "platform/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenza::services {

// Why a check or a download ended as it did. Codes, not texts: the page
// that shows the outcome turns each into the interface language's words
// (cle_texte_maj gives the text-table key).
enum class CodeMaj {
    Aucun,
    Disponible,       // check: a newer version of this major one
    AJour,            // check: nothing newer
    NonConfiguree,    // check: no manifest address or key
    Injoignable,      // check: the host did not answer with a manifest
    NonAuthentifiee,  // check: the signature does not hold
    Invalide,         // check: versions unreadable or of another major one
    Incomplet,        // check or download: the download members are missing
    TelechargementHttps,
    TelechargementTropGros,
    TelechargementEmpreinte,
    TelechargementEchec,
    TelechargementTropLong,  // the overall deadline ran out
    TelechargementAnnule,    // the user cancelled it
    ErreurVerification,      // the task itself failed
};

// The key of the interface-help text that says what `code` means.
const char* cle_texte_maj(CodeMaj code);

// An outcome of the updater: (ok, payload, code).
template <class T>
struct ResultatMaj {
    bool ok = false;
    T payload{};
    CodeMaj code = CodeMaj::Aucun;

    static ResultatMaj success(T value, CodeMaj c) { return ResultatMaj{true, std::move(value), c}; }
    static ResultatMaj failure(CodeMaj c, T value = T{}) { return ResultatMaj{false, std::move(value), c}; }
    explicit operator bool() const { return ok; }
};

// The notes are cut to this many code points.
inline constexpr std::size_t NOTES_MAX_POINTS = 500;

// A successful check. `download_url`, `sha256` and `size` are filled only
// when an update is available.
struct UpdateCheckResult {
    bool ok = true;
    bool update_available = false;
    std::string target_version;  // as received, spaces kept
    std::string released_at;
    std::string notes;         // at most 500 code points
    std::string download_url;  // trimmed
    std::string sha256;        // trimmed, lower case
    std::int64_t size = 0;

    bool operator==(const UpdateCheckResult&) const = default;
};

// (ok, result or none, code); a failure never carries a result.
using VerificationMaj = ResultatMaj<std::optional<UpdateCheckResult>>;

// ---- reading the body

enum class EtatLecture {
    Ok,
    PasJson,  // not JSON at all
    Refuse,   // JSON, but with a repeated key, an integer beyond 64 bits, a
              // non-finite number or nesting deeper than the limit
};
struct LectureJson {
    EtatLecture etat = EtatLecture::PasJson;
    Json valeur;
};
// Nesting deeper than this is refused: the canonical writer recurses.
inline constexpr int PROFONDEUR_MAX_MANIFESTE = 64;
LectureJson lire_json_strict(std::string_view texte);

// ---- the signed bytes

// The canonical text of a value: object members sorted by key (code point
// order) at every depth, no white space, strings escaped to pure ASCII with
// lower-case \u escapes, integers exact, floating-point numbers in their
// shortest round-trip form. Nullopt for a value that has none (a NaN or an
// infinity).
std::optional<std::string> json_canonique(const Json& valeur);

// The shortest text that reads back to `x`: with a fractional part when x
// is zero or 1e-4 <= |x| < 1e16 (1.0, 0.5, 150.25), else in exponent form
// with a signed exponent of two digits or more (1e+16, 1.5e-05).
std::string texte_flottant(double x);

// ---- values as texts and versions

// The text form of a manifest value: a text as it is, a number as its
// decimal text, true as "True"; null, false, zero and an empty text, array
// or object give the empty text; any other array or object its compact JSON.
std::string texte_de_valeur(const Json& valeur);

// Leading and trailing white space removed (Unicode white space too).
std::string sans_espaces(std::string_view texte);

// Starts with "https://", letter case ignored.
bool commence_par_https(std::string_view texte);
// A-Z lowered, other characters kept.
std::string minuscules_ascii(std::string texte);

// (major, minor, patch, build).
using VersionTuple = std::array<std::int64_t, 4>;
// 1 to 4 dot-separated parts of 1 to 6 ASCII digits, white space around
// allowed; missing parts are 0. Nullopt otherwise.
std::optional<VersionTuple> _version_tuple(const Json& valeur);

// ---- signature

// URL-safe base64 ("-" and "_"), "=" padding optional. Strict: any other
// character, padding anywhere but the end, a length that no encoding has,
// or stray bits in the last character give nullopt.
std::optional<std::string> _b64decode(std::string_view texte);

// Ed25519 (no pre-hashing) over `message`; false for a key that is not 32
// bytes or a signature that is not 64.
bool verifier_ed25519(std::string_view cle, std::string_view signature, std::string_view message);

// `payload`: the manifest without its "signature" member; `signature`: the
// value that member held (null when absent); `cle_b64`: the public key
// setting. False for every way the check can fail.
bool _verifier_signature(const Json& payload, const Json& signature, std::string_view cle_b64);

// ---- the whole judgement of a fetched body

// Steps after the fetch: object, signature, versions, download members.
VerificationMaj evaluer_manifeste(std::string_view corps, std::string_view current_version,
                                  std::string_view cle_b64);

}  // namespace quenza::services
