#include "app/profile.h"

#include "operations/atomic_json.h"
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
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

namespace {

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

void _charger_profil_local(const fs::path& fichier, LocalProfile& profil) {
    try {
        std::error_code ec;
        if (!fs::exists(fichier, ec)) {
            return;
        }
        const JsonFileRead data = read_json_file(fichier);
        if (!data || !data->is_object()) {
            return;
        }
        profil.first_name = member_text(*data, "first_name");
        profil.last_name = member_text(*data, "last_name");
        profil.email = member_text(*data, "email");
    } catch (...) {
        // A damaged file keeps what was read so far.
    }
}

bool _sauvegarder_profil_local(const fs::path& fichier, const LocalProfile& profil) {
    try {
        return operations::_ecrire_json_atomique_generique(fichier, profil.to_json());
    } catch (...) {
        // The folder chain could not be made (a file stands where a folder
        // should be): nothing was written.
        return false;
    }
}

std::string _profil_nom_affiche(const LocalProfile& profil, texts::Language lang) {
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
