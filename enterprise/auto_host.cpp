/*
 * Carries the automatic-sorting engine's calls over to the Enterprise workspace and to the
 * functions handed in through ServicesAutoApplication. Screen changes enter by changement, which
 * picks the tray, an immediate page rebuild or a deferred one; messages enter by annoncer, which
 * passes them to alerte, dialogue or notifier, or opens a file. The workspace pointer is set after
 * construction, so the methods that use it test it first. Service functions are tested as well, an
 * empty one giving a fixed answer or no action.
 */
#include "enterprise/auto_host.h"

#include "platform/error_log.h"
#include "sorting/settings.h"
#include "texts/enterprise_texts.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenza::enterprise {

HoteAutoEntreprise::HoteAutoEntreprise(ServicesAutoApplication services) : services_(std::move(services)) {}

HoteAutoEntreprise::~HoteAutoEntreprise() = default;

// The values stand in the order CheminsMoteur expects. Only `noms` depends on the caller, so two
// engines with different names keep separate files in one data folder while sharing reports and
// hashes.
autosort::CheminsMoteur chemins_moteur(const autosort::NomsFichiersAuto& noms) {
    return {APP_DATA_DIR(), noms, ENT_RAPPORTS_DIR(), CACHE_HASHES_FILE()};
}

texts::Language HoteAutoEntreprise::langue_interface() const { return espace_ ? espace_->lang() : texts::Language(); }

bool HoteAutoEntreprise::operation_en_cours() const {
    return services_.operation_en_cours && services_.operation_en_cours();
}

bool HoteAutoEntreprise::controle_operation() const {
    // Without a checkpoint the answer is true, the opposite default to operation_en_cours.
    return !services_.controle_operation || services_.controle_operation();
}

// reconstruire_page and rafraichir_apres_lot are virtual, so a derived host can send these cases
// to its own page.
void HoteAutoEntreprise::changement(Changement quoi) {
    switch (quoi) {
        case Changement::Marche:
            if (services_.maj_tray) {
                services_.maj_tray();
            }
            return;
        case Changement::Reglages:
        case Changement::Journal:
            reconstruire_page();
            return;
        case Changement::Lot:
            rafraichir_apres_lot();
            return;
        case Changement::LotAction:
            rafraichir_apres_action();
            return;
    }
}

void HoteAutoEntreprise::reconstruire_page() {
    if (espace_) {
        espace_->_reconstruire_page_entreprise();
    }
}

void HoteAutoEntreprise::rafraichir_apres_lot() {
    if (!espace_ || !services_.page_courante || services_.page_courante() != "entreprise") {
        return;
    }
    const int o = espace_->_ent_onglet;
    if (o == ONGLET_ENSEMBLE || o == ONGLET_AUTO || o == ONGLET_ACTIVITE) {
        espace_->_ent_rafraichir_differe();
    }
}

void HoteAutoEntreprise::rafraichir_apres_action() {
    // Unlike after an ordinary batch, nothing is rebuilt while an operation is running, since the
    // rebuild here is immediate.
    if (!espace_ || !services_.page_courante || services_.page_courante() != "entreprise" || operation_en_cours()) {
        return;
    }
    const int o = espace_->_ent_onglet;
    if (o == ONGLET_ENSEMBLE || o == ONGLET_AUTO || o == ONGLET_ACTIVITE) {
        espace_->_reconstruire_page_entreprise();
    }
}

void HoteAutoEntreprise::notifier(const std::string& titre, const std::string& texte) {
    if (!services_.notifier) {
        return;
    }
    // An exception from the notification is logged and stops here, so it does not reach the code
    // that announced the batch.
    try {
        services_.notifier(titre, texte);
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

void HoteAutoEntreprise::poster_ui(std::function<void()> f) {
    // Without a poster the call is dropped, not run on the current thread.
    if (services_.poster) {
        services_.poster(std::move(f));
    }
}

std::string HoteAutoEntreprise::texte(std::string_view cle) const {
    return texts::ent_texte(langue_interface(), cle);
}

void HoteAutoEntreprise::alerte(const std::string& titre, const std::string& message, const std::string& kind,
                                const std::string& action_text, std::function<void()> action) {
    if (!services_.alerte) {
        return;
    }
    if (espace_ && !espace_->ent_pret()) {
        // The delayed call may come after this host is gone: vivant_ expires with it, and the
        // failed lock keeps `this` from being used.
        std::weak_ptr<bool> vivant = vivant_;
        espace_->hote().after(0, [this, vivant, titre, message, kind, action_text, action] {
            if (vivant.lock()) {
                services_.alerte(titre, message, kind, action_text, action);
            }
        });
        return;
    }
    services_.alerte(titre, message, kind, action_text, std::move(action));
}

void HoteAutoEntreprise::dialogue(const std::string& titre, const std::string& texte, std::function<void()> sur_ok) {
    if (!espace_) {
        return;
    }
    // Returning no message tells _ent_dialogue to close. sur_ok therefore runs while the question
    // is still open, and not at all on Cancel.
    espace_->_ent_dialogue(titre, texte, false, [sur_ok = std::move(sur_ok)](const std::string&) -> std::optional<std::string> {
        if (sur_ok) {
            sur_ok();
        }
        return std::nullopt;
    });
}

void HoteAutoEntreprise::annoncer(Annonce a) {
    switch (a.genre) {
        case Annonce::Genre::Alerte:
            alerte(a.titre, a.message, a.kind, a.action_text, std::move(a.action));
            return;
        case Annonce::Genre::Question:
            dialogue(a.titre, a.message, std::move(a.action));
            return;
        case Annonce::Genre::Notification:
            notifier(a.titre, a.message);
            return;
        case Annonce::Genre::Fichier:
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(a.fichier.string())));
            return;
    }
}

}  // namespace quenza::enterprise
