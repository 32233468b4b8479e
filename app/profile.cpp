/*
 * Reads, writes and formats the user's profile. The load hands back a record of what it met, and
 * the save takes that record to decide whether a damaged file must be moved aside before anything
 * is written. Names are trimmed on load and again for display, while saving writes the fields
 * exactly as they stand.
 */
#include "app/profile.h"

#include "operations/atomic_json.h"
#include "operations/damaged_files.h"
#include "platform/error_log.h"
#include "texts/texts.h"

#include <QString>

#include <system_error>

namespace quenza::app {

namespace fs = std::filesystem;

Json LocalProfile::to_json() const {
    Json j = Json::object();
    j["first_name"] = first_name;
    j["last_name"] = last_name;
    j["email"] = email;
    return j;
}

std::string strip_text(std::string_view text) {
    // The length is passed along, so the view needs no terminating zero. Only the ends are
    // trimmed: " Anne Marie " gives "Anne Marie", with its inner space kept.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

namespace {

// Lets a hand-edited or oddly typed file still load: the number 42 reads as "42" instead of
// raising an error. Null is caught first, otherwise it would come out as the text "null".
std::string member_text(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return strip_text(it->get_ref<const std::string&>());
    }
    return strip_text(dump_json(*it, -1));
}

}  // namespace

operations::DataFileLoad _charger_profil_local(const fs::path& fichier, LocalProfile& profil) {
    operations::DataFileLoad lu;
    try {
        lu = operations::read_data_file(fichier, Json::value_t::object);
        if (lu.read) {
            profil.first_name = member_text(*lu.read, "first_name");
            profil.last_name = member_text(*lu.read, "last_name");
            profil.email = member_text(*lu.read, "email");
        } else if (lu.read.damaged() &&
                   operations::report_damaged_data_file({operations::DataFileKind::Profile, fichier, lu.moved_aside})) {
            // Reached only when the report call returns true, so a damaged file that it declines
            // to report again is not logged again either.
            log_error("Profil illisible (" + log_name(fichier) + ") : " + lu.read.error +
                      (lu.moved_aside.empty() ? " ; laissé en place (" + lu.left_in_place + "), rien ne sera écrit par-dessus"
                                              : " ; mis de côté sous " + log_name(lu.moved_aside)));
        }
    } catch (...) {
        // What was read so far is kept.
        log_exception("Lecture du profil :");
    }
    return lu;
}

bool _sauvegarder_profil_local(const fs::path& fichier, const LocalProfile& profil,
                               operations::DataFileLoad* chargement) {
    try {
        // Without a load record this check is skipped and the write goes ahead directly. With one,
        // it has to come before the write, which would otherwise replace the damaged content.
        if (chargement && !operations::mettre_de_cote_avant_sauvegarde(fichier, *chargement)) {
            log_error("Profil non enregistré : le fichier illisible " + log_name(fichier) +
                      " n'a pas pu être mis de côté (" + chargement->left_in_place + ").");
            return false;
        }
        return operations::_ecrire_json_atomique_generique(fichier, profil.to_json());
    } catch (...) {
        // The folder chain could not be made (a file stands where a folder
        // should be): nothing was written.
        return false;
    }
}

std::string _profil_nom_affiche(const LocalProfile& profil, texts::Language lang) {
    // Emptiness is judged on trimmed copies: "Ada" with a last name of two spaces shows "Ada"
    // alone, with no blank second line.
    const std::string prenom = strip_text(profil.first_name);
    const std::string nom = strip_text(profil.last_name);
    if (prenom.empty() && nom.empty()) {
        return texts::design_texte(lang, "profile_empty");
    }
    if (prenom.empty()) {
        return nom;
    }
    if (nom.empty()) {
        return prenom;
    }
    return prenom + "\n" + nom;
}

}  // namespace quenza::app
