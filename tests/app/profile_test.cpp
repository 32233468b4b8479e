/*
 * Checks how a profile of first name, last name and e-mail is saved to and loaded from a JSON
 * file, and how the name to display is built from it. The file tests work in temporary folders and
 * compare what a load leaves in a prefilled profile. In the damage tests the load returns a record
 * of what it found, and the save takes that record to decide whether it may write. Damaged files
 * are also reported through a list shared between tests, so the tests that inspect or guard it
 * clear it before and after.
 */
#include "app/profile.h"

#include "operations/atomic_json.h"
#include "operations/damaged_files.h"
#include "sorting/durable_write.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(LocalProfileFile, RoundTripsInTheExactFormat) {
    TempDir dir;
    // The QUENZA folder does not exist yet, so the save has to create it.
    const fs::path file = dir / "QUENZA" / "profile.json";
    const LocalProfile saved{"Élodie", "Martin", "elodie@exemple.fr"};
    ASSERT_TRUE(_sauvegarder_profil_local(file, saved));
    // Two-space indent, accents written as they are rather than escaped, and no newline after the
    // closing brace.
    EXPECT_EQ(test::read_file(file),
              "{\n  \"first_name\": \"Élodie\",\n  \"last_name\": \"Martin\",\n  \"email\": \"elodie@exemple.fr\"\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary left";
    LocalProfile loaded;
    _charger_profil_local(file, loaded);
    EXPECT_EQ(loaded, saved);
}

// A JSON object replaces all three fields: a missing or null member becomes empty, a number
// becomes its text (42 gives "42") and outer spaces are trimmed. Anything else leaves the profile
// as it was.
TEST(LocalProfileFile, LoadsWhatItCanAndIgnoresTheRest) {
    struct Row {
        const char* name;
        const char* content;
        LocalProfile expected;
    } rows[] = {
        {"trimmed, no e-mail", R"({"first_name": "  Anne ", "last_name": "Durand"})", {"Anne", "Durand", ""}},
        {"other members ignored", R"({"email": "a@b.c", "theme": "dark", "first_name": "Léa"})", {"Léa", "", "a@b.c"}},
        {"null and a number", R"({"first_name": null, "last_name": 42, "email": "x"})", {"", "42", "x"}},
        {"a list", R"(["Anne", "Durand"])", {"keep", "keep", "keep"}},
        {"empty file", "", {"keep", "keep", "keep"}},
        {"invalid JSON", R"({"first_name": "Anne",)", {"keep", "keep", "keep"}},
        {"a string", R"("Anne")", {"keep", "keep", "keep"}},
    };
    for (const Row& r : rows) {
        TempDir dir;
        const fs::path file = dir.write("profile.json", r.content);
        // The marker text tells a field set to empty from one never touched: in the first row the
        // e-mail goes from "keep" to "", while the list row keeps all three.
        LocalProfile p{"keep", "keep", "keep"};
        _charger_profil_local(file, p);
        EXPECT_EQ(p, r.expected) << r.name;
    }
    LocalProfile untouched{"keep", "keep", "keep"};
    TempDir dir;
    _charger_profil_local(dir / "missing.json", untouched);
    EXPECT_EQ(untouched, (LocalProfile{"keep", "keep", "keep"}));
}

TEST(LocalProfileFile, AFailedSaveReportsItAndKeepsTheOldFile) {
    const LocalProfile nouveau{"Nouveau", "Nom", ""};
    {
        // The folder cannot be made: a file stands where it should be.
        TempDir dir;
        dir.write("QUENZA", "a file");
        EXPECT_FALSE(_sauvegarder_profil_local(dir / "QUENZA" / "profile.json", nouveau));
    }
    {
        // The temporary cannot be written: the old profile stays whole and
        // nothing is left behind.
        TempDir dir;
        const fs::path file = dir.write("QUENZA/profile.json", R"({"first_name": "Ancien"})");
        std::vector<fs::path> blockers;
        // The hook holds a reference to blockers, so it is declared after it and destroyed first.
        sorting::ScopedDurableWriteFault fault([&](sorting::DurableWriteStep step, const fs::path& tmp) {
            if (step == sorting::DurableWriteStep::Open) {
                // A folder now stands at the temporary's own path, so opening it as a file fails.
                // The folder inside makes it non-empty, which a plain remove cannot delete.
                fs::create_directories(tmp / "blocker");
                blockers.push_back(tmp);
            }
            // No error is injected here; the failure comes from the real open meeting the folder.
            return std::error_code{};
        });
        EXPECT_FALSE(_sauvegarder_profil_local(file, nouveau));
        EXPECT_EQ(test::read_file(file), R"({"first_name": "Ancien"})");
        // Without this check the loop below would pass without testing anything if the hook had
        // never run.
        ASSERT_FALSE(blockers.empty());
        for (const auto& tmp : blockers) EXPECT_TRUE(fs::is_directory(tmp)) << "the blocking folder is not ours to delete";
    }
}

// What the user had in profile.json is never replaced by the next save: a
// damaged file is set aside (or, when it cannot be, nothing is written).
struct ProfileDamage {
    // Also the test's suffix, so it must be unique and hold only letters, digits or underscores.
    const char* name;
    std::function<void(const fs::path&)> plant;  // none: missing
    LocalProfile loaded;                         // from {"keep", "keep", "keep"}
    enum { Absent, Read, MovedAside, LeftInPlace } outcome;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as
// ProfileDamage.
void PrintTo(const ProfileDamage& c, std::ostream* os) { *os << c.name; }

class ProfileDamageTable : public ::testing::TestWithParam<ProfileDamage> {
protected:
    // Other tests load damaged files without clearing the list, and their reports would otherwise
    // be counted here.
    void SetUp() override { operations::forget_damaged_data_files(); }
    void TearDown() override { operations::forget_damaged_data_files(); }
};

TEST_P(ProfileDamageTable, TheProfileTheUserHadIsNeverLost) {
    const ProfileDamage& c = GetParam();
    TempDir dir;
    const fs::path file = dir / "QUENZA" / "profile.json";
    fs::create_directories(file.parent_path());
    if (c.plant) c.plant(file);
    std::error_code ec;
    // symlink_status does not follow links, and only a regular file is read: a missing file or a
    // folder gives "".
    const std::string before = fs::is_regular_file(fs::symlink_status(file, ec)) ? test::read_file(file) : "";

    LocalProfile p{"keep", "keep", "keep"};
    operations::DataFileLoad load = _charger_profil_local(file, p);
    EXPECT_EQ(p, c.loaded);
    // Taking the reports empties the list, so the last check of this test also shows that the save
    // adds none.
    const std::vector<operations::DamagedDataFile> told = operations::take_damaged_data_files();
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        // rfind from position 0 is a starts-with test. The folder is scanned before the save, so a
        // match was set aside by the load itself.
        if (e.path().filename().string().rfind("profile.json.endommage-", 0) == 0) aside.push_back(e.path());
    }

    const LocalProfile typed{"Zoé", "Nouveau", "z@exemple.fr"};
    const bool saved = _sauvegarder_profil_local(file, typed, &load);
    LocalProfile reread;
    switch (c.outcome) {
        case ProfileDamage::Absent:
        case ProfileDamage::Read:
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(aside.empty());
            EXPECT_TRUE(saved);
            _charger_profil_local(file, reread);
            EXPECT_EQ(reread, typed);
            break;
        case ProfileDamage::MovedAside:
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(load.moved_aside, aside[0]);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], (operations::DamagedDataFile{operations::DataFileKind::Profile, file, aside[0]}));
            EXPECT_TRUE(saved);
            EXPECT_EQ(test::read_file(aside[0]), before) << "the damaged profile is kept byte for byte";
            _charger_profil_local(file, reread);
            EXPECT_EQ(reread, typed);
            break;
        case ProfileDamage::LeftInPlace:
            EXPECT_TRUE(aside.empty());
            ASSERT_EQ(told.size(), 1u);
            // The empty third path means that the file was reported but not moved.
            EXPECT_EQ(told[0], (operations::DamagedDataFile{operations::DataFileKind::Profile, file, {}}));
            EXPECT_FALSE(saved) << "nothing is written over what cannot be set aside";
            // The path is a folder here, and its content must survive the refused save.
            EXPECT_EQ(test::read_file(file / "keep.txt"), "kept");
            break;
    }
    EXPECT_TRUE(operations::take_damaged_data_files().empty()) << "told once";
}

// Binary mode keeps the bytes exact, and the temporary stream closes at the end of the statement,
// so the file is complete before it is loaded.
void plant_bytes(const fs::path& f, const std::string& bytes) { std::ofstream(f, std::ios::binary) << bytes; }

INSTANTIATE_TEST_SUITE_P(
    EachKind, ProfileDamageTable,
    ::testing::Values(
        ProfileDamage{"Missing", nullptr, {"keep", "keep", "keep"}, ProfileDamage::Absent},
        ProfileDamage{"Empty", [](const fs::path& f) { plant_bytes(f, ""); }, {"keep", "keep", "keep"},
                      ProfileDamage::MovedAside},
        ProfileDamage{"OpenBrace", [](const fs::path& f) { plant_bytes(f, "{"); }, {"keep", "keep", "keep"},
                      ProfileDamage::MovedAside},
        ProfileDamage{"ByteOrderMark",
                      [](const fs::path& f) { plant_bytes(f, "\xEF\xBB\xBF{\"first_name\": \"Anne\"}"); },
                      {"Anne", "", ""}, ProfileDamage::Read},
        ProfileDamage{"AList", [](const fs::path& f) { plant_bytes(f, R"(["Anne", "Durand"])"); },
                      {"keep", "keep", "keep"}, ProfileDamage::MovedAside},
        ProfileDamage{"AFolder",
                      [](const fs::path& f) {
                          fs::create_directories(f);
                          plant_bytes(f / "keep.txt", "kept");
                      },
                      {"keep", "keep", "keep"}, ProfileDamage::LeftInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalProfileFile, AFileThatCouldNotBeSetAsideAtLoadIsSetAsideBeforeTheSave) {
    operations::forget_damaged_data_files();
    TempDir dir;
    const fs::path file = dir / "profile.json";
    // A folder in the file's place is damage that the load cannot set aside, which the two checks
    // after the load confirm before the swap.
    fs::create_directories(file / "keep");
    LocalProfile p;
    operations::DataFileLoad load = _charger_profil_local(file, p);
    ASSERT_TRUE(load.read.damaged());
    ASSERT_TRUE(load.moved_aside.empty());
    // The folder goes, a damaged file takes its place: the save moves that
    // one aside before it writes.
    fs::remove_all(file);
    plant_bytes(file, "{\"first_name\": ");
    // The record still describes the folder, so the save has to look at the path again. It then
    // fills moved_aside in the same record, which the next lines read.
    ASSERT_TRUE(_sauvegarder_profil_local(file, LocalProfile{"Anne", "", ""}, &load));
    ASSERT_FALSE(load.moved_aside.empty());
    EXPECT_EQ(test::read_file(load.moved_aside), "{\"first_name\": ");
    LocalProfile reread;
    _charger_profil_local(file, reread);
    EXPECT_EQ(reread.first_name, "Anne");
    operations::forget_damaged_data_files();
}

// Names are trimmed, and a blank one counts as absent and adds no line: " Durand " alone gives
// "Durand" with no leading newline. The language matters only when both are blank, and an e-mail
// does not stand in for a name.
TEST(LocalProfileName, FirstAndLastNameOnTheirLinesElseTheDesignText) {
    struct Row {
        const char* name;
        LocalProfile p;
        texts::Language lang;
        const char* expected;
    } rows[] = {
        {"both", {"Anne", "Durand", "a@b.c"}, texts::FR, "Anne\nDurand"},
        {"first only", {"Anne", "", ""}, texts::FR, "Anne"},
        {"last only", {"", " Durand ", ""}, texts::FR, "Durand"},
        {"none, French", {" ", "", "a@b.c"}, texts::FR, "Votre nom"},
        {"none, English", {"", "", ""}, texts::EN, "Your name"},
        {"none, Portuguese", {"", "", ""}, texts::PT, "O seu nome"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(_profil_nom_affiche(r.p, r.lang), r.expected) << r.name;
    }
}

}  // namespace
}  // namespace quenza::app
