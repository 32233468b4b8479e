/*
 * Creates the process's QApplication on demand, filters Qt's messages and answers questions about
 * the display. _ensure_qapp installs message_handler before the constructor runs; while
 * creation_en_cours is set the handler queues what Qt says, and the queue is replayed through
 * _messages_qt once the object exists. set_qapp_arguments matters only before that first creation,
 * because the constructor reads app_argc and app_argv. session_graphique_absente needs no
 * application object, as it works from the arguments and an environment reader, while
 * installer_traductions_qt returns false without one.
 */
#include "toolkit/qapp.h"

#include "toolkit/core.h"
#include "toolkit/diag.h"
#include "toolkit/fonts.h"
#include "toolkit/widget.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace quenza::toolkit {

// As plain ints these combine with | and go straight into calls that take int flags, such as
// QPainter::drawText.
const int AL_LEFT = _iv(Qt::AlignLeft);
const int AL_RIGHT = _iv(Qt::AlignRight);
const int AL_HCENTER = _iv(Qt::AlignHCenter);
const int AL_TOP = _iv(Qt::AlignTop);
const int AL_VCENTER = _iv(Qt::AlignVCenter);
const int TXT_WRAP = _iv(Qt::TextWordWrap);

namespace {

// QApplication keeps using argc and argv for its whole life, so these fallbacks have static
// storage, and the array ends in a null pointer as main's does.
int default_argc = 1;
char default_name[] = "quenza";
char* default_argv[] = {default_name, nullptr};
int* app_argc = &default_argc;
char** app_argv = default_argv;

// While the application object is being made, Qt's messages wait here: a
// display that cannot be opened ends the process with one line of ours
// rather than Qt's abort after its own lines.
bool creation_en_cours = false;
// Only type and text are kept; the replay passes an empty context.
std::vector<std::pair<QtMsgType, QString>> messages_creation;

// During creation a fatal message ends the process here, before control returns to Qt, which would
// abort. Other messages are queued, and outside creation everything goes to _messages_qt.
void message_handler(QtMsgType mode, const QMessageLogContext& ctx, const QString& msg) {
    if (creation_en_cours) {
        if (mode == QtFatalMsg) {
            try {
                for (const auto& [m, texte] : messages_creation) {
                    (void)m;
                    _diag("Qt au démarrage : %s", {texte.toStdString()});
                }
                _diag("Qt au démarrage : %s", {msg.toStdString()});
            } catch (...) {
            }
            // Outside the try block, so this line is printed even when writing the log throws.
            std::fputs((std::string(MESSAGE_SANS_SESSION_GRAPHIQUE) + "\n").c_str(), stderr);
            // _Exit runs no static destructors or exit handlers, which would meet a half-built
            // application; output streams are therefore flushed by hand first.
            std::fflush(nullptr);
            std::_Exit(1);
        }
        messages_creation.emplace_back(mode, msg);
        return;
    }
    _messages_qt(mode, ctx, msg);
}

// A variable set to an empty text counts as unset.
bool non_vide(const std::optional<std::string>& v) { return v && !v->empty(); }

std::string stack_text() {
    void* frames[15];
    int n = ::backtrace(frames, 15);
    std::string out;
    // A single frame would be this function itself, which the loop leaves out.
    if (n <= 1) {
        return out;
    }
    // backtrace_symbols returns one malloc block holding both the array and its strings, so one
    // free releases everything and no string may be freed alone.
    std::unique_ptr<char*, void (*)(void*)> syms(::backtrace_symbols(frames, n), std::free);
    if (!syms) {
        return out;
    }
    // The 14 innermost frames but this one, outermost first.
    for (int i = n - 1; i >= 1; --i) {
        out += std::string("  ") + syms.get()[i] + (i > 1 ? "\n" : "");
    }
    return out;
}

// A Host is named after the toolkit widget that owns it; a Host whose owner is gone, or any other
// widget, gets its Qt class name.
std::string widget_name(QWidget* w) {
    if (auto* host = qobject_cast<Host*>(w)) {
        if (auto owner = host->owner()) {
            return owner->cls().name;
        }
    }
    return w->metaObject()->className();
}

}  // namespace

void set_qapp_arguments(int* argc, char** argv) {
    // Both pointers are replaced or neither, so a caller's argc is never paired with the default
    // argv.
    if (argc && argv) {
        app_argc = argc;
        app_argv = argv;
    }
}

QApplication* _ensure_qapp() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        try {
            qInstallMessageHandler(&message_handler);
        } catch (...) {
        }
        try {
            // Qt takes this policy only before the application object exists. PassThrough keeps a
            // fractional screen ratio such as 1.5 unrounded.
            QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
        } catch (...) {
        }
        creation_en_cours = true;
        app = new QApplication(*app_argc, app_argv);
        creation_en_cours = false;
        // The flag is already false and the queue is moved out, so a message raised during the
        // replay goes straight to _messages_qt and does not touch the list being walked.
        auto attente = std::move(messages_creation);
        messages_creation.clear();
        for (const auto& [mode, texte] : attente) {
            _messages_qt(mode, QMessageLogContext(), texte);
        }
    }
    try {
        // By default Qt leaves its event loop when the last window closes.
        app->setQuitOnLastWindowClosed(false);
    } catch (...) {
    }
    STATE().app = app;
    if (!STATE().scale_init.value_or(false)) {
        // Set before the work, so neither a nested call nor a later call after an exception
        // repeats the setup.
        STATE().scale_init = true;
        _init_scale(app);
        _charger_polices_locales();
        _diag("Couche Qt : correctif fenêtres natives v2 actif");
    }
    return app;
}

const char* const MESSAGE_SANS_SESSION_GRAPHIQUE =
    "QUENZA needs a graphical session and found no display (X11 or Wayland); "
    "without one, run it under a virtual display: xvfb-run ./run";

// Unset gives nullopt and set-but-empty gives an empty text; session_graphique_absente treats the
// two alike through non_vide.
LireEnv env_du_processus() {
    return [](const char* nom) -> std::optional<std::string> {
        const char* v = std::getenv(nom);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
}

bool session_graphique_absente(const LireEnv& env, int argc, char** argv) {
    std::optional<std::string> plateforme;
    // The last -platform wins, and one at the very end without a value is ignored.
    for (int i = 1; argv && i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && std::string(argv[i]) == "-platform") {
            plateforme = argv[i + 1];
        }
    }
    // The variable is read only when no argument was given; an empty argument still counts as
    // given and leads to the default platform below.
    if (!plateforme) {
        plateforme = env("QT_QPA_PLATFORM");
    }
    const bool x11 = non_vide(env("DISPLAY"));
    // A lambda, so the disk is looked at only when a wayland entry is reached. With ec, a path
    // that cannot be examined counts as missing instead of throwing.
    auto wayland = [&] {
        if (non_vide(env("WAYLAND_DISPLAY"))) return true;
        const auto dossier = env("XDG_RUNTIME_DIR");
        std::error_code ec;
        return non_vide(dossier) && std::filesystem::exists(std::filesystem::path(*dossier) / "wayland-0", ec);
    };
    if (!non_vide(plateforme)) {
        return !x11 && !non_vide(env("WAYLAND_DISPLAY"));
    }
    // Each platform of the list, by its name before any ":options".
    std::size_t debut = 0;
    const std::string& liste = *plateforme;
    // For "wayland;xcb" (size 11) fin is 7, then debut is 8 and fin 11, and debut 12 ends the
    // loop. With only DISPLAY set, the wayland entry fails, xcb succeeds and the answer is false.
    while (debut <= liste.size()) {
        const std::size_t fin = std::min(liste.find(';', debut), liste.size());
        std::string nom = liste.substr(debut, fin - debut);
        nom = nom.substr(0, nom.find(':'));
        if (!nom.empty()) {
            if (nom == "xcb") {
                if (x11) return false;
            } else if (nom.rfind("wayland", 0) == 0) {
                if (wayland()) return false;
            } else {
                return false;
            }
        }
        debut = fin + 1;
    }
    return true;
}

namespace {

// Holds three states: no forcing, forced true and forced false.
std::optional<bool>& translucidite_forcee() {
    static std::optional<bool> f;
    return f;
}

}  // namespace

bool translucidite_affichable() {
    // Checked before the application object, so a forced answer holds even without one.
    if (translucidite_forcee()) {
        return *translucidite_forcee();
    }
    if (!QGuiApplication::instance()) {
        return false;
    }
    const QString p = QGuiApplication::platformName();
    return p.startsWith("wayland") || p == "windows" || p == "direct2d" || p == "cocoa";
}

void set_translucidite_affichable(std::optional<bool> force) { translucidite_forcee() = force; }

bool installer_traductions_qt(const std::string& code) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // One translator at a time, owned by the application object.
    static QPointer<QTranslator> courant;
    // The old translator goes before the new one is tried, so a failed load leaves none installed.
    // QPointer turns null if the application object has already deleted its child.
    if (courant) {
        QCoreApplication::removeTranslator(courant);
        delete courant;
    }
    QString langue = QString::fromStdString(code).toLower();
    if (langue.isEmpty()) {
        langue = "fr";
    }
    // A language without a territory takes Qt's usual one (Portuguese:
    // Brazil), whose file is the one Qt ships when there is no other.
    auto* t = new QTranslator(app);
    if (!t->load(QLocale(langue), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    courant = t;
    return true;
}

std::vector<std::string> _widgets_natifs() {
    std::vector<std::string> out;
    try {
        if (!QApplication::instance()) {
            return out;
        }
        for (QWidget* w : QApplication::allWidgets()) {
            try {
                // internalWinId only reports an existing native handle, whereas winId would create
                // one and so cause what is being looked for. Top-level windows are native anyway
                // and are skipped.
                if (w->isWindow() || w->internalWinId() == 0) {
                    continue;
                }
                std::string chain;
                int count = 0;
                for (QWidget* p = w; p && count < 6; p = p->parentWidget(), ++count) {
                    chain += (count ? " < " : "") + widget_name(p);
                }
                out.push_back(chain);
            } catch (...) {
            }
        }
    } catch (...) {
    }
    return out;
}

// Exceptions stop here because Qt calls this from inside its own code. For the top-level warning,
// the log entry gets the native children, written like ['A < B', 'C'], and the call stack.
void _messages_qt(QtMsgType, const QMessageLogContext&, const QString& message) {
    try {
        std::string text = message.toStdString();
        if (text.find("must be a top level window") != std::string::npos) {
            std::vector<std::string> natifs = _widgets_natifs();
            std::string list;
            if (natifs.empty()) {
                list = "aucun";
            } else {
                list = "[";
                for (std::size_t i = 0; i < natifs.size(); ++i) {
                    list += (i ? ", '" : "'") + natifs[i] + "'";
                }
                list += "]";
            }
            _diag("Avertissement Qt (ignoré) : %s\nWidgets devenus natifs : %s\n%s", {text, list, stack_text()});
            return;
        }
        if (stderr) {
            std::fputs((text + "\n").c_str(), stderr);
            std::fflush(stderr);
        }
    } catch (...) {
    }
}

}  // namespace quenza::toolkit
