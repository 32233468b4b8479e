#pragma once

// The assistant: the mascot at the foot of the sidebar with its shown or
// hidden preference and problem badge, the speech bubble laid over the main
// window, its tip and problem view, the support message view with its
// sending and mail fallback, and the contact links of the reviews page.
//
// The application builds one Assistant with an AssistantHost that says what
// it reads from the window and the text tables, then binds its methods to
// the window's controls (see the report of the builder hooks).

#include "operations/atomic_json.h"
#include "pages/support_sender.h"
#include "pages/support_text.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "notices/mascot_button.h"
#include "texts/language.h"
#include "toolkit/widget.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitButton;
class KitFrame;
class KitLabel;
}  // namespace quenza::toolkit

namespace quenza::pages {

struct AssistantHost {
    // The main window: the bubble's master.
    std::function<std::shared_ptr<toolkit::W>()> fenetre;
    std::function<look::Palette()> palette;
    // The live interface language; French when absent.
    std::function<texts::Language()> lang;
    std::function<std::string()> current_page;
    std::function<std::string()> profile_email;
    // The mascot zone, its 96 x 96 frame, the caption, the settings switch
    // and its label; null when the window has none.
    std::function<std::shared_ptr<toolkit::W>()> zone, cadre, legende, lbl_mascotte;
    // Sets the settings switch without running its command.
    std::function<void(bool on)> regler_switch;
    // The recorder's view of the previous run and its anonymised error-log
    // tail; none and "" when absent.
    std::function<std::optional<SessionPrecedente>()> session_precedente;
    std::function<std::string()> dernieres_erreurs;
    // Opens a link with the default handler; failures are ignored.
    std::function<bool(const std::string& url)> ouvrir_url;
    std::filesystem::path fichier_preference;  // mascotte.json
    std::string support_email;
    std::string contact_email;
    std::string contact_page_url;
};

// An AssistantHost with the program's settings filled in (preference file,
// addresses, the system's link opener); the window parts stay empty.
AssistantHost assistant_host_defaut();

class Assistant {
public:
    Assistant(AssistantHost host, operations::UiPoster poster, SupportSendOptions envoi = support_send_options_defaut());
    ~Assistant();
    Assistant(const Assistant&) = delete;
    Assistant& operator=(const Assistant&) = delete;

    // --- mascot, preference and badge
    Json _masc_textes() const;
    texts::Language langue() const;
    bool _masc_visible();
    void _masc_enregistrer();
    void _masc_construire(const std::shared_ptr<toolkit::W>& parent);
    void _masc_basculer(bool depuis_popup = false);
    void _masc_maj_langue();
    void _masc_signaler_probleme(const std::string& message, const std::string& fichier = {},
                                 const std::vector<std::string>& non_traites = {});
    void _masc_effacer_pastille();

    // --- bubble
    void _masc_clic();
    void _masc_ouvrir(const std::string& vue = "conseil");
    void _masc_fermer();
    void _masc_placer_panneau();
    void _masc_entete(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                      const std::string& titre, bool retour = false);

    // --- views
    std::vector<std::string> _masc_conseils_page() const;
    void _masc_vue_conseil(const std::shared_ptr<toolkit::KitFrame>& panneau, const look::Palette& c);
    void _masc_vue_message(const std::shared_ptr<toolkit::KitFrame>& panneau, const look::Palette& c);
    SupportMessage _masc_message(const std::string& description) const;
    std::string _masc_diagnostic() const;

    // --- entries from elsewhere
    void _masc_fenetre_support();
    void _ecrire_au_support();
    void _ecrire_au_contact();
    void _ouvrir_page_contact_site();

    // Stops the support workers (close sequence); later results are dropped.
    void fermer();

    // --- state other code reads
    std::optional<SupportProblem> _masc_probleme;
    std::optional<bool> _masc_pref_visible;
    // What reading mascotte.json met, once read: a damaged file left in
    // place is never written over.
    std::optional<operations::DataFileLoad> preference_lue_;
    std::optional<std::int64_t> _masc_index;
    QPointer<notices::MascotteBouton> _masc_widget;
    std::shared_ptr<toolkit::KitFrame> _masc_panneau;

    // The support view's widgets, for the tests and the view's commands.
    struct VueMessage {
        std::weak_ptr<toolkit::KitFrame> panneau;
        std::weak_ptr<toolkit::W> champ_email, saisie;
        std::weak_ptr<toolkit::KitLabel> etat;
        std::weak_ptr<toolkit::KitButton> btn_envoyer, btn_secours;
        look::Palette c;
        Json txt;
        bool secours_montre = false;
    };
    std::shared_ptr<VueMessage> _vue_message;
    // The tip view's widgets.
    std::weak_ptr<toolkit::KitLabel> _vue_conseil_corps;
    std::vector<std::weak_ptr<toolkit::KitButton>> _vue_boutons;

private:
    // Reads mascotte.json once: the preference, and damage reported.
    void lire_preference();
    std::string _description(const VueMessage& v) const;
    void _envoyer(const std::shared_ptr<VueMessage>& v);
    void _messagerie(const std::shared_ptr<VueMessage>& v);
    void _fini(const std::shared_ptr<VueMessage>& v, bool ok, const std::string& detail);
    void _suivre_fenetre();

    AssistantHost host_;
    SupportSender sender_;
    std::weak_ptr<toolkit::W> fenetre_suivie_;
    bool replacement_prevu_ = false;
    std::shared_ptr<int> jeton_ = std::make_shared<int>(0);
};

}  // namespace quenza::pages
