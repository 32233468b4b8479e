#include "pages/custom_dates.h"

#include "pages/option_help.h"
#include "pages/organise_options.h"
#include "toolkit/optionmenu.h"

#include "sorting/tables.h"

#include <algorithm>

namespace quenza::pages {

namespace {

const std::map<std::string, TableTextes>& tables() {
    static const std::map<std::string, TableTextes> t = {
        {"FR",
         {{"off", "Activer le tri par date personnalisé"},
          {"description", "Choisissez le critère de date pour chaque catégorie."},
          {"modification", "Date de modification"},
          {"creation", "Date de création"},
          {"metadata", "Métadonnée"},
          {"metadata_image", "Date EXIF"},
          {"metadata_video", "Date interne de la vidéo"},
          {"metadata_document", "Métadonnée du document"},
          {"fallback", "Si la métadonnée n’existe pas, la date de modification est utilisée."},
          {"select_all", "Tout sélectionner"},
          {"deselect_all", "Tout désélectionner"},
          {"help_title", "À propos du tri par date personnalisé"},
          {"help_close", "Fermer"},
          {"help_body",
           "Elle permet de choisir, indépendamment pour chaque catégorie, la date utilisée pour le tri. \n\n"
           "📅 Exemple : Photos → date de modification, Documents → date de création, Vidéos → date interne de la "
           "vidéo. \n\n"
           "⚠️ Lorsqu’une métadonnée spécialisée n’est pas disponible ou exploitable, QUENZA utilise automatiquement "
           "la date de modification du fichier. Ce réglage ne modifie pas la détection ni le traitement des "
           "doublons."}}},
        {"EN",
         {{"off", "Enable custom date sorting"},
          {"description", "Choose the date criterion for each category."},
          {"modification", "Modified date"},
          {"creation", "Creation date"},
          {"metadata", "Metadata"},
          {"metadata_image", "EXIF date"},
          {"metadata_video", "Video internal date"},
          {"metadata_document", "Document metadata"},
          {"fallback", "If metadata is unavailable, the modified date is used."},
          {"select_all", "Select all"},
          {"deselect_all", "Deselect all"},
          {"help_title", "About custom date sorting"},
          {"help_close", "Close"},
          {"help_body",
           "It lets you choose, independently for each category, which date is used for sorting. \n\n"
           "📅 For example: Photos → modified date, Documents → creation date, Videos → internal video date. \n\n"
           "⚠️ If specialized metadata is unavailable or cannot be read, QUENZA automatically uses the file’s "
           "modified date. This setting does not change duplicate detection or duplicate handling."}}},
        {"ES",
         {{"off", "Activar clasificación por fecha personalizada"},
          {"description", "Elige el criterio de fecha para cada categoría."},
          {"modification", "Fecha de modificación"},
          {"creation", "Fecha de creación"},
          {"metadata", "Metadatos"},
          {"metadata_image", "Fecha EXIF"},
          {"metadata_video", "Fecha interna del vídeo"},
          {"metadata_document", "Metadatos del documento"},
          {"fallback", "Si no hay metadatos, se usa la fecha de modificación."},
          {"select_all", "Seleccionar todo"},
          {"deselect_all", "Deseleccionar todo"},
          {"help_title", "Sobre la clasificación por fecha personalizada"},
          {"help_close", "Cerrar"},
          {"help_body",
           "Permite elegir de forma independiente, para cada categoría, qué fecha se utiliza para clasificar. \n\n"
           "📅 Por ejemplo: Fotos → fecha de modificación, Documentos → fecha de creación, Vídeos → fecha interna "
           "del vídeo. \n\n"
           "⚠️ Si los metadatos especializados no están disponibles o no se pueden leer, QUENZA utiliza "
           "automáticamente la fecha de modificación del archivo. Esta opción no modifica la detección ni el "
           "tratamiento de duplicados."}}},
        {"IT",
         {{"off", "Attiva ordinamento per data personalizzato"},
          {"description", "Scegli il criterio della data per ogni categoria."},
          {"modification", "Data di modifica"},
          {"creation", "Data di creazione"},
          {"metadata", "Metadati"},
          {"metadata_image", "Data EXIF"},
          {"metadata_video", "Data interna del video"},
          {"metadata_document", "Metadati del documento"},
          {"fallback", "Se i metadati non sono disponibili, viene usata la data di modifica."},
          {"select_all", "Seleziona tutto"},
          {"deselect_all", "Deseleziona tutto"},
          {"help_title", "Informazioni sull’ordinamento per data personalizzato"},
          {"help_close", "Chiudi"},
          {"help_body",
           "Permette di scegliere, in modo indipendente per ogni categoria, quale data utilizzare per "
           "l’ordinamento. \n\n"
           "📅 Esempio: Foto → data di modifica, Documenti → data di creazione, Video → data interna del video. \n\n"
           "⚠️ Se i metadati specializzati non sono disponibili o non possono essere letti, QUENZA usa "
           "automaticamente la data di modifica del file. Questa impostazione non modifica il rilevamento né la "
           "gestione dei duplicati."}}},
        {"PT",
         {{"off", "Ativar ordenação por data personalizada"},
          {"description", "Escolha o critério de data para cada categoria."},
          {"modification", "Data de modificação"},
          {"creation", "Data de criação"},
          {"metadata", "Metadados"},
          {"metadata_image", "Data EXIF"},
          {"metadata_video", "Data interna do vídeo"},
          {"metadata_document", "Metadados do documento"},
          {"fallback", "Se os metadados não estiverem disponíveis, é usada a data de modificação."},
          {"select_all", "Selecionar tudo"},
          {"deselect_all", "Desmarcar tudo"},
          {"help_title", "Sobre a ordenação por data personalizada"},
          {"help_close", "Fechar"},
          {"help_body",
           "Permite escolher, de forma independente para cada categoria, qual a data usada na ordenação. \n\n"
           "📅 Exemplo: Fotografias → data de modificação, Documentos → data de criação, Vídeos → data interna do "
           "vídeo. \n\n"
           "⚠️ Se os metadados especializados não estiverem disponíveis ou não puderem ser lidos, o QUENZA usa "
           "automaticamente a data de modificação do ficheiro. Esta opção não altera a deteção nem o tratamento "
           "de duplicados."}}},
    };
    return t;
}

// Each category's menu with the key of its metadata label.
const char* cle_metadonnee(const std::string& cat) {
    if (cat == CAT_IMAGES) return "metadata_image";
    if (cat == CAT_VIDEOS) return "metadata_video";
    if (cat == CAT_DOCUMENTS) return "metadata_document";
    return nullptr;
}

void tout_decocher(sorting::SortConfig& cfg, CochesDates& c, bool valeur) {
    for (const auto& [cat, opts] : cfg.categories) {
        (void)opts;
        cfg.date_personnalisee_categories.set(cat, valeur);
        if (bool* ligne = c.lignes.find(cat)) *ligne = valeur;
    }
}

}  // namespace

const TableTextes& _date_personnalisee_textes(std::string_view lang) {
    static const TableTextes vide;
    auto it = tables().find(std::string(lang));
    return it != tables().end() ? it->second : vide;
}

std::string texte_date_perso(const TableTextes& t, const std::string& cle) {
    if (auto it = t.find(cle); it != t.end()) return it->second;
    const auto& fr = tables().at("FR");
    if (cle == "help_body" || cle == "help_close") return {};
    auto it = fr.find(cle);
    return it != fr.end() ? it->second : std::string();
}

ChoixDates _choix_dates_categorie(const std::string& categorie, const TableTextes& t) {
    ChoixDates c;
    c.libelles = {texte_date_perso(t, "modification"), texte_date_perso(t, "creation")};
    if (const char* cle = cle_metadonnee(categorie)) {
        c.libelle_metadonnee = texte_date_perso(t, cle);
        c.libelles.push_back(c.libelle_metadonnee);
    } else {
        c.libelle_metadonnee = texte_date_perso(t, "metadata");
    }
    return c;
}

std::string libelle_du_critere(const std::string& critere, const ChoixDates& choix) {
    if (critere == "creation" && choix.libelles.size() > 1) return choix.libelles[1];
    if (critere == "metadata") return choix.libelle_metadonnee;
    return choix.libelles.empty() ? std::string() : choix.libelles.front();
}

std::string critere_du_libelle(const std::string& libelle, const TableTextes& t) {
    if (libelle == texte_date_perso(t, "modification")) return "modification";
    if (libelle == texte_date_perso(t, "creation")) return "creation";
    for (const char* cle : {"metadata", "metadata_image", "metadata_video", "metadata_document"}) {
        if (libelle == texte_date_perso(t, cle)) return "metadata";
    }
    if (libelle == "modification" || libelle == "creation" || libelle == "metadata") return libelle;
    return "modification";
}

bool dates_changer_active(sorting::SortConfig& cfg, CochesDates& c) {
    cfg.date_personnalisee_active = c.principal;
    if (!c.principal) tout_decocher(cfg, c, false);
    return true;
}

bool dates_changer_categorie(sorting::SortConfig& cfg, const CochesDates& c, const std::string& cat) {
    if (!cfg.categories.contains(cat)) return false;
    const bool* ligne = c.lignes.find(cat);
    cfg.date_personnalisee_categories.set(cat, ligne && *ligne);
    return true;
}

bool dates_cocher_toutes(sorting::SortConfig& cfg, CochesDates& c, bool valeur) {
    tout_decocher(cfg, c, valeur);
    return true;
}

void dates_couper_pour_filtre_nom(sorting::SortConfig& cfg, CochesDates& c) {
    c.principal = false;
    cfg.date_personnalisee_active = false;
    tout_decocher(cfg, c, false);
}

bool dates_changer_mode(sorting::SortConfig& cfg, const std::string& cat, const std::string& libelle,
                        const TableTextes& t) {
    auto* opts = cfg.categories.find(cat);
    if (!opts) return false;
    opts->date_mode = critere_du_libelle(libelle, t);
    return true;
}

EtatCarteDates etat_carte_dates(const sorting::SortConfig& cfg, const CochesDates& c, bool filtre_nom,
                                bool operation_en_cours, const std::string& lang) {
    const auto& t = _date_personnalisee_textes(lang);
    EtatCarteDates e;
    const bool libre = !operation_en_cours;
    e.principal_actif = !filtre_nom && libre;
    e.boutons_actifs = e.principal_actif;
    const bool actives = c.principal && !filtre_nom;
    for (const auto& [cat, ligne_cochee] : c.lignes) {
        EtatLigneDate l;
        l.categorie = cat;
        l.nom = category_folder_name(lang, cat);
        l.coche = ligne_cochee;
        l.chk_actif = actives && libre;
        const auto choix = _choix_dates_categorie(cat, t);
        const auto* opts = cfg.categories.find(cat);
        const std::string critere = opts && opts->date_mode ? *opts->date_mode : "modification";
        const bool* coche_cfg = cfg.date_personnalisee_categories.find(cat);
        const bool cochee = !coche_cfg || *coche_cfg;
        l.menu_actif = actives && cochee && libre;
        l.valeurs = choix.libelles;
        l.libelle = libelle_du_critere(critere, choix);
        e.lignes.push_back(std::move(l));
    }
    return e;
}

}  // namespace quenza::pages

// ---- the card's widgets

namespace quenza::pages {

using options_detail::configurer;

namespace {

CochesDates lire_coches(const WidgetsDatesPerso& d) {
    CochesDates c;
    c.principal = d.var_date_personnalisee && d.var_date_personnalisee->get();
    for (const auto& l : d.lignes) c.lignes.set(l.categorie, l.var && l.var->get());
    return c;
}

// Variables are set only where they differ: a set notifies its check box.
void ecrire_coches(const WidgetsDatesPerso& d, const CochesDates& c) {
    if (d.var_date_personnalisee && d.var_date_personnalisee->get() != c.principal) {
        d.var_date_personnalisee->set(c.principal);
    }
    for (const auto& l : d.lignes) {
        const bool* v = c.lignes.find(l.categorie);
        if (l.var && v && l.var->get() != *v) l.var->set(*v);
    }
}

toolkit::List liste(const std::vector<std::string>& v) {
    toolkit::List l;
    for (const auto& s : v) l.emplace_back(s);
    return l;
}

}  // namespace

void OptionsOrganise::_maj_affichage_tri_date_personnalise() {
    _maj_affichage_tri_date_personnalise_interne();
    _reappliquer_verrouillage_operation();
}

void OptionsOrganise::_maj_affichage_tri_date_personnalise_interne() {
    if (!options_detail::vivant(dates.chk_date_personnalisee)) return;
    const std::string lang = hote_.lang();
    const auto& t = _date_personnalisee_textes(lang);
    const bool filtre = filtre_nom_actif();
    auto& cfg = hote_.config_tri();
    auto coches = lire_coches(dates);
    if (filtre) dates_couper_pour_filtre_nom(cfg, coches);
    ecrire_coches(dates, coches);
    // The lock is put back by the public refresh; here the states follow
    // the card's own rules.
    const auto etat = etat_carte_dates(cfg, coches, filtre, false, lang);
    const std::string principal = etat.principal_actif ? "normal" : "disabled";
    configurer(dates.chk_date_personnalisee, {{"text", texte_date_perso(t, "off")}, {"state", principal}});
    configurer(dates.btn_select_all_date_categories, {{"text", texte_date_perso(t, "select_all")}, {"state", principal}});
    configurer(dates.btn_deselect_all_date_categories,
               {{"text", texte_date_perso(t, "deselect_all")}, {"state", principal}});
    configurer(dates.lbl_date_personnalisee_description, {{"text", texte_date_perso(t, "description")}});
    configurer(dates.lbl_date_personnalisee_fallback, {{"text", texte_date_perso(t, "fallback")}});
    for (const auto& l : dates.lignes) {
        auto it = std::find_if(etat.lignes.begin(), etat.lignes.end(),
                               [&](const EtatLigneDate& e) { return e.categorie == l.categorie; });
        if (it == etat.lignes.end()) continue;
        configurer(l.label, {{"text", it->nom}});
        configurer(l.chk, {{"state", it->chk_actif ? "normal" : "disabled"}});
        configurer(l.menu, {{"values", liste(it->valeurs)}, {"state", it->menu_actif ? "normal" : "disabled"}});
        if (auto m = std::dynamic_pointer_cast<toolkit::KitOptionMenu>(l.menu.lock()); m && m->winfo_exists()) {
            m->set(it->libelle);
        }
    }
    hote_.maj_resume_config();
}

void OptionsOrganise::_changer_date_personnalisee_active() {
    auto coches = lire_coches(dates);
    dates_changer_active(hote_.config_tri(), coches);
    ecrire_coches(dates, coches);
    _maj_affichage_tri_date_personnalise();
}

void OptionsOrganise::_changer_categorie_date_personnalisee(const std::string& cat_name) {
    if (!dates_changer_categorie(hote_.config_tri(), lire_coches(dates), cat_name)) return;
    _maj_affichage_tri_date_personnalise();
}

void OptionsOrganise::_cocher_toutes_categories_date_personnalisee(bool valeur) {
    auto coches = lire_coches(dates);
    dates_cocher_toutes(hote_.config_tri(), coches, valeur);
    ecrire_coches(dates, coches);
    _maj_affichage_tri_date_personnalise();
}

void OptionsOrganise::_changer_mode_date_categorie(const std::string& cat_name, const std::string& value) {
    if (!dates_changer_mode(hote_.config_tri(), cat_name, value, _date_personnalisee_textes(hote_.lang()))) return;
    hote_.maj_resume_config();
}

void OptionsOrganise::_afficher_info_date_personnalisee() {
    const auto& t = _date_personnalisee_textes(hote_.lang());
    ParametresAide p;
    p.titre = texte_date_perso(t, "help_title");
    p.corps = texte_date_perso(t, "help_body");
    if (auto it = t.find("help_close"); it != t.end()) p.fermer = it->second;
    ouvrir_aide(p);
}

}  // namespace quenza::pages
