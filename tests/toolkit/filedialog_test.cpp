// The folder chooser as a user reads it: its labels, the Type of a folder
// and the dates of its list in the interface language, and a folder picked
// in it coming back to the caller.

#include "toolkit/filedialog.h"

#include "support/temp_dir.h"
#include "toolkit/qapp.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace quenza::toolkit {
namespace {

namespace fs = std::filesystem;

// Qt keeps the dialog's columns and history in the user's settings between
// runs: each run of these tests starts from none and leaves the user's be.
struct FreshQtSettings {
    test::TempDir dir;
    FreshQtSettings() { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
} fresh_qt_settings;

struct LanguageCase {
    const char* name;
    QLocale locale;
    ChooserTexts texts;
};

// The application locale and the chooser texts of one language, put back
// when the test ends.
struct ScopedLanguage {
    QLocale saved = QLocale();
    ScopedLanguage(const QLocale& locale, const ChooserTexts& t) {
        QLocale::setDefault(locale);
        set_chooser_texts(t);
    }
    ~ScopedLanguage() {
        QLocale::setDefault(saved);
        set_chooser_texts({});
    }
};

QString label_text(QFileDialog& d, const char* name) {
    auto* l = d.findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

// The row of `name` in the dialog's detail list, once the list has read
// the folder.
QModelIndex row_of(QFileDialog& d, const QString& name) {
    QTreeView* view = d.findChild<QTreeView*>("treeView");
    if (!view) return {};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
            const QModelIndex i = m->index(r, 0, view->rootIndex());
            if (i.data().toString() == name) return i;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return {};
}

class FolderChooserTexts : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(FolderChooserTexts, LabelsFolderKindAndDatesReadTheLanguage) {
    const LanguageCase& c = GetParam();
    test::TempDir dir;
    fs::create_directories(dir / "Photos");
    ScopedLanguage language(c.locale, c.texts);

    std::unique_ptr<QFileDialog> d = make_folder_dialog(nullptr, "Source", QString::fromStdString(dir.path().string()));
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setViewMode(QFileDialog::Detail);
    d->show();
    EXPECT_EQ(label_text(*d, "lookInLabel").toStdString(), c.texts.look_in);
    EXPECT_EQ(label_text(*d, "fileNameLabel").toStdString(), c.texts.folder);
    EXPECT_EQ(label_text(*d, "fileTypeLabel").toStdString(), c.texts.file_type);
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->button(QDialogButtonBox::Open)->text().remove('&').toStdString(), c.texts.accept);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().toStdString(), c.texts.reject);

    const QModelIndex row = row_of(*d, "Photos");
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.siblingAtColumn(2).data().toString().toStdString(), c.texts.folder_kind);
    // The date carries this language's short month name, never the
    // system's (English) one where they differ.
    const QDateTime when = QFileInfo(QString::fromStdString((dir / "Photos").string())).lastModified();
    const QString date = row.siblingAtColumn(3).data().toString();
    EXPECT_TRUE(date.contains(c.locale.monthName(when.date().month(), QLocale::ShortFormat))) << date.toStdString();
    EXPECT_TRUE(date.contains(QString::number(when.date().year()))) << date.toStdString();
    const QString english = QLocale(QLocale::English).monthName(when.date().month(), QLocale::ShortFormat);
    if (c.locale.language() != QLocale::English &&
        english != c.locale.monthName(when.date().month(), QLocale::ShortFormat)) {
        EXPECT_FALSE(date.contains(english)) << date.toStdString();
    }
}

// The kind and date columns are as wide as their texts and headers: no
// date loses its year in the middle, no header its end.
TEST_P(FolderChooserTexts, TheKindAndDateColumnsShowTheirTextsAndHeadersWhole) {
    const LanguageCase& c = GetParam();
    test::TempDir dir;
    fs::create_directories(dir / "Photos de vacances");
    ScopedLanguage language(c.locale, c.texts);
    // Qt's own headers in the language, as the program installs them.
    installer_traductions_qt(c.name);
    struct Back {
        ~Back() { installer_traductions_qt("EN"); }
    } back;

    std::unique_ptr<QFileDialog> d = make_folder_dialog(nullptr, "Source", QString::fromStdString(dir.path().string()));
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setViewMode(QFileDialog::Detail);
    QTreeView* view = d->findChild<QTreeView*>("treeView");
    ASSERT_TRUE(view);
    // Columns as narrow as an earlier session in another language may have
    // left them in Qt's stored dialog state.
    view->header()->resizeSection(2, 30);
    view->header()->resizeSection(3, 60);
    d->show();
    const QModelIndex row = row_of(*d, "Photos de vacances");
    ASSERT_TRUE(row.isValid());
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    QHeaderView* header = view->header();
    for (const int column : {2, 3}) {
        SCOPED_TRACE(column);
        const QString text = row.siblingAtColumn(column).data().toString();
        EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column)) << text.toStdString();
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
    const QString out = QCoreApplication::applicationDirPath() + "/folder_chooser_" + c.name + ".png";
    EXPECT_TRUE(d->grab().save(out));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, FolderChooserTexts,
    ::testing::Values(
        LanguageCase{"FR", QLocale(QLocale::French, QLocale::France),
                     {"Regarder dans\u00a0:", "Dossier\u00a0:", "Fichiers de type\u00a0:", "Choisir", "Annuler", "Dossier"}},
        LanguageCase{"EN", QLocale(QLocale::English, QLocale::UnitedKingdom),
                     {"Look in:", "Folder:", "Files of type:", "Choose", "Cancel", "Folder"}},
        LanguageCase{"ES", QLocale(QLocale::Spanish, QLocale::Spain),
                     {"Buscar en:", "Carpeta:", "Archivos de tipo:", "Elegir", "Cancelar", "Carpeta"}},
        LanguageCase{"IT", QLocale(QLocale::Italian, QLocale::Italy),
                     {"Cerca in:", "Cartella:", "File di tipo:", "Scegli", "Annulla", "Cartella"}},
        LanguageCase{"PT", QLocale(QLocale::Portuguese, QLocale::Portugal),
                     {"Procurar em:", "Pasta:", "Ficheiros do tipo:", "Escolher", "Cancelar", "Pasta"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog askdirectory opens gives back the folder picked in it, in the
// normalised form, and "" when the user cancels.
TEST(FolderChooser, AFolderPickedInTheDialogComesBackAndCancelGivesNothing) {
    test::TempDir dir;
    fs::create_directories(dir / "Dest" / "Sub");
    const QString start = QString::fromStdString((dir / "Dest").string());
    for (const bool accept : {true, false}) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QElapsedTimer t;
            t.start();
            while (!qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) && t.elapsed() < 20000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            seen = true;
            if (accept) {
                d->selectFile(QString::fromStdString((dir / "Dest" / "Sub").string()));
                QMetaObject::invokeMethod(d, "accept");
            } else {
                d->reject();
            }
        });
        const std::string chosen = askdirectory({{"initialdir", (dir / "Dest").string()}});
        EXPECT_TRUE(seen);
        EXPECT_EQ(chosen, accept ? fs::path(dir / "Dest" / "Sub").string() : std::string());
    }
}

}  // namespace
}  // namespace quenza::toolkit
