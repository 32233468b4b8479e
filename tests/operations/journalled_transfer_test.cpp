/*
 * Runs moves and copies through _transfert_journalise, or through its two halves
 * _preparer_transfert and _deplacer_prepare, then compares what each run leaves on disk, in the
 * undo journal and in EtatTri. Fixture supplies the folders and points LOCALAPPDATA at a temporary
 * folder, so the journal read back belongs to that run. Failures are provoked by hooks that last
 * as long as a scoped object. The HistoriqueTri tests transfer nothing: they put UndoEntry records
 * into the list and require the same JSON and journal lines back.
 */
#include "operations/journalled_transfer.h"

#include "operations/undo_entry_text.h"

#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using quenza::Json;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

// Members are initialised in the order they are declared, so data must stand before env, which
// takes its path, and dir before src and dst. Destruction runs the other way: env ends before the
// folder it names is removed.
struct Fixture {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    ops::EtatTri etat;
    fs::path src = dir.write("src/a.txt", "contenu");
    fs::path dst = dir / "dst/Documents/a.txt";

    explicit Fixture(bool is_move) {
        etat.config.source = (dir / "src").string();
        etat.config.destination = (dir / "dst").string();
        etat.config.is_move = is_move;
        etat.operation_id = ops::new_uuid_hex();
        etat.operation_input_count = 1;
        // Creates the folder of dst but not dst itself; tests that expect a refusal check that the
        // file is still absent.
        fs::create_directories(dst.parent_path());
    }

    // Parses one JSON value per line. A journal that was never created gives an empty vector,
    // because the loop does not run, so a size of 0 covers both no file and an empty one. A line
    // cut short makes the parse throw, which fails the test.
    std::vector<Json> journal() const {
        std::vector<Json> out;
        std::ifstream in(quenza::UNDO_JOURNAL_FILE());
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }
};

// Must stay in step with the text Fixture writes: changing one alone would turn the confirmed copy
// below into a refused one.
const std::string HASH = "3016ef88e3166466281c563b984abed5412a2de823d37ed99c2af39be422fab1";  // "contenu"

}  // namespace

TEST(JournalledTransfer, MoveOnOneVolumeWithoutHash) {
    Fixture f(true);
    auto r = ops::_transfert_journalise(f.etat, f.src, f.dst, std::nullopt);
    ASSERT_EQ(r.issue, ops::IssueTransfert::Confirme);
    EXPECT_FALSE(fs::exists(f.src));
    EXPECT_EQ(read_file(f.dst), "contenu");
    const auto lines = f.journal();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["status"], "pending");
    EXPECT_EQ(lines[1]["status"], "committed");
    // The shared id is what ties the two lines together: the second reports a new status of the
    // same record, not another transfer.
    EXPECT_EQ(lines[0]["id"], lines[1]["id"]);
    const Json& e = lines[1]["entry"];
    EXPECT_TRUE(e["hash"].is_null());
    EXPECT_EQ(e["size"], 7);
    EXPECT_TRUE(e.contains("mtime_ns"));
    // A move is told from a copy by the absence of this key; the copy test below finds "copie"
    // there.
    EXPECT_FALSE(e.contains("type"));
    // Nothing set a duplicate count in this run, and the key is then left out rather than written
    // as null or 0.
    EXPECT_FALSE(e.contains("operation_duplicate_count"));
    EXPECT_EQ(e["source"], f.src.string());
    EXPECT_EQ(e["destination"], f.dst.string());
    EXPECT_TRUE(f.etat.cache.empty()) << "no hash, no cache record";
}

TEST(JournalledTransfer, VerifiedCopyJoinsTheCache) {
    Fixture f(false);
    auto r = ops::_transfert_journalise(f.etat, f.src, f.dst, HASH);
    ASSERT_EQ(r.issue, ops::IssueTransfert::Confirme);
    EXPECT_EQ(read_file(f.src), "contenu");
    EXPECT_EQ(read_file(f.dst), "contenu");
    // Position 1 is the committed line. at() throws when it is missing, so a lone pending line
    // fails the test instead of being read past its end.
    EXPECT_EQ(f.journal().at(1)["entry"]["type"], "copie");
    ASSERT_TRUE(f.etat.cache.count(f.dst.string()));
    EXPECT_EQ(f.etat.cache[f.dst.string()]["hash"], HASH);
    // Compared as paths, element by element, so a different separator style in the stored text
    // would not count as a difference.
    EXPECT_EQ(fs::path(f.etat.origines_copie[f.dst.string()]), f.src);
}

// A copy that does not hold the source's bytes, or could not be read back
// before a stop, is taken away; the source stays and the record "pending".
TEST(JournalledTransfer, UnconfirmedCopyIsRemoved) {
    struct Row {
        const char* why;
        bool corrupt;
        const char* reason_part;
    };
    for (const Row& row : {Row{"bytes differ", true, "diffère"}, Row{"stopped while verifying", false, "non vérifiée"}}) {
        SCOPED_TRACE(row.why);
        Fixture f(false);
        std::atomic<bool> stop{false};
        // The checkpoint answers true to go on and false to stop. It reads the flag through a
        // reference, so a change made inside the hook below is seen at the next call.
        f.etat.checkpoint = [&] { return !stop.load(); };
        quenza::sorting::TransferFaults faults;
        // Runs once the temporary copy is complete and before it is verified, which is the moment
        // both rows need.
        faults.temp_complete = [&](const fs::path& temp, const fs::path&) {
            if (row.corrupt) {
                // Same length as the source, 7 bytes, so a comparison of sizes would pass; it is
                // the content check that has to reject this copy.
                std::ofstream(temp, std::ios::binary) << "CONTENU";
            } else {
                // The bytes are right in this row. The next checkpoint answers false, so the copy
                // stays unverified and is treated like a bad one.
                stop = true;
            }
        };
        // Declared after faults, stop and f, so the hooks are taken down before the variables they
        // refer to are destroyed.
        quenza::sorting::ScopedTransferFaults scoped(faults);
        auto r = ops::_transfert_journalise(f.etat, f.src, f.dst, HASH);
        EXPECT_EQ(r.issue, ops::IssueTransfert::Ignore);
        EXPECT_FALSE(fs::exists(f.dst));
        EXPECT_EQ(read_file(f.src), "contenu");
        const auto lines = f.journal();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["status"], "pending");
        EXPECT_EQ(f.etat.erreurs, 1);
        ASSERT_EQ(f.etat.echecs.size(), 1u);
        EXPECT_NE(f.etat.echecs[0].raison.find(row.reason_part), std::string::npos) << f.etat.echecs[0].raison;
    }
}

TEST(JournalledTransfer, JournalFailuresNeverLeaveAFileUnrecorded) {
    // refused is the status whose journal line is turned away, and lines is how many remain. With
    // the pending line refused nothing is written, so 0; with the committed line refused the
    // pending one is already there, so 1.
    struct Row {
        const char* why;
        bool is_move;
        ops::UndoEntryStatus refused;
        std::size_t lines;
    };
    for (const Row& row : {Row{"move, pending refused", true, ops::UndoEntryStatus::Pending, 0},
                           Row{"move, committed refused", true, ops::UndoEntryStatus::Committed, 1},
                           Row{"copy, committed refused", false, ops::UndoEntryStatus::Committed, 1}}) {
        SCOPED_TRACE(row.why);
        Fixture f(row.is_move);
        // Returning true refuses the line. The hook picks it by status, so in the committed rows
        // the pending line passes and the transfer takes place before it has to be reversed.
        ops::ScopedJournalFault seam([&](const ops::UndoEntry&, ops::UndoEntryStatus s) { return s == row.refused; });
        auto r = ops::_transfert_journalise(f.etat, f.src, f.dst, HASH);
        EXPECT_EQ(r.issue, ops::IssueTransfert::Ignore);
        EXPECT_EQ(read_file(f.src), "contenu") << "the file is back at its source";
        EXPECT_FALSE(fs::exists(f.dst));
        EXPECT_EQ(f.journal().size(), row.lines);
        EXPECT_EQ(f.etat.erreurs, 1);
        // Passes on an empty list too: the claim is that no record is left as committed, not that
        // a record exists.
        for (const auto& e : f.etat.historique_deplacement) EXPECT_EQ(e.status, ops::UndoEntryStatus::Pending);
    }
}

TEST(JournalledTransfer, UnwritableJournalTransfersNothing) {
    Fixture f(true);
    // A file where the data folder should be: no journal line can be written.
    f.data.write("QUENZA", "not a folder");
    auto r = ops::_transfert_journalise(f.etat, f.src, f.dst, HASH);
    EXPECT_EQ(r.issue, ops::IssueTransfert::Ignore);
    EXPECT_EQ(read_file(f.src), "contenu");
    EXPECT_FALSE(fs::exists(f.dst));
    // A record whose pending line could not be written is not kept in memory either.
    EXPECT_TRUE(f.etat.historique_deplacement.empty());
}

// The run's list of records hands each record back as it was put in, with
// what records share kept once: records of another operation or roots keep
// their own, a status set or a record taken out touches only that record,
// and the run's duplicate count reaches every record.
TEST(HistoriqueTri, HandsBackEveryRecordAsItWasPutIn) {
    // Copies carry a hash and an mtime, moves neither, so both states of the optional fields go
    // through the list. The mtime of -17 shows that negative times survive, and sizes come from
    // the id: "quatre" gives 6000.
    const auto entree = [](const std::string& id, const std::string& op, const std::string& racine, bool copie) {
        ops::UndoEntry e;
        e.id = id;
        e.copie = copie;
        e.operation_id = op;
        e.operation_input_count = 3;
        e.operation_source_root = racine + "/src";
        e.operation_destination_root = racine + "/dst";
        e.source = racine + "/src/" + id + ".jpg";
        e.destination = racine + "/dst/Images/" + id + ".jpg";
        e.hash = copie ? std::optional<std::string>(std::string(64, 'a')) : std::nullopt;
        e.size = static_cast<std::int64_t>(id.size()) * 1000;
        e.mtime_ns = copie ? std::optional<std::int64_t>(-17) : std::nullopt;
        e.timestamp = "2026-01-02T03:04:05.678901Z";
        e.status = ops::UndoEntryStatus::Pending;
        return e;
    };
    // "un", "deux" and "cinq" share operation and roots, "trois" changes the operation and
    // "quatre" the roots alone. "cinq" follows both, so it must get back the values of the first
    // records and not those of its neighbour.
    std::vector<ops::UndoEntry> mises = {
        entree("un", "op1", "/r", false),   entree("deux", "op1", "/r", true),
        entree("trois", "op2", "/r", false), entree("quatre", "op1", "/autre", true),
        entree("cinq", "op1", "/r", false),
    };
    // Set on one record of op1 and not on the others, so the count must not leak to "un" or
    // "cinq", which share everything else of that operation.
    mises[1].operation_duplicate_count = 4;
    ops::HistoriqueTri h;
    for (const auto& e : mises) h.push_back(e);
    ASSERT_EQ(h.size(), mises.size());
    for (std::size_t i = 0; i < mises.size(); ++i) {
        EXPECT_EQ(h[i].to_json(), mises[i].to_json()) << i;
    }

    h.statut(2, ops::UndoEntryStatus::Committed);
    mises[2].status = ops::UndoEntryStatus::Committed;
    h.erase(3);
    // The plain vector gets the same changes as the list and serves as the reference. Removing
    // position 3, "quatre", moves "cinq" from 4 to 3 in both, and the indexes used below rely on
    // that.
    mises.erase(mises.begin() + 3);
    // Replaces the 4 that "deux" had and fills in the records that had none.
    h.nombre_doublons(9);
    for (auto& e : mises) e.operation_duplicate_count = 9;
    std::size_t i = 0;
    for (const auto& e : h) {
        // Stops the test if iteration yields too many records, before mises is read out of range.
        // The check after the loop catches too few.
        ASSERT_LT(i, mises.size());
        EXPECT_EQ(e.to_json(), mises[i].to_json()) << i;
        ops::HistoriqueTri::Lue lue;
        // Third way of reading a position, after the iterator and before the single-field
        // accessors; the line built from it must equal the one built from the plain record.
        h.lire(i, lue);
        std::string vue;
        ASSERT_TRUE(ops::ajouter_ligne_evenement(lue.vue(), ops::UndoEntryStatus::Committed, vue));
        EXPECT_EQ(vue, ops::ligne_evenement(mises[i], ops::UndoEntryStatus::Committed)) << i;
        EXPECT_EQ(h.operation_id(i), mises[i].operation_id);
        EXPECT_EQ(h.source(i), mises[i].source);
        EXPECT_EQ(h.destination(i), mises[i].destination);
        EXPECT_EQ(h.statut(i), mises[i].status);
        ++i;
    }
    EXPECT_EQ(i, mises.size());
}

// Records of the usual form (ids and hashes of lower-case hex digits,
// timestamps as the journal writes them) are kept as numbers; each still
// comes back byte for byte, and a text that only looks like that form (a
// capital digit, a fraction of zeros, a wrong separator) is kept as it is.
TEST(HistoriqueTri, UsualAndUnusualFormsComeBackByteForByte) {
    struct Cas {
        const char* nom;
        std::string id;
        std::optional<std::string> hash;
        std::string timestamp;
        std::string source;
        std::string destination;
    };
    const std::string h64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // Rows sit on the edges of the usual form. Month 15, hour 31 and minute 63 are the largest
    // values 4, 5 and 6 bits hold, and the fraction 1048576 is one more than 20 bits hold. Hashes
    // of 62 and 65 digits miss the length of 64 on both sides, and an empty hash must not come
    // back as an absent one.
    const Cas cas[] = {
        {"usual", ops::new_uuid_hex(), h64, "2026-12-27T05:45:56.194278+00:00", "/s/a.jpg", "/d/Images/a.jpg"},
        {"no fraction", ops::new_uuid_hex(), h64, "2026-12-27T05:45:56+00:00", "/s/b.jpg", "/d/Images/b (1).jpg"},
        {"zero fraction", ops::new_uuid_hex(), std::nullopt, "2026-12-27T05:45:56.000000+00:00", "/s/c", "/d/c"},
        {"now", ops::new_uuid_hex(), std::nullopt, ops::utc_timestamp_now(), "/s/d.jpg", "/d/d.jpg"},
        {"capital hash", ops::new_uuid_hex(), "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef",
         "2026-12-27T05:45:56.1+00:00", "/s/e.jpg", "/d/e.jpg"},
        {"empty hash", "0123456789abcdef0123456789abcdeF", std::string(), "2026-12-27 05:45:56+00:00", "e", ""},
        {"short id", "abc", h64.substr(2), "9999-15-31T31:63:63.999999+00:00", "/s/\xFF.jpg", "/d/\xFF.jpg"},
        {"out of range", "", h64 + "0", "2026-13-32T24:60:60.1048576+00:00", "/", "/d/"},
        {"not a date", std::string(32, 'g'), std::nullopt, "", "/s/Été/ça.jpg", "/d/Été/ça.jpg"},
    };
    std::vector<ops::UndoEntry> mises;
    ops::HistoriqueTri h;
    for (const Cas& c : cas) {
        ops::UndoEntry e;
        e.id = c.id;
        e.operation_id = "op";
        e.operation_input_count = 9;
        e.operation_source_root = "/s";
        e.operation_destination_root = "/d";
        // "/s/a.jpg" starts with the root set above, but "e", "/" and the empty destination do
        // not, and "/d/" is the root with no name after it. They must come back unchanged as well.
        e.source = c.source;
        e.destination = c.destination;
        e.hash = c.hash;
        e.size = 12;
        // Odd positions get 0 and even ones no value, so a time of zero must stay distinct from a
        // missing one.
        e.mtime_ns = mises.size() % 2 ? std::optional<std::int64_t>(0) : std::nullopt;
        e.timestamp = c.timestamp;
        e.status = ops::UndoEntryStatus::Committed;
        h.push_back(e);
        mises.push_back(e);
    }
    for (std::size_t i = 0; i < mises.size(); ++i) {
        SCOPED_TRACE(cas[i].nom);
        std::string attendu, lu;
        // (A name that is not UTF-8 is refused either way.)
        const bool ecrit = ops::texte_element_entree(mises[i], attendu);
        EXPECT_EQ(ops::texte_element_entree(h[i], lu), ecrit);
        EXPECT_EQ(lu, attendu);
        EXPECT_EQ(h[i].to_json(), mises[i].to_json());
        // Read as views, the record writes the same journal line and element.
        ops::HistoriqueTri::Lue lue;
        h.lire(i, lue);
        // Starts non-empty to show that the line is appended. When the line is refused, ligne is
        // empty and the text must still be exactly "avant".
        std::string vue = "avant";
        const std::optional<std::string> ligne = ops::ligne_evenement(mises[i], ops::UndoEntryStatus::Committed);
        EXPECT_EQ(ops::ajouter_ligne_evenement(lue.vue(), ops::UndoEntryStatus::Committed, vue), ligne.has_value());
        EXPECT_EQ(vue, "avant" + ligne.value_or(""));
        std::string element;
        EXPECT_EQ(ops::texte_element_entree(lue.vue(), element), ecrit);
        EXPECT_EQ(element, attendu);
    }
}

// The moved file's cache record holds its status at the new place (the
// rename changed its ctime): the next run finds its hash without reading it.
TEST(JournalledTransfer, AMovedFileIsFoundInTheCacheAtItsNewPlace) {
    for (const bool par_descripteur : {false, true}) {
        SCOPED_TRACE(par_descripteur ? "rename through the held folder" : "rename by the path");
        Fixture f(true);
        f.etat.racine_destination = quenza::sorting::RootGuard::take(f.dir / "dst");
        ASSERT_TRUE(f.etat.racine_destination);
        ops::TransfertPrepare p;
        // Preparation and move are called apart so that p, which carries the state from one to the
        // other, can be altered in between.
        ASSERT_EQ(ops::_preparer_transfert(f.etat, f.src, f.dst, HASH, true, p).issue, ops::IssueTransfert::Confirme);
        if (par_descripteur) {
            // Selects the rename through the held folder; the other pass leaves p as the
            // preparation set it.
            p.meme_volume = true;
        }
        ASSERT_EQ(ops::_deplacer_prepare(f.etat, p).issue, ops::IssueTransfert::Confirme);
        EXPECT_FALSE(fs::exists(f.src));
        std::error_code ec;
        const auto now = quenza::sorting::file_status(f.dst, ec);
        ASSERT_TRUE(now) << ec.message();
        EXPECT_EQ(quenza::sorting::hash_cache_lookup(f.etat.cache, f.dst.string(), *now), HASH);
    }
}

// A move's source opened when its file was begun, in its folder held open,
// and changed before its record is made: the record is what a look at its
// path finds then, as without the descriptor. Unchanged, the record, the
// creation time and the move go through the descriptor; another file under
// its name is recorded and moved by its path; a link or nothing there is
// refused with no line written.
TEST(JournalledTransfer, ASourceOpenedAtItsBeginIsRecordedAsItsPathNowShowsIt) {
    enum class Change { None, Replaced, Link, Removed };
    // A null moved marks the rows where nothing may arrive; the loop checks the refusal for them
    // and skips the move.
    struct Row {
        const char* why;
        Change change;
        ops::IssueTransfert issue;
        const char* moved;  // what arrives, when something does
    };
    for (const Row& row : {Row{"unchanged", Change::None, ops::IssueTransfert::Confirme, "contenu"},
                           Row{"another file", Change::Replaced, ops::IssueTransfert::Confirme, "un autre fichier"},
                           Row{"a link", Change::Link, ops::IssueTransfert::Erreur, nullptr},
                           Row{"removed", Change::Removed, ops::IssueTransfert::Erreur, nullptr}}) {
        SCOPED_TRACE(row.why);
        Fixture f(true);
        TempDir outside;
        const fs::path secret = outside.write("secret.txt", "PRIVATE");
        f.etat.racine_destination = quenza::sorting::RootGuard::take(f.dir / "dst");
        ASSERT_TRUE(f.etat.racine_destination);
        std::vector<int> descripteurs;
        std::vector<fs::path> chemins;
        // The two hooks return different values, 1 for a path and 2 for a descriptor, so
        // creation_ns later tells which one supplied the time. The vectors record the arguments
        // and the number of calls.
        f.etat.date_creation = [&](const fs::path& p) {
            chemins.push_back(p);
            return std::int64_t{1};
        };
        f.etat.date_creation_ouverte = [&](int fd) {
            descripteurs.push_back(fd);
            return std::int64_t{2};
        };
        ops::TransfertPrepare p;
        // Opens the source before the change below, so the descriptor goes on referring to the
        // original file whatever its name then shows.
        ASSERT_TRUE(quenza::sorting::SourceOuverte::ouvrir_dans(
                        quenza::sorting::DossierSource::ouvrir(f.src.parent_path()), f.src, false, p.source)
                        .ok());
        // Noted now because the preparation may close p.source, as the replaced row expects.
        const int fd = p.source.fd();
        const fs::path kept = f.dir / "kept.txt";
        switch (row.change) {
            case Change::None:
                break;
            case Change::Replaced:
                // Renaming first matters: writing straight over a.txt would keep the same file,
                // and the descriptor would still match it. After the rename the new text is a
                // different file, and the original can be checked in kept.txt.
                fs::rename(f.src, kept);
                f.dir.write("src/a.txt", "un autre fichier");
                break;
            case Change::Link:
                fs::rename(f.src, kept);
                fs::create_symlink(secret, f.src);
                break;
            case Change::Removed:
                fs::rename(f.src, kept);
                break;
        }
        // Of known content: only such a file has its times kept.
        const std::optional<std::string> hash(std::string(64, 'c'));
        // The hash passed belongs to none of the contents here, yet the moves are confirmed: on
        // this route the bytes are not checked against it.
        const ops::ResultatTransfert r = ops::_preparer_transfert(f.etat, f.src, f.dst, hash, true, p);
        ASSERT_EQ(r.issue, row.issue) << r.erreur.message;
        if (!row.moved) {
            // A link is reported like a missing file, although something stands at that path.
            EXPECT_EQ(r.erreur.kind, quenza::sorting::FsErrorKind::NotFound) << r.erreur.message;
            EXPECT_TRUE(f.journal().empty());
            EXPECT_TRUE(f.etat.historique_deplacement.empty());
            // symlink_status looks at the name itself, so a dangling link left at dst would be
            // noticed; exists() on the path would follow it and report nothing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(f.dst)));
            EXPECT_EQ(read_file(kept), "contenu");
            continue;
        }
        const std::string content = row.moved;
        // The replacement has 16 bytes and the original 7, so a size taken from the old descriptor
        // would show here.
        EXPECT_EQ(f.etat.historique_deplacement[0].size, static_cast<std::int64_t>(content.size()));
        if (row.change == Change::None) {
            EXPECT_TRUE(p.source.ouverte());
            EXPECT_EQ(descripteurs, std::vector<int>{fd});
            EXPECT_TRUE(chemins.empty());
            EXPECT_EQ(p.avant.creation_ns, 2);
        } else {
            EXPECT_FALSE(p.source.ouverte()) << "the descriptor stood for another file";
            EXPECT_TRUE(descripteurs.empty());
            EXPECT_EQ(chemins, std::vector<fs::path>{f.src});
            EXPECT_EQ(p.avant.creation_ns, 1);
        }
        p.meme_volume = true;
        const ops::ResultatTransfert m = ops::_deplacer_prepare(f.etat, p);
        ASSERT_EQ(m.issue, ops::IssueTransfert::Confirme) << m.erreur.message;
        EXPECT_EQ(read_file(f.dst), content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.src)));
        if (row.change == Change::Replaced) EXPECT_EQ(read_file(kept), "contenu");
        const auto lines = f.journal();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1]["status"], "committed");
        EXPECT_EQ(lines[1]["entry"]["size"], static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(read_file(secret), "PRIVATE");
    }
}
