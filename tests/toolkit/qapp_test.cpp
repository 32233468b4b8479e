/*
 * Checks the start-up layer around QApplication: adopting the existing object, routing Qt's
 * messages, listing native widgets, loading Qt's translations and deciding whether a graphical
 * session is missing. Log tests point LOCALAPPDATA at a temporary folder and read back the text
 * written there. The session test passes its own environment reader and arguments, so the
 * machine's real display plays no part.
 */
#include "toolkit/qapp.h"

#include "support/temp_dir.h"
#include "toolkit/core.h"
#include "toolkit/diag.h"

#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The order of the members matters: env takes its value from dir, and the constructor body asks
// for the log path once the variable is set.
struct LogsFolder {
    TempDir dir;
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    LogsFolder() { fs::create_directories(diag_log_path().parent_path()); }
    // A log that was never created reads as empty text, so a test can expect "" for no output.
    std::string text() const { return fs::exists(diag_log_path()) ? read_file(diag_log_path()) : std::string(); }
};

// The search resumes one character after each match, so overlapping occurrences are counted too.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(EnsureQApp, AdoptsTheExistingObjectAndDoesTheOneTimeWorkOnce) {
    LogsFolder logs;
    // The one-time work must not have run yet in this process; an earlier call to _ensure_qapp
    // would make the counts below meaningless.
    ASSERT_FALSE(STATE().scale_init.has_value());
    QApplication* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Set to true first, so that the false read back later can only come from _ensure_qapp.
    existing->setQuitOnLastWindowClosed(true);
    QApplication* app = _ensure_qapp();
    EXPECT_EQ(app, existing);
    EXPECT_EQ(STATE().app, existing);
    EXPECT_FALSE(app->quitOnLastWindowClosed());
    EXPECT_EQ(STATE().scale_init, true);
    EXPECT_EQ(_ensure_qapp(), existing);
    std::string t = logs.text();
    EXPECT_EQ(count(t, "| Échelle Windows détectée : "), 1) << t;
    EXPECT_EQ(count(t, "| Couche Qt : correctif fenêtres natives v2 actif\r\n"), 1) << t;
}

TEST(QtMessages, TopLevelWarningGoesToTheDisplayLogOnly) {
    LogsFolder logs;
    testing::internal::CaptureStderr();
    _messages_qt(QtWarningMsg, QMessageLogContext(), "QWidget::setParent: child must be a top level window");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    std::string t = logs.text();
    // The pattern is anchored at the start but open at the end, so more text may follow. The
    // "aucun" line holds only while no widget in the process is native.
    std::regex head(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| Avertissement Qt \(ignoré\) : QWidget::setParent: child must be a top level window\r\nWidgets devenus natifs : aucun\r\n)");
    EXPECT_TRUE(std::regex_search(t, head)) << t;
}

TEST(QtMessages, OtherMessagesGoToStandardError) {
    LogsFolder logs;
    testing::internal::CaptureStderr();
    _messages_qt(QtWarningMsg, QMessageLogContext(), "QFont: police absente");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QFont: police absente\n");
    EXPECT_EQ(logs.text(), "");
}

// The chain stops at six names: the label and five frames are listed, while the sixth frame and
// the top widget are left out.
TEST(NativeWidgets, ChainOfSixClassNamesInnermostFirst) {
    auto top = std::make_unique<QWidget>();
    QWidget* parent = top.get();
    for (int i = 0; i < 6; ++i) {
        parent = new QFrame(parent);
    }
    auto* label = new QLabel(parent);
    // Must be set before the label becomes native, otherwise its ancestors would be made native
    // with it and the last check would find the bare QWidget.
    label->setAttribute(Qt::WA_DontCreateNativeAncestors);
    label->setAttribute(Qt::WA_NativeWindow);
    (void)label->winId();
    auto natifs = _widgets_natifs();
    EXPECT_NE(std::find(natifs.begin(), natifs.end(), "QLabel < QFrame < QFrame < QFrame < QFrame < QFrame"),
              natifs.end());
    EXPECT_TRUE(std::none_of(natifs.begin(), natifs.end(), [](const std::string& s) { return s == "QWidget"; }));
}

TEST(Constants, AreQtsIntegerFlags) {
    EXPECT_EQ(AL_LEFT, static_cast<int>(Qt::AlignLeft));
    EXPECT_EQ(AL_HCENTER | AL_VCENTER, static_cast<int>(Qt::AlignCenter));
    EXPECT_EQ(TXT_WRAP, static_cast<int>(Qt::TextWordWrap));
    EXPECT_EQ(_iv(Qt::AlignLeft | Qt::AlignTop), AL_LEFT | AL_TOP);
}

// Qt's own texts follow the interface language; one set at a time.
TEST(QtTranslations, FollowTheInterfaceLanguage) {
    struct Cas {
        const char* code;
        const char* cancel;
    };
    // French comes back at the end to show that a language can be loaded again after others.
    // Spanish and Portuguese share the same word, so this text alone cannot tell them apart.
    for (const Cas& c : {Cas{"FR", "Annuler"}, Cas{"ES", "Cancelar"}, Cas{"IT", "Annulla"}, Cas{"PT", "Cancelar"},
                         Cas{"EN", "Cancel"}, Cas{"FR", "Annuler"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(installer_traductions_qt(c.code));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel);
    }
    // A language Qt has no texts for leaves Qt in English, not in the last one.
    EXPECT_FALSE(installer_traductions_qt("XX"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
}

struct SessionCase {
    const char* name;
    // A name missing from the map reads as unset. The value "<runtime>" is replaced by the path of
    // the test's temporary folder.
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    bool absente;
};

class SessionGraphique : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionGraphique, IsMissingOnlyWhenNoPlatformAskedCanOpen) {
    const SessionCase& c = GetParam();
    TempDir runtime;
    LireEnv env = [&](const char* nom) -> std::optional<std::string> {
        auto it = c.env.find(nom);
        if (it == c.env.end()) return std::nullopt;
        return it->second == "<runtime>" ? runtime.path().string() : it->second;
    };
    // An ordinary empty file is enough here: the case expects a session although nothing listens
    // on that name.
    if (std::string(c.name) == "wayland_default_socket") {
        runtime.write("wayland-0", "");
    }
    std::vector<std::string> args = {"quenza"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of args, which must not change from here on. The closing
    // null follows the argv convention and is left out of the count.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(session_graphique_absente(env, static_cast<int>(args.size()), argv.data()), c.absente);
}

// A named platform is judged by its own needs: xcb without DISPLAY is missing even if
// WAYLAND_DISPLAY is set. Text after a colon is options, so "vnc:size=800x600" counts as vnc. In a
// list such as "wayland;xcb", one platform that can open is enough. The -platform argument wins
// over QT_QPA_PLATFORM in both directions.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionGraphique,
    ::testing::Values(
        SessionCase{"nothing_set", {}, {}, true},
        SessionCase{"x11_display", {{"DISPLAY", ":0"}}, {}, false},
        SessionCase{"empty_display", {{"DISPLAY", ""}}, {}, true},
        SessionCase{"wayland_display", {{"WAYLAND_DISPLAY", "wayland-1"}}, {}, false},
        SessionCase{"xcb_without_display", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}}, {}, true},
        SessionCase{"xcb_with_display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}}, {}, false},
        SessionCase{"offscreen_needs_none", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        SessionCase{"vnc_with_options_needs_none", {{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, {}, false},
        SessionCase{"wayland_default_socket",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", "<runtime>"}}, {}, false},
        SessionCase{"wayland_no_socket", {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", "<runtime>"}}, {}, true},
        SessionCase{"list_falls_back_to_x11", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, {}, false},
        SessionCase{"list_with_none_open", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, true},
        SessionCase{"argument_over_variable", {{"QT_QPA_PLATFORM", "xcb"}}, {"-platform", "offscreen"}, false},
        SessionCase{"argument_xcb_without_display", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });
