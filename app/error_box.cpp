#include "app/error_box.h"

#include "platform/os.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>

#include <iostream>

namespace quenza::app {

void install_qt_error_box() {
    platform::set_error_box_handler([](const std::string& title, const std::string& text) {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        // A box can only be shown from the UI thread of a widget application,
        // and only on a screen: an offscreen session would wait on a box no
        // one can see.
        const QString platform = QGuiApplication::platformName();
        const bool headless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
        if (app && !headless && QThread::currentThread() == app->thread()) {
            QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
            return;
        }
        std::cerr << title << "\n\n" << text << std::endl;
    });
}

}  // namespace quenza::app
