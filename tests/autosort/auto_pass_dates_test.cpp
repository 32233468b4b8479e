// The pass decides which files are ready; the batch worker dates them, on
// its own thread and from the file it holds open. A video whose container
// gives no date has the media probe started: the interface thread never
// waits on it, and a date is never read from whatever the path holds by
// the time it is read.

#include "autosort/auto_engine.h"

#include "autosort/auto_fixture.h"
#include "autosort/auto_host_fixture.h"
#include "platform/os.h"
#include "sorting/destination.h"
#include "sorting/fake_operation_context.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoEngineFixture;

namespace {

// An executable "ffprobe", alone on PATH while it lives. Each start notes
// in `asked` the thread of this process that started it (the task whose
// children list holds it). Started from the main thread, it ends at once
// without a date; otherwise it waits until `release` gives it a line,
// then prints the first line of the file it was handed.
struct HangingProbe {
    test::TempDir dir;
    fs::path asked = dir / "asked.txt";
    fs::path release = dir / "release";
    std::unique_ptr<test::ScopedEnv> path;
    std::unique_ptr<test::ScopedEnv> main_tid;
    int released_fd = -1;

    // `refuse`: the thread whose starts end at once; the main thread when
    // not told.
    explicit HangingProbe(std::string refuse = std::to_string(::getpid())) {
        EXPECT_EQ(::mkfifo(release.c_str(), 0600), 0);
        const std::string script =
            "#!/bin/sh\n"
            "f=$7\n"
            "t=unknown\n"
            "for d in /proc/$PPID/task/*; do\n"
            "  c=''; read -r c < \"$d/children\" 2>/dev/null\n"
            "  case \" $c \" in *\" $$ \"*) t=${d##*/};; esac\n"
            "done\n"
            "printf '%s\\n' \"$t\" >> '" + asked.string() + "'\n"
            "[ \"$t\" = \"$QUENZA_TEST_MAIN_TID\" ] && exit 0\n"
            "read -r _ < '" + release.string() + "'\n"
            "read -r d < \"$f\"\n"
            "printf '%s\\n' \"$d\"\n";
        const fs::path exe = dir.write("bin/ffprobe", script);
        fs::permissions(exe, fs::perms::owner_all);
        path = std::make_unique<test::ScopedEnv>("PATH", (dir / "bin").string());
        main_tid = std::make_unique<test::ScopedEnv>("QUENZA_TEST_MAIN_TID", refuse);
    }
    ~HangingProbe() { liberer(); }

    // From now on every start, waiting or to come, is answered.
    void liberer() {
        if (released_fd >= 0) return;
        released_fd = ::open(release.c_str(), O_RDWR | O_CLOEXEC);
        const std::string lignes(4096, '\n');
        EXPECT_EQ(::write(released_fd, lignes.data(), lignes.size()), static_cast<ssize_t>(lignes.size()));
    }

    std::vector<std::string> demandeurs() const {
        std::ifstream in(asked);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

bool enfants_par_fil() {
    return fs::exists("/proc/self/task/" + std::to_string(::getpid()) + "/children");
}

// Noon, local time, on that day.
void dater(const fs::path& p, int annee, int mois, int jour) {
    std::tm tm{};
    tm.tm_year = annee - 1900;
    tm.tm_mon = mois - 1;
    tm.tm_mday = jour;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const timespec t{std::mktime(&tm), 0};
    const timespec temps[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), temps, AT_SYMLINK_NOFOLLOW), 0);
}

// The folder the built-in sort gives `fichier` under the root for a date.
fs::path dossier_pour(const fs::path& racine, const fs::path& fichier, const SortDate& date, test::FakeAutoHost& host) {
    const auto config = host.config_operation(host.plan);
    test::FakeOperationContext ctx;
    return sorting::_construire_chemin_destination(racine, fichier, &config, ctx, "FR", [&] { return date; });
}

SortDate jour_de(int annee) { return *SortDate::from_parts(annee, 6, 7, 12, 0, 0); }

}  // namespace

// Fifty videos whose probe hangs: the pass hands them over without starting
// it, and the worker dates each one by the probe.
TEST(AutoPassDates, APassOverFiftyVideosWhoseProbeHangsStartsNoProbeAndTheWorkerDatesThem) {
    if (!enfants_par_fil()) GTEST_SKIP() << "no per-thread children list in /proc";
    AutoEngineFixture f;
    HangingProbe probe;
    f.avancer(3);
    f.passe();  // the first pass photographs the empty folder
    for (int i = 0; i < 50; ++i) {
        const std::string date = std::to_string(2011 + i % 10) + "-06-07 08:09:10";
        f.dir.write("W/v" + std::to_string(i) + ".mkv", date + "\nnot matroska " + std::to_string(i));
    }
    f.passe();  // seen: their wait starts
    f.avancer(31);

    f.engine->_auto_traiter();
    // Back before any probe was answered: the first file's waits still.
    EXPECT_TRUE(f.engine->_auto_travail_en_cours);
    EXPECT_EQ(test::files_below(f.w).size(), 50u);
    for (const auto& qui : probe.demandeurs()) {
        EXPECT_NE(qui, std::to_string(::getpid())) << "the pass started the probe";
    }
    probe.liberer();
    ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }, 240000));

    ASSERT_EQ(f.engine->_auto_activite.size(), 50u);
    for (const auto& e : f.engine->_auto_activite) {
        const std::string nom = e.nom.value_or("");
        const int i = std::stoi(nom.substr(1));
        EXPECT_EQ(fs::path(e.dst.value_or("")).parent_path(),
                  dossier_pour(f.d, f.w / nom, jour_de(2011 + i % 10), f.host))
            << nom;
    }
    const auto demandeurs = probe.demandeurs();
    EXPECT_EQ(demandeurs.size(), 50u);
    for (const auto& qui : demandeurs) {
        EXPECT_NE(qui, "unknown");
        EXPECT_NE(qui, std::to_string(::getpid())) << "the probe was started from the main thread";
    }
}

// A ready file swapped for a link to someone's private file while the pass
// looks at it, and put back before the worker takes it, is filed under its
// own date: the date is read from the file the worker holds, never from
// what the path held a moment.
TEST(AutoPassDates, AFileSwappedForALinkDuringThePassIsDatedAsItselfNotAsTheLinkedFile) {
    if (!enfants_par_fil()) GTEST_SKIP() << "no per-thread children list in /proc";
    const struct {
        const char* cas;
        const char* nom;
        bool par_la_sonde;  // dated from its content by the probe, else by its time
    } cas[] = {
        {"a video the probe dates", "film.mkv", true},
        {"a document dated by its time", "lettre.txt", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        AutoEngineFixture f;
        HangingProbe probe;
        probe.liberer();
        const fs::path w2 = f.dir / "W2";
        fs::create_directories(w2);
        f.host.cfg.dossiers = {f.w.string(), w2.string()};
        f.regler();
        f.avancer(3);
        f.passe();  // both folders photographed

        const fs::path v = f.dir.write(fs::path("W") / c.nom, "2011-06-07 08:09:10\nmine");
        dater(v, 2011, 6, 7);
        const fs::path prive = f.dir.write(fs::path("prive") / c.nom, "2019-06-07 08:09:10\nsomeone's");
        dater(prive, 2019, 6, 7);
        f.dir.write("W2/autre.txt", "other");
        f.passe();
        f.avancer(31);

        // The folders are looked at in their order: the file is swapped
        // when its attributes are read, and put back when the second
        // folder's file is looked at.
        const fs::path tenu = f.w / ".tenu";
        bool echange = false;
        platform::OsFake os;
        os.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
            std::error_code ec;
            if (p == v && !echange) {
                fs::rename(v, tenu, ec);
                fs::create_symlink(prive, v, ec);
                echange = true;
            } else if (p == w2 / "autre.txt" && echange) {
                fs::remove(v, ec);
                fs::rename(tenu, v, ec);
            }
            return 0u;
        };
        {
            platform::ScopedOsFake fake(os);
            f.engine->_auto_traiter();
        }
        ASSERT_TRUE(echange);
        ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }, 60000));

        std::optional<fs::path> range;
        for (const auto& e : f.engine->_auto_activite) {
            if (e.nom == c.nom) range = fs::path(e.dst.value_or(""));
        }
        ASSERT_TRUE(range) << "not filed";
        EXPECT_EQ(range->parent_path(), dossier_pour(f.d, v, jour_de(2011), f.host));
        EXPECT_NE(range->parent_path(), dossier_pour(f.d, v, jour_de(2019), f.host));
        EXPECT_EQ(test::read_file(*range), "2011-06-07 08:09:10\nmine");
        EXPECT_EQ(test::read_file(prive), "2019-06-07 08:09:10\nsomeone's");
        if (c.par_la_sonde) {
            EXPECT_FALSE(probe.demandeurs().empty());
        }
    }
}

// A file the worker leaves where it is, already in its target folder, is
// not handed over again while it and the rules stay as they are; once it
// changes it is looked at again.
TEST(AutoPassDates, AFileLeftInItsTargetFolderIsNotHandedOverAgainUntilItChanges) {
    AutoEngineFixture f;
    const fs::path cible = dossier_pour(f.d, f.w / "chanson.mp3", jour_de(2011), f.host);
    // Its target folder depends on no date: a song goes to one folder.
    ASSERT_EQ(cible, dossier_pour(f.d, f.w / "chanson.mp3", jour_de(2019), f.host));
    fs::create_directories(cible);
    f.host.cfg.dossiers = {cible.string()};
    f.regler();
    f.avancer(3);
    f.passe();
    const fs::path p = f.dir.write(fs::relative(cible / "chanson.mp3", f.dir.path()), "ID3 chanson");
    f.passe();
    f.avancer(31);
    f.engine->_auto_traiter();
    ASSERT_TRUE(f.engine->_auto_travail_en_cours) << "the ready file was not handed over";
    ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }));
    for (int i = 0; i < 3; ++i) {
        f.avancer(31);
        f.engine->_auto_traiter();
        EXPECT_FALSE(f.engine->_auto_travail_en_cours) << "handed over again, pass " << i;
        f.engine->attendre_lot();
        AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; });
    }
    std::ofstream(p, std::ios::app) << " remix";
    f.passe();
    f.avancer(31);
    f.engine->_auto_traiter();
    EXPECT_TRUE(f.engine->_auto_travail_en_cours) << "a changed file is not looked at again";
    ASSERT_TRUE(AutoEngineFixture::pomper([&] { return !f.engine->_auto_travail_en_cours; }));
    EXPECT_TRUE(fs::exists(p));
    EXPECT_TRUE(f.engine->_auto_activite.empty());
}

// The worker dates the file it holds open: a file swapped for a link to
// someone's private file once the worker opened it, and put back before its
// move, is filed under its own date.
TEST(AutoPassDates, TheWorkerDatesTheFileItHoldsNotWhatItsPathHolds) {
    const struct {
        const char* cas;
        const char* nom;
    } cas[] = {
        {"a video the probe dates", "film.mkv"},
        {"a document dated by its time", "lettre.txt"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        test::AutoLotFixture f;
        HangingProbe probe("none");
        probe.liberer();
        const fs::path v = f.dir.write(fs::path("W") / c.nom, "2011-06-07 08:09:10\nmine");
        dater(v, 2011, 6, 7);
        const fs::path prive = f.dir.write(fs::path("prive") / c.nom, "2019-06-07 08:09:10\nsomeone's");
        dater(prive, 2019, 6, 7);
        AutoBatchItem item = f.item_de(v);
        item.dossier_cible.clear();

        const auto config = _auto_config_operation("FR", "chiffre_nom", sorting::SortConfig::defaults().categories,
                                                   plan_tri_recommande());
        test::FakeOperationContext ctx;
        OptionsLot o = f.options();
        const fs::path tenu = f.w / ".tenu";
        bool echange = false;
        o.destination = [&](const fs::path& racine, const fs::path& fichier, int fd) {
            std::error_code ec;
            fs::rename(v, tenu, ec);
            fs::create_symlink(prive, v, ec);
            echange = !ec;
            const fs::path d = _auto_dossier_cible(racine, fichier, fd, config, ctx, "FR");
            fs::remove(v, ec);
            fs::rename(tenu, v, ec);
            return d;
        };
        const ResultatLot r = _auto_worker_lot({item}, o);
        ASSERT_TRUE(echange);
        ASSERT_EQ(r.faits.size(), 1u);
        test::FakeOperationContext autre;
        const auto date_de = [&](int annee) {
            return sorting::_construire_chemin_destination(f.d, v, &config, autre, "FR",
                                                           [&] { return jour_de(annee); });
        };
        const fs::path range(r.faits[0].dst.value_or(""));
        EXPECT_EQ(range.parent_path(), date_de(2011));
        EXPECT_NE(range.parent_path(), date_de(2019));
        EXPECT_EQ(test::read_file(range), "2011-06-07 08:09:10\nmine");
        EXPECT_EQ(test::read_file(prive), "2019-06-07 08:09:10\nsomeone's");
    }
}

// Fifty identical videos planted in a watched folder: each is a duplicate
// of the first, and each comparison wants both videos' dates. The worker
// starts the probe once per file and reuses its answer for the rest of the
// batch.
TEST(AutoPassDates, FiftyIdenticalPlantedVideosAreEachProbedOnceInTheirBatch) {
    if (!enfants_par_fil()) GTEST_SKIP() << "no per-thread children list in /proc";
    test::AutoLotFixture f;
    HangingProbe probe("none");
    probe.liberer();
    std::vector<AutoBatchItem> lot;
    for (int i = 0; i < 50; ++i) {
        const fs::path v = f.dir.write("W/v" + std::to_string(i) + ".mkv", "2011-06-07 08:09:10\nplanted");
        AutoBatchItem item = f.item_de(v);
        item.dossier_cible.clear();
        lot.push_back(std::move(item));
    }
    const auto config = _auto_config_operation("FR", "chiffre_nom", sorting::SortConfig::defaults().categories,
                                               plan_tri_recommande());
    test::FakeOperationContext ctx;
    OptionsLot o = f.options();
    o.destination = [&](const fs::path& racine, const fs::path& fichier, int fd) {
        return _auto_dossier_cible(racine, fichier, fd, config, ctx, "FR");
    };

    const ResultatLot r = _auto_worker_lot(lot, o);

    ASSERT_EQ(r.faits.size(), 50u);
    test::FakeOperationContext autre;
    const fs::path dossier_2011 = sorting::_construire_chemin_destination(f.d, f.w / "v0.mkv", &config, autre, "FR",
                                                                          [&] { return jour_de(2011); });
    int doublons = 0;
    for (const auto& e : r.faits) {
        const bool doublon = e.doublon.value_or(false);
        doublons += doublon ? 1 : 0;
        if (!doublon) {
            EXPECT_EQ(fs::path(e.dst.value_or("")).parent_path(), dossier_2011) << "dated by the probe";
        }
    }
    EXPECT_EQ(doublons, 49);
    EXPECT_EQ(probe.demandeurs().size(), 50u) << "one probe per file";
}
