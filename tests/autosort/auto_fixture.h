#pragma once

// A watched folder and a destination in a temporary folder, and batch items
// made from the files written there.

#include "autosort/auto_records.h"
#include "autosort/auto_worker.h"
#include "sorting/fake_operation_context.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace quenza::test {

namespace fs = std::filesystem;

struct AutoLotFixture {
    TempDir dir;
    fs::path w = dir / "W";
    fs::path d = dir / "D";
    FakeOperationContext ctx;
    // Creation times by file name for the tie-break; files not listed are
    // as old as their modification time says.
    std::map<std::string, std::int64_t> creations;

    AutoLotFixture() {
        fs::create_directories(w);
        fs::create_directories(d);
        ctx.creation = [this](const fs::path& p) -> std::optional<std::int64_t> {
            auto it = creations.find(p.filename().string());
            if (it != creations.end()) return it->second;
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0) return std::nullopt;
            return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
        };
    }

    autosort::OptionsLot options() const {
        autosort::OptionsLot o;
        o.lang = texts::FR;
        o.fichier_cache = dir / "data/hash_cache.json";
        o.journal_avance = dir / "data/activite_auto_en_cours.jsonl";
        o.dossiers_surveilles = {w.string()};
        o.contexte = &ctx;
        return o;
    }

    // Writes a file in the watched folder and the item the pass would make.
    autosort::AutoBatchItem item(const std::string& nom, const std::string& contenu,
                                   const std::string& sous_dossier = "Docs") {
        dir.write(fs::relative(w / nom, dir.path()), contenu);
        return item_de(w / nom, sous_dossier);
    }

    autosort::AutoBatchItem item_de(const fs::path& fichier, const std::string& sous_dossier = "Docs") const {
        struct stat st {};
        ::lstat(fichier.c_str(), &st);
        autosort::AutoBatchItem it;
        it.src = fichier.string();
        it.dossier_cible = (d / sous_dossier).string();
        it.nom = fichier.filename().string();
        it.taille = static_cast<std::int64_t>(st.st_size);
        it.racine = d.string();
        it.sig = autosort::_auto_signature(st);
        return it;
    }
};

}  // namespace quenza::test
