#include "operations/undo_store.h"
#include "operations/damaged_files.h"
#include "operations/undo_journal_writer.h"
#include "operations/noteur_fichiers_faits.h"
#include "operations/undo_entry_text.h"

#include "platform/error_log.h"
#include "platform/worker_thread.h"
#include "sorting/durable_write.h"
#include "sorting/posix_io.h"
#include "sorting/settings.h"

#include <array>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A journal whose last line was cut by a crash: the next event must start on
// a line of its own, or it would be glued to the torn text and lost with it.
bool ends_torn(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) {
        return false;
    }
    char last = '\n';
    return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

// The text of one event, newline included; nullopt when `entry` cannot be
// saved as it stands.
std::optional<std::string> event_text(const Json& entry, std::string_view status) {
    JournalEvent event;
    event.id = entry_id_text(entry);
    event.status = std::string(status);
    event.entry = entry;
    auto text = event.line();
    if (text) {
        *text += '\n';
    }
    return text;
}

// A file's bytes in blocks, for the parser: its input iterator reads the
// next block when one is used up, so a long file is never held whole.
class LectureBlocs {
public:
    explicit LectureBlocs(int fd) : fd_(fd) { remplir(); }

    bool fin() const { return pos_ == lus_; }
    bool echec() const { return echec_; }
    char courant() const { return static_cast<char>(tampon_[pos_]); }
    void avancer() {
        if (++pos_ == lus_) {
            remplir();
        }
    }

    struct Iterateur {
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = char;

        LectureBlocs* lecture = nullptr;

        char operator*() const { return lecture->courant(); }
        Iterateur& operator++() {
            lecture->avancer();
            return *this;
        }
        Iterateur operator++(int) {
            Iterateur avant = *this;
            lecture->avancer();
            return avant;
        }
        bool au_bout() const { return lecture == nullptr || lecture->fin(); }
        bool operator==(const Iterateur& autre) const { return au_bout() == autre.au_bout(); }
        bool operator!=(const Iterateur& autre) const { return !(*this == autre); }
    };

private:
    void remplir() {
        pos_ = 0;
        lus_ = 0;
        const ssize_t n = sorting::read_full(fd_, tampon_.data(), tampon_.size());
        // A read error (a folder of that name) ends the text: what was read
        // is then rejected as a whole.
        echec_ = echec_ || n < 0;
        lus_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    int fd_;
    std::array<unsigned char, 64 * 1024> tampon_{};
    std::size_t pos_ = 0;
    std::size_t lus_ = 0;
    bool echec_ = false;
};

// The objects of the JSON array the file holds, handed to `objet` one at a
// time; false when it cannot be read or holds anything but an array.
bool lire_tableau_objets(int fd, const std::function<void(Json&&)>& objet) {
    auto lecture = std::make_unique<LectureBlocs>(fd);
    // One byte-order mark is dropped before parsing, as the whole-file
    // reader does (the parser itself then accepts one more).
    if (!lecture->fin() && lecture->courant() == '\xEF') {
        lecture->avancer();
        for (const char attendu : {'\xBB', '\xBF'}) {
            if (lecture->fin() || lecture->courant() != attendu) {
                return false;
            }
            lecture->avancer();
        }
    }
    // Each element of the top array is handed over as soon as it is
    // complete and then dropped from the parse, so only one is ever held.
    bool tableau = false;
    const Json::parser_callback_t rappel = [&](int profondeur, Json::parse_event_t evenement, Json& valeur) {
        if (profondeur == 0) {
            if (evenement == Json::parse_event_t::array_start) {
                tableau = true;
            }
            return true;
        }
        if (profondeur != 1) {
            return true;
        }
        switch (evenement) {
            case Json::parse_event_t::object_start:
                return tableau;
            case Json::parse_event_t::object_end:
                if (tableau) {
                    objet(std::move(valeur));
                }
                return false;
            default:
                // Other elements (numbers, texts, arrays) are not records.
                return false;
        }
    };
    const std::optional<Json> resultat =
        parse_json(LectureBlocs::Iterateur{lecture.get()}, LectureBlocs::Iterateur{}, rappel);
    return !lecture->echec() && resultat && resultat->is_array();
}

bool has_file_entry(const std::vector<Json>& items) {
    for (const auto& item : items) {
        if (is_file_entry(item)) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// Appends one event's text (nullopt: the event cannot be saved) to the
// journal, opened and closed for it.
bool append_event_text(std::optional<std::string> text, bool durable) {
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    fs::create_directories(folder_of(journal), ec);
    if (ec) {
        return false;
    }
    if (!text) {
        return false;
    }

    const bool existed = fs::exists(journal, ec);
    // Read access too, to look at the last byte.
    int fd = ::open(journal.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    if (ends_torn(fd)) {
        text->insert(text->begin(), '\n');
    }
    bool ok = sorting::write_full(fd, *text);
    if (ok && durable) {
        ok = ::fsync(fd) == 0;
    }
    if (::close(fd) != 0) {
        ok = false;
    }
    if (ok && durable && !existed) {
        // The journal's name must survive a power cut as well as its bytes.
        sorting::sync_folder(folder_of(journal));
    }
    return ok;
}

}  // namespace

bool _append_undo_journal(const Json& entry, std::string_view status, bool durable) {
    return append_event_text(event_text(entry, status), durable);
}

bool _append_undo_journal(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    return append_event_text(ligne_evenement(entry, status), durable);
}

// One thread that forces the journal while the sort goes on; it takes one
// descriptor at a time and is joined with the writer.
struct UndoJournalWriter::Forcage {
    std::mutex mutex;
    std::condition_variable cv;
    int fd = -1;
    bool fini = false;
    bool arret = false;
    int resultat = 0;
    std::thread fil;

    Forcage() : fil(platform::start_worker_thread([this] { travailler(); })) {}
    ~Forcage() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            arret = true;
        }
        cv.notify_all();
        fil.join();
    }

    void lancer(int d) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fd = d;
            fini = false;
        }
        cv.notify_all();
    }

    int attendre() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return fini; });
        return resultat;
    }

    void travailler() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [this] { return arret || fd >= 0; });
            if (fd < 0) {
                return;
            }
            const int d = std::exchange(fd, -1);
            lock.unlock();
            const int r = ::fdatasync(d) == 0 ? 0 : errno;
            lock.lock();
            resultat = r;
            fini = true;
            cv.notify_all();
        }
    }
};

UndoJournalWriter::UndoJournalWriter() = default;

UndoJournalWriter::~UndoJournalWriter() {
    close();
    if (lancee_) {
        (void)fin_sync();
    }
}

bool UndoJournalWriter::open() {
    path_ = UNDO_JOURNAL_FILE();
    std::error_code ec;
    fs::create_directories(folder_of(path_), ec);
    if (ec) {
        return false;
    }
    const bool existed = fs::exists(path_, ec);
    // Read access too, to look at the last byte.
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return false;
    }
    created_ = !existed;
    expected_size_ = -1;
    ++ouvertures_;
    if (!noteur_) {
        // Temporaries an earlier sort left (its folder out of reach then)
        // are removed now that a sort writes again; what this one makes is
        // written down from here. A journal that goes on keeps the copies
        // written down for it.
        retirer_temporaires_notes(FICHIERS_FAITS_TRI(), !existed);
        noteur_ = std::make_unique<NoteurFichiersFaits>(FICHIERS_FAITS_TRI(), racines_);
    }
    return true;
}

void UndoJournalWriter::fermer() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    created_ = false;
    expected_size_ = -1;
}

void UndoJournalWriter::close() {
    (void)ecrire_differees();
    fermer();
    noteur_.reset();
}

bool UndoJournalWriter::pret(struct stat& st) {
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
        // Deleted since the last line: a line written now would be lost with
        // the file, so the journal is opened again by its name.
        fermer();
    }
    if (fd_ < 0) {
        if (!open()) {
            return false;
        }
        if (::fstat(fd_, &st) != 0) {
            st.st_size = -1;
        }
    }
    return true;
}

bool UndoJournalWriter::ecrire(const struct stat& st, std::string& text, bool durable) {
    // Only a journal this writer did not leave as it is can end torn.
    if ((expected_size_ < 0 || st.st_size != expected_size_) && ends_torn(fd_)) {
        text.insert(text.begin(), '\n');
    }
    bool ok = sorting::write_full(fd_, text);
    if (ok && durable) {
        ok = ::fdatasync(fd_) == 0;
    }
    expected_size_ = ok && st.st_size >= 0 ? static_cast<long long>(st.st_size) + static_cast<long long>(text.size()) : -1;
    if (ok && durable && created_) {
        // The journal's name must survive a power cut as well as its bytes.
        created_ = false;
        sorting::sync_folder(folder_of(path_));
    }
    return ok;
}

bool UndoJournalWriter::ecrire_differees() {
    if (differees_.empty()) {
        return true;
    }
    std::string text;
    text.swap(differees_);
    oublier_retenues();
    struct stat st {};
    const bool ok = pret(st) && ecrire(st, text, false);
    if (!ok) {
        // Lines said written are not: the next sync must not promise them.
        differees_perdues_ = true;
    }
    // Its room serves the next lines.
    text.clear();
    differees_.swap(text);
    return ok;
}

void UndoJournalWriter::oublier_retenues() {
    debuts_.clear();
    ++lot_;
}

std::optional<UndoJournalWriter::Retenue> UndoJournalWriter::derniere_retenue() const {
    if (debuts_.empty()) {
        return std::nullopt;
    }
    return Retenue{lot_, debuts_.size() - 1};
}

bool UndoJournalWriter::refaire(const Retenue& ligne, const UndoEntry& entry, UndoEntryStatus status) {
    if (ligne.lot != lot_ || ligne.rang >= debuts_.size()) {
        return false;
    }
    std::string texte;
    if (!ajouter_ligne_evenement(vue_entree(entry), status, texte)) {
        return false;
    }
    const std::size_t debut = debuts_[ligne.rang];
    const std::size_t fin = ligne.rang + 1 < debuts_.size() ? debuts_[ligne.rang + 1] : differees_.size();
    differees_.replace(debut, fin - debut, texte);
    const std::ptrdiff_t ecart = static_cast<std::ptrdiff_t>(texte.size()) - static_cast<std::ptrdiff_t>(fin - debut);
    for (std::size_t i = ligne.rang + 1; i < debuts_.size(); ++i) {
        debuts_[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(debuts_[i]) + ecart);
    }
    return true;
}

bool UndoJournalWriter::append(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    return append(vue_entree(entry), status, durable);
}

void UndoJournalWriter::prendre_racines(const VueEntree& entry) {
    if (racines_.empty()) {
        for (const std::string_view r : {entry.operation_source_root, entry.operation_destination_root}) {
            if (!r.empty()) {
                racines_.emplace_back(std::string(r));
            }
        }
    }
}

bool UndoJournalWriter::append(const VueEntree& entry, UndoEntryStatus status, bool durable) {
    prendre_racines(entry);
    struct stat st {};
    if (!pret(st)) {
        return false;
    }
    // Made after the lines kept back, which go first, in one write with it.
    const bool avec_differees = !differees_.empty();
    if (!ajouter_ligne_evenement(entry, status, differees_)) {
        return false;
    }
    std::string text;
    text.swap(differees_);
    oublier_retenues();
    const bool ok = ecrire(st, text, durable);
    if (!ok && avec_differees) {
        differees_perdues_ = true;
    }
    text.clear();
    differees_.swap(text);
    return ok;
}

bool UndoJournalWriter::differer(const UndoEntry& entry, UndoEntryStatus status) {
    return differer(vue_entree(entry), status);
}

bool UndoJournalWriter::differer(const VueEntree& entry, UndoEntryStatus status) {
    prendre_racines(entry);
    // Opened now, so that the opening count read beside the line is the one
    // of the file its write goes to, unless the journal is deleted meanwhile.
    if (fd_ < 0 && !open()) {
        return false;
    }
    const std::size_t debut = differees_.size();
    if (!ajouter_ligne_evenement(entry, status, differees_)) {
        return false;
    }
    debuts_.push_back(debut);
    return differees_.size() < DIFFEREES_MAX || ecrire_differees();
}

bool UndoJournalWriter::sync() {
    (void)ecrire_differees();
    const bool perdues = std::exchange(differees_perdues_, false);
    struct stat st {};
    if (perdues || fd_ < 0 || ::fdatasync(fd_) != 0 || ::fstat(fd_, &st) != 0 || st.st_nlink == 0) {
        return false;
    }
    // Until its folder is synced the journal's name may not survive a
    // power cut: the next group tries again.
    if (created_) {
        if (sorting::sync_folder(folder_of(path_))) {
            return false;
        }
        created_ = false;
    }
    return true;
}

void UndoJournalWriter::lancer_sync() {
    if (lancee_) {
        // Never two at once: the one begun is answered first.
        (void)fin_sync();
    }
    lancee_ = true;
    fd_lance_ = -1;
    (void)ecrire_differees();
    const bool perdues = std::exchange(differees_perdues_, false);
    if (perdues || fd_ < 0) {
        return;
    }
    fd_lance_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd_lance_ < 0) {
        return;
    }
    cree_lance_ = created_;
    ouverture_lancee_ = ouvertures_;
    if (!forcage_) {
        try {
            forcage_ = std::make_unique<Forcage>();
        } catch (const std::system_error&) {
            // No thread left: `fin_sync` forces the journal itself.
            return;
        }
    }
    forcage_->lancer(fd_lance_);
}

bool UndoJournalWriter::fin_sync() {
    if (!lancee_) {
        return false;
    }
    lancee_ = false;
    const int d = std::exchange(fd_lance_, -1);
    if (d < 0) {
        return false;
    }
    const int r = forcage_ ? forcage_->attendre() : (::fdatasync(d) == 0 ? 0 : errno);
    struct stat st {};
    // Forced, and still the journal: a file deleted meanwhile took its
    // lines with it.
    const bool ok = r == 0 && ::fstat(d, &st) == 0 && st.st_nlink != 0;
    ::close(d);
    if (!ok) {
        return false;
    }
    if (cree_lance_) {
        if (sorting::sync_folder(folder_of(path_))) {
            return false;
        }
        if (ouverture_lancee_ == ouvertures_) {
            created_ = false;
        }
    }
    return true;
}

namespace {

// The identity of the details file as last read whole and found sound, so
// that a save right after a read does not read the file again.
struct IdentiteFichier {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t taille = -1, mtime_ns = 0, ctime_ns = 0;
    bool operator==(const IdentiteFichier&) const = default;
};

std::mutex g_details_sains_mutex;
std::optional<IdentiteFichier> g_details_sains;

std::optional<IdentiteFichier> identite(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return IdentiteFichier{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           static_cast<std::int64_t>(st.st_size),
                           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec,
                           static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

void noter_sain(const std::optional<IdentiteFichier>& id, bool sain) {
    std::lock_guard lock(g_details_sains_mutex);
    g_details_sains = sain ? id : std::nullopt;
}

bool connu_sain(const std::optional<IdentiteFichier>& id) {
    std::lock_guard lock(g_details_sains_mutex);
    return id && g_details_sains == id;
}

constexpr std::size_t MAX_ELEMENT_RECUPERE = 1 << 20;

// A details file that cannot be read whole, read again element by element
// in the layout the program writes it ("  {" ... "  }" at two spaces, one
// member per line, so neither line can occur inside an element): each
// element that parses is handed over, each one that does not is counted.
// The first `deja_vus` elements were handed by the whole-file reader.
void recuperer_elements(const fs::path& fichier, std::size_t deja_vus,
                        const std::function<void(Json&&)>& objet, EtatDetailsUndo& etat) {
    std::ifstream in(fichier, std::ios::binary);
    if (!in) {
        return;
    }
    std::size_t vus = 0;
    bool dedans = false;
    std::string element;
    auto rendre = [&](std::optional<Json> valeur) {
        if (vus++ < deja_vus) {
            return;
        }
        if (!valeur || !valeur->is_object() || !membres_bien_types(*valeur)) {
            ++etat.elements_illisibles;
            return;
        }
        objet(std::move(*valeur));
    };
    std::string ligne;
    while (std::getline(in, ligne)) {
        if (!ligne.empty() && ligne.back() == '\r') {
            ligne.pop_back();
        }
        if (ligne == "  {") {
            if (dedans) {
                rendre(std::nullopt);  // an element never closed
            }
            dedans = true;
            element = "{\n";
            continue;
        }
        if (!dedans) {
            continue;
        }
        if (ligne == "  }" || ligne == "  },") {
            element += "}";
            rendre(parse_json(element));
            dedans = false;
            continue;
        }
        element += ligne;
        element += '\n';
        if (element.size() > MAX_ELEMENT_RECUPERE) {
            rendre(std::nullopt);
            dedans = false;
        }
    }
    if (dedans) {
        rendre(std::nullopt);  // cut short
    }
}

// A record an undo could still put back.
bool a_annuler(const Json& o) {
    if (!is_file_entry(o)) {
        return false;
    }
    const std::string statut = status_of(o);
    return statut == "pending" || statut == "committed";
}

// A damaged details file is kept as a copy as soon as a reader meets it.
void conserver(const fs::path& details, EtatDetailsUndo& etat) {
    bool nouvelle = false;
    etat.conserve = copier_de_cote(details, &nouvelle);
    const bool rien = etat.a_annuler == 0;
    // Told once: a copy kept at an earlier start was told then.
    if (etat.conserve.empty()) {
        if (report_damaged_data_file({DataFileKind::UndoRecord, details, {}, rien})) {
            log_error("Enregistrement d'annulation endommagé : " + log_name(details) +
                      " n'a pas pu être copié de côté ; il ne sera ni remplacé ni supprimé.");
        }
    } else if (nouvelle) {
        report_damaged_data_file({DataFileKind::UndoRecord, details, etat.conserve, rien});
        log_error("Enregistrement d'annulation endommagé : " + log_name(details) + " conservé sous " +
                  log_name(etat.conserve));
    }
}

}  // namespace

void lire_objets_details_undo(const std::function<void(Json&&)>& objet, EtatDetailsUndo* etat_sortie) {
    EtatDetailsUndo etat;
    const fs::path details = UNDO_DETAILS_FILE();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(details, ec))) {
        if (etat_sortie) {
            *etat_sortie = etat;
        }
        return;
    }
    const std::optional<IdentiteFichier> id = identite(details);
    std::size_t vus = 0;
    // Each record handed over is counted for the notice of a damaged file.
    auto rendre = [&](Json&& o) {
        etat.a_annuler += a_annuler(o) ? 1 : 0;
        objet(std::move(o));
    };
    auto remettre = [&](Json&& o) {
        ++vus;
        if (!membres_bien_types(o)) {
            ++etat.elements_illisibles;
            return;
        }
        rendre(std::move(o));
    };
    bool entier = false;
    {
        struct Descripteur {
            int fd;
            ~Descripteur() {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        } fichier{::open(details.c_str(), O_RDONLY | O_CLOEXEC)};
        entier = fichier.fd >= 0 && lire_tableau_objets(fichier.fd, remettre);
    }
    if (!entier) {
        recuperer_elements(details, vus, rendre, etat);
    }
    etat.endommage = !entier || etat.elements_illisibles > 0;
    noter_sain(id, !etat.endommage);
    if (etat.endommage) {
        conserver(details, etat);
    }
    if (etat_sortie) {
        *etat_sortie = etat;
    }
}

std::vector<Json> _charger_details_undo(EtatDetailsUndo* etat) {
    std::vector<Json> out;
    const fs::path details = UNDO_DETAILS_FILE();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(details, ec))) {
        if (etat) {
            *etat = {};
        }
        return out;
    }
    // A sound array is returned as it stands, items of other kinds included.
    if (auto value = read_json_file(details); value && value->is_array()) {
        EtatDetailsUndo e;
        for (const Json& item : *value) {
            if (item.is_object() && !membres_bien_types(item)) {
                ++e.elements_illisibles;
                continue;
            }
            e.a_annuler += a_annuler(item) ? 1 : 0;
            out.push_back(item);
        }
        e.endommage = e.elements_illisibles > 0;
        if (e.endommage) {
            conserver(details, e);
        }
        if (etat) {
            *etat = e;
        }
        return out;
    }
    lire_objets_details_undo([&out](Json&& item) { out.push_back(std::move(item)); }, etat);
    return out;
}

fs::path garder_details_endommages(bool* remplacable) {
    if (remplacable) {
        *remplacable = true;
    }
    const fs::path details = UNDO_DETAILS_FILE();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(details, ec)) || connu_sain(identite(details))) {
        return {};
    }
    EtatDetailsUndo etat;
    lire_objets_details_undo([](Json&&) {}, &etat);
    if (remplacable) {
        *remplacable = !etat.endommage || !etat.conserve.empty();
    }
    return etat.conserve;
}

namespace {

bool seulement(std::string_view ligne, std::string_view permis) {
    return ligne.find_first_not_of(permis) == std::string_view::npos;
}

}  // namespace

void rejouer_journal_undo(CibleRejeu& list, BilanJournal* bilan_sortie) {
    BilanJournal bilan;
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    if (!fs::exists(journal, ec)) {
        if (bilan_sortie) {
            *bilan_sortie = bilan;
        }
        return;
    }

    // Positions rather than pointers: the list grows during the replay.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < list.taille(); ++i) {
        std::string key = list.cle(i);
        if (!key.empty()) {
            index[std::move(key)] = i;
        }
    }

    std::ifstream in(journal, std::ios::binary);
    if (!in) {
        bilan.lecture_interrompue = true;
        if (bilan_sortie) {
            *bilan_sortie = bilan;
        }
        return;
    }
    static const std::string_view blancs(" \t\r\n\f\v");
    static const std::string_view nuls_et_blancs("\0 \t\r\n\f\v", 7);
    std::string raw;
    while (std::getline(in, raw)) {
        // No line break after it: the last line, cut short if it does not read.
        const bool coupee = in.eof();
        if (seulement(raw, blancs) || seulement(raw, nuls_et_blancs)) {
            continue;  // blank, or NUL bytes a crash left at the end
        }
        while (!raw.empty() && raw.back() == '\0') {
            raw.pop_back();
        }
        auto event = parse_json(raw);
        // A blank, torn or foreign line (or one that is not valid UTF-8) is
        // skipped; the lines around it still apply.
        if (!event || !event->is_object()) {
            if (!(coupee && !event)) {
                ++bilan.lignes_illisibles;
            }
            continue;
        }
        const std::string event_id = value_text(member(*event, "id"));
        const Json* entry = member(*event, "entry");
        if (event_id.empty() || entry == nullptr || !entry->is_object() || !membres_bien_types(*entry)) {
            ++bilan.lignes_illisibles;
            continue;
        }
        const Json* status = member(*event, "status");
        if (status == nullptr || !status->is_string() || !is_file_entry(*entry)) {
            ++bilan.lignes_illisibles;
        } else {
            ++bilan.evenements_lus;
        }
        auto found = index.find(event_id);
        std::size_t pos;
        if (found == index.end()) {
            list.ajouter(*entry, event_id);
            pos = list.taille() - 1;
            index.emplace(event_id, pos);
        } else {
            pos = found->second;
        }
        if (status == nullptr || !status->is_string()) {
            continue;
        }
        const auto& s = status->get_ref<const std::string&>();
        if (s != "pending" && s != "committed") {
            continue;
        }
        // A file the undo already put back stays "undone": a journal left
        // behind by a failed compaction must not make it look sorted again.
        if (list.annule(pos)) {
            continue;
        }
        list.poser_statut(pos, s);
    }
    bilan.lecture_interrompue = in.bad();
    if (bilan_sortie) {
        *bilan_sortie = bilan;
    }
}

namespace {

class CibleVecteur final : public CibleRejeu {
public:
    explicit CibleVecteur(std::vector<Json>& list) : list_(list) {}
    std::size_t taille() const override { return list_.size(); }
    std::string cle(std::size_t i) const override {
        const Json* id = member(list_[i], "id");
        return is_empty_value(id) ? std::string() : value_text(id);
    }
    void ajouter(const Json& entry, const std::string& id) override {
        Json copy = entry;
        copy["id"] = id;
        list_.push_back(std::move(copy));
    }
    bool annule(std::size_t i) const override {
        return json_string(list_[i], "status") == undo_entry_status_text(UndoEntryStatus::Undone);
    }
    void poser_statut(std::size_t i, const std::string& status) override { list_[i]["status"] = status; }

private:
    std::vector<Json>& list_;
};

}  // namespace

std::vector<Json> _charger_historique_brut(EtatDetailsUndo* etat) { return _charger_historique_brut(etat, nullptr); }

std::vector<Json> _charger_historique_brut(EtatDetailsUndo* etat, BilanJournal* bilan) {
    std::vector<Json> list;
    lire_objets_details_undo([&list](Json&& item) { list.push_back(std::move(item)); }, etat);
    CibleVecteur cible(list);
    rejouer_journal_undo(cible, bilan);
    return list;
}

bool compacter_journal_undo(const ListeACompacter& liste) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < liste.taille; ++i) {
        if (liste.est_fiche(i)) {
            kept.push_back(i);
        }
    }
    const fs::path details = UNDO_DETAILS_FILE();
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    // A damaged record is kept as a copy before it is replaced, or it is
    // neither replaced nor removed.
    bool remplacable = true;
    garder_details_endommages(&remplacable);
    if (!remplacable) {
        log_error("Compactage du journal d'annulation refusé : " + log_name(details) +
                  " est endommagé et n'a pas pu être copié de côté ; le journal est conservé.");
        return false;
    }

    if (!kept.empty()) {
        const std::string last_op = liste.operation(kept.back());
        std::vector<std::size_t> out;
        for (std::size_t i : kept) {
            if (liste.operation(i) == last_op) {
                out.push_back(i);
            }
        }
        std::vector<std::size_t>().swap(kept);
        const auto element = [&](std::size_t k, std::string& texte) { return liste.texte(out[k], texte); };
        if (!_ecrire_textes_liste_atomique(details, out.size(), element)) {
            log_error("Compactage du journal d'annulation impossible : écriture de " + log_name(details) +
                      " refusée, le journal est conservé.");
            return false;
        }
        // Written whole just now: the next save need not read it again.
        noter_sain(identite(details), true);
    } else {
        // Nothing to keep in the list. Wiping records that still hold file
        // entries would make a sort impossible to undo, so that is refused.
        if (has_file_entry(_charger_historique_brut())) {
            log_error("Compactage du journal d'annulation refusé : la liste est vide alors que les "
                      "enregistrements contiennent encore des fichiers ; rien n'est effacé.");
            return false;
        }
        if (fs::exists(details, ec) || ec) {
            if (!fs::remove(details, ec) && ec) {
                log_error("Compactage du journal d'annulation : suppression de " + log_name(details) +
                          " impossible (" + ec.message() + "), le journal est conservé.");
                return false;
            }
        }
    }

    ec.clear();
    if (fs::exists(journal, ec) || ec) {
        if (!fs::remove(journal, ec) && ec) {
            log_error("Compactage du journal d'annulation : suppression de " + log_name(journal) + " impossible (" +
                      ec.message() + ").");
            return false;
        }
    }
    // What the sort made goes with its journal: its temporaries are removed
    // first, those out of reach stay written down for the next sort.
    retirer_temporaires_notes(FICHIERS_FAITS_TRI(), true);
    return true;
}

bool _compact_undo_journal(const std::vector<Json>& historique) {
    ListeACompacter liste;
    liste.taille = historique.size();
    liste.est_fiche = [&](std::size_t i) { return is_file_entry(historique[i]); };
    liste.operation = [&](std::size_t i) { return normalize_operation_id(historique[i]); };
    liste.texte = [&](std::size_t i, std::string& out) { return texte_element_liste(historique[i], out); };
    return compacter_journal_undo(liste);
}

fs::path UNDO_EN_COURS_FILE() { return APP_DATA_DIR() / "undo_en_cours"; }

bool marquer_undo_en_cours(const std::string& operation_id) {
    const fs::path marque = UNDO_EN_COURS_FILE();
    std::error_code ec;
    fs::create_directories(marque.parent_path(), ec);
    if (!ec) {
        ec = sorting::write_file_durably(marque, operation_id + "\n");
    }
    if (ec) {
        log_error("Annulation : la marque " + log_name(marque) + " n'a pas pu être écrite (" + ec.message() + ").");
        return false;
    }
    return true;
}

void effacer_undo_en_cours(bool garder_faits) {
    const fs::path marque = UNDO_EN_COURS_FILE();
    std::error_code ec;
    // What the undo made is settled with it.
    if (!garder_faits) {
        fs::remove(FICHIERS_FAITS_UNDO(), ec);
    }
    if (fs::remove(marque, ec)) {
        sorting::sync_folder(marque.parent_path());
    }
}

}  // namespace quenza::operations
