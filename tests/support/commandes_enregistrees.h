/*
 * Turns each command a page issues into a line of text data that a test can compare. An override
 * passes its name and its arguments, written as strings, through the private noter helper to a
 * journal held by shared pointer. The test creates the journal, hands it to
 * commandes_enregistrees, gives the resulting table to the page, drives the controls and then
 * reads appels(). Calling vider() between steps drops the calls made so far, such as those from
 * building the page.
 */
#pragma once

// A command table for the organise page whose commands only record their
// calls (name and arguments) and change nothing: a control then does
// nothing visible, and the test sees what it asked for. Header-only, so
// only the tests that link the pages pull it in.

#include "pages/control_commands.h"
#include "pages/organise_rules.h"
#include "toolkit/entry.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quenza::test {

// One recorded call.
struct AppelCommande {
    std::string nom;
    std::vector<std::string> arguments;
    // Compares the name and then the arguments by count, order and text, so whole call lists can
    // be checked with one ==.
    bool operator==(const AppelCommande&) const = default;
};

// Keeps calls in the order they arrive, repeats included. It has no lock, so recording and reading
// belong on one thread.
class JournalCommandes {
public:
    void noter(std::string nom, std::vector<std::string> arguments = {}) {
        appels_.push_back({std::move(nom), std::move(arguments)});
    }
    // Refers to the live list, not a snapshot: later calls show up in it and may invalidate
    // iterators or references to its elements. Copy it to compare before and after.
    const std::vector<AppelCommande>& appels() const { return appels_; }
    void vider() { appels_.clear(); }

private:
    std::vector<AppelCommande> appels_;
};

// How a recorded widget argument is written: its address, so a test can
// tell which widget was passed.
inline std::string identite_widget(const toolkit::W* widget) {
    std::ostringstream out;
    // The integer cast makes the stream print the address in decimal, so address 0x1000 gives
    // "widget@4096". Expected values should be built with this same function.
    out << "widget@" << reinterpret_cast<std::uintptr_t>(widget);
    return out.str();
}

// Its queries answer what no handler means: the display mode "avance", the
// periods of the text table, and every date edit accepted.
class CommandesEnregistrees final : public pages::ControlCommands {
public:
    // The journal must not be null, as noter dereferences it unchecked. Shared ownership lets the
    // test read the calls after the table is destroyed.
    explicit CommandesEnregistrees(std::shared_ptr<JournalCommandes> journal) : journal_(std::move(journal)) {}

    std::string _mode_tri_par_defaut() override {
        noter("_mode_tri_par_defaut");
        return "avance";
    }
    void _definir_mode_tri(const std::string& mode, bool manuel) override {
        // The flag is written as a word, so ("avance", true) is recorded as {"avance", "true"}.
        noter("_definir_mode_tri", {mode, manuel ? "true" : "false"});
    }
    void _afficher_aide_etape(int etape) override { noter("_afficher_aide_etape", {std::to_string(etape)}); }

    void _choisir_source() override { noter("_choisir_source"); }
    void _choisir_destination() override { noter("_choisir_destination"); }
    void _planifier_maj_chemins() override { noter("_planifier_maj_chemins"); }
    void _choisir_action(const std::string& mode) override { noter("_choisir_action", {mode}); }

    void _changer_format_mois(const std::string& texte) override { noter("_changer_format_mois", {texte}); }
    void _selectionner_toutes_categories() override { noter("_selectionner_toutes_categories"); }
    void _deselectionner_toutes_categories() override { noter("_deselectionner_toutes_categories"); }
    void _maj_config_categorie(const std::string& categorie) override {
        noter("_maj_config_categorie", {categorie});
    }

    std::vector<std::string> _periodes_traduites(texts::Language lang) override {
        noter("_periodes_traduites", {lang.str()});
        // Takes the real periods for the language asked for, so the caller gets a usable list; the
        // journal keeps only the language.
        return pages::periodes_traduites(lang);
    }
    void _maj_min_size_label(double valeur) override {
        std::ostringstream out;
        // Default stream format: six significant digits and no trailing zeros, so 10.0 is recorded
        // as "10", 2.5 as "2.5" and 1234567.0 as "1.23457e+06".
        out << valeur;
        noter("_maj_min_size_label", {out.str()});
    }
    void _gestion_affichage_periode_custom(const std::string& texte) override {
        noter("_gestion_affichage_periode_custom", {texte});
    }
    bool _valider_saisie_date(const std::string& texte) override {
        noter("_valider_saisie_date", {texte});
        return true;
    }
    void _gerer_saisie_date(const std::shared_ptr<toolkit::KitEntry>& entree) override {
        // Records which entry was passed, not its text. The journal does not keep the entry alive,
        // so compare addresses while the widget still exists.
        noter("_gerer_saisie_date", {identite_widget(entree.get())});
    }
    void _maj_etat_dates_personnalisees() override { noter("_maj_etat_dates_personnalisees"); }
    void _afficher_info_nettoyage() override { noter("_afficher_info_nettoyage"); }
    void _maj_affichage_filtre_nom() override { noter("_maj_affichage_filtre_nom"); }
    void _afficher_info_filtre_nom() override { noter("_afficher_info_filtre_nom"); }
    void _choisir_mode_filtre_nom(const std::string& libelle) override {
        noter("_choisir_mode_filtre_nom", {libelle});
    }

    void _changer_date_personnalisee_active() override { noter("_changer_date_personnalisee_active"); }
    void _afficher_info_date_personnalisee() override { noter("_afficher_info_date_personnalisee"); }
    void _selectionner_toutes_categories_date_personnalisee() override {
        noter("_selectionner_toutes_categories_date_personnalisee");
    }
    void _deselectionner_toutes_categories_date_personnalisee() override {
        noter("_deselectionner_toutes_categories_date_personnalisee");
    }
    void _changer_categorie_date_personnalisee(const std::string& categorie) override {
        noter("_changer_categorie_date_personnalisee", {categorie});
    }
    void _changer_mode_date_categorie(const std::string& categorie, const std::string& libelle) override {
        noter("_changer_mode_date_categorie", {categorie, libelle});
    }
    void _maj_affichage_tri_date_personnalise() override { noter("_maj_affichage_tri_date_personnalise"); }

    void _creer_ligne_plan_organiser(const std::shared_ptr<toolkit::W>& parent, const pages::Palette&) override {
        // Only the parent is recorded; the palette is left unnamed and ignored, and no row is
        // added to the parent.
        noter("_creer_ligne_plan_organiser", {identite_widget(parent.get())});
    }
    void _maj_affichage_plan_rangement() override { noter("_maj_affichage_plan_rangement"); }

    void _maj_resume_config() override { noter("_maj_resume_config"); }
    void _organiser_simulation() override { noter("_organiser_simulation"); }
    void _organiser_tri() override { noter("_organiser_tri"); }
    void _basculer_pause_operation() override { noter("_basculer_pause_operation"); }
    void _arreter_operation() override { noter("_arreter_operation"); }
    void _annuler_dernier_tri() override { noter("_annuler_dernier_tri"); }

private:
    // With no arguments given, the recorded list is empty, so such a call equals {name, {}}.
    void noter(const char* nom, std::vector<std::string> arguments = {}) { journal_->noter(nom, std::move(arguments)); }

    std::shared_ptr<JournalCommandes> journal_;
};

// The page's commands recording into `journal`.
inline std::unique_ptr<pages::ControlCommands> commandes_enregistrees(std::shared_ptr<JournalCommandes> journal) {
    // The pointer is moved into the table, which offers no way to get it back: a test must keep
    // its own copy to read the calls.
    return std::make_unique<CommandesEnregistrees>(std::move(journal));
}

}  // namespace quenza::test
