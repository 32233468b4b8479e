#pragma once

// The FAQ page's accordion: one card per category with a header button, one
// card per question with a header button and an answer shown or hidden, the
// search entry's handlers that filter the built cards in place, and the
// answer wrapping that follows the page's width.
//
// The window builds the search entry, its text variable and the content
// frame; the application makes one FaqPage with a FaqPageHost that reaches
// them, binds the handlers to the entry and the frame, then calls
// _initialiser_faq once. Opening, closing and searching never create or
// destroy a widget; only a render (start-up, language change) does.

#include "pages/faq_search.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "toolkit/callbacks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitButton;
class KitEntry;
class KitFrame;
class KitLabel;
class StringVar;
class W;
}  // namespace quenza::toolkit

namespace quenza::pages {

struct FaqPageHost {
    // The frame the accordion is built in; null while the page is not built.
    std::function<std::shared_ptr<toolkit::KitFrame>()> content;
    std::function<std::shared_ptr<toolkit::KitEntry>()> entry;
    std::function<std::shared_ptr<toolkit::StringVar>()> search_var;
    // The FAQ of the current language: {"search", "no_result", "categories":
    // [[title, [[question, answer], ...]], ...]}.
    std::function<Json()> contenu;
    std::function<look::Palette()> palette;  // the fallback colours when absent
    // The widget the re-wrap timer runs on (the main window); the content
    // frame when absent.
    std::function<std::shared_ptr<toolkit::W>()> fenetre;
    std::function<bool()> fermeture_en_cours;  // false when absent
};

struct FaqQuestionEntry {
    std::string key;  // "category:question"
    std::string question;
    std::string answer_text;
    std::shared_ptr<toolkit::KitFrame> frame;
    std::shared_ptr<toolkit::KitButton> button;
    std::shared_ptr<toolkit::KitLabel> answer;
    std::string haystack;
    bool visible = true;
};

struct FaqCategoryEntry {
    std::int64_t index = 0;
    std::string name;
    std::shared_ptr<toolkit::KitFrame> frame;
    std::shared_ptr<toolkit::KitButton> button;
    std::vector<std::shared_ptr<FaqQuestionEntry>> questions;
};

class FaqPage {
public:
    static constexpr int REWRAP_DELAI_MS = 150;

    explicit FaqPage(FaqPageHost host);
    FaqPage(const FaqPage&) = delete;
    FaqPage& operator=(const FaqPage&) = delete;

    // --- accordion
    void _initialiser_faq();
    void _faq_render();
    void _faq_clear_widgets();
    bool _faq_etat(const std::string& genre, const std::string& cle) const;
    void _faq_definir_etat(const std::string& genre, const std::string& cle, bool ouvert);
    void _faq_afficher_categorie(const FaqCategoryEntry& cat);
    void _faq_afficher_reponse(const FaqQuestionEntry& q, bool ouvert);
    void _faq_toggle_category(std::int64_t index);
    void _faq_toggle_question(const std::string& key);

    // --- search entry and filter
    std::string _faq_requete_courante() const;
    void _faq_search_focus_in(const toolkit::Event* event = nullptr);
    void _faq_search_focus_out(const toolkit::Event* event = nullptr);
    std::string _faq_search_submit(const toolkit::Event* event = nullptr);
    void _faq_appliquer_recherche();
    void _faq_maj_placeholder(const std::string& nouveau);

    // --- answer wrapping
    std::int64_t _faq_wraplength_cible() const;
    void _faq_on_configure(const toolkit::Event* event = nullptr);
    void _faq_sync_wraplength();

    // --- state; the window's builder sets the placeholder and the focus
    // flag before _initialiser_faq
    std::string _faq_search_placeholder;
    bool _faq_search_has_focus = false;
    FaqOpenStates _faq_etats_normaux;
    FaqOpenStates _faq_etats_recherche;
    std::string _faq_query_appliquee;
    std::optional<std::int64_t> _faq_wraplength_courant;
    std::optional<std::string> _faq_wraplength_id;
    std::vector<std::shared_ptr<toolkit::W>> _faq_category_widgets;
    std::vector<FaqCategoryEntry> _faq_cats;
    std::map<std::string, std::shared_ptr<FaqQuestionEntry>> _faq_index_questions;
    std::shared_ptr<toolkit::KitLabel> _faq_empty_label;

private:
    look::Palette couleurs() const;
    bool fermeture() const;

    FaqPageHost host_;
    // Header commands and timers hold it weakly: they do nothing once the
    // page object is gone.
    std::shared_ptr<int> jeton_ = std::make_shared<int>(0);
};

}  // namespace quenza::pages
