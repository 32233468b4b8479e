/*
 * Checks the mascot's rules as plain functions, with no window. Preference tests read and write
 * small JSON files in a temporary folder and compare both the value returned and the bytes on
 * disk. The tip counter and the bubble position are pure calculations, so each is a table whose
 * rows carry the inputs and the expected result. The row name is printed on failure, and the
 * tables use EXPECT so that one bad row does not hide the next.
 */
#include "pages/assistant_logic.h"
#include "sorting/durable_write.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace quenza;
using namespace quenza::pages;

namespace {

// Visible is the default: a missing file, broken JSON, a list or an object without the member all
// read as true. When the member exists its truthiness decides, so 0, null and "" hide the mascot
// while the text "no" shows it.
TEST(MascotPreference, ReadTable) {
    test::TempDir dir;
    struct Row {
        const char* name;
        std::optional<std::string> content;
        bool visible;
    } rows[] = {
        {"missing_file", std::nullopt, true},
        {"not_json", "{visible", true},
        {"a_list", "[false]", true},
        {"empty_object", "{}", true},
        {"false", R"({"visible": false})", false},
        {"zero", R"({"visible": 0})", false},
        {"null", R"({"visible": null})", false},
        {"empty_text", R"({"visible": ""})", false},
        {"text_no_is_true", R"({"visible": "no"})", true},
        {"true_with_other_members", R"({"x": 1, "visible": true})", true},
    };
    for (const auto& r : rows) {
        const auto f = dir / (std::string(r.name) + ".json");
        if (r.content) dir.write(f.filename(), *r.content);
        EXPECT_EQ(masc_lire_preference(f), r.visible) << r.name;
    }
}

TEST(MascotPreference, WriteKeepsBytesAndReplacesWhole) {
    test::TempDir dir;
    const auto f = dir / "data" / "mascotte.json";
    // The test never creates the "data" folder, so the write has to make it.
    ASSERT_TRUE(masc_ecrire_preference(f, false));
    EXPECT_EQ(test::read_file(f), R"({"visible": false})");
    EXPECT_FALSE(masc_lire_preference(f));
    ASSERT_TRUE(masc_ecrire_preference(f, true));
    EXPECT_EQ(test::read_file(f), R"({"visible": true})");
    // No temporary is left beside the file.
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.parent_path())) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, 1u);
}

TEST(MascotPreference, FailedWriteLeavesOldFile) {
    test::TempDir dir;
    const auto f = dir / "mascotte.json";
    ASSERT_TRUE(masc_ecrire_preference(f, false));
    // The disk refuses the bytes: the write fails.
    sorting::ScopedDurableWriteFault fault([](sorting::DurableWriteStep step, const std::filesystem::path&) {
        return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code{};
    });
    EXPECT_FALSE(masc_ecrire_preference(f, true));
    EXPECT_EQ(test::read_file(f), R"({"visible": false})");
}

// The index is compteur modulo nombre and the next counter is index + 1: 3 with 2 tips gives index
// 1, then 2. With no tip the counter comes back unchanged.
TEST(MascotTips, CounterRotation) {
    struct Row {
        const char* name;
        std::int64_t compteur;
        std::size_t nombre;
        std::optional<std::size_t> index;
        std::int64_t suivant;
    } rows[] = {
        {"first_home_tip", 0, 3, 0, 1},
        {"third_home_tip", 2, 3, 2, 3},
        {"wraps_to_first", 3, 3, 0, 1},
        {"shared_counter_history", 3, 2, 1, 2},
        {"single_tip_stays", 1, 1, 0, 1},
        {"no_tip_no_division", 5, 0, std::nullopt, 5},
    };
    for (const auto& r : rows) {
        const auto c = masc_choisir_conseil(r.compteur, r.nombre);
        EXPECT_EQ(c.index, r.index) << r.name;
        EXPECT_EQ(c.compteur, r.suivant) << r.name;
    }
}

// Both coordinates are divided by k and truncated, then x gains 14: 281 / 2.0 gives 140, so x is
// 154. A factor of 0.01 is raised to 0.1, so 10 becomes 100 and x is 114.
TEST(MascotBubble, PlacementTable) {
    struct Row {
        const char* name;
        std::optional<std::pair<int, int>> coin;
        double k;
        bool relatif;
        std::int64_t x, y;
    } rows[] = {
        {"factor_one_and_half", std::pair{396, 900}, 1.5, false, 278, 600},
        {"factor_one", std::pair{280, 650}, 1.0, false, 294, 650},
        {"truncates", std::pair{281, 651}, 2.0, false, 154, 325},
        {"tiny_factor_counts_as_tenth", std::pair{10, 20}, 0.01, false, 114, 200},
        {"no_zone", std::nullopt, 1.0, true, 300, -24},
    };
    for (const auto& r : rows) {
        const auto p = masc_placement(r.coin, r.k);
        EXPECT_EQ(p.relatif, r.relatif) << r.name;
        EXPECT_EQ(p.x, r.x) << r.name;
        EXPECT_EQ(p.y, r.y) << r.name;
    }
    EXPECT_EQ(PlacementBulle::LARGEUR, 390);
}

}  // namespace
