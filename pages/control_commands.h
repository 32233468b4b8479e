#pragma once

// The commands the organise page and its action bar run. Every control
// calls through one table, read at the moment of the click, so a handler
// set in the table after the window is built is the one that runs.
//
// Until the organise-page handlers and the launch commands are plugged in,
// commandes_enregistrees() gives a table whose entries only record their
// calls (name and arguments) and change nothing: a control then does
// nothing visible, and tests can see what it asked for.

#include "look/palette.h"
#include "platform/json.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitEntry;
class W;
}  // namespace quenza::toolkit

namespace quenza::pages {

using look::Palette;

struct ControlCommands {
    // Display modes and step help.
    std::function<std::string()> _mode_tri_par_defaut;
    std::function<void(const std::string& mode, bool manuel)> _definir_mode_tri;
    std::function<void(int etape)> _afficher_aide_etape;

    // Steps 1 and 2.
    std::function<void()> _choisir_source;
    std::function<void()> _choisir_destination;
    std::function<void()> _planifier_maj_chemins;
    std::function<void(const std::string& mode)> _choisir_action;

    // Step 3.
    std::function<void(const std::string& texte)> _changer_format_mois;
    std::function<void()> _selectionner_toutes_categories;
    std::function<void()> _deselectionner_toutes_categories;
    std::function<void(const std::string& categorie)> _maj_config_categorie;

    // Step 4.
    std::function<std::vector<std::string>(texts::Language lang)> _periodes_traduites;
    std::function<void(double valeur)> _maj_min_size_label;
    std::function<void(const std::string& texte)> _gestion_affichage_periode_custom;
    std::function<bool(const std::string& texte)> _valider_saisie_date;
    std::function<void(const std::shared_ptr<toolkit::KitEntry>& entree)> _gerer_saisie_date;
    std::function<void()> _maj_etat_dates_personnalisees;
    std::function<void()> _afficher_info_nettoyage;
    std::function<void()> _maj_affichage_filtre_nom;
    std::function<void()> _afficher_info_filtre_nom;
    std::function<void(const std::string& libelle)> _choisir_mode_filtre_nom;

    // Custom date per category.
    std::function<void()> _changer_date_personnalisee_active;
    std::function<void()> _afficher_info_date_personnalisee;
    std::function<void()> _selectionner_toutes_categories_date_personnalisee;
    std::function<void()> _deselectionner_toutes_categories_date_personnalisee;
    std::function<void(const std::string& categorie)> _changer_categorie_date_personnalisee;
    std::function<void(const std::string& categorie, const std::string& libelle)> _changer_mode_date_categorie;
    std::function<void()> _maj_affichage_tri_date_personnalise;

    // The Enterprise plan row, built into the given parent.
    std::function<void(const std::shared_ptr<toolkit::W>& parent, const Palette& c)> _creer_ligne_plan_organiser;
    // The plan card and that row, re-texted and shown as the plan stands.
    std::function<void()> _maj_affichage_plan_rangement;

    // Action bar and configuration summary.
    std::function<void()> _maj_resume_config;
    std::function<void()> _organiser_simulation;
    std::function<void()> _organiser_tri;
    std::function<void()> _basculer_pause_operation;
    std::function<void()> _arreter_operation;
    std::function<void()> _annuler_dernier_tri;
};

// One recorded call.
struct AppelCommande {
    std::string nom;
    std::vector<std::string> arguments;
    bool operator==(const AppelCommande&) const = default;
};

class JournalCommandes {
public:
    void noter(std::string nom, std::vector<std::string> arguments = {});
    const std::vector<AppelCommande>& appels() const { return appels_; }
    void vider() { appels_.clear(); }

private:
    std::vector<AppelCommande> appels_;
};

// How a recorded widget argument is written: its address, so a test can
// tell which widget was passed.
std::string identite_widget(const toolkit::W* widget);

// The five period texts of `lang`, "{year}" replaced by the current year.
std::vector<std::string> periodes_traduites(texts::Language lang);

// A table whose commands record into `journal` and do nothing else. Its
// queries answer what no handler means: the display mode "avance", the
// periods of the text table, an empty custom-date text table (every text
// then takes its French default), and every date edit accepted.
ControlCommands commandes_enregistrees(std::shared_ptr<JournalCommandes> journal);

}  // namespace quenza::pages
