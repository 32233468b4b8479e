/*
 * Checks which date a file is sorted under: its creation time, its modification time or the
 * minimum date. The fixture gives both files a modification time in 2021 and lets the fake context
 * answer a creation time in 2019, so the date returned tells which rule was taken.
 * _calculer_date_tri applies the rules to one file, and _obtenir_date_operation adds a cache by
 * path that is used while ctx.running is set. The context's call counter and notes show when a
 * creation time was really asked for.
 */
#include "sorting/sort_date_rules.h"

#include "fake_operation_context.h"
#include "support/temp_dir.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

namespace {

using namespace quenza;
using namespace quenza::sorting;
using test::day;

class SortDateRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        photo = dir.write("photo.jpg", "x");
        doc = dir.write("doc.pdf", "x");
        test::set_mtime(photo, mtime);
        test::set_mtime(doc, mtime);
        // The hook answers in nanoseconds, hence the factor of a thousand million on the timestamp
        // in seconds. It gives the same date for any path, even one with no file behind it.
        ctx.creation = [this](const std::filesystem::path&) {
            return static_cast<std::int64_t>(created.timestamp()) * 1'000'000'000LL;
        };
    }

    // Gives images and documents the same mode but ticks only the categories listed, so a category
    // can be ticked, unticked or absent. A mode of nullopt stays distinct from an empty string.
    OperationConfig custom(std::optional<std::string> mode, std::vector<std::pair<std::string, bool>> ticks) {
        OperationConfig c;
        c.date_personnalisee_active = true;
        for (const auto& [k, v] : ticks) c.date_personnalisee_categories.set(k, v);
        CategoryOptions o = CategoryOptions::make(true, true, true);
        o.date_mode = std::move(mode);
        c.categories.set(CAT_IMAGES, o);
        c.categories.set(CAT_DOCUMENTS, o);
        return c;
    }

    test::TempDir dir;
    test::FakeOperationContext ctx;
    std::filesystem::path photo, doc;
    // The non-zero fraction makes a date cut to whole seconds fail the equality tests.
    const SortDate mtime = day(2021, 6, 15, 10, 30, 0, 250000);
    const SortDate created = day(2019, 2, 3, 8, 0, 0);
};

TEST_F(SortDateRulesTest, RuleTable) {
    struct Row {
        const char* label;
        OperationConfig config;
        bool document;
        bool by_creation;
    };
    OperationConfig off = custom("creation", {{CAT_IMAGES, true}});
    // Mode and tick stay set, so the rows using this configuration show that the switch outranks
    // both.
    off.date_personnalisee_active = false;
    // Once one category is ticked, a category left out counts as unticked: with only documents
    // ticked, the photo gets its 2021 date. With no ticks at all the mode applies to every
    // category, and the photo gets 2019.
    const Row rows[] = {
        {"custom off: default rule", off, false, false},
        {"custom off, document: modification", off, true, false},
        {"ticked: own mode", custom("creation", {{CAT_IMAGES, true}}), false, true},
        {"not ticked: modification", custom("creation", {{CAT_IMAGES, false}, {CAT_DOCUMENTS, true}}), false, false},
        {"ticks absent for category: modification", custom("creation", {{CAT_DOCUMENTS, true}}), false, false},
        {"no ticks at all: own mode", custom("creation", {}), false, true},
        {"document ticked, creation", custom("creation", {{CAT_DOCUMENTS, true}}), true, true},
        {"capitalised mode: modification", custom("Creation", {}), false, false},
        {"empty mode: modification", custom("", {}), false, false},
        {"missing mode: modification", custom(std::nullopt, {}), false, false},
        {"metadata without inner date: file time", custom("metadata", {}), true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(_calculer_date_tri(row.document ? doc : photo, &row.config, ctx), row.by_creation ? created : mtime)
            << row.label;
    }
}

TEST_F(SortDateRulesTest, WithoutConfigTheDefaultRuleApplies) {
    ctx.snapshot = std::make_shared<OperationConfig>(custom("creation", {}));
    // The snapshot asks for the creation date, yet a null configuration here does not lead to it:
    // the result is the 2021 date and no creation time is looked up.
    EXPECT_EQ(_calculer_date_tri(photo, nullptr, ctx), mtime);
    EXPECT_EQ(ctx.creation_calls.load(), 0);
    // The custom rule itself resolves a missing configuration.
    EXPECT_EQ(_obtenir_date_tri_business(photo, nullptr, ctx), created);
}

TEST_F(SortDateRulesTest, VanishedFileGetsTheMinimumDateUnderEveryRule) {
    const auto gone_doc = dir / "gone.pdf";
    const auto gone_photo = dir / "gone.jpg";
    const OperationConfig configs[] = {OperationConfig{}, custom("modification", {}), custom("creation", {}),
                                       custom("metadata", {})};
    for (const auto& c : configs) {
        EXPECT_TRUE(_calculer_date_tri(gone_doc, &c, ctx).is_min());
        EXPECT_TRUE(_calculer_date_tri(gone_photo, &c, ctx).is_min());
    }
}

TEST_F(SortDateRulesTest, UnreadableCreationTimeFallsBackLikeModification) {
    ctx.creation = [](const std::filesystem::path&) { return std::nullopt; };
    const OperationConfig c = custom("creation", {});
    // The photo's 2021 modification time is readable, but it does not stand in for the creation
    // time.
    EXPECT_TRUE(_calculer_date_tri(photo, &c, ctx).is_min());
}

TEST_F(SortDateRulesTest, OperationDatesEachPathOnce) {
    ctx.running = true;
    const OperationConfig first = custom("creation", {});
    const OperationConfig second = custom("modification", {});
    EXPECT_EQ(_obtenir_date_operation(photo, &first, ctx), created);
    test::set_mtime(photo, day(2024, 1, 1));
    // The file's time and the configuration have both changed, but the path was dated by the first
    // call, so 2019 comes back without a second lookup. The path is still noted on both calls.
    EXPECT_EQ(_obtenir_date_operation(photo, &second, ctx), created);
    EXPECT_EQ(ctx.creation_calls.load(), 1);
    EXPECT_EQ(ctx.noted(), (std::vector<std::string>{photo.native(), photo.native()}));

    // Another spelling of the same file is another key.
    const auto other_spelling = dir.path() / "." / "photo.jpg";
    EXPECT_EQ(_obtenir_date_operation(other_spelling, &second, ctx), day(2024, 1, 1));
    EXPECT_EQ(ctx.cache->size(), 2u);
}

TEST_F(SortDateRulesTest, OutsideAnOperationNothingIsCached) {
    const OperationConfig c = custom("creation", {});
    _obtenir_date_operation(photo, &c, ctx);
    _obtenir_date_operation(photo, &c, ctx);
    EXPECT_EQ(ctx.creation_calls.load(), 2);
    EXPECT_EQ(ctx.cache->size(), 0u);
    EXPECT_EQ(ctx.noted().size(), 2u);
}

}  // namespace
