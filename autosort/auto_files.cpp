/*
 * Reads, repairs, writes and archives the JSON files of an automatic-sorting engine, and finds its
 * latest undo report. Reading goes through lire_fichier_moteur, which moves a damaged file aside;
 * lire_journal_moteur builds on it, splitting the array into usable entries and a NomsAGarder
 * holding the names the others mention. garder_en_place then turns those names into snapshot
 * entries. Whole-file saves made here pass through _ecrire_json_compact. Nothing is kept between
 * calls except the two constant name tables, and times come from the caller's `maintenant`.
 */
#include "autosort/auto_files.h"

#include "operations/free_names.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quenza::autosort {

namespace {

// A bare file name has an empty parent path, which names no directory to create, so "." stands in
// for it.
fs::path dossier_de(const fs::path& fichier) {
    fs::path d = fichier.parent_path();
    return d.empty() ? fs::path(".") : d;
}

}  // namespace

// Returns a reference into this object, so it is valid only while the object lives. The return
// after the switch covers a value outside the enumerators.
const std::string& NomsFichiersAuto::nom(RoleFichier role) const {
    switch (role) {
        case RoleFichier::Activite:
            return activite;
        case RoleFichier::Archive:
            return archive;
        case RoleFichier::DejaLa:
            return deja_la;
        case RoleFichier::EnCours:
            return en_cours;
        case RoleFichier::Annulation:
            return annulation;
    }
    return activite;
}

const NomsFichiersAuto& FICHIERS_ENTREPRISE() {
    // The five strings fill the members by position: activite, archive, deja_la, en_cours,
    // annulation. All have the same type, so a swapped pair would compile and send one role's data
    // to another's file.
    static const NomsFichiersAuto n{std::string(ENT_ACTIVITE_FILE_NAME), std::string(ENT_ACTIVITE_ARCHIVE_FILE_NAME),
                                    std::string(AUTO_DEJA_LA_FILE_NAME), "activite_auto_en_cours.jsonl",
                                    "activite_auto_annulation_en_cours.jsonl"};
    return n;
}

const NomsFichiersAuto& FICHIERS_PARTICULIER() {
    static const NomsFichiersAuto n{"activite_auto_particulier.json", "activite_auto_particulier_archive.json",
                                    "auto_particulier_deja_presents.json",
                                    "activite_auto_particulier_en_cours.jsonl",
                                    "activite_auto_particulier_annulation_en_cours.jsonl"};
    return n;
}

bool _ecrire_json_compact(const fs::path& path, const Json& data) {
    std::string texte;
    try {
        // The text is built before the disk is touched. The strict handler throws on invalid
        // UTF-8, so bad data ends here with the target unchanged.
        texte = data.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return false;
    }
    std::error_code ec;
    fs::create_directories(dossier_de(path), ec);
    if (ec) {
        return false;
    }
    return !sorting::write_file_durably(path, texte);
}

LectureJson lire_fichier_moteur(const fs::path& path, bool (*forme)(const Json&), const SortDate& maintenant) {
    LectureJson r;
    JsonFileRead lu = read_json_file(path);
    // A missing file is the normal first start: the default state Absent is returned and nothing
    // is logged.
    if (lu.absent()) {
        return r;
    }
    // Parsing is not enough: valid JSON of another shape falls through and is set aside like a
    // damaged file, logged as "forme inattendue" since there is no read error to quote.
    if (lu && forme(lu.value)) {
        r.etat = EtatLecture::Lu;
        r.valeur = std::move(lu.value);
        return r;
    }
    // Something the user had: set aside before any save can replace it.
    const Result<fs::path> m = sorting::move_aside_damaged(path, maintenant);
    if (m.ok) {
        r.mis_de_cote = m.payload;
    }
    log_error("Fichier du rangement automatique illisible : " + log_name(path) +
              (lu.damaged() ? " (" + lu.error + ")" : std::string(" (forme inattendue)")) +
              (m.ok ? " ; mis de côté sous " + log_name(m.payload.filename()) : std::string(" ; laissé en place")));
    r.etat = m.ok ? EtatLecture::MisDeCote : EtatLecture::Bloque;
    return r;
}

void NomsAGarder::ajouter_entree(const Json& element) {
    bool nomme = false;
    if (element.is_object()) {
        // "src" and "restaure" are paths and "nom" a name; taking the last component puts them on
        // the same footing. For example nom "a.pdf" with src "/in/a.pdf" adds "a.pdf" once. Values
        // that are not texts, or that end in a slash, name nothing.
        for (const char* cle : {"nom", "src", "restaure"}) {
            const auto it = element.find(cle);
            if (it == element.end() || !it->is_string()) {
                continue;
            }
            const std::string nom = fs::path(it->get<std::string>()).filename().string();
            if (!nom.empty()) {
                nomme = true;
                if (std::find(noms.begin(), noms.end(), nom) == noms.end()) {
                    noms.push_back(nom);
                }
            }
        }
    }
    // An element naming no file could concern any file, so from here on every name is covered.
    // Later elements never turn this off.
    tous = tous || !nomme;
}

// Accepts an exact name or a numbered variant of one. With "rapport.pdf" held, "rapport (2).pdf"
// has the base "rapport (2)", so p is 7 and numero is "2"; the first 7 characters match the held
// stem and the name is covered.
bool NomsAGarder::couvre(const std::string& nom) const {
    if (tous) {
        return true;
    }
    const auto [base, ext] = operations::_separer_nom_extension(nom);
    for (const std::string& n : noms) {
        if (nom == n) {
            return true;
        }
        const auto [base_n, ext_n] = operations::_separer_nom_extension(n);
        // "<stem> (<digits or hex>)<ext>", the stem perhaps cut short.
        const std::size_t p = base.rfind(" (");
        // p + 4 is the shortest base with one character between the brackets: space, bracket,
        // character, bracket. Checking it first keeps the length computed for numero at one or
        // more.
        if (ext != ext_n || p == std::string::npos || base.size() < p + 4 || base.back() != ')') {
            continue;
        }
        const std::string numero = base.substr(p + 2, base.size() - p - 3);
        const bool numerote = std::all_of(numero.begin(), numero.end(), [](unsigned char c) { return std::isxdigit(c); });
        // Only the first p characters of the held stem must match, so a stem cut to make room for
        // the number is still recognised. This errs towards covering more: "rap (2)" also matches
        // a held "rapport".
        if (numerote && base_n.compare(0, p, base, 0, p) == 0 && p <= base_n.size()) {
            return true;
        }
    }
    return false;
}

namespace {

bool est_tableau(const Json& v) { return v.is_array(); }

}  // namespace

LectureJournal lire_journal_moteur(const fs::path& path, const SortDate& maintenant) {
    LectureJournal r;
    const LectureJson lu = lire_fichier_moteur(path, est_tableau, maintenant);
    r.etat = lu.etat;
    r.mis_de_cote = lu.mis_de_cote;
    if (lu.etat != EtatLecture::Lu) {
        return r;
    }
    // Set as soon as the array has parsed, before the entries are judged, so it stays true even
    // when some of them are unreadable.
    r.entier = true;
    for (const auto& v : lu.valeur) {
        if (entree_lisible(v)) {
            r.entrees.push_back(ActivityEntry::from_json(v));
        } else {
            r.a_garder.ajouter_entree(v);
        }
    }
    if (r.a_garder.vide()) {
        return r;
    }
    // The file as it stood stays beside, for whoever can still read it;
    // what reads goes on in a new one.
    const Result<fs::path> m = sorting::move_aside_damaged(path, maintenant);
    log_error("Journal du rangement automatique : entrée(s) illisible(s) dans " + log_name(path) +
              (m.ok ? " ; mis de côté sous " + log_name(m.payload.filename()) : std::string(" ; laissé en place")));
    // When the file cannot be moved, nothing is written, but the entries that read and the names
    // to keep are still returned with Bloque.
    if (!m.ok) {
        r.etat = EtatLecture::Bloque;
        return r;
    }
    r.etat = EtatLecture::MisDeCote;
    r.mis_de_cote = m.payload;
    // A failed write is only logged: the entries are already in the result, and the file set aside
    // still holds them.
    if (!_ecrire_json_compact(path, entrees_vers_json(r.entrees))) {
        log_error("Journal du rangement automatique non enregistré : " + path.string());
    }
    return r;
}

void garder_en_place(AlreadyThereStore& store, const std::vector<std::string>& dossiers, const NomsAGarder& garde) {
    if (garde.vide()) {
        return;
    }
    for (const std::string& d : dossiers) {
        const std::string cle = _auto_cle_dossier(d);
        // Looked up afresh for each folder, because remplacer below may add to the store and
        // invalidate an earlier pointer.
        NameSet* snap = store.trouver(cle);
        if (snap == nullptr && !garde.tous) {
            continue;
        }
        std::error_code ec;
        fs::directory_iterator it(fs::path(d), ec);
        if (ec) {
            continue;
        }
        // Works on a copy, so the store changes only through remplacer, once the listing is over.
        NameSet noms = snap != nullptr ? *snap : NameSet{};
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code ect;
            const std::string nom = it->path().filename().string();
            // symlink_status does not follow links, so a link to a regular file is not taken.
            // Names that are not valid UTF-8 are skipped too, since the strict JSON writer would
            // refuse them.
            if (it->symlink_status(ect).type() == fs::file_type::regular && !ect && is_valid_utf8(nom) &&
                garde.couvre(nom)) {
                noms.ajouter(nom);
            }
        }
        // A listing cut short still adds to a snapshot (more names kept in
        // place, never fewer); with none yet, a partial one would let the
        // rest be filed.
        if (ec && snap == nullptr) {
            continue;
        }
        store.remplacer(cle, std::move(noms));
    }
}

// Looser than lire_journal_moteur: any object becomes an entry, without the entree_lisible test.
std::vector<ActivityEntry> entrees_depuis_json(const Json& tableau) {
    std::vector<ActivityEntry> out;
    if (!tableau.is_array()) {
        return out;
    }
    for (const auto& v : tableau) {
        if (v.is_object()) {
            out.push_back(ActivityEntry::from_json(v));
        }
    }
    return out;
}

Json entrees_vers_json(const std::vector<ActivityEntry>& entrees) {
    Json a = Json::array();
    for (const auto& e : entrees) {
        a.push_back(e.to_json());
    }
    return a;
}

std::string limite_archivage(const SortDate& maintenant) {
    return horodatage_local(maintenant.add_days(-ENT_ACTIVITE_JOURS));
}

// Timestamps in the form horodatage_local writes compare as text in date order, so the greater
// string is the later moment.
std::string date_archivage(const ActivityEntry& e) {
    std::string d = e.t_texte();
    if (e.annule_le && *e.annule_le > d) {
        d = *e.annule_le;
    }
    return d;
}

// Entries are copied into two lists and `journal` is replaced only after the archive is written,
// so every early return leaves it as it was. A stop before the caller saves the journal leaves the
// old entries in both files rather than in neither. An entry dated exactly at the limit stays.
bool archiver_ancien(std::vector<ActivityEntry>& journal, const fs::path& archive, const SortDate& maintenant) {
    const std::string limite = limite_archivage(maintenant);
    std::vector<ActivityEntry> anciennes;
    std::vector<ActivityEntry> gardees;
    for (auto& e : journal) {
        (date_archivage(e) < limite ? anciennes : gardees).push_back(e);
    }
    if (anciennes.empty()) {
        return false;
    }
    Json precedent = Json::array();
    const JsonFileRead lu = read_json_file(archive);
    // An archive that cannot be read is never written over: the old entries
    // wait in the journal for a later start.
    if (lu.damaged()) {
        return false;
    }
    if (lu && lu->is_array()) {
        precedent = lu.value;
    }
    // The entries leaving now come first and the earlier archive content follows, each group in
    // its existing order.
    Json tout = entrees_vers_json(anciennes);
    for (auto& v : precedent) {
        tout.push_back(std::move(v));
    }
    if (!_ecrire_json_compact(archive, tout)) {
        return false;
    }
    journal = std::move(gardees);
    return true;
}

int compte_aujourdhui(const std::vector<ActivityEntry>& journal, const SortDate& maintenant) {
    const std::string jour = maintenant.date_iso();
    int n = 0;
    for (const auto& e : journal) {
        // "t" begins with the date, so matching the day as a prefix at position 0 is enough,
        // whatever the hour.
        if (e.t_texte().rfind(jour, 0) == 0 && !e.est_annule()) {
            ++n;
        }
    }
    return n;
}

std::optional<fs::path> _auto_trouver_dernier_rapport(const fs::path& dossier_rapports) {
    std::error_code ec;
    fs::directory_iterator it(dossier_rapports, ec);
    if (ec) {
        return std::nullopt;
    }
    // Two reports of one second are "<stamp>.txt" then "<stamp>_2.txt",
    // "_3"...: the number is compared as a number, so "_10" comes after
    // "_9".
    auto cle = [](const std::string& nom) {
        // Strips "annulation_" (11 characters) and ".txt" (4), 15 in all. The caller checks the
        // length and both ends first; a shorter name would make these sizes wrap or throw.
        std::string reste = nom.substr(11, nom.size() - 15);
        long numero = 1;
        // The stamp takes 19 characters, so an underscore before position 19 belongs to it and is
        // no counter. A 19-character stamp followed by "_2" gives p = 19 and numero 2; without a
        // suffix the number is 1, which sorts first. At most six digits are accepted, so std::stol
        // cannot overflow.
        if (const auto p = reste.rfind('_'); p != std::string::npos && p + 1 < reste.size() && p >= 19 &&
                                             reste.find_first_not_of("0123456789", p + 1) == std::string::npos &&
                                             reste.size() - p <= 7) {
            numero = std::stol(reste.substr(p + 1));
            reste.resize(p);
        }
        return std::make_pair(reste, numero);
    };
    std::optional<std::string> meilleur;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if (nom.size() >= 15 && nom.rfind("annulation_", 0) == 0 && nom.compare(nom.size() - 4, 4, ".txt") == 0 &&
            (!meilleur || cle(nom) > cle(*meilleur))) {
            meilleur = nom;
        }
    }
    // An increment that fails ends the loop with ec set. A partial listing might have missed the
    // newest report, so it yields nothing rather than an older one.
    if (ec || !meilleur) {
        return std::nullopt;
    }
    return dossier_rapports / *meilleur;
}

}  // namespace quenza::autosort
