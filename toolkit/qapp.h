#pragma once

// The one Qt application object of the process and the Qt message filter.

#include <QApplication>
#include <QPainter>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quenza::toolkit {

// The integer value of a Qt enumerator or flag combination.
template <class E>
int _iv(E flag) {
    if constexpr (std::is_enum_v<E>) {
        return static_cast<int>(flag);
    } else {
        return static_cast<int>(flag.toInt());
    }
}

extern const int AL_LEFT;
extern const int AL_RIGHT;
extern const int AL_HCENTER;
extern const int AL_TOP;
extern const int AL_VCENTER;
extern const int TXT_WRAP;
constexpr Qt::PenStyle NOPEN = Qt::NoPen;
constexpr Qt::BrushStyle NOBRUSH = Qt::NoBrush;
constexpr QPainter::RenderHint AA = QPainter::Antialiasing;
constexpr QPainter::RenderHint TAA = QPainter::TextAntialiasing;
constexpr QPainter::RenderHint SMOOTH = QPainter::SmoothPixmapTransform;

// The arguments the application object is made with; they must outlive it,
// so main hands over its own.
void set_qapp_arguments(int* argc, char** argv);

// Returns the application object, making it on first demand; the scale
// factor and local fonts are set up once per process. When Qt cannot open
// the display while it makes the object, the process says so in one line
// (MESSAGE_SANS_SESSION_GRAPHIQUE) and ends with status 1, where Qt alone
// would abort; Qt's own lines about it go to the display log.
QApplication* _ensure_qapp();

// What the program says, in one line on standard error, when there is no
// graphical session to open its window in.
extern const char* const MESSAGE_SANS_SESSION_GRAPHIQUE;

// An environment variable's value, none when unset.
using LireEnv = std::function<std::optional<std::string>(const char* nom)>;
LireEnv env_du_processus();
// Whether Qt would find no display to open a window on, judged from the
// platform asked (the -platform argument, else QT_QPA_PLATFORM; a list
// separated by ";" is tried in order) and the display variables: X11 needs
// DISPLAY, Wayland WAYLAND_DISPLAY or the default socket under
// XDG_RUNTIME_DIR; the default platform needs either display. Any other
// platform (offscreen, vnc…) needs none.
bool session_graphique_absente(const LireEnv& env, int argc, char** argv);

// Qt's own texts (the buttons and captions of the folder dialog and of the
// editors' context menus) in the interface language `code` ("FR", "EN",
// "ES", "IT", "PT"), from the translations of the Qt installation; the set
// installed for the previous language is removed. False when there is no
// application object or no translation for that language: Qt then speaks
// English.
bool installer_traductions_qt(const std::string& code);

// Whether the window system shows a window's transparent pixels as
// see-through, so that a window may have rounded corners: yes under
// Wayland, Windows and macOS; under X11 it takes a compositing manager,
// which Qt does not report, so no there, as offscreen. Without it a rounded
// window shows its corners in black or in its own background colour, so
// windows that would be rounded are drawn square.
bool translucidite_affichable();
// Test seam: forces the answer; nullopt goes back to the window system's.
void set_translucidite_affichable(std::optional<bool> force);

// The Qt message handler: the benign "must be a top level window" warning
// goes to the display log, every other message to standard error.
void _messages_qt(QtMsgType mode, const QMessageLogContext& contexte, const QString& message);

// "Class < Parent < ..." for every child widget that has become a native
// window (at most 6 names each).
std::vector<std::string> _widgets_natifs();

}  // namespace quenza::toolkit
