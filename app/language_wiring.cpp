#include "app/language_wiring.h"

#include "app/organise_texts.h"
#include "app/ui_support.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"

namespace quenza::app {

std::shared_ptr<LangueBranchement> brancher_langue(BuilderHooks& hooks) {
    auto b = std::make_shared<LangueBranchement>();
    hooks.changer_langue = [b](const std::string& code) {
        if (b->changement) {
            b->changement->_changer_langue(code);
        }
    };
    return b;
}

void attacher_langue(LangueBranchement& b, LanguageSwitchHost host, std::shared_ptr<FaqBranchement> faq) {
    MainWindow* window = host.window;
    b.changement = std::make_unique<LanguageSwitch>(std::move(host));
    // Qt's dialogs and dates speak the starting language before any switch.
    suivre_langue_qt(b.changement->lang());
    if (faq) {
        LanguageSwitch* sw = b.changement.get();
        // The accordion belongs to the settings page's re-texting: it needs
        // that page built and the search entry there.
        b.changement->host().pages.emplace_back("FAQ", [sw, window, faq](int generation) {
            const bool ancre = window && live(window->settings_title);
            if (!retexte_autorise(generation, sw->generation(), sw->fermeture_en_cours(), ancre)) {
                return;
            }
            if (faq->page && live(window->faq_search_entry)) {
                faq->page->_faq_render();
            }
        });
    }
}

}  // namespace quenza::app
