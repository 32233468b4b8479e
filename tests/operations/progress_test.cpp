// The per-file phase of a run: the bar never goes back, and a file read in
// full moves it while it is read, on a clock the test turns by hand.

#include "operations/progress.h"

#include "sorting/hash_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ops = quenza::operations;
using namespace std::chrono_literals;

namespace {

struct Poste {
    double ratio;
    std::string texte;
};

struct Banc {
    std::shared_ptr<ops::UiInbox> inbox = std::make_shared<ops::UiInbox>();
    std::chrono::steady_clock::time_point t{};
    // Total weight 1000: ratios read as thousandths.
    ops::ProgressionFichiers p{ops::UiPoster(inbox), 1000.0, [](std::int64_t i) { return "fichier " + std::to_string(i); },
                               [this] { return t; }};

    std::vector<Poste> postes() {
        std::deque<ops::UiQueueItem> items;
        inbox->drain_into(items);
        std::vector<Poste> out;
        for (const auto& i : items) out.push_back({i.ratio, i.texte});
        return out;
    }
};

TEST(ProgressionFichiers, NeverPostsBelowTheLastRatio) {
    Banc b;
    b.p.poster(300, 100);
    b.p.poster(200, 200);  // lower: dropped
    b.p.poster(300, 300);  // equal: posted
    b.p.poster(400, 400);
    const auto postes = b.postes();
    ASSERT_EQ(postes.size(), 3u);
    EXPECT_DOUBLE_EQ(postes[0].ratio, ops::PART_FICHIERS.sur_la_barre(0.3));
    EXPECT_EQ(postes[1].texte, "fichier 300");
    EXPECT_DOUBLE_EQ(postes[2].ratio, ops::PART_FICHIERS.sur_la_barre(0.4));
}

TEST(ProgressionFichiers, ALongReadMovesTheBarUpToTheFilesWeight) {
    Banc b;
    b.p.poster(100, 100);
    ASSERT_EQ(b.postes().size(), 1u);
    b.p.fichier(100, 300, 101);
    b.t += 100ms;
    b.p.octets_lus(50);  // read for less than 250 ms: nothing yet
    EXPECT_TRUE(b.postes().empty());
    b.t += 150ms;
    b.p.octets_lus(120);
    b.t += 100ms;
    b.p.octets_lus(160);  // 100 ms after the last post: nothing
    b.t += 150ms;
    b.p.octets_lus(5000);  // more than the file weighs: capped at its weight
    const auto postes = b.postes();
    ASSERT_EQ(postes.size(), 2u);
    EXPECT_DOUBLE_EQ(postes[0].ratio, ops::PART_FICHIERS.sur_la_barre(0.22));
    EXPECT_EQ(postes[0].texte, "fichier 101");
    EXPECT_DOUBLE_EQ(postes[1].ratio, ops::PART_FICHIERS.sur_la_barre(0.4));
    // The next file's post, counting this one whole, is not below.
    b.p.poster(400, 102);
    EXPECT_EQ(b.postes().size(), 1u);
}

TEST(ProgressionFichiers, AShortReadPostsNothing) {
    Banc b;
    for (int i = 1; i <= 50; ++i) {
        b.p.fichier(i * 10.0, 10, i);
        b.t += 10ms;
        b.p.octets_lus(5);
    }
    EXPECT_TRUE(b.postes().empty());
}

TEST(ProgressionFichiers, TheCountingCheckpointTellsTheBlocksReadAndKeepsTheRunsAnswer) {
    Banc b;
    const double mio = static_cast<double>(quenza::sorting::HASH_BLOCK_SIZE);
    ops::ProgressionFichiers p(ops::UiPoster(b.inbox), 100 * mio, {}, [&b] { return b.t; });
    p.fichier(0, 10 * mio, 1);
    bool continuer = true;
    const auto cp = p.compter_blocs([&continuer] { return continuer; });
    EXPECT_TRUE(cp());  // before the first block: nothing read yet
    b.t += 300ms;
    EXPECT_TRUE(cp());  // one block read
    b.t += 300ms;
    EXPECT_TRUE(cp());  // two
    continuer = false;
    b.t += 300ms;
    EXPECT_FALSE(cp());  // a stop still reaches the hasher
    const auto postes = b.postes();
    ASSERT_EQ(postes.size(), 3u);
    EXPECT_DOUBLE_EQ(postes[0].ratio, ops::PART_FICHIERS.sur_la_barre(0.01));
    EXPECT_DOUBLE_EQ(postes[1].ratio, ops::PART_FICHIERS.sur_la_barre(0.02));
    EXPECT_DOUBLE_EQ(postes[2].ratio, ops::PART_FICHIERS.sur_la_barre(0.03));
    // Without a checkpoint of the run the blocks are still counted.
    const auto libre = p.compter_blocs({});
    EXPECT_TRUE(libre());
}

}  // namespace
