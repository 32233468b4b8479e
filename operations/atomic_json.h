#pragma once

// Whole-file saves of the JSON data files: a reader, or the next start after
// a crash, finds either the complete old content or the complete new one.

#include "platform/json.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::operations {

// Reading a data file that the writer below keeps: missing, read or
// damaged; a damaged regular file is moved aside at once (see
// sorting::move_aside_damaged) so that the next save cannot silently replace
// it. The caller uses the document when read, its defaults otherwise, and
// tells the user once when `moved_aside` is set.
struct DataFileLoad {
    JsonFileRead read;
    std::filesystem::path moved_aside;  // where a damaged file now is
    std::string left_in_place;          // why a damaged entry could not be moved; "" otherwise
};
DataFileLoad read_data_file(const std::filesystem::path& path);
// The same for a file whose document is always of one kind (an object, an
// array): a document of another kind was not written by the program and is
// damage too, moved aside likewise (its `read` then says Damaged).
DataFileLoad read_data_file(const std::filesystem::path& path, Json::value_t kind);

// Before a save over a data file that was damaged when read and could not be
// moved aside then: it is still the user's, so it is moved aside now. False
// when it still cannot be: the caller then writes nothing over it. True
// otherwise (`load.moved_aside` is set when it was moved now).
bool mettre_de_cote_avant_sauvegarde(const std::filesystem::path& path, DataFileLoad& load);

// Writes `data` to `path`: 2-space indent, members in their stored order,
// non-ASCII kept as UTF-8, no line break after the last bracket. The text
// goes to a fresh temporary of unpredictable name beside the target (see
// sorting::write_file_durably: safe in a folder that others can write), is
// forced to the disk and renamed over the target in one step; the folder is
// then synced so the rename survives a power cut.
//
// True when the target now holds `data`. False when the write failed (the
// target is untouched and the temporary removed): a file-system error, a
// target that is a link or not a regular file, or text that is not valid
// UTF-8.
// Creating the target's folder chain is not guarded: its failure (a plain
// file standing where a folder should be) throws std::filesystem::filesystem_error.
//
// Writes to one target are serialised within the process, so they land in
// the order they were made; different targets are written in parallel.
bool _ecrire_json_atomique_generique(const std::filesystem::path& path, const Json& data);

// The same for an array of `count` elements, `element(i)` giving each in
// turn: the bytes are those the whole array would give, but only one
// element's text is held at a time, never the array's.
bool _ecrire_json_liste_atomique(const std::filesystem::path& path, std::size_t count,
                                 const std::function<const Json&(std::size_t)>& element);

// The same again, `texte(i, out)` appending each element's text as it
// stands inside the array (indented one level, see texte_element_liste) to
// `out`; false from it (text that is not valid UTF-8) fails the write.
bool _ecrire_textes_liste_atomique(const std::filesystem::path& path, std::size_t count,
                                   const std::function<bool(std::size_t, std::string&)>& texte);

// Appends `element` as `dump_json` writes it inside an array: two-space
// indent one level deep, non-ASCII kept. False (with part of the text
// appended) when some text is not valid UTF-8.
bool texte_element_liste(const Json& element, std::string& out);

// Removes from `dossier` (not its sub-folders) the temporaries the writer
// left there in a process that is gone: "<target>.<pid>.<16 hex>.tmp", and
// "<target>.<pid>.tmp" of earlier versions, regular files only. A process
// still running (this one included) keeps its own. Returns what was
// removed; errors pass the entry over.
std::vector<std::filesystem::path> retirer_temporaires_abandonnes(const std::filesystem::path& dossier);

}  // namespace quenza::operations
