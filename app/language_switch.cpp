#include "app/language_switch.h"

#include "app/application_shell.h"
#include "app/main_window.h"
#include "platform/error_log.h"
#include "texts/texts.h"
#include "toolkit/core.h"
#include "toolkit/filedialog.h"
#include "toolkit/qapp.h"
#include "toolkit/toplevel.h"
#include "toolkit/widget.h"

#include <stdexcept>

namespace quenza::app {

namespace {

// Runs one part of the switch; its error is logged and the switch goes on.
template <class F>
void part(const std::string& name, F&& f) {
    try {
        f();
    } catch (...) {
        log_exception("Changement de langue : échec de « " + name + " »");
    }
}

}  // namespace

QLocale locale_de(const texts::Language& lang) { return QLocale(QString::fromUtf8(lang.locale().data(), lang.locale().size())); }

void suivre_langue_qt(const texts::Language& lang) {
    // Qt's own dialogs (the folder chooser) follow the interface language:
    // its translation for their words, the default locale for dates and
    // month names, and the chooser's own labels from the tables.
    toolkit::installer_traductions_qt(lang.str());
    QLocale::setDefault(locale_de(lang));
    toolkit::set_chooser_texts({texts::texte(lang, "chooser_look_in"), texts::texte(lang, "chooser_folder"),
                                texts::texte(lang, "chooser_file_type"), texts::texte(lang, "chooser_accept"),
                                texts::texte(lang, "chooser_reject"), texts::texte(lang, "chooser_folder_kind")});
}

LanguageSwitch::LanguageSwitch(LanguageSwitchHost host) : host_(std::move(host)) {
    if (!host_.lang) host_.lang = &own_lang_;
    if (!host_.generation) host_.generation = &own_generation_;
}

LanguageSwitch::~LanguageSwitch() { *vivant_ = false; }

std::function<void(const std::string&)> LanguageSwitch::commande() {
    std::weak_ptr<bool> vivant = vivant_;
    return [this, vivant](const std::string& code) {
        if (auto v = vivant.lock(); v && *v) {
            _changer_langue(code);
        }
    };
}

void LanguageSwitch::_changer_langue(const std::string& choix) {
    // Setting a menu's shown value never runs its command; this also keeps
    // a command called from inside the switch from starting a second one.
    if (en_cours_) {
        return;
    }
    en_cours_ = true;
    struct Fin {
        bool& flag;
        ~Fin() { flag = false; }
    } fin{en_cours_};

    const texts::Language lang(choix);
    *host_.lang = lang;

    part("textes de Qt", [&] { suivre_langue_qt(lang); });

    part("titre de la fenêtre", [&] {
        if (auto root = host_.root.lock(); root && root->_alive) {
            root->title(toolkit::Value(texts::texte(lang, "title")));
        }
    });
    // Sidebar, header, badge, theme label, both language menus, and the
    // settings, reviews, home, FAQ and history headings.
    part("fenêtre principale", [&] {
        if (host_.window) {
            host_.window->retexter(lang);
        }
    });
    std::string page = host_.current_page ? host_.current_page() : std::string();
    if (page.empty()) {
        page = "home";
    }
    const int generation = ++*host_.generation;
    for (const auto& [name, retexter] : host_.pages) {
        part(name, [&, &retexter = retexter] {
            if (retexter) retexter(generation);
        });
    }
    // The Enterprise page comes after the pages it mirrors (the organise
    // page's Pause caption, its status line), so it is built from their
    // new texts.
    part("page Entreprise", [&] {
        if (host_.reconstruire_page_entreprise) host_.reconstruire_page_entreprise();
    });
    part("suivi Entreprise", [&] {
        if (host_.ent_suivre_langue) host_.ent_suivre_langue();
    });
    if (page == "history") {
        part("historique", [&] {
            if (host_.afficher_historique) host_.afficher_historique();
        });
    }

    // One layout pass for everything queued above; a widget that went in
    // the meantime is no reason to fail.
    try {
        toolkit::_flush_layouts();
    } catch (const toolkit::KitError&) {
    } catch (const std::runtime_error&) {
    }
}

LanguageSwitchHost language_switch_host(ApplicationShell& app, MainWindow& window,
                                        std::weak_ptr<toolkit::KitRoot> root) {
    LanguageSwitchHost host;
    host.lang = &app.lang;
    host.generation = &app._language_change_generation;
    host.fermeture_en_cours = [&app] { return app.fermeture_en_cours(); };
    host.current_page = [&app] { return app.current_page; };
    host.root = std::move(root);
    host.window = &window;
    return host;
}

}  // namespace quenza::app
