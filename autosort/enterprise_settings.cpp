#include "autosort/enterprise_settings.h"

#include "operations/atomic_json.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"

#include <algorithm>
#include <system_error>

namespace quenza::autosort {

namespace fs = std::filesystem;

namespace {

constexpr const char* BLOCS_AUTO[] = {"auto", "auto_perso"};

bool delai_autorise(const Json& v) {
    if (!v.is_number()) {
        return false;
    }
    const double d = v.get<double>();
    return std::any_of(std::begin(DELAIS_AUTORISES), std::end(DELAIS_AUTORISES),
                       [d](int ok) { return d == static_cast<double>(ok); });
}

std::string texte_ou_vide(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Only non-empty texts, in order, then the first 20. Anything that is not
// a list reads as no folder at all, never as one folder per letter.
std::vector<std::string> dossiers_nettoyes(const Json& v) {
    std::vector<std::string> out;
    if (!v.is_array()) {
        return out;
    }
    for (const Json& e : v) {
        if (e.is_string() && !e.get_ref<const std::string&>().empty()) {
            out.push_back(e.get<std::string>());
            if (out.size() == MAX_DOSSIERS_SURVEILLES) {
                break;
            }
        }
    }
    return out;
}

void lire_bloc_auto(const Json& bloc, AutoSortSettings& a) {
    if (auto it = bloc.find("actif"); it != bloc.end()) a.actif = json_truthy(*it);
    if (auto it = bloc.find("dossiers"); it != bloc.end()) a.dossiers = dossiers_nettoyes(*it);
    if (auto it = bloc.find("destination"); it != bloc.end()) a.destination = texte_ou_vide(*it);
    if (auto it = bloc.find("delai"); it != bloc.end()) {
        a.delai = delai_autorise(*it) ? static_cast<int>(it->get<double>()) : DELAI_DEFAUT;
    }
    if (auto it = bloc.find("notifications"); it != bloc.end()) a.notifications = json_truthy(*it);
    if (auto it = bloc.find("demarrage"); it != bloc.end()) a.demarrage = json_truthy(*it);
}

void lire_bloc_equipe(const Json& bloc, TeamSettings& e) {
    if (auto it = bloc.find("mode"); it != bloc.end()) {
        const std::string m = texte_ou_vide(*it);
        e.mode = (m == "poste" || m == "equipe") ? m : std::string("poste");
    }
    if (auto it = bloc.find("dossier_commun"); it != bloc.end()) e.dossier_commun = texte_ou_vide(*it);
    if (auto it = bloc.find("choix"); it != bloc.end()) {
        const std::string c = texte_ou_vide(*it);
        e.choix = (c.empty() || c == "solo" || c == "equipe") ? c : std::string();
    }
}

const Json* bloc_objet(const Json& document, const char* nom) {
    auto it = document.find(nom);
    return (it != document.end() && it->is_object()) ? &*it : nullptr;
}

}  // namespace

Json AutoSortSettings::to_json() const {
    Json j = Json::object();
    j["actif"] = actif;
    j["dossiers"] = dossiers;
    j["destination"] = destination;
    j["delai"] = delai;
    j["notifications"] = notifications;
    j["demarrage"] = demarrage;
    return j;
}

Json TeamSettings::to_json() const {
    Json j = Json::object();
    j["mode"] = mode;
    j["dossier_commun"] = dossier_commun;
    j["choix"] = choix;
    return j;
}

Json EnterpriseSettings::to_json() const {
    Json j = Json::object();
    j["auto"] = auto_.to_json();
    j["auto_perso"] = auto_perso.to_json();
    j["equipe"] = equipe.to_json();
    return j;
}

EnterpriseSettings _ent_config_defaut() { return EnterpriseSettings{}; }

EnterpriseSettings reglages_depuis_json(const Json& document) {
    EnterpriseSettings cfg = _ent_config_defaut();
    if (!document.is_object()) {
        return cfg;
    }
    AutoSortSettings* blocs[] = {&cfg.auto_, &cfg.auto_perso};
    for (int i = 0; i < 2; ++i) {
        if (const Json* b = bloc_objet(document, BLOCS_AUTO[i])) {
            lire_bloc_auto(*b, *blocs[i]);
        }
    }
    if (const Json* b = bloc_objet(document, "equipe")) {
        lire_bloc_equipe(*b, cfg.equipe);
    }
    return cfg;
}

fs::path mettre_de_cote(const fs::path& fichier) {
    auto r = sorting::move_aside_damaged(fichier);
    return r.ok ? r.payload : fs::path();
}

ChargementReglages _ent_charger_config(const fs::path& fichier) {
    ChargementReglages r;
    r.config = _ent_config_defaut();
    try {
        // Only a file is moved aside: a folder standing at the path is the
        // user's, and a save will simply fail against it.
        const operations::DataFileLoad lu = operations::read_data_file(fichier);
        if (lu.read.absent()) {
            return r;
        }
        if (lu.read) {
            r.issue = IssueLecture::Lu;
            r.config = reglages_depuis_json(*lu.read);
            return r;
        }
        r.issue = IssueLecture::Endommage;
        r.erreur = lu.read.error;
        r.mis_de_cote = lu.moved_aside;
        log_error("Fichier des réglages Entreprise illisible (" + fichier.string() + ") : " + r.erreur +
                  (r.mis_de_cote.empty() ? std::string(" ; laissé en place")
                                         : " ; mis de côté sous " + r.mis_de_cote.filename().string()));
    } catch (...) {
        r.config = _ent_config_defaut();
        r.issue = IssueLecture::Endommage;
        r.erreur = "erreur inattendue";
        log_exception("Lecture des réglages Entreprise :");
    }
    return r;
}

bool _ent_sauver_config(const fs::path& fichier, const EnterpriseSettings& config) {
    try {
        return operations::_ecrire_json_atomique_generique(fichier, config.to_json());
    } catch (...) {
        // The data folder could not be made: nothing was written.
        return false;
    }
}

}  // namespace quenza::autosort
