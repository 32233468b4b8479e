#include "platform/json.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

TEST(JsonFiles, DamagedOrMissingFilesReadAsNothing) {
    TempDir dir;
    EXPECT_FALSE(quenza::read_json_file(dir / "missing.json").has_value());
    EXPECT_FALSE(quenza::read_json_file(dir.write("torn.json", "{\"a\": [1, 2")).has_value());
    EXPECT_FALSE(quenza::read_json_file(dir.write("empty.json", "")).has_value());
    auto bom = quenza::read_json_file(dir.write("bom.json", "\xEF\xBB\xBF{\"a\": 1}"));
    ASSERT_TRUE(bom.has_value());
    EXPECT_EQ((*bom)["a"], 1);
}

TEST(JsonFields, WrongTypesFallBack) {
    Json obj = {{"s", 5}, {"i", "7"}, {"b", 1}, {"n", 2.5}};
    EXPECT_EQ(quenza::json_string(obj, "s", "def"), "def");
    EXPECT_EQ(quenza::json_int(obj, "i", -1), -1);
    EXPECT_EQ(quenza::json_bool(obj, "b", false), false);
    EXPECT_DOUBLE_EQ(quenza::json_number(obj, "n"), 2.5);
    EXPECT_EQ(quenza::json_int(Json::array(), "i", 3), 3);
}
