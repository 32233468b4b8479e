#include "operations/recovery.h"
#include "operations/undo_entry_text.h"
#include "operations/undo_store.h"
#include "sorting/settings.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The last sort's records as a crash or a damaged disk may leave them: the
// first byte says which of the details file and the journal exist (bit 0,
// bit 1) and whether an undo was cut off (bit 2); with both files, the next
// two bytes are the length of the details, the rest is the journal. The
// readers of the undo and the start's recovery then run over them. A
// journal with lines that cannot be read is never deleted, and every record
// read is written back byte for byte as the JSON library writes it.
namespace {

void check_texts(const std::vector<quenza::Json>& records) {
    using namespace quenza;
    using namespace quenza::operations;
    for (const Json& record : records) {
        const std::optional<UndoEntry> entry = UndoEntry::from_json(record);
        if (!entry) continue;
        std::string library;
        bool library_ok = true;
        try {
            library = entry->to_json().dump(-1, ' ', false, Json::error_handler_t::strict);
        } catch (const Json::exception&) {
            library_ok = false;
        }
        std::string own;
        const bool own_ok = ajouter_entree_compacte(*entry, own);
        if (own_ok != library_ok || (own_ok && own != library)) std::abort();
        for (const UndoEntryStatus status : {UndoEntryStatus::Pending, UndoEntryStatus::Committed}) {
            const Json as_json = entry->to_json();
            JournalEvent event;
            event.id = entry_id_text(as_json);
            event.status = std::string(undo_entry_status_text(status));
            event.entry = as_json;
            std::optional<std::string> expected = event.line();
            if (expected) *expected += '\n';
            if (ligne_evenement(*entry, status) != expected) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::operations;
    if (size < 1) return 0;
    const fs::path& folder = fuzz::fresh_data_folder();
    const std::uint8_t mode = data[0];
    const std::uint8_t* rest = data + 1;
    std::size_t left = size - 1;
    std::size_t details_len = 0;
    if ((mode & 3) == 3) {
        if (left < 2) return 0;
        details_len = std::min<std::size_t>(rest[0] | (rest[1] << 8), left - 2);
        rest += 2;
        left -= 2;
    } else if (mode & 1) {
        details_len = left;
    }
    auto lay_out = [&] {
        fuzz::fresh_data_folder();
        fuzz::lay_user_files();
        if (mode & 1) fuzz::put_file(UNDO_DETAILS_FILE(), rest, details_len);
        if (mode & 2) fuzz::put_file(UNDO_JOURNAL_FILE(), rest + details_len, left - details_len);
        if (mode & 4) {
            static const std::string kMark = "op";
            fuzz::put_file(UNDO_EN_COURS_FILE(), reinterpret_cast<const std::uint8_t*>(kMark.data()), kMark.size());
        }
    };
    (void)folder;

    lay_out();
    EtatDetailsUndo etat;
    BilanJournal bilan;
    const std::vector<Json> records = _charger_historique_brut(&etat, &bilan);
    check_texts(records);
    check_texts(_charger_details_undo());
    bool remplacable = true;
    (void)garder_details_endommages(&remplacable);

    lay_out();
    const RecuperationDemarrage r = _recuperer_historique_incomplet();
    if (bilan.lignes_illisibles > 0) {
        std::error_code ec;
        const bool kept = fs::exists(UNDO_JOURNAL_FILE(), ec) ||
                          (!r.journal_mis_de_cote.empty() && fs::exists(r.journal_mis_de_cote, ec));
        if (!kept) std::abort();
    }
    return 0;
}
