/*
 * Drives KitEntry from two sides: calls made by code, and key, focus, resize and menu events sent
 * to the field or its inner line edit _le. The difference matters for validation, since typed
 * input passes the validator while insert and delete_ bypass it. Tests that bind a StringVar check
 * that the field and the variable update each other without extra writes. Events are sent
 * synchronously, so their results can be read on the next line, but deferred deletions have to be
 * flushed before they can be checked.
 */
#include "toolkit/entry.h"

#include "toolkit/appearance.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenza::toolkit;

namespace {

struct ScaleGuard {
    double old = K;
    explicit ScaleGuard(double k) { K = k; }
    ~ScaleGuard() { K = old; }
};

void key(QWidget* target, QEvent::Type type, int k, const QString& text = {}) {
    QKeyEvent ev(type, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &ev);
}

// Works for 'a' to 'z' only, because the key code is an offset from Qt::Key_A. The press changes
// the text and the release serves <KeyRelease> bindings.
void type_char(QWidget* target, char c) {
    const QString s(QChar::fromLatin1(c));
    key(target, QEvent::KeyPress, Qt::Key_A + (c - 'a'), s);
    key(target, QEvent::KeyRelease, Qt::Key_A + (c - 'a'), s);
}

// Qt holds back the resize event of a widget that is not visible, so one is sent by hand to make
// the field place its line edit.
void resize_to(W& w, int width, int height) {
    w.qw()->resize(width, height);
    QResizeEvent ev(QSize(width, height), QSize());
    QApplication::sendEvent(w.qw(), &ev);
}

class Entries : public ::testing::Test {
protected:
    void SetUp() override { window = W::make<KitToplevel>(nullptr, Options{}); }
    void TearDown() override {
        window->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<KitEntry> entry(const Options& o = {}) { return W::make<KitEntry>(window, o); }
    std::shared_ptr<KitToplevel> window;
};

// ---------------------------------------------------------------- editing

struct EditCase {
    const char* name;
    const char* start;
    std::function<void(KitEntry&)> edit;
    const char* expected;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from Entries.
class Editing : public Entries, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, FollowsTheSliceRules) {
    const auto& c = GetParam();
    auto e = entry();
    e->insert(0, c.start);
    c.edit(*e);
    EXPECT_EQ(e->get(), c.expected);
    EXPECT_EQ(e->index("insert"), e->index("end"));  // setText leaves the cursor at the end
}

// A negative index counts from the end: on "hello" -1 means 4, so only the "o" goes. Out-of-range
// values are clamped, 99 to the length and -5 on "ab" to 0. An empty string as the first index
// means the start, so "" to 2 leaves "llo". With one argument a single character is removed, and
// at "end" there is none to remove.
INSTANTIATE_TEST_SUITE_P(
    Cases, Editing,
    ::testing::Values(
        EditCase{"delete_all", "hello", [](KitEntry& e) { e.delete_(0, "end"); }, ""},
        EditCase{"delete_one", "hello", [](KitEntry& e) { e.delete_(1); }, "hllo"},
        EditCase{"delete_from_empty_text", "hello", [](KitEntry& e) { e.delete_("", 2); }, "llo"},
        EditCase{"delete_past_the_end", "hello", [](KitEntry& e) { e.delete_(2, 99); }, "he"},
        EditCase{"delete_negative", "hello", [](KitEntry& e) { e.delete_(-1, "end"); }, "hell"},
        EditCase{"delete_last_character", "hello", [](KitEntry& e) { e.delete_(-1); }, "hell"},
        // A range that ends before it starts removes nothing (never duplicates text).
        EditCase{"delete_reversed_range", "hello", [](KitEntry& e) { e.delete_(3, 1); }, "hello"},
        EditCase{"delete_at_end", "hello", [](KitEntry& e) { e.delete_("end"); }, "hello"},
        EditCase{"insert_past_the_end", "ab", [](KitEntry& e) { e.insert(99, "x"); }, "abx"},
        EditCase{"insert_before_the_start", "ab", [](KitEntry& e) { e.insert(-5, "x"); }, "xab"},
        EditCase{"insert_number_at_end", "ab", [](KitEntry& e) { e.insert("end", 5); }, "ab5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entries, BadIndicesFailAndLeaveTheText) {
    auto e = entry();
    e->insert(0, "hello");
    // "insert" is a valid argument for index() but not for insert(), and an empty string is
    // refused as the end of a range although it is accepted as the start.
    EXPECT_THROW(e->insert("insert", "x"), std::invalid_argument);
    EXPECT_THROW(e->delete_(0, ""), std::invalid_argument);
    EXPECT_THROW(e->index(Value()), std::invalid_argument);
    EXPECT_EQ(e->get(), "hello");
    EXPECT_EQ(e->index("end"), 5);
    // A number past the end comes back as given, without clamping to the length of 5, so the
    // result is not necessarily a position in the text.
    EXPECT_EQ(e->index(7), 7);
    e->icursor(2);
    EXPECT_EQ(e->index("insert"), 2);
}

// ---------------------------------------------------------------- validation

TEST_F(Entries, KeyValidationChecksTheTextAnEditWouldLeave) {
    std::vector<std::string> seen;
    auto probe = entry();
    std::string token = register_validate(*probe, [&](const std::string& p) {
        seen.push_back(p);
        return p.size() <= 12;
    });
    auto e = entry({{"validate", "key"}, {"validatecommand", List{token, "%P"}}});
    EXPECT_TRUE(e->cget("validate").is_none());  // not kept as an option
    e->insert(0, "abcdefghijk");                  // 11: code is never validated
    // Typing passes the validator with the text the edit would leave: 12 characters are accepted
    // here, and the 13th below is refused.
    type_char(e->_le, 'l');
    EXPECT_EQ(e->get(), "abcdefghijkl");
    EXPECT_EQ(seen.back(), "abcdefghijkl");
    type_char(e->_le, 'm');
    EXPECT_EQ(e->get(), "abcdefghijkl");
    e->delete_(0, "end");
    e->insert(0, "abcdefghijkl");
    e->_le->setCursorPosition(12);
    // _le->insert is validated like user input, unlike e->insert: 12 + 2 = 14 exceeds the limit.
    e->_le->insert("no");  // a paste that would make 14 is refused whole
    EXPECT_EQ(e->get(), "abcdefghijkl");
    e->insert(0, "01234567");  // 20 characters, set by code
    EXPECT_EQ(e->get().size(), 20u);
}

TEST_F(Entries, ValidationSetupsThatDoNotMatchInstallNothing) {
    auto probe = entry();
    // Three setups leave the field without a validator: a token from register_ instead of
    // register_validate, an unknown token, and a mode other than "key". Only the failing entry has
    // a matching setup, even though its command throws.
    std::string plain = probe->register_([] {});
    std::string throwing = register_validate(*probe, [](const std::string&) -> bool { throw std::runtime_error("x"); });
    auto bare = entry({{"validate", "key"}, {"validatecommand", List{plain, "%P"}}});
    auto unknown = entry({{"validate", "key"}, {"validatecommand", List{"quenza_cmd_999999", "%P"}}});
    auto other_mode = entry({{"validate", "all"}, {"validatecommand", List{throwing, "%P"}}});
    auto failing = entry({{"validate", "key"}, {"validatecommand", List{throwing, "%P"}}});
    EXPECT_EQ(bare->_le->validator(), nullptr);
    EXPECT_EQ(unknown->_le->validator(), nullptr);
    EXPECT_EQ(other_mode->_le->validator(), nullptr);
    ASSERT_NE(failing->_le->validator(), nullptr);
    type_char(failing->_le, 'a');  // a throwing command lets the edit through
    EXPECT_EQ(failing->get(), "a");
}

// ---------------------------------------------------------------- variable

TEST_F(Entries, TypingWritesTheVariableOnce) {
    auto var = std::make_shared<StringVar>();
    int traces = 0;
    var->trace_add("write", [&](const std::string&, const std::string&, const std::string&) { ++traces; });
    auto e = entry({{"textvariable", var}});
    EXPECT_EQ(traces, 0);  // an empty variable is not written back
    type_char(e->_le, 'a');
    EXPECT_EQ(var->get(), "a");
    EXPECT_EQ(traces, 1);

    e->insert("end", "bc");
    // setText would move the cursor to 3, so a cursor still at 1 proves that setting the same text
    // did not rewrite the field.
    e->icursor(1);
    var->set("abc");  // the text already shown: the field is left alone
    EXPECT_EQ(e->index("insert"), 1);
    var->set("xyz");
    EXPECT_EQ(e->get(), "xyz");
}

TEST_F(Entries, BindingAtConstructionAndThroughConfigureWritesBackOnce) {
    auto abc = std::make_shared<StringVar>("abc");
    int abc_traces = 0;
    abc->trace_add("write", [&](const std::string&, const std::string&, const std::string&) { ++abc_traces; });
    auto e = entry({{"textvariable", abc}});
    EXPECT_EQ(e->get(), "abc");
    // A variable that already has text is shown and then written once by the new field, so its
    // trace fires one time on binding.
    EXPECT_EQ(abc_traces, 1);

    auto xyz = std::make_shared<StringVar>("xyz");
    int xyz_traces = 0;
    xyz->trace_add("write", [&](const std::string&, const std::string&, const std::string&) { ++xyz_traces; });
    e->configure({{"textvariable", xyz}});
    EXPECT_EQ(e->get(), "xyz");
    EXPECT_EQ(xyz_traces, 1);
    abc->set("old");  // the old variable only re-syncs with the current one
    EXPECT_EQ(e->get(), "xyz");
}

TEST_F(Entries, EntriesSharingAVariableFollowEachOther) {
    auto var = std::make_shared<StringVar>();
    auto a = entry({{"textvariable", var}});
    auto b = entry({{"textvariable", var}});
    type_char(a->_le, 'q');
    EXPECT_EQ(b->get(), "q");
    // b stays in scope, so the C++ object outlives its widget; the write below could touch deleted
    // Qt objects if its trace were still active.
    b->destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    var->set("after");  // a destroyed entry is never reached
    EXPECT_EQ(a->get(), "after");
}

// ---------------------------------------------------------------- events

TEST_F(Entries, LineEditEventsBecomeBoundSequences) {
    auto e = entry();
    std::vector<std::string> fired;
    for (const char* seq : {"<FocusIn>", "<FocusOut>", "<Return>"}) {
        e->bind(seq, [&fired, seq](const Event&) { fired.push_back(seq); });
    }
    e->bind("<KeyRelease>", [&](const Event& ev) { fired.push_back("release:" + ev.keysym); });
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(e->_le, &in);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(e->_le, &out);
    // The keypad's Enter key also runs <Return>. The arrow release after it carries no text, and
    // its keysym arrives empty.
    key(e->_le, QEvent::KeyPress, Qt::Key_Enter);
    key(e->_le, QEvent::KeyRelease, Qt::Key_Left);
    type_char(e->_le, 'z');
    EXPECT_EQ(fired, (std::vector<std::string>{"<FocusIn>", "<FocusOut>", "<Return>", "release:", "release:z"}));
    EXPECT_EQ(e->get(), "z");  // the line edit still handled the keys
}

TEST_F(Entries, OneReturnRunsTheFieldsBindingOrTheWindowsNeverBoth) {
    auto bound = entry();
    auto unbound = entry();
    std::vector<std::string> fired;
    window->bind("<Return>", [&](const Event&) { fired.push_back("window"); });
    bound->bind("<Return>", [&](const Event&) { fired.push_back("field"); });
    // Return stops at a field that has its own binding; a second run would add "window" to the
    // list. Without a field binding it goes on to the window.
    key(bound->_le, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(fired, std::vector<std::string>{"field"});
    fired.clear();
    key(unbound->_le, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(fired, std::vector<std::string>{"window"});
}

// ---------------------------------------------------------------- look

struct InsetCase {
    const char* name;
    int border;
    QSize size;
    QRect expected;
};

class Inset : public Entries, public ::testing::WithParamInterface<InsetCase> {};

// Left and right insets are the border plus 6, top and bottom just the border: with border 2, x is
// 8, the width 140 - 16 = 124 and the height 28 - 4 = 24. A width of 10 would give -6 and is held
// at 0.
TEST_P(Inset, LineEditSitsInsideTheBorder) {
    const auto& c = GetParam();
    ScaleGuard k(1.0);
    auto e = entry({{"border_width", c.border}});
    resize_to(*e, c.size.width(), c.size.height());
    EXPECT_EQ(e->_le->geometry(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Inset,
                         ::testing::Values(InsetCase{"default", 2, QSize(140, 28), QRect(8, 2, 124, 24)},
                                           InsetCase{"no_border", 0, QSize(140, 28), QRect(6, 0, 128, 28)},
                                           InsetCase{"too_narrow", 2, QSize(10, 28), QRect(8, 2, 0, 24)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entries, StyleFollowsModeColoursAndFallbacks) {
    set_appearance_mode("light");
    auto e = entry();
    EXPECT_NE(e->_le->styleSheet().indexOf("color:#1a1a1a;"), -1);
    set_appearance_mode("dark");
    EXPECT_NE(e->_le->styleSheet().indexOf("color:#dce4ee;"), -1);
    // Transparent is not kept as a text colour: the text falls back to #000000 and the placeholder
    // to #888888.
    e->configure({{"text_color", "transparent"}, {"placeholder_text_color", "transparent"}});
    EXPECT_EQ(e->_le->styleSheet(),
              "QLineEdit{background:transparent;border:none;color:#000000;selection-background-color:#7C5CE0;}"
              "QLineEdit:disabled{color:#888888;}");
    EXPECT_EQ(e->_le->palette().color(QPalette::PlaceholderText), QColor("#888888"));
    e->configure({{"state", "disabled"}});
    EXPECT_FALSE(e->_le->isEnabled());
    e->configure({{"placeholder_text", "Rechercher"}});
    EXPECT_EQ(e->_le->placeholderText(), "Rechercher");
}

TEST_F(Entries, RightClickMenuIsReleasedAfterItCloses) {
    auto e = entry();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(20, 20));
    QApplication::sendEvent(e->_le, &ev);
    // sendEvent has returned with the menu still there, so opening it does not block in a loop of
    // its own. The menu belongs to the window, not to the field, which is why the search looks at
    // the window's direct children.
    QMenu* menu = window->qw()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(menu, nullptr);
    QPointer<QMenu> guard(menu);
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
