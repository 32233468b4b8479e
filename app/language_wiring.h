#pragma once

// Puts the language switch behind both language menus of the main window.
//
//   BuilderHooks hooks;
//   auto langue = brancher_langue(hooks);
//   ... the window and the application object are made ...
//   attacher_langue(*langue, language_switch_host(app, window, root), faq);
//
// A pick made before the switch is attached does nothing.

#include "app/faq_wiring.h"
#include "app/language_switch.h"
#include "app/main_window.h"

#include <memory>

namespace quenza::app {

struct LangueBranchement {
    std::unique_ptr<LanguageSwitch> changement;
};

std::shared_ptr<LangueBranchement> brancher_langue(BuilderHooks& hooks);

// Makes the switch over `host`; the FAQ accordion, when given, is rendered
// again in the new language with the settings page.
void attacher_langue(LangueBranchement& b, LanguageSwitchHost host, std::shared_ptr<FaqBranchement> faq = nullptr);

}  // namespace quenza::app
