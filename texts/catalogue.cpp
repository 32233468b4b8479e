#include "texts/catalogue.h"

#include "texts/assistant_texts.h"
#include "texts/auto_existing_texts.h"
#include "texts/enterprise_texts.h"
#include "texts/faq.h"
#include "texts/page_texts.h"
#include "texts/plan_texts_source.h"
#include "texts/texts.h"

namespace quenza::texts {

namespace {

Json auto_existants() {
    Json t = Json::object();
    for (const auto& [code, x] : V47_AUTO_EXISTANTS())
        t[code] = Json::object({{"titre", x.titre}, {"message", x.message}, {"action", x.action}});
    return t;
}

}  // namespace

const std::vector<TableNommee>& catalogue_textes() {
    static const std::vector<TableNommee> all = {
        {"TEXTS", TEXTS()},
        {"V42_TEXTS", V42_TEXTS()},
        {"_ui_texts", UI_TEXTS()},
        {"_design_texts", DESIGN_TEXTS()},
        {"TEXTES_V32", TEXTES_V32()},
        {"TEXTES_PAGES", TEXTES_PAGES()},
        {"ENT_TEXTS", ENT_TEXTS()},
        {"ENT_AIDE", ENT_AIDE()},
        {"V47_AUTO_EXISTANTS", auto_existants()},
        {"FAQ", _faq_data()},
        {"FAQ_V47", FAQ_V47()},
        {"PLAN_TEXTS", plan_texts_table()},
    };
    return all;
}

}  // namespace quenza::texts
