/*
 * Stands in for the engine's window with plain fields: its overrides keep the last argument,
 * append it to a list or count the call, and a test reads the fields afterwards. Flags set
 * beforehand make two of the calls throw after they have been recorded. The mutex covers the file
 * notes and the count of new operations is atomic; the other fields have no synchronisation, so
 * read them once no other thread is calling in.
 */
#pragma once

// A window double for the operation engine: records what the engine shows
// and lets a test make a widget step fail.

#include "operations/operation_ui.h"
#include "texts/texts.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenza::test {

class FakeOperationUi : public operations::OperationUi {
public:
    // The live interface language, and its text of a key: what the engine
    // is expected to show.
    texts::Language lang;
    texts::Language langue() const override { return lang; }
    std::string tx(std::string_view cle) const { return texts::texte(lang, cle); }

    void desactiver_boutons() override {
        ++verrouillages;
        verrouille = true;
    }
    void activer_boutons() override {
        ++deverrouillages;
        // Throws after counting but before the state changes: a failed unlock leaves verrouille
        // true, so a test can tell an attempt from a success.
        if (activer_echoue) {
            throw std::runtime_error("bad window path name");
        }
        verrouille = false;
    }

    void couleur_progression(std::string_view cle) override { couleur = std::string(cle); }
    void texte_statut(const std::string& t) override { statuts.push_back(t); }
    void bouton_pause(const std::string& t, bool blanches) override {
        pause_label = t;
        pause_blanc = blanches;
    }
    void desactiver_pause_stop() override { pause_stop_actifs = false; }
    void progression(double r) override { barre = r; }
    void texte_pourcentage(const std::string& t) override { pourcentage = t; }
    void maj_eta(double r) override {
        // Stored before the throw, so the value stays visible when the step fails.
        eta = r;
        if (eta_echoue) {
            throw std::runtime_error("eta");
        }
    }
    void erreur_demarrage(const std::string& message) override { erreurs.push_back(message); }

    void boite_noire_nouvelle_operation(const sorting::OperationConfig*) override { ++nouvelles_operations; }
    void boite_noire_fichier(const std::filesystem::path& chemin) override {
        // A reader of fichiers_notes must hold this mutex too while a worker may still be adding
        // to it.
        std::lock_guard<std::mutex> lock(mutex);
        fichiers_notes.push_back(chemin.string());
    }
    void boite_noire_phase(const std::string& phase) override { phases.push_back(phase); }

    // Scripted answers.
    bool activer_echoue = false;
    bool eta_echoue = false;

    // What was shown.
    int verrouillages = 0;
    int deverrouillages = 0;
    bool verrouille = false;
    std::string couleur;
    std::vector<std::string> statuts;
    std::string pause_label;
    bool pause_blanc = false;
    // Nothing here sets it back to true, so a single call leaves its mark.
    bool pause_stop_actifs = true;
    double barre = -1.0;
    std::string pourcentage;
    double eta = -1.0;
    std::vector<std::string> erreurs;
    std::atomic<int> nouvelles_operations{0};
    std::mutex mutex;
    std::vector<std::string> fichiers_notes;
    std::vector<std::string> phases;
};

}  // namespace quenza::test
