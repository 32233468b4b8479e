#pragma once

// What a diagnostic text may carry out of the program: no path, no file
// name, no e-mail address, no folder of a stack frame and no user name.
// Every line of an incident report, the error-log tail of a support message
// and the problem lines of the support view pass through _anonymiser.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenza::services {

// Wherever an extension follows "[chemin]" or "[fichier]" below, it is
// lower-cased and kept only when it is a known file kind (the category
// table) or at most three characters long, and never when it is "py": the
// dotted tail of a name ("Facture.Marie") may be a person's name.
//
// In this order:
// - a name the program marked in its own record (log_name) becomes
//   "[chemin]" followed by "." and the extension of its last part
//   ("[chemin]" alone when there is none or it is not kept); an
//   opening mark without its closing one on the line runs to the line end,
//   a closing mark alone goes. No mark is left in the result. The rules
//   below stay for what other programs wrote;
// - a stack frame line as the C library prints it ("/opt/x/quenza(sym+0x1a)
//   [0x55...]") keeps the module's base name and its parenthesis only;
// - an e-mail address becomes "[e-mail]";
// - a Windows path ("X:\...", "X:/...", "\\...") or an absolute POSIX path
//   ("/..." or "~/..." that is not part of a word, a date or an address's
//   tail) runs over the rest of the line up to a double quote, "<", ">",
//   "|", or an apostrophe that does not stand between two letters or digits:
//   "L'Oréal" stays inside its path, a quoted path ends at its closing quote
//   and the quote stays. It becomes "[chemin]" followed by "." and the first
//   extension found in it (a dot and 1 to 5 letters or digits before white
//   space, ")", ",", "]" or the end), or "[chemin]" alone when there is
//   none or it is not kept. A letter, a colon and a slash, as in a web
//   address, start a path too.
// - a relative path becomes "[chemin]" and its extension as above: with
//   backslashes ("Documents\Clients\devis.pdf") from its first part to the
//   end of the line; with slashes when it ends on a file name with an
//   extension ("Documents/notes.txt") or has three parts or more holding a
//   letter ("Clients/Martin/2024"), so "et/ou" and dates stay.
// - a file name ("Devis 2024 Martin.pdf": a word ending in a dot and 1 to 5
//   letters or digits that are not a number, with the words before it that
//   start with a capital or hold a digit) becomes "[fichier]" and its
//   extension; "1.1.3", "3.5 Mo" and "libc.so.6+0x1f" stay.
// - the user name, from USERNAME, the last part of USERPROFILE, USER,
//   LOGNAME and the last part of HOME, read at every call: each of at least 3
//   characters, other than "quenza", "user", "windows" and "admin" in any
//   case, becomes "[utilisateur]" wherever it stands in any letter case and
//   no ASCII letter or digit touches it.
std::string _anonymiser(std::string_view texte);

// Whether an extension (without its dot, any case) may be carried out of
// the program by that rule: a known file kind, or at most three
// characters, never "py".
bool extension_gardee(std::string_view extension);

// The tail of a text cut at a line start: the text itself when it has at
// most `n` code points; otherwise what follows the first line feed of its
// last `n` code points, or "" when they hold none. The first line of the
// tail is always dropped, even when it happens to be whole.
std::string _fin_par_lignes(std::string_view texte, std::size_t n);

}  // namespace quenza::services
