#include "app/main_window.h"

#include "texts/assistant_texts.h"
#include "texts/enterprise_texts.h"
#include "texts/faq.h"
#include "texts/texts.h"
#include "app/ui_support.h"
#include "platform/text_format.h"
#include "sorting/settings.h"

namespace quenza::app {

namespace {

// The support card's heading: no shared table holds it.
const char* support_heading_of(const std::string& lang) {
    if (lang == "EN") return "✉  Support";
    if (lang == "ES") return "✉  Soporte";
    if (lang == "IT") return "✉  Assistenza";
    if (lang == "PT") return "✉  Suporte";
    return "✉  Assistance";
}

}  // namespace

TextSources default_text_sources(const std::string& lang) {
    TextSources s;
    const Json& all = texts::TEXTS();
    // The main table is read for the language itself: a language it lacks
    // stops the build.
    auto it = all.find(lang);
    if (it == all.end() || !it->is_object()) {
        throw MissingText("langue absente des textes : " + lang);
    }
    s.t = *it;
    s.d = texts::_design_texts(lang);
    s.ent = texts::_ent_textes(lang);
    s.masc = texts::_masc_textes(lang);
    s.ui = texts::_ui_texts(lang, lang);
    s.faq = texts::faq_content(texts::_faq_data(), lang);
    return s;
}

WindowTexts::WindowTexts(TextSources sources, std::string lang) : s_(std::move(sources)), lang_(std::move(lang)) {}

std::string WindowTexts::nav(const std::string& page) const {
    auto label = [](const char* icon, const std::string& text) { return std::string(icon) + "   " + text; };
    if (page == "home") return label("⌂", required_text(s_.d, "design", "home"));
    if (page == "organize") return label("□", required_text(s_.d, "design", "organize"));
    if (page == "auto") {
        // The French table stands in for a language whose table lacks it.
        std::string text = text_or(s_.t, "nav_auto", "");
        if (text.empty()) {
            text = texts::texte("FR", "nav_auto", "Automatique");
        }
        return label("⟳", text);
    }
    if (page == "history") return label("◷", required_text(s_.d, "design", "history"));
    if (page == "settings") return label("⚙", required_text(s_.d, "design", "settings"));
    if (page == "faq") return label("❓", "FAQ");
    if (page == "reviews") return label("★", text_or(s_.d, "settings_reviews", "Avis clients"));
    if (page == "entreprise") return label("◆", text_or(s_.ent, "nav", "Entreprise"));
    return {};
}

std::string WindowTexts::tagline() const { return required_text(s_.t, "TEXTS", "tagline"); }
std::string WindowTexts::subtitle() const { return required_text(s_.t, "TEXTS", "subtitle"); }
std::string WindowTexts::badge_secu() const { return "●  " + required_text(s_.d, "design", "security"); }
std::string WindowTexts::home_welcome() const { return required_text(s_.d, "design", "welcome"); }
std::string WindowTexts::home_subtitle() const { return required_text(s_.d, "design", "home_sub"); }
std::string WindowTexts::home_start() const { return required_text(s_.d, "design", "start") + "  →"; }
std::string WindowTexts::profile_empty() const { return text_or(s_.d, "profile_empty", "Votre nom"); }
std::string WindowTexts::settings_title() const { return "⚙  " + required_text(s_.d, "design", "settings"); }
std::string WindowTexts::settings_subtitle() const { return text_or(s_.d, "home_sub", ""); }
std::string WindowTexts::profile_title() const { return "👤  " + text_or(s_.d, "settings_profile", "Mon profil"); }
std::string WindowTexts::profile_placeholder(const std::string& which) const {
    if (which == "first_name") return text_or(s_.d, "profile_first_name", "Prénom");
    if (which == "last_name") return text_or(s_.d, "profile_last_name", "Nom");
    return text_or(s_.d, "profile_email", "E-mail");
}
std::string WindowTexts::profile_save() const { return text_or(s_.d, "profile_save", "Enregistrer"); }
std::string WindowTexts::support_heading() const { return support_heading_of(lang_); }
std::string WindowTexts::support_label() const { return required_text(s_.d, "design", "settings_support"); }
std::string WindowTexts::appearance_title() const {
    return "🎨  " + required_text(s_.d, "design", "settings_appearance");
}
std::string WindowTexts::theme_label(const std::string& theme_mode) const {
    return theme_mode == "dark" ? required_text(s_.d, "design", "dark") : required_text(s_.d, "design", "theme");
}
std::string WindowTexts::mascot_switch() const { return text_or(s_.masc, "switch", ""); }
std::string WindowTexts::mascot_caption() const { return text_or(s_.masc, "legende", ""); }
std::string WindowTexts::stats_label() const { return text_or(s_.t, "settings_tel", "Statistiques anonymes"); }
std::string WindowTexts::language_title() const {
    return "🌐  " + required_text(s_.d, "design", "settings_language");
}
std::string WindowTexts::about_title() const { return "ℹ  " + required_text(s_.d, "design", "settings_about"); }
std::string WindowTexts::updates_label() const { return required_text(s_.d, "design", "settings_updates"); }
std::string WindowTexts::version_text() const {
    return format_text(text_or(s_.ui, "about_version", "Version {v}"), {{"v", std::string(APP_VERSION)}});
}
std::string WindowTexts::legal(const std::string& key) const { return texts::_t42(lang_, key); }
std::string WindowTexts::download_updates() const {
    return text_or(s_.d, "settings_download_updates", "Télécharger les nouvelles mises à jour");
}
std::string WindowTexts::faq_title() const { return "❓  " + faq_card_title(); }
std::string WindowTexts::faq_card_title() const { return text_or(s_.d, "settings_faq", "Questions fréquentes"); }
std::string WindowTexts::faq_subtitle() const { return text_or(s_.d, "home_sub", ""); }
std::string WindowTexts::faq_search() const {
    std::string text = text_or(s_.faq, "search", "");
    return text.empty() ? std::string("Rechercher dans les questions…") : text;
}
std::string WindowTexts::history_title() const { return "↶  " + required_text(s_.d, "design", "history"); }
std::string WindowTexts::history_loading() const {
    return text_or(s_.t, "history_loading", "Chargement de l’historique…");
}
std::string WindowTexts::reviews_title() const { return "★  " + text_or(s_.d, "settings_reviews", "Avis clients"); }
std::string WindowTexts::reviews_subtitle() const { return text_or(s_.d, "review_invite_title", ""); }
std::string WindowTexts::review_slot_title() const { return text_or(s_.d, "review_slot_title", ""); }
std::string WindowTexts::review_slot_text() const { return text_or(s_.d, "review_slot_text", ""); }
std::string WindowTexts::review_invite_text() const { return text_or(s_.d, "review_invite_text", ""); }
std::string WindowTexts::review_invite_btn() const { return text_or(s_.d, "review_invite_btn", ""); }
std::string WindowTexts::review_invite_mail() const {
    return text_or(s_.d, "review_invite_mail", "") + " " + std::string(QUENZA_CONTACT_EMAIL);
}
std::string WindowTexts::help_label() const { return text_or(s_.t, "help_label", "Aide"); }

}  // namespace quenza::app
