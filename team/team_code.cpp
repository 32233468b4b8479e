/*
 * Turns a typed team code into a salted PBKDF2-HMAC-SHA256 fingerprint, and checks a code against
 * a stored one. A new code gets a random salt, and the JSON record keeps salt and fingerprint as
 * hex text. A check reads that salt back, derives again and compares the two texts, so creation
 * and check must share one derivation.
 */
#include "team/team_code.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace quenza::team {

namespace {

int valeur_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Refuses the whole text on an odd length or one bad digit; empty text gives an empty vector. "1f"
// gives 1 * 16 + 15 = 31.
std::optional<std::vector<unsigned char>> depuis_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int a = valeur_hex(hex[i]);
        const int b = valeur_hex(hex[i + 1]);
        if (a < 0 || b < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<unsigned char>(a * 16 + b));
    }
    return out;
}

// Lowercase matters: fingerprints are compared as text, so other digits here would stop stored
// ones from matching.
std::string en_hex(const unsigned char* p, std::size_t n) {
    static const char chiffres[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(chiffres[p[i] >> 4]);
        s.push_back(chiffres[p[i] & 0x0f]);
    }
    return s;
}

// A null record, an absent key and a non-string value all read as empty text.
std::string champ(const Json& record, const char* cle) {
    if (!record.is_object()) return {};
    auto it = record.find(cle);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> _equipe_empreinte(std::string_view code, std::string_view sel_hex) {
    const std::optional<std::vector<unsigned char>> sel = depuis_hex(sel_hex);
    if (!sel) {
        return std::nullopt;
    }
    unsigned char cle[OCTETS_EMPREINTE];
    // The record stores neither iteration count nor key length, so changing either invalidates
    // every fingerprint already saved.
    const int ok = PKCS5_PBKDF2_HMAC(code.data(), static_cast<int>(code.size()), sel->data(),
                                     static_cast<int>(sel->size()), ITERATIONS_EMPREINTE, EVP_sha256(), sizeof cle, cle);
    if (ok != 1) {
        return std::nullopt;
    }
    std::string hex = en_hex(cle, sizeof cle);
    OPENSSL_cleanse(cle, sizeof cle);
    return hex;
}

bool _equipe_code_valide(const Json& code_record, std::string_view code) {
    const std::string attendu = champ(code_record, "empreinte");
    for (unsigned char c : attendu) {
        if (c >= 0x80) return false;
    }
    const std::optional<std::string> calcule = _equipe_empreinte(code, champ(code_record, "sel"));
    // A null record, meaning no code, ends here: it matches no typed code, not even an empty one.
    if (!calcule || attendu.empty()) {
        return false;
    }
    // The length of a fingerprint is no secret; its bytes are compared in
    // constant time.
    return calcule->size() == attendu.size() && CRYPTO_memcmp(calcule->data(), attendu.data(), attendu.size()) == 0;
}

Result<Json> _equipe_nouveau_code(std::string_view code) {
    // Success with null means "no code"; failures carry null too, so callers must test the status,
    // not the value.
    if (code.empty()) {
        return Result<Json>::success(nullptr);
    }
    unsigned char sel[OCTETS_SEL];
    if (RAND_bytes(sel, sizeof sel) != 1) {
        return Result<Json>::failure("la source aléatoire du système n'a pas répondu", nullptr);
    }
    const std::string sel_hex = en_hex(sel, sizeof sel);
    const std::optional<std::string> empreinte = _equipe_empreinte(code, sel_hex);
    if (!empreinte) {
        return Result<Json>::failure("empreinte impossible à calculer", nullptr);
    }
    Json r = Json::object();
    r["sel"] = sel_hex;
    r["empreinte"] = *empreinte;
    return Result<Json>::success(std::move(r));
}

}  // namespace quenza::team
