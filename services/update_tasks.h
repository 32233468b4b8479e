#pragma once

// The update actions of the interface: the settings page's button (a check
// on demand, or the updates web page while updates are not configured),
// the result dialogs, the download and hand-over to the installer, and the
// daily check in the background that announces a new version in the window
// or by a notification card.
//
// Everything here runs on the UI thread except the network work, which
// runs on worker threads of this object; their results come back through
// polling timers, never by touching the interface from the worker. At most
// one update task (check or download) runs at a time. Closing asks running
// transfers to stop and joins every worker.

#include "platform/worker_thread.h"
#include "services/update_manager.h"
#include "texts/language.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quenza::services {

// What the update actions reach of the application. The application's
// adapter implements it; tests use a recording double.
class HoteMisesAJour {
public:
    virtual ~HoteMisesAJour() = default;
    // The interface language.
    virtual texts::Language lang() const = 0;
    // Runs `f` once on the UI thread after `ms` milliseconds through the
    // callback-error policy; dropped once the main window is gone.
    virtual void after(int ms, std::function<void()> f) = 0;
    // The main window still exists.
    virtual bool fenetre_existe() const = 0;
    // The main window is hidden (in the tray) or minimised.
    virtual bool fenetre_cachee() const = 0;
    // A simulation, sort or undo runs.
    virtual bool operation_en_cours() const = 0;
    // The settings page's update button; throws while it is not built.
    virtual void configurer_bouton_mises_a_jour(const std::string& texte, bool desactive) = 0;
    // The version label of the about card; throws while it is not built.
    virtual void configurer_info_version(const std::string& texte) = 0;
    // The common alert over the main window; `action`, when given, gets a
    // button of its own that closes the alert and then runs it.
    virtual void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                        const std::string& action_text = {}, std::function<void()> action = {}) = 0;
    // Opens an address in the default web browser; false when no browser
    // took it.
    virtual bool ouvrir_adresse(const std::string& url) = 0;
    // A notification card whose click brings the main window back.
    virtual void notifier(const std::string& titre, const std::string& texte) = 0;
    // Starts the installer as the system's shell would; false when it could
    // not be started.
    virtual bool demarrer_installateur(const std::filesystem::path& chemin) = 0;
    // Shows the file in the file manager.
    virtual void ouvrir_dossier_fichier(const std::filesystem::path& chemin) = 0;
    // The diagnostics recorder's note that the program ends for an update.
    virtual void noter_mise_a_jour() = 0;
    // The next close really quits instead of hiding to the tray.
    virtual void quitter_vraiment() = 0;
    virtual void cacher_icone_tray() = 0;
    // The close sequence, not forced.
    virtual void fermer_application() = 0;
    // The small window that shows a download under way, over the main
    // window and not modal; its Cancel button (and its close box) run
    // `annuler`. At most one; fermer_fenetre_telechargement closes it.
    virtual void ouvrir_fenetre_telechargement(const std::string& titre, const std::string& texte,
                                               const std::string& texte_annuler, std::function<void()> annuler) = 0;
    virtual void fermer_fenetre_telechargement() = 0;
};

// The name part of the installer file: `target_version` when it is 1 to
// 20 ASCII letters, digits, dots and hyphens, else "update".
std::string texte_version_installateur(const std::string& target_version);
// The user's download folder when it exists, else the home folder.
std::filesystem::path dossier_installateur(const std::filesystem::path& telechargements,
                                           const std::filesystem::path& home);
// The same for this user (the XDG download folder).
std::filesystem::path dossier_installateur();
// The local date, "%Y-%m-%d".
std::string date_locale_du_jour();

struct OptionsMisesAJour {
    std::string version = std::string(APP_VERSION);
    // The daily check's state file.
    std::filesystem::path fichier_auto = STATS_FILE().parent_path() / "mises_a_jour.json";
    // The maker's page listing the updates; blank shows the "not
    // configured" alert instead.
    std::string page_mises_a_jour = std::string(QUENZA_UPDATE_DOWNLOAD_URL);
    std::function<std::filesystem::path()> dossier_installateur = [] { return services::dossier_installateur(); };
    std::function<std::string()> aujourdhui = &date_locale_du_jour;
};

// What a download task hands back: (ok, the installer's path when ok, the
// outcome's code, the version text of the file name).
struct ResultatTelechargement {
    bool ok = false;
    std::string chemin;
    CodeMaj code = CodeMaj::TelechargementEchec;
    std::string version;
};

class MisesAJour {
public:
    static constexpr int POLL_TACHE_MS = 150;
    static constexpr int FERMETURE_APRES_INSTALLATEUR_MS = 300;
    static constexpr int POLL_AUTO_MS = 500;
    static constexpr int REPRISE_ANNONCE_MS = 60'000;
    static constexpr int REARMEMENT_AUTO_MS = 21'600'000;
    static constexpr int DELAI_APRES_OUVERTURE_MS = 400;

    MisesAJour(HoteMisesAJour& hote, std::shared_ptr<const UpdateManager> manager, OptionsMisesAJour options = {});
    // Stops and joins the workers.
    ~MisesAJour();
    MisesAJour(const MisesAJour&) = delete;
    MisesAJour& operator=(const MisesAJour&) = delete;

    // --- the settings page and the manual check
    // Both the manifest address and the public key are set (not blank).
    bool _mises_a_jour_configurees() const;
    std::string _texte_info_version() const;
    void _maj_info_version();
    // `texte` none: the button's own caption in the current language.
    void _bouton_maj_etat(const std::optional<std::string>& texte, bool desactive);
    // Runs `tache` on a worker (dropped while another task runs), the
    // button showing `texte_bouton`, disabled; then, on the UI thread, the
    // button restored and `apres` called with what the task returned, or
    // with `echec` when it threw.
    template <class T>
    void _lancer_tache_mise_a_jour(std::function<T()> tache, const std::string& texte_bouton,
                                   std::function<void(const T&)> apres, T echec);
    void _bouton_mises_a_jour();
    void _mise_a_jour_apres_verification(bool ok, const std::optional<UpdateCheckResult>& data, CodeMaj code);
    // The interface language's text of an outcome.
    std::string texte_code(CodeMaj code) const;
    void _ouvrir_page_telechargement_mises_a_jour();
    void _ouvrir_page_web(const std::string& url, const std::string& cle_titre, const std::string& cle_message);

    // --- download and hand-over
    void _mise_a_jour_telecharger(const UpdateCheckResult& data);
    void _mise_a_jour_apres_telechargement(const ResultatTelechargement& r);
    // The download window's Cancel: the transfer stops at its next check
    // and its partial file goes; nothing more is shown.
    void annuler_telechargement();

    // --- the daily check
    std::filesystem::path _maj_auto_fichier() const { return options_.fichier_auto; }
    void _maj_verification_auto();
    void _maj_signaler(const UpdateCheckResult& data);
    // The window came back from the tray: an update announced while it was
    // hidden is shown shortly after.
    void afficher_en_attente();

    bool _mise_a_jour_en_cours() const { return en_cours_; }
    const std::optional<UpdateCheckResult>& _maj_en_attente() const { return en_attente_; }
    // Workers started and not yet joined.
    std::size_t fils_actifs();

    // Asks the transfers under way to stop and joins every worker; later
    // results are dropped.
    void fermer();

private:
    struct Porteur;
    struct Fente;

    void lancer(std::function<std::function<void()>()> tache, std::function<void()> echec,
                const std::string& texte_bouton);
    void attendre(const std::shared_ptr<Porteur>& porteur);
    void attendre_auto(const std::shared_ptr<Fente>& fente, Json etat, std::string jour);
    // False when the thread could not be started.
    bool demarrer_fil(std::function<void()> travail);
    // A text of the interface-help table in the live language.
    std::string ui(const std::string& cle) const;

    HoteMisesAJour& hote_;
    std::shared_ptr<const UpdateManager> manager_;
    OptionsMisesAJour options_;
    bool en_cours_ = false;
    std::optional<UpdateCheckResult> en_attente_;
    std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
    // The running download's own stop, raised by Cancel and by fermer.
    std::shared_ptr<std::atomic<bool>> annulation_;

    platform::WorkerThreads fils_;
};

template <class T>
void MisesAJour::_lancer_tache_mise_a_jour(std::function<T()> tache, const std::string& texte_bouton,
                                           std::function<void(const T&)> apres, T echec) {
    lancer(
        [tache = std::move(tache), apres]() -> std::function<void()> {
            T valeur = tache();
            return [apres, valeur = std::move(valeur)] { apres(valeur); };
        },
        [apres, echec = std::move(echec)] { apres(echec); }, texte_bouton);
}

}  // namespace quenza::services
