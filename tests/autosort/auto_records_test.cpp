// What still reads of a damaged activity journal, and the bounded read of
// its set-aside copy.

#include "autosort/auto_records.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;

namespace {

// Reducing the entries to their ids, in the order recovered, lets a single comparison catch a
// lost, extra or reordered entry.
std::vector<std::string> ids(const JournalRecupere& r) {
    std::vector<std::string> out;
    for (const auto& e : r.entrees) out.push_back(e.id_texte());
    return out;
}

}  // namespace

TEST(DamagedJournal, EachEntryThatParsesOnItsOwnComesBack) {
    const std::string a = R"({"id":"aaaaaaaaaaaa","nom":"a.txt","annule":true,"sig":[5,7]})";
    // The name holds "}{" inside its quotes, so a recovery that split entries on bare braces would
    // break this valid record in two.
    const std::string b = R"({"id":"bbbbbbbbbbbb","nom":"b}{.txt","annule":false})";
    const std::string c = R"({"id":"cccccccccccc","nom":"c.txt","annule":true,"restaure":"/w/c.txt"})";
    struct Cas {
        const char* nom;
        std::string texte;
        std::vector<std::string> attendus;
        // Expected true when nothing but separators, blanks, a byte-order mark or the closing
        // bracket surrounds or is missing around the entries; a lost entry, stray bytes or no
        // entry at all gives false.
        bool complet;
    };
    // In the second case, substr(0, 30) stops just after "c." in the name, so the third object
    // never closes. In the lost-quote case, the quotes after "b.txt, pair up wrongly and run into
    // the next record, yet the third entry must still come back.
    const std::vector<Cas> cas = {
        {"cut after the last entry", "[" + a + "," + b + "," + c, {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"}, true},
        {"cut inside the last entry", "[" + a + "," + b + "," + c.substr(0, 30), {"aaaaaaaaaaaa", "bbbbbbbbbbbb"}, false},
        {"a quote lost in the middle one",
         "[" + a + "," + R"({"id":"bbbbbbbbbbbb","nom":"b.txt,"annule":false})" + "," + c + "]",
         {"aaaaaaaaaaaa", "cccccccccccc"},
         false},
        {"bytes that are not UTF-8 in one", "[" + a + "," + R"({"id":"bbbbbbbbbbbb","nom":")" + "\xff\xfe" + "\"}," + c + "]",
         {"aaaaaaaaaaaa", "cccccccccccc"},
         false},
        {"garbage in front", "xx[" + a + "]", {"aaaaaaaaaaaa"}, false},
        {"garbage after the end", "[" + a + "]zz", {"aaaaaaaaaaaa"}, false},
        {"a byte-order mark and blanks", "\xEF\xBB\xBF [ " + a + " ,\n" + c + " ] ", {"aaaaaaaaaaaa", "cccccccccccc"}, true},
        {"no entry at all", "\x01\x02 not a journal", {}, false},
        {"empty", "", {}, false},
    };
    for (const Cas& k : cas) {
        const JournalRecupere r = recuperer_journal(k.texte);
        EXPECT_EQ(ids(r), k.attendus) << k.nom;
        EXPECT_EQ(r.complet, k.complet) << k.nom;
    }
    // The records themselves, with their fields.
    const JournalRecupere r = recuperer_journal("[" + b + "," + c);
    // Stops the test here if the count is wrong, since the lines below index both entries.
    ASSERT_EQ(r.entrees.size(), 2u);
    EXPECT_EQ(r.entrees[0].nom, "b}{.txt");
    EXPECT_EQ(r.entrees[1].restaure, "/w/c.txt");
    EXPECT_TRUE(r.entrees[1].est_bloque());
}

TEST(DamagedJournal, TheCopyIsReadOnlyAsAPlainFileWithinItsBound) {
    test::TempDir dir;
    const fs::path f = dir.write("copie", "0123456789");
    // The bound is inclusive: ten bytes pass with a bound of 10 and are refused with 9.
    EXPECT_EQ(lire_fichier_borne(f, 10), "0123456789");
    EXPECT_EQ(lire_fichier_borne(f, 9), std::nullopt) << "over the bound";
    fs::create_symlink(f, dir / "lien");
    // The target holds ten bytes, well under 100, so only its being a link can explain the
    // refusal.
    EXPECT_EQ(lire_fichier_borne(dir / "lien", 100), std::nullopt) << "a link is not followed";
    fs::create_directory(dir / "dossier");
    EXPECT_EQ(lire_fichier_borne(dir / "dossier", 100), std::nullopt);
    EXPECT_EQ(lire_fichier_borne(dir / "absent", 100), std::nullopt);
}
