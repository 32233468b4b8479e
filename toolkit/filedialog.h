#pragma once

// The folder chooser: the system's folder dialog over the active window.

#include "toolkit/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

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

// Absolute, cleaned, native separators; "" stays "".
std::string normalised_folder(const QString& chosen);

}  // namespace quenza::toolkit
