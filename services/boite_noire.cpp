#include "services/boite_noire.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/worker_thread.h"
#include "operations/undo_store.h"
#include "platform/os.h"
#include "services/anonymiser.h"
#include "services/fault_dump.h"
#include "services/http_client.h"
#include "sorting/category.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"

#include <QString>
#include <QSysInfo>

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
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <sys/stat.h>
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

std::string nom_de_type(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> nom(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && nom ? std::string(nom.get()) : std::string(mangled);
}

// One line per frame, each a line of the record.
std::vector<std::string> pile_courante() {
    void* cadres[64];
    const int n = ::backtrace(cadres, 64);
    std::vector<std::string> out;
    if (char** lignes = ::backtrace_symbols(cadres, n)) {
        for (int i = 0; i < n; ++i) {
            // The module's base name only: its folder may name the user.
            std::string ligne = lignes[i];
            const auto parenthese = ligne.find('(');
            const auto barre = ligne.rfind('/', parenthese == std::string::npos ? std::string::npos : parenthese);
            if (barre != std::string::npos) ligne.erase(0, barre + 1);
            out.push_back("  " + ligne);
        }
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
            std::vector<std::string> suite;
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                suite.push_back("Traceback: " + nom_de_type(typeid(ex).name()) + ": " + exception_text(ex));
            } catch (...) {
                const std::type_info* t = abi::__cxa_current_exception_type();
                suite.push_back(std::string("Traceback: ") + (t ? nom_de_type(t->name()) : std::string("exception")));
            }
            for (std::string& ligne : pile_courante()) suite.push_back(std::move(ligne));
            log_message(LogLevel::Error, "Erreur non rattrapée", suite);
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

BoiteNoire::Fichiers BoiteNoire::Fichiers::du_programme() {
    return {SESSION_FILE(), PLANTAGE_FILE(), LOG_FILE(), RAPPORTS_ETAT_FILE()};
}

BoiteNoire::BoiteNoire() : fichiers_du_programme_(true) {}

BoiteNoire::BoiteNoire(Fichiers fichiers, Horloge horloge, ParametresRapports rapports)
    : fichiers_(std::move(fichiers)),
      fichiers_resolus_(true),
      horloge_(std::move(horloge)),
      parametres_rapports_(std::move(rapports)) {}

BoiteNoire::~BoiteNoire() {
    joindre_envois(true);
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

const BoiteNoire::Fichiers& BoiteNoire::chemins() const {
    if (fichiers_du_programme_ && !fichiers_resolus_) {
        fichiers_ = Fichiers::du_programme();
        fichiers_resolus_ = true;
    }
    return fichiers_;
}

void BoiteNoire::demarrer() {
    if (fichiers_du_programme_) {
        fichiers_ = Fichiers::du_programme();
        fichiers_resolus_ = true;
    }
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
    // Readable by this user only, as the rest of the logs folder; an older
    // dump's wider mode is narrowed.
    _fh = ::open(fichiers_.plantage.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_fh >= 0) (void)::fchmod(_fh, 0600);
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
        std::string e = utf8_prefix(sorting::extension_of_name(chemin.filename().native()), 8);
        // The dotted tail of a name may say whose file it is ("Facture.Marie"):
        // it goes to a report as the text rules would let it.
        if (!e.empty() && !extension_gardee(sorting::extension_of_name(chemin.filename().native()).substr(1))) {
            e.clear();
        }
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
        const fs::path& session = chemins().session;
        if (session.empty()) return;
        const fs::path tmp = fs::path(session.string() + ".tmp");
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(texte.data(), static_cast<std::streamsize>(texte.size()));
            out.close();
            if (!out) return;
        }
        std::error_code ec;
        fs::rename(tmp, session, ec);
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
    try {
        // Last, so that a wait here can no longer leave the session file.
        joindre_envois(true);
    } catch (...) {
    }
}

std::string BoiteNoire::dernieres_erreurs(std::size_t n) const {
    std::string octets;
    std::uintmax_t debut = 0;
    try {
        std::error_code ec;
        const fs::path& journal = chemins().erreurs;
        const std::uintmax_t taille = fs::file_size(journal, ec);
        if (ec) return {};
        debut = taille > LECTURE_ERREURS_OCTETS ? taille - LECTURE_ERREURS_OCTETS : 0;
        std::ifstream in(journal, std::ios::binary);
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


// ---- incident reports

namespace {

// Text that is blank once white space is trimmed at both ends.
std::string sans_blancs(const std::string& texte) { return QString::fromStdString(texte).trimmed().toStdString(); }

// A value of a record in its plain text form: text as it is, numbers in
// decimal, booleans as True and False, null as None.
std::string forme_texte(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "None";
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Lines 7 and 8 write an absent key as None; lines 9 to 12 as nothing.
std::string valeur_ou_none(const Json& rec, const char* cle) {
    auto it = rec.find(cle);
    return it == rec.end() ? std::string("None") : forme_texte(*it);
}
std::string valeur_ou_vide(const Json& rec, const char* cle) {
    auto it = rec.find(cle);
    return it == rec.end() ? std::string() : forme_texte(*it);
}
bool vrai(const Json& rec, const char* cle) {
    auto it = rec.find(cle);
    return it != rec.end() && json_truthy(*it);
}

std::string nombre_ou_none(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : "None"; }

// The report state on one line, members separated by ", " and keys by
// ": ", non-ASCII as \u escapes.
std::string texte_etat(const Json& v) {
    if (v.is_object()) {
        std::string out = "{";
        bool premier = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!premier) out += ", ";
            premier = false;
            out += Json(it.key()).dump(-1, ' ', true, Json::error_handler_t::replace);
            out += ": ";
            out += texte_etat(it.value());
        }
        return out + "}";
    }
    if (v.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            out += texte_etat(v[i]);
        }
        return out + "]";
    }
    return v.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The stored offset when it is a whole number no greater than the log.
std::uintmax_t offset_valide(const Json& etat, std::uintmax_t taille) {
    auto it = etat.find("erreurs_taille");
    if (it == etat.end()) return 0;
    std::uintmax_t v = 0;
    if (it->is_number_unsigned()) {
        v = it->get<std::uint64_t>();
    } else if (it->is_number_integer()) {
        const std::int64_t i = it->get<std::int64_t>();
        if (i < 0) return 0;
        v = static_cast<std::uintmax_t>(i);
    } else {
        return 0;
    }
    return v > taille ? 0 : v;
}

}  // namespace

fs::path BoiteNoire::fichier_rapports() const {
    const Fichiers& f = chemins();
    if (!f.rapports.empty()) return f.rapports;
    return f.session.parent_path() / std::string(RAPPORTS_ETAT_FILE_NAME);
}

Json BoiteNoire::_etat_rapports() const {
    try {
        const JsonFileRead lu = read_json_file(fichier_rapports());
        if (lu && lu->is_object()) return *lu;
    } catch (...) {
    }
    return Json::object();
}

void BoiteNoire::ecrire_etat_rapports(const Json& etat) const {
    try {
        // A crash in the middle must not leave a cut file: it would read as
        // no state, and the same lines would be reported again.
        (void)sorting::write_file_durably(fichier_rapports(), texte_etat(etat));
    } catch (...) {
    }
}

std::string BoiteNoire::_erreurs_nouvelles(bool avancer) {
    Json etat = _etat_rapports();
    const fs::path& journal = chemins().erreurs;
    std::error_code ec;
    const std::uintmax_t taille = fs::file_size(journal, ec);
    if (ec) return {};
    const std::uintmax_t debut = offset_valide(etat, taille);

    std::string lignes;
    // Where the next report starts: past the last whole line read. A read
    // that fails still moves it to the size, as nothing better is known.
    std::uintmax_t fin = taille;
    try {
        // One byte before the offset tells whether it stands at a line
        // start.
        const std::uintmax_t depuis = debut > 0 ? debut - 1 : 0;
        std::string octets(static_cast<std::size_t>(taille - depuis), '\0');
        std::ifstream in(journal, std::ios::binary);
        if (!in) throw std::runtime_error("journal illisible");
        in.seekg(static_cast<std::streamoff>(depuis));
        in.read(octets.data(), static_cast<std::streamsize>(octets.size()));
        if (in.bad()) throw std::runtime_error("journal illisible");
        octets.resize(static_cast<std::size_t>(in.gcount()));

        std::size_t premier = 0;
        if (debut > 0) {
            // Not after a line feed: the offset cuts a line (a log rotated
            // and grown again, or a write under way). Its end is dropped:
            // without its beginning a path would not be recognised.
            const std::size_t saut = octets.empty() ? std::string::npos : octets.find('\n');
            premier = saut == std::string::npos ? octets.size() : saut + 1;
        }
        const std::size_t dernier = octets.rfind('\n');
        if (dernier == std::string::npos) {
            fin = debut;
        } else {
            fin = depuis + dernier + 1;
            if (dernier + 1 > premier) lignes = octets.substr(premier, dernier + 1 - premier);
        }
    } catch (...) {
        lignes.clear();
        fin = taille;
    }
    if (avancer) {
        etat["erreurs_taille"] = static_cast<std::uint64_t>(fin);
        ecrire_etat_rapports(etat);
    }
    return _fin_par_lignes(texte_lu(lignes), FIN_ERREURS_NOUVELLES);
}

std::string BoiteNoire::rapport(const std::string& type_rapport, const std::string& langue) {
    std::vector<std::string> l;
    l.push_back("Type : " + type_rapport);
    const unsigned processeurs = std::thread::hardware_concurrency();
    l.push_back("QUENZA " + std::string(APP_VERSION) + " · " + platform::os_description() + " · " +
                QSysInfo::currentCpuArchitecture().toStdString() + " · " +
                (processeurs ? std::to_string(processeurs) : std::string("None")) + " processeurs");
    const MemoireMo m = _memoire_mo();
    l.push_back("Mémoire : " + nombre_ou_none(m.total) + " Mo au total, " + nombre_ou_none(m.libre) +
                " Mo libres maintenant");
    l.push_back("langue : " + langue);

    if (precedente && precedente->is_object() && !precedente->empty()) {
        const Json& p = *precedente;
        l.push_back("");
        std::string titre = "Session précédente :";
        if (vrai(p, "arret_windows")) titre += "  (l'ordinateur a été éteint ou redémarré pendant cette session)";
        l.push_back(titre);
        l.push_back("  version " + valeur_ou_none(p, "version") + " · démarrée " + valeur_ou_none(p, "debut") +
                    " · dernière note " + valeur_ou_none(p, "maj"));
        l.push_back("  étape : " + valeur_ou_none(p, "etape") + " · opération en cours : " +
                    (vrai(p, "operation") ? "oui" : "non"));
        l.push_back("  progression : " + valeur_ou_vide(p, "phase"));
        l.push_back("  fichiers vus : " + valeur_ou_vide(p, "fichiers_vus") + " · dernier fichier : " +
                    valeur_ou_vide(p, "fichier_ext") + " (" + valeur_ou_vide(p, "fichier_taille_ko") + " Ko)");
        std::string disques = "  source : disque " + valeur_ou_vide(p, "source_disque");
        if (vrai(p, "source_onedrive")) disques += " · OneDrive";
        disques += " · destination : disque " + valeur_ou_vide(p, "dest_disque");
        if (vrai(p, "dest_racine")) disques += " (racine du disque)";
        l.push_back(disques);
        l.push_back("  mode : " + valeur_ou_vide(p, "mode"));
    }

    if (!sans_blancs(plantage_precedent).empty()) {
        l.push_back("");
        l.push_back("Trace du plantage :");
        l.push_back(_fin_par_lignes(sans_blancs(plantage_precedent), FIN_TRACE_RAPPORT));
    }

    const std::string nouvelles = sans_blancs(_erreurs_nouvelles(true));
    if (!nouvelles.empty()) {
        l.push_back("");
        l.push_back("Dernières erreurs notées :");
        l.push_back(nouvelles);
    }

    std::string texte;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) texte += '\n';
        texte += l[i];
    }
    return _anonymiser(texte);
}

Json BoiteNoire::rapport_incident(const std::string& type_rapport, const std::string& texte,
                                  const std::optional<std::string>& ident) {
    Json r = Json::object();
    r["id"] = ident && !ident->empty() ? *ident : operations::new_uuid_hex();
    r["type"] = type_rapport;
    r["v"] = std::string(APP_VERSION);
    r["os"] = utf8_prefix(platform::os_name(), OS_MAX);
    r["texte"] = utf8_prefix(texte, TEXTE_MAX);
    return r;
}

void BoiteNoire::envoyer(const std::string& type_rapport, const std::string& texte,
                         const std::optional<std::string>& ident, std::function<void(bool envoye)> fin_envoi) {
    auto pas_envoye = [&fin_envoi] {
        if (fin_envoi) fin_envoi(false);
    };
    const ParametresRapports p = parametres_rapports_;
    // Report text and identifiers never travel in clear, whatever the
    // setting says.
    if (!is_https_url(p.url)) return pas_envoye();
    const std::string corps =
        rapport_incident(type_rapport, texte, ident).dump(-1, ' ', false, Json::error_handler_t::replace);

    auto annuler = annuler_envois_;
    const Status parti = envois_.start([p, corps, annuler, fin_envoi] {
        HttpOptions o;
        o.connect_timeout = p.delai;
        o.deadline = p.delai;
        o.max_body_bytes = 64 * 1024;
        o.ca_pem = p.ca_pem;
        o.cancel = annuler.get();
        // Only whether it was taken matters; the answer is not read.
        const bool envoye = http_post_json(p.url, {}, corps, o).success();
        if (fin_envoi) fin_envoi(envoye);
    });
    if (!parti) {
        // Closed, or no thread: the report is dropped, as an upload failing
        // would be.
        return pas_envoye();
    }
    envois_demarres_.fetch_add(1);
}

void BoiteNoire::joindre_envois(bool annuler) {
    if (annuler) {
        // Before the close: an upload starting meanwhile sees its stop.
        annuler_envois_->store(true);
        envois_.close();
    }
    envois_.join_all();
}

void BoiteNoire::attendre_envois() { joindre_envois(false); }

void BoiteNoire::fermer_envois() { joindre_envois(true); }

BoiteNoire& BOITE_NOIRE() {
    static BoiteNoire* const boite = new BoiteNoire();
    return *boite;
}

}  // namespace quenza::services
