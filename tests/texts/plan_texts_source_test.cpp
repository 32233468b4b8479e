// The plan texts as the help and the FAQ read them.

#include "sorting/plan_texts.h"
#include "texts/faq.h"
#include "texts/plan_texts_source.h"

#include <gtest/gtest.h>

#include <string>

namespace quenza::texts {
namespace {

TEST(PlanTextsSource, HelpReadsThePlansOwnTable) {
    EXPECT_EQ(&plan_texts_table(), &sorting::PLAN_TEXTS());
    EXPECT_EQ(plan_texts_table().at("PT").at("no_client"), "Sem cliente");
}

// The FAQ quotes labels and folder names the plan screens show; a wording
// change in one table must not leave the other naming a control that does
// not exist.
TEST(PlanTextsSource, PlanFaqNamesTheLabelsTheScreensShow) {
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        const Json& section = PLAN_FAQ().at(lang);
        const Json& answers = section.at(1);
        ASSERT_EQ(answers.size(), 7u) << lang;
        auto text = [&](const char* key) { return sorting::plan_text(lang, key); };
        auto answer = [&](std::size_t i) { return answers.at(i).at(1).get<std::string>(); };
        EXPECT_EQ(section.at(0), text("title")) << lang;
        EXPECT_NE(answer(3).find(text("mode_quenza")), std::string::npos) << lang;
        EXPECT_NE(answer(4).find(text("unsorted_folder")), std::string::npos) << lang;
        EXPECT_NE(answer(5).find(text("col_year")), std::string::npos) << lang;
        EXPECT_NE(answer(5).find(text("col_month")), std::string::npos) << lang;
    }
}

}  // namespace
}  // namespace quenza::texts
