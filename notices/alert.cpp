/*
 * Shows messages one at a time: an alert opened while another is still there stays hidden until
 * its turn. _after_create builds the window, joins the queue, then hides or tries to show;
 * montrer_des_que_libre retries while another dialog or a token is in front; montrer places the
 * window and takes the input; when a shown alert closes, _mark_dead wakes the next. The queue, the
 * dialogs in front and the tokens are process-wide lists without a lock, so all calls belong on
 * one thread.
 */
#include "notices/alert.h"

#include "platform/numeric.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/qapp.h"
#include "toolkit/scrollable.h"

#include <algorithm>
#include <vector>

namespace quenza::notices {

using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

Value paire(const char* clair, const char* sombre) { return List{clair, sombre}; }

// The alerts open or waiting, oldest first: only the first is shown.
std::vector<std::weak_ptr<QUENZAAlert>>& file_alertes() {
    // Weak pointers: being in the queue does not keep a closed alert in memory, so every reader
    // must lock an entry and check that it is still alive.
    static std::vector<std::weak_ptr<QUENZAAlert>> file;
    return file;
}

// Dialogs of another kind the alerts wait behind, while they are open.
std::vector<std::weak_ptr<toolkit::KitToplevel>>& dialogues_devant() {
    static std::vector<std::weak_ptr<toolkit::KitToplevel>> d;
    return d;
}

// Tokens given out by retenir. An entry counts for as long as somebody holds a copy of its token.
std::vector<std::weak_ptr<void>>& retenues() {
    static std::vector<std::weak_ptr<void>> r;
    return r;
}

// Drops the entries that no longer count, then tells whether one is left. A live token answers at
// once, and the dialog list is then cleaned on a later call.
bool un_dialogue_devant() {
    auto& r = retenues();
    r.erase(std::remove_if(r.begin(), r.end(), [](const std::weak_ptr<void>& w) { return w.expired(); }), r.end());
    if (!r.empty()) return true;
    auto& d = dialogues_devant();
    d.erase(std::remove_if(d.begin(), d.end(),
                           [](const std::weak_ptr<toolkit::KitToplevel>& w) {
                               auto s = w.lock();
                               // A closed window may still be referenced somewhere, so a
                               // successful lock is not enough: the window itself must exist.
                               return !s || !s->winfo_exists();
                           }),
            d.end());
    return !d.empty();
}

}  // namespace

// A null dialogue is ignored. There is no matching removal call: the entry goes away once the
// window no longer exists.
void QUENZAAlert::attendre_derriere(const std::shared_ptr<toolkit::KitToplevel>& dialogue) {
    if (dialogue) dialogues_devant().push_back(dialogue);
}

// The caller must keep the returned pointer, as dropping its last copy ends the hold. Nothing is
// signalled at that moment; a waiting alert notices at its next retry, up to about 250 ms later.
std::shared_ptr<void> QUENZAAlert::retenir() {
    auto jeton = std::make_shared<int>(0);
    retenues().push_back(jeton);
    return jeton;
}

void QUENZAAlert::montrer_des_que_libre() {
    if (!un_dialogue_devant()) {
        montrer();
        return;
    }
    en_attente_ = true;
    const auto parent = parent_.lock();
    if (!parent || !parent->_alive) {
        // The retry timer belongs to the parent. Without a live one nothing would ever call back,
        // so the alert shows now, even over the dialog it was waiting for.
        montrer();
        return;
    }
    // The timer holds the alert weakly, so that a pending retry does not keep a closed one alive.
    // en_attente_ is checked again because the alert may have been shown by another path in the
    // meantime.
    std::weak_ptr<QUENZAAlert> moi = std::static_pointer_cast<QUENZAAlert>(shared_from_this());
    parent->after(250, [moi] {
        if (auto a = moi.lock(); a && a->_alive && a->en_attente_) a->montrer_des_que_libre();
    });
}

// Climbs from `parent` itself through its masters and stops at the nearest application object.
// With a null parent, or none found, the application is null, which callers must allow for, but
// the palette can still be used.
std::pair<ApplicationFenetres*, look::Palette> _app_et_palette(const std::shared_ptr<W>& parent) {
    for (std::shared_ptr<W> w = parent; w; w = w->master_ptr()) {
        if (auto* app = dynamic_cast<ApplicationFenetres*>(w.get())) {
            return {app, app->_palette()};
        }
    }
    return {nullptr, look::palette_de_repli()};
}

// Both limits are exclusive: a length of 330 with 5 line breaks is still short, while 331, or 6
// line breaks, makes it long.
bool message_long(std::string_view message) {
    const auto sauts = std::count(message.begin(), message.end(), '\n');
    return utf8_length(message) > 330 || sauts > 5;
}

// A long message gets the same size with or without an action; only the short form grows, from 255
// to 290, for the action.
std::pair<int, int> taille_alerte(bool long_message, bool avec_action) {
    if (long_message) return {660, 560};
    return {520, avec_action ? 290 : 255};
}

// Centres the dialog on its parent. For a parent at x 200 and 401 wide, a 520 wide dialog gives
// 200 + floor(-119 / 2) = 140. A result left of or above the origin is brought back to 0.
std::pair<std::int64_t, std::int64_t> position_alerte(std::int64_t parent_x, std::int64_t parent_y,
                                                      std::int64_t parent_w, std::int64_t parent_h, int w, int h) {
    const std::int64_t x = parent_x + floor_div(parent_w - w, std::int64_t{2});
    const std::int64_t y = parent_y + floor_div(parent_h - h, std::int64_t{2});
    return {std::max<std::int64_t>(0, x), std::max<std::int64_t>(0, y)};
}

// An unknown or empty kind is no error: it gets the last, green pair.
Value couleur_accent(std::string_view kind) {
    if (kind == "warning") return paire("#F4B183", "#F4B183");
    if (kind == "error") return paire("#C2414E", "#EF4444");
    if (kind == "info") return paire("#6A9EE5", "#38BDF8");
    return paire("#86D19D", "#86D19D");
}

std::string libelle_ok(texts::Language lang) { return texts::texte(lang, "btn_ok"); }

std::shared_ptr<QUENZAAlert> QUENZAAlert::ouvrir(const std::shared_ptr<W>& parent, const std::string& title,
                                                 const std::string& message, const std::string& kind,
                                                 std::function<void()> action_command, const std::string& action_text) {
    return W::make<QUENZAAlert>(parent, title, message, kind, std::move(action_command), action_text);
}

// Only stores the arguments. The widgets are made in _after_create because they need
// shared_from_this, which cannot be used before a shared_ptr owns the object.
QUENZAAlert::QUENZAAlert(const std::shared_ptr<W>& parent, std::string title, std::string message, std::string kind,
                         std::function<void()> action_command, std::string action_text)
    : KitToplevel(parent),
      parent_(parent),
      title_(std::move(title)),
      message_(std::move(message)),
      kind_(std::move(kind)),
      action_command_(std::move(action_command)),
      action_text_(std::move(action_text)) {}

void QUENZAAlert::_after_create() {
    KitToplevel::_after_create();
    auto self = std::static_pointer_cast<QUENZAAlert>(shared_from_this());
    const auto parent = parent_.lock();
    auto [app, c] = _app_et_palette(parent);
    if (app) {
        // The icon is decoration: a toolkit error while setting it must not cost the user the
        // message.
        try {
            app->_appliquer_icone_fenetre(*this);
        } catch (const toolkit::KitError&) {
        }
    }
    transient(Value(parent));
    title(title_);
    resizable(false, false);
    attributes({"-topmost", true});
    configure({{"fg_color", look::couleur(c, "bg")}});

    const Value accent = couleur_accent(kind_);
    const bool long_ = message_long(message_);
    // The command alone decides whether there is an action button; an action_text given without
    // one is never shown.
    const bool avec_action = static_cast<bool>(action_command_);
    const auto [w, h] = taille_alerte(long_, avec_action);
    // Kept for montrer, which may run much later and centres the window with these sizes.
    largeur_ = w;
    hauteur_ = h;
    geometry(std::to_string(w) + "x" + std::to_string(h));
    update_idletasks();

    bande_ = W::make<KitFrame>(self, 4, h, Options{{"corner_radius", 2}, {"fg_color", accent}});
    bande_->place({{"x", 0}, {"y", 0}});
    // Where windows cannot be rounded (no see-through corners) the dialog
    // shows as a plain rectangle, and a rounded card in it would show dark
    // corners of the window's background: the card is square there.
    auto carte = W::make<KitFrame>(
        self, Options{{"fg_color", look::couleur(c, "surface")}, {"corner_radius", toolkit::translucidite_affichable() ? 14 : 0}});
    carte->pack({{"fill", "both"}, {"expand", true}, {"padx", 8}, {"pady", 8}});
    W::make<KitLabel>(carte, Options{{"text", title_},
                                     {"anchor", "w"},
                                     {"font", look::police(18, "bold")},
                                     {"text_color", look::couleur(c, "text")}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{18, 0}}});
    W::make<KitFrame>(carte, Value(), 2, Options{{"corner_radius", 1}, {"fg_color", look::couleur(c, "border")}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{11, 12}}});
    // The buttons are placed before the message, at the bottom: however
    // tall the message asks to be, they keep their row.
    auto boutons = W::make<KitFrame>(carte, Options{{"fg_color", "transparent"}});
    boutons->pack({{"side", "bottom"}, {"fill", "x"}, {"padx", 22}, {"pady", List{10, 16}}});
    std::shared_ptr<W> zone = carte;
    if (long_) {
        zone = W::make<toolkit::KitScrollableFrame>(carte,
                                                    Options{{"fg_color", "transparent"}, {"corner_radius", 0}});
        zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 12}});
    }
    // The wrap width must stay inside the margins. Short form: 520 - 2 x 8 - 2 x 22 = 460, so 445
    // fits; long form: 660 - 2 x 8 - 2 x 12 - 2 x 10 = 600, so 575 fits.
    zone_ = zone;
    message_label_ = W::make<KitLabel>(zone, Options{{"text", message_},
                                                    {"anchor", "w"},
                                                    {"justify", "left"},
                                                    {"wraplength", long_ ? 575 : 445},
                                                    {"font", look::police(long_ ? 13 : 14)},
                                                    {"text_color", look::couleur(c, "muted")}});
    message_label_->pack({{"fill", "both"}, {"expand", true}, {"padx", long_ ? 10 : 22}});

    // The handlers below are stored in the dialog and its buttons; a strong pointer in them would
    // make the dialog own itself and never be freed.
    std::weak_ptr<QUENZAAlert> faible = self;
    if (avec_action) {
        // A copy, so that the call made after destroy() does not read a member of the dialog.
        auto commande = action_command_;
        action_ = W::make<KitButton>(
            boutons, 150, 34,
            Options{{"text", action_text_},
                    {"corner_radius", 8},
                    {"fg_color", look::couleur(c, "accent")},
                    {"hover_color", look::couleur(c, "accent_hover")},
                    {"text_color", "#FFFFFF"},
                    {"font", look::police(14, "bold")},
                    {"command", toolkit::Callback([faible, commande] {
                         // The dialog is gone before the action runs, even
                         // when the action fails or opens another dialog.
                         if (auto d = faible.lock()) d->destroy();
                         commande();
                     })}});
        action_->pack({{"side", "left"}});
    }
    // The application's language comes first, then that of a parent window that has one; otherwise
    // the default-constructed value stays. The cast also accepts a null parent.
    texts::Language lang;
    if (app) {
        lang = app->lang();
    } else if (auto* l = dynamic_cast<AvecLangue*>(parent.get())) {
        lang = l->langue_fenetre();
    }
    auto fermer = toolkit::Callback([faible] {
        if (auto d = faible.lock()) d->destroy();
    });
    ok_ = W::make<KitButton>(boutons, 92, 34,
                             Options{{"text", libelle_ok(lang)},
                                     {"corner_radius", 8},
                                     {"font", look::police(14, "bold")},
                                     {"fg_color", avec_action ? look::couleur(c, "surface2") : look::couleur(c, "accent")},
                                     {"text_color", avec_action ? look::couleur(c, "text") : Value("#FFFFFF")},
                                     {"hover_color", look::couleur(c, "border")},
                                     {"command", fermer}});
    ok_->pack({{"side", "right"}});

    // Return closes just as OK and Escape do, and does not run the action: that takes a click on
    // its own button.
    bind("<Return>", [faible](const toolkit::Event&) {
        if (auto d = faible.lock()) d->destroy();
    });
    bind("<Escape>", [faible](const toolkit::Event&) {
        if (auto d = faible.lock()) d->destroy();
    });
    // Two alerts raised together would open at the same place, the second
    // hiding the first: the later one waits until the earlier is closed.
    auto& file = file_alertes();
    // Dead entries go before the count below, or an alert already closed would make this one wait
    // for nothing.
    file.erase(std::remove_if(file.begin(), file.end(),
                              [](const std::weak_ptr<QUENZAAlert>& a) {
                                  auto s = a.lock();
                                  return !s || !s->_alive;
                              }),
               file.end());
    file.push_back(self);
    // Example: A is open when B is raised. The queue then holds two, so B is marked as waiting and
    // hidden, and the closing of A finds it through that mark.
    if (file.size() > 1) {
        en_attente_ = true;
        withdraw();
        return;
    }
    // Hidden before the first try, otherwise the window could be seen during the retries; montrer
    // brings it back.
    if (un_dialogue_devant()) {
        withdraw();
    }
    montrer_des_que_libre();
}

void QUENZAAlert::montrer() {
    // Cleared first: a retry still pending then does nothing, and _mark_dead later knows that this
    // alert had its turn.
    en_attente_ = false;
    const auto parent = parent_.lock();
    if (parent && parent->winfo_exists()) {
        try {
            // Computed at show time, not when built, because the parent may have moved or changed
            // size while the alert waited.
            const auto [x, y] = position_alerte(parent->winfo_rootx(), parent->winfo_rooty(), parent->winfo_width(),
                                                parent->winfo_height(), largeur_, hauteur_);
            geometry(std::to_string(largeur_) + "x" + std::to_string(hauteur_) + "+" + std::to_string(x) + "+" +
                     std::to_string(y));
        } catch (const toolkit::KitError&) {
            // A parent gone meanwhile: the first show places the dialog.
        }
    }
    // The window may have been withdrawn, so it is brought back before it takes the grab and the
    // focus. Only a shown alert takes them; one still waiting blocks no other window.
    deiconify();
    grab_set();
    lift();
    focus_force();
}

void QUENZAAlert::_mark_dead() {
    const bool etait_en_attente = en_attente_;
    KitToplevel::_mark_dead();
    auto& file = file_alertes();
    // Removes this alert by its address as well, so that the front of the queue can only be
    // another one.
    file.erase(std::remove_if(file.begin(), file.end(),
                              [this](const std::weak_ptr<QUENZAAlert>& a) {
                                  auto s = a.lock();
                                  return !s || !s->_alive || s.get() == this;
                              }),
               file.end());
    if (etait_en_attente || file.empty()) return;
    // The next alert shows once this one is gone, from the event loop: the
    // closing click is not over yet.
    std::weak_ptr<QUENZAAlert> suivante = file.front();
    // The front alert is woken only if it is still waiting; one already on screen is left alone.
    if (auto s = suivante.lock(); s && s->en_attente_) {
        if (auto p = s->parent_.lock(); p && p->_alive) {
            p->after(0, [suivante] {
                if (auto a = suivante.lock(); a && a->_alive && a->en_attente_) a->montrer_des_que_libre();
            });
        } else {
            // With no live parent there is no event loop timer to borrow, so the next alert is
            // tried directly.
            s->montrer_des_que_libre();
        }
    }
}

}  // namespace quenza::notices
