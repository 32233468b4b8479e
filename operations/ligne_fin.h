#pragma once

// What the status line says once an operation has ended, kept as text keys
// and numbers rather than as a text: the line stays until the next
// operation starts, and a language switch in between says it again in the
// new language, with the same numbers.
//
// Numbers are written plainly ("3000"), as the summary window and the undo's
// alert beside the line write them, so one screen never shows one number in
// two forms.

#include "texts/language.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenza::operations {

struct ResultatOperation;

struct LigneFin {
    // One text of the line, after the separator that joins it to the one
    // before ("" for the first).
    struct Morceau {
        enum class Table { Principale, Tardive };
        Table table = Table::Principale;
        std::string cle;
        std::vector<std::pair<std::string, std::int64_t>> nombres;
        std::string avant;
        bool operator==(const Morceau&) const = default;
    };
    std::vector<Morceau> morceaux;

    std::string texte(texts::Language lang) const;
    bool operator==(const LigneFin&) const = default;
};

// The line of a finished simulation or sort. Every file that found its place
// is counted, duplicates included (they were filed into the duplicates
// folder, or would be), and the duplicates are then named among them; files
// that could not be read are not. `nuage`: online-only files left aside.
LigneFin ligne_fin_traitement(const ResultatOperation& r, std::size_t nuage);

// The line of a complete undo: the files put back, or, for a copy sort, the
// copies removed (nothing of the user's moved).
LigneFin ligne_fin_annulation(bool copies, std::size_t n);

// The line of a stopped operation.
LigneFin ligne_fin_arret();

}  // namespace quenza::operations
