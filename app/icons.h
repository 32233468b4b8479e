#pragma once

// Window icons and the two logo images, one of each per theme mode, made
// from the logo the program carries inside itself. Everything is decoded in
// memory: no file is written, so nothing lands under a fixed name in a
// folder other users can write to. Icons are a comfort: every failure here
// leaves the program without them and says nothing.

#include "toolkit/images.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class TopBase;
}

namespace quenza::app {

// Theme mode -> base64 PNG (96 x 96 RGBA), in the order "dark", "light".
using LogoTable = std::vector<std::pair<std::string, std::string>>;
const LogoTable& LOGO_TABLE();

inline constexpr double HOME_LOGO_SIZE = 72;
inline constexpr double SIDEBAR_LOGO_SIZE = 44;

// "dark" for "dark", "light" for anything else (a missing mode included).
std::string icon_mode(const std::string& theme_mode);

class WindowIcons {
public:
    // Decodes the logo of each mode, builds the icons and the two logos,
    // then gives `main_window` (when given) the icon of `theme_mode`.
    // Never throws; on any failure every icon and logo is left empty.
    void _creer_icone_fenetre(toolkit::TopBase* main_window, const std::string& theme_mode,
                              const LogoTable& table = LOGO_TABLE());

    // Gives `target` the icon of `theme_mode`; with `is_main` the applied
    // icon is remembered as the main window's. Nothing without icons; never
    // throws a toolkit error.
    void _appliquer_icone_fenetre(toolkit::TopBase& target, const std::string& theme_mode, bool is_main);

    std::map<std::string, std::shared_ptr<toolkit::PhotoImage>> _window_icons;
    std::shared_ptr<toolkit::KitImage> _home_logo_image;
    std::shared_ptr<toolkit::KitImage> _sidebar_logo_image;
    std::shared_ptr<toolkit::PhotoImage> _window_icon;

private:
    void clear();
};

}  // namespace quenza::app
