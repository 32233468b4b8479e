#pragma once

// The FAQ of the help page: built-in questions per language, corrected by
// a patch table, followed by the sorting-plan and Enterprise sections.
//
// FaqContent (one language) is {"search", "no_result", "categories"}, a
// category being [title, [[question, answer], ...]].

#include "platform/json.h"
#include "texts/language.h"

#include <string_view>

namespace quenza::texts {

// Language -> ordered patches, each [key, value]: key [category, question]
// with value [question, answer]; key [category, "liste"] with a whole new
// question list; key "tri_reco" with the answer of the question a "liste"
// replacement keeps.
const Json& FAQ_V47();

// Language -> one section [title, [[question, answer], ...]].
const Json& PLAN_FAQ();
const Json& ENT_FAQ();

// A new copy of the built-in FAQ: language -> FaqContent.
Json _faq_data_base();

// Patches `data` (language -> FaqContent) in place and returns it. A
// language whose content or patches do not have the expected shape is left
// as it was; the others are still patched.
Json& _faq_appliquer_v47(Json& data, const Json& patches);
Json& _faq_appliquer_v47(Json& data);

// The assembled FAQ: built-in (patched), then the plan section, then the
// Enterprise section, in every language.
Json _faq_data();

// The content of `lang` in an assembled FAQ, French when it has none.
const Json& faq_content(const Json& data, Language lang);

}  // namespace quenza::texts
