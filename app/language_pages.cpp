#include "app/language_pages.h"

#include "app/application_shell.h"
#include "app/organise_texts.h"
#include "app/ui_support.h"
#include "pages/assistant.h"
#include "pages/history_page.h"
#include "pages/organise_page.h"
#include "toolkit/label.h"

namespace quenza::app {

void attacher_pages_langue(LangueBranchement& langue, const Branchement& branchement, ApplicationShell& shell,
                           MainWindow& fenetre) {
    LanguageSwitch* sw = langue.changement.get();
    if (!sw) {
        return;
    }
    // The History page, when it is the one shown, is loaded again so its
    // rows and summary read the new language at once.
    if (!sw->host().afficher_historique) {
        const Branchement* b = &branchement;
        sw->host().afficher_historique = [b] {
            if (pages::HistoryPage* h = b->historique()) h->_afficher_historique();
        };
    }
    if (pages::OrganisePage* organise = branchement.organise()) {
        OrganiseTextServices services = organise_text_services(organise->commandes());
        services.maj_style_boutons_mode = [organise] { organise->_maj_style_boutons_mode(); };
        services.mettre_a_jour_style_action = [organise] { organise->_mettre_a_jour_style_action(); };
        ApplicationShell* app = &shell;
        sw->host().pages.emplace_back(
            "Organiser", organise_page_retexter(*organise, *sw, [app, organise] { return organise_text_state(*app, *organise); }, services));
    }
    if (pages::Assistant* assistant = branchement.assistant()) {
        MainWindow* window = &fenetre;
        // The mascot sits in the sidebar; the settings page is its anchor, as
        // for the other pages re-texted with it.
        sw->host().pages.emplace_back("Assistant", [assistant, sw, window](int generation) {
            if (!retexte_autorise(generation, sw->generation(), sw->fermeture_en_cours(),
                                  static_cast<bool>(live(window->settings_title)))) {
                return;
            }
            assistant->_masc_maj_langue();
        });
    }
}

}  // namespace quenza::app
