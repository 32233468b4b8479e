/*
 * Checks the session-start entry on disk and the command line written in it. The tests point
 * XDG_CONFIG_HOME or HOME at a temporary folder, so that chemin_entree_demarrage resolves inside
 * it, then call _auto_demarrage_windows and look at the resulting file. ligne_exec is checked on
 * its own for the escaping of the program path. The redirection has to come before the calls,
 * since the path is worked out from the environment.
 */
#include "autosort/auto_startup.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

// One entry for both engines: wanted while either asks for it.
TEST(SessionStart, TheEntryFollowsBothEnginesFlags) {
    // avant says whether an older entry is on disk before the call, apres whether one must be
    // there afterwards. The row {false, false, true, false} is the removal, and {true, false,
    // true, true} a rewrite of an entry that pointed elsewhere.
    struct Row {
        bool entreprise;
        bool particulier;
        bool avant;
        bool apres;
    };
    const std::vector<Row> rows = {
        {false, false, false, false}, {false, false, true, false}, {true, false, false, true},
        {false, true, false, true},   {true, true, true, true},    {true, false, true, true},
    };
    for (const auto& r : rows) {
        TempDir dir;
        ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string());
        const fs::path programme = dir / "opt/QUENZA app/quenza";
        const fs::path entree = dir / "config/autostart/quenza.desktop";
        ASSERT_EQ(chemin_entree_demarrage(), entree);
        if (r.avant) {
            dir.write("config/autostart/quenza.desktop", "[Desktop Entry]\nExec=/old/quenza --arriere-plan\n");
        }
        // The label prints the three inputs as digits: 101 is entreprise on, particulier off,
        // entry present before.
        const std::string cas = std::to_string(r.entreprise) + std::to_string(r.particulier) + std::to_string(r.avant);
        EXPECT_TRUE(_auto_demarrage_windows(r.entreprise, r.particulier, programme).ok) << cas;
        EXPECT_EQ(fs::exists(entree), r.apres) << cas;
        if (r.apres) {
            EXPECT_EQ(read_file(entree), "[Desktop Entry]\nType=Application\nName=QUENZA\nExec=\"" +
                                             programme.string() + "\" --arriere-plan\n")
                << cas;
        }
        // Nothing but the entry: no temporary left beside it.
        if (fs::exists(entree.parent_path())) {
            EXPECT_EQ(std::distance(fs::directory_iterator(entree.parent_path()), fs::directory_iterator()),
                      r.apres ? 1 : 0)
                << cas;
        }
    }
}

TEST(SessionStart, ReservedCharactersOfTheProgramPathAreEscaped) {
    struct Row {
        const char* chemin;
        const char* exec;
    };
    // Two layers of escaping add up in the expected text. Quoting puts a backslash before a quote,
    // dollar, backtick or backslash, and the desktop file's own string rule doubles each such
    // backslash, so one backslash in the path comes out as four. A percent sign is doubled
    // instead, because a single one starts a field code.
    const std::vector<Row> rows = {
        {"/opt/quenza", R"("/opt/quenza" --arriere-plan)"},
        {"/opt/my app/quenza", R"("/opt/my app/quenza" --arriere-plan)"},
        {"/opt/a\"b/q", R"("/opt/a\\"b/q" --arriere-plan)"},
        {"/opt/$HOME/q", R"("/opt/\\$HOME/q" --arriere-plan)"},
        {"/opt/`x`/q", R"("/opt/\\`x\\`/q" --arriere-plan)"},
        {"/opt/back\\slash/q", R"("/opt/back\\\\slash/q" --arriere-plan)"},
        {"/opt/100%/q", R"("/opt/100%%/q" --arriere-plan)"},
        {"/opt/é/q", R"("/opt/é/q" --arriere-plan)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ligne_exec(r.chemin).value_or("?"), r.exec) << r.chemin;
    }
    // The byte 0xFF can't occur in UTF-8, so no line is given rather than a damaged one.
    EXPECT_FALSE(ligne_exec("/opt/\xff/q").has_value());
}

TEST(SessionStart, AnUnsetOrRelativeConfigHomeMeansTheHomeConfigFolder) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    {
        ScopedEnv env("XDG_CONFIG_HOME", "relative/path");
        EXPECT_EQ(chemin_entree_demarrage(), dir / ".config/autostart/quenza.desktop");
    }
    ScopedEnv env("XDG_CONFIG_HOME", "");
    EXPECT_EQ(chemin_entree_demarrage(), dir / ".config/autostart/quenza.desktop");
}

TEST(SessionStart, AFailureIsReportedNotHidden) {
    TempDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", (dir / "config").string());
    // A file where the autostart folder must be.
    dir.write("config/autostart", "not a folder");
    const Status st = _auto_demarrage_windows(true, false, "/opt/quenza");
    EXPECT_FALSE(st.ok);
    EXPECT_FALSE(st.message.empty());
    EXPECT_EQ(read_file(dir / "config/autostart"), "not a folder");
    // Removing an entry that is not there is no error.
    ScopedEnv env2("XDG_CONFIG_HOME", (dir / "other").string());
    EXPECT_TRUE(_auto_demarrage_windows(false, false, "/opt/quenza").ok);
}
