// The network and cloud folder checks behind the cards' warnings.

#include "enterprise/folder_checks.h"

#include "platform/limited_query.h"
#include "platform/os.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace quenza::enterprise {
namespace {

namespace fs = std::filesystem;

// A machine whose network answers and environment come from the test; each
// network question is counted.
struct Machine {
    // An unset name is missing from the map, which differs from a name set to an empty string. The
    // cloud rows use both.
    std::map<std::string, std::string> env;
    // The paths passed to sur_reseau, in call order. It stays empty when the path's own text was
    // enough to decide.
    std::vector<std::string> questions;
    // The one answer given to each network question, whatever the path.
    bool reseau = false;

    // The callbacks capture this, so the Machine must outlive the MachineDossiers it returns. The
    // tests keep both within one scope.
    MachineDossiers dossiers() {
        MachineDossiers m;
        m.variable = [this](const std::string& nom) -> std::optional<std::string> {
            auto it = env.find(nom);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        m.sur_reseau = [this](const std::string& chemin) {
            // Recorded before answering, so a question shows up even when its answer is false.
            questions.push_back(chemin);
            return reseau;
        };
        // The cloud names come from the program's own table, so the name rows below test that
        // table's real contents and order.
        m.nuages = TABLE_NUAGES();
        return m;
    }
};

TEST(NetworkCheck, UncPathsAnswerAtOnceAndOnlyAbsoluteFoldersAskTheSystem) {
    struct Row {
        const char* chemin;
        bool reseau_monte;
        bool attendu;
        bool question;
    };
    // The fake network answer is set against the expected one wherever no question may be asked.
    // "Factures" runs with a machine that would say network and must still be local, while
    // "//nas/partage" runs with one that would say local and must still be network. Only the last
    // two rows take their result from the machine. "/" starts with a separator too, yet is
    // expected to be local without a question.
    const std::vector<Row> rows = {
        {"", true, false, false},
        {"/", true, false, false},
        {"x", true, false, false},
        {"Factures", true, false, false},
        {"\\\\nas\\partage", false, true, false},
        {"//nas/partage", false, true, false},
        {"Z:\\Factures", true, false, false},
        {"D:", true, false, false},
        {"/mnt/nas/Factures", true, true, true},
        {"/home/marie/Factures", false, false, true},
    };
    for (const Row& r : rows) {
        // A new Machine for each row, so that questions left by an earlier row cannot count for
        // this one.
        Machine m;
        m.reseau = r.reseau_monte;
        EXPECT_EQ(_ent_est_reseau(r.chemin, m.dossiers()), r.attendu) << r.chemin;
        EXPECT_EQ(!m.questions.empty(), r.question) << r.chemin;
    }
}

// The question is stuck on a condition variable rather than a long sleep, so the test decides when
// it ends and can wait for that end before its locals go away.
TEST(NetworkCheck, AQuestionThatHangsAnswersLocalWithinTheLimit) {
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m. The wait tests this flag, so a spurious wakeup does not end it, and a release
    // that comes before the wait starts is not lost.
    bool relache = false;
    platform::OsFake fake;
    // The lambda holds references to m, cv and relache. They must stay alive until the blocked
    // call has returned, which is what the last lines of the test make sure of.
    fake.drive_type = [&](const fs::path&) -> std::optional<platform::DriveType> {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return relache; });
        return platform::DriveType::Network;
    };
    // Declared after the fake and the lock objects, so it is destroyed before them.
    platform::ScopedOsFake scoped(fake);
    // Running out of time gives an empty optional, which is not the same as an answer of false.
    // Here the question cannot finish within 20 ms, because nothing sets relache until later.
    EXPECT_FALSE(platform::demander_avec_limite<bool>(
                     [] { return platform::drive_type("/mnt/mort") == platform::DriveType::Network; },
                     std::chrono::milliseconds(20))
                     .has_value());
    {
        // The flag changes under the lock, so the waiter cannot test it, miss the change and then
        // sleep through the notification. The inner block frees the lock before notify_all, so the
        // woken thread can take it at once.
        std::lock_guard<std::mutex> l(m);
        relache = true;
    }
    cv.notify_all();
    // Questions run in order: this answer means the stuck one has ended and
    // the fake is no longer in use.
    EXPECT_EQ(platform::demander_avec_limite<int>([] { return 7; }, std::chrono::hours(1)), 7);
}

// Calls _ent_est_reseau without a MachineDossiers, so the question goes through the default
// machine down to platform::drive_type, which the fake answers by path prefix.
TEST(NetworkCheck, TheRealMachineAsksTheMountTable) {
    platform::OsFake fake;
    fake.drive_type = [](const fs::path& p) -> std::optional<platform::DriveType> {
        return p.string().starts_with("/mnt/nas") ? platform::DriveType::Network : platform::DriveType::Fixed;
    };
    platform::ScopedOsFake scoped(fake);
    EXPECT_TRUE(_ent_est_reseau("/mnt/nas/Factures"));
    EXPECT_FALSE(_ent_est_reseau("/home/marie"));
}

// Each row sets the variables, a path and the expected service. The folders and the link are real
// because several rows only match once dots and links have been resolved on disk.
TEST(CloudCheck, RootsOfTheEnvironmentThenTheNameTable) {
    test::TempDir d;
    fs::create_directories(d / "Sync" / "Factures");
    // Shares its first letters with Sync. A plain text prefix test would take it for a folder
    // inside the root, so it shows that whole path components are compared.
    fs::create_directories(d / "Sync2");
    fs::create_directories(d / "Local");
    // Used both ways: as a path that leads into the root, and as the root's own name while the
    // path is written without the link.
    fs::create_directory_symlink(d / "Sync", d / "Lien");
    const std::string racine = (d / "Sync").string();
    struct Row {
        std::string nom;
        std::map<std::string, std::string> env;
        std::string chemin;
        std::optional<std::string> attendu;
    };
    // Variable rows come first, then name rows. The unresolvable root holds a NUL, and the next
    // variable must still be tried after it. The explicit lengths keep the characters after a NUL,
    // which a plain C string would drop: "/home/x/Dropbox" has 15, so 17 covers the NUL and the y.
    // "/home/x/OneDrive/Dropbox" contains two service names and must give OneDrive alone.
    const std::vector<Row> rows = {
        {"root itself", {{"OneDrive", racine}}, racine, "OneDrive"},
        {"below the root", {{"OneDrive", racine}}, racine + "/Factures", "OneDrive"},
        {"below, not yet made", {{"OneDriveCommercial", racine}}, racine + "/Nouveau/2026", "OneDrive"},
        {"a root not yet made, ending in a separator", {{"OneDrive", (d / "Nouveau").string() + "/"}},
         (d / "Nouveau" / "2026").string(), "OneDrive"},
        {"through dots", {{"OneDrive", racine}}, (d / "Local" / ".." / "Sync" / "Factures").string(), "OneDrive"},
        {"through a link", {{"OneDrive", racine}}, (d / "Lien" / "Factures").string(), "OneDrive"},
        {"root named by a link", {{"OneDriveConsumer", (d / "Lien").string()}}, racine + "/Factures", "OneDrive"},
        {"a root that cannot be resolved", {{"OneDrive", std::string("/x\0y", 5)}, {"OneDriveCommercial", racine}},
         racine, "OneDrive"},
        {"beside the root", {{"OneDrive", racine}}, (d / "Sync2").string(), std::nullopt},
        {"empty variable", {{"OneDrive", ""}}, racine, std::nullopt},
        {"no variable", {}, racine, std::nullopt},
        {"dropbox in a name", {}, (d / "Local" / "Dropbox-exports").string(), "Dropbox"},
        {"my drive", {}, "G:/My Drive/Factures", "Google Drive"},
        {"mon drive", {}, "G:\\Mon Drive\\Factures", "Google Drive"},
        {"google drive", {}, "/home/x/Google Drive/a", "Google Drive"},
        {"icloud", {}, "/Users/x/iCloudDrive/Documents", "iCloud"},
        {"case", {}, "/home/x/ONEDRIVE/a", "OneDrive"},
        {"first match wins", {}, "/home/x/OneDrive/Dropbox", "OneDrive"},
        {"local", {}, (d / "Local").string(), std::nullopt},
        {"nothing", {}, "", std::nullopt},
        {"a NUL inside", {}, std::string("/home/x/Dropbox\0y", 17), "Dropbox"},
    };
    for (const Row& r : rows) {
        Machine m;
        m.env = r.env;
        EXPECT_EQ(_ent_cloud_de(r.chemin, m.dossiers()), r.attendu) << r.nom;
    }
}

// The shares and online accounts the desktop opens are FUSE mounts: the
// real machine reads them from the mount table (here a fixture in place of
// the system's) and from the names of gvfs's and kio-fuse's folders.
TEST(MountTable, DesktopSharesAndOnlineAccountsGiveTheirWarnings) {
    test::TempDir d;
    // Canonical, so the mount points written into the table contain no symbolic link even where
    // the temporary directory is reached through one.
    const std::string t = fs::canonical(d.path()).string();
    // Each line gives source, mount point, type and options. The doubled backslash writes the four
    // characters \040, the mount table's escape for a space, so that line must match the folder
    // "Mes partages". The rclone sources differ on purpose: "onedrive:Documents" names a service
    // and "nas:" does not.
    const std::string table =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "gvfsd-fuse " + t + "/run/user/1000/gvfs fuse.gvfsd-fuse rw,nosuid,nodev,relatime,user_id=1000 0 0\n"
        "kio-fuse " + t + "/run/user/1000/kio-fuse-xYzAbC fuse.kio-fuse rw,nosuid,nodev,relatime 0 0\n"
        "onedrive:Documents " + t + "/home/marie/Cloud fuse.rclone rw,nosuid,nodev,relatime 0 0\n"
        "nas: " + t + "/home/marie/Mes\\040partages fuse.rclone rw,nosuid,nodev,relatime 0 0\n";
    platform::OsFake fake;
    fake.mount_table = [table]() -> std::optional<std::string> { return table; };
    platform::ScopedOsFake scoped(fake);
    MachineDossiers m = machine_reelle();
    // No environment lookup, so a OneDrive variable set on the computer running the tests cannot
    // decide a row.
    m.variable = {};

    struct Row {
        std::string nom;
        std::string chemin;
        bool reseau;
        std::optional<std::string> cloud;
    };
    const std::string gvfs = t + "/run/user/1000/gvfs/";
    const std::string kio = t + "/run/user/1000/kio-fuse-xYzAbC/";
    // Network and cloud are separate answers. The rclone remote named onedrive gives both, the
    // Google Drive account under gvfs gives only the cloud, and the phone and the gvfs mount
    // itself give neither.
    const std::vector<Row> rows = {
        {"gvfs smb share", gvfs + "smb-share:server=nas,share=docs/Factures", true, std::nullopt},
        {"gvfs sftp", gvfs + "sftp:host=serveur.local,user=marie/Depot", true, std::nullopt},
        {"gvfs webdav", gvfs + "davs:host=cloud.example.org,ssl=true/Depot", true, std::nullopt},
        {"gvfs google drive", gvfs + "google-drive:host=gmail.com,user=marie/Mon dossier", false, "Google Drive"},
        {"gvfs onedrive", gvfs + "onedrive:host=outlook.com,user=marie/Docs", false, "OneDrive"},
        {"gvfs phone", gvfs + "mtp:host=Pixel_7/DCIM", false, std::nullopt},
        {"gvfs mount itself", t + "/run/user/1000/gvfs", false, std::nullopt},
        {"kio-fuse smb", kio + "smb/nas/docs/Factures", true, std::nullopt},
        {"kio-fuse sftp", kio + "sftp/marie@serveur/Depot", true, std::nullopt},
        {"kio-fuse google drive", kio + "gdrive/marie@gmail.com/Docs", false, "Google Drive"},
        {"rclone remote named for its service", t + "/home/marie/Cloud/Factures", true, "OneDrive"},
        {"rclone remote of another name, blank in its point", t + "/home/marie/Mes partages/2026", true, std::nullopt},
        {"local disk", t + "/home/marie/Local", false, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(_ent_est_reseau(r.chemin, m), r.reseau) << r.nom;
        EXPECT_EQ(_ent_cloud_de(r.chemin, m), r.cloud) << r.nom;
    }
}

// Adds nothing to the workspace fixture. It gives the suite its own name and access to hote_.
class CloudWarning : public test_support::WorkspaceTest {};

TEST_F(CloudWarning, OneLineNamingTheServiceOrNothing) {
    const Json txt = texts::_ent_textes(texts::FR);
    auto parent = creer<toolkit::KitFrame>(hote_->root, {});
    // No variables are set, so the service is found from the folder's name alone.
    Machine m;
    EXPECT_FALSE(_ent_alerte_cloud(parent, "", hote_->_palette(), txt, m.dossiers()));
    EXPECT_FALSE(_ent_alerte_cloud(parent, "/home/x/Local", hote_->_palette(), txt, m.dossiers()));
    // Without a warning the parent must stay empty: a blank label would still take up room in the
    // card.
    EXPECT_TRUE(parent->winfo_children().empty());
    auto ligne = _ent_alerte_cloud(parent, "/home/x/Dropbox/Factures", hote_->_palette(), txt, m.dossiers());
    ASSERT_TRUE(ligne);
    EXPECT_EQ(parent->winfo_children().size(), 1u);
    EXPECT_EQ(test_support::texte_de(ligne),
              "\u26A0  Ce dossier est synchronisé avec Dropbox : les fichiers rangés ici seront aussi envoyés en "
              "ligne. Choisissez plutôt un dossier de votre PC si vous voulez les garder uniquement en local.");
    // The colour is looked up by its palette name, so the test holds if the palette's value
    // changes.
    EXPECT_EQ(test_support::couleur_de(ligne, "text_color"),
              toolkit::Value(hote_->_palette().at("business")).to_text());
}

}  // namespace
}  // namespace quenza::enterprise
