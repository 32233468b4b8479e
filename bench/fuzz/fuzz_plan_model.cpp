#include "operations/atomic_json.h"
#include "sorting/plan_model.h"
#include "sorting/plan_text.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The bytes are the user's plan file. Whatever it holds, the plan that comes
// out is one the program can save, and normalising it again changes none of
// its rules (a keyword text cut at its length limit may lose a trailing
// separator, which names no keyword).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::sorting;
    const std::filesystem::path file = fuzz::fresh_data_folder() / "plan_rangement.json";
    fuzz::put_file(file, data, size);
    const operations::DataFileLoad lu = operations::read_data_file(file);
    if (!lu.read) return 0;
    const SortingPlan plan = plan_normaliser(*lu.read);
    const Json stored = plan_to_json(plan);
    try {
        (void)stored.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        std::abort();
    }
    const SortingPlan again = plan_normaliser(stored);
    if (again.actif != plan.actif || again.sans_regle != plan.sans_regle || again.regles.size() != plan.regles.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < plan.regles.size(); ++i) {
        const PlanRule& a = plan.regles[i];
        const PlanRule& b = again.regles[i];
        if (a.dossier != b.dossier || a.type != b.type || a.annee != b.annee || a.mois != b.mois ||
            _plan_mots_cles(a.mots) != _plan_mots_cles(b.mots)) {
            std::abort();
        }
    }
    return 0;
}
