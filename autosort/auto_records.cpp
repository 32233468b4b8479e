/*
 * Converts activity entries, batch items, file signatures and already-there snapshots to and from
 * JSON, and supplies the folder comparisons, timestamps and identifiers that go with them. One
 * field table, champs_entree, drives reading, writing and the list of known keys of an entry. What
 * an entry cannot interpret goes into its `autres` member and is given back on saving;
 * entree_lisible uses those leftovers to judge whether it was understood. recuperer_journal is the
 * fallback for text that no longer parses as a whole, rescuing entries one at a time.
 */
#include "autosort/auto_records.h"

#include "platform/record_fields.h"
#include "sorting/paths.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace quenza::autosort {

namespace {

// An entry's members are all optional: written when set, read when of
// their type.
template <class T>
bool de_son_type(const Json& v) {
    // The test is strict: a number such as 1.0 is no integer here, and one wrong element rejects a
    // whole array. An empty array passes.
    if constexpr (std::is_same_v<T, std::string>) {
        return v.is_string();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.is_boolean();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return v.is_number_integer();
    } else {
        static_assert(std::is_same_v<T, std::vector<std::int64_t>>);
        return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_number_integer(); });
    }
}

// The rule passed with each field in champs_entree. read leaves the member unset both when the key
// is missing and when its type is wrong; from_json relies on this to notice the second case.
struct Facultatif {
    template <class T>
    static void write(Json& o, const char* cle, const std::optional<T>& v) {
        if (v) {
            o[cle] = *v;
        }
    }
    template <class T>
    static void read(const Json& o, const char* cle, std::optional<T>& v) {
        if (auto it = o.find(cle); it != o.end() && de_son_type<T>(*it)) {
            v = it->get<T>();
        }
    }
};

// The stored keys in their fixed order.
constexpr auto champs_entree = [](auto& e, auto&& visit) {
    visit("id", e.id, Facultatif{});
    visit("t", e.t, Facultatif{});
    visit("src", e.src, Facultatif{});
    visit("dst", e.dst, Facultatif{});
    visit("nom", e.nom, Facultatif{});
    visit("taille", e.taille, Facultatif{});
    visit("racine", e.racine, Facultatif{});
    visit("annule", e.annule, Facultatif{});
    visit("doublon", e.doublon, Facultatif{});
    visit("bloque", e.bloque, Facultatif{});
    visit("restaure", e.restaure, Facultatif{});
    visit("sig", e.sig, Facultatif{});
    visit("annule_le", e.annule_le, Facultatif{});
};

// The list is made once by visiting an empty entry, so a key added to champs_entree is known here
// without a second list to maintain.
bool cle_connue(const std::string& cle) {
    static const std::vector<std::string> connues = [] {
        std::vector<std::string> cles;
        const ActivityEntry modele;
        champs_entree(modele, [&](const char* k, const auto&, auto) { cles.emplace_back(k); });
        return cles;
    }();
    return std::find(connues.begin(), connues.end(), cle) != connues.end();
}

// A value that is not a text becomes its JSON form, so the number 12 gives "12". Invalid UTF-8 is
// replaced instead of throwing.
std::string texte_element(const Json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end (one past the closing brace) of the object that starts at
// `debut`, braces inside texts not counted; npos when it does not close.
std::size_t fin_objet(std::string_view s, std::size_t debut) {
    // Braces and square brackets share one depth count. In {"a":[1]} the depth goes 1, 2, 1, 0 and
    // the result is 9, one past the final brace.
    int profondeur = 0;
    bool dans_texte = false;
    for (std::size_t i = debut; i < s.size(); ++i) {
        const char c = s[i];
        if (dans_texte) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the text.
                ++i;
            } else if (c == '"') {
                dans_texte = false;
            }
            continue;
        }
        if (c == '"') {
            dans_texte = true;
        } else if (c == '{' || c == '[') {
            ++profondeur;
        } else if (c == '}' || c == ']') {
            if (--profondeur == 0) {
                // Depth can also reach zero on a square bracket, when damage has mixed the pairs;
                // that is not the end of an object.
                return c == '}' ? i + 1 : std::string_view::npos;
            }
        }
    }
    return std::string_view::npos;
}

// Only blanks and the array's own commas and bracket.
bool seulement_separateurs(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return blanc(c) || c == ',' || c == ']'; });
}

}  // namespace

// Decides whether an entry can be relied on, where from_json accepts anything. It needs an object
// with at least one known key, so {} and {"x":1} are refused, then converts it and looks at what
// was left over.
bool entree_lisible(const Json& element) {
    if (!element.is_object()) {
        return false;
    }
    bool une_cle = false;
    for (auto it = element.begin(); it != element.end() && !une_cle; ++it) {
        une_cle = cle_connue(it.key());
    }
    if (!une_cle) {
        return false;
    }
    const ActivityEntry e = ActivityEntry::from_json(element);
    // A known key still among the others is one of the wrong type.
    for (auto it = e.autres.begin(); it != e.autres.end(); ++it) {
        // With {"annule_le":5}, from_json leaves the member unset and puts 5 in `autres`, where
        // this finds it. A null value is caught in the same way.
        if (cle_connue(it.key())) {
            return false;
        }
    }
    // A signature is a pair; an empty array is tolerated, any other length is not.
    if (e.sig && e.sig->size() != 2 && !e.sig->empty()) {
        return false;
    }
    // A blocked entry must say where the file was restored, so a missing or empty "restaure" makes
    // it unreadable.
    return !(e.est_bloque() && (!e.restaure || e.restaure->empty()));
}

// Cuts the text at each {"id": and parses the pieces separately, so damage in one entry does not
// lose the others. This depends on the compact form with "id" first: a blank after the brace would
// hide an entry. [{"id":"a"},{"id":"b" gives starts at 1 and 12; the first piece yields an entry,
// the second never closes, and `complet` becomes false.
JournalRecupere recuperer_journal(std::string_view texte) {
    static constexpr std::string_view DEBUT = "{\"id\":";
    JournalRecupere r;
    if (texte.size() >= 3 && texte.substr(0, 3) == "\xEF\xBB\xBF") {
        texte.remove_prefix(3);
    }
    std::vector<std::size_t> debuts;
    // Quotes inside a well-formed JSON text are escaped, so this pattern does not match within
    // one.
    for (std::size_t p = texte.find(DEBUT); p != std::string_view::npos; p = texte.find(DEBUT, p + 1)) {
        debuts.push_back(p);
    }
    if (debuts.empty()) {
        return r;
    }
    bool complet = true;
    {
        std::string_view avant = texte.substr(0, debuts.front());
        while (!avant.empty() && blanc(avant.back())) avant.remove_suffix(1);
        while (!avant.empty() && blanc(avant.front())) avant.remove_prefix(1);
        // Apart from blanks, only the opening bracket may precede the first entry. Anything else
        // may be the remains of a lost one.
        complet = avant == "[";
    }
    for (std::size_t k = 0; k < debuts.size(); ++k) {
        const std::size_t fin_morceau = k + 1 < debuts.size() ? debuts[k + 1] : texte.size();
        const std::string_view morceau = texte.substr(debuts[k], fin_morceau - debuts[k]);
        std::optional<Json> v;
        std::size_t fin = fin_objet(morceau, 0);
        if (fin != std::string_view::npos) {
            v = parse_json(morceau.substr(0, fin));
        }
        if (!v || !v->is_object()) {
            // Damage inside a text upsets the brace count: the last closing
            // brace before the next entry is tried too.
            const std::size_t derniere = morceau.rfind('}');
            // A lost quote, for instance, makes fin_objet take the rest of the piece for text and
            // find no end. The parser still has the last word on the longer cut.
            fin = derniere == std::string_view::npos ? std::string_view::npos : derniere + 1;
            v = fin == std::string_view::npos ? std::nullopt : parse_json(morceau.substr(0, fin));
        }
        if (!v || !v->is_object()) {
            complet = false;
            continue;
        }
        // Leftover content after the object clears `complet`, but the entry itself is kept.
        if (!seulement_separateurs(morceau.substr(fin))) {
            complet = false;
        }
        r.entrees.push_back(ActivityEntry::from_json(*v));
    }
    r.complet = complet;
    return r;
}

// Returns the content of a regular file of at most max_octets bytes. An empty file gives an empty
// string, distinct from the nullopt of a refusal or failure.
std::optional<std::string> lire_fichier_borne(const fs::path& chemin, std::size_t max_octets) {
    // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps the open from
    // waiting on a pipe without a writer.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    struct stat st {};
    // The checks use the open descriptor, so they concern the very file that is read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= max_octets) {
        std::string texte;
        char tampon[65536];
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(fd, tampon, sizeof tampon);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The size is checked again while reading because the file can grow after fstat. The
            // test for n < 0 must come first: cast to size_t, -1 would be huge.
            if (n < 0 || texte.size() + static_cast<std::size_t>(n) > max_octets) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            texte.append(tampon, static_cast<std::size_t>(n));
        }
        if (ok) {
            out = std::move(texte);
        }
    }
    ::close(fd);
    return out;
}

Json FileSignature::to_json() const { return Json::array({taille, mtime_ns}); }

// Accepts exactly two integers, size then modification time, the order to_json writes.
std::optional<FileSignature> FileSignature::from_json(const Json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number_integer()) {
        return std::nullopt;
    }
    return FileSignature{value[0].get<std::int64_t>(), value[1].get<std::int64_t>()};
}

FileSignature _auto_signature(const struct ::stat& st) {
    // Seconds are widened to 64 bits before the multiplication; 1 s and 5 ns give 1000000005.
    return FileSignature{static_cast<std::int64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

Json ActivityEntry::to_json() const {
    Json o = platform::write_fields(*this, champs_entree);
    for (auto it = autres.begin(); it != autres.end(); ++it) {
        // A typed member that is set wins over a leftover of the same name, so a value assigned
        // after reading replaces the wrongly typed one on saving.
        if (!o.contains(it.key())) {
            o[it.key()] = it.value();
        }
    }
    return o;
}

ActivityEntry ActivityEntry::from_json(const Json& o) {
    ActivityEntry e;
    if (!o.is_object()) {
        return e;
    }
    champs_entree(e, [&](const char* cle, auto& membre, auto regle) {
        // The rule is an empty type whose functions are static, so it is called through its type.
        decltype(regle)::read(o, cle, membre);
        // A key of the wrong type is kept as it stands among the others, so
        // that a save gives it back.
        if (auto it = o.find(cle); it != o.end() && !membre.has_value()) {
            e.autres[cle] = *it;
        }
    });
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!cle_connue(it.key())) {
            e.autres[it.key()] = it.value();
        }
    }
    return e;
}

// Every field is written, unlike an activity entry, whose unset fields are left out.
Json AutoBatchItem::to_json() const {
    Json o = Json::object();
    o["src"] = src;
    o["dossier_cible"] = dossier_cible;
    o["nom"] = nom;
    o["taille"] = taille;
    o["racine"] = racine;
    o["sig"] = sig.to_json();
    return o;
}

NameSet::NameSet(std::initializer_list<std::string> noms) {
    for (const auto& n : noms) {
        ajouter(n);
    }
}

// index_ answers membership and ordre_ keeps the order of insertion. Both must change together; a
// duplicate changes neither and returns false.
bool NameSet::ajouter(const std::string& nom) {
    if (!index_.insert(nom).second) {
        return false;
    }
    ordre_.push_back(nom);
    return true;
}

bool NameSet::retirer(const std::string& nom) {
    if (index_.erase(nom) == 0) {
        return false;
    }
    // The name was in index_, so the search finds it. The cost grows with the size of the set.
    ordre_.erase(std::find(ordre_.begin(), ordre_.end(), nom));
    return true;
}

void NameSet::clear() {
    ordre_.clear();
    index_.clear();
}

// The pointer leads into entrees_ and can be invalidated when a folder is added or removed.
NameSet* AlreadyThereStore::trouver(const std::string& cle) {
    for (auto& e : entrees_) {
        if (e.first == cle) {
            return &e.second;
        }
    }
    return nullptr;
}

const NameSet* AlreadyThereStore::trouver(const std::string& cle) const {
    for (const auto& e : entrees_) {
        if (e.first == cle) {
            return &e.second;
        }
    }
    return nullptr;
}

// A known folder keeps its position and its old set is dropped, not merged; a caller wanting a
// union must start from the existing set, as garder_en_place does.
void AlreadyThereStore::remplacer(const std::string& cle, NameSet noms) {
    if (NameSet* actuel = trouver(cle)) {
        *actuel = std::move(noms);
        return;
    }
    entrees_.emplace_back(cle, std::move(noms));
}

void AlreadyThereStore::retirer(const std::string& cle) {
    entrees_.erase(std::remove_if(entrees_.begin(), entrees_.end(), [&](const auto& e) { return e.first == cle; }),
                   entrees_.end());
}

Json AlreadyThereStore::to_json() const {
    Json o = Json::object();
    for (const auto& [cle, noms] : entrees_) {
        // Byte order of UTF-8 is code-point order.
        std::vector<std::string> tries = noms.noms();
        std::sort(tries.begin(), tries.end());
        Json a = Json::array();
        for (auto& n : tries) {
            a.push_back(std::move(n));
        }
        o[cle] = std::move(a);
    }
    return o;
}

// Folders whose value is not an array are dropped, and repeated names collapse into one.
AlreadyThereStore AlreadyThereStore::from_json(const Json& object) {
    AlreadyThereStore store;
    if (!object.is_object()) {
        return store;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->is_array()) {
            continue;
        }
        NameSet noms;
        for (const auto& v : *it) {
            noms.ajouter(texte_element(v));
        }
        store.remplacer(it.key(), std::move(noms));
    }
    return store;
}

std::string normaliser_casse(std::string chemin) { return sorting::plier_casse(std::move(chemin)); }

std::string _auto_cle_dossier(std::string_view dossier) {
    const std::string texte(dossier);
    // When _chemin_reel gives nothing, the text as received is folded instead, so a key is
    // produced in either case.
    return sorting::plier_casse(sorting::_chemin_reel(texte).value_or(texte));
}

bool meme_dossier(std::string_view a, std::string_view b) {
    const auto ra = sorting::_norm(fs::path(std::string(a)));
    const auto rb = sorting::_norm(fs::path(std::string(b)));
    // A path that cannot be normalised equals nothing, not even the same text.
    return ra && rb && *ra == *rb;
}

bool dans_dossier(std::string_view chemin, std::string_view dossier) {
    const auto c = sorting::_norm(fs::path(std::string(chemin)));
    const auto d = sorting::_norm(fs::path(std::string(dossier)));
    // Strictly inside: the folder itself does not count, and a failed normalisation gives false.
    return c && d && *c != *d && sorting::sous_ou_egal(*c, *d);
}

std::string horodatage_local(const SortDate& quand) {
    char buf[32];
    // Zero padding gives a fixed width, as in 2024-03-05T09:07:02, so text order is date order.
    // The archive cut-off comparison depends on it.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", quand.year(), quand.month(), quand.day(),
                  quand.hour(), quand.minute(), quand.second());
    return buf;
}

std::string nouvel_identifiant() {
    // Id128 gives 32 hexadecimal digits without dashes or braces; the first 12 are kept, so an
    // identifier carries at most 48 bits.
    return QUuid::createUuid().toString(QUuid::Id128).left(12).toLower().toStdString();
}

}  // namespace quenza::autosort
