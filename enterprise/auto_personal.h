#pragma once

// The personal automatic sorting: a second engine for the user's own
// folders, beside the enterprise one and independent of it. It has its own
// settings block ("auto_perso"), its own files and state, and always files
// with the built-in recommended sort (category, then year and month), never
// with the enterprise plan (nothing tells it one) nor into the team's folder. Everything else
// (texts, language, dialogs, the UI queue, the tray, the session start) is
// the application's, as for the enterprise engine. Its page is the
// sidebar's "Automatic" page, with the same two cards as the Enterprise
// page's automatic and activity sub-tabs.

#include "enterprise/auto_card.h"
#include "autosort/auto_engine.h"
#include "enterprise/auto_host.h"
#include "enterprise/enterprise_workspace.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitScrollableFrame;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

class HoteAutoParticulier final : public HoteAutoEntreprise {
public:
    using HoteAutoEntreprise::HoteAutoEntreprise;

    // The page that shows this engine, built only while it is the page on
    // screen.
    void set_construire_page(std::function<void()> f) { construire_page_ = std::move(f); }

    // The Automatic page, while it is shown.
    void reconstruire_page() override;
    // The same, at once.
    void rafraichir_apres_lot() override;

private:
    std::function<void()> construire_page_;
};

// The sidebar's Automatic page: a header, then the personal engine's
// settings card and activity card. Rebuilt whole at each showing and after
// each change, like the Enterprise page.
class PageAutomatique {
public:
    // `perso`: the personal engine, null until the enterprise start-up has
    // made it.
    PageAutomatique(EnterpriseWorkspace& espace, std::function<AutoEngine*()> perso);

    // The empty page in the page area, hidden; once, with the main window.
    void _creer_page_auto(const std::shared_ptr<toolkit::W>& pages, const look::Palette& c);
    // Destroys the page's content and builds it again. Nothing happens
    // before the page exists or before the enterprise start-up has ended.
    void _construire_page_auto();

    std::shared_ptr<toolkit::KitScrollableFrame> page_auto() const { return page_auto_.lock(); }

    // The network and cloud checks of the settings card, when plugged in.
    VerificationsDossiersAuto verifications;

private:
    EnterpriseWorkspace& espace_;
    std::function<AutoEngine*()> perso_;
    std::weak_ptr<toolkit::KitScrollableFrame> page_auto_;
};

// What the two cards of the personal page are given: the palette with the
// page's accent in place of the Enterprise colour, and the Enterprise texts
// with the personal wording of the description and the destination help.
// The shared palette and table are left as they are.
look::Palette palette_page_auto(look::Palette c);
Json textes_page_auto(const Json& txt_entreprise, texts::Language lang);

}  // namespace quenza::enterprise
