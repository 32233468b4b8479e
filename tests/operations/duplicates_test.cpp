/*
 * Checks the rule that picks the older of two files with the same content, then the readers of
 * capture date and creation time it draws on. The comparison is settled by the first level that
 * separates the files: differing capture dates when both are images that have one, then creation
 * time, then modification time, and on a full tie the existing file stands as the older. Real
 * files are written to temporary folders with their modification times set, while creation times
 * mostly come from a table installed in the fake context, so a row can set each level on its own.
 */
#include "operations/duplicates.h"

#include "sorting/date_fixtures.h"
#include "sorting/date_reader.h"
#include "sorting/fake_operation_context.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
namespace fx = quenza::test::fixtures;
using quenza::SortDate;
using quenza::test::FakeOperationContext;
using quenza::test::TempDir;

namespace {

// The optional is dereferenced unchecked, so callers must pass a real calendar date.
SortDate date(int y, int m, int d, int h = 12) { return *SortDate::from_parts(y, m, d, h, 0, 0); }

// The spaces around the equals sign are deliberate input: rows that expect a date from this text
// also require the scan to accept them. The result is a bare packet, which most rows write as the
// whole file, with no image around it.
std::string xmp_attr(const std::string& value, char quote = '"') {
    return "<x:xmpmeta><rdf:Description exif:DateTimeOriginal = " + std::string(1, quote) + value +
           std::string(1, quote) + "/></x:xmpmeta>";
}

// Creation times by file name, as the run's context would report them;
// files not listed have none (the tie-break reads 0).
struct Creation {
    // Keyed by bare file name, so two files of the same name in different folders would share one
    // time.
    std::map<std::string, std::int64_t> ns;
    // The map is copied into the callback, which therefore outlives this object; a later change to
    // `ns` has no effect until `install` is called again.
    void install(FakeOperationContext& ctx) const {
        ctx.creation = [m = ns](const fs::path& p) -> std::optional<std::int64_t> {
            auto it = m.find(p.filename().string());
            if (it == m.end()) return std::nullopt;
            return it->second;
        };
    }
};

class TieBreak : public ::testing::Test {
protected:
    void SetUp() override { quenza::sorting::init_date_reader(); }
    TempDir dir;
    FakeOperationContext ctx;
};

}  // namespace

// Each row: two files (name, content, mtime, creation); the expected answer
// to "is the incoming file older?".
TEST_F(TieBreak, DecisionTable) {
    struct File {
        std::string name;
        std::string content;
        SortDate mtime;
        std::int64_t creation;
    };
    struct Row {
        const char* why;
        File incoming;
        File existing;
        bool expected;
    };
    // Only the order of these two values matters to the rows.
    const std::int64_t early = 1'000'000'000'000'000'000LL;
    const std::int64_t late = early + 1'000'000'000LL;
    // Each row sets the levels against each other so that one alone can give the answer. In the
    // first, the incoming file is later by creation and by modification time, so true can only
    // come from 2018 being before 2019. In the second, its 2001 capture date would win if it
    // counted, but the other image has none, so late against early gives false.
    const Row rows[] = {
        {"image capture dates differ: the earlier capture wins whatever the times",
         {"in.jpg", xmp_attr("2018-01-01T10:00:00"), date(2024, 1, 1), late},
         {"ex.jpg", xmp_attr("2019-01-01T10:00:00"), date(2010, 1, 1), early},
         true},
        {"capture date on one image only: ignored, creation decides",
         {"in.jpg", xmp_attr("2001-01-01T10:00:00"), date(2020, 1, 1), late},
         {"ex.jpg", "no metadata", date(2020, 1, 1), early},
         false},
        {"equal capture dates: creation decides",
         {"in.JPG", xmp_attr("2019:05:04 10:20:30"), date(2020, 1, 1), early},
         {"ex.jpeg", xmp_attr("2019:05:04 10:20:30"), date(2020, 1, 1), late},
         true},
        {"image against video: creation decides",
         {"in.jpg", xmp_attr("2001-01-01T10:00:00"), date(2020, 1, 1), late},
         {"ex.mp4", "not a movie", date(2020, 1, 1), early},
         false},
        {"equal creation: the earlier modification time wins",
         {"in.txt", "x", date(2019, 1, 1), early},
         {"ex", "x", date(2020, 1, 1), early},
         true},
        {"full tie: the existing file counts as the older",
         {"in.txt", "x", date(2020, 1, 1), early},
         {"ex.txt", "x", date(2020, 1, 1), early},
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TempDir d;
        Creation c;
        // The time is set after the write, which would otherwise replace it. The two names in a
        // row must differ, or the second file would overwrite the first.
        for (const File* f : {&r.incoming, &r.existing}) {
            const fs::path p = d.write(f->name, f->content);
            quenza::test::set_mtime(p, f->mtime);
            c.ns[f->name] = f->creation;
        }
        // The context is shared by the rows, so each one replaces the table of the row before.
        c.install(ctx);
        EXPECT_EQ(ops::_entrant_plus_ancien_doublon(d / r.incoming.name, d / r.existing.name, ctx), r.expected);
    }
}

TEST_F(TieBreak, VanishedExistingFileIsNeverYounger) {
    const fs::path in = dir.write("in.txt", "x");
    // A very old time, so that the incoming file would look the older if the missing file's time
    // were taken as a recent one.
    quenza::test::set_mtime(in, date(2000, 1, 1));
    // Its creation time reads 0, which is older than any readable file.
    EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(in, dir / "gone.txt", ctx));
    // With the creation times equal, its modification time cannot be read.
    Creation c{{{"in.txt", 5}, {"gone.txt", 5}}};
    c.install(ctx);
    // Both creation times are 5, which forces the comparison down to modification times.
    EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(in, dir / "gone.txt", ctx));
}

TEST_F(TieBreak, GivenTimesStandForTheExistingFile) {
    // A file this run moved is judged by the times its source had.
    const fs::path in = dir.write("in.txt", "x");
    const fs::path ex = dir.write("ex.txt", "x");
    Creation c{{{"in.txt", 100}, {"ex.txt", 50}}};
    c.install(ctx);
    EXPECT_FALSE(ops::_entrant_plus_ancien_doublon(in, ex, ctx));
    // The given 200 replaces the 50 the context holds for `ex.txt`: 100 is before 200, so the
    // incoming file is now the older. The creation times differ, so the second value, 0, is not
    // needed.
    EXPECT_TRUE(ops::_entrant_plus_ancien_doublon(in, ex, ops::HorodatageFichier{200, 0}, ctx));
}

TEST(CaptureDate, ExifCandidatesInOrder) {
    quenza::sorting::init_date_reader();
    struct Row {
        const char* why;
        std::vector<fx::ExifTag> ifd0;
        std::vector<fx::ExifTag> exif;
        std::optional<SortDate> expected;
    };
    // EXIF text values end with a NUL. It is appended as a one-character string because adding the
    // literal "\0" would add nothing.
    const auto tag = [](std::uint16_t t, const std::string& v) { return fx::ExifTag{t, v + std::string(1, '\0')}; };
    // The hour also serves as minute and second, so `at(2012, 2, 2, 2)` is 02:02:02 that day.
    const auto at = [](int y, int m, int d, int h) { return SortDate::from_parts(y, m, d, h, h, h); };
    // Every candidate has its own year, so the date returned shows which directory it was read
    // from.
    const Row rows[] = {
        {"sub-directory original first", {tag(0x9003, "2011:01:01 01:01:01")}, {tag(0x9003, "2012:02:02 02:02:02")},
         at(2012, 2, 2, 2)},
        {"zero date skipped, main directory used", {tag(0x9003, "2013:03:03 03:03:03")},
         {tag(0x9003, "0000:00:00 00:00:00")}, at(2013, 3, 3, 3)},
        {"spaces trimmed", {}, {tag(0x9004, "  2014:04:04 04:04:04 ")}, at(2014, 4, 4, 4)},
        {"month 13 rejected, next candidate", {tag(0x9004, "2015:05:05 05:05:05")},
         {tag(0x9003, "2015:13:05 05:05:05")}, at(2015, 5, 5, 5)},
        {"hyphens rejected, no other candidate", {}, {tag(0x9003, "2016-06-06 06:06:06")}, std::nullopt},
        {"fractional seconds rejected", {}, {tag(0x9003, "2016:06:06 06:06:06.5")}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TempDir d;
        const fs::path p = d.write("p.jpg", fx::jpeg_with_exif(fx::tiff(r.ifd0, r.exif)));
        EXPECT_EQ(ops::_obtenir_date_exif_fichier(p), r.expected);
    }
}

TEST(CaptureDate, XmpPacketAndKinds) {
    struct Row {
        const char* why;
        std::string name;
        std::string content;
        std::optional<SortDate> expected;
    };
    // The row with offset +02:00 expects this same 10:20:30, not 08:20:30: the local time is kept
    // as written.
    const auto d1 = SortDate::from_parts(2019, 5, 4, 10, 20, 30);
    // The .gif and .mp4 rows hold a packet that is read under other extensions, so their empty
    // result comes from the name alone. In the last row, 8 x 1024 x 1024 = 8,388,608 spaces push
    // the whole packet just past the part that is scanned.
    const Row rows[] = {
        {"ISO attribute, offset ignored", "a.png", fx::png_with_xmp(xmp_attr("2019-05-04T10:20:30+02:00")), d1},
        {"EXIF form in single quotes", "a.webp", xmp_attr("2019:05:04 10:20:30", '\''), d1},
        {"element form is not read", "a.jpg",
         "<exif:DateTimeOriginal>2019-05-04T10:20:30</exif:DateTimeOriginal>", std::nullopt},
        {"undecodable .heic still scanned", "a.heic", "\x01\x02" + xmp_attr("2019-05-04T10:20:30"), d1},
        {"not an image kind: never opened", "a.gif", xmp_attr("2019-05-04T10:20:30"), std::nullopt},
        {"video is not an image", "a.mp4", xmp_attr("2019-05-04T10:20:30"), std::nullopt},
        {"marker beyond the first 8 MiB", "big.jpg",
         std::string(8'388'608, ' ') + xmp_attr("2019-05-04T10:20:30"), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        TempDir d;
        EXPECT_EQ(ops::_obtenir_date_exif_fichier(d.write(r.name, r.content)), r.expected);
    }
}

TEST(CreationDate, MissingFileReadsZero) {
    FakeOperationContext ctx;
    TempDir d;
    // Zero stands for an unreadable time, which is why a vanished file sorts as older than a
    // readable one in the tie-break.
    EXPECT_EQ(ops::_date_creation_fichier(d / "missing", ctx), 0);
    const fs::path p = d.write("f", "x");
    EXPECT_GT(ops::_date_creation_fichier(p, ctx), 0);
}
