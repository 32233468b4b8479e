#include "operations/hash_need.h"

#include "sorting/hash_cache.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using ops::DonneesOperation;
using ops::Empreinte;
using quenza::sorting::HashCache;
using quenza::test::TempDir;

namespace {

constexpr const char* SHA_0123456789 = "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882";
constexpr const char* SHA_ABCDEFGHIJ = "72399361da6a7754fec986dca5b7cbaf1c810a28ded4abaf56b2106d06cb78b0";
constexpr const char* SHA_20 = "dd65eea0329dcb94b17187af9dff28c31a1d78026737a16af75979a1fa4618e5";
constexpr const char* SHA_EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr double FIXE = 2'097'152.0;

// Files written in a temporary folder and recorded as the walk would.
struct Scan {
    TempDir dir;
    DonneesOperation donnees;
    std::vector<fs::path> files;

    fs::path add(const std::string& name, const std::string& content) {
        auto p = dir.write(name, content);
        donnees.operation_tailles[p.string()] = content.size();
        files.push_back(p);
        return p;
    }
};

// A file of a size met nowhere else once the destination is known (so a
// one-byte read stands for its hash), and its stat as the caller took it.
struct FichierSeul : Scan {
    fs::path p;
    struct stat st {};
    FichierSeul() {
        p = add("seul.bin", "0123456789");
        add("autre.bin", "abc");
        ops::_preparer_tailles_operation(donnees, files);
        donnees.operation_tailles_destination = ops::SizeSet{};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
    }
};

quenza::sorting::FileStatus status_of(const fs::path& p) {
    std::error_code ec;
    return *quenza::sorting::file_status(p, ec);
}

}  // namespace

// The sizes of three source files and of the destination tree decide which
// files are read in full, and the weights follow.
TEST(HashNeed, FingerprintsAndWeightsBySize) {
    struct Row {
        const char* name;
        std::vector<std::uint64_t> destination;
        bool verification;
        std::vector<Empreinte> expected;
        std::vector<double> weights;
    };
    const std::vector<Row> rows = {
        {"simulation, no destination file of those sizes",
         {},
         false,
         {{true, SHA_0123456789}, {true, SHA_ABCDEFGHIJ}, {true, std::nullopt}},
         {FIXE + 10, FIXE + 10, FIXE}},
        {"a destination file of 20 bytes",
         {20},
         false,
         {{true, SHA_0123456789}, {true, SHA_ABCDEFGHIJ}, {true, SHA_20}},
         {FIXE + 10, FIXE + 10, FIXE + 20}},
        {"verified transfer (copy, move to another volume)",
         {},
         true,
         {{true, SHA_0123456789}, {true, SHA_ABCDEFGHIJ}, {true, SHA_20}},
         {FIXE + 10, FIXE + 10, FIXE + 20}},
    };
    for (const auto& r : rows) {
        Scan s;
        s.add("a.bin", "0123456789");
        s.add("b.bin", "abcdefghij");
        s.add("c.bin", "abcdefghijklmnopqrst");
        const auto sizes = ops::_preparer_tailles_operation(s.donnees, s.files);
        ASSERT_TRUE(sizes.has_value()) << r.name;
        EXPECT_EQ(*sizes, (ops::SizeSet{10, 20})) << r.name;
        EXPECT_EQ(s.donnees.operation_tailles_doublons, (ops::SizeSet{10})) << r.name;
        EXPECT_FALSE(s.donnees.operation_tailles_destination.has_value()) << r.name;
        s.donnees.operation_tailles_destination = ops::SizeSet(r.destination.begin(), r.destination.end());
        HashCache cache;
        HashCache same_cache;
        const auto recorded = ops::tailles_enregistrees(s.files, s.donnees);
        for (std::size_t i = 0; i < s.files.size(); ++i) {
            EXPECT_EQ(ops::_empreinte_utile(s.files[i], cache, r.verification, s.donnees, {}), r.expected[i])
                << r.name << " " << s.files[i].filename();
            EXPECT_DOUBLE_EQ(ops::_poids_progression(s.files[i], r.verification, s.donnees), r.weights[i])
                << r.name << " " << s.files[i].filename();
            // The forms given the recorded size agree, including the guess
            // of a full read made without reading.
            EXPECT_EQ(ops::_empreinte_utile(s.files[i], recorded[i], same_cache, r.verification, s.donnees, {}),
                      r.expected[i]);
            EXPECT_DOUBLE_EQ(ops::_poids_progression(recorded[i], r.verification, s.donnees), r.weights[i]);
            EXPECT_EQ(ops::_hachage_complet_prevu(recorded[i], r.verification, s.donnees), r.expected[i].hash.has_value());
            EXPECT_EQ(ops::_hachage_complet_prevu(s.files[i], r.verification, s.donnees), r.expected[i].hash.has_value());
        }
        EXPECT_EQ(same_cache.size(), cache.size());
        // Only hashed files enter the cache.
        std::size_t hashed = 0;
        for (const auto& e : r.expected) hashed += e.hash ? 1 : 0;
        EXPECT_EQ(cache.size(), hashed) << r.name;
    }
}

TEST(HashNeed, BeforeTheDestinationIsKnownEveryFileCountsAsReadInFull) {
    Scan s;
    auto p = s.add("c.bin", "abcdefghijklmnopqrst");
    ops::_preparer_tailles_operation(s.donnees, s.files);
    HashCache cache;
    EXPECT_EQ(ops::_empreinte_utile(p, cache, false, s.donnees, {}), (Empreinte{true, SHA_20}));
    EXPECT_DOUBLE_EQ(ops::_poids_progression(p, false, s.donnees), FIXE + 20);
}

TEST(HashNeed, GrownFileIsHashedButWeighsItsRecordedSize) {
    Scan s;
    auto p = s.add("c.bin", "abcdefghijklmnopqrs");  // 19 bytes at the scan
    ops::_preparer_tailles_operation(s.donnees, s.files);
    s.donnees.operation_tailles_destination = ops::SizeSet{};
    std::ofstream(p, std::ios::app) << "t";
    HashCache cache;
    EXPECT_EQ(ops::_empreinte_utile(p, cache, false, s.donnees, {}), (Empreinte{true, SHA_20}));
    EXPECT_DOUBLE_EQ(ops::_poids_progression(p, false, s.donnees), FIXE);
}

// Once a run holds the sizes in its list's order and lets the map by path
// go, every decision and weight taken from those sizes is the same, and a
// size asked by path is unknown (that file would be read in full).
TEST(HashNeed, SizesInListOrderOutliveTheMapByPath) {
    Scan s;
    const auto a = s.add("a.bin", "0123456789");
    const auto b = s.add("b.bin", "abcdefghij");
    const auto c = s.add("c.bin", "abcdefghijklmnopqrst");
    const std::vector<ops::TailleEnregistree> tailles = ops::tailles_enregistrees(s.files, s.donnees);
    ASSERT_EQ(ops::preparer_tailles_enregistrees(s.donnees, tailles), (ops::SizeSet{10, 20}));
    s.donnees.operation_tailles_destination = ops::SizeSet{};
    std::vector<double> poids;
    std::vector<bool> complets;
    for (const auto& t : tailles) {
        poids.push_back(ops::_poids_progression(t, false, s.donnees));
        complets.push_back(ops::_hachage_complet_prevu(t, false, s.donnees));
    }
    EXPECT_EQ(poids, (std::vector<double>{FIXE + 10, FIXE + 10, FIXE}));

    ops::oublier_tailles_par_chemin(s.donnees);
    EXPECT_TRUE(s.donnees.operation_tailles.empty());
    for (std::size_t i = 0; i < tailles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(ops::_poids_progression(tailles[i], false, s.donnees), poids[i]);
        EXPECT_EQ(ops::_hachage_complet_prevu(tailles[i], false, s.donnees), complets[i]);
    }
    HashCache cache;
    EXPECT_EQ(ops::_empreinte_utile(a, tailles[0], cache, false, s.donnees, {}), (Empreinte{true, SHA_0123456789}));
    EXPECT_EQ(ops::_empreinte_utile(b, tailles[1], cache, false, s.donnees, {}), (Empreinte{true, SHA_ABCDEFGHIJ}));
    EXPECT_EQ(ops::_empreinte_utile(c, tailles[2], cache, false, s.donnees, {}), (Empreinte{true, std::nullopt}));
    EXPECT_EQ(ops::taille_enregistree(c, s.donnees), std::nullopt);
    EXPECT_EQ(ops::_empreinte_utile(c, cache, false, s.donnees, {}), (Empreinte{true, SHA_20}));
}

TEST(HashNeed, NoRecordedSizesMeansHashEverythingAndCountFiles) {
    Scan s;
    auto p = s.add("c.bin", "abcdefghijklmnopqrst");
    s.donnees.operation_tailles.clear();
    EXPECT_EQ(ops::_preparer_tailles_operation(s.donnees, s.files), std::nullopt);
    EXPECT_EQ(ops::preparer_tailles_enregistrees(s.donnees, ops::tailles_enregistrees(s.files, s.donnees)),
              std::nullopt);
    s.donnees.operation_tailles_destination = ops::SizeSet{};
    HashCache cache;
    EXPECT_EQ(ops::_empreinte_utile(p, cache, false, s.donnees, {}), (Empreinte{true, SHA_20}));
    EXPECT_DOUBLE_EQ(ops::_poids_progression(p, false, s.donnees), 1.0);

    DonneesOperation vide;
    EXPECT_EQ(ops::_preparer_tailles_operation(vide, {}), ops::SizeSet{});
    EXPECT_TRUE(vide.operation_tailles_doublons.empty());
}

TEST(HashNeed, ZeroByteFiles) {
    Scan two;
    auto a = two.add("a", "");
    auto b = two.add("b", "");
    ops::_preparer_tailles_operation(two.donnees, two.files);
    two.donnees.operation_tailles_destination = ops::SizeSet{};
    HashCache cache;
    EXPECT_EQ(ops::_empreinte_utile(a, cache, false, two.donnees, {}), (Empreinte{true, SHA_EMPTY}));
    EXPECT_EQ(ops::_empreinte_utile(b, cache, false, two.donnees, {}), (Empreinte{true, SHA_EMPTY}));

    Scan one;
    auto c = one.add("c", "");
    ops::_preparer_tailles_operation(one.donnees, one.files);
    one.donnees.operation_tailles_destination = ops::SizeSet{};
    EXPECT_EQ(ops::_empreinte_utile(c, cache, false, one.donnees, {}), (Empreinte{true, std::nullopt}));
}

TEST(HashNeed, VanishedOrUnreadableFilesAreNotReadable) {
    Scan s;
    auto gone = s.add("gone.bin", "0123456789");
    auto folder = s.dir / "folder.bin";
    fs::create_directory(folder);  // stat works, reading does not
    s.donnees.operation_tailles[folder.string()] = 0;
    s.files.push_back(folder);
    ops::_preparer_tailles_operation(s.donnees, s.files);
    s.donnees.operation_tailles_destination = ops::SizeSet{};
    fs::remove(gone);
    HashCache cache;
    for (bool verification : {false, true}) {
        EXPECT_EQ(ops::_empreinte_utile(gone, cache, verification, s.donnees, {}), (Empreinte{false, std::nullopt}));
        EXPECT_EQ(ops::_empreinte_utile(folder, cache, verification, s.donnees, {}), (Empreinte{false, std::nullopt}));
    }
    EXPECT_TRUE(cache.empty());
    EXPECT_FALSE(s.donnees.cache_hashes_modifie);
}

TEST(HashNeed, StopWhileHashingGivesNotReadableAndNoEntry) {
    Scan s;
    auto p = s.add("a.bin", "0123456789");
    HashCache cache;
    quenza::sorting::Checkpoint stop = [] { return false; };
    EXPECT_EQ(ops::_empreinte_utile(p, cache, true, s.donnees, stop), (Empreinte{false, std::nullopt}));
    EXPECT_TRUE(cache.empty());
}

// Cache entries: one exactly matching is reused without reading the file;
// one lacking a key or differing in one value is recomputed and replaced.
TEST(HashWithCache, ReusesOnlyExactEntries) {
    struct Row {
        const char* name;
        const char* drop;   // key removed from the stored entry
        const char* bump;   // key changed by one
        bool reused;
    };
    const std::vector<Row> rows = {
        {"exact entry", nullptr, nullptr, true},
        {"older entry without ctime_ns", "ctime_ns", nullptr, false},
        {"another file with the same times and size", nullptr, "st_ino", false},
        {"size differs", nullptr, "size", false},
        {"empty hash", nullptr, nullptr, false},
    };
    for (const auto& r : rows) {
        TempDir dir;
        auto p = dir.write("a.bin", "0123456789");
        const std::string planted = std::string(r.name) == "empty hash" ? "" : std::string(64, 'a');
        auto entry = quenza::sorting::HashCacheEntry::from_status(status_of(p), planted).to_json();
        if (r.drop) entry.erase(r.drop);
        if (r.bump) entry[r.bump] = entry[r.bump].get<std::uint64_t>() + 1;
        HashCache cache{{p.string(), entry}};
        std::atomic<bool> modifie{false};
        const auto h = ops::_hash_avec_cache(p, &cache, {}, &modifie);
        ASSERT_TRUE(h.has_value()) << r.name;
        EXPECT_EQ(*h, r.reused ? planted : std::string(SHA_0123456789)) << r.name;
        EXPECT_EQ(modifie.load(), !r.reused) << r.name;
        if (!r.reused) {
            EXPECT_EQ(cache.at(p.string()),
                      quenza::sorting::HashCacheEntry::from_status(status_of(p), SHA_0123456789).to_json())
                << r.name;
        }
    }
}

TEST(HashWithCache, WithoutACacheMapStillHashes) {
    TempDir dir;
    auto p = dir.write("a.bin", "0123456789");
    std::atomic<bool> modifie{false};
    EXPECT_EQ(ops::_hash_avec_cache(p, nullptr, {}, &modifie), std::optional<std::string>(SHA_0123456789));
    EXPECT_FALSE(modifie);
}

// A file the caller opened for reading proves readable through that
// descriptor: the one-byte read needs no open of its path (gone since, the
// path form says not readable). Without one, the path decides, as before.
TEST(HashNeed, OneByteReadGoesThroughTheCallersDescriptor) {
    FichierSeul s;
    const fs::path& p = s.p;
    const struct stat& st = s.st;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::remove(p);
    HashCache cache;
    const auto taille = ops::taille_enregistree(p, s.donnees);
    EXPECT_EQ(ops::_empreinte_vue(p, &st, taille, cache, false, s.donnees, {}, nullptr, fd),
              (Empreinte{true, std::nullopt}));
    EXPECT_EQ(ops::_empreinte_vue(p, &st, taille, cache, false, s.donnees, {}), (Empreinte{false, std::nullopt}));
    // A descriptor that reads nothing (a folder's) is not readable either.
    const int dossier = ::open(s.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dossier, 0);
    EXPECT_EQ(ops::_empreinte_vue(p, &st, taille, cache, false, s.donnees, {}, nullptr, dossier),
              (Empreinte{false, std::nullopt}));
    ::close(dossier);
    ::close(fd);
    EXPECT_TRUE(cache.empty());
}

// A pipe put in the file's place after its stat: the one-byte read by path
// does not wait for a writer, and the file is not readable.
TEST(HashNeed, APipeInTheFilesPlaceAfterItsStatIsNotWaitedOn) {
    FichierSeul s;
    const fs::path& p = s.p;
    const struct stat& st = s.st;
    const auto taille = ops::taille_enregistree(p, s.donnees);
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    HashCache cache;
    const auto read = quenza::test::unless_it_waits_on(
        p, [&] { return ops::_empreinte_vue(p, &st, taille, cache, false, s.donnees, {}); });
    ASSERT_TRUE(read) << "the one-byte read waited on the pipe";
    EXPECT_EQ(*read, (Empreinte{false, std::nullopt}));
    EXPECT_TRUE(cache.empty());
}

// Another file takes the name between the caller's stat and the hash (two
// names swapped by another program): what is read there is not the file
// the caller looked at, so its hash is given neither to the caller (whose
// record and duplicate test would then speak of other bytes) nor to the
// cache under that file's status.
TEST(HashNeed, AFileSwappedInAfterItsStatDoesNotLendItsHash) {
    for (const bool verification : {true, false}) {
        SCOPED_TRACE(verification ? "verified transfer" : "duplicate possible by size");
        Scan s;
        const fs::path p = s.add("a.bin", "0123456789");
        const fs::path q = s.add("b.bin", "abcdefghij");
        ops::_preparer_tailles_operation(s.donnees, s.files);
        s.donnees.operation_tailles_destination = ops::SizeSet{};
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        ASSERT_EQ(::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, q.c_str(), RENAME_EXCHANGE), 0);
        HashCache cache;
        const Empreinte e =
            ops::_empreinte_vue(p, &st, ops::taille_enregistree(p, s.donnees), cache, verification, s.donnees, {});
        EXPECT_EQ(e, (Empreinte{false, std::nullopt}));
        EXPECT_TRUE(cache.empty());
    }
}
