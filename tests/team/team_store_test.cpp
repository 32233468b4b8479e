// Saving the shared team plan under its lock, the presence files, and what
// a hostile shared folder can and cannot make the program do.

#include "team/team_lock.h"
#include "team/team_store.h"

#include "support/plans.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quenza;
using namespace quenza::team;
using quenza::test::files_below;
using quenza::test::read_file;
using quenza::test::TempDir;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;
using quenza::test::plan_avec;

// Uses lstat, so a link reports its own time rather than its target's. The result is seconds times
// 1'000'000'000 plus the nanosecond part, so 2 s and 5 ns give 2'000'000'005. If lstat fails, the
// zero-initialised struct makes the result 0 and the test goes on, marked as failed.
std::int64_t mtime_ns(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Sets both the access and the modification time of an entry, which is how the tests give a lock
// or a plan a chosen age. The ASSERT returns from this helper only; the calling test still runs
// its next line.
void dater(const fs::path& p, Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    // The kernel wants whole seconds and a remainder below one second: 1'500'000'000 ns becomes 1
    // s and 500'000'000 ns. The first element is the access time, the second the modification
    // time.
    const struct timespec ts[2] = {{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)},
                                   {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
    // AT_SYMLINK_NOFOLLOW dates the entry itself, which matches the lstat in mtime_ns.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Lists the bare names directly inside a folder, dot files included and subfolders not entered.
// Directory order is unspecified, so the list is sorted to let tests compare it whole or index
// into it. A folder that can't be opened gives an empty list through ec, so an empty result stands
// for an empty folder as well as a missing one.
std::vector<std::string> noms(const fs::path& dossier) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Swaps two entries of one file system over and over (RENAME_EXCHANGE),
// as another account with write access to the share can, until stopped;
// then puts them back as they were.
class Echangeur {
public:
    // The thread starts in the constructor body, after the members have been initialised, so the
    // worker finds both paths, the flag and the counters ready for use.
    Echangeur(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) {
        fil_ = std::thread([this] {
            while (!fin_.load()) {
                // RENAME_EXCHANGE swaps the two names in one atomic step, so neither name is
                // missing at any instant and a reader sees one arrangement or the other. Both
                // paths must be on one file system.
                if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
                    ++echanges_;
                } else {
                    // The first failed swap ends the thread and keeps its errno. The tests compare
                    // it with EINVAL to tell a file system without the exchange from a real
                    // result, and skip in that case.
                    erreur_ = errno;
                    return;
                }
            }
        });
    }
    ~Echangeur() { arreter(); }
    // May be called more than once: the destructor calls it again after a test already has. The
    // second call finds the thread no longer joinable and an even count, so it changes nothing.
    void arreter() {
        fin_ = true;
        // The join has to come before the parity check below, since a worker still running could
        // swap again after the count was read.
        if (fil_.joinable()) fil_.join();
        // An odd count means the two entries are in each other's place. After 7 swaps one more is
        // made and the count becomes 8; after 8 nothing is left to do. Tests that look at the real
        // folder by its path need this to have run.
        if (echanges_ % 2 == 1 && ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
            ++echanges_;
        }
    }
    long echanges() const { return echanges_; }
    int erreur() const { return erreur_; }

private:
    fs::path a_, b_;
    // Atomic because the test thread sets it while the worker polls it. The two counters below are
    // atomic for the same reason, with the worker as their writer until it is joined.
    std::atomic<bool> fin_{false};
    std::atomic<long> echanges_{0};
    std::atomic<int> erreur_{0};
    std::thread fil_;
};

// Every entry made, removed or moved in one folder while it lives.
class Guet {
public:
    // The watch covers the one folder and not what lies below it. It records creations, deletions,
    // moves and content changes, not opens or reads. IN_NONBLOCK matters to vus(), which reads
    // until nothing is queued and would otherwise wait there for an event that may not come.
    explicit Guet(const fs::path& dossier) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, dossier.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY);
        }
    }
    ~Guet() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Drains the queued events and returns the entry names in the order they happened, with
    // repeats kept. Events are consumed by reading, so a second call returns only what happened
    // since the first.
    std::vector<std::string> vus() {
        std::vector<std::string> out;
        // The kernel writes inotify_event records straight into this buffer and the loop reads
        // them in place, so it needs the alignment of that struct. One read may return several
        // records.
        alignas(struct inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const struct inotify_event*>(buf + i);
                // The length is zero when the event concerns the watched folder itself and not an
                // entry in it; "?" keeps such an event visible, so a comparison with an empty list
                // still fails.
                out.push_back(e->len ? e->name : "?");
                // Records vary in size: a fixed header, then a name field whose length counts its
                // padding zeros. A 12-letter name such as victime.json is padded to 16 bytes, so
                // with the 16-byte header the next record starts 32 bytes on.
                i += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
            }
        }
        return out;
    }

private:
    int fd_;
};

// Gives every test its own temporary directory holding an empty share, one station identity and a
// clock that moves only when a test moves it. The team folder inside the share is not made here,
// so a test starts with no plan, no lock and no versions.
class TeamStore : public ::testing::Test {
protected:
    TeamStore() { fs::create_directories(partage_); }

    // Runs one save as this fixture's station. Without a base no conflict test is made; with
    // creation set, the save is refused when a plan file already stands. The clock is passed as a
    // function reading maintenant_, so a test that advances the member changes the time used by
    // its next save.
    IssueEcriture ecrire(const sorting::SortingPlan& plan, std::optional<RevisionStamp> base = std::nullopt,
                         bool creation = false, Json code = nullptr) {
        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan;
        d.code = std::move(code);
        d.base = std::move(base);
        d.creation = creation;
        return _equipe_ecrire(d, id_, [this] { return maintenant_; });
    }
    // These three paths are the layout the tests rely on. Several tests spell the same names out
    // as "Partage/QUENZA_Equipe/..." when calling dir_.write, so a change here has to be made in
    // those strings too.
    fs::path equipe() const { return partage_ / "QUENZA_Equipe"; }
    fs::path fichier() const { return equipe() / "plan_equipe.json"; }
    fs::path verrou() const { return equipe() / "plan_equipe.lock"; }

    // Must stay declared before partage_, whose initialiser uses it; members are initialised in
    // declaration order.
    TempDir dir_;
    fs::path partage_ = dir_ / "Partage";
    // The first two fields are the computer and the user name, shown together as "POSTE1 (jean)"
    // in a saved plan. The third is a fallback account name that counts for the station's id but
    // not for the author of a plan.
    IdentitePoste id_{"POSTE1", "jean", ""};
    // Read once when the fixture is built. Lock ages and dated version names are worked out from
    // this value, so a limit such as exactly thirty seconds can be tested whatever time the test
    // itself takes.
    Clock::time_point maintenant_ = Clock::now();
};

}  // namespace

// The whole folder listing is compared, so a leftover lock, a temporary file or an early versions
// folder would each fail the test.
TEST_F(TeamStore, TheFirstSaveOfANewTeamIsRevisionOneWithoutVersionsOrLock) {
    const IssueEcriture r = ecrire(plan_avec("Clients"), std::nullopt, true);
    ASSERT_TRUE(r.ok) << r.erreur << " " << r.raison;
    EXPECT_EQ(noms(equipe()), (std::vector<std::string>{"plan_equipe.json"}));
    const Json doc = Json::parse(read_file(fichier()));
    EXPECT_EQ(doc.at("version"), 2);
    EXPECT_EQ(doc.at("revision"), 1);
    EXPECT_EQ(doc.at("modifie_par"), "POSTE1 (jean)");
    EXPECT_EQ(doc.at("modifie_le"), heure_iso_locale(maintenant_));
    EXPECT_TRUE(doc.at("code").is_null());
    // Parsing and dumping again must give the same bytes, which pins the layout and key order of
    // the file and not only its values.
    EXPECT_EQ(read_file(fichier()), dump_json(doc)) << "two-space indent, keys in file order";
    ASSERT_TRUE(r.ecrit);
    EXPECT_EQ(r.ecrit->revision, 1);
    EXPECT_EQ(r.ecrit->plan.regles.at(0).dossier, "Clients");

    // Only the author's text changes here. The base still comes from the record the first save
    // returned, so the second save is accepted although it is signed differently.
    id_.username.clear();
    ASSERT_TRUE(ecrire(plan_avec("B"), _equipe_revision(&*r.ecrit)).ok);
    EXPECT_EQ(Json::parse(read_file(fichier())).at("modifie_par"), "POSTE1") << "no user name, no brackets";
}

// Creation is refused because of the file's presence alone, whatever it holds. The same unreadable
// contents give "illisible" when the save is not a creation, so the two answers must not be
// merged.
TEST_F(TeamStore, CreatingWhereAnyPlanFileStandsIsRefusedAndTouchesNothing) {
    const struct {
        const char* nom;
        std::string contenu;
    } cas[] = {{"Readable", R"({"revision": 3})"}, {"InvalidJson", "{"}, {"ByteOrderMark", "\xEF\xBB\xBF{}"}};
    for (const auto& c : cas) {
        dir_.write("Partage/QUENZA_Equipe/plan_equipe.json", c.contenu);
        const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
        EXPECT_FALSE(r.ok) << c.nom;
        EXPECT_EQ(r.erreur, "existe") << c.nom;
        // Compared byte for byte, so even a rewrite with equal JSON would show.
        EXPECT_EQ(read_file(fichier()), c.contenu) << c.nom;
        EXPECT_FALSE(fs::exists(verrou())) << c.nom;
    }
}

TEST_F(TeamStore, ASaveOnTheCurrentVersionKeepsAByteCopyOfItWithItsTimes) {
    const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
    ASSERT_TRUE(r1.ok);
    const std::string avant = read_file(fichier());
    // The plan is dated an hour back so that the copy's time can tell the cases apart: a copy
    // stamped with the moment it was made would differ by about 3600 s from the value expected
    // below.
    const auto t_avant = Clock::now() - 3600s;
    dater(fichier(), t_avant);
    // The clock moves between the saves so that the name check shows which moment is used: the
    // copy carries the time of the save that replaces the plan, not the time the old plan was
    // written.
    maintenant_ += 5s;
    const IssueEcriture r2 = ecrire(plan_avec("Deux"), _equipe_revision(&*r1.ecrit));
    ASSERT_TRUE(r2.ok) << r2.erreur << " " << r2.raison;
    EXPECT_EQ(r2.ecrit->revision, 2);
    const std::vector<std::string> copies = noms(equipe() / "versions");
    ASSERT_EQ(copies.size(), 1u);
    // The number is the revision being replaced, so saving revision 2 leaves a copy named v1.
    EXPECT_EQ(copies[0], "plan_equipe_v1_" + heure_compacte_locale(maintenant_) + ".json");
    EXPECT_EQ(read_file(equipe() / "versions" / copies[0]), avant);
    EXPECT_EQ(mtime_ns(equipe() / "versions" / copies[0]),
              std::chrono::duration_cast<std::chrono::nanoseconds>(t_avant.time_since_epoch()).count());
    EXPECT_EQ(Json::parse(read_file(fichier())).at("revision"), 2);
}

// Two rules about the copy in one test: a name already in use gets a "-2" suffix and its holder is
// left alone, and a copy that can't be made stops the save before the plan is touched.
TEST_F(TeamStore, AVersionCopyNeverReplacesAnotherAndItsFailureFailsTheSave) {
    const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
    ASSERT_TRUE(r1.ok);
    const std::string nom = "plan_equipe_v1_" + heure_compacte_locale(maintenant_) + ".json";
    dir_.write("Partage/QUENZA_Equipe/versions/" + nom, "une autre copie");
    const IssueEcriture r2 = ecrire(plan_avec("Deux"), _equipe_revision(&*r1.ecrit));
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(read_file(equipe() / "versions" / nom), "une autre copie");
    EXPECT_TRUE(fs::exists(equipe() / "versions" / ("plan_equipe_v1_" + heure_compacte_locale(maintenant_) + "-2.json")));

    const std::string avant = read_file(fichier());
    {
        // The hook is called at the named steps of a save with the path concerned. A non-empty
        // error code makes that step fail, and an empty one lets it go on. The braces end the
        // fault before the checks below them.
        ScopedFauteEquipe faute([](EtapeEquipe e, const fs::path&) {
            return e == EtapeEquipe::Copie ? std::make_error_code(std::errc::io_error) : std::error_code{};
        });
        const IssueEcriture r3 = ecrire(plan_avec("Trois"), _equipe_revision(&*r2.ecrit));
        EXPECT_FALSE(r3.ok);
        EXPECT_EQ(r3.erreur, "hors_ligne");
    }
    EXPECT_EQ(read_file(fichier()), avant) << "no copy, no replacement";
    EXPECT_FALSE(fs::exists(verrou()));
}

// Occupies 200 names: for each of two revisions the plain dated name and the suffixes "-2" to
// "-100". Both saves must still succeed under some other name, and the planted entries must be
// found exactly as they were put.
TEST_F(TeamStore, EveryDatedVersionNamePlantedStillLetsTheSaveKeepItsCopyAndFollowsNothing) {
    // Anyone can compute the dated names of this second and the next and
    // plant something at each: dangling links, links to a private file,
    // plain files.
    const fs::path prive = dir_.write("prive/notes.txt", "à moi");
    IssueEcriture r = ecrire(plan_avec("Un"), std::nullopt, true);
    ASSERT_TRUE(r.ok);
    fs::create_directories(equipe() / "versions");
    std::map<std::string, std::string> plantes;  // name -> link target, or "=" + content
    // Revision 2 is given names dated one second later because the save loop further down advances
    // the clock by 1 s after replacing revision 1. The two must stay in step, or the second save
    // would find its names free.
    for (int revision = 1; revision <= 2; ++revision) {
        const std::string base =
            "plan_equipe_v" + std::to_string(revision) + "_" + heure_compacte_locale(maintenant_ + (revision - 1) * 1s);
        for (int n = 1; n <= 100; ++n) {
            const std::string nom = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
            const fs::path p = equipe() / "versions" / nom;
            // Three kinds of entry take turns. Multiples of 3 are links to files that don't exist,
            // where a create following links would make one; 1, 4, 7 and so on link to an existing
            // private file, which a write following links would alter; the rest are plain files.
            switch (n % 3) {
                case 0:
                    fs::create_symlink(dir_ / "prive" / ("cree_" + std::to_string(n)), p);
                    plantes[nom] = (dir_ / "prive" / ("cree_" + std::to_string(n))).string();
                    break;
                case 1:
                    fs::create_symlink(prive, p);
                    plantes[nom] = prive.string();
                    break;
                default:
                    // dir_.write takes a path below the temporary directory, hence the conversion
                    // from the full path.
                    dir_.write(fs::relative(p, dir_.path()), "plante " + nom);
                    plantes[nom] = "=plante " + nom;
            }
        }
    }

    std::vector<std::string> remplaces;
    for (int i = 0; i < 2; ++i) {
        // The bytes are kept before each save, as they are what the copy made by that save must
        // contain.
        remplaces.push_back(read_file(fichier()));
        r = ecrire(plan_avec("Suite" + std::to_string(i)), _equipe_revision(&*r.ecrit));
        ASSERT_TRUE(r.ok) << "save " << i << ": " << r.erreur << " " << r.raison;
        maintenant_ += 1s;
    }
    EXPECT_EQ(Json::parse(read_file(fichier())).at("revision"), 3);

    std::vector<std::string> copies;
    for (const std::string& nom : noms(equipe() / "versions")) {
        const fs::path p = equipe() / "versions" / nom;
        auto it = plantes.find(nom);
        // Any name that was not planted must have been made by the saves. Since the listing is
        // sorted, the copy of revision 1 comes before that of revision 2, which the indexing by i
        // further down relies on.
        if (it == plantes.end()) {
            copies.push_back(nom);
            continue;
        }
        if (it->second.front() == '=') {
            EXPECT_FALSE(fs::is_symlink(p)) << nom;
            EXPECT_EQ(read_file(p), it->second.substr(1)) << nom;
        } else {
            ASSERT_TRUE(fs::is_symlink(p)) << nom;
            EXPECT_EQ(fs::read_symlink(p).string(), it->second) << nom;
        }
        // Erasing what was found again leaves only the missing entries, so an empty map at the end
        // means that none disappeared.
        plantes.erase(it);
    }
    EXPECT_TRUE(plantes.empty()) << "a planted entry was removed or replaced";
    ASSERT_EQ(copies.size(), 2u) << "one copy per replaced plan";
    for (int i = 0; i < 2; ++i) {
        // The clock has moved 2 s since the start, so i = 0 looks 2 s back and i = 1 looks 1 s
        // back, the moments of the two saves. The closing dot fixes the revision and the stamp;
        // what follows it is left open, as the usual suffixes were taken.
        const std::string debut =
            "plan_equipe_v" + std::to_string(i + 1) + "_" + heure_compacte_locale(maintenant_ - (2 - i) * 1s) + ".";
        EXPECT_EQ(copies[i].rfind(debut, 0), 0u) << copies[i] << ": still a copy of its revision";
        EXPECT_FALSE(fs::is_symlink(equipe() / "versions" / copies[i]));
        EXPECT_EQ(read_file(equipe() / "versions" / copies[i]), remplaces[i]);
    }
    EXPECT_EQ(noms(prive.parent_path()), std::vector<std::string>{"notes.txt"}) << "nothing made through a link";
    EXPECT_EQ(read_file(prive), "à moi");
}

TEST_F(TeamStore, ASaveOverAnotherVersionIsAConflictThatNamesIt) {
    const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
    ASSERT_TRUE(r1.ok);
    RevisionStamp base = _equipe_revision(&*r1.ecrit);
    // The revision number is left equal and only the time differs, so this passes only if the save
    // compares more than the number. Two plans can carry the same revision after a folder has been
    // restored or made anew.
    base.modifie_le = "2000-01-01T00:00:00";
    const std::string avant = read_file(fichier());
    const IssueEcriture r = ecrire(plan_avec("Deux"), base);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erreur, "conflit");
    ASSERT_TRUE(r.conflit);
    EXPECT_EQ(r.conflit->modifie_par, "POSTE1 (jean)");
    EXPECT_EQ(read_file(fichier()), avant);
    // The conflict is found before anything is kept: a refused save leaves no copy behind.
    EXPECT_FALSE(fs::exists(equipe() / "versions"));

    EXPECT_TRUE(ecrire(plan_avec("Trois")).ok) << "no base, no conflict test";
}

TEST_F(TeamStore, AnUnreachableSharedFolderIsOffline) {
    // Covers an empty path, a folder that doesn't exist and a path that is a plain file. The three
    // must give the same answer, as the user can do nothing different about them.
    for (const fs::path& dossier : {fs::path(), dir_ / "Absent", dir_.write("un_fichier", "x")}) {
        DemandeEcriture d;
        d.dossier = dossier;
        const IssueEcriture r = _equipe_ecrire(d, id_, [this] { return maintenant_; });
        EXPECT_EQ(r.erreur, "hors_ligne") << dossier;
    }
    {
        // An input/output error while writing counts as the share being out of reach, unlike the
        // permission errors in the next test. The lock taken before the write has to be gone
        // afterwards.
        ScopedFauteEquipe faute([](EtapeEquipe e, const fs::path&) {
            return e == EtapeEquipe::Ecrire ? std::make_error_code(std::errc::io_error) : std::error_code{};
        });
        EXPECT_EQ(ecrire(plan_avec("X"), std::nullopt, true).erreur, "hors_ligne");
    }
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_FALSE(fs::exists(verrou()));
}

// Goes through nine combinations, three steps by three error codes. Each must be told as a
// read-only share; an answer of "occupe" would have the user wait for a lock that nobody holds.
TEST_F(TeamStore, AReadOnlyShareIsToldAsSuchNotAsABusyLock) {
    for (EtapeEquipe etape : {EtapeEquipe::Verrou, EtapeEquipe::Ecrire, EtapeEquipe::Dossier}) {
        for (std::errc e : {std::errc::permission_denied, std::errc::read_only_file_system,
                            std::errc::operation_not_permitted}) {
            ScopedFauteEquipe faute([&](EtapeEquipe s, const fs::path& p) {
                // The shared folder itself stays reachable: only what is made in it is refused.
                return s == etape && p != partage_ ? std::make_error_code(e) : std::error_code{};
            });
            EXPECT_EQ(ecrire(plan_avec("X"), std::nullopt, true).erreur, "lecture_seule") << static_cast<int>(etape);
        }
    }
    EXPECT_FALSE(fs::exists(fichier()));
}

// The limit is exclusive: at 30 s the lock still holds and at 31 s it is broken. A refused save
// must leave the other station's lock byte for byte as it was.
TEST_F(TeamStore, ALockIsStaleOnlyWhenStrictlyOlderThanThirtySeconds) {
    const struct {
        const char* nom;
        std::chrono::seconds age;
        bool pris;
    } cas[] = {{"TenSeconds", 10s, false}, {"ExactlyThirty", 30s, false}, {"ThirtyOne", 31s, true}};
    for (const auto& c : cas) {
        // Starts each case without a plan; creation would otherwise be refused with "existe" once
        // a case had succeeded.
        fs::remove_all(equipe());
        dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "x"})");
        // The age is set through the file's modification time. The "t" inside the lock is just "x"
        // here, so the text can't be what decides.
        dater(verrou(), maintenant_ - c.age);
        const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
        EXPECT_EQ(r.ok, c.pris) << c.nom;
        if (c.pris) {
            EXPECT_FALSE(fs::exists(verrou())) << c.nom;
            EXPECT_EQ(noms(equipe()), (std::vector<std::string>{"plan_equipe.json"})) << "no tombstone left";
        } else {
            EXPECT_EQ(r.erreur, "occupe") << c.nom;
            EXPECT_EQ(read_file(verrou()), R"({"poste": "AUTRE", "t": "x"})") << c.nom;
            EXPECT_FALSE(fs::exists(fichier())) << c.nom;
        }
    }
}

TEST_F(TeamStore, TheLockReadsAsOneLineWithAsciiEscapes) {
    EXPECT_EQ(contenu_verrou("PÉ\"1", "2025-03-07T14:05:09"), "{\"poste\": \"P\\u00c9\\\"1\", \"t\": \"2025-03-07T14:05:09\"}");
    const PriseVerrou p = _equipe_prendre_verrou(dir_ / "v.lock", "POSTE1", "2025-03-07T14:05:09", maintenant_);
    ASSERT_EQ(p.issue, IssueVerrou::Pris);
    EXPECT_EQ(read_file(dir_ / "v.lock"), "{\"poste\": \"POSTE1\", \"t\": \"2025-03-07T14:05:09\"}");
    EXPECT_TRUE(verrou_toujours_tenu(p.verrou));
    // The second attempt uses the same moment, so the first lock has no age to make it stale and
    // the answer is that it is busy.
    EXPECT_EQ(_equipe_prendre_verrou(dir_ / "v.lock", "POSTE2", "t", maintenant_).issue, IssueVerrou::Occupe);
    liberer_verrou(p.verrou);
    EXPECT_FALSE(fs::exists(dir_ / "v.lock"));
}

// Holding a lock means holding the file that was made, not the name. When another file stands at
// that name, the check reports the loss and the release leaves the file alone.
TEST_F(TeamStore, AStationReleasesOnlyItsOwnLock) {
    const PriseVerrou p = _equipe_prendre_verrou(dir_ / "v.lock", "POSTE1", "t", maintenant_);
    ASSERT_EQ(p.issue, IssueVerrou::Pris);
    // Broken by another station (a save that outlived 30 s), then taken by a third.
    fs::remove(dir_ / "v.lock");
    dir_.write("v.lock", R"({"poste": "TROIS", "t": "t"})");
    EXPECT_FALSE(verrou_toujours_tenu(p.verrou));
    liberer_verrou(p.verrou);
    EXPECT_EQ(read_file(dir_ / "v.lock"), R"({"poste": "TROIS", "t": "t"})");
}

// The lock is broken (its save outlived 30 s) and taken by another station
// between the holder's last look at it and its removal: the other
// station's lock stays, and nothing is left beside it.
TEST_F(TeamStore, ALockTakenOverJustBeforeItsReleaseIsLeftToItsNewHolder) {
    const PriseVerrou p = _equipe_prendre_verrou(dir_ / "v.lock", "POSTE1", "t", maintenant_);
    ASSERT_EQ(p.issue, IssueVerrou::Pris);
    const std::string autre = R"({"poste": "TROIS", "t": "t"})";
    // Makes the swap happen once even if the step is reached again, and lets the ASSERT after the
    // block prove that the hook ran. Without that proof the test would pass on a release that
    // never came to the removal step.
    bool fait = false;
    {
        ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path& chemin) {
            // The hook runs when the removal is about to happen, after the holder's own check. An
            // ownership check made only before this step would delete the new holder's file.
            if (e == EtapeEquipe::Supprimer && chemin.filename() == "v.lock" && !fait) {
                fait = true;
                fs::remove(dir_ / "v.lock");
                dir_.write("v.lock", autre);
            }
            return std::error_code{};
        });
        liberer_verrou(p.verrou);
    }
    ASSERT_TRUE(fait);
    EXPECT_EQ(read_file(dir_ / "v.lock"), autre);
    // The whole directory is listed to catch a lock moved aside under another name and left there.
    // "Partage" is the share made by the fixture.
    EXPECT_EQ(noms(dir_.path()), (std::vector<std::string>{"Partage", "v.lock"}));
    // Its own lock, as found, is removed.
    fs::remove(dir_ / "v.lock");
    const PriseVerrou q = _equipe_prendre_verrou(dir_ / "v.lock", "POSTE1", "t", maintenant_);
    ASSERT_EQ(q.issue, IssueVerrou::Pris);
    liberer_verrou(q.verrou);
    EXPECT_EQ(noms(dir_.path()), std::vector<std::string>{"Partage"});
}

TEST_F(TeamStore, ASaveWhoseLockWasTakenAwayMeanwhileIsNotReportedAsSaved) {
    ASSERT_TRUE(ecrire(plan_avec("Un"), std::nullopt, true).ok);
    // The base is read back from disk here and not taken from the first save's result, so this
    // also shows that a stamp from a read is accepted by a save.
    const RevisionStamp base = _equipe_revision(_equipe_lire(partage_));
    // While the plan is written, another station breaks the lock and takes
    // its own.
    ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path&) {
        // Changing the lock in the middle of the write means that the check made when it was taken
        // is not enough: ownership must be looked at again before the save may report success.
        if (e == EtapeEquipe::Ecrire) {
            fs::remove(verrou());
            dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "t"})");
        }
        return std::error_code{};
    });
    const IssueEcriture r = ecrire(plan_avec("Deux"), base);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erreur, "occupe");
    EXPECT_EQ(read_file(verrou()), R"({"poste": "AUTRE", "t": "t"})") << "the other station's lock stays";
}

// Another program moves the team folder away (or deletes it) and makes a
// new one while a save is under way: the save worked in a folder no other
// station reads any more, so it is not reported as saved.
TEST_F(TeamStore, ATeamFolderMovedAwayDuringASaveIsNotReportedAsSaved) {
    const struct {
        const char* nom;
        // The step at which the folder is exchanged. At Verrou the save has not yet read the plan
        // under its lock; at Copie it has read it and is keeping the old version.
        EtapeEquipe etape;
        bool vide;  // the new folder is made empty, else with the old plan
    } cas[] = {{"BeforeTheLock", EtapeEquipe::Verrou, true},
               {"AfterTheRead", EtapeEquipe::Copie, false},
               {"AfterTheReadIntoAnEmptyFolder", EtapeEquipe::Copie, true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Clears what the previous case moved away; the rename below would fail on a folder that
        // is not empty.
        fs::remove_all(dir_ / "ailleurs");
        fs::remove_all(partage_);
        fs::create_directories(partage_);
        const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
        ASSERT_TRUE(r1.ok);
        const std::string plan_un = read_file(fichier());
        bool fait = false;
        // The lambda is called on the spot so that the fault ends with the save and doesn't act
        // during the checks, while r2 can still be const.
        const IssueEcriture r2 = [&] {
            ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path&) {
                if (e == c.etape && !fait) {
                    fait = true;
                    // A rename keeps the folder itself and changes only its path. Anything the
                    // save holds open now belongs to "ailleurs", while a path looked up again
                    // leads to the new folder.
                    fs::rename(equipe(), dir_ / "ailleurs");
                    fs::create_directories(equipe());
                    // With the old plan put back, the new folder looks just like the one that was
                    // read. Comparing contents would not show the exchange; the save has to notice
                    // that the folder is another one.
                    if (!c.vide) dir_.write("Partage/QUENZA_Equipe/plan_equipe.json", plan_un);
                }
                return std::error_code{};
            });
            return ecrire(plan_avec("Deux"), _equipe_revision(&*r1.ecrit));
        }();
        ASSERT_TRUE(fait);
        EXPECT_FALSE(r2.ok);
        EXPECT_EQ(r2.erreur, "hors_ligne");
        if (c.vide) {
            EXPECT_FALSE(fs::exists(fichier()));
        } else {
            EXPECT_EQ(read_file(fichier()), plan_un);
        }
        EXPECT_EQ(read_file(dir_ / "ailleurs" / "plan_equipe.json"), plan_un) << "nothing written where no one looks";
        EXPECT_FALSE(fs::exists(verrou()));
        EXPECT_FALSE(fs::exists(dir_ / "ailleurs" / "plan_equipe.lock"));
        // noms() also returns an empty list for a missing folder, so this holds for the case
        // stopped before any versions folder was made.
        EXPECT_TRUE(noms(dir_ / "ailleurs" / "versions").empty()) << "no copy of a plan that was not replaced";
    }
}

// The copy of a save that replaced nothing is taken back only while it is
// the file made: another file put at its name between the look at it and
// its removal (another station's copy) stays, and nothing is left beside it.
TEST_F(TeamStore, AFilePutAtTheNameOfACopyTakenBackJustBeforeItsRemovalStays) {
    const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
    ASSERT_TRUE(r1.ok);
    const fs::path versions = dir_ / "ailleurs" / "versions";
    const std::string autre = "la copie d'un autre poste";
    std::string copie;
    bool deplace = false;
    const IssueEcriture r2 = [&] {
        // Works in two stages. The first Copie step moves the team folder, which makes the save
        // give up; the later Supprimer step, when the copy is being taken back, puts a different
        // file at the copy's name.
        ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path& chemin) {
            if (e == EtapeEquipe::Copie && !deplace) {
                // The team folder moved away once the copy is under way: the
                // save replaces nothing and takes its copy back.
                deplace = true;
                fs::rename(equipe(), dir_ / "ailleurs");
                fs::create_directories(equipe());
            } else if (e == EtapeEquipe::Supprimer && chemin.parent_path().filename() == "versions" &&
                       copie.empty()) {
                // The name is learned from the path given to the hook, as the save picks it. Once
                // filled in, it also stops this branch from running a second time.
                copie = chemin.filename().string();
                // Goes through "ailleurs" because the folder holding the copy has been moved
                // there; the path through the share now leads to the new empty folder.
                fs::remove(versions / copie);
                dir_.write("ailleurs/versions/" + copie, autre);
            }
            return std::error_code{};
        });
        return ecrire(plan_avec("Deux"), _equipe_revision(&*r1.ecrit));
    }();
    ASSERT_TRUE(deplace);
    ASSERT_FALSE(copie.empty()) << "the copy is taken back";
    EXPECT_FALSE(r2.ok);
    EXPECT_EQ(read_file(versions / copie), autre);
    // One name only: the copy was neither removed in the other file's place nor left beside it
    // under a temporary name.
    EXPECT_EQ(noms(versions), std::vector<std::string>{copie});
}

// A station whose lock was broken (its clock, a save slower than 30 s)
// may reach the write after another station saved: what that station saved
// stays, whether a plan stood there before or not.
TEST_F(TeamStore, APlanAnotherStationSavedDuringTheWriteIsNeverWrittenOver) {
    // The two cases differ in what the final step must guard against: replacing a plan newer than
    // the one read, and creating over a plan that appeared after the name was seen free.
    for (const bool plan_avant : {true, false}) {
        SCOPED_TRACE(plan_avant ? "over a plan" : "where no plan stood");
        fs::remove_all(partage_);
        fs::create_directories(equipe());
        std::optional<RevisionStamp> base;
        if (plan_avant) {
            ASSERT_TRUE(ecrire(plan_avec("Un"), std::nullopt, true).ok);
            base = _equipe_revision(_equipe_lire(partage_));
        }
        const std::string autre = R"({"autre": "poste"})";
        ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path&) {
            if (e == EtapeEquipe::Ecrire) {
                // The other plan is written under a temporary name and renamed into place, so the
                // name leads to a new file, as after a real save, and not to the old file with new
                // contents.
                dir_.write("Partage/QUENZA_Equipe/autre.tmp", autre);
                fs::rename(equipe() / "autre.tmp", fichier());
            }
            return std::error_code{};
        });
        const IssueEcriture r = ecrire(plan_avec("Deux"), base);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.erreur, "occupe");
        EXPECT_EQ(read_file(fichier()), autre);
        std::vector<std::string> noms;
        for (const fs::path& f : files_below(equipe())) {
            // Keeps only files directly in the team folder, so a kept copy below versions doesn't
            // count. The local list hides the helper of the same name inside this loop.
            if (f.parent_path() == equipe()) noms.push_back(f.filename().string());
        }
        EXPECT_EQ(noms, std::vector<std::string>{"plan_equipe.json"}) << "no temporary and no lock left";
    }
}

// A plan that can't be understood must not be taken for a missing one: the save would then start
// again at revision 1 over a file that may be half copied or written by another program.
TEST_F(TeamStore, AnUnreadablePlanFileIsNeverOverwrittenAtRevisionOne) {
    ASSERT_TRUE(ecrire(plan_avec("Un"), std::nullopt, true).ok);
    const struct {
        const char* nom;
        std::string contenu;
    } cas[] = {{"ByteOrderMark", "\xEF\xBB\xBF{\"revision\": 9}"},
               {"HalfCopied", "{\"revision\": 9, \"plan\": {"},
               {"NotAnObject", "[9]"},
               {"RevisionNotANumber", "{\"revision\": \"neuf\"}"}};
    for (const auto& c : cas) {
        dir_.write("Partage/QUENZA_Equipe/plan_equipe.json", c.contenu);
        // Tried with no base and with a default-made one, as neither may serve as a way round the
        // refusal.
        for (const auto& base : {std::optional<RevisionStamp>{}, std::optional<RevisionStamp>{RevisionStamp{}}}) {
            const IssueEcriture r = ecrire(plan_avec("Deux"), base);
            EXPECT_FALSE(r.ok) << c.nom;
            EXPECT_EQ(r.erreur, "illisible") << c.nom;
            EXPECT_EQ(read_file(fichier()), c.contenu) << c.nom;
        }
    }
    // The unreadable file is not copied to versions either; the refusal comes before that step.
    EXPECT_FALSE(fs::exists(equipe() / "versions"));
    EXPECT_FALSE(fs::exists(verrou()));
}

// ------------------------------------------------------------------ hostile folders

TEST_F(TeamStore, APlantedLinkIsNeverReadThroughNorWrittenThrough) {
    // The link's target holds a valid plan object, so a refusal can't be put down to its contents.
    // Only the fact that it is a link is left as the reason.
    const fs::path victime = dir_.write("victime/.bashrc", R"({"revision": 4, "plan": {}})");
    fs::create_directories(equipe());
    fs::create_symlink(victime, fichier());
    EXPECT_FALSE(_equipe_lire(partage_)) << "a link to a local file is not read (nor copied to the share)";
    EXPECT_EQ(lire_plan_equipe(partage_).issue, IssuePlan::Illisible);
    EXPECT_EQ(ecrire(plan_avec("X")).erreur, "illisible");
    // Creating gives "existe" and an ordinary save "illisible" for the same link. The link counts
    // as something standing at the name even though it is not read.
    EXPECT_EQ(ecrire(plan_avec("X"), std::nullopt, true).erreur, "existe");
    EXPECT_EQ(read_file(victime), R"({"revision": 4, "plan": {}})");
    EXPECT_FALSE(fs::exists(equipe() / "versions"));

    // The team folder itself a link to one of this user's folders.
    fs::remove_all(equipe());
    fs::create_directories(dir_ / "config");
    fs::create_directory_symlink(dir_ / "config", equipe());
    EXPECT_EQ(ecrire(plan_avec("X"), std::nullopt, true).erreur, "obstacle");
    EXPECT_EQ(lire_plan_equipe(partage_).issue, IssuePlan::Illisible);
    IdentitePoste id{"POSTE1", "jean", ""};
    // The presence functions return an error, so true means that the write was refused.
    EXPECT_TRUE(ecrire_presence(partage_, id, record_presence(id, nullptr, "2025-01-01T00:00:00")));
    EXPECT_TRUE(noms(dir_ / "config").empty()) << "nothing written through the link";

    // The presence folder a link.
    fs::remove(equipe());
    fs::create_directories(equipe());
    fs::create_directory_symlink(dir_ / "config", equipe() / "postes");
    EXPECT_TRUE(ecrire_presence(partage_, id, record_presence(id, nullptr, "2025-01-01T00:00:00")));
    EXPECT_TRUE(noms(dir_ / "config").empty());
    // A valid presence file is put behind the link first; without it an empty listing would prove
    // nothing.
    dir_.write("config/p.json", R"({"id": "p"})");
    EXPECT_TRUE(_equipe_postes(partage_).empty()) << "nor listed through it";
}

// Opening a FIFO to read it normally waits for a writer, so the mistake guarded against here would
// show as a test that hangs, not as a failed comparison.
TEST_F(TeamStore, AFifoOrASparseHugeFileIsRefusedWithoutBlockingOrReading) {
    fs::create_directories(equipe());
    ASSERT_EQ(::mkfifo(fichier().c_str(), 0644), 0);
    EXPECT_EQ(lire_plan_equipe(partage_).issue, IssuePlan::Illisible);
    EXPECT_EQ(ecrire(plan_avec("X")).erreur, "illisible");
    fs::remove(fichier());

    {
        const int fd = ::open(fichier().c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to 8 GiB, 8'589'934'592 bytes, without writing data. It takes almost no
        // disk space where sparse files are supported, yet reading it whole would need that much
        // memory.
        ASSERT_EQ(::ftruncate(fd, 8LL << 30), 0);
        ::close(fd);
    }
    const LecturePlan l = lire_plan_equipe(partage_);
    EXPECT_EQ(l.issue, IssuePlan::Illisible);
    EXPECT_TRUE(l.fichier.octets.empty()) << "refused on its size, nothing read";
    EXPECT_EQ(ecrire(plan_avec("X")).erreur, "illisible");
    EXPECT_EQ(fs::file_size(fichier()), 8ULL << 30);
    fs::remove(fichier());

    // The same in the presence folder, among good files.
    fs::create_directories(equipe() / "postes");
    ASSERT_EQ(::mkfifo((equipe() / "postes" / "tube.json").c_str(), 0644), 0);
    {
        const int fd = ::open((equipe() / "postes" / "gros.json").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);
        ::close(fd);
    }
    dir_.write("Partage/QUENZA_Equipe/postes/bon.json", R"({"id": "bon"})");
    // One bad entry must not spoil the list: the FIFO and the 4 GiB file are passed over and the
    // good file is still returned.
    const auto postes = _equipe_postes(partage_);
    ASSERT_EQ(postes.size(), 1u);
    EXPECT_EQ(postes[0].fichier, "bon.json");
}

// ------------------------------------------------------------------ presence

TEST(TeamStation, IdentityIsComputerAndUserCleaned) {
    const struct {
        const char* nom;
        IdentitePoste id;
        const char* attendu;
    } cas[] = {
        {"Plain", {"PC-COMPTA", "compta user", ""}, "PC-COMPTA_compta_user"},
        {"UserFallback", {"POSTE1", "", "admin"}, "POSTE1_admin"},
        {"NoUser", {"POSTE1", "", ""}, "POSTE1"},
        {"NoComputerName", {"", "admin", ""}, "PC_admin"},
        {"AccentMadeUnderscoreStays", {"POSTE1", "café", ""}, "POSTE1_caf_"},
        {"TrailingUnderscoreRemoved", {"POSTE1", "admin_", ""}, "POSTE1_admin"},
        {"EmojiIsOneCodePoint", {"POSTE1", "a😀b", ""}, "POSTE1_a_b"},
        {"InvalidByteIsOne", {"POSTE1", "a\xFF" "b", ""}, "POSTE1_a_b"},
        {"Separators", {"..\\..\\x", "", ""}, ".._.._x"},
    };
    // "admin_" loses its last underscore while "café" keeps the one made from its accent, so
    // trailing underscores are taken off before characters are replaced. The emoji takes four
    // bytes and still gives one underscore, as replacement goes by character; an invalid byte
    // counts as one.
    for (const auto& c : cas) {
        EXPECT_EQ(_equipe_id_poste(c.id), c.attendu) << c.nom;
    }
    const IdentitePoste long_id{std::string(70, 'A'), std::string(30, 'b'), ""};
    // The id is limited to 80 characters: 70 letters A, one underscore, then room for 9 of the 30
    // letters b.
    EXPECT_EQ(_equipe_id_poste(long_id), std::string(70, 'A') + "_" + std::string(9, 'b'));
    EXPECT_EQ(IdentitePoste({"", "", "x"}).poste(), "PC");
    EXPECT_EQ(IdentitePoste({"P", "", "x"}).modifie_par(), "P") << "USER is no author";

    // A missing id and an empty one are kept apart: the null pointer gives "None.json" and the
    // empty string "PC.json". Backslashes become underscores, so an id can't add folders to the
    // path.
    EXPECT_EQ(nom_fichier_poste(nullptr), "None.json");
    const Json vide = "";
    EXPECT_EQ(nom_fichier_poste(&vide), "PC.json");
    const Json fuite = "..\\..\\Windows\\x";
    EXPECT_EQ(nom_fichier_poste(&fuite), ".._.._Windows_x.json");
}

TEST_F(TeamStore, APresenceFileHoldsItsKeysInOrder) {
    TeamPlanRecord info;
    info.modifie_le = "2025-03-07T14:05:09";
    const IdentitePoste id{"PC-COMPTA", "compta user", ""};
    // ASSERT_FALSE here means that no error came back. The postes folder doesn't exist beforehand,
    // so the write has to make it.
    ASSERT_FALSE(ecrire_presence(partage_, id, record_presence(id, &info, "2025-03-08T09:00:00")));
    const fs::path p = equipe() / "postes" / "PC-COMPTA_compta_user.json";
    // Compared as text because key order and indentation are part of the format. "plan" holds the
    // modification time of the plan this station knows, not its own time.
    EXPECT_EQ(read_file(p), R"({
  "id": "PC-COMPTA_compta_user",
  "poste": "PC-COMPTA",
  "utilisateur": "compta user",
  "vu": "2025-03-08T09:00:00",
  "plan": "2025-03-07T14:05:09"
})");
    EXPECT_TRUE(ecrire_presence(dir_ / "Absent", id, record_presence(id, nullptr, "x"))) << "no shared folder made";
    EXPECT_FALSE(fs::exists(dir_ / "Absent"));
}

// Of the eight entries made first only p1 is listed. The others fail one rule each: broken JSON,
// an upper-case extension, a temporary name, a folder, an array, a byte order mark and a link.
TEST_F(TeamStore, TheListingKeepsValidObjectsNewestFirstAtMostFifty) {
    dir_.write("Partage/QUENZA_Equipe/postes/p1.json", R"({"id": "p1", "vu": "2025-01-01T00:00:00"})");
    dir_.write("Partage/QUENZA_Equipe/postes/p2.json", "{");
    dir_.write("Partage/QUENZA_Equipe/postes/p3.JSON", R"({"id": "p3"})");
    dir_.write("Partage/QUENZA_Equipe/postes/p4.json.4312.tmp", R"({"id": "p4"})");
    fs::create_directories(equipe() / "postes" / "p5.json");
    dir_.write("Partage/QUENZA_Equipe/postes/p6.json", "[1]");
    dir_.write("Partage/QUENZA_Equipe/postes/p7.json", "\xEF\xBB\xBF{\"id\": \"p7\"}");
    fs::create_symlink(equipe() / "postes" / "p1.json", equipe() / "postes" / "p8.json");
    auto postes = _equipe_postes(partage_);
    ASSERT_EQ(postes.size(), 1u);
    EXPECT_EQ(postes[0].record.at("id"), "p1");

    fs::remove_all(equipe() / "postes");
    for (int i = 0; i < 60; ++i) {
        char vu[32];
        // The two-digit minute makes text order agree with time order: "09" sorts before "10",
        // where a bare "9" would not.
        std::snprintf(vu, sizeof vu, "2025-01-01T00:%02d:00", i);
        dir_.write("Partage/QUENZA_Equipe/postes/s" + std::to_string(i) + ".json",
                   "{\"id\": \"s" + std::to_string(i) + "\", \"vu\": \"" + vu + "\"}");
    }
    dir_.write("Partage/QUENZA_Equipe/postes/sans.json", R"({"id": "sans"})");
    postes = _equipe_postes(partage_);
    ASSERT_EQ(postes.size(), 50u);
    EXPECT_EQ(postes.front().record.at("id"), "s59");
    // Of s0 to s59 the fifty newest are s59 down to s10. The file without "vu" ranks below these
    // and is cut off as well.
    EXPECT_EQ(postes.back().record.at("id"), "s10");
    fs::remove_all(equipe() / "postes");
    dir_.write("Partage/QUENZA_Equipe/postes/a.json", R"({"id": "a"})");
    dir_.write("Partage/QUENZA_Equipe/postes/b.json", R"({"id": "b", "vu": "2025"})");
    postes = _equipe_postes(partage_);
    ASSERT_EQ(postes.size(), 2u);
    EXPECT_EQ(postes.back().record.at("id"), "a") << "no vu comes last";

    EXPECT_TRUE(_equipe_postes(dir_ / "Absent").empty());
}

TEST_F(TeamStore, RemovalDeletesTheListedEntryAndNothingOutsideThePresenceFolder) {
    // A record whose id is not its file name: its own file goes, not the one
    // its id names.
    dir_.write("Partage/QUENZA_Equipe/postes/copie.json", R"({"id": "POSTE2_marie"})");
    dir_.write("Partage/QUENZA_Equipe/postes/POSTE2_marie.json", R"({"id": "POSTE2_marie"})");
    const fs::path dehors = dir_.write("Partage/QUENZA_Equipe/dehors.json", "{}");
    // As with writing a presence, false means that no error came back. The name passed is the file
    // name from the listing, and the id inside the file plays no part.
    EXPECT_FALSE(retirer_presence(partage_, "copie.json"));
    EXPECT_EQ(noms(equipe() / "postes"), (std::vector<std::string>{"POSTE2_marie.json"}));
    // Refused forms: a path that climbs, the parent folder, an extension with no name, another
    // extension, an absolute path and an empty name. A name that is allowed but already gone is
    // also reported as an error, as the last line checks.
    for (const char* nom : {"../dehors.json", "..", ".json", "x.txt", "/tmp/x.json", ""}) {
        EXPECT_TRUE(retirer_presence(partage_, nom)) << nom;
    }
    EXPECT_TRUE(fs::exists(dehors));
    EXPECT_TRUE(retirer_presence(partage_, "deja_parti.json"));
}

TEST_F(TeamStore, TheCacheHoldsTheMemoryRecord) {
    TeamPlanRecord r;
    r.plan = plan_avec("Clients");
    r.revision = 3;
    r.code = Json::parse(R"({"sel": "00", "empreinte": "ab"})");
    r.modifie_le = "2025-03-07T14:05:09";
    r.modifie_par = "POSTE1";
    const fs::path cache = dir_ / "data" / "plan_equipe_cache.json";
    // The data folder is not made by the test, so the cache writer has to make it.
    ASSERT_FALSE(ecrire_cache(cache, r));
    EXPECT_EQ(read_file(cache), dump_json(record_en_memoire(r)));
    // Compares the record read back with the one written, so a field dropped on either side shows,
    // including the code object and the author.
    EXPECT_EQ(lire_cache(cache), r);
    // Valid JSON that is not an object counts as no cache, just like a missing file; the caller
    // gets an empty result and no error to handle.
    dir_.write("data/plan_equipe_cache.json", "[]");
    EXPECT_FALSE(lire_cache(cache));
    EXPECT_FALSE(lire_cache(dir_ / "absent.json"));
}

// ------------------------------------------------------------------ swapped folders

TEST_F(TeamStore, APresenceFolderSwappedForALinkDuringRemoveDeletesNothingOutside) {
    fs::create_directories(equipe() / "postes");
    const fs::path dehors = dir_ / "dehors";
    dir_.write("dehors/victime.json", "le fichier de l'utilisateur");
    fs::create_directory_symlink(dehors, partage_ / "leurre");
    // The test's own hold on the real presence folder, wherever it is moved.
    const int postes = ::open((equipe() / "postes").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(postes, 0);
    // Made after the outside file was written, so that the test's own write is not among the
    // events.
    Guet guet(dehors);
    Echangeur echange(equipe() / "postes", partage_ / "leurre");
    for (int i = 0; i < 2000; ++i) {
        // Puts the file back into the real folder for the next removal to find. The result of that
        // removal is ignored because it depends on which entry stood at the path at that instant;
        // only the effect outside is checked.
        const int fd = ::openat(postes, "victime.json", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
        (void)retirer_presence(partage_, "victime.json");
    }
    // Stops the thread and restores the original arrangement before anything is checked, on the
    // skipped path too.
    echange.arreter();
    ::close(postes);
    if (echange.erreur() == EINVAL) GTEST_SKIP() << "no RENAME_EXCHANGE on this file system";
    // Without at least one swap the test would have exercised nothing.
    EXPECT_GT(echange.echanges(), 0);
    EXPECT_EQ(guet.vus(), std::vector<std::string>{}) << "nothing made or removed outside the team folder";
    EXPECT_EQ(read_file(dehors / "victime.json"), "le fichier de l'utilisateur");
    EXPECT_EQ(noms(dehors), (std::vector<std::string>{"victime.json"}));
}

TEST_F(TeamStore, ATeamFolderSwappedForALinkDuringSavesMakesNothingOutside) {
    ASSERT_TRUE(ecrire(plan_avec("Un"), std::nullopt, true).ok);
    const fs::path dehors = dir_ / "dehors";
    fs::create_directories(dehors);
    fs::create_directory_symlink(dehors, partage_ / "leurre");
    Guet guet(dehors);
    Echangeur echange(equipe(), partage_ / "leurre");
    int faites = 0;
    for (int i = 0; i < 300; ++i) {
        // A second apart, so that each version copy gets a name of its own.
        maintenant_ += 1s;
        // Saves without a base, so an earlier failed round can't cause a conflict. Some saves are
        // expected to fail when they meet the link; only those reported done are counted.
        faites += ecrire(plan_avec("P" + std::to_string(i))).ok;
        (void)ecrire_presence(partage_, id_, record_presence(id_, nullptr, heure_iso_locale(maintenant_)));
        (void)_equipe_postes(partage_);
    }
    echange.arreter();
    if (echange.erreur() == EINVAL) GTEST_SKIP() << "no RENAME_EXCHANGE on this file system";
    EXPECT_GT(echange.echanges(), 0);
    EXPECT_EQ(guet.vus(), std::vector<std::string>{}) << "nothing made or removed outside the team folder";
    EXPECT_TRUE(noms(dehors).empty());
    EXPECT_FALSE(fs::exists(verrou()));
    // Every save reported done is the plan or one of its kept versions.
    const std::optional<TeamPlanRecord> lu = _equipe_lire(partage_);
    ASSERT_TRUE(lu);
    // The first save made revision 1 and each counted one adds 1, so 120 successes must give
    // revision 121 and 120 kept copies. A save reported done but lost, or done but reported
    // failed, breaks this equality.
    EXPECT_EQ(lu->revision, 1 + faites);
    EXPECT_EQ(noms(equipe() / "versions").size(), static_cast<std::size_t>(faites));
}

// ------------------------------------------------------------------ locks that would block for ever

TEST_F(TeamStore, AFutureLockAFolderOrALinkAtTheLocksNameNeverBlocksTheNextSave) {
    const struct {
        const char* nom;
        std::function<void()> planter;
        // True when the thing found at the lock's name must survive under a new name. A plain lock
        // file dated too far ahead is simply dropped, while a folder or a link may belong to
        // someone and is kept.
        bool garde_a_cote;
    } cas[] = {
        {"OneYearAhead",
         [&] {
             dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "x"})");
             dater(verrou(), maintenant_ + std::chrono::hours(24 * 365));
         },
         false},
        {"ThirtyOneSecondsAhead",
         [&] {
             dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "x"})");
             dater(verrou(), maintenant_ + 31s);
         },
         false},
        {"Folder", [&] { fs::create_directories(verrou() / "dedans"); }, true},
        {"DanglingLink", [&] { fs::create_symlink(dir_ / "nulle_part", verrou()); }, true},
        {"LinkToAFile",
         [&] { fs::create_symlink(dir_.write("a_moi.txt", "à moi"), verrou()); },
         true},
    };
    for (const auto& c : cas) {
        fs::remove_all(equipe());
        fs::create_directories(equipe());
        c.planter();
        const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
        EXPECT_TRUE(r.ok) << c.nom << " " << r.erreur << " " << r.raison;
        // symlink_status looks at the name itself. A plain exists() follows links and would answer
        // false for the dangling link even if it were still in place.
        EXPECT_FALSE(fs::exists(fs::symlink_status(verrou()))) << c.nom;
        std::vector<std::string> autres;
        for (const std::string& n : noms(equipe())) {
            if (n != "plan_equipe.json") autres.push_back(n);
        }
        if (c.garde_a_cote) {
            ASSERT_EQ(autres.size(), 1u) << c.nom;
            // Only the start of the name is fixed; the ending is left to the code that moves the
            // entry aside.
            EXPECT_EQ(autres[0].rfind("plan_equipe.lock.endommage.", 0), 0u) << c.nom << " " << autres[0];
        } else {
            EXPECT_TRUE(autres.empty()) << c.nom;
        }
    }
    EXPECT_EQ(read_file(dir_ / "a_moi.txt"), "à moi");

    // Ahead by the stale delay or less: a live lock of a clock a little fast.
    fs::remove_all(equipe());
    dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "x"})");
    // The limit ahead mirrors the one behind: 31 s in the future is broken in the table above,
    // while exactly 30 s is respected.
    dater(verrou(), maintenant_ + 30s);
    EXPECT_EQ(ecrire(plan_avec("X"), std::nullopt, true).erreur, "occupe");
    EXPECT_EQ(read_file(verrou()), R"({"poste": "AUTRE", "t": "x"})");
}

TEST_F(TeamStore, ALockReleasedElsewhereButStillCachedIsTakenWithinTheRetry) {
    fs::create_directories(equipe());
    // The share's cache answers the exclusive create with EEXIST a few times
    // after the other computer released the lock; opening it says ENOENT.
    int refus = 0;
    // No lock file exists on disk during this test; the refusals come from the hook alone. The
    // save must therefore see that nothing can be opened at that name and try again, instead of
    // answering "occupe".
    ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path& p) {
        if (e == EtapeEquipe::Verrou && p.filename() == "plan_equipe.lock" && refus < 6) {
            ++refus;
            return std::make_error_code(std::errc::file_exists);
        }
        return std::error_code{};
    });
    const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
    EXPECT_TRUE(r.ok) << r.erreur << " " << r.raison;
    // All six refusals were used up, so the save got through on a later attempt.
    EXPECT_EQ(refus, 6);
    EXPECT_FALSE(fs::exists(verrou()));
}

TEST_F(TeamStore, ARefusedLockCreateIsBusyWhenALockIsThereAndReadOnlyOnlyWhenNothingCanBeMade) {
    const struct {
        const char* nom;
        bool verrou_present;
        bool tout_refuse;  // every create in the team folder, not only the lock's
        // How often the hook refuses: 1000 stands in for a lasting refusal, and 1 for a race that
        // is over by the next try. An empty expected error means that the save must succeed.
        int refus_max;
        const char* attendu;
    } cas[] = {
        {"LockThere", true, false, 1000, "occupe"},
        {"NothingCanBeMade", false, true, 1000, "lecture_seule"},
        {"ARaceLostOnce", false, false, 1, ""},
    };
    for (const auto& c : cas) {
        fs::remove_all(equipe());
        fs::create_directories(equipe());
        if (c.verrou_present) {
            dir_.write("Partage/QUENZA_Equipe/plan_equipe.lock", R"({"poste": "AUTRE", "t": "x"})");
            // Dated at the test's own clock, so the lock has no age and can't be broken as stale.
            dater(verrou(), maintenant_);
        }
        int refus = 0;
        ScopedFauteEquipe faute([&](EtapeEquipe e, const fs::path& p) {
            // With tout_refuse the hook refuses whatever path is given at the lock step, otherwise
            // only the lock's own name. That difference is what lets the save tell one blocked
            // name from a folder in which nothing can be made.
            const bool vise = e == EtapeEquipe::Verrou && (c.tout_refuse || p.filename() == "plan_equipe.lock");
            if (vise && refus < c.refus_max) {
                ++refus;
                return std::make_error_code(std::errc::operation_not_permitted);
            }
            return std::error_code{};
        });
        const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
        EXPECT_EQ(r.erreur, c.attendu) << c.nom << " " << r.raison;
        EXPECT_EQ(r.ok, std::string(c.attendu).empty()) << c.nom;
        EXPECT_EQ(fs::exists(verrou()), c.verrou_present) << c.nom;
        // Anything made to find out whether the folder accepts new files has to be removed again,
        // whichever way the case ends.
        for (const std::string& n : noms(equipe())) {
            EXPECT_TRUE(n == "plan_equipe.json" || n == "plan_equipe.lock") << c.nom << ": " << n << " left behind";
        }
    }
}

// The second name is the one a computer called "..\..\x" would get, so such files can really
// occur. A filter that drops dot files would leave rows that can't be listed or removed.
TEST_F(TeamStore, APresenceFileWhoseNameStartsWithADotIsListedAndRemoved) {
    dir_.write("Partage/QUENZA_Equipe/postes/.cache.json", R"({"id": ".cache", "vu": "2025-01-01T00:00:00"})");
    dir_.write("Partage/QUENZA_Equipe/postes/.._.._x.json", R"({"id": ".._.._x"})");
    for (const std::string& nom : {std::string(".cache.json"), std::string(".._.._x.json")}) {
        const auto postes = _equipe_postes(partage_);
        ASSERT_FALSE(postes.empty());
        bool liste = false;
        for (const auto& p : postes) liste |= p.fichier == nom;
        ASSERT_TRUE(liste) << nom;
        EXPECT_FALSE(retirer_presence(partage_, nom)) << nom;
        for (const auto& p : _equipe_postes(partage_)) EXPECT_NE(p.fichier, nom) << "the row does not come back";
    }
    EXPECT_TRUE(noms(equipe() / "postes").empty());
}

// ------------------------------------------------------------------ the team's folders with something in the way

TEST_F(TeamStore, AnythingButAFolderAtVersionsIsMovedAsideAndEverySaveGoesOn) {
    const fs::path prive = dir_.write("prive/notes.txt", "à moi");
    const struct {
        const char* nom;
        std::function<void(const fs::path&)> planter;
        // The file type bits expected on the entry moved aside, compared with st_mode to show that
        // it was kept and not remade as something else.
        mode_t genre;
    } cas[] = {
        {"File", [&](const fs::path& p) { dir_.write(fs::relative(p, dir_.path()), "pas un dossier"); }, S_IFREG},
        {"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, S_IFIFO},
        {"LinkToAPrivateFolder", [&](const fs::path& p) { fs::create_directory_symlink(prive.parent_path(), p); },
         S_IFLNK},
        {"DanglingLink", [&](const fs::path& p) { fs::create_symlink(dir_ / "nulle_part", p); }, S_IFLNK},
        {"SparseHugeFile",
         [](const fs::path& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, 8LL << 30), 0);
             ::close(fd);
         },
         S_IFREG},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(equipe());
        IssueEcriture r = ecrire(plan_avec("Un"), std::nullopt, true);
        ASSERT_TRUE(r.ok);
        c.planter(equipe() / "versions");
        // Noted before any save runs, with lstat so that a link is described itself. The inode and
        // size are compared at the end.
        struct stat plante {};
        ASSERT_EQ(::lstat((equipe() / "versions").c_str(), &plante), 0);
        // Three saves, because the obstacle must be dealt with once: the first moves it and makes
        // a real folder, and the next two use that folder. Starting from revision 1 this ends at 4
        // with three copies.
        for (int i = 0; i < 3; ++i) {
            maintenant_ += 1s;
            r = ecrire(plan_avec("Suite" + std::to_string(i)), _equipe_revision(&*r.ecrit));
            ASSERT_TRUE(r.ok) << "save " << i << ": " << r.erreur << " " << r.raison;
        }
        EXPECT_EQ(Json::parse(read_file(fichier())).at("revision"), 4);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(equipe() / "versions")));
        EXPECT_EQ(noms(equipe() / "versions").size(), 3u) << "one copy per replaced plan";
        std::vector<std::string> de_cote;
        for (const std::string& n : noms(equipe())) {
            if (n.rfind("versions.endommage.", 0) == 0) de_cote.push_back(n);
        }
        ASSERT_EQ(de_cote.size(), 1u) << "moved aside once, kept as found";
        struct stat garde {};
        ASSERT_EQ(::lstat((equipe() / de_cote[0]).c_str(), &garde), 0);
        EXPECT_EQ(garde.st_mode & S_IFMT, c.genre);
        // The same inode means that the entry was renamed. A copy with the original deleted would
        // have a new one, and for the 8 GiB file would also mean reading it through.
        EXPECT_EQ(garde.st_ino, plante.st_ino);
        EXPECT_EQ(garde.st_size, plante.st_size);
    }
    EXPECT_EQ(noms(prive.parent_path()), std::vector<std::string>{"notes.txt"}) << "nothing written through the link";
    EXPECT_EQ(read_file(prive), "à moi");
}

// A file where the team folder should be is told apart from an unreachable share, since waiting
// for the network would not help. The file itself is left in place here, unlike an obstacle at
// versions.
TEST_F(TeamStore, SomethingInTheWayOfTheTeamFolderIsNotTheShareOutOfReach) {
    dir_.write("Partage/QUENZA_Equipe", "pas un dossier");
    const IssueEcriture r = ecrire(plan_avec("X"), std::nullopt, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erreur, "obstacle") << r.raison;
    EXPECT_EQ(read_file(equipe()), "pas un dossier");
    // The two error codes are close, but one says that something else is in the way and the other
    // that nothing is there.
    EXPECT_EQ(classer(std::make_error_code(std::errc::not_a_directory)), ClasseErreur::Obstacle);
    EXPECT_EQ(classer(std::make_error_code(std::errc::no_such_file_or_directory)), ClasseErreur::Absent);
}

// ------------------------------------------------------------------ a network client's cached size

TEST_F(TeamStore, APlanSavedLongerElsewhereIsReadWholeThoughACachedSizeWouldCutIt) {
    // Where the file system refuses O_DIRECT the plain read is all there is.
    {
        const fs::path essai = dir_.write("essai_direct", "x");
        // Some file systems refuse O_DIRECT when the file is opened. The test is skipped there, as
        // its first case depends on direct reads being possible.
        const int fd = ::open(essai.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        if (fd < 0) GTEST_SKIP() << "O_DIRECT refused in " << dir_.path() << ": " << std::strerror(errno);
        ::close(fd);
    }
    const struct {
        const char* nom;
        // Which reads the client's cache cuts: plain ones always, or every
        // other read of the plan whatever its kind.
        bool direct_aussi;
    } cas[] = {{"PlainReadsStopAtTheCachedSize", false}, {"OneReadInTwoIsCut", true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(equipe());
        const IssueEcriture r1 = ecrire(plan_avec("Un"), std::nullopt, true);
        ASSERT_TRUE(r1.ok);
        // The size the first computer remembers. Reads cut at this length would return the start
        // of the longer plan saved next, which is not complete JSON.
        const std::size_t taille_vue = fs::file_size(fichier());
        // Another computer saves a plan a few bytes longer.
        IdentitePoste autre{"POSTE2", "marie", ""};
        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan_avec("Un-plus-long");
        d.base = _equipe_revision(&*r1.ecrit);
        ASSERT_TRUE(_equipe_ecrire(d, autre, [this] { return maintenant_ + 2s; }).ok);
        ASSERT_GT(fs::file_size(fichier()), taille_vue);

        int lectures = 0;
        // The hook gives the length at which a read of this path stops, or nullopt to leave it
        // whole. It stays active for the rest of the case, so the later save and its version copy
        // are tested under it too.
        ScopedTailleEnCache cache([&](const fs::path& chemin, bool direct) -> std::optional<std::size_t> {
            if (chemin.filename() != "plan_equipe.json") return std::nullopt;
            if (!c.direct_aussi) return direct ? std::nullopt : std::optional<std::size_t>(taille_vue);
            // The counter makes reads 0, 2, 4 short and 1, 3, 5 whole, whatever their kind. Two
            // reads in a row thus disagree, and a single short one must not be accepted as the
            // plan.
            return lectures++ % 2 == 0 ? std::optional<std::size_t>(taille_vue) : std::nullopt;
        });
        const LecturePlan l = lire_plan_equipe(partage_);
        ASSERT_EQ(l.issue, IssuePlan::Lu) << l.raison;
        EXPECT_EQ(l.record->revision, 2);
        EXPECT_EQ(l.record->modifie_par, "POSTE2 (marie)");
        const IssueEcriture r3 = ecrire(plan_avec("Trois"), _equipe_revision(&*l.record));
        ASSERT_TRUE(r3.ok) << r3.erreur << " " << r3.raison;
        EXPECT_EQ(r3.ecrit->revision, 3);
        const std::vector<std::string> copies = noms(equipe() / "versions");
        ASSERT_EQ(copies.size(), 2u);
        // The listing is sorted, so index 1 is the copy of revision 2, the longer plan from the
        // other station. A copy cut at the old size would fail to parse here.
        EXPECT_EQ(Json::parse(read_file(equipe() / "versions" / copies[1])).at("modifie_par"), "POSTE2 (marie)")
            << "the copy of what was replaced is whole";
    }
}

// ------------------------------------------------------------------ a presence flood

TEST_F(TeamStore, AFloodOfPresenceFilesDatedAheadHidesNoRealStation) {
    // Stations that saved the plan: POSTE-A (alice), POSTE-B (bob), and
    // POSTE-E, whose save carries no user name though its presence file is
    // named after its account (USER).
    const auto sauver = [&](IdentitePoste qui, const std::string& dossier) {
        maintenant_ += 1s;
        DemandeEcriture d;
        d.dossier = partage_;
        d.plan = plan_avec(dossier);
        d.creation = !fs::exists(fichier());
        ASSERT_TRUE(_equipe_ecrire(d, qui, [this] { return maintenant_; }).ok);
    };
    const IdentitePoste a{"POSTE-A", "alice", ""};
    const IdentitePoste b{"POSTE-B", "bob", ""};
    const IdentitePoste e{"POSTE-E", "", "eve"};
    const IdentitePoste moi{"POSTE-C", "carol", ""};
    // After these three saves the plan names POSTE-A, while the authors of the replaced plans,
    // POSTE-B and POSTE-E, remain only in the versions folder. Finding all three savers needs both
    // places.
    sauver(b, "Un");
    sauver(e, "Deux");
    sauver(a, "Trois");
    // Well behind the far-future dates of the flood, so ranking by date alone would push the real
    // stations off the list.
    const std::string il_y_a_cinq_minutes = heure_iso_locale(maintenant_ - 5min);
    for (const IdentitePoste* s : {&a, &b, &e, &moi}) {
        ASSERT_FALSE(ecrire_presence(partage_, *s, record_presence(*s, nullptr, il_y_a_cinq_minutes)));
    }
    const auto inonder = [&](int n) {
        // Numbering starts at 0 on each call, so the second flood rewrites the first 60 files and
        // ends with 10000 of them, not 10060.
        for (int i = 0; i < n; ++i) {
            const std::string id = "FAUX-" + std::to_string(i);
            dir_.write("Partage/QUENZA_Equipe/postes/" + id + ".json",
                       R"({"id": ")" + id + R"(", "poste": "FAUX", "utilisateur": "", "vu": "2099-12-31T23:59:59"})");
        }
    };
    // One more file for each real station, under another name, dated ahead.
    for (const IdentitePoste* s : {&a, &moi}) {
        dir_.write("Partage/QUENZA_Equipe/postes/double-" + _equipe_id_poste(*s) + ".json",
                   record_presence(*s, nullptr, "2099-01-01T00:00:00").dump());
    }
    for (int flood : {60, 10000}) {
        SCOPED_TRACE(flood);
        inonder(flood);
        const std::vector<PresencePoste> postes = _equipe_postes(partage_, _equipe_id_poste(moi), [this] { return maintenant_; });
        ASSERT_EQ(postes.size(), 50u);
        EXPECT_EQ(postes[0].fichier, "POSTE-C_carol.json") << "this station first";
        std::vector<std::string> suivants;
        // The three savers must fill places 1 to 3, but their order among themselves is not part
        // of the rule, hence the sort before comparing.
        for (std::size_t i = 1; i < 4; ++i) suivants.push_back(postes[i].fichier);
        std::sort(suivants.begin(), suivants.end());
        EXPECT_EQ(suivants, (std::vector<std::string>{"POSTE-A_alice.json", "POSTE-B_bob.json", "POSTE-E_eve.json"}))
            << "then the stations that saved the plan";
        std::set<std::string> ids;
        for (const PresencePoste& p : postes) {
            // insert reports false for an id already in the set. The "double-" files carry the
            // same ids as real stations, so they must be merged into those rows instead of adding
            // some.
            EXPECT_TRUE(ids.insert(p.record.value("id", std::string())).second) << "one row per station: " << p.fichier;
        }
    }

    // Files claiming to be a saver by their fields alone push no other
    // saver out.
    for (int i = 0; i < 60; ++i) {
        const std::string id = "COPIE-" + std::to_string(i);
        // These fields match what a save by POSTE-E records, a computer without a user name, so
        // each file looks like that saver. The file named after the station's own id has to win
        // over them.
        dir_.write("Partage/QUENZA_Equipe/postes/" + id + ".json",
                   R"({"id": ")" + id + R"(", "poste": "POSTE-E", "utilisateur": "", "vu": "2099-12-31T23:59:59"})");
    }
    const std::vector<PresencePoste> postes = _equipe_postes(partage_, _equipe_id_poste(moi), [this] { return maintenant_; });
    ASSERT_EQ(postes.size(), 50u);
    std::vector<std::string> premiers;
    for (std::size_t i = 0; i < 4; ++i) premiers.push_back(postes[i].fichier);
    // Sorting starts at the second element, so this station is still checked to be in first place.
    std::sort(premiers.begin() + 1, premiers.end());
    EXPECT_EQ(premiers, (std::vector<std::string>{"POSTE-C_carol.json", "POSTE-A_alice.json", "POSTE-B_bob.json",
                                                  "POSTE-E_eve.json"}))
        << "the saver's own file stands for it, not the files that only claim its name";
}
