/*
 * Checks the conversions between design units and real pixels, the cap that limits the interface
 * scale, and the start-up step that ties them together. That step reads the screen ratio and the
 * cap from the environment, stores the resulting factor in the global K and writes one line to the
 * diagnostic log. The conversions read K on each call, so tests set it through a guard. Log tests
 * redirect LOCALAPPDATA to a temporary folder before the log path is asked for.
 */
#include "toolkit/core.h"

#include "support/temp_dir.h"
#include "toolkit/diag.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

// Sets the global factor for one scope. The old value is captured by the member initialiser,
// before the constructor body replaces it.
struct ScopedK {
    double saved = K;
    explicit ScopedK(double k) { K = k; }
    ~ScopedK() { K = saved; }
};

// A data folder with its logs folder, as the set-up leaves it.
struct LogsFolder {
    TempDir dir;
    // Must follow dir, whose path it uses. Members are destroyed in reverse, so this guard ends
    // before the temporary folder does.
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    LogsFolder() { std::filesystem::create_directories(diag_log_path().parent_path()); }
    std::string text() const { return read_file(diag_log_path()); }
};

}  // namespace

// For an input v at factor k: s is v times k rounded, s1 is the same but never below 1 unless v is
// zero, and d is v divided by k rounded.
struct RoundCase {
    const char* name;
    double k;
    double v;
    std::int64_t s;
    std::int64_t s1;
    std::int64_t d;
};

class Conversions : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Conversions, RoundHalvesToEven) {
    const RoundCase& c = GetParam();
    ScopedK k(c.k);
    EXPECT_EQ(S(c.v), c.s);
    EXPECT_EQ(S1(c.v), c.s1);
    EXPECT_EQ(D(c.v), c.d);
}

// At 0.625, 4 becomes 2.5 and rounds to 2, while 12 becomes 7.5 and rounds to 8, both to the even
// neighbour. Going back, 12 / 0.625 is 19.2, so 19. A border of 0.5 becomes 0.3125, which S drops
// to 0 and S1 lifts to 1.
INSTANTIATE_TEST_SUITE_P(Worked, Conversions,
                         ::testing::Values(RoundCase{"HalfDown", 1.0, 12.5, 12, 12, 12},
                                           RoundCase{"HalfUp", 1.0, 13.5, 14, 14, 14},
                                           RoundCase{"NegativeHalf", 1.0, -2.5, -2, 1, -2},
                                           RoundCase{"Zero", 1.0, 0, 0, 0, 0},
                                           RoundCase{"SmallFactorFour", 0.625, 4, 2, 2, 6},
                                           RoundCase{"SmallFactorTwelve", 0.625, 12, 8, 8, 19},
                                           RoundCase{"SmallFactorOne", 0.625, 1, 1, 1, 2},
                                           RoundCase{"BorderNeverVanishes", 0.625, 0.5, 0, 1, 1},
                                           RoundCase{"DesignFromReal", 0.625, 5, 3, 3, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CapCase {
    const char* name;
    const char* env;  // nullptr: unset
    double dpr;
    double factor;
};

class ScaleCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(ScaleCap, GivesTheFactor) {
    const CapCase& c = GetParam();
    // Held in an optional declared outside the branch, so the variable stays set until the checks
    // below have run.
    std::optional<ScopedEnv> env;
    if (c.env) {
        env.emplace("QUENZA_MAX_UI_SCALE", c.env);
    } else {
        unsetenv("QUENZA_MAX_UI_SCALE");
    }
    EXPECT_NEAR(_k_pour_dpr(c.dpr), c.factor, 1e-12);
    EXPECT_TRUE(std::isfinite(_k_pour_dpr(c.dpr)));
}

// The factor is cap / ratio, and never more than 1. One point over the cap is tolerated: 126
// against 125 keeps 1, 127 gives 125/127. Unset means 125, so ratio 2 gives 0.625. A variable that
// is set but empty, zero, negative, not a number or infinite means no cap at all, so ratio 2 keeps
// 1. Surrounding spaces and exponents are accepted.
INSTANTIATE_TEST_SUITE_P(
    Worked, ScaleCap,
    ::testing::Values(CapCase{"AtHundred", nullptr, 1.0, 1.0}, CapCase{"AtCap", nullptr, 1.25, 1.0},
                      CapCase{"CapPlusOnePoint", nullptr, 1.26, 1.0},
                      CapCase{"JustAbove", nullptr, 1.27, 125.0 / 127.0},
                      CapCase{"OneFifty", nullptr, 1.5, 125.0 / 150.0}, CapCase{"Double", nullptr, 2.0, 0.625},
                      CapCase{"Triple", nullptr, 3.0, 125.0 / 300.0}, CapCase{"CapZero", "0", 2.0, 1.0},
                      CapCase{"CapNegative", "-50", 2.0, 1.0}, CapCase{"CapEmpty", "", 2.0, 1.0},
                      CapCase{"CapNotANumber", "abc", 2.0, 1.0}, CapCase{"CapNaN", "nan", 2.0, 1.0},
                      CapCase{"CapInfinity", "inf", 3.0, 1.0}, CapCase{"CapHuge", "1e400", 3.0, 1.0},
                      CapCase{"Cap200At150", "200", 1.5, 1.0}, CapCase{"Cap200At300", "200", 3.0, 200.0 / 300.0},
                      CapCase{"CapFraction", " 112.5 ", 1.5, 112.5 / 150.0},
                      CapCase{"CapExponent", "1.5e2", 2.0, 0.75}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleCapDefault, UnsetMeans125) {
    unsetenv("QUENZA_MAX_UI_SCALE");
    EXPECT_EQ(_plafond_pct(), 125.0);
}

TEST(InitScale, SetsTheFactorAndWritesTheDisplayLine) {
    LogsFolder logs;
    unsetenv("QUENZA_MAX_UI_SCALE");
    // Starts from a factor other than the expected 1, so the check shows that _init_scale wrote
    // it.
    ScopedK k(0.5);
    _init_scale(qobject_cast<QGuiApplication*>(QGuiApplication::instance()));
    // The offscreen screen has ratio 1: factor 1, 100 % shown.
    EXPECT_EQ(K, 1.0);
    std::regex line(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| Échelle Windows détectée : 100 % — plafond : 125 % — facteur interface : 1\.000\r\n$)");
    EXPECT_TRUE(std::regex_match(logs.text(), line)) << logs.text();
}

// A null application is accepted and counts as ratio 1. The log line shows the detected scale, the
// cap and the factor.
TEST(InitScale, WithoutAnApplicationTheRatioIsOne) {
    LogsFolder logs;
    ScopedEnv cap("QUENZA_MAX_UI_SCALE", "50");
    ScopedK k(0.3);
    _init_scale(nullptr);
    // Ratio 1 is above a 50 % cap: the factor is 50 / 100.
    EXPECT_EQ(K, 0.5);
    EXPECT_NE(logs.text().find("100 % — plafond : 50 % — facteur interface : 0.500"), std::string::npos);
}
