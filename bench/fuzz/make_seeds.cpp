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

static std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

static std::string objects(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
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

    // Team folder files and the update manifest, each with values nested far
    // deeper than any record holds (the plan file's 1 MiB cap allows 100,000
    // levels, a presence file's 16 KiB about 8,000).
    const std::string plan = R"({"actif": true, "regles": [{"dossier": "Clients/ACME", "mots": "acme devis"}]})";
    const std::string code = R"({"sel": "00112233445566778899aabbccddeeff", "empreinte": "ab12"})";
    seed(root / "corpus_team_plan", "valid",
         R"({"version": 2, "revision": 3, "plan": )" + plan + R"(, "code": )" + code +
             R"j(, "modifie_le": "2024-05-06T07:08:09", "modifie_par": "PC (marie)"})j");
    seed(root / "corpus_team_plan", "deep_arrays_plan",
         R"({"version": 2, "revision": 3, "plan": )" + arrays(100000) + "}");
    seed(root / "corpus_team_plan", "deep_objects_code",
         R"({"version": 2, "revision": 3, "plan": )" + plan + R"(, "code": )" + objects(100000) + "}");
    const std::string presence =
        R"({"id": "PC_marie", "poste": "PC", "utilisateur": "marie", "vu": "2024-05-06T07:08:09", "plan": )";
    seed(root / "corpus_team_presence", "valid", presence + R"("2024-05-06T07:08:09"})");
    seed(root / "corpus_team_presence", "deep_arrays", presence + arrays(8000) + "}");
    seed(root / "corpus_team_presence", "deep_objects", presence + objects(2600) + "}");
    seed(root / "corpus_team_presence", "deep_100000", presence + arrays(100000) + "}");
    seed(root / "corpus_team_lock", "fresh",
         std::string("\x00\x05\x00", 3) + R"({"poste": "PC", "t": "2024-05-06T07:08:09"})");
    seed(root / "corpus_team_lock", "stale", std::string("\x00\x3c\x00", 3) + R"({"poste": "PC", "t": "x"})");
    seed(root / "corpus_team_lock", "ahead", std::string("\x00\x00\x80", 3));
    seed(root / "corpus_team_lock", "folder", std::string("\x01\x3c\x00", 3));
    const std::string manifest =
        R"({"version": "1.3.0", "released_at": "2024-05-06", "notes": "Corrections", "download_url": )"
        R"("https://example.invalid/quenza-1.3.0.exe", "sha256": ")" + std::string(64, 'a') +
        R"(", "size": 1048576, "signature": "AAAA"})";
    seed(root / "corpus_update_manifest", "valid", manifest);
    seed(root / "corpus_update_manifest", "deep_arrays", R"({"version": "1.3.0", "notes": )" + arrays(100000) + "}");
    seed(root / "corpus_update_manifest", "deep_objects", objects(100000));
    return 0;
}
