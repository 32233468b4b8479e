#pragma once

// The interface language switch, the command of both language menus. It
// re-texts the built window in place (the title, sidebar, header, theme
// label and the settings, reviews and home pages through the main window,
// then every page re-texter it is given), then rebuilds the Enterprise page
// from those new texts and reloads the history list when that page is on
// screen. It also sets Qt's translations and the application locale, so
// Qt's own dialogs, dates and month names follow the language. Widgets keep
// their state: only texts, item lists and hints change.
//
// Each part of the window is re-texted on its own: an error in one is
// logged and the others still switch.

#include "texts/language.h"

#include <QLocale>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class KitRoot;
}

namespace quenza::app {

class ApplicationShell;
class MainWindow;

struct LanguageSwitchHost {
    // The application's fields; each must outlive the switch. A null one is
    // replaced by one of the switch's own.
    texts::Language* lang = nullptr;
    int* generation = nullptr;
    std::function<bool()> fermeture_en_cours;
    std::function<std::string()> current_page;  // "home" when empty

    // The main window (title) and its builder's texts; skipped when null.
    std::weak_ptr<toolkit::KitRoot> root;
    MainWindow* window = nullptr;

    // Enterprise page rebuild and its follow-up (tray menu, plan editor).
    std::function<void()> reconstruire_page_entreprise;
    std::function<void()> ent_suivre_langue;
    // Reloads the history list in the current language.
    std::function<void()> afficher_historique;

    // Page re-texters, called in this order with the generation of the
    // switch; each does nothing when that generation is no longer current
    // (see retexte_autorise). The name is used in the error log.
    std::vector<std::pair<std::string, std::function<void(int generation)>>> pages;
};

class LanguageSwitch {
public:
    explicit LanguageSwitch(LanguageSwitchHost host);
    ~LanguageSwitch();
    LanguageSwitch(const LanguageSwitch&) = delete;
    LanguageSwitch& operator=(const LanguageSwitch&) = delete;

    // Switches to the language of code `choix` (an unknown code is French).
    // Choosing the language in force runs it all again.
    // A pick made while a switch is running is ignored.
    void _changer_langue(const std::string& choix);

    // The command for the language menus.
    std::function<void(const std::string& code)> commande();

    texts::Language lang() const { return *host_.lang; }
    int generation() const { return *host_.generation; }
    bool fermeture_en_cours() const { return host_.fermeture_en_cours && host_.fermeture_en_cours(); }
    LanguageSwitchHost& host() { return host_; }

private:
    LanguageSwitchHost host_;
    texts::Language own_lang_;
    int own_generation_ = 0;
    bool en_cours_ = false;
    // Cleared when the switch goes, so a menu outliving it does nothing.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

// Qt's side of a language: its translation, the application locale (dates
// and month names in Qt's dialogs) and the folder chooser's own texts.
QLocale locale_de(const texts::Language& lang);
void suivre_langue_qt(const texts::Language& lang);

// A host over the application's fields and its main window.
LanguageSwitchHost language_switch_host(ApplicationShell& app, MainWindow& window,
                                        std::weak_ptr<toolkit::KitRoot> root);

}  // namespace quenza::app
