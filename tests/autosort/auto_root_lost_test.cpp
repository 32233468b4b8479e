// The automatic engine's destination on a share that goes away: the empty
// folder left at the mount point is never filled, and what was not filed
// stays in the watched folder for a later pass.

#include "autosort/auto_worker.h"

#include "autosort/auto_fixture.h"
#include "sorting/transfer.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::AutoLotFixture;

namespace {

// Counts folders as well as files at every depth, so even an empty subfolder shows up. The
// iterator throws if dir is missing, so the folder must exist.
std::size_t entries(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
}

}  // namespace

TEST(AutoRootLost, ADestinationReplacedMidBatchIsNeverFilledAndTheRestStaysWatched) {
    AutoLotFixture f;
    std::vector<AutoBatchItem> lot;
    for (const char* nom : {"a.txt", "b.txt", "c.txt", "d.txt"}) lot.push_back(f.item(nom, std::string("contenu ") + nom));
    const fs::path gone = f.dir / "gone";
    int renames = 0;
    sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path&) {
        // The post-increment makes this true only on the second call: the first rename goes ahead,
        // the second finds the root swapped, and later ones leave the swap alone.
        if (renames++ == 1) {
            // Moving the root keeps what was already filed, now under gone, while the new folder
            // takes the same path. A check that the path merely exists would therefore still pass.
            fs::rename(f.d, gone);
            fs::create_directory(f.d);
        }
    };
    ResultatLot r;
    {
        // The hook captures locals by reference, and the inner block confines the seam to this one
        // batch.
        sorting::ScopedTransferFaults seam(faults);
        r = _auto_worker_lot(lot, f.options());
    }

    EXPECT_EQ(entries(f.d), 0u) << "nothing is made in the folder left at the root's place";
    // Only the first rename comes before the swap, so at most one file can be reported as filed.
    EXPECT_LE(r.faits.size(), 1u);
    std::size_t filed = 0;
    for (const auto& e : r.faits) {
        ASSERT_TRUE(e.dst);
        // The recorded dst still names the old root; its part relative to f.d is looked up under
        // gone, where the swap carried it.
        const fs::path back = gone / fs::path(*e.dst).lexically_relative(f.d);
        EXPECT_TRUE(fs::exists(back)) << *e.dst;
        ++filed;
    }
    std::size_t watched = 0;
    for (const auto& it : lot) watched += fs::exists(it.src) ? 1 : 0;
    EXPECT_EQ(filed + watched, lot.size()) << "every file is filed or still watched";
    // The two lists together must account for each file left behind, with none dropped or listed
    // twice.
    EXPECT_EQ(r.occupes.size() + r.a_revoir.size(), watched);
}

TEST(AutoRootLost, ADestinationMissingIsNeverMade) {
    AutoLotFixture f;
    fs::remove_all(f.d);
    const auto it = f.item("facture.pdf", "contenu");
    const ResultatLot r = _auto_worker_lot({it}, f.options());
    EXPECT_TRUE(r.faits.empty());
    EXPECT_FALSE(fs::exists(f.d));
    EXPECT_TRUE(fs::exists(it.src));
}
