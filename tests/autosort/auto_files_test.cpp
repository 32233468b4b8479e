/*
 * Checks how the auto-sort journal, its archive and their companion records are read, judged,
 * rewritten and kept when damaged. The record tests work in memory: JSON goes in through
 * from_json, and the text that to_json gives back is compared byte for byte, so key order counts.
 * The file tests each work on real files in a TempDir and look at both the returned state and what
 * is left on disk. The current time is an argument to the calls that depend on it, which lets the
 * tests state exact set-aside names, archive limits and day counts. The helpers at the top build
 * the dates and entries that most of the later tests vary.
 */
#include "autosort/auto_files.h"
#include "autosort/auto_records.h"

#include "sorting/durable_write.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Dereferences the result of from_parts unchecked, so call it only with parts that form a real
// date. The time defaults to noon, which matters where a limit is derived from it: le(2025, 6, 30)
// means 12:00:00 on that day.
SortDate le(int y, int m, int d, int h = 12, int mi = 0, int s = 0) { return *SortDate::from_parts(y, m, d, h, mi, s); }

// Fills the basic keys but leaves bloque, restaure, sig and annule_le unset. An entry made with
// annule true therefore counts as blocked, since a missing bloque on an undone entry reads that
// way; tests that need another state set those members themselves.
ActivityEntry entree(const std::string& id, const std::string& t, bool annule = false) {
    ActivityEntry e;
    e.id = id;
    e.t = t;
    e.src = "/w/" + id;
    e.dst = "/d/" + id;
    e.nom = id;
    e.taille = 3;
    e.racine = "/d";
    e.annule = annule;
    e.doublon = false;
    return e;
}

// Shape check handed to lire_fichier_moteur. It runs on JSON that has parsed, so {"a":1} is turned
// down here although its syntax is fine.
bool tableau(const Json& v) { return v.is_array(); }

}  // namespace

// The text already has the known keys in their fixed order with the unknown "extra" last, so an
// equal dump shows that reading and saving change nothing.
TEST(ActivityEntryRecord, KeepsKeyOrderExactSignaturesAndUnknownKeys) {
    const std::string texte =
        R"({"id":"a1","t":"2025-03-07T14:05:09","src":"/w/x","dst":"/d/x","nom":"x","taille":5,"racine":"/d",)"
        R"("annule":true,"doublon":false,"bloque":true,"restaure":"/w/x","sig":[5,1741356309123456789],)"
        R"("annule_le":"2025-03-08T09:00:00","extra":{"k":1}})";
    const ActivityEntry e = ActivityEntry::from_json(Json::parse(texte));
    ASSERT_TRUE(e.sig.has_value());
    // The value is odd and far above 2^53, so a detour through a double would round it: near
    // 1.7e18 doubles are 256 apart. The signature has to stay a 64-bit integer from parse to dump.
    EXPECT_EQ((*e.sig)[1], 1741356309123456789LL);
    EXPECT_TRUE(e.est_bloque());
    EXPECT_EQ(e.to_json().dump(), texte);
}

// There is no coercion: "annule":1 does not become true, and the original 1 is written back
// instead of a boolean.
TEST(ActivityEntryRecord, AWrongTypeReadsAsMissingAndIsGivenBack) {
    const ActivityEntry e = ActivityEntry::from_json(Json::parse(R"({"id":"a","taille":"big","annule":1})"));
    EXPECT_FALSE(e.taille.has_value());
    EXPECT_FALSE(e.est_annule());
    EXPECT_EQ(e.to_json().dump(), R"({"id":"a","taille":"big","annule":1})");
}

// Each member of another type reads as missing and is given back as it
// stood: the known keys first in their fixed order, then the others in
// file order, so a save of a damaged entry loses nothing.
TEST(ActivityEntryRecord, EachMistypedMemberReadsAsMissingAndComesBackInOrder) {
    struct Row {
        const char* name;
        const char* json;
        const char* saved;
    };
    // In the first row "zz" stands first in the input but is saved last, while id, src, nom and
    // annule_le take their fixed places with their wrong-typed values untouched, the null id
    // included.
    const std::vector<Row> rows = {
        {"texts", R"({"zz":1,"nom":7,"id":null,"src":["/w"],"annule_le":false})",
         R"({"id":null,"src":["/w"],"nom":7,"annule_le":false,"zz":1})"},
        {"flags", R"({"bloque":"oui","annule":0,"doublon":{}})", R"({"annule":0,"doublon":{},"bloque":"oui"})"},
        {"a size that is no integer", R"({"taille":2.5,"t":"x"})", R"({"t":"x","taille":2.5})"},
        {"a signature with a text in it", R"({"sig":[1,"2"],"racine":"/d"})", R"({"racine":"/d","sig":[1,"2"]})"},
        {"a signature that is no list", R"({"sig":5})", R"({"sig":5})"},
        {"an empty signature is one", R"({"sig":[]})", R"({"sig":[]})"},
    };
    for (const Row& r : rows) {
        const ActivityEntry e = ActivityEntry::from_json(Json::parse(r.json));
        EXPECT_EQ(e.to_json().dump(), r.saved) << r.name;
    }
    const ActivityEntry abime = ActivityEntry::from_json(Json::parse(R"({"nom":7,"sig":[1,"2"],"annule":0})"));
    EXPECT_FALSE(abime.nom.has_value());
    EXPECT_FALSE(abime.sig.has_value());
    EXPECT_FALSE(abime.annule.has_value());
    // An empty list is a signature that is present, unlike a missing or mistyped one, so
    // has_value() alone does not promise two numbers to index.
    EXPECT_TRUE(ActivityEntry::from_json(Json::parse(R"({"sig":[]})")).sig.has_value());
    // Input that is not an object gives an entry with nothing set, which saves as {}.
    EXPECT_EQ(ActivityEntry::from_json(Json::array()).to_json(), Json::object());
}

// A missing bloque defaults to blocked only for an undone entry. An explicit false releases it,
// and bloque without annule has no effect.
TEST(ActivityEntryRecord, AnUndoneEntryWithoutBloqueCountsAsBlocked) {
    EXPECT_TRUE(ActivityEntry::from_json(Json::parse(R"({"annule":true})")).est_bloque());
    EXPECT_FALSE(ActivityEntry::from_json(Json::parse(R"({"annule":true,"bloque":false})")).est_bloque());
    EXPECT_FALSE(ActivityEntry::from_json(Json::parse(R"({"bloque":true})")).est_bloque());
}

// Names are sorted by code point, so "Zeta" comes before "alpha" and "été" after "zeta", while the
// keys keep insertion order with "/k2" first. On loading, the repeated "x" collapses, the number 3
// becomes the text "3", and "b" is dropped because its value is no list, leaving two keys.
TEST(AlreadyThereStoreRecord, SavesNamesByCodePointAndLoadsLeniently) {
    AlreadyThereStore s;
    s.remplacer("/k2", NameSet{"zeta", "Zeta", "alpha", "été"});
    s.remplacer("/k1", NameSet{});
    EXPECT_EQ(s.to_json().dump(-1, ' ', false), R"({"/k2":["Zeta","alpha","zeta","été"],"/k1":[]})");

    const auto lu = AlreadyThereStore::from_json(Json::parse(R"({"a":["x","x",3],"b":"nope","c":[]})"));
    ASSERT_EQ(lu.size(), 2u);
    EXPECT_EQ(lu.trouver("a")->noms(), (std::vector<std::string>{"x", "3"}));
    EXPECT_TRUE(lu.trouver("c")->empty());
    EXPECT_EQ(AlreadyThereStore::from_json(Json::array()).size(), 0u);
}

// Replacing the value of "a" leaves it ahead of "b". Removing it gives up the place, so adding it
// again puts it at the back.
TEST(AlreadyThereStoreRecord, ReplacingKeepsTheKeyInPlace) {
    AlreadyThereStore s;
    s.remplacer("a", NameSet{"1"});
    s.remplacer("b", NameSet{"2"});
    s.remplacer("a", NameSet{"3"});
    EXPECT_EQ(s.entrees().front().first, "a");
    s.retirer("a");
    s.remplacer("a", NameSet{});
    EXPECT_EQ(s.entrees().back().first, "a");
}

// The folder x does not exist, so "x/../In" must resolve without needing it on disk. The link
// "lien" gives the key of its target, not one of its own.
TEST(FolderKey, SpellingsAndLinksOfOneFolderMeet) {
    TempDir dir;
    fs::create_directories(dir / "In");
    fs::create_directory_symlink(dir / "In", dir / "lien");
    const std::string cle = _auto_cle_dossier((dir / "In").string());
    EXPECT_EQ(_auto_cle_dossier((dir / "In/").string()), cle);
    EXPECT_EQ(_auto_cle_dossier((dir / "x/../In").string()), cle);
    EXPECT_EQ(_auto_cle_dossier((dir / "lien").string()), cle);
    // Linux paths are case sensitive: another letter case is another folder.
    EXPECT_NE(_auto_cle_dossier((dir / "in").string()), cle);
    EXPECT_TRUE(meme_dossier((dir / "lien").string(), (dir / "In").string()));
    EXPECT_FALSE(meme_dossier("", (dir / "In").string()));
    // The explicit length 3 keeps the NUL inside the string. Cut at the NUL, as a C string would
    // be, it would read "a" and wrongly match.
    EXPECT_FALSE(meme_dossier(std::string("a\0b", 3), "a"));
    EXPECT_TRUE(dans_dossier((dir / "In/sub").string(), (dir / "lien").string()));
    // "Inbox" begins with the text "In" but is a sibling, so containment goes by whole path
    // components and not by text prefix. The next check shows that a folder is not inside itself.
    EXPECT_FALSE(dans_dossier((dir / "Inbox").string(), (dir / "In").string()));
    EXPECT_FALSE(dans_dossier((dir / "In").string(), (dir / "In").string()));
}

TEST(CompactWriter, WritesCompactUtf8AndFailsCleanlyOnBadText) {
    TempDir dir;
    const fs::path f = dir / "sub/j.json";
    // The folder sub does not exist yet; the writer has to create it.
    EXPECT_TRUE(_ecrire_json_compact(f, Json::parse(R"([{"a":"é","b":[1,2]}])")));
    EXPECT_EQ(read_file(f), "[{\"a\":\"é\",\"b\":[1,2]}]");

    Json mauvais = Json::array();
    // These bytes are not valid UTF-8, so the value cannot be serialised. The call must report
    // false and leave the earlier content in place.
    mauvais.push_back(std::string("\xff\xfe"));
    EXPECT_FALSE(_ecrire_json_compact(f, mauvais));
    EXPECT_EQ(read_file(f), "[{\"a\":\"é\",\"b\":[1,2]}]");
    // One entry in the folder means the failed write left no temporary file beside the real one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
}

TEST(CompactWriter, APathWithoutFolderUsesTheCurrentOne) {
    TempDir dir;
    const fs::path avant = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the test ends. The
    // check in between is an EXPECT because a failing ASSERT would return early and leave later
    // tests running in this folder.
    fs::current_path(dir.path());
    EXPECT_TRUE(_ecrire_json_compact("seul.json", Json::array()));
    fs::current_path(avant);
    EXPECT_EQ(read_file(dir / "seul.json"), "[]");
}

TEST(EngineFileRead, DamagedFilesAreMovedAsideNeverLeftToBeOverwritten) {
    struct Row {
        const char* nom;
        const char* contenu;
        EtatLecture attendu;
    };
    // A null contenu means no file is written. A leading byte order mark is accepted, whereas a
    // cut-off text, a wrong top-level type and a stray 0xff byte each send the file aside.
    const std::vector<Row> rows = {
        {"missing", nullptr, EtatLecture::Absent},
        {"array", "[{\"id\":\"a\"}]", EtatLecture::Lu},
        {"bom", "\xEF\xBB\xBF[]", EtatLecture::Lu},
        {"truncated", "[{\"id\":", EtatLecture::MisDeCote},
        {"object", "{\"a\":1}", EtatLecture::MisDeCote},
        {"not utf8", "[\"\xff\"]", EtatLecture::MisDeCote},
    };
    for (const auto& r : rows) {
        // A new folder for each row keeps a file set aside by one row from taking the name the
        // next one expects.
        TempDir dir;
        const fs::path f = dir / "activite_auto.json";
        if (r.contenu) {
            dir.write("activite_auto.json", r.contenu);
        }
        const LectureJson l = lire_fichier_moteur(f, tableau, le(2025, 3, 7, 14, 5, 9));
        EXPECT_EQ(l.etat, r.attendu) << r.nom;
        if (r.attendu == EtatLecture::MisDeCote) {
            EXPECT_FALSE(fs::exists(f)) << r.nom;
            // The suffix comes from the date passed in: 7 March 2025 at 14:05:09 gives
            // 20250307-140509. The bytes must be those of the damaged file, so that its content
            // can still be recovered.
            EXPECT_EQ(l.mis_de_cote, dir / "activite_auto.json.endommage-20250307-140509") << r.nom;
            EXPECT_EQ(read_file(l.mis_de_cote), r.contenu) << r.nom;
        }
    }
}

TEST(EngineFileRead, AFolderStandingInTheWayIsLeftAndNeverToBeWritten) {
    TempDir dir;
    fs::create_directories(dir / "activite_auto.json");
    // A folder of that name gives Bloque, not MisDeCote: it is not renamed out of the way.
    const LectureJson l = lire_fichier_moteur(dir / "activite_auto.json", tableau, le(2025, 1, 1));
    EXPECT_EQ(l.etat, EtatLecture::Bloque);
    EXPECT_TRUE(fs::is_directory(dir / "activite_auto.json"));
}

// A journal that parses whole but holds an entry the program cannot have
// written: the file is kept aside as it was, the entries that read are
// written back in its place, and the names the bad entry still holds are
// the ones to keep where they are.
TEST(EngineFileRead, AJournalEntryThatNoLongerReadsSetsTheFileAsideAndTheRestGoesOn) {
    TempDir dir;
    const fs::path f = dir / "activite_auto.json";
    const Json bon = entree("good", "2025-03-07T10:00:00").to_json();
    Json mauvais = entree("bad", "2025-03-07T11:00:00", true).to_json();
    // Only restaure is spoilt. The src still reads as text, so its file name "Relevé.pdf" joins
    // the nom "bad" among the names to keep.
    mauvais["src"] = "/w/Relevé.pdf";
    mauvais["restaure"] = 7;
    // The bad entry comes first, which shows that reading goes on past it to the good one.
    const std::string texte = Json::array({mauvais, bon}).dump();
    dir.write("activite_auto.json", texte);

    const LectureJournal l = lire_journal_moteur(f, le(2025, 3, 7, 14, 5, 9));
    EXPECT_EQ(l.etat, EtatLecture::MisDeCote);
    EXPECT_TRUE(l.entier);
    EXPECT_EQ(l.mis_de_cote, dir / "activite_auto.json.endommage-20250307-140509");
    EXPECT_EQ(read_file(l.mis_de_cote), texte);
    ASSERT_EQ(l.entrees.size(), 1u);
    EXPECT_EQ(l.entrees[0].id_texte(), "good");
    // The rewritten journal is compact JSON holding just the readable entry, ready for the next
    // read.
    EXPECT_EQ(read_file(f), Json::array({bon}).dump());
    EXPECT_FALSE(l.a_garder.tous);
    EXPECT_TRUE(l.a_garder.couvre("bad"));
    EXPECT_TRUE(l.a_garder.couvre("Relevé.pdf"));
    // Numbered variants are covered as well, since an undo may have put the file back under a free
    // name beside the original. "good" is not covered, because its entry is still in the journal.
    EXPECT_TRUE(l.a_garder.couvre("Relevé (2).pdf"));
    EXPECT_FALSE(l.a_garder.couvre("good"));

    // Read again, the new file is whole: nothing more is set aside.
    const LectureJournal encore = lire_journal_moteur(f, le(2025, 3, 7, 14, 5, 10));
    EXPECT_EQ(encore.etat, EtatLecture::Lu);
    EXPECT_TRUE(encore.a_garder.vide());
    EXPECT_EQ(encore.entrees.size(), 1u);
}

TEST(EngineFileRead, EntriesThatReadLeaveTheJournalAlone) {
    TempDir dir;
    const fs::path f = dir / "activite_auto.json";
    // Missing keys do not make an entry unreadable, and neither does the unknown key added to the
    // other one. The file must therefore stay as it was, byte for byte.
    ActivityEntry ancienne;  // an older entry without most keys
    ancienne.id = "old";
    ancienne.src = "/w/a.txt";
    Json avec_autre = entree("x", "2025-03-07T10:00:00").to_json();
    avec_autre["plus_tard"] = Json::array({1});
    const std::string texte = Json::array({ancienne.to_json(), avec_autre}).dump();
    dir.write("activite_auto.json", texte);
    const LectureJournal l = lire_journal_moteur(f, le(2025, 3, 7));
    EXPECT_EQ(l.etat, EtatLecture::Lu);
    EXPECT_EQ(l.entrees.size(), 2u);
    EXPECT_TRUE(l.a_garder.vide());
    EXPECT_EQ(read_file(f), texte);
}

TEST(NamesToKeep, AnEntrysNameAndTheFreeNamesAnUndoGivesBesideItAreCovered) {
    NomsAGarder g;
    g.ajouter_entree(Json::parse(R"({"nom":"scan.pdf","src":["x"],"restaure":"/w/rapport (2).txt"})"));
    // The name is 244 characters long. The rows expect 200 of its letters followed by " (2).txt"
    // to be covered, so a stem shortened to make room for the number still matches.
    const std::string long_nom = std::string(240, 'a') + ".txt";
    g.ajouter_entree(Json::object({{"src", "/w/" + long_nom}}));
    struct Row {
        std::string nom;
        bool couvert;
    };
    // The mark in brackets may be a number or a hexadecimal tag such as 3fa09c, but not empty or
    // "zz", and it must stand right before the extension. It is not stripped from the entry's own
    // name: "rapport (2).txt" covers "rapport (2) (3).txt" but not "rapport.txt".
    const std::vector<Row> rows = {
        {"scan.pdf", true},         {"scan (2).pdf", true},         {"scan (17).pdf", true},
        {"scan (3fa09c).pdf", true}, {"rapport (2).txt", true},      {"rapport (2) (3).txt", true},
        {std::string(200, 'a') + " (2).txt", true},                 {"scan.txt", false},
        {"scans (2).pdf", false},   {"scan (2) copie.pdf", false},  {"scan ().pdf", false},
        {"scan (zz).pdf", false},   {"rapport.txt", false},         {"autre.pdf", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(g.couvre(r.nom), r.couvert) << r.nom;
    }
    EXPECT_FALSE(g.tous);

    // An entry that names no file may have put back any of them.
    for (const char* rien : {"{}", R"({"nom":7,"src":null})", "7", R"("texte")"}) {
        // A fresh object for each case, so that tous set by one cannot make the next one pass.
        NomsAGarder tout;
        tout.ajouter_entree(Json::parse(rien));
        EXPECT_TRUE(tout.tous) << rien;
        EXPECT_TRUE(tout.couvre("n'importe.quoi")) << rien;
    }
}

TEST(ActivityEntryRecord, OnlyWhatTheProgramCanHaveWrittenReads) {
    const Json bon = entree("a", "2025-03-07T10:00:00").to_json();
    Json annule = entree("b", "2025-03-07T10:00:00", true).to_json();
    annule["bloque"] = true;
    annule["restaure"] = "/w/b";
    annule["sig"] = Json::array({3, 4});
    // Both helpers take the object by value, so each row changes a copy and bon and annule stay
    // intact for the others.
    auto avec = [](Json o, const char* cle, Json v) {
        o[cle] = std::move(v);
        return o;
    };
    auto sans = [](Json o, const char* cle) {
        o.erase(cle);
        return o;
    };
    struct Row {
        const char* nom;
        Json element;
        bool lisible;
    };
    // A blocked entry needs a non-empty put-back path, while a released one may go without. A
    // signature may be empty or hold two numbers, but not one, and an entry needs at least one
    // known key.
    const std::vector<Row> rows = {
        {"filed", bon, true},
        {"undone", annule, true},
        {"released without a put-back path", sans(avec(annule, "bloque", false), "restaure"), true},
        {"unknown key", avec(bon, "plus_tard", 1), true},
        {"empty signature", avec(annule, "sig", Json::array()), true},
        {"empty object", Json::object(), false},
        {"unknown keys only", Json::object({{"x", 1}}), false},
        {"not an object", Json(7), false},
        {"source a list", avec(bon, "src", Json::array({"x"})), false},
        {"size a fraction", avec(bon, "taille", 1.5), false},
        {"put-back path a number", avec(annule, "restaure", 7), false},
        {"blocked a number", avec(annule, "bloque", 1), false},
        {"signature of one", avec(annule, "sig", Json::array({3})), false},
        {"blocked without a put-back path", sans(annule, "restaure"), false},
        {"blocked with an empty put-back path", avec(annule, "restaure", ""), false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(entree_lisible(r.element), r.lisible) << r.nom;
    }
}

TEST(Archiving, MovesOnlyOldEntriesAndNeverLosesAnUnreadableArchive) {
    const SortDate maintenant = le(2025, 6, 30, 12, 0, 0);
    const std::string limite = limite_archivage(maintenant);
    // The limit lies 90 days back: from 30 June at noon, 30 days reach 31 May, 31 more reach 30
    // April and the last 29 reach 1 April at noon.
    ASSERT_EQ(limite, "2025-04-01T12:00:00");
    struct Row {
        const char* nom;
        const char* archive;  // nullptr: no archive file
        bool deplace;
        const char* archive_apres;
    };
    // An archive that parses but is an object does not stop the move. One that does not parse
    // does: its bytes stay as they are and the journal keeps its five entries, so nothing is
    // dropped from one place without reaching the other.
    const std::vector<Row> rows = {
        {"no archive", nullptr, true, nullptr},
        {"archive holds entries", R"([{"id":"old0"}])", true, nullptr},
        {"archive is an object", R"({"x":1})", true, nullptr},
        {"archive unreadable", "[{", false, "[{"},
    };
    for (const auto& r : rows) {
        TempDir dir;
        const fs::path a = dir / "archive.json";
        if (r.archive) {
            dir.write("archive.json", r.archive);
        }
        // "edge" is dated exactly at the limit and must stay, so only strictly older entries
        // leave.
        std::vector<ActivityEntry> j = {entree("new", "2025-06-29T10:00:00"), entree("edge", limite),
                                        entree("old1", "2025-03-01T10:00:00"), entree("old2", "2025-02-01T10:00:00")};
        ActivityEntry sans_t = entree("nt", "");
        // An entry with no date at all counts as old and is archived with the others.
        sans_t.t.reset();
        j.push_back(sans_t);
        const bool moved = archiver_ancien(j, a, maintenant);
        EXPECT_EQ(moved, r.deplace) << r.nom;
        if (!r.deplace) {
            EXPECT_EQ(j.size(), 5u) << r.nom;
            EXPECT_EQ(read_file(a), r.archive_apres) << r.nom;
            continue;
        }
        ASSERT_EQ(j.size(), 2u) << r.nom;
        EXPECT_EQ(j[0].id_texte(), "new");
        EXPECT_EQ(j[1].id_texte(), "edge");
        const auto arch = entrees_depuis_json(Json::parse(read_file(a)));
        std::vector<std::string> ids;
        for (const auto& e : arch) ids.push_back(e.id_texte());
        if (std::string(r.nom) == "archive holds entries") {
            // The moved entries keep their journal order and go in front of those already
            // archived.
            EXPECT_EQ(ids, (std::vector<std::string>{"old1", "old2", "nt", "old0"}));
        } else {
            EXPECT_EQ(ids, (std::vector<std::string>{"old1", "old2", "nt"})) << r.nom;
        }
    }
}

TEST(Archiving, NothingOldMeansTheArchiveIsNeitherReadNorMade) {
    TempDir dir;
    std::vector<ActivityEntry> j = {entree("a", "2025-06-29T10:00:00")};
    EXPECT_FALSE(archiver_ancien(j, dir / "archive.json", le(2025, 6, 30)));
    EXPECT_FALSE(fs::exists(dir / "archive.json"));
}

// Filed on 1 January, the entry is well past the limit of 1 April, but it was undone on 1 June.
// The later date decides, so its block is not lost to the archive.
TEST(Archiving, AnUndoLateInAnEntrysLifeKeepsItAndItsBlock) {
    TempDir dir;
    ActivityEntry e = entree("u", "2025-01-01T10:00:00", true);
    e.bloque = true;
    e.restaure = "/w/u";
    e.annule_le = "2025-06-01T10:00:00";
    std::vector<ActivityEntry> j = {e};
    EXPECT_FALSE(archiver_ancien(j, dir / "archive.json", le(2025, 6, 30)));
    EXPECT_EQ(j.size(), 1u);
}

TEST(TodayCount, CountsTodaysFilingsNotUndoneDuplicatesIncluded) {
    std::vector<ActivityEntry> j = {entree("a", "2025-06-30T00:00:00"), entree("b", "2025-06-30T23:59:59"),
                                    entree("c", "2025-06-29T23:59:59"), entree("d", "2025-06-30T08:00:00", true)};
    j[1].doublon = true;
    // "a" and "b" sit on the first and last second of the day and both count, "b" although it is a
    // duplicate. "c" belongs to the day before and "d" was undone, which leaves 2.
    EXPECT_EQ(compte_aujourdhui(j, le(2025, 6, 30)), 2);
    EXPECT_EQ(compte_aujourdhui({}, le(2025, 6, 30)), 0);
}

TEST(LatestReport, TheGreatestNameOfTheExactFormWins) {
    TempDir dir;
    // The folder does not exist yet, which gives no result rather than an error.
    EXPECT_FALSE(_auto_trouver_dernier_rapport(dir / "rapports").has_value());
    dir.write("rapports/annulation_2025-01-02_08-00-00.txt", "");
    dir.write("rapports/annulation_2025-01-10_07-59-59.txt", "");
    dir.write("rapports/Annulation_2025-02-01_00-00-00.txt", "");
    dir.write("rapports/annulation_2025-02-01_00-00-00.TXT", "");
    // The two February names are later but differ in letter case, in the prefix or the extension,
    // so they are passed over.
    EXPECT_EQ(_auto_trouver_dernier_rapport(dir / "rapports"), dir / "rapports/annulation_2025-01-10_07-59-59.txt");
    // A second report of the same second sorts after the first.
    dir.write("rapports/annulation_2025-01-10_07-59-59_2.txt", "");
    EXPECT_EQ(_auto_trouver_dernier_rapport(dir / "rapports"), dir / "rapports/annulation_2025-01-10_07-59-59_2.txt");
    // Counted as numbers: the tenth of one second comes after the ninth.
    dir.write("rapports/annulation_2025-01-10_07-59-59_9.txt", "");
    dir.write("rapports/annulation_2025-01-10_07-59-59_10.txt", "");
    EXPECT_EQ(_auto_trouver_dernier_rapport(dir / "rapports"), dir / "rapports/annulation_2025-01-10_07-59-59_10.txt");
    // A later second still wins over any number.
    dir.write("rapports/annulation_2025-01-10_08-00-00.txt", "");
    // The time is compared before the number: 08-00-00 without a suffix beats 07-59-59_10.
    EXPECT_EQ(_auto_trouver_dernier_rapport(dir / "rapports"), dir / "rapports/annulation_2025-01-10_08-00-00.txt");
}
