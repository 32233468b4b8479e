#include "operations/undo_journal_writer.h"

#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

UndoEntry entry(const std::string& id) {
    UndoEntry e;
    e.id = id;
    e.operation_id = "op1";
    e.operation_input_count = 3;
    e.operation_source_root = "/src";
    e.operation_destination_root = "/dst";
    e.source = "/src/Été " + id + ".jpg";
    e.destination = "/dst/Photos/" + id + ".jpg";
    e.hash = std::string(64, 'a');
    e.size = 10;
    e.mtime_ns = 1741083330123456789;
    e.timestamp = "2025-03-04T10:15:30.123456+00:00";
    return e;
}

// One step of a run: a line of the run, or something done to the journal
// from elsewhere between two lines.
struct Step {
    enum Kind { Line, Raw, Foreign, Remove, Close } kind;
    std::string id;  // Line, Foreign
    UndoEntryStatus status = UndoEntryStatus::Pending;
    bool durable = true;
    std::string raw;  // Raw: bytes appended as a crash would leave them
};

Step line(std::string id, UndoEntryStatus s, bool durable) { return {Step::Line, std::move(id), s, durable, {}}; }
Step raw(std::string text) { return {Step::Raw, {}, UndoEntryStatus::Pending, true, std::move(text)}; }
Step foreign(std::string id) { return {Step::Foreign, std::move(id), UndoEntryStatus::Pending, true, {}}; }
Step removed() { return {Step::Remove, {}, UndoEntryStatus::Pending, true, {}}; }
Step closed() { return {Step::Close, {}, UndoEntryStatus::Pending, true, {}}; }

struct Outcome {
    std::string bytes;
    std::vector<bool> results;
};

// Plays `steps` in a data folder of its own, the run's lines written by
// `append`; what the journal holds at the end and each line's answer.
template <typename Append>
Outcome play(const std::vector<Step>& steps, const std::string& before, Append append, UndoJournalWriter* writer) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    if (!before.empty()) {
        fs::create_directories(journal.parent_path());
        std::ofstream(journal, std::ios::binary) << before;
    }
    Outcome out;
    for (const auto& s : steps) {
        switch (s.kind) {
            case Step::Line:
                out.results.push_back(append(entry(s.id), s.status, s.durable));
                break;
            case Step::Raw:
                std::ofstream(journal, std::ios::binary | std::ios::app) << s.raw;
                break;
            case Step::Foreign:
                out.results.push_back(_append_undo_journal(entry(s.id), s.status, s.durable));
                break;
            case Step::Remove:
                fs::remove(journal);
                break;
            case Step::Close:
                if (writer) {
                    writer->close();
                }
                break;
        }
    }
    if (writer) {
        writer->close();
    }
    out.bytes = fs::exists(journal) ? read_file(journal) : std::string("<none>");
    return out;
}

}  // namespace

// Whatever happened to the journal between two lines, the run's writer
// leaves exactly the bytes the one-line-at-a-time append leaves.
TEST(UndoJournalWriter, WritesTheSameBytesAsTheSingleLineAppend) {
    using S = UndoEntryStatus;
    struct Case {
        const char* name;
        std::string before;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"fresh journal, durable and lazy lines",
         "",
         {line("a", S::Pending, true), line("a", S::Committed, false), line("b", S::Pending, false),
          line("b", S::Committed, false)}},
        {"journal left torn by a crash before the run", "{\"id\":\"x\",\"status\":\"pend",
         {line("a", S::Pending, true), line("a", S::Committed, false)}},
        {"journal left whole before the run", "{}\n", {line("a", S::Pending, true)}},
        {"torn from elsewhere between two lines",
         "",
         {line("a", S::Pending, true), raw("{\"id\":\"cut"), line("b", S::Pending, true), raw("tail"),
          line("b", S::Committed, false)}},
        {"lines appended from elsewhere in between",
         "",
         {line("a", S::Pending, true), foreign("f1"), line("a", S::Committed, false), raw("{\"torn"), foreign("f2"),
          line("b", S::Pending, true)}},
        {"journal deleted while open: the next line is not lost",
         "",
         {line("a", S::Pending, true), removed(), line("b", S::Pending, true), line("b", S::Committed, false)}},
        {"closed and opened again", "", {line("a", S::Pending, true), closed(), raw("x"), line("b", S::Pending, true)}},
    };
    for (const auto& c : cases) {
        const Outcome single = play(
            c.steps, c.before,
            [](const UndoEntry& e, S s, bool d) { return _append_undo_journal(e, s, d); }, nullptr);
        UndoJournalWriter writer;
        const Outcome run = play(
            c.steps, c.before, [&](const UndoEntry& e, S s, bool d) { return writer.append(e, s, d); }, &writer);
        EXPECT_EQ(run.bytes, single.bytes) << c.name;
        EXPECT_EQ(run.results, single.results) << c.name;
        EXPECT_NE(single.bytes.find("/src/Été "), std::string::npos) << c.name;
    }
}

TEST(UndoJournalWriter, RefusedLinesAddNothingAndTheWriterRecovers) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    UndoJournalWriter writer;
    // A folder standing where the journal should be.
    fs::create_directories(journal / "inside");
    EXPECT_FALSE(writer.append(entry("a"), UndoEntryStatus::Pending));
    EXPECT_FALSE(writer.is_open());
    fs::remove_all(journal);

    ASSERT_TRUE(writer.append(entry("a"), UndoEntryStatus::Pending));
    const std::string before = read_file(journal);
    UndoEntry bad = entry("b");
    bad.source = "/src/\xff\xfe.jpg";  // would be saved changed: refused
    EXPECT_FALSE(writer.append(bad, UndoEntryStatus::Pending));
    EXPECT_EQ(read_file(journal), before);
    ASSERT_TRUE(writer.append(entry("c"), UndoEntryStatus::Pending));
    EXPECT_EQ(_charger_historique_brut().size(), 2u);
}

// A line refused (a text that is not UTF-8) adds nothing to the lines kept
// back: the next sync writes those alone, whole, as the one-line append
// writes them.
TEST(UndoJournalWriter, ARefusedLineLeavesTheLinesKeptBackWhole) {
    UndoEntry bad = entry("b");
    bad.destination = "/dst/Photos/\xff\xfe.jpg";
    std::string expected;
    {
        TempDir dir;
        ScopedEnv env("LOCALAPPDATA", dir.path().string());
        ASSERT_TRUE(_append_undo_journal(entry("a"), UndoEntryStatus::Pending, false));
        ASSERT_TRUE(_append_undo_journal(entry("c"), UndoEntryStatus::Pending, false));
        ASSERT_TRUE(_append_undo_journal(entry("d"), UndoEntryStatus::Committed, false));
        expected = read_file(quenza::UNDO_JOURNAL_FILE());
    }
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    UndoJournalWriter writer;
    ASSERT_TRUE(writer.differer(entry("a"), UndoEntryStatus::Pending));
    EXPECT_FALSE(writer.differer(bad, UndoEntryStatus::Pending));
    ASSERT_TRUE(writer.differer(entry("c"), UndoEntryStatus::Pending));
    EXPECT_FALSE(writer.append(bad, UndoEntryStatus::Pending, true));
    ASSERT_TRUE(writer.append(entry("d"), UndoEntryStatus::Committed, false));
    EXPECT_TRUE(writer.sync());
    EXPECT_EQ(read_file(quenza::UNDO_JOURNAL_FILE()), expected);
}

// The forced write of a group of lines promises only what it can: lines
// that went to a journal deleted since are not on the disk, so the writer
// says no, and the opening count tells lines of the new journal from those
// of the old one.
TEST(UndoJournalWriter, AGroupSyncRefusesAJournalDeletedUnderIt) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    UndoJournalWriter writer;
    EXPECT_FALSE(writer.sync()) << "nothing open, nothing forced";
    ASSERT_TRUE(writer.append(entry("a"), UndoEntryStatus::Pending, false));
    const std::uint64_t first = writer.ouverture();
    EXPECT_TRUE(writer.sync());
    ASSERT_TRUE(writer.append(entry("b"), UndoEntryStatus::Pending, false));
    fs::remove(journal);
    EXPECT_FALSE(writer.sync()) << "b went with the deleted journal";

    ASSERT_TRUE(writer.append(entry("c"), UndoEntryStatus::Pending, false));
    EXPECT_NE(writer.ouverture(), first) << "c is in a journal opened again";
    EXPECT_TRUE(writer.sync());
    EXPECT_EQ(_charger_historique_brut().size(), 1u);
}

// Lines kept back reach the journal with the next sync, the next line or
// the close, byte for byte as the one-line-at-a-time append writes them,
// and a sync that says yes has them in the file.
TEST(UndoJournalWriter, LinesKeptBackAreWrittenWholeBeforeASyncSaysYes) {
    using S = UndoEntryStatus;
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::pair<std::string, S>> kept;
        enum Then { Sync, Line, Close } then;
    };
    const std::vector<Case> cases = {
        {"fresh journal, synced", "", {{"a", S::Pending}, {"b", S::Pending}}, Case::Sync},
        {"torn journal, synced", "{\"id\":\"x\",\"st", {{"a", S::Pending}, {"a", S::Committed}}, Case::Sync},
        {"followed by a forced line", "{}\n", {{"a", S::Committed}, {"b", S::Committed}}, Case::Line},
        {"closed", "", {{"a", S::Pending}, {"a", S::Committed}}, Case::Close},
    };
    // The journal as the case finds it.
    const auto preparer = [](const std::string& before) {
        const fs::path journal = quenza::UNDO_JOURNAL_FILE();
        if (!before.empty()) {
            fs::create_directories(journal.parent_path());
            std::ofstream(journal, std::ios::binary) << before;
        }
        return journal;
    };
    for (const auto& c : cases) {
        std::string expected;
        {
            TempDir dir;
            ScopedEnv env("LOCALAPPDATA", dir.path().string());
            const fs::path journal = preparer(c.before);
            for (const auto& [id, s] : c.kept) ASSERT_TRUE(_append_undo_journal(entry(id), s, false));
            if (c.then == Case::Line) ASSERT_TRUE(_append_undo_journal(entry("z"), S::Pending, true));
            expected = read_file(journal);
        }
        TempDir dir;
        ScopedEnv env("LOCALAPPDATA", dir.path().string());
        const fs::path journal = preparer(c.before);
        UndoJournalWriter writer;
        for (const auto& [id, s] : c.kept) ASSERT_TRUE(writer.differer(entry(id), s)) << c.name;
        switch (c.then) {
            case Case::Sync:
                EXPECT_TRUE(writer.sync()) << c.name;
                break;
            case Case::Line:
                EXPECT_TRUE(writer.append(entry("z"), S::Pending, true)) << c.name;
                break;
            case Case::Close:
                writer.close();
                break;
        }
        EXPECT_EQ(read_file(journal), expected) << c.name;
    }
}

// A journal deleted while lines are kept back: the sync writes them to the
// journal opened again, so a group it lets move is named on the disk.
TEST(UndoJournalWriter, LinesKeptBackAreNotLostWithAJournalDeletedBeforeTheirWrite) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    UndoJournalWriter writer;
    ASSERT_TRUE(writer.append(entry("a"), UndoEntryStatus::Pending, true));
    ASSERT_TRUE(writer.differer(entry("b"), UndoEntryStatus::Pending));
    fs::remove(journal);
    EXPECT_TRUE(writer.sync());
    const auto lines = _charger_historique_brut();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["id"], "b");

    // No journal can be opened: the lines kept back are not promised.
    ASSERT_TRUE(writer.differer(entry("c"), UndoEntryStatus::Pending));
    fs::remove(journal);
    fs::create_directories(journal / "inside");
    EXPECT_FALSE(writer.sync());
}

namespace {

// In a child of its own: "a" forced, "b" kept back, then "c" forced while
// the disk is full (a file size limit), which takes "b" down with it; then
// `promet` says whether the writer now promises the lines. The exit code:
// 0 when it does not, 10 the setup failed, 11 the full disk was not felt,
// 12 the lost line was promised.
int apres_un_disque_plein(const fs::path& journal, const std::function<bool(UndoJournalWriter&)>& promet) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int code = 0;
        UndoJournalWriter writer;
        std::signal(SIGXFSZ, SIG_IGN);
        if (!writer.append(entry("a"), UndoEntryStatus::Pending, true) ||
            !writer.differer(entry("b"), UndoEntryStatus::Pending)) {
            ::_exit(10);
        }
        struct rlimit avant {};
        ::getrlimit(RLIMIT_FSIZE, &avant);
        struct rlimit plein = avant;
        plein.rlim_cur = static_cast<rlim_t>(fs::file_size(journal));
        ::setrlimit(RLIMIT_FSIZE, &plein);
        if (writer.append(entry("c"), UndoEntryStatus::Pending, true)) {
            code = 11;
        }
        ::setrlimit(RLIMIT_FSIZE, &avant);
        if (code == 0 && promet(writer)) {
            code = 12;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

// A forced line whose write fails takes the lines kept back before it down
// with it: the next sync must not promise them, or a group would move with
// no line on the disk naming it.
TEST(UndoJournalWriter, LinesKeptBackLostWithAFailedLineAreNeverPromised) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    EXPECT_EQ(apres_un_disque_plein(journal, [](UndoJournalWriter& w) { return w.sync(); }), 0)
        << "10: setup, 11: write not refused, 12: lost lines promised";
    const auto lines = _charger_historique_brut();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["id"], "a");
}

// A sync begun in the background answers, once waited for, what a sync
// would have answered for the lines written before it began: the lines
// kept back are written as it begins, a journal deleted meanwhile or never
// opened is refused, and lines made while it runs are left to the next one.
TEST(UndoJournalWriter, ASyncBegunInTheBackgroundPromisesOnlyTheLinesBeforeIt) {
    struct Case {
        const char* name;
        bool open_first;          // a line written before the sync begins
        bool removed_meanwhile;   // the journal deleted while it runs
        bool expected;
    };
    const std::vector<Case> cases = {
        {"lines kept back, then forced", true, false, true},
        {"nothing ever opened", false, false, false},
        {"journal deleted while it runs", true, true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ScopedEnv env("LOCALAPPDATA", dir.path().string());
        const fs::path journal = quenza::UNDO_JOURNAL_FILE();
        UndoJournalWriter writer;
        if (c.open_first) {
            ASSERT_TRUE(writer.differer(entry("a"), UndoEntryStatus::Pending)) << c.name;
        }
        writer.lancer_sync();
        if (c.open_first) {
            EXPECT_EQ(_charger_historique_brut().size(), 1u) << c.name << ": kept back lines written as it begins";
        }
        if (c.removed_meanwhile) {
            fs::remove(journal);
        }
        // A line made while it runs goes to the journal, opened again if it
        // was deleted; it is not this sync's to promise.
        ASSERT_TRUE(writer.differer(entry("b"), UndoEntryStatus::Pending)) << c.name;
        EXPECT_EQ(writer.fin_sync(), c.expected) << c.name;
        EXPECT_FALSE(writer.fin_sync()) << c.name << ": answered once";
        EXPECT_TRUE(writer.sync()) << c.name << ": the next sync forces b";
        const auto lines = _charger_historique_brut();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back()["id"], "b") << c.name;
    }
}

// Lines lost by a failed write before a background sync begins are never
// promised by it either.
TEST(UndoJournalWriter, ABackgroundSyncNeverPromisesLinesLostBeforeIt) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const fs::path journal = quenza::UNDO_JOURNAL_FILE();
    const auto promet = [](UndoJournalWriter& w) {
        w.lancer_sync();
        return w.fin_sync();
    };
    EXPECT_EQ(apres_un_disque_plein(journal, promet), 0) << "10: setup, 11: write not refused, 12: lost lines promised";
}
