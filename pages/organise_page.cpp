/*
 * Turns clicks on the organise page into stored choices, redraws the widgets that show them, and
 * gathers them into the values an operation is checked and launched with. The folder, action,
 * category and month handlers store the choice first and refresh afterwards, because the refreshes
 * read the stored fields. The summary, the launch checks and the capture all read the controls
 * through valeurs_controles(). Widgets are held weakly and locked at each use, so a handler can
 * run before its widget is built or after it is gone. Other commands are forwarded to options_ or
 * to the host when there is one.
 */
#include "pages/organise_page.h"

#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/slider.h"
#include "toolkit/variables.h"

#include <QDir>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quenza::pages {

using toolkit::KitError;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;

namespace {

// The order inside the list carries the meaning: clair comes first and sombre second, so swapping
// them would exchange the two appearances.
Value paire(const char* clair, const char* sombre) { return Value(List{clair, sombre}); }

// The colours the page uses, for a palette that lacks some.
const look::Palette& couleurs_page() {
    // Built once, on the first call. The eight keys cover every name the handlers below pass to
    // look::couleur, so a new name used there needs its pair here as well.
    static const look::Palette c = {
        {"accent", paire("#A78BFA", "#A78BFA")},   {"accent_hover", paire("#9270E8", "#8B6FE8")},
        {"border", paire("#D9E3F0", "#2B3D5B")},   {"cyan", paire("#93C5FD", "#7DB5F8")},
        {"cyan_dark", paire("#6A9EE5", "#0B8CC4")}, {"muted", paire("#70819A", "#91A4BF")},
        {"surface2", paire("#F1F5FB", "#1D2B45")}, {"white", paire("#FFFFFF", "#FFFFFF")},
    };
    return c;
}

// The label's width measure: its font's when it is a toolkit font, else 7
// pixels a character.
MesureTexte mesure_label(const toolkit::W& label) {
    // A label that cannot report its font, or whose font is not a KitFont, must still get a
    // measure, so both failures fall through to the estimate.
    try {
        const Value f = label.cget("font");
        if (const auto* font = f.get_if<std::shared_ptr<toolkit::KitFont>>(); font && *font) {
            // The lambda holds its own shared pointer to the font, so the measure stays usable
            // even if the label is given another font or destroyed.
            auto police = *font;
            return [police](const std::string& s) { return police->measure(Value(s)); };
        }
    } catch (const KitError&) {
    } catch (const std::out_of_range&) {
    }
    return mesure_estimee;
}

// Reads the option back from the widget before writing, so that calling it repeatedly with the
// same value triggers no configure.
void configurer_si_change(toolkit::W& w, const std::string& option, const Value& valeur) {
    if (w.cget(option) != valeur) {
        w.configure({{option, valeur}});
    }
}

}  // namespace

// The choice of commandes_ tests the member, not the parameter, which has already been moved from.
// This relies on commandes_donnees_ being declared before commandes_ in the class; reversing those
// declarations would read an unbuilt pointer.
OrganisePage::OrganisePage(FenetreOrganiser* fenetre, Champs champs, std::unique_ptr<ControlCommands> commandes,
                           SourceCouleurs couleurs)
    : fenetre_(fenetre),
      champs_(std::move(champs)),
      commandes_donnees_(std::move(commandes)),
      commandes_(commandes_donnees_ ? commandes_donnees_.get() : this),
      couleurs_(std::move(couleurs)) {
    // From here on champs_.lang is never null, which is why the other methods dereference it
    // without a test. The address of lang_propre_ stays valid because the page cannot be copied.
    if (!champs_.lang) champs_.lang = &lang_propre_;
}

// A palette source given to the constructor wins; otherwise the palette is looked up from the main
// window at each call, so a change of colours is seen at the next refresh.
look::Palette OrganisePage::couleurs() const {
    if (couleurs_) {
        return couleurs_();
    }
    return notices::_app_et_palette(fenetre_racine()).second;
}

// Prefers the window set in racine, else climbs the masters from the page frame to the topmost
// widget. The result is null when neither is alive, and _planifier_maj_chemins tests for that.
std::shared_ptr<toolkit::W> OrganisePage::fenetre_racine() const {
    if (auto r = racine.lock()) {
        return r;
    }
    // The window the page was built into.
    std::shared_ptr<toolkit::W> w = page_organize.lock();
    while (w && w->master_ptr()) {
        w = w->master_ptr();
    }
    return w;
}

std::string OrganisePage::texte(std::string_view cle) const { return texts::texte(*champs_.lang, cle); }

// A handler installed with set_alerte replaces the dialog entirely: the two are never both shown.
void OrganisePage::alerte(const RefusLancement& r) {
    if (alerte_) {
        alerte_(r.titre, r.message, r.kind);
        return;
    }
    notices::QUENZAAlert::ouvrir(fenetre_racine(), r.titre, r.message, r.kind);
}

// ---- folders

std::string dossier_depart_choix(ChoixDossier choix, const std::string& source, const std::string& destination,
                                 const std::string& accueil) {
    // The error_code overload makes an unreadable or missing path count as "not a folder" instead
    // of throwing. An empty string is refused before the file system is asked.
    auto dossier = [](const std::string& p) {
        std::error_code ec;
        return !p.empty() && std::filesystem::is_directory(std::filesystem::path(p), ec);
    };
    if (choix == ChoixDossier::Source) {
        return dossier(source) ? source : accueil;
    }
    if (dossier(destination)) {
        return destination;
    }
    if (dossier(source)) {
        // With a source of "/data/photos/", normalising keeps the trailing separator, so the path
        // has no file name and the first parent_path() only strips it to "/data/photos". The
        // second one then gives "/data". Without the first step the chooser would open inside the
        // source, not beside it.
        std::filesystem::path p = std::filesystem::path(source).lexically_normal();
        if (!p.has_filename()) {
            p = p.parent_path();  // a trailing separator
        }
        const std::filesystem::path parent = p.parent_path();
        if (dossier(parent.string())) {
            return parent.string();
        }
    }
    return accueil;
}

std::string dossier_accueil() { return QDir::homePath().toStdString(); }

// A cancelled dialog returns an empty path and leaves the earlier choice, the labels and the
// summary as they were.
void OrganisePage::_choisir_source() {
    const std::string choisi = toolkit::askdirectory(
        {{"initialdir", dossier_depart_choix(ChoixDossier::Source, dossier_source_,
                                             dossier_destination_, dossier_accueil())}});
    if (choisi.empty()) {
        return;
    }
    dossier_source_ = choisi;
    // The destination button becomes usable once a source is chosen; cancelling a later source
    // dialog does not disable it again.
    if (auto dest = btn_dest.lock()) {
        dest->configure({{"state", "normal"}});
    }
    _mettre_a_jour_chemins_affiches();
    _maj_resume_config();
}

void OrganisePage::_choisir_destination() {
    const std::string choisi = toolkit::askdirectory(
        {{"initialdir", dossier_depart_choix(ChoixDossier::Destination, dossier_source_,
                                             dossier_destination_, dossier_accueil())}});
    if (choisi.empty()) {
        return;
    }
    dossier_destination_ = choisi;
    _mettre_a_jour_chemins_affiches();
    _maj_resume_config();
}

// maj_chemins_id_ doubles as the "refresh pending" flag: while it holds a timer id, further calls
// return at once. If ten resize events arrive within 80 ms, the first starts the timer and the
// other nine do nothing.
void OrganisePage::_planifier_maj_chemins() {
    if (maj_chemins_id_) {
        return;
    }
    // The timer is set on the main window, with the source label as a substitute when no window is
    // found. With neither, nothing is marked as pending, so a later call can try again.
    std::shared_ptr<toolkit::W> hote = fenetre_racine();
    if (!hote) {
        hote = lbl_source_path.lock();
    }
    if (!hote) {
        return;
    }
    try {
        maj_chemins_id_ = hote->after(80, [vie = std::weak_ptr<int>(vie_), this] {
            // The weak token is tested before `this` is touched, since the timer can fire after
            // the page is destroyed.
            if (vie.lock()) {
                _mettre_a_jour_chemins_affiches();
            }
        });
    } catch (const KitError&) {
        // A timer that could not be set must not leave the flag raised, or every later refresh
        // request would be ignored.
        maj_chemins_id_.reset();
    } catch (const std::runtime_error&) {
        maj_chemins_id_.reset();
    }
}

void OrganisePage::_mettre_a_jour_chemins_affiches() {
    // Cleared before the early return below, so a refresh that finds no labels does not block the
    // next one. A direct call also clears it, even if a timer is still waiting; that timer then
    // just refreshes once more.
    maj_chemins_id_.reset();
    auto source = lbl_source_path.lock();
    auto dest = lbl_dest_path.lock();
    if (!source || !dest) {
        return;
    }
    const look::Palette c = look::completee(couleurs(), couleurs_page());
    const std::string aucun = texte("no_folder");
    const struct {
        toolkit::W* label;
        const std::string* chemin;
        std::string_view prefixe;
    } lignes[] = {{source.get(), &dossier_source_, PREFIXE_SOURCE},
                  {dest.get(), &dossier_destination_, PREFIXE_DESTINATION}};
    for (const auto& l : lignes) {
        // The try is inside the loop so that a failure on the source label does not keep the
        // destination label from being refreshed.
        try {
            const std::string texte_label =
                _raccourcir_chemin_affiche(*l.chemin, l.prefixe, l.label->winfo_width(), mesure_label(*l.label), aucun);
            // Only a real change reconfigures: a new text resizes the label,
            // which would ask for another refresh.
            configurer_si_change(*l.label, "text", Value(texte_label));
            // An empty path is drawn in "muted" and a chosen one in "cyan".
            configurer_si_change(*l.label, "text_color", look::couleur(c, l.chemin->empty() ? "muted" : "cyan"));
        } catch (const KitError&) {
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    }
}

// ---- action, categories, month naming

void OrganisePage::_choisir_action(const std::string& mode) {
    if (mode != "move" && mode != "copy") {
        return;  // never fall back on the destructive choice
    }
    // Stored before the two refreshes, which both read action_mode_.
    action_mode_ = mode;
    _mettre_a_jour_style_action();
    _maj_resume_config();
}

void OrganisePage::_mettre_a_jour_style_action() {
    auto move = btn_action_move.lock();
    if (!move) {
        return;
    }
    const look::Palette c = look::completee(couleurs(), couleurs_page());
    // An empty optional compares unequal to both words, so before the first click both buttons get
    // the unselected "surface2" look. Once a mode is chosen, exactly one of the two flags is true.
    const bool move_choisi = action_mode_ == "move";
    const bool copy_choisi = action_mode_ == "copy";
    move->configure({{"fg_color", look::couleur(c, move_choisi ? "accent" : "surface2")},
                     {"hover_color", look::couleur(c, move_choisi ? "accent_hover" : "border")},
                     {"text_color", look::couleur(c, move_choisi ? "white" : "accent")},
                     {"border_width", 0}});
    if (auto copy = btn_action_copy.lock()) {
        copy->configure({{"fg_color", look::couleur(c, copy_choisi ? "cyan" : "surface2")},
                         {"hover_color", look::couleur(c, copy_choisi ? "cyan_dark" : "border")},
                         {"text_color", look::couleur(c, copy_choisi ? "white" : "cyan")},
                         {"border_width", 0}});
    }
    if (btn_mode_reco.lock()) {
        _maj_style_boutons_mode();
    }
}

// Writes each value twice, to the variable behind the box and to the live configuration, because
// setting the variables here is not relied on to update config_tri_. The summary is refreshed
// once, after the loop, rather than for each box.
void OrganisePage::_cocher_toutes_categories(bool valeur) {
    for (auto& [cle, vars] : category_vars) {
        // The braces copy the shared pointers, not the variables, so set() still reaches the ones
        // the boxes use. A category that lacks one of the three boxes is handled by the null test.
        for (const auto& v : {vars.var_iso, vars.var_annee, vars.var_mois}) {
            if (v) {
                v->set(Value(valeur));
            }
        }
        if (auto* options = config_tri_.categories.find(cle)) {
            options->isoler_racine = valeur;
            options->trier_annee = valeur;
            options->trier_mois = valeur;
        }
    }
    _maj_resume_config();
}

// Copies from the boxes to the configuration, for one category only. If the name is missing from
// either map nothing is written, and a missing variable counts as unticked.
void OrganisePage::_maj_config_categorie(const std::string& cat_name) {
    auto* options = config_tri_.categories.find(cat_name);
    const auto* vars = category_vars.find(cat_name);
    if (options && vars) {
        options->isoler_racine = vars->var_iso && vars->var_iso->get();
        options->trier_annee = vars->var_annee && vars->var_annee->get();
        options->trier_mois = vars->var_mois && vars->var_mois->get();
    }
    _maj_resume_config();
}

void OrganisePage::_changer_format_mois(const std::string& val) {
    // The label is compared with the text of the current language, so the menu must show labels of
    // that same language. Any label other than the first one selects "nom".
    config_tri_.format_mois = val == texte("format_month_1") ? "chiffre_nom" : "nom";
    _maj_resume_config();
}

// ---- summary, display-mode buttons, periods

std::vector<std::string> OrganisePage::_periodes_traduites(std::optional<texts::Language> lang) const {
    // The qualifier is required: the class has a member with the same name, which would hide the
    // free function.
    return pages::periodes_traduites(lang.value_or(*champs_.lang));
}

std::vector<std::string> OrganisePage::_periodes_traduites(texts::Language lang) {
    // Wrapping the language in an optional selects the other overload. Passing `lang` as it is
    // would match this one and recurse without end.
    return _periodes_traduites(std::optional<texts::Language>(lang));
}

void OrganisePage::_maj_resume_config() {
    auto label = lbl_config_resume.lock();
    if (!label) {
        return;
    }
    try {
        label->configure(
            {{"text", _texte_resume_config(valeurs_controles(), config_tri_, _periodes_traduites())}});
    } catch (const KitError&) {
        // A label destroyed meanwhile keeps what it showed.
    }
}

void OrganisePage::_maj_style_boutons_mode() {
    auto reco = btn_mode_reco.lock();
    if (!reco) {
        return;
    }
    // Any mode other than "recommande" is drawn as the advanced one, so the two buttons are always
    // given opposite states.
    const bool recommande = options_.mode_tri() == "recommande";
    const look::Palette c = look::completee(couleurs(), couleurs_page());
    auto styler = [&](toolkit::W& b, bool choisi) { b.configure(look::couleurs_bouton_mode(c, choisi)); };
    styler(*reco, recommande);
    if (auto adv = btn_mode_adv.lock()) {
        styler(*adv, !recommande);
    }
    if (auto hint = lbl_mode_hint.lock()) {
        hint->configure(
            {{"text", texts::ui_texte(*champs_.lang, recommande ? "mode_hint_reco" : "mode_hint_adv")}});
    }
}

// ---- launch

ControlesOrganiser OrganisePage::valeurs_controles(bool tri_entreprise) const {
    ControlesOrganiser c;
    c.lang = *champs_.lang;
    c.tri_entreprise = tri_entreprise;
    c.action_mode = action_mode_;
    c.dossier_source = dossier_source_;
    c.dossier_destination = dossier_destination_;
    if (var_ignore_sys) c.ignore_sys = var_ignore_sys->get();
    if (var_clean_empty) c.clean_empty = var_clean_empty->get();
    // Unlike the two fields above, this one is forced to false when its variable does not exist,
    // instead of keeping the default.
    c.filter_name_enabled = var_filter_name && var_filter_name->get();
    if (var_filter_name_mode) c.filter_name_mode = var_filter_name_mode->get();
    if (auto s = slider_min_size.lock()) c.min_size = s->get();
    c.period_idx = selected_period_idx_;
    if (auto e = entry_date_debut.lock()) c.date_debut = e->get();
    if (auto e = entry_date_fin.lock()) c.date_fin = e->get();
    if (auto e = entry_filter_name.lock()) c.filter_name_query = e->get();
    // The ticks come from the boxes' variables, not from config_tri_; callers that also need the
    // live configuration pass it separately.
    for (const auto& [cle, vars] : category_vars) {
        c.categories.set(cle, OptionsCochees{vars.var_iso && vars.var_iso->get(),
                                             vars.var_annee && vars.var_annee->get(),
                                             vars.var_mois && vars.var_mois->get()});
    }
    return c;
}

bool OrganisePage::_valider_dossiers_operation(bool tri_entreprise) {
    // A value in the optional means a refusal, so true is returned only when the check had nothing
    // to say.
    if (const auto r = _verifier_dossiers_operation(valeurs_controles(tri_entreprise))) {
        alerte(*r);
        return false;
    }
    return true;
}

bool OrganisePage::_valider_filtres_operation() {
    if (const auto r = _verifier_filtres_operation(valeurs_controles())) {
        alerte(*r);
        return false;
    }
    return true;
}

sorting::OperationConfig OrganisePage::_capturer_configuration_operation() const {
    // The qualifier reaches the free function, which the method of the same name would otherwise
    // hide.
    return pages::_capturer_configuration_operation(valeurs_controles(), config_tri_);
}

// Nothing is checked or captured here: the three lambdas read the controls when they are called,
// so a choice changed between the request and its run is taken into account. The same checks serve
// both values of `simulation`, which is only recorded in the request.
DemandeOperation OrganisePage::demande_operation(bool simulation) {
    DemandeOperation d;
    d.simulation = simulation;
    d.valider_dossiers = [this] { return _valider_dossiers_operation(); };
    d.valider_filtres = [this] { return _valider_filtres_operation(); };
    d.capturer = [this] { return std::make_shared<const sorting::OperationConfig>(_capturer_configuration_operation()); };
    return d;
}

// ---- the option panels' commands

std::string OrganisePage::_mode_tri_par_defaut() { return OptionsOrganise::_mode_tri_par_defaut(); }

// The display mode is kept in options_, not in the page; _maj_style_boutons_mode() reads it back
// from there.
void OrganisePage::_definir_mode_tri(const std::string& mode, bool manuel) { options_._definir_mode_tri(mode, manuel); }

void OrganisePage::_afficher_aide_etape(int etape) { options_._afficher_aide_etape(etape); }

void OrganisePage::_maj_min_size_label(double valeur) { options_._maj_min_size_label(valeur); }

void OrganisePage::_gestion_affichage_periode_custom(const std::string& texte) {
    options_._gestion_affichage_periode_custom(texte);
}

bool OrganisePage::_valider_saisie_date(const std::string& texte) { return OptionsOrganise::_valider_saisie_date(texte); }

void OrganisePage::_gerer_saisie_date(const std::shared_ptr<toolkit::KitEntry>& entree) {
    options_._gerer_saisie_date(entree);
}

void OrganisePage::_maj_etat_dates_personnalisees() { options_._maj_etat_dates_personnalisees(); }

void OrganisePage::_afficher_info_nettoyage() { options_._afficher_info_nettoyage(); }

void OrganisePage::_maj_affichage_filtre_nom() { options_._maj_affichage_filtre_nom(); }

void OrganisePage::_afficher_info_filtre_nom() { options_._afficher_info_filtre_nom(); }

void OrganisePage::_choisir_mode_filtre_nom(const std::string& libelle) { options_._choisir_mode_filtre_nom(libelle); }

void OrganisePage::_changer_date_personnalisee_active() { options_._changer_date_personnalisee_active(); }

void OrganisePage::_afficher_info_date_personnalisee() { options_._afficher_info_date_personnalisee(); }

void OrganisePage::_selectionner_toutes_categories_date_personnalisee() {
    options_._selectionner_toutes_categories_date_personnalisee();
}

void OrganisePage::_deselectionner_toutes_categories_date_personnalisee() {
    options_._deselectionner_toutes_categories_date_personnalisee();
}

void OrganisePage::_changer_categorie_date_personnalisee(const std::string& categorie) {
    options_._changer_categorie_date_personnalisee(categorie);
}

void OrganisePage::_changer_mode_date_categorie(const std::string& categorie, const std::string& libelle) {
    options_._changer_mode_date_categorie(categorie, libelle);
}

void OrganisePage::_maj_affichage_tri_date_personnalise() { options_._maj_affichage_tri_date_personnalise(); }

// ---- what only the application knows, for the option panels

bool OrganisePage::operation_en_cours() const { return champs_.hote && champs_.hote->operation_en_cours(); }

void OrganisePage::verrouiller_controles() {
    if (champs_.hote) champs_.hote->verrouiller_controles();
}

// Without a host the map is empty, which callers must accept as "no start-up options".
sorting::CategoryMap OrganisePage::categories_defaut() const {
    return champs_.hote ? champs_.hote->categories_defaut() : sorting::CategoryMap{};
}

void OrganisePage::appliquer_icone_fenetre(toolkit::W& fenetre) {
    if (champs_.hote) champs_.hote->appliquer_icone_fenetre(fenetre);
}

// ---- the application's commands

void OrganisePage::_creer_ligne_plan_organiser(const std::shared_ptr<toolkit::W>& parent, const Palette& c) {
    if (champs_.hote) champs_.hote->creer_ligne_plan(parent, c);
}

void OrganisePage::_maj_affichage_plan_rangement() {
    if (champs_.hote) champs_.hote->maj_affichage_plan_rangement();
}

// Both launch buttons go through the host's lancer(); true asks for a simulation, false for the
// real sort in _organiser_tri().
void OrganisePage::_organiser_simulation() {
    if (champs_.hote) champs_.hote->lancer(true);
}

void OrganisePage::_organiser_tri() {
    if (champs_.hote) champs_.hote->lancer(false);
}

void OrganisePage::_basculer_pause_operation() {
    if (champs_.hote) champs_.hote->basculer_pause_operation();
}

void OrganisePage::_arreter_operation() {
    if (champs_.hote) champs_.hote->arreter_operation();
}

void OrganisePage::_annuler_dernier_tri() {
    if (champs_.hote) champs_.hote->annuler_dernier_tri();
}

}  // namespace quenza::pages
