/*
 * Checks how a free name is chosen for a file entering a folder: the name is split into stem and
 * extension, numbered suffixes from _1 to _1000 are tried in between, then a random one is used.
 * The tests fill real temporary folders and compare the path returned. That path is only a
 * proposal, so a test that needs the name taken creates the file itself. The later tests cover
 * names near 255 bytes, where the stem is shortened; they build them with nom_de and check the cut
 * with utf8_valide.
 */
#include "operations/free_names.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quenza::operations::_obtenir_chemin_unique;
using quenza::operations::_separer_nom_extension;
using quenza::test::TempDir;

TEST(SeparerNomExtension, SplitsAtTheLastDotUnlessOnlyDotsComeBefore) {
    struct Row {
        const char* nom;
        const char* base;
        const char* ext;
    };
    // In each row the two parts join back into the name, with the dot kept in the extension.
    // "a..b" splits at its second dot because a letter comes before it, while "..config" has
    // nothing but a dot there and stays whole.
    const std::vector<Row> rows = {
        {"photo.jpg", "photo", ".jpg"},     {"archive.tar.gz", "archive.tar", ".gz"},
        {"README", "README", ""},           {".gitignore", ".gitignore", ""},
        {"..config", "..config", ""},       {".config.json", ".config", ".json"},
        {"notes.", "notes", "."},           {"a..b", "a.", ".b"},
        {"...", "...", ""},
    };
    for (const auto& r : rows) {
        const auto [base, ext] = _separer_nom_extension(r.nom);
        EXPECT_EQ(base, r.base) << r.nom;
        EXPECT_EQ(ext, r.ext) << r.nom;
    }
}

// Each row: the entries already in the folder, the name asked, the name given.
TEST(ObtenirCheminUnique, TakesTheFirstFreeCandidate) {
    struct Row {
        std::vector<std::string> presents;
        std::string nom;
        std::string attendu;
    };
    // The numbering fills the first gap: with _1 and _3 present, _2 is given. A taken
    // rapport_1.pdf does not matter while rapport.pdf itself is free, and the suffix goes before
    // the last extension only, hence archive.tar_1.gz.
    const std::vector<Row> rows = {
        {{}, "rapport.pdf", "rapport.pdf"},
        {{"rapport.pdf"}, "rapport.pdf", "rapport_1.pdf"},
        {{"rapport.pdf", "rapport_1.pdf"}, "rapport.pdf", "rapport_2.pdf"},
        {{"rapport.pdf", "rapport_1.pdf", "rapport_3.pdf"}, "rapport.pdf", "rapport_2.pdf"},
        {{"rapport_1.pdf"}, "rapport.pdf", "rapport.pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_1.gz"},
        {{".gitignore"}, ".gitignore", ".gitignore_1"},
        {{"README"}, "README", "README_1"},
        {{"notes."}, "notes.", "notes_1."},
    };
    for (const auto& r : rows) {
        // A new folder for each row, so the entries of one row cannot take names in the next.
        TempDir dir;
        for (const auto& p : r.presents) {
            dir.write(p, "x");
        }
        EXPECT_EQ(_obtenir_chemin_unique(dir.path(), r.nom), dir.path() / r.attendu) << r.nom;
        // Nothing is created or reserved.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(r.presents.size()))
            << r.nom;
    }
}

TEST(ObtenirCheminUnique, FolderAndDanglingLinkCountAsTaken) {
    TempDir dir;
    fs::create_directory(dir / "photo.jpg");
    EXPECT_EQ(_obtenir_chemin_unique(dir.path(), "photo.jpg"), dir / "photo_1.jpg");

    TempDir other;
    const auto target = other.write("gone.jpg", "x");
    fs::create_symlink(target, other / "photo.jpg");
    // fs::exists follows links, so it answers false once the target is gone, although the link
    // still occupies its name. A search relying on it would give photo.jpg here.
    fs::remove(target);
    ASSERT_FALSE(fs::exists(other / "photo.jpg"));  // the link dangles
    EXPECT_EQ(_obtenir_chemin_unique(other.path(), "photo.jpg"), other / "photo_1.jpg");
}

// Through a folder held open, the names of that folder count, whatever
// its path leads to now: every kind of entry takes its name (a dangling
// link too), and a folder put in the held one's place changes nothing.
TEST(ObtenirCheminUnique, ThroughAHeldFolderTheNamesOfThatFolderCount) {
    TempDir dir;
    dir.write("dossier/rapport.pdf", "x");
    fs::create_directory(dir / "dossier/photo.jpg");
    fs::create_symlink(dir / "absent", dir / "dossier/lien.txt");
    // The descriptor stays bound to the folder itself, not to its path, which is what the rename
    // below depends on.
    const int fd = ::open((dir / "dossier").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Row {
        const char* nom;
        const char* attendu;
    };
    const std::vector<Row> rows = {
        {"rapport.pdf", "rapport_1.pdf"}, {"photo.jpg", "photo_1.jpg"}, {"lien.txt", "lien_1.txt"}, {"neuf.txt", "neuf.txt"}};
    for (const auto& r : rows) {
        EXPECT_EQ(_obtenir_chemin_unique(dir / "dossier", r.nom, nullptr, fd), dir / "dossier" / r.attendu) << r.nom;
    }
    // From here the descriptor leads to "ancien", which still holds rapport.pdf, and the path
    // leads to a new empty folder. The call with the descriptor must therefore still give _1, and
    // the one without it the plain name. Both results are built on the path passed in.
    fs::rename(dir / "dossier", dir / "ancien");
    fs::create_directory(dir / "dossier");
    EXPECT_EQ(_obtenir_chemin_unique(dir / "dossier", "rapport.pdf", nullptr, fd), dir / "dossier" / "rapport_1.pdf");
    EXPECT_EQ(_obtenir_chemin_unique(dir / "dossier", "rapport.pdf"), dir / "dossier" / "rapport.pdf");
    ::close(fd);
}

TEST(ObtenirCheminUnique, MissingFolderMakesEveryNameFree) {
    TempDir dir;
    EXPECT_EQ(_obtenir_chemin_unique(dir / "absent", "photo.jpg"), dir / "absent" / "photo.jpg");
}

TEST(ObtenirCheminUnique, AfterThousandVariantsUsesARandomNameAndNeverTries1001) {
    TempDir dir;
    dir.write("photo.jpg", "x");
    // Takes every numbered candidate, so that only the random suffix is left.
    for (int i = 1; i <= 1000; ++i) {
        dir.write("photo_" + std::to_string(i) + ".jpg", "x");
    }
    const auto chemin = _obtenir_chemin_unique(dir.path(), "photo.jpg");
    EXPECT_EQ(chemin.parent_path(), dir.path());
    // Exactly 32 hexadecimal digits are required, so photo_1001.jpg would fail the match.
    EXPECT_TRUE(std::regex_match(chemin.filename().string(), std::regex("photo_[0-9a-f]{32}\\.jpg")))
        << chemin.filename();
    EXPECT_FALSE(fs::exists(chemin));
}

namespace {

// A name of exactly `octets` bytes: `motif` repeated (whole sequences only),
// ASCII letters up to the length, then `extension`.
std::string nom_de(std::size_t octets, const std::string& motif, const std::string& extension) {
    // For 250 bytes, a three-byte motif and ".jpeg", 81 repeats make 243 bytes, two x bring the
    // stem to 245 and the extension completes 250. The motif must not be empty, or the first loop
    // would never end.
    std::string base;
    while (base.size() + motif.size() + extension.size() <= octets) base += motif;
    while (base.size() + extension.size() < octets) base += 'x';
    return base + extension;
}

// Checks the form of the sequences only, which is enough to notice a character cut in the middle.
bool utf8_valide(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length: 0xC3 gives 2, 0xE6 gives 3, 0xF0 gives
        // 4. A continuation byte in first place, such as 0xA9, gives 0 and is refused.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Refusing a sequence that runs past the end also keeps the reads below within the string.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

// A name at the file system's limit meets a file of the same name: the free
// name still fits (the stem gives way, whole characters only), keeps the
// extension, can be created, and the file already there is untouched.
TEST(ObtenirCheminUnique, ANameAtTheLengthLimitGetsAFreeNameThatFits) {
    // Characters of one to four bytes, and a mix of widths, make the cut fall at different places
    // inside a character. The last literal is in two pieces because "b" would otherwise be read as
    // part of the hexadecimal escape.
    const std::vector<std::string> motifs = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x93\xB7", "\xC3\xA9" "b"};
    for (const std::string& motif : motifs) {
        // The suffix adds two bytes, so names up to 253 bytes fit uncut, while 254 and 255 force
        // the stem to shrink.
        for (std::size_t octets = 250; octets <= 255; ++octets) {
            const std::string nom = nom_de(octets, motif, ".jpeg");
            ASSERT_EQ(nom.size(), octets);
            SCOPED_TRACE(std::to_string(octets) + " bytes of " + motif);
            TempDir dir;
            const fs::path original = dir.write(nom, "the file already there");
            const auto [base, ext] = _separer_nom_extension(nom);
            std::vector<fs::path> donnes;
            // Each round creates the file it was given, so the next must pass over it and end in
            // the next number. O_EXCL makes the creation fail if the name was already taken.
            for (int n = 1; n <= 3; ++n) {
                const fs::path libre = _obtenir_chemin_unique(dir.path(), nom);
                const std::string l = libre.filename().string();
                EXPECT_EQ(libre.parent_path(), dir.path());
                EXPECT_LE(l.size(), 255u) << l;
                EXPECT_TRUE(utf8_valide(l)) << l;
                const std::string fin = "_" + std::to_string(n) + ".jpeg";
                ASSERT_GE(l.size(), fin.size());
                EXPECT_EQ(l.substr(l.size() - fin.size()), fin) << l;
                // rfind with position 0 can match only at the beginning, so this tests that the
                // shortened stem is a prefix of the original one.
                EXPECT_EQ(base.rfind(l.substr(0, l.size() - fin.size()), 0), 0u) << "a start of the stem: " << l;
                // The name is one the file system takes.
                const int fd = ::open(libre.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                ASSERT_GE(fd, 0) << std::strerror(errno) << " " << l;
                ::close(fd);
                donnes.push_back(libre);
            }
            EXPECT_EQ(std::set<fs::path>(donnes.begin(), donnes.end()).size(), 3u);
            EXPECT_EQ(quenza::test::read_file(original), "the file already there");
        }
    }
}

TEST(ObtenirCheminUnique, TheRandomNameAfterThousandVariantsFitsToo) {
    TempDir dir;
    const std::string nom = nom_de(255, "\xE6\x97\xA5", ".jpg");
    dir.write(nom, "x");
    const auto [base, ext] = _separer_nom_extension(nom);
    for (int i = 1; i <= 1000; ++i) {
        // These must be the very names the search tries; otherwise it would find a free number
        // before reaching the random suffix.
        const fs::path p = dir.path() / quenza::operations::_nom_avec_suffixe(base, "_" + std::to_string(i), ext);
        ASSERT_LE(p.filename().string().size(), 255u);
        std::ofstream(p) << "x";
        ASSERT_TRUE(fs::exists(p)) << p;
    }
    const fs::path chemin = _obtenir_chemin_unique(dir.path(), nom);
    const std::string l = chemin.filename().string();
    EXPECT_LE(l.size(), 255u);
    EXPECT_TRUE(utf8_valide(l)) << l;
    // The random suffix takes 33 bytes and ".jpg" 4, leaving 218 for the stem: 72 whole three-byte
    // characters, or 216 bytes.
    EXPECT_TRUE(std::regex_search(l, std::regex("_[0-9a-f]{32}\\.jpg$"))) << l;
    EXPECT_FALSE(fs::exists(chemin));
    std::ofstream(chemin) << "y";
    EXPECT_TRUE(fs::exists(chemin));
}

// The suffix and the extension stay whole; an "extension" with no room left
// for the suffix is no extension and gives way with the stem.
TEST(NomAvecSuffixe, CutsOnlyTheStemAtACharacterBoundary) {
    using quenza::operations::_nom_avec_suffixe;
    EXPECT_EQ(_nom_avec_suffixe("photo", "_1", ".jpg"), "photo_1.jpg");
    // 251 + 2 + 4 makes 257 bytes, so the stem loses two letters.
    EXPECT_EQ(_nom_avec_suffixe(std::string(251, 'a'), "_1", ".jpg"), std::string(249, 'a') + "_1.jpg");
    // 125 two-byte letters: 250 bytes of stem, 249 would cut one in half.
    std::string e;
    for (int i = 0; i < 125; ++i) e += "\xC3\xA9";
    const std::string r = _nom_avec_suffixe(e, "_1", ".jpg");
    // The cut steps back to 248 bytes, 124 whole letters, and the name ends at 254 bytes, one
    // under the limit.
    EXPECT_EQ(r, e.substr(0, 248) + "_1.jpg");
    // At 254 bytes this extension leaves one byte, too little for "_1" even with an empty stem.
    // Stem and extension are then cut as one text, to 253 bytes, and the suffix comes last.
    const std::string longue = "." + std::string(253, 'z');
    const std::string s = _nom_avec_suffixe("a", "_1", longue);
    EXPECT_EQ(s.size(), 255u);
    EXPECT_EQ(s.substr(s.size() - 2), "_1");
}
