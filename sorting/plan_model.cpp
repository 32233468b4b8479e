#include "sorting/plan_model.h"

#include "sorting/plan_text.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

namespace quenza::sorting {

namespace {

constexpr std::size_t MAX_LONGUEUR_NOM = 80;
constexpr std::size_t MAX_OCTETS_NOM = 255;
constexpr std::size_t MAX_NIVEAUX_DOSSIER = 6;
constexpr std::size_t MAX_LONGUEUR_MOTS = 1000;

std::u32string decoder(std::string_view texte) {
    const QList<uint> points = QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())).toUcs4();
    return std::u32string(points.begin(), points.end());
}

std::string encoder(const std::u32string& points) {
    return QString::fromUcs4(points.data(), static_cast<qsizetype>(points.size())).toStdString();
}

bool est_blanc(char32_t c) { return QChar::isSpace(c); }

void retirer_blancs_debut(std::u32string& s) {
    const auto it = std::find_if_not(s.begin(), s.end(), est_blanc);
    s.erase(s.begin(), it);
}

void retirer_blancs_fin(std::u32string& s) {
    while (!s.empty() && est_blanc(s.back())) s.pop_back();
}

// Windows drops trailing dots and spaces itself, so a name ending with one
// would not be the name created on disk.
void retirer_points_et_blancs_fin(std::u32string& s) {
    while (!s.empty() && (s.back() == U'.' || est_blanc(s.back()))) s.pop_back();
}

std::size_t octets_utf8(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// At most `longueur` code points and, since the file systems here count a
// name in bytes, at most 255 bytes of UTF-8: 80 characters outside the
// Basic Multilingual Plane would make a folder no rule could ever create.
void couper(std::u32string& s, std::size_t longueur) {
    std::size_t garde = std::min(s.size(), longueur);
    std::size_t octets = 0;
    for (std::size_t i = 0; i < garde; ++i) {
        octets += octets_utf8(s[i]);
        if (octets > MAX_OCTETS_NOM) {
            garde = i;
            break;
        }
    }
    if (garde < s.size()) {
        s.resize(garde);
        retirer_points_et_blancs_fin(s);
    }
}

bool est_nom_reserve(const std::u32string& s) {
    const std::string haut = QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
    const auto& noms = PLAN_NOMS_RESERVES();
    return std::find(noms.begin(), noms.end(), haut) != noms.end();
}

bool est_interdit(char32_t c) {
    if (c < 0x20) return true;
    switch (c) {
        case U'<': case U'>': case U':': case U'"': case U'/': case U'\\': case U'|': case U'?': case U'*':
            return true;
        default:
            return false;
    }
}

// Text of a stored field: absent or false values are empty, strings as they
// are, anything else its compact JSON text.
std::string texte_champ(const Json& obj, const char* cle) {
    const auto it = obj.find(cle);
    if (it == obj.end() || !json_truthy(*it)) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool vrai_champ(const Json& obj, const char* cle) {
    const auto it = obj.find(cle);
    return it != obj.end() && json_truthy(*it);
}

bool parmi(const std::string& valeur, const std::vector<std::string>& admis) {
    return std::find(admis.begin(), admis.end(), valeur) != admis.end();
}

std::string chaine_admise(const Json& obj, const char* cle, const std::vector<std::string>& admis,
                          const std::string& defaut) {
    const auto it = obj.find(cle);
    if (it != obj.end() && it->is_string() && parmi(it->get<std::string>(), admis)) return it->get<std::string>();
    return defaut;
}

// Items trimmed, empty ones dropped, joined by ", ", cut at 1000 code
// points. Repeats stay: the text is the user's, only the keyword list
// drops them.
std::string ranger_mots(std::string_view texte) {
    const std::u32string points = decoder(texte);
    std::u32string out;
    std::u32string item;
    auto fermer = [&] {
        retirer_blancs_debut(item);
        retirer_blancs_fin(item);
        if (!item.empty()) {
            if (!out.empty()) out += U", ";
            out += item;
        }
        item.clear();
    };
    for (const char32_t c : points) {
        if (c == U',' || c == U';' || c == U'\n') {
            fermer();
        } else {
            item.push_back(c);
        }
    }
    fermer();
    if (out.size() > MAX_LONGUEUR_MOTS) out.resize(MAX_LONGUEUR_MOTS);
    return encoder(out);
}

std::string joindre(const std::vector<std::string>& noms, const char* separateur) {
    std::string out;
    for (const auto& n : noms) {
        if (!out.empty()) out += separateur;
        out += n;
    }
    return out;
}

}  // namespace

SortingPlan plan_rangement_vide() { return SortingPlan{}; }

SortingPlan plan_normaliser(const Json& plan) {
    SortingPlan out = plan_rangement_vide();
    if (!plan.is_object()) return out;
    out.actif = vrai_champ(plan, "actif");
    out.sans_regle = chaine_admise(plan, "sans_regle", PLAN_MODES_SANS_REGLE(), "quenza");
    const auto regles = plan.find("regles");
    if (regles == plan.end() || !regles->is_array()) return out;

    // Entries past the limit are never read, even when earlier ones are
    // dropped: the rule order the user sees must not shift.
    const std::size_t examinees = std::min<std::size_t>(regles->size(), static_cast<std::size_t>(PLAN_MAX_REGLES));
    for (std::size_t i = 0; i < examinees; ++i) {
        const Json& entree = (*regles)[i];
        if (!entree.is_object()) continue;
        PlanRule regle;
        regle.dossier = joindre(_plan_segments_dossier(texte_champ(entree, "dossier")), "/");
        regle.mots = ranger_mots(texte_champ(entree, "mots"));
        regle.type = chaine_admise(entree, "type", PLAN_TYPES(), "all");
        if (regle.dossier.empty()) continue;
        if (regle.type == "all" && _plan_mots_cles(regle.mots).empty()) continue;
        regle.annee = vrai_champ(entree, "annee");
        regle.mois = vrai_champ(entree, "mois");
        out.regles.push_back(std::move(regle));
    }
    return out;
}

SortingPlan plan_normaliser(const SortingPlan& plan) { return plan_normaliser(plan_to_json(plan)); }

Json plan_rule_to_json(const PlanRule& rule) {
    Json out = Json::object();
    out["dossier"] = rule.dossier;
    out["mots"] = rule.mots;
    out["type"] = rule.type;
    out["annee"] = rule.annee;
    out["mois"] = rule.mois;
    return out;
}

Json plan_to_json(const SortingPlan& plan) {
    Json out = Json::object();
    out["version"] = plan.version;
    out["actif"] = plan.actif;
    out["sans_regle"] = plan.sans_regle;
    Json regles = Json::array();
    for (const auto& r : plan.regles) {
        regles.push_back(plan_rule_to_json(r));
    }
    out["regles"] = std::move(regles);
    return out;
}

void to_json(Json& out, const PlanRule& rule) { out = plan_rule_to_json(rule); }
void to_json(Json& out, const SortingPlan& plan) { out = plan_to_json(plan); }
void from_json(const Json& in, SortingPlan& plan) { plan = plan_normaliser(in); }

std::string _plan_nettoyer_segment(std::string_view segment) {
    std::u32string nom = decoder(segment);
    nom.erase(std::remove_if(nom.begin(), nom.end(), est_interdit), nom.end());
    retirer_blancs_debut(nom);
    retirer_points_et_blancs_fin(nom);
    couper(nom, MAX_LONGUEUR_NOM);
    if (nom.empty()) return {};

    // Device names are checked on the final form: checked before the cut, a
    // long name could still shrink to "CON" and change on the next pass.
    const std::size_t point = nom.find(U'.');
    if (point == std::u32string::npos) {
        if (est_nom_reserve(nom)) nom += U'_';
    } else {
        // Windows also reserves "con.txt" and "aux .x": the part before the
        // first dot, white space dropped, decides.
        std::u32string radical = nom.substr(0, point);
        retirer_blancs_fin(radical);
        if (est_nom_reserve(radical)) {
            nom.insert(radical.size(), 1, U'_');
            couper(nom, MAX_LONGUEUR_NOM);
        }
    }
    // The team's own folder: a rule, perhaps one of a team plan someone
    // else wrote, must never file into it under a shared destination.
    std::string texte = encoder(nom);
    if (_est_dossier_equipe(texte)) texte += '_';
    return texte;
}

std::vector<std::string> _plan_segments_dossier(std::string_view texte) {
    std::vector<std::string> noms;
    std::size_t debut = 0;
    for (std::size_t i = 0; i <= texte.size() && noms.size() < MAX_NIVEAUX_DOSSIER; ++i) {
        if (i < texte.size() && texte[i] != '/' && texte[i] != '\\') continue;
        std::string nom = _plan_nettoyer_segment(texte.substr(debut, i - debut));
        debut = i + 1;
        if (!nom.empty()) noms.push_back(std::move(nom));
    }
    return noms;
}

}  // namespace quenza::sorting
