/*
 * Checks the variables that widgets share: how a stored value reads back as text or as a truth
 * value, and what a set does to its listeners. Tables of cases drive the two conversions; the
 * later tests register lambdas that count or record their runs, then call set and compare the
 * record. Hooks run before traces, and a listener may itself add a hook or set the variable again.
 * Tests that read the error log open it in a temporary folder and must close it before they read
 * the file.
 */
#include "toolkit/variables.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::TempDir;

struct StringCase {
    const char* name;
    Value value;
    std::string text;
};

class StringVarGet : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringVarGet, ReadsAsText) {
    StringVar set_later;
    set_later.set(GetParam().value);
    EXPECT_EQ(set_later.get(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rules, StringVarGet,
                         ::testing::Values(StringCase{"Text", "abc", "abc"}, StringCase{"Integer", 5, "5"},
                                           StringCase{"Truth", true, "True"}, StringCase{"Fraction", 2.5, "2.5"},
                                           StringCase{"None", Value(), ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoolCase {
    const char* name;
    Value value;
    bool truth;
};

class BooleanVarGet : public ::testing::TestWithParam<BoolCase> {};

// Text is true as soon as it is not empty, so "0" and "false" both read as true, while the number
// 0 and an empty Value read as false.
TEST_P(BooleanVarGet, ReadsTheTruthOfTheValue) {
    BooleanVar v;
    v.set(GetParam().value);
    EXPECT_EQ(v.get(), GetParam().truth);
}

INSTANTIATE_TEST_SUITE_P(Rules, BooleanVarGet,
                         ::testing::Values(BoolCase{"TextZero", "0", true}, BoolCase{"TextFalse", "false", true},
                                           BoolCase{"EmptyText", "", false}, BoolCase{"Zero", 0, false},
                                           BoolCase{"None", Value(), false}, BoolCase{"Two", 2, true},
                                           BoolCase{"False", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Var, DefaultsBeforeAnySet) {
    EXPECT_EQ(StringVar().get(), "");
    EXPECT_EQ(StringVar(Value()).get(), "");
    EXPECT_EQ(StringVar("x").get(), "x");
    EXPECT_FALSE(BooleanVar().get());
    EXPECT_TRUE(BooleanVar(true).get());
    // The raw value is kept as given.
    StringVar n(7);
    EXPECT_EQ(n._v, Value(7));
}

TEST(Var, EverySetNotifiesHooksFirstThenTraces) {
    StringVar v("a");
    std::vector<std::string> order;
    // The hook reads the variable back, so "hook:b" in the expected list shows that the new value
    // is stored before the listeners run.
    v.add_hook([&] { order.push_back("hook:" + v.get()); });
    EXPECT_EQ(v.trace_add("write", [&](const std::string& a, const std::string& b, const std::string& c) {
        order.push_back("trace:" + a + "|" + b + "|" + c);
    }),
              "trace1");
    v.set("a");  // unchanged value still notifies
    v.set("b");
    EXPECT_EQ(order, (std::vector<std::string>{"hook:a", "trace:||write", "hook:b", "trace:||write"}));
}

// The number advances with each trace_add whatever the operation, even for an empty callable, and
// a second variable starts again at trace1.
TEST(Var, TraceNumbersArePerVariable) {
    StringVar a, b;
    EXPECT_EQ(a.trace_add("write", {}), "trace1");
    EXPECT_EQ(a.trace_add("read", {}), "trace2");
    EXPECT_EQ(b.trace_add("write", {}), "trace1");
}

TEST(Var, FailingHookLeavesNoRecordFailingTraceLeavesOne) {
    TempDir dir;
    auto log = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(log));
    BooleanVar v;
    int hooks = 0, traces = 0;
    v.add_hook([] { throw std::runtime_error("hook"); });
    v.add_hook([&] { ++hooks; });
    v.trace_add("write", [](auto&&...) { throw std::runtime_error("trace cassée"); });
    v.trace_add("write", [&](auto&&...) { ++traces; });
    EXPECT_NO_THROW(v.set(true));
    EXPECT_TRUE(v.get());
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(traces, 1);
    quenza::close_error_log();
    std::string text = read_file(log);
    EXPECT_EQ(text.find("hook"), std::string::npos) << text;
    auto first = text.find("Exception dans un rappel de l'interface :\n");
    // Has to stop the test on a miss: npos + 1 wraps to 0, and the search below would start again
    // from the beginning.
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Exception dans un rappel", first + 1), std::string::npos);
    EXPECT_NE(text.find("std::runtime_error: trace cassée\n"), std::string::npos);
}

TEST(Var, HookAddedDuringANotificationRunsFromTheNextSet) {
    StringVar v;
    int late = 0;
    bool added = false;
    v.add_hook([&] {
        // Without the flag each set would register one more hook.
        if (!added) {
            added = true;
            v.add_hook([&] { ++late; });
        }
    });
    v.set("1");
    EXPECT_EQ(late, 0);
    v.set("2");
    EXPECT_EQ(late, 1);
}

TEST(Var, NestedSetRunsAFullPassWithTheNewerValue) {
    StringVar v;
    std::vector<std::string> seen;
    v.trace_add("write", [&](auto&&...) {
        if (v.get() == "outer") {
            v.set("inner");
        }
    });
    v.trace_add("write", [&](auto&&...) { seen.push_back(v.get()); });
    v.set("outer");
    // The first trace sees "outer" and sets "inner", whose own pass records "inner". Back in the
    // outer pass, the second trace reads the variable, not the value of its pass, and records
    // "inner" again.
    EXPECT_EQ(seen, (std::vector<std::string>{"inner", "inner"}));
}

TEST(Var, HookOfAGoneWidgetIsDroppedNotCalled) {
    StringVar v;
    int calls = 0;
    auto widget = std::make_shared<int>(0);
    // The second argument ties the hook to the life of its owner. The variable must not keep that
    // owner alive, or widget.reset() below would not end it.
    v.add_hook([&] { ++calls; }, widget);
    v.set("a");
    widget.reset();
    v.set("b");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(v._bound.empty());
}

TEST(Var, ATraceThatKeepsWritingItsVariableStops) {
    TempDir dir;
    ASSERT_TRUE(quenza::init_error_log(dir / "erreurs.log"));
    BooleanVar v;
    int runs = 0;
    v.trace_add("write", [&](auto&&...) {
        ++runs;
        // Writes the opposite value each time, so the values themselves never bring the recursion
        // to an end.
        v.set(!v.get());
    });
    v.set(true);
    quenza::close_error_log();
    // The outer set is level one. Levels 1 to MAX_NESTED_SETS run the trace once each, and the
    // level after that runs none.
    EXPECT_EQ(runs, Var::MAX_NESTED_SETS);
    EXPECT_NE(read_file(dir / "erreurs.log").find("écritures imbriquées"), std::string::npos);
}
