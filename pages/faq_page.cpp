/*
 * Builds the FAQ accordion from the host's JSON and then filters, folds and re-wraps it in place.
 * A render updates the placeholder, destroys the old widgets, creates the cards unpacked and ends
 * in _faq_appliquer_recherche, which decides what is shown. Clicks and search handlers change the
 * open/closed maps or the applied query, then refresh the headers and packing from them. The
 * category list and the key index share the same question entries, so a visibility flag set
 * through one is seen through the other. Resize events go through a delayed timer that adjusts the
 * answer labels' wrap width.
 */
#include "pages/faq_page.h"

#include "texts/text_table.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/variables.h"

#include <QString>

#include <utility>

namespace quenza::pages {

using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// Two-number value for the pady option where the two sides differ, such as 0 and 6.
List paire(int a, int b) { return List{Value(a), Value(b)}; }

// Static, so the reference returned stays valid after the call; _faq_render binds to it when the
// content has no category array.
const Json& vide() {
    static const Json v = Json::array();
    return v;
}

std::string texte_de(const Json& content, const char* cle) { return texts::map_text(content, "FAQ", cle); }

// Trims through QString, as faq_requete does, so that _faq_search_focus_out calls a text blank
// exactly when it would give an empty query.
std::string sans_espaces_autour(const std::string& s) {
    return QString::fromStdString(s).trimmed().toStdString();
}

}  // namespace

FaqPage::FaqPage(FaqPageHost host) : host_(std::move(host)) {}

// Nothing is cached: the host is asked on each call, so a render or a focus change uses the
// palette in force at that moment.
look::Palette FaqPage::couleurs() const {
    return host_.palette ? host_.palette() : look::palette();
}

// Checked both when a re-wrap is scheduled and when its timer fires, since closing may begin
// between the two.
bool FaqPage::fermeture() const { return host_.fermeture_en_cours && host_.fermeture_en_cours(); }

// ---------------------------------------------------------------- accordion

void FaqPage::_initialiser_faq() {
    // Both views go back to their defaults and the applied query is emptied before the first
    // render reads them. The placeholder and the focus flag are left alone because they are set
    // beforehand.
    _faq_etats_normaux = FaqOpenStates{};
    _faq_etats_recherche = FaqOpenStates{};
    _faq_query_appliquee.clear();
    _faq_wraplength_courant.reset();
    _faq_wraplength_id.reset();
    _faq_render();
}

void FaqPage::_faq_render() {
    std::shared_ptr<KitFrame> content = host_.content ? host_.content() : nullptr;
    // Leaves before anything is cleared, so without a content frame the existing entries and
    // placeholder stay as they are.
    if (!content) return;
    const Json data = host_.contenu ? host_.contenu() : Json::object();
    // Must come before the search is applied below: the query is found by comparing the entry's
    // text with this placeholder, and a stale one would be taken for typed text.
    _faq_maj_placeholder(texte_de(data, "search"));
    _faq_clear_widgets();
    const look::Palette c = couleurs();
    // Worked out before the labels are made, so they start at the right width. If the frame's
    // width is not known yet, the width in force is kept, or 820 on the first render.
    _faq_wraplength_courant = _faq_wraplength_cible();
    const std::int64_t largeur = *_faq_wraplength_courant;

    auto it_cats = data.find("categories");
    const Json& categories = it_cats != data.end() && it_cats->is_array() ? *it_cats : vide();
    std::weak_ptr<int> vivant = jeton_;
    for (std::size_t ci = 0; ci < categories.size(); ++ci) {
        const Json& paire_cat = categories.at(ci);
        const std::string titre = paire_cat.at(0).get<std::string>();
        const Json& questions = paire_cat.at(1);
        // The command captures this index rather than a pointer to the entry, because _faq_cats
        // can move its elements as it grows.
        const auto index = static_cast<std::int64_t>(ci);

        auto carte = W::make<KitFrame>(content, Options{{"fg_color", look::couleur(c, "surface2")},
                                                        {"corner_radius", 10},
                                                        {"border_width", 1},
                                                        {"border_color", look::couleur(c, "border")}});
        _faq_category_widgets.push_back(carte);
        // Created with an empty text: _faq_afficher_categorie later writes the marker and title
        // together, so the marker follows the open state. The card itself is not packed here
        // either.
        auto entete = W::make<KitButton>(
            carte, Value(), Value(38),
            Options{{"text", ""},
                    {"corner_radius", 9},
                    {"fg_color", "transparent"},
                    {"hover_color", look::couleur(c, "border")},
                    {"text_color", look::couleur(c, "cyan")},
                    {"anchor", "w"},
                    {"font", look::police(15, "bold")},
                    {"command", Callback([this, vivant, index] {
                         if (!vivant.expired()) _faq_toggle_category(index);
                     })}});
        entete->pack({{"fill", "x"}, {"padx", 5}, {"pady", 5}});
        FaqCategoryEntry cat{index, titre, carte, entete, {}};

        for (std::size_t qi = 0; qi < questions.size(); ++qi) {
            const Json& qa = questions.at(qi);
            auto q = std::make_shared<FaqQuestionEntry>();
            // Positions, not texts, make the key: the third question of the first category is
            // "0:2". Open states therefore carry over a language change as long as both languages
            // list the questions in the same order.
            q->key = faq_cle_question(ci, qi);
            q->question = qa.at(0).get<std::string>();
            q->answer_text = qa.at(1).get<std::string>();
            q->frame = W::make<KitFrame>(carte, look::carte(c, 9));
            const std::string key = q->key;
            q->button = W::make<KitButton>(q->frame, Value(), Value(36),
                                           Options{{"text", ""},
                                                   {"corner_radius", 8},
                                                   {"fg_color", "transparent"},
                                                   {"hover_color", look::couleur(c, "surface2")},
                                                   {"text_color", look::couleur(c, "text")},
                                                   {"anchor", "w"},
                                                   {"font", look::police(14, "bold")},
                                                   {"command", Callback([this, vivant, key] {
                                                        if (!vivant.expired()) _faq_toggle_question(key);
                                                    })}});
            q->button->pack({{"fill", "x"}, {"padx", 4}, {"pady", 4}});
            // Built but left unpacked; _faq_afficher_reponse packs it when the question's state is
            // open.
            q->answer = W::make<KitLabel>(q->frame, Options{{"text", q->answer_text},
                                                            {"font", look::police(14)},
                                                            {"text_color", look::couleur(c, "muted")},
                                                            {"anchor", "w"},
                                                            {"justify", "left"},
                                                            {"wraplength", Value(static_cast<long long>(largeur))}});
            q->haystack = faq_haystack(q->question, q->answer_text, titre);
            q->visible = true;
            cat.questions.push_back(q);
            // The index and the category hold the same entry, not copies, so a click found by key
            // acts on the entry that the filter updates.
            _faq_index_questions[q->key] = q;
        }
        _faq_cats.push_back(std::move(cat));
    }

    _faq_empty_label = W::make<KitLabel>(content, Options{{"text", texte_de(data, "no_result")},
                                                          {"font", look::police(12)},
                                                          {"text_color", look::couleur(c, "muted")},
                                                          {"anchor", "w"}});
    // Listed with the cards so that _faq_clear_widgets destroys it as well.
    _faq_category_widgets.push_back(_faq_empty_label);
    // Fills in the header texts and packs the cards made above. The query is unchanged after a
    // language change if the user had typed one, so the search view's open states are kept.
    _faq_appliquer_recherche();
}

// Destroys the registered top-level widgets, the cards and the empty label, then drops the
// references to everything built inside them. The open/closed maps are not touched, which is how
// the user's choices outlive a render.
void FaqPage::_faq_clear_widgets() {
    for (const auto& w : _faq_category_widgets) {
        // A card already gone is skipped; the others are still destroyed.
        try {
            if (w) w->destroy();
        } catch (const toolkit::KitError&) {
        }
    }
    _faq_category_widgets.clear();
    _faq_cats.clear();
    _faq_index_questions.clear();
    _faq_empty_label.reset();
}

// The view is chosen by the query last applied, not by the text now in the entry, so typing
// without applying does not switch maps.
bool FaqPage::_faq_etat(const std::string& genre, const std::string& cle) const {
    return faq_etat(_faq_etats_normaux, _faq_etats_recherche, _faq_query_appliquee, genre, cle);
}

void FaqPage::_faq_definir_etat(const std::string& genre, const std::string& cle, bool ouvert) {
    faq_definir_etat(_faq_etats_normaux, _faq_etats_recherche, _faq_query_appliquee, genre, cle, ouvert);
}

void FaqPage::_faq_afficher_categorie(const FaqCategoryEntry& cat) {
    const bool ouvert = _faq_etat("cat", std::to_string(cat.index));
    cat.button->configure({{"text", faq_entete(ouvert, cat.name)}});
    // All frames are taken out first so that packing them again follows the list order. If only
    // question 1 was showing and 0 to 2 now match, the result is 0, 1, 2.
    for (const auto& q : cat.questions) q->frame->pack_forget();
    if (!ouvert) return;
    // Each answer keeps the packing it had inside its card, so a re-opened
    // category shows its answers as they were left.
    for (const auto& q : cat.questions) {
        if (q->visible) q->frame->pack({{"fill", "x"}, {"padx", 10}, {"pady", paire(0, 6)}});
    }
}

// Display only: the caller passes the state, already stored or just looked up, and the header
// marker and the answer's packing change together.
void FaqPage::_faq_afficher_reponse(const FaqQuestionEntry& q, bool ouvert) {
    q.button->configure({{"text", faq_entete(ouvert, q.question)}});
    if (ouvert) {
        q.answer->pack({{"fill", "x"}, {"padx", 16}, {"pady", paire(0, 12)}});
    } else {
        q.answer->pack_forget();
    }
}

void FaqPage::_faq_toggle_category(std::int64_t index) {
    for (const auto& cat : _faq_cats) {
        if (cat.index != index) continue;
        const std::string cle = std::to_string(index);
        // Inverts the effective state, default included. A category with no stored entry counts as
        // open, so its first click stores false. The write goes to the view being shown and leaves
        // the other one alone.
        _faq_definir_etat("cat", cle, !_faq_etat("cat", cle));
        _faq_afficher_categorie(cat);
        return;
    }
}

void FaqPage::_faq_toggle_question(const std::string& key) {
    auto it = _faq_index_questions.find(key);
    // The index is emptied by a render, so a key that no longer exists is ignored.
    if (it == _faq_index_questions.end()) return;
    // The entry is held here: a display that fails must not leave it dangling.
    const std::shared_ptr<FaqQuestionEntry> q = it->second;
    // With no stored choice, the first click opens the answer in the normal view and closes it in
    // the search view, where answers start open.
    const bool ouvert = !_faq_etat("q", key);
    _faq_definir_etat("q", key, ouvert);
    _faq_afficher_reponse(*q, ouvert);
}

// ----------------------------------------------------------- search entry

std::string FaqPage::_faq_requete_courante() const {
    // Without a text variable the text is empty, which gives the empty query and so the normal
    // view.
    std::shared_ptr<toolkit::StringVar> var = host_.search_var ? host_.search_var() : nullptr;
    const std::string texte = var ? var->get() : std::string();
    return faq_requete(texte, _faq_search_placeholder);
}

void FaqPage::_faq_search_focus_in(const toolkit::Event*) {
    std::shared_ptr<toolkit::StringVar> var = host_.search_var ? host_.search_var() : nullptr;
    if (!var || var->get() != _faq_search_placeholder) return;
    // Set only when the placeholder is removed for typing. An entry that already holds a query
    // returns above, and its text is protected by differing from the placeholder.
    _faq_search_has_focus = true;
    var->set(std::string());
    if (auto e = host_.entry ? host_.entry() : nullptr) {
        e->configure({{"text_color", look::couleur(couleurs(), "text")}});
    }
}

void FaqPage::_faq_search_focus_out(const toolkit::Event*) {
    _faq_search_has_focus = false;
    std::shared_ptr<toolkit::StringVar> var = host_.search_var ? host_.search_var() : nullptr;
    const std::string texte = var ? var->get() : std::string();
    // Leaving the entry with text in it applies the search, just as submitting does; blank text
    // brings the placeholder back instead.
    if (!sans_espaces_autour(texte).empty()) {
        _faq_search_submit();
        return;
    }
    const std::string placeholder =
        _faq_search_placeholder.empty() ? std::string(FAQ_PLACEHOLDER_DEFAUT) : _faq_search_placeholder;
    if (var) var->set(placeholder);
    if (auto e = host_.entry ? host_.entry() : nullptr) {
        e->configure({{"text_color", look::couleur(couleurs(), "muted")}});
    }
    _faq_appliquer_recherche();
}

std::string FaqPage::_faq_search_submit(const toolkit::Event*) {
    std::shared_ptr<toolkit::StringVar> var = host_.search_var ? host_.search_var() : nullptr;
    const std::string texte = var ? var->get() : std::string();
    // An entry showing the placeholder holds no query, so submitting it changes nothing.
    if (texte != _faq_search_placeholder) _faq_appliquer_recherche();
    return "break";
}

void FaqPage::_faq_appliquer_recherche() {
    if (_faq_cats.empty()) return;
    const std::string query = _faq_requete_courante();
    // Applying the same query again, after a render or a second submit, keeps what the user closed
    // in the search results. The normal view's map is not reset here, so emptying the query
    // restores the earlier folding.
    if (query != _faq_query_appliquee) {
        _faq_query_appliquee = query;
        // A new query starts from a fresh search view: everything open.
        _faq_etats_recherche = FaqOpenStates{};
    }
    // Every card is unpacked before any is packed, so the visible ones come back in category
    // order.
    for (const auto& cat : _faq_cats) cat.frame->pack_forget();
    if (_faq_empty_label) _faq_empty_label->pack_forget();

    bool visible_any = false;
    for (const auto& cat : _faq_cats) {
        std::size_t n = 0;
        for (const auto& q : cat.questions) {
            // Must be set before _faq_afficher_categorie runs, since that packs question frames
            // according to this flag.
            q->visible = faq_question_visible(q->haystack, query);
            if (q->visible) ++n;
        }
        // With no query every category shows, one without questions too.
        if (!query.empty() && n == 0) continue;
        visible_any = true;
        cat.frame->pack({{"fill", "x"}, {"padx", 2}, {"pady", paire(4, 6)}});
        _faq_afficher_categorie(cat);
        // Runs for closed categories too, so their answers are already right when the category is
        // opened. Questions that do not match are refreshed by the later pass that makes them
        // visible.
        for (const auto& q : cat.questions) {
            if (q->visible) _faq_afficher_reponse(*q, _faq_etat("q", q->key));
        }
    }
    // Reached with a query that matches nothing; an empty query shows the categories and so sets
    // visible_any.
    if (!visible_any && _faq_empty_label) {
        _faq_empty_label->pack({{"fill", "x"}, {"padx", 12}, {"pady", 16}});
    }
}

void FaqPage::_faq_maj_placeholder(const std::string& nouveau) {
    // Saved before the overwrite, because the entry still shows the old text and is recognised by
    // it.
    const std::string ancien = _faq_search_placeholder;
    std::shared_ptr<toolkit::StringVar> var = host_.search_var ? host_.search_var() : nullptr;
    _faq_search_placeholder = nouveau;
    // A typed query, or an entry that is being typed in, keeps its text.
    if (var && var->get() == ancien && !_faq_search_has_focus) var->set(nouveau);
}

// --------------------------------------------------------- answer wrapping

std::int64_t FaqPage::_faq_wraplength_cible() const {
    // Stays empty when there is no frame or its width cannot be read; faq_wraplength_cible then
    // falls back on the width in force.
    std::optional<std::int64_t> largeur;
    try {
        if (std::shared_ptr<KitFrame> content = host_.content ? host_.content() : nullptr) {
            largeur = content->winfo_width();
        }
    } catch (const toolkit::KitError&) {
        largeur.reset();
    }
    return faq_wraplength_cible(largeur, _faq_wraplength_courant);
}

void FaqPage::_faq_on_configure(const toolkit::Event*) {
    // A stored id means a re-wrap is pending, so a burst of resize events leads to one run, 150 ms
    // after the first. The width is read when the timer fires, not here, so it reflects the
    // resizes made in between.
    if (_faq_wraplength_id || fermeture()) return;
    std::shared_ptr<W> hote = host_.fenetre ? host_.fenetre() : nullptr;
    if (!hote) hote = host_.content ? host_.content() : nullptr;
    // A destroyed widget hands out a timer that never runs, which would
    // leave a re-wrap pending forever.
    if (!hote || !hote->winfo_exists() || !hote->qw()) return;
    std::weak_ptr<int> vivant = jeton_;
    try {
        _faq_wraplength_id = hote->after(REWRAP_DELAI_MS, [this, vivant] {
            if (!vivant.expired()) _faq_sync_wraplength();
        });
    } catch (const toolkit::KitError&) {
        // With no id stored, the next resize event can try again.
        _faq_wraplength_id.reset();
    }
}

void FaqPage::_faq_sync_wraplength() {
    // Cleared before the early returns below; otherwise _faq_on_configure would see a pending
    // timer and stop scheduling.
    _faq_wraplength_id.reset();
    if (fermeture() || _faq_index_questions.empty()) return;
    const std::int64_t cible = _faq_wraplength_cible();
    if (!faq_rewrap_necessaire(cible, _faq_wraplength_courant)) return;
    // Recorded only when the labels are re-wrapped, so small moves add up against the last width
    // applied: two successive moves of 8 px count as 16 and pass the threshold.
    _faq_wraplength_courant = cible;
    for (const auto& cat : _faq_cats) {
        for (const auto& q : cat.questions) {
            try {
                // Hidden answers are updated as well, so they have the right width when opened. A
                // label that fails does not stop the rest.
                q->answer->configure({{"wraplength", Value(static_cast<long long>(cible))}});
            } catch (const toolkit::KitError&) {
            }
        }
    }
}

}  // namespace quenza::pages
