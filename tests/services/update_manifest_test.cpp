/*
 * Checks how a manifest body is read and judged, with no network involved. The first tests take
 * the building blocks one by one: canonical JSON text, strict reading, URL-safe base64, version
 * tuples and the text of other values. The Manifests tests then sign a payload and hand the body
 * to evaluer_manifeste, which joins the blocks: a body that is not JSON is Injoignable, a refused
 * reading or a bad signature is NonAuthentifiee, then the version is judged, and for a newer one
 * the download members. A changed payload must be signed again, or the signature failure hides the
 * rule under test.
 */
#include "services/update_manifest.h"

#include "sorting/settings.h"
#include "update_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quenza;
using namespace quenza::services;
using quenza::test::manifest_payload;
using quenza::test::TestKeyPair;

namespace {

// Signatures are checked against this text, so one differing character would make a genuine
// manifest fail. Keys are sorted, white space between tokens goes, and characters outside the
// range from space to ~ are escaped, DEL included, with lower-case hex digits.
TEST(CanonicalForm, Vectors) {
    // Keys sort by code point: U+FF61 comes before U+1F600, although the latter is written as d83d
    // de00 and d83d is smaller than ff61. Integers keep all their digits; -0 becomes 0 as an
    // integer, but -0.0 keeps its sign as a float.
    struct Row {
        const char* name;
        const char* input;
        const char* canonical;
    } rows[] = {
        {"keys_sorted", R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {"white_space_dropped", "{ \"a\" : [ 1 ,\n 2 ] ,\t\"b\" : { } }", R"({"a":[1,2],"b":{}})"},
        {"nested_sorted_arrays_kept",
         R"({"z":{"y":[3,{"b":true,"a":null}],"x":false}})",
         R"({"z":{"x":false,"y":[3,{"a":null,"b":true}]}})"},
        {"empty_containers", R"({"o":{},"a":[]})", R"({"a":[],"o":{}})"},
        {"short_escapes_slash_kept", R"({"s":"q\"b\\s\/\b\t\n\f\r"})", R"({"s":"q\"b\\s/\b\t\n\f\r"})"},
        {"controls_and_delete", R"(["\u0000\u0001\u001F\u007f~ "])", R"(["\u0000\u0001\u001f\u007f~ "])"},
        {"non_ascii_literal", "[\"é€\"]", R"(["\u00e9\u20ac"])"},
        {"non_ascii_escaped_upper", R"(["\u00E9"])", R"(["\u00e9"])"},
        {"astral_as_surrogates", "[\"😀\"]", R"(["\ud83d\ude00"])"},
        {"keys_in_code_point_order", "{\"😀\":4,\"｡\":3,\"é\":2,\"z\":1,\"a\":0,\"B\":0}",
         R"({"B":0,"a":0,"z":1,"\u00e9":2,"\uff61":3,"\ud83d\ude00":4})"},
        {"integers_exact",
         R"({"n":-42,"big":18446744073709551615,"min":-9223372036854775808,"z":-0})",
         R"({"big":18446744073709551615,"min":-9223372036854775808,"n":-42,"z":0})"},
        {"floats_shortest",
         "[1.0, 0.5, 0.0, -0.0, 1e16, 1.5e-5, 0.0001, 123.456, 1E2, 9999999999999998.0, 1e-7, 2.5e+20, 0.1]",
         "[1.0,0.5,0.0,-0.0,1e+16,1.5e-05,0.0001,123.456,100.0,9999999999999998.0,1e-07,2.5e+20,0.1]"},
        {"literals", "[true,false,null]", "[true,false,null]"},
    };
    for (const auto& r : rows) {
        const LectureJson lu = lire_json_strict(r.input);
        // ASSERT ends the test at a row that could not be read, since it would leave no value to
        // compare.
        ASSERT_EQ(lu.etat, EtatLecture::Ok) << r.name;
        EXPECT_EQ(json_canonique(lu.valeur), std::optional<std::string>(r.canonical)) << r.name;
    }
}

TEST(CanonicalForm, FloatTexts) {
    // The text is the shortest that reads back as the same double. Plain notation covers 0.0001 up
    // to just below 1e16, with ".0" added to whole values; outside that, the exponent has a sign
    // and at least two digits. 1234567890123456.7 is stored as ...456.75, because doubles of that
    // size lie 0.25 apart, and its shortest text ends in .8.
    struct Row {
        double x;
        const char* text;
    } rows[] = {
        {1.0, "1.0"},         {-2.5, "-2.5"},       {1e16, "1e+16"},         {1e22, "1e+22"},
        {1.5e-5, "1.5e-05"},  {1e-5, "1e-05"},      {0.0001, "0.0001"},      {123456789.0, "123456789.0"},
        {0.1 + 0.2, "0.30000000000000004"},         {1234567890123456.7, "1234567890123456.8"},
        {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.5e-7, "-1.5e-07"}, {0.0, "0.0"},         {-0.0, "-0.0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(texte_flottant(r.x), r.text) << r.text;
    }
}

TEST(StrictReading, RefusesWhatNoSignedManifestHolds) {
    // 64 nested arrays are the deepest input still read; the 65th level is refused.
    const std::string profond_64 = std::string(64, '[') + std::string(64, ']');
    const std::string profond_65 = std::string(65, '[') + std::string(65, ']');
    // PasJson means the text is not JSON, Refuse that it is JSON which cannot be taken at face
    // value; evaluer_manifeste gives the two different codes. Duplicate keys count within one
    // object, so the same key in two sibling objects is fine. Integers must fit 64 bits: 2^64 - 1
    // passes and 2^64 is refused, as reading it as a float would lose digits that the canonical
    // text needs.
    struct Row {
        const char* name;
        std::string input;
        EtatLecture etat;
    } rows[] = {
        {"plain_object", R"({"a":1})", EtatLecture::Ok},
        {"duplicate_key", R"({"version":"1.9","version":"1.0"})", EtatLecture::Refuse},
        {"duplicate_key_same_value", R"({"a":1,"a":1})", EtatLecture::Refuse},
        {"duplicate_key_nested", R"({"x":[{"k":1,"k":2}]})", EtatLecture::Refuse},
        {"same_key_in_two_objects", R"({"a":{"k":1},"b":{"k":1}})", EtatLecture::Ok},
        {"largest_unsigned", R"({"a":18446744073709551615})", EtatLecture::Ok},
        {"integer_beyond_64_bits", R"({"a":18446744073709551616})", EtatLecture::Refuse},
        {"negative_beyond_64_bits", R"({"a":-9223372036854775809})", EtatLecture::Refuse},
        {"float_overflow", R"({"a":1e400})", EtatLecture::Refuse},
        {"deep_64", profond_64, EtatLecture::Ok},
        {"deep_65", profond_65, EtatLecture::Refuse},
        {"not_json", "<html>", EtatLecture::PasJson},
        {"nan_literal", R"({"a":NaN})", EtatLecture::PasJson},
        {"trailing_garbage", R"({"a":1} x)", EtatLecture::PasJson},
        {"lone_surrogate", R"(["\ud800"])", EtatLecture::PasJson},
        {"empty", "", EtatLecture::PasJson},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(lire_json_strict(r.input).etat, r.etat) << r.name;
    }
}

TEST(Base64, StrictUrlSafe) {
    // Padding may be given or left out, but the rest is strict. "aGk" holds 18 bits for the 16 of
    // "hi"; k is 36, 100100 in binary, so the two spare bits are zero. In "aGl" the l is 37,
    // 100101, which sets a spare bit and is refused; otherwise two texts would decode to the same
    // bytes.
    struct Row {
        const char* name;
        const char* input;
        // An empty optional means refused, which differs from the empty string that "" decodes to.
        std::optional<std::string> bytes;
    } rows[] = {
        {"no_padding", "aGk", std::string("hi")},
        {"padding_given", "aGk=", std::string("hi")},
        {"two_padding", "aA==", std::string("h")},
        {"two_padding_left_out", "aA", std::string("h")},
        {"url_alphabet", "-_8", std::string("\xfb\xff")},
        {"empty", "", std::string()},
        {"standard_alphabet_refused", "+/8", std::nullopt},
        {"inner_space", "aG k", std::nullopt},
        {"trailing_newline", "aGk\n", std::nullopt},
        {"padding_inside", "aA==aA==", std::nullopt},
        {"three_padding", "a===", std::nullopt},
        {"impossible_length", "aGkaG", std::nullopt},
        {"stray_bits", "aGl", std::nullopt},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(_b64decode(r.input), r.bytes) << r.name;
    }
}

TEST(Versions, Parsing) {
    using V = std::optional<VersionTuple>;
    // One to four parts of at most six digits each, with the missing parts set to 0. A value that
    // is not text goes through its text first: 1.25 reads as "1.25" and gives 1 and 25, while 0
    // has an empty text and true has "True", so neither is a version.
    struct Row {
        const char* name;
        Json value;
        V tuple;
    } rows[] = {
        {"three_parts", "1.2.3", VersionTuple{1, 2, 3, 0}},
        {"one_part", "7", VersionTuple{7, 0, 0, 0}},
        {"four_parts", "1.2.3.4", VersionTuple{1, 2, 3, 4}},
        {"spaces_around", " 1.2.0 ", VersionTuple{1, 2, 0, 0}},
        {"leading_zeros", "01.002", VersionTuple{1, 2, 0, 0}},
        {"six_digits", "999999", VersionTuple{999999, 0, 0, 0}},
        {"number_value", 1.25, VersionTuple{1, 25, 0, 0}},
        {"integer_value", 2, VersionTuple{2, 0, 0, 0}},
        {"seven_digits", "1234567", std::nullopt},
        {"five_parts", "1.2.3.4.5", std::nullopt},
        {"empty_part", "1..2", std::nullopt},
        {"suffix", "1.2.3-beta", std::nullopt},
        {"empty", "", std::nullopt},
        {"null", nullptr, std::nullopt},
        {"zero", 0, std::nullopt},
        {"true", true, std::nullopt},
        {"non_ascii_digit", "\xd9\xa1.2", std::nullopt},
        {"inner_space", "1. 2", std::nullopt},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(_version_tuple(r.value), r.tuple) << r.name;
    }
    // Parts compare as numbers: 10 is above 9, although "1.10" sorts before "1.9" as text.
    EXPECT_GT(*_version_tuple("1.10"), *_version_tuple("1.9"));
    EXPECT_EQ(*_version_tuple("1.2"), *_version_tuple("1.2.0.0"));
}

TEST(ValueTexts, FormsOfNonTextValues) {
    EXPECT_EQ(texte_de_valeur("abc"), "abc");
    EXPECT_EQ(texte_de_valeur(12), "12");
    EXPECT_EQ(texte_de_valeur(1.5), "1.5");
    // Capital T, so a boolean cannot pass for a number or for the JSON literal.
    EXPECT_EQ(texte_de_valeur(true), "True");
    // Null, false, both zeros, empty text and empty containers all give "", so callers can treat
    // them like an absent member.
    for (const Json& vide : {Json(nullptr), Json(false), Json(0), Json(0.0), Json(""), Json::array(), Json::object()}) {
        EXPECT_EQ(texte_de_valeur(vide), "") << vide.dump();
    }
}

struct Manifests : testing::Test {
    TestKeyPair keys;

    // An indent of -1 gives the compact form on one line.
    std::string signe(const Json& payload, int indent = -1) const {
        return keys.signed_manifest(payload).dump(indent);
    }
    // The key comes from the same pair that signe() uses, so a body from signe() passes the
    // signature check and the test sees what comes after it.
    VerificationMaj eval(const std::string& body, const std::string& running = "1.1.3") const {
        return evaluer_manifeste(body, running, keys.public_b64());
    }
};

TEST_F(Manifests, SignedManifestVerifiesWhateverItsLayout) {
    Json payload = manifest_payload();
    // An accented letter, a nested object and a float make the signature depend on escaping, key
    // order and number format all at once.
    payload["notes"] = "Été";
    payload["extra"] = Json{{"b", 1}, {"a", {1.5, "x"}}};
    const Json signe_json = keys.signed_manifest(payload);

    // Members in reverse order, with the é written as an escape.
    std::string inverse = "{";
    std::vector<std::string> parties;
    for (auto it = signe_json.begin(); it != signe_json.end(); ++it) {
        // Inserting at the front reverses the order of the members, and the last argument of
        // dump() makes it escape non-ASCII characters.
        parties.insert(parties.begin(), Json(it.key()).dump() + " :\n  " + it.value().dump(-1, ' ', true));
    }
    // The first member gets no separator; the others get a comma and a CRLF line break, one more
    // layout the reader has to accept.
    for (std::size_t i = 0; i < parties.size(); ++i) inverse += (i ? ",\r\n" : "") + parties[i];
    inverse += "}";
    // Makes sure the body really contains the escape, or the third row would not test what its
    // name says.
    ASSERT_NE(inverse.find("\\u00e9"), std::string::npos);

    struct Row {
        const char* name;
        std::string body;
    } rows[] = {
        {"compact", signe_json.dump()},
        {"indented", signe_json.dump(4)},
        {"reordered_escaped", inverse},
    };
    for (const auto& r : rows) {
        const VerificationMaj v = eval(r.body);
        EXPECT_TRUE(v.ok) << r.name << " " << v.code;
        EXPECT_EQ(v.code, CodeMaj::Disponible) << r.name;
        // Stops here if there is no payload, because the next line dereferences it.
        ASSERT_TRUE(v.payload) << r.name;
        EXPECT_EQ(v.payload->notes, "Été") << r.name;
    }
}

TEST_F(Manifests, AnyChangeAddedOrDuplicatedMemberFails) {
    const Json bon = keys.signed_manifest(manifest_payload());
    const std::string texte = bon.dump();
    const std::string sig = bon["signature"];
    // Works on a copy of the signed manifest and does not sign again, so the old signature no
    // longer covers the change.
    auto avec = [&](const std::function<void(Json&)>& f) {
        Json j = bon;
        f(j);
        return j.dump();
    };
    // A member the evaluation has no use for is still covered by the signature. Turning size 1000
    // into 1000.0 changes the canonical text, so it fails as well. In the duplicate rows the
    // signed value comes last, so a reader keeping the last one would miss the tampering. Cutting
    // the signature to 84 characters still leaves clean base64, for 63 bytes, so there the lost
    // bytes are what fails.
    struct Row {
        const char* name;
        std::string body;
    } rows[] = {
        {"version_changed", avec([](Json& j) { j["version"] = "1.3.0"; })},
        {"unused_member_changed", avec([](Json& j) { j["released_at"] = "2025-03-02"; })},
        {"member_added", avec([](Json& j) { j["x"] = 1; })},
        {"member_removed", avec([](Json& j) { j.erase("notes"); })},
        {"integer_became_float", avec([](Json& j) { j["size"] = 1000.0; })},
        {"duplicate_before", "{\"version\":\"1.9.0\"," + texte.substr(1)},
        {"duplicate_same_value", "{\"size\":1000," + texte.substr(1)},
        {"duplicate_signature", "{\"signature\":\"" + sig + "\"," + texte.substr(1)},
        {"other_key", TestKeyPair().signed_manifest(manifest_payload()).dump()},
        {"signature_absent", avec([](Json& j) { j.erase("signature"); })},
        {"signature_empty", avec([](Json& j) { j["signature"] = ""; })},
        {"signature_null", avec([](Json& j) { j["signature"] = nullptr; })},
        {"signature_not_text", avec([](Json& j) { j["signature"] = 12; })},
        {"signature_standard_alphabet", avec([&](Json& j) { j["signature"] = "+" + sig.substr(1); })},
        {"signature_short", avec([&](Json& j) { j["signature"] = sig.substr(0, 84); })},
        {"signature_long", avec([&](Json& j) { j["signature"] = sig + "AAAA"; })},
        {"array_body", "[" + texte + "]"},
        {"huge_integer_elsewhere", "{\"n\":99999999999999999999," + texte.substr(1)},
    };
    for (const auto& r : rows) {
        const VerificationMaj v = eval(r.body);
        EXPECT_FALSE(v.ok) << r.name;
        // The payload stays empty on failure, so a caller cannot act on content that was not
        // authenticated.
        EXPECT_FALSE(v.payload) << r.name;
        EXPECT_EQ(v.code, CodeMaj::NonAuthentifiee) << r.name;
    }
}

TEST_F(Manifests, SignatureWithOrWithoutPaddingVerifies) {
    const Json bon = keys.signed_manifest(manifest_payload());
    // The signature comes without padding; none, one or two "=" must all verify.
    for (const char* pad : {"", "=", "=="}) {
        Json j = bon;
        j["signature"] = j["signature"].get<std::string>() + pad;
        EXPECT_TRUE(eval(j.dump()).ok) << "padding " << pad;
    }
}

TEST_F(Manifests, KeyProblemsAreNotAuthenticated) {
    const std::string body = signe(manifest_payload());
    const std::string cle = keys.public_b64();
    // An empty key, one cut short, one with extra bytes and one with a foreign character are
    // refused. Spaces around a good key are trimmed, so the last entry must pass.
    for (const std::string& k : {std::string(), cle.substr(0, 42), cle + "AAAA", cle + "!", "  " + cle + " "}) {
        const VerificationMaj v = evaluer_manifeste(body, "1.1.3", k);
        if (k == "  " + cle + " ") {
            EXPECT_TRUE(v.ok) << "a key setting with spaces around still reads";
        } else {
            EXPECT_EQ(v.code, CodeMaj::NonAuthentifiee) << k;
        }
    }
}

TEST_F(Manifests, BodyThatIsNotJsonCannotBeReached) {
    EXPECT_EQ(eval("<html>").code, CodeMaj::Injoignable);
    EXPECT_EQ(eval("").code, CodeMaj::Injoignable);
    // An empty object is valid JSON, so the host counts as reached; what it lacks is a signature.
    EXPECT_EQ(eval("{}").code, CodeMaj::NonAuthentifiee);
}

TEST_F(Manifests, VersionRules) {
    struct Row {
        const char* name;
        Json version;
        std::string running;
        bool ok;
        CodeMaj code;
    } rows[] = {
        {"newer_minor", "1.2", "1.1.3", true, CodeMaj::Disponible},
        {"same_with_build", "1.1.3.0", "1.1.3", true, CodeMaj::AJour},
        {"older", "1.1.2", "1.1.3", true, CodeMaj::AJour},
        {"ten_after_nine", "1.10", "1.9", true, CodeMaj::Disponible},
        {"other_major_up", "2.0.0", "1.1.3", false, CodeMaj::Invalide},
        {"other_major_down", "0.9", "1.1.3", false, CodeMaj::Invalide},
        {"malformed", "1..2", "1.1.3", false, CodeMaj::Invalide},
        {"absent", nullptr, "1.1.3", false, CodeMaj::Invalide},
        {"running_malformed", "1.2", "1.1.3-beta", false, CodeMaj::Invalide},
    };
    for (const auto& r : rows) {
        Json p = manifest_payload();
        // A null in the table stands for a member taken out before signing.
        if (r.version.is_null()) {
            p.erase("version");
        } else {
            p["version"] = r.version;
        }
        const VerificationMaj v = eval(signe(p), r.running);
        EXPECT_EQ(v.ok, r.ok) << r.name;
        EXPECT_EQ(v.code, r.code) << r.name;
        // A payload is present exactly when the result is ok, for an up-to-date answer too.
        EXPECT_EQ(v.payload.has_value(), r.ok) << r.name;
    }
}

TEST_F(Manifests, UpToDateLeavesDownloadMembersUnexamined) {
    // Address, hash and size are all missing. For a newer version that would be Incomplet, but
    // here there is nothing to download.
    Json p = Json{{"version", "1.1.3"}};
    const VerificationMaj v = eval(signe(p));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.code, CodeMaj::AJour);
    // Apart from the version, the expected record keeps its defaults, so update_available must
    // stay false.
    UpdateCheckResult attendu;
    attendu.target_version = "1.1.3";
    EXPECT_EQ(*v.payload, attendu);
}

TEST_F(Manifests, DownloadMembersOfAnAvailableUpdate) {
    // The size must be a JSON integer from 1 to the limit inclusive; 1000.0, "1000" and true are
    // refused although they could be converted. The 64-bit maximum must not wrap to a negative
    // number or slip through.
    struct Row {
        const char* name;
        const char* member;
        Json value;
        bool ok;
    } rows[] = {
        {"size_at_limit", "size", MAX_UPDATE_DOWNLOAD_BYTES, true},
        {"size_one", "size", 1, true},
        {"size_above_limit", "size", MAX_UPDATE_DOWNLOAD_BYTES + 1, false},
        {"size_zero", "size", 0, false},
        {"size_negative", "size", -5, false},
        {"size_float", "size", 1000.0, false},
        {"size_text", "size", "1000", false},
        {"size_boolean", "size", true, false},
        {"size_huge_unsigned", "size", std::uint64_t{18446744073709551615u}, false},
        {"size_absent", "size", nullptr, false},
        {"url_http", "download_url", "http://updates.example/a.exe", false},
        {"url_capitals", "download_url", "HTTPS://updates.example/a.exe", true},
        {"url_absent", "download_url", nullptr, false},
        {"hash_63", "sha256", std::string(63, 'a'), false},
        {"hash_65", "sha256", std::string(65, 'a'), false},
        {"hash_not_hex", "sha256", std::string(63, 'a') + "g", false},
        {"hash_absent", "sha256", nullptr, false},
    };
    for (const auto& r : rows) {
        Json p = manifest_payload();
        if (r.value.is_null()) {
            p.erase(r.member);
        } else {
            p[r.member] = r.value;
        }
        // Signed after the change, so a refusal comes from the member itself and not from the
        // signature.
        const VerificationMaj v = eval(signe(p));
        EXPECT_EQ(v.ok, r.ok) << r.name;
        EXPECT_EQ(v.code, r.ok ? CodeMaj::Disponible : CodeMaj::Incomplet) << r.name;
    }
}

TEST_F(Manifests, ResultFieldsAreCleanedAsRead) {
    Json p = manifest_payload(" 1.2.0 ");
    p["sha256"] = "  " + std::string(64, 'A') + "\n";
    p["download_url"] = "  HTTPS://Updates.Example/Setup.EXE ";
    std::string notes;
    // Each é takes two bytes in UTF-8, so the notes have 1200 bytes. The cut at 1000 bytes leaves
    // 500 whole letters.
    for (int i = 0; i < 600; ++i) notes += "é";
    p["notes"] = notes;
    p.erase("released_at");
    const VerificationMaj v = eval(signe(p));
    ASSERT_TRUE(v.ok) << v.code;
    const UpdateCheckResult& r = *v.payload;
    EXPECT_TRUE(r.update_available);
    // The version keeps its spaces, although they were ignored when it was compared. The hash is
    // trimmed and put in lower case; the address is trimmed but keeps its capitals, since a path
    // can depend on case.
    EXPECT_EQ(r.target_version, " 1.2.0 ");
    EXPECT_EQ(r.sha256, std::string(64, 'a'));
    EXPECT_EQ(r.download_url, "HTTPS://Updates.Example/Setup.EXE");
    EXPECT_EQ(r.notes, notes.substr(0, 1000));
    EXPECT_EQ(r.released_at, "");
    EXPECT_EQ(r.size, 1000);
}

}  // namespace
