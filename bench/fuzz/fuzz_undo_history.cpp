#include "operations/legacy_history.h"
#include "operations/undo_store.h"
#include "sorting/settings.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The bytes are the history of sorts, in any of its forms, as the first
// read of a start finds it (the conversion of the older forms runs first).
// Then one more sort is summarised into it, as the end of a sort does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::operations;
    static const bool ready = [] {
        installer_migration_historique();
        return true;
    }();
    (void)ready;
    fuzz::fresh_data_folder();
    fuzz::put_file(HISTORIQUE_FILE(), data, size);
    const std::vector<Json> history = _charger_historique_resume();
    if (history.size() > static_cast<std::size_t>(HISTORIQUE_MAX_OPERATIONS)) std::abort();
    for (const Json& item : history) {
        (void)OperationSummary::from_json(item);
    }
    Json entry = Json::object();
    entry["id"] = "e1";
    entry["operation_id"] = "op-fuzz";
    entry["source"] = "in/a.jpg";
    entry["destination"] = "out/a.jpg";
    entry["size"] = 1;
    entry["status"] = "committed";
    (void)_ecrire_resume_operation(std::vector<Json>{entry});
    return 0;
}
