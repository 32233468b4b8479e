#include "team/team_store.h"
#include "fuzz_team_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The bytes are the team's plan file as every station reads it at start and
// at each refresh, then the same bytes as the station's local cache. A plan
// that reads must write back to a file that reads as the same record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::team;
    const fs::path& shared = fuzz::shared_folder();
    fuzz::put_file(shared / "QUENZA_Equipe" / "plan_equipe.json", data, size);
    const LecturePlan read = lire_plan_equipe(shared);
    if (read.record.has_value() != (read.issue == IssuePlan::Lu)) std::abort();
    if (read.record) {
        const std::optional<Json> back = json_strict(dump_json(record_fichier(*read.record)));
        if (!back) std::abort();
        const std::optional<TeamPlanRecord> again = record_depuis_document(*back);
        if (!again || !(*again == *read.record)) std::abort();
        (void)_equipe_a_un_code(&*read.record);
        (void)dump_json(record_en_memoire(*read.record));
    }
    const fs::path cache = shared.parent_path() / "plan_equipe_cache.json";
    fuzz::put_file(cache, data, size);
    if (const std::optional<TeamPlanRecord> cached = lire_cache(cache)) {
        (void)dump_json(record_en_memoire(*cached));
    }
    return 0;
}
