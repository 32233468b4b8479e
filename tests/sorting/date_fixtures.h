/*
 * Builds the bytes of small images, videos and archives as strings, with inner pieces passed to
 * the functions that wrap them, for instance a TIFF block and then the JPEG around it. Integer
 * helpers write big-endian values for PNG, ISO media and Matroska, and little-endian ones for
 * TIFF, AVI and zip fields. Sizes and offsets are computed from the pieces, except the length
 * given to avi_chunk and the size given to with_recorded_size, which are written as given. Nothing
 * here keeps state or touches the disk.
 */
#pragma once

// Tiny media and document files built in memory for the date reader's
// tests and benchmark.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quenza::test::fixtures {

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }
inline std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// ---- EXIF ----

struct ExifTag {
    std::uint16_t tag;
    std::string ascii;  // stored with its NUL
};

// Little-endian TIFF with IFD0 and, when `exif` is not empty, an Exif
// sub-directory reached through tag 34665. Strings longer than 3 bytes.
inline std::string tiff(std::vector<ExifTag> ifd0, const std::vector<ExifTag>& exif) {
    const std::uint32_t n0 = static_cast<std::uint32_t>(ifd0.size() + (exif.empty() ? 0 : 1));
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte link. With one tag in each
    // directory, n0 is 2 with the pointer, ifd0_size is 30, exif_off is 8 + 30 = 38 and exif_size
    // is 18, so the strings start at 56.
    const std::uint32_t ifd0_size = 2 + 12 * n0 + 4;
    const std::uint32_t exif_off = 8 + ifd0_size;
    const std::uint32_t exif_size = exif.empty() ? 0 : 2 + 12 * static_cast<std::uint32_t>(exif.size()) + 4;
    std::uint32_t data_off = exif_off + exif_size;
    std::string data;
    auto entries = [&](const std::vector<ExifTag>& tags, bool with_pointer) {
        std::vector<std::pair<std::uint16_t, std::string>> rows;
        for (const auto& t : tags) {
            std::string v = t.ascii + '\0';
            // TIFF keeps a value of up to four bytes in the entry itself. An offset is written
            // here whatever the length, which is why the strings must be longer than 3 bytes
            // before their NUL.
            std::uint32_t off = data_off + static_cast<std::uint32_t>(data.size());
            data += v;
            rows.push_back({t.tag, le16(t.tag) + le16(2) + le32(static_cast<std::uint32_t>(v.size())) + le32(off)});
        }
        if (with_pointer) {
            rows.push_back({0x8769, le16(0x8769) + le16(4) + le32(1) + le32(exif_off)});
        }
        // TIFF wants entries in ascending tag order, and the pointer row was added last.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out = le16(static_cast<std::uint16_t>(rows.size()));
        for (const auto& r : rows) {
            out += r.second;
        }
        return out + le32(0);
    };
    std::string out = std::string("II*\0", 4) + le32(8);
    out += entries(ifd0, !exif.empty());
    if (!exif.empty()) {
        // Has to follow IFD0 at once, since exif_off was computed for that place. Both calls
        // append to the same data, so the string offsets run on.
        out += entries(exif, false);
    }
    return out + data;
}

inline std::string jpeg_with_exif(const std::string& tiff_block) {
    std::string app1 = std::string("Exif\0\0", 6) + tiff_block;
    // The segment length counts its own two bytes but not the marker: a block of 100 bytes gives
    // 100 + 6 + 2 = 108. The field has 16 bits, so the block may be at most 65527 bytes.
    std::uint16_t len = static_cast<std::uint16_t>(app1.size() + 2);
    std::string out = "\xFF\xD8\xFF\xE1";
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(len & 0xFF);
    return out + app1 + "\xFF\xD9";
}

// ---- PNG ----

inline std::uint32_t crc32(const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            // The term 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A 1x1 PNG carrying `xmp` in an iTXt chunk.
inline std::string png_with_xmp(const std::string& xmp) {
    std::string ihdr = be32(1) + be32(1) + std::string("\x08\x02\x00\x00\x00", 5);
    // The keyword has 17 characters and five NULs follow: its end, two zero bytes for no
    // compression, and the ends of an empty language and an empty translated keyword. The explicit
    // 22 keeps the NULs, the first of which would otherwise end the string.
    std::string itxt = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp;
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("iTXt", itxt) +
           png_chunk("IEND", "");
}

// ---- ISO media atoms ----

inline std::string atom(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

inline std::string mvhd_v0(std::uint32_t creation) { return atom("mvhd", std::string(4, '\0') + be32(creation) + std::string(8, '\0')); }
inline std::string mvhd_v1(std::uint64_t creation) {
    return atom("mvhd", std::string("\x01\0\0\0", 4) + be64(creation) + std::string(8, '\0'));
}

// Seconds from 1904-01-01 of a Unix time.
inline std::uint32_t mac_time(std::int64_t unix_seconds) { return static_cast<std::uint32_t>(unix_seconds + 2082844800LL); }

inline std::string mp4_with_creation(std::uint32_t creation) {
    return atom("ftyp", "isom\0\0\0\0isom") + atom("moov", mvhd_v0(creation)) + atom("mdat", std::string(64, 'x'));
}

// ---- Matroska ----

// An element with a one-byte size (payload < 127 bytes) or an 8-byte size.
inline std::string ebml_with_size(const std::string& id, const std::string& payload) {
    // A payload of 127 bytes goes to the long form because its one-byte size would be 0xFF, which
    // EBML reserves for an unknown size. A payload of 8 gives 0x88; one of 300 gives 01 and then
    // seven bytes ending in 01 2C.
    return payload.size() < 127 ? id + static_cast<char>(0x80 | payload.size()) + payload
                                : id + "\x01" + be64(payload.size()).substr(1) + payload;
}

// Matroska counts these nanoseconds from 2001-01-01 UTC; an earlier date is negative, and the cast
// stores it as two's complement.
inline std::string date_utc(std::int64_t ns) { return ebml_with_size("\x44\x61", be64(static_cast<std::uint64_t>(ns))); }

inline std::string mkv_header() { return ebml_with_size("\x1A\x45\xDF\xA3", ebml_with_size("\x42\x82", "webm")); }

// EBML header, then Segment holding `segment_children`.
inline std::string mkv(const std::string& segment_children) {
    return mkv_header() + ebml_with_size("\x18\x53\x80\x67", segment_children);
}
inline std::string mkv_info(const std::string& info_children) { return ebml_with_size("\x15\x49\xA9\x66", info_children); }

// ---- AVI ----

inline std::string avi_chunk(const std::string& tag, const std::string& text, std::uint32_t length) {
    return tag + le32(length) + text;
}

inline std::string avi(const std::string& info) {
    std::string list = "INFO" + info;
    // With no chunks, list is 4 bytes and body is 8 + 4 + 4 = 16. Neither size counts the tag and
    // the length in front of it.
    std::string body = "AVI LIST" + le32(static_cast<std::uint32_t>(list.size())) + list;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// ---- Zip ----

// An archive of (name, content) members, deflated, in the given order.
inline std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) {
        throw std::runtime_error("zip source");
    }
    // zip_close releases the archive's own reference to the source; this second one keeps the
    // finished bytes readable afterwards.
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!z) {
        zip_source_free(src);
        throw std::runtime_error("zip open");
    }
    for (const auto& [name, content] : members) {
        // libzip releases this buffer itself with free, hence malloc, and reads it as late as
        // zip_close. At least one byte is asked for because malloc(0) may return null.
        void* copy = std::malloc(content.size() ? content.size() : 1);
        std::memcpy(copy, content.data(), content.size());
        zip_source_t* s = zip_source_buffer(z, copy, content.size(), 1);
        zip_int64_t idx = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(z) != 0) {
        throw std::runtime_error("zip close");
    }
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// Rewrites every recorded uncompressed size of an archive (local and
// central headers) to `size`, as a crafted archive would.
inline std::string with_recorded_size(std::string zip, std::uint32_t size) {
    for (std::size_t p = zip.find("PK\x03\x04"); p != std::string::npos; p = zip.find("PK\x03\x04", p + 4)) {
        // Four bytes replace four at the uncompressed-size field, 22 bytes into a local header and
        // 24 into a central one, so the offsets in the archive still hold.
        zip.replace(p + 22, 4, le32(size));
    }
    for (std::size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 4)) {
        zip.replace(p + 24, 4, le32(size));
    }
    return zip;
}

inline std::string core_xml(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">" +
           inner + "</cp:coreProperties>";
}

inline std::string docx(const std::string& core) {
    return zip_archive({{"[Content_Types].xml", "<Types/>"}, {"docProps/core.xml", core}});
}

}  // namespace quenza::test::fixtures
