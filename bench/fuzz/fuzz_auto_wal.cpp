#include "autosort/auto_wal.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

// The bytes are the automatic sort's write-ahead file as a crash may leave
// it. Every announced entry read reads back the same once written, and the
// start's reconciliation runs over it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::autosort;
    const fs::path file = fuzz::fresh_data_folder() / "activite_auto_en_cours.jsonl";
    fuzz::put_file(file, data, size);
    fuzz::lay_user_files();
    for (const LigneAvance& l : lire_journal_avance(file)) {
        if (l.id.empty()) std::abort();
        if (!l.confirme && !(ActivityEntry::from_json(l.entree.to_json()) == l.entree)) std::abort();
    }
    const Reprise r = _auto_reconcilier(file, {});
    for (const ActivityEntry& e : r.faits) {
        if (e.id_texte().empty()) std::abort();
    }
    return 0;
}
