/*
 * Checks the pack and grid arithmetic with worked numbers: frame size and child records go in,
 * pixel rectangles or track sizes come out, and no window is opened. Small builders make the
 * records, case tables pair them with results worked out by hand, and one parameterised test per
 * table runs each row. The grid is covered in stages, first track sizes, then sharing of the space
 * by weight, then placement of a child in its span, so a failing stage narrows down a wrong
 * rectangle.
 */
#include "toolkit/geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenza::toolkit;

namespace {

// A fill other than "x", "y" or "both" sets neither flag. Pads are not parameters; a test that
// needs them sets px1, px2 or py1 on the returned record.
PackRecord pk(std::string side, std::int64_t rw, std::int64_t rh, bool expand = false, std::string fill = "",
              std::string anchor = "center") {
    PackRecord r;
    r.side = std::move(side);
    r.rw = rw;
    r.rh = rh;
    r.expand = expand;
    r.fillx = fill == "x" || fill == "both";
    r.filly = fill == "y" || fill == "both";
    r.anchor = std::move(anchor);
    return r;
}

GridCellRecord cell(std::int64_t r, std::int64_t c, std::int64_t rw, std::int64_t rh, std::int64_t rs = 1,
                    std::int64_t cs = 1, std::string sticky = "") {
    GridCellRecord g;
    g.r = r;
    g.c = c;
    g.rw = rw;
    g.rh = rh;
    g.rs = rs;
    g.cs = cs;
    g.sticky = std::move(sticky);
    return g;
}

// An option left at nullopt is unset, which differs from a set zero. The initialiser is positional
// and the three fields take the same kind of value, so reordering them in TrackConfig would
// compile and silently swap options.
TrackConfig tc(std::optional<Value> weight, std::optional<Value> uniform = std::nullopt,
               std::optional<Value> minsize = std::nullopt) {
    return TrackConfig{std::move(weight), std::move(uniform), std::move(minsize)};
}

// Track i gets v[i] as its minsize and no weight, so a layout wider than the sum does not stretch
// it.
TrackMap minsizes(std::vector<std::int64_t> v) {
    TrackMap m;
    for (std::size_t i = 0; i < v.size(); ++i) {
        m[static_cast<std::int64_t>(i)] = tc(std::nullopt, std::nullopt, Value(static_cast<long long>(v[i])));
    }
    return m;
}

}  // namespace

// ---------------------------------------------------------------- pack

struct PackCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::int64_t W;
    std::int64_t H;
    std::vector<PackRecord> slaves;
    // One x, y, width, height per child, in the order of the records.
    std::vector<Rect> expected;
};

class PackLayout : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackLayout, GivesTheWorkedRectangles) {
    const PackCase& c = GetParam();
    EXPECT_EQ(_pack_layout(c.W, c.H, c.slaves), c.expected);
}

namespace {

// Each child takes a parcel off the cavity left by those before it. With two expanding children in
// 101 pixels, the first gets 20 + 61 / 2 = 50 and the last the remaining 51. In the capped case
// the later top child needs 200 of 300, so the left one may grow by only 300 - 50 - 200 = 50: its
// parcel is 100 wide and the child sits at 25.
std::vector<PackCase> pack_cases() {
    // Pads of 25 in a frame of 20 leave a width of 0. The slack is -5, halved toward zero to -2,
    // so x is 10 - 2 = 8. The grid rounds the same slack down instead.
    PackRecord padded = pk("left", 10, 10);
    padded.px1 = 10;
    padded.px2 = 15;
    return {
        {"TopCentred", 200, 100, {pk("top", 50, 20)}, {{75, 0, 50, 20}}},
        {"TopFillX", 200, 100, {pk("top", 50, 20, false, "x")}, {{0, 0, 200, 20}}},
        {"TopExpandTakesWholeHeight", 200, 100, {pk("top", 50, 20, true)}, {{75, 40, 50, 20}}},
        {"OddPixelGoesToLastExpanding",
         100,
         101,
         {pk("top", 10, 20, true, "y"), pk("top", 10, 20, true, "y")},
         {{45, 0, 10, 50}, {45, 50, 10, 51}}},
        {"BottomLiesAgainstTheBottom", 200, 100, {pk("bottom", 50, 20)}, {{75, 80, 50, 20}}},
        {"ExpansionCappedByLaterCrossingChild",
         300,
         100,
         {pk("left", 50, 20, true), pk("top", 200, 10)},
         {{25, 40, 50, 20}, {100, 0, 200, 10}}},
        {"CavityUsedUp",
         50,
         30,
         {pk("top", 50, 20), pk("top", 50, 20), pk("top", 50, 20)},
         {{0, 0, 50, 20}, {0, 20, 50, 10}, {0, 30, 50, 0}}},
        {"UnknownAnchorCentres", 200, 100, {pk("top", 50, 20, false, "", "NE")}, {{75, 0, 50, 20}}},
        {"AnchorSePutsSlackLeftAndAbove", 200, 100, {pk("top", 50, 20, false, "", "se")}, {{150, 0, 50, 20}}},
        {"PadsWiderThanFrame", 20, 30, {padded}, {{8, 10, 0, 10}}},
        {"UnknownSideLaidOutAsRight", 100, 50, {pk("middle", 20, 10)}, {{80, 20, 20, 10}}},
        {"Empty", 100, 100, {}, {}},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Worked, PackLayout, ::testing::ValuesIn(pack_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A child adds to the extent already taken on its own axis. Top then left needs max(50, 30) by 20
// + 40; left then top needs 30 + 50 by max(40, 20).
TEST(PackNatural, OrderOfRecordsMatters) {
    EXPECT_EQ(_pack_natural({pk("top", 50, 20), pk("left", 30, 40)}), (Size{50, 60}));
    EXPECT_EQ(_pack_natural({pk("left", 30, 40), pk("top", 50, 20)}), (Size{80, 40}));
    EXPECT_EQ(_pack_natural({}), (Size{0, 0}));
}

// The child asks for 30 + 5 + 5 = 40, leaving 60 of 100; in a cavity of 20 the result stops at 0
// rather than going negative.
TEST(PackExpansion, SingleExpandingChildTakesTheRest) {
    PackRecord r = pk("left", 30, 10, true);
    r.px1 = 5;
    r.px2 = 5;
    EXPECT_EQ(_x_expansion({r}, 0, 100), 60);
    EXPECT_EQ(_x_expansion({r}, 0, 20), 0);
    // The vertical form reads heights and vertical pads only.
    PackRecord t = pk("top", 500, 30, true);
    t.py1 = 2;
    EXPECT_EQ(_y_expansion({t}, 0, 100), 68);
}

// ---------------------------------------------------------------- helpers

struct PadCase {
    const char* name;
    Value v;
    std::int64_t a;
    std::int64_t b;
};

class Pad2 : public ::testing::TestWithParam<PadCase> {};

TEST_P(Pad2, GivesThePair) {
    const PadCase& c = GetParam();
    auto p = _pad2(c.v);
    EXPECT_EQ(p.first, c.a);
    EXPECT_EQ(p.second, c.b);
}

// One number serves both sides, and a list gives its first two elements, with a single one used
// twice. Fractions are cut toward zero, so -2.9 gives -2, not -3.
INSTANTIATE_TEST_SUITE_P(Worked, Pad2,
                         ::testing::Values(PadCase{"Number", 5, 5, 5}, PadCase{"Pair", Value{3, 7}, 3, 7},
                                           PadCase{"OneElement", Value(List{4}), 4, 4},
                                           PadCase{"None", Value(), 0, 0}, PadCase{"Fraction", 2.7, 2, 2},
                                           PadCase{"NegativeFraction", -2.9, -2, -2},
                                           PadCase{"Three", Value{1, 2, 3}, 1, 2},
                                           PadCase{"DigitText", "12", 12, 12}, PadCase{"EmptyText", "", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second element is checked as well: a valid first one does not excuse {1, "x"}.
TEST(Pad2Errors, EmptyListAndNonNumbersFail) {
    EXPECT_THROW(_pad2(Value(List{})), std::invalid_argument);
    EXPECT_THROW(_pad2(Value("abc")), std::invalid_argument);
    EXPECT_THROW(_pad2(Value{1, "x"}), std::invalid_argument);
}

// Tracks 0 and 2 share a group although track 1 between them has none, and track 5 is ignored
// because only indices below 4 are looked at.
TEST(GroupesUniform, CollectsTruthyGroupsInIndexOrder) {
    TrackMap cfg;
    cfg[0] = tc(std::nullopt, Value("a"));
    cfg[1] = tc(Value(1));
    cfg[2] = tc(std::nullopt, Value("a"));
    cfg[3] = tc(std::nullopt, Value(""));
    cfg[5] = tc(std::nullopt, Value("b"));  // beyond n
    auto g = _groupes_uniform(4, cfg);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].first, Value("a"));
    EXPECT_EQ(g[0].second, (std::vector<std::int64_t>{0, 2}));
}

// The result is an index, not a weight, and is empty when no weight is above zero; negative
// weights do not count.
TEST(LastWeighted, IsTheHighestPositiveWeight) {
    EXPECT_EQ(_last_weighted({0, 2, 0, 1, 0}), 3u);
    EXPECT_EQ(_last_weighted({3, -1}), 0u);
    EXPECT_FALSE(_last_weighted({0, -2}).has_value());
}

// ---------------------------------------------------------------- grid sizes

struct SizesCase {
    const char* name;
    std::vector<GridCellRecord> cells;
    TrackMap cols;
    std::vector<std::int64_t> colw;
};

class GridSizes : public ::testing::TestWithParam<SizesCase> {};

TEST_P(GridSizes, GivesTheColumnWidths) {
    const SizesCase& c = GetParam();
    EXPECT_EQ(_grid_sizes(c.cells, c.cols, {}).first, c.colw);
}

namespace {

std::vector<SizesCase> sizes_cases() {
    GridCellRecord padded = cell(0, 0, 10, 5);
    padded.px1 = 3;
    padded.px2 = 4;
    TrackMap col3;
    col3[3] = tc(std::nullopt, std::nullopt, Value(25));
    TrackMap min25;
    min25[0] = tc(std::nullopt, std::nullopt, Value(25));
    TrackMap weighted;
    weighted[0] = tc(Value(2), Value("g"));
    weighted[1] = tc(Value(1), Value("g"));
    TrackMap unweighted;
    unweighted[0] = tc(std::nullopt, Value("g"));
    unweighted[1] = tc(std::nullopt, Value("g"));
    return {
        {"Empty", {}, {}, {}},
        {"ConfiguredColumnBeyondChildren", {cell(0, 0, 10, 5)}, col3, {10, 0, 0, 25}},
        {"MinsizeIsAFloor", {cell(0, 0, 10, 5)}, min25, {25}},
        {"ChildAboveMinsize", {cell(0, 0, 40, 5)}, min25, {40}},
        {"PadsCount", {padded}, {}, {17}},
        {"SpanningDeficitSpread", {cell(0, 0, 40, 5), cell(0, 1, 30, 5), cell(1, 0, 107, 5, 1, 3)}, {}, {53, 42, 12}},
        {"SpanAlreadyHeld", {cell(0, 0, 40, 5), cell(0, 1, 30, 5), cell(1, 0, 50, 5, 1, 2)}, {}, {40, 30}},
        {"SpanOrderAThenB", {cell(0, 0, 20, 5, 1, 2), cell(1, 1, 20, 5, 1, 2)}, {}, {10, 15, 5}},
        {"SpanOrderBThenA", {cell(1, 1, 20, 5, 1, 2), cell(0, 0, 20, 5, 1, 2)}, {}, {5, 15, 10}},
        {"UniformByWeight", {cell(0, 0, 50, 5), cell(0, 1, 30, 5)}, weighted, {60, 30}},
        {"UniformWithoutWeights", {cell(0, 0, 50, 5), cell(0, 1, 30, 5)}, unweighted, {50, 50}},
        {"UniformTiesToEven", {cell(0, 0, 5, 5), cell(0, 1, 2, 5)}, weighted, {5, 2}},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Worked, GridSizes, ::testing::ValuesIn(sizes_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The minsize of row 2 must be in place before the span is measured. Applied afterwards, it would
// leave a deficit of 18 and rows of 18, 6, 7.
TEST(GridSizesRows, RowsFollowTheSameRulesWithTheirOwnMap) {
    TrackMap rows;
    rows[2] = tc(std::nullopt, std::nullopt, Value(7));
    auto [colw, rowh] = _grid_sizes({cell(0, 0, 5, 12), cell(0, 1, 5, 30, 3, 1)}, {}, rows);
    EXPECT_EQ(colw, (std::vector<std::int64_t>{5, 5}));
    // The spanning child needs 30 over rows at 12, 0, 7: deficit 11 spread 4, 4, 3.
    EXPECT_EQ(rowh, (std::vector<std::int64_t>{16, 4, 10}));
}

// ---------------------------------------------------------------- distribute

struct DistributeCase {
    const char* name;
    std::vector<std::int64_t> sizes;
    TrackMap cfg;
    double total;
    std::vector<std::int64_t> expected;
};

class Distribute : public ::testing::TestWithParam<DistributeCase> {};

TEST_P(Distribute, SharesTheSpaceByWeight) {
    const DistributeCase& c = GetParam();
    EXPECT_EQ(_distribute(c.sizes, c.cfg, c.total), c.expected);
}

namespace {

// A weight of 0 is stored as a set option, unlike the unset weight that minsizes leaves.
TrackMap weights(std::vector<int> w) {
    TrackMap m;
    for (std::size_t i = 0; i < w.size(); ++i) {
        m[static_cast<std::int64_t>(i)] = tc(Value(w[i]));
    }
    return m;
}

// Shares are rounded down and the last weighted track takes what is left. Growing shares 40 as 13
// and 27. One pixel too many gives -1, -1 and then +1, so the last track grows. Sizes stop at 0
// without passing the excess on: -11 each turns 3, 20, 30 into 0, 9, 19, which is 28 and not 20.
// In a uniform group an unset weight counts as 1, so 110 is split 1 to 2 as 36 and 74.
std::vector<DistributeCase> distribute_cases() {
    TrackMap grouped;
    grouped[0] = tc(Value(1), Value("g"));
    grouped[1] = tc(Value(1), Value("g"));
    TrackMap zero_member;
    zero_member[0] = tc(std::nullopt, Value("g"));
    zero_member[1] = tc(Value(2), Value("g"));
    return {
        {"Growing", {10, 20, 30}, weights({1, 0, 2}), 100, {23, 20, 57}},
        {"Shrinking", {10, 20, 30}, weights({1, 1, 1}), 55, {8, 18, 29}},
        {"LastGrowsWhileOthersShrink", {10, 20, 30}, weights({1, 1, 1}), 59, {9, 19, 31}},
        {"StoppingAtZeroOverflows", {3, 20, 30}, weights({1, 1, 1}), 20, {0, 9, 19}},
        {"SingleWeightedTakesAll", {10, 20}, weights({0, 3}), 50, {10, 40}},
        {"SingleWeightedShrinks", {10, 20}, weights({0, 3}), 5, {10, 0}},
        {"UniformGroupAfterGrowing", {40, 40, 10}, grouped, 101, {45, 46, 10}},
        {"ZeroWeightMemberFollowsGroup", {40, 40}, zero_member, 110, {36, 74}},
        {"NothingToShare", {10, 20}, weights({1, 1}), 30, {10, 20}},
        {"NoWeight", {10, 20}, {}, 100, {10, 20}},
        {"EmptyList", {}, weights({1}), 100, {}},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Worked, Distribute, ::testing::ValuesIn(distribute_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- grid layout

struct GridCase {
    const char* name;
    std::int64_t W;
    std::int64_t H;
    GridCellRecord cell;
    TrackMap cols;
    TrackMap rows;
    Rect expected;
};

class GridLayout : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridLayout, PlacesTheChildInItsSpan) {
    const GridCase& c = GetParam();
    auto rects = _grid_layout(c.W, c.H, {c.cell}, c.cols, c.rows);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], c.expected);
}

namespace {

// The child sits in column 1, which runs from 100 to 160. Centred, it starts at 100 + (60 - 30) /
// 2 = 115; against the right pad, at 160 - 5 - 30 = 125. Opposite sticky letters stretch it across
// the span.
std::vector<GridCase> grid_cases() {
    const TrackMap cols = minsizes({100, 60});
    const TrackMap rows = minsizes({40});
    GridCellRecord w5 = cell(0, 1, 30, 20, 1, 1, "w");
    w5.px1 = 5;
    GridCellRecord e5 = cell(0, 1, 30, 20, 1, 1, "e");
    e5.px2 = 5;
    GridCellRecord wide = cell(0, 0, 100, 10);
    wide.px1 = 5;
    wide.px2 = 5;
    GridCellRecord pads = cell(0, 0, 0, 10);
    pads.px1 = 8;
    pads.px2 = 8;
    GridCellRecord neg = cell(0, 0, 0, 10);
    neg.px1 = 8;
    neg.px2 = 7;
    // The weight lets the column shrink to the frame: 100 + 5 + 5 is cut to 60, which leaves 50
    // for the child. Pads of 8 and 7 in 10 pixels give a slack of -5, rounded down to -3, so x is
    // 8 - 3 = 5.
    TrackMap shrink = weights({1});
    return {
        {"Centred", 160, 40, cell(0, 1, 30, 20), cols, rows, {115, 10, 30, 20}},
        {"StickyEW", 160, 40, cell(0, 1, 30, 20, 1, 1, "ew"), cols, rows, {100, 10, 60, 20}},
        {"StickyNSEW", 160, 40, cell(0, 1, 30, 20, 1, 1, "nsew"), cols, rows, {100, 0, 60, 40}},
        {"StickyLettersInAnyOrder", 160, 40, cell(0, 1, 30, 20, 1, 1, "wsen"), cols, rows, {100, 0, 60, 40}},
        {"StickyWAgainstLeftPad", 160, 40, w5, cols, rows, {105, 10, 30, 20}},
        {"StickyEAgainstRightPad", 160, 40, e5, cols, rows, {125, 10, 30, 20}},
        {"OddSlackExtraPixelRight", 61, 40, cell(0, 0, 30, 20), minsizes({61}), rows, {15, 10, 30, 20}},
        {"WiderThanSpanShrinksToLeftPad", 60, 10, wide, shrink, {}, {5, 0, 50, 10}},
        {"PadsWiderThanSpan", 10, 10, pads, shrink, {}, {5, 0, 0, 10}},
        {"NegativeSlackFloors", 10, 10, neg, shrink, {}, {5, 0, 0, 10}},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Worked, GridLayout, ::testing::ValuesIn(grid_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows come to 10 + 25 + 12 = 47: the third has no child and counts through its minsize.
TEST(GridNatural, SumsTheNaturalTracks) {
    EXPECT_EQ(_grid_natural({cell(0, 0, 40, 10), cell(1, 1, 30, 25)}, {}, minsizes({0, 0, 12})), (Size{70, 47}));
    EXPECT_EQ(_grid_natural({}, {}, {}), (Size{0, 0}));
}

// Without the cap, a span of 1 << 30 would ask for over a billion tracks.
TEST(GridBounds, StrayIndicesStayInsideTheGrid) {
    // A negative index counts as the first track; a huge span is capped.
    auto rects = _grid_layout(100, 100, {cell(-3, -1, 10, 10), cell(0, 0, 10, 10, 1, 1 << 30)}, {}, {});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].w, 10);
    EXPECT_LE(_grid_sizes({cell(0, 0, 1, 1, 1, 1 << 30)}, {}, {}).first.size(),
              static_cast<std::size_t>(MAX_GRID_INDEX + 1));
}
