/*
 * Checks how a file's name gives its category and how the settings then decide whether the sort
 * takes the file. The category tests work on names and made-up paths, with the extension table
 * asked first and the guessed type second. The inclusion tests share a fixture holding a fake
 * context and a configuration built from the defaults, which table rows change one after another.
 * They pin two orders of precedence: a plan's answer comes before the category's options, and a
 * configuration passed in comes before the running snapshot, which comes before the start-up
 * settings.
 */
#include "sorting/category.h"

#include "fake_operation_context.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

namespace {

using namespace quenza;
using namespace quenza::sorting;

struct NameCase {
    const char* name;
    const char* category;
};

TEST(CategoryDetection, NamesGiveTheirCategory) {
    const NameCase cases[] = {
        {"IMG_0001.JPG", CAT_IMAGES},
        {"Report.PDF", CAT_DOCUMENTS},
        {"backup.tar.gz", CAT_ARCHIVES},
        {"Makefile", CAT_AUTRES},
        {".gitignore", CAT_AUTRES},
        {"notes.", CAT_AUTRES},
        {"clip.MKV", CAT_VIDEOS},
        {"song.flac", CAT_MUSIQUE},
        {"logo.psd", CAT_GRAPHISME},
        {"setup.exe", CAT_PROGRAMMES},
        {"main.cpp", CAT_CODE},
        // Not in the extension table: the type guessed from the name decides.
        {"changes.diff", CAT_DOCUMENTS},     // text/x-diff
        {"package.whl", CAT_ARCHIVES},       // application/zip
        {"module.msm", CAT_AUTRES},          // application/octet-stream
        {"scan.PGM", CAT_IMAGES},            // image/x-portable-graymap
        {"voice.mp2", CAT_MUSIQUE},          // audio/mpeg
        {"clip.mng", CAT_VIDEOS},            // video/x-mng
        {"old.wiz", CAT_DOCUMENTS},          // application/msword
        {"firmware.elf", CAT_PROGRAMMES},    // application/x-executable
        {"message.mime", CAT_AUTRES},        // message/rfc822
        {"unknown.zzz9", CAT_AUTRES},
        {"..hidden", CAT_AUTRES},
    };
    for (const auto& c : cases) {
        // The folder is made up and no file is created, so the answer has to come from the name.
        EXPECT_EQ(_detecter_categorie_fichier(std::filesystem::path("/some/dir") / c.name), c.category) << c.name;
    }
}

TEST(CategoryDetection, OnlyTheFinalNameCounts) {
    EXPECT_EQ(_detecter_categorie_fichier("/photos.jpg/readme"), CAT_AUTRES);
    EXPECT_EQ(_detecter_categorie_fichier("/archive.zip/Report.docx"), CAT_DOCUMENTS);
}

TEST(CategoryDetection, SuffixRule) {
    // Leading dots start no suffix, so "..x" has none, while "a..b" has ".b" from its last dot. A
    // name ending in a dot gives a lone ".", and the result is in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"Photo.JPG", ".jpg"}, {"backup.tar.gz", ".gz"}, {".profile", ""}, {"README", ""},
        {"report.", "."},      {"..x", ""},             {"a..b", ".b"},    {"", ""},
    };
    for (const auto& [name, ext] : cases) EXPECT_EQ(extension_of_name(name), ext) << name;
}

TEST(CategoryDetection, GuessTableNeverShadowsTheExtensionTable) {
    // The guess is only reached for suffixes the table lacks; an overlap would
    // mean a silent second opinion that never applies.
    for (const auto& [key, exts] : EXTENSIONS_CATEGORIES()) {
        // A suffix added to the extension table therefore has to leave the guess table.
        for (const auto& ext : exts) EXPECT_FALSE(guess_mime_type(ext).has_value()) << ext;
    }
}

class InclusionTest : public ::testing::Test {
protected:
    test::FakeOperationContext ctx;
    OperationConfig cfg = OperationConfig::from_sort_config(SortConfig::defaults());

    // The one rule looks for the word dupont: "facture dupont.mp3" matches it and "holiday.mp3"
    // does not, which leaves the answer to sans_regle.
    static SortingPlan plan(const std::string& sans_regle) {
        SortingPlan p;
        p.actif = true;
        p.sans_regle = sans_regle;
        PlanRule r;
        r.dossier = "Clients/Dupont";
        r.mots = "dupont";
        p.regles.push_back(r);
        return p;
    }
};

TEST_F(InclusionTest, FilingOptionsDecideWithoutPlan) {
    struct Row {
        const char* label;
        CategoryOptions options;
        bool included;
    };
    const Row rows[] = {
        {"all off", CategoryOptions::make(false, false, false), false},
        {"root only", CategoryOptions::make(true, false, false), true},
        {"year only", CategoryOptions::make(false, true, false), true},
        {"month only", CategoryOptions::make(false, false, true), true},
        {"empty entry: missing options count as off", CategoryOptions{}, false},
        {"only isoler set", CategoryOptions{true, std::nullopt, std::nullopt, std::nullopt}, true},
    };
    for (const auto& row : rows) {
        // The entry is replaced for each row, so no option is carried over from the row before.
        cfg.categories.set(CAT_MUSIQUE, row.options);
        EXPECT_EQ(_categorie_est_incluse("/src/song.mp3", &cfg, ctx), row.included) << row.label;
    }
}

TEST_F(InclusionTest, CategoryWithoutEntryIsIncluded) {
    // No entry and an empty entry differ: without one the file is taken, while an entry whose
    // options are all unset leaves it out, as the test above shows.
    cfg.categories = CategoryMap{};
    cfg.categories.set(CAT_IMAGES, CategoryOptions::make(false, false, false));
    EXPECT_TRUE(_categorie_est_incluse("/src/song.mp3", &cfg, ctx));
    EXPECT_FALSE(_categorie_est_incluse("/src/photo.jpg", &cfg, ctx));
}

TEST_F(InclusionTest, PlanAnswersFirst) {
    struct Row {
        const char* sans_regle;
        const char* file;
        bool options_on;
        bool included;
    };
    const Row rows[] = {
        {"ignorer", "/src/holiday.mp3", true, false},        // no rule matches, options on
        {"a_classer", "/src/holiday.mp3", false, true},      // no rule matches, options off
        {"quenza", "/src/holiday.mp3", false, false},        // built-in mode: options decide
        {"quenza", "/src/holiday.mp3", true, true},
        {"ignorer", "/src/facture dupont.mp3", false, true}, // a rule matches, options off
    };
    for (const auto& row : rows) {
        cfg.plan_rangement = std::make_shared<const SortingPlan>(plan(row.sans_regle));
        // In the ignorer, a_classer and matching rows the options say the opposite of the expected
        // answer, so those rows fail if the plan is not asked first.
        cfg.categories.set(CAT_MUSIQUE, CategoryOptions::make(row.options_on, row.options_on, row.options_on));
        EXPECT_EQ(_categorie_est_incluse(row.file, &cfg, ctx), row.included) << row.sans_regle << " " << row.file;
    }
}

TEST_F(InclusionTest, WithoutConfigUsesSnapshotThenStartUpSettings) {
    // Outside an operation the caller passes the settings it means.
    OperationConfig live = cfg;
    live.categories.set(CAT_MUSIQUE, CategoryOptions::make(false, false, false));
    EXPECT_FALSE(_categorie_est_incluse("/src/a.mp3", &live, ctx));
    // Given none, the start-up settings, where music is filed.
    EXPECT_TRUE(_categorie_est_incluse("/src/a.mp3", nullptr, ctx));
    // During an operation the running snapshot decides, either way.
    ctx.snapshot = std::make_shared<OperationConfig>(live);
    // Music is off in this snapshot and on at start-up, so the answer has to come from the
    // snapshot.
    EXPECT_FALSE(_categorie_est_incluse("/src/a.mp3", nullptr, ctx));
    auto snap = std::make_shared<OperationConfig>(cfg);
    snap->categories.set(CAT_MUSIQUE, CategoryOptions::make(true, false, false));
    ctx.snapshot = snap;
    // Changing the snapshot changes the answer, so it is read at the call and not kept from the
    // one before.
    EXPECT_TRUE(_categorie_est_incluse("/src/a.mp3", nullptr, ctx));
}

}  // namespace
