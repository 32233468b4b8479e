#pragma once

// What a diagnostic text may carry out of the program: no path, no file
// name inside a path and no user name. Every line of an incident report,
// the error-log tail of a support message and the problem lines of the
// support view pass through _anonymiser.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenza::services {

// Paths, then user names:
// - a Windows path ("X:\...", "X:/...", "\\...") or an absolute POSIX path
//   ("/..." or "~/..." that is not part of a word, a date or an address's
//   tail) runs over the rest of the line up to a double quote, "<", ">",
//   "|", or an apostrophe that does not stand between two letters or digits:
//   "L'Oréal" stays inside its path, a quoted path ends at its closing quote
//   and the quote stays. It becomes "[chemin]" followed by "." and the first
//   extension found in it (a dot and 1 to 5 letters or digits before white
//   space, ")", ",", "]" or the end), lower-cased, or "[chemin]" alone when
//   there is none or it is "py". A letter, a colon and a slash, as in a web
//   address, start a path too.
// - the user name, from USERNAME, the last part of USERPROFILE, USER,
//   LOGNAME and the last part of HOME, read at every call: each of at least 3
//   characters, other than "quenza", "user", "windows" and "admin" in any
//   case, becomes "[utilisateur]" wherever it stands in any letter case and
//   no ASCII letter or digit touches it.
std::string _anonymiser(std::string_view texte);

// The tail of a text cut at a line start: the text itself when it has at
// most `n` code points; otherwise what follows the first line feed of its
// last `n` code points, or "" when they hold none. The first line of the
// tail is always dropped, even when it happens to be whole.
std::string _fin_par_lignes(std::string_view texte, std::size_t n);

}  // namespace quenza::services
