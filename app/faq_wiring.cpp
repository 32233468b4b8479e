/*
 * Connects the window builder's FAQ hooks to a page that is created later. Each hook shares the
 * branchement and looks the page up when it fires, while the page's host reaches the window
 * through weak pointers. Until initialiser_faq has run there is no page, and the other hooks do
 * nothing.
 */
#include "app/faq_wiring.h"

#include "app/palette.h"
#include "texts/faq.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"

namespace quenza::app {

namespace {

pages::FaqPageHost hote(const std::shared_ptr<FaqBranchement>& b) {
    // The branchement owns the page that receives this host, so a strong pointer kept here would
    // close a cycle and neither would be freed.
    std::weak_ptr<FaqBranchement> weak = b;
    auto fenetre = [weak]() -> std::shared_ptr<MainWindow> {
        auto s = weak.lock();
        return s ? s->fenetre.lock() : nullptr;
    };
    pages::FaqPageHost h;
    h.content = [fenetre] {
        auto w = fenetre();
        return w ? w->faq_content.lock() : nullptr;
    };
    h.entry = [fenetre] {
        auto w = fenetre();
        return w ? w->faq_search_entry.lock() : nullptr;
    };
    h.search_var = [fenetre] {
        auto w = fenetre();
        return w ? w->faq_search_var : nullptr;
    };
    h.contenu = [weak, fenetre]() -> Json {
        auto s = weak.lock();
        auto w = fenetre();
        if (!s || !w) return Json::object();
        // Read at the first request and kept in the branchement; the language is asked of the
        // window at each call, so a language change needs no second read.
        if (!s->donnees) s->donnees = texts::_faq_data();
        return texts::faq_content(*s->donnees, w->langue());
    };
    h.palette = [] { return _palette(); };
    return h;
}

}  // namespace

std::shared_ptr<FaqBranchement> brancher_faq(BuilderHooks& hooks) {
    auto b = std::make_shared<FaqBranchement>();
    // The handlers reach the page through the branchement: the builder binds
    // them before it asks for the page.
    auto page = [b]() -> pages::FaqPage* { return b->page.get(); };
    hooks.initialiser_faq = [b] {
        b->page = std::make_unique<pages::FaqPage>(hote(b));
        if (auto w = b->fenetre.lock()) {
            // Carried over before _initialiser_faq runs, so that the page starts from the window's
            // own search state.
            b->page->_faq_search_placeholder = w->_faq_search_placeholder;
            b->page->_faq_search_has_focus = w->_faq_search_has_focus;
        }
        b->page->_initialiser_faq();
    };
    hooks.faq_search_focus_in = [page](const toolkit::Event& e) {
        if (auto* p = page()) p->_faq_search_focus_in(&e);
    };
    hooks.faq_search_focus_out = [page](const toolkit::Event& e) {
        if (auto* p = page()) p->_faq_search_focus_out(&e);
    };
    hooks.faq_search_submit = [page](const toolkit::Event& e) {
        if (auto* p = page()) p->_faq_search_submit(&e);
    };
    hooks.faq_on_configure = [page](const toolkit::Event& e) {
        if (auto* p = page()) p->_faq_on_configure(&e);
    };
    hooks.faq_sync_wraplength = [page] {
        if (auto* p = page()) p->_faq_sync_wraplength();
    };
    return b;
}

}  // namespace quenza::app
