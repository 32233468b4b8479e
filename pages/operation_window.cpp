/*
 * Drives the main window through an operation: it locks and releases the controls, paints the
 * action bar and handles the ways an operation can end. fins() wraps the end handlers as callbacks
 * for the workers. Each handler takes a FinOperation from the shared operation state, gives the
 * controls back, settles the bar and then opens its window or alert. Most steps go through garde,
 * so one that throws is logged and the following ones still run.
 */
#include "pages/operation_window.h"

#include "operations/ligne_fin.h"
#include "operations/recovery.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "texts/texts.h"
#include "toolkit/core.h"
#include "toolkit/progressbar.h"

#include <algorithm>

namespace quenza::pages {

using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

Value couleur_ou(const look::Palette& c, const std::string& nom, Value repli) {
    auto it = c.find(nom);
    return it != c.end() ? it->second : repli;
}

std::string trim(std::string s) {
    // Blank text is caught here, since substr with npos as its start would throw.
    const auto d = s.find_first_not_of(" \t\r\n");
    if (d == std::string::npos) return {};
    const auto f = s.find_last_not_of(" \t\r\n");
    return s.substr(d, f - d + 1);
}

// An exception_ptr can only be read by rethrowing it. Null gives an empty message, and something
// not derived from std::exception gives a fixed text.
std::string message_exception(const std::exception_ptr& exc) {
    if (!exc) return {};
    try {
        std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erreur inconnue";
    }
}

// A control that is gone or refuses the option is skipped.
void configurer(const std::weak_ptr<W>& w, const Options& o) {
    auto s = w.lock();
    if (!s || !s->winfo_exists()) return;
    try {
        s->configure(o);
    } catch (const std::exception&) {
    }
}

}  // namespace

// The logging call sits inside the catch block, where the exception being handled is still
// current. Nothing is rethrown, so a caller cannot tell that the step failed.
void FenetreOperation::garde(const char* etape, const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        log_exception(std::string("Fin d'opération, étape « ") + etape + " »");
    }
}

operations::FinsOperation FenetreOperation::fins() {
    operations::FinsOperation f;
    // The callbacks hold a plain `this`, so this object must outlive every operation started with
    // them.
    f.fin_traitement = [this](const operations::ResultatOperation& r) { _fin_traitement(r); };
    f.fin_operation_arret = [this](bool sim, const std::optional<std::string>& id) { _fin_operation_arret(sim, id); };
    f.fin_operation_erreur = [this](std::exception_ptr e) { _fin_operation_erreur(std::move(e)); };
    f.fin_operation_injoignable = [this](operations::RacineInjoignable r, const std::optional<std::string>& id) {
        // An unreachable folder ends as a stopped sort, never as a simulation, so its history is
        // relabelled as well; only the alert's text differs.
        _fin_operation_arret(false, id, r);
    };
    return f;
}

// ---- the control lock

void FenetreOperation::_set_controls_state(const std::string& state) {
    const auto c = couleurs();
    const Value gris = couleur_ou(c, "disabled_text", List{"#667085", "#D1D9E6"});
    for (const auto& ctl : controles_.controles) {
        if (ctl.bouton_texte) {
            configurer(ctl.widget, {{"state", state}, {"text_color_disabled", gris}});
        } else {
            configurer(ctl.widget, {{"state", state}});
        }
    }
    if (!controles_.btn_dest.expired()) {
        // The destination button needs more than the general state: a source must have been
        // chosen. A missing or throwing source_choisie counts as no source, so "normal" with no
        // source still leaves the button disabled.
        bool actif = state == "normal";
        if (actif) {
            try {
                actif = controles_.source_choisie && controles_.source_choisie();
            } catch (...) {
                actif = false;
            }
        }
        configurer(controles_.btn_dest, {{"state", actif ? "normal" : "disabled"}});
    }
}

void FenetreOperation::pause_stop(bool actif) {
    const auto c = couleurs();
    const Value fond = actif ? couleur_ou(c, "pause", List{"#FCA5A5", "#E98D8D"})
                             : couleur_ou(c, "disabled", List{"#E5E7EB", "#4A4760"});
    // When inactive, the hover colour equals the background, so the buttons do not react to the
    // pointer.
    const Value survol = actif ? couleur_ou(c, "pause_hover", List{"#F28E8E", "#D97878"}) : fond;
    const std::string etat = actif ? "normal" : "disabled";
    // The label is reset along with the colours, so a text set by bouton_pause during one
    // operation does not carry over to the next.
    configurer(controles_.btn_pause, {{"state", etat},
                                      {"fg_color", fond},
                                      {"hover_color", survol},
                                      {"text_color", "#FFFFFF"},
                                      {"text_color_disabled", "#7B8798"},
                                      {"text", texts::texte(langue(), "btn_pause")}});
    configurer(controles_.btn_stop, {{"state", etat},
                                     {"fg_color", fond},
                                     {"hover_color", survol},
                                     {"text_color", "#FFFFFF"},
                                     {"text_color_disabled", "#7B8798"},
                                     {"text", texts::texte(langue(), "btn_stop")}});
}

void FenetreOperation::desactiver_boutons() {
    if (couleur_en_attente_) {
        // Copied before the reset, which destroys the stored string. Clearing it first means the
        // colour is used once, even if painting it fails.
        const std::string cle = *couleur_en_attente_;
        couleur_en_attente_.reset();
        garde("couleur", [&] {
            configurer(barre_.progress, {{"progress_color", couleur_ou(couleurs(), cle, List{"#A78BFA", "#A78BFA"})}});
        });
    }
    _set_controls_state("disabled");
    // Pause and Stop go the opposite way to the other controls: they are enabled while the rest is
    // locked.
    pause_stop(true);
    for (const auto& b : controles_.boutons_categories_dates) {
        configurer(b, {{"state", "disabled"}});
    }
}

void FenetreOperation::activer_boutons() {
    _set_controls_state("normal");
    garde("pause et stop", [&] { pause_stop(false); });
    // Run after the general unlock, so whatever state a refresh sets is the one that stays. Each
    // is guarded on its own, so one failure does not keep the others from running.
    for (const auto& r : controles_.rafraichissements) {
        if (r) garde("rafraîchissement", r);
    }
}

// ---- the action bar

void FenetreOperation::couleur_progression(std::string_view cle_palette) {
    // Nothing is painted yet: the key waits for desactiver_boutons to apply it, and a second call
    // before then replaces the first.
    couleur_en_attente_ = std::string(cle_palette);
}

void FenetreOperation::texte_statut(const std::string& t) { configurer(barre_.lbl_status, {{"text", t}}); }

void FenetreOperation::bouton_pause(const std::string& t, bool couleurs_blanches) {
    if (couleurs_blanches) {
        // The disabled colour is set to white too, so the label keeps its colour if the button is
        // then disabled.
        configurer(controles_.btn_pause, {{"text", t}, {"text_color", "#FFFFFF"}, {"text_color_disabled", "#FFFFFF"}});
    } else {
        configurer(controles_.btn_pause, {{"text", t}});
    }
}

void FenetreOperation::desactiver_pause_stop() {
    configurer(controles_.btn_pause, {{"state", "disabled"}});
    configurer(controles_.btn_stop, {{"state", "disabled"}});
}

void FenetreOperation::progression(double ratio) {
    auto w = barre_.progress.lock();
    // The cast gives null both for a widget that is gone and for one that is not a progress bar,
    // so either case is skipped.
    if (auto* p = dynamic_cast<toolkit::KitProgressBar*>(w.get()); p && p->winfo_exists()) {
        p->set(ratio);
    }
}

void FenetreOperation::texte_pourcentage(const std::string& t) {
    configurer(barre_.lbl_progress_percent, {{"text", t}});
}

// The ratio and its text are passed separately and must agree: 1.0 with "100 %" after a completed
// run, 0.0 with "0 %" after a stop or an error.
void FenetreOperation::repos_barre(double ratio, const char* pourcentage) {
    garde("barre", [&] { progression(ratio); });
    garde("pourcentage", [&] { texte_pourcentage(pourcentage); });
    garde("temps restant", [&] { _effacer_eta(); });
}

void FenetreOperation::erreur_demarrage(const std::string& message) {
    // The operation never started, so its colour must not be left waiting for the next one.
    couleur_en_attente_.reset();
    notices::QUENZAAlert::ouvrir(fenetre_principale(), texts::texte(langue(), "msg_error_title"),
                                  format_text(texts::ui_texte(langue(), "operation_stopped"),
                                              {{"e", message}}),
                                  "error");
}

// ---- the ends

void FenetreOperation::_fin_traitement(const operations::ResultatOperation& r) {
    // Idle before anything else: whatever a later step raises, a new
    // operation can start and the controls come back (at the latest when
    // `fin` goes out of scope).
    std::optional<operations::FinOperation> fin;
    if (etat_) fin.emplace(*etat_);
    const auto run = fin ? fin->run() : nullptr;
    garde("diagnostic", [&] { boite_noire_fin("terminé"); });
    garde("télémétrie", [&] { telemetrie(r.is_simulation ? "simulation" : "tri", r.fichiers_valides); });
    repos_barre(1.0, "100 %");
    // Until the next operation starts, the bar and its line say what this
    // one did, in the language of the moment.
    const std::size_t nuage = run ? run->donnees().cloud_ignores.size() : 0;
    operations::LigneFin ligne = operations::ligne_fin_traitement(r, nuage);
    garde("statut", [&] { texte_statut(ligne.texte(langue())); });
    // The line is moved away here, so the status text has to be taken from it first.
    if (etat_) etat_->noter_ligne_fin(std::move(ligne));
    // The controls come back before the details are grouped and the summary is built, so neither
    // can hold them back.
    if (fin) fin->activer_boutons();

    // The same translated name goes to both calls below, so the distribution and the grouped
    // details agree on the duplicates folder.
    const std::string nom_doublons = texts::texte(langue(), "folder_duplicates");
    const auto repartition = repartition_affichage(r.repartition, nom_doublons);
    auto groupe = _quenza_regrouper_details(r.details, nom_doublons);
    if (!groupe.non_traites.empty()) {
        garde("assistant", [&] {
            std::string titre = texts::texte(langue(), "summary_unprocessed_title");
            const std::string signe = "⚠️";
            // Every warning sign is removed by its length in bytes, then trim drops the space left
            // behind. A title "⚠️ Non traités" with two files is reported as "Non traités : 2".
            for (auto p = titre.find(signe); p != std::string::npos; p = titre.find(signe)) titre.erase(p, signe.size());
            std::vector<std::string> chemins;
            // The paths are copied because the summary step below moves this list away; with the
            // two steps swapped, there would be nothing left to report.
            for (const auto& u : groupe.non_traites) chemins.push_back(u.path);
            masc_signaler_probleme(trim(titre) + " : " + std::to_string(groupe.non_traites.size()), std::nullopt,
                                   chemins);
        });
    }
    garde("résumé", [&] {
        SummaryWindow::Arguments a;
        a.fichiers_valides = r.fichiers_valides;
        a.doublons = r.doublons;
        a.repartition = repartition;
        a.lang = langue();
        a.is_simulation = r.is_simulation;
        a.erreurs = r.erreurs;
        a.groupes = std::move(groupe.groupes);
        a.non_traites = std::move(groupe.non_traites);
        SummaryWindow::ouvrir(fenetre_principale(), std::move(a), actions_resultats());
    });
}

void FenetreOperation::_fin_operation_arret(bool is_simulation, const std::optional<std::string>& operation_id,
                                           std::optional<operations::RacineInjoignable> injoignable) {
    std::optional<operations::FinOperation> fin;
    if (etat_) fin.emplace(*etat_);
    garde("diagnostic", [&] { boite_noire_fin("arrêté"); });
    // Released ahead of the bar, the history and the alert, so reading a long history does not
    // keep the controls locked.
    if (fin) fin->activer_boutons();
    repos_barre(0.0, "0 %");
    garde("statut", [&] { texte_statut(operations::ligne_fin_arret().texte(langue())); });
    if (etat_) etat_->noter_ligne_fin(operations::ligne_fin_arret());
    // A stopped simulation ends here, with the status line as its only notice: it has no history
    // to relabel and opens no alert.
    if (is_simulation) {
        return;
    }
    // Only the stopped sort's own line is relabelled, and only once it has
    // journalled a file: an earlier sort is never marked stopped.
    if (operation_id && !trim(*operation_id).empty()) {
        garde("historique", [&] {
            const std::string id = trim(*operation_id);
            std::vector<Json> entrees;
            std::vector<Json> transferees;
            for (const auto& e : operations::_charger_historique_brut()) {
                if (!e.is_object()) continue;
                const auto it = e.find("operation_id");
                if (it == e.end()) continue;
                // An identifier stored as something other than a string is compared through its
                // JSON text, so a stored number 42 matches "42". Both sides are trimmed.
                const std::string v = it->is_string() ? it->get<std::string>() : it->dump();
                if (trim(v) != id) continue;
                entrees.push_back(e);
                if (!operations::_transfert_jamais_fait(e)) transferees.push_back(e);
            }
            // A group's lines are all written before its first file moves:
            // those a stop left unmoved are not the sort's files, as the
            // recovery judges them. None moved: the line still records it.
            if (!entrees.empty()) {
                // With five lines of which two never moved, the summary is written from the other
                // three. If none of the five moved, all five are passed, so the stop is still
                // recorded.
                operations::_ecrire_resume_operation(transferees.empty() ? entrees : transferees,
                                                     operations::OperationStatus::Stopped);
            }
        });
    }
    // A stop the user asked for is not an error: titled as what it is.
    garde("alerte", [&] {
        notices::QUENZAAlert::ouvrir(
            fenetre_principale(), texts::texte(langue(), "status_stopped"),
            texts::texte(langue(), !injoignable ? "operation_stopped_body"
                                   : *injoignable == operations::RacineInjoignable::Source
                                       ? "source_unreachable_body"
                                       : "destination_unreachable_body"),
            "warning");
    });
}

void FenetreOperation::_fin_operation_erreur(std::exception_ptr exc, std::function<void()> action_command,
                                             const std::string& action_text) {
    std::optional<operations::FinOperation> fin;
    if (etat_) fin.emplace(*etat_);
    // Read up front because two later steps need it: the alert, which names the file, and the
    // final report.
    const std::optional<std::string> fichier = fin ? fin->fichier_en_cours() : std::nullopt;
    garde("diagnostic", [&] { boite_noire_fin("erreur"); });
    if (fin) fin->activer_boutons();
    repos_barre(0.0, "0 %");
    // Unlike the other ends, an error notes no end line in the state; the status simply returns to
    // its ready text.
    garde("statut", [&] { texte_statut(texts::texte(langue(), "ready")); });
    const std::string detail = message_exception(exc);
    garde("alerte", [&] {
        std::string message = format_text(texts::ui_texte(langue(), "operation_stopped"),
                                          {{"e", detail}});
        if (fichier) {
            message += "\n\n" + format_text(texts::texte(langue(), "v31_err_file"), {{"f", *fichier}});
        }
        std::function<void()> action = std::move(action_command);
        std::string libelle = action_text;
        // An action given by the caller wins. Without one, a known file gets a button that opens
        // its location; with neither, the alert has no action.
        if (!action && fichier) {
            const fs::path chemin = chemin_texte(*fichier);
            // The path is captured by value because the button may be pressed long after this
            // handler has returned.
            action = [this, chemin] { ouvrir_dossier_fichier(chemin); };
            libelle = texts::texte(langue(), "v31_open_location");
        }
        notices::QUENZAAlert::ouvrir(fenetre_principale(), texts::texte(langue(), "msg_error_title"), message, "error",
                                      std::move(action), libelle);
    });
    // A step of its own after the alert, so the problem is still reported when the alert could not
    // be opened.
    garde("assistant", [&] { masc_signaler_probleme(detail, fichier, {}); });
}

}  // namespace quenza::pages
