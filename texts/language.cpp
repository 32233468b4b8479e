/*
 * Turns a written language code into a Language value and back into its code or locale. The
 * numeric value of Id is the index into both tables, so the enum, the codes and the locales must
 * keep one order. Input that matches no code leaves the default id, French, in place.
 */
#include "texts/language.h"

namespace quenza::texts {

namespace {

// Position is meaning here: index 1 is "EN" because Id::EN is 1. Adding a language means extending
// Id, this table, the locales and all() together, along with their size of 5.
constexpr std::array<std::string_view, 5> kCodes = {"FR", "EN", "ES", "IT", "PT"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Each way out without a match keeps the French set by the member initialiser. For example, "
// en\n" is trimmed to "en", raised to "EN", found at index 1 and becomes Id::EN.
Language::Language(std::string_view code) {
    while (!code.empty() && is_blank(code.front())) code.remove_prefix(1);
    while (!code.empty() && is_blank(code.back())) code.remove_suffix(1);
    // Only bare two-letter codes go on, so a locale such as "en_GB" reads as French, not English.
    if (code.size() != 2) return;
    std::string upper(code);
    // Raises ASCII letters by hand, so the result does not depend on the process locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (kCodes[i] == upper) {
            id_ = static_cast<Id>(i);
            return;
        }
    }
}

std::string_view Language::code() const { return kCodes[static_cast<std::size_t>(id_)]; }

std::string_view Language::locale() const {
    static constexpr std::array<std::string_view, 5> kLocales = {"fr_FR", "en_GB", "es_ES", "it_IT", "pt_PT"};
    return kLocales[static_cast<std::size_t>(id_)];
}

const std::array<Language, 5>& Language::all() {
    static const std::array<Language, 5> v = {FR, EN, ES, IT, PT};
    return v;
}

}  // namespace quenza::texts
