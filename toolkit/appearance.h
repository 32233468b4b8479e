#pragma once

// Light and dark appearance and the toolkit colour value. A colour is given
// once — a colour text, a grey name, "transparent", a (light, dark) pair or
// none — and resolved for the current mode each time it is painted, so a
// mode switch rebuilds nothing.

#include "toolkit/value.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenza::toolkit {

// The member of a sequence for the current mode (none for an empty one);
// any other value unchanged.
Value _resolve(const Value& v);
// "grayN"/"greyN" (N capped at 100) or Qt's reading of the text; may be invalid.
QColor _named_color(const std::string& v);
// A valid colour, or nullopt when nothing is to be painted.
std::optional<QColor> _qc(const Value& v);
// "#rrggbb" for style sheets, or the default.
std::string _hex(const Value& v, const std::string& dflt = "#000000");

// Text beginning with "d" in any case means dark; anything else light.
// Restyles and repaints every widget and re-tints every window's title bar.
void set_appearance_mode(const Value& mode);
// Accepted and ignored.
void set_default_color_theme(const Value& name);

// Native title-bar tinting. Windows is the only platform with a frame the
// program colours; elsewhere no backend is installed and the call does
// nothing. Tests install a backend to watch the calls.
struct TitleBarBackend {
    // Sets one window-manager attribute; returns its HRESULT (0 is success).
    std::function<long(std::uintptr_t hwnd, std::uint32_t attribute, std::int32_t value)> set_attribute;
    // Asks the system to redraw the frame (position and size kept, flags 55).
    std::function<void(std::uintptr_t hwnd, std::uint32_t flags)> refresh_frame;
};
void set_title_bar_backend(std::optional<TitleBarBackend> backend);

// Colours are COLORREF values (red + green*256 + blue*65536).
void _barre_titre_windows(std::uintptr_t hwnd, bool sombre, std::optional<std::int64_t> couleur_fond = std::nullopt,
                          std::optional<std::int64_t> couleur_texte = std::nullopt);

}  // namespace quenza::toolkit
