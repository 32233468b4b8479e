/*
 * Keeps a tray icon in step with two sorting engines and uses it to decide whether closing the
 * window may merely hide it. _auto_maj_tray hides, creates or refreshes the icon and rebuilds its
 * menu, so a changed switch or language shows there only after it has run. Menu entries and the
 * double-click call back into the host's functions, through a guard that logs exceptions and a
 * life flag that the destructor clears. _fermeture_vers_arriere_plan relies on the icon left by
 * the last update.
 */
#include "notices/tray.h"

#include "platform/error_log.h"

#include <QAction>

namespace quenza::notices {

namespace {

class IconeTrayQt final : public IconeTray {
public:
    IconeTrayQt(const QIcon& icone, QObject* parent, std::function<void(QSystemTrayIcon::ActivationReason)> active)
        : icone_(new QSystemTrayIcon(icone, parent)) {
        // The icon is also the connection's context object, so the handler goes away with it.
        QObject::connect(icone_.data(), &QSystemTrayIcon::activated, icone_.data(),
                         [active = std::move(active)](QSystemTrayIcon::ActivationReason r) {
                             if (active) active(r);
                         });
    }
    // The window that parents the icon may have taken it along already.
    ~IconeTrayQt() override { delete icone_.data(); }

    void setContextMenu(QMenu* menu) override {
        if (icone_) icone_->setContextMenu(menu);
    }
    void setToolTip(const QString& texte) override {
        if (icone_) icone_->setToolTip(texte);
    }
    void show() override {
        if (icone_) icone_->show();
    }
    void hide() override {
        if (icone_) icone_->hide();
    }
    bool isVisible() const override { return icone_ && icone_->isVisible(); }

private:
    // Becomes null when the parent deletes the icon, which is why each call tests it; isVisible()
    // is then false.
    QPointer<QSystemTrayIcon> icone_;
};

class PlateformeTrayQt final : public PlateformeTray {
public:
    bool isSystemTrayAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    std::unique_ptr<IconeTray> creer(const QIcon& icone, QObject* parent,
                                     std::function<void(QSystemTrayIcon::ActivationReason)> active) override {
        return std::make_unique<IconeTrayQt>(icone, parent, std::move(active));
    }
};

// A key that is missing or holds no string gives an empty text, so a menu entry still exists, only
// without a label.
QString texte_de(const Json& txt, const char* cle) {
    if (auto it = txt.find(cle); it != txt.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

// Stands in when the host supplies no texts. Being static, it can be returned by reference and
// bound like the host's own table.
const Json& table_vide() {
    static const Json vide = Json::object();
    return vide;
}

// No exception leaves a Qt slot.
template <class F>
void garde(const char* quoi, F&& f) {
    try {
        f();
    } catch (...) {
        log_exception(std::string("Icône de notification, ") + quoi + " :");
    }
}

}  // namespace

PlateformeTray& plateforme_tray_systeme() {
    static PlateformeTrayQt p;
    return p;
}

TrayQuenza::TrayQuenza(HoteTray hote, PlateformeTray& plateforme) : hote_(std::move(hote)), plateforme_(plateforme) {}

TrayQuenza::~TrayQuenza() {
    *vivant_ = false;
    // The flag is already down, so a signal raised during this teardown does nothing. The icon
    // goes before the menu it points to; the menu has no parent to delete it.
    icone_.reset();
    delete menu_.data();
}

void TrayQuenza::reinitialiser() {
    garde("retrait", [&] {
        if (icone_) icone_->hide();
    });
    // Destroyed even if hiding failed. The menu is left alone until the next update replaces it or
    // the destructor deletes it.
    icone_.reset();
    message_montre_ = false;
}

void TrayQuenza::_auto_maj_tray() {
    const bool actif_ent = hote_.actif_entreprise && hote_.actif_entreprise();
    const bool actif_perso = hote_.actif_perso && hote_.actif_perso().value_or(false);
    if (!actif_ent && !actif_perso) {
        garde("retrait", [&] {
            // Hidden, not destroyed: switching an engine on again reuses the same icon.
            if (icone_) icone_->hide();
        });
        return;
    }
    // Without a tray nothing is created or changed, so a later call can try again.
    if (!plateforme_.isSystemTrayAvailable()) {
        return;
    }
    const Json& txt = hote_.textes ? hote_.textes() : table_vide();
    std::weak_ptr<bool> vivant = vivant_;
    if (!icone_) {
        try {
            icone_ = plateforme_.creer(hote_.icone ? hote_.icone() : QIcon(), hote_.parent ? hote_.parent() : nullptr,
                                       [this, vivant](QSystemTrayIcon::ActivationReason raison) {
                                           if (raison != QSystemTrayIcon::DoubleClick) {
                                               return;
                                           }
                                           garde("ouverture", [&] {
                                               if (auto v = vivant.lock(); v && *v) _tray_ouvrir();
                                           });
                                       });
        } catch (...) {
            log_exception("Icône de notification impossible à créer :");
            icone_.reset();
            return;
        }
    }

    // The pause entry acts on the enterprise engine while it is on, else
    // on the personal one.
    const bool cible_entreprise = actif_ent;
    auto* menu = new QMenu();
    auto relier = [&](QAction* action, std::function<void()> f, const char* quoi) {
        // The menu is the context object, so its connections end with it; the flag covers a menu
        // that outlives this object while awaiting deletion.
        QObject::connect(action, &QAction::triggered, menu, [vivant, f = std::move(f), quoi] {
            garde(quoi, [&] {
                if (auto v = vivant.lock(); v && *v) f();
            });
        });
    };
    relier(menu->addAction(texte_de(txt, "tray_open")), [this] { _tray_ouvrir(); }, "ouverture");
    relier(menu->addAction(texte_de(txt, "tray_pause")),
           [this, cible_entreprise] {
               // Looked up at click time, so functions given later through set_hote are the ones
               // used.
               const auto& basculer = cible_entreprise ? hote_.basculer_entreprise : hote_.basculer_perso;
               if (basculer) basculer(false);
           },
           "pause");
    menu->addSeparator();
    relier(menu->addAction(texte_de(txt, "tray_quit")), [this] { _tray_quitter(); }, "sortie");

    QPointer<QMenu> ancien = menu_;
    menu_ = menu;
    // The new menu is attached before the old one is released, so the icon never points to a
    // deleted menu.
    icone_->setContextMenu(menu);
    // The pause entry of the old menu may be what runs this update: the
    // old menu goes once its signal has returned.
    if (ancien) {
        ancien->deleteLater();
    }
    icone_->setToolTip(QStringLiteral("QUENZA"));
    icone_->show();
}

void TrayQuenza::_tray_ouvrir() {
    if (hote_.ouvrir) {
        hote_.ouvrir();
    }
}

void TrayQuenza::_tray_quitter() {
    if (hote_.quitter) {
        hote_.quitter();
    }
}

bool TrayQuenza::_fermeture_vers_arriere_plan(bool quitter_vraiment) {
    // Asks whether an engine runs, not whether it is switched on: one switched on without folders
    // shows the icon, yet the window closes normally.
    bool tourne = hote_.tourne_entreprise && hote_.tourne_entreprise();
    if (!tourne && hote_.tourne_perso) {
        tourne = hote_.tourne_perso().value_or(false);
    }
    // Without an icon really on screen the window would be gone for good.
    if (quitter_vraiment || !tourne || !icone_visible()) {
        return false;
    }
    // Hiding is tried only after the other conditions hold. If it fails, the close goes on and the
    // one-time notice is not used up.
    if (!hote_.cacher_fenetre || !hote_.cacher_fenetre()) {
        return false;
    }
    if (!message_montre_) {
        // Set first: a notification the system refuses is not tried again.
        message_montre_ = true;
        if (hote_.notifier) {
            const Json& txt = hote_.textes ? hote_.textes() : table_vide();
            garde("message", [&] { hote_.notifier("QUENZA", texte_de(txt, "tray_bg").toStdString()); });
        }
    }
    return true;
}

bool TrayQuenza::icone_visible() const {
    // The tray is asked again each time, because it can disappear after the icon was shown.
    return icone_ && plateforme_.isSystemTrayAvailable() && icone_->isVisible();
}

void TrayQuenza::cacher_icone() {
    // The icon object stays, so an update run afterwards with an engine still on could show it
    // again.
    garde("retrait", [&] {
        if (icone_) icone_->hide();
    });
}

}  // namespace quenza::notices
