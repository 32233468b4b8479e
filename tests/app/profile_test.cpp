#include "app/profile.h"

#include "operations/atomic_json.h"
#include "sorting/durable_write.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(LocalProfileFile, RoundTripsInTheExactFormat) {
    TempDir dir;
    const fs::path file = dir / "QUENZA" / "profile.json";
    const LocalProfile saved{"Élodie", "Martin", "elodie@exemple.fr"};
    ASSERT_TRUE(_sauvegarder_profil_local(file, saved));
    EXPECT_EQ(test::read_file(file),
              "{\n  \"first_name\": \"Élodie\",\n  \"last_name\": \"Martin\",\n  \"email\": \"elodie@exemple.fr\"\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary left";
    LocalProfile loaded;
    _charger_profil_local(file, loaded);
    EXPECT_EQ(loaded, saved);
}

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
        sorting::ScopedDurableWriteFault fault([&](sorting::DurableWriteStep step, const fs::path& tmp) {
            if (step == sorting::DurableWriteStep::Open) {
                fs::create_directories(tmp / "blocker");
                blockers.push_back(tmp);
            }
            return std::error_code{};
        });
        EXPECT_FALSE(_sauvegarder_profil_local(file, nouveau));
        EXPECT_EQ(test::read_file(file), R"({"first_name": "Ancien"})");
        ASSERT_FALSE(blockers.empty());
        for (const auto& tmp : blockers) EXPECT_TRUE(fs::is_directory(tmp)) << "the blocking folder is not ours to delete";
    }
}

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
