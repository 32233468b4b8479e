#pragma once

// An Ed25519 key pair made for one test, and manifests signed with it the
// way the maker's signer does: over the canonical text of every member but
// "signature".

#include "platform/json.h"
#include "services/update_manifest.h"

#include <openssl/evp.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenza::services {

// Codes read in failure messages by their text key.
inline std::ostream& operator<<(std::ostream& os, CodeMaj code) { return os << cle_texte_maj(code); }
inline void PrintTo(CodeMaj code, std::ostream* os) { *os << cle_texte_maj(code); }

}  // namespace quenza::services

namespace quenza::test {

// URL-safe base64 without "=".
inline std::string b64url(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) {
        out += alphabet[(acc << (6 - bits)) & 0x3F];
    }
    return out;
}

class TestKeyPair {
public:
    TestKeyPair() : key_(nullptr, &EVP_PKEY_free) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                       &EVP_PKEY_CTX_free);
        EVP_PKEY* raw = nullptr;
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
            throw std::runtime_error("Ed25519 key generation failed");
        }
        key_.reset(raw);
    }

    std::string public_raw() const {
        std::string out(32, '\0');
        std::size_t n = out.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(out.data()), &n);
        out.resize(n);
        return out;
    }
    // The form of the public-key setting: 43 characters.
    std::string public_b64() const { return b64url(public_raw()); }

    std::string sign_raw(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        std::string sig(64, '\0');
        std::size_t n = sig.size();
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
            throw std::runtime_error("Ed25519 signing failed");
        }
        return sig;
    }
    std::string sign_b64(std::string_view message) const { return b64url(sign_raw(message)); }

    // `payload` with its "signature" member set (86 characters, no "=").
    Json signed_manifest(Json payload) const {
        payload.erase("signature");
        payload["signature"] = sign_b64(*services::json_canonique(payload));
        return payload;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// A manifest that offers version `version` of a 1000-byte installer.
inline Json manifest_payload(const std::string& version = "1.2.0") {
    return Json{{"version", version},
                {"released_at", "2025-03-01"},
                {"notes", "Corrections"},
                {"download_url", "https://updates.example/QUENZA-Setup.exe"},
                {"sha256", std::string(64, 'a')},
                {"size", 1000}};
}

}  // namespace quenza::test
