#include "operations/undo_journal_fichiers.h"

#include "operations/undo_store.h"
#include "platform/json.h"
#include "sorting/destination_index.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

constexpr const char* SORTE_TEMPORAIRE = "temporaire";
constexpr const char* SORTE_COPIE = "copie";

std::int64_t ctime_ns_de(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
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

std::string ligne_de(const FichierFait& f) {
    Json j = Json::object();
    j["fait"] = f.sorte == FichierFait::Sorte::Copie ? SORTE_COPIE : SORTE_TEMPORAIRE;
    // A name that is not UTF-8 is kept byte for byte.
    try {
        Json chemin = f.chemin.native();
        (void)chemin.dump();
        j["chemin"] = std::move(chemin);
    } catch (const Json::exception&) {
        j["chemin_hex"] = en_hex(f.chemin.native());
    }
    if (f.sorte == FichierFait::Sorte::Copie) {
        j["dev"] = f.dev;
        j["ino"] = f.ino;
        j["size"] = f.size;
        j["ctime_ns"] = f.ctime_ns;
    }
    return j.dump() + "\n";
}

std::optional<FichierFait> fait_de(const Json& j) {
    if (!j.is_object()) {
        return std::nullopt;
    }
    FichierFait f;
    const std::string sorte = json_string(j, "fait");
    if (sorte == SORTE_COPIE) {
        f.sorte = FichierFait::Sorte::Copie;
    } else if (sorte != SORTE_TEMPORAIRE) {
        return std::nullopt;
    }
    const Json* chemin = member(j, "chemin");
    const Json* hex = member(j, "chemin_hex");
    if (chemin && chemin->is_string()) {
        f.chemin = fs::path(chemin->get<std::string>());
    } else if (hex && hex->is_string()) {
        const std::optional<std::string> octets = de_hex(hex->get<std::string>());
        if (!octets) {
            return std::nullopt;
        }
        f.chemin = fs::path(*octets);
    } else {
        return std::nullopt;
    }
    if (!f.chemin.is_absolute() || f.chemin.filename().empty()) {
        return std::nullopt;
    }
    if (f.sorte == FichierFait::Sorte::Temporaire) {
        return sorting::est_copie_temporaire(f.chemin.filename().native()) ? std::optional<FichierFait>(f)
                                                                            : std::nullopt;
    }
    for (const char* cle : {"dev", "ino", "size", "ctime_ns"}) {
        const Json* v = member(j, cle);
        if (v == nullptr || !v->is_number_integer()) {
            return std::nullopt;
        }
    }
    f.dev = j["dev"].get<std::uint64_t>();
    f.ino = j["ino"].get<std::uint64_t>();
    f.size = j["size"].get<std::int64_t>();
    f.ctime_ns = j["ctime_ns"].get<std::int64_t>();
    return f;
}

// The temporaries written down in a file that this process saw go by the
// transfer's own hand (renamed onto their targets or removed), by the first
// 64 bits of their random digits: the end of a run need not look for them
// again, on a share one round trip each. Kept past the witness, which goes
// with its journal before that journal's records are settled; forgotten
// with the file.
class TemporairesRegles {
public:
    static TemporairesRegles& du_processus() {
        static TemporairesRegles r;
        return r;
    }
    void noter(const fs::path& fichier, const fs::path& temporaire) {
        const std::optional<std::uint64_t> cle = cle_de(temporaire);
        if (!cle) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (fichier_ != fichier) {
            fichier_ = fichier;
            cles_.clear();
        }
        cles_.push_back(*cle);
        trie_ = false;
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
    void oublier(const fs::path& fichier) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fichier_ == fichier) {
            fichier_.clear();
            std::vector<std::uint64_t>().swap(cles_);
        }
    }

private:
    // The digits of a temporary's name: 32 before its ".tmp".
    static std::optional<std::uint64_t> cle_de(const fs::path& temporaire) {
        const std::string nom = temporaire.filename().native();
        if (!sorting::est_copie_temporaire(nom)) {
            return std::nullopt;
        }
        const std::string chiffres = nom.substr(nom.size() - 4 - 32, 16);
        return std::strtoull(chiffres.c_str(), nullptr, 16);
    }

    std::mutex mutex_;
    fs::path fichier_;
    std::vector<std::uint64_t> cles_;
    bool trie_ = true;
};

// Appends one line per file made, from whichever thread made it.
class Noteur final : public sorting::TemoinCreations {
public:
    explicit Noteur(fs::path fichier) : fichier_(std::move(fichier)) {}
    ~Noteur() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    void temporaire_prevu(const fs::path& temporaire) override {
        FichierFait f;
        f.sorte = FichierFait::Sorte::Temporaire;
        f.chemin = temporaire;
        noter(f);
    }
    void copie_posee(const fs::path& copie, const struct stat& etat) override {
        noter(FichierFait::de_stat(FichierFait::Sorte::Copie, copie, etat));
    }
    void temporaire_regle(const fs::path& temporaire) override {
        TemporairesRegles::du_processus().noter(fichier_, temporaire);
    }

private:
    void noter(const FichierFait& f) {
        const std::string ligne = ligne_de(f);
        std::lock_guard<std::mutex> lock(mutex_);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
            // Removed since (its records were settled): a new one begins.
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) {
            std::error_code ec;
            fs::create_directories(fichier_.parent_path(), ec);
            fd_ = ::open(fichier_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                return;
            }
        }
        // One write per line: a kill leaves at most the last one cut short.
        std::size_t fait = 0;
        while (fait < ligne.size()) {
            const ssize_t n = ::write(fd_, ligne.data() + fait, ligne.size() - fait);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            fait += static_cast<std::size_t>(n);
        }
    }

    fs::path fichier_;
    std::mutex mutex_;
    int fd_ = -1;
};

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
    return f;
}

bool FichierFait::est(const struct stat& st) const {
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    if (sorte == Sorte::Temporaire) {
        // Its name, drawn at random and written down before the file was
        // made under it, is its identity; a second link to it is no
        // temporary of ours.
        return st.st_nlink == 1 && sorting::est_copie_temporaire(chemin.filename().native());
    }
    return static_cast<std::uint64_t>(st.st_dev) == dev && static_cast<std::uint64_t>(st.st_ino) == ino &&
           static_cast<std::int64_t>(st.st_size) == size && ctime_ns_de(st) == ctime_ns;
}

namespace {

// Each line of `fichier` that reads, in order, one at a time: a run of
// 100,000 copies writes as many lines, and a path held whole costs far more
// than its text.
template <typename Fn>
void pour_chaque_fait(const fs::path& fichier, Fn&& fn) {
    std::ifstream in(fichier, std::ios::binary);
    std::string ligne;
    while (in && std::getline(in, ligne)) {
        if (ligne.empty()) {
            continue;
        }
        if (const std::optional<Json> j = parse_json(ligne)) {
            if (std::optional<FichierFait> f = fait_de(*j)) {
                fn(*f);
            }
        }
    }
}

}  // namespace

std::vector<FichierFait> lire_fichiers_faits(const fs::path& fichier) {
    std::vector<FichierFait> out;
    pour_chaque_fait(fichier, [&](FichierFait& f) { out.push_back(std::move(f)); });
    return out;
}

std::unordered_map<std::string, FichierFait> copies_posees(const std::vector<FichierFait>& faits) {
    std::unordered_map<std::string, FichierFait> out;
    for (const FichierFait& f : faits) {
        if (f.sorte == FichierFait::Sorte::Copie) {
            out.insert_or_assign(f.chemin.lexically_normal().native(), f);
        }
    }
    return out;
}

namespace {

// Removes the temporary `f` while it is still the file written down. True
// when it is not left behind: a folder missing (perhaps a share gone) or
// out of reach keeps it.
bool retirer_temporaire_fait(const FichierFait& f) {
    if (f.sorte != FichierFait::Sorte::Temporaire) {
        return true;
    }
    struct stat st {};
    if (::lstat(f.chemin.c_str(), &st) != 0) {
        // Gone (published or removed) when its folder is there without
        // it; a folder missing may be a share gone, its bare mount point
        // showing nothing: the temporary is looked for again later.
        struct stat dossier {};
        return errno == ENOENT && ::stat(f.chemin.parent_path().c_str(), &dossier) == 0 && S_ISDIR(dossier.st_mode);
    }
    if (!f.est(st)) {
        return true;
    }
    // Removed only while its name still holds the file judged.
    const sorting::FsStatus r = sorting::_supprimer_si_meme_fichier(f.chemin, static_cast<std::uint64_t>(st.st_dev),
                                                                    static_cast<std::uint64_t>(st.st_ino));
    return r.ok() || r.kind == sorting::FsErrorKind::NotFound || r.kind == sorting::FsErrorKind::SourceChanged;
}

}  // namespace

bool retirer_temporaires_faits(const std::vector<FichierFait>& faits) {
    bool tous = true;
    for (const FichierFait& f : faits) {
        tous = retirer_temporaire_fait(f) && tous;
    }
    return tous;
}

void retirer_temporaires_notes(const fs::path& fichier, bool effacer) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fichier, ec))) {
        return;
    }
    bool tous = true;
    TemporairesRegles& regles = TemporairesRegles::du_processus();
    pour_chaque_fait(fichier, [&](const FichierFait& f) {
        if (f.sorte == FichierFait::Sorte::Temporaire && regles.regle(fichier, f.chemin)) {
            return;
        }
        tous = retirer_temporaire_fait(f) && tous;
    });
    if (tous && effacer) {
        if (fs::remove(fichier, ec)) {
            regles.oublier(fichier);
        }
    }
}

NoteurFichiersFaits::NoteurFichiersFaits(fs::path fichier)
    : temoin_(std::make_shared<Noteur>(std::move(fichier))) {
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
