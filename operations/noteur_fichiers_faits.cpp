#include "operations/noteur_fichiers_faits.h"

#include "operations/undo_entry_text.h"
#include "operations/undo_store.h"
#include "platform/beneath.h"
#include "platform/error_log.h"
#include "platform/json.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "sorting/destination_index.h"
#include "sorting/paths.h"
#include "sorting/posix_io.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"
#include "sorting/transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

constexpr const char* SORTE_TEMPORAIRE = "temporaire";
constexpr const char* SORTE_COPIE = "copie";
constexpr const char* SORTE_DE_COTE = "de_cote";

std::int64_t ctime_ns_de(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

std::int64_t mtime_ns_de(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::string en_hex(const std::string& octets) {
    static const char* chiffres = "0123456789abcdef";
    std::string out;
    out.reserve(octets.size() * 2);
    for (unsigned char c : octets) {
        out.push_back(chiffres[c >> 4]);
        out.push_back(chiffres[c & 15]);
    }
    return out;
}

std::optional<std::string> de_hex(const std::string& texte) {
    if (texte.size() % 2 != 0) {
        return std::nullopt;
    }
    auto valeur = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(texte.size() / 2);
    for (std::size_t i = 0; i < texte.size(); i += 2) {
        const int h = valeur(texte[i]);
        const int l = valeur(texte[i + 1]);
        if (h < 0 || l < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(h * 16 + l));
    }
    return out;
}

// A root as the lines hold it: its normal form, with no separator at its
// end.
fs::path racine_normale(const fs::path& racine) {
    fs::path p = racine.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) {
        p = p.parent_path();
    }
    return p;
}

// The name under `cle` (or `cle`_hex) as the program could have written
// it: no NUL, which would cut the name the system is given and name some
// other file, and the hex form only for what is not UTF-8 (a name that is
// would have been written as text).
std::optional<std::string> lire_nom(const Json& j, const char* cle) {
    std::optional<std::string> octets;
    if (const Json* texte = member(j, cle)) {
        if (!texte->is_string()) {
            return std::nullopt;
        }
        octets = texte->get<std::string>();
    } else if (const Json* hex = member(j, std::string(cle) + "_hex")) {
        if (!hex->is_string()) {
            return std::nullopt;
        }
        octets = de_hex(hex->get<std::string>());
        if (!octets || is_valid_utf8(*octets)) {
            return std::nullopt;
        }
    }
    if (!octets || octets->empty() || octets->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return octets;
}

// A path in the form the program writes its paths: absolute, normal (no
// ".", "..", empty or trailing name), ending with a name.
bool chemin_tel_qu_ecrit(const fs::path& p) {
    return p.is_absolute() && p.has_filename() && p == p.lexically_normal();
}

// `p` lies strictly below `racine`, both in normal form.
bool sous(const fs::path& p, const fs::path& racine) {
    auto a = p.begin();
    for (const fs::path& partie : racine) {
        if (a == p.end() || *a != partie) {
            return false;
        }
        ++a;
    }
    return a != p.end();
}

std::optional<sorting::IdentiteDossier> lire_identite(const Json& j, const char* cle) {
    const Json* v = member(j, cle);
    if (v == nullptr || !v->is_array() || v->size() != 2 || !(*v)[0].is_number_unsigned() ||
        !(*v)[1].is_number_unsigned()) {
        return std::nullopt;
    }
    return sorting::IdentiteDossier{(*v)[0].get<std::uint64_t>(), (*v)[1].get<std::uint64_t>()};
}

Json identite_json(const sorting::IdentiteDossier& id) { return Json::array({id.dev, id.ino}); }

// A name as the program writes it, `"cle":"name"` when it is UTF-8 and
// `"cle_hex":"..."`, its bytes in hex, otherwise: never mangled.
void ajouter_nom(std::string& out, const char* cle, const std::string& octets) {
    out += '"';
    out += cle;
    const std::size_t apres_cle = out.size();
    out += "\":\"";
    if (!echapper_texte_json(octets, out)) {
        out.resize(apres_cle);
        out += "_hex\":\"";
        out += en_hex(octets);
    }
    out += '"';
}

template <typename Entier>
void ajouter_entier(std::string& out, Entier v) {
    char buf[24];
    const auto fin = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, fin);
}

void ajouter_identite(std::string& out, const char* cle, const sorting::IdentiteDossier& id) {
    out += ",\"";
    out += cle;
    out += "\":[";
    ajouter_entier(out, id.dev);
    out += ',';
    ajouter_entier(out, id.ino);
    out += ']';
}

// The line of `f`, the text of the roots' members (`,"racines":[...],
// "racines_id":[...]}` and the line break) given whole: written by hand,
// member by member as the library would write the same object, since the
// copy threads write one a file.
std::string ligne_de(const FichierFait& f, const std::string& fin_racines) {
    std::string out;
    out.reserve(96 + 2 * f.chemin.native().size() + fin_racines.size());
    out += "{\"fait\":\"";
    out += f.sorte == FichierFait::Sorte::Copie        ? SORTE_COPIE
           : f.sorte == FichierFait::Sorte::MiseDeCote ? SORTE_DE_COTE
                                                       : SORTE_TEMPORAIRE;
    out += "\",";
    ajouter_nom(out, "chemin", f.chemin.native());
    if (f.dossier) {
        ajouter_identite(out, "dossier", *f.dossier);
    }
    const auto membre = [&out](const char* cle, auto v) {
        out += ",\"";
        out += cle;
        out += "\":";
        ajouter_entier(out, v);
    };
    if (f.sorte == FichierFait::Sorte::Copie) {
        membre("dev", f.dev);
        membre("ino", f.ino);
        membre("size", f.size);
        membre("ctime_ns", f.ctime_ns);
        if (f.origine) {
            ajouter_identite(out, "origine", *f.origine);
        }
    } else if (f.sorte == FichierFait::Sorte::MiseDeCote) {
        membre("dev", f.dev);
        membre("ino", f.ino);
        if (f.signature) {
            membre("size", f.size);
            membre("mtime_ns", f.mtime_ns);
        }
        out += ',';
        ajouter_nom(out, "nom", f.nom);
    }
    out += fin_racines;
    return out;
}

bool entiers(const Json& j, std::initializer_list<const char*> cles) {
    for (const char* cle : cles) {
        const Json* v = member(j, cle);
        if (v == nullptr || !v->is_number_integer()) {
            return false;
        }
    }
    return true;
}

std::optional<FichierFait> fait_de(const Json& j) {
    if (!j.is_object()) {
        return std::nullopt;
    }
    FichierFait f;
    const std::string sorte = json_string(j, "fait");
    if (sorte == SORTE_COPIE) {
        f.sorte = FichierFait::Sorte::Copie;
    } else if (sorte == SORTE_DE_COTE) {
        f.sorte = FichierFait::Sorte::MiseDeCote;
    } else if (sorte != SORTE_TEMPORAIRE) {
        return std::nullopt;
    }
    const std::optional<std::string> chemin = lire_nom(j, "chemin");
    if (!chemin) {
        return std::nullopt;
    }
    f.chemin = fs::path(*chemin);
    if (!chemin_tel_qu_ecrit(f.chemin)) {
        return std::nullopt;
    }
    if (f.sorte != FichierFait::Sorte::Copie && !sorting::est_copie_temporaire(f.chemin.filename().native())) {
        return std::nullopt;
    }
    if (member(j, "dossier") != nullptr) {
        f.dossier = lire_identite(j, "dossier");
        if (!f.dossier) {
            return std::nullopt;
        }
    }
    // Roots that say where the operation worked: a line without them is an
    // older version's, read but never acted on.
    if (const Json* racines = member(j, "racines")) {
        if (!racines->is_array()) {
            return std::nullopt;
        }
        for (const Json& r : *racines) {
            if (!r.is_string()) {
                return std::nullopt;
            }
            const std::string texte = r.get<std::string>();
            const fs::path racine(texte);
            if (texte.find('\0') != std::string::npos || !racine.is_absolute() || racine != racine.lexically_normal() ||
                racine == racine.root_path()) {
                return std::nullopt;
            }
            f.racines.push_back(racine);
        }
        // The roots' own folders then, to tell a root replaced since (a share
        // gone, its bare mount point in its place) from one a folder left.
        if (const Json* ids = member(j, "racines_id")) {
            if (!ids->is_array() || ids->size() != f.racines.size()) {
                return std::nullopt;
            }
            for (const Json& id : *ids) {
                if (id.is_null()) {
                    f.racines_id.emplace_back();
                    continue;
                }
                const Json paire = Json::object({{"id", id}});
                std::optional<sorting::IdentiteDossier> lue = lire_identite(paire, "id");
                if (!lue) {
                    return std::nullopt;
                }
                f.racines_id.emplace_back(lue);
            }
        }
    }
    if (f.sorte == FichierFait::Sorte::Temporaire) {
        return f;
    }
    if (!entiers(j, {"dev", "ino"})) {
        return std::nullopt;
    }
    f.dev = j["dev"].get<std::uint64_t>();
    f.ino = j["ino"].get<std::uint64_t>();
    if (f.sorte == FichierFait::Sorte::Copie) {
        if (!entiers(j, {"size", "ctime_ns"})) {
            return std::nullopt;
        }
        f.size = j["size"].get<std::int64_t>();
        f.ctime_ns = j["ctime_ns"].get<std::int64_t>();
        if (member(j, "origine") != nullptr) {
            f.origine = lire_identite(j, "origine");
            if (!f.origine) {
                return std::nullopt;
            }
        }
        return f;
    }
    if (member(j, "size") != nullptr || member(j, "mtime_ns") != nullptr) {
        if (!entiers(j, {"size", "mtime_ns"})) {
            return std::nullopt;
        }
        f.signature = true;
        f.size = j["size"].get<std::int64_t>();
        f.mtime_ns = j["mtime_ns"].get<std::int64_t>();
    }
    const std::optional<std::string> nom = lire_nom(j, "nom");
    if (!nom || nom->find('/') != std::string::npos || *nom == "." || *nom == "..") {
        return std::nullopt;
    }
    f.nom = *nom;
    return f;
}

// What this process wrote into a file of made files. The temporaries
// written down there that it saw go by the transfer's own hand (renamed
// onto their targets or removed), by the first 64 bits of their random
// digits: the end of a run need not look for them again, on a share one
// round trip each. And while the file holds this process's lines alone,
// each whole, and every temporary and file set aside they name was seen to
// go, nothing in it is left to look for: it need not be read at all (a run
// of 100,000 copies writes as many lines). Kept past the witness, which
// goes with its journal before that journal's records are settled;
// forgotten with the file.
class TemporairesRegles {
public:
    static TemporairesRegles& du_processus() {
        static TemporairesRegles r;
        return r;
    }
    // A witness opens `fichier`, found as `st`: the lines written before go
    // on counting only while it is the file this process left, as it left
    // it; an empty one holds none but those to come.
    void ouvert(const fs::path& fichier, const struct stat& st) {
        std::lock_guard<std::mutex> lock(mutex_);
        prendre(fichier);
        if (connu_ && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == taille_) {
            return;
        }
        connu_ = true;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        taille_ = st.st_size;
        seul_ = st.st_size == 0;
        en_suspens_.clear();
    }
    // A line of `octets` bytes appended to `fichier`, `entiere` when the
    // write took it whole, naming `a_regler` (a temporary or a file set
    // aside) when given.
    void ecrit(const fs::path& fichier, std::size_t octets, bool entiere, const fs::path* a_regler) {
        const std::optional<std::uint64_t> cle = a_regler ? cle_de(*a_regler) : std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        prendre(fichier);
        taille_ += static_cast<off_t>(octets);
        if (!entiere) {
            seul_ = false;
        }
        if (cle) {
            en_suspens_.insert(*cle);
        } else if (a_regler) {
            // Not of a temporary's form: it cannot be told settled.
            seul_ = false;
        }
    }
    void noter(const fs::path& fichier, const fs::path& temporaire) {
        const std::optional<std::uint64_t> cle = cle_de(temporaire);
        if (!cle) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        prendre(fichier);
        cles_.push_back(*cle);
        trie_ = false;
        en_suspens_.erase(*cle);
    }
    bool regle(const fs::path& fichier, const fs::path& temporaire) {
        const std::optional<std::uint64_t> cle = cle_de(temporaire);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!cle || fichier_ != fichier) {
            return false;
        }
        if (!trie_) {
            std::sort(cles_.begin(), cles_.end());
            trie_ = true;
        }
        return std::binary_search(cles_.begin(), cles_.end(), *cle);
    }
    // `fichier`, found as `st`, holds only this process's whole lines, and
    // every temporary and file set aside they name was seen to go.
    bool rien_a_chercher(const fs::path& fichier, const struct stat& st) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fichier_ == fichier && connu_ && seul_ && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
               st.st_ino == ino_ && st.st_size == taille_ && en_suspens_.empty();
    }
    void oublier(const fs::path& fichier) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fichier_ == fichier) {
            fichier_.clear();
            std::vector<std::uint64_t>().swap(cles_);
            connu_ = false;
            en_suspens_ = {};
        }
    }

private:
    // The digits of a temporary's name: 32 before its ".tmp".
    static std::optional<std::uint64_t> cle_de(const fs::path& temporaire) {
        const std::string& nom = temporaire.native();
        const std::size_t coupe = nom.rfind('/');
        const std::string_view dernier =
            coupe == std::string::npos ? std::string_view(nom) : std::string_view(nom).substr(coupe + 1);
        if (!sorting::est_copie_temporaire(std::string(dernier))) {
            return std::nullopt;
        }
        std::uint64_t cle = 0;
        const std::string_view chiffres = dernier.substr(dernier.size() - 4 - 32, 16);
        std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), cle, 16);
        return cle;
    }

    // Called with the mutex held: what was known of another file goes.
    void prendre(const fs::path& fichier) {
        if (fichier_ != fichier) {
            fichier_ = fichier;
            cles_.clear();
            trie_ = true;
            connu_ = false;
            en_suspens_.clear();
        }
    }

    std::mutex mutex_;
    fs::path fichier_;
    std::vector<std::uint64_t> cles_;
    bool trie_ = true;
    // The file as this process's last line left it: its device, inode and
    // size; whether every line in it is one of this process's, whole; the
    // temporaries and files set aside its lines name not yet seen to go.
    bool connu_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t taille_ = 0;
    bool seul_ = false;
    std::unordered_set<std::uint64_t> en_suspens_;
};

// Appends one line per file made, from whichever thread made it.
class Noteur final : public sorting::TemoinCreations {
public:
    Noteur(fs::path fichier, const std::vector<fs::path>& racines) : fichier_(std::move(fichier)) {
        racines_ = Json::array();
        racines_id_ = Json::array();
        for (const fs::path& r : racines) {
            if (r.empty()) {
                continue;
            }
            racines_.push_back(racine_normale(r).native());
            struct stat st {};
            racines_id_.push_back(::stat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                                      ? identite_json({static_cast<std::uint64_t>(st.st_dev),
                                                       static_cast<std::uint64_t>(st.st_ino)})
                                      : Json(nullptr));
        }
    }
    ~Noteur() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    void temporaire_prevu(const fs::path& temporaire, const std::optional<sorting::IdentiteDossier>& dossier) override {
        FichierFait f;
        f.sorte = FichierFait::Sorte::Temporaire;
        f.chemin = temporaire;
        f.dossier = dossier;
        noter(f);
    }
    void copie_posee(const fs::path& copie, const struct stat& etat,
                     const std::optional<sorting::IdentiteDossier>& dossier, const struct stat& origine) override {
        FichierFait f = FichierFait::de_stat(FichierFait::Sorte::Copie, copie, etat);
        f.dossier = dossier;
        f.origine = sorting::IdentiteDossier{static_cast<std::uint64_t>(origine.st_dev),
                                             static_cast<std::uint64_t>(origine.st_ino)};
        noter(f);
    }
    void mis_de_cote(const fs::path& cote, const std::string& nom,
                     const std::optional<sorting::IdentiteDossier>& dossier, const sorting::SignatureSource& vu,
                     bool signature) override {
        FichierFait f;
        f.sorte = FichierFait::Sorte::MiseDeCote;
        f.chemin = cote;
        f.dossier = dossier;
        f.dev = vu.dev;
        f.ino = vu.ino;
        f.signature = signature;
        f.size = vu.size;
        f.mtime_ns = vu.mtime_ns;
        f.nom = nom;
        noter(f);
    }
    void temporaire_regle(const fs::path& temporaire) override {
        TemporairesRegles::du_processus().noter(fichier_, temporaire);
    }

private:
    void noter(FichierFait f) {
        // In the form every path is read back in (the run's own paths have
        // it already).
        if (!sorting::est_absolu_normal(f.chemin.native())) {
            f.chemin = f.chemin.lexically_normal();
        }
        const std::string* fin = nullptr;
        {
            // Made once, by the first of the copy threads to tell a file:
            // never by two at a time. Roots the library cannot write (not
            // UTF-8) fail each line as they always did.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!fin_racines_) {
                fin_racines_ = ",\"racines\":" + racines_.dump() + ",\"racines_id\":" + racines_id_.dump() + "}\n";
            }
            fin = &*fin_racines_;
        }
        const std::string ligne = ligne_de(f, *fin);
        const bool a_regler = f.sorte != FichierFait::Sorte::Copie;
        std::lock_guard<std::mutex> lock(mutex_);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
            // Removed since (its records were settled): a new one begins.
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0 && !ouvrir()) {
            return;
        }
        // One write per line: a kill leaves at most the last one cut short.
        const bool entiere = sorting::write_full(fd_, ligne);
        TemporairesRegles::du_processus().ecrit(fichier_, entiere ? ligne.size() : 0, entiere,
                                                a_regler ? &f.chemin : nullptr);
    }

    // The file, created or appended to, never through a link and never a
    // pipe or a device put at its name (which would hold the transfer).
    bool ouvrir() {
        std::error_code ec;
        fs::create_directories(fichier_.parent_path(), ec);
        const int fd = ::open(fichier_.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        TemporairesRegles::du_processus().ouvert(fichier_, st);
        return true;
    }

    fs::path fichier_;
    Json racines_;
    Json racines_id_;
    // The text every line ends with: its roots' members, made once.
    std::optional<std::string> fin_racines_;
    std::mutex mutex_;
    int fd_ = -1;
};

// Each line of `fichier` that reads, in order, one at a time: a run of
// 100,000 copies writes as many lines, and a path held whole costs far more
// than its text.
template <typename Fn>
LectureFaits pour_chaque_fait(const fs::path& fichier, Fn&& fn) {
    LectureFaits l;
    struct stat vu {};
    if (::lstat(fichier.c_str(), &vu) != 0) {
        l.present = errno != ENOENT && errno != ENOTDIR;
        return l;
    }
    l.present = true;
    struct stat st {};
    const int fd = sorting::open_regular(fichier.c_str(), st, O_NOFOLLOW);
    if (fd < 0) {
        return l;
    }
    const std::uint64_t taille = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t a_lire = std::min(taille, FICHIERS_FAITS_MAX_OCTETS);
    if (taille > a_lire) {
        ++l.lignes_illisibles;
    }
    std::string ligne;
    bool trop_longue = false;
    auto finir_ligne = [&] {
        if (trop_longue) {
            ++l.lignes_illisibles;
        } else if (!ligne.empty()) {
            std::optional<FichierFait> f;
            if (const std::optional<Json> j = parse_json(ligne)) {
                f = fait_de(*j);
            }
            if (f) {
                ++l.lignes;
                fn(*f);
            } else {
                ++l.lignes_illisibles;
            }
        }
        ligne.clear();
        trop_longue = false;
    };
    std::vector<char> tampon(64 * 1024);
    std::uint64_t lus = 0;
    bool erreur = false;
    while (lus < a_lire) {
        const std::size_t voulu = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), a_lire - lus));
        const ssize_t n = ::read(fd, tampon.data(), voulu);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            erreur = n < 0;
            break;
        }
        lus += static_cast<std::uint64_t>(n);
        const char* p = tampon.data();
        const char* fin = p + n;
        while (p < fin) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fin - p)));
            const char* bout = nl ? nl : fin;
            if (!trop_longue) {
                if (ligne.size() + static_cast<std::size_t>(bout - p) > FICHIERS_FAITS_MAX_LIGNE) {
                    trop_longue = true;
                    ligne.clear();
                } else {
                    ligne.append(p, bout);
                }
            }
            if (!nl) {
                break;
            }
            finir_ligne();
            p = nl + 1;
        }
    }
    ::close(fd);
    if (!ligne.empty() || trop_longue) {
        // A last line without its line break was cut short.
        ++l.lignes_illisibles;
    }
    l.lu = !erreur;
    return l;
}

}  // namespace

fs::path FICHIERS_FAITS_TRI() {
    fs::path p = UNDO_JOURNAL_FILE();
    p += ".fichiers";
    return p;
}

fs::path FICHIERS_FAITS_UNDO() {
    fs::path p = UNDO_EN_COURS_FILE();
    p += ".fichiers";
    return p;
}

FichierFait FichierFait::de_stat(Sorte sorte, const fs::path& chemin, const struct stat& st) {
    FichierFait f;
    f.sorte = sorte;
    f.chemin = chemin;
    f.dev = static_cast<std::uint64_t>(st.st_dev);
    f.ino = static_cast<std::uint64_t>(st.st_ino);
    f.size = static_cast<std::int64_t>(st.st_size);
    f.ctime_ns = ctime_ns_de(st);
    f.mtime_ns = mtime_ns_de(st);
    return f;
}

bool FichierFait::est(const struct stat& st) const {
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    const bool meme_inode =
        static_cast<std::uint64_t>(st.st_dev) == dev && static_cast<std::uint64_t>(st.st_ino) == ino;
    switch (sorte) {
        case Sorte::Temporaire:
            // Its name, drawn at random and written down before the file was
            // made under it, is its identity; a second link to it is no
            // temporary of ours.
            return st.st_nlink == 1 && sorting::est_copie_temporaire(chemin.filename().native());
        case Sorte::Copie:
            return meme_inode && static_cast<std::int64_t>(st.st_size) == size && ctime_ns_de(st) == ctime_ns;
        case Sorte::MiseDeCote:
            return meme_inode &&
                   (!signature || (static_cast<std::int64_t>(st.st_size) == size && mtime_ns_de(st) == mtime_ns));
    }
    return false;
}

fs::path FichierFait::racine() const {
    for (const fs::path& r : racines) {
        if (sous(chemin, r)) {
            return r;
        }
    }
    return {};
}

std::optional<sorting::IdentiteDossier> FichierFait::racine_id() const {
    for (std::size_t i = 0; i < racines.size() && i < racines_id.size(); ++i) {
        if (sous(chemin, racines[i])) {
            return racines_id[i];
        }
    }
    return std::nullopt;
}

std::vector<FichierFait> lire_fichiers_faits(const fs::path& fichier, LectureFaits* lecture) {
    std::vector<FichierFait> out;
    const LectureFaits l = pour_chaque_fait(fichier, [&](FichierFait& f) { out.push_back(std::move(f)); });
    if (lecture) {
        *lecture = l;
    }
    return out;
}

std::unordered_map<std::string, FichierFait> copies_posees(const std::vector<FichierFait>& faits) {
    std::unordered_map<std::string, FichierFait> out;
    for (const FichierFait& f : faits) {
        if (f.sorte == FichierFait::Sorte::Copie && !f.racine().empty()) {
            out.insert_or_assign(f.chemin.native(), f);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Where the files written down are now

namespace {

std::optional<sorting::IdentiteDossier> identite_fd(int fd) {
    dev_t dev = 0;
    ino_t ino = 0;
    if (!sorting::identite_tenue(fd, dev, ino)) {
        return std::nullopt;
    }
    return sorting::IdentiteDossier{static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)};
}

// Deeper than any folder a sort makes or a user keeps: the walk that finds a
// renamed folder again holds one descriptor per level.
constexpr std::size_t PROFONDEUR_MAX = 128;
// Folders held open at once; the cache starts over when full.
constexpr std::size_t DOSSIERS_TENUS_MAX = 64;

}  // namespace

struct LieuxFaits::Etats {
    struct Racine {
        int fd = -1;
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        bool indexee = false;
        // Every folder below the root by its identity: its path from the
        // root. Made on the first folder not found where its path says.
        std::map<sorting::IdentiteDossier, std::string> index;
    };
    std::map<fs::path, Racine> racines;
    std::map<std::pair<fs::path, std::string>, int> dossiers;

    ~Etats() {
        for (auto& [chemin, r] : racines) {
            if (r.fd >= 0) {
                ::close(r.fd);
            }
        }
        for (auto& [cle, fd] : dossiers) {
            ::close(fd);
        }
    }

    Racine* racine(const fs::path& chemin) {
        auto it = racines.find(chemin);
        if (it == racines.end()) {
            Racine r;
            // The root as the user named it; below it, nothing is followed.
            r.fd = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            if (r.fd >= 0 && ::fstat(r.fd, &st) == 0) {
                r.dev = static_cast<std::uint64_t>(st.st_dev);
                r.ino = static_cast<std::uint64_t>(st.st_ino);
            } else if (r.fd >= 0) {
                ::close(r.fd);
                r.fd = -1;
            }
            it = racines.emplace(chemin, std::move(r)).first;
        }
        return it->second.fd >= 0 ? &it->second : nullptr;
    }

    // The folder `relatif` below the root (empty: the root itself), or -1
    // with errno set.
    int dossier(const fs::path& chemin_racine, Racine& r, const std::string& relatif) {
        if (relatif.empty()) {
            return r.fd;
        }
        const auto cle = std::make_pair(chemin_racine, relatif);
        if (const auto it = dossiers.find(cle); it != dossiers.end()) {
            return it->second;
        }
        const int fd = platform::open_beneath(r.fd, relatif, O_PATH | O_DIRECTORY);
        if (fd < 0) {
            return -1;
        }
        if (dossiers.size() >= DOSSIERS_TENUS_MAX) {
            for (auto& [c, d] : dossiers) {
                ::close(d);
            }
            dossiers.clear();
        }
        dossiers.emplace(cle, fd);
        return fd;
    }

    // One walk of the root, one folder at a time and never through a link.
    void indexer(Racine& r) {
        r.indexee = true;
        struct Niveau {
            DIR* d;
            std::string relatif;
        };
        std::vector<Niveau> pile;
        const int premier = ::openat(r.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (premier < 0) {
            return;
        }
        if (DIR* d = ::fdopendir(premier)) {
            pile.push_back({d, std::string()});
        } else {
            ::close(premier);
            return;
        }
        while (!pile.empty()) {
            DIR* d = pile.back().d;
            const dirent* e = ::readdir(d);
            if (e == nullptr) {
                ::closedir(d);
                pile.pop_back();
                continue;
            }
            const std::string nom = e->d_name;
            if (nom == "." || nom == ".." || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) {
                continue;
            }
            const int sous_fd =
                ::openat(::dirfd(d), nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (sous_fd < 0) {
                continue;
            }
            struct stat st {};
            if (::fstat(sous_fd, &st) != 0) {
                ::close(sous_fd);
                continue;
            }
            std::string relatif = pile.back().relatif.empty() ? nom : pile.back().relatif + "/" + nom;
            r.index.emplace(sorting::IdentiteDossier{static_cast<std::uint64_t>(st.st_dev),
                                                     static_cast<std::uint64_t>(st.st_ino)},
                            relatif);
            DIR* sous_d = pile.size() < PROFONDEUR_MAX ? ::fdopendir(sous_fd) : nullptr;
            if (sous_d == nullptr) {
                ::close(sous_fd);
                continue;
            }
            pile.push_back({sous_d, std::move(relatif)});
        }
    }
};

LieuxFaits::LieuxFaits() : e_(std::make_unique<Etats>()) {}
LieuxFaits::~LieuxFaits() = default;

int LieuxFaits::dossier_sous(const fs::path& racine, const fs::path& chemin) {
    Etats::Racine* r = e_->racine(racine);
    if (r == nullptr) {
        return -1;
    }
    if (chemin == racine) {
        return r->fd;
    }
    if (!sous(chemin, racine)) {
        errno = EINVAL;
        return -1;
    }
    return e_->dossier(racine, *r, chemin.lexically_relative(racine).native());
}

LieuxFaits::Lieu LieuxFaits::trouver(const FichierFait& f) {
    Lieu l;
    const fs::path racine = f.racine();
    if (racine.empty()) {
        return l;
    }
    Etats::Racine* r = e_->racine(racine);
    if (r == nullptr) {
        l.etat = Etat::HorsDeVue;
        return l;
    }
    const fs::path dossier = f.chemin.parent_path();
    const int fd = dossier_sous(racine, dossier);
    const int err = errno;
    const std::optional<sorting::IdentiteDossier> la = fd >= 0 ? identite_fd(fd) : std::nullopt;
    // A folder on another device than the one written down is a volume
    // mounted again (a share back), whose numbers are new: only its path
    // tells then, as it always did.
    if (fd >= 0 && (!f.dossier || la == f.dossier || (la && la->dev != f.dossier->dev))) {
        l.etat = Etat::Ici;
        l.dossier = fd;
        l.chemin = f.chemin;
        return l;
    }
    if (!f.dossier) {
        // Nothing tells where it went: a folder missing may be a share gone.
        l.etat = fd < 0 && (err == ENOTDIR || err == ELOOP) ? Etat::Parti : Etat::HorsDeVue;
        return l;
    }
    // Renamed since (a link or another folder at its old name, or nothing):
    // looked for by its identity, below the root only.
    if (!r->indexee) {
        e_->indexer(*r);
    }
    if (const auto it = r->index.find(*f.dossier); it != r->index.end()) {
        const int ici = e_->dossier(racine, *r, it->second);
        if (ici >= 0 && identite_fd(ici) == f.dossier) {
            l.etat = Etat::Ici;
            l.dossier = ici;
            l.chemin = racine / it->second / f.chemin.filename();
            return l;
        }
    }
    // A folder of the root's own volume, below the very root written down,
    // is renamed, never lost: it left the root. Below a root replaced since,
    // or on another volume (a share mounted below it), it may be the share
    // that is gone.
    const std::optional<sorting::IdentiteDossier> racine_alors = f.racine_id();
    const bool meme_racine = racine_alors && racine_alors->dev == r->dev && racine_alors->ino == r->ino;
    l.etat = meme_racine && f.dossier->dev == r->dev ? Etat::Parti : Etat::HorsDeVue;
    if (fd >= 0) {
        // The folder now at its path, for a name drawn at random that is
        // there all the same: below a root mounted again (a share back,
        // which numbers its folders anew) its path is all there is to go by.
        l.etat = meme_racine ? Etat::Parti : Etat::Ici;
        l.dossier = fd;
        l.chemin = f.chemin;
    }
    return l;
}

// ---------------------------------------------------------------------------
// Removal

namespace {

// Removes the temporary or the file set aside `f` while it is still the
// file written down, wherever its folder is now below its root; what is
// left is said in `restes`.
void retirer_fait(LieuxFaits& lieux, const FichierFait& f, RestesFaits& restes) {
    if (f.sorte == FichierFait::Sorte::Copie) {
        return;
    }
    const LieuxFaits::Lieu l = lieux.trouver(f);
    switch (l.etat) {
        case LieuxFaits::Etat::SansRacine:
            return;
        case LieuxFaits::Etat::HorsDeVue:
            restes.a_revoir = true;
            return;
        case LieuxFaits::Etat::Parti:
            if (l.dossier < 0) {
                restes.laisses.push_back(f.chemin.parent_path());
                return;
            }
            break;
        case LieuxFaits::Etat::Ici:
            break;
    }
    const std::string nom = f.chemin.filename().native();
    int dossier = l.dossier;
    fs::path chemin = l.chemin;
    struct stat st {};
    if (::fstatat(dossier, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            // A folder that does not answer keeps it for later.
            restes.a_revoir = true;
            return;
        }
        // Not in the folder of its identity: in the one at its path, if that
        // is another. A volume mounted again may give a folder's numbers to
        // another folder, and the name, drawn at random, tells alone then.
        dossier = l.chemin != f.chemin ? lieux.dossier_sous(f.racine(), f.chemin.parent_path()) : -1;
        chemin = f.chemin;
        if (dossier < 0 || ::fstatat(dossier, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (l.etat == LieuxFaits::Etat::Parti) {
                // Nowhere below the root: where its folder went.
                restes.laisses.push_back(f.chemin.parent_path());
            }
            // Otherwise gone: published, removed or put back.
            return;
        }
    }
    if (!f.est(st)) {
        if (f.sorte == FichierFait::Sorte::MiseDeCote) {
            // Another file than the one to remove took the name aside (a kill
            // before it was judged): it goes back to its name.
            if (platform::rename_no_replace_at(dossier, nom, dossier, f.nom)) {
                restes.laisses.push_back(chemin);
            }
        }
        return;
    }
    // Its name, drawn at random, is its identity: it goes under it, with no
    // second name aside that a kill before the unlink would leave hidden
    // and written down nowhere.
    if (::unlinkat(dossier, nom.c_str(), 0) != 0 && errno != ENOENT) {
        restes.a_revoir = true;
    }
}

void noter_laisses(const std::vector<fs::path>& laisses) {
    for (const fs::path& p : laisses) {
        log_error("Fichiers temporaires de QUENZA peut-être restés hors de leur dossier de tri : " + log_name(p));
    }
}

}  // namespace

bool retirer_temporaires_faits(const std::vector<FichierFait>& faits, RestesFaits* restes) {
    LieuxFaits lieux;
    RestesFaits r;
    for (const FichierFait& f : faits) {
        retirer_fait(lieux, f, r);
    }
    const bool tous = !r.a_revoir;
    if (restes) {
        *restes = std::move(r);
    }
    return tous;
}

void retirer_temporaires_notes(const fs::path& fichier, bool effacer) {
    std::error_code ec;
    const fs::file_status etat = fs::symlink_status(fichier, ec);
    if (!fs::exists(etat)) {
        return;
    }
    TemporairesRegles& regles = TemporairesRegles::du_processus();
    struct stat st {};
    if (::lstat(fichier.c_str(), &st) == 0 && regles.rien_a_chercher(fichier, st)) {
        if (effacer && fs::remove(fichier, ec)) {
            regles.oublier(fichier);
        }
        return;
    }
    LieuxFaits lieux;
    RestesFaits restes;
    pour_chaque_fait(fichier, [&](const FichierFait& f) {
        if (f.sorte != FichierFait::Sorte::Copie && regles.regle(fichier, f.chemin)) {
            return;
        }
        retirer_fait(lieux, f, restes);
    });
    noter_laisses(restes.laisses);
    if (!restes.a_revoir && effacer && !fs::is_directory(etat)) {
        if (fs::remove(fichier, ec)) {
            regles.oublier(fichier);
        }
    }
}

NoteurFichiersFaits::NoteurFichiersFaits(fs::path fichier, std::vector<fs::path> racines)
    : temoin_(std::make_shared<Noteur>(std::move(fichier), racines)) {
    avant_ = sorting::_set_temoin_creations(temoin_);
}

NoteurFichiersFaits::~NoteurFichiersFaits() {
    // Only its own is taken away: a witness installed since stays.
    if (sorting::_temoin_creations() == temoin_) {
        (void)sorting::_set_temoin_creations(avant_);
    }
}

void poser_heure_modification(int fd, std::int64_t mtime_ns) {
    constexpr std::int64_t NS = 1'000'000'000;
    std::int64_t secondes = mtime_ns / NS;
    if (mtime_ns % NS < 0) {
        --secondes;
    }
    const struct timespec heures[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(secondes), static_cast<long>(mtime_ns - secondes * NS)}};
    if (::futimens(fd, heures) == 0) {
        ::fsync(fd);
    }
}

}  // namespace quenza::operations
