// Writes a few valid inputs per target so that fuzzing starts from real
// structures.

#include "tests/sorting/date_fixtures.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace quenza::test::fixtures;

static void seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? argv[1] : ".";
    seed(root / "corpus_mp4_atoms", "mvhd", mp4_with_creation(3786825600u));
    seed(root / "corpus_mp4_atoms", "udta",
         atom("moov", mvhd_v0(0) + atom("udta", "creation_time=2021-06-01T08:00:00Z") +
                          atom("meta", std::string(4, '\0') + atom("ilst", "date: 2019-02-03"))));
    seed(root / "corpus_matroska", "info", mkv(mkv_info(date_utc(725673600000000000LL))));
    seed(root / "corpus_avi", "idit", avi(avi_chunk("IDIT", "Mon Mar 02 10:00:00 2020", 24) +
                                          avi_chunk("ICRD", "2020-03-02", 10)));
    seed(root / "corpus_date_text", "iso", std::string("\x01") + "2020-03-02T23:30:00-02:00");
    seed(root / "corpus_date_text", "exif", std::string("\x00", 1) + "2020:03:02 10:00:00");
    seed(root / "corpus_documents", "jpg",
         std::string("\x00", 1) + jpeg_with_exif(tiff({{0x9003, "2018:07:08 09:10:11"}}, {{0x9004, "2017:01:01 01:01:01"}})));
    seed(root / "corpus_documents", "png", std::string("\x02") + png_with_xmp("<r xmp:CreateDate='2020-01-02T03:04:05'/>"));
    seed(root / "corpus_documents", "docx",
         std::string("\x05") + docx(core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>")));
    seed(root / "corpus_documents", "epub",
         std::string("\x07") + zip_archive({{"a.opf", "<package><dc:date xmlns:dc='d'>2020-05-05</dc:date></package>"}}));
    seed(root / "corpus_documents", "pdf", std::string("\x08") + "/CreationDate (D:20200102030405+01'00')");
    seed(root / "corpus_documents", "eml", std::string("\x09") + "Date: Tue, 1 Jun 2021 12:34:56 +0200\r\n");
    return 0;
}
