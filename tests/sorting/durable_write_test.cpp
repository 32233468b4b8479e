#include "sorting/durable_write.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::test::read_file;
using quenza::test::TempDir;

TEST(DurableWrite, TemporaryIsNamedAfterTheTargetAndTheProcess) {
    EXPECT_EQ(pid_temp_path("/data/journal.json").string(),
              "/data/journal.json." + std::to_string(::getpid()) + ".tmp");
}

TEST(DurableWrite, ReplacesTheTargetAndLeavesNoTemporary) {
    TempDir dir;
    fs::path target = dir.write("state.json", "old");
    // A temporary left by a crash of an earlier run is truncated, not kept.
    dir.write(pid_temp_path(target).filename(), "left over from a crash, longer than the new text");
    ASSERT_FALSE(write_file_durably(target, "new", pid_temp_path(target)));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(fs::exists(pid_temp_path(target)));
}

TEST(DurableWrite, AnyFailingStepKeepsTheOldContentAndRemovesTheTemporary) {
    const struct {
        const char* name;
        std::optional<DurableWriteStep> failing_step;
        bool folder_at_target;  // the rename meets a folder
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
            dir.write("state.json/keep.txt", "kept");
        } else {
            dir.write("state.json", "old");
        }
        ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path&) {
            return step == c.failing_step ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
        });
        EXPECT_TRUE(write_file_durably(target, "new", pid_temp_path(target)));
        if (c.folder_at_target) {
            EXPECT_EQ(read_file(target / "keep.txt"), "kept");
        } else {
            EXPECT_EQ(read_file(target), "old");
        }
        EXPECT_FALSE(fs::exists(pid_temp_path(target)));
    }
}

TEST(DurableWrite, MissingFolderCreatesNothing) {
    TempDir dir;
    fs::path target = dir / "absent" / "state.json";
    EXPECT_EQ(write_file_durably(target, "new", pid_temp_path(target)), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
