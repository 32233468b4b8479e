#include "operations/undo_launch.h"

#include "platform/text_format.h"
#include "sorting/settings.h"

#include <map>
#include <memory>
#include <system_error>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

// The keys the worker reads, with the defaults of their calls. They are
// read once here, on the UI thread: the worker never asks the window.
struct Cle {
    std::string_view cle;
    std::string_view defaut;
};
constexpr Cle CLES_TEXTES[] = {
    {"msg_undo_title", "Annulation"},
    {"msg_undo_none", "Aucune action récente à annuler."},
    {"status_undoing", "⏳ Annulation en cours… {count} / {total}"},
    {"status_undo_restoring", "⏳ Restauration : {count} / {total} fichier(s)…"},
    {"undo_problem_details", "Problèmes d’annulation"},
    {"undo_source_label", "Source"},
    {"undo_destination_label", "Destination"},
    {"undo_extra_problems", "… {n} autre(s) problème(s) non affiché(s)."},
    {"msg_undo_success_title", "Annulation réussie"},
    {"msg_undo_success_body", "L'opération a été annulée. {n} fichier(s) du tri ont été restaurés."},
    {"undo_record_unreadable", ""},
    {"undo_record_partly_read", ""},
    {"recovery_destination_unknown", ""},
};

// A table taken once: the text read at the start, else the call's default.
// A missing key is told apart by asking with an empty default.
TableTextes figer(const std::function<std::string(std::string_view, std::string_view)>& source,
                  std::initializer_list<std::string_view> cles) {
    auto table = std::make_shared<std::map<std::string, std::string, std::less<>>>();
    for (std::string_view cle : cles) {
        std::string texte = source(cle, {});
        if (!texte.empty()) {
            table->emplace(std::string(cle), std::move(texte));
        }
    }
    return [table](std::string_view cle, std::string_view defaut) {
        auto it = table->find(cle);
        return it != table->end() ? it->second : std::string(defaut);
    };
}

}  // namespace

AnnulationDernierTri::AnnulationDernierTri(OperationState& etat, OperationUi& ui, AnnulationUi& fenetre)
    : etat_(etat), ui_(ui), fenetre_(fenetre) {}

void AnnulationDernierTri::_annuler_dernier_tri() {
    if (etat_.operation_en_cours()) {
        return;
    }
    std::error_code ec;
    if (!fs::exists(UNDO_DETAILS_FILE(), ec) && !fs::exists(UNDO_JOURNAL_FILE(), ec)) {
        fenetre_.alerte(ui_.texte("msg_undo_title", "Annulation"),
                        ui_.texte("msg_undo_none", "Aucune action récente à annuler."), "info");
        return;
    }
    std::shared_ptr<OperationRun> run = etat_._marquer_annulation_en_cours();
    if (!run) {
        return;
    }

    UndoWorkerEnv env;
    try {
        ui_.desactiver_boutons();
        fenetre_.desactiver_stop();
        ui_.progression(0.0);
        ui_.texte_pourcentage("0 %");
        fenetre_.effacer_eta();
        ui_.texte_statut(format_text(ui_.texte("status_undoing", "⏳ Annulation en cours… {count} / {total}"),
                                     {{"count", 0}, {"total", 0}}));

        env.lang = ui_.langue();
        auto textes = std::make_shared<std::map<std::string, std::string, std::less<>>>();
        for (const Cle& c : CLES_TEXTES) {
            textes->emplace(std::string(c.cle), ui_.texte(c.cle, c.defaut));
        }
        // The end titles have a default of their own per end.
        for (std::string_view cle : {"msg_error_title", "msg_undo_error"}) {
            if (std::string t = ui_.texte(cle, {}); !t.empty()) {
                textes->emplace(std::string(cle), std::move(t));
            }
        }
        env.textes = [textes](std::string_view cle, std::string_view defaut) {
            auto it = textes->find(cle);
            return it != textes->end() ? it->second : std::string(defaut);
        };
        env.ui_textes = figer([this](std::string_view c, std::string_view d) { return fenetre_.ui_texte(c, d); },
                              {"partial_undo"});
        env.verifier_etat_undo = [this] { fenetre_.verifier_etat_undo(); };
        env.fin_annulation = [this](const FinAnnulation& f) { _fin_annulation(f.kind, f.title, f.body); };
        env.proteges = proteges_;
    } catch (...) {
        // No worker will end this run: give the window back first.
        FinOperation fin(etat_);
        fin.activer_boutons();
        throw;
    }

    etat_._demarrer_worker(run, [env](std::shared_ptr<OperationRun> r) mutable {
        env.poster = r->poster();
        env.checkpoint = r->checkpoint();
        _worker_annuler_dernier_tri(env);
    });
}

void AnnulationDernierTri::_fin_annulation(const std::string& kind, const std::string& title,
                                           const std::string& body) {
    FinOperation fin(etat_);
    fin.activer_boutons();
    const bool succes = kind == "success";
    ui_.progression(succes ? 1.0 : 0.0);
    ui_.texte_pourcentage(succes ? "100 %" : "0 %");
    fenetre_.effacer_eta();
    ui_.texte_statut(ui_.texte("ready", "Prêt"));
    // The records are final now; a reload at the start would show the
    // state before the undo.
    fenetre_.rafraichir_apres_annulation();
    fenetre_.alerte(title, body, kind);
}

}  // namespace quenza::operations
