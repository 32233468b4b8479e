#include "operations/operation_result.h"

#include "sorting/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using quenza::operations::cle_groupe;

// The group key of a target folder is its path under the destination, in
// whatever form either path comes; a folder outside has none.
TEST(CleGroupe, IsThePathUnderTheDestination) {
    struct Case {
        const char* dossier;
        const char* racine;
        std::optional<std::string> cle;
    };
    const Case cases[] = {
        {"/dest/2024/Photos", "/dest", "2024/Photos"},
        {"/dest", "/dest", "."},
        {"/dest/", "/dest", "."},
        {"/dest/2024/", "/dest/", "2024"},
        {"/dest/./2024/../2025", "/dest", "2025"},
        {"/dest2/2024", "/dest", std::nullopt},
        {"/de", "/dest", std::nullopt},
        {"/other/2024", "/dest", std::nullopt},
        {"/dest/../x", "/dest", std::nullopt},
        {"/a/b", "/", "a/b"},
        {"/", "/", "."},
        {"/dest/.cache/..x", "/dest", ".cache/..x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dossier) + " under " + c.racine);
        EXPECT_EQ(cle_groupe(fs::path(c.dossier), fs::path(c.racine)), c.cle);
    }
}

// A file moved aside is found again by the path the run knows it by, its
// source in a forecast or its new place in a sort: its record (not a second
// one) moves to the duplicates key, and a path registered again names the
// newer record.
TEST(RegistreDetails, MovesAsideTheRecordKnownByItsReference) {
    using quenza::operations::DetailFichier;
    using quenza::operations::RegistreDetails;
    const std::string doublons(quenza::DUPLICATES_FOLDER_NAME);
    RegistreDetails r;
    // A sort: known by its new place.
    r.normal("Images", fs::path("/s/a.jpg"), fs::path("/d/Images/a.jpg"), fs::path("/d/Images/a.jpg"));
    // A forecast: known by its source.
    r.normal("Images", fs::path("/s/b.jpg"), std::nullopt, fs::path("/s/b.jpg"));
    // The same place taken again later: the later record is the one there.
    r.normal("Docs", fs::path("/s/c.txt"), fs::path("/d/Docs/c.txt"), fs::path("/d/Docs/c.txt"));
    r.normal("Docs", fs::path("/s/c2.txt"), fs::path("/d/Docs/c.txt"), fs::path("/d/Docs/c.txt"));

    r.ecarter(fs::path("/d/Images/a.jpg"), fs::path("/d/Doublons/a.jpg"));
    r.ecarter(fs::path("/s/b.jpg"), std::nullopt);
    r.ecarter(fs::path("/d/Docs/c.txt"), fs::path("/d/Doublons/c.txt"));
    // Already moved aside: now a file that was there before the run.
    r.ecarter(fs::path("/d/Images/a.jpg"), fs::path("/d/Doublons/a (1).jpg"));
    // Known by neither: a file that was there before the run.
    r.ecarter(fs::path("/d/Images/old.jpg"), fs::path("/d/Doublons/old.jpg"));

    const std::vector<DetailFichier> attendus = {
        {doublons, "/s/a.jpg", "/d/Doublons/a.jpg"},
        {doublons, "/s/b.jpg", std::nullopt},
        {"Docs", "/s/c.txt", "/d/Docs/c.txt"},
        {doublons, "/s/c2.txt", "/d/Doublons/c.txt"},
        {doublons, "/d/Images/a.jpg", "/d/Doublons/a (1).jpg"},
        {doublons, "/d/Images/old.jpg", "/d/Doublons/old.jpg"},
    };
    EXPECT_EQ(r.details(), attendus);
    EXPECT_EQ(r.repartition().compte("Images"), 0);
    EXPECT_EQ(r.repartition().compte("Docs"), 1);
    EXPECT_EQ(r.repartition().compte(doublons), 5);
}

// Every path comes back from the store byte for byte, whatever its form:
// no folder, a trailing separator, the root, bytes that are not text, a
// name longer than a block, a name the previous path had.
TEST(MagasinChemins, GivesEveryPathBackAsItWasGiven) {
    const std::string long_name(70'000, 'n');
    const std::vector<std::string> chemins = {
        "/src/Photos/IMG_0001.jpg",
        "/dst/2024/01_Janvier/Photos/IMG_0001.jpg",
        "/dst/2024/01_Janvier/Photos/IMG_0001 (1).jpg",
        "nom-seul.txt",
        "",
        "/",
        "/a",
        "/src/dossier/",
        "//double//separateur",
        "/src/\xFF\xFEnom.jpg",
        "/src/Été 2019/ça.jpg",
        "/src/long/" + long_name,
        "/dst/long/" + long_name,
        "/src/Photos/IMG_0002.jpg",
    };
    quenza::operations::MagasinChemins m;
    std::vector<quenza::operations::MagasinChemins::Id> ids;
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        const quenza::operations::MagasinChemins::Id precedent = i ? ids.back() : 0;
        ids.push_back(m.ajouter(chemins[i], i ? &precedent : nullptr));
    }
    // Many names: several blocks.
    for (int i = 0; i < 20'000; ++i) m.ajouter("/src/lot/" + std::to_string(i) + ".jpg");
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.texte(ids[i]), chemins[i]);
        EXPECT_TRUE(m.egal(ids[i], chemins[i]));
        EXPECT_FALSE(m.egal(ids[i], chemins[i] + "x"));
    }
    EXPECT_EQ(m.texte(static_cast<quenza::operations::MagasinChemins::Id>(chemins.size() + 19'999)),
              "/src/lot/19999.jpg");
}

// A path given again, however much the store grew in between, is found:
// the same id, nothing added; a path that only shares a folder or a name
// with one kept is a new one.
TEST(MagasinChemins, FindsEveryPathAgainAcrossGrowth) {
    quenza::operations::MagasinChemins m;
    std::vector<std::string> chemins;
    std::vector<quenza::operations::MagasinChemins::Id> ids;
    for (int i = 0; i < 30'000; ++i) {
        chemins.push_back("/src/" + std::to_string(i % 97) + "/" + std::to_string(i) + ".jpg");
        ids.push_back(m.ajouter(chemins.back()));
        if (i % 1000 == 0) {
            // Found again at once and after every later growth.
            EXPECT_EQ(m.ajouter(chemins.front()), ids.front()) << i;
        }
    }
    ASSERT_EQ(m.size(), chemins.size());
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        ASSERT_EQ(m.ajouter(chemins[i]), ids[i]) << chemins[i];
    }
    EXPECT_EQ(m.size(), chemins.size());
    const auto autre = m.ajouter("/src/0/1.jpg");
    EXPECT_EQ(m.size(), chemins.size() + 1);
    EXPECT_EQ(m.texte(autre), "/src/0/1.jpg");
}

// A copy of a run's records stands on its own: it reads and grows the same
// once the records it was copied from are gone.
TEST(ListeDetails, ACopyOutlivesItsOriginal) {
    using quenza::operations::DetailFichier;
    std::vector<DetailFichier> attendus = {
        {"Images", "/s/a.jpg", "/d/Images/a.jpg"},
        {"Images", "/s/b.jpg", "/d/Images/b (1).jpg"},
        {"Docs", "/s/c.txt", std::nullopt},
    };
    std::optional<quenza::operations::ListeDetails> original(attendus);
    quenza::operations::ListeDetails copie = *original;
    original.reset();
    copie.push_back(DetailFichier{"Images", "/s/d.jpg", "/d/Images/d.jpg"});
    attendus.push_back({"Images", "/s/d.jpg", "/d/Images/d.jpg"});
    EXPECT_EQ(copie, attendus);
    quenza::operations::ListeDetails affectee;
    affectee = copie;
    copie.clear();
    EXPECT_EQ(affectee, attendus);
}

// What a run notes by path answers as a map of texts would: values set,
// set again, read, removed and set anew, enough paths to grow it often.
TEST(TableChemins, AnswersAsAMapThroughEveryChange) {
    quenza::operations::TableChemins<std::string> origines;
    quenza::operations::TableChemins<std::int64_t> nombres;
    std::unordered_map<std::string, std::string> modele;
    std::unordered_map<std::string, std::int64_t> modele_nombres;
    const auto chemin = [](unsigned n) {
        return "/d/" + std::to_string(n % 13) + "/IMG_" + std::to_string(n % 2100) + (n % 17 ? ".jpg" : "");
    };
    for (unsigned n = 0; n < 6000; ++n) {
        const std::string cle = chemin(n);
        if (n % 7 == 3) {
            EXPECT_EQ(origines.erase(chemin(n / 2)), modele.erase(chemin(n / 2))) << n;
            EXPECT_EQ(nombres.erase(chemin(n / 3)), modele_nombres.erase(chemin(n / 3))) << n;
        } else {
            const std::string valeur = "/s/" + std::to_string(n % 5) + "/IMG_" + std::to_string(n % 2100) + ".jpg";
            origines[cle] = valeur;
            modele[cle] = valeur;
            nombres[cle] = -static_cast<std::int64_t>(n);
            modele_nombres[cle] = -static_cast<std::int64_t>(n);
        }
        for (const std::string& k : {cle, chemin(n + 1), chemin(n / 2), std::string()}) {
            const auto it = origines.find(k);
            const auto m = modele.find(k);
            ASSERT_EQ(it == origines.end(), m == modele.end()) << n << " " << k;
            if (m != modele.end()) {
                EXPECT_EQ(it->first, k);
                EXPECT_EQ(it->second, m->second) << k;
            }
            const auto itn = nombres.find(k);
            const auto mn = modele_nombres.find(k);
            ASSERT_EQ(itn == nombres.end(), mn == modele_nombres.end()) << n << " " << k;
            if (mn != modele_nombres.end()) EXPECT_EQ(itn->second, mn->second) << k;
        }
        ASSERT_EQ(origines.size(), modele.size());
        ASSERT_EQ(nombres.size(), modele_nombres.size());
    }
    decltype(origines)().swap(origines);
    EXPECT_TRUE(origines.empty());
    EXPECT_TRUE(origines.find(chemin(1)) == origines.end());
}

// Among thousands of records, each moved aside is found again, by its new
// place or by its source, also after places were taken again and records
// moved aside before it (what the table of references grows and reuses).
TEST(RegistreDetails, FindsEachRecordAmongThousands) {
    using quenza::operations::DetailFichier;
    using quenza::operations::RegistreDetails;
    const std::string doublons(quenza::DUPLICATES_FOLDER_NAME);
    RegistreDetails r;
    std::vector<DetailFichier> attendus;
    const auto place = [](int i) { return "/d/" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".jpg"; };
    for (int i = 0; i < 3000; ++i) {
        const std::string src = "/s/" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".jpg";
        if (i % 2) {
            r.normal("G", fs::path(src), fs::path(place(i)), fs::path(place(i)));
            attendus.push_back({"G", src, place(i)});
        } else {
            r.normal("F", fs::path(src), std::nullopt, fs::path(src));
            attendus.push_back({"F", src, std::nullopt});
        }
        if (i % 3 == 2) {
            // An earlier record moved aside, by whatever it is known by.
            const int j = i / 3;
            const std::string ref = j % 2 ? place(j) : attendus[static_cast<std::size_t>(j)].src;
            const std::string vers = "/d/Doublons/f" + std::to_string(j) + ".jpg";
            r.ecarter(fs::path(ref), fs::path(vers));
            attendus[static_cast<std::size_t>(j)].groupe = doublons;
            attendus[static_cast<std::size_t>(j)].final_path = vers;
        }
    }
    EXPECT_EQ(r.details(), attendus);
    EXPECT_EQ(r.repartition().compte(doublons), 1000);
    EXPECT_EQ(r.repartition().total(), 3000);
}

// Rows stay in the order their keys first came; a row whose count falls to
// 0 goes, the rows after it keep theirs, and its key then comes back last.
TEST(Repartition, KeepsOrderAndCountsWhenARowGoes) {
    using quenza::operations::Repartition;
    using Lignes = std::vector<std::pair<std::string, std::int64_t>>;
    Repartition r;
    for (const char* cle : {"A", "B", "C", "D", "B", "D"}) {
        r.ajouter(cle);
    }
    r.ajouter("B", -2);
    EXPECT_EQ(Lignes(r.begin(), r.end()), (Lignes{{"A", 1}, {"C", 1}, {"D", 2}}));
    r.ajouter("D");
    r.ajouter("C", -1);
    r.ajouter("B");
    r.ajouter("A", 0);
    r.ajouter("E", -1);
    EXPECT_EQ(Lignes(r.begin(), r.end()), (Lignes{{"A", 1}, {"D", 3}, {"B", 1}}));
    EXPECT_EQ(r.compte("D"), 3);
    EXPECT_EQ(r.compte("C"), 0);
    EXPECT_EQ(r.compte("E"), 0);
    EXPECT_EQ(r.total(), 5);
}
