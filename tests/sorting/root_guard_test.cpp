#include "sorting/root_guard.h"

#include "platform/beneath.h"
#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/transfer.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quenza::sorting::FsErrorKind;
using quenza::sorting::RootGuard;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Everything below `dir`, so a test can say nothing was made there.
std::size_t entries_below(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

// The root "dest" held, with a folder "elsewhere" beside it for links to
// point at.
std::optional<RootGuard> dest_held_beside_elsewhere(const TempDir& tmp) {
    fs::create_directories(tmp / "dest");
    fs::create_directories(tmp / "elsewhere");
    return RootGuard::take(tmp / "dest");
}

}  // namespace

TEST(RootGuard, MakesTheMissingFoldersBelowTheRoot) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    ASSERT_TRUE(guard->make_folders(tmp / "dest/Images & Photos/2024/03_Mars").ok());
    EXPECT_TRUE(fs::is_directory(tmp / "dest/Images & Photos/2024/03_Mars"));
    // Already there: nothing to do, still a success.
    EXPECT_TRUE(guard->make_folders(tmp / "dest/Images & Photos/2024").ok());
    EXPECT_TRUE(guard->make_folders(tmp / "dest").ok());
}

TEST(RootGuard, NeverTakesARootThatIsNotThere) {
    TempDir tmp;
    quenza::sorting::FsStatus why;
    EXPECT_FALSE(RootGuard::take(tmp / "absent", &why));
    EXPECT_EQ(why.kind, FsErrorKind::Unreachable);
    EXPECT_FALSE(fs::exists(tmp / "absent"));
}

// The mount point of a share that went away is an empty local folder at
// the same path: a folder renamed away and made again stands for it.
TEST(RootGuard, ARootReplacedByAnEmptyFolderIsUnreachableAndNothingIsMadeInIt) {
    TempDir tmp;
    fs::create_directories(tmp / "share/Documents");
    auto guard = RootGuard::take(tmp / "share");
    ASSERT_TRUE(guard);
    fs::rename(tmp / "share", tmp / "share-gone");
    fs::create_directory(tmp / "share");

    const auto st = guard->make_folders(tmp / "share/Documents/2024");
    EXPECT_EQ(st.kind, FsErrorKind::Unreachable);
    EXPECT_EQ(entries_below(tmp / "share"), 0u);
    EXPECT_FALSE(fs::exists(tmp / "share-gone/Documents/2024"));
    EXPECT_EQ(guard->check().kind, FsErrorKind::Unreachable);
}

TEST(RootGuard, ARootRemovedIsUnreachableAndNeverMadeAgain) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    fs::remove(tmp / "dest");

    EXPECT_EQ(guard->make_folders(tmp / "dest/Musique & Audio").kind, FsErrorKind::Unreachable);
    EXPECT_FALSE(fs::exists(tmp / "dest"));
}

TEST(RootGuard, ALinkBelowTheRootIsRefusedAndNothingIsMadeThroughIt) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    fs::create_directories(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "dest/Videos");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);

    const auto st = guard->make_folders(tmp / "dest/Videos/2024");
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.kind, FsErrorKind::Unreachable);
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u);
}

TEST(RootGuard, AFolderOutsideTheRootIsRefused) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(guard->make_folders(tmp / "other/2024").ok());
    EXPECT_FALSE(guard->make_folders(tmp / "dest/../other").ok());
    EXPECT_FALSE(fs::exists(tmp / "other"));
}

TEST(RootGuard, ErrorsThatMeanTheFileSystemIsGone) {
    struct Case {
        int err;
        bool gone;
    };
    for (const Case c : {Case{ENOTCONN, true}, Case{EIO, true}, Case{ENODEV, true}, Case{ENOENT, true},
                         Case{ESTALE, true}, Case{EACCES, false}, Case{EEXIST, false}, Case{ENOSPC, false},
                         Case{ENAMETOOLONG, false}}) {
        EXPECT_EQ(quenza::sorting::is_unreachable_error(c.err), c.gone) << c.err;
    }
}

// A folder the guard reached once is kept by its descriptor: removed, it is
// made again; renamed away and swapped for a link, the files a sort's group
// renames there after the swap go neither through the link nor into the
// folder renamed away (its path no longer reaches it): they stay where they
// are, and whoever goes by the path has the link refused.
TEST(RootGuard, AFolderKeptOpenIsMadeAgainWhenRemovedAndNeverFollowedIntoALink) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    const fs::path folder = tmp / "dest/Documents/2024";
    ASSERT_TRUE(guard->make_folders(folder).ok());
    EXPECT_TRUE(guard->holds(folder));

    fs::remove(folder);
    ASSERT_TRUE(guard->make_folders(folder).ok());
    EXPECT_TRUE(fs::is_directory(folder)) << "a folder removed meanwhile is made again";

    // A move of a sort's group: a rename through the folder's descriptor.
    const auto move = [&](const std::string& name) {
        const fs::path src = tmp.write("source/" + name, "contenu " + name);
        quenza::sorting::SourceOuverte ouverte;
        EXPECT_TRUE(quenza::sorting::SourceOuverte::ouvrir(src, nullptr, false, ouverte).ok());
        return quenza::sorting::_deplacer_fichier_securise(ouverte, folder / name, "", {}, &*guard, true, true);
    };
    ASSERT_TRUE(move("avant.txt").ok());
    EXPECT_TRUE(fs::exists(folder / "avant.txt"));

    fs::rename(folder, tmp / "dest/Documents/aside");
    fs::create_directory_symlink(tmp / "elsewhere", folder);
    EXPECT_FALSE(move("apres.txt").ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u) << "nothing reaches the link's target";
    EXPECT_FALSE(fs::exists(tmp / "dest/Documents/aside/apres.txt")) << "the folder renamed away took the file";
    EXPECT_EQ(read_file(tmp / "source/apres.txt"), "contenu apres.txt");

    // By the path, the link in the folder's place is refused.
    EXPECT_FALSE(guard->make_folders(folder).ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u);
}

// A folder renamed away by another program, within the root or out of it,
// receives no later file: whether it was looked at again since (a group's
// round) or not (the arrival is checked by the path), the next file goes
// to the folder made again at its path.
TEST(RootGuard, AFolderRenamedAwayIsMadeAgainForTheNextFile) {
    for (const bool out_of_root : {false, true}) {
        for (const bool looked_again : {false, true}) {
            SCOPED_TRACE(std::string(out_of_root ? "out of the root" : "within the root") +
                         (looked_again ? ", looked at again" : ", not looked at since"));
            TempDir tmp;
            auto guard = dest_held_beside_elsewhere(tmp);
            ASSERT_TRUE(guard);
            const fs::path folder = tmp / "dest/Documents/2024";
            ASSERT_TRUE(guard->make_folders(folder).ok());
            const auto move = [&](const std::string& name) {
                const fs::path src = tmp.write("source/" + name, "contenu " + name);
                quenza::sorting::SourceOuverte ouverte;
                EXPECT_TRUE(quenza::sorting::SourceOuverte::ouvrir(src, nullptr, false, ouverte).ok());
                return quenza::sorting::_deplacer_fichier_securise(ouverte, folder / name, "", {}, &*guard, true,
                                                                   true);
            };
            ASSERT_TRUE(move("avant.txt").ok());
            const fs::path renamed = out_of_root ? tmp / "elsewhere/2024" : tmp / "dest/Documents/renomme";
            fs::rename(folder, renamed);
            if (looked_again) guard->look_again();
            const auto st = move("apres.txt");
            EXPECT_TRUE(st.ok()) << st.message;
            EXPECT_EQ(read_file(folder / "apres.txt"), "contenu apres.txt");
            EXPECT_FALSE(fs::exists(renamed / "apres.txt")) << "the renamed folder took the file";
            EXPECT_TRUE(fs::exists(renamed / "avant.txt"));
        }
    }
}

// Folders the guard made for a file that went elsewhere go, while empty;
// a folder that was there before, or that holds anything, stays.
TEST(RootGuard, OnlyEmptyFoldersItMadeAreRemoved) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    fs::create_directories(tmp / "dest/Photos");
    quenza::sorting::FsStatus why;
    ASSERT_GE(guard->folder_fd(tmp / "dest/Photos/2019/07", why), 0) << why.message;
    ASSERT_GE(guard->folder_fd(tmp / "dest/Photos/2020/08", why), 0) << why.message;
    tmp.write("dest/Photos/2020/08/photo.jpg", "photo");
    guard->remove_made_if_empty(tmp / "dest/Photos/2019/07");
    guard->remove_made_if_empty(tmp / "dest/Photos/2020/08");
    EXPECT_FALSE(fs::exists(tmp / "dest/Photos/2019")) << "made for nothing, empty";
    EXPECT_TRUE(fs::exists(tmp / "dest/Photos/2020/08/photo.jpg"));
    EXPECT_TRUE(fs::is_directory(tmp / "dest/Photos")) << "there before";
    // Made again when asked for once more.
    ASSERT_TRUE(guard->make_folders(tmp / "dest/Photos/2019/07").ok());
    EXPECT_TRUE(fs::is_directory(tmp / "dest/Photos/2019/07"));
}

TEST(RootGuard, HeldFoldersLeaveMostOfTheDescriptorsFree) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    // In a child: the descriptor limit of a desktop session is lowered there
    // only.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit lim {};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(10);
        auto guard = RootGuard::take(tmp / "dest");
        if (!guard) ::_exit(11);
        int held = 0;
        for (int i = 0; i < 100; ++i) {
            const fs::path folder = tmp / "dest" / ("mois" + std::to_string(i));
            if (!guard->make_folders(folder).ok()) ::_exit(12);
            held += guard->holds(folder) ? 1 : 0;
        }
        // A folder the guard has no room for is still handed to a copy, in
        // a descriptor of its own, which it closes.
        for (int i = 0; i < 40; ++i) {
            const fs::path folder = tmp / "dest" / ("jour" + std::to_string(i));
            quenza::sorting::FsStatus why;
            const int fd = guard->open_folder(folder, why);
            struct stat held {};
            struct stat there {};
            if (fd < 0 || ::fstat(fd, &held) != 0 || ::stat(folder.c_str(), &there) != 0 ||
                held.st_ino != there.st_ino) {
                ::_exit(15);
            }
            ::close(fd);
        }
        // The copies, the journal and the caches still find descriptors.
        for (int i = 0; i < 24; ++i) {
            if (::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0) ::_exit(13);
        }
        ::_exit(held > 0 && held <= 16 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setrlimit, 11 take, 12 folder refused, 13 no descriptor left, 14 held, 15 open_folder";
}

// A folder asked for by descriptor is made from the deepest folder the guard
// holds on its way whose path still reaches it: a held folder swapped for a
// link since is never followed, nor has a folder made in it where it went,
// and one removed since has the walk start again from the root.
TEST(RootGuard, AFolderAskedByDescriptorIsMadeFromTheHeldFolderAboveIt) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    quenza::sorting::FsStatus why;
    const fs::path annee = tmp / "dest/Documents/2024";
    ASSERT_GE(guard->folder_fd(annee, why), 0) << why.message;
    ASSERT_GE(guard->folder_fd(annee / "02", why), 0) << why.message;

    // Swapped for a link: the month is made neither through it nor in the
    // held year where it went (its path from the root no longer reaches it).
    fs::rename(annee, tmp / "dest/Documents/aside");
    fs::create_directory_symlink(tmp / "elsewhere", annee);
    EXPECT_LT(guard->folder_fd(annee / "03", why), 0);
    EXPECT_FALSE(why.ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u) << "nothing is made through the link";
    EXPECT_FALSE(fs::exists(tmp / "dest/Documents/aside/03")) << "made in the held year renamed away";
    // By the path, the link is still refused.
    EXPECT_FALSE(guard->make_folders(annee / "04").ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u);

    // Removed: the walk starts again from the root and makes the path.
    fs::remove(annee);
    fs::remove_all(tmp / "dest/Documents/aside");
    const int fd = guard->folder_fd(annee / "05", why);
    EXPECT_GE(fd, 0) << why.message;
    EXPECT_TRUE(fs::is_directory(annee / "05"));
    EXPECT_FALSE(fs::is_symlink(annee));
}

// A folder named by its text is the folder of that path: the one held when
// it is held, else made by the same walk; one outside the root is refused.
TEST(RootGuard, AFolderNamedByItsTextIsTheFolderOfThatPath) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    quenza::sorting::FsStatus why;
    const fs::path annee = tmp / "dest/Photos/2024";
    const int tenu = guard->folder_fd(annee, why);
    ASSERT_GE(tenu, 0) << why.message;
    EXPECT_EQ(guard->folder_fd_of_text(annee.native(), why), tenu);

    const fs::path mois = annee / "05";
    const int fait = guard->folder_fd_of_text(mois.native(), why);
    ASSERT_GE(fait, 0) << why.message;
    EXPECT_TRUE(fs::is_directory(mois));
    EXPECT_EQ(guard->held_fd(mois), fait);

    EXPECT_LT(guard->folder_fd_of_text((tmp / "elsewhere").native(), why), 0);
    EXPECT_FALSE(why.ok());
    EXPECT_FALSE(fs::exists(tmp / "elsewhere"));
}

// A move by path on one volume below a held root goes through the folder
// the guard holds, once the root is looked at: a link put in the folder's
// place is never followed, the folder renamed away receives nothing, and a
// root replaced receives nothing.
TEST(RootGuard, AMoveByPathGoesThroughTheHeldFolderAfterALookAtTheRoot) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    const fs::path folder = tmp / "dest/Documents/2024";
    ASSERT_TRUE(guard->make_folders(folder).ok());
    const auto move = [&](const std::string& name) {
        const fs::path src = tmp.write("dest/incoming/" + name, "contenu " + name);
        return quenza::sorting::_deplacer_fichier_securise(src, folder / name, "", {}, nullptr, &*guard);
    };
    fs::rename(folder, tmp / "dest/Documents/aside");
    fs::create_directory_symlink(tmp / "elsewhere", folder);
    EXPECT_FALSE(move("a.txt").ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u) << "nothing reaches the link's target";
    EXPECT_FALSE(fs::exists(tmp / "dest/Documents/aside/a.txt"));
    EXPECT_EQ(read_file(tmp / "dest/incoming/a.txt"), "contenu a.txt");

    fs::rename(tmp / "dest", tmp / "dest-gone");
    fs::create_directories(tmp / "dest/incoming");
    const fs::path src = tmp.write("dest/incoming/b.txt", "b");
    EXPECT_EQ(quenza::sorting::_deplacer_fichier_securise(src, folder / "b.txt", "", {}, nullptr, &*guard).kind,
              FsErrorKind::Unreachable);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_FALSE(fs::exists(tmp / "dest-gone/Documents/aside/b.txt"));
}

// A file opened by its path and known to stay on its volume (a copy moved
// aside in the destination) is renamed through the folder held once the
// root is looked at: never over a name taken, never through a link put in
// the folder's place nor into the folder renamed away, never into a root
// replaced.
TEST(RootGuard, AnOpenFileOnTheVolumeMovesThroughTheHeldFolderAfterALookAtTheRoot) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    const fs::path folder = tmp / "dest/Doublons";
    quenza::sorting::FsStatus why;
    ASSERT_GE(guard->folder_fd(folder, why), 0) << why.message;
    const auto move = [&](const std::string& name) {
        const fs::path src = tmp.write("dest/Photos/" + name, "contenu " + name);
        quenza::sorting::SourceOuverte ouverte;
        EXPECT_TRUE(quenza::sorting::SourceOuverte::ouvrir(src, nullptr, true, ouverte).ok());
        return quenza::sorting::_deplacer_fichier_securise(ouverte, folder / name, "", {}, &*guard, true);
    };
    // The name taken in the held folder: refused, the file stays.
    tmp.write("dest/Doublons/b.jpg", "autre");
    EXPECT_EQ(move("b.jpg").kind, FsErrorKind::AlreadyExists);
    EXPECT_EQ(read_file(tmp / "dest/Photos/b.jpg"), "contenu b.jpg");
    EXPECT_EQ(read_file(tmp / "dest/Doublons/b.jpg"), "autre");

    fs::rename(folder, tmp / "dest/aside");
    fs::create_directory_symlink(tmp / "elsewhere", folder);
    EXPECT_FALSE(move("a.jpg").ok());
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u) << "nothing reaches the link's target";
    EXPECT_FALSE(fs::exists(tmp / "dest/aside/a.jpg"));
    EXPECT_EQ(read_file(tmp / "dest/Photos/a.jpg"), "contenu a.jpg");

    fs::rename(tmp / "dest", tmp / "dest-gone");
    fs::create_directories(tmp / "dest/Photos");
    EXPECT_EQ(move("c.jpg").kind, FsErrorKind::Unreachable);
    EXPECT_TRUE(fs::exists(tmp / "dest/Photos/c.jpg"));
    EXPECT_FALSE(fs::exists(tmp / "dest-gone/aside/c.jpg"));
}

// A held folder removed by another program between two moves of a group is
// made again at its path and the file renamed there; the source is never
// left without a name.
TEST(RootGuard, AHeldFolderRemovedBetweenTwoMovesIsMadeAgainForTheSecond) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    const fs::path folder = tmp / "dest/Documents/2024";
    ASSERT_TRUE(guard->make_folders(folder).ok());
    const auto move = [&](const std::string& name, bool by_descriptor) {
        const fs::path src = tmp.write("source/" + name, "contenu " + name);
        if (!by_descriptor) {
            return quenza::sorting::_deplacer_fichier_securise(src, folder / name, "", {}, nullptr, &*guard);
        }
        quenza::sorting::SourceOuverte ouverte;
        EXPECT_TRUE(quenza::sorting::SourceOuverte::ouvrir(src, nullptr, false, ouverte).ok());
        return quenza::sorting::_deplacer_fichier_securise(ouverte, folder / name, "", {}, &*guard, true, true);
    };
    for (const bool by_descriptor : {true, false}) {
        SCOPED_TRACE(by_descriptor ? "group rename" : "rename by path");
        const std::string a = by_descriptor ? "a1.txt" : "a2.txt";
        const std::string b = by_descriptor ? "b1.txt" : "b2.txt";
        ASSERT_TRUE(move(a, by_descriptor).ok());
        fs::remove_all(folder);
        const auto st = move(b, by_descriptor);
        EXPECT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(read_file(folder / b), "contenu " + b);
        EXPECT_FALSE(fs::exists(tmp / "source" / b));
    }
}

// The folders on the way to one asked for by descriptor are kept too: the
// next month of a year is made from the year's descriptor, while the year's
// path still reaches it.
TEST(RootGuard, TheFoldersOnTheWayToOneAskedByDescriptorAreKept) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    quenza::sorting::FsStatus why;
    const fs::path annee = tmp / "dest/Documents/2024";
    ASSERT_GE(guard->folder_fd(annee / "03", why), 0) << why.message;
    EXPECT_TRUE(guard->holds(annee));
    EXPECT_TRUE(guard->holds(tmp / "dest/Documents"));
    ASSERT_GE(guard->folder_fd(annee / "04", why), 0) << why.message;
    EXPECT_TRUE(fs::is_directory(annee / "04"));

    fs::rename(annee, tmp / "dest/Documents/aside");
    fs::create_directory_symlink(tmp / "elsewhere", annee);
    EXPECT_LT(guard->folder_fd(annee / "05", why), 0);
    EXPECT_FALSE(fs::exists(tmp / "dest/Documents/aside/05")) << "made in the held year renamed away";
    EXPECT_EQ(entries_below(tmp / "elsewhere"), 0u) << "nothing is made through the link";
}

// A held folder replaced by another at its path is held anew, while the
// descriptor handed out before stays open on the folder it named until the
// guard goes: a thread still renaming through it never reaches another
// file or folder by a reused number.
TEST(RootGuard, ADescriptorHandedOutStaysOnItsFolderWhenTheFolderIsReplaced) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    auto guard = RootGuard::take(tmp / "dest");
    ASSERT_TRUE(guard);
    const fs::path folder = tmp / "dest/Documents/2024";
    ASSERT_TRUE(guard->make_folders(folder).ok());
    const int before = guard->held_fd(folder);
    ASSERT_GE(before, 0);

    fs::rename(folder, tmp / "dest/Documents/aside");
    fs::create_directory(folder);
    ASSERT_TRUE(guard->make_folders(folder).ok());
    EXPECT_NE(guard->held_fd(folder), before);
    struct stat held {};
    struct stat aside {};
    ASSERT_EQ(::fstat(before, &held), 0) << "the descriptor handed out is still open";
    ASSERT_EQ(::stat((tmp / "dest/Documents/aside").c_str(), &aside), 0);
    EXPECT_EQ(held.st_ino, aside.st_ino);

    quenza::sorting::FsStatus why;
    fs::remove(folder);
    const int again = guard->folder_fd(folder, why);
    EXPECT_GE(again, 0) << why.message;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(::fstat(before, &held), 0);
}

// A folder renamed away by another program, out of the root or within it,
// with a link to it put at its old name: the link leads to the very folder
// the guard holds, so neither a look at its last name nor the folder's own
// identity tells it apart. Nothing is put there after the swap, by a move
// of a group, a move by path or a copy, and no arrival is confirmed through
// the link: each file stays at its source, and nothing is left in the
// folder renamed away.
TEST(RootGuard, AFolderRenamedAwayWithALinkToItAtItsOldNameReceivesNothing) {
    enum class Voie { Groupe, Chemin, Copie };
    for (const bool walk : {false, true}) {
        for (const bool out_of_root : {true, false}) {
            for (const Voie voie : {Voie::Groupe, Voie::Chemin, Voie::Copie}) {
                SCOPED_TRACE(std::string(out_of_root ? "out of the root" : "within the root") +
                             (voie == Voie::Groupe ? ", group move" : voie == Voie::Chemin ? ", move by path" : ", copy") +
                             (walk ? ", folder by folder" : ", by the kernel"));
                std::optional<quenza::platform::ScopedWalkBeneath> sans_openat2;
                if (walk) sans_openat2.emplace();
                TempDir tmp;
                auto guard = dest_held_beside_elsewhere(tmp);
                ASSERT_TRUE(guard);
                const fs::path folder = tmp / "dest/Documents/2015/06_Juin";
                ASSERT_TRUE(guard->make_folders(folder).ok());
                const auto put = [&](const std::string& name) {
                    const fs::path src = tmp.write("source/" + name, "contenu " + name);
                    if (voie == Voie::Chemin) {
                        return quenza::sorting::_deplacer_fichier_securise(src, folder / name, "", {}, nullptr, &*guard);
                    }
                    if (voie == Voie::Copie) {
                        quenza::sorting::CopieTemporaire copie;
                        auto st = quenza::sorting::_ecrire_copie_temporaire(src, folder / name, {}, nullptr, &*guard,
                                                                            copie);
                        if (!st) return st;
                        EXPECT_FALSE(quenza::sorting::_forcer_copies_temporaires({&copie}));
                        return quenza::sorting::_publier_copie_temporaire(copie);
                    }
                    quenza::sorting::SourceOuverte ouverte;
                    EXPECT_TRUE(quenza::sorting::SourceOuverte::ouvrir(src, nullptr, false, ouverte).ok());
                    return quenza::sorting::_deplacer_fichier_securise(ouverte, folder / name, "", {}, &*guard, true,
                                                                       true);
                };
                ASSERT_TRUE(put("avant.pdf").ok());
                const fs::path renamed = out_of_root ? tmp / "elsewhere/06_Juin" : tmp / "dest/Documents/2015/ailleurs";
                fs::rename(folder, renamed);
                fs::create_directory_symlink(renamed, folder);

                // A rename into the folder, even one put back at once, is a
                // file sent through the link.
                int renames = 0;
                quenza::sorting::TransferFaults faults;
                faults.before_rename = [&](const fs::path&, const fs::path&) { ++renames; };
                quenza::sorting::FsStatus st;
                {
                    quenza::sorting::ScopedTransferFaults seam(faults);
                    st = put("apres.pdf");
                }
                EXPECT_FALSE(st.ok()) << "a file was put in place through the link";
                EXPECT_EQ(renames, 0) << "a rename was made into the folder renamed away";
                EXPECT_EQ(read_file(tmp / "source/apres.pdf"), "contenu apres.pdf") << "the source stays";
                EXPECT_EQ(entries_below(renamed), 1u) << "the folder renamed away received something";
                EXPECT_TRUE(fs::exists(renamed / "avant.pdf"));
                EXPECT_TRUE(fs::is_symlink(folder));
                // Nor is the guard's look fooled afterwards.
                struct stat vu {};
                ASSERT_EQ(::lstat((renamed / "avant.pdf").c_str(), &vu), 0);
                EXPECT_FALSE(guard->reaches((folder / "avant.pdf").native(), vu.st_dev, vu.st_ino));
            }
        }
    }
}

// The same swap once the temporary is written, before it takes its name: a
// copy of a sort's group (written, then forced and named with its group)
// and the copy of a move to another volume. Neither takes its name through
// the link, the temporary goes, and the move's source stays.
TEST(RootGuard, ACopyWrittenBeforeTheSwapNeverTakesItsNameThroughTheLink) {
    for (const bool out_of_root : {true, false}) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(out_of_root ? "out of the root" : "within the root") +
                         (move ? ", move to another volume" : ", copy of a group"));
            TempDir tmp;
            auto guard = dest_held_beside_elsewhere(tmp);
            ASSERT_TRUE(guard);
            const fs::path folder = tmp / "dest/Documents/2015/06_Juin";
            ASSERT_TRUE(guard->make_folders(folder).ok());
            const fs::path renamed = out_of_root ? tmp / "elsewhere/06_Juin" : tmp / "dest/Documents/2015/ailleurs";
            const auto swap = [&] {
                fs::rename(folder, renamed);
                fs::create_directory_symlink(renamed, folder);
            };
            const fs::path src = tmp.write("source/a.pdf", "contenu a");
            // A name taken in the folder renamed away, even for a moment, is
            // a copy put through the link.
            int named_there = 0;
            quenza::sorting::TransferFaults faults;
            faults.before_rename = [&](const fs::path& from, const fs::path&) {
                if (fs::exists(renamed / from.filename())) ++named_there;
            };
            quenza::sorting::FsStatus st;
            if (move) {
                quenza::platform::OsFake os;
                const std::string source_root = (tmp / "source").string();
                os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
                    return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
                };
                quenza::platform::ScopedOsFake fake(os);
                faults.temp_complete = [&](const fs::path&, const fs::path&) { swap(); };
                quenza::sorting::ScopedTransferFaults seam(faults);
                st = quenza::sorting::_deplacer_fichier_securise(src, folder / "a.pdf", "", {}, nullptr, &*guard);
            } else {
                quenza::sorting::ScopedTransferFaults seam(faults);
                quenza::sorting::CopieTemporaire copie;
                ASSERT_TRUE(quenza::sorting::_ecrire_copie_temporaire(src, folder / "a.pdf", {}, nullptr, &*guard, copie)
                                .ok());
                swap();
                EXPECT_FALSE(quenza::sorting::_forcer_copies_temporaires({&copie}));
                st = quenza::sorting::_publier_copie_temporaire(copie);
            }
            EXPECT_FALSE(st.ok()) << "the copy took its name through the link";
            EXPECT_EQ(named_there, 0) << "the copy took its name in the folder renamed away";
            EXPECT_EQ(entries_below(renamed), 0u) << "the copy or its temporary stayed in the folder renamed away";
            EXPECT_EQ(read_file(src), "contenu a");
        }
    }
}

// A file of the destination moved aside within it (a newer copy sent to the
// duplicates folder) is opened beneath the root: its folder swapped for a
// link to a user's folder holding the same bytes under the same name gives
// up nothing, whether it is opened as a copy of known content or moved by
// its path.
TEST(RootGuard, AFileBelowTheRootIsTakenOnlyWhereItsPathReachesIt) {
    TempDir tmp;
    auto guard = dest_held_beside_elsewhere(tmp);
    ASSERT_TRUE(guard);
    const fs::path copie = tmp.write("dest/Documents/2020/facture.pdf", "PDF-X");
    tmp.write("dest/Archives/facture.pdf", "PDF-X");
    std::error_code ec;
    const std::optional<std::string> hash = quenza::sorting::_calculer_hash_fichier(copie, {}, ec);
    ASSERT_TRUE(hash);
    fs::rename(tmp / "dest/Documents/2020", tmp / "elsewhere/2020");
    fs::create_directory_symlink(tmp / "dest/Archives", tmp / "dest/Documents/2020");

    quenza::sorting::SourceOuverte ouverte;
    EXPECT_FALSE(quenza::sorting::_ouvrir_copie_de(copie, hash, {}, ouverte, &*guard).ok());
    EXPECT_FALSE(ouverte.ouverte());
    ASSERT_TRUE(guard->make_folders(tmp / "dest/Doublons").ok());
    EXPECT_FALSE(
        quenza::sorting::_deplacer_fichier_securise(copie, tmp / "dest/Doublons/facture.pdf", *hash, {}, nullptr, &*guard)
            .ok());
    EXPECT_EQ(read_file(tmp / "dest/Archives/facture.pdf"), "PDF-X") << "the user's file was taken through the link";
    EXPECT_FALSE(fs::exists(tmp / "dest/Doublons/facture.pdf"));
    EXPECT_EQ(read_file(tmp / "elsewhere/2020/facture.pdf"), "PDF-X");
}

// The folder renamed away, with a link to it at its old name, just as a
// copy's temporary is made there by its path: the temporary is looked for
// at its path again before its first byte, and goes.
TEST(RootGuard, ATemporaryWhoseFolderGoesAsItIsMadeReceivesNoByte) {
    for (const bool out_of_root : {true, false}) {
        SCOPED_TRACE(out_of_root ? "out of the root" : "within the root");
        TempDir tmp;
        auto guard = dest_held_beside_elsewhere(tmp);
        ASSERT_TRUE(guard);
        const fs::path folder = tmp / "dest/Documents/2015/06_Juin";
        ASSERT_TRUE(guard->make_folders(folder).ok());
        const fs::path renamed = out_of_root ? tmp / "elsewhere/06_Juin" : tmp / "dest/Documents/2015/ailleurs";
        const fs::path src = tmp.write("source/a.pdf", "contenu a");
        bool written = false;
        quenza::sorting::TransferFaults faults;
        faults.temp_made = [&](const fs::path&) {
            fs::rename(folder, renamed);
            fs::create_directory_symlink(renamed, folder);
        };
        faults.temp_complete = [&](const fs::path&, const fs::path&) { written = true; };
        quenza::sorting::CopieTemporaire copie;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            EXPECT_FALSE(
                quenza::sorting::_ecrire_copie_temporaire(src, folder / "a.pdf", {}, nullptr, &*guard, copie).ok());
        }
        EXPECT_FALSE(written) << "the temporary was written in the folder renamed away";
        EXPECT_EQ(entries_below(renamed), 0u) << "the temporary stayed in the folder renamed away";
    }
}

// The folder renamed away just as a copy's temporary is made there, nothing
// put at its old name: the temporary goes from the folder renamed away and
// is made again in the folder made again at its path, where the copy takes
// its name.
TEST(RootGuard, ATemporaryWhoseFolderGoesAsItIsMadeIsMadeAgainAtItsPath) {
    for (const bool out_of_root : {true, false}) {
        SCOPED_TRACE(out_of_root ? "out of the root" : "within the root");
        TempDir tmp;
        auto guard = dest_held_beside_elsewhere(tmp);
        ASSERT_TRUE(guard);
        const fs::path folder = tmp / "dest/Documents/2015/06_Juin";
        ASSERT_TRUE(guard->make_folders(folder).ok());
        const fs::path renamed = out_of_root ? tmp / "elsewhere/06_Juin" : tmp / "dest/Documents/2015/ailleurs";
        const fs::path src = tmp.write("source/a.pdf", "contenu a");
        int made = 0;
        quenza::sorting::TransferFaults faults;
        faults.temp_made = [&](const fs::path&) {
            if (++made == 1) fs::rename(folder, renamed);
        };
        quenza::sorting::CopieTemporaire copie;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            const auto st = quenza::sorting::_ecrire_copie_temporaire(src, folder / "a.pdf", {}, nullptr, &*guard, copie);
            ASSERT_TRUE(st.ok()) << st.message;
            ASSERT_FALSE(quenza::sorting::_forcer_copies_temporaires({&copie}));
            const auto pub = quenza::sorting::_publier_copie_temporaire(copie);
            ASSERT_TRUE(pub.ok()) << pub.message;
        }
        EXPECT_EQ(made, 2);
        EXPECT_EQ(entries_below(renamed), 0u) << "something stayed in the folder renamed away";
        EXPECT_EQ(read_file(folder / "a.pdf"), "contenu a");
        EXPECT_EQ(entries_below(folder), 1u) << "a temporary stayed beside the copy";
    }
}

// A folder the guard has no room to keep is reached beneath the root as a
// held one is: a move into it, the folder renamed away right before with a
// link to it put at its old name, never goes by the path through the link
// and never stays in the folder renamed away.
TEST(RootGuard, AFolderTheGuardCannotKeepIsReachedBeneathTheRootToo) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    fs::create_directories(tmp / "elsewhere");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In a child: the descriptor limit is lowered there only.
        struct rlimit lim {};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(10);
        auto guard = RootGuard::take(tmp / "dest");
        if (!guard) ::_exit(11);
        fs::path folder;
        for (int i = 0; i < 40 && folder.empty(); ++i) {
            const fs::path f = tmp / "dest/Documents" / ("mois" + std::to_string(i));
            if (!guard->make_folders(f).ok()) ::_exit(12);
            if (!guard->holds(f)) folder = f;
        }
        if (folder.empty()) ::_exit(13);
        // Swapped once the folder was found, right before the rename.
        const fs::path renamed = tmp / "elsewhere/mois";
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (fs::is_symlink(folder)) return;
            fs::rename(folder, renamed);
            fs::create_directory_symlink(renamed, folder);
        };
        const fs::path src = tmp.write("source/a.pdf", "contenu a");
        quenza::sorting::SourceOuverte ouverte;
        if (!quenza::sorting::SourceOuverte::ouvrir(src, nullptr, false, ouverte).ok()) ::_exit(14);
        quenza::sorting::ScopedTransferFaults seam(faults);
        const auto st = quenza::sorting::_deplacer_fichier_securise(ouverte, folder / "a.pdf", "", {}, &*guard, true, true);
        if (st.ok()) ::_exit(15);
        if (!fs::is_empty(renamed)) ::_exit(16);
        if (!fs::exists(src)) ::_exit(17);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setrlimit, 11 take, 12 folder refused, 13 every folder held, "
                                         "14 open, 15 moved through the link, 16 something in the folder renamed "
                                         "away, 17 source gone";
}
