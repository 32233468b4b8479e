#pragma once

// Small shared helpers of the Enterprise views: colours by name, fonts,
// texts by key and the "{n}" substitution.

#include "platform/json.h"
#include "look/look.h"
#include "notices/alert.h"
#include "texts/text_table.h"
#include "texts/texts.h"
#include "toolkit/value.h"
#include "toolkit/widget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quenza::enterprise {

// Colours and fonts as every window reads them.
using look::couleur;
using look::police;

// The text of `cle` in the Enterprise texts of a language.
inline std::string texte(const Json& txt, std::string_view cle) { return texts::map_text(txt, "ENT_TEXTS", cle); }

// Every "{name}" of `t` replaced by `valeur`.
inline std::string remplacer(std::string t, std::string_view nom, const std::string& valeur) {
    return texts::remplacer(std::move(t), "{" + std::string(nom) + "}", valeur);
}

inline std::string avec_n(const std::string& t, std::int64_t n) { return remplacer(t, "n", std::to_string(n)); }

template <class T>
std::shared_ptr<T> creer(const std::shared_ptr<toolkit::W>& parent, const toolkit::Options& options) {
    return toolkit::W::make<T>(parent, options);
}

}  // namespace quenza::enterprise
