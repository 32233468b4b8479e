/*
 * Feeds fixed inputs to three text helpers of the enterprise page: the time elapsed since a stamp,
 * a stamp turned into a readable date, and a path shortened to a length. The current time is
 * passed in, so the elapsed texts do not depend on the machine's clock. Input that cannot be read
 * is no error: the first helper answers with an empty text, the second with its input.
 */
#include "enterprise/display_helpers.h"

#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

namespace quenza::enterprise {
namespace {

const Json& en() { return texts::_ent_textes(texts::EN); }

QDateTime at(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

TEST(ElapsedText, ThresholdsAreStrictAndRoundDown) {
    const QDateTime now = at(2024, 3, 10, 12, 0, 0);
    struct Row {
        const char* name;
        qint64 seconds_ago;
        const char* expected;
    } rows[] = {
        {"89 s", 89, "just now"},        {"90 s", 90, "1 min ago"},       {"3599 s", 3599, "59 min ago"},
        {"3600 s", 3600, "1 h ago"},     {"86399 s", 86399, "23 h ago"},  {"86400 s", 86400, "1 d ago"},
        {"ten days", 864000, "10 d ago"}, {"in the future", -500, "just now"},
    };
    for (const Row& r : rows) {
        // Each stamp is counted back from now, so -500 lands 500 s in the future and must read
        // like a fresh one.
        const std::string iso = now.addSecs(-r.seconds_ago).toString("yyyy-MM-ddTHH:mm:ss").toStdString();
        EXPECT_EQ(_ent_quand(iso, en(), now), r.expected) << r.name;
    }
    // 11:58:29.5 is 90.5 s before noon, just past the 90 s threshold. A date alone counts from
    // midnight, here 36 h, which rounds down to one day.
    EXPECT_EQ(_ent_quand("2024-03-10 11:58:29.5", en(), now), "1 min ago");
    EXPECT_EQ(_ent_quand("2024-03-09", en(), now), "1 d ago");
    EXPECT_EQ(_ent_quand("2024-03-10T11:59", en(), now), "just now");
    EXPECT_EQ(_ent_quand("2024-03-10T11:00:00", texts::_ent_textes(texts::FR), now), "il y a 1 h");
    EXPECT_EQ(_ent_quand("2024-03-01T12:00:00", texts::_ent_textes(texts::IT), now), "9 g fa");
}

TEST(ElapsedText, UnreadableStampsAndStampsWithAnOffsetGiveNothing) {
    const QDateTime now = at(2024, 3, 10, 12, 0, 0);
    for (const char* iso : {"", "hier", "2024-02-30T10:00:00", "2024-03-10T25:00:00", "2024-03-10T10:00:00Z",
                            "2024-03-10T10:00:00+01:00", "2024-03-10T10:00:00-0500", "10/03/2024", "2024-3-1",
                            "２０２４-03-10"}) {
        EXPECT_EQ(_ent_quand(iso, en(), now), "") << iso;
    }
}

TEST(ElapsedText, ADaylightSavingChangeDoesNotShiftTheCount) {
    // Across the spring change in Europe the wall clocks are 1 h apart.
    const QDateTime now = at(2024, 3, 31, 3, 30, 0);
    // The written clock times are subtracted as they stand: 02:30 to 03:30 gives 60 min.
    EXPECT_EQ(_ent_quand("2024-03-31T02:30:00", en(), now), "1 h ago");
    EXPECT_EQ(_ent_quand("2024-10-27T02:10:00", en(), at(2024, 10, 27, 3, 5, 0)), "55 min ago");
}

TEST(ReadableDate, FormatsOrGivesTheInputBack) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"2024-03-05T14:07:09", "05/03/2024 14:07"}, {"2024-03-05", "05/03/2024 00:00"},
        {"2024-03-05 14:07:59.999", "05/03/2024 14:07"}, {"2024-03-05T14:07:09+02:00", "05/03/2024 14:07"},
        {"2024-12-31T23:59Z", "31/12/2024 23:59"},  {"demain", "demain"},
        {"", ""},                                    {"2024-13-01", "2024-13-01"},
    };
    // An offset is dropped without conversion: 14:07:09+02:00 stays 14:07.
    for (const Row& r : rows) {
        EXPECT_EQ(_ent_date_lisible(r.in), r.out) << r.in;
    }
}

TEST(ShortPath, CutsInTheMiddleByCodePoints) {
    const std::string p78(78, 'a');
    EXPECT_EQ(_ent_chemin_court(p78), p78);
    std::string p79;
    for (int i = 0; i < 79; ++i) p79 += static_cast<char>('A' + i % 26);
    const std::string s = _ent_chemin_court(p79);
    // 28 characters, 3 for the spaced ellipsis and 47 from the end make 78, the default limit.
    EXPECT_EQ(s, p79.substr(0, 28) + " \u2026 " + p79.substr(79 - 47));
    EXPECT_EQ(QString::fromStdString(s).toUcs4().size(), 78);
    const std::string p100(100, 'b');
    // A limit of 60 keeps the 28 at the start and leaves 60 - 28 - 3 = 29 for the end.
    const std::string s60 = _ent_chemin_court(p100, 60);
    EXPECT_EQ(s60, std::string(28, 'b') + " \u2026 " + std::string(29, 'b'));
    EXPECT_EQ(_ent_chemin_court(""), "");

    // Emoji and accented letters are never split: the cut counts characters.
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "📁é";
    const std::string w = _ent_chemin_court(wide);
    // Counted in code points, because an emoji takes two units in a QString.
    const auto points = QString::fromStdString(w).toUcs4();
    EXPECT_EQ(points.size(), 78);
    EXPECT_EQ(points[0], U'📁');
    EXPECT_EQ(points[27], U'é');
    EXPECT_EQ(points.back(), U'é');
    EXPECT_EQ(points[points.size() - 2], U'📁');

    // Too short for both ends: never longer than asked.
    EXPECT_EQ(_ent_chemin_court(p100, 10), std::string(10, 'b'));
}

}  // namespace
}  // namespace quenza::enterprise
