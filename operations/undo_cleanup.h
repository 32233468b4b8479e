#pragma once

// Removal of the category, year and month folders that an undo left empty,
// and the path forms the undo compares paths with.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::operations {

// A stored path in normal form, no link resolved: "." and ".." steps and
// doubled separators collapsed, no trailing separator (a root excepted);
// on Windows "/" becomes "\". Letter case kept.
std::string normaliser_chemin(const std::string& chemin);

// The comparison form of a path: its normal form, case-folded where the
// platform ignores letter case (Windows). On Linux "a.jpg" and "A.jpg" are
// two files and stay two keys.
std::string cle_chemin(const std::string& chemin);

// True when `chemin` lies strictly below `racine`, both compared in their
// comparison forms, whole components only ("/a/bc" is not below "/a/b").
bool strictement_sous(const std::string& chemin, const std::string& racine);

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
