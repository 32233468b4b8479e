#include "toolkit/filedialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace quenza::toolkit {

namespace {

std::optional<DirectoryChooser>& chooser() {
    static std::optional<DirectoryChooser> c;
    return c;
}

}  // namespace

void set_directory_chooser(std::optional<DirectoryChooser> c) { chooser() = std::move(c); }

std::string normalised_folder(const QString& chosen) {
    if (chosen.isEmpty()) {
        return {};
    }
    const QString absolute = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    return QDir::toNativeSeparators(absolute).toStdString();
}

std::string askdirectory(const Options& options) {
    QWidget* parent = QApplication::instance() ? QApplication::activeWindow() : nullptr;
    const Value* title = find_option(options, "title");
    const Value* initial = find_option(options, "initialdir");
    const QString caption = title ? QString::fromStdString(title->to_text()) : QString();
    const QString dir = initial && initial->truthy() ? QString::fromStdString(initial->to_text()) : QString();
    const QString chosen =
        chooser() && *chooser() ? (*chooser())(parent, caption, dir) : QFileDialog::getExistingDirectory(parent, caption, dir);
    return normalised_folder(chosen);
}

}  // namespace quenza::toolkit
