// Writes a few valid inputs per target so that fuzzing starts from real
// structures.

#include "tests/sorting/date_fixtures.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace quenza::test::fixtures;

// The string is written by its length, so NUL bytes inside a seed reach the file, and binary mode
// leaves line endings as given. A file of the same name is replaced, so two seeds of one corpus
// need different names.
static void seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Two bytes a level: arrays(3) is [[[]]], and arrays(0) is an empty string, not JSON.
static std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Six bytes a level plus one: objects(2) is {"a":{"a":1}}, and objects(0) is the bare number 1.
static std::string objects(std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(depth, '}');
}

// Corpus folders go under the first argument, or the working folder without one. Where a target
// decodes leading selector bytes, the seed must begin with the matching ones: reordering a pattern
// or extension table in a target turns these seeds into other cases.
int main(int argc, char** argv) {
    fs::path root = argc > 1 ? argv[1] : ".";
    seed(root / "corpus_mp4_atoms", "mvhd", mp4_with_creation(3786825600u));
    // The meta atom opens with four zero bytes, the version and flags that ISO media puts before
    // its child atoms.
    seed(root / "corpus_mp4_atoms", "udta",
         atom("moov", mvhd_v0(0) + atom("udta", "creation_time=2021-06-01T08:00:00Z") +
                          atom("meta", std::string(4, '\0') + atom("ilst", "date: 2019-02-03"))));
    seed(root / "corpus_matroska", "info", mkv(mkv_info(date_utc(725673600000000000LL))));
    seed(root / "corpus_avi", "idit", avi(avi_chunk("IDIT", "Mon Mar 02 10:00:00 2020", 24) +
                                          avi_chunk("ICRD", "2020-03-02", 10)));
    // Selector 1 picks %Y-%m-%dT%H:%M, but the whole text also goes to the two other parsers.
    seed(root / "corpus_date_text", "iso", std::string("\x01") + "2020-03-02T23:30:00-02:00");
    // The explicit length keeps the zero selector: built from the bare literal, the string would
    // stop at the NUL and be empty, and the first digit of the date would be consumed as the
    // selector.
    seed(root / "corpus_date_text", "exif", std::string("\x00", 1) + "2020:03:02 10:00:00");
    seed(root / "corpus_documents", "jpg",
         std::string("\x00", 1) + jpeg_with_exif(tiff({{0x9003, "2018:07:08 09:10:11"}}, {{0x9004, "2017:01:01 01:01:01"}})));
    // Selectors index the target's extension table from 0: 2 is .png, and below 5 is .docx, 7
    // .epub, 8 .pdf and 9 .eml.
    seed(root / "corpus_documents", "png", std::string("\x02") + png_with_xmp("<r xmp:CreateDate='2020-01-02T03:04:05'/>"));
    seed(root / "corpus_documents", "docx",
         std::string("\x05") + docx(core_xml("<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>")));
    seed(root / "corpus_documents", "epub",
         std::string("\x07") + zip_archive({{"a.opf", "<package><dc:date xmlns:dc='d'>2020-05-05</dc:date></package>"}}));
    seed(root / "corpus_documents", "pdf", std::string("\x08") + "/CreationDate (D:20200102030405+01'00')");
    // The selector has its own literal because a hex escape takes every hex digit that follows:
    // "\x09Date" would swallow the D and the a.
    seed(root / "corpus_documents", "eml", std::string("\x09") + "Date: Tue, 1 Jun 2021 12:34:56 +0200\r\n");

    // Team folder files and the update manifest, each with values nested far
    // deeper than any record holds (the plan file's 1 MiB cap allows 100,000
    // levels, a presence file's 16 KiB about 8,000).
    const std::string plan = R"({"actif": true, "regles": [{"dossier": "Clients/ACME", "mots": "acme devis"}]})";
    const std::string code = R"({"sel": "00112233445566778899aabbccddeeff", "empreinte": "ab12"})";
    // The j delimiter is needed because the text holds )" after marie, which would end a plain raw
    // string.
    seed(root / "corpus_team_plan", "valid",
         R"({"version": 2, "revision": 3, "plan": )" + plan + R"(, "code": )" + code +
             R"j(, "modifie_le": "2024-05-06T07:08:09", "modifie_par": "PC (marie)"})j");
    seed(root / "corpus_team_plan", "deep_arrays_plan",
         R"({"version": 2, "revision": 3, "plan": )" + arrays(100000) + "}");
    // 100,000 object levels take 600,001 bytes, still under the 1 MiB cap.
    seed(root / "corpus_team_plan", "deep_objects_code",
         R"({"version": 2, "revision": 3, "plan": )" + plan + R"(, "code": )" + objects(100000) + "}");
    // Left open after the plan key: each seed adds the value and the closing brace.
    const std::string presence =
        R"({"id": "PC_marie", "poste": "PC", "utilisateur": "marie", "vu": "2024-05-06T07:08:09", "plan": )";
    seed(root / "corpus_team_presence", "valid", presence + R"("2024-05-06T07:08:09"})");
    seed(root / "corpus_team_presence", "deep_arrays", presence + arrays(8000) + "}");
    // 2,600 levels take 15,601 bytes, which with the fields before them stays under 16 KiB
    // (16,384); 2,800 levels would not.
    seed(root / "corpus_team_presence", "deep_objects", presence + objects(2600) + "}");
    // 200,000 bytes of brackets, well past the 16 KiB cap, unlike the two seeds above.
    seed(root / "corpus_team_presence", "deep_100000", presence + arrays(100000) + "}");
    // Byte 0 picks a regular file, and the next two are the age, low byte first: 5 s, within the
    // 30 s of a live lock.
    seed(root / "corpus_team_lock", "fresh",
         std::string("\x00\x05\x00", 3) + R"({"poste": "PC", "t": "2024-05-06T07:08:09"})");
    // 0x3c is 60 s, past the 30 s limit, so the target expects this lock to be taken.
    seed(root / "corpus_team_lock", "stale", std::string("\x00\x3c\x00", 3) + R"({"poste": "PC", "t": "x"})");
    // 0x8000 reads as -32768 in the signed 16-bit age: an empty file dated about nine hours ahead,
    // which does not count as live.
    seed(root / "corpus_team_lock", "ahead", std::string("\x00\x00\x80", 3));
    seed(root / "corpus_team_lock", "folder", std::string("\x01\x3c\x00", 3));
    const std::string manifest =
        R"({"version": "1.3.0", "released_at": "2024-05-06", "notes": "Corrections", "download_url": )"
        R"("https://example.invalid/quenza-1.3.0.exe", "sha256": ")" + std::string(64, 'a') +
        R"(", "size": 1048576, "signature": "AAAA"})";
    // The target drops the signature field and signs the object again with its own key, so this
    // body is judged twice.
    seed(root / "corpus_update_manifest", "valid", manifest);
    seed(root / "corpus_update_manifest", "deep_arrays", R"({"version": "1.3.0", "notes": )" + arrays(100000) + "}");
    seed(root / "corpus_update_manifest", "deep_objects", objects(100000));
    // The program's own records, as it writes them.
    const std::string entry =
        R"({"id": "e1", "operation_id": "op1", "operation_input_count": 2, "operation_source_root": "src", )"
        R"("operation_destination_root": "dst", "source": "src/a.jpg", "destination": "dst/2020/a.jpg", "hash": ")" +
        std::string(64, 'a') + R"(", "size": 3, "mtime_ns": 1600000000000000000, "timestamp": )"
        R"("2025-03-04T10:15:30+00:00", "status": "committed"})";
    // The second record has a number as its id and no other field.
    const std::string details = "[\n  {\n    \"id\": \"e1\",\n    \"operation_id\": \"op1\",\n"
                                "    \"source\": \"src/a.jpg\",\n    \"destination\": \"dst/a.jpg\",\n"
                                "    \"size\": 3,\n    \"status\": \"committed\"\n  },\n  {\n    \"id\": 7\n  }\n]";
    // One event a line: e1 is pending then committed, while e2 stays pending.
    const std::string journal = R"({"id":"e1","status":"pending","entry":)" + entry + "}\n" +
                                R"({"id":"e1","status":"committed","entry":)" + entry + "}\n" +
                                R"({"id":"e2","status":"pending","entry":{"id":"e2","operation_id":"op1","source":"s","destination":"d","size":1}})" "\n";
    // Length of the details as two bytes, low byte first, as the target reads it: 300 gives 2C 01.
    // It can express at most 65,535.
    auto sized = [](const std::string& d) {
        return std::string(1, static_cast<char>(d.size() & 0xff)) + static_cast<char>(d.size() >> 8);
    };
    // Mode 1 lays the details file alone, so no length goes before it.
    seed(root / "corpus_undo_journal", "details", "\x01" + details);
    seed(root / "corpus_undo_journal", "journal", "\x02" + journal);
    // Mode 3 lays both files and needs the length to split them. The journal ends in a line cut
    // after its id.
    seed(root / "corpus_undo_journal", "both", "\x03" + sized(details) + details + journal + R"({"id":"e3",)");
    // Mode 7 is mode 3 plus bit 2, the mark of an undo that was cut off.
    seed(root / "corpus_undo_journal", "undo_cut", "\x07" + sized(details) + details + journal);
    seed(root / "corpus_undo_journal", "deep", std::string("\x02") + R"({"id":"x","status":"pending","entry":)" + arrays(100000) + "}\n");
    const std::string activity =
        R"({"id":"a1","t":"2025-03-04T10:15:30","src":"in/a.pdf","dst":"out/a.pdf","nom":"a.pdf","taille":3,)"
        R"("racine":"in","annule":true,"doublon":false,"bloque":true,"restaure":"in/a.pdf","sig":[3,16000],)"
        R"("annule_le":"2025-03-05T10:00:00","x":1})";
    // a1 is announced and confirmed, a2 only announced, and the last line breaks off inside a
    // string.
    seed(root / "corpus_auto_wal", "lines",
         R"({"etat":"pending","entree":)" + activity + "}\n" + R"({"etat":"committed","id":"a1"})" "\n" +
             R"({"etat":"pending","entree":{"id":"a2","src":"in/b","dst":"out/b"}})" "\n" + R"({"etat":"pen)");
    // Length 2 keeps the leading NUL and the bracket. Two whole records come before a third whose
    // last string never closes.
    seed(root / "corpus_auto_records", "salvage", std::string("\x00[", 2) + activity + ",\n" + activity + ",{\"id\":\"b\", \"t\":\"x}\n]");
    seed(root / "corpus_auto_records", "journal", "\x01[" + activity + "]");
    seed(root / "corpus_auto_records", "already", std::string("\x02") + R"({"in/x": ["a.pdf", "b.pdf", 3], "in/y": 1})");
    seed(root / "corpus_auto_records", "archive", "\x03[" + activity + "]");
    seed(root / "corpus_auto_records", "deep", "\x01" + arrays(100000));
    // One complete entry, one with a fractional mtime and a nested extra field, and one that is a
    // number instead of an object.
    seed(root / "corpus_hash_cache", "cache",
         R"({"/a/b.jpg": {"mtime_ns": 1, "ctime_ns": 2, "st_dev": 3, "st_ino": 4, "size": 5, "hash": ")" +
             std::string(64, 'b') + R"("}, "/c": {"mtime_ns": 1.5, "hash": "x", "extra": [1, {"k": null}]}, "/d": 7})");
    seed(root / "corpus_hash_cache", "deep", R"({"/a": )" + arrays(100000) + "}");
    // The keywords have uneven spaces around their commas. The second rule has no keywords, lacks
    // the year and month fields, and names a folder after con and aux, device names reserved on
    // Windows.
    seed(root / "corpus_plan_model", "plan",
         R"({"version": 1, "actif": true, "sans_regle": "a_classer", "regles": [{"dossier": "Clients/ACME/{annee}", )"
         R"("mots": "acme, devis ,facture", "type": "all", "annee": true, "mois": false}, {"dossier": "con/aux.", )"
         R"("mots": "", "type": "images"}]})");
    seed(root / "corpus_plan_model", "deep", R"({"regles": )" + arrays(100000) + "}");
    seed(root / "corpus_undo_history", "summaries",
         R"([{"_quenza_summary": true, "operation_id": "op1", "timestamp": "2025-03-04T10:15:30+00:00", )"
         R"("source": "in", "destination": "out", "count": 2, "input_count": 2, "duplicates": 0, )"
         R"("status": "committed", "tri_number": 4}])");
    seed(root / "corpus_undo_history", "unmarked", R"([{"operation_id": "op1", "source": "in", "destination": "out"}])");
    // The same full entry twice, so its id and operation repeat.
    seed(root / "corpus_undo_history", "old_entries", "[" + entry + ", " + entry + "]");
    // In this target's table 0 is .mp4, 3 is .mkv and 5 is .avi.
    seed(root / "corpus_video_files", "mp4", std::string("\x00", 1) + mp4_with_creation(3786825600u));
    seed(root / "corpus_video_files", "mkv", std::string("\x03") + mkv(mkv_info(date_utc(725673600000000000LL))));
    seed(root / "corpus_video_files", "avi",
         std::string("\x05") + avi(avi_chunk("IDIT", "Mon Mar 02 10:00:00 2020", 24)));
    // Records naming the user files the two targets lay beside them.
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The hash is the SHA-256 of "abc", the content lay_user_files gives both src/a.jpg and
    // dst/2020/a.jpg, so this record matches the disk at both ends.
    const std::string on_disk =
        R"({"id":"f1","operation_id":"op2","operation_input_count":2,"operation_source_root":"src",)"
        R"("operation_destination_root":"dst","source":"src/a.jpg","destination":"dst/2020/a.jpg","hash":")" + abc +
        R"(","size":3,"mtime_ns":1,"timestamp":"t","status":"pending"})";
    // Both files exist with the right size of 3, but hold "xyz" and "uvw", so the hash matches
    // neither.
    const std::string on_disk2 =
        R"({"id":"f2","operation_id":"op2","source":"src/b.jpg","destination":"dst/b.jpg","hash":")" + abc +
        R"(","size":3,"status":"pending"})";
    // The source does not exist, while the destination holds the recorded bytes.
    const std::string on_disk3 =
        R"({"id":"f3","operation_id":"op2","source":"src/gone.jpg","destination":"dst/2020/a.jpg","hash":")" + abc +
        R"(","size":3,"status":"pending"})";
    // Mode 2, journal alone: all three records are pending, with no committed line.
    seed(root / "corpus_undo_journal", "files",
         "\x02" + std::string(R"({"id":"f1","status":"pending","entry":)") + on_disk + "}\n" +
             R"({"id":"f2","status":"pending","entry":)" + on_disk2 + "}\n" +
             R"({"id":"f3","status":"pending","entry":)" + on_disk3 + "}\n");
    // Mode 5 sets bits 0 and 2: a details file with the undo mark and no journal, hence no length
    // bytes.
    seed(root / "corpus_undo_journal", "files_undo", "\x05[\n  " + on_disk + ",\n  " + on_disk2 + "\n]");
    // w1 has equal files at both ends, w2 has different ones, w3 has lost its source but is
    // confirmed by the last line, and w4 has its source but no destination yet.
    seed(root / "corpus_auto_wal", "files",
         R"({"etat":"pending","entree":{"id":"w1","src":"src/a.jpg","dst":"dst/2020/a.jpg","taille":3}})" "\n"
         R"({"etat":"pending","entree":{"id":"w2","src":"src/b.jpg","dst":"dst/b.jpg"}})" "\n"
         R"({"etat":"pending","entree":{"id":"w3","src":"src/gone.jpg","dst":"dst/2020/a.jpg"}})" "\n"
         R"({"etat":"pending","entree":{"id":"w4","src":"src/b.jpg","dst":"dst/2020/new.jpg"}})" "\n"
         R"({"etat":"committed","id":"w3"})" "\n");
    return 0;
}
