#pragma once

// Puts the FAQ page's accordion, search and answer wrapping behind the main
// window builder's FAQ hooks.
//
//   BuilderHooks hooks;
//   auto faq = brancher_faq(hooks);
//   auto window = std::make_shared<MainWindow>(std::move(hooks), ...);
//   faq->fenetre = window;   // before the window is built
//
// The hooks hold the branchement, so the page lives as long as the window.

#include "app/main_window.h"
#include "pages/faq_page.h"

#include <memory>
#include <optional>

namespace quenza::app {

struct FaqBranchement {
    std::weak_ptr<MainWindow> fenetre;
    // Made when the builder asks for the FAQ; null before.
    std::unique_ptr<pages::FaqPage> page;
    // The assembled FAQ of every language, read once.
    std::optional<Json> donnees;
};

std::shared_ptr<FaqBranchement> brancher_faq(BuilderHooks& hooks);

}  // namespace quenza::app
