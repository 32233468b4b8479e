/*
 * Checks that a file is replaced as a whole or not at all, and that a damaged file is set aside
 * without overwriting anything. A write goes through a temporary beside the target in the steps
 * open, write, sync and rename, and ScopedDurableWriteFault runs a hook at those steps that can
 * return an error or change the folder just before the step. The tests then compare the target's
 * content, the error returned and the entries left in the folder. Temporary names carry the
 * process id, which is how the tests tell this process's leftovers from others.
 */
#include "sorting/durable_write.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Temporaries of this process left in `folder`.
std::vector<std::string> our_temporaries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        // A name that does not parse as a writer's temporary is ignored, and so is one with
        // another process id: "state.json.1.00000000000000aa.tmp" parses with pid 1 and is not
        // counted as ours.
        const auto t = parse_writer_temp(e.path());
        if (t && t->pid == ::getpid()) out.push_back(e.path().filename().string());
    }
    return out;
}

}  // namespace

TEST(DurableWrite, TemporaryIsUnpredictableYetNamedAfterTheTargetAndTheProcess) {
    const fs::path a = writer_temp_path("/data/journal.json");
    const fs::path b = writer_temp_path("/data/journal.json");
    // Target and process are the same for both calls, so only the random part can make the names
    // differ.
    EXPECT_NE(a, b);
    const std::string head = "journal.json." + std::to_string(::getpid()) + ".";
    for (const fs::path& p : {a, b}) {
        EXPECT_EQ(p.parent_path(), "/data");
        const std::string name = p.filename().string();
        // The head is followed by 16 hex digits and the 4 characters of ".tmp". This has to be an
        // ASSERT, since the substr calls below rely on the length and would throw on a name
        // shorter than the head.
        ASSERT_EQ(name.size(), head.size() + 16 + 4) << name;
        EXPECT_EQ(name.substr(0, head.size()), head);
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_EQ(name.substr(head.size(), 16).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        const auto parsed = parse_writer_temp(p);
        ASSERT_TRUE(parsed) << name;
        // The name must lead back to the full target path, folder included, and not just to the
        // file name.
        EXPECT_EQ(parsed->target, "/data/journal.json");
        EXPECT_EQ(parsed->pid, ::getpid());
    }
}

TEST(DurableWrite, OnlyTheWritersOwnNamesAreRecognised) {
    const struct {
        const char* name;
        const char* target;  // "" when not a writer's temporary
        long long pid;
    } rows[] = {
        {"plan.json.4242.0123456789abcdef.tmp", "plan.json", 4242},
        {"v1.2.3.77.ffffffffffffffff.tmp", "v1.2.3", 77},
        {"plan.json.4242.tmp", "", 0},                          // the old form
        {"plan.json.4242.0123456789ABCDEF.tmp", "", 0},         // upper case
        {"plan.json.4242.0123456789abcde.tmp", "", 0},          // 15 digits
        {"plan.json.x42.0123456789abcdef.tmp", "", 0},          // no pid
        {"plan.json..0123456789abcdef.tmp", "", 0},             // empty pid
        {".4242.0123456789abcdef.tmp", "", 0},                  // no target
        {"plan.json.4242.0123456789abcdef.part", "", 0},
        {".plan.json.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp", "", 0},
    };
    for (const auto& r : rows) {
        const auto parsed = parse_writer_temp(fs::path("/d") / r.name);
        // An empty target in the table marks a name that must be refused; the pid of such a row is
        // not looked at.
        if (*r.target == '\0') {
            EXPECT_FALSE(parsed) << r.name;
        } else {
            ASSERT_TRUE(parsed) << r.name;
            EXPECT_EQ(parsed->target, fs::path("/d") / r.target) << r.name;
            EXPECT_EQ(parsed->pid, r.pid) << r.name;
        }
    }
}

TEST(DurableWrite, ReplacesTheTargetAndLeavesNoTemporary) {
    TempDir dir;
    fs::path target = dir.write("state.json", "old");
    // A temporary left by a crash of an earlier run is not ours to open.
    const std::string leftover = "state.json.1.00000000000000aa.tmp";
    dir.write(leftover, "left over from a crash, longer than the new text");
    // The result is an error code that is true on failure, so ASSERT_FALSE means the write
    // succeeded.
    ASSERT_FALSE(write_file_durably(target, "new"));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir / leftover), "left over from a crash, longer than the new text");
    EXPECT_TRUE(our_temporaries(dir.path()).empty());
}

TEST(DurableWrite, AnyFailingStepKeepsTheOldContentAndRemovesTheTemporary) {
    const struct {
        const char* name;
        std::optional<DurableWriteStep> failing_step;
        bool folder_at_target;
    } cases[] = {
        {"open", DurableWriteStep::Open, false},
        {"write", DurableWriteStep::Write, false},
        {"sync", DurableWriteStep::Sync, false},
        {"rename", DurableWriteStep::Rename, false},
        {"folder_where_the_target_is", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path target = dir / "state.json";
        if (c.folder_at_target) {
            fs::create_directory(target);
            // The folder is given content so that the check after the failed write can see that
            // nothing inside it was lost.
            dir.write("state.json/keep.txt", "kept");
        } else {
            dir.write("state.json", "old");
        }
        ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path&) {
            // Comparing a step with an empty optional is false for every step, so the folder case
            // injects nothing and must fail because of what lies at the target.
            return step == c.failing_step ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
        });
        EXPECT_TRUE(write_file_durably(target, "new"));
        if (c.folder_at_target) {
            EXPECT_EQ(read_file(target / "keep.txt"), "kept");
        } else {
            EXPECT_EQ(read_file(target), "old");
        }
        EXPECT_TRUE(our_temporaries(dir.path()).empty());
    }
}

TEST(DurableWrite, MissingFolderCreatesNothing) {
    TempDir dir;
    fs::path target = dir / "absent" / "state.json";
    // The missing parent is reported and not created, which the empty folder check below confirms.
    EXPECT_EQ(write_file_durably(target, "new"), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Someone who can write the folder plants a link, hoping the writer will
// write through it into the file it points at.
TEST(DurableWrite, PlantedLinksNeverLetTheWriterTouchWhatTheyPointAt) {
    enum class Plant { AtTarget, AtEveryTemporary, AtFirstTemporary, FolderAtEveryTemporary, FifoAtTarget };
    const struct {
        const char* name;
        Plant plant;
        // A full error code, so the comparison below covers the category as well as the value. The
        // {} of the first-temporary case is the default code, meaning success.
        std::error_code expected;
    } cases[] = {
        {"link_at_the_target", Plant::AtTarget, std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        {"link_at_every_temporary_name", Plant::AtEveryTemporary, std::make_error_code(std::errc::file_exists)},
        {"link_at_the_first_temporary_name", Plant::AtFirstTemporary, {}},
        {"folder_at_every_temporary_name", Plant::FolderAtEveryTemporary,
         std::make_error_code(std::errc::file_exists)},
        {"fifo_at_the_target", Plant::FifoAtTarget, std::make_error_code(std::errc::invalid_argument)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Lies in a sibling of the folder being written, so a change to it can come only through a
        // planted link.
        const fs::path victim = dir.write("victim/precious.txt", "precious");
        const fs::path target = dir / "shared" / "plan_equipe.json";
        fs::create_directories(target.parent_path());
        if (c.plant == Plant::AtTarget) {
            fs::create_symlink(victim, target);
        } else if (c.plant == Plant::FifoAtTarget) {
            // Opening a pipe that has no other end can block, so a target of this kind has to be
            // refused by its type; the expected error is invalid_argument.
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        } else {
            dir.write("shared/plan_equipe.json", "old");
        }
        int planted = 0;
        // The hook gets the temporary's name at the open step, before the file exists, so it can
        // occupy even a random name in time.
        ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path& temp) {
            if (step != DurableWriteStep::Open) return std::error_code{};
            // With AtFirstTemporary only the first name is taken. The writer must then try again
            // under a new name, and the second attempt succeeds.
            if (c.plant == Plant::AtEveryTemporary || (c.plant == Plant::AtFirstTemporary && planted == 0)) {
                fs::create_symlink(victim, temp);
                ++planted;
            } else if (c.plant == Plant::FolderAtEveryTemporary) {
                fs::create_directory(temp);
                ++planted;
            }
            // The hook itself never reports an error, so each failure seen here comes from the
            // entries planted on disk.
            return std::error_code{};
        });
        EXPECT_EQ(write_file_durably(target, "attacker's hope"), c.expected);
        EXPECT_EQ(read_file(victim), "precious");
        if (c.plant == Plant::AtTarget) {
            EXPECT_TRUE(fs::is_symlink(target));
        } else if (c.plant == Plant::AtFirstTemporary) {
            EXPECT_FALSE(fs::is_symlink(target));
            // The pipe case is missing from these reads on purpose of the type: reading a pipe
            // with no writer would wait.
            EXPECT_EQ(read_file(target), "attacker's hope");
        } else if (c.plant != Plant::FifoAtTarget) {
            EXPECT_EQ(read_file(target), "old");
        }
        // What was planted stays, as it is not ours; nothing else is left.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(target.parent_path())) ++entries;
        // One entry is the target, the rest are the planted ones. How many names the writer tries
        // is not fixed here: if it gives up after n occupied names, n + 1 entries are expected.
        EXPECT_EQ(entries, 1u + static_cast<std::size_t>(planted));
    }
}

TEST(DurableWrite, NoReplacePublishesANewFileAndNeverReplacesOne) {
    TempDir dir;
    const fs::path target = dir / "tri_2025.txt";
    ASSERT_FALSE(write_file_durably(target, "first", DurableWriteMode::NoReplace));
    EXPECT_EQ(read_file(target), "first");
    // An existing target is an error in this mode, and the second text must not reach it.
    EXPECT_EQ(write_file_durably(target, "second", DurableWriteMode::NoReplace), std::errc::file_exists);
    EXPECT_EQ(read_file(target), "first");

    // A file that appears between the check and the rename is not replaced.
    const fs::path late = dir / "late.txt";
    ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path&) {
        // Creates the target at the last step, after any earlier look at the folder has found the
        // name free. Only a rename that refuses an existing name can still give file_exists here.
        if (step == DurableWriteStep::Rename) dir.write("late.txt", "came first");
        return std::error_code{};
    });
    EXPECT_EQ(write_file_durably(late, "mine", DurableWriteMode::NoReplace), std::errc::file_exists);
    EXPECT_EQ(read_file(late), "came first");
    // Covers the successful write as well as both refused ones.
    EXPECT_TRUE(our_temporaries(dir.path()).empty());
}

TEST(MoveAside, ADamagedFileGoesToADatedNameBesideItselfNeverOverAnother) {
    TempDir dir;
    // A fixed date makes the name predictable: 2025-03-04 05:06:07 becomes the suffix
    // "20250304-050607".
    const auto when = *quenza::SortDate::from_parts(2025, 3, 4, 5, 6, 7);
    const fs::path file = dir.write("plan_rangement.json", "{ torn");
    const auto first = move_aside_damaged(file, when);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.payload, dir / "plan_rangement.json.endommage-20250304-050607");
    EXPECT_EQ(read_file(first.payload), "{ torn");
    EXPECT_FALSE(fs::exists(file));

    // Damaged again within the same second: the earlier copy is kept.
    dir.write("plan_rangement.json", "second");
    const auto second = move_aside_damaged(file, when);
    ASSERT_TRUE(second.ok) << second.message;
    // The dated name is taken by the first copy, so "-2" is added; both damaged versions stay
    // readable.
    EXPECT_EQ(second.payload, dir / "plan_rangement.json.endommage-20250304-050607-2");
    EXPECT_EQ(read_file(first.payload), "{ torn");
    EXPECT_EQ(read_file(second.payload), "second");
}

TEST(MoveAside, OnlyARegularFileIsMoved) {
    const struct {
        const char* name;
        bool folder;  // else a link
    } rows[] = {{"folder", true}, {"link", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const fs::path file = dir / "entreprise.json";
        if (r.folder) {
            fs::create_directories(file / "inside");
        } else {
            // The link's target is written into the same folder, which is why two entries are
            // expected for this row below.
            fs::create_symlink(dir.write("elsewhere.json", "{"), file);
        }
        const auto moved = move_aside_damaged(file);
        EXPECT_FALSE(moved.ok);
        EXPECT_FALSE(moved.message.empty());
        // The folder is checked through its own status and the link as a link, so neither may have
        // been swapped for something else.
        EXPECT_TRUE(r.folder ? fs::is_directory(fs::symlink_status(file)) : fs::is_symlink(file));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
        // One entry for the folder, two for the link and the file it points at. One more would
        // mean that an aside copy was made despite the refusal.
        EXPECT_EQ(entries, r.folder ? 1u : 2u);
    }
    TempDir dir;
    // With nothing to move the result is a failure too, not a silent success.
    EXPECT_FALSE(move_aside_damaged(dir / "missing.json").ok);
}
