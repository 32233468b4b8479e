#pragma once

namespace quenza::app {

// Routes the platform's native error box to a Qt message box while a
// QApplication exists; standard error otherwise.
void install_qt_error_box();

}  // namespace quenza::app
