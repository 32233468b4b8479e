/*
 * Builds a set of organise-page commands that write each call into a shared journal instead of
 * acting on the page. Small factories make the handlers that need just a name or one text; those
 * that return a value or take other arguments are written out one by one. Arguments become text
 * before they are stored, so a journal can be compared as plain strings. The period list is the
 * one answer computed for real; the other answers are fixed.
 */
#include "pages/control_commands.h"

#include "pages/organise_rules.h"
#include "platform/sort_date.h"
#include "toolkit/entry.h"

#include <cstdint>
#include <sstream>

namespace quenza::pages {

// Appends, so entries stand in call order and repeated calls each keep their own entry.
void JournalCommandes::noter(std::string nom, std::vector<std::string> arguments) {
    appels_.push_back({std::move(nom), std::move(arguments)});
}

// Names a widget by its address, in decimal, not by its content: the same live widget gives the
// same text, but an address may serve again once the widget is destroyed.
std::string identite_widget(const toolkit::W* widget) {
    std::ostringstream out;
    out << "widget@" << reinterpret_cast<std::uintptr_t>(widget);
    return out.str();
}

std::vector<std::string> periodes_traduites(texts::Language lang) {
    return pages::_periodes_traduites(lang, SortDate::now().year());
}

ControlCommands commandes_enregistrees(std::shared_ptr<JournalCommandes> journal) {
    ControlCommands c;
    // The handler holds the journal through its own shared pointer, so the journal can outlive the
    // caller's copy. The name is kept as a bare pointer and must be a string literal or live as
    // long as the handler.
    auto note0 = [journal](const char* nom) {
        return [journal, nom] { journal->noter(nom); };
    };
    auto note1 = [journal](const char* nom) {
        return [journal, nom](const std::string& a) { journal->noter(nom, {a}); };
    };

    c._mode_tri_par_defaut = [journal] {
        journal->noter("_mode_tri_par_defaut");
        return std::string("avance");
    };
    c._definir_mode_tri = [journal](const std::string& mode, bool manuel) {
        journal->noter("_definir_mode_tri", {mode, manuel ? "true" : "false"});
    };
    c._afficher_aide_etape = [journal](int etape) { journal->noter("_afficher_aide_etape", {std::to_string(etape)}); };

    c._choisir_source = note0("_choisir_source");
    c._choisir_destination = note0("_choisir_destination");
    c._planifier_maj_chemins = note0("_planifier_maj_chemins");
    c._choisir_action = note1("_choisir_action");

    c._changer_format_mois = note1("_changer_format_mois");
    c._selectionner_toutes_categories = note0("_selectionner_toutes_categories");
    c._deselectionner_toutes_categories = note0("_deselectionner_toutes_categories");
    c._maj_config_categorie = note1("_maj_config_categorie");

    // Records the language, then returns the real labels, so a period menu can be filled.
    c._periodes_traduites = [journal](texts::Language lang) {
        journal->noter("_periodes_traduites", {lang.str()});
        return periodes_traduites(lang);
    };
    // Default stream formatting keeps six significant digits: 512.0 is noted as "512" and
    // 1234567.0 as "1.23457e+06".
    c._maj_min_size_label = [journal](double v) {
        std::ostringstream out;
        out << v;
        journal->noter("_maj_min_size_label", {out.str()});
    };
    c._gestion_affichage_periode_custom = note1("_gestion_affichage_periode_custom");
    // Accepts any text once recorded; the date rules of the typing filter do not run here.
    c._valider_saisie_date = [journal](const std::string& texte) {
        journal->noter("_valider_saisie_date", {texte});
        return true;
    };
    c._gerer_saisie_date = [journal](const std::shared_ptr<toolkit::KitEntry>& e) {
        journal->noter("_gerer_saisie_date", {identite_widget(e.get())});
    };
    c._maj_etat_dates_personnalisees = note0("_maj_etat_dates_personnalisees");
    c._afficher_info_nettoyage = note0("_afficher_info_nettoyage");
    c._maj_affichage_filtre_nom = note0("_maj_affichage_filtre_nom");
    c._afficher_info_filtre_nom = note0("_afficher_info_filtre_nom");
    c._choisir_mode_filtre_nom = note1("_choisir_mode_filtre_nom");

    c._changer_date_personnalisee_active = note0("_changer_date_personnalisee_active");
    c._afficher_info_date_personnalisee = note0("_afficher_info_date_personnalisee");
    c._selectionner_toutes_categories_date_personnalisee = note0("_selectionner_toutes_categories_date_personnalisee");
    c._deselectionner_toutes_categories_date_personnalisee =
        note0("_deselectionner_toutes_categories_date_personnalisee");
    c._changer_categorie_date_personnalisee = note1("_changer_categorie_date_personnalisee");
    c._changer_mode_date_categorie = [journal](const std::string& cat, const std::string& libelle) {
        journal->noter("_changer_mode_date_categorie", {cat, libelle});
    };
    c._maj_affichage_tri_date_personnalise = note0("_maj_affichage_tri_date_personnalise");

    // The palette is left out of the record; the parent is noted by address.
    c._creer_ligne_plan_organiser = [journal](const std::shared_ptr<toolkit::W>& parent, const Palette&) {
        journal->noter("_creer_ligne_plan_organiser", {identite_widget(parent.get())});
    };
    c._maj_affichage_plan_rangement = note0("_maj_affichage_plan_rangement");

    c._maj_resume_config = note0("_maj_resume_config");
    c._organiser_simulation = note0("_organiser_simulation");
    c._organiser_tri = note0("_organiser_tri");
    c._basculer_pause_operation = note0("_basculer_pause_operation");
    c._arreter_operation = note0("_arreter_operation");
    c._annuler_dernier_tri = note0("_annuler_dernier_tri");
    return c;
}

}  // namespace quenza::pages
