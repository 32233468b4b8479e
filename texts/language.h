#pragma once

// The interface language as a value: one of the five codes the tables hold.
// Any other code (a damaged profile, an empty field, a language we do not
// ship) reads as French, the language every text exists in first, so no
// reader ever has to guess what an unknown code means.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quenza::texts {

class Language final {
public:
    enum class Id : std::uint8_t { FR, EN, ES, IT, PT };

    constexpr Language() = default;
    constexpr explicit Language(Id id) : id_(id) {}
    // "FR", "EN", "ES", "IT" or "PT" in any letter case, surrounding blanks
    // ignored; French for anything else.
    explicit Language(std::string_view code);

    constexpr Id id() const { return id_; }
    // The upper-case code, as stored in the profile and keyed in the tables.
    std::string_view code() const;
    std::string str() const { return std::string(code()); }
    // The locale its dates and month names are written in ("fr_FR"):
    // Europe's forms, as the texts are written (European Portuguese).
    std::string_view locale() const;

    // The five languages in the order the menus offer them.
    static const std::array<Language, 5>& all();

    friend constexpr bool operator==(Language a, Language b) { return a.id_ == b.id_; }
    friend std::ostream& operator<<(std::ostream& out, Language l) { return out << l.code(); }

private:
    Id id_ = Id::FR;
};

inline constexpr Language FR{Language::Id::FR};
inline constexpr Language EN{Language::Id::EN};
inline constexpr Language ES{Language::Id::ES};
inline constexpr Language IT{Language::Id::IT};
inline constexpr Language PT{Language::Id::PT};

}  // namespace quenza::texts
