// Undo and sort again through the engine: which entries each entry point
// takes, what the end of an undo records, tells and writes, that undone
// files stay where they were put back, that sort again files them at the
// next pass, and that a kill mid-undo leaves every file accounted for.

#include "autosort/auto_engine.h"

#include "autosort/auto_host_fixture.h"
#include "autosort/kill_points.h"
#include "autosort/auto_wal.h"
#include "platform/os.h"
#include "sorting/transfer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoEngineFixture;
using quenza::test::read_file;

namespace {

FileSignature sig_de(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return _auto_signature(st);
}

// Drops the files into W and lets the engine file them.
void deposer_et_ranger(AutoEngineFixture& f, const std::vector<std::pair<std::string, std::string>>& fichiers) {
    f.avancer(3);
    f.passe();
    for (const auto& [nom, contenu] : fichiers) f.dir.write("W/" + nom, contenu);
    f.passe();
    f.avancer(31);
    f.passe();
}

const ActivityEntry* par_nom(const AutoEngine& m, const std::string& nom) {
    for (const auto& e : m._auto_activite) {
        if (e.nom == nom) return &e;
    }
    return nullptr;
}

void repondre_oui(test::FakeAutoHost& host) {
    ASSERT_FALSE(host.questions.empty());
    auto q = std::move(host.questions.back());
    host.questions.pop_back();
    q.sur_ok();
}

bool finir(AutoEngineFixture& f) {
    return AutoEngineFixture::pomper([&] { return !f.engine->_auto_annulation_en_cours; });
}

}  // namespace

TEST(AutoEngineUndo, UndoTodayPutsTodaysFilesBackBlockedAndTellsIt) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"a.txt", "alpha"}, {"b.pdf", "beta"}});
    ASSERT_EQ(f.engine->_auto_activite.size(), 2u);
    // Filed yesterday a second before midnight: not today's.
    const fs::path hier = f.dir.write("D/Old/y.txt", "yesterday");
    ActivityEntry e_hier;
    e_hier.id = "yesterday01";
    e_hier.t = "2025-06-29T23:59:59";
    e_hier.src = (f.w / "y.txt").string();
    e_hier.dst = hier.string();
    e_hier.nom = "y.txt";
    e_hier.taille = 9;
    e_hier.racine = f.d.string();
    e_hier.annule = false;
    f.engine->_auto_activite.push_back(e_hier);
    const std::vector<fs::path> ranges = {*par_nom(*f.engine, "a.txt")->dst, *par_nom(*f.engine, "b.pdf")->dst};

    f.host.evenements.clear();
    f.engine->annuler_jour();
    ASSERT_EQ(f.host.questions.size(), 1u);
    EXPECT_EQ(f.host.questions[0].titre, "Activité récente");
    EXPECT_EQ(f.host.questions[0].texte,
              "Remettre à leur place d\u2019origine les 2 fichier(s) rangés automatiquement aujourd\u2019hui ?");
    EXPECT_FALSE(f.engine->_auto_annulation_en_cours) << "nothing starts before the answer";
    repondre_oui(f.host);
    EXPECT_TRUE(f.engine->_auto_annulation_en_cours);
    ASSERT_TRUE(finir(f));

    EXPECT_EQ(read_file(f.w / "a.txt"), "alpha");
    EXPECT_EQ(read_file(f.w / "b.pdf"), "beta");
    for (const auto& p : ranges) EXPECT_FALSE(fs::exists(p)) << p;
    // The folders the files left are gone; the root and yesterday's stay.
    EXPECT_EQ(quenza::test::files_below(f.d), (std::vector<fs::path>{hier}));
    EXPECT_FALSE(fs::exists(ranges[0].parent_path()));
    EXPECT_TRUE(fs::is_directory(f.d));

    for (const char* nom : {"a.txt", "b.pdf"}) {
        const ActivityEntry& e = *par_nom(*f.engine, nom);
        EXPECT_EQ(e.annule, true) << nom;
        EXPECT_EQ(e.bloque, true) << nom;
        EXPECT_EQ(e.restaure, (f.w / nom).string());
        const FileSignature s = sig_de(f.w / nom);
        EXPECT_EQ(e.sig, (std::vector<std::int64_t>{s.taille, s.mtime_ns}));
        EXPECT_EQ(e.annule_le, "2025-06-30T12:00:00");
    }
    EXPECT_FALSE(par_nom(*f.engine, "y.txt")->est_annule());
    // On disk, and the write-ahead file of the undo gone.
    const auto disque = entrees_depuis_json(Json::parse(read_file(f.host.fichier(RoleFichier::Activite))));
    EXPECT_EQ(disque, f.engine->_auto_activite);
    EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::Annulation)));
    // No report for a clean undo; the alert and the page.
    EXPECT_FALSE(fs::exists(f.host.dossier_rapports()));
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_EQ(f.host.alertes[0].titre, "Annulation terminée");
    EXPECT_EQ(f.host.alertes[0].message, "2 fichier(s) remis à leur place d\u2019origine.\n\n" +
                                             f.host.texte("act_ctrlz"));
    EXPECT_EQ(f.host.alertes[0].kind, "success");
    EXPECT_TRUE(f.host.alertes[0].action_text.empty());
    EXPECT_FALSE(f.host.alertes[0].action);
    // Rebuilt when it started and when it ended.
    EXPECT_TRUE(AutoEngineFixture::pomper(
        [&] { return std::count(f.host.evenements.begin(), f.host.evenements.end(), "page") >= 2; }));

    // The files put back stay where they are at the following passes.
    for (int i = 0; i < 3; ++i) {
        f.avancer(31);
        f.passe();
    }
    EXPECT_EQ(read_file(f.w / "a.txt"), "alpha");
    EXPECT_EQ(read_file(f.w / "b.pdf"), "beta");
    EXPECT_EQ(f.engine->_auto_activite.size(), 3u);
}

TEST(AutoEngineUndo, UndoAllWritesAReportWhenAFileWasNotPutBackAsItWas) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"ok.txt", "one"}, {"busy.txt", "two"}, {"gone.txt", "three"}});
    ASSERT_EQ(f.engine->_auto_activite.size(), 3u);
    const ActivityEntry gone = *par_nom(*f.engine, "gone.txt");
    fs::remove(*gone.dst);
    f.dir.write("W/busy.txt", "a new file of the same name");
    f.engine->_auto_dernier_rapport.reset();

    f.engine->annuler_tout();
    ASSERT_EQ(f.host.questions.size(), 1u);
    EXPECT_EQ(f.host.questions[0].texte, "Remettre à leur place d\u2019origine les 3 fichier(s) rangés automatiquement "
                                         "ces 90 derniers jours ?");
    repondre_oui(f.host);
    ASSERT_TRUE(finir(f));

    EXPECT_EQ(read_file(f.w / "ok.txt"), "one");
    EXPECT_EQ(read_file(f.w / "busy.txt"), "a new file of the same name");
    EXPECT_EQ(read_file(f.w / "busy (2).txt"), "two");
    EXPECT_EQ(par_nom(*f.engine, "busy.txt")->restaure, (f.w / "busy (2).txt").string());
    EXPECT_FALSE(par_nom(*f.engine, "gone.txt")->est_annule()) << "an entry not put back can be undone later";

    ASSERT_TRUE(f.engine->_auto_dernier_rapport.has_value());
    const fs::path rapport = *f.engine->_auto_dernier_rapport;
    EXPECT_EQ(rapport, f.host.dossier_rapports() / "annulation_2025-06-30_12-00-00.txt");
    EXPECT_EQ(read_file(rapport),
              "\xEF\xBB\xBF"
              "Rapport d\u2019annulation QUENZA\n30/06/2025 12:00\n\n"
              "=== Introuvable à l\u2019endroit prévu (1) ===\n- gone.txt\n    Place d\u2019origine : " +
                  *gone.src + "\n    Attendu dans : " + *gone.dst +
                  "\n\n=== Remis sous un autre nom (un fichier du même nom existait) (1) ===\n- busy.txt\n"
                  "    Place d\u2019origine : " +
                  (f.w / "busy.txt").string() + "\n    \u2192 " + (f.w / "busy (2).txt").string() +
                  "\n\n=== Remis à sa place (1) ===\n- ok.txt\n    Place d\u2019origine : " + (f.w / "ok.txt").string() +
                  "\n");

    ASSERT_EQ(f.host.alertes.size(), 1u);
    const auto& a = f.host.alertes[0];
    EXPECT_EQ(a.kind, "warning");
    EXPECT_EQ(a.action_text, "Ouvrir le dernier rapport");
    EXPECT_NE(a.message.find("2 fichier(s) remis"), std::string::npos);
    EXPECT_NE(a.message.find("\u2022 gone.txt  \u2014  Attendu dans : " + fs::path(*gone.dst).parent_path().string()),
              std::string::npos);
    EXPECT_NE(a.message.find("\n\n" + rapport.string() + "\n\n"), std::string::npos);
    a.action();
    EXPECT_EQ(f.host.ouverts, (std::vector<fs::path>{rapport}));

    // A report deleted since opens nothing.
    fs::remove(rapport);
    f.engine->ouvrir_rapport();
    EXPECT_EQ(f.host.ouverts.size(), 1u);
}

TEST(AutoEngineUndo, EntryPointsThatFindNothingStartNothing) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"a.txt", "a"}, {"b.txt", "b"}});
    const std::string ida = par_nom(*f.engine, "a.txt")->id_texte();
    const std::string idb = par_nom(*f.engine, "b.txt")->id_texte();

    f.engine->annuler_un("no-such-id");
    EXPECT_FALSE(f.engine->_auto_annulation_en_cours);

    // Cancel: the question goes unanswered.
    f.engine->annuler_liste("30/06/2025", {ida, idb});
    ASSERT_EQ(f.host.questions.size(), 1u);
    EXPECT_EQ(f.host.questions[0].texte,
              "Remettre à leur place d\u2019origine les 2 fichier(s) rangés le 30/06/2025 ?");
    f.host.questions.clear();
    EXPECT_FALSE(f.engine->_auto_annulation_en_cours);

    // One running undo at a time.
    f.engine->annuler_un(ida);
    EXPECT_TRUE(f.engine->_auto_annulation_en_cours);
    f.engine->annuler_un(idb);
    ASSERT_TRUE(finir(f));
    EXPECT_TRUE(fs::exists(f.w / "a.txt"));
    EXPECT_FALSE(fs::exists(f.w / "b.txt"));

    // An entry already undone is not undone twice; a question for nothing
    // starts nothing.
    f.host.alertes.clear();
    f.engine->annuler_un(ida);
    EXPECT_FALSE(f.engine->_auto_annulation_en_cours);
    f.engine->annuler_liste("30/06/2025", {});
    EXPECT_EQ(f.host.questions.back().texte, "Remettre à leur place d\u2019origine les 0 fichier(s) rangés le 30/06/2025 ?");
    repondre_oui(f.host);
    EXPECT_FALSE(f.engine->_auto_annulation_en_cours);
    EXPECT_TRUE(f.host.alertes.empty());
}

TEST(AutoEngineUndo, ADaysListPutsBackJustTheGivenEntriesAfterTheQuestion) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    const std::string ida = par_nom(*f.engine, "a.txt")->id_texte();
    const std::string idc = par_nom(*f.engine, "c.txt")->id_texte();
    f.engine->annuler_liste("30/06/2025", {ida, idc});
    repondre_oui(f.host);
    ASSERT_TRUE(finir(f));
    EXPECT_EQ(read_file(f.w / "a.txt"), "a");
    EXPECT_EQ(read_file(f.w / "c.txt"), "c");
    EXPECT_FALSE(fs::exists(f.w / "b.txt"));
    EXPECT_TRUE(par_nom(*f.engine, "a.txt")->est_bloque());
    EXPECT_TRUE(par_nom(*f.engine, "c.txt")->est_bloque());
    EXPECT_FALSE(par_nom(*f.engine, "b.txt")->est_annule());
}

TEST(AutoEngineSortAgain, ReleasedFilesAreFiledAtTheNextPassWithoutANewWait) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    f.engine->lancer_annulation({par_nom(*f.engine, "a.txt")->id_texte(), par_nom(*f.engine, "b.txt")->id_texte(),
                                      par_nom(*f.engine, "c.txt")->id_texte()});
    ASSERT_TRUE(finir(f));
    ASSERT_TRUE(fs::exists(f.w / "c.txt"));
    // c was released already and deleted since: b is still blocked, a
    // released below.
    const std::string idc = par_nom(*f.engine, "c.txt")->id_texte();
    f.engine->ranger_a_nouveau(idc);
    EXPECT_EQ(par_nom(*f.engine, "c.txt")->bloque, false);
    fs::remove(f.w / "c.txt");
    f.engine->_auto_vus.clear();

    // A release of an entry that is not undone changes nothing but still
    // saves and brings the pass forward.
    f.host.evenements.clear();
    f.engine->ranger_a_nouveau_ids({});
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"page"}));
    EXPECT_EQ(f.engine->_auto_prochain_scan, f.t0 + f.decalage);

    f.engine->ranger_a_nouveau();
    EXPECT_EQ(par_nom(*f.engine, "a.txt")->bloque, false);
    EXPECT_EQ(par_nom(*f.engine, "b.txt")->bloque, false);
    EXPECT_TRUE(f.engine->_auto_bloques.empty());
    EXPECT_TRUE(f.engine->_auto_vus.count((f.w / "a.txt").string()));
    EXPECT_FALSE(f.engine->_auto_vus.count((f.w / "c.txt").string()));
    EXPECT_EQ(f.engine->_auto_activite[0].annule, true) << "the entry stays undone";
    const auto disque = entrees_depuis_json(Json::parse(read_file(f.host.fichier(RoleFichier::Activite))));
    EXPECT_EQ(disque, f.engine->_auto_activite);

    // No delay: the very next pass files them again.
    f.passe();
    EXPECT_FALSE(fs::exists(f.w / "a.txt"));
    EXPECT_FALSE(fs::exists(f.w / "b.txt"));
    EXPECT_EQ(f.engine->_auto_activite.size(), 5u);
}

// The batch that files what sort again or the offer released is shown at
// once, as its notification is; an ordinary arrival keeps the page's
// deferred refresh.
TEST(AutoEngineSortAgain, TheBatchAnActionBroughtForwardRefreshesThePageAtOnce) {
    AutoEngineFixture f;
    f.dir.write("W/there.txt", "was there");
    deposer_et_ranger(f, {{"a.txt", "a"}});
    ASSERT_EQ(f.engine->_auto_activite.size(), 1u);
    ASSERT_TRUE(fs::exists(f.w / "there.txt")) << "already there, not filed";
    EXPECT_EQ(std::count(f.host.evenements.begin(), f.host.evenements.end(), "lot"), 1);
    EXPECT_EQ(std::count(f.host.evenements.begin(), f.host.evenements.end(), "lot_action"), 0);

    f.engine->annuler_un(par_nom(*f.engine, "a.txt")->id_texte());
    ASSERT_TRUE(finir(f));
    f.host.evenements.clear();
    f.engine->ranger_a_nouveau();
    f.passe();
    ASSERT_FALSE(fs::exists(f.w / "a.txt"));
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"page", "lot_action"}));
    EXPECT_EQ(f.engine->_auto_compte_aujourdhui(), 1) << "what the page shows at once";

    f.host.evenements.clear();
    f.engine->_auto_ranger_existants({f.w.string()});
    f.passe();
    ASSERT_FALSE(fs::exists(f.w / "there.txt"));
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"lot_action"}));

    // The next arrival is an ordinary batch again.
    f.host.evenements.clear();
    f.dir.write("W/later.txt", "later");
    f.passe();
    f.avancer(31);
    f.passe();
    ASSERT_FALSE(fs::exists(f.w / "later.txt"));
    EXPECT_EQ(f.host.evenements, (std::vector<std::string>{"lot"}));
}

// A watched folder reached through a link (a downloads folder kept on
// another disk): the engine files from it through that link, and an undo
// puts the file back the same way, under the name the engine knows it by,
// so that it stays put.
TEST(AutoEngineUndo, AWatchedFolderReachedThroughALinkGetsItsFilesBack) {
    AutoEngineFixture f(false);
    const fs::path reel = f.dir / "disk2/Downloads";
    fs::create_directories(reel);
    fs::remove(f.w);
    fs::create_directory_symlink(reel, f.w);
    f.creer();
    deposer_et_ranger(f, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ASSERT_EQ(f.engine->_auto_activite.size(), 2u);
    f.dir.write("disk2/Downloads/b.txt", "a new b");

    f.engine->lancer_annulation(
        {par_nom(*f.engine, "a.txt")->id_texte(), par_nom(*f.engine, "b.txt")->id_texte()});
    ASSERT_TRUE(finir(f));
    EXPECT_EQ(read_file(reel / "a.txt"), "alpha");
    EXPECT_EQ(read_file(reel / "b.txt"), "a new b");
    EXPECT_EQ(read_file(reel / "b (2).txt"), "beta");
    EXPECT_TRUE(fs::is_symlink(f.w)) << "the link stays a link";
    EXPECT_EQ(par_nom(*f.engine, "a.txt")->restaure, (f.w / "a.txt").string());
    EXPECT_EQ(par_nom(*f.engine, "b.txt")->restaure, (f.w / "b (2).txt").string());
    EXPECT_TRUE(par_nom(*f.engine, "a.txt")->est_bloque());
    ASSERT_EQ(f.host.alertes.size(), 1u);
    EXPECT_EQ(f.host.alertes[0].kind, "success") << f.host.alertes[0].message;
    EXPECT_TRUE(quenza::test::files_below(f.d).empty());

    // What came back stays; the new b is filed as any new file.
    for (int i = 0; i < 3; ++i) {
        f.avancer(31);
        f.passe();
    }
    EXPECT_EQ(read_file(reel / "a.txt"), "alpha");
    EXPECT_EQ(read_file(reel / "b (2).txt"), "beta");
    EXPECT_FALSE(fs::exists(reel / "b.txt"));
}

TEST(AutoEngineUndo, AnUndoCutOffIsSettledAtTheNextStart) {
    AutoEngineFixture f;
    deposer_et_ranger(f, {{"a.txt", "alpha"}});
    ActivityEntry e = f.engine->_auto_activite[0];
    f.engine.reset();
    // The file went back, and the program died before its end of undo.
    fs::rename(*e.dst, f.w / "a.txt");
    {
        JournalAvance j(f.host.fichier(RoleFichier::Annulation));
        ActivityEntry annonce = e;
        annonce.restaure = (f.w / "a.txt").string();
        annonce.annule_le = "2025-06-30T11:30:00";
        j.annoncer(annonce);
    }
    f.creer();
    const ActivityEntry& apres = f.engine->_auto_activite[0];
    EXPECT_TRUE(apres.est_bloque());
    EXPECT_EQ(apres.restaure, (f.w / "a.txt").string());
    EXPECT_EQ(apres.annule_le, "2025-06-30T11:30:00");
    EXPECT_FALSE(fs::exists(f.host.fichier(RoleFichier::Annulation)));
    f.avancer(40);
    f.passe();
    f.avancer(40);
    f.passe();
    EXPECT_TRUE(fs::exists(f.w / "a.txt")) << "a file put back before the crash is not filed again";
}

// The journal is damaged while the program is closed, after an undo put a
// file back: the file stays where the user put it. When every entry still
// reads, the undone ones come back and what arrived meanwhile is filed as
// usual; when some of the journal is lost, whatever stands in the watched
// folder at start counts as already there.
TEST(AutoEngineUndo, AFilePutBackStaysPutWhenTheJournalIsDamaged) {
    struct Cas {
        const char* nom;
        std::function<std::string(const std::string&)> abimer;
        bool nouveau_range;
    };
    const std::vector<Cas> cas = {
        {"cut after its last entry", [](const std::string& j) { return j.substr(0, j.size() - 1); }, true},
        {"another entry damaged",
         [](const std::string& j) {
             std::string k = j;
             const std::size_t p = k.find("\"nom\":\"b.txt\"");
             k.erase(p + std::string("\"nom\":\"b.txt").size(), 1);
             return k;
         },
         false},
        {"nothing readable", [](const std::string&) { return std::string("\xff\xfe\x00 damaged"); }, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        AutoEngineFixture f;
        deposer_et_ranger(f, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
        ASSERT_EQ(f.engine->_auto_activite.size(), 2u);
        f.engine->annuler_un(par_nom(*f.engine, "a.txt")->id_texte());
        ASSERT_TRUE(finir(f));
        ASSERT_EQ(read_file(f.w / "a.txt"), "alpha");
        f.engine.reset();

        const fs::path journal = f.host.fichier(RoleFichier::Activite);
        const std::string abime = c.abimer(read_file(journal));
        ASSERT_FALSE(parse_json(abime).has_value());
        f.dir.write(fs::relative(journal, f.dir.path()), abime);
        // Arrived while the program was closed.
        f.dir.write("W/n.txt", "new");
        f.host.alertes.clear();
        f.creer();
        ASSERT_EQ(f.host.alertes.size(), 1u) << "the damaged journal is told";
        EXPECT_EQ(f.host.alertes[0].kind, "warning");

        for (int i = 0; i < 3; ++i) {
            f.avancer(31);
            f.passe();
        }
        EXPECT_EQ(read_file(f.w / "a.txt"), "alpha") << "the file put back was filed again";
        EXPECT_EQ(fs::exists(f.w / "n.txt"), !c.nouveau_range);
        if (c.nouveau_range) {
            const ActivityEntry* a = par_nom(*f.engine, "a.txt");
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->est_bloque());
            EXPECT_EQ(a->restaure, (f.w / "a.txt").string());
            EXPECT_EQ(par_nom(*f.engine, "b.txt"), nullptr) << "a filed entry is not taken from a damaged file";
        }
        // Started again, the engine keeps it where it is.
        f.engine.reset();
        f.creer();
        f.avancer(31);
        f.passe();
        f.avancer(31);
        f.passe();
        EXPECT_EQ(read_file(f.w / "a.txt"), "alpha") << "after a second start";
    }
}

// The journal still parses as a whole, but one entry no longer reads: the
// entry of the undo, or another one. The file it may have put back stays
// where it is, at this start and the next; the journal is set aside once,
// with one alert, and what still reads goes on.
TEST(AutoEngineUndo, AFilePutBackStaysPutWhenOneEntryNoLongerReads) {
    struct Cas {
        const char* nom;
        // The undone entry's object, as stored, becomes this.
        std::function<Json(Json)> abimer;
        // The entry still names its file: only files of that name are kept.
        bool nomme_son_fichier;
    };
    const std::vector<Cas> cas = {
        {"source not a text", [](Json o) { o["src"] = Json::array({"x"}); return o; }, true},
        {"put-back path a number", [](Json o) { o["restaure"] = 7; return o; }, true},
        {"empty object", [](Json) { return Json::object(); }, false},
        {"signature a text", [](Json o) { o["sig"] = "1,2"; return o; }, true},
        {"undone a text", [](Json o) { o["annule"] = "true"; return o; }, true},
        {"put-back key misspelt",
         [](Json o) {
             o["restuare"] = o["restaure"];
             o.erase("restaure");
             return o;
         },
         true},
        {"not an object", [](Json) { return Json(7); }, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        AutoEngineFixture f;
        deposer_et_ranger(f, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
        ASSERT_EQ(f.engine->_auto_activite.size(), 2u);
        const std::string id_b = par_nom(*f.engine, "b.txt")->id_texte();
        f.engine->annuler_un(par_nom(*f.engine, "a.txt")->id_texte());
        ASSERT_TRUE(finir(f));
        ASSERT_EQ(read_file(f.w / "a.txt"), "alpha");
        f.engine.reset();

        const fs::path journal = f.host.fichier(RoleFichier::Activite);
        Json tableau = Json::parse(read_file(journal));
        ASSERT_EQ(tableau.size(), 2u);
        for (Json& o : tableau) {
            if (o.value("nom", "") == "a.txt") o = c.abimer(o);
        }
        const std::string abime = tableau.dump();
        f.dir.write(fs::relative(journal, f.dir.path()), abime);
        // Arrived while the program was closed.
        f.dir.write("W/n.txt", "new");
        f.host.alertes.clear();
        f.creer();
        ASSERT_EQ(f.host.alertes.size(), 1u) << "the damaged entry is told once";
        EXPECT_EQ(f.host.alertes[0].kind, "warning");
        std::size_t mis_de_cote = 0;
        for (const auto& e : fs::directory_iterator(journal.parent_path())) {
            if (e.path().filename().string().rfind(journal.filename().string() + ".endommage-", 0) == 0) {
                ++mis_de_cote;
                EXPECT_EQ(read_file(e.path()), abime) << "the file is kept aside as it was";
            }
        }
        EXPECT_EQ(mis_de_cote, 1u);
        const ActivityEntry* b = par_nom(*f.engine, "b.txt");
        ASSERT_NE(b, nullptr) << "the entries that read go on";
        EXPECT_EQ(b->id_texte(), id_b);
        EXPECT_FALSE(b->est_annule());

        for (int i = 0; i < 3; ++i) {
            f.avancer(31);
            f.passe();
        }
        EXPECT_EQ(read_file(f.w / "a.txt"), "alpha") << "the file put back was filed again";
        EXPECT_EQ(fs::exists(f.w / "n.txt"), !c.nomme_son_fichier) << "a file of another name is kept only when the entry names no file";

        // Started again, the engine keeps it where it is and tells nothing.
        f.engine.reset();
        f.host.alertes.clear();
        f.creer();
        EXPECT_TRUE(f.host.alertes.empty());
        for (int i = 0; i < 3; ++i) {
            f.avancer(31);
            f.passe();
        }
        EXPECT_EQ(read_file(f.w / "a.txt"), "alpha") << "after a second start";
    }
}

// A child runs an undo and is killed at the k-th step that matters; the
// next start then finds every file either still filed with its entry not
// undone, or back with its entry undone and blocked, never both nor none.
TEST(AutoEngineUndoKill, EveryKillPointLeavesEachFileFiledOrBackWithItsRecord) {
    int points = 0;
    for (const bool autre_volume : {false, true}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE("kill at step " + std::to_string(k) + (autre_volume ? " across volumes" : " on one volume"));
            AutoEngineFixture f(false);
            std::vector<ActivityEntry> journal;
            std::map<std::string, std::string> contenus;
            auto ranger = [&](const std::string& id, const std::string& nom, const std::string& contenu) {
                const fs::path dst = f.dir.write("D/Docs/" + id + "/" + nom, contenu);
                ActivityEntry e;
                e.id = id;
                e.t = "2025-06-30T10:00:0" + std::to_string(journal.size());
                e.src = (f.w / nom).string();
                e.dst = dst.string();
                e.nom = nom;
                e.taille = static_cast<std::int64_t>(contenu.size());
                e.racine = f.d.string();
                e.annule = false;
                e.doublon = false;
                journal.push_back(e);
                contenus[id] = contenu;
            };
            ranger("e1", "one.txt", "first file");
            ranger("e2", "big.bin", std::string(3 * 1024 * 1024, 'b'));
            ranger("e3", "taken.txt", "third file");
            ranger("e4", "four.txt", "fourth");
            f.dir.write("W/taken.txt", "stands at the original place");
            ASSERT_TRUE(_ecrire_json_compact(f.host.fichier(RoleFichier::Activite), entrees_vers_json(journal)));

            OptionsAnnulation o;
            o.journal_avance = f.host.fichier(RoleFichier::Annulation);
            const std::string dest = f.d.string();
            std::function<std::optional<std::uint64_t>(const fs::path&)> volume;
            if (autre_volume) {
                volume = [dest](const fs::path& p) -> std::optional<std::uint64_t> {
                    return p.string().rfind(dest, 0) == 0 ? 2 : 1;
                };
            }
            const std::optional<bool> issue = test::travail_tue_au_point(k, volume, [&] {
                std::vector<ActivityEntry> travail(journal.rbegin(), journal.rend());
                _auto_worker_annulation(travail, o);
            });
            ASSERT_TRUE(issue.has_value()) << "the child ended otherwise than by its end or the kill";
            const bool fini = *issue;

            // The next start sees the two trees on the volumes the undo saw.
            platform::OsFake os;
            if (volume) os.volume = volume;
            platform::ScopedOsFake fake(os);
            f.creer();
            std::set<fs::path> attendus = {f.w / "taken.txt"};
            EXPECT_EQ(read_file(f.w / "taken.txt"), "stands at the original place");
            for (const ActivityEntry& e : f.engine->_auto_activite) {
                const std::string& id = *e.id;
                if (e.est_annule()) {
                    ASSERT_TRUE(e.est_bloque()) << id;
                    ASSERT_TRUE(e.restaure.has_value()) << id;
                    EXPECT_EQ(read_file(*e.restaure), contenus[id]) << id;
                    EXPECT_FALSE(fs::exists(*e.dst)) << id << " left a second copy";
                    EXPECT_TRUE(f.engine->_auto_bloques.count(*e.restaure)) << id;
                    attendus.insert(*e.restaure);
                } else {
                    ASSERT_TRUE(fs::exists(*e.dst)) << id << " is neither filed nor back";
                    EXPECT_EQ(read_file(*e.dst), contenus[id]) << id;
                    attendus.insert(*e.dst);
                }
            }
            // No other file anywhere: no silent copy, no temporary left.
            for (const fs::path& racine : {f.w, f.d}) {
                for (const auto& p : quenza::test::files_below(racine)) {
                    EXPECT_TRUE(attendus.count(p)) << "unexpected " << p;
                }
            }
            EXPECT_FALSE(fs::exists(o.journal_avance));
            if (fini) {
                for (const ActivityEntry& e : f.engine->_auto_activite) EXPECT_TRUE(e.est_annule()) << *e.id;
                break;
            }
            ++points;
            ASSERT_LT(k, 400);
        }
    }
    EXPECT_GE(points, 20);
}
