#pragma once

// The one home of path forms and of the rules that compare paths, so that
// "is this inside that folder" gets one answer everywhere.
//
// Forms, from the cheapest:
// - normal form (`normaliser_chemin`): lexical only, no disk access;
// - absolute form (`chemin_absolu`): the current folder in front of a
//   relative path (one getcwd), links not followed;
// - real path (`_chemin_reel`): absolute with links resolved as far as the
//   path exists (the disk is asked about each component);
// - comparison forms (`cle_chemin`, `_norm`, `_norm_sans_liens`): one of the
//   above case-folded where the platform ignores letter case (never on
//   Linux: "a.jpg" and "A.jpg" are two files).
// Every form drops the trailing separator (a root keeps its own), and
// "." and ".." steps and doubled separators are collapsed.
//
// Containment compares whole components: "/a/bc" is not inside "/a/b".

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenza::sorting {

namespace fs = std::filesystem;

// `s` without its trailing separators; a path made only of separators
// becomes the root alone.
std::string sans_separateur_final(std::string s);

// Letter case folded where the platform compares names without it; the text
// as it is on Linux.
std::string plier_casse(std::string s);

// Lexical normal form of a stored path, no link resolved and no disk
// access; on Windows "/" becomes "\". Letter case kept. "" for "".
std::string normaliser_chemin(const std::string& chemin);

// The lexical comparison form: the normal form, case-folded.
std::string cle_chemin(const std::string& chemin);

// The absolute form used by the file store: the current folder in front of
// a relative path, links not followed. Empty when it cannot be made.
fs::path chemin_absolu(const fs::path& p);
// The same with no copy when `p` is in that form already (most paths are):
// `p` itself, else its form, kept in `fait`.
const fs::path& chemin_absolu(const fs::path& p, std::optional<fs::path>& fait);

// An absolute path already in normal form (no "." or ".." step, no doubled
// or trailing separator): its absolute and normal forms are itself.
bool est_absolu_normal(const std::string& chemin);

// Real path of a folder text: absolute, links resolved as far as the path
// exists, letter case untouched. Never fails on a missing folder: what
// exists is resolved, the rest kept. None only for a text that is no path at
// all (an embedded NUL) or when the file system refuses the resolution.
std::optional<std::string> _chemin_reel(const std::string& chemin);

// The comparison form of the real path; none as for `_chemin_reel`.
std::optional<std::string> _norm(const fs::path& chemin);

// The comparison form of the absolute form, links left as they are (for
// entries met while walking a tree, where a link must not be followed).
std::optional<std::string> _norm_sans_liens(const fs::path& chemin);

// True when the comparison form `chemin` is `racine` or lies below it.
bool sous_ou_egal(const std::string& chemin, const std::string& racine);

// True when `chemin` lies strictly below `racine`, both taken in their
// lexical comparison forms.
bool strictement_sous(const std::string& chemin, const std::string& racine);

// True when `chemin` is `racine` itself or lies anywhere below it, both
// with links resolved (paths that do not exist yet are judged as far as
// they exist). Any error gives false, so an undecidable path counts as
// outside.
bool _chemin_sous_racine(const fs::path& chemin, const fs::path& racine);

// The deepest folder that holds all of `dossiers`, components compared in
// their lexical comparison forms; none for an empty list, a mix of absolute
// and relative paths, paths on different drives, or nothing in common.
std::optional<fs::path> dossier_commun(const std::vector<fs::path>& dossiers);

// The same for two texts, without trailing separator ("/" for two paths
// that share only the root).
std::optional<std::string> _chemin_commun(const std::string& a, const std::string& b);

}  // namespace quenza::sorting
