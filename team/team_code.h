#pragma once

// The team code. It is never stored: the team plan carries a random salt
// ("sel", 16 bytes as 32 lower-case hex digits) and the PBKDF2-HMAC-SHA256
// fingerprint of the code with that salt ("empreinte", 32 bytes as 64 hex
// digits). The code is an editing guard between colleagues' copies of the
// program, not access control: whoever can write the shared file can
// change the record itself.

#include "platform/json.h"
#include "platform/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenza::team {

inline constexpr int ITERATIONS_EMPREINTE = 200000;
inline constexpr int OCTETS_SEL = 16;
inline constexpr int OCTETS_EMPREINTE = 32;
// Shortest code accepted, in characters (code points).
inline constexpr std::size_t CODE_MIN_CARACTERES = 4;

// The fingerprint of `code` (its UTF-8 bytes as given) with the salt written
// in `sel_hex`, as 64 lower-case hex digits; nothing when the salt is not
// hexadecimal (an odd length included). The empty salt is no bytes.
std::optional<std::string> _equipe_empreinte(std::string_view code, std::string_view sel_hex);

// `code` is the code of the record `code_record` (a team plan's `code`):
// its fingerprint with the record's salt equals the stored one, compared in
// constant time. False without a record, with a salt that is not
// hexadecimal, or with a stored fingerprint that is not ASCII.
bool _equipe_code_valide(const Json& code_record, std::string_view code);

// The record to store for `code`: null for the empty code, else a fresh
// salt from the system's random source and the fingerprint. Fails only when
// the random source fails.
Result<Json> _equipe_nouveau_code(std::string_view code);

}  // namespace quenza::team
