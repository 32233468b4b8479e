#pragma once

// The texts a sort writes for its records, made straight from the record:
// byte for byte what the JSON library writes for `UndoEntry::to_json()`,
// without building that document first. A sort writes two journal lines
// per file and every record once more at its end, so this is most of the
// text a sort writes.

#include "operations/undo_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenza::operations {

// Appends the record as compact JSON (no space, non-ASCII as itself).
// False when one of its texts is not valid UTF-8 (`out` is then left
// changed): such a record is not written, as the library refuses it.
bool ajouter_entree_compacte(const UndoEntry& entry, std::string& out);

// The journal line of one event for the record, line break included, as
// `_append_undo_journal` writes it; none when a text is not valid UTF-8.
std::optional<std::string> ligne_evenement(const UndoEntry& entry, UndoEntryStatus status);

// Appends the record as an element of the details array, as
// `texte_element_liste(entry.to_json(), out)` does. False as above.
bool texte_element_entree(const UndoEntry& entry, std::string& out);

// Appends a text as the inside of a JSON string, as the library writes it
// with non-ASCII kept: the quote, the backslash and control characters
// escaped (\u with four lower-case digits but for the five short forms),
// everything else as it is. False when the text is not valid UTF-8 (`out`
// may then hold part of it), as the strict serializer refuses it.
bool echapper_texte_json(std::string_view s, std::string& out);

}  // namespace quenza::operations
