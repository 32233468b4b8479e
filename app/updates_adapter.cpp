/*
 * Gives the update logic in services::MisesAJour its access to the running program: window,
 * buttons, alerts, tray and closing. attacher stores the shell and window references and creates
 * that object with this adapter as its host; calls then go both ways, from the shell into it and
 * from it back to the interface. The windows are held weakly and the shell by a plain pointer that
 * liberer clears, so methods check them at each use. A missing target leads to a quiet no-op or a
 * neutral answer in some methods and to a KitError in others.
 */
#include "app/updates_adapter.h"

#include "app/application_shell.h"
#include "app/incidents_adapter.h"
#include "pages/summary_window.h"
#include "notices/alert.h"
#include "notices/notifier.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <QDesktopServices>
#include <QPointer>
#include <QEvent>
#include <QObject>
#include <QUrl>
#include <QWidget>

namespace quenza::app {

namespace fs = std::filesystem;

bool demarrer_installateur_systeme(const fs::path&) {
    // The installer is a Windows program. Handing it to the desktop's
    // default handler could open it in an archive viewer, or nowhere, and
    // be taken as a start, closing the program for nothing.
    return false;
}

// Shows a pending update once the main window is visible and not minimised
// again, whatever brought it back.
class BranchementMisesAJour::GardeRestauration final : public QObject {
public:
    // The filter sees the window's events before the window does. The window is held in a
    // QPointer, which turns null if Qt destroys it first, so the destructor does not touch a dead
    // widget.
    GardeRestauration(BranchementMisesAJour& maj, QWidget* fenetre) : maj_(maj), fenetre_(fenetre) {
        fenetre_->installEventFilter(this);
    }
    ~GardeRestauration() override {
        if (fenetre_) fenetre_->removeEventFilter(this);
    }

    bool eventFilter(QObject* objet, QEvent* e) override {
        if (objet == fenetre_ && (e->type() == QEvent::Show || e->type() == QEvent::WindowStateChange)) {
            try {
                // A state change also arrives when the window is being minimised, hence both
                // tests. maj_ may be null as well, since the guard refers to the adapter and not
                // to the update object.
                if (fenetre_->isVisible() && !fenetre_->isMinimized() && maj_.maj_) {
                    maj_.maj_->afficher_en_attente();
                }
            } catch (...) {
                // Nothing leaves an event handler; the card still brings it.
            }
        }
        // False lets the event continue to the window; true would swallow its show and state
        // changes.
        return false;
    }

private:
    BranchementMisesAJour& maj_;
    QPointer<QWidget> fenetre_;
};

BranchementMisesAJour::BranchementMisesAJour() : BranchementMisesAJour(Options{}) {}

// Each action left empty gets a system default here, so the methods below call the options without
// testing them. A caller can replace one action and keep the others.
BranchementMisesAJour::BranchementMisesAJour(Options options) : options_(std::move(options)) {
    if (!options_.manager) {
        options_.manager = std::make_shared<services::UpdateManager>();
    }
    if (!options_.ouvrir_url) {
        options_.ouvrir_url = [](const std::string& url) {
            return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        };
    }
    if (!options_.ouvrir_dossier) {
        options_.ouvrir_dossier = [](const fs::path& p) { pages::ouvrir_dossier_fichier(p); };
    }
    if (!options_.demarrer_installateur) {
        // This default always answers false: unless a caller supplies its own function,
        // demarrer_installateur reports that nothing was started.
        options_.demarrer_installateur = &demarrer_installateur_systeme;
    }
}

BranchementMisesAJour::~BranchementMisesAJour() { liberer(); }

void BranchementMisesAJour::brancher(BuilderHooks& hooks) {
    // The hook may be installed before attacher and may still be called after liberer: it tests
    // maj_ at each click and does nothing without it. It captures this, so the adapter must
    // outlive the button's use of it.
    hooks.bouton_mises_a_jour = [this] {
        if (maj_) maj_->_bouton_mises_a_jour();
    };
}

void BranchementMisesAJour::attacher(ApplicationShell& shell, std::weak_ptr<toolkit::KitRoot> racine,
                                     std::weak_ptr<MainWindow> fenetre) {
    shell_ = &shell;
    racine_ = std::move(racine);
    fenetre_ = std::move(fenetre);
    // Made before the guard, whose event filter calls into it. The guard itself is skipped when
    // the window has no Qt widget.
    maj_ = std::make_unique<services::MisesAJour>(*this, options_.manager, options_.maj);
    if (auto r = racine_.lock(); r && r->qw()) {
        garde_ = std::make_unique<GardeRestauration>(*this, r->qw());
    }
}

void BranchementMisesAJour::liberer() {
    // The guard goes first, so no window event can reach the update object while it is being
    // closed. The shell pointer is cleared last: a call back into this adapter during the steps
    // above still finds it. Running this twice is harmless, which the destructor relies on after
    // an explicit call.
    garde_.reset();
    if (maj_) {
        maj_->fermer();
    }
    maj_.reset();
    if (auto f = telechargement_.lock(); f && f->_alive) {
        f->destroy();
    }
    shell_ = nullptr;
}

void BranchementMisesAJour::_telemetrie_demarrage(ApplicationShell&) {
    // Statistics are optional; without them the event is dropped.
    if (statistiques_) statistiques_->_telemetrie_demarrage();
}

void BranchementMisesAJour::_telemetrie(ApplicationShell&, const std::string& evenement, std::int64_t valeur) {
    if (statistiques_) statistiques_->_telemetrie(evenement, valeur);
}

void BranchementMisesAJour::_maj_verification_auto(ApplicationShell&) {
    if (maj_) maj_->_maj_verification_auto();
}

void BranchementMisesAJour::afficher_mise_a_jour_en_attente(ApplicationShell&) {
    if (maj_) maj_->afficher_en_attente();
}

texts::Language BranchementMisesAJour::lang() const { return shell_ ? shell_->lang : texts::Language(); }

void BranchementMisesAJour::after(int ms, std::function<void()> f) {
    // Without a shell or a live window the callback is dropped, not run at once, so a caller must
    // not count on it being run.
    if (shell_ && fenetre_existe()) {
        shell_->window().after(ms, std::move(f));
    }
}

bool BranchementMisesAJour::fenetre_existe() const {
    auto r = racine_.lock();
    return r && r->winfo_exists();
}

bool BranchementMisesAJour::fenetre_cachee() const {
    auto r = racine_.lock();
    QWidget* q = r ? r->qw() : nullptr;
    if (!q) {
        // A missing window is neither hidden nor shown, so this throws instead of answering.
        // Callers have to expect a KitError.
        throw toolkit::KitError("la fenêtre principale n'existe plus");
    }
    // A minimised window can still count as visible for Qt: with isVisible() and isMinimized()
    // both true, the result is true.
    return !q->isVisible() || q->isMinimized();
}

bool BranchementMisesAJour::operation_en_cours() const { return shell_ && shell_->operation_en_cours(); }

void BranchementMisesAJour::configurer_bouton_mises_a_jour(const std::string& texte, bool desactive) {
    auto f = fenetre_.lock();
    // Both the main window and its button are weak references, and either may be gone. That is
    // reported by an exception, unlike the quiet no-ops above.
    auto b = f ? f->settings_download_updates_button.lock() : nullptr;
    if (!b) {
        throw toolkit::KitError("le bouton des mises à jour n'existe pas");
    }
    b->configure({{"text", texte}, {"state", desactive ? "disabled" : "normal"}});
}

void BranchementMisesAJour::configurer_info_version(const std::string& texte) {
    auto f = fenetre_.lock();
    auto l = f ? f->settings_about_value.lock() : nullptr;
    if (!l) {
        throw toolkit::KitError("le libellé de version n'existe pas");
    }
    l->configure({{"text", texte}});
}

void BranchementMisesAJour::alerte(const std::string& titre, const std::string& message, const std::string& kind,
                                   const std::string& action_text, std::function<void()> action) {
    notices::QUENZAAlert::ouvrir(racine_.lock(), titre, message, kind, std::move(action), action_text);
}

bool BranchementMisesAJour::ouvrir_adresse(const std::string& url) { return options_.ouvrir_url(url); }

void BranchementMisesAJour::notifier(const std::string& titre, const std::string& texte) {
    // The click can come long after the notice was shown, so the shell is tested then and not when
    // the notice is sent.
    notices::_quenza_notifier(titre, texte, [this] {
        if (shell_) shell_->_tray_ouvrir();
    });
}

bool BranchementMisesAJour::demarrer_installateur(const fs::path& chemin) {
    return options_.demarrer_installateur(chemin);
}

void BranchementMisesAJour::ouvrir_dossier_fichier(const fs::path& chemin) { options_.ouvrir_dossier(chemin); }

void BranchementMisesAJour::noter_mise_a_jour() {
    // The recorder belongs to the shell's services and is out of reach once liberer has cleared
    // the pointer.
    if (shell_) {
        shell_->services().recorder->maj(true, Json{{"etape", "mise_a_jour"}, {"operation", false}});
    }
}

void BranchementMisesAJour::quitter_vraiment() {
    // Only marks the intention to end the program; fermer_application requests the close. The mark
    // has to come first, because the tray's close decision reads it.
    if (shell_) shell_->_quitter_vraiment = true;
}

void BranchementMisesAJour::cacher_icone_tray() {
    if (shell_) shell_->services().tray->cacher_icone();
}

void BranchementMisesAJour::fermer_application() {
    if (shell_) shell_->_fermer_application(false);
}

void BranchementMisesAJour::ouvrir_fenetre_telechargement(const std::string& titre, const std::string& texte,
                                                          const std::string& texte_annuler,
                                                          std::function<void()> annuler) {
    // At most one download window exists: an earlier one is closed first, even if the new one then
    // cannot be opened for lack of a main window.
    fermer_fenetre_telechargement();
    auto racine = racine_.lock();
    if (!racine || !racine->winfo_exists()) {
        return;
    }
    auto [app, c] = notices::_app_et_palette(racine);
    auto f = toolkit::W::make<toolkit::KitToplevel>(racine);
    if (app) {
        // A missing icon is no reason to lose the window, so a toolkit failure here is ignored.
        try {
            app->_appliquer_icone_fenetre(*f);
        } catch (const toolkit::KitError&) {
        }
    }
    f->title(titre);
    f->resizable(false, false);
    constexpr int largeur = 420;
    constexpr int hauteur = 190;
    // The size is set on its own first, so it holds even if reading the main window's position
    // fails below. With a position of 610 and 355 the second call passes "420x190+610+355".
    f->geometry(std::to_string(largeur) + "x" + std::to_string(hauteur));
    try {
        const auto [x, y] = notices::position_alerte(racine->winfo_rootx(), racine->winfo_rooty(),
                                                      racine->winfo_width(), racine->winfo_height(), largeur, hauteur);
        f->geometry(std::to_string(largeur) + "x" + std::to_string(hauteur) + "+" + std::to_string(x) + "+" +
                    std::to_string(y));
    } catch (const toolkit::KitError&) {
        // Placed by its first show instead.
    }
    f->configure({{"fg_color", look::couleur(c, "bg")}});
    // Closing by the title bar runs the same callback as the cancel button, so both ways out
    // cancel the download.
    f->protocol("WM_DELETE_WINDOW", annuler);
    // The text wraps at 370, just inside the 376 left by a width of 420 less a margin of 22 on
    // each side.
    toolkit::W::make<toolkit::KitLabel>(f, toolkit::Options{{"text", texte},
                                                            {"anchor", "w"},
                                                            {"justify", "left"},
                                                            {"wraplength", 370},
                                                            {"font", look::police(14)},
                                                            {"text_color", look::couleur(c, "text")}})
        ->pack({{"fill", "both"}, {"expand", true}, {"padx", 22}, {"pady", toolkit::List{18, 8}}});
    toolkit::W::make<toolkit::KitButton>(f, 110, 34,
                                         toolkit::Options{{"text", texte_annuler},
                                                          {"corner_radius", 8},
                                                          {"font", look::police(14, "bold")},
                                                          {"fg_color", look::couleur(c, "surface2")},
                                                          {"text_color", look::couleur(c, "text")},
                                                          {"hover_color", look::couleur(c, "border")},
                                                          {"command", annuler}})
        ->pack({{"side", "right"}, {"padx", 22}, {"pady", toolkit::List{0, 16}}});
    // Only a weak reference is kept, so a window closed by other means simply stops being found.
    telechargement_ = f;
}

void BranchementMisesAJour::fermer_fenetre_telechargement() {
    // The member is emptied before the window is destroyed: anything that runs during the
    // destruction and calls this again finds no window and does nothing.
    auto f = telechargement_.lock();
    telechargement_.reset();
    if (f && f->_alive) {
        f->destroy();
    }
}

}  // namespace quenza::app
