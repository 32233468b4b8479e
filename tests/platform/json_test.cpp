#include "platform/json.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using quenza::Json;
using quenza::test::TempDir;

// Key order as inserted, 2-space indent, non-ASCII as is, int64 exact.
TEST(JsonWriter, ByteExactRecord) {
    Json rec = Json::object();
    rec["zeta"] = "Vidéos & Films";
    rec["alpha"] = static_cast<std::int64_t>(9007199254740993LL);  // 2^53 + 1
    rec["list"] = Json::array({1, "deux"});
    rec["nested"] = Json::object({{"b", true}, {"a", nullptr}});
    const std::string expected =
        "{\n"
        "  \"zeta\": \"Vidéos & Films\",\n"
        "  \"alpha\": 9007199254740993,\n"
        "  \"list\": [\n"
        "    1,\n"
        "    \"deux\"\n"
        "  ],\n"
        "  \"nested\": {\n"
        "    \"b\": true,\n"
        "    \"a\": null\n"
        "  }\n"
        "}";
    EXPECT_EQ(quenza::dump_json(rec), expected);
    auto back = quenza::parse_json(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)["alpha"].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_EQ(quenza::dump_json(*back), expected);
}

TEST(JsonWriter, InvalidUtf8DoesNotThrow) {
    Json rec = {{"name", std::string("bad\xff")}};
    EXPECT_NO_THROW(quenza::dump_json(rec));
}

TEST(JsonTruthy, Table) {
    struct Case {
        const char* text;
        bool truthy;
    };
    const Case cases[] = {{"null", false}, {"false", false}, {"true", true},  {"0", false},   {"0.0", false},
                          {"-1", true},    {"0.5", true},    {"\"\"", false}, {"\"x\"", true}, {"[]", false},
                          {"[0]", true},   {"{}", false},    {"{\"a\":0}", true}};
    for (const auto& c : cases) {
        auto v = quenza::parse_json(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(quenza::json_truthy(*v), c.truthy) << c.text;
    }
}

TEST(JsonFiles, MissingReadOrDamaged) {
    using quenza::JsonFileOutcome;
    namespace fs = std::filesystem;
    enum class Make { Nothing, File, Folder, DanglingLink, LinkToGood };
    const struct {
        const char* name;
        Make make;
        std::string content;
        JsonFileOutcome outcome;
        const char* document;  // the value read, as JSON text
    } rows[] = {
        {"missing", Make::Nothing, "", JsonFileOutcome::Absent, "null"},
        {"empty", Make::File, "", JsonFileOutcome::Damaged, "null"},
        {"open_brace", Make::File, "{", JsonFileOutcome::Damaged, "null"},
        {"torn", Make::File, "{\"a\": [1, 2", JsonFileOutcome::Damaged, "null"},
        {"bom_then_object", Make::File, "\xEF\xBB\xBF{\"a\": 1}", JsonFileOutcome::Read, "{\"a\": 1}"},
        {"bom_alone", Make::File, "\xEF\xBB\xBF", JsonFileOutcome::Damaged, "null"},
        {"array", Make::File, "[1, \"deux\"]", JsonFileOutcome::Read, "[1, \"deux\"]"},
        {"invalid_utf8", Make::File, "{\"a\": \"\xC3(\"}", JsonFileOutcome::Damaged, "null"},
        {"folder_in_its_place", Make::Folder, "", JsonFileOutcome::Damaged, "null"},
        {"link_to_nothing", Make::DanglingLink, "", JsonFileOutcome::Damaged, "null"},
        {"link_to_a_good_file", Make::LinkToGood, "{\"b\": 2}", JsonFileOutcome::Read, "{\"b\": 2}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const fs::path file = dir / "data.json";
        switch (r.make) {
            case Make::Nothing: break;
            case Make::File: dir.write("data.json", r.content); break;
            case Make::Folder: fs::create_directories(file / "inside"); break;
            case Make::DanglingLink: fs::create_symlink(dir / "gone.json", file); break;
            case Make::LinkToGood: fs::create_symlink(dir.write("good.json", r.content), file); break;
        }
        const auto read = quenza::read_json_file(file);
        EXPECT_EQ(read.outcome, r.outcome);
        EXPECT_EQ(static_cast<bool>(read), r.outcome == JsonFileOutcome::Read);
        EXPECT_EQ(read.absent(), r.outcome == JsonFileOutcome::Absent);
        EXPECT_EQ(read.damaged(), r.outcome == JsonFileOutcome::Damaged);
        EXPECT_EQ(read.error.empty(), r.outcome != JsonFileOutcome::Damaged) << read.error;
        EXPECT_EQ(read.value, Json::parse(r.document));
    }
}

namespace {

std::string arrays(int depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string objects(int depth, const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    return s + inner + std::string(depth, '}');
}

}  // namespace

// Nesting beyond 64 is refused, however it is built; depth counts only
// brackets outside strings and goes down again as containers close.
TEST(JsonDepth, ParseTable) {
    const std::string in_text = "\"" + std::string(100000, '[') + "\\\"{{{\"";
    const struct {
        const char* name;
        std::string text;
        bool read;
    } rows[] = {
        {"arrays_64", arrays(64), true},
        {"arrays_65", arrays(65), false},
        {"objects_64", objects(64), true},
        {"objects_65", objects(65), false},
        {"mixed_65", objects(32, arrays(33)), false},
        {"mixed_64", objects(32, arrays(32)), true},
        {"arrays_100000", arrays(100000), false},
        {"objects_100000", objects(100000), false},
        {"unclosed_100000", std::string(100000, '['), false},
        {"deep_inside_a_text", in_text, true},
        {"text_at_depth_64", arrays(64, in_text), true},
        {"siblings_each_64", "[" + arrays(63) + "," + arrays(63) + "," + objects(63) + "]", true},
        {"deep_after_a_sibling", "[" + arrays(10) + "," + arrays(64) + "]", false},
        {"deep_under_a_key", "{\"plan\":" + arrays(64) + "}", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto v = quenza::parse_json(r.text);
        EXPECT_EQ(v.has_value(), r.read);
        if (v) {
            EXPECT_EQ(quenza::dump_json(*v, -1).size(), r.text.size()) << "read as it stands";
        }
    }
}

// The range form with a callback counts depth through dropped values too:
// a reader dropping what it does not keep never walks deep input.
TEST(JsonDepth, DroppedValuesAreRefusedAsDeepAsKeptOnes) {
    const Json::parser_callback_t drop_arrays = [](int depth, Json::parse_event_t event, Json&) {
        return !(depth > 0 && event == Json::parse_event_t::array_start);
    };
    const std::string shallow = "[1, " + arrays(63) + ", {\"k\": 2}]";
    const std::string deep = "[1, " + arrays(64) + ", {\"k\": 2}]";
    const auto kept = quenza::parse_json(shallow.begin(), shallow.end(), drop_arrays);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, Json::parse("[1, {\"k\": 2}]"));
    EXPECT_FALSE(quenza::parse_json(deep.begin(), deep.end(), drop_arrays).has_value());
    const std::string not_json = "[1, 2";
    EXPECT_FALSE(quenza::parse_json(not_json.begin(), not_json.end(), drop_arrays).has_value());
}

TEST(JsonDepth, ADeepFileIsDamaged) {
    TempDir dir;
    const struct {
        const char* name;
        std::string content;
    } rows[] = {
        {"arrays", "{\"plan\": " + arrays(100000) + "}"},
        {"objects", "{\"code\": " + objects(100000) + "}"},
        {"bom_then_arrays", "\xEF\xBB\xBF" + arrays(65)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto read = quenza::read_json_file(dir.write(std::string(r.name) + ".json", r.content));
        EXPECT_TRUE(read.damaged());
        EXPECT_FALSE(read.error.empty());
        EXPECT_TRUE(read.value.is_null());
    }
}

TEST(JsonFields, WrongTypesFallBack) {
    Json obj = {{"s", 5}, {"i", "7"}, {"b", 1}, {"n", 2.5}};
    EXPECT_EQ(quenza::json_string(obj, "s", "def"), "def");
    EXPECT_EQ(quenza::json_int(obj, "i", -1), -1);
    EXPECT_EQ(quenza::json_bool(obj, "b", false), false);
    EXPECT_DOUBLE_EQ(quenza::json_number(obj, "n"), 2.5);
    EXPECT_EQ(quenza::json_int(Json::array(), "i", 3), 3);
}
