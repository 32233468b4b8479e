// The last steps of the window's build: tooltips, the starting display
// mode, the summary, the recovery of an interrupted sort with its warning,
// and the Undo state.

#include "pages/organise_page.h"

#include "pages/ui_support.h"
#include "operations/undo_store.h"
#include "pages/history_data.h"
#include "pages/history_page.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "platform/sort_date.h"
#include "platform/text_format.h"
#include "sorting/durable_write.h"
#include "notices/alert.h"
#include "notices/tooltip.h"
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

namespace quenza::pages {

namespace fs = std::filesystem;

// Picks the warning's text from whether a journal was set aside, whether undo is possible and
// whether the sort copied. With nothing set aside, the undo test comes first: a copy sort that
// cannot be undone gets "recovery_nothing_to_put_back", not the copy text.
AlerteRecuperation texte_alerte_recuperation(texts::Language lang, bool annulation_possible,
                                             const operations::RecuperationDemarrage& r) {
    AlerteRecuperation a;
    a.titre = texts::ui_texte(lang, "msg_undo_title");
    const bool mis_de_cote = !r.journal_mis_de_cote.empty();
    if (!mis_de_cote) {
        // A sort of copies moved nothing of the user's: said so.
        a.message = !annulation_possible ? texts::texte(lang, "recovery_nothing_to_put_back")
                    : r.tri_de_copies    ? texts::texte(lang, "recovery_interrupted_copy")
                                         : texts::ui_texte(lang, "msg_recovery_interrupted");
        return a;
    }
    // Part of the journal could not be read: said as such, with where the
    // files and the kept journal are.
    const std::string destination = r.dossier_destination.empty()
                                        ? texts::texte(lang, "recovery_destination_unknown")
                                        : "« " + r.dossier_destination + " »";
    // The zero test comes first, so undo plays no part when no line was counted unreadable. With 3
    // such lines, undo possible gives "recovery_journal_partly_read" and undo impossible gives
    // "recovery_journal_lines_unreadable".
    const char* cle = r.lignes_illisibles == 0 ? "recovery_journal_unprocessed"
                      : annulation_possible    ? "recovery_journal_partly_read"
                                               : "recovery_journal_lines_unreadable";
    a.message = format_text(texts::texte(lang, cle),
                            {{"n", static_cast<long long>(r.lignes_illisibles)},
                             {"destination", destination},
                             {"journal", r.journal_mis_de_cote.string()}});
    return a;
}

// Does the immediate set-up, then hands over to finir_recuperation, either at once or as a
// continuation given to apres_recuperation. Taken by value because the continuation must own the
// hooks after this call returns.
void OrganisePage::finir(FinitionDemarrage f) {
    const texts::Language lang = *champs_.lang;
    const Json ui = texts::_ui_texts(lang);

    // Emptying the list first means a second call replaces the tooltips instead of adding to them.
    _tooltips.clear();
    const std::pair<std::weak_ptr<toolkit::W>, const char*> tips[] = {
        {btn_source, "tip_source"},   {btn_dest, "tip_dest"},     {btn_preview, "tip_preview"},
        {btn_undo, "tip_undo"},       {btn_lancer, "tip_launch"}, {slider_min_size, "tip_min_size"},
    };
    for (const auto& [widget, key] : tips) {
        const std::string text = required_text(ui, "_ui_texts", key);
        if (auto w = widget.lock()) {
            _tooltips.push_back(notices::ToolTip::creer(w, text));
        }
    }
    if (auto sw = fenetre_ ? fenetre_->interrupteur_theme() : nullptr) {
        _tooltips.push_back(notices::ToolTip::creer(sw, texts::design_texte(lang, "tip_theme")));
    }

    const std::string mode = commandes_->_mode_tri_par_defaut();
    commandes_->_definir_mode_tri(mode, false);
    commandes_->_maj_resume_config();

    // The journal is tested before the recovery, which deletes it.
    const fs::path journal = UNDO_JOURNAL_FILE();
    // With an error_code, exists() returns false on a failed check instead of throwing, so
    // start-up carries on as if there were no journal.
    std::error_code ec;
    // The reset must come before the flag below is written; it also drops any earlier warning.
    recuperation_ = {};
    recuperation_.journal_existait = fs::exists(journal, ec);
    if (f.apres_recuperation) {
        // Moved into a local first, since the lambda's capture empties f while the call is being
        // prepared.
        auto attente = std::move(f.apres_recuperation);
        std::weak_ptr<toolkit::KitFrame> weak = page_organize;
        // The lambda holds a raw this, so the page is checked before it is used; if the page is
        // gone, the recovery is not run. It is mutable so that f can be moved out, which makes it
        // good for one call.
        attente([this, f = std::move(f), weak]() mutable {
            if (live(weak)) {
                finir_recuperation(std::move(f));
            }
        });
        return;
    }
    finir_recuperation(std::move(f));
}

void OrganisePage::finir_recuperation(FinitionDemarrage f) {
    // The language of the moment: the recovery may end after a switch.
    const texts::Language lang = *champs_.lang;
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    try {
        recuperation_.resultat = f.recuperer ? f.recuperer() : operations::_recuperer_historique_incomplet();
        // Either sighting is enough: false from finir and true from the recovery gives true, so
        // the warning is still prepared.
        recuperation_.journal_existait = recuperation_.journal_existait || recuperation_.resultat.journal_existait;
    } catch (...) {
        // A journal that breaks the recovery would break every later start
        // the same way: it is kept under another name and start-up goes on.
        log_exception("Reprise au démarrage d'une opération interrompue");
        // Only the result is cleared. journal_existait keeps its value, so a failed recovery still
        // leads to a warning.
        recuperation_.resultat = {};
        if (fs::exists(journal, ec)) {
            if (const auto aside = sorting::move_aside_damaged(journal)) {
                recuperation_.resultat.journal_mis_de_cote = aside.payload;
            }
            if (recuperation_.resultat.journal_mis_de_cote.empty()) {
                log_error("Reprise au démarrage : le journal n'a pas pu être mis de côté.");
            } else {
                log_error("Reprise au démarrage : journal conservé sous " +
                          log_name(recuperation_.resultat.journal_mis_de_cote));
            }
        }
    }

    // Done before the early return below, because the Undo button needs its state even when there
    // was no journal.
    if (f.verifier_etat_undo) {
        f.verifier_etat_undo();
    } else if (auto undo = live(btn_undo)) {
        _verifier_etat_undo_interne(*undo, c_, false);
    }

    if (!recuperation_.journal_existait) {
        return;
    }
    try {
        recuperation_.annulation_possible =
            f.annulation_possible ? f.annulation_possible()
                                  : bouton_undo_actif_enregistre(false);
    } catch (...) {
        log_exception("Reprise au démarrage : état d'annulation illisible");
        // An unreadable state counts as no undo, so the warning does not promise one.
        recuperation_.annulation_possible = false;
    }
    // Stored before the page check, so the warning stays recorded even if it cannot be shown.
    recuperation_.alerte = texte_alerte_recuperation(lang, recuperation_.annulation_possible, recuperation_.resultat);
    auto page = live(page_organize);
    if (!page) {
        return;
    }
    // The timer gets its own copy of the warning and a weak page, so it neither reads this object
    // nor keeps the page alive.
    const AlerteRecuperation alerte = *recuperation_.alerte;
    std::weak_ptr<toolkit::KitFrame> weak = page;
    page->after(ALERTE_RECOVERY_MS, [alerte, show = f.alerte_recovery, weak] {
        if (show) {
            show(alerte);
        } else if (auto p = live(weak)) {
            notices::QUENZAAlert::ouvrir(p, alerte.titre, alerte.message, "warning");
        }
    });
}

}  // namespace quenza::pages
