#include "autosort/auto_files.h"
#include "autosort/auto_records.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The automatic sort's own files as a damaged disk may leave them; the
// first byte picks the reader: the salvage of a damaged activity journal,
// the activity journal, the already-there store, or the archive the old
// entries go to. What reads must write back to the same records.
namespace {

bool est_objet(const quenza::Json& v) { return v.is_object(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::autosort;
    if (size < 1) return 0;
    const fs::path& folder = fuzz::fresh_data_folder();
    const std::uint8_t* rest = data + 1;
    const std::size_t left = size - 1;
    const SortDate now = SortDate::from_iso("2030-06-01T12:00:00").value_or(SortDate{});
    switch (data[0] % 4) {
        case 0: {
            const JournalRecupere r =
                recuperer_journal(std::string_view(reinterpret_cast<const char*>(rest), left));
            for (const ActivityEntry& e : r.entrees) {
                if (!(ActivityEntry::from_json(e.to_json()) == e)) std::abort();
            }
            break;
        }
        case 1: {
            const fs::path file = folder / "activite_auto.json";
            fuzz::put_file(file, rest, left);
            // As the engine reads it: an entry that does not read sets the
            // file aside, and what reads is written back whole.
            const LectureJournal lu = lire_journal_moteur(file, now);
            const std::vector<ActivityEntry>& entries = lu.entrees;
            if (entrees_depuis_json(entrees_vers_json(entries)) != entries) std::abort();
            for (const ActivityEntry& e : entries) {
                if (!entree_lisible(e.to_json())) std::abort();
                (void)lu.a_garder.couvre(e.nom.value_or(std::string()));
            }
            if (lu.etat == EtatLecture::MisDeCote && lu.entier) {
                const LectureJournal encore = lire_journal_moteur(file, now);
                if (encore.etat != EtatLecture::Lu || encore.entrees != entries) std::abort();
            }
            (void)compte_aujourdhui(entries, now);
            break;
        }
        case 2: {
            const fs::path file = folder / "auto_deja_presents.json";
            fuzz::put_file(file, rest, left);
            const LectureJson lu = lire_fichier_moteur(file, est_objet, now);
            const AlreadyThereStore store = AlreadyThereStore::from_json(lu.valeur);
            if (AlreadyThereStore::from_json(store.to_json()).to_json() != store.to_json()) std::abort();
            break;
        }
        default: {
            const fs::path archive = folder / "activite_auto_archive.json";
            fuzz::put_file(archive, rest, left);
            ActivityEntry old;
            old.id = "a";
            old.t = "2001-01-01T00:00:00";
            std::vector<ActivityEntry> journal{old};
            if (archiver_ancien(journal, archive, now)) {
                const JsonFileRead back = read_json_file(archive);
                if (!back || !back->is_array() || back->empty()) std::abort();
            }
            break;
        }
    }
    return 0;
}
