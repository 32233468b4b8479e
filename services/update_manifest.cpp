/*
 * Judges the body of an update manifest. evaluer_manifeste reads it with a strict SAX parser,
 * takes the signature out, rewrites the rest as canonical JSON and checks the Ed25519 signature
 * over those bytes; only then does it read the version and download fields. The strict reader and
 * the canonical writer depend on each other: a value that could not be written back in one
 * definite form is refused while reading. The remaining functions are conversions that keep no
 * state, and update_manager.cpp uses several of them too.
 */
#include "services/update_manifest.h"

#include "operations/progress.h"
#include "sorting/settings.h"

#include <QString>

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace quenza::services {

namespace {

// Builds the value while the parser reads, refusing what a signed manifest
// can never hold. Containers are reached through pointers into the tree:
// only the innermost open container ever grows, so the pointers to its
// ancestors stay valid.
class LecteurStrict {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Complete only when the parse succeeded; after a refusal it may hold part of a tree.
    Json racine;
    // Leaves Ok at the first failure. parse_error does not overwrite an earlier refusal, so the
    // first cause is the one reported.
    EtatLecture etat = EtatLecture::Ok;

    bool null() { return poser(Json(nullptr)); }
    bool boolean(bool b) { return poser(Json(b)); }
    bool number_integer(number_integer_t v) { return poser(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return poser(Json(v)); }
    bool number_float(number_float_t v, const string_t& lexeme) {
        // An integer lexeme arrives here only when it does not fit 64 bits.
        if (lexeme.find_first_of(".eE") == string_t::npos || !std::isfinite(v)) {
            return refuser();
        }
        return poser(Json(v));
    }
    bool string(string_t& s) { return poser(Json(std::move(s))); }
    // JSON text has no binary values; the method is there because the parser's handler interface
    // requires it.
    bool binary(binary_t&) { return refuser(); }

    bool start_object(std::size_t) { return ouvrir(Json::object()); }
    bool key(string_t& k) {
        Ouvert& o = pile_.back();
        // A repeated name is refused, as in {"a":1,"a":2}: the tree could keep only one of the two
        // values. The set takes its copy before the name is moved into cle, where it waits for
        // placer to use it with the next value.
        if (!o.cles.insert(k).second) {
            return refuser();
        }
        o.cle = std::move(k);
        return true;
    }
    bool end_object() {
        // Only the bookkeeping goes. The finished container stays in the tree, and its parent is
        // the innermost one again.
        pile_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return ouvrir(Json::array()); }
    bool end_array() {
        pile_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (etat == EtatLecture::Ok) {
            // 406: a number too large for a double, which is JSON all the same.
            etat = e.id == 406 ? EtatLecture::Refuse : EtatLecture::PasJson;
        }
        return false;
    }

private:
    // One container that has been opened but not closed. valeur points into the tree under racine,
    // cles holds the names already seen in it, and cle is the name whose value comes next. For an
    // array the last two stay empty.
    struct Ouvert {
        Json* valeur;
        std::set<std::string> cles;
        std::string cle;
    };

    bool refuser() {
        etat = EtatLecture::Refuse;
        return false;
    }

    // Places a value in the innermost container (or as the root) and
    // answers where it now lives.
    Json* placer(Json v) {
        if (pile_.empty()) {
            racine = std::move(v);
            return &racine;
        }
        Ouvert& o = pile_.back();
        if (o.valeur->is_object()) {
            Json& slot = (*o.valeur)[o.cle];
            slot = std::move(v);
            return &slot;
        }
        o.valeur->push_back(std::move(v));
        return &o.valeur->back();
    }
    bool poser(Json v) {
        placer(std::move(v));
        return true;
    }
    bool ouvrir(Json v) {
        // Tested before the container is placed, with the number already open: the root sees 0, so
        // exactly PROFONDEUR_MAX_MANIFESTE levels are accepted. The limit also bounds
        // ecrire_canonique, which calls itself once per level.
        if (static_cast<int>(pile_.size()) >= PROFONDEUR_MAX_MANIFESTE) {
            return refuser();
        }
        Json* place = placer(std::move(v));
        pile_.push_back(Ouvert{place, {}, {}});
        return true;
    }

    std::vector<Ouvert> pile_;
};

// Next code point of well-formed UTF-8, or -1.
long point_suivant(std::string_view s, std::size_t& i) {
    // i must be below s.size() on entry. It moves past the character only on success, so after -1
    // it still points at the faulty one.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // n is the number of continuation bytes, and min is the smallest code point that needs this
    // length. The bytes C3 A9 give n = 1 and a start value of 3, then (3 << 6) | 0x29 = 0xE9.
    int n = 0;
    long cp = 0;
    long min = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (int k = 1; k <= n; ++k) {
        // The length is tested first, so a sequence cut off by the end of the text is refused
        // without reading past it.
        if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses a character written with more bytes than it needs (C0 80 would give 0, below 0x80),
    // a value past the end of Unicode, and the surrogate range, which stands for no character in
    // UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    i += n + 1;
    return cp;
}

void echappement_u(std::string& out, unsigned v) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(v >> 12) & 0xF];
    out += hex[(v >> 8) & 0xF];
    out += hex[(v >> 4) & 0xF];
    out += hex[v & 0xF];
}

// Appends the string in quotes, using ASCII characters only. On false, out is left with an
// unfinished text that the caller must drop.
bool chaine_canonique(std::string_view s, std::string& out) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const long cp = point_suivant(s, i);
        if (cp < 0) {
            return false;
        }
        // Inside the switch, continue goes on to the next character of the loop, so a short escape
        // skips the general cases below.
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case 0x08: out += "\\b"; continue;
        case 0x09: out += "\\t"; continue;
        case 0x0A: out += "\\n"; continue;
        case 0x0C: out += "\\f"; continue;
        case 0x0D: out += "\\r"; continue;
        default: break;
        }
        if (cp >= 0x20 && cp <= 0x7E) {
            out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
            const long v = cp - 0x10000;
            echappement_u(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            echappement_u(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        } else {
            // Takes the remaining control characters, 0x7F and everything from 0x80 to 0xFFFF.
            echappement_u(out, static_cast<unsigned>(cp));
        }
    }
    out += '"';
    return true;
}

// Appends the one text this program accepts for a value: no spaces, members sorted by name,
// numbers in a fixed form. The signature is checked over these exact bytes, so any change to the
// output makes manifests signed until then fail. {"b":1,"a":[true,null]} becomes
// {"a":[true,null],"b":1}.
bool ecrire_canonique(const Json& v, std::string& out) {
    switch (v.type()) {
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return true;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return true;
    // Integers and floats keep separate forms: 1 is written "1" and 1.0 is written "1.0". NaN and
    // the infinities have no JSON form and make the whole conversion fail.
    case Json::value_t::number_float: {
        const double x = v.get<double>();
        if (!std::isfinite(x)) {
            return false;
        }
        out += texte_flottant(x);
        return true;
    }
    case Json::value_t::string: return chaine_canonique(v.get_ref<const std::string&>(), out);
    case Json::value_t::array: {
        out += '[';
        bool premier = true;
        for (const Json& e : v) {
            if (!premier) out += ',';
            premier = false;
            if (!ecrire_canonique(e, out)) return false;
        }
        out += ']';
        return true;
    }
    case Json::value_t::object: {
        // Byte order of UTF-8 is code point order.
        std::vector<std::pair<const std::string*, const Json*>> membres;
        // Collects pointers instead of copies; they hold because v is not changed before the last
        // one is used.
        for (auto it = v.begin(); it != v.end(); ++it) {
            membres.emplace_back(&it.key(), &it.value());
        }
        std::sort(membres.begin(), membres.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out += '{';
        bool premier = true;
        for (const auto& [cle, valeur] : membres) {
            if (!premier) out += ',';
            premier = false;
            if (!chaine_canonique(*cle, out)) return false;
            out += ':';
            if (!ecrire_canonique(*valeur, out)) return false;
        }
        out += '}';
        return true;
    }
    // Reached for binary and discarded values, which have no JSON text.
    default: return false;
    }
}

bool chiffres_ascii(std::string_view s) {
    // An empty part is refused too, which is how _version_tuple turns down "1..2" and "1.2.".
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The URL-safe alphabet: '+' and '/' from the ordinary one give -1. So does '=', which makes
// padding anywhere but at the end an error.
int valeur_b64(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// A missing member gives a shared null value, so callers need no separate case for it. For a
// member that exists the reference points into objet, which must stay alive and unchanged while it
// is used.
const Json& membre(const Json& objet, const char* cle) {
    static const Json absent;
    auto it = objet.find(cle);
    return it == objet.end() ? absent : *it;
}

}  // namespace

bool commence_par_https(std::string_view s) {
    constexpr std::string_view p = "https://";
    if (s.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != p[i]) return false;
    }
    return true;
}

std::string minuscules_ascii(std::string s) {
    for (char& c : s) {
        // Bytes outside A to Z, those of multi-byte UTF-8 characters included, stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

LectureJson lire_json_strict(std::string_view texte) {
    LecteurStrict lecteur;
    // sax_parse is strict by default: anything but white space after the first complete value is a
    // parse error.
    const bool ok = Json::sax_parse(texte.begin(), texte.end(), &lecteur);
    if (!ok) {
        return {lecteur.etat == EtatLecture::Refuse ? EtatLecture::Refuse : EtatLecture::PasJson, Json()};
    }
    return {EtatLecture::Ok, std::move(lecteur.racine)};
}

std::optional<std::string> json_canonique(const Json& valeur) {
    std::string out;
    if (!ecrire_canonique(valeur, out)) {
        return std::nullopt;
    }
    return out;
}

// Writes the shortest digits that read back as the same double, with at least one decimal when no
// exponent is used. x must be finite, since "inf" has no exponent to read below.
std::string texte_flottant(double x) {
    // Zero is settled here because the scientific form would give "0e+00"; the sign is kept.
    if (x == 0.0) {
        return std::signbit(x) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits, in exponent form: "-1.2345e+17".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const std::size_t e_pos = sci.find('e');
    const int exposant = std::stoi(sci.substr(e_pos + 1));
    // Exponents from -4 to 15 are written out in full, others stay scientific: 1e15 gives
    // "1000000000000000.0" and 1e16 gives "1e+16".
    if (exposant < -4 || exposant >= 16) {
        return sci;
    }
    const bool negatif = sci[0] == '-';
    std::string chiffres;
    for (std::size_t i = negatif ? 1 : 0; i < e_pos; ++i) {
        if (sci[i] != '.') chiffres += sci[i];
    }
    std::string out = negatif ? "-" : "";
    if (exposant >= 0) {
        // The number of digits before the point. 1250 comes as 1.25e+03: digits "125" and 4
        // places, so one zero is added for "1250.0". 12.5 comes as 1.25e+01: 2 places split the
        // digits into "12.5".
        const std::size_t entiers = static_cast<std::size_t>(exposant) + 1;
        if (chiffres.size() <= entiers) {
            out += chiffres + std::string(entiers - chiffres.size(), '0') + ".0";
        } else {
            out += chiffres.substr(0, entiers) + "." + chiffres.substr(entiers);
        }
    } else {
        // 0.00125 comes as 1.25e-03, so 3 - 1 = 2 zeros go between the point and "125".
        out += "0." + std::string(static_cast<std::size_t>(-exposant - 1), '0') + chiffres;
    }
    return out;
}

std::string texte_de_valeur(const Json& valeur) {
    // Whatever json_truthy turns down reads as empty text, so the callers' checks for an empty or
    // malformed field cover it.
    if (!json_truthy(valeur)) {
        return {};
    }
    switch (valeur.type()) {
    case Json::value_t::string: return valeur.get<std::string>();
    case Json::value_t::boolean: return "True";
    case Json::value_t::number_integer: return std::to_string(valeur.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(valeur.get<std::uint64_t>());
    case Json::value_t::number_float: return texte_flottant(valeur.get<double>());
    // Arrays and objects become compact JSON. The replace handler puts a substitute character for
    // invalid UTF-8, where the default one would throw.
    default: return valeur.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

std::string sans_espaces(std::string_view texte) {
    // QString trims Unicode white space, such as a no-break space, and not just the ASCII kinds.
    // Bytes that are not valid UTF-8 come back as replacement characters.
    return QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())).trimmed().toStdString();
}

std::optional<VersionTuple> _version_tuple(const Json& valeur) {
    // The parts below are views into this string, so it must live until the last of them is
    // converted.
    const std::string texte = sans_espaces(texte_de_valeur(valeur));
    std::vector<std::string_view> parties;
    std::string_view reste = texte;
    for (;;) {
        const std::size_t p = reste.find('.');
        parties.push_back(reste.substr(0, p));
        if (p == std::string_view::npos) break;
        reste.remove_prefix(p + 1);
    }
    if (parties.empty() || parties.size() > 4) {
        return std::nullopt;
    }
    VersionTuple t{0, 0, 0, 0};
    for (std::size_t i = 0; i < parties.size(); ++i) {
        // At most six digits, so stoll cannot overflow; signs and inner spaces fail the digit
        // test.
        if (!chiffres_ascii(parties[i]) || parties[i].size() > 6) {
            return std::nullopt;
        }
        t[i] = std::stoll(std::string(parties[i]));
    }
    return t;
}

std::optional<std::string> _b64decode(std::string_view texte) {
    std::string s(texte);
    if (s.size() % 4 != 0) {
        // Padding may be left out of the input. 43 characters get one '=', while a length of 4k +
        // 1, which no whole number of bytes can produce, gets three and is refused below.
        s.append(4 - s.size() % 4, '=');
    }
    std::size_t bourrage = 0;
    while (bourrage < s.size() && s[s.size() - 1 - bourrage] == '=') {
        ++bourrage;
    }
    if (bourrage > 2) {
        return std::nullopt;
    }
    const std::size_t n = s.size() - bourrage;
    std::string out;
    out.reserve(n * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = valeur_b64(s[i]);
        if (v < 0) {
            return std::nullopt;
        }
        // Older bits are simply shifted out of the top of acc; at most 6 bits are still waiting
        // when a character is added, so 32 are ample. The 43 characters of a key carry 258 bits:
        // 32 bytes and 2 bits left over.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Bits left over belong to no byte; an encoder always writes them as 0.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

bool verifier_ed25519(std::string_view cle, std::string_view signature, std::string_view message) {
    // The raw sizes of an Ed25519 key and signature. Anything else, empty text included, is
    // refused before OpenSSL sees it.
    if (cle.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(cle.data()),
                                    cle.size()),
        &EVP_PKEY_free);
    if (!pkey) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL accepts it only this way,
    // with the whole message given in a single EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Only 1 means a valid signature. 0 and negative error values both count as a refusal.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool _verifier_signature(const Json& payload, const Json& signature, std::string_view cle_b64) {
    const std::string cle_texte = sans_espaces(cle_b64);
    // A manifest without a signature arrives here with a null value and stops at the is_string
    // test. The test also has to come before get_ref, which throws on another type.
    if (cle_texte.empty() || !signature.is_string() || signature.get_ref<const std::string&>().empty()) {
        return false;
    }
    const std::optional<std::string> message = json_canonique(payload);
    const std::optional<std::string> cle = _b64decode(cle_texte);
    const std::optional<std::string> sig = _b64decode(signature.get_ref<const std::string&>());
    if (!message || !cle || !sig) {
        return false;
    }
    return verifier_ed25519(*cle, *sig, *message);
}

const char* cle_texte_maj(CodeMaj code) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new code; the return after the switch covers values outside the enumeration.
    switch (code) {
        case CodeMaj::Aucun:
            return "upd_err_check_failed";
        case CodeMaj::Disponible:
            return "upd_msg_available";
        case CodeMaj::AJour:
            return "upd_msg_uptodate";
        case CodeMaj::NonConfiguree:
            return "upd_err_not_configured";
        case CodeMaj::Injoignable:
            return "upd_err_unreachable";
        case CodeMaj::NonAuthentifiee:
            return "upd_err_unauthenticated";
        case CodeMaj::Invalide:
            return "upd_err_invalid";
        case CodeMaj::Incomplet:
            return "upd_err_incomplete";
        case CodeMaj::TelechargementHttps:
            return "upd_err_download_https";
        case CodeMaj::TelechargementTropGros:
            return "upd_err_download_too_large";
        case CodeMaj::TelechargementEmpreinte:
            return "upd_err_download_hash";
        case CodeMaj::TelechargementEchec:
            return "upd_err_download_failed";
        case CodeMaj::TelechargementTropLong:
            return "upd_err_download_too_slow";
        case CodeMaj::TelechargementAnnule:
            return "upd_err_download_cancelled";
        case CodeMaj::ErreurVerification:
            return "upd_err_check_failed";
    }
    return "upd_err_check_failed";
}

VerificationMaj evaluer_manifeste(std::string_view corps, std::string_view current_version,
                                  std::string_view cle_b64) {
    LectureJson lu = lire_json_strict(corps);
    // A body that is not JSON at all, such as the HTML page of a network's login portal, counts as
    // not having reached the host. JSON that the strict reader refuses is an authentication
    // failure instead.
    if (lu.etat == EtatLecture::PasJson) {
        return VerificationMaj::failure(CodeMaj::Injoignable);
    }
    if (lu.etat == EtatLecture::Refuse || !lu.valeur.is_object()) {
        return VerificationMaj::failure(CodeMaj::NonAuthentifiee);
    }
    Json payload = std::move(lu.valeur);
    Json signature;
    // The signature covers the manifest without its own field, so it must be taken out before the
    // canonical text is made.
    if (auto it = payload.find("signature"); it != payload.end()) {
        signature = std::move(*it);
        payload.erase("signature");
    }
    // Nothing in the payload is used before this point; every field read below is covered by the
    // signature.
    if (!_verifier_signature(payload, signature, cle_b64)) {
        return VerificationMaj::failure(CodeMaj::NonAuthentifiee);
    }

    const Json& version = membre(payload, "version");
    const std::optional<VersionTuple> manifeste = _version_tuple(version);
    const std::optional<VersionTuple> courante = _version_tuple(Json(std::string(current_version)));
    // The first number must be the same on both sides: a program at 3.2 given a manifest for 4.0
    // answers Invalide, not an update.
    if (!manifeste || !courante || (*manifeste)[0] != (*courante)[0]) {
        return VerificationMaj::failure(CodeMaj::Invalide);
    }

    UpdateCheckResult r;
    r.ok = true;
    // Compared part by part from the left: 3.10.0 is newer than 3.9.4. An equal or older version
    // leaves this false.
    r.update_available = *manifeste > *courante;
    r.target_version = texte_de_valeur(version);
    r.released_at = texte_de_valeur(membre(payload, "released_at"));
    r.notes = operations::_prefixe_utf8(texte_de_valeur(membre(payload, "notes")), NOTES_MAX_POINTS);
    // Returns before the download fields are looked at, so a manifest that offers nothing newer is
    // accepted even if they are missing or malformed.
    if (!r.update_available) {
        return VerificationMaj::success(r, CodeMaj::AJour);
    }

    const std::string url = sans_espaces(texte_de_valeur(membre(payload, "download_url")));
    const std::string hash = minuscules_ascii(sans_espaces(texte_de_valeur(membre(payload, "sha256"))));
    const Json& size = membre(payload, "size");
    const bool hash_ok = hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                         });
    bool size_ok = false;
    std::int64_t taille = 0;
    // The unsigned case must come first because is_number_integer is true for it as well, and a
    // value above the signed range would change when read as std::int64_t. A size written as text
    // or as 1e6 matches neither case and is refused.
    if (size.is_number_unsigned()) {
        const std::uint64_t u = size.get<std::uint64_t>();
        size_ok = u >= 1 && u <= static_cast<std::uint64_t>(MAX_UPDATE_DOWNLOAD_BYTES);
        taille = size_ok ? static_cast<std::int64_t>(u) : 0;
    } else if (size.is_number_integer()) {
        taille = size.get<std::int64_t>();
        size_ok = taille >= 1 && taille <= MAX_UPDATE_DOWNLOAD_BYTES;
    }
    if (!commence_par_https(url) || !hash_ok || !size_ok) {
        return VerificationMaj::failure(CodeMaj::Incomplet);
    }
    // Filled in only once all three have passed, in the cleaned form that was tested.
    // telecharger_verifie takes its byte limit and its deadline from this size.
    r.download_url = url;
    r.sha256 = hash;
    r.size = taille;
    return VerificationMaj::success(r, CodeMaj::Disponible);
}

}  // namespace quenza::services
