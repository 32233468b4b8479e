#pragma once

// The texts a sort writes for its records, made straight from the record:
// byte for byte what the JSON library writes for `UndoEntry::to_json()`,
// without building that document first. A sort writes two journal lines
// per file and every record once more at its end, so this is most of the
// text a sort writes.

#include "operations/undo_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::operations {

// A record's members as views, so that a record kept in another form is
// written without being made whole first. The texts stay the caller's.
struct VueEntree {
    std::string_view id;
    bool copie = false;
    std::string_view operation_id;
    std::int64_t operation_input_count = 0;
    std::string_view operation_source_root;
    std::string_view operation_destination_root;
    std::string_view source;
    std::string_view destination;
    std::optional<std::string_view> hash;
    std::int64_t size = 0;
    std::optional<std::int64_t> mtime_ns;
    std::string_view timestamp;
    UndoEntryStatus status = UndoEntryStatus::Pending;
    std::optional<std::int64_t> operation_duplicate_count;
};

VueEntree vue_entree(const UndoEntry& entry);

// Appends the record as compact JSON (no space, non-ASCII as itself).
// False when one of its texts is not valid UTF-8 (`out` is then left
// changed): such a record is not written, as the library refuses it.
bool ajouter_entree_compacte(const UndoEntry& entry, std::string& out);

// The journal line of one event for the record, line break included, as
// `_append_undo_journal` writes it; none when a text is not valid UTF-8.
std::optional<std::string> ligne_evenement(const UndoEntry& entry, UndoEntryStatus status);
// The same line appended to `out`; false, `out` as it was, when a text is
// not valid UTF-8.
bool ajouter_ligne_evenement(const VueEntree& entry, UndoEntryStatus status, std::string& out);

// Appends the record as an element of the details array, as
// `texte_element_liste(entry.to_json(), out)` does. False as above.
bool texte_element_entree(const UndoEntry& entry, std::string& out);
bool texte_element_entree(const VueEntree& entry, std::string& out);

// Appends a text as the inside of a JSON string, as the library writes it
// with non-ASCII kept: the quote, the backslash and control characters
// escaped (\u with four lower-case digits but for the five short forms),
// everything else as it is. False when the text is not valid UTF-8 (`out`
// may then hold part of it), as the strict serializer refuses it.
bool echapper_texte_json(std::string_view s, std::string& out);

}  // namespace quenza::operations
