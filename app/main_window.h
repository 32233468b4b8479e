#pragma once

// The main window's builder: the root layout, the sidebar with its
// navigation, the header and page area, and the home, settings, FAQ,
// history and reviews pages, with page navigation and the theme switch.
// The organise page's content, the Enterprise and Automatic pages and the
// services behind several controls belong to other parts of the program;
// they come in through BuilderHooks, and an absent hook is skipped.
//
// The shell builds it with services.builder = std::make_shared<MainWindow>(...)
// and calls _creer_interface once, with the window hidden.

#include "app/icons.h"
#include "app/navigation.h"
#include "app/services.h"
#include "pages/organise_window.h"
#include "platform/json.h"
#include "texts/language.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitButton;
class KitEntry;
class KitFrame;
class KitLabel;
class KitOptionMenu;
class KitRoot;
class KitScrollableFrame;
class KitSwitch;
class StringVar;
class TopBase;
}  // namespace quenza::toolkit

namespace quenza::app {

inline constexpr const char* QUENZA_CGV_PAGE_URL = "https://quenza.app/cgv.html";
inline constexpr const char* QUENZA_LICENCE_PAGE_URL = "https://quenza.app/licence.html";
inline constexpr int SIDEBAR_WIDTH = 280;

// The text tables the window is built from, for one language.
struct TextSources {
    Json t;     // main texts of the language, read directly
    Json d;     // design texts
    Json ent;   // Enterprise texts
    Json masc;  // assistant texts
    Json ui;    // interface-help texts
    Json faq;   // FAQ content of the language
};
TextSources default_text_sources(texts::Language lang);

// Every text of the window that a language change replaces, each from one
// function the build and the language switch both use.
class WindowTexts {
public:
    WindowTexts(TextSources sources, texts::Language lang);

    texts::Language lang() const { return lang_; }
    const TextSources& sources() const { return s_; }

    // Navigation buttons: icon, three spaces, label. `page` is a page key.
    std::string nav(const std::string& page) const;
    std::string tagline() const;
    std::string subtitle() const;
    std::string badge_secu() const;
    std::string home_welcome() const;
    std::string home_subtitle() const;
    std::string home_start() const;
    std::string profile_empty() const;
    std::string settings_title() const;
    std::string settings_subtitle() const;
    std::string profile_title() const;
    std::string profile_placeholder(const std::string& which) const;  // first_name, last_name, email
    std::string profile_save() const;
    std::string support_heading() const;
    std::string support_label() const;
    std::string appearance_title() const;
    std::string theme_label(const std::string& theme_mode) const;
    std::string mascot_switch() const;
    std::string mascot_caption() const;
    std::string stats_label() const;
    std::string language_title() const;
    std::string about_title() const;
    std::string updates_label() const;
    std::string version_text() const;
    std::string legal(const std::string& key) const;
    std::string download_updates() const;
    std::string faq_title() const;
    std::string faq_card_title() const;
    std::string faq_subtitle() const;
    std::string faq_search() const;
    std::string history_title() const;
    std::string history_loading() const;
    std::string reviews_title() const;
    std::string reviews_subtitle() const;
    std::string review_slot_title() const;
    std::string review_slot_text() const;
    std::string review_invite_text() const;
    std::string review_invite_btn() const;
    std::string review_invite_mail() const;
    std::string help_label() const;

private:
    TextSources s_;
    texts::Language lang_;
};

// The services of other parts that the window's controls run.
struct BuilderHooks {
    std::function<void(const std::shared_ptr<toolkit::W>& cadre, const Palette&)> masc_construire;
    std::function<void()> masc_clic;
    std::function<bool()> masc_visible;  // true when absent
    std::function<void()> masc_basculer;
    std::function<Json()> stats_charger;  // an empty record when absent
    std::function<void()> stats_basculer;
    std::function<void()> bouton_mises_a_jour;
    std::function<void(const std::string& code)> changer_langue;
    std::function<void()> ecrire_au_support;  // opens a mail to the support address when absent
    std::function<void()> initialiser_faq;
    toolkit::EventCallback faq_search_focus_in, faq_search_focus_out, faq_search_submit, faq_on_configure;
    std::function<void()> afficher_historique;
    std::function<void()> faq_sync_wraplength;
    std::function<void(const std::shared_ptr<toolkit::W>& pages, const Palette&)> creer_page_entreprise;
    std::function<void(const std::shared_ptr<toolkit::W>& pages, const Palette&)> creer_page_auto;
    std::function<void()> reconstruire_page_entreprise;
    std::function<void()> construire_page_auto;
    std::function<void(int etape)> afficher_aide_etape;
    // Fills the organise page (its frame given) once the other pages exist.
    std::function<void(const std::shared_ptr<toolkit::KitFrame>& page_organize)> construire_organiser;
    // Opens an address with the platform's default handler (a browser or
    // the mail program); QDesktopServices when absent.
    std::function<bool(const std::string& url)> ouvrir_url;
};

class MainWindow final : public MainWindowBuilder, public pages::FenetreOrganiser {
public:
    // `root`: the main window; when null, the live main window of the
    // process is used. `tables`: the text tables by language.
    explicit MainWindow(BuilderHooks hooks = {}, std::shared_ptr<toolkit::KitRoot> root = nullptr,
                        std::function<TextSources(texts::Language lang)> tables = default_text_sources);

    // --- MainWindowBuilder
    void _creer_interface(ApplicationShell& app) override;
    std::optional<LocalProfile> profile_entries() const override;
    void afficher_nom_profil(const std::string& nom) override;

    // --- the engine's view of the window (the organise page's part is not
    // built here: its displays are skipped)
    void desactiver_boutons() override;
    void activer_boutons() override;
    void couleur_progression(std::string_view) override {}
    void texte_statut(const std::string&) override {}
    void bouton_pause(const std::string&, bool) override {}
    void desactiver_pause_stop() override {}
    void progression(double) override {}
    void texte_pourcentage(const std::string&) override {}
    void maj_eta(double) override {}
    texts::Language langue() const override;
    void erreur_demarrage(const std::string&) override {}

    // The build itself, over the fields it needs; _creer_interface calls it
    // with the shell's. Whatever a section raises propagates.
    struct State {
        texts::Language* lang = nullptr;
        std::string* theme_mode = nullptr;
        std::string* current_page = nullptr;
        std::function<bool()> operation_en_cours;
        std::function<void()> enregistrer_profil;
        std::function<std::string()> profil_nom_affiche;
        LocalProfile profile;
    };
    void construire(const std::shared_ptr<toolkit::KitRoot>& root, State state);

    // Re-texts every widget built here in `lang` (the language switch).
    void retexter(texts::Language lang);

    // --- pages::FenetreOrganiser
    // Circular "?" button with its caption at the right end of `parent`.
    std::shared_ptr<toolkit::KitButton> _bouton_aide(const std::shared_ptr<toolkit::W>& parent,
                                                     std::function<void()> commande, const Palette& c,
                                                     const Json& t) override;
    // Numbered step title row of the organise page.
    using SectionTitle = pages::SectionTitle;
    // A step heading: its badge and help button, and `text` as given (the
    // step title, numbered).
    SectionTitle section_title(const std::shared_ptr<toolkit::W>& parent, const std::string& text,
                               int number) override;
    void noter_barre_action(const std::shared_ptr<toolkit::KitFrame>& barre) override;
    std::shared_ptr<toolkit::W> interrupteur_theme() const override;

    PageNavigation& navigation() { return *navigation_; }
    WindowIcons& icons() { return icons_; }
    const std::string& current_page() const { return *state_.current_page; }

    // --- fields other code reaches
    PageWidgets pw;
    std::weak_ptr<toolkit::KitFrame> _ui_root, _pages_frame, _masc_zone, _masc_cadre;
    std::weak_ptr<toolkit::KitLabel> sidebar_logo_label, sidebar_profile_name, _masc_legende;
    std::weak_ptr<toolkit::KitLabel> lbl_tag, subtitle_label, badge_secu;
    std::weak_ptr<toolkit::KitOptionMenu> opt_lang, settings_language_menu;
    std::weak_ptr<toolkit::KitLabel> home_welcome, home_subtitle;
    std::weak_ptr<toolkit::KitButton> home_start;
    std::weak_ptr<toolkit::KitLabel> settings_title, settings_subtitle, profile_title_label, settings_account_title,
        settings_support_label, settings_support_value;
    std::weak_ptr<toolkit::KitEntry> profile_first_name_entry, profile_last_name_entry, profile_email_entry;
    std::weak_ptr<toolkit::KitButton> profile_save_button, settings_download_updates_button;
    std::weak_ptr<toolkit::KitLabel> settings_appearance_title, lbl_theme, lbl_mascotte, lbl_stats,
        settings_language_title, settings_about_title, settings_updates_label, settings_about_value, lien_cgv,
        lien_licence;
    std::weak_ptr<toolkit::KitSwitch> theme_switch, mascotte_switch, stats_switch;
    std::weak_ptr<toolkit::KitLabel> faq_page_title, faq_page_subtitle, settings_faq_icon, settings_faq_title;
    std::shared_ptr<toolkit::StringVar> faq_search_var;
    std::string _faq_search_placeholder;
    bool _faq_search_has_focus = false;
    std::weak_ptr<toolkit::KitEntry> faq_search_entry;
    std::weak_ptr<toolkit::KitFrame> faq_content, history_header;
    std::weak_ptr<toolkit::KitLabel> history_title, history_summary_label;
    std::weak_ptr<toolkit::KitScrollableFrame> history_body;
    std::weak_ptr<toolkit::KitLabel> reviews_title, reviews_subtitle, review_invite_text, review_invite_mail;
    std::vector<std::weak_ptr<toolkit::KitLabel>> review_slot_titles, review_slot_texts;
    std::weak_ptr<toolkit::KitButton> review_invite_btn;
    std::vector<std::weak_ptr<toolkit::KitLabel>> help_labels;

private:
    void build_sidebar(const Palette& c, const WindowTexts& x);
    void build_header(const Palette& c, const WindowTexts& x);
    void build_home(const Palette& c, const WindowTexts& x);
    void build_settings(const Palette& c, const WindowTexts& x);
    void build_faq_history(const Palette& c, const WindowTexts& x);
    void build_reviews(const Palette& c, const WindowTexts& x);
    std::shared_ptr<toolkit::KitButton> nav_button(const std::string& text, const std::string& page, bool active);
    void make_link(const std::shared_ptr<toolkit::KitLabel>& label, std::function<void()> action, bool guarded);
    void ouvrir(const std::string& url) const;
    void afficher_page(const std::string& page);

    BuilderHooks hooks_;
    std::shared_ptr<toolkit::KitRoot> root_arg_;
    std::function<TextSources(texts::Language)> tables_;
    State state_;
    texts::Language own_lang_;
    std::string own_theme_ = "dark", own_page_ = "home";
    Palette c_;
    Json t_;
    std::weak_ptr<toolkit::KitRoot> root_;
    std::weak_ptr<toolkit::KitFrame> sidebar_;
    WindowIcons icons_;
    std::unique_ptr<PageNavigation> navigation_;
};

}  // namespace quenza::app
