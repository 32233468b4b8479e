/*
 * Checks the hashing of file contents and the cache that lets an unchanged file skip that work. A
 * file is hashed block by block with a checkpoint before each read; the digest is stored under the
 * file's path with its times, device, inode and size, and is reused while all of these still
 * match. The cache is loaded from JSON and saved through the durable writer, and the tests pin the
 * exact bytes, the handling of damaged files and failed saves. The later tests feed the same mixed
 * set of good and damaged entries through loading, rendering, lookup and the reuse rule, and
 * expect the answers plain JSON would give.
 */
#include "sorting/hash_cache.h"

#include "platform/numeric.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::sorting;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Counts this process's open descriptors through /proc. The directory iterator holds a descriptor
// of its own while it runs, which is counted each time, so only a comparison of two counts has a
// meaning.
std::size_t open_fd_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// The order is whatever the directory gives, so a direct comparison with a list is sound only
// where a single name is expected.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename().string());
    }
    return out;
}

struct HashCase {
    const char* name;
    std::string content;
    const char* digest;
    int checkpoints;  // consulted before every read, the final empty one included
};

}  // namespace

TEST(ContentHash, DigestAndCheckpointCountPerBlock) {
    TempDir dir;
    // The counts follow from a block of 1048576 bytes. An empty file needs one check before the
    // read that finds its end. Exactly one block needs two, one for the block and one for the
    // empty read. One byte more needs three: full block, single byte, end.
    const HashCase cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 1},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 2},
        {"one_block", std::string(1048576, '\0'), "30e14955ebf1352266dc2ff8067e68104607e750abb9d3b36582b8af909fcb58",
         2},
        {"block_plus_one", std::string(1048577, 'a'),
         "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p = dir.write(c.name, c.content);
        int calls = 0;
        std::error_code ec;
        // The comma operator counts the call and then yields true, so this checkpoint never stops
        // the hash.
        auto h = _calculer_hash_fichier(p, [&] { return ++calls, true; }, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(*h, c.digest);
        EXPECT_EQ(calls, c.checkpoints);
        // No operation running: nothing to consult, same digest.
        EXPECT_EQ(_calculer_hash_fichier(p, {}, ec).value_or(""), c.digest);
    }
}

TEST(ContentHash, StopMidFileGivesNoDigestAndClosesTheFile) {
    TempDir dir;
    // Three full blocks and 10 bytes: a complete run would consult the checkpoint five times, for
    // three blocks, the short rest and the empty read.
    fs::path p = dir.write("big.bin", std::string(3 * 1048576 + 10, 'x'));
    const std::size_t fds_before = open_fd_count();
    int calls = 0;
    std::error_code ec;
    // Answers true for calls 1 and 2 and false for call 3, so the stop comes after two blocks have
    // been read, with the file open.
    auto h = _calculer_hash_fichier(p, [&] { return ++calls < 3; }, ec);
    EXPECT_FALSE(h.has_value());
    // A stop is not an error. No digest together with a clear error code is how a caller tells a
    // stop from a failed read.
    EXPECT_FALSE(ec);
    EXPECT_EQ(calls, 3);
    // The early return must close the file as well; a leaked descriptor would make this count one
    // higher.
    EXPECT_EQ(open_fd_count(), fds_before);
}

TEST(ContentHash, FileSystemErrorsReachTheCaller) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    std::error_code ec;
    EXPECT_FALSE(_calculer_hash_fichier(dir / "missing.jpg", {}, ec).has_value());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(_calculer_hash_fichier(dir / "folder", {}, ec).has_value());
    // For a folder only the fact of an error is checked, not which one, unlike the missing file
    // above.
    EXPECT_TRUE(ec);
    // A pipe put in a file's place: refused at once, never waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    // The hash runs inside a helper that yields no value if the call waits on the pipe, so a
    // blocking open shows up as a failed assertion and not as a test that hangs.
    const auto hashed = quenza::test::unless_it_waits_on(dir / "pipe.jpg", [&dir] {
        std::error_code pec;
        const bool got = _calculer_hash_fichier(dir / "pipe.jpg", {}, pec).has_value();
        // Both results are returned as a pair, so that "no digest" remains distinct from the
        // helper's own empty result.
        return std::make_pair(got, pec);
    });
    ASSERT_TRUE(hashed) << "the hash waited on the pipe";
    const auto [got, pec] = *hashed;
    EXPECT_FALSE(got);
    EXPECT_TRUE(pec);
}

TEST(ContentHash, EqualBytesEqualHashAndAnEditedByteChangesIt) {
    TempDir dir;
    using namespace std::string_literals;
    // The literal is split because escapes are greedy: "\xE1" would take the E of "Exif" as
    // another hex digit, and "\0" would take the digits of "2021" as octal. The s suffix applies
    // to the joined literal and keeps the zero bytes, where a plain C string would end at the
    // first one.
    const std::string jpeg = "\xFF\xD8\xFF\xE1" "Exif\0\0" "2021:05:04 10:00:00" "\xFF\xD9"s;
    fs::path a = dir.write("a.jpg", jpeg);
    fs::path b = dir.write("copy of a.jpg", jpeg);
    std::string edited = jpeg;
    // Four marker bytes, four letters and two zeros come first, so the year fills indexes 10 to 13
    // and index 13 is its last digit. The length stays the same; a single byte differs.
    edited[13] = '2';  // the EXIF year 2021 -> 2022
    fs::path c = dir.write("c.jpg", edited);
    std::error_code ec;
    EXPECT_EQ(_calculer_hash_fichier(a, {}, ec), _calculer_hash_fichier(b, {}, ec));
    EXPECT_NE(_calculer_hash_fichier(a, {}, ec), _calculer_hash_fichier(c, {}, ec));
}

TEST(HashCacheFile, DamagedFilesLoadAsEmpty) {
    TempDir dir;
    // Two kinds of damage are mixed here: bytes that are not valid JSON, and valid JSON whose top
    // level is not an object. The deep rows are well-formed and balanced, and are refused for
    // nesting that a recursive reader could not follow without exhausting its stack.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not_json", "{\"a\": "},
        {"not_utf8", "{\"/photos/\xff\xfe.jpg\": {\"hash\": \"ab\"}}"},
        {"bom", "\xEF\xBB\xBF{\"/a\": {\"hash\": \"ab\"}}"},
        {"array", "[{\"hash\": \"ab\"}]"},
        {"text", "\"hash_cache\""},
        {"number", "42"},
        {"null", "null"},
        {"deep_arrays", "{\"/a\": {\"hash\": " + std::string(100000, '[') + std::string(100000, ']') + "}}"},
        {"deep_objects", [] {
             // Opens 100000 objects inside the value of "/a", puts 1 in the innermost, then closes
             // them all and the outer object.
             std::string s = "{\"/a\": ";
             for (int i = 0; i < 100000; ++i) s += "{\"k\":";
             return s + "1" + std::string(100000, '}') + "}";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".json";
        fs::path f = dir.write(name, c.bytes);
        // Loading has a side effect: besides returning an empty cache it renames the damaged file,
        // which the next lines look for.
        EXPECT_TRUE(charger_cache_hashes_depuis(f).empty());
        // Only a cache, yet still not replaced by the next save: moved aside
        // as it was, and the run starts from an empty cache.
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            // Only the prefix is compared, as the rest of the name depends on the time of the
            // move.
            if (e.path().filename().string().rfind(name + ".endommage-", 0) == 0) aside.push_back(e.path());
        }
        // Must be an ASSERT, because the first element is read right after it. Exactly one copy is
        // expected per load.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_file(aside[0]), c.bytes);
        EXPECT_FALSE(fs::exists(f));
        // The name is free again after the move, so a save creates a new file there and leaves the
        // copy set aside untouched.
        ASSERT_TRUE(sauvegarder_cache_hashes_vers({}, f));
        EXPECT_EQ(read_file(f), "{}");
        EXPECT_EQ(read_file(aside[0]), c.bytes);
    }
    EXPECT_TRUE(charger_cache_hashes_depuis(dir / "missing.json").empty());
    // A missing file is the ordinary first run: empty cache, nothing created and nothing to set
    // aside.
    EXPECT_FALSE(fs::exists(dir / "missing.json"));
    // A folder in its place reads as empty and stays; no save goes into it.
    dir.write("folder.json/keep.txt", "kept");
    EXPECT_TRUE(charger_cache_hashes_depuis(dir / "folder.json").empty());
    EXPECT_FALSE(sauvegarder_cache_hashes_vers({}, dir / "folder.json"));
    EXPECT_EQ(read_file(dir / "folder.json" / "keep.txt"), "kept");
}

TEST(HashCacheFile, ExactBytesAndRoundTripWith64BitValues) {
    TempDir dir;
    // Set before the first use of CACHE_HASHES_FILE(), whose path depends on it; otherwise the
    // test would work on the user's own cache.
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    // Saving does not create the folder itself, as the missing-folder test further down shows, so
    // it has to exist here.
    fs::create_directories(CACHE_HASHES_FILE().parent_path());

    HashCache cache;
    // The values are in the order mtime, ctime, device, inode, size. The device is the largest
    // unsigned 64-bit number and the inode is 2^63 + 1, so neither fits a signed integer and a
    // double would round both; the negative ctime needs a signed field.
    FileStatus big{1'700'000'000'123'456'789LL, -1'234'567'890'123LL, 18'446'744'073'709'551'615ULL,
                   9'223'372'036'854'775'809ULL, 5'000'000'000ULL};
    hash_cache_update(cache, "C:\\Tri\\Photos\\été.jpg", big, std::string(64, 'a'));
    hash_cache_update(cache, "/srv/a\"b\x01.txt", FileStatus{1, 2, 3, 4, 0}, std::string(64, 'b'));
    _sauvegarder_cache_hashes(cache);

    // Pins the layout: two-space indent, fixed member order, no newline at the end, accents as
    // plain UTF-8 and control characters escaped. Keys are in byte order, so "/srv" comes before
    // "C:" although it was added second.
    const std::string expected =
        "{\n"
        "  \"/srv/a\\\"b\\u0001.txt\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 0,\n"
        "    \"hash\": \"" + std::string(64, 'b') + "\"\n"
        "  },\n"
        "  \"C:\\\\Tri\\\\Photos\\\\été.jpg\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -1234567890123,\n"
        "    \"st_dev\": 18446744073709551615,\n"
        "    \"st_ino\": 9223372036854775809,\n"
        "    \"size\": 5000000000,\n"
        "    \"hash\": \"" + std::string(64, 'a') + "\"\n"
        "  }\n"
        "}";
    EXPECT_EQ(read_file(CACHE_HASHES_FILE()), expected);
    // A temporary left behind by the save would appear here as a second name.
    EXPECT_EQ(names_in(CACHE_HASHES_FILE().parent_path()), std::vector<std::string>{"hash_cache.json"});

    HashCache back = _charger_cache_hashes();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(hash_cache_lookup(back, "C:\\Tri\\Photos\\été.jpg", big), std::string(64, 'a'));
    FileStatus off_by_one = big;
    // 9223372036854775809 becomes 9223372036854775808. Both round to the same double, so this
    // lookup misses only if inodes are compared as integers from the file through to the answer.
    off_by_one.st_ino -= 1;
    EXPECT_FALSE(hash_cache_lookup(back, "C:\\Tri\\Photos\\été.jpg", off_by_one));
    // Rendering what was loaded gives the bytes that were read, so a load and save without changes
    // leaves the file as it was.
    EXPECT_EQ(cache_hashes_texte(back), expected);
}

TEST(HashCacheFile, EmptyCacheIsWrittenAsBraces) { EXPECT_EQ(cache_hashes_texte({}), "{}"); }

TEST(HashCacheFile, ALargeCacheIsSavedWithTheBytesOfItsText) {
    // Several write blocks, with unwritable entries in between: the file
    // holds exactly the text of the cache.
    TempDir dir;
    const fs::path f = dir / "hash_cache.json";
    HashCache cache;
    for (int i = 0; i < 2000; ++i) {
        hash_cache_update(cache, "/photos/dossier é/" + std::to_string(i) + ".jpg",
                          FileStatus{i, 2, 3, 4, 5}, std::string(64, static_cast<char>('a' + i % 6)));
        // True for 0, 500, 1000 and 1500, which adds four keys holding the byte 0xff. That byte
        // cannot occur in UTF-8, so these entries are left out and the cache of 2004 entries is
        // written as 2000.
        if (i % 500 == 0) {
            hash_cache_update(cache, "/photos/\xff" + std::to_string(i), FileStatus{1, 1, 1, 1, 1}, std::string(64, 'b'));
        }
    }
    const std::string text = cache_hashes_texte(cache);
    // Makes sure the text really spans several blocks of 64 KiB; a smaller one could pass without
    // crossing a block boundary.
    ASSERT_GT(text.size(), 3u * 64 * 1024);
    ASSERT_TRUE(sauvegarder_cache_hashes_vers(cache, f));
    // The text function and the file writer have to agree byte for byte, including where entries
    // are skipped.
    EXPECT_EQ(read_file(f), text);
    EXPECT_EQ(charger_cache_hashes_depuis(f).size(), 2000u);
}

TEST(HashCacheFile, AnEntryThatCannotBeWrittenIsLeftOutNotTheWholeSave) {
    TempDir dir;
    fs::path f = dir / "hash_cache.json";
    HashCache cache;
    hash_cache_update(cache, "/photos/ok.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'c'));
    hash_cache_update(cache, "/photos/\xff\xfe.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'd'));
    // The byte 0xC3 opens a two-byte sequence and "(" cannot complete it. The entry is dropped for
    // its value here, where the one above is dropped for its key.
    hash_cache_update(cache, "/photos/bad-value.jpg", FileStatus{1, 1, 1, 1, 1}, "\xc3(");
    ASSERT_TRUE(sauvegarder_cache_hashes_vers(cache, f));
    HashCache back = charger_cache_hashes_depuis(f);
    // The two bad entries vanish without making the save fail, and the separators around them
    // still give valid JSON, since the file loads again.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.begin()->first, "/photos/ok.jpg");
}

TEST(HashCacheFile, FailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
    const struct {
        const char* name;
        bool folder_at_temporary;
        std::optional<DurableWriteStep> failing_step;
    } cases[] = {
        {"folder_in_place_of_the_temporary", true, std::nullopt},
        {"write_fails", false, DurableWriteStep::Write},
        {"fsync_fails", false, DurableWriteStep::Sync},
        {"rename_fails", false, DurableWriteStep::Rename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Recognisable old content, so that a truncated or partly replaced file would be noticed.
        fs::path f = dir.write("hash_cache.json", "{\"old\": 1}");
        HashCache cache;
        hash_cache_update(cache, "/new.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'e'));
        int folders = 0;
        ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path& temp) {
            // Occupies each temporary name with a folder just before it is opened, so the writer
            // cannot get a file under any name it tries.
            if (c.folder_at_temporary && step == DurableWriteStep::Open) {
                fs::create_directory(temp);
                ++folders;
            }
            // In the folder row the optional is empty and equals no step, so that failure comes
            // from the file system and not from an injected error.
            return step == c.failing_step ? std::make_error_code(std::errc::io_error) : std::error_code{};
        });
        EXPECT_FALSE(sauvegarder_cache_hashes_vers(cache, f));
        EXPECT_EQ(read_file(f), "{\"old\": 1}");
        // Only the planted folders stay beside the cache: no temporary file.
        for (const auto& e : fs::directory_iterator(dir.path())) {
            // The planted folders bear temporary names too, so they are told apart by being
            // directories; a regular file with such a name would be a leftover of the writer.
            EXPECT_TRUE(e.path() == f || (e.is_directory() && parse_writer_temp(e.path()))) << e.path();
        }
        // Checks the setup itself: if the hook had never run at the open step, the folder row
        // would prove nothing.
        EXPECT_EQ(folders > 0, c.folder_at_temporary);
    }
}

TEST(HashCacheFile, SaveIntoAMissingFolderWritesNothingAndReturns) {
    TempDir dir;
    // Points the data folder at a path that is never created, so the cache's own folder is missing
    // as well.
    test::ScopedEnv env("LOCALAPPDATA", (dir / "not-there").string());
    HashCache cache;
    hash_cache_update(cache, "/a.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'f'));
    _sauvegarder_cache_hashes(cache);
    // An empty root shows that neither the missing folders nor a temporary were made. The call has
    // to come back without an exception.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(HashCacheRule, EntryStandsOnlyWhileEveryStatusValueMatches) {
    TempDir dir;
    fs::path p = dir.write("photo.jpg", "content");
    std::error_code ec;
    FileStatus st = *file_status(p, ec);
    const std::string key = p.string();
    const std::string stored(64, '7');  // not the real digest: a hit proves the file was not read

    // Starts from the entry that the code itself would store for this file; each row below then
    // alters it in one respect.
    auto base = HashCacheEntry::from_status(st, stored).to_json();
    const struct {
        const char* name;
        // Changes the entry in place. The last row replaces the whole value with an array, so the
        // rule must also cope with an entry that has no members.
        std::function<void(Json&)> change;
        bool valid;
    } cases[] = {
        {"exact", [](Json&) {}, true},
        {"size_as_whole_float", [&](Json& e) { e["size"] = static_cast<double>(st.size); }, true},
        {"mtime_one_ns_off", [&](Json& e) { e["mtime_ns"] = st.mtime_ns + 1; }, false},
        {"empty_hash", [](Json& e) { e["hash"] = ""; }, false},
        {"hash_not_text", [](Json& e) { e["hash"] = 7; }, false},
        {"no_ctime", [](Json& e) { e.erase("ctime_ns"); }, false},
        {"no_inode", [](Json& e) { e.erase("st_ino"); }, false},
        {"no_size", [](Json& e) { e.erase("size"); }, false},
        {"size_as_text", [&](Json& e) { e["size"] = std::to_string(st.size); }, false},
        {"other_device", [&](Json& e) { e["st_dev"] = st.st_dev + 1; }, false},
        {"not_an_object", [](Json& e) { e = Json::array(); }, false},
    };
    // The size written as a float still counts as equal, since 7.0 and 7 are the same number,
    // while the text "7" does not. A member that is missing makes the entry invalid; it is not
    // ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HashCache cache;
        Json e = base;
        c.change(e);
        cache[key] = e;
        // Reset for each row, because the flag tells the caller whether the cache now needs
        // saving.
        bool changed = false;
        auto h = hash_cache_apply(cache, key, p, st, {}, changed, ec);
        ASSERT_FALSE(ec);
        ASSERT_TRUE(h.has_value());
        if (c.valid) {
            // Getting back the made-up hash proves a hit: reading the file would have given its
            // real digest.
            EXPECT_EQ(*h, stored);
            EXPECT_FALSE(changed);
        } else {
            EXPECT_EQ(*h, *_calculer_hash_fichier(p, {}, ec));
            EXPECT_TRUE(changed);
            // A rejected entry is overwritten as a whole with the current status and the new
            // digest, so nothing of the altered one survives.
            EXPECT_EQ(cache[key], HashCacheEntry::from_status(st, *h).to_json());
        }
    }
}

TEST(HashCacheRule, AStopRecordsNothing) {
    TempDir dir;
    fs::path p = dir.write("video.mp4", "frames");
    std::error_code ec;
    FileStatus st = *file_status(p, ec);
    HashCache cache;
    bool changed = false;
    // The checkpoint refuses before the first read. No value, no error and no change must come
    // out, for an entry stored here would make an unfinished hash look valid on the next run.
    EXPECT_FALSE(hash_cache_apply(cache, p.string(), p, st, [] { return false; }, changed, ec).has_value());
    EXPECT_FALSE(ec);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(cache.empty());
}

// ---------------------------------------------------------------------------
// The cache keeps well-formed entries in a compact form. Whatever it holds,
// the file it writes and the answers it gives are those of the JSON it was
// read as: every member of a damaged entry kept, the canonical ones first,
// numbers as they were read.

namespace {

// 64 lower-case hex digits, the form of a real digest. The variants built from it, with a digit
// more or less or in upper case, test the edges of that form.
const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The arguments are pasted in as JSON text, not converted. That lets a caller write 5.0, null or a
// number too large for 64 bits, and it means a text hash has to bring its own quotes.
std::string entry_text(const std::string& mtime, const std::string& ctime, const std::string& dev,
                       const std::string& ino, const std::string& size, const std::string& hash) {
    return "{\"mtime_ns\": " + mtime + ", \"ctime_ns\": " + ctime + ", \"st_dev\": " + dev + ", \"st_ino\": " + ino +
           ", \"size\": " + size + ", \"hash\": " + hash + "}";
}

// One file holding every kind of entry a cache file can hold: canonical
// ones at the edges of their ranges, and damaged ones of every sort.
std::string mixed_cache_file() {
    // Holds the quotes as part of the string, as entry_text needs them.
    const std::string h = "\"" + kHex + "\"";
    // Keys are JSON text too, so backslashes are escaped once for C++ and once for JSON. Where a
    // row joins its own members to entry_text(...).substr(1), the substr drops the opening brace.
    // That is how "member twice" gets mtime_ns 9 first and 1 later, of which the last one counts.
    // There are 42 rows but 41 entries, as "/e/duplicate key" appears twice.
    const struct {
        const char* key;
        std::string value;
    } rows[] = {
        {"/a/canonical", entry_text("1", "2", "3", "4", "5", h)},
        {"/a/zeros", entry_text("0", "0", "0", "0", "0", h)},
        {"/a/int64 edges", entry_text("-9223372036854775808", "9223372036854775807", "18446744073709551615",
                                      "18446744073709551615", "18446744073709551615", h)},
        {"/a/minus zero", entry_text("-0", "-0", "0", "0", "0", h)},
        {"/a/members shuffled",
         "{\"hash\": " + h + ", \"size\": 5, \"st_ino\": 4, \"st_dev\": 3, \"ctime_ns\": 2, \"mtime_ns\": 1}"},
        {"/a/member twice", "{\"mtime_ns\": 9, " + entry_text("1", "2", "3", "4", "5", h).substr(1)},
        {"/b/extra members", "{\"zz\": 1, \"aa\": [1, {\"hash\": 2, \"b\": 3, \"mtime_ns\": 4}], " +
                                 entry_text("1", "2", "3", "4", "5", h).substr(1)},
        {"/b/missing size", "{\"mtime_ns\": 1, \"ctime_ns\": 2, \"st_dev\": 3, \"st_ino\": 4, \"hash\": " + h + "}"},
        {"/b/float five", entry_text("1", "2", "3", "4", "5.0", h)},
        {"/b/float exponent", entry_text("1e3", "2", "3", "4", "5", h)},
        {"/b/float minus zero", entry_text("-0.0", "2", "3", "4", "5", h)},
        {"/b/float fraction", entry_text("1.5", "2", "3", "4", "5", h)},
        {"/b/mtime past int64", entry_text("9223372036854775808", "2", "3", "4", "5", h)},
        {"/b/ctime below int64", entry_text("1", "-9223372036854775809", "3", "4", "5", h)},
        {"/b/dev past uint64", entry_text("1", "2", "18446744073709551616", "4", "5", h)},
        {"/b/negative dev", entry_text("1", "2", "-1", "4", "5", h)},
        {"/b/negative inode", entry_text("1", "2", "3", "-4", "5", h)},
        {"/b/negative size", entry_text("1", "2", "3", "4", "-5", h)},
        {"/b/text number", entry_text("\"1\"", "2", "3", "4", "5", h)},
        {"/b/boolean", entry_text("true", "2", "3", "4", "5", h)},
        {"/b/null member", entry_text("null", "2", "3", "4", "5", h)},
        {"/c/hash upper case", entry_text("1", "2", "3", "4", "5", "\"" + std::string(64, 'A') + "\"")},
        {"/c/hash short", entry_text("1", "2", "3", "4", "5", "\"" + kHex.substr(1) + "\"")},
        {"/c/hash long", entry_text("1", "2", "3", "4", "5", "\"" + kHex + "0\"")},
        {"/c/hash empty", entry_text("1", "2", "3", "4", "5", "\"\"")},
        {"/c/hash number", entry_text("1", "2", "3", "4", "5", "7")},
        {"/c/hash escapes", entry_text("1", "2", "3", "4", "5", "\"a\\u0000\\\"\\\\\\n\\u007f\\u00e9\"")},
        {"/d/null", "null"},
        {"/d/true", "true"},
        {"/d/number", "42"},
        {"/d/float", "5.0"},
        {"/d/text", "\"texte\""},
        {"/d/array", "[1, 2.5, \"x\", {\"size\": 1, \"a\": 2}]"},
        {"/d/empty object", "{}"},
        {"/d/empty array", "[]"},
        {"C:\\\\Tri\\\\Photos\\\\été.jpg", entry_text("1", "2", "3", "4", "5", h)},
        {"/e/quote \\\" and \\\\ and tab \\t", entry_text("1", "2", "3", "4", "5", h)},
        {"/e/control \\u0001 del \\u007f", entry_text("1", "2", "3", "4", "5", h)},
        {"/e/escaped accent \\u00e9 and \\ud83d\\ude00", entry_text("1", "2", "3", "4", "5", h)},
        {"/e/duplicate key", "1"},
        {"/e/duplicate key", entry_text("1", "2", "3", "4", "5", h)},
        {"/0/out of order", entry_text("1", "2", "3", "4", "5", h)},
    };
    std::string out = "{";
    for (const auto& r : rows) {
        // The size is 1 only while the text is just the opening brace, so the comma is left out
        // before the first entry alone.
        out += (out.size() > 1 ? ",\n\"" : "\n\"") + std::string(r.key) + "\": " + r.value;
    }
    return out + "\n}\n";
}

}  // namespace

namespace quenza::sorting {
// Lets gtest show a cache value as JSON in a failure message. It is placed in this namespace so
// that argument-dependent lookup finds it, and it replaces invalid UTF-8 because the strict mode
// of dump would throw in the middle of a report.
void PrintTo(const HashCache::mapped_type& v, std::ostream* os) {
    *os << v.to_json().dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace quenza::sorting

namespace {
// Turns a stored value back into plain JSON, so that a test can compare its text with that of the
// value put in.
Json as_json(const HashCache::mapped_type& v) { return v.to_json(); }
}  // namespace


namespace {

// The text the mixed file is written back as: one entry a key in key order,
// the duplicate key by its last value, the non-UTF-8 key and value dropped.
const std::string kMixedText =
        "{\n"
        "  \"/0/out of order\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/canonical\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/int64 edges\": {\n"
        "    \"mtime_ns\": -9223372036854775808,\n"
        "    \"ctime_ns\": 9223372036854775807,\n"
        "    \"st_dev\": 18446744073709551615,\n"
        "    \"st_ino\": 18446744073709551615,\n"
        "    \"size\": 18446744073709551615,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/member twice\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/members shuffled\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/minus zero\": {\n"
        "    \"mtime_ns\": 0,\n"
        "    \"ctime_ns\": 0,\n"
        "    \"st_dev\": 0,\n"
        "    \"st_ino\": 0,\n"
        "    \"size\": 0,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/a/zeros\": {\n"
        "    \"mtime_ns\": 0,\n"
        "    \"ctime_ns\": 0,\n"
        "    \"st_dev\": 0,\n"
        "    \"st_ino\": 0,\n"
        "    \"size\": 0,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/boolean\": {\n"
        "    \"mtime_ns\": true,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/ctime below int64\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": -9.223372036854776e+18,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/dev past uint64\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 1.8446744073709552e+19,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/extra members\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\",\n"
        "    \"aa\": [\n"
        "      1,\n"
        "      {\n"
        "        \"mtime_ns\": 4,\n"
        "        \"hash\": 2,\n"
        "        \"b\": 3\n"
        "      }\n"
        "    ],\n"
        "    \"zz\": 1\n"
        "  },\n"
        "  \"/b/float exponent\": {\n"
        "    \"mtime_ns\": 1000.0,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/float five\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5.0,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/float fraction\": {\n"
        "    \"mtime_ns\": 1.5,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/float minus zero\": {\n"
        "    \"mtime_ns\": -0.0,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/missing size\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/mtime past int64\": {\n"
        "    \"mtime_ns\": 9223372036854775808,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/negative dev\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": -1,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/negative inode\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": -4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/negative size\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": -5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/null member\": {\n"
        "    \"mtime_ns\": null,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/b/text number\": {\n"
        "    \"mtime_ns\": \"1\",\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/c/hash empty\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"\"\n"
        "  },\n"
        "  \"/c/hash escapes\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"a\\u0000\\\"\\\\\\n\177é\"\n"
        "  },\n"
        "  \"/c/hash long\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0\"\n"
        "  },\n"
        "  \"/c/hash number\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": 7\n"
        "  },\n"
        "  \"/c/hash short\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\n"
        "  },\n"
        "  \"/c/hash upper case\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"\n"
        "  },\n"
        "  \"/d/array\": [\n"
        "    1,\n"
        "    2.5,\n"
        "    \"x\",\n"
        "    {\n"
        "      \"size\": 1,\n"
        "      \"a\": 2\n"
        "    }\n"
        "  ],\n"
        "  \"/d/empty array\": [],\n"
        "  \"/d/empty object\": {},\n"
        "  \"/d/float\": 5.0,\n"
        "  \"/d/null\": null,\n"
        "  \"/d/number\": 42,\n"
        "  \"/d/text\": \"texte\",\n"
        "  \"/d/true\": true,\n"
        "  \"/e/control \\u0001 del \177\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/e/duplicate key\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/e/escaped accent é and 😀\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"/e/quote \\\" and \\\\ and tab \\t\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"C:\\\\Tri\\\\Photos\\\\été.jpg\": {\n"
        "    \"mtime_ns\": 1,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 3,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  }\n"
        "}";

}  // namespace

// Each text is loaded, rendered, saved and loaded again, with the same expected text at every
// stage, so a difference between the compact form and plain JSON shows wherever it arises.
TEST(HashCacheCompact, FilesAreWrittenBackWithTheBytesOfTheJsonTheyHeld) {
    TempDir dir;
    const std::string h = "\"" + kHex + "\"";
    // A text that is refused counts 0 entries and renders as "{}". This holds even when a complete
    // object comes first, as in "trailing text" and "two documents": nothing is kept from a file
    // that is not one whole JSON object. "one raw" differs from "one canonical" only in the size
    // 5.0, which must not come back as 5. In "nested raw" the member order is applied at depth as
    // well, with mtime_ns before hash.
    const struct {
        const char* name;
        std::string text;
        std::size_t entries;
        std::string expected;
    } cases[] = {
        {"mixed", mixed_cache_file(), 41, kMixedText},
        {"empty object", "{}", 0, "{}"},
        {"one canonical", "{\"/x\": " + entry_text("1", "2", "3", "4", "5", h) + "}", 1,
            "{\n"
            "  \"/x\": {\n"
            "    \"mtime_ns\": 1,\n"
            "    \"ctime_ns\": 2,\n"
            "    \"st_dev\": 3,\n"
            "    \"st_ino\": 4,\n"
            "    \"size\": 5,\n"
            "    \"hash\": \"" + kHex + "\"\n"
            "  }\n"
            "}"},
        {"one raw", "{\"/x\": " + entry_text("1", "2", "3", "4", "5.0", h) + "}", 1,
            "{\n"
            "  \"/x\": {\n"
            "    \"mtime_ns\": 1,\n"
            "    \"ctime_ns\": 2,\n"
            "    \"st_dev\": 3,\n"
            "    \"st_ino\": 4,\n"
            "    \"size\": 5.0,\n"
            "    \"hash\": \"" + kHex + "\"\n"
            "  }\n"
            "}"},
        {"nested raw", "{\"/x\": {\"a\": {\"b\": {\"hash\": [[], {}], \"mtime_ns\": -1}}}}", 1,
            "{\n"
            "  \"/x\": {\n"
            "    \"a\": {\n"
            "      \"b\": {\n"
            "        \"mtime_ns\": -1,\n"
            "        \"hash\": [\n"
            "          [],\n"
            "          {}\n"
            "        ]\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}"},
        {"trailing text", "{\"/x\": 1} x", 0, "{}"},
        {"two documents", "{\"/x\": 1}{\"/y\": 2}", 0, "{}"},
        {"cut short", mixed_cache_file().substr(0, 900), 0, "{}"},
        {"bom", "\xEF\xBB\xBF{\"/x\": 1}", 0, "{}"},
        {"top-level array", "[{\"/x\": 1}]", 0, "{}"},
        {"top-level number", "42", 0, "{}"},
        {"not utf-8", "{\"/x\": \"\xff\"}", 0, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = dir.write(std::string(c.name) + ".json", c.text);
        // Loading a refused text also moves its file aside, which is why the save below goes to a
        // name of its own.
        const HashCache cache = charger_cache_hashes_depuis(f);
        EXPECT_EQ(cache.size(), c.entries);
        EXPECT_EQ(cache_hashes_texte(cache), c.expected);
        const fs::path saved = dir / (std::string(c.name) + ".saved.json");
        ASSERT_TRUE(sauvegarder_cache_hashes_vers(cache, saved));
        EXPECT_EQ(read_file(saved), c.expected);
        // What was written once reads and writes back unchanged.
        EXPECT_EQ(cache_hashes_texte(charger_cache_hashes_depuis(saved)), c.expected);
    }
}

TEST(HashCacheCompact, TheTextOfCanonicalAndDamagedEntriesIsPinned) {
    TempDir dir;
    const std::string h = "\"" + kHex + "\"";
    // "/b" lists its members as size, zz, aa, hash, mtime_ns. Loading puts the known ones first in
    // their fixed order, giving mtime_ns, size, hash, and then the others by name, aa before zz.
    // Members that are missing are not filled in.
    const fs::path f = dir.write(
        "c.json", "{\"/b\": {\"size\": 5.0, \"zz\": 1, \"aa\": null, \"hash\": \"X\", \"mtime_ns\": -1}, \"/a\": " +
                      entry_text("-9223372036854775808", "2", "18446744073709551615", "4", "5", h) +
                      ", \"/c\": [1e3, -0.0, 9223372036854775808]}");
    // Numbers keep their kind: 1e3 is a float and is written as 1000.0, -0.0 keeps its sign, and
    // 9223372036854775808 is one past the signed range but still an exact unsigned integer.
    const std::string expected =
        "{\n"
        "  \"/a\": {\n"
        "    \"mtime_ns\": -9223372036854775808,\n"
        "    \"ctime_ns\": 2,\n"
        "    \"st_dev\": 18446744073709551615,\n"
        "    \"st_ino\": 4,\n"
        "    \"size\": 5,\n"
        "    \"hash\": " + h + "\n"
        "  },\n"
        "  \"/b\": {\n"
        "    \"mtime_ns\": -1,\n"
        "    \"size\": 5.0,\n"
        "    \"hash\": \"X\",\n"
        "    \"aa\": null,\n"
        "    \"zz\": 1\n"
        "  },\n"
        "  \"/c\": [\n"
        "    1000.0,\n"
        "    -0.0,\n"
        "    9223372036854775808\n"
        "  ]\n"
        "}";
    EXPECT_EQ(cache_hashes_texte(charger_cache_hashes_depuis(f)), expected);
}

// Here values are assigned as JSON and not read from a file. The cache may store them in another
// form, but equality, text, member access and lookup must not reveal it.
TEST(HashCacheCompact, ValuesSetInMemoryAreWrittenAndComparedAsTheJsonGiven) {
    const FileStatus st{1'700'000'000'123'456'789LL, -5, 66306, 12, 4096};
    Json canonical = HashCacheEntry::from_status(st, kHex).to_json();
    Json int_typed = canonical;
    // The same number held in a signed type. It must be treated as equal to the unsigned device of
    // the status, so lookup finds it.
    int_typed["st_dev"] = static_cast<std::int64_t>(66306);  // signed but not negative
    Json negative_dev = canonical;
    // Must never match an unsigned device; converted without a check, -1 would turn into the
    // largest 64-bit value.
    negative_dev["st_dev"] = -1;
    Json float_size = canonical;
    // Equal to 4096 for the lookup, yet written as 4096.0, so the value has to remember that it
    // was a float.
    float_size["size"] = 4096.0;
    // Rebuilds the entry with hash first. A value set in memory keeps its member order when
    // written, as the expected text shows, whereas loading from a file puts the known members in
    // front.
    Json reordered = Json::object();
    for (const char* k : {"hash", "mtime_ns", "ctime_ns", "st_dev", "st_ino", "size"}) {
        reordered[k] = canonical[k];
    }
    Json extra = canonical;
    // An additional member does not invalidate the entry, and it must still be there when the
    // cache is written.
    extra["note"] = "é";
    Json bad_utf8_hash = canonical;
    // Lookup works on this entry and returns the raw bytes; only writing leaves it out, since JSON
    // text has to be UTF-8.
    bad_utf8_hash["hash"] = "\xc3(";
    Json upper_hash = canonical;
    // A hash in upper case is returned and written as given, not folded to lower case.
    upper_hash["hash"] = std::string(64, 'F');
    const std::optional<std::string> none;
    const struct {
        const char* name;
        Json value;
        // What a lookup with st must give. "hash_only" finds nothing although it has a hash,
        // because there are no status values to compare.
        std::optional<std::string> found;
    } cases[] = {
        {"canonical", canonical, kHex},
        {"int_typed", int_typed, kHex},
        {"negative_dev", negative_dev, none},
        {"float_size", float_size, kHex},
        {"reordered", reordered, kHex},
        {"extra", extra, kHex},
        {"bad_utf8_hash", bad_utf8_hash, "\xc3("},
        {"upper_hash", upper_hash, std::string(64, 'F')},
        {"null", Json(), none},
        {"array", Json::array({1, 2}), none},
        {"hash_only", Json::object({{"hash", "x"}}), none},
    };
    HashCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache[c.name] = c.value;
        // Equality is tried with the cache value on either side, as the two orders may resolve to
        // different operators.
        EXPECT_EQ(cache.at(c.name), c.value);
        EXPECT_EQ(c.value, cache.at(c.name));
        // Text is compared in addition to equality because 4096 and 4096.0 are equal as numbers
        // but print differently. The replace mode is needed for the row with the invalid hash, on
        // which a strict dump would throw.
        const auto text_of = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
        EXPECT_EQ(text_of(as_json(cache.at(c.name))), text_of(c.value));
        // Reading a member of a value that is not an object, or a member that is absent, gives
        // null and does not throw.
        EXPECT_EQ(cache.at(c.name)["hash"], c.value.is_object() ? c.value.value("hash", Json()) : Json());
        EXPECT_EQ(hash_cache_lookup(cache, c.name, st), c.found);
    }
    // Building a cache from an initialiser list has to accept plain JSON values, just as
    // assignment does.
    HashCache listed{{"/listed", canonical}};
    EXPECT_EQ(listed.at("/listed"), canonical);
    // Every entry in key order but the one whose hash is not UTF-8; what
    // follows the opening brace.
    const std::string entries =
        "\n"
        "  \"array\": [\n"
        "    1,\n"
        "    2\n"
        "  ],\n"
        "  \"canonical\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"extra\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096,\n"
        "    \"hash\": \"" + kHex + "\",\n"
        "    \"note\": \"é\"\n"
        "  },\n"
        "  \"float_size\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096.0,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"hash_only\": {\n"
        "    \"hash\": \"x\"\n"
        "  },\n"
        "  \"int_typed\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"negative_dev\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": -1,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096,\n"
        "    \"hash\": \"" + kHex + "\"\n"
        "  },\n"
        "  \"null\": null,\n"
        "  \"reordered\": {\n"
        "    \"hash\": \"" + kHex + "\",\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096\n"
        "  },\n"
        "  \"upper_hash\": {\n"
        "    \"mtime_ns\": 1700000000123456789,\n"
        "    \"ctime_ns\": -5,\n"
        "    \"st_dev\": 66306,\n"
        "    \"st_ino\": 12,\n"
        "    \"size\": 4096,\n"
        "    \"hash\": \"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\"\n"
        "  }\n"
        "}";
    // The opening brace is kept apart from the rest, so that the checks below can put one more
    // entry in front of the same text.
    EXPECT_EQ(cache_hashes_texte(cache), "{" + entries);

    // An update with a hash of any text is written as the entry it makes,
    // first in key order; one whose hash is not UTF-8 is left out.
    const struct {
        // The hash passed to the update. The last row is invalid UTF-8: lookup still returns it,
        // but its entry text is empty because the writer leaves it out.
        std::string hash;
        std::string found;
        // The text expected in front of the others. "/updated" sorts first, as "/" is below all
        // letters in byte order, so the text ends with a comma.
        std::string entry;
    } updates[] = {
        {kHex, kHex,
            "\n"
            "  \"/updated\": {\n"
            "    \"mtime_ns\": 1700000000123456789,\n"
            "    \"ctime_ns\": -5,\n"
            "    \"st_dev\": 66306,\n"
            "    \"st_ino\": 12,\n"
            "    \"size\": 4096,\n"
            "    \"hash\": \"" + kHex + "\"\n"
            "  },"},
        {"abc", "abc",
            "\n"
            "  \"/updated\": {\n"
            "    \"mtime_ns\": 1700000000123456789,\n"
            "    \"ctime_ns\": -5,\n"
            "    \"st_dev\": 66306,\n"
            "    \"st_ino\": 12,\n"
            "    \"size\": 4096,\n"
            "    \"hash\": \"abc\"\n"
            "  },"},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
            "\n"
            "  \"/updated\": {\n"
            "    \"mtime_ns\": 1700000000123456789,\n"
            "    \"ctime_ns\": -5,\n"
            "    \"st_dev\": 66306,\n"
            "    \"st_ino\": 12,\n"
            "    \"size\": 4096,\n"
            "    \"hash\": \"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\"\n"
            "  },"},
        {"\303(", "\303(", ""},
    };
    for (const auto& u : updates) {
        SCOPED_TRACE(u.hash);
        // The key is the same in each round, so every update after the first replaces an entry,
        // perhaps one kept in another form.
        hash_cache_update(cache, "/updated", st, u.hash);
        // Built by hand from the status and not with HashCacheEntry, so the update is checked
        // against an independent account of its members and their order.
        const Json made = {{"mtime_ns", st.mtime_ns}, {"ctime_ns", st.ctime_ns}, {"st_dev", st.st_dev},
                           {"st_ino", st.st_ino},     {"size", st.size},         {"hash", u.hash}};
        EXPECT_EQ(cache.at("/updated"), made);
        EXPECT_EQ(hash_cache_lookup(cache, "/updated", st), u.found);
        EXPECT_EQ(cache_hashes_texte(cache), "{" + u.entry + entries);
    }
    // The default value of a new key is null, as a Json's is.
    EXPECT_EQ(cache["/fresh"], Json());
    // "/updated" is still in the cache but absent from the text, since the last round gave it the
    // invalid hash. So only "/fresh" stands before the other entries.
    EXPECT_EQ(cache_hashes_texte(cache), "{\n  \"/fresh\": null," + entries);
}

TEST(HashCacheCompact, LookupAnswersAsTheJsonEntryWouldForEveryKindAndStatus) {
    using namespace std::string_literals;
    TempDir dir;
    const fs::path f = dir.write("mixed.json", mixed_cache_file());
    const HashCache cache = charger_cache_hashes_depuis(f);

    const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
    // The first status fits the canonical entry and the next ones change one value at a time.
    // Others are aimed at particular entries: mtime 9 at the first of the doubled members, 1000 at
    // 1e3, the zeros at minus zero, and the extremes at numbers that would match only after
    // wrapping or rounding.
    const FileStatus statuses[] = {
        {1, 2, 3, 4, 5},          {9, 2, 3, 4, 5},          {1000, 2, 3, 4, 5},
        {0, 2, 3, 4, 5},          {1, 3, 3, 4, 5},          {1, 2, 4, 4, 5},
        {1, 2, 3, 5, 5},          {1, 2, 3, 4, 6},          {0, 0, 0, 0, 0},
        {i64min, i64max, u64max, u64max, u64max},          {1, i64min, 3, 4, 5},
        {i64min, 2, 3, 4, 5},     {1, 2, u64max, 4, 5},    {-1, 2, 3, 4, 5},
    };
    // Each key of the file, its entry as read, and for each status above
    // whether the stored hash stands ('1') and which hash that is.
    const std::optional<std::string> none;
    const struct {
        std::string key;
        // The entry as loaded, with its members already in order and its numbers in written form;
        // it is parsed again for the comparison below.
        std::string entry;
        // One character for each status, in the order of the list above. "/b/float exponent" has
        // its '1' at index 2, the status with mtime 1000, because 1000.0 equals it. "/b/ctime
        // below int64" has it at index 10: the number was read as a double, which is exactly
        // -2^63, the smallest signed value.
        const char* stands;
        // Left empty for entries that no status validates. Several would be hit by a careless
        // conversion: device -1 could wrap to the largest unsigned value, 2^64 as a float could be
        // taken as equal to 2^64 - 1, and true could pass for 1. All of these must miss.
        std::optional<std::string> hash;
    } rows[] = {
        {"/0/out of order", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/a/canonical", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/a/int64 edges", "{\"mtime_ns\":-9223372036854775808,\"ctime_ns\":9223372036854775807,\"st_dev\":18446744073709551615,\"st_ino\":18446744073709551615,\"size\":18446744073709551615,\"hash\":\"" + kHex + "\"}", "00000000010000", kHex},
        {"/a/member twice", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/a/members shuffled", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/a/minus zero", "{\"mtime_ns\":0,\"ctime_ns\":0,\"st_dev\":0,\"st_ino\":0,\"size\":0,\"hash\":\"" + kHex + "\"}", "00000000100000", kHex},
        {"/a/zeros", "{\"mtime_ns\":0,\"ctime_ns\":0,\"st_dev\":0,\"st_ino\":0,\"size\":0,\"hash\":\"" + kHex + "\"}", "00000000100000", kHex},
        {"/b/boolean", "{\"mtime_ns\":true,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/ctime below int64", "{\"mtime_ns\":1,\"ctime_ns\":-9.223372036854776e+18,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000001000", kHex},
        {"/b/dev past uint64", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":1.8446744073709552e+19,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/extra members", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\",\"aa\":[1,{\"mtime_ns\":4,\"hash\":2,\"b\":3}],\"zz\":1}", "10000000000000", kHex},
        {"/b/float exponent", "{\"mtime_ns\":1000.0,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00100000000000", kHex},
        {"/b/float five", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5.0,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/b/float fraction", "{\"mtime_ns\":1.5,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/float minus zero", "{\"mtime_ns\":-0.0,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00010000000000", kHex},
        {"/b/missing size", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/mtime past int64", "{\"mtime_ns\":9223372036854775808,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/negative dev", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":-1,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/negative inode", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":-4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/negative size", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":-5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/null member", "{\"mtime_ns\":null,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/b/text number", "{\"mtime_ns\":\"1\",\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "00000000000000", none},
        {"/c/hash empty", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"\"}", "00000000000000", none},
        {"/c/hash escapes", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"a\\u0000\\\"\\\\\\n\177é\"}", "10000000000000", "a\000\"\\\n\177é"s},
        {"/c/hash long", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0\"}", "10000000000000", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"},
        {"/c/hash number", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":7}", "00000000000000", none},
        {"/c/hash short", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"}", "10000000000000", "123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"/c/hash upper case", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}", "10000000000000", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"/d/array", "[1,2.5,\"x\",{\"size\":1,\"a\":2}]", "00000000000000", none},
        {"/d/empty array", "[]", "00000000000000", none},
        {"/d/empty object", "{}", "00000000000000", none},
        {"/d/float", "5.0", "00000000000000", none},
        {"/d/null", "null", "00000000000000", none},
        {"/d/number", "42", "00000000000000", none},
        {"/d/text", "\"texte\"", "00000000000000", none},
        {"/d/true", "true", "00000000000000", none},
        {"/e/control \001 del \177", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/e/duplicate key", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/e/escaped accent é and 😀", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"/e/quote \" and \\ and tab \011", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
        {"C:\\Tri\\Photos\\été.jpg", "{\"mtime_ns\":1,\"ctime_ns\":2,\"st_dev\":3,\"st_ino\":4,\"size\":5,\"hash\":\"" + kHex + "\"}", "10000000000000", kHex},
    };
    // Must hold before the loop: with equal sizes and each row's key found, the cache cannot
    // contain an entry that the table does not cover.
    ASSERT_EQ(cache.size(), std::size(rows));  // every row, the duplicate key once
    int hits = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // Checked first because at() throws on a missing key, which would end the test without
        // naming the row.
        ASSERT_TRUE(cache.count(row.key));
        EXPECT_EQ(cache.at(row.key), Json::parse(row.entry));
        for (std::size_t i = 0; i < std::size(statuses); ++i) {
            SCOPED_TRACE(i);
            const bool stands = row.stands[i] == '1';
            // A miss has to be an empty optional, whatever hash the entry holds.
            EXPECT_EQ(hash_cache_lookup(cache, row.key, statuses[i]), stands ? row.hash : none);
            // Adds 1 for true and 0 for false, so this is the number of expected matches over the
            // whole table.
            hits += stands;
        }
    }
    EXPECT_GT(hits, 10);  // the table reaches both answers

    // The validity rule on top: a stored hash that stands is returned
    // without reading the file, one that doesn't is replaced.
    const fs::path p = dir.write("photo.jpg", "content");
    std::error_code ec;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // A cache of its own for each row, so that an entry replaced in one round cannot affect
        // the next. The value is passed on in its stored form, not as JSON.
        HashCache one{{p.string(), cache.at(row.key)}};
        bool changed = false;
        // The status is the first of the list and not the real one of photo.jpg. The rule trusts
        // the status it is given, so the first character of each row tells the outcome.
        const auto h = hash_cache_apply(one, p.string(), p, FileStatus{1, 2, 3, 4, 5}, {}, changed, ec);
        const bool stood = row.stands[0] == '1';
        EXPECT_EQ(changed, !stood);
        // When the entry stands, the stored hash comes back although it is not the digest of
        // "content". Otherwise the file is read and its real digest is expected.
        EXPECT_EQ(h, stood ? row.hash : _calculer_hash_fichier(p, {}, ec));
    }
}
