#pragma once

// The folder chooser: the system's folder dialog over the active window.

#include "toolkit/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace quenza::toolkit {

// Options: title (the caption, empty by default) and initialdir (the
// starting folder; empty or none means none); any other is ignored.
// Returns "" when the user cancels, else the chosen folder as an absolute,
// cleaned path with the system's separators, so that callers comparing it
// with other paths see one form.
std::string askdirectory(const Options& options = {});

// The dialog itself: (parent, caption, starting folder) -> the folder Qt
// returned, empty on cancel. Tests replace it.
using DirectoryChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& dir)>;
void set_directory_chooser(std::optional<DirectoryChooser> chooser);

// The chooser's own words in the interface language, set with the
// language; Qt's translation gives the rest. An empty one keeps Qt's.
struct ChooserTexts {
    std::string look_in, folder, file_type, accept, reject;
    // The Type column of a folder in the list.
    std::string folder_kind;
};
void set_chooser_texts(ChooserTexts texts);

// The dialog askdirectory opens: folders only, its labels and the Type of
// a folder from the chooser texts, and the dates in the application's
// locale (QLocale's default) where Qt's list would write them in the
// system's.
std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* parent, const QString& caption, const QString& dir);

// Absolute, cleaned, native separators; "" stays "".
std::string normalised_folder(const QString& chosen);

}  // namespace quenza::toolkit
