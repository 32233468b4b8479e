/*
 * Tests the path checks that decide which folders sorting must leave alone and whether a path lies
 * inside a chosen root. _chemins_systeme_proteges() builds a set from the environment, and
 * _emplacement_systeme_protege() then answers for one path against it. The Windows candidate list
 * and the entry attributes are tested without Windows, through an injected lookup and a fake of
 * the platform layer. The other cases use real temporary folders and symbolic links, and expect
 * Linux paths.
 */
#include "sorting/protected_paths.h"

#include "platform/os.h"
#include "sorting/tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace sorting = quenza::sorting;
namespace platform = quenza::platform;

namespace {

// A home folder and a data folder of the test's own, so the set does not
// depend on the machine's user.
struct ProtectedEnv {
    // The folders must be declared before the ScopedEnv members, whose initialisers read their
    // paths. Destruction runs in reverse, so the variables are released before the folders they
    // point to.
    TempDir home;
    TempDir local;
    ScopedEnv h{"HOME", home.path().string()};
    ScopedEnv l{"LOCALAPPDATA", local.path().string()};
};

// weakly_canonical() resolves links in the part that exists and accepts a missing tail, so
// expected paths still agree with resolved ones when the temporary folder is itself reached
// through a link.
std::string canon(const fs::path& p) { return fs::weakly_canonical(p).string(); }

}  // namespace

TEST(ProtectedSet, DecidesPerFolderWhetherItsSubtreeIsProtected) {
    ProtectedEnv env;
    fs::create_directories(env.home / "Documents");
    // Has to come after env, since the set depends on HOME and LOCALAPPDATA at the time of the
    // call.
    const auto set = sorting::_chemins_systeme_proteges();
    const std::string home = canon(env.home.path());
    const std::string data = canon(env.local.path() / "QUENZA");

    struct Row {
        const char* name;
        std::string path;
        bool expected;
    };
    // Protection isn't simply inherited. "/" is protected but "/srv/photos" isn't, and
    // "/run/media" is open although "/run/user/0" is not. The home folder may be sorted while
    // ".config" and ".cache" in it may not. Dot segments are resolved before the decision, so
    // "/usr/../home/someone" counts as a home path. Names are compared by whole components, which
    // keeps "/usrlocal" apart from "/usr".
    const std::vector<Row> rows = {
        {"root itself", "/", true},
        {"below root", "/srv/photos", false},
        {"temporary folder", "/tmp/tri", false},
        {"system folder", "/usr", true},
        {"below a system folder", "/usr/share/doc", true},
        {"configuration files", "/etc/fstab", true},
        {"written with a trailing separator", "/etc/", true},
        {"dot segments leaving /usr", "/usr/../home/someone", false},
        {"dot segments entering /usr", "/home/../usr/lib", true},
        {"runtime folder", "/run/user/0", true},
        {"removable drives under /run", "/run/media/user/USB", false},
        {"home itself", home, false},
        {"a home sub-folder", home + "/Documents", false},
        {"configuration under home", home + "/.config/app", true},
        {"cache under home", home + "/.cache", true},
        {"data folder", data, true},
        {"below the data folder", data + "/logs", true},
        {"beside the data folder", canon(env.local.path()), false},
        {"a name that merely begins like a member", "/usrlocal", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sorting::_emplacement_systeme_protege(r.path, set), r.expected) << r.name << ": " << r.path;
    }
}

TEST(ProtectedSet, MissingFoldersAreStillMembersInNormalForm) {
    ProtectedEnv env;
    const auto set = sorting::_chemins_systeme_proteges();
    // Neither exists in the fresh home; both are still members.
    EXPECT_TRUE(set.est_membre(canon(env.home.path()) + "/.config"));
    // Membership can't depend on the folder existing, or one created after the set was built would
    // go unprotected.
    EXPECT_TRUE(set.est_membre(canon(env.local.path()) + "/QUENZA"));
    for (const auto& e : set.emplacements()) {
        EXPECT_TRUE(fs::path(e.chemin).is_absolute()) << e.chemin;
        // Only the root may end in a separator, so each folder has a single spelling in the set.
        EXPECT_TRUE(e.chemin == "/" || e.chemin.back() != '/') << e.chemin;
    }
}

TEST(ProtectedSet, WalkCompareDoesNotResolveLinksButValidationDoes) {
    ProtectedEnv env;
    TempDir dir;
    // The link's own path lies in a temporary folder; only its target is protected, so the answer
    // depends on whether links are followed.
    fs::create_directory_symlink("/etc", dir / "etc-link");
    const auto set = sorting::_chemins_systeme_proteges();
    // The walk never enters links anyway; the validation sees through them.
    EXPECT_FALSE(sorting::_emplacement_systeme_protege(dir / "etc-link", set, false));
    // The last argument turns link resolution on.
    EXPECT_TRUE(sorting::_emplacement_systeme_protege(dir / "etc-link", set, true));
    // Even without following links, dot segments are removed from the text: "/etc/./ssl" is read
    // as "/etc/ssl".
    EXPECT_TRUE(sorting::_emplacement_systeme_protege("/etc/./ssl", set, false));
}

TEST(ProtectedSet, WindowsCandidatesFollowTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Row {
        const char* name;
        Env env;
        std::string home;
        std::vector<std::string> expected;
    };
    // Builds the expected list in its exact order: the Windows folder, the program folders, eight
    // fixed names on the drive root, then AppData if there is one. The vectors are compared
    // element by element, so a change of order fails too.
    auto on_drive = [](const std::string& win, const std::string& root, std::vector<std::string> middle,
                       const std::string& appdata) {
        std::vector<std::string> v{win};
        v.insert(v.end(), middle.begin(), middle.end());
        for (const char* n : {"$Recycle.Bin", "System Volume Information", "Recovery", "Windows.old", "$Windows.~BT",
                              "$Windows.~WS", "$WinREAgent", "Config.Msi"}) {
            v.push_back(root + n);
        }
        if (!appdata.empty()) {
            v.push_back(appdata);
        }
        return v;
    };
    // The drive root is taken from the Windows folder: "E:\\WinNT" puts the fixed names on "E:\\",
    // and a share keeps its "\\\\srv\\sys\\" prefix. SystemDrive is needed when that folder names
    // no drive, as with "\\Windows" and "F:". With nothing set, "C:\\Windows" is assumed. The home
    // folder stands in for a missing USERPROFILE, and its trailing backslash must not be doubled
    // before "AppData".
    const std::vector<Row> rows = {
        {"nothing set", {}, "", on_drive("C:\\Windows", "C:\\", {}, "")},
        {"SystemRoot when WINDIR is unset",
         {{"SystemRoot", "E:\\WinNT"}},
         "",
         on_drive("E:\\WinNT", "E:\\", {}, "")},
        {"Windows on another drive",
         {{"WINDIR", "D:\\Windows"}, {"ProgramFiles", "D:\\Program Files"}, {"ProgramData", "D:\\ProgramData"},
          {"USERPROFILE", "D:\\Users\\ana"}},
         "",
         on_drive("D:\\Windows", "D:\\", {"D:\\Program Files", "D:\\ProgramData"}, "D:\\Users\\ana\\AppData")},
        {"both program folders",
         {{"ProgramFiles", "C:\\Program Files"}, {"ProgramFiles(x86)", "C:\\Program Files (x86)"}},
         "",
         on_drive("C:\\Windows", "C:\\", {"C:\\Program Files", "C:\\Program Files (x86)"}, "")},
        {"no drive in the Windows folder",
         {{"WINDIR", "\\Windows"}, {"SystemDrive", "F:"}},
         "",
         on_drive("\\Windows", "F:\\", {}, "")},
        {"Windows folder on a share",
         {{"WINDIR", "\\\\srv\\sys\\Windows"}},
         "",
         on_drive("\\\\srv\\sys\\Windows", "\\\\srv\\sys\\", {}, "")},
        {"home folder when USERPROFILE is unset", {}, "C:\\Users\\bo\\", on_drive("C:\\Windows", "C:\\", {}, "C:\\Users\\bo\\AppData")},
    };
    for (const auto& r : rows) {
        // An unset variable reads as an empty string, so these cases never touch the real
        // environment.
        auto lookup = [&](const char* n) {
            auto it = r.env.find(n);
            return it == r.env.end() ? std::string() : it->second;
        };
        EXPECT_EQ(sorting::_candidats_systeme_windows(lookup, r.home), r.expected) << r.name;
    }
}

TEST(Containment, TableOfCases) {
    TempDir dir;
    const fs::path root = dir / "Tri";
    fs::create_directories(root / "Images" / "2024");
    // Shares its first letters with "Tri", so a plain text prefix test would wrongly place it
    // inside the root.
    fs::create_directories(dir / "Tri2");
    fs::create_directories(dir / "elsewhere");
    dir.write("Tri/Images/2024/a.jpg", "a");
    // A link that reaches the root from outside, and one below the root
    // that leads out of it.
    fs::create_directory_symlink(root, dir / "via-link");
    fs::create_directory_symlink(dir / "elsewhere", root / "out");

    struct Row {
        const char* name;
        fs::path chemin;
        fs::path racine;
        bool expected;
    };
    // Both paths are resolved before they are compared. "via-link/Images/2024/a.jpg" is inside
    // although its text doesn't start with the root, and "Tri/out/b.txt" is outside although its
    // text does, because "out" leads to "elsewhere". Missing files are allowed, so a destination
    // can be checked before it is created. An empty path on either side gives false. The NUL case
    // passes an explicit length of 2, as the string would otherwise end at the NUL.
    const std::vector<Row> rows = {
        {"equal paths", root, root, true},
        {"a file below", root / "Images/2024/a.jpg", root, true},
        {"a path that does not exist yet", root / "Videos/2025/new.mp4", root, true},
        {"root with a trailing separator", root / "Images", fs::path(root.string() + "/"), true},
        {"sibling that begins like the root", dir / "Tri2", root, false},
        {"file in that sibling", dir / "Tri2/x", root, false},
        {"parent of the root", dir.path(), root, false},
        {"dot segments that climb out", root / "Images/../../elsewhere", root, false},
        {"dot segments that stay inside", root / "Images/../Images/2024", root, true},
        {"reached through a link", dir / "via-link/Images/2024/a.jpg", root, true},
        {"a link below the root leading out", root / "out/b.txt", root, false},
        {"other letter case (Linux names are case-sensitive)", dir / "tri/Images", root, false},
        {"root of the file system contains everything", root / "Images", "/", true},
        {"empty path", "", root, false},
        {"empty root", root, "", false},
        {"embedded NUL", fs::path(root.string() + std::string("\0x", 2)), root, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(sorting::_chemin_sous_racine(r.chemin, r.racine), r.expected) << r.name;
    }
}

TEST(EntryAttributes, TableOfEntries) {
    TempDir dir;
    dir.write("plain.txt", "x");
    dir.write(".hidden", "x");
    dir.write("cloud.docx", "x");
    fs::create_directory(dir / "junction");
    fs::create_symlink(dir / "plain.txt", dir / "link");
    fs::create_symlink(dir / "gone", dir / "dangling");
    const fs::path junction = dir / "junction";
    const fs::path cloud = dir / "cloud.docx";
    platform::OsFake fake;
    // Only the cloud file gets attributes from the fake. For the other entries nullopt leaves the
    // function to work from the entry itself, which is how ".hidden" gets its value from the
    // leading dot.
    fake.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == cloud) {
            return 0x400000u | 0x20u;
        }
        return std::nullopt;
    };
    // On disk "junction" is an ordinary directory; its mount point tag comes only from here. The
    // two links get their symlink tag without help from the fake.
    fake.reparse_tag = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == junction) {
            return platform::REPARSE_TAG_MOUNT_POINT;
        }
        return std::nullopt;
    };
    // Must be in place before the entries are read below, and the lambdas hold references to cloud
    // and junction, which therefore have to outlive it.
    platform::ScopedOsFake scoped(fake);

    // Keyed by name because directory iteration has no fixed order.
    std::map<std::string, sorting::AttributsEntree> seen;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        seen[e.path().filename().string()] = sorting::_attributs_windows_entree(e);
    }
    struct Row {
        const char* name;
        std::uint32_t attributes;
        std::uint32_t tag;
    };
    // "dangling" gets the same result as "link", so the tag describes the link itself and doesn't
    // need an existing target.
    const std::vector<Row> rows = {
        {"plain.txt", 0, 0},
        {".hidden", quenza::ATTR_WINDOWS_CACHE, 0},
        {"cloud.docx", 0x400020u, 0},
        {"junction", 0, platform::REPARSE_TAG_MOUNT_POINT},
        {"link", 0, platform::REPARSE_TAG_SYMLINK},
        {"dangling", 0, platform::REPARSE_TAG_SYMLINK},
    };
    // Needed because seen[...] creates a zero entry for a missing name, which would pass unnoticed
    // for "plain.txt", where zeros are expected.
    ASSERT_EQ(seen.size(), rows.size());
    for (const auto& r : rows) {
        EXPECT_EQ(seen[r.name].attributs, r.attributes) << r.name;
        EXPECT_EQ(seen[r.name].tag_reparse, r.tag) << r.name;
    }
}

TEST(EntryAttributes, VanishedEntryGivesZeroPair) {
    TempDir dir;
    dir.write(".gone", "x");
    // Copied out of the loop so that it outlives the file. The folder holds one file, so the last
    // entry seen is ".gone".
    fs::directory_entry entry;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        entry = e;
    }
    // Removed after the entry was read, as when another program deletes a file during a walk. A
    // dot name would normally carry the hidden attribute; once the file is gone, both values must
    // be zero and no exception may escape.
    fs::remove(dir / ".gone");
    const auto attr = sorting::_attributs_windows_entree(entry);
    EXPECT_EQ(attr.attributs, 0u);
    EXPECT_EQ(attr.tag_reparse, 0u);
}
