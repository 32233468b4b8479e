/*
 * Checks on real files that making a folder or file private leaves access to its owner alone, and
 * that a symbolic link is refused rather than followed to its target. The permission tests first
 * set wide modes, then call the function and read the modes back through mode_de. The last test
 * concerns paths only: it decides whether a path lies in the data folder without creating anything
 * there.
 */
#include "platform/private_files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace quenza::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Reads the entry itself without following a link, and keeps only the nine rwx bits, so set-id and
// sticky bits do not disturb the comparisons.
fs::perms mode_de(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

// Mode 0755.
constexpr fs::perms LARGE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// The umask belongs to the whole process, so the former one is put back at scope end. With 022 a
// folder made with default rights comes out as 0755; under a stricter mask such as 077 it would be
// 0700 anyway and the test would prove nothing.
struct Umask022 {
    mode_t avant = ::umask(022);
    ~Umask022() { ::umask(avant); }
};

TEST(PrivateDirs, EveryNewLevelIsThisUsersOnlyAndAWideFolderIsNarrowed) {
    TempDir dir;
    Umask022 u;
    fs::create_directories(dir / "existant");
    fs::permissions(dir / "existant", LARGE);
    EXPECT_FALSE(create_private_dirs(dir / "existant" / "a" / "b"));
    EXPECT_EQ(mode_de(dir / "existant"), LARGE) << "only the folder asked for is narrowed";
    EXPECT_EQ(mode_de(dir / "existant" / "a"), fs::perms::owner_all);
    EXPECT_EQ(mode_de(dir / "existant" / "a" / "b"), fs::perms::owner_all);

    // Now the existing folder is the one asked for, so it goes from 0755 to 0700.
    EXPECT_FALSE(create_private_dirs(dir / "existant"));
    EXPECT_EQ(mode_de(dir / "existant"), fs::perms::owner_all);
}

TEST(PrivateDirs, ALinkOrAFileAtTheNameIsLeftAsItIs) {
    TempDir dir;
    Umask022 u;
    fs::create_directories(dir / "ailleurs");
    fs::permissions(dir / "ailleurs", LARGE);
    fs::create_directory_symlink(dir / "ailleurs", dir / "lien");
    EXPECT_TRUE(create_private_dirs(dir / "lien"));
    EXPECT_EQ(mode_de(dir / "ailleurs"), LARGE) << "never narrowed through a link";
    dir.write("fichier", "x");
    EXPECT_EQ(create_private_dirs(dir / "fichier"), std::make_error_code(std::errc::not_a_directory));
}

TEST(PrivateFiles, AFileIsNarrowedButNeverThroughALink) {
    TempDir dir;
    const fs::path f = dir.write("erreurs.log", "x");
    // Mode 0644, of which only 0600 may remain.
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
    EXPECT_FALSE(make_file_private(f));
    EXPECT_EQ(mode_de(f), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path cible = dir.write("cible", "y");
    fs::permissions(cible, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink(cible, dir / "lien");
    // The call must fail, and the target must keep its 0604.
    EXPECT_TRUE(make_file_private(dir / "lien"));
    EXPECT_EQ(mode_de(cible), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST(PrivateFiles, InsideTheDataFolderByItsWords) {
    TempDir dir;
    test::ScopedEnv local("LOCALAPPDATA", dir.path().string());
    // Whole components are compared after ".." is resolved: QUENZA/logs/../plan.json is
    // QUENZA/plan.json, inside, while QUENZA/../autre/x.json is autre/x.json, outside.
    // QUENZA_Equipe merely starts with the same letters.
    struct Cas {
        fs::path chemin;
        bool dedans;
    } cas[] = {
        {dir / "QUENZA" / "historique.json", true},
        {dir / "QUENZA" / "logs" / "erreurs.log", true},
        {dir / "QUENZA" / "logs" / ".." / "plan.json", true},
        {dir / "QUENZA_Equipe" / "plan_equipe.json", false},
        {dir / "QUENZA" / ".." / "autre" / "x.json", false},
        {dir / "autre", false},
    };
    for (const Cas& c : cas) EXPECT_EQ(in_app_data_dir(c.chemin), c.dedans) << c.chemin;
}

}  // namespace
}  // namespace quenza::platform
