/*
 * Supplies the main window's wording. default_text_sources loads the text tables for one language,
 * and WindowTexts holds them and answers each label request by looking up a key, sometimes adding
 * an icon or an arrow around the result. The tables are fixed when the object is built and the
 * methods here are const, so showing another language takes a new WindowTexts. Several labels
 * share a key, so editing one table entry can change more than one place on screen.
 */
#include "app/main_window.h"

#include "app/ui_support.h"
#include "platform/text_format.h"
#include "sorting/settings.h"
#include "texts/assistant_texts.h"
#include "texts/enterprise_texts.h"
#include "texts/faq.h"
#include "texts/texts.h"

namespace quenza::app {

// Pass the same language here and to the WindowTexts constructor: legal() looks up by the stored
// language while the other methods read these tables, so a mismatch would mix two languages in one
// window. The FAQ differs from the rest, as its raw data is loaded first and then turned into
// content for the language.
TextSources default_text_sources(texts::Language lang) {
    TextSources s;
    s.t = texts::texts_map(lang);
    s.d = texts::_design_texts(lang);
    s.ent = texts::_ent_textes(lang);
    s.masc = texts::_masc_textes(lang);
    s.ui = texts::_ui_texts(lang);
    s.faq = texts::faq_content(texts::_faq_data(), lang);
    return s;
}

// The tables are taken by value and moved in, so the object keeps its own set and does not depend
// on the caller's.
WindowTexts::WindowTexts(TextSources sources, texts::Language lang) : s_(std::move(sources)), lang_(lang) {}

// Turns a page key into its sidebar label, an icon, three spaces and the text: if the design text
// for "home" were "Home", the result would be "⌂   Home". The texts come from three tables, so a
// new page must name the right one.
std::string WindowTexts::nav(const std::string& page) const {
    auto label = [](const char* icon, const std::string& text) { return std::string(icon) + "   " + text; };
    if (page == "home") return label("⌂", required_text(s_.d, "design", "home"));
    if (page == "organize") return label("□", required_text(s_.d, "design", "organize"));
    if (page == "auto") return label("⟳", required_text(s_.t, "TEXTS", "nav_auto"));
    if (page == "history") return label("◷", required_text(s_.d, "design", "history"));
    if (page == "settings") return label("⚙", required_text(s_.d, "design", "settings"));
    // The one label written out here, so it reads the same in every language.
    if (page == "faq") return label("❓", "FAQ");
    if (page == "reviews") return label("★", required_text(s_.d, "design", "settings_reviews"));
    if (page == "entreprise") return label("◆", required_text(s_.ent, "ENT_TEXTS", "nav"));
    // An unknown key gives an empty label, whereas PageNavigation::_widget_page falls back to the
    // Organise page for it.
    return {};
}

std::string WindowTexts::tagline() const { return required_text(s_.t, "TEXTS", "tagline"); }
std::string WindowTexts::subtitle() const { return required_text(s_.t, "TEXTS", "subtitle"); }
std::string WindowTexts::badge_secu() const { return "●  " + required_text(s_.d, "design", "security"); }
std::string WindowTexts::home_welcome() const { return required_text(s_.d, "design", "welcome"); }
std::string WindowTexts::home_subtitle() const { return required_text(s_.d, "design", "home_sub"); }
std::string WindowTexts::home_start() const { return required_text(s_.d, "design", "start") + "  →"; }
std::string WindowTexts::profile_empty() const { return required_text(s_.d, "design", "profile_empty"); }
std::string WindowTexts::settings_title() const { return "⚙  " + required_text(s_.d, "design", "settings"); }
// Uses the same entry as home_subtitle() and faq_subtitle(), so rewording "home_sub" changes all
// three.
std::string WindowTexts::settings_subtitle() const { return required_text(s_.d, "design", "home_sub"); }
std::string WindowTexts::profile_title() const { return "👤  " + required_text(s_.d, "design", "settings_profile"); }
// Any value other than "first_name" and "last_name" gets the e-mail placeholder, a misspelt field
// name included.
std::string WindowTexts::profile_placeholder(const std::string& which) const {
    if (which == "first_name") return required_text(s_.d, "design", "profile_first_name");
    if (which == "last_name") return required_text(s_.d, "design", "profile_last_name");
    return required_text(s_.d, "design", "profile_email");
}
std::string WindowTexts::profile_save() const { return required_text(s_.d, "design", "profile_save"); }
std::string WindowTexts::support_heading() const { return required_text(s_.t, "TEXTS", "support_heading"); }
std::string WindowTexts::support_label() const { return required_text(s_.d, "design", "settings_support"); }
std::string WindowTexts::appearance_title() const {
    return "🎨  " + required_text(s_.d, "design", "settings_appearance");
}
// Every mode but "dark" yields the "theme" text. PageNavigation::texte_theme applies the same rule
// when it rewrites the label after a switch, so change the two together.
std::string WindowTexts::theme_label(const std::string& theme_mode) const {
    return theme_mode == "dark" ? required_text(s_.d, "design", "dark") : required_text(s_.d, "design", "theme");
}
std::string WindowTexts::mascot_switch() const { return required_text(s_.masc, "assistant", "switch"); }
std::string WindowTexts::mascot_caption() const { return required_text(s_.masc, "assistant", "legende"); }
std::string WindowTexts::stats_label() const { return required_text(s_.t, "TEXTS", "settings_tel"); }
std::string WindowTexts::language_title() const {
    return "🌐  " + required_text(s_.d, "design", "settings_language");
}
std::string WindowTexts::about_title() const { return "ℹ  " + required_text(s_.d, "design", "settings_about"); }
std::string WindowTexts::updates_label() const { return required_text(s_.d, "design", "settings_updates"); }
// The version number is filled into the translated sentence through its "v" placeholder, which
// lets each language place it where it belongs.
std::string WindowTexts::version_text() const {
    return format_text(required_text(s_.ui, "_ui_texts", "about_version"), {{"v", std::string(APP_VERSION)}});
}
// The one lookup that uses lang_ instead of a table held in s_.
std::string WindowTexts::legal(const std::string& key) const { return texts::_t42(lang_, key); }
std::string WindowTexts::download_updates() const {
    return required_text(s_.d, "design", "settings_download_updates");
}
// Built on faq_card_title(), so the page heading and the card keep the same words.
std::string WindowTexts::faq_title() const { return "❓  " + faq_card_title(); }
std::string WindowTexts::faq_card_title() const { return required_text(s_.d, "design", "settings_faq"); }
std::string WindowTexts::faq_subtitle() const { return required_text(s_.d, "design", "home_sub"); }
std::string WindowTexts::faq_search() const { return required_text(s_.faq, "FAQ", "search"); }
// Same text as the sidebar's history entry, but with a different icon in front.
std::string WindowTexts::history_title() const { return "↶  " + required_text(s_.d, "design", "history"); }
std::string WindowTexts::history_loading() const {
    return required_text(s_.t, "TEXTS", "history_loading");
}
std::string WindowTexts::reviews_title() const { return "★  " + required_text(s_.d, "design", "settings_reviews"); }
std::string WindowTexts::reviews_subtitle() const { return required_text(s_.d, "design", "review_invite_title"); }
std::string WindowTexts::review_slot_title() const { return required_text(s_.d, "design", "review_slot_title"); }
std::string WindowTexts::review_slot_text() const { return required_text(s_.d, "design", "review_slot_text"); }
std::string WindowTexts::review_invite_text() const { return required_text(s_.d, "design", "review_invite_text"); }
std::string WindowTexts::review_invite_btn() const { return required_text(s_.d, "design", "review_invite_btn"); }
// The address is appended after a single space, so the translated text should hold just the words
// that lead up to it.
std::string WindowTexts::review_invite_mail() const {
    return required_text(s_.d, "design", "review_invite_mail") + " " + std::string(QUENZA_CONTACT_EMAIL);
}
std::string WindowTexts::help_label() const { return required_text(s_.t, "TEXTS", "help_label"); }

}  // namespace quenza::app
