#pragma once

// Removal of the category, year and month folders that an undo left empty.
// The undo compares paths in the forms of sorting/paths.h.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::operations {

// After an undo took the files `destinations_restaurees` out of the
// destination tree: climbs from the folder of each towards the root and
// removes every folder on the way that is now empty, deepest first. The
// root itself is never removed, and a destination that does not lie below
// the root is skipped, so nothing outside the tree is ever touched. With
// `racine_destination` empty the root is the common folder of the
// destinations' folders (nothing is done when there is none). A folder with
// anything in it (a hidden file included) stays; links are never removed or
// entered. Errors skip the folder concerned. Never throws on a file-system
// error.
void _nettoyer_dossiers_vides_destination(const std::vector<std::string>& destinations_restaurees,
                                          const std::string& racine_destination);
// The same with the destinations given one at a time, `destination(i)` for
// i below `count`, none of them held by the cleanup.
void _nettoyer_dossiers_vides_destination(std::size_t count, const std::function<std::string(std::size_t)>& destination,
                                          const std::string& racine_destination);

}  // namespace quenza::operations
