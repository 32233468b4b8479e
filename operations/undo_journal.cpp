#include "operations/undo_store.h"
#include "operations/undo_journal_writer.h"

#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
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

bool has_file_entry(const std::vector<Json>& items) {
    for (const auto& item : items) {
        if (is_file_entry(item)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool _append_undo_journal(const Json& entry, std::string_view status, bool durable) {
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    fs::create_directories(folder_of(journal), ec);
    if (ec) {
        return false;
    }
    auto text = event_text(entry, status);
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
    bool ok = write_all(fd, *text);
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

bool _append_undo_journal(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    return _append_undo_journal(entry.to_json(), undo_entry_status_text(status), durable);
}

UndoJournalWriter::~UndoJournalWriter() { close(); }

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
    return true;
}

void UndoJournalWriter::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    created_ = false;
    expected_size_ = -1;
}

bool UndoJournalWriter::append(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
        // Deleted since the last line: a line written now would be lost with
        // the file, so the journal is opened again by its name.
        close();
    }
    if (fd_ < 0) {
        if (!open()) {
            return false;
        }
        if (::fstat(fd_, &st) != 0) {
            st.st_size = -1;
        }
    }
    auto text = event_text(entry.to_json(), undo_entry_status_text(status));
    if (!text) {
        return false;
    }
    // Only a journal this writer did not leave as it is can end torn.
    if ((expected_size_ < 0 || st.st_size != expected_size_) && ends_torn(fd_)) {
        text->insert(text->begin(), '\n');
    }
    bool ok = write_all(fd_, *text);
    if (ok && durable) {
        ok = ::fdatasync(fd_) == 0;
    }
    expected_size_ = ok && st.st_size >= 0 ? static_cast<long long>(st.st_size) + static_cast<long long>(text->size()) : -1;
    const bool created = created_;
    created_ = false;
    if (ok && durable && created) {
        // The journal's name must survive a power cut as well as its bytes.
        sorting::sync_folder(folder_of(path_));
    }
    return ok;
}

std::vector<Json> _charger_details_undo() {
    const fs::path details = UNDO_DETAILS_FILE();
    std::error_code ec;
    if (!fs::exists(details, ec)) {
        return {};
    }
    auto value = read_json_file(details);
    if (!value || !value->is_array()) {
        return {};
    }
    return std::vector<Json>(value->begin(), value->end());
}

std::vector<Json> _charger_historique_brut() {
    std::vector<Json> list;
    for (auto& item : _charger_details_undo()) {
        if (item.is_object()) {
            list.push_back(std::move(item));
        }
    }
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;
    if (!fs::exists(journal, ec)) {
        return list;
    }

    // Positions rather than pointers: the list grows during the replay.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json* id = member(list[i], "id");
        if (!is_empty_value(id)) {
            std::string key = value_text(id);
            if (!key.empty()) {
                index[key] = i;
            }
        }
    }

    std::ifstream in(journal, std::ios::binary);
    if (!in) {
        return list;
    }
    std::string raw;
    while (std::getline(in, raw)) {
        auto event = parse_json(raw);
        // A blank, torn or foreign line (or one that is not valid UTF-8) is
        // skipped; the lines around it still apply.
        if (!event || !event->is_object()) {
            continue;
        }
        const std::string event_id = value_text(member(*event, "id"));
        const Json* entry = member(*event, "entry");
        if (event_id.empty() || entry == nullptr || !entry->is_object()) {
            continue;
        }
        auto found = index.find(event_id);
        std::size_t pos;
        if (found == index.end()) {
            Json copy = *entry;
            copy["id"] = event_id;
            list.push_back(std::move(copy));
            pos = list.size() - 1;
            index.emplace(event_id, pos);
        } else {
            pos = found->second;
        }
        const Json* status = member(*event, "status");
        if (status == nullptr || !status->is_string()) {
            continue;
        }
        const auto& s = status->get_ref<const std::string&>();
        if (s != "pending" && s != "committed") {
            continue;
        }
        // A file the undo already put back stays "undone": a journal left
        // behind by a failed compaction must not make it look sorted again.
        if (json_string(list[pos], "status") == undo_entry_status_text(UndoEntryStatus::Undone)) {
            continue;
        }
        list[pos]["status"] = s;
    }
    return list;
}

bool _compact_undo_journal(const std::vector<Json>& historique) {
    // Pointers into the caller's list: a sort's whole history is not copied.
    std::vector<const Json*> kept;
    for (const auto& item : historique) {
        if (is_file_entry(item)) {
            kept.push_back(&item);
        }
    }
    const fs::path details = UNDO_DETAILS_FILE();
    const fs::path journal = UNDO_JOURNAL_FILE();
    std::error_code ec;

    if (!kept.empty()) {
        const std::string last_op = normalize_operation_id(*kept.back());
        std::vector<const Json*> out;
        for (const Json* item : kept) {
            if (normalize_operation_id(*item) == last_op) {
                out.push_back(item);
            }
        }
        std::vector<const Json*>().swap(kept);
        const auto element = [&out](std::size_t i) -> const Json& { return *out[i]; };
        if (!_ecrire_json_liste_atomique(details, out.size(), element)) {
            log_error("Compactage du journal d'annulation impossible : écriture de " + details.string() +
                      " refusée, le journal est conservé.");
            return false;
        }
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
                log_error("Compactage du journal d'annulation : suppression de " + details.string() +
                          " impossible (" + ec.message() + "), le journal est conservé.");
                return false;
            }
        }
    }

    ec.clear();
    if (fs::exists(journal, ec) || ec) {
        if (!fs::remove(journal, ec) && ec) {
            log_error("Compactage du journal d'annulation : suppression de " + journal.string() + " impossible (" +
                      ec.message() + ").");
            return false;
        }
    }
    return true;
}

}  // namespace quenza::operations
