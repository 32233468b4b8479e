/*
 * Checks how a sort date is obtained for a file: from dates embedded in images, videos, documents,
 * PDFs and mails, and otherwise from its modification time, or the current time if it is gone.
 * Most tests build bytes with the fixture helpers, write them through the fixture's file(), which
 * stamps one known modification time, and compare the answer; a result equal to that time means no
 * embedded date was accepted. The fixture pins TZ and PATH before each test, so zone and video
 * probe are under control. ProbeTest adds a shell script as the probe, and further tests swap
 * files during a read or read from several threads.
 */
#include "sorting/date_reader.h"
#include "sorting/date_reader_detail.h"
#include "sorting/memo_dates_video.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include "sorting/date_fixtures.h"
#include "support/pipe_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using namespace quenza::test::fixtures;
using quenza::SortDate;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

// The result is dereferenced unchecked, so the parts must form a real date and time.
SortDate D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return *SortDate::from_parts(y, mo, d, h, mi, s, us);
}

// An absent date becomes the word "none", so the tables can hold plain text for both outcomes and
// a failed comparison prints something readable.
std::string show(const std::optional<SortDate>& d) { return d ? d->isoformat(' ') : "none"; }

// Dates are compared in a fixed zone so that worked values hold anywhere.
class DateReaderTest : public ::testing::Test {
protected:
    // The order counts: TZ is set and tzset makes the C library take it in, then PATH is pointed
    // at a directory that is not created here, and only then is the reader initialised. ProbeTest
    // replaces PATH after this without initialising again, so its tests rely on the probe being
    // looked up later than init_date_reader.
    void SetUp() override {
        tz_ = std::make_unique<ScopedEnv>("TZ", "UTC0");
        tzset();
        // No probe unless a test puts one there.
        path_ = std::make_unique<ScopedEnv>("PATH", (dir_ / "nobin").string());
        init_date_reader();
    }
    // tzset comes after both overrides are dropped, so that the C library rereads the zone the
    // environment then holds rather than keeping the test's.
    void TearDown() override {
        path_.reset();
        tz_.reset();
        tzset();
    }

    // Writes a file whose modification time is 2001-02-03 04:05:06 UTC.
    fs::path file(const std::string& name, const std::string& content) {
        // Writing the same name again replaces the content, which lets table tests reuse one name
        // for every row. The time is set after the write because writing would move it to the
        // present.
        fs::path p = dir_.write(name, content);
        set_mtime(p, kMtime);
        return p;
    }
    static void set_mtime(const fs::path& p, std::int64_t unix_seconds) {
        // from_sys shifts the Unix-epoch value to the file clock's own epoch, which need not be
        // 1970.
        fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unix_seconds))));
    }

    static constexpr std::int64_t kMtime = 981173106;  // 2001-02-03 04:05:06 UTC
    // Same instant as kMtime, written as wall-clock parts. The two agree only while TZ is UTC0, so
    // a test that changes the zone cannot compare against it.
    const SortDate mtime_ = D(2001, 2, 3, 4, 5, 6);
    // Declared before the overrides, so it is destroyed after them: PATH no longer names this
    // directory when it goes.
    TempDir dir_;
    // Held by pointer so that SetUp can create them, TearDown can drop them at a chosen moment and
    // install_probe can replace the PATH one.
    std::unique_ptr<ScopedEnv> tz_, path_;
};

// ---- Date texts ----

struct TextCase {
    const char* name;
    const char* text;
    const char* pattern;
    const char* expected;  // nullptr: none
};

// The rows pin down how strict a pattern is: the whole text must be used up, so a trailing blank
// or a fraction refuses it. Month, day and time fields take one or two digits but a year takes
// exactly four. A blank in the pattern matches a run of blanks and tabs. Names match in any case,
// calendar limits are checked, and a full-width digit is not a digit.
TEST(DatePattern, Table) {
    const TextCase cases[] = {
        {"exif", "2021:05:06 07:08:09", "%Y:%m:%d %H:%M:%S", "2021-05-06 07:08:09"},
        {"single digits", "2021:5:6 7:8:9", "%Y:%m:%d %H:%M:%S", "2021-05-06 07:08:09"},
        {"fraction refused", "2021:05:06 07:08:09.5", "%Y:%m:%d %H:%M:%S", nullptr},
        {"three-digit year", "202:05:06 07:08:09", "%Y:%m:%d %H:%M:%S", nullptr},
        {"five-digit year", "20211:05:06 07:08:09", "%Y:%m:%d %H:%M:%S", nullptr},
        {"30 February", "2021:02:30 07:08:09", "%Y:%m:%d %H:%M:%S", nullptr},
        {"29 February leap", "2024:02:29 00:00:00", "%Y:%m:%d %H:%M:%S", "2024-02-29 00:00:00"},
        {"month 13", "2021:13:01 00:00:00", "%Y:%m:%d %H:%M:%S", nullptr},
        {"hour 24", "2021:01:01 24:00:00", "%Y:%m:%d %H:%M:%S", nullptr},
        {"space run", "2021:01:01 \t 10:00:00", "%Y:%m:%d %H:%M:%S", "2021-01-01 10:00:00"},
        {"trailing blank", "2021:01:01 10:00:00 ", "%Y:%m:%d %H:%M:%S", nullptr},
        {"avi names", "Mon Mar 02 10:00:00 2020", "%a %b %d %H:%M:%S %Y", "2020-03-02 10:00:00"},
        {"avi upper", "MON MAR 02 10:00:00 2020", "%a %b %d %H:%M:%S %Y", "2020-03-02 10:00:00"},
        {"bad day name", "Mox Mar 02 10:00:00 2020", "%a %b %d %H:%M:%S %Y", nullptr},
        {"date only", "2020-03-02", "%Y-%m-%d", "2020-03-02 00:00:00"},
        {"non-ascii digit", "２020-03-02", "%Y-%m-%d", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse_date_pattern(c.text, c.pattern);
        // A null expectation is turned into the same "none" that show gives for an absent date.
        EXPECT_EQ(show(r), c.expected ? c.expected : "none") << c.name;
    }
}

// This parser keeps the clock reading as written: "03:04:05+05:00" gives 03:04:05, not 22:04:05 of
// the day before, and a fraction is dropped. A time is required, so "2024-01-02" alone gives none,
// which is what lets the Office test fall through to the next property.
TEST(ParserDateIso, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-02T03:04:05.123Z", "2024-01-02 03:04:05"},
        {"2024-01-02T03:04:05-05:00", "none"},
        {"2024-01-02T03:04:05+05:00", "2024-01-02 03:04:05"},
        {"2024-01-02 03:04", "2024-01-02 03:04:00"},
        {"2024-01-02T03:04", "2024-01-02 03:04:00"},
        {"  2024-01-02T03:04:05Z  ", "2024-01-02 03:04:05"},
        {"2024-01-02", "none"},
        {"", "none"},
        {"   ", "none"},
        {"2024-01-02Tz03:04:05", "2024-01-02 03:04:05"},
        {"2024-02-30T03:04:05", "none"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(show(parser_date_iso(text)), expected) << text;
    }
}

// Unlike parser_date_iso, this one applies the offset: 23:30 at -02:00 becomes 01:30 UTC on the
// next day, and 10:11:12,5 at +0100 becomes 09:11:12.5. It also accepts a date without a time and
// keeps the fraction.
TEST_F(DateReaderTest, VideoTextDates) {
    // The upper bound on years moves with the clock: next year is still accepted and the one after
    // is refused, so both rows are built from the current year instead of fixed texts.
    const int next = SortDate::now().year() + 1;
    // The row with trailing zero bytes gives its length, 2 blanks + 10 characters + 2 zeros = 14,
    // since a plain literal would end at the first zero and the trimming would go untested.
    const std::pair<std::string, std::string> cases[] = {
        {"2020:03:02 10:00:00", "2020-03-02 10:00:00"},
        {"2020-03-02T23:30:00-02:00", "2020-03-03 01:30:00"},
        {"2020-03-02 10:00:00 UTC", "2020-03-02 10:00:00"},
        {"2023-05-06T10:11:12.000000Z", "2023-05-06 10:11:12"},
        {"20230506T101112", "2023-05-06 10:11:12"},
        {"2023-05-06T10:11:12,5+0100", "2023-05-06 09:11:12.500000"},
        {std::string("  2020-03-02\0\0", 14), "2020-03-02 00:00:00"},
        {"2020/03/02", "2020-03-02 00:00:00"},
        {"1989-12-31 23:59:59", "none"},
        {"1989:12:31 23:59:59", "none"},
        {std::to_string(next) + "-01-01", std::to_string(next) + "-01-01 00:00:00"},
        {std::to_string(next + 1) + "-01-01", "none"},
        {"not a date", "none"},
        {"", "none"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(show(_parser_texte_date(text)), expected) << text;
    }
}

// ---- Families and fallback ----

TEST_F(DateReaderTest, ExtensionDecidesTheFamily) {
    // The same JPEG bytes are used under three names, so only the name can explain the different
    // answers. ".jpg" counts as a bare file name without an extension in std::filesystem, and
    // therefore gets the modification time.
    std::string jpeg = jpeg_with_exif(tiff({}, {{0x9003, "2019:01:02 03:04:05"}}));
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("PHOTO.JPG", jpeg)), D(2019, 1, 2, 3, 4, 5));
    EXPECT_EQ(_obtenir_date_reelle_fichier(file(".jpg", jpeg)), mtime_);
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("photo.unknown", jpeg)), mtime_);
    // Movie times count seconds from 1904, which is 2082844800 seconds before 1970: 3786825600 -
    // 2082844800 = 1703980800, midnight UTC on 2023-12-31.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("CLIP.MP4", mp4_with_creation(3786825600u))), D(2023, 12, 31));
}

TEST_F(DateReaderTest, RemovedFilesGetTheCurrentTime) {
    // One name for each kind of reader plus an unknown extension: neither metadata nor a
    // modification time can be had, so the last resort is the clock.
    for (const char* name : {"gone.xyz", "gone.jpg", "gone.docx", "gone.eml", "gone.pdf", "gone.mp4"}) {
        // The clock is read on both sides of the call, because the exact instant returned cannot
        // be known; any value between the two readings passes.
        SortDate before = SortDate::now();
        SortDate d = _obtenir_date_reelle_fichier(dir_ / name);
        SortDate after = SortDate::now();
        EXPECT_TRUE(before <= d && d <= after) << name << " " << d.isoformat();
    }
}

TEST_F(DateReaderTest, FallbackKeepsTheFractionOfASecond) {
    // Written without file(), which would stamp a whole second.
    fs::path p = dir_.write("a.txt", "x");
    fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::microseconds>(
                               std::chrono::microseconds(kMtime * 1'000'000LL + 250'000))));
    EXPECT_EQ(_obtenir_date_reelle_fichier(p), D(2001, 2, 3, 4, 5, 6, 250000));
}

// ---- Images ----

TEST_F(DateReaderTest, ExifCandidates) {
    // Candidates are tried in turn and one that does not parse is passed over. Within the Exif
    // sub-directory 0x9003 comes before 0x9004, and the sub-directory comes before the main block:
    // a 0x9004 there wins over a 0x9003 in ifd0. If nothing parses, the modification time is the
    // answer.
    struct Case {
        const char* name;
        std::vector<ExifTag> ifd0, exif;
        SortDate expected;
    };
    const Case cases[] = {
        {"original", {}, {{0x9003, "2021:05:06 07:08:09"}, {0x9004, "2020:01:01 00:00:00"}}, D(2021, 5, 6, 7, 8, 9)},
        {"zero original", {}, {{0x9003, "0000:00:00 00:00:00"}, {0x9004, "2021:05:06 07:08:09"}}, D(2021, 5, 6, 7, 8, 9)},
        {"main block only", {{0x9003, "2018:07:08 09:10:11"}}, {}, D(2018, 7, 8, 9, 10, 11)},
        {"sub-directory first", {{0x9003, "2018:07:08 09:10:11"}}, {{0x9004, "2017:01:01 01:01:01"}},
         D(2017, 1, 1, 1, 1, 1)},
        {"fraction skipped", {}, {{0x9003, "2021:05:06 07:08:09.5"}, {0x9004, "2016:02:03 04:05:06"}},
         D(2016, 2, 3, 4, 5, 6)},
        {"padded value", {}, {{0x9003, "  2015:02:03 04:05:06  "}}, D(2015, 2, 3, 4, 5, 6)},
        {"garbage only", {}, {{0x9003, "yesterday at noon"}}, mtime_},
        {"no date tag", {{0x010F, "Camera maker"}}, {}, mtime_},
    };
    // Small images are read into memory, larger ones by their path: both
    // give the same dates.
    for (const std::size_t padding : {std::size_t{0}, detail::IMAGE_READ_WHOLE_BYTES}) {
        // Zeros after the end of the image change no metadata but push the file past the size that
        // is read whole, so the second round takes the other route with the same expectations.
        const std::string tail(padding, '\0');
        for (const auto& c : cases) {
            std::string t = tiff(c.ifd0, c.exif);
            // One TIFF block serves twice: wrapped in a JPEG here, and as a TIFF file of its own
            // below.
            EXPECT_EQ(_obtenir_date_reelle_fichier(file("p.jpg", jpeg_with_exif(t) + tail)), c.expected)
                << "jpeg " << c.name << " padded " << padding;
            EXPECT_EQ(_obtenir_date_reelle_fichier(file("p.tif", t + tail)), c.expected)
                << "tiff " << c.name << " padded " << padding;
        }
    }
}

// A camera file cut short after its complete APP1 (an interrupted card
// copy): the image library refuses the file whole, the APP1 still dates it.
TEST_F(DateReaderTest, TruncatedJpegIsDatedByItsApp1) {
    const std::string whole = jpeg_with_exif(tiff({}, {{0x9003, "2019:06:07 08:09:10"}}));
    const std::string app1 = whole.substr(0, whole.size() - 2);  // without the end marker
    // A quantisation table announced with 67 bytes, cut after 10.
    const std::string cut_segment = std::string("\xFF\xDB\x00\x43", 4) + std::string(10, '\x01');
    // In the JFIF row the 20-byte prefix brings its own start marker, so the first two bytes of
    // app1 are dropped to avoid a second one. This row checks that the APP1 is found by stepping
    // over another segment and not at a fixed place. The cut APP1 must stay the last row, since
    // the loop for large files leaves the last one out.
    const struct {
        const char* name;
        std::string bytes;
        SortDate expected;
    } cases[] = {
        {"cut_inside_the_next_segment", app1 + cut_segment, D(2019, 6, 7, 8, 9, 10)},
        {"cut_right_after_the_app1", app1, D(2019, 6, 7, 8, 9, 10)},
        {"jfif_first_then_the_app1",
         std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20) + app1.substr(2) + cut_segment,
         D(2019, 6, 7, 8, 9, 10)},
        // The APP1 itself cut: nothing is read past the bytes there are.
        {"app1_cut", app1.substr(0, app1.size() - 5), mtime_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("cut.jpg", c.bytes)), c.expected);
    }
    // The same files too large to be read whole, each cut after its APP1
    // made complete by the bytes after it.
    const std::string tail(detail::IMAGE_READ_WHOLE_BYTES, '\x01');
    // Stops before the last row: its APP1 lacks 5 bytes and the tail would supply them, so that
    // segment would no longer be cut short and the expected fallback would not apply.
    for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " (large)");
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("cut.jpg", cases[i].bytes + tail)), cases[i].expected);
    }
}

// The date is taken from an attribute, in either kind of quotes and with blanks allowed around the
// equals sign. exif:DateTimeOriginal is preferred; if it is no real date, as with month 13,
// xmp:CreateDate is used. The offset is not applied, so 03:04:05+02:00 stays 03:04:05. The same
// property written as an element is not read.
TEST_F(DateReaderTest, XmpAttributeInPng) {
    auto packet = [](const std::string& body) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description " + body +
               "/></rdf:RDF></x:xmpmeta>";
    };
    const std::pair<std::string, SortDate> cases[] = {
        {packet("xmp:CreateDate='2020-01-02T03:04:05+02:00'"), D(2020, 1, 2, 3, 4, 5)},
        {packet("exif:DateTimeOriginal = \"2019:03:04 05:06:07\" xmp:CreateDate='2020-01-02T03:04:05'"),
         D(2019, 3, 4, 5, 6, 7)},
        {packet("exif:DateTimeOriginal=\"2019-13-04T05:06:07\" xmp:CreateDate=\"2020-01-02T03:04:05\""),
         D(2020, 1, 2, 3, 4, 5)},
        {"<xmp:CreateDate>2020-01-02T03:04:05+02:00</xmp:CreateDate>", mtime_},
    };
    for (const auto& [xmp, expected] : cases) {
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("p.png", png_with_xmp(xmp))), expected) << xmp;
    }
}

TEST_F(DateReaderTest, XmpBeyondTheScanLimitIsNotSeen) {
    // The date's last digit is the file's last byte.
    std::string attr = "xmp:CreateDate='2020-01-02T03:04:05";
    // Blanks fill the file up to the limit less the length of the attribute, so the text ends
    // exactly on the last byte scanned. It has no closing quote, and the date is still expected to
    // be found.
    std::string inside(static_cast<std::size_t>(quenza::MAX_XMP_SCAN_BYTES) - attr.size(), ' ');
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("in.webp", inside + attr)), D(2020, 1, 2, 3, 4, 5));
    // A single further blank puts the last digit one byte past the limit. The date is then
    // incomplete and is not taken in a shortened form.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("out.webp", inside + " " + attr)), mtime_);
}

// A pipe put in a file's place after the walk: its date is its own time,
// and no reader waits for a writer that never comes.
TEST_F(DateReaderTest, APipeInAFilesPlaceIsNotWaitedOn) {
    // Opening a pipe for reading normally blocks until a writer appears. The names take in image,
    // PDF, mail, video and archive readers, since each could do its own opening.
    for (const char* name : {"p.jpg", "p.png", "p.pdf", "p.eml", "p.mp4", "p.avi", "p.docx", "p.odt", "p.epub"}) {
        SCOPED_TRACE(name);
        const fs::path p = dir_ / name;
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        // The pipe gets the known time as well, so the expected answer is the ordinary fallback.
        set_mtime(p, kMtime);
        // The helper gives an empty result if the reader was found waiting on the pipe, so a hang
        // turns into a failed assertion instead of a stuck test run.
        const auto read = quenza::test::unless_it_waits_on(p, [p] { return _obtenir_date_reelle_fichier(p); });
        ASSERT_TRUE(read) << "the reader waited on the pipe";
        EXPECT_EQ(*read, mtime_);
        // Needed for more than tidiness: "p.jpg" is created again after the loop, and mkfifo fails
        // on a name that exists.
        fs::remove(p);
    }
    // The capture date alone, as the duplicates' tie-break reads it.
    init_date_reader();
    const fs::path p = dir_ / "p.jpg";
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    const auto read = quenza::test::unless_it_waits_on(p, [p] { return detail::exif_date(p); });
    ASSERT_TRUE(read) << "the capture date's reader waited on the pipe";
    // Two optionals are nested here: the outer one says that the reader came back, the inner one
    // that it found no date. exif_date has no fallback to the modification time.
    EXPECT_EQ(*read, std::nullopt);
}

// A pipe put in the file's place right after the reader checked it: the
// reader goes on with the file it opened, and never opens the path again.
TEST_F(DateReaderTest, WhatIsPutInTheFilesPlaceAfterItsCheckIsNotRead) {
    // Makes one of the two JPEG rows too large to be read whole, so that both ways of reading an
    // image meet the swap.
    const std::string large_tail(detail::IMAGE_READ_WHOLE_BYTES, '\0');
    const struct {
        const char* name;
        std::string bytes;
        SortDate expected;
    } cases[] = {
        {"large.jpg", jpeg_with_exif(tiff({}, {{0x9003, "2019:01:02 03:04:05"}})) + large_tail, D(2019, 1, 2, 3, 4, 5)},
        {"small.jpg", jpeg_with_exif(tiff({}, {{0x9003, "2019:01:02 03:04:05"}})), D(2019, 1, 2, 3, 4, 5)},
        {"a.docx", docx(core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>")), D(2020, 1, 2, 3, 4, 5)},
        {"a.odt",
         zip_archive({{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"meta.xml", "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                   "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta>"
                                   "<meta:creation-date>2021-01-01T01:01:01</meta:creation-date></office:meta>"
                                   "</office:document-meta>"}}),
         D(2021, 1, 1, 1, 1, 1)},
        {"a.epub",
         zip_archive({{"mimetype", "application/epub+zip"},
                      {"OEBPS/p.opf", "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
                                      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:date>2020-05-05T05:05:05Z"
                                      "</dc:date></metadata></package>"}}),
         D(2020, 5, 5, 5, 5, 5)},
        {"clip.mp4", mp4_with_creation(3786825600u), D(2023, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = file(c.name, c.bytes);
        // Lets the swap happen once: exchange returns the previous value, so later calls for the
        // same path leave the pipe in place.
        std::atomic<bool> swapped{false};
        // The hook receives each path opened while it is installed and reacts only to the file
        // under test. It lives until the end of the loop round, so it covers the whole read.
        const ScopedAfterRegularOpen seam([&](const char* opened) {
            if (p == opened && !swapped.exchange(true)) {
                // Renaming leaves the open descriptor on the original file, while the path is
                // freed for the pipe. A reader that stays with its descriptor gets the right date;
                // one that opens the path again blocks.
                fs::rename(p, dir_ / "moved-away");
                ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            }
        });
        const auto read = quenza::test::unless_it_waits_on(p, [p] { return _obtenir_date_reelle_fichier(p); });
        ASSERT_TRUE(read) << "the reader opened the path again and waited on the pipe";
        // Without this check the test would also pass if the hook had never fired and nothing had
        // been swapped.
        EXPECT_TRUE(swapped.load());
        EXPECT_EQ(*read, c.expected);
        fs::remove(p);
        fs::remove(dir_ / "moved-away");
    }
}

// ---- ISO media atoms ----

std::optional<SortDate> walk(const std::string& bytes) {
    std::istringstream in(bytes);
    // The walk covers the whole buffer and starts at depth 0, which the depth rows below count
    // from.
    return lire_atomes(in, 0, bytes.size(), 0);
}

// The walk goes through the atoms in order and descends into containers until a plausible date
// turns up. An unusable movie header (zero, beyond year 9999, or an implausible year such as the
// 1970 of mac_time(0)) does not end the search, so a later udta text can still answer.
TEST_F(DateReaderTest, AtomWalk) {
    const std::string udta_2021 = atom("udta", "creation_time=2021-06-01T08:00:00Z");
    // One stbl inside 19 trak atoms makes 20 containers, at depths 0 to 19, so the movie header
    // sits at depth 20, the last one read. One more trak pushes it to 21.
    std::string nested = atom("stbl", mvhd_v0(3786825600u));
    for (int i = 0; i < 19; ++i) {
        nested = atom("trak", nested);
    }
    std::string too_deep = atom("trak", nested);  // mvhd at depth 21
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // A size of 1 announces a 64-bit size after the type, hence the 16 header bytes added to the
    // body; a size of 0 runs to the end. The "free" atom claims 1000 bytes inside a smaller moov:
    // that ends the walk of the moov only, and the udta beside it is still read. The ilst literal
    // is split after \xA9 because the d and a of "day" are hex digits and would be taken into the
    // escape.
    const Case cases[] = {
        {"mvhd v0", atom("moov", mvhd_v0(3786825600u)), "2023-12-31 00:00:00"},
        {"zero creation then udta", atom("moov", mvhd_v0(0) + udta_2021), "2021-06-01 08:00:00"},
        {"v1 beyond 9999 skipped", atom("moov", mvhd_v1(0xFFFFFFFFFFFFull) + udta_2021), "2021-06-01 08:00:00"},
        {"implausible year skipped", atom("moov", mvhd_v0(mac_time(0)) + udta_2021), "2021-06-01 08:00:00"},
        {"size 0 covers the rest", atom("ftyp", "isom") + be32(0) + "moov" + mvhd_v0(3786825600u),
         "2023-12-31 00:00:00"},
        {"64-bit size past parent stops the level",
         atom("moov", be32(1) + "free" + be64(1000) + mvhd_v0(3786825600u)) + udta_2021, "2021-06-01 08:00:00"},
        {"64-bit size", be32(1) + "moov" + be64(16 + mvhd_v0(1).size()) + mvhd_v0(3786825600u), "2023-12-31 00:00:00"},
        {"meta children at +4", atom("meta", std::string(4, '\0') + atom("udta", "date: 2019-02-03")),
         "2019-02-03 00:00:00"},
        {"meta of 4 bytes has no children", atom("meta", std::string(4, '\0')), "none"},
        {"depth 20 read", nested, "2023-12-31 00:00:00"},
        {"depth 21 not read", too_deep, "none"},
        {"ilst text", atom("moov", atom("ilst", "\xA9" "day com.apple.quicktime.creationdate: 2018-05-06T07:08:09+0200")),
         "2018-05-06 05:08:09"},
        {"mdat never read", atom("mdat", "creation_time=2021-06-01T08:00:00Z"), "none"},
        {"header larger than atom", be32(4) + "moov" + mvhd_v0(3786825600u), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(walk(c.bytes)), c.expected) << c.name;
    }
}

TEST_F(DateReaderTest, TruncatedMovieHeaderEndsOnlyItsLevel) {
    // A movie header cut off by the end of the file gives none.
    EXPECT_EQ(show(walk(atom("moov", atom("trak", be32(8) + "mvhd" + std::string(6, '\0'))))), "none");
    // A movie header is read whatever its declared size: this one takes its
    // version and time from the udta header that follows, an implausible
    // time, and the walk goes on to udta.
    std::string bytes = atom("moov", atom("trak", be32(8) + "mvhd") + atom("udta", "date=2019-02-03 04:05"));
    EXPECT_EQ(show(walk(bytes)), "2019-02-03 04:05:00");
}

TEST_F(DateReaderTest, MovieHeaderFromAFile) {
    // _lire_date_mp4 reports only what the video itself or the probe gives and can be empty; the
    // modification time is added by _obtenir_date_reelle_fichier, as the next check shows.
    EXPECT_EQ(show(_lire_date_mp4(file("a.mov", mp4_with_creation(3786825600u)))), "2023-12-31 00:00:00");
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("b.mp4", atom("ftyp", "isom") + atom("mdat", "xxxx"))), mtime_);
}

// A UTC container date is shown in local time: a clip shot at 00:30 on
// 1 January at UTC+1 belongs to the new year.
TEST_F(DateReaderTest, UtcVideoDatesTurnIntoLocalTime) {
    // POSIX zone texts state what to add to local time to get UTC, so "XXX-1" lies one hour ahead
    // of UTC.
    ScopedEnv tz("TZ", "XXX-1");
    tzset();
    std::int64_t utc = 1704065400;  // 2023-12-31 23:30:00 UTC
    EXPECT_EQ(show(walk(atom("moov", mvhd_v0(mac_time(utc))))), "2024-01-01 00:30:00");
    // Matroska counts nanoseconds from 2001-01-01 UTC, which is 978307200 in Unix seconds; hence
    // the subtraction before scaling.
    EXPECT_EQ(show(lire_matroska_webm_octets(mkv(mkv_info(date_utc((utc - 978307200) * 1'000'000'000LL))))),
              "2024-01-01 00:30:00");
    EXPECT_EQ(show(_parser_texte_date("2023-12-31T23:30:00Z")), "2024-01-01 00:30:00");
    // A text without a zone is the wall-clock time written.
    EXPECT_EQ(show(_parser_texte_date("2023-12-31 23:30:00")), "2023-12-31 23:30:00");
}

// ---- Matroska ----

TEST_F(DateReaderTest, MatroskaDateUtc) {
    // An element with other content, put ahead of the date in the first row so that the reader has
    // to step over it.
    const std::string title = ebml_with_size("\x7B\xA9", "clip");
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // Bytes 44 61 are the DateUTC identifier and 88 encodes a size of 8, so the media data holds a
    // complete, plausible date element. Only a reader that follows the element structure, and does
    // not search for the byte pattern, leaves it alone.
    std::string cluster_with_marker = ebml_with_size("\x1F\x43\xB6\x75", "\x44\x61\x88" + be64(725673600000000000ull));
    // 725673600 seconds are 8399 days, and 2001-01-01 plus 8399 days is 2023-12-31. Minus one
    // nanosecond must round down to the last microsecond of 2000; rounding towards zero would give
    // 2001. In the last row the size bytes after 01 are all ones, the reserved value for an
    // unknown length, so the segment is read on to the end of the data.
    const Case cases[] = {
        {"2023", mkv(mkv_info(title + date_utc(725673600000000000LL))), "2023-12-31 00:00:00"},
        {"minus one rounds down", mkv(mkv_info(date_utc(-1))), "2000-12-31 23:59:59.999999"},
        {"zero skipped", mkv(mkv_info(date_utc(0) + date_utc(725673600000000000LL))), "2023-12-31 00:00:00"},
        {"no info", mkv(ebml_with_size("\x16\x54\xAE\x6B", "tracks")), "none"},
        // Media data that happens to hold the DateUTC bytes is not a date.
        {"marker in media data", mkv(mkv_info(title) + cluster_with_marker), "none"},
        {"marker before any header", "\x44\x61\x88" + be64(725673600000000000ull), "none"},
        {"cut off", mkv(mkv_info(date_utc(725673600000000000LL))).substr(0, 30), "none"},
        {"unknown segment size",
         mkv_header() + std::string("\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12) +
             mkv_info(date_utc(725673600000000000LL)),
         "2023-12-31 00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(lire_matroska_webm_octets(c.bytes)), c.expected) << c.name;
    }
    // Matroska files go through the same entry point as MP4 ones, whether they hold video or only
    // sound.
    EXPECT_EQ(show(_lire_date_mp4(file("a.webm", mkv(mkv_info(date_utc(725673600000000000LL)))))),
              "2023-12-31 00:00:00");
    EXPECT_EQ(show(_lire_date_mp4(file("a.mka", mkv(mkv_info(date_utc(725673600000000000LL)))))),
              "2023-12-31 00:00:00");
}

TEST_F(DateReaderTest, MatroskaPrefixLimit) {
    // The Info element starts inside the prefix but its date lies beyond it.
    std::string pad = ebml_with_size("\xEC", std::string(static_cast<std::size_t>(quenza::MAX_VIDEO_METADATA_SCAN_BYTES), '\0'));
    // The padding's content alone is as long as the scan limit, so the date behind it is out of
    // reach. With no probe on PATH either, the modification time is left.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("big.mkv", mkv(pad + mkv_info(date_utc(725673600000000000LL))))), mtime_);
}

// ---- AVI ----

TEST_F(DateReaderTest, AviChunks) {
    struct Case {
        const char* name;
        std::string info;
        std::string expected;
    };
    // The number given to avi_chunk is the declared length, separate from the data, so a row can
    // declare 0 over a good date. The first row counts 24 characters, a newline and a zero byte =
    // 26. IDIT wins over ICRD even when it comes second, and a chunk declaring 0 or 65 bytes is
    // passed over without ending the search.
    const Case cases[] = {
        {"idit", avi_chunk("IDIT", std::string("Mon Mar 02 10:00:00 2020\n\0", 26), 26), "2020-03-02 10:00:00"},
        {"idit upper", avi_chunk("IDIT", "MON MAR 02 10:00:00 2020", 24), "2020-03-02 10:00:00"},
        {"icrd", avi_chunk("ICRD", std::string("2020-03-02\0", 11), 11), "2020-03-02 00:00:00"},
        {"idit before icrd", avi_chunk("ICRD", "2019-01-01", 10) + avi_chunk("IDIT", "2020-03-02", 10),
         "2020-03-02 00:00:00"},
        {"length 0 skipped", avi_chunk("IDIT", "2020-03-02", 0) + avi_chunk("ICRD", "2018-01-01", 10),
         "2018-01-01 00:00:00"},
        {"length 65 skipped", avi_chunk("IDIT", "2020-03-02" + std::string(55, ' '), 65), "none"},
        {"implausible", avi_chunk("IDIT", "Mon Mar 02 10:00:00 1980", 24), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(lire_avi_octets(avi(c.info))), c.expected) << c.name;
    }
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("a.avi", avi(avi_chunk("IDIT", "2020-03-02", 10)))), D(2020, 3, 2));
}

// ---- Office, OpenDocument, EPUB ----

TEST_F(DateReaderTest, OfficeCoreProperties) {
    // The created date comes first and the modified one is used if it is missing or unusable:
    // "2020-01-02" has no time, so that row ends with the modified date of 2021.
    const std::pair<std::string, SortDate> cases[] = {
        {"<dcterms:created>2020-01-02T03:04:05Z</dcterms:created><dcterms:modified>2021-01-01T00:00:00Z"
         "</dcterms:modified>",
         D(2020, 1, 2, 3, 4, 5)},
        {"<dcterms:created>2020-01-02</dcterms:created><dcterms:modified>2021-01-01T00:00:00Z</dcterms:modified>",
         D(2021, 1, 1)},
        {"<dcterms:modified>2021-01-01T00:00:00Z</dcterms:modified>", D(2021, 1, 1)},
        {"<dc:title>no date</dc:title>", mtime_},
    };
    for (const auto& [inner, expected] : cases) {
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("a.docx", docx(core_xml(inner)))), expected) << inner;
    }
    // From here on the container is at fault: an archive without core properties, a file that only
    // starts like an archive, and XML whose root is never closed. The last one holds a legible
    // date, yet broken XML is refused as a whole.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("no-core.xlsx", zip_archive({{"x.xml", "<a/>"}}))), mtime_);
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("broken.pptx", "PK\x03\x04 not really a zip")), mtime_);
    EXPECT_EQ(_obtenir_date_reelle_fichier(
                  file("malformed.docx", docx("<cp:coreProperties><dcterms:created>2020-01-02T03:04:05Z"))),
              mtime_);
}

TEST_F(DateReaderTest, CorePropertiesSizeLimit) {
    const std::string open = core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>");
    auto padded = [&](std::size_t total) {
        std::string xml = open;
        // The blanks go in just before the closing tag, so the XML stays well formed and has
        // exactly the requested size. The total must not be below the size of the unpadded text,
        // or the unsigned subtraction would wrap.
        xml.insert(xml.size() - std::string("</cp:coreProperties>").size(), std::string(total - xml.size(), ' '));
        return xml;
    };
    const auto limit = static_cast<std::size_t>(quenza::MAX_OFFICE_CORE_XML_BYTES);
    // The limit itself is still accepted and one byte more is refused, although the date sits near
    // the start in both files.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("exact.docx", docx(padded(limit)))), D(2020, 1, 2, 3, 4, 5));
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("over.docx", docx(padded(limit + 1)))), mtime_);
}

TEST_F(DateReaderTest, ZipBombIsCutAtTheLimit) {
    // The directory claims 200 bytes; the member inflates to 64 MiB.
    std::string xml = core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>" +
                               std::string(64u << 20, ' '));
    // With a recorded size of 200, a check of the directory entry alone would let the member
    // through. The limit has to hold for the bytes that really come out while inflating.
    std::string bomb = with_recorded_size(docx(xml), 200);
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("bomb.docx", bomb)), mtime_);
}

TEST_F(DateReaderTest, XmlWithEntitiesIsRefused) {
    // The date exists only as the value of an entity, so a parser that expanded it would return
    // 2020. Falling back to the modification time shows that no expansion was used.
    std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"2020-01-02T03:04:05\">]>"
        "<cp:coreProperties xmlns:cp=\"c\" xmlns:dcterms=\"d\"><dcterms:created>&a;</dcterms:created>"
        "</cp:coreProperties>";
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("dtd.docx", docx(laughs))), mtime_);
}

TEST_F(DateReaderTest, OpenDocumentMeta) {
    // Wraps the given elements in a complete meta.xml, so that each check states only what
    // differs.
    auto odt = [](const std::string& meta_inner) {
        std::string meta =
            "<?xml version=\"1.0\"?><office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            "<office:meta>" + meta_inner + "</office:meta></office:document-meta>";
        return zip_archive({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"meta.xml", meta}});
    };
    // The creation date wins although dc:date stands before it in the document, and its half
    // second is dropped. The next two checks cover dc:date alone and no date at all.
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("a.odt", odt("<dc:date>2022-02-02T02:02:02</dc:date>"
                                                             "<meta:creation-date>2021-01-01T01:01:01.5</meta:creation-date>"))),
              D(2021, 1, 1, 1, 1, 1));
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("b.ods", odt("<dc:date>2022-02-02T02:02:02</dc:date>"))),
              D(2022, 2, 2, 2, 2, 2));
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("c.odp", odt(""))), mtime_);
}

TEST_F(DateReaderTest, EpubPackageDocuments) {
    auto opf = [](const std::string& date) {
        return "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
               "<dc:title>t</dc:title>" + date + "</metadata></package>";
    };
    std::vector<std::pair<std::string, std::string>> members = {{"mimetype", "application/epub+zip"}};
    // Five package documents whose dates do not parse use up the number of documents that are
    // looked at.
    for (int i = 1; i <= 5; ++i) {
        members.push_back({"OEBPS/p" + std::to_string(i) + ".opf", opf("<dc:DATE>not a date</dc:DATE>")});
    }
    // The good date comes in sixth place and is not reached, so the book gets its modification
    // time.
    auto sixth = members;
    sixth.push_back({"OEBPS/p6.OPF", opf("<dc:date>2020-05-05T05:05:05Z</dc:date>")});
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("six.epub", zip_archive(sixth))), mtime_);
    auto fifth = members;
    // Index 5 is p5.opf, since index 0 holds the mimetype member. Its first date element is empty
    // and is passed over for the next one in the same document; the mixed-case tag shows that the
    // element name is matched in any case.
    fifth[5].second = opf("<dc:date></dc:date><dc:Date>2020-05-05T05:05:05Z</dc:Date>");
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("five.epub", zip_archive(fifth))), D(2020, 5, 5, 5, 5, 5));
}

// ---- PDF and mail ----

TEST_F(DateReaderTest, PdfInfoDates) {
    // CreationDate is tried before ModDate and must hold a full date and time: "D:2020" is too
    // short and month 13 is no date, so both rows move on to ModDate. The offset +01'00' is not
    // applied, and a value in angle brackets is not read.
    const std::pair<std::string, SortDate> cases[] = {
        {"/CreationDate (D:20200102030405+01'00')", D(2020, 1, 2, 3, 4, 5)},
        {"/CreationDate(D:2020) /ModDate ( D:20210304050607Z)", D(2021, 3, 4, 5, 6, 7)},
        {"/CreationDate (D:20201302030405) /ModDate (D:20210304050607)", D(2021, 3, 4, 5, 6, 7)},
        {"/CreationDate <D:20200102030405>", mtime_},
        {"/CreationDate (D:2020)", mtime_},
    };
    for (const auto& [info, expected] : cases) {
        // This is no complete PDF: it has no cross-reference table, so the dates have to be found
        // in the raw bytes.
        std::string pdf = "%PDF-1.4\n1 0 obj\n<< " + info + " >>\nendobj\n%%EOF\n";
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("a.pdf", pdf)), expected) << info;
    }
}

TEST_F(DateReaderTest, MailDateHeader) {
    // The header name matches in any case but must begin the line, so "X-Date" does not count. The
    // time is kept as written, 12:34:56 +0200 staying 12:34:56, and a line without its end is not
    // accepted.
    const std::pair<std::string, SortDate> cases[] = {
        {"From: a@b\r\nDate: Tue, 1 Jun 2021 12:34:56 +0200\r\nSubject: x\r\n\r\nbody\r\n", D(2021, 6, 1, 12, 34, 56)},
        {"date:   Wed, 02 Jun 2021 01:02:03 -0700 (PDT)\nSubject: x\n", D(2021, 6, 2, 1, 2, 3)},
        {"X-Date: Tue, 1 Jun 2021 12:34:56 +0200\n", mtime_},
        {"Date: someday soon\n", mtime_},
        {"Date: Tue, 1 Jun 2021 12:34:56 +0200", mtime_},  // no end of line
    };
    for (const auto& [mail, expected] : cases) {
        EXPECT_EQ(_obtenir_date_reelle_fichier(file("m.eml", mail)), expected) << mail;
    }
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("m.mime", "Date: Tue, 1 Jun 2021 12:34:56 +0200\n")),
              D(2021, 6, 1, 12, 34, 56));
}

// ---- Hostile input ----

TEST_F(DateReaderTest, CorruptInputsFallBack) {
    // The standard fixes the output of mt19937 for a given seed, so the same 65536 bytes are
    // tested on every platform and a failure can be repeated.
    std::mt19937 gen(12345);
    std::string random(1 << 16, '\0');
    for (char& c : random) {
        c = static_cast<char>(gen());
    }
    std::string deep;
    // 5000 nested atoms of 8 header bytes each make a file of only 40000 bytes, yet following them
    // all would take 5000 levels of recursion. The depth limit has to stop the descent.
    for (int i = 0; i < 5000; ++i) {
        deep = atom("moov", deep);
    }
    // The huge.mp4 row declares the largest 64-bit size, where adding an offset to it would wrap
    // around. The cut.docx row keeps 60 bytes and so loses the archive's directory, which stands
    // at the end of a zip file.
    const std::pair<const char*, std::string> cases[] = {
        {"r.jpg", random},
        {"r.heic", random},
        {"r.mp4", random},
        {"r.mkv", random},
        {"r.avi", random},
        {"r.docx", random},
        {"r.odt", random},
        {"r.epub", random},
        {"r.pdf", random},
        {"r.eml", random},
        {"cut.jpg", jpeg_with_exif(tiff({}, {{0x9003, "2021:05:06 07:08:09"}})).substr(0, 30)},
        {"deep.mp4", deep},
        {"huge.mp4", be32(1) + "moov" + be64(~0ull) + mvhd_v0(3786825600u)},
        {"cut.docx", docx(core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>")).substr(0, 60)},
        {"empty.png", ""},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(_obtenir_date_reelle_fichier(file(name, bytes)), mtime_) << name;
    }
}

// ---- Probe ----

class ProbeTest : public DateReaderTest {
protected:
    // Puts an executable "ffprobe" made of `body` alone on PATH.
    void install_probe(const std::string& body) {
        // PATH will hold this directory alone, so a script body can use shell built-ins such as
        // printf and read, but must name other programs by their full path.
        fs::path p = dir_.write("bin/ffprobe", "#!/bin/sh\n" + body);
        fs::permissions(p, fs::perms::owner_all);
        // The old override is dropped before the new one is made. A plain assignment would build
        // the new one first and destroy the old one after it, leaving PATH to whichever of them
        // wrote last.
        path_.reset();
        path_ = std::make_unique<ScopedEnv>("PATH", (dir_ / "bin").string());
    }
};

TEST_F(ProbeTest, ArgumentsAndLines) {
    fs::path args = dir_ / "args.txt";
    // The script records each argument on a line of its own, then prints a line that is no date,
    // an empty line and two dates. The first line that parses is the answer, and the exit status
    // of 3 does not discard it.
    install_probe("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args.string() +
                  "'; done\nprintf 'nothing\\n\\n2023-05-06T10:11:12.000000Z\\n2020-01-01\\n'\nexit 3\n");
    file("-clip.flv", "data");
    fs::path cwd = fs::current_path();
    // The working directory is changed so that the file can be named by a relative path that
    // starts with a dash, the form a command line could mistake for an option.
    fs::current_path(dir_.path());
    EXPECT_EQ(show(_lire_date_mp4("-clip.flv")), "2023-05-06 10:11:12");
    fs::current_path(cwd);
    // The file goes last, as a name of the probe's own that opens the very
    // file the reader checked: never taken for an option.
    const std::string given = quenza::test::read_file(args);
    const std::string options =
        "-v\nerror\n-show_entries\nformat_tags=creation_time,date,date_recorded,encoded_date\n-of\n"
        "default=noprint_wrappers=1:nokey=1\n";
    // This has to stop the test on failure: with less text than the options, the substr below
    // would throw.
    ASSERT_EQ(given.substr(0, options.size()), options);
    EXPECT_TRUE(given.substr(options.size()).starts_with("/proc/self/fd/")) << given;
    // Exactly one line after the options means that the file is the one remaining argument.
    EXPECT_EQ(std::count(given.begin() + static_cast<std::ptrdiff_t>(options.size()), given.end(), '\n'), 1);
}

TEST_F(ProbeTest, UsedOnlyWhenTheContainerHasNoDate) {
    install_probe("printf '2019-09-09 09:09:09\\n'\n");
    // The probe would answer 2019 every time, so the date shows which source was used. A good
    // movie header wins, while a zero creation time or content that is not Matroska leaves the
    // question to the probe.
    EXPECT_EQ(show(_lire_date_mp4(file("a.mp4", atom("moov", mvhd_v0(3786825600u))))), "2023-12-31 00:00:00");
    EXPECT_EQ(show(_lire_date_mp4(file("b.mp4", atom("moov", mvhd_v0(0))))), "2019-09-09 09:09:09");
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("c.mkv", "not matroska")), D(2019, 9, 9, 9, 9, 9));
    // An unreadable media file is not handed to the probe.
    EXPECT_EQ(show(_lire_date_mp4(dir_ / "missing.mp4")), "none");
}

TEST_F(ProbeTest, NoProbeOnPath) {
    // The fixture's PATH is still in force because install_probe is not called: the probe cannot
    // be started, and this counts as no date rather than an error.
    EXPECT_EQ(show(_lire_date_mp4(file("a.mov", atom("moov", mvhd_v0(0))))), "none");
    EXPECT_EQ(_obtenir_date_reelle_fichier(file("b.mov", atom("moov", mvhd_v0(0)))), mtime_);
}

TEST_F(ProbeTest, SlowProbeIsKilled) {
    fs::path pid = dir_ / "pid.txt";
    // exec turns the shell into sleep without changing the process id, so the id written to the
    // file is the one to look for later. sleep also keeps the output open, so the reader sees a
    // date but no end. A probe that has to be killed yields nothing, not even the line already
    // printed.
    install_probe("echo $$ > '" + pid.string() + "'\nprintf '2019-09-09 09:09:09\\n'\nexec /bin/sleep 30\n");
    EXPECT_EQ(show(_lire_date_mp4(file("a.mp4", atom("moov", mvhd_v0(0))))), "none");
    int child = std::stoi(quenza::test::read_file(pid));
    // Signal 0 delivers nothing and only tests whether the process exists. A killed child that
    // nobody has waited for still exists as a zombie, so this also checks that it was reaped.
    EXPECT_NE(::kill(child, 0), 0) << "the probe is still running";
}

// While a memo is installed, a video is read once as long as it stays the
// same file, unchanged, under whatever path; a changed or another file is
// read again, and nothing is remembered once the memo is gone.
TEST_F(ProbeTest, AMemoReadsEachUnchangedVideoOnce) {
    const fs::path starts = dir_ / "starts.txt";
    // Each run adds one line to the count file. The six option arguments come first, so "$7" is
    // the video, and its first line is printed as the date: the answer follows the file's content.
    install_probe("echo x >> '" + starts.string() + "'\nread -r d < \"$7\"\nprintf '%s\\n' \"$d\"\n");
    // The count file does not exist until the probe has run once, which counts as zero.
    const auto probes = [&] {
        const std::string s = fs::exists(starts) ? quenza::test::read_file(starts) : std::string();
        return std::count(s.begin(), s.end(), '\n');
    };
    // The content is no Matroska, so a date can come only from the probe and every real read
    // raises the count.
    const fs::path a = file("a.mkv", "2019-09-09 09:09:09\nclip");
    EXPECT_EQ(show(_lire_date_mp4(a)), "2019-09-09 09:09:09");
    EXPECT_EQ(show(_lire_date_mp4(a)), "2019-09-09 09:09:09");
    EXPECT_EQ(probes(), 2) << "no memo, no reuse";
    {
        // Reuse lasts as long as this object lives; the enclosing block ends it before the last
        // check.
        const MemoDatesVideo memo;
        EXPECT_EQ(show(_lire_date_mp4(a)), "2019-09-09 09:09:09");
        // The file is also read through a descriptor opened by the caller, to show that this way
        // in shares the remembered answer. The test closes the descriptor itself.
        const int fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(_obtenir_date_reelle_fichier(a, fd), D(2019, 9, 9, 9, 9, 9));
        ::close(fd);
        const fs::path deplace = dir_ / "range" / "a.mkv";
        fs::create_directories(deplace.parent_path());
        fs::rename(a, deplace);
        EXPECT_EQ(show(_lire_date_mp4(deplace)), "2019-09-09 09:09:09");
        EXPECT_EQ(probes(), 3) << "one file, read once";

        // Same bytes, same size and, through file(), the same modification time as the first
        // video. Telling them apart therefore takes the identity of the file and not just its
        // description.
        file("b.mkv", "2019-09-09 09:09:09\nclip");
        EXPECT_EQ(show(_lire_date_mp4(dir_ / "b.mkv")), "2019-09-09 09:09:09");
        EXPECT_EQ(probes(), 4) << "an identical file is another file";

        {
            // Truncating rewrites the same file in place, and the new content has the same length
            // as the old. Neither identity nor size shows the change, but the modification time
            // moves from 2001 to now. The inner block closes the stream, so the text is on disk
            // before the next read.
            std::ofstream out(deplace, std::ios::trunc);
            out << "2020-10-10 10:10:10\nclip";
        }
        EXPECT_EQ(show(_lire_date_mp4(deplace)), "2020-10-10 10:10:10") << "a changed file is read again";
        EXPECT_EQ(probes(), 5);
    }
    // This file was remembered a moment ago, so a sixth run shows that nothing outlives the memo.
    EXPECT_EQ(show(_lire_date_mp4(dir_ / "b.mkv")), "2019-09-09 09:09:09");
    EXPECT_EQ(probes(), 6) << "the memo is gone";
}

// The sort-date pool runs the probe from plain worker threads.
TEST_F(ProbeTest, RunsFromWorkerThreads) {
    install_probe("printf '2019-09-09T09:09:09Z\\n'\n");
    // A zero creation time sends every call to the probe, so the threads really start processes
    // side by side.
    fs::path clip = file("a.mp4", atom("moov", mvhd_v0(0)));
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The workers only count right answers in an atomic; the one expectation is checked after
        // the joins, against 4 threads x 5 calls = 20.
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (show(_lire_date_mp4(clip)) == "2019-09-09 09:09:09") {
                    ++right;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(right.load(), 20);
}

// Another file, a link to one or a pipe put in the video's place right after
// its check: the probe is given the file checked, not what the path holds now.
TEST_F(ProbeTest, WhatIsPutInTheVideosPlaceAfterItsCheckIsNotProbed) {
    // The probe prints the first line of the file it is given.
    install_probe("for a in \"$@\"; do last=$a; done\nread -r line < \"$last\"\nprintf '%s\\n' \"$line\"\n");
    // The decoy carries a date of 2015 and the checked videos one of 2019, so a wrong answer tells
    // which file the probe was given.
    const fs::path other = file("other.bin", "2015-05-05 05:05:05\n");
    enum class Put { Copy, Link, Pipe };
    const struct {
        const char* name;
        Put put;
    } cases[] = {{"a.mp4", Put::Copy}, {"a.mkv", Put::Copy}, {"a.avi", Put::Copy},
                 {"b.mp4", Put::Link}, {"b.mkv", Put::Link}, {"c.mkv", Put::Pipe}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) +
                     (c.put == Put::Copy ? ", a copy" : c.put == Put::Link ? ", a link" : ", a pipe"));
        const fs::path p = file(c.name, "2019-09-09 09:09:09\n");
        std::atomic<bool> swapped{false};
        const ScopedAfterRegularOpen seam([&](const char* opened) {
            // The swap runs once, right after the video has been opened and before the probe
            // starts. The path then leads to a copy, a link or a pipe, and the original lives on
            // under another name.
            if (p == opened && !swapped.exchange(true)) {
                fs::rename(p, dir_ / "moved-away");
                if (c.put == Put::Link) {
                    fs::create_symlink(other, p);
                } else if (c.put == Put::Pipe) {
                    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                } else {
                    fs::copy_file(other, p);
                }
            }
        });
        EXPECT_EQ(show(_lire_date_mp4(p)), "2019-09-09 09:09:09");
        EXPECT_TRUE(swapped.load());
        // Removing a symbolic link removes the link and not its target, so other.bin is still
        // there for the next rows.
        fs::remove(p);
        fs::remove(dir_ / "moved-away");
    }
}

// ---- Threads ----

TEST_F(DateReaderTest, SameAnswersFromManyThreads) {
    // One file for several kinds of reader and one for the plain fallback, all written before the
    // threads start; afterwards the list is only read and needs no lock.
    std::vector<std::pair<fs::path, SortDate>> files = {
        {file("t.jpg", jpeg_with_exif(tiff({}, {{0x9003, "2021:05:06 07:08:09"}}))), D(2021, 5, 6, 7, 8, 9)},
        {file("t.png", png_with_xmp("<r xmp:CreateDate='2020-01-02T03:04:05'/>")), D(2020, 1, 2, 3, 4, 5)},
        {file("t.mp4", mp4_with_creation(3786825600u)), D(2023, 12, 31)},
        {file("t.docx", docx(core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>"))),
         D(2020, 1, 2, 3, 4, 5)},
        {file("t.eml", "Date: Tue, 1 Jun 2021 12:34:56 +0200\n"), D(2021, 6, 1, 12, 34, 56)},
        {file("t.bin", "x"), mtime_},
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // 8 threads x 30 rounds x 6 files make 1440 reads, with different readers overlapping.
        // Mismatches are counted in an atomic and judged once, after all threads have been joined.
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                for (const auto& [p, expected] : files) {
                    if (_obtenir_date_reelle_fichier(p) != expected) {
                        ++wrong;
                    }
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
