#include "operations/root_containment.h"

#include "sorting/protected_paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quenza::operations::ContenanceRacine;
using quenza::test::TempDir;

// The folder cache must answer exactly what the full question answers, for
// every kind of path the records of a sort can hold.
TEST(ContenanceRacine, AnswersAsTheFullQuestion) {
    TempDir dir;
    const fs::path root = dir / "Tri";
    fs::create_directories(root / "Images" / "2024");
    fs::create_directories(dir / "Tri2");
    fs::create_directories(dir / "elsewhere");
    dir.write("Tri/Images/2024/a.jpg", "a");
    dir.write("Tri/Images/2024/b.jpg", "b");
    dir.write("elsewhere/c.jpg", "c");
    dir.write("Tri/plain", "p");
    fs::create_directory_symlink(root, dir / "via-link");
    fs::create_directory_symlink(dir / "elsewhere", root / "out");
    // Links named like files inside the root, one leading out of it.
    fs::create_symlink(dir / "elsewhere/c.jpg", root / "Images/2024/link-out.jpg");
    fs::create_symlink(root / "Images/2024/a.jpg", root / "Images/2024/link-in.jpg");
    fs::create_symlink(dir / "missing", root / "Images/2024/dangling.jpg");
    fs::create_symlink(dir / "Tri2", root / "Images/2024/to-dir");
    // A link to the root's parent: the root is reached under its own name
    // from a folder that is not under it.
    fs::create_directory_symlink(dir.path(), dir / "up-link");
    // A folder whose first file asked about is a link.
    fs::create_directories(root / "Liens");
    fs::create_symlink(dir / "elsewhere/c.jpg", root / "Liens/first-out.jpg");
    dir.write("Tri/Liens/then-plain.jpg", "t");
    fs::create_directories(dir / "elsewhere/Liens");
    fs::create_symlink(root / "plain", dir / "elsewhere/Liens/first-in");
    dir.write("elsewhere/Liens/then-plain", "t");
    // Folders under the root reached through a link among their names: one
    // leading out, one back in, one into the root's parent.
    fs::create_directories(dir / "elsewhere/2024");
    dir.write("elsewhere/2024/d.jpg", "d");
    fs::create_directory_symlink(dir / "elsewhere", root / "Images/link-dir");
    fs::create_directory_symlink(root / "Images", root / "back");
    fs::create_directory_symlink(dir.path(), root / "Images/2024/parent");
    // A folder link leading nowhere, and one leading to itself.
    fs::create_directory_symlink(dir / "missing-dir", root / "dangling-dir");
    fs::create_directory_symlink(root / "loop", root / "loop");

    const std::vector<fs::path> paths = {
        root / "Liens/first-out.jpg",
        root / "Liens/then-plain.jpg",
        root / "Liens/gone.jpg",
        dir / "elsewhere/Liens/first-in",
        dir / "elsewhere/Liens/then-plain",
        dir / "via-link/Liens/first-out.jpg",
        dir / "via-link/Liens/then-plain.jpg",
        root / "Images/2024/a.jpg",
        root / "Images/2024/b.jpg",
        root / "Images/2024/moved-away.jpg",
        root / "Images/2024/link-out.jpg",
        root / "Images/2024/link-in.jpg",
        root / "Images/2024/dangling.jpg",
        root / "Images/2024/to-dir",
        root / "Images/2024/to-dir/x.jpg",
        root / "Videos/2025/new.mp4",
        root / "plain/under-a-file",
        root / "plain/deeper/under-a-file",
        root / "Images/link-dir/2024/d.jpg",
        root / "Images/link-dir/2024/gone.jpg",
        root / "Images/link-dir/Liens/then-plain",
        root / "back/2024/a.jpg",
        root / "back/2024/gone.jpg",
        root / "back/link-dir/2024/d.jpg",
        root / "Images/2024/parent/Tri/Images/2024/a.jpg",
        root / "Images/2024/parent/elsewhere/c.jpg",
        root / "Images/2024/parent/Tri",
        root / "not-yet/deeper/x.jpg",
        root / "dangling-dir/x.jpg",
        root / "dangling-dir/deeper/x.jpg",
        root / "loop/x.jpg",
        dir / "elsewhere/2024/d.jpg",
        dir / "up-link/Tri/Images/link-dir/2024/d.jpg",
        root,
        dir / "via-link",
        dir / "via-link/Images/2024/a.jpg",
        root / "out/c.jpg",
        root / "out/missing.jpg",
        dir / "Tri2/x",
        dir / "tri/Images/a.jpg",
        dir / "elsewhere/c.jpg",
        root / "Images/../Images/2024/a.jpg",
        root / "Images/2024/../../../elsewhere/c.jpg",
        root / "Images/2024/.",
        fs::path(root.string() + "/Images/2024/"),
        fs::path(root.string() + std::string("/Images/\0x", 10)),
        dir / "up-link/Tri",
        dir / "up-link/Tri/Images/2024/a.jpg",
        dir / "up-link/Tri2",
        dir / "up-link/elsewhere/Tri",
        dir / "elsewhere/Tri",
        "relative/a.jpg",
        "/",
        "",
    };
    for (const fs::path& racine : {root, dir / "via-link", fs::path(root.string() + "/"), root / "Images/2024",
                                   root / "not-yet", fs::path("/"), root / "Images/link-dir", root / "back", root / "dangling-dir", dir / "missing-dir", dir / "up-link/Tri", dir / "elsewhere"}) {
        for (const auto liens : {ContenanceRacine::Liens::par_fichier, ContenanceRacine::Liens::par_dossier}) {
            ContenanceRacine contenance(racine, liens);
            // Twice over: the second pass answers from the cache.
            for (int pass = 0; pass < 2; ++pass) {
                for (const auto& p : paths) {
                    EXPECT_EQ(contenance.contient(p), quenza::sorting::_chemin_sous_racine(p, racine))
                        << p << " under " << racine << " (pass " << pass << ", folders read whole "
                        << (liens == ContenanceRacine::Liens::par_dossier) << ")";
                    EXPECT_EQ(contenance.contient_texte(p.native()), quenza::sorting::_chemin_sous_racine(p, racine))
                        << p << " as text under " << racine << " (pass " << pass << ")";
                }
            }
        }
    }
}

// A copy answers from its own folders, whatever happens to the object it was
// made from, and each keeps answering as the full question does.
TEST(ContenanceRacine, ACopyAnswersOnItsOwn) {
    TempDir dir;
    const fs::path root = dir / "Tri";
    fs::create_directories(root / "Images");
    fs::create_directories(dir / "elsewhere");
    dir.write("Tri/Images/a.jpg", "a");
    dir.write("elsewhere/b.jpg", "b");
    fs::create_symlink(dir / "elsewhere/b.jpg", root / "Images/out.jpg");
    const std::vector<fs::path> paths = {root / "Images/a.jpg", root / "Images/out.jpg", dir / "elsewhere/b.jpg",
                                         root / "Images/a.jpg"};
    for (const auto liens : {ContenanceRacine::Liens::par_fichier, ContenanceRacine::Liens::par_dossier}) {
        auto original = std::make_unique<ContenanceRacine>(root, liens);
        EXPECT_TRUE(original->contient(paths[0]));
        ContenanceRacine copie = *original;
        std::vector<ContenanceRacine> deplacees;
        deplacees.push_back(*original);
        original.reset();
        for (int tour = 0; tour < 3; ++tour) {
            // Growing moves the others along.
            deplacees.emplace_back(root, liens);
        }
        for (const auto& p : paths) {
            EXPECT_EQ(copie.contient(p), quenza::sorting::_chemin_sous_racine(p, root)) << p;
            EXPECT_EQ(deplacees.front().contient(p), quenza::sorting::_chemin_sous_racine(p, root)) << p;
        }
    }
}
