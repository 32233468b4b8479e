// The last steps of the window's build: tooltips, the starting display
// mode, the summary, the recovery of an interrupted sort with its warning,
// and the Undo state.

#include "app/organise_page.h"

#include "texts/texts.h"
#include "app/ui_support.h"
#include "operations/undo_store.h"
#include "pages/history_data.h"
#include "pages/history_page.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "platform/sort_date.h"
#include "services/alert.h"
#include "services/tooltip.h"
#include "sorting/settings.h"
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

// The two warnings that promise no undo, by language (French for any other).
struct TextesRecuperation {
    const char* rien_a_annuler;
    const char* journal_mis_de_cote;
};

const std::map<std::string, TextesRecuperation>& textes_recuperation() {
    static const std::map<std::string, TextesRecuperation> table{
        {"FR",
         {"Une opération précédente a été interrompue. Elle a été remise en ordre : aucun fichier n'est à remettre "
          "à sa place.",
          "Une opération précédente a été interrompue et son journal n'a pas pu être lu. Il a été mis de côté sous "
          "le nom « {nom} » dans le dossier de données de QUENZA ; aucun fichier n'a été déplacé au démarrage."}},
        {"EN",
         {"A previous operation was interrupted. It has been put in order: no file needs to be put back.",
          "A previous operation was interrupted and its journal could not be read. It was set aside as \"{nom}\" in "
          "the QUENZA data folder; no file was moved at start-up."}},
        {"ES",
         {"Se interrumpió una operación anterior. Se ha puesto en orden: no hay ningún archivo que devolver a su "
          "sitio.",
          "Se interrumpió una operación anterior y su registro no se pudo leer. Se ha apartado como «{nom}» en la "
          "carpeta de datos de QUENZA; no se ha movido ningún archivo al iniciar."}},
        {"IT",
         {"Un'operazione precedente è stata interrotta. È stata rimessa in ordine: nessun file deve tornare al suo "
          "posto.",
          "Un'operazione precedente è stata interrotta e il suo registro non è stato letto. È stato messo da parte "
          "come «{nom}» nella cartella dati di QUENZA; nessun file è stato spostato all'avvio."}},
        {"PT",
         {"Uma operação anterior foi interrompida. Foi posta em ordem: nenhum ficheiro precisa de voltar ao lugar.",
          "Uma operação anterior foi interrompida e o seu registo não pôde ser lido. Foi posto de parte como "
          "«{nom}» na pasta de dados do QUENZA; nenhum ficheiro foi movido no arranque."}},
    };
    return table;
}

services::Couleurs as_couleurs(const Palette& p) {
    services::Couleurs out;
    for (const auto& [name, pair] : p) {
        out[name] = toolkit::Value(toolkit::List{toolkit::Value(pair.light), toolkit::Value(pair.dark)});
    }
    return out;
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

AlerteRecuperation texte_alerte_recuperation(const std::string& lang, bool annulation_possible,
                                             const std::string& journal_mis_de_cote) {
    const Json ui = texts::_ui_texts(lang, lang);
    AlerteRecuperation a;
    a.titre = text_or(ui, "msg_undo_title", "Opération interrompue");
    if (annulation_possible) {
        a.message = text_or(ui, "msg_recovery_interrupted",
                            "Une opération précédente a été interrompue. Les fichiers déjà déplacés peuvent être "
                            "remis à leur emplacement d'origine avec Annuler.");
        return a;
    }
    auto it = textes_recuperation().find(lang);
    const TextesRecuperation& tx = it != textes_recuperation().end() ? it->second : textes_recuperation().at("FR");
    if (journal_mis_de_cote.empty()) {
        a.message = tx.rien_a_annuler;
        return a;
    }
    a.message = tx.journal_mis_de_cote;
    const auto pos = a.message.find("{nom}");
    if (pos != std::string::npos) {
        a.message.replace(pos, 5, journal_mis_de_cote);
    }
    return a;
}

std::string mettre_journal_de_cote(const fs::path& journal) {
    const SortDate now = SortDate::now();
    const std::string stamp = std::to_string(now.year()) + two(now.month()) + two(now.day()) + "-" +
                              two(now.hour()) + two(now.minute()) + two(now.second());
    const std::string base = journal.filename().string() + ".bad-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        const std::error_code ec = platform::rename_no_replace(journal, journal.parent_path() / name);
        if (!ec) {
            return name;
        }
        if (ec != std::errc::file_exists) {
            return {};
        }
    }
    return {};
}

void OrganisePage::finir(FinitionDemarrage f) {
    const std::string lang = *state_.lang;
    const Json ui = texts::_ui_texts(lang, lang);

    _tooltips.clear();
    const std::pair<std::weak_ptr<toolkit::W>, const char*> tips[] = {
        {btn_source, "tip_source"},   {btn_dest, "tip_dest"},     {btn_preview, "tip_preview"},
        {btn_undo, "tip_undo"},       {btn_lancer, "tip_launch"}, {slider_min_size, "tip_min_size"},
    };
    for (const auto& [widget, key] : tips) {
        const std::string text = required_text(ui, "_ui_texts", key);
        if (auto w = widget.lock()) {
            _tooltips.push_back(services::ToolTip::creer(w, text));
        }
    }
    if (auto sw = live(window_.theme_switch)) {
        _tooltips.push_back(services::ToolTip::creer(sw, required_text(texts::_design_texts(lang), "design texts", "tip_theme")));
    }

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
    recuperation_.journal_existait = fs::exists(journal, ec);
    try {
        const operations::RecuperationDemarrage r =
            f.recuperer ? f.recuperer() : operations::_recuperer_historique_incomplet();
        recuperation_.journal_existait = recuperation_.journal_existait || r.journal_existait;
    } catch (...) {
        // A journal that breaks the recovery would break every later start
        // the same way: it is kept under another name and start-up goes on.
        log_exception("Reprise au démarrage d'une opération interrompue");
        if (fs::exists(journal, ec)) {
            recuperation_.journal_mis_de_cote = mettre_journal_de_cote(journal);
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

    if (!recuperation_.journal_existait) {
        return;
    }
    try {
        recuperation_.annulation_possible =
            f.annulation_possible ? f.annulation_possible()
                                  : pages::bouton_undo_actif(operations::_charger_historique_brut(), false);
    } catch (...) {
        log_exception("Reprise au démarrage : état d'annulation illisible");
        recuperation_.annulation_possible = false;
    }
    recuperation_.alerte =
        texte_alerte_recuperation(lang, recuperation_.annulation_possible, recuperation_.journal_mis_de_cote);
    auto page = live(page_organize);
    if (!page) {
        return;
    }
    const AlerteRecuperation alerte = *recuperation_.alerte;
    std::weak_ptr<toolkit::KitFrame> weak = page;
    page->after(ALERTE_RECOVERY_MS, [alerte, show = f.alerte_recovery, weak] {
        if (show) {
            show(alerte);
        } else if (auto p = live(weak)) {
            services::QUENZAAlert::ouvrir(p, alerte.titre, alerte.message, "warning");
        }
    });
}

}  // namespace quenza::app
