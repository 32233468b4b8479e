/*
 * Links the usage statistics, their consent step and the judgement of the previous run to the live
 * application. BranchementStatistiques exists before the shell does: its hooks work at once, and
 * attacher later supplies the shell and window that the consent step needs. The judgement goes
 * through a short-lived host that finds the application object and opens alerts over it.
 */
#include "app/incidents_adapter.h"

#include "app/application_shell.h"
#include "app/quenza_app.h"
#include "notices/alert.h"
#include "services/boite_noire.h"
#include "services/startup_judgement.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

namespace quenza::app {

BranchementStatistiques::BranchementStatistiques() : BranchementStatistiques(services::OptionsStatistiques{}) {}

// stats_ is declared before consentement_, so it exists when the consent object takes its
// reference and is destroyed after it. The language callback reads shell_ at each call, so it
// follows a later attacher.
BranchementStatistiques::BranchementStatistiques(services::OptionsStatistiques options)
    : stats_(std::make_unique<services::Statistiques>([this] { return lang(); }, std::move(options))),
      consentement_(std::make_unique<notices::ConsentementStatistiques>(*this, *stats_)) {}

// Runs again after an explicit liberer, so both of its steps have to bear a second call.
BranchementStatistiques::~BranchementStatistiques() { liberer(); }

void BranchementStatistiques::brancher(BuilderHooks& hooks) {
    // Both hooks hold a bare this: the object must outlive any call to them.
    hooks.stats_charger = [this] { return stats_->_stats_charger(); };
    hooks.stats_basculer = [this] { consentement_->_stats_basculer(); };
}

void BranchementStatistiques::attacher(ApplicationShell& shell, std::weak_ptr<toolkit::KitRoot> racine,
                                       std::weak_ptr<MainWindow> fenetre) {
    shell_ = &shell;
    racine_ = std::move(racine);
    fenetre_ = std::move(fenetre);
}

void BranchementStatistiques::liberer() {
    // Closed before shell_ is cleared, since the language callback reads that pointer without a
    // lock.
    stats_->fermer();
    shell_ = nullptr;
}

void BranchementStatistiques::_telemetrie_demarrage() {
    if (shell_) consentement_->_telemetrie_demarrage();
}

void BranchementStatistiques::_telemetrie(const std::string& evenement, std::int64_t valeur) {
    // Needs no shell, unlike the start-up step: the count is passed on even before attacher.
    stats_->_telemetrie(evenement, Json(valeur));
}

texts::Language BranchementStatistiques::lang() const { return shell_ ? shell_->lang : texts::Language(); }

std::shared_ptr<toolkit::W> BranchementStatistiques::fenetre_principale() const { return racine_.lock(); }

std::shared_ptr<toolkit::Toggle> BranchementStatistiques::stats_switch() const {
    auto f = fenetre_.lock();
    return f ? f->stats_switch.lock() : nullptr;
}

namespace {

// The application object whose shell is `app`.
std::shared_ptr<QUENZAApp> application_de(ApplicationShell& app) {
    for (const auto& w : toolkit::TOPLEVELS()) {
        // An expired entry locks to null and fails the cast, so it is skipped like a window of
        // another type. The shell is matched by address.
        if (auto a = std::dynamic_pointer_cast<QUENZAApp>(w.lock()); a && a->_alive && &a->shell() == &app) {
            return a;
        }
    }
    return nullptr;
}

class HoteJugementApp final : public services::HoteJugement {
public:
    explicit HoteJugementApp(ApplicationShell& app) : app_(app) {}

    texts::Language lang() const override { return app_.lang; }
    void alerte(const std::string& titre, const std::string& message, const std::string& action_text,
                std::function<void()> action) override {
        notices::QUENZAAlert::ouvrir(application_de(app_), titre, message, "warning", std::move(action),
                                      action_text);
    }
    AlerteDifferee alerte_differee() override {
        // The queue runs its items only while the shell lives, so the shell
        // is still there when the alert is built.
        ApplicationShell* app = &app_;
        // The returned function may outlast this host, which lives on the caller's stack, so it
        // captures the shell pointer and a poster rather than this.
        return [poster = app_.ui_queue().poster(), app](const std::string& titre, const std::string& message,
                                                        const std::string& kind) {
            // The strings are copied because the caller's references may be gone when the item
            // runs. The closing test and the window search also wait until then.
            poster._poster_ui(0, [app, titre, message, kind] {
                if (app->fermeture_en_cours()) return;
                notices::QUENZAAlert::ouvrir(application_de(*app), titre, message, kind);
            });
        };
    }

private:
    ApplicationShell& app_;
};

}  // namespace

void juger_session_precedente(services::BoiteNoire& boite, ApplicationShell& app) {
    HoteJugementApp hote(app);
    services::_boite_noire_au_demarrage(boite, hote);
}

}  // namespace quenza::app
