#include "team/team_store.h"
#include "fuzz_team_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The bytes are another station's presence file: listed as the Team tab
// lists it, then each record's fields turned into what the tab shows and
// the file name its Remove button would take.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::team;
    const fs::path& shared = fuzz::shared_folder();
    fuzz::put_file(shared / "QUENZA_Equipe" / "postes" / "AUTRE_poste.json", data, size);
    const std::vector<PresencePoste> listed = _equipe_postes(shared);
    if (listed.size() > 1) std::abort();
    for (const PresencePoste& p : listed) {
        if (!p.record.is_object() || p.fichier != "AUTRE_poste.json") std::abort();
        const std::vector<PresencePoste> copy = listed;
        if (copy[0].record != p.record) std::abort();
        for (const char* key : {"id", "poste", "utilisateur", "vu", "plan"}) {
            const auto it = p.record.find(key);
            (void)texte_depuis_json(it == p.record.end() ? nullptr : &*it);
        }
        const auto poste = p.record.find("poste");
        (void)nom_fichier_poste(poste == p.record.end() ? nullptr : &*poste);
        (void)dump_json(p.record);
    }
    return 0;
}
