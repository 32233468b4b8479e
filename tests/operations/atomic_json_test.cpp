/*
 * Checks the two atomic JSON writers, one given a whole value and one asking a callback for its
 * elements, by running them on real folders and reading back what is on disk. The usual path is to
 * arrange a TempDir, call a writer, compare the target's bytes, then have expect_no_temporary look
 * for leftovers beside it. Failures are table rows sharing one body, which can install a write
 * fault for the duration of the call. Further tests cover the removal of temporaries whose process
 * has ended, and read_data_file, which sets a damaged file aside before the next save. The current
 * folder and the umask belong to the whole process, so the tests that change them put them back.
 */
#include "operations/atomic_json.h"

#include "sorting/durable_write.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quenza::Json;
using quenza::operations::_ecrire_json_atomique_generique;
using quenza::operations::_ecrire_json_liste_atomique;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Valid JSON in the writer's own layout, but a value that no test saves: finding these bytes
// afterwards shows that the target was not replaced.
const char* const OLD_CONTENT = "[\n  \"ancien\"\n]";

Json sample() {
    Json data = Json::object();
    // First although it sorts last, so a writer that sorted its keys would fail the layout check.
    data["zèbre"] = "Été à Noël";
    data["alpha"] = Json::array({1, 2.5, true, nullptr});
    data["vide"] = Json::array();
    data["objet_vide"] = Json::object();
    // Above 2^53, where a double can no longer hold every integer: a detour through one would
    // change the last digits.
    data["mtime_ns"] = std::int64_t{1741083330123456789};
    data["ligne"] = "a\nb\"c";
    return data;
}

// The array written element by element.
bool ecrire_par_element(const fs::path& target, const Json& array) {
    // The return type is spelled out because a plain lambda would return a copy of the element
    // instead of a reference into `array`, which outlives the call.
    return _ecrire_json_liste_atomique(target, array.size(), [&array](std::size_t i) -> const Json& { return array[i]; });
}

// No temporary file of this process left beside `target` (a folder planted
// at a temporary's name is not the writer's).
void expect_no_temporary(const fs::path& target) {
    // The iterator throws if the folder does not exist, so the target's parent must be there by
    // now.
    for (const auto& e : fs::directory_iterator(target.parent_path())) {
        const auto t = quenza::sorting::parse_writer_temp(e.path());
        // The pid test lets a planted temporary of another process pass: the stale file named with
        // 1 in the replacement test is not counted.
        EXPECT_FALSE(t && t->target == target && t->pid == ::getpid() && !e.is_directory()) << e.path();
    }
}

}  // namespace

TEST(AtomicJson, WritesTheExactLayout) {
    TempDir dir;
    const fs::path target = dir / "data.json";
    ASSERT_TRUE(_ecrire_json_atomique_generique(target, sample()));
    // Insertion order, 2-space indent, non-ASCII as UTF-8, empty containers
    // as two brackets, control characters escaped, no final line break.
    EXPECT_EQ(read_file(target),
              "{\n"
              "  \"zèbre\": \"Été à Noël\",\n"
              "  \"alpha\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    true,\n"
              "    null\n"
              "  ],\n"
              "  \"vide\": [],\n"
              "  \"objet_vide\": {},\n"
              "  \"mtime_ns\": 1741083330123456789,\n"
              "  \"ligne\": \"a\\nb\\\"c\"\n"
              "}");
    ASSERT_TRUE(_ecrire_json_atomique_generique(dir / "empty.json", Json::array()));
    EXPECT_EQ(read_file(dir / "empty.json"), "[]");
    expect_no_temporary(target);
}

TEST(AtomicJson, CreatesTheMissingFolderChain) {
    TempDir dir;
    // None of a, b and c exists yet, so the writer has to create three levels before it can open
    // its temporary.
    const fs::path target = dir / "a" / "b" / "c" / "data.json";
    ASSERT_TRUE(_ecrire_json_atomique_generique(target, Json::array({"x"})));
    EXPECT_EQ(read_file(target), "[\n  \"x\"\n]");
}

TEST(AtomicJson, PathWithoutFolderIsWrittenInTheCurrentFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // The parent path of a bare name is empty, so there is no folder to create or list by that
    // name.
    const bool ok = _ecrire_json_atomique_generique("bare.json", Json::array({1}));
    // Restored before the assertion, because ASSERT_TRUE returns from the test on failure and
    // would leave later tests running in a temporary folder.
    fs::current_path(before);
    ASSERT_TRUE(ok);
    EXPECT_EQ(read_file(dir / "bare.json"), "[\n  1\n]");
}

TEST(AtomicJson, ReplacesAnExistingTargetAndLeavesAStaleTemporaryAlone) {
    TempDir dir;
    const fs::path target = dir.write("data.json", OLD_CONTENT);
    // Left by an earlier crash: never opened again, the new save goes to a
    // fresh file of its own.
    const std::string stale = "data.json.1.00000000000000ab.tmp";
    // Far longer than the 12 bytes of the new save, so truncating, overwriting or reusing this
    // file would show in the comparison below.
    dir.write(stale, std::string(4096, 'x'));
    ASSERT_TRUE(_ecrire_json_atomique_generique(target, Json::array({"neuf"})));
    EXPECT_EQ(read_file(target), "[\n  \"neuf\"\n]");
    EXPECT_EQ(read_file(dir / stale), std::string(4096, 'x'));
    expect_no_temporary(target);
}

TEST(AtomicJson, AFolderWherePartOfThePathShouldBeARaisesInsteadOfFalse) {
    TempDir dir;
    dir.write("plain", "a file, not a folder");
    // The one failure here that is expected as an exception: the folder chain cannot be made
    // through a regular file. Callers that only test the returned bool do not cover it.
    EXPECT_THROW(_ecrire_json_atomique_generique(dir / "plain" / "data.json", Json::array()),
                 fs::filesystem_error);
}

// Every failure leaves the old content whole and no temporary of ours.
struct FailureCase {
    // Also becomes the test's name suffix, so it must be unique among the rows and hold only
    // characters GoogleTest accepts in a name.
    const char* name;
    // Runs after the old content is in place, and before the fault is installed.
    std::function<void(const TempDir&, const fs::path& target)> arrange;
    Json data;
    // When true, the old content is not written, since `arrange` puts a folder at that same path;
    // the checks then look at the folder instead.
    bool target_is_folder;
    // Builds the fault rather than holding it, so each of the two passes gets a new one. Null
    // means the failure comes from the data or the folder alone.
    std::function<quenza::sorting::DurableWriteFault()> fault;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AtomicJsonFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicJsonFailure, LeavesTheTargetAsItWas) {
    const auto& c = GetParam();
    // Both writers must fail alike. Each pass has its own TempDir, so nothing left by the first
    // can hide or cause a failure in the second.
    for (const bool par_element : {false, true}) {
        SCOPED_TRACE(par_element ? "element by element" : "whole");
        TempDir dir;
        const fs::path target = dir / "data.json";
        if (!c.target_is_folder) {
            dir.write("data.json", OLD_CONTENT);
        }
        c.arrange(dir, target);
        // Optional so that the fault can start just before the call and end just after it, ahead
        // of the checks and the next pass.
        std::optional<quenza::sorting::ScopedDurableWriteFault> fault;
        if (c.fault) {
            fault.emplace(c.fault());
        }
        EXPECT_FALSE(par_element ? ecrire_par_element(target, c.data) : _ecrire_json_atomique_generique(target, c.data));
        fault.reset();
        if (c.target_is_folder) {
            EXPECT_TRUE(fs::is_directory(target));
            EXPECT_EQ(read_file(target / "keep.txt"), "kept");
        } else {
            EXPECT_EQ(read_file(target), OLD_CONTENT);
        }
        expect_no_temporary(target);
    }
}

// A large array whose last element cannot be saved: part of the text has
// reached the temporary when the fault shows.
Json grand_tableau(bool dernier_invalide) {
    Json a = Json::array();
    // An element takes nearly 200 bytes once indented, so 3000 of them come to more than half a
    // megabyte of text.
    for (int i = 0; i < 3000; ++i) {
        a.push_back(Json{{"src", "/source/dossier " + std::to_string(i) + "/photo é.jpg"},
                         {"dest", "/dest/Images/2024/" + std::to_string(i)},
                         {"mtime_ns", std::int64_t{1741083330123456789} + i},
                         {"tags", Json::array({i, "a\nb"})},
                         {"vide", Json::object()}});
    }
    if (dernier_invalide) {
        // The byte 0xFF never occurs in UTF-8, so the text cannot be produced for this element, at
        // index 3000, while all those before it are valid.
        a.push_back(Json{{"src", std::string("/x/\xff")}});
    }
    return a;
}

TEST(AtomicJson, ElementByElementGivesTheBytesOfTheWholeArray) {
    TempDir dir;
    const std::vector<std::pair<const char*, Json>> rows = {
        {"one scalar", Json::array({1})},
        {"nested", Json::array({sample(), Json::array(), Json::object(), Json::array({Json::array({1, 2})}), "x"})},
        {"larger than one block", grand_tableau(false)},
        {"empty", Json::array()},
    };
    // The same two files are replaced at each row, so the last row also checks that a large file
    // gives way entirely to two brackets.
    for (const auto& [name, data] : rows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(_ecrire_json_atomique_generique(dir / "whole.json", data));
        ASSERT_TRUE(ecrire_par_element(dir / "parts.json", data));
        // The exact layout is pinned for the whole-value writer in the first test; equal bytes
        // extend that to the other one.
        EXPECT_EQ(read_file(dir / "parts.json"), read_file(dir / "whole.json"));
        expect_no_temporary(dir / "parts.json");
    }
}

TEST(AtomicJson, ElementByElementFailingAfterTheFirstBlockKeepsTheOldFile) {
    TempDir dir;
    const fs::path target = dir / "data.json";
    dir.write("data.json", OLD_CONTENT);
    EXPECT_FALSE(ecrire_par_element(target, grand_tableau(true)));
    EXPECT_EQ(read_file(target), OLD_CONTENT);
    expect_no_temporary(target);
}

quenza::sorting::DurableWriteFault fail_at(quenza::sorting::DurableWriteStep step) {
    // Captures the step by value, since the hook runs after this function has returned. An empty
    // error code lets the write go on, so with Rename the text is written and synced before the
    // failure.
    return [step](quenza::sorting::DurableWriteStep s, const fs::path&) {
        return s == step ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicJsonFailure,
    ::testing::Values(
        FailureCase{"TargetIsAFolder",
                    [](const TempDir& d, const fs::path&) { d.write("data.json/keep.txt", "kept"); },
                    Json::array({1}), true, nullptr},
        FailureCase{"EveryTemporaryNameTakenByAFolder", [](const TempDir&, const fs::path&) {}, Json::array({1}),
                    false,
                    [] {
                        return quenza::sorting::DurableWriteFault(
                            [](quenza::sorting::DurableWriteStep s, const fs::path& temp) {
                                // Acts at the opening only, and on whatever name was just chosen,
                                // so a retry under a new name meets a folder as well.
                                if (s == quenza::sorting::DurableWriteStep::Open) {
                                    // The inner folder keeps the planted one from being empty, so
                                    // a plain remove of the temporary's name cannot delete it.
                                    fs::create_directories(temp / "inside");
                                }
                                // No error is injected here: the failure has to come from the real
                                // opening of a path that is now a folder.
                                return std::error_code{};
                            });
                    }},
        FailureCase{"TextNotValidUtf8", [](const TempDir&, const fs::path&) {}, Json::array({std::string("a\xff")}),
                    false, nullptr},
        FailureCase{"DiskFullWhileWriting", [](const TempDir&, const fs::path&) {}, Json::array({1}), false,
                    [] { return fail_at(quenza::sorting::DurableWriteStep::Write); }},
        FailureCase{"SyncRefused", [](const TempDir&, const fs::path&) {}, Json::array({1}), false,
                    [] { return fail_at(quenza::sorting::DurableWriteStep::Sync); }},
        FailureCase{"RenameRefused", [](const TempDir&, const fs::path&) {}, Json::array({1}), false,
                    [] { return fail_at(quenza::sorting::DurableWriteStep::Rename); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicJson, ThreadsWritingOneTargetNeverShareATemporaryAndReadersSeeWholeFiles) {
    TempDir dir;
    const fs::path target = dir / "shared.json";
    // Written before the reader starts, so that a missing or empty file at any later moment counts
    // as a torn read.
    ASSERT_TRUE(_ecrire_json_atomique_generique(target, Json::array({"writer", -1, std::string(2000, 'x')})));

    constexpr int writers = 4;
    constexpr int rounds = 60;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::atomic<int> torn_reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = read_file(target);
            auto v = quenza::parse_json(text);
            // A file cut short does not parse, and every value saved here has exactly three
            // elements, so either sign means the reader saw something other than one finished
            // save.
            if (!v || !v->is_array() || v->size() != 3) {
                ++torn_reads;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // `w` is copied because the loop changes it while the threads run; the rest is shared by
        // reference and outlives them, as they are joined below.
        threads.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i) {
                // Letter and length identify the save: writer 2 in round 5 stores 2005 times 'c'.
                Json data = Json::array({"writer", w, std::string(2000 + i, static_cast<char>('a' + w))});
                if (!_ecrire_json_atomique_generique(target, data)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Set only after the writers are joined, so the reader keeps reading during all their saves.
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn_reads.load(), 0);
    auto last = quenza::parse_json(read_file(target));
    ASSERT_TRUE(last && last->is_array());
    // Whichever writer renames last is in its own final round, i = 59, so the length is 2059 for
    // any interleaving.
    EXPECT_EQ((*last)[2].get<std::string>().size(), 2000u + rounds - 1);
    expect_no_temporary(target);
}

TEST(AtomicJson, ALinkAtTheTargetIsRefusedAndWhatItPointsAtKept) {
    TempDir dir;
    const fs::path victim = dir.write("elsewhere/precious.json", OLD_CONTENT);
    const fs::path target = dir / "shared" / "plan_equipe.json";
    fs::create_directories(target.parent_path());
    fs::create_symlink(victim, target);
    EXPECT_FALSE(_ecrire_json_atomique_generique(target, Json::array({"neuf"})));
    EXPECT_FALSE(ecrire_par_element(target, Json::array({"neuf"})));
    EXPECT_EQ(read_file(victim), OLD_CONTENT);
    // Tells two wrong outcomes apart: writing through the link would change the victim, while
    // renaming over it would keep the victim but leave a regular file here.
    EXPECT_TRUE(fs::is_symlink(target));
    expect_no_temporary(target);
}

// What a save cut short by a kill leaves behind goes at the next start, once
// its process is gone; a running process keeps its own, and nothing that is
// not a temporary of the writer is touched.
TEST(AtomicJson, TemporariesOfAProcessThatIsGoneAreRemoved) {
    TempDir dir;
    // A process id that is surely free: a child that has already ended.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program, which would otherwise run or appear twice.
    if (gone == 0) ::_exit(0);
    // Waiting also reaps the child; until then its id stays in use as a zombie.
    int status = 0;
    ::waitpid(gone, &status, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    const struct {
        const char* name;
        std::string file;
        bool removed;
    } cases[] = {
        {"writer_temporary_of_a_gone_process", "undo_details.json." + dead + ".0123456789abcdef.tmp", true},
        {"earlier_form_of_a_gone_process", "undo_details.json." + dead + ".tmp", true},
        {"writer_temporary_of_this_process", "undo_history.json." + alive + ".fedcba9876543210.tmp", false},
        {"earlier_form_of_this_process", "hash_cache.json." + alive + ".tmp", false},
        {"a_data_file", "undo_details.json", false},
        {"a_kept_record", "undo_journal.jsonl.endommage-20250101-101010", false},
        {"not_a_pid", "notes.abc.tmp", false},
    };
    for (const auto& c : cases) dir.write(c.file, "x");
    // The folder and the link below have names that would qualify for removal, dead process id
    // included, so only their kind can spare them.
    fs::create_directory(dir / ("folder." + dead + ".tmp"));
    fs::create_symlink(dir / "undo_details.json", dir / ("link." + dead + ".tmp"));

    const auto removed = quenza::operations::retirer_temporaires_abandonnes(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.file), !c.removed);
    }
    // Just the first two rows; a folder or link wrongly taken would raise the count.
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_TRUE(fs::is_directory(dir / ("folder." + dead + ".tmp"))) << "only regular files";
    EXPECT_TRUE(fs::is_symlink(dir / ("link." + dead + ".tmp"))) << "a link is never followed nor removed";
}

TEST(DataFile, ADamagedFileIsMovedAsideAndTheNextSaveLeavesItWhole) {
    TempDir dir;
    // Cut off inside the array, so it is present and readable but does not parse.
    const fs::path file = dir.write("plan_rangement.json", "{\"regles\": [");
    const auto load = quenza::operations::read_data_file(file);
    EXPECT_TRUE(load.read.damaged());
    ASSERT_FALSE(load.moved_aside.empty());
    EXPECT_EQ(load.moved_aside.parent_path(), dir.path());
    // A search limited to position 0 is a starts-with test; the rest of the name is left open.
    EXPECT_EQ(load.moved_aside.filename().string().rfind("plan_rangement.json.endommage-", 0), 0u);
    EXPECT_TRUE(load.left_in_place.empty());
    // Saves under the original name, which the move has freed; the two reads below show that
    // neither file touched the other.
    ASSERT_TRUE(_ecrire_json_atomique_generique(file, Json::object()));
    EXPECT_EQ(read_file(load.moved_aside), "{\"regles\": [");
    EXPECT_EQ(read_file(file), "{}");
}

TEST(DataFile, MissingAndReadFilesStayWhereTheyAre) {
    TempDir dir;
    const auto missing = quenza::operations::read_data_file(dir / "absent.json");
    // Absent is a state apart from damaged: there is nothing to set aside, and both callers and
    // users can treat it as a first start.
    EXPECT_TRUE(missing.read.absent());
    EXPECT_TRUE(missing.moved_aside.empty());
    const fs::path file = dir.write("ok.json", "[1]");
    const auto read = quenza::operations::read_data_file(file);
    // Must stop the test on failure, as the next line dereferences the value.
    ASSERT_TRUE(read.read);
    EXPECT_EQ(*read.read, Json::array({1}));
    EXPECT_TRUE(read.moved_aside.empty());
    EXPECT_EQ(read_file(file), "[1]");
}

TEST(DataFile, AFolderInPlaceIsDamagedButLeftAndTheSaveFails) {
    TempDir dir;
    const fs::path file = dir / "entreprise.json";
    // Writing a file below this name makes a folder stand where the data file is expected.
    dir.write("entreprise.json/keep.txt", "kept");
    const auto load = quenza::operations::read_data_file(file);
    EXPECT_TRUE(load.read.damaged());
    EXPECT_TRUE(load.moved_aside.empty());
    // With nothing moved, the path is reported here instead, the opposite of the damaged-file
    // case, where this field is empty.
    EXPECT_FALSE(load.left_in_place.empty());
    EXPECT_FALSE(_ecrire_json_atomique_generique(file, Json::object()));
    EXPECT_EQ(read_file(file / "keep.txt"), "kept");
}

namespace {

// Reads the entry itself without following a link, and masks down to the nine rwx bits, so an
// inherited set-group-id bit does not upset the comparisons.
fs::perms mode_de(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

// The umask of a usual session, for the life of the object.
struct Umask022 {
    // umask returns the mask it replaces, so this one call both sets 022 and saves the old value
    // for the destructor.
    mode_t avant = ::umask(022);
    ~Umask022() { ::umask(avant); }
};

}  // namespace

// A data file names the user's files and folders: in the data folder it is
// this user's alone, its new folders too; a team folder written by the same
// writer keeps the modes its users chose.
TEST(AtomicJson, DataFilesAreThisUsersOnlyOtherFoldersKeepTheirModes) {
    TempDir dir;
    // Makes QUENZA under the temporary folder the data folder, which is what decides between
    // private and ordinary modes below.
    quenza::test::ScopedEnv local("LOCALAPPDATA", dir.path().string());
    Umask022 umask;
    const fs::path donnees = dir / "QUENZA";
    const fs::path fichier = donnees / "plans" / "plan_rangement.json";
    ASSERT_TRUE(_ecrire_json_atomique_generique(fichier, sample()));
    // The umask alone would give 0644 for the file and 0755 for the folders, so 0600 and 0700 can
    // only come from the writer.
    EXPECT_EQ(mode_de(fichier), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode_de(donnees), fs::perms::owner_all);
    EXPECT_EQ(mode_de(donnees / "plans"), fs::perms::owner_all);

    // A file left wide by an earlier version is narrowed at its next save.
    const fs::path ancien = dir.write("QUENZA/historique.json", OLD_CONTENT);
    // Set explicitly to 0644, so the starting point does not depend on how the helper created the
    // file.
    fs::permissions(ancien, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    ASSERT_TRUE(_ecrire_json_liste_atomique(ancien, 1, [](std::size_t) -> const Json& {
        // Static because the callback returns a reference, which must stay valid after the lambda
        // has ended.
        static const Json e = "nouveau";
        return e;
    }));
    EXPECT_EQ(mode_de(ancien), fs::perms::owner_read | fs::perms::owner_write);

    // Lies outside the data folder, although its folder's name begins with the same letters.
    const fs::path equipe = dir / "partage" / "QUENZA_Equipe" / "plan_equipe.json";
    ASSERT_TRUE(_ecrire_json_atomique_generique(equipe, sample()));
    // 0644, which is 0666 with the 022 bits cleared; the new folder likewise goes from 0777 to
    // 0755.
    const fs::perms lisible = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read;
    EXPECT_EQ(mode_de(equipe), lisible) << "the team folder is for the whole team";
    EXPECT_EQ(mode_de(equipe.parent_path()), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
}
