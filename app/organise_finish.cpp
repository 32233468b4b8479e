// The last steps of the window's build: tooltips, the starting display
// mode, the summary, the recovery of an interrupted sort with its warning,
// and the Undo state.

#include "app/organise_page.h"

#include "app/ui_support.h"
#include "operations/undo_store.h"
#include "pages/history_data.h"
#include "pages/history_page.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "platform/sort_date.h"
#include "platform/text_format.h"
#include "services/alert.h"
#include "services/tooltip.h"
#include "sorting/settings.h"
#include "texts/page_texts.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/frame.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace quenza::app {

namespace fs = std::filesystem;

namespace {

// Converts each palette entry to a two-item list, light colour first and dark second; swapping
// them would exchange the themes' colours.
services::Couleurs as_couleurs(const Palette& p) {
    services::Couleurs out;
    for (const auto& [name, pair] : p) {
        out[name] = toolkit::Value(toolkit::List{toolkit::Value(pair.light), toolkit::Value(pair.dark)});
    }
    return out;
}

// Pads to two digits for the time stamp: 7 gives "07" and 12 gives "12".
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// The title is the same in all cases and the message has three. A sort that can be undone takes
// precedence, even if a journal was also set aside; otherwise the text depends on whether there is
// a kept journal to name.
AlerteRecuperation texte_alerte_recuperation(texts::Language lang, bool annulation_possible,
                                             const std::string& journal_mis_de_cote) {
    AlerteRecuperation a;
    a.titre = texts::ui_texte(lang, "msg_undo_title");
    if (annulation_possible) {
        a.message = texts::ui_texte(lang, "msg_recovery_interrupted");
    } else if (journal_mis_de_cote.empty()) {
        a.message = texts::texte_page(lang, "recuperation", "rien_a_annuler");
    } else {
        a.message = format_text(texts::texte_page(lang, "recuperation", "journal_mis_de_cote"),
                                {{"nom", journal_mis_de_cote}});
    }
    return a;
}

// Renames the journal inside its own folder and returns the new file name without the folder, or
// an empty string on failure. The time part of the stamp for 09:07:02 is "090702", so names from
// the same year-width sort by time.
std::string mettre_journal_de_cote(const fs::path& journal) {
    // Read once, so that all parts of the stamp belong to the same instant.
    const SortDate now = SortDate::now();
    const std::string stamp = std::to_string(now.year()) + two(now.month()) + two(now.day()) + "-" +
                              two(now.hour()) + two(now.minute()) + two(now.second());
    const std::string base = journal.filename().string() + ".bad-" + stamp;
    // Tries the plain name first, then the suffixes "-1" to "-999". A name already taken moves on
    // to the next, which keeps earlier set-aside journals from being replaced.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        const std::error_code ec = platform::rename_no_replace(journal, journal.parent_path() / name);
        if (!ec) {
            return name;
        }
        // Any other error is not about the name, so trying more names is pointless.
        if (ec != std::errc::file_exists) {
            return {};
        }
    }
    return {};
}

// The order matters: recovery may change the history, so the Undo button and the undo check come
// after it, and the warning is written last from what they found.
void OrganisePage::finir(FinitionDemarrage f) {
    const texts::Language lang = *state_.lang;
    const Json ui = texts::_ui_texts(lang);

    // Dropping the old tooltips first keeps a repeated call from piling them up.
    _tooltips.clear();
    const std::pair<std::weak_ptr<toolkit::W>, const char*> tips[] = {
        {btn_source, "tip_source"},   {btn_dest, "tip_dest"},     {btn_preview, "tip_preview"},
        {btn_undo, "tip_undo"},       {btn_lancer, "tip_launch"}, {slider_min_size, "tip_min_size"},
    };
    for (const auto& [widget, key] : tips) {
        // The text is looked up before the widget is tested, so every key in the list must exist
        // even when its button does not.
        const std::string text = required_text(ui, "_ui_texts", key);
        if (auto w = widget.lock()) {
            _tooltips.push_back(services::ToolTip::creer(w, text));
        }
    }
    if (auto sw = live(window_.theme_switch)) {
        _tooltips.push_back(services::ToolTip::creer(sw, texts::design_texte(lang, "tip_theme")));
    }

    // Without a command to supply the default mode, "avance" is used. The summary is refreshed
    // after the mode has been applied.
    const std::string mode =
        _control_commands._mode_tri_par_defaut ? _control_commands._mode_tri_par_defaut() : std::string("avance");
    if (_control_commands._definir_mode_tri) {
        _control_commands._definir_mode_tri(mode, false);
    }
    if (_control_commands._maj_resume_config) {
        _control_commands._maj_resume_config();
    }

    // The journal is tested before the recovery, which deletes it.
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    recuperation_ = {};
    // The error_code form makes a failed check count as "no journal" instead of throwing out of
    // start-up.
    recuperation_.journal_existait = fs::exists(journal, ec);
    try {
        const operations::RecuperationDemarrage r =
            f.recuperer ? f.recuperer() : operations::_recuperer_historique_incomplet();
        // Either sign is enough: a journal seen before the recovery, or one the recovery itself
        // reports.
        recuperation_.journal_existait = recuperation_.journal_existait || r.journal_existait;
    } catch (...) {
        // A journal that breaks the recovery would break every later start
        // the same way: it is kept under another name and start-up goes on.
        log_exception("Reprise au démarrage d'une opération interrompue");
        // Checked again because the recovery may have removed the file before it failed.
        if (fs::exists(journal, ec)) {
            recuperation_.journal_mis_de_cote = mettre_journal_de_cote(journal);
            // A failed rename is logged and start-up continues; the empty name then leads the
            // warning to the "rien_a_annuler" text if nothing can be undone.
            if (recuperation_.journal_mis_de_cote.empty()) {
                log_error("Reprise au démarrage : le journal n'a pas pu être mis de côté.");
            }
        }
    }

    if (f.verifier_etat_undo) {
        f.verifier_etat_undo();
    } else if (auto undo = live(btn_undo)) {
        pages::_verifier_etat_undo_interne(*undo, as_couleurs(c_), false);
    }

    // With no interrupted sort there is nothing to warn about, and the stored alert stays empty.
    if (!recuperation_.journal_existait) {
        return;
    }
    try {
        recuperation_.annulation_possible =
            f.annulation_possible ? f.annulation_possible()
                                  : pages::bouton_undo_actif(operations::_charger_historique_brut(), false);
    } catch (...) {
        // An unreadable undo state counts as not undoable, so the user still gets a warning,
        // without a promise that the sort can be undone.
        log_exception("Reprise au démarrage : état d'annulation illisible");
        recuperation_.annulation_possible = false;
    }
    // Stored before the page is looked up, so recuperation() reports the alert even if there is no
    // page to show it on.
    recuperation_.alerte =
        texte_alerte_recuperation(lang, recuperation_.annulation_possible, recuperation_.journal_mis_de_cote);
    auto page = live(page_organize);
    if (!page) {
        return;
    }
    const AlerteRecuperation alerte = *recuperation_.alerte;
    std::weak_ptr<toolkit::KitFrame> weak = page;
    // The callback runs after this method has returned, so it holds copies of the alert and of the
    // hook. The page is held weakly: a pending warning does not keep it alive, and the built-in
    // alert is skipped if it has gone.
    page->after(ALERTE_RECOVERY_MS, [alerte, show = f.alerte_recovery, weak] {
        if (show) {
            show(alerte);
        } else if (auto p = live(weak)) {
            services::QUENZAAlert::ouvrir(p, alerte.titre, alerte.message, "warning");
        }
    });
}

}  // namespace quenza::app
