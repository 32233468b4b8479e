#pragma once

// What the operation engine shows through the main window: the control
// lock, the action bar's progress and texts, and a worker that could not
// start. The engine asks the window for nothing: the configuration of an
// operation is captured and checked by whoever starts it and handed to the
// start. The engine never includes a widget: the window implements this and
// tests use a double. Every call is made on the UI thread except the two
// diagnostics calls, which the worker makes.

#include "sorting/operation_config.h"
#include "texts/language.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quenza::operations {

class OperationUi {
public:
    virtual ~OperationUi() = default;

    // The control lock: locks the window and makes Pause and Stop live; the
    // unlock re-enables and refreshes the dependent displays. The engine
    // resets its pause and stop flags itself, before the unlock.
    virtual void desactiver_boutons() = 0;
    virtual void activer_boutons() = 0;

    // Action bar.
    virtual void couleur_progression(std::string_view cle_palette) = 0;  // "cyan" or "accent"
    virtual void texte_statut(const std::string& texte) = 0;
    // Pause button label; `couleurs_blanches` also sets both text colours
    // to "#FFFFFF" (on resume).
    virtual void bouton_pause(const std::string& texte, bool couleurs_blanches) = 0;
    virtual void desactiver_pause_stop() = 0;
    virtual void progression(double ratio) = 0;
    virtual void texte_pourcentage(const std::string& texte) = 0;
    // Time-left estimate; the engine ignores what it raises.
    virtual void maj_eta(double ratio) = 0;

    // The interface language of the texts the engine shows.
    virtual texts::Language langue() const { return {}; }

    // A worker thread could not be started: an error alert.
    virtual void erreur_demarrage(const std::string& message) = 0;

    // Diagnostics recorder, called on the worker thread: the start of an
    // operation (with its configuration snapshot, which says its folders and
    // action; null for a run without one) and the file it works on. The
    // phase text comes from the UI thread.
    virtual void boite_noire_nouvelle_operation(const sorting::OperationConfig* /*config*/) {}
    virtual void boite_noire_fichier(const std::filesystem::path& /*chemin*/) {}
    virtual void boite_noire_phase(const std::string& /*phase*/) {}
};

}  // namespace quenza::operations
