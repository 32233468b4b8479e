// Names at the file system's limit through a whole sort and its undo: a
// collision in the destination, duplicates sent to the duplicates folder and
// a file of the destination moved aside into it all get free names that fit,
// nothing is overwritten, and the undo gives every file its own name back.

#include "operations/sort_worker.h"
#include "operations/undo_worker.h"
#include "operations/worker_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using quenza::test::on_day;
using quenza::test::SortTree;

namespace {

// A stem of `motif` repeated (whole sequences only) padded with ASCII to
// make `octets` bytes with `extension`.
std::string nom_de(std::size_t octets, const std::string& motif, const std::string& extension) {
    std::string base;
    while (base.size() + motif.size() + extension.size() <= octets) base += motif;
    while (base.size() + extension.size() < octets) base += 'y';
    return base + extension;
}

bool finit_par(const std::string& s, const std::string& fin) {
    return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

}  // namespace

TEST(LongNames, CollisionsAndDuplicatesAtTheLengthLimitGetFreeNamesThatFitAndAreUndone) {
    for (const std::string motif : {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x93\xB7"}) {
        for (std::size_t octets = 250; octets <= 255; ++octets) {
            SCOPED_TRACE(std::to_string(octets) + " bytes of " + motif);
            SortTree t;
            const std::string photo = nom_de(octets, motif, ".jpg");
            const std::string scan = nom_de(octets, motif, ".png");
            const std::string facture = nom_de(octets, motif, ".pdf");
            // A different photo already holds the name the incoming one wants.
            t.put("destination/2019/05_Mai/Photos/" + photo, "a photo already there", on_day(2019, 5, 1));
            t.put("source/vacances/" + photo, "the incoming photo", on_day(2019, 5, 10));
            // Three copies of one scan: the oldest keeps its place, the two
            // others meet each other in the duplicates folder.
            t.put("source/a/" + scan, "LONGSCAN", on_day(2019, 7, 1));
            t.put("source/b/" + scan, "LONGSCAN", on_day(2019, 8, 1));
            t.put("source/c/" + scan, "LONGSCAN", on_day(2019, 9, 1));
            // A newer copy in the destination makes way for the older
            // incoming one, and the duplicates folder holds that name already.
            t.put("destination/Documents/2022/01_Janvier/" + facture, "LONGPDF", on_day(2022, 1, 10));
            t.put("destination/Doublons/" + facture, "another invoice", on_day(2021, 1, 1));
            t.put("source/docs/" + facture, "LONGPDF", on_day(2020, 3, 2));

            const auto originals = quenza::test::tree(t.dir.path());
            auto inbox = std::make_shared<ops::UiInbox>();
            const quenza::test::Ends ends = quenza::test::run_headless(ops::_worker_tri, t.run(t.config(true), inbox), inbox);
            ASSERT_TRUE(ends.resultat.has_value());
            EXPECT_EQ(ends.resultat->erreurs, 0);

            // Nothing lost or overwritten: the same contents, the files that
            // were in the destination at their places.
            const auto after = quenza::test::tree(t.dir.path());
            EXPECT_EQ(quenza::test::contents(after), quenza::test::contents(originals));
            EXPECT_EQ(after.at("destination/2019/05_Mai/Photos/" + photo), "a photo already there");
            EXPECT_EQ(after.at("destination/Doublons/" + facture), "another invoice");
            EXPECT_TRUE(quenza::test::tree(t.src).empty());

            std::set<std::string> suffixes;
            for (const fs::path& p : quenza::test::files_below(t.dst)) {
                const std::string n = p.filename().string();
                EXPECT_LE(n.size(), 255u) << n;
                for (const std::string fin : {"_1.jpg", "_1.png", "_1.pdf"}) {
                    if (finit_par(n, fin) && n.size() >= 240) suffixes.insert(fin);
                }
            }
            EXPECT_EQ(suffixes, (std::set<std::string>{"_1.jpg", "_1.png", "_1.pdf"}));

            ops::UndoWorkerEnv env;
            env.proteges = quenza::sorting::CheminsProteges{};
            env.lang = quenza::texts::FR;
            const ops::UndoRunResult u = ops::_worker_annuler_dernier_tri(env);
            EXPECT_EQ(u.fin.kind, "success") << u.fin.body;
            EXPECT_EQ(quenza::test::tree(t.dir.path()), originals);
        }
    }
}
