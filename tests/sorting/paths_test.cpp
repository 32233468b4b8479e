/*
 * Checks the path helpers: normal, absolute and real forms, containment and common folders. Most
 * cases are rows of one table: the marks in a row are replaced by real folders, the rule's name
 * picks the helper, and the answer is turned into text so that helpers with different return types
 * share one comparison. Plain tests cover what a row cannot hold, namely a text with a NUL inside
 * and lists of paths. The last test compares the quick character test with the standard library's
 * lexical normal form.
 */
#include "sorting/paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::test::TempDir;

namespace {

// One row per rule and case: the helper, its arguments (with "@" standing
// for a fresh temporary folder holding a/, a/sub/, elsewhere/ and the link
// lien -> a, and "~" for the current folder) and the answer as text
// ("none" for no answer, "true"/"false" for a test).
struct PathCase {
    // Becomes part of the test's name in GoogleTest, so it has to be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    const char* rule;
    const char* a;
    const char* b;
    const char* expected;
};

// GoogleTest finds this by its argument's namespace and then shows the row's name where it would
// otherwise print the struct's own contents.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PathRules : public testing::TestWithParam<PathCase> {};

// With a root of /tmp/t, "@/lien/sub" becomes "/tmp/t/lien/sub". The marks are replaced wherever
// they occur, "@" before "~", which relies on neither folder's own path containing one.
std::string expand(std::string s, const fs::path& root) {
    for (const auto& [mark, with] : {std::pair{'@', root.string()}, std::pair{'~', fs::current_path().string()}}) {
        for (std::size_t at; (at = s.find(mark)) != std::string::npos;) s.replace(at, 1, with);
    }
    return s;
}

// "none" keeps a missing answer apart from an empty text: for an empty path _norm_sans_liens gives
// the first and chemin_absolu the second.
std::string text(const std::optional<std::string>& v) { return v ? *v : "none"; }
// An optional does not end up here by accident, since its conversion to bool is explicit.
std::string text(bool v) { return v ? "true" : "false"; }

TEST_P(PathRules, GiveTheirAnswer) {
    const auto& c = GetParam();
    TempDir dir;
    // The tree is built anew for every row, also for the purely lexical rules, which do not need
    // it.
    fs::create_directories(dir / "a" / "sub");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "a", dir / "lien");
    const std::string a = expand(c.a, dir.path());
    const std::string b = expand(c.b, dir.path());
    const std::string rule = c.rule;
    std::string got;
    // The names must match the rule column exactly. An unknown one fails at the end of the chain;
    // otherwise got would stay empty and agree with rows that expect an empty text, such as
    // EmptyStaysEmpty.
    if (rule == "sans_separateur_final") got = sans_separateur_final(a);
    else if (rule == "normaliser_chemin") got = normaliser_chemin(a);
    else if (rule == "cle_chemin") got = cle_chemin(a);
    else if (rule == "chemin_absolu") got = chemin_absolu(a).string();
    else if (rule == "_chemin_reel") got = text(_chemin_reel(a));
    else if (rule == "_norm") got = text(_norm(a));
    else if (rule == "_norm_sans_liens") got = text(_norm_sans_liens(a));
    else if (rule == "sous_ou_egal") got = text(sous_ou_egal(a, b));
    else if (rule == "strictement_sous") got = text(strictement_sous(a, b));
    else if (rule == "_chemin_sous_racine") got = text(_chemin_sous_racine(a, b));
    else if (rule == "_chemin_commun") got = text(_chemin_commun(a, b));
    else FAIL() << "unknown rule " << rule;
    // The expected text is expanded as well, since it may name the temporary folder. Rows that
    // resolve links therefore need dir.path() to be free of links itself.
    EXPECT_EQ(got, expand(c.expected, dir.path()));
}

// In "/a//b/./c/../d/" the doubled separator and the "." vanish, ".." takes "c" away and the final
// separator goes, leaving "/a/b/d". Containment compares whole components: "/a/bc" begins with the
// characters of "/a/b" but is not inside it. For a path that does not exist yet, the existing part
// is resolved and the rest appended, so "@/lien/not/yet/" gives "@/a/not/yet". The function at the
// end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, PathRules,
    testing::Values(
        // Trailing separators.
        PathCase{"TrailingSeparatorsGo", "sans_separateur_final", "/a/b//", "", "/a/b"},
        PathCase{"TheRootStays", "sans_separateur_final", "/", "", "/"},
        PathCase{"OnlySeparatorsIsTheRoot", "sans_separateur_final", "///", "", "/"},
        PathCase{"EmptyStaysEmpty", "sans_separateur_final", "", "", ""},
        // Lexical normal form: no disk access, links kept.
        PathCase{"NormalFormCollapsesSteps", "normaliser_chemin", "/a//b/./c/../d/", "", "/a/b/d"},
        PathCase{"NormalFormOfTheRoot", "normaliser_chemin", "/", "", "/"},
        PathCase{"NormalFormOfNothing", "normaliser_chemin", "", "", ""},
        PathCase{"NormalFormStaysRelative", "normaliser_chemin", "x/./y/", "", "x/y"},
        PathCase{"NormalFormKeepsALink", "normaliser_chemin", "@/lien/sub", "", "@/lien/sub"},
        PathCase{"NormalFormKeepsDotNames", "normaliser_chemin", "/a/.b/..c/d.", "", "/a/.b/..c/d."},
        PathCase{"NormalFormOfALeadingDoubleSeparator", "normaliser_chemin", "//a/b", "", "/a/b"},
        PathCase{"NormalFormOfAFinalDot", "normaliser_chemin", "/a/b/.", "", "/a/b"},
        PathCase{"NormalFormOfAFinalStepBack", "normaliser_chemin", "/a/..", "", "/"},
        PathCase{"KeyKeepsLetterCase", "cle_chemin", "/Photos/A.JPG", "", "/Photos/A.JPG"},
        // Absolute form: current folder in front, links not followed.
        PathCase{"AbsoluteFormOfARelativePath", "chemin_absolu", "x/../y/", "", "~/y"},
        PathCase{"AbsoluteFormKeepsALink", "chemin_absolu", "@/lien/sub/", "", "@/lien/sub"},
        PathCase{"AbsoluteFormOfNothing", "chemin_absolu", "", "", ""},
        // Real path and comparison forms.
        PathCase{"RealPathResolvesALink", "_chemin_reel", "@/lien/sub/", "", "@/a/sub"},
        PathCase{"RealPathOfAMissingTail", "_chemin_reel", "@/lien/not/yet/", "", "@/a/not/yet"},
        PathCase{"RealPathOfNothing", "_chemin_reel", "", "", "none"},
        PathCase{"ComparisonFormResolvesALink", "_norm", "@/lien/./sub", "", "@/a/sub"},
        PathCase{"ComparisonFormKeepsLetterCase", "_norm", "@/A", "", "@/A"},
        PathCase{"WalkFormKeepsALink", "_norm_sans_liens", "@/lien/sub/", "", "@/lien/sub"},
        PathCase{"WalkFormOfNothing", "_norm_sans_liens", "", "", "none"},
        // Containment of forms: whole components.
        PathCase{"FormInsideItsRoot", "sous_ou_egal", "/a/b/c", "/a/b", "true"},
        PathCase{"FormEqualToItsRoot", "sous_ou_egal", "/a/b", "/a/b", "true"},
        PathCase{"SiblingWithALongerName", "sous_ou_egal", "/a/bc", "/a/b", "false"},
        PathCase{"EverythingUnderTheRoot", "sous_ou_egal", "/x", "/", "true"},
        PathCase{"StrictlyBelow", "strictement_sous", "/a/b/c", "/a/b/", "true"},
        PathCase{"NotStrictlyBelowItself", "strictement_sous", "/a/b", "/a/b/.", "false"},
        PathCase{"StrictSiblingWithALongerName", "strictement_sous", "/a/bc", "/a/b", "false"},
        PathCase{"StrictlyBelowTheRoot", "strictement_sous", "/x", "/", "true"},
        PathCase{"NothingIsBelowNothing", "strictement_sous", "/x", "", "false"},
        // Containment with links resolved.
        PathCase{"UnderTheRootThroughALink", "_chemin_sous_racine", "@/lien/sub/f.jpg", "@/a", "true"},
        PathCase{"TheRootThroughALink", "_chemin_sous_racine", "@/a", "@/lien/", "true"},
        PathCase{"SiblingFolderOutside", "_chemin_sous_racine", "@/elsewhere/f.jpg", "@/a", "false"},
        PathCase{"NameThatOnlyBeginsLikeTheRoot", "_chemin_sous_racine", "@/ab/f.jpg", "@/a", "false"},
        PathCase{"StepsOutOfTheRoot", "_chemin_sous_racine", "@/a/../elsewhere/f.jpg", "@/a", "false"},
        PathCase{"EmptyPathIsOutside", "_chemin_sous_racine", "", "@/a", "false"},
        PathCase{"EmptyRootHoldsNothing", "_chemin_sous_racine", "@/a/f.jpg", "", "false"},
        // Common folder.
        PathCase{"CommonFolderOfSiblings", "_chemin_commun", "/x/photos", "/x/photos2", "/x"},
        PathCase{"CommonFolderOfNested", "_chemin_commun", "/x/photos", "/x/photos/tri/", "/x/photos"},
        PathCase{"OnlyTheRootInCommon", "_chemin_commun", "/a", "/b", "/"},
        PathCase{"NothingInCommon", "_chemin_commun", "a/b", "c/d", "none"},
        PathCase{"AbsoluteAndRelative", "_chemin_commun", "/a/b", "a/b", "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathRules, ATextWithANulIsNoPath) {
    TempDir dir;
    // The length 2 is needed: built from the bare literal, the string would end at the NUL and the
    // path would be the existing folder a. As it stands, a helper that cut the text at the NUL
    // would give an answer and fail here.
    const std::string nul = (dir / "a").string() + std::string("\0b", 2);
    EXPECT_EQ(_chemin_reel(nul), std::nullopt);
    EXPECT_EQ(_norm(nul), std::nullopt);
    EXPECT_EQ(_norm_sans_liens(nul), std::nullopt);
    // The part before the NUL does lie under the root, yet the whole text must count as outside.
    EXPECT_FALSE(_chemin_sous_racine(nul, dir.path()));
}

TEST(PathRules, CommonFolderOfMany) {
    // The first two share /t/Tri/Photos, and the third shortens that to /t/Tri.
    EXPECT_EQ(dossier_commun({"/t/Tri/Photos/2024", "/t/Tri/Photos/2023/05", "/t/Tri/Videos"}), fs::path("/t/Tri"));
    EXPECT_EQ(dossier_commun({"/t/a"}), fs::path("/t/a"));
    EXPECT_EQ(dossier_commun({}), std::nullopt);
    // An absolute and a relative path share no folder, even when their names are the same.
    EXPECT_EQ(dossier_commun({"/t/a", "t/a"}), std::nullopt);
}

}  // namespace

// A text already in normal form is told from its characters alone; every
// answer agrees with the lexical normal form.
TEST(NormalForm, TheQuickTestAgreesWithTheLexicalNormalForm) {
    for (const char* s : {"/", "/a", "/a/b", "/a/.b", "/a/..b", "/a/b.", "/a/...", "/.x", "//", "//a", "/a/", "/a//b",
                          "/a/./b", "/a/../b", "/.", "/..", "/a/.", "/a/..", "a", "a/b", "", "./a", "/a/b/.", "/a/b/..",
                          "/a/b//c", "/..a/b", "/.../b", "/a/.b/c", "/a/b/c/d.e"}) {
        SCOPED_TRACE(s);
        // lexically_normal keeps a final separator, turning "/a/b/.." into "/a/", so it has to be
        // removed before the comparison.
        const std::string normal = sans_separateur_final(fs::path(s).lexically_normal().string());
        // Works for the empty text too, where s[0] is the terminating NUL.
        const bool absolute = s[0] == '/';
        // True needs both halves: "a/b" is normal but relative, and "/a/.." is absolute but
        // reduces to "/". "/a/..b" passes, because "..b" is an ordinary name.
        EXPECT_EQ(est_absolu_normal(s), absolute && normal == s);
        EXPECT_EQ(normaliser_chemin(s), normal);
    }
}
