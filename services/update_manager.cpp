/*
 * Fetches the signed update manifest and downloads the installer it names. verifier makes one
 * bounded GET and hands the raw body to evaluer_manifeste, which checks the signature before it
 * reads any field. The result of a successful check is what telecharger_verifie expects: its
 * address, hash and size drive the transfer, its byte limit and its deadline. Both calls only read
 * the settings given at construction and report failures as CodeMaj values.
 */
#include "services/update_manager.h"

#include "platform/numeric.h"
#include "services/http_client.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace quenza::services {

namespace {

HttpHeaders entetes_manifeste() { return {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}}; }

// Makes the address differ from one second to the next, so a cache that stored an earlier answer
// under its full address does not serve it again. "m.json" becomes "m.json?t=1700000000", while
// "m.json?a=1" already has a query and gets "&t=1700000000".
std::string avec_horodatage(std::string url) {
    url += url.find('?') == std::string::npos ? "?t=" : "&t=";
    url += std::to_string(static_cast<long long>(std::time(nullptr)));
    return url;
}

// Lower-case digits, high half of the byte first (0xAF gives "af"), because the expected hash is
// lowered before the two are compared. A SHA-256 of 32 bytes gives 64 characters.
std::string hex(const unsigned char* d, unsigned n) {
    static const char chiffres[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (unsigned i = 0; i < n; ++i) {
        out += chiffres[d[i] >> 4];
        out += chiffres[d[i] & 0xF];
    }
    return out;
}

}  // namespace

std::uint64_t borne_telechargement(const UpdateCheckResult& manifest) {
    // The range is tested on the signed value before the cast, so a negative size can never turn
    // into a huge unsigned limit.
    if (manifest.size >= 1 && manifest.size <= MAX_UPDATE_DOWNLOAD_BYTES) {
        return static_cast<std::uint64_t>(manifest.size);
    }
    return static_cast<std::uint64_t>(MAX_UPDATE_DOWNLOAD_BYTES);
}

std::chrono::milliseconds delai_telechargement(const UpdateCheckResult& manifest, const ParametresMaj& parametres) {
    // A rate of 0 counts as 1 byte per second, which keeps the division below defined. With the
    // default rate of 16384 bytes per second, a 16 MiB installer gets 1,024,000 ms plus the 60,000
    // ms margin.
    const std::uint64_t debit = std::max<std::uint64_t>(1, parametres.debit_min_telechargement);
    // Rounded up, in milliseconds: at most 512 MiB at 1 byte/s still fits.
    const std::uint64_t ms = (borne_telechargement(manifest) * 1000 + debit - 1) / debit;
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms)) + parametres.marge_telechargement;
}

UpdateManager::UpdateManager() : UpdateManager(ParametresMaj{}) {}

UpdateManager::UpdateManager(ParametresMaj parametres) : parametres_(std::move(parametres)) {}

std::string UpdateManager::adresse_manifeste() const {
    return update_manifest_url(parametres_.manifest_url, parametres_.major);
}

bool UpdateManager::_verifier_signature(const Json& payload, const Json& signature) const {
    return services::_verifier_signature(payload, signature, parametres_.public_key_b64);
}

VerificationMaj UpdateManager::verifier(std::string_view current_version, const std::atomic<bool>* abandon) const {
    // Settings that are blank once trimmed end the check here, before any request is made.
    if (sans_espaces(parametres_.manifest_url).empty() || sans_espaces(parametres_.public_key_b64).empty()) {
        return VerificationMaj::failure(CodeMaj::NonConfiguree);
    }
    // The scheme is tested on the finished address, after the major number has been put in.
    const std::string adresse = adresse_manifeste();
    if (!commence_par_https(adresse)) {
        return VerificationMaj::failure(CodeMaj::NonConfiguree);
    }

    HttpOptions o;
    o.connect_timeout = ATTENTE_VERIFICATION;
    o.stall_timeout = ATTENTE_VERIFICATION;
    // A host that drips its answer must not hold the button for ever.
    o.deadline = parametres_.duree_max_verification;
    o.max_body_bytes = MANIFESTE_MAX_OCTETS;
    o.follow_redirects = true;
    o.ca_pem = parametres_.ca_pem;
    o.cancel = abandon;
    const HttpResult r = http_get(avec_horodatage(adresse), entetes_manifeste(), o);
    // Only status 200 carries a manifest to judge; everything else, a raised abandon included,
    // reads as a host that could not be reached.
    if (!r.answered() || r.status != 200) {
        return VerificationMaj::failure(CodeMaj::Injoignable);
    }
    return evaluer_manifeste(r.body, current_version, parametres_.public_key_b64);
}

TelechargementMaj UpdateManager::telecharger_verifie(const UpdateCheckResult& manifest,
                                                     const std::filesystem::path& destination,
                                                     const std::atomic<bool>* abandon) const {
    using R = TelechargementMaj;
    const std::string url = sans_espaces(manifest.download_url);
    // Trimmed and lowered again here, so a result that was not built by evaluer_manifeste may
    // spell its hash in capitals.
    const std::string attendu = minuscules_ascii(sans_espaces(manifest.sha256));
    if (url.empty() || utf8_length(attendu) != 64) {
        return R::failure(CodeMaj::Incomplet);
    }
    if (!commence_par_https(url)) {
        return R::failure(CodeMaj::TelechargementHttps);
    }

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1) {
        return R::failure(CodeMaj::TelechargementEchec);
    }
    // Set only when a complete digest differs from the expected one. It lets the end of this
    // method tell a wrong file from a digest that could not be computed, since accept answers
    // false for both.
    bool empreinte_differente = false;
    DownloadHooks hooks;
    // The hooks capture locals by reference, so they must not be kept beyond this call.
    hooks.on_block = [&](std::string_view bloc) {
        return EVP_DigestUpdate(sha.get(), bloc.data(), bloc.size()) == 1;
    };
    hooks.accept = [&] {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        // Finalising closes the digest: the context takes no more data afterwards, so this must
        // run once, after the last block.
        if (EVP_DigestFinal_ex(sha.get(), d, &n) != 1) {
            return false;
        }
        const std::string recu = hex(d, n);
        // Both are 64 characters here; the comparison takes the same time
        // whatever the first differing byte.
        if (recu.size() != attendu.size() || CRYPTO_memcmp(recu.data(), attendu.data(), recu.size()) != 0) {
            empreinte_differente = true;
            return false;
        }
        return true;
    };

    HttpOptions o;
    o.connect_timeout = ATTENTE_TELECHARGEMENT;
    o.stall_timeout = ATTENTE_TELECHARGEMENT;
    o.deadline = delai_telechargement(manifest, parametres_);
    o.max_body_bytes = borne_telechargement(manifest);
    o.follow_redirects = true;
    o.ca_pem = parametres_.ca_pem;
    o.cancel = abandon;
    const HttpResult r = http_download(url, {}, DownloadTarget{destination, true}, o, hooks);
    if (r.success()) {
        return R::success(destination.string(), CodeMaj::Aucun);
    }
    // A partial file left by an earlier interrupted attempt goes too, even
    // when this attempt failed before making its own.
    std::error_code ec;
    // The error code overload does not throw, and its outcome is ignored: a partial file that is
    // already gone changes nothing in the answer.
    std::filesystem::remove(download_partial_path(destination), ec);
    if (r.error == HttpError::TooLargeAnnounced) {
        return R::failure(CodeMaj::TelechargementTropGros);
    }
    if (r.error == HttpError::Cancelled) {
        return R::failure(CodeMaj::TelechargementAnnule);
    }
    if (r.error == HttpError::Timeout) {
        // Connecting, a stall or the whole transfer: the host is too slow.
        return R::failure(CodeMaj::TelechargementTropLong);
    }
    // Without the flag, a refusal came from the digest functions and falls through to the general
    // failure.
    if (r.error == HttpError::Refused && empreinte_differente) {
        return R::failure(CodeMaj::TelechargementEmpreinte);
    }
    return R::failure(CodeMaj::TelechargementEchec);
}

}  // namespace quenza::services
