#include "sorting/hash_cache.h"

#include "sorting/durable_write.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::sorting;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

std::size_t open_fd_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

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
    fs::path p = dir.write("big.bin", std::string(3 * 1048576 + 10, 'x'));
    const std::size_t fds_before = open_fd_count();
    int calls = 0;
    std::error_code ec;
    auto h = _calculer_hash_fichier(p, [&] { return ++calls < 3; }, ec);
    EXPECT_FALSE(h.has_value());
    EXPECT_FALSE(ec);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(open_fd_count(), fds_before);
}

TEST(ContentHash, FileSystemErrorsReachTheCaller) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    std::error_code ec;
    EXPECT_FALSE(_calculer_hash_fichier(dir / "missing.jpg", {}, ec).has_value());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(_calculer_hash_fichier(dir / "folder", {}, ec).has_value());
    EXPECT_TRUE(ec);
}

TEST(ContentHash, EqualBytesEqualHashAndAnEditedByteChangesIt) {
    TempDir dir;
    using namespace std::string_literals;
    const std::string jpeg = "\xFF\xD8\xFF\xE1" "Exif\0\0" "2021:05:04 10:00:00" "\xFF\xD9"s;
    fs::path a = dir.write("a.jpg", jpeg);
    fs::path b = dir.write("copy of a.jpg", jpeg);
    std::string edited = jpeg;
    edited[13] = '2';  // the EXIF year 2021 -> 2022
    fs::path c = dir.write("c.jpg", edited);
    std::error_code ec;
    EXPECT_EQ(_calculer_hash_fichier(a, {}, ec), _calculer_hash_fichier(b, {}, ec));
    EXPECT_NE(_calculer_hash_fichier(a, {}, ec), _calculer_hash_fichier(c, {}, ec));
}

TEST(HashCacheFile, DamagedFilesLoadAsEmpty) {
    TempDir dir;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path f = dir.write(std::string(c.name) + ".json", c.bytes);
        EXPECT_TRUE(charger_cache_hashes_depuis(f).empty());
        EXPECT_EQ(read_file(f), c.bytes);  // left for the next save to replace
    }
    EXPECT_TRUE(charger_cache_hashes_depuis(dir / "missing.json").empty());
}

TEST(HashCacheFile, ExactBytesAndRoundTripWith64BitValues) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    fs::create_directories(CACHE_HASHES_FILE().parent_path());

    HashCache cache;
    FileStatus big{1'700'000'000'123'456'789LL, -1'234'567'890'123LL, 18'446'744'073'709'551'615ULL,
                   9'223'372'036'854'775'809ULL, 5'000'000'000ULL};
    hash_cache_update(cache, "C:\\Tri\\Photos\\été.jpg", big, std::string(64, 'a'));
    hash_cache_update(cache, "/srv/a\"b\x01.txt", FileStatus{1, 2, 3, 4, 0}, std::string(64, 'b'));
    _sauvegarder_cache_hashes(cache);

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
    EXPECT_EQ(names_in(CACHE_HASHES_FILE().parent_path()), std::vector<std::string>{"hash_cache.json"});

    HashCache back = _charger_cache_hashes();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(hash_cache_lookup(back, "C:\\Tri\\Photos\\été.jpg", big), std::string(64, 'a'));
    FileStatus off_by_one = big;
    off_by_one.st_ino -= 1;
    EXPECT_FALSE(hash_cache_lookup(back, "C:\\Tri\\Photos\\été.jpg", off_by_one));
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
        if (i % 500 == 0) {
            hash_cache_update(cache, "/photos/\xff" + std::to_string(i), FileStatus{1, 1, 1, 1, 1}, std::string(64, 'b'));
        }
    }
    const std::string text = cache_hashes_texte(cache);
    ASSERT_GT(text.size(), 3u * 64 * 1024);
    ASSERT_TRUE(sauvegarder_cache_hashes_vers(cache, f));
    EXPECT_EQ(read_file(f), text);
    EXPECT_EQ(charger_cache_hashes_depuis(f).size(), 2000u);
}

TEST(HashCacheFile, AnEntryThatCannotBeWrittenIsLeftOutNotTheWholeSave) {
    TempDir dir;
    fs::path f = dir / "hash_cache.json";
    HashCache cache;
    hash_cache_update(cache, "/photos/ok.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'c'));
    hash_cache_update(cache, "/photos/\xff\xfe.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'd'));
    hash_cache_update(cache, "/photos/bad-value.jpg", FileStatus{1, 1, 1, 1, 1}, "\xc3(");
    ASSERT_TRUE(sauvegarder_cache_hashes_vers(cache, f));
    HashCache back = charger_cache_hashes_depuis(f);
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
        fs::path f = dir.write("hash_cache.json", "{\"old\": 1}");
        if (c.folder_at_temporary) {
            fs::create_directory(pid_temp_path(f));
        }
        HashCache cache;
        hash_cache_update(cache, "/new.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'e'));
        ScopedDurableWriteFault fault([&](DurableWriteStep step, const fs::path&) {
            return step == c.failing_step ? std::make_error_code(std::errc::io_error) : std::error_code{};
        });
        EXPECT_FALSE(sauvegarder_cache_hashes_vers(cache, f));
        EXPECT_EQ(read_file(f), "{\"old\": 1}");
        EXPECT_EQ(fs::exists(pid_temp_path(f)), c.folder_at_temporary);
    }
}

TEST(HashCacheFile, SaveIntoAMissingFolderWritesNothingAndReturns) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", (dir / "not-there").string());
    HashCache cache;
    hash_cache_update(cache, "/a.jpg", FileStatus{1, 1, 1, 1, 1}, std::string(64, 'f'));
    _sauvegarder_cache_hashes(cache);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(HashCacheRule, EntryStandsOnlyWhileEveryStatusValueMatches) {
    TempDir dir;
    fs::path p = dir.write("photo.jpg", "content");
    std::error_code ec;
    FileStatus st = *file_status(p, ec);
    const std::string key = p.string();
    const std::string stored(64, '7');  // not the real digest: a hit proves the file was not read

    auto base = HashCacheEntry::from_status(st, stored).to_json();
    const struct {
        const char* name;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HashCache cache;
        Json e = base;
        c.change(e);
        cache[key] = e;
        bool changed = false;
        auto h = hash_cache_apply(cache, key, p, st, {}, changed, ec);
        ASSERT_FALSE(ec);
        ASSERT_TRUE(h.has_value());
        if (c.valid) {
            EXPECT_EQ(*h, stored);
            EXPECT_FALSE(changed);
        } else {
            EXPECT_EQ(*h, *_calculer_hash_fichier(p, {}, ec));
            EXPECT_TRUE(changed);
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
    EXPECT_FALSE(hash_cache_apply(cache, p.string(), p, st, [] { return false; }, changed, ec).has_value());
    EXPECT_FALSE(ec);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(cache.empty());
}
