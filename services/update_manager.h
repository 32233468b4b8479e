#pragma once

// The updater: is there a newer release within the running major version,
// and the download of the installer a signed manifest names, kept only
// when it is exactly the file the manifest describes. It holds no state
// between calls; each call blocks (worker threads only) and never throws
// for network, signature or file failures: it returns them as codes.

#include "platform/result.h"
#include "services/update_manifest.h"
#include "sorting/settings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenza::services {

// Where the updater reads its manifest and with which key.
struct ParametresMaj {
    // HTTPS address pattern; every "{major}" becomes the major number.
    std::string manifest_url = std::string(QUENZA_UPDATE_MANIFEST_URL);
    // The Ed25519 public key, URL-safe base64 (43 characters).
    std::string public_key_b64 = std::string(QUENZA_UPDATE_PUBLIC_KEY_B64);
    int major = APP_MAJOR();
    // The check as a whole, however slowly the host answers.
    std::chrono::milliseconds duree_max_verification{30000};
    // The download as a whole may take its signed size at this rate, plus
    // the margin: a host that drips the installer is cut off in the end.
    std::uint64_t debit_min_telechargement = 16 * 1024;  // bytes per second
    std::chrono::milliseconds marge_telechargement{60000};
    // PEM of the only authorities trusted, for tests against a loopback
    // server; empty trusts the system's. Verification is never off.
    std::string ca_pem;
};

// Outcome of a download: (true, the destination, code) or (false, "", code).
using TelechargementMaj = ResultatMaj<std::string>;

// The largest number of bytes the download of `manifest` may bring: its
// signed size when that is a valid one, else MAX_UPDATE_DOWNLOAD_BYTES.
std::uint64_t borne_telechargement(const UpdateCheckResult& manifest);
// The longest the download of `manifest` may take with `parametres`.
std::chrono::milliseconds delai_telechargement(const UpdateCheckResult& manifest, const ParametresMaj& parametres);

class UpdateManager {
public:
    // The manifest is small: a body past this is not one.
    static constexpr std::uint64_t MANIFESTE_MAX_OCTETS = 64 * 1024;
    // Each wait of the check.
    static constexpr std::chrono::milliseconds ATTENTE_VERIFICATION{10000};
    // Each wait of the download (connecting, then each stall); the whole
    // transfer is bounded by delai_telechargement.
    static constexpr std::chrono::milliseconds ATTENTE_TELECHARGEMENT{30000};

    // With the program's settings.
    UpdateManager();
    explicit UpdateManager(ParametresMaj parametres);

    const ParametresMaj& parametres() const { return parametres_; }
    // The manifest address: the pattern with the major number put in.
    std::string adresse_manifeste() const;

    static std::optional<std::string> _b64decode(std::string_view valeur) { return services::_b64decode(valeur); }
    static std::optional<VersionTuple> _version_tuple(const Json& valeur) { return services::_version_tuple(valeur); }
    bool _verifier_signature(const Json& payload, const Json& signature) const;

    // One GET of the manifest, then its judgement. `abandon`, raised by
    // another thread, ends the wait early (as a failure to reach the host).
    VerificationMaj verifier(std::string_view current_version, const std::atomic<bool>* abandon = nullptr) const;

    // Streams the installer to `destination` + ".part", bounded by the
    // signed size and by delai_telechargement, hashing as it arrives; only
    // a body whose SHA-256 equals the manifest's is renamed onto
    // `destination` (replacing an earlier download there). Every failure,
    // a raised `abandon` included, leaves no partial file and the
    // destination as it was.
    TelechargementMaj telecharger_verifie(const UpdateCheckResult& manifest, const std::filesystem::path& destination,
                                          const std::atomic<bool>* abandon = nullptr) const;

private:
    ParametresMaj parametres_;
};

}  // namespace quenza::services
