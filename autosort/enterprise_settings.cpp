/*
 * Turns the settings document into an EnterpriseSettings value and back, and guards the file on
 * disk. One field table per block serves both directions: writing walks it to build the JSON, and
 * reading passes each value found through a cleaning function, so a bad value becomes a usable one
 * instead of an error. Loading tells a missing file from a read one and a damaged one.
 * FichierReglagesEntreprise remembers the first damaged load, and its save looks at that memory
 * before it writes, so charger has to run before the first enregistrer for the protection to work.
 */
#include "autosort/enterprise_settings.h"

#include "operations/atomic_json.h"
#include "platform/error_log.h"
#include "platform/record_fields.h"
#include "sorting/durable_write.h"

#include <algorithm>
#include <system_error>

namespace quenza::autosort {

namespace fs = std::filesystem;

namespace {

bool delai_autorise(const Json& v) {
    if (!v.is_number()) {
        return false;
    }
    // Compared as doubles, so a whole number written with a decimal point still matches, while a
    // fractional or huge one matches nothing.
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
        // The type test must come first: get_ref throws on an element that is not a string. From
        // ["a", 3, "", "b"] the result is "a", "b".
        if (e.is_string() && !e.get_ref<const std::string&>().empty()) {
            out.push_back(e.get<std::string>());
            if (out.size() == MAX_DOSSIERS_SURVEILLES) {
                break;
            }
        }
    }
    return out;
}

// The cast is exact, because only a value equal to one of the allowed integers gets that far.
int delai_lu(const Json& v) { return delai_autorise(v) ? static_cast<int>(v.get<double>()) : DELAI_DEFAUT; }

std::string mode_lu(const Json& v) {
    const std::string m = texte_ou_vide(v);
    return (m == "poste" || m == "equipe") ? m : std::string("poste");
}

// Unlike the mode, an empty choice is a valid value, and an unknown text falls back to it.
std::string choix_lu(const Json& v) {
    const std::string c = texte_ou_vide(v);
    return (c.empty() || c == "solo" || c == "equipe") ? c : std::string();
}

// A key that is there replaces the default by its cleaned value; a missing
// one leaves the default.
template <auto Nettoyer>
struct Nettoye : platform::WrittenAsIs {
    template <class T>
    static void read(const Json& bloc, const char* cle, T& v) {
        // A key holding null counts as present: "dossiers": null gives an empty list and does not
        // keep the default.
        if (auto it = bloc.find(cle); it != bloc.end()) v = Nettoyer(*it);
    }
};

// The object is taken as auto& so that the same table accepts a const object when writing and a
// mutable one when reading.
constexpr auto champs_auto = [](auto& a, auto&& visit) {
    visit("actif", a.actif, Nettoye<&json_truthy>{});
    visit("dossiers", a.dossiers, Nettoye<&dossiers_nettoyes>{});
    visit("destination", a.destination, Nettoye<&texte_ou_vide>{});
    visit("delai", a.delai, Nettoye<&delai_lu>{});
    visit("notifications", a.notifications, Nettoye<&json_truthy>{});
    visit("demarrage", a.demarrage, Nettoye<&json_truthy>{});
};

constexpr auto champs_equipe = [](auto& e, auto&& visit) {
    visit("mode", e.mode, Nettoye<&mode_lu>{});
    visit("dossier_commun", e.dossier_commun, Nettoye<&texte_ou_vide>{});
    visit("choix", e.choix, Nettoye<&choix_lu>{});
};

// Picks the table from the block's type, which lets Bloc::read serve both kinds of block.
auto champs_de(const AutoSortSettings&) { return champs_auto; }
auto champs_de(const TeamSettings&) { return champs_equipe; }

// A block that is not an object leaves the defaults.
struct Bloc {
    template <class T>
    static void write(Json& out, const char* cle, const T& v) {
        out[cle] = v.to_json();
    }
    template <class T>
    static void read(const Json& document, const char* cle, T& v) {
        if (auto it = document.find(cle); it != document.end() && it->is_object()) {
            platform::read_fields(*it, v, champs_de(v));
        }
    }
};

constexpr auto champs_reglages = [](auto& r, auto&& visit) {
    visit("auto", r.auto_, Bloc{});
    visit("auto_perso", r.auto_perso, Bloc{});
    visit("equipe", r.equipe, Bloc{});
};

}  // namespace

Json AutoSortSettings::to_json() const { return platform::write_fields(*this, champs_auto); }

Json TeamSettings::to_json() const { return platform::write_fields(*this, champs_equipe); }

Json EnterpriseSettings::to_json() const { return platform::write_fields(*this, champs_reglages); }

EnterpriseSettings _ent_config_defaut() { return EnterpriseSettings{}; }

// Starts from the defaults and overwrites only what the document holds, so a document that is not
// an object yields the defaults whole.
EnterpriseSettings reglages_depuis_json(const Json& document) {
    EnterpriseSettings cfg = _ent_config_defaut();
    if (document.is_object()) {
        platform::read_fields(document, cfg, champs_reglages);
    }
    return cfg;
}

// An empty path means that the file could not be moved.
fs::path mettre_de_cote(const fs::path& fichier) {
    auto r = sorting::move_aside_damaged(fichier);
    return r.ok ? r.payload : fs::path();
}

// The returned config is usable in every case. After damage, an empty mis_de_cote tells the caller
// that the unreadable file was not set aside.
ChargementReglages _ent_charger_config(const fs::path& fichier) {
    ChargementReglages r;
    r.config = _ent_config_defaut();
    try {
        // Only a file is moved aside: a folder standing at the path is the
        // user's, and a save will simply fail against it.
        const operations::DataFileLoad lu = operations::read_data_file(fichier);
        // A missing file is not damage: the defaults are returned and nothing is logged.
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
        log_error("Fichier des réglages Entreprise illisible (" + log_name(fichier) + ") : " + r.erreur +
                  (r.mis_de_cote.empty() ? std::string(" ; laissé en place")
                                         : " ; mis de côté sous " + log_name(r.mis_de_cote.filename())));
    } catch (...) {
        // The exception may come after the issue was already set to Lu, so both the config and the
        // issue are set again.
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

FichierReglagesEntreprise::FichierReglagesEntreprise(fs::path fichier, EnterpriseSettings& record)
    : fichier_(std::move(fichier)), record_(record) {}

// Does not touch record_, which is what enregistrer writes: the caller has to put the result
// there. Only the first damage is kept, and a later successful load does not clear it.
EnterpriseSettings FichierReglagesEntreprise::charger() {
    ChargementReglages r = _ent_charger_config(fichier_);
    if (r.issue == IssueLecture::Endommage && !endommage_) {
        endommage_ = r;
    }
    return r.config;
}

bool FichierReglagesEntreprise::enregistrer() {
    bool ok = true;
    // An unreadable file that could not be set aside at load is still the
    // user's: set it aside now, or write nothing over it.
    if (endommage_ && endommage_->mis_de_cote.empty()) {
        std::error_code ec;
        // If no regular file stands there any more, there is nothing to preserve and the save goes
        // on.
        if (fs::is_regular_file(fs::symlink_status(fichier_, ec))) {
            fs::path aside = mettre_de_cote(fichier_);
            if (aside.empty()) {
                ok = false;
            } else {
                // Remembering the new path ends the check. Without it, the next save would set
                // aside the good file that this one is about to write.
                endommage_->mis_de_cote = aside;
            }
        }
    }
    // When setting aside failed, the short circuit skips the write and leaves the unreadable file
    // untouched.
    ok = ok && _ent_sauver_config(fichier_, record_);
    if (!ok) {
        log_error("Les réglages Entreprise n'ont pas pu être enregistrés (" + log_name(fichier_) + ").");
        if (sur_echec_) {
            sur_echec_();
        }
    }
    return ok;
}

// Changes memory only; nothing reaches the disk until enregistrer runs.
void FichierReglagesEntreprise::garder_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) {
    (bloc == BlocMoteur::Particulier ? record_.auto_perso : record_.auto_) = reglages;
}

// The whole record is written, so pending changes to the other blocks are saved too. On failure
// the new block stays in memory.
bool FichierReglagesEntreprise::enregistrer_bloc(BlocMoteur bloc, const AutoSortSettings& reglages) {
    garder_bloc(bloc, reglages);
    return enregistrer();
}

}  // namespace quenza::autosort
