#include "services/boite_noire.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/worker_thread.h"
#include "services/anonymiser.h"
#include "services/fault_dump.h"
#include "sorting/category.h"
#include "sorting/settings.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

namespace quenza::services {

namespace fs = std::filesystem;

namespace {

// The error log is read from at most this many bytes before its end.
constexpr std::uintmax_t LECTURE_ERREURS_OCTETS = 20'000;

std::atomic<std::terminate_handler> g_ancien_hook{nullptr};

std::string maintenant_local() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::optional<std::string> lire_tout(const fs::path& p) {
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return s;
    } catch (...) {
        // A read error (a folder in the file's place) throws from the
        // stream buffer.
        return std::nullopt;
    }
}

// UTF-8 text with the bytes that do not decode replaced, and CR LF and CR
// read as LF.
std::string texte_lu(const std::string& octets) {
    QString t = QString::fromUtf8(octets.data(), static_cast<qsizetype>(octets.size()));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar(u'\r'), QChar(u'\n'));
    return t.toStdString();
}

std::string prefixe_points(const std::string& s, std::size_t n) {
    std::size_t vus = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (vus == n) return s.substr(0, i);
            ++vus;
        }
    }
    return s;
}

std::string nom_de_type(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> nom(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && nom ? std::string(nom.get()) : std::string(mangled);
}

std::string pile_courante() {
    void* cadres[64];
    const int n = ::backtrace(cadres, 64);
    std::string out;
    if (char** lignes = ::backtrace_symbols(cadres, n)) {
        for (int i = 0; i < n; ++i) out += std::string("\n  ") + lignes[i];
        std::free(lignes);
    }
    return out;
}

// The main thread's handler of an exception nothing caught: std::terminate
// runs before the stack is unwound, so the stack written is the one of the
// throw. Then the handler in place before.
[[noreturn]] void _hook() {
    try {
        if (std::exception_ptr e = std::current_exception()) {
            std::string detail;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                detail = "\nTraceback: " + nom_de_type(typeid(ex).name()) + ": " + ex.what();
            } catch (...) {
                const std::type_info* t = abi::__cxa_current_exception_type();
                detail = std::string("\nTraceback: ") + (t ? nom_de_type(t->name()) : std::string("exception"));
            }
            log_message(LogLevel::Error, "Erreur non rattrapée" + detail + pile_courante());
        }
    } catch (...) {
        // The log failing must not stop the handler in place before.
    }
    if (std::terminate_handler ancien = g_ancien_hook.load()) ancien();
    std::abort();
}

// An exception that escaped a worker thread's body, called inside its
// catch: logged, and the program goes on.
void _hook_fil() {
    try {
        log_exception("Erreur non rattrapée dans un fil de travail");
    } catch (...) {
    }
}

}  // namespace

BoiteNoire::Fichiers BoiteNoire::Fichiers::du_programme() { return {SESSION_FILE(), PLANTAGE_FILE(), LOG_FILE()}; }

BoiteNoire::BoiteNoire() : fichiers_du_programme_(true) {}

BoiteNoire::BoiteNoire(Fichiers fichiers, Horloge horloge)
    : fichiers_(std::move(fichiers)), horloge_(std::move(horloge)) {}

BoiteNoire::~BoiteNoire() {
    if (_fh >= 0) {
        desarmer_vidage_plantage();
        ::close(_fh);
    }
}

double BoiteNoire::maintenant() const {
    if (horloge_) return horloge_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Json BoiteNoire::etat() const {
    std::lock_guard lock(_verrou);
    return etat_;
}

void BoiteNoire::demarrer() {
    if (fichiers_du_programme_) fichiers_ = Fichiers::du_programme();
    std::error_code ec;

    // 1. What the previous session left. JSON null reads as nothing left.
    precedente.reset();
    if (fs::exists(fichiers_.session, ec)) {
        std::optional<Json> lu;
        if (const auto octets = lire_tout(fichiers_.session); octets && is_valid_utf8(*octets)) {
            lu = parse_json(*octets);
        }
        if (lu) {
            if (!lu->is_null()) precedente = std::move(*lu);
        } else {
            precedente = Json{{"illisible", true}, {"version", std::string(APP_VERSION)}};
        }
    }

    // 2. The end of its fault dump.
    plantage_precedent.clear();
    try {
        if (fs::exists(fichiers_.plantage, ec) && fs::file_size(fichiers_.plantage, ec) > 0 && !ec) {
            if (const auto octets = lire_tout(fichiers_.plantage)) {
                plantage_precedent = _fin_par_lignes(texte_lu(*octets), FIN_PLANTAGE);
            }
        }
    } catch (...) {
        plantage_precedent.clear();
    }

    // 3. The fault dump of this session.
    _fh = ::open(fichiers_.plantage.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (_fh >= 0 && !armer_vidage_plantage(_fh)) {
        ::close(_fh);
        _fh = -1;
    }

    // 4. Exceptions nothing caught. A second start keeps the first handler
    // it replaced, so the chain never loops back to itself.
    const std::terminate_handler ancien = std::set_terminate(&_hook);
    if (ancien != &_hook) g_ancien_hook.store(ancien);
    platform::set_worker_error_handler(&_hook_fil);

    // 5. The new record, 6. written at once over the previous one.
    {
        std::lock_guard lock(_verrou);
        etat_ = Json::object();
        etat_["version"] = std::string(APP_VERSION);
        etat_["debut"] = maintenant_local();
        etat_["etape"] = "démarrage";
        etat_["operation"] = false;
        const std::optional<std::int64_t> boot = _demarrage_windows();
        etat_["boot"] = boot ? Json(*boot) : Json(nullptr);
    }
    _ecrire(true);
}

void BoiteNoire::maj(const Json& infos, bool force) {
    {
        std::lock_guard lock(_verrou);
        if (infos.is_object()) {
            for (auto it = infos.begin(); it != infos.end(); ++it) etat_[it.key()] = it.value();
        }
    }
    _ecrire(force);
}

void BoiteNoire::nouvelle_operation(const OperationContext& infos) {
    compteur_.store(0);
    Json j = Json::object();
    j["operation"] = true;
    j["etape"] = "opération en cours";
    j["fichiers_vus"] = 0;
    j["fichier_ext"] = "";
    j["fichier_taille_ko"] = nullptr;
    const Json contexte = infos.to_json();
    for (auto it = contexte.begin(); it != contexte.end(); ++it) j[it.key()] = it.value();
    maj(j, true);
}

void BoiteNoire::fichier(const fs::path& chemin) {
    const std::int64_t vus = compteur_.fetch_add(1) + 1;
    if (maintenant() - _dernier.load() < INTERVALLE_S) return;
    Json ext = "";
    Json taille = nullptr;
    try {
        const std::string e = prefixe_points(sorting::extension_of_name(chemin.filename().native()), 8);
        const std::uintmax_t octets = fs::file_size(chemin);
        ext = e;
        taille = static_cast<std::int64_t>(octets / 1024);
    } catch (...) {
        ext = "";
        taille = nullptr;
    }
    Json j = Json::object();
    j["fichiers_vus"] = vus;
    j["fichier_ext"] = std::move(ext);
    j["fichier_taille_ko"] = std::move(taille);
    maj(j);
}

void BoiteNoire::_ecrire(bool force) {
    const double t = maintenant();
    if (!force && t - _dernier.load() < INTERVALLE_S) return;
    _dernier.store(t);

    std::lock_guard ecriture(ecriture_);
    if (ferme_) return;
    Json copie;
    {
        std::lock_guard lock(_verrou);
        copie = etat_;
    }
    copie["maj"] = maintenant_local();
    try {
        const std::string texte = copie.dump(-1, ' ', false, Json::error_handler_t::replace);
        const fs::path tmp = fs::path(fichiers_.session.string() + ".tmp");
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(texte.data(), static_cast<std::streamsize>(texte.size()));
            out.close();
            if (!out) return;
        }
        std::error_code ec;
        fs::rename(tmp, fichiers_.session, ec);
    } catch (...) {
        // The session file keeps its previous content; the next write that
        // passes writes the whole record again.
    }
}

void BoiteNoire::fin_propre() {
    try {
        if (_fh >= 0) desarmer_vidage_plantage();
    } catch (...) {
    }
    try {
        if (_fh >= 0) {
            ::close(_fh);
            _fh = -1;
        }
        std::error_code ec;
        if (fs::exists(fichiers_.plantage, ec) && fs::file_size(fichiers_.plantage, ec) == 0 && !ec) {
            fs::remove(fichiers_.plantage, ec);
        }
    } catch (...) {
    }
    try {
        // Under the write lock: a write under way finishes first, and none
        // after this one re-creates the file (a worker left running by a
        // forced close still notes its files).
        std::lock_guard ecriture(ecriture_);
        ferme_ = true;
        std::error_code ec;
        fs::remove(fichiers_.session, ec);
    } catch (...) {
    }
}

std::string BoiteNoire::dernieres_erreurs(std::size_t n) const {
    std::string octets;
    std::uintmax_t debut = 0;
    try {
        std::error_code ec;
        const std::uintmax_t taille = fs::file_size(fichiers_.erreurs, ec);
        if (ec) return {};
        debut = taille > LECTURE_ERREURS_OCTETS ? taille - LECTURE_ERREURS_OCTETS : 0;
        std::ifstream in(fichiers_.erreurs, std::ios::binary);
        if (!in) return {};
        in.seekg(static_cast<std::streamoff>(debut));
        octets.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
    } catch (...) {
        return {};
    }
    // Read from inside the log, the first line is the end of a longer one:
    // a path without its beginning would not be recognised, so it goes.
    if (debut > 0) {
        const auto saut = octets.find('\n');
        octets = saut == std::string::npos ? std::string() : octets.substr(saut + 1);
    }
    const std::string texte = QString::fromStdString(texte_lu(octets)).trimmed().toStdString();
    return _fin_par_lignes(_anonymiser(_fin_par_lignes(texte, 20'000)), n);
}

BoiteNoire& BOITE_NOIRE() {
    static BoiteNoire* const boite = new BoiteNoire();
    return *boite;
}

}  // namespace quenza::services
