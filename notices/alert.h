#pragma once

// The common modal message dialog and the way any window inside the program
// finds the application object, its colours and its texts.

#include "look/look.h"
#include "texts/language.h"
#include "toolkit/button.h"
#include "toolkit/toplevel.h"
#include "toolkit/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenza::notices {

// What the application object offers the windows it owns. The application
// implements it; a window finds it by walking its masters.
class ApplicationFenetres {
public:
    virtual ~ApplicationFenetres() = default;
    // A fresh copy of the named colours.
    virtual look::Palette _palette() const = 0;
    // The interface language.
    virtual texts::Language lang() const = 0;
    // The window icon of the current theme; failures are the caller's to ignore.
    virtual void _appliquer_icone_fenetre(toolkit::W& fenetre) = 0;
};

// A window that carries a language of its own (a summary window keeps the
// language it was opened in).
class AvecLangue {
public:
    virtual ~AvecLangue() = default;
    virtual texts::Language langue_fenetre() const = 0;
};

// From `parent` itself up its masters to the first that is the application
// object: that object and a fresh palette; none and the fallback palette
// when the walk finds none (also for a null parent).
std::pair<ApplicationFenetres*, look::Palette> _app_et_palette(const std::shared_ptr<toolkit::W>& parent);

// ---- layout rules of the dialog

// More than 330 code points or more than 5 line breaks.
bool message_long(std::string_view message);
// 660 x 560 for a long message; else 520 x 290 with an action, 520 x 255 without.
std::pair<int, int> taille_alerte(bool long_message, bool avec_action);
// Centred on the parent (halves rounded down), never negative.
std::pair<std::int64_t, std::int64_t> position_alerte(std::int64_t parent_x, std::int64_t parent_y,
                                                      std::int64_t parent_w, std::int64_t parent_h, int w, int h);
// The accent pair of a kind; any unknown kind gives the "success" pair.
toolkit::Value couleur_accent(std::string_view kind);
// The OK label of a language ("btn_ok").
std::string libelle_ok(texts::Language lang);

class QUENZAAlert : public toolkit::KitToplevel {
public:
    // Builds the dialog over `parent` and returns at once; the user's
    // choice comes back only through `action_command`, run after the
    // dialog is gone. Alerts raised while another is open wait their turn:
    // each shows once every alert raised before it has been closed.
    static std::shared_ptr<QUENZAAlert> ouvrir(const std::shared_ptr<toolkit::W>& parent, const std::string& title,
                                               const std::string& message, const std::string& kind = "warning",
                                               std::function<void()> action_command = {},
                                               const std::string& action_text = {});

    QUENZAAlert(const std::shared_ptr<toolkit::W>& parent, std::string title, std::string message, std::string kind,
                std::function<void()> action_command, std::string action_text);

    // For tests and callers that want to act like the user.
    std::shared_ptr<toolkit::KitButton> bouton_ok() const { return ok_; }
    std::shared_ptr<toolkit::KitButton> bouton_action() const { return action_; }
    std::shared_ptr<toolkit::W> message_label() const { return message_label_; }
    std::shared_ptr<toolkit::W> zone_message() const { return zone_; }
    std::shared_ptr<toolkit::W> bande_accent() const { return bande_; }

    void _after_create() override;
    void _mark_dead() override;

    // Whether the dialog waits, hidden, for an earlier one to close.
    bool en_attente() const { return en_attente_; }

    // A dialog of another kind (the statistics question) that alerts raised
    // while it is open wait behind, rather than open over it.
    static void attendre_derriere(const std::shared_ptr<toolkit::KitToplevel>& dialogue);
    // Holds every alert back while the returned token lives: a question
    // still to come (the statistics question at start) must not open under
    // an alert raised just before it.
    static std::shared_ptr<void> retenir();

private:
    // Places the dialog over its parent, shows it and takes the input.
    void montrer();
    // Shows the dialog once no dialog it waits behind is open; looks again
    // every quarter second until then.
    void montrer_des_que_libre();

    std::weak_ptr<toolkit::W> parent_;
    std::string title_;
    std::string message_;
    std::string kind_;
    std::function<void()> action_command_;
    std::string action_text_;
    std::shared_ptr<toolkit::KitButton> ok_;
    std::shared_ptr<toolkit::KitButton> action_;
    std::shared_ptr<toolkit::W> message_label_;
    std::shared_ptr<toolkit::W> zone_;
    std::shared_ptr<toolkit::W> bande_;
    int largeur_ = 0;
    int hauteur_ = 0;
    bool en_attente_ = false;
};

}  // namespace quenza::notices
