// The option menu, text box, scrollable frame, tooltip window and folder
// chooser in an offscreen application.

#include "toolkit/appearance.h"
#include "toolkit/filedialog.h"
#include "toolkit/frame.h"
#include "toolkit/optionmenu.h"
#include "toolkit/qapp.h"
#include "toolkit/scrollable.h"
#include "toolkit/textbox.h"
#include "toolkit/tooltip.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenza::toolkit;

namespace {

// Sets the global scale K for one scope and puts the old value back in the destructor, also when a
// failed ASSERT leaves the test early. It writes K directly; the test that wants an existing
// widget restyled calls _set_scale.
struct ScaleGuard {
    double old = K;
    explicit ScaleGuard(double k) { K = k; }
    ~ScaleGuard() { K = old; }
};

void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Delivers the release straight to the widget, with no press before it. The position is in widget
// coordinates, so a negative x lies outside the widget. sendEvent is synchronous: the handler has
// finished when this returns.
void release(W& w, Qt::MouseButton b, QPoint at) {
    QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(at), w.qw()->mapToGlobal(QPointF(at)), b, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w.qw(), &ev);
}

class Editors : public ::testing::Test {
protected:
    void SetUp() override {
        window = W::make<KitToplevel>(nullptr, Options{});
        window->geometry("400x300");
        turn();
    }
    void TearDown() override {
        window->destroy();
        // processEvents called outside an event loop does not carry out deleteLater requests, so
        // they are flushed here by their event type before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turn();
    }
    std::shared_ptr<KitToplevel> window;
};

// ---------------------------------------------------------------- option menu

TEST_F(Editors, AChoiceSetsTheValueThenTheVariableThenRunsTheCommand) {
    auto var = std::make_shared<StringVar>();
    std::vector<std::string> order;
    // menu is declared before the trace that captures it by reference and is still null while the
    // widget is built. The trace dereferences it, so this works only because an empty variable
    // gets no write during construction.
    std::shared_ptr<KitOptionMenu> menu;
    var->trace_add("write", [&](const std::string&, const std::string&, const std::string&) {
        order.push_back("variable:" + var->get() + " shown:" + menu->get());
    });
    menu = W::make<KitOptionMenu>(window, Options{{"values", List{"Jour", "Mois", "Année"}},
                                                  {"variable", var},
                                                  {"command", Callback([&] { order.push_back("command:" + menu->get()); })}});
    menu->pack();
    turn();
    EXPECT_EQ(menu->get(), "Jour");
    EXPECT_EQ(var->get(), "");  // an empty variable is not written back

    release(*menu, Qt::LeftButton, QPoint(5, 5));
    ASSERT_TRUE(menu->_menu);
    QList<QAction*> actions = menu->_menu->actions();
    ASSERT_EQ(actions.size(), 3);
    for (QAction* a : actions) {
        EXPECT_FALSE(a->isChecked());  // nothing marks the current value
    }
    QPointer<QMenu> popup = menu->_menu;
    // Entry 1 is "Mois". The trace already sees it as the shown value, which proves the order:
    // widget value first, then variable, then command.
    actions[1]->trigger();
    popup->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(order, (std::vector<std::string>{"variable:Mois shown:Mois", "command:Mois"}));
    EXPECT_TRUE(popup.isNull());  // released after use
}

// A command that takes the chosen text is run with it, after the value and
// the variable took it; choosing the current value again runs it again.
TEST_F(Editors, ACommandTakingTheTextIsRunWithTheChoice) {
    auto var = std::make_shared<StringVar>();
    std::vector<std::string> recus;
    std::shared_ptr<KitOptionMenu> menu;
    menu = W::make<KitOptionMenu>(window, Options{{"values", List{"Jour", "Mois", "Ann\u00e9e"}},
                                                  {"variable", var},
                                                  {"command", ValueCallback([&](const Value& v) {
                                                       recus.push_back(v.to_text() + " shown:" + menu->get() +
                                                                       " variable:" + var->get());
                                                   })}});
    menu->pack();
    turn();
    release(*menu, Qt::LeftButton, QPoint(5, 5));
    ASSERT_TRUE(menu->_menu);
    menu->_menu->actions().value(2)->trigger();
    menu->_menu->hide();
    menu->_choose("Ann\u00e9e");
    EXPECT_EQ(recus, (std::vector<std::string>{"Ann\u00e9e shown:Ann\u00e9e variable:Ann\u00e9e",
                                               "Ann\u00e9e shown:Ann\u00e9e variable:Ann\u00e9e"}));
    menu->set("Jour");
    var->set("Mois");
    EXPECT_EQ(recus.size(), 2u) << "set and the variable run no command";

    // One that raises is reported; the choice stays.
    menu->configure({{"command", ValueCallback([](const Value&) { throw std::runtime_error("x"); })}});
    menu->_choose("Jour");
    EXPECT_EQ(menu->get(), "Jour");
    EXPECT_EQ(var->get(), "Jour");
}

TEST_F(Editors, SetAndTheVariableNeverRunTheCommand) {
    auto var = std::make_shared<StringVar>("Hors liste");
    int commands = 0;
    auto menu = W::make<KitOptionMenu>(
        window, Options{{"values", List{"a", "b"}}, {"variable", var}, {"command", Callback([&] { ++commands; })}});
    // The variable's text wins over the first of the values, and neither it nor the "zz" passed to
    // set() has to be in the list.
    EXPECT_EQ(menu->get(), "Hors liste");
    menu->set("zz");
    EXPECT_EQ(var->get(), "zz");
    var->set("b");
    EXPECT_EQ(menu->get(), "b");
    EXPECT_EQ(commands, 0);
}

TEST_F(Editors, OnlyALeftReleaseInsideAnEnabledMenuOpensThePopup) {
    auto menu = W::make<KitOptionMenu>(window, Options{{"values", List{"a"}}});
    menu->pack();
    turn();
    release(*menu, Qt::RightButton, QPoint(5, 5));
    release(*menu, Qt::LeftButton, QPoint(-5, 5));
    EXPECT_FALSE(menu->_menu);
    menu->configure({{"state", "disabled"}});
    release(*menu, Qt::LeftButton, QPoint(5, 5));
    EXPECT_FALSE(menu->_menu);
    EXPECT_FALSE(menu->qw()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(Editors, DestroyingTheMenuWhileItsPopupIsOpenIsSafe) {
    auto var = std::make_shared<StringVar>();
    int commands = 0;
    auto menu = W::make<KitOptionMenu>(
        window, Options{{"values", List{"a", "b"}}, {"variable", var}, {"command", Callback([&] { ++commands; })}});
    menu->pack();
    turn();
    menu->_open_menu();
    QPointer<QMenu> popup = menu->_menu;
    ASSERT_TRUE(popup);
    // The action is tracked too, because destroying the menu may delete it at once, and triggering
    // it through a dangling pointer would be undefined behaviour.
    QPointer<QAction> action = popup->actions().value(1);
    menu->destroy();
    if (action) {
        action->trigger();  // a late choice reaches nothing
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(commands, 0);
    var->set("b");  // the destroyed widget is never reached
    // The shared_ptr keeps the C++ object alive after destroy(), so its last value can still be
    // read.
    EXPECT_EQ(menu->get(), "a");
}

TEST_F(Editors, ACommandThatThrowsKeepsTheChoice) {
    auto var = std::make_shared<StringVar>();
    auto menu = W::make<KitOptionMenu>(window, Options{{"values", List{"a", "b"}},
                                                       {"variable", var},
                                                       {"command", Callback([] { throw std::runtime_error("x"); })}});
    menu->_choose("b");
    EXPECT_EQ(menu->get(), "b");
    EXPECT_EQ(var->get(), "b");
}

TEST_F(Editors, MenuNaturalSizeAndDefaults) {
    ScaleGuard k(1.0);
    auto plain = W::make<KitOptionMenu>(window, Options{});
    // Without a values option the menu shows its class name as text; an explicit empty list shows
    // nothing, so an absent list and an empty one are different cases.
    EXPECT_EQ(plain->get(), "KitOptionMenu");
    EXPECT_EQ(plain->_req().h, 28);
    EXPECT_GE(plain->_req().w, 140);
    auto empty = W::make<KitOptionMenu>(window, Options{{"values", List{}}});
    EXPECT_EQ(empty->get(), "");
}

// ---------------------------------------------------------------- text box

TEST_F(Editors, TextBoxCallsWorkOnTheWholeText) {
    auto box = W::make<KitTextbox>(window, Options{{"state", "disabled"}});
    EXPECT_TRUE(box->_te->isReadOnly());
    box->insert("1.0", "a");
    // The index "1.0" does not place the text: "b" lands after "a", where an insertion at the
    // front would give "ba". The number 42 below is turned into text.
    box->insert("1.0", "b");
    box->insert("end", 42);
    EXPECT_EQ(box->get({"1.0", "end"}), "ab42");
    box->insert("end", "\nz");
    EXPECT_EQ(box->get(), "ab42\nz");  // no line break added
    box->delete_({"3.0"});
    EXPECT_EQ(box->get(), "");
    EXPECT_TRUE(box->_te->isReadOnly());
    box->configure({{"state", "normal"}});
    EXPECT_FALSE(box->_te->isReadOnly());
}

TEST_F(Editors, TextBoxWrapIsReadAtConstructionOnly) {
    auto none = W::make<KitTextbox>(window, Options{{"wrap", "none"}});
    auto word = W::make<KitTextbox>(window, Options{{"wrap", "word"}});
    EXPECT_EQ(none->_te->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(word->_te->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    word->configure({{"wrap", "none"}});
    EXPECT_EQ(word->_te->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(Editors, TextBoxStyleSheetFollowsModeAndScale) {
    ScaleGuard k(1.0);
    set_appearance_mode("light");
    auto box = W::make<KitTextbox>(window, Options{{"fg_color", "transparent"}, {"border_width", 1}});
    const std::string light = box->_te->styleSheet().toStdString();
    // Comparing up to and including the first closing brace checks the whole first rule, so an
    // added or reordered property fails the test. The transparent fill comes out as #FFFFFF in
    // light mode.
    EXPECT_EQ(light.substr(0, light.find('}') + 1),
              "QPlainTextEdit{background:#FFFFFF;color:#1a1a1a;border:1px solid #979da2;border-radius:6px;"
              "padding:6px;selection-background-color:#7C5CE0;}");
    EXPECT_NE(light.find("QScrollBar:vertical{background:transparent;width:12px;margin:2px;}"
                         "QScrollBar::handle:vertical{background:#C5D0E0;border-radius:4px;min-height:36px;}"
                         "QScrollBar::handle:vertical:hover{background:#A9B8CF;}"),
              std::string::npos);
    set_appearance_mode("dark");
    EXPECT_NE(box->_te->styleSheet().toStdString().find("background:#3A4A66"), std::string::npos);
    // _set_scale restyles the existing box. At 0.5 the radius and padding go from 6 to 3, the
    // scroll bar width from 12 to 6 and its margin from 2 to 1, while the border of 1 stays at 1.
    _set_scale(0.5);
    const std::string half = box->_te->styleSheet().toStdString();
    EXPECT_NE(half.find("border:1px solid"), std::string::npos);  // a border never vanishes
    EXPECT_NE(half.find("border-radius:3px;padding:3px;"), std::string::npos);
    EXPECT_NE(half.find("width:6px;margin:1px;"), std::string::npos);
    _set_scale(1.0);
}

// ---------------------------------------------------------------- scrollable frame

TEST_F(Editors, ScrollableContentIsAsWideAsTheViewAndAsTallAsItsChildren) {
    ScaleGuard k(1.0);
    auto sf = W::make<KitScrollableFrame>(window, Options{{"border_width", 2}});
    EXPECT_EQ(sf->_orientation, "vertical");
    sf->_parent_canvas.configure({{"yscrollincrement", 5}});
    EXPECT_EQ(sf->_sa->verticalScrollBar()->singleStep(), 20);
    EXPECT_EQ(sf->_sa->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Before the show: the estimated width, 200 - 2*2 - (12 + 2*2).
    sf->qw()->resize(200, 150);
    sf->_do_layout();
    // The scroll area is inset by the border on both sides: 200 - 4 = 196 and 150 - 4 = 146.
    // Content with no children gets a height of 10.
    EXPECT_EQ(sf->_sa->geometry(), QRect(2, 2, 196, 146));
    EXPECT_EQ(sf->_inner->qw()->size(), QSize(180, 10));

    std::vector<std::shared_ptr<KitFrame>> kids;
    for (int i = 0; i < 4; ++i) {
        kids.push_back(W::make<KitFrame>(sf, Value(50), Value(100), Options{}));
        kids.back()->pack();
    }
    EXPECT_EQ(sf->winfo_children().size(), 4u);
    sf->pack();
    // The first flush runs the pending layouts, turn() delivers the Qt events that follow, and the
    // second flush handles layouts queued by those events. After that the content has the real
    // viewport width in place of the estimate, and four children of 100 make it 400 tall.
    _flush_layouts();
    turn();
    _flush_layouts();
    EXPECT_EQ(sf->_inner->qw()->width(), sf->_sa->viewport()->width());
    EXPECT_EQ(sf->_inner->qw()->height(), 400);

    kids[0]->destroy();
    EXPECT_EQ(sf->winfo_children().size(), 3u);
    _flush_layouts();
    EXPECT_EQ(sf->_inner->qw()->height(), 300);

    sf->destroy();
    // The kids vector still owns the C++ objects, so they can be asked whether their widgets exist
    // after the parent is destroyed.
    for (const auto& kid : kids) {
        EXPECT_EQ(kid->winfo_exists(), 0);
    }
}

TEST_F(Editors, ScrollableFrameNarrowerThanItsBorder) {
    ScaleGuard k(1.0);
    auto sf = W::make<KitScrollableFrame>(window, Options{{"border_width", 3}});
    sf->qw()->resize(4, 4);
    sf->_do_layout();
    // 4 - 2 * 3 is -2, which is held at 0 for the scroll area, while the content keeps a width of
    // 1.
    EXPECT_EQ(sf->_sa->geometry().width(), 0);
    EXPECT_EQ(sf->_inner->qw()->width(), 1);
}

// ---------------------------------------------------------------- tooltip

struct TipCase {
    const char* name;
    double x;
    double y;
    QSize size;
    QRect available;
    QPoint expected;
};

class TipPlacement : public ::testing::TestWithParam<TipCase> {};

// x and y name the middle of the tip's top edge, so 500 with width 90 gives 500 - 45 = 455; width
// 91 gives 454.5, cut to 454. The result is then moved inside the available rectangle: 10 - 100
// becomes 0, a top of 1070 with height 30 becomes 1080 - 30 = 1050, and 1930 - 45 = 1885 becomes
// 1920, the left edge of the second screen.
TEST_P(TipPlacement, CentredOnTheAnchorAndKeptOnItsScreen) {
    const auto& c = GetParam();
    EXPECT_EQ(tip_position(c.x, c.y, c.size, c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TipPlacement,
    ::testing::Values(TipCase{"even_width", 500, 300, QSize(90, 30), QRect(0, 0, 1920, 1080), QPoint(455, 300)},
                      TipCase{"odd_width_truncates", 500, 300, QSize(91, 30), QRect(0, 0, 1920, 1080), QPoint(454, 300)},
                      TipCase{"left_edge", 10, 300, QSize(200, 30), QRect(0, 0, 1920, 1080), QPoint(0, 300)},
                      TipCase{"bottom_edge", 500, 1070, QSize(90, 30), QRect(0, 0, 1920, 1080), QPoint(455, 1050)},
                      TipCase{"second_screen", 1930, 10, QSize(90, 30), QRect(1920, 0, 1280, 1024),
                              QPoint(1920, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tooltip, StyleIsFixedAndScaled) {
    ScaleGuard k(0.8);
    set_appearance_mode("light");
    // Forces the see-through branch, which an offscreen window would not take by itself; nullopt
    // at the end of the test drops the override so that later tests see the detected answer.
    set_translucidite_affichable(true);
    auto* tip = new TipWindow("Trier par année", 500, 300);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_EQ(tip->maximumWidth(), 256);
    EXPECT_EQ(tip->styleSheet(),
              "QLabel{background:#111827;color:#F8FAFC;border:1px solid #2B3D5B;border-radius:5px;"
              "padding:6px 8px;font-size:10px;font-family:'Segoe UI';}");
    // Its corners outside the rounded border are see-through.
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TranslucentBackground));
    QScreen* screen = QGuiApplication::primaryScreen();
    // TipWindow takes its anchor in design units: at scale 0.8, 500 and 300 become 400 and 240.
    // The position is computed from the tip's actual size, which depends on the font.
    EXPECT_EQ(tip->pos(), tip_position(400, 240, tip->size(), screen->availableGeometry()));
    tip->close();
    tip->deleteLater();
    set_translucidite_affichable(std::nullopt);
    set_appearance_mode("dark");
}

TEST(Tooltip, SquareWhereCornersCannotBeSeeThrough) {
    set_translucidite_affichable(false);
    auto* tip = new TipWindow("Trier par année", 500, 300);
    // With the radius at 0 the border runs right into the corners, so the grabbed image must show
    // the border colour at its four outermost pixels.
    EXPECT_NE(tip->styleSheet().indexOf("border-radius:0px;"), -1);
    EXPECT_FALSE(tip->testAttribute(Qt::WA_TranslucentBackground));
    // Every corner pixel is the tip's own border, none a dark square.
    const QImage img = tip->grab().toImage();
    for (const QPoint& p : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                            QPoint(img.width() - 1, img.height() - 1)}) {
        EXPECT_EQ(img.pixelColor(p), QColor("#2B3D5B")) << p.x() << "," << p.y();
    }
    tip->close();
    tip->deleteLater();
    set_translucidite_affichable(std::nullopt);
}

// Depends on the two tests above having cleared their override; a value left over would be
// reported here instead of the detected answer.
TEST(Tooltip, OffscreenWindowsCannotShowSeeThroughCorners) { EXPECT_FALSE(translucidite_affichable()); }

// ---------------------------------------------------------------- folder chooser

TEST(FolderChooser, PassesCaptionAndStartFolderAndNormalisesTheChoice) {
    struct Call {
        QWidget* parent;
        QString caption;
        QString dir;
    };
    std::vector<Call> calls;
    QString answer;
    // This chooser captures calls and answer by reference: changing answer changes the next reply,
    // and the chooser has to be removed again before these locals go out of scope.
    set_directory_chooser([&](QWidget* parent, const QString& caption, const QString& dir) {
        calls.push_back({parent, caption, dir});
        return answer;
    });
    answer = "";
    EXPECT_EQ(askdirectory(), "");  // cancelled
    // Cleaning resolves the ".." step and drops the trailing slash, so /tmp/a/../b/ becomes
    // /tmp/b, written with native separators.
    answer = "/tmp/a/../b/";
    EXPECT_EQ(askdirectory({{"title", "Dossier source"}, {"initialdir", "/tmp"}, {"mustexist", true}}),
              QDir::toNativeSeparators("/tmp/b").toStdString());
    EXPECT_EQ(askdirectory({{"initialdir", Value()}}), QDir::toNativeSeparators("/tmp/b").toStdString());
    set_directory_chooser(std::nullopt);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].caption, "");
    EXPECT_EQ(calls[0].dir, "");
    EXPECT_EQ(calls[0].parent, QApplication::activeWindow());
    EXPECT_EQ(calls[1].caption, "Dossier source");
    EXPECT_EQ(calls[1].dir, "/tmp");
    EXPECT_EQ(calls[2].dir, "");
    // Empty text stays empty, which keeps a cancelled dialog distinguishable from a chosen folder.
    EXPECT_EQ(normalised_folder(""), "");
}

}  // namespace
