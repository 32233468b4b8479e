#pragma once

// Which category a file belongs to, and whether it takes part in a sort.

#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::sorting {

// Suffix of a file name, dot included, lower-cased: the text from the last
// dot, when some character other than a dot stands before it ("a.tar.gz" ->
// ".gz", ".profile" and "README" -> "", "report." -> ".").
std::string extension_of_name(std::string_view name);

// Lower case of a text; Unicode-aware for valid UTF-8, ASCII otherwise.
std::string lower_text(std::string_view text);

// A MIME type guessed from the suffix alone, from a fixed built-in table, so
// that the answer is the same on every machine; nullopt when unknown.
std::optional<std::string> guess_mime_type(std::string_view extension);

// The category key of a file, from its final name component only. Pure,
// safe on any thread, never fails.
std::string _detecter_categorie_fichier(const std::filesystem::path& filepath);

// True when the file takes part in the sort. `config` null: the running
// operation's snapshot, else the start-up settings. The plan decides first
// when it has an opinion; otherwise a category entry with all three filing
// options off (a missing option counts as off) leaves the file out.
bool _categorie_est_incluse(const std::filesystem::path& filepath, const OperationConfig* config,
                            const OperationContext& ctx);

// The configuration a rule reads when its caller gives none: the running
// operation's snapshot, else the start-up settings (SortConfig::defaults()
// seen as an operation record). A caller outside an operation passes the
// configuration it means; the rules never reach for the page's.
std::shared_ptr<const OperationConfig> resolve_rule_config(const OperationConfig* config,
                                                           const OperationContext& ctx);

}  // namespace quenza::sorting
