/*
 * Connects the tray icon to the shell and to the two automatic-sorting engines. attacher fills a
 * host record with callbacks that look up the engines and the main window at each use, and gives
 * it to the tray; the remaining methods pass straight through to the tray. The callbacks keep a
 * raw pointer to the shell, so detacher has to run before the shell goes away.
 */
#include "app/tray_adapter.h"

#include "app/application_shell.h"
#include "platform/error_log.h"
#include "notices/notifier.h"
#include "texts/enterprise_texts.h"
#include "toolkit/core.h"
#include "toolkit/toplevel.h"

#include <QWidget>

namespace quenza::app {

namespace {

// The main window: the newest live one.
QWidget* fenetre_principale() {
    // Entries are weak references and the list also holds other windows, so both expired ones and
    // those that are not a KitRoot are skipped.
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root->qw();
        }
    }
    return nullptr;
}

}  // namespace

BranchementTray::BranchementTray(notices::PlateformeTray& plateforme) : tray_({}, plateforme) {}

void BranchementTray::attacher(ApplicationShell& app, std::function<autosort::AutoEngine*()> moteur,
                               std::function<autosort::AutoEngine*()> perso) {
    notices::HoteTray h;
    ApplicationShell* a = &app;
    // Each engine's own settings; the stored record only while the
    // enterprise engine is not made yet.
    h.actif_entreprise = [a, moteur] {
        const autosort::AutoEngine* m = moteur ? moteur() : nullptr;
        return m ? m->reglages().actif : a->ent_config.auto_.actif;
    };
    // nullopt means there is no personal engine, which differs from false, an engine that exists
    // but is switched off.
    h.actif_perso = [perso]() -> std::optional<bool> {
        const autosort::AutoEngine* m = perso ? perso() : nullptr;
        if (!m) return std::nullopt;
        return m->reglages().actif;
    };
    // With no engine made yet the switch is ignored; the stored record is left as it is.
    h.basculer_entreprise = [moteur](bool actif) {
        if (autosort::AutoEngine* m = moteur ? moteur() : nullptr) m->_auto_basculer(actif);
    };
    h.basculer_perso = [perso](bool actif) {
        if (autosort::AutoEngine* m = perso ? perso() : nullptr) m->_auto_basculer(actif);
    };
    h.tourne_entreprise = [moteur] {
        autosort::AutoEngine* m = moteur ? moteur() : nullptr;
        return m && m->_auto_doit_tourner();
    };
    h.tourne_perso = [perso]() -> std::optional<bool> {
        autosort::AutoEngine* m = perso ? perso() : nullptr;
        if (!m) return std::nullopt;
        return m->_auto_doit_tourner();
    };
    h.textes = [a]() -> const Json& { return texts::_ent_textes(a->lang); };
    h.icone = [] {
        // Asked for at each call, since the window may have been replaced; without one the icon is
        // empty.
        QWidget* w = fenetre_principale();
        return w ? w->windowIcon() : QIcon();
    };
    h.parent = []() -> QObject* { return fenetre_principale(); };
    h.ouvrir = [a] { a->_tray_ouvrir(); };
    // The icon goes only when the close really goes ahead: while the user
    // is asked about a running operation it stays, the way back to the
    // window (a later forced close takes it along with the window).
    h.quitter = [this, a] {
        // The flag must be set before the close is requested, because the close decision reads it
        // through _fermeture_vers_arriere_plan.
        a->_quitter_vraiment = true;
        a->_fermer_application(false);
        if (a->fermeture_en_cours()) {
            tray_.cacher_icone();
        }
    };
    // The result tells the tray whether the window was really withdrawn; a toolkit failure becomes
    // false instead of leaving the callback.
    h.cacher_fenetre = [a] {
        try {
            a->window().withdraw();
            return true;
        } catch (const toolkit::KitError&) {
            return false;
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    h.notifier = [a](const std::string& titre, const std::string& texte) {
        notices::_quenza_notifier(titre, texte, [a] { a->_tray_ouvrir(); });
    };
    tray_.set_hote(std::move(h));
}

void BranchementTray::detacher() {
    // Reset while the tray still has its host, then emptied, so that no callback keeps pointing at
    // the shell.
    tray_.reinitialiser();
    tray_.set_hote({});
}

// The flag is read at the moment of closing: the quitter callback above and
// BranchementMisesAJour::quitter_vraiment both set it to true ahead of their close.
bool BranchementTray::_fermeture_vers_arriere_plan(ApplicationShell& app) {
    return tray_._fermeture_vers_arriere_plan(app._quitter_vraiment);
}

bool BranchementTray::icone_visible() const { return tray_.icone_visible(); }

void BranchementTray::cacher_icone() { tray_.cacher_icone(); }

void BranchementTray::reinitialiser() { tray_.reinitialiser(); }

void BranchementTray::_auto_maj_tray() { tray_._auto_maj_tray(); }

}  // namespace quenza::app
