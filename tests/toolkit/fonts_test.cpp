/*
 * Checks how a font description becomes a QFont, how text is measured, and how local font files
 * are found, loaded and logged. A KitFont is realised through the process-wide factor K and the
 * shared FONT_STATE() and FONT_CONFIG(), so the tests that change one of these hold a guard that
 * puts the old value back. The tests of conversion set loaded family names by hand, while those of
 * loading copy a real font into a temporary folder and read both the state and the diagnostic log
 * afterwards. Expected families are the names asked for, which QFont::family() returns even when
 * the font is not installed.
 */
#include "toolkit/fonts.h"

#include "platform/numeric.h"
#include "support/temp_dir.h"
#include "toolkit/core.h"
#include "toolkit/diag.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Shipped by the fonts-dejavu-core package.
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets the process-wide K for one scope. The member initialiser runs before the constructor body,
// so saved holds the factor from before the change, and nested scopes unwind in order.
struct ScopedK {
    double saved = K;
    explicit ScopedK(double k) { K = k; }
    ~ScopedK() { K = saved; }
};

// Copies both the loaded-font state and the configuration on entry and assigns them back on exit,
// also when an ASSERT leaves the test early. Without it a family set in one test would replace
// "Segoe UI" in the cases of QFontRealisation.
struct ScopedFontState {
    FontState saved_state = FONT_STATE();
    FontConfig saved_config = FONT_CONFIG();
    ~ScopedFontState() {
        FONT_STATE() = saved_state;
        FONT_CONFIG() = saved_config;
    }
};

// Puts the font behind a shared pointer, the form in which a Value carries one to _qfont.
std::shared_ptr<KitFont> font(Options o) { return std::make_shared<KitFont>(std::move(o)); }

// Registers the DejaVu file with Qt once per process, on the first call, and keeps the family name
// Qt reports. A negative id means the file could not be loaded and gives an empty name, which the
// Measure test turns into a clear failure.
QString dejavu_family() {
    static QString family = [] {
        int id = QFontDatabase::addApplicationFont(DEJAVU);
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

}  // namespace

// The constructor drops keys outside its four fields, so underline and couleur read back as none,
// while configure() stores whatever key it is given, such as inconnu.
TEST(KitFont, KeepsFourFieldsAndAnythingConfigured) {
    KitFont bare;
    EXPECT_TRUE(bare.cget("family").is_none());
    EXPECT_EQ(bare.cget("size"), Value(13));
    EXPECT_EQ(bare.cget("weight"), Value("normal"));
    EXPECT_EQ(bare.cget("slant"), Value("roman"));
    KitFont f({{"size", 12}, {"underline", true}, {"couleur", "rouge"}});
    EXPECT_EQ(f.cget("size"), Value(12));
    EXPECT_TRUE(f.cget("underline").is_none());
    EXPECT_TRUE(f.cget("couleur").is_none());
    f.configure({{"size", 20}, {"weight", "bold"}, {"inconnu", 1}});
    EXPECT_EQ(f.cget("size"), Value(20));
    EXPECT_EQ(f.cget("weight"), Value("bold"));
    EXPECT_EQ(f.cget("inconnu"), Value(1));
}

// One description with the factor to realise it under, and the QFont properties expected from it.
struct QFontCase {
    const char* name;
    Options options;
    double k;
    const char* family;
    int pixel_size;
    QFont::Weight weight;
    bool italic;
};

class QFontRealisation : public ::testing::TestWithParam<QFontCase> {};

// The KitFont is realised while the case's K is in force, because the pixel size depends on K at
// the moment of the qfont() call.
TEST_P(QFontRealisation, FollowsTheDescriptionAndTheFactor) {
    const QFontCase& c = GetParam();
    ScopedK k(c.k);
    QFont f = KitFont(c.options).qfont();
    EXPECT_EQ(f.family().toStdString(), c.family);
    EXPECT_EQ(f.pixelSize(), c.pixel_size);
    EXPECT_EQ(f.weight(), c.weight);
    EXPECT_EQ(f.italic(), c.italic);
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(f.hintingPreference(), QFont::PreferNoHinting);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, QFontRealisation,
    ::testing::Values(QFontCase{"Default", {}, 1.0, "Segoe UI", 13, QFont::Normal, false},
                      QFontCase{"FactorRoundsDown", {}, 1.25, "Segoe UI", 16, QFont::Normal, false},
                      QFontCase{"HalfToEven", {{"size", 10}}, 1.25, "Segoe UI", 12, QFont::Normal, false},
                      QFontCase{"NegativeSize", {{"size", -13}}, 1.0, "Segoe UI", 13, QFont::Normal, false},
                      QFontCase{"ZeroSizeIsOnePixel", {{"size", 0}}, 1.0, "Segoe UI", 1, QFont::Normal, false},
                      QFontCase{"Bold", {{"weight", "bold"}}, 1.0, "Segoe UI", 13, QFont::Bold, false},
                      QFontCase{"BoldInCapitalsIsNormal", {{"weight", "BOLD"}}, 1.0, "Segoe UI", 13, QFont::Normal,
                                false},
                      QFontCase{"Italic", {{"slant", "italic"}}, 1.0, "Segoe UI", 13, QFont::Normal, true},
                      QFontCase{"ItalicInCapitalsIsUpright", {{"slant", "Italic"}}, 1.0, "Segoe UI", 13,
                                QFont::Normal, false},
                      QFontCase{"UiToken", {{"family", "@ui"}}, 1.0, "Segoe UI", 13, QFont::Normal, false},
                      QFontCase{"ScriptFallsBack", {{"family", "@script"}, {"size", 20}}, 1.0, "Segoe UI", 15,
                                QFont::Normal, false},
                      QFontCase{"NamedFamily", {{"family", "Trebuchet MS"}, {"size", 27}, {"weight", "bold"}}, 1.0,
                                "Trebuchet MS", 27, QFont::Bold, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A bare list of family, size and weight is not taken as a font: only a Value holding a KitFont is
// read, and the rest gives the same result as KitFont().
TEST(QFontConversion, AnythingButAFontGivesTheDefaultFont) {
    QFont dflt = KitFont().qfont();
    EXPECT_EQ(_qfont(Value()), dflt);
    EXPECT_EQ(_qfont(Value{"Trebuchet MS", 27, "bold"}), dflt);
    EXPECT_EQ(_qfont(Value(font({{"size", 20}}))).pixelSize(), 20);
}

// With an extra bold family loaded, bold interface text changes family between size 21 and 22.
// That family is asked for at Normal weight, since its name already carries the boldness. A family
// named outright, such as Arial, keeps its name and plain Bold, and bold script text becomes
// DemiBold.
TEST(QFontConversion, LoadedFamiliesDriveExtraBoldAndFallback) {
    ScopedFontState restore;
    FONT_STATE().ui = "Inter";
    FONT_STATE().extra_bold = "Inter ExtraBold";
    FONT_STATE().script = "Caveat";
    QFont big = KitFont({{"weight", "bold"}, {"size", 22}}).qfont();
    EXPECT_EQ(big.family(), "Inter ExtraBold");
    EXPECT_EQ(big.weight(), QFont::Normal);
    EXPECT_EQ(big.families(), (QStringList{"Inter ExtraBold", "Segoe UI"}));
    QFont smaller = KitFont({{"weight", "bold"}, {"size", 21}}).qfont();
    EXPECT_EQ(smaller.family(), "Inter");
    EXPECT_EQ(smaller.weight(), QFont::Bold);
    QFont other = KitFont({{"family", "Arial"}, {"weight", "bold"}, {"size", 22}}).qfont();
    EXPECT_EQ(other.family(), "Arial");
    EXPECT_EQ(other.weight(), QFont::Bold);
    QFont script = KitFont({{"family", "@script"}, {"size", 20}, {"weight", "bold"}}).qfont();
    EXPECT_EQ(script.family(), "Caveat");
    EXPECT_EQ(script.weight(), QFont::DemiBold);
    // With no extra bold family to switch to, large bold text asks for the ExtraBold weight
    // instead.
    FONT_STATE().extra_bold.reset();
    EXPECT_EQ(KitFont(Options{{"weight", "bold"}, {"size", 30}}).qfont().weight(), QFont::ExtraBold);
}

TEST(QFontConversion, RemapReplacesTheFamily) {
    ScopedFontState restore;
    FONT_CONFIG().remap["Trebuchet MS"] = "DejaVu Sans";
    EXPECT_EQ(KitFont(Options{{"family", "Trebuchet MS"}}).qfont().family(), "DejaVu Sans");
}

// A measure is the advance at the realised pixel size, rounded up, then divided by K and rounded
// half to even. For instance, size 20 at 1.25 is 25 pixels; an advance of 200.3 becomes 201, and
// 201 / 1.25 = 160.8 gives 161. At 0.625 the size itself is a tie, 12.5, and must go to 12 on both
// sides of the comparison.
TEST(Measure, ComesFromTheLoadedFontInDesignPixels) {
    ASSERT_FALSE(dejavu_family().isEmpty()) << "fonts-dejavu-core is needed: " << DEJAVU;
    KitFont f({{"family", dejavu_family().toStdString()}, {"size", 20}});
    const QString text = "Organiser les fichiers";
    for (double k : {1.0, 1.25, 0.625}) {
        ScopedK scoped(k);
        QFont q(dejavu_family());
        q.setPixelSize(static_cast<int>(quenza::round_half_even_int(20 * k)));
        q.setHintingPreference(QFont::PreferNoHinting);
        double advance = QFontMetricsF(q).horizontalAdvance(text);
        // Rules out a comparison between two widths of nearly nothing.
        ASSERT_GT(advance, 50.0);
        EXPECT_EQ(f.measure(text.toStdString()), quenza::round_half_even_int(std::ceil(advance) / k)) << k;
    }
    // A design width hardly depends on the factor.
    std::int64_t at1 = 0, at2 = 0;
    {
        ScopedK scoped(1.0);
        at1 = f.measure(text.toStdString());
    }
    {
        ScopedK scoped(2.0);
        at2 = f.measure(text.toStdString());
    }
    EXPECT_NEAR(static_cast<double>(at1), static_cast<double>(at2), 2.0);
    EXPECT_EQ(f.measure(""), 0);
    EXPECT_EQ(f.measure(42), f.measure("42"));
}

// The family names on offer, the base name wanted, and the main and extra bold picks; an empty
// optional means no pick.
struct FamilyCase {
    const char* name;
    std::vector<std::string> names;
    std::string base;
    std::optional<std::string> main;
    std::optional<std::string> extra;
};

class ChoisirFamille : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ChoisirFamille, PicksMainAndExtraBold) {
    const FamilyCase& c = GetParam();
    auto [main, extra] = _choisir_famille(c.names, c.base);
    EXPECT_EQ(main, c.main);
    EXPECT_EQ(extra, c.extra);
}

// An exact match on the base wins; otherwise the first plain name in text order does, so "Inter
// 18pt" comes before "Inter Display". Styled names serve as main only when no plain one exists. A
// space sorts before "B", which puts "Inter Extra Bold" ahead of "Inter ExtraBold". The base must
// be followed by a separator and match in case, so "Interstate" and "inter" are no candidates.
INSTANTIATE_TEST_SUITE_P(
    Worked, ChoisirFamille,
    ::testing::Values(
        FamilyCase{"BaseItself", {"Inter", "Inter 18pt", "Inter ExtraBold"}, "Inter", "Inter", "Inter ExtraBold"},
        FamilyCase{"SmallestPlain",
                   {"Inter 18pt", "Inter 18pt ExtraBold", "Inter Display"},
                   "Inter",
                   "Inter 18pt",
                   "Inter 18pt ExtraBold"},
        FamilyCase{"OnlyStyled", {"Inter Light", "Inter Medium"}, "Inter", "Inter Light", std::nullopt},
        FamilyCase{"TwoExtraBolds",
                   {"Inter ExtraBold", "Inter Extra Bold"},
                   "Inter",
                   "Inter Extra Bold",
                   "Inter Extra Bold"},
        FamilyCase{"NoCandidate", {"Interstate", "inter"}, "Inter", std::nullopt, std::nullopt},
        FamilyCase{"Handwriting", {"Caveat", "Caveat Bold"}, "Caveat", "Caveat", std::nullopt},
        FamilyCase{"Underscore", {"Inter_Display"}, "Inter", "Inter_Display", std::nullopt},
        FamilyCase{"NoNames", {}, "Inter", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each program path gives the fonts folder beside it, in argument order, and two paths in one
// folder give a single entry.
TEST(DossiersPolices, SameFolderListedOnce) {
    auto dirs = _dossiers_polices_pour("/opt/quenza/quenza", "/opt/quenza/quenza");
    EXPECT_EQ(dirs, (std::vector<fs::path>{"/opt/quenza/fonts"}));
    auto two = _dossiers_polices_pour("/a/prog", "/b/prog");
    EXPECT_EQ(two, (std::vector<fs::path>{"/a/fonts", "/b/fonts"}));
}

namespace {

// Member order matters: env needs the path of dir, and both must exist before the constructor body
// asks for diag_log_path(). restore comes first, so it saves the shared state before the body
// resets it.
struct LoaderFixture {
    ScopedFontState restore;
    TempDir dir;
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    fs::path fonts = dir / "fonts";
    LoaderFixture() {
        fs::create_directories(diag_log_path().parent_path());
        fs::create_directories(fonts);
        // Loading happens once per state, so a state left by an earlier load would make the loader
        // return without scanning.
        FONT_STATE() = FontState{};
        FONT_CONFIG().actif = true;
    }
    std::string log() const { return read_file(diag_log_path()); }
};

}  // namespace

TEST(LocalFonts, SwitchedOffTouchesNothing) {
    LoaderFixture f;
    FONT_CONFIG().actif = false;
    fs::copy_file(DEJAVU, f.fonts / "Inter.ttf");
    _charger_polices_locales_dans({f.fonts});
    EXPECT_TRUE(FONT_STATE().chargees.empty());
    // Not even the line reporting that no font was found is written when loading is off.
    EXPECT_FALSE(fs::exists(diag_log_path()));
}

TEST(LocalFonts, LoadsTtfInAnyCaseAndSkipsOtherFiles) {
    LoaderFixture f;
    // The family comes from inside the font file, not from its file name, so the wanted family is
    // DejaVu's although the copies are called Inter.
    FONT_CONFIG().famille = dejavu_family().toStdString();
    fs::copy_file(DEJAVU, f.fonts / "INTER.TTF");
    fs::copy_file(DEJAVU, f.fonts / "Inter.woff2");
    _charger_polices_locales_dans({f.dir / "absent", f.fonts});
    const std::string family = dejavu_family().toStdString();
    ASSERT_EQ(FONT_STATE().chargees.size(), 1u);
    EXPECT_EQ(FONT_STATE().chargees[0].first, family);
    EXPECT_EQ(FONT_STATE().chargees[0].second, (std::vector<std::string>{"INTER.TTF"}));
    EXPECT_EQ(FONT_STATE().ui, family);
    EXPECT_EQ(FONT_STATE().facteur, 0.95);
    EXPECT_FALSE(FONT_STATE().script.has_value());
    // Searching up to the line ending also checks that no second family follows the first on the
    // line.
    EXPECT_NE(f.log().find("| Polices locales chargées : " + family + "\r\n"), std::string::npos) << f.log();
    // Loaded once: a second call scans nothing.
    fs::remove(f.fonts / "INTER.TTF");
    _charger_polices_locales_dans({f.fonts});
    EXPECT_EQ(FONT_STATE().chargees.size(), 1u);
}

// An empty folder is no error: the interface family stays unset, the factor stays 1.0 instead of
// the 0.95 of a loaded font, and the log says the system font is used.
TEST(LocalFonts, NothingFoundLogsTheSystemFont) {
    LoaderFixture f;
    _charger_polices_locales_dans({f.fonts});
    EXPECT_TRUE(FONT_STATE().chargees.empty());
    EXPECT_FALSE(FONT_STATE().ui.has_value());
    EXPECT_EQ(FONT_STATE().facteur, 1.0);
    EXPECT_NE(f.log().find("Polices locales chargées : aucune (police système utilisée)"), std::string::npos);
}
