#include "services/update_tasks.h"

#include "operations/atomic_json.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "platform/worker_thread.h"
#include "texts/text_table.h"
#include "texts/texts.h"

#include <QStandardPaths>

#include <algorithm>
#include <ctime>
#include <system_error>

namespace quenza::services {

namespace fs = std::filesystem;

namespace {

using texts::remplacer;

bool caractere_version(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
}

}  // namespace

// One update task's hand-over: the worker sets `fin` and then `done`; the
// poll reads `fin` only after it has seen `done`.
struct MisesAJour::Porteur {
    std::atomic<bool> done{false};
    std::function<void()> fin;
};

// One daily run's result slot, written once by its worker.
struct MisesAJour::Fente {
    std::atomic<bool> rempli{false};
    bool ok = false;
    std::optional<UpdateCheckResult> data;
};

std::string texte_version_installateur(const std::string& target_version) {
    const bool utilisable = !target_version.empty() && target_version.size() <= 20 &&
                            std::all_of(target_version.begin(), target_version.end(), caractere_version);
    return utilisable ? target_version : "update";
}

fs::path dossier_installateur(const fs::path& telechargements, const fs::path& home) {
    std::error_code ec;
    if (!telechargements.empty() && fs::is_directory(telechargements, ec)) {
        return telechargements;
    }
    return home;
}

fs::path dossier_installateur() {
    // The user's own download folder (which XDG may name in their language),
    // not a literal "Downloads" under the home folder.
    const QString t = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return dossier_installateur(fs::path(t.toStdString()), platform::home_dir());
}

std::string date_locale_du_jour() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

MisesAJour::MisesAJour(HoteMisesAJour& hote, std::shared_ptr<const UpdateManager> manager, OptionsMisesAJour options)
    : hote_(hote), manager_(std::move(manager)), options_(std::move(options)) {}

MisesAJour::~MisesAJour() { fermer(); }

std::string MisesAJour::ui(const std::string& cle) const { return texts::ui_texte(hote_.lang(), cle); }

// ---- workers

bool MisesAJour::demarrer_fil(std::function<void()> travail) {
    if (abandon_->load()) {
        return false;
    }
    // What a task raises goes to the handler of uncaught worker errors (the
    // error log).
    return fils_.start(std::move(travail)).ok;
}

std::size_t MisesAJour::fils_actifs() { return fils_.running(); }

void MisesAJour::fermer() {
    abandon_->store(true);
    if (annulation_) annulation_->store(true);
    fils_.close();
    fils_.join_all();
}

// ---- the task runner

void MisesAJour::lancer(std::function<std::function<void()>()> tache, std::function<void()> echec,
                        const std::string& texte_bouton) {
    if (en_cours_ || abandon_->load()) {
        return;
    }
    en_cours_ = true;
    _bouton_maj_etat(texte_bouton, true);
    auto porteur = std::make_shared<Porteur>();
    porteur->fin = echec;
    const bool parti = demarrer_fil([porteur, tache = std::move(tache)] {
        try {
            porteur->fin = tache();
        } catch (...) {
            // The failure closure set above stays.
        }
        porteur->done.store(true, std::memory_order_release);
    });
    if (!parti) {
        // No worker: nothing would ever end the task, so end it now.
        en_cours_ = false;
        _bouton_maj_etat(std::nullopt, false);
        echec();
        return;
    }
    hote_.after(POLL_TACHE_MS, [this, porteur] { attendre(porteur); });
}

void MisesAJour::attendre(const std::shared_ptr<Porteur>& porteur) {
    try {
        if (!hote_.fenetre_existe()) {
            return;
        }
    } catch (...) {
        return;
    }
    if (!porteur->done.load(std::memory_order_acquire)) {
        hote_.after(POLL_TACHE_MS, [this, porteur] { attendre(porteur); });
        return;
    }
    // Reset before the after-step, so that a dialog it opens can start the
    // next task at once.
    en_cours_ = false;
    _bouton_maj_etat(std::nullopt, false);
    const std::function<void()> fin = porteur->fin;
    fin();
}

// ---- the settings page

bool MisesAJour::_mises_a_jour_configurees() const {
    const ParametresMaj& p = manager_->parametres();
    return !sans_espaces(p.manifest_url).empty() && !sans_espaces(p.public_key_b64).empty();
}

std::string MisesAJour::_texte_info_version() const {
    return remplacer(ui("about_version"), "{v}", options_.version);
}

void MisesAJour::_maj_info_version() {
    try {
        hote_.configurer_info_version(_texte_info_version());
    } catch (...) {
    }
}

void MisesAJour::_bouton_maj_etat(const std::optional<std::string>& texte, bool desactive) {
    try {
        const std::string t =
            texte ? *texte
                  : texts::design_texte(hote_.lang(), "settings_download_updates");
        hote_.configurer_bouton_mises_a_jour(t, desactive);
    } catch (...) {
        // The settings page is not built yet, or the button is gone.
    }
}

void MisesAJour::_bouton_mises_a_jour() {
    if (en_cours_) {
        return;
    }
    if (!_mises_a_jour_configurees()) {
        _ouvrir_page_telechargement_mises_a_jour();
        return;
    }
    std::function<VerificationMaj()> tache = [manager = manager_, version = options_.version, abandon = abandon_] {
        return manager->verifier(version, abandon.get());
    };
    _lancer_tache_mise_a_jour<VerificationMaj>(
        std::move(tache), ui("upd_checking"),
        [this](const VerificationMaj& v) { _mise_a_jour_apres_verification(v.ok, v.payload, v.code); },
        VerificationMaj::failure(CodeMaj::ErreurVerification));
}

std::string MisesAJour::texte_code(CodeMaj code) const { return ui(cle_texte_maj(code)); }

void MisesAJour::_mise_a_jour_apres_verification(bool, const std::optional<UpdateCheckResult>& data, CodeMaj code) {
    const std::string titre = ui("msg_updates_title");
    if (!data) {
        hote_.alerte(titre, texte_code(code), "warning");
        return;
    }
    if (data->update_available) {
        std::string texte = remplacer(ui("upd_available"), "{v}", data->target_version);
        texte = remplacer(std::move(texte), "{c}", options_.version);
        const UpdateCheckResult d = *data;
        hote_.alerte(titre, texte, "info", ui("upd_btn_download"),
                     [this, d] { _mise_a_jour_telecharger(d); });
        return;
    }
    hote_.alerte(titre, remplacer(ui("upd_uptodate"), "{v}", options_.version), "success");
}

void MisesAJour::_ouvrir_page_web(const std::string& url, const std::string& cle_titre,
                                  const std::string& cle_message) {
    const std::string adresse = sans_espaces(url);
    if (adresse.empty()) {
        try {
            hote_.alerte(ui(cle_titre), ui(cle_message), "info");
        } catch (...) {
        }
        return;
    }
    // The user is told either way: a browser may open behind the window,
    // or nowhere at all, and the address then has to be typed by hand.
    bool ouverte = false;
    try {
        ouverte = hote_.ouvrir_adresse(adresse);
    } catch (...) {
        ouverte = false;
    }
    try {
        if (ouverte) {
            hote_.alerte(ui(cle_titre), remplacer(ui("upd_page_opened"), "{u}", adresse), "info");
        } else {
            hote_.alerte(ui(cle_titre), remplacer(ui("upd_page_not_opened"), "{u}", adresse), "warning");
        }
    } catch (...) {
    }
}

void MisesAJour::_ouvrir_page_telechargement_mises_a_jour() {
    _ouvrir_page_web(options_.page_mises_a_jour, "msg_updates_title", "msg_updates_not_configured");
}

// ---- download and hand-over

void MisesAJour::_mise_a_jour_telecharger(const UpdateCheckResult& data) {
    const std::string version = texte_version_installateur(data.target_version);
    const fs::path chemin = options_.dossier_installateur() / ("QUENZA-Setup-" + version + ".exe");
    if (en_cours_ || abandon_->load()) {
        return;
    }
    auto annulation = std::make_shared<std::atomic<bool>>(false);
    std::function<ResultatTelechargement()> tache = [manager = manager_, data, chemin, version, annulation] {
        const TelechargementMaj r = manager->telecharger_verifie(data, chemin, annulation.get());
        return ResultatTelechargement{r.ok, r.ok ? r.payload : std::string(), r.code, version};
    };
    annulation_ = annulation;
    _lancer_tache_mise_a_jour<ResultatTelechargement>(
        std::move(tache), ui("upd_downloading"),
        [this](const ResultatTelechargement& r) { _mise_a_jour_apres_telechargement(r); },
        ResultatTelechargement{false, {}, CodeMaj::TelechargementEchec, version});
    if (!en_cours_) {
        // No worker could start: the failure has been shown already.
        annulation_.reset();
        return;
    }
    try {
        hote_.ouvrir_fenetre_telechargement(ui("msg_updates_title"),
                                            remplacer(ui("upd_download_window"), "{v}", version),
                                            ui("upd_btn_cancel"), [this] { annuler_telechargement(); });
    } catch (...) {
        // Without its window the download still ends by itself.
    }
}

void MisesAJour::annuler_telechargement() {
    if (annulation_) {
        annulation_->store(true);
    }
    try {
        hote_.fermer_fenetre_telechargement();
    } catch (...) {
    }
}

void MisesAJour::_mise_a_jour_apres_telechargement(const ResultatTelechargement& r) {
    const bool annule = annulation_ && annulation_->load();
    annulation_.reset();
    try {
        hote_.fermer_fenetre_telechargement();
    } catch (...) {
    }
    const std::string titre = ui("msg_updates_title");
    if (annule || r.code == CodeMaj::TelechargementAnnule) {
        // The user asked for it: nothing more to say, and an installer that
        // arrived just before is not started.
        return;
    }
    if (!r.ok) {
        hote_.alerte(titre, texte_code(r.code), "error");
        return;
    }
    const std::string& version = r.version;
    const fs::path chemin(r.chemin);
    // An installer replaces the program: never while an operation moves the
    // user's files. The user is told where the verified file waits instead.
    const bool demarre = !hote_.operation_en_cours() && hote_.demarrer_installateur(chemin);
    if (!demarre) {
        std::string texte = remplacer(ui("upd_downloaded"), "{v}", version);
        texte = remplacer(std::move(texte), "{p}", chemin.string());
        hote_.alerte(titre, texte, "warning", ui("upd_btn_folder"),
                     [this, chemin] {
                         try {
                             hote_.ouvrir_dossier_fichier(chemin);
                         } catch (...) {
                         }
                     });
        return;
    }
    // The flag comes before the close so that it quits rather than hides,
    // and the note before the end so that the next start finds it.
    hote_.quitter_vraiment();
    hote_.noter_mise_a_jour();
    try {
        hote_.cacher_icone_tray();
    } catch (...) {
    }
    hote_.after(FERMETURE_APRES_INSTALLATEUR_MS, [this] { hote_.fermer_application(); });
}

// ---- the daily check

void MisesAJour::_maj_verification_auto() {
    // First, so that every run, whatever stops it below, keeps the chain.
    try {
        hote_.after(REARMEMENT_AUTO_MS, [this] { _maj_verification_auto(); });
    } catch (...) {
    }
    if (!_mises_a_jour_configurees() || en_cours_) {
        return;
    }
    Json etat = Json::object();
    if (JsonFileRead lu = read_json_file(_maj_auto_fichier()); lu && lu->is_object()) {
        etat = std::move(lu.value);
    }
    std::string jour = options_.aujourdhui();
    if (auto it = etat.find("dernier_controle"); it != etat.end() && it->is_string() && it->get<std::string>() == jour) {
        return;
    }
    auto fente = std::make_shared<Fente>();
    const bool parti = demarrer_fil([fente, manager = manager_, version = options_.version, abandon = abandon_] {
        try {
            VerificationMaj v = manager->verifier(version, abandon.get());
            fente->ok = v.ok;
            fente->data = std::move(v.payload);
        } catch (...) {
            fente->ok = false;
            fente->data.reset();
        }
        fente->rempli.store(true, std::memory_order_release);
    });
    if (!parti) {
        return;
    }
    hote_.after(POLL_AUTO_MS, [this, fente, etat = std::move(etat), jour = std::move(jour)]() mutable {
        attendre_auto(fente, std::move(etat), std::move(jour));
    });
}

void MisesAJour::attendre_auto(const std::shared_ptr<Fente>& fente, Json etat, std::string jour) {
    if (!fente->rempli.load(std::memory_order_acquire)) {
        hote_.after(POLL_AUTO_MS, [this, fente, etat = std::move(etat), jour = std::move(jour)]() mutable {
            attendre_auto(fente, std::move(etat), std::move(jour));
        });
        return;
    }
    if (!fente->ok || !fente->data) {
        return;
    }
    // The day the run started, even when the check ended after midnight.
    etat["dernier_controle"] = jour;
    try {
        operations::_ecrire_json_atomique_generique(_maj_auto_fichier(), etat);
    } catch (...) {
        // Not recorded: the next run of the day checks again.
    }
    if (fente->data->update_available) {
        _maj_signaler(*fente->data);
    }
}

void MisesAJour::_maj_signaler(const UpdateCheckResult& data) {
    if (hote_.operation_en_cours() || en_cours_) {
        hote_.after(REPRISE_ANNONCE_MS, [this, data] { _maj_signaler(data); });
        return;
    }
    bool cachee = false;
    try {
        cachee = hote_.fenetre_cachee();
    } catch (...) {
        cachee = false;
    }
    if (cachee) {
        en_attente_ = data;
        hote_.notifier(ui("upd_auto_title"),
                       remplacer(ui("upd_notif"), "{v}", data.target_version));
        return;
    }
    en_attente_.reset();
    _mise_a_jour_apres_verification(true, data, CodeMaj::Disponible);
}

void MisesAJour::afficher_en_attente() {
    if (!en_attente_) {
        return;
    }
    const UpdateCheckResult d = *en_attente_;
    en_attente_.reset();
    hote_.after(DELAI_APRES_OUVERTURE_MS, [this, d] { _mise_a_jour_apres_verification(true, d, CodeMaj::Disponible); });
}

}  // namespace quenza::services
