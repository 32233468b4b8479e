#pragma once

// The tray icon of automatic sorting and closing to the background. While
// an automatic-sorting engine is switched on the icon shows, with a menu to
// open the window, pause that engine and quit; closing the window then
// hides it, so that the watched folders go on being sorted. A window is
// hidden only when the icon that brings it back is really there: a system
// tray exists and the icon is shown.
//
// Everything here runs on the UI thread. The platform's icon sits behind a
// small interface, so that tests stand a fake tray in its place.

#include "platform/json.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quenza::notices {

// One icon of the platform's tray.
class IconeTray {
public:
    virtual ~IconeTray() = default;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void setToolTip(const QString& texte) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

class PlateformeTray {
public:
    virtual ~PlateformeTray() = default;
    // A system tray exists on this desktop now (it can come and go).
    virtual bool isSystemTrayAvailable() const = 0;
    // A new icon showing `icone`, child of `parent`; `active` gets each
    // activation with its reason. Throws when the icon cannot be made.
    virtual std::unique_ptr<IconeTray> creer(const QIcon& icone, QObject* parent,
                                             std::function<void(QSystemTrayIcon::ActivationReason)> active) = 0;
};

// Qt's tray.
PlateformeTray& plateforme_tray_systeme();

// What the tray reaches of the program; an empty function does nothing
// (or answers false).
struct HoteTray {
    // "actif" of the enterprise engine's settings, and of the personal
    // engine's (nullopt while that engine does not exist).
    std::function<bool()> actif_entreprise;
    std::function<std::optional<bool>()> actif_perso;
    // Switches that engine on or off, as its own switch does.
    std::function<void(bool)> basculer_entreprise;
    std::function<void(bool)> basculer_perso;
    // The engine really runs: switched on with folders and a destination.
    std::function<bool()> tourne_entreprise;
    std::function<std::optional<bool>()> tourne_perso;
    // The Enterprise texts of the current language.
    std::function<const Json&()> textes;
    // The main window's icon, and the window itself (the icon's parent).
    std::function<QIcon()> icone;
    std::function<QObject*()> parent;
    // Brings the main window back.
    std::function<void()> ouvrir;
    // Marks that the next close ends the program, then closes the window
    // as its close box does.
    std::function<void()> quitter;
    // Hides the main window; false when it could not.
    std::function<bool()> cacher_fenetre;
    // A notification card (dropped when the system refuses notifications).
    std::function<void(const std::string& titre, const std::string& texte)> notifier;
};

class TrayQuenza {
public:
    explicit TrayQuenza(HoteTray hote = {}, PlateformeTray& plateforme = plateforme_tray_systeme());
    ~TrayQuenza();
    TrayQuenza(const TrayQuenza&) = delete;
    TrayQuenza& operator=(const TrayQuenza&) = delete;

    // No icon, and the background notice not given in this run.
    void reinitialiser();
    // Creates, re-texts, shows or hides the icon from both engines'
    // switches. A failure to make the icon is logged and leaves none.
    void _auto_maj_tray();
    // The menu's open entry and the icon's double-click.
    void _tray_ouvrir();
    // The menu's quit entry: the host's quit hides the icon only once the
    // close really goes ahead, so a close that waits for the user's answer
    // still leaves a way back.
    void _tray_quitter();
    // The first step of a window close: hides the window (true) while an
    // engine runs and the icon is really there; `quitter_vraiment` set, or
    // anything missing, lets the close go on (false). The first time in a
    // run a notification says the program goes on in the background.
    bool _fermeture_vers_arriere_plan(bool quitter_vraiment);
    // A system tray exists and the icon is shown.
    bool icone_visible() const;
    // Hides the icon for good (the program is ending).
    void cacher_icone();

    // The program's links, once it has them.
    void set_hote(HoteTray hote) { hote_ = std::move(hote); }

    IconeTray* icone() const { return icone_.get(); }
    QMenu* menu() const { return menu_.data(); }
    bool message_montre() const { return message_montre_; }

private:
    HoteTray hote_;
    PlateformeTray& plateforme_;
    std::unique_ptr<IconeTray> icone_;
    // The icon's current menu; the one it replaces is released once the
    // signal that replaced it (its own pause entry) has returned.
    QPointer<QMenu> menu_;
    bool message_montre_ = false;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

}  // namespace quenza::notices
