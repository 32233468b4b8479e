#include "services/update_manifest.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The bytes are a manifest body as the update check receives it. When they
// read as an object, the same object is also signed with this run's key and
// judged again, so that the checks after the signature are reached too: a
// body signed with the configured key is never refused as unauthenticated.
namespace {

std::string b64url(const unsigned char* p, std::size_t n) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t v = (p[i] << 16) | (i + 1 < n ? p[i + 1] << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (i + 1 < n) out += kAlphabet[(v >> 6) & 63];
        if (i + 2 < n) out += kAlphabet[v & 63];
    }
    return out;
}

struct Key {
    EVP_PKEY* pkey = nullptr;
    std::string public_b64;
    Key() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &pkey) != 1) std::abort();
        EVP_PKEY_CTX_free(ctx);
        unsigned char raw[32];
        std::size_t len = sizeof raw;
        if (EVP_PKEY_get_raw_public_key(pkey, raw, &len) != 1) std::abort();
        public_b64 = b64url(raw, len);
    }
    std::string sign(const std::string& message) const {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        unsigned char sig[64];
        std::size_t len = sizeof sig;
        if (!md || EVP_DigestSignInit(md, nullptr, nullptr, nullptr, pkey) != 1 ||
            EVP_DigestSign(md, sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) != 1) {
            std::abort();
        }
        EVP_MD_CTX_free(md);
        return b64url(sig, len);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::services;
    static const Key key;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)evaluer_manifeste(body, "1.2.3", key.public_b64);

    LectureJson read = lire_json_strict(body);
    if (read.etat != EtatLecture::Ok || !read.valeur.is_object()) return 0;
    Json payload = std::move(read.valeur);
    payload.erase("signature");
    const std::optional<std::string> message = json_canonique(payload);
    if (!message) return 0;
    payload["signature"] = key.sign(*message);
    const VerificationMaj signed_check = evaluer_manifeste(dump_json(payload, -1), "1.2.3", key.public_b64);
    if (signed_check.code == CodeMaj::NonAuthentifiee) std::abort();
    return 0;
}
