#pragma once

// What the organise page uses of the main window it is built into: the
// numbered step headings and help buttons the window draws for every page,
// and the two widgets of the window's own that the page reaches.

#include "look/palette.h"
#include "platform/json.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitButton;
class KitFrame;
class KitLabel;
}  // namespace quenza::toolkit

namespace quenza::pages {

using look::Palette;

// A numbered step heading of the page: its title label and its row.
struct SectionTitle {
    std::shared_ptr<toolkit::KitLabel> label;
    std::shared_ptr<toolkit::KitFrame> _section_row;
};

// What the page uses of the main window it is built into.
class FenetreOrganiser {
public:
    virtual ~FenetreOrganiser() = default;
    // A step heading with its badge and help button, `text` as given.
    virtual SectionTitle section_title(const std::shared_ptr<toolkit::W>& parent, const std::string& text,
                                       int number) = 0;
    // The circular "?" button with its caption at the right end of `parent`.
    virtual std::shared_ptr<toolkit::KitButton> _bouton_aide(const std::shared_ptr<toolkit::W>& parent,
                                                             std::function<void()> commande, const Palette& c,
                                                             const Json& t) = 0;
    // The action bar, once made: the window's navigation shows and hides it.
    virtual void noter_barre_action(const std::shared_ptr<toolkit::KitFrame>& barre) = 0;
    // The theme switch of the settings page, for its tooltip; null when absent.
    virtual std::shared_ptr<toolkit::W> interrupteur_theme() const = 0;
};

}  // namespace quenza::pages
