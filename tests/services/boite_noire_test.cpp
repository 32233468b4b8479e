/*
 * Exercises a recorder that keeps a small JSON record of the running session, prepares a file for
 * a fault dump and reads the end of the error log. demarrer first takes in what the last session
 * left and then writes its own record; fin_propre deletes the files, so a record found at the next
 * start tells of a session that did not end cleanly. Most tests run it in this process, some with
 * a clock they move by hand. Fatal ends are played in a child process that runs
 * ProcessusEnfant.Role, and the parent then examines the files left in the shared folder.
 */
#include "services/boite_noire.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "platform/worker_thread.h"
#include "services/anonymiser.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace quenza::services {
namespace {

namespace fs = std::filesystem;

// Environment variable that tells the child which end to play. In an ordinary run it is unset, and
// the Role test skips itself.
constexpr const char* ROLE = "QUENZA_TEST_BOITE_NOIRE";

// The three paths are matched to the fields by position: session record, fault dump, error log.
// The tests also spell these file names out, so a change here has to be repeated there.
BoiteNoire::Fichiers fichiers_dans(const fs::path& dossier) {
    return {dossier / "session_en_cours.json", dossier / "plantage.log", dossier / "erreurs.log"};
}

// A recorder over a test folder with a clock the test moves.
struct Boite {
    // Declared before the recorder because members are built in this order and the recorder's
    // initialiser needs the folder. They are destroyed in reverse, so the recorder goes while its
    // folder still exists.
    test::TempDir dossier;
    double t = 1000.0;
    // The lambda reads t through this at each call, so setting x.t is enough to move the clock. It
    // also ties the recorder to this very object: a copied or moved Boite would still read the
    // clock of the old one.
    BoiteNoire b{fichiers_dans(dossier.path()), [this] { return t; }};

    fs::path session() const { return dossier / "session_en_cours.json"; }
    fs::path plantage() const { return dossier / "plantage.log"; }
    // Reads the file afresh at each call, so a test sees what was really written and not what the
    // recorder holds in memory. Text that does not parse gives a null value.
    Json sur_disque() const {
        const auto j = parse_json(test::read_file(session()));
        return j ? *j : Json();
    }
};

// Keys in the order of iteration. The tests compare them with the order of insertion, so they also
// fail if Json starts to sort its keys.
std::vector<std::string> cles(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

const char* role() { return std::getenv(ROLE); }

// Recursion that goes on until the stack runs out.
volatile bool g_encore = true;
// The volatile block makes each call use stack space, and adding bloc[0] after the inner call
// keeps it from being turned into a loop. The volatile flag is read each time, so the compiler
// cannot assume that the recursion has no end.
int sans_fin(int n) {
    volatile char bloc[512];
    bloc[0] = static_cast<char>(n);
    if (!g_encore) return bloc[0];
    return sans_fin(n + 1) + bloc[0];
}

TEST(BoiteNoire, CleanStartAndQuitLeaveNeitherFile) {
    Boite x;
    x.b.demarrer();
    EXPECT_FALSE(x.b.precedente.has_value());
    EXPECT_TRUE(x.b.plantage_precedent.empty());
    EXPECT_TRUE(x.b.vidage_arme());
    const std::string texte = test::read_file(x.session());
    // This also rules out a line feed at the end of the file.
    EXPECT_EQ(texte.find('\n'), std::string::npos) << "one line";
    const Json j = x.sur_disque();
    EXPECT_EQ(cles(j), (std::vector<std::string>{"version", "debut", "etape", "operation", "boot", "maj"}));
    EXPECT_EQ(j["version"], "1.1.3");
    EXPECT_EQ(j["etape"], "démarrage");
    EXPECT_NE(texte.find("démarrage"), std::string::npos) << "non-ASCII written as it is";
    EXPECT_EQ(j["operation"], false);
    ASSERT_TRUE(j["boot"].is_number_integer());
    // The boot time is rounded to whole minutes, so it divides by 60.
    EXPECT_EQ(j["boot"].get<std::int64_t>() % 60, 0);
    // A date and time such as 2026-03-05T14:00:00 has 10 + 1 + 8 = 19 characters, with the T at
    // index 10 and no zone or fraction behind it.
    EXPECT_EQ(j["debut"].get<std::string>().size(), 19u);
    EXPECT_EQ(j["debut"].get<std::string>()[10], 'T');
    // maj belongs to the written file and not to the state in memory, which is why a later test
    // removes it before comparing the two.
    EXPECT_FALSE(x.b.etat().contains("maj"));
    EXPECT_TRUE(fs::exists(x.plantage()));
    // The dump file exists and is empty while the session runs. An empty one therefore means that
    // no fault was recorded, and a clean end can delete it.
    EXPECT_EQ(fs::file_size(x.plantage()), 0u);

    x.b.fin_propre();
    EXPECT_FALSE(fs::exists(x.session()));
    EXPECT_FALSE(fs::exists(x.plantage())) << "an empty dump is deleted";
    EXPECT_FALSE(x.b.vidage_arme());
    x.b.fin_propre();  // already gone: no error
}

TEST(BoiteNoire, PreviousRecordIsKeptAndReplacedOnDisk) {
    Boite x;
    const std::string ancien =
        R"({"version":"1.1.3","debut":"2026-03-05T14:00:00","etape":"opération en cours","operation":true,"boot":1700000040,"maj":"2026-03-05T14:07:00"})";
    test::TempDir& d = x.dossier;
    // The old record has to be in place before demarrer, which reads it and then overwrites the
    // file with its own. From then on precedente is the remaining copy.
    d.write("session_en_cours.json", ancien);
    x.b.demarrer();
    ASSERT_TRUE(x.b.precedente.has_value());
    EXPECT_EQ(*x.b.precedente, *parse_json(ancien));
    EXPECT_EQ(cles(*x.b.precedente).front(), "version");
    EXPECT_EQ(x.sur_disque()["etape"], "démarrage");
    x.b.fin_propre();
}

// A record that is there but cannot be read still counts as a previous session: precedente has a
// value, reduced to the two keys illisible and version. An empty file is treated as damaged, not
// as absent.
TEST(BoiteNoire, DamagedRecordReadsAsIllisible) {
    struct Cas {
        const char* nom;
        std::string contenu;
        bool dossier = false;
    } cas[] = {
        {"empty", ""},
        {"incomplete_object", R"({"version":"1.1.3","etape":"opé)"},
        {"not_utf8", std::string("{\"etape\":\"\xff\xfe\"}")},
        {"a_folder_in_its_place", "", true},
    };
    for (const auto& c : cas) {
        Boite x;
        if (c.dossier) {
            fs::create_directories(x.session());
        } else {
            x.dossier.write("session_en_cours.json", c.contenu);
        }
        x.b.demarrer();
        ASSERT_TRUE(x.b.precedente.has_value()) << c.nom;
        EXPECT_EQ(x.b.precedente->dump(), R"({"illisible":true,"version":"1.1.3"})") << c.nom;
        x.b.fin_propre();
    }
}

TEST(BoiteNoire, PreviousFaultDumpTailFromALineStart) {
    Boite x;
    std::string dump = "QUENZA 1.1.3 : erreur fatale\n";
    // These lines take 28 to 30 bytes, about 11,900 in all, so the header lies outside the last
    // 8000 and the tail must begin with one of the # lines.
    for (int i = 0; i < 400; ++i) dump += "#" + std::to_string(i) + " quenza(+0x1234) [0x5678]\n";
    dump += "fin \xff\n";
    ASSERT_GT(dump.size(), 8000u);
    x.dossier.write("plantage.log", dump);
    x.b.demarrer();
    const std::string& tail = x.b.plantage_precedent;
    // The limit is a little above 8000 because replacing a byte that does not decode makes the
    // text longer: \xff is one byte and its replacement three.
    EXPECT_LE(tail.size(), 8100u);
    EXPECT_EQ(tail.rfind("#", 0), 0u) << "starts at a line start";
    EXPECT_NE(tail.find("fin \xEF\xBF\xBD\n"), std::string::npos) << "a byte that does not decode is replaced";
    EXPECT_EQ(fs::file_size(x.plantage()), 0u) << "emptied for this session";
    x.b.fin_propre();

    // A dump that exists but is empty is no sign of a fault and leaves plantage_precedent empty.
    Boite vide;
    vide.dossier.write("plantage.log", "");
    vide.b.demarrer();
    EXPECT_TRUE(vide.b.plantage_precedent.empty());
    vide.b.fin_propre();
}

// The delay runs from the last write, forced or not. The forced write at 1001.5 restarts it, so
// 1003.4 is 1.9 seconds later and held back, while 1003.5 is exactly 2 seconds later and goes
// through. A value held back is not lost: it stays in etat() and goes out with the next write.
TEST(BoiteNoire, UnforcedWritesAtMostEveryTwoSeconds) {
    Boite x;
    x.b.demarrer();  // forced, at t = 1000
    x.t = 1001.0;
    x.b.maj(Json{{"phase", "🔍 Analyse"}});
    EXPECT_EQ(x.b.etat()["phase"], "🔍 Analyse");
    EXPECT_FALSE(x.sur_disque().contains("phase")) << "held back by the throttle";
    x.t = 1001.5;
    x.b.maj(Json{{"etape", "prêt"}}, true);
    EXPECT_EQ(x.sur_disque()["phase"], "🔍 Analyse") << "a forced write carries every value";
    x.t = 1003.4;
    x.b.maj(Json{{"phase", "b"}});
    EXPECT_EQ(x.sur_disque()["phase"], "🔍 Analyse");
    x.t = 1003.5;
    x.b.maj(Json{{"phase", "c"}});
    EXPECT_EQ(x.sur_disque()["phase"], "c");
    x.b.fin_propre();
}

TEST(BoiteNoire, OperationStartsWithItsRecordAndCountsEveryFile) {
    Boite x;
    x.b.demarrer();
    OperationContext ctx{"fixe", "amovible", true, false, "move"};
    // Half a second after the write of demarrer, an unforced write would be held back. The record
    // read below shows that nouvelle_operation forces its own.
    x.t = 1000.5;
    x.b.nouvelle_operation(ctx);
    Json j = x.sur_disque();
    EXPECT_EQ(cles(j), (std::vector<std::string>{"version", "debut", "etape", "operation", "boot", "fichiers_vus",
                                                 "fichier_ext", "fichier_taille_ko", "source_disque", "dest_disque",
                                                 "dest_racine", "source_onedrive", "mode", "maj"}));
    EXPECT_EQ(j["etape"], "opération en cours");
    EXPECT_EQ(j["operation"], true);
    EXPECT_EQ(j["fichiers_vus"], 0);
    EXPECT_EQ(j["fichier_ext"], "");
    // Null means that no file has been noted yet, which differs from 0, the size given for a file
    // of less than 1024 bytes.
    EXPECT_TRUE(j["fichier_taille_ko"].is_null());
    EXPECT_EQ(j["dest_disque"], "amovible");
    EXPECT_EQ(j["mode"], "move");

    const fs::path f = x.dossier.write("Clients/Durand/Photo.JPEG", std::string(2048, 'x'));
    // The last write was at 1000.5, so these two calls are counted in memory and not written. At
    // 1002.5 the 2 seconds have passed and the third call writes the full count of 3.
    x.t = 1001.0;
    x.b.fichier(f);
    x.b.fichier(f);
    EXPECT_EQ(x.b.compteur(), 2);
    EXPECT_EQ(x.sur_disque()["fichiers_vus"], 0) << "the file keeps the older count";
    x.t = 1002.5;
    x.b.fichier(f);
    j = x.sur_disque();
    EXPECT_EQ(j["fichiers_vus"], 3);
    EXPECT_EQ(j["fichier_ext"], ".jpeg");
    EXPECT_EQ(j["fichier_taille_ko"], 2);
    const std::string texte = test::read_file(x.session());
    EXPECT_EQ(texte.find("Durand"), std::string::npos) << "no path is kept";
    EXPECT_EQ(texte.find("Photo"), std::string::npos);

    // A new operation starts its count and file keys again.
    x.b.nouvelle_operation(ctx);
    EXPECT_EQ(x.b.compteur(), 0);
    EXPECT_EQ(x.sur_disque()["fichier_ext"], "");
    x.b.fin_propre();
}

// The extension is lower-cased and cut to eight characters with its dot, so .markdown becomes
// .markdow. The size is in whole units of 1024 bytes, rounded down: 1023 gives 0, 5000 gives 4 and
// 3072 gives 3. An unknown tail as long as Marie is dropped, since it may be a person's name.
TEST(BoiteNoire, NotedFileKeepsOnlyItsExtensionAndSize) {
    struct Cas {
        const char* nom;
        const char* fichier;
        std::size_t taille;
        Json ext;
        Json ko;
    } cas[] = {
        {"upper_case_extension", "Photo.JPEG", 2048, ".jpeg", 2},
        {"cut_to_eight_characters", "notes.markdown", 1023, ".markdow", 0},
        {"no_extension", "README", 5000, "", 4},
        {"leading_dot_is_no_extension", ".gitignore", 10, "", 0},
        {"last_dot_counts", "archive.tar.GZ", 3072, ".gz", 3},
        {"a_name_after_the_dot_is_no_extension", "Facture.Marie", 1024, "", 1},
        {"a_short_one_stays", "plan.Abc", 10, ".abc", 0},
    };
    for (const auto& c : cas) {
        Boite x;
        x.b.demarrer();
        const fs::path f = x.dossier.write(c.fichier, std::string(c.taille, 'a'));
        // Three seconds after the write of demarrer, so the unforced write of fichier reaches the
        // disk.
        x.t = 1003.0;
        x.b.fichier(f);
        const Json j = x.sur_disque();
        EXPECT_EQ(j["fichier_ext"], c.ext) << c.nom;
        EXPECT_EQ(j["fichier_taille_ko"], c.ko) << c.nom;
        EXPECT_EQ(j["fichiers_vus"], 1) << c.nom;
        x.b.fin_propre();
    }
    Boite x;
    x.b.demarrer();
    x.t = 1003.0;
    // This file was never created. It is still counted, but its size is null and even the
    // extension in its name is left out.
    x.b.fichier(x.dossier / "parti.jpg");
    const Json j = x.sur_disque();
    EXPECT_EQ(j["fichier_ext"], "") << "a file gone before it is noted";
    EXPECT_TRUE(j["fichier_taille_ko"].is_null());
    EXPECT_EQ(j["fichiers_vus"], 1);
    x.b.fin_propre();
}

// A worker left running by a forced close still notes its files: nothing it
// does may bring the session file back, or the next start would report a
// crash.
TEST(BoiteNoire, NothingRecreatesTheSessionFileAfterTheCleanEnd) {
    Boite x;
    x.b.demarrer();
    x.b.nouvelle_operation(OperationContext{"fixe", "fixe", false, false, "copy"});
    x.b.fin_propre();
    ASSERT_FALSE(fs::exists(x.session()));
    const fs::path f = x.dossier.write("a.txt", "x");
    // Far beyond the 2 seconds, so the throttle cannot be the reason why no file appears. The
    // calls below cover an unforced write, a forced one and the start of an operation.
    x.t = 2000.0;
    x.b.fichier(f);
    x.b.maj(Json{{"phase", "arrêté"}}, true);
    x.b.nouvelle_operation(OperationContext{});
    EXPECT_FALSE(fs::exists(x.session()));
    // The temporary name is checked as well, so that a write begun and not finished would show.
    EXPECT_FALSE(fs::exists(x.dossier / "session_en_cours.json.tmp"));
}

// Forced writes from several threads while a worker notes files: every
// reading of the file finds one whole record, and the last write holds the
// newest one.
TEST(BoiteNoire, ConcurrentWritesLeaveOneWholeRecord) {
    test::TempDir dossier;
    BoiteNoire b(fichiers_dans(dossier.path()));
    b.demarrer();
    const fs::path f = dossier.write("x.bin", std::string(4096, 'b'));
    std::atomic<bool> fin{false};
    std::atomic<int> illisibles{0};
    std::thread lecteur([&] {
        while (!fin.load()) {
            const std::string t = test::read_file(dossier / "session_en_cours.json");
            // An empty reading is not counted as a failure; a text that has content and does not
            // parse is.
            if (!t.empty() && !parse_json(t)) ++illisibles;
        }
    });
    std::vector<std::thread> ecrivains;
    for (int i = 0; i < 4; ++i) {
        ecrivains.emplace_back([&, i] {
            for (int k = 0; k < 150; ++k) {
                // Each thread has its own key and letter, and the value grows from 3000 to 3149
                // characters. Records of different lengths written over each other would leave a
                // tail that does not parse.
                b.maj(Json{{"cle" + std::to_string(i), std::string(3000 + k, static_cast<char>('a' + i))}}, true);
                b.fichier(f);
            }
        });
    }
    // The writers are joined before fin is set, so the reader is active during all the writing. It
    // is joined in turn before its count is read.
    for (auto& t : ecrivains) t.join();
    fin = true;
    lecteur.join();
    EXPECT_EQ(illisibles.load(), 0);
    // Four threads of 150 calls make 600; a smaller number would mean that increments were lost
    // between threads.
    EXPECT_EQ(b.compteur(), 600);
    // After the threads have ended, one more forced write must put the whole state on disk. Apart
    // from maj, the file then equals etat().
    b.maj(Json{{"phase", "fin"}}, true);
    Json disque = *parse_json(test::read_file(dossier / "session_en_cours.json"));
    disque.erase("maj");
    EXPECT_EQ(disque, b.etat());
    b.fin_propre();
}

TEST(BoiteNoire, LastErrorsAreAnonymisedAndStartAtALineStart) {
    test::ScopedEnv u("USER", "solene");
    test::ScopedEnv h("HOME", "/home/solene");
    test::TempDir dossier;
    BoiteNoire b(fichiers_dans(dossier.path()));
    EXPECT_EQ(b.dernieres_erreurs(), "") << "no log";

    std::string log;
    int i = 0;
    // The log is made far longer than the 1500 characters returned, so the text has to come from
    // its end. The \r\n line ends check that carriage returns are removed.
    while (log.size() < 50'000) {
        log += "2026-03-05 14:07:00,000 | ERROR | Fichier non range : /home/solene/Clients/Durand " +
               std::to_string(i++) + "/facture.pdf\r\n";
    }
    dossier.write("erreurs.log", log);
    const std::string fin = b.dernieres_erreurs();
    EXPECT_LE(utf8_length(fin), 1500u);
    // Starting at a line start costs at most one anonymised line of 67 characters, so the result
    // must stay close to the limit. This catches a cut made before the long paths were shortened.
    EXPECT_GT(fin.size(), 1000u);
    EXPECT_EQ(fin.rfind("2026-03-05", 0), 0u) << fin.substr(0, 80);
    EXPECT_EQ(fin.find('\r'), std::string::npos);
    EXPECT_EQ(fin.find("Durand"), std::string::npos);
    EXPECT_EQ(fin.find("solene"), std::string::npos);
    EXPECT_NE(fin.find("Fichier non range : [chemin].pdf\n"), std::string::npos);
    EXPECT_EQ(fin.back(), 'f') << "white space at the end removed";
}

// Read from inside the log, the first line is a piece of a longer one: a
// path without its beginning would not be seen as one, so it never reaches
// the text, whatever length is asked.
TEST(BoiteNoire, LastErrorsNeverCarryThePieceOfACutLine) {
    test::TempDir dossier;
    BoiteNoire b(fichiers_dans(dossier.path()));
    std::string log = "2026-03-05 | ERROR | Fichier non range : /home/jean/" + std::string(30'000, 'x') +
                      "/Clients/Durand/facture.pdf\n";
    log += "2026-03-05 | ERROR | court\n";
    dossier.write("erreurs.log", log);
    // More characters are asked for than the log holds, and still the long first line is missing:
    // reading starts inside it, and its remainder is dropped up to the line feed. Otherwise
    // "/Clients/Durand/facture.pdf" would follow a run of x without its beginning.
    const std::string fin = b.dernieres_erreurs(50'000);
    EXPECT_EQ(fin, "2026-03-05 | ERROR | court");
}

// An exception that escapes a worker thread is logged and the program goes
// on.
TEST(BoiteNoire, WorkerExceptionIsLoggedAndTheProgramGoesOn) {
    test::TempDir dossier;
    ASSERT_TRUE(init_error_log(dossier / "erreurs.log"));
    BoiteNoire b(fichiers_dans(dossier.path()));
    b.demarrer();
    // In a plain std::thread an escaping exception calls std::terminate, so reaching the join is
    // already part of what is tested. The log is opened before the thread starts and closed before
    // it is read.
    std::thread t = platform::start_worker_thread([] { throw std::runtime_error("disque débranché"); });
    t.join();
    b.fin_propre();
    close_error_log();
    const std::string log = test::read_file(dossier / "erreurs.log");
    EXPECT_NE(log.find("| ERROR | Erreur non rattrapée dans un fil de travail"), std::string::npos) << log;
    EXPECT_NE(log.find("disque débranché"), std::string::npos) << log;
}

// ---- ends of a process, run in a child

// The child's part: the recorder over the folder the parent gives.
TEST(ProcessusEnfant, Role) {
    const char* r = role();
    if (!r) GTEST_SKIP() << "run by the tests below in a child process";
    // The parent has to set this variable together with the role, because a path cannot be built
    // from a null pointer.
    const fs::path dossier = std::getenv("QUENZA_TEST_DOSSIER");
    init_error_log(dossier / "erreurs.log");
    // Allocated and never deleted, so no destructor can tidy up the files and the parent sees what
    // the chosen end itself leaves behind.
    static BoiteNoire* b = new BoiteNoire(fichiers_dans(dossier));
    b->demarrer();
    const std::string quoi = r;
    if (quoi == "tue") {
        b->nouvelle_operation(OperationContext{"fixe", "fixe", false, false, "move"});
        std::ofstream(dossier / "a.pdf") << std::string(5000, 'p');
        b->fichier(dossier / "a.pdf");
        // Written after the file has been noted, so the parent, which waits for it, does not kill
        // the child before the operation is on record. The temporary stream is closed at the end
        // of the statement.
        std::ofstream(dossier / "pret") << "1";
        // Waits for the kill for about a minute at least (6000 times 10 ms). The limit keeps a
        // child whose parent has gone from running for ever.
        for (int i = 0; i < 6000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (quoi == "segv") {
        // Another thread alive at the fault, whose stack is asked for too.
        std::atomic<bool> pret{false};
        std::thread autre([&] {
            pret = true;
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        while (!pret.load()) std::this_thread::yield();
        std::raise(SIGSEGV);
        autre.join();
    } else if (quoi == "pile") {
        sans_fin(0);
    } else if (quoi == "exception") {
        // Not started through the worker wrapper: nothing catches it.
        std::thread t([] { throw std::runtime_error("panne inattendue"); });
        t.join();
    }
    // Reached when the chosen end did not stop the process. The parent takes the code 3 as that
    // sign, and _Exit leaves without running destructors or exit handlers.
    std::_Exit(3);
}

TEST(BoiteNoire, KilledProcessLeavesItsRecordForTheNextStart) {
    test::TempDir dossier;
    test::ChildTest enfant("ProcessusEnfant.Role", {{ROLE, "tue"}, {"QUENZA_TEST_DOSSIER", dossier.path().string()}});
    ASSERT_TRUE(enfant.started());
    ASSERT_TRUE(test::wait_for_file(dossier / "pret"));
    // SIGKILL cannot be caught, so the child has no chance to delete its record or to write a
    // dump.
    enfant.kill(SIGKILL);
    const int status = enfant.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    const std::string texte = test::read_file(dossier / "session_en_cours.json");
    EXPECT_EQ(texte.find('\n'), std::string::npos);
    const auto laisse = parse_json(texte);
    ASSERT_TRUE(laisse.has_value()) << texte;

    BoiteNoire suivante(fichiers_dans(dossier.path()));
    suivante.demarrer();
    ASSERT_TRUE(suivante.precedente.has_value());
    // The whole record is compared, maj included, so the next start must hand it on without
    // changing it.
    EXPECT_EQ(*suivante.precedente, *laisse);
    EXPECT_EQ((*suivante.precedente)["etape"], "opération en cours");
    EXPECT_EQ((*suivante.precedente)["operation"], true);
    EXPECT_EQ((*suivante.precedente)["mode"], "move");
    EXPECT_TRUE(suivante.plantage_precedent.empty()) << "a kill writes no dump";
    suivante.fin_propre();
    EXPECT_FALSE(fs::exists(dossier / "session_en_cours.json"));
    EXPECT_FALSE(fs::exists(dossier / "plantage.log"));
}

TEST(BoiteNoire, FatalSignalWritesTheStacksIntoTheFaultDump) {
    test::TempDir dossier;
    test::ChildTest enfant("ProcessusEnfant.Role", {{ROLE, "segv"}, {"QUENZA_TEST_DOSSIER", dossier.path().string()}});
    ASSERT_TRUE(enfant.started());
    const int status = enfant.wait();
    // The child may die from the signal or leave with some other code; what is ruled out is a
    // normal success and the 3 of a child that survived.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the signal did not end the child";

    // The dump has to be read before the next recorder starts, because demarrer empties the file.
    const std::string dump = test::read_file(dossier / "plantage.log");
    EXPECT_NE(dump.find("QUENZA 1.1.3 : erreur fatale, signal SIGSEGV (11)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(en faute) :\n"), std::string::npos) << dump;
    // Each thread's section begins with "Fil " at a line start. At least two are expected: the one
    // at fault and the one kept asleep beside it.
    std::size_t fils = 0;
    for (auto p = dump.find("\nFil "); p != std::string::npos; p = dump.find("\nFil ", p + 1)) ++fils;
    EXPECT_GE(fils, 2u) << "the other thread's stack too:\n" << dump;
    // Frames name their module by its base name and an offset, never its
    // folder (which may be under the user's home).
    const fs::path programme = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(dump.find('/'), std::string::npos) << dump;
    EXPECT_NE(dump.find(" " + programme.filename().string() + "+0x"), std::string::npos) << dump;

    BoiteNoire suivante(fichiers_dans(dossier.path()));
    suivante.demarrer();
    EXPECT_FALSE(suivante.plantage_precedent.empty());
    // plantage_precedent may be just the tail of the dump, so it is looked for inside it rather
    // than compared as a whole.
    EXPECT_NE(dump.find(suivante.plantage_precedent), std::string::npos);
    ASSERT_TRUE(suivante.precedente.has_value());
    EXPECT_EQ((*suivante.precedente)["etape"], "démarrage");
    suivante.fin_propre();
}

// The main thread's stack is used up: the dump runs on a stack of its own.
TEST(BoiteNoire, StackOverflowOfTheMainThreadStillWritesTheDump) {
    test::TempDir dossier;
    test::ChildTest enfant("ProcessusEnfant.Role", {{ROLE, "pile"}, {"QUENZA_TEST_DOSSIER", dossier.path().string()}});
    ASSERT_TRUE(enfant.started());
    // The status is not examined; the dump is the evidence. On failure its first 2000 characters
    // are printed, since so deep a recursion can make it long.
    enfant.wait();
    const std::string dump = test::read_file(dossier / "plantage.log");
    EXPECT_NE(dump.find("signal SIGSEGV"), std::string::npos) << dump.substr(0, 2000);
}

TEST(BoiteNoire, UncaughtExceptionIsLoggedThenTheProcessEnds) {
    test::TempDir dossier;
    test::ChildTest enfant("ProcessusEnfant.Role",
                           {{ROLE, "exception"}, {"QUENZA_TEST_DOSSIER", dossier.path().string()}});
    ASSERT_TRUE(enfant.started());
    const int status = enfant.wait();
    // The uncaught exception leads to std::terminate and then to an abort. The log must hold the
    // type and message of the exception, and the dump must name SIGABRT, so both records are made
    // before the process is gone.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3);

    const std::string log = test::read_file(dossier / "erreurs.log");
    EXPECT_NE(log.find("| ERROR | Erreur non rattrapée\nTraceback: std::runtime_error: panne inattendue"),
              std::string::npos)
        << log;
    const std::string dump = test::read_file(dossier / "plantage.log");
    EXPECT_NE(dump.find("signal SIGABRT"), std::string::npos) << dump;
}

}  // namespace
}  // namespace quenza::services
