#pragma once

// The two date boxes of the custom period and the minimum-size label: the
// typing filter that lets only the beginning of a plausible YYYY-MM-DD date
// in, the rewrite that puts the hyphens in place after a key, and the size
// text in Ko or Mo.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::toolkit {
class KitEntry;
}

namespace quenza::pages {

// True when a date box may hold `texte`, the whole text an edit would leave:
// empty, or the beginning of an existing date of 1900-2099 written with its
// hyphens after the year and the month, each optional.
bool _valider_saisie_date(std::string_view texte);

struct ReecritureDate {
    std::string texte;
    std::int64_t curseur = 0;
    bool operator==(const ReecritureDate&) const = default;
};

// The digits of `texte` (the first 8) written YYYY-MM-DD as far as they go;
// the cursor lands right after as many digits as stood before `position`.
ReecritureDate reecrire_saisie_date(std::string_view texte, std::int64_t position);

// Remembers a box's text between key releases so that a key that changed
// nothing (an arrow, a modifier, Ctrl+A, a refused character) leaves the
// cursor and the selection alone.
class SuiviSaisieDate {
public:
    // The text the box holds now (after the build or a change from code).
    void connaitre(std::string texte) { dernier_ = std::move(texte); }
    // At a key release: the rewrite to apply, or none when the text is the
    // one seen at the previous release. An unknown earlier text counts as a
    // change.
    std::optional<ReecritureDate> relachement(std::string_view texte, std::int64_t position);

private:
    std::optional<std::string> dernier_;
};

// The key-release handler of a date box: rewrites the box when its text has
// changed. Whatever the box raises is swallowed (the box keeps the text it
// holds then). Returns whether the box was rewritten; the caller refreshes
// the summary in every case.
bool _gerer_saisie_date(toolkit::KitEntry& entry, SuiviSaisieDate& suivi);

// The minimum-size label: whole Ko below 1024, else Mo with one decimal
// (ties to even). A non-finite value throws std::invalid_argument.
std::string _texte_taille_min(double val);

}  // namespace quenza::pages
