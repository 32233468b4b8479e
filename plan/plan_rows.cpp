/*
 * Turns plan keys into the names one language shows and back, tries a typed file name against the
 * displayed rules, and vets rules before a save. affichages_plan fills lists that run parallel to
 * the key tables, and the lookups of AffichagesPlan pair names with keys through its maps or by
 * position, falling back on a default when nothing matches. Rules pass through as plain values, so
 * no state is kept between calls. The live test normalises its rules first, while the save check
 * reads them as typed and stops at the first faulty one.
 */
#include "plan/plan_rows.h"

#include "plan/plan_look.h"
#include "sorting/category.h"
#include "sorting/plan_decisions.h"
#include "sorting/plan_rules.h"
#include "sorting/plan_text.h"
#include "sorting/plan_templates.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "texts/texts.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace quenza::plan {

using sorting::PlanRule;

namespace {

// Goes through char8_t so that the bytes are read as UTF-8 on every platform; a path built from a
// plain std::string would use the narrow code page on Windows and garble accents.
std::filesystem::path chemin_utf8(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace

std::string rogner(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string AffichagesPlan::type_de(const std::string& affiche) const {
    auto it = affiche_vers_type.find(affiche);
    return it != affiche_vers_type.end() ? it->second : std::string("all");
}

std::string AffichagesPlan::type_affiche(const std::string& type) const {
    auto it = type_vers_affiche.find(type);
    if (it != type_vers_affiche.end()) return it->second;
    return types_affiches.empty() ? std::string() : types_affiches.front();
}

std::string AffichagesPlan::mode_de(const std::string& affiche) const {
    // Bounded by both lists, since a name and its key are paired by position alone; of two modes
    // shown under one name, the first wins.
    for (std::size_t i = 0; i < modes_affiches.size() && i < modes.size(); ++i) {
        if (modes_affiches[i] == affiche) return modes[i];
    }
    return "quenza";
}

std::string AffichagesPlan::mode_affiche(const std::string& mode) const {
    for (std::size_t i = 0; i < modes.size() && i < modes_affiches.size(); ++i) {
        if (modes[i] == mode) return modes_affiches[i];
    }
    // An unknown key takes the first name, so reading that name back through mode_de gives the
    // first mode, not the key passed in.
    return modes_affiches.empty() ? std::string() : modes_affiches.front();
}

std::string AffichagesPlan::modele_de(const std::string& nom) const {
    // The same order table that affichages_plan walks to fill noms_modeles, so index i means the
    // same template in both.
    const std::vector<std::string>& ordre = PLAN_MODELES_ORDRE();
    for (std::size_t i = 0; i < noms_modeles.size() && i < ordre.size(); ++i) {
        if (noms_modeles[i] == nom) return ordre[i];
    }
    return "vide";
}

AffichagesPlan affichages_plan(texts::Language lang) {
    AffichagesPlan a;
    const Json& ptxt = sorting::_plan_textes(lang.str());
    const Json& t = texts::texts_map(lang);
    const Json* cats = nullptr;
    if (auto it = t.find("cats"); it != t.end() && it->is_object()) cats = &*it;

    const std::vector<std::string>& types = PLAN_TYPES();
    a.types_affiches = {texte(ptxt, "type_all")};
    // Starts at 1 because the entry above already stands for types[0]; this keeps index i of both
    // lists on the same type.
    for (std::size_t i = 1; i < types.size(); ++i) {
        std::string nom = types[i];
        if (cats) {
            if (auto it = cats->find(types[i]); it != cats->end() && it->is_string()) nom = it->get<std::string>();
        }
        std::replace(nom.begin(), nom.end(), '_', ' ');
        a.types_affiches.push_back(nom);
    }
    for (std::size_t i = 0; i < types.size() && i < a.types_affiches.size(); ++i) {
        a.type_vers_affiche[types[i]] = a.types_affiches[i];
        // Two types shown under one name leave only the later key here, while each key keeps its
        // own name in the other map.
        a.affiche_vers_type[a.types_affiches[i]] = types[i];
    }
    a.modes = PLAN_MODES_SANS_REGLE();
    for (const auto& m : a.modes) a.modes_affiches.push_back(texte(ptxt, "mode_" + m));
    const Json* modeles = nullptr;
    if (auto it = ptxt.find("templates"); it != ptxt.end() && it->is_object()) modeles = &*it;
    for (const auto& cle : PLAN_MODELES_ORDRE()) {
        a.noms_modeles.push_back(modeles ? texte(*modeles, cle) : cle);
    }
    return a;
}

bool ligne_vide(const PlanRule& r) { return r.dossier.empty() && r.mots.empty() && r.type == "all"; }

std::string texte_test_plan(const std::vector<PlanRule>& lignes, const std::string& mode, const std::string& nom_brut,
                            const SortDate& maintenant, const std::string& format_mois, const std::string& lang) {
    const Json& ptxt = sorting::_plan_textes(lang);
    const std::string nom = rogner(nom_brut);
    if (nom.empty()) {
        return texte(ptxt, "test_hint");
    }
    // The rows as they stand, saved or not, always as a plan switched on;
    // incomplete rows are dropped by the normaliser and so never match.
    sorting::SortingPlan essai;
    essai.actif = true;
    essai.sans_regle = mode;
    essai.regles = lignes;
    essai = sorting::plan_normaliser(essai);
    // regle may point into essai, so essai must stay alive and unchanged until the last use of
    // regle.
    const PlanRule* regle =
        sorting::plan_trouver_regle(essai, nom, sorting::_detecter_categorie_fichier(chemin_utf8(nom)));
    if (!regle) {
        // The suffix is the mode as the normaliser left it, not the argument.
        return texte(ptxt, "test_none_" + essai.sans_regle);
    }
    const std::string format = format_mois.empty() ? std::string("chiffre_nom") : format_mois;
    const auto segments = sorting::plan_segments_destination(
        *regle, nom, maintenant, sorting::_plan_libelle_mois(maintenant, format, lang), texte(ptxt, "no_client"));
    // Without segments the path stays empty and the result text is still returned. Segments "A"
    // and "B" give "A › B", the separator going before each one but the first.
    std::string chemin;
    if (segments) {
        for (std::size_t i = 0; i < segments->size(); ++i) {
            chemin += (i > 0 ? " \u203A " : "") + (*segments)[i];
        }
    }
    return remplacer(texte(ptxt, "test_result"), "{path}", chemin);
}

LignesEnregistrables valider_lignes(const std::vector<PlanRule>& lignes, const std::string& lang) {
    LignesEnregistrables out;
    std::size_t numero = 0;
    for (const PlanRule& r : lignes) {
        // Counted before the empty check so that the number matches the row on screen: with row 1
        // blank and row 2 lacking a folder, the message says 2.
        ++numero;
        if (ligne_vide(r)) {
            continue;
        }
        // Looks at the parsed segments, not the raw text, so a folder field that holds characters
        // but yields no segment is refused too.
        if (sorting::_plan_segments_dossier(r.dossier).empty()) {
            out.erreur = remplacer(sorting::plan_text(lang, "err_folder"), "{n}", std::to_string(numero));
            // Drops the rows accepted so far, so an error never comes with a partial list.
            out.propres.clear();
            return out;
        }
        if (sorting::_plan_mots_cles(r.mots).empty() && r.type == "all") {
            out.erreur = remplacer(sorting::plan_text(lang, "err_criteria"), "{n}", std::to_string(numero));
            out.propres.clear();
            return out;
        }
        out.propres.push_back(r);
    }
    return out;
}

bool echanger_voisin(std::vector<PlanRule>& regles, std::size_t i, int sens) {
    // Signed, so that moving row 0 up gives -1 and not a huge wrapped index. Both places are
    // checked: with three rules, i = 3 and sens = -1 would give a valid j of 2.
    const long long j = static_cast<long long>(i) + sens;
    if (i >= regles.size() || j < 0 || j >= static_cast<long long>(regles.size())) {
        return false;
    }
    std::swap(regles[i], regles[static_cast<std::size_t>(j)]);
    return true;
}

std::vector<PlanRule> regles_du_modele(const std::string& cle, const std::string& lang) {
    std::vector<PlanRule> regles = sorting::plan_modele(cle, lang);
    if (regles.empty()) regles.push_back(PlanRule{});
    return regles;
}

}  // namespace quenza::plan
