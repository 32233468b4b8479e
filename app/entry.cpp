#include "app/entry.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "sorting/settings.h"

#include <iostream>

namespace quenza::app {

int run_process(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (!platform::ensure_app_dirs()) {
        std::cerr << "QUENZA: cannot create the data folder " << APP_DATA_DIR() << std::endl;
        return 1;
    }
    init_error_log(LOG_FILE());
    // The main window is not built yet: say so instead of showing a window
    // that does nothing.
    std::cout << "QUENZA " << APP_VERSION << "\n"
              << "Data folder: " << APP_DATA_DIR().string() << "\n"
              << "The main window is not built yet; nothing else to run." << std::endl;
    return 0;
}

}  // namespace quenza::app
