#pragma once

// The commands the organise page's controls run. The page answers them
// itself (OrganisePage implements this interface); a test hands the page
// one that records the calls, so a click shows what it asked for and
// changes nothing else.

#include "look/palette.h"
#include "texts/language.h"

#include <memory>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitEntry;
class W;
}  // namespace quenza::toolkit

namespace quenza::pages {

using look::Palette;

class ControlCommands {
public:
    virtual ~ControlCommands() = default;

    // Display modes and step help.
    virtual std::string _mode_tri_par_defaut() = 0;
    virtual void _definir_mode_tri(const std::string& mode, bool manuel) = 0;
    virtual void _afficher_aide_etape(int etape) = 0;

    // Steps 1 and 2.
    virtual void _choisir_source() = 0;
    virtual void _choisir_destination() = 0;
    virtual void _planifier_maj_chemins() = 0;
    virtual void _choisir_action(const std::string& mode) = 0;

    // Step 3.
    virtual void _changer_format_mois(const std::string& texte) = 0;
    virtual void _selectionner_toutes_categories() = 0;
    virtual void _deselectionner_toutes_categories() = 0;
    virtual void _maj_config_categorie(const std::string& categorie) = 0;

    // Step 4.
    virtual std::vector<std::string> _periodes_traduites(texts::Language lang) = 0;
    virtual void _maj_min_size_label(double valeur) = 0;
    virtual void _gestion_affichage_periode_custom(const std::string& texte) = 0;
    virtual bool _valider_saisie_date(const std::string& texte) = 0;
    virtual void _gerer_saisie_date(const std::shared_ptr<toolkit::KitEntry>& entree) = 0;
    virtual void _maj_etat_dates_personnalisees() = 0;
    virtual void _afficher_info_nettoyage() = 0;
    virtual void _maj_affichage_filtre_nom() = 0;
    virtual void _afficher_info_filtre_nom() = 0;
    virtual void _choisir_mode_filtre_nom(const std::string& libelle) = 0;

    // Custom date per category.
    virtual void _changer_date_personnalisee_active() = 0;
    virtual void _afficher_info_date_personnalisee() = 0;
    virtual void _selectionner_toutes_categories_date_personnalisee() = 0;
    virtual void _deselectionner_toutes_categories_date_personnalisee() = 0;
    virtual void _changer_categorie_date_personnalisee(const std::string& categorie) = 0;
    virtual void _changer_mode_date_categorie(const std::string& categorie, const std::string& libelle) = 0;
    virtual void _maj_affichage_tri_date_personnalise() = 0;

    // The Enterprise plan row, built into the given parent.
    virtual void _creer_ligne_plan_organiser(const std::shared_ptr<toolkit::W>& parent, const Palette& c) = 0;
    // The plan card and that row, re-texted and shown as the plan stands.
    virtual void _maj_affichage_plan_rangement() = 0;

    // Action bar and configuration summary.
    virtual void _maj_resume_config() = 0;
    virtual void _organiser_simulation() = 0;
    virtual void _organiser_tri() = 0;
    virtual void _basculer_pause_operation() = 0;
    virtual void _arreter_operation() = 0;
    virtual void _annuler_dernier_tri() = 0;
};

}  // namespace quenza::pages
