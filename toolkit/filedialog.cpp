#include "toolkit/filedialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QTreeView>

namespace quenza::toolkit {

namespace {

std::optional<DirectoryChooser>& chooser() {
    static std::optional<DirectoryChooser> c;
    return c;
}

ChooserTexts& chooser_texts() {
    static ChooserTexts t;
    return t;
}

// Column numbers of Qt's file list.
constexpr int TYPE_COLUMN = 2;
constexpr int DATE_COLUMN = 3;

// Qt's list names a folder's kind in English and writes its date in the
// system's locale whatever the translation: both are written here in the
// interface language.
class FolderList final : public QIdentityProxyModel {
public:
    FolderList(QString folder_kind, QObject* parent) : QIdentityProxyModel(parent), folder_kind_(std::move(folder_kind)) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid()) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == TYPE_COLUMN && !folder_kind_.isEmpty() && files->isDir(source)) {
                    return folder_kind_;
                }
                if (index.column() == DATE_COLUMN) {
                    const QDateTime when = files->lastModified(source);
                    if (when.isValid()) return QLocale().toString(when, QStringLiteral("d MMM yyyy HH:mm"));
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QString folder_kind_;
};

void set_label(QFileDialog& d, QFileDialog::DialogLabel label, const std::string& text) {
    if (!text.empty()) d.setLabelText(label, QString::fromStdString(text));
}

}  // namespace

void set_directory_chooser(std::optional<DirectoryChooser> c) { chooser() = std::move(c); }

void set_chooser_texts(ChooserTexts texts) { chooser_texts() = std::move(texts); }

std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* parent, const QString& caption, const QString& dir) {
    auto d = std::make_unique<QFileDialog>(parent, caption, dir);
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly);
    const ChooserTexts& t = chooser_texts();
    set_label(*d, QFileDialog::LookIn, t.look_in);
    set_label(*d, QFileDialog::FileName, t.folder);
    set_label(*d, QFileDialog::FileType, t.file_type);
    set_label(*d, QFileDialog::Accept, t.accept);
    set_label(*d, QFileDialog::Reject, t.reject);
    // A native dialog takes no model and speaks the system's language.
    d->setProxyModel(new FolderList(QString::fromStdString(t.folder_kind), d.get()));
    // The kind and date columns as wide as their longest text and their
    // header, the name taking the rest: a date never loses its year in the
    // middle, nor a header its end.
    if (auto* list = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (const int column : {1, TYPE_COLUMN, DATE_COLUMN}) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    return d;
}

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
    if (chooser() && *chooser()) {
        return normalised_folder((*chooser())(parent, caption, dir));
    }
    // Watched: the window it stands over may go while it is open, and the
    // dialog with it.
    QPointer<QFileDialog> d = make_folder_dialog(parent, caption, dir).release();
    const int answer = d->exec();
    if (!d) {
        return {};
    }
    QString chosen;
    if (answer == QDialog::Accepted && !d->selectedFiles().isEmpty()) {
        chosen = d->selectedFiles().constFirst();
    }
    delete d;
    return normalised_folder(chosen);
}

}  // namespace quenza::toolkit
