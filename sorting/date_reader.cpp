#include "sorting/date_reader.h"
#include "sorting/date_reader_detail.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QXmlStreamReader>

#include <exiv2/exiv2.hpp>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

namespace {

using detail::is_space;

// Serialises namespace registration inside the XMP toolkit, which image
// reading may trigger on any thread.
std::mutex g_xmp_mutex;

void xmp_lock(void* data, bool lock) {
    auto* m = static_cast<std::mutex*>(data);
    if (lock) {
        m->lock();
    } else {
        m->unlock();
    }
}

const std::set<std::string, std::less<>> kImage = {".jpg", ".jpeg", ".tiff", ".tif", ".heic", ".png", ".webp",
                                                   ".avif", ".jxl", ".jp2", ".j2k", ".jpf", ".jpx", ".jpm"};
const std::set<std::string, std::less<>> kVideo = {".mp4", ".mov",  ".m4v",  ".3gp", ".3g2",  ".f4v",
                                                   ".mkv", ".mk3d", ".webm", ".avi", ".divx", ".xvid"};
const std::set<std::string, std::less<>> kOffice = {".docx", ".docm", ".dotx", ".dotm", ".xlsx", ".xlsm", ".xltx",
                                                    ".xltm", ".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"};
const std::set<std::string, std::less<>> kOpenDocument = {".odt", ".ott", ".ods", ".ots", ".odp",
                                                          ".otp", ".odg", ".otg", ".odm", ".oth"};

constexpr const char* kExifFormat = "%Y:%m:%d %H:%M:%S";

// `bytes`: the file's first bytes, up to the scan limit.
std::optional<SortDate> xmp_date_of(std::string_view bytes) {
    if (bytes.find("exif:DateTimeOriginal") == std::string_view::npos &&
        bytes.find("xmp:CreateDate") == std::string_view::npos) {
        return std::nullopt;
    }
    std::string text = detail::clean_utf8(bytes);
    const std::array<std::pair<std::string_view, bool>, 4> patterns = {{{"exif:DateTimeOriginal", true},
                                                                        {"exif:DateTimeOriginal", false},
                                                                        {"xmp:CreateDate", true},
                                                                        {"xmp:CreateDate", false}}};
    for (const auto& [name, iso] : patterns) {
        if (auto v = detail::xmp_attribute(text, name, iso)) {
            if (auto d = parser_date_iso(*v)) {
                return d;
            }
            if (auto d = parse_date_pattern(*v, kExifFormat)) {
                return d;
            }
        }
    }
    return std::nullopt;
}

// ---- Zip containers ----

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Thrown inside a zip step for a damaged archive or XML; the step absorbs it.
struct ContainerError {};

Zip open_zip(const fs::path& p) {
    int err = 0;
#ifdef _WIN32
    // libzip takes UTF-8 names on Windows.
    auto u8 = p.u8string();
    std::string name(reinterpret_cast<const char*>(u8.c_str()), u8.size());
    zip_t* z = zip_open(name.c_str(), ZIP_RDONLY, &err);
#else
    // Through the descriptor checked to hold a regular file: the library
    // never opens the path itself, where a pipe put since would wait.
    RegularFile held(p);
    zip_t* z = held.is_open() ? zip_fdopen(held.fd(), 0, &err) : nullptr;
    if (z) {
        (void)held.release();  // the archive closes it
    }
#endif
    if (!z) {
        throw ContainerError{};
    }
    return Zip(z);
}

std::optional<std::uint64_t> recorded_size(zip_t* z, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        throw ContainerError{};
    }
    return st.size;
}

// The member's bytes, never inflating more than the limit plus one byte
// whatever the directory claims; nullopt when it holds more than the limit.
std::optional<std::string> read_member(zip_t* z, zip_uint64_t index) {
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z, index, 0));
    if (!f) {
        throw ContainerError{};
    }
    std::string out;
    constexpr std::size_t kChunk = 65536;
    const auto cap = static_cast<std::size_t>(MAX_OFFICE_CORE_XML_BYTES) + 1;
    while (out.size() < cap) {
        std::size_t want = std::min(kChunk, cap - out.size());
        std::size_t old = out.size();
        out.resize(old + want);
        zip_int64_t n = zip_fread(f.get(), out.data() + old, want);
        if (n < 0) {
            throw ContainerError{};
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) {
            break;
        }
    }
    if (out.size() > static_cast<std::size_t>(MAX_OFFICE_CORE_XML_BYTES)) {
        return std::nullopt;
    }
    return out;
}

struct XmlElement {
    QString local_name;
    QString text;  // character data before the first child
};

// Every element in document order. No DTD is accepted, so no entity can
// expand and nothing outside the bytes is fetched.
std::vector<XmlElement> parse_xml(const std::string& bytes) {
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::vector<XmlElement> elements;
    struct Open {
        std::size_t index;
        bool had_child;
    };
    std::vector<Open> stack;
    while (!xml.atEnd()) {
        auto token = xml.readNext();
        switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                throw ContainerError{};
            case QXmlStreamReader::StartElement:
                if (!stack.empty()) {
                    stack.back().had_child = true;
                }
                elements.push_back({xml.name().toString(), QString()});
                stack.push_back({elements.size() - 1, false});
                break;
            case QXmlStreamReader::EndElement:
                if (!stack.empty()) {
                    stack.pop_back();
                }
                break;
            case QXmlStreamReader::Characters:
                if (!stack.empty() && !stack.back().had_child) {
                    elements[stack.back().index].text += xml.text();
                }
                break;
            default:
                break;
        }
    }
    if (xml.hasError()) {
        throw ContainerError{};
    }
    return elements;
}

std::optional<SortDate> iso_of(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return parser_date_iso(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Office open XML ("created", then "modified") and OpenDocument
// ("creation-date", then "date"): the last value of each name counts.
std::optional<SortDate> document_properties_date(const fs::path& p, const char* member, const QString& first,
                                                 const QString& second) {
    try {
        Zip z = open_zip(p);
        zip_int64_t idx = zip_name_locate(z.get(), member, 0);
        if (idx < 0) {
            return std::nullopt;
        }
        auto size = recorded_size(z.get(), static_cast<zip_uint64_t>(idx));
        if (*size > static_cast<std::uint64_t>(MAX_OFFICE_CORE_XML_BYTES)) {
            return std::nullopt;
        }
        auto bytes = read_member(z.get(), static_cast<zip_uint64_t>(idx));
        if (!bytes) {
            return std::nullopt;
        }
        std::optional<SortDate> a, b;
        for (const XmlElement& e : parse_xml(*bytes)) {
            if (e.text.isEmpty()) {
                continue;
            }
            if (e.local_name == first) {
                if (auto d = iso_of(e.text)) {
                    a = d;
                }
            } else if (e.local_name == second) {
                if (auto d = iso_of(e.text)) {
                    b = d;
                }
            }
        }
        return a ? a : b;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SortDate> epub_date(const fs::path& p) {
    try {
        Zip z = open_zip(p);
        zip_int64_t count = zip_get_num_entries(z.get(), 0);
        std::vector<zip_uint64_t> packages;
        for (zip_int64_t i = 0; i < count && packages.size() < 5; ++i) {
            const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
            if (!name) {
                throw ContainerError{};
            }
            std::string lower(name);
            for (char& c : lower) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".opf") == 0) {
                packages.push_back(static_cast<zip_uint64_t>(i));
            }
        }
        for (zip_uint64_t idx : packages) {
            if (*recorded_size(z.get(), idx) > static_cast<std::uint64_t>(MAX_OFFICE_CORE_XML_BYTES)) {
                continue;
            }
            auto bytes = read_member(z.get(), idx);
            if (!bytes) {
                continue;
            }
            for (const XmlElement& e : parse_xml(*bytes)) {
                if (e.local_name.toLower() == QLatin1String("date") && !e.text.isEmpty()) {
                    if (auto d = iso_of(e.text)) {
                        return d;
                    }
                }
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

// ---- PDF and mail ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<SortDate> pdf_date(const fs::path& p) {
    auto bytes = detail::read_prefix(p, MAX_XMP_SCAN_BYTES);
    if (!bytes) {
        return std::nullopt;
    }
    std::string_view b = *bytes;
    for (std::string_view key : {std::string_view("/CreationDate"), std::string_view("/ModDate")}) {
        for (std::size_t pos = b.find(key); pos != std::string_view::npos; pos = b.find(key, pos + 1)) {
            std::size_t i = pos + key.size();
            while (i < b.size() && is_space(b[i])) {
                ++i;
            }
            if (i >= b.size() || b[i] != '(') {
                continue;
            }
            ++i;
            while (i < b.size() && is_space(b[i])) {
                ++i;
            }
            if (b.substr(i, 2) != "D:" || i + 16 > b.size()) {
                continue;
            }
            i += 2;
            bool ok = true;
            for (std::size_t k = 0; k < 14 && ok; ++k) {
                ok = is_digit(b[i + k]);
            }
            if (!ok) {
                continue;
            }
            auto num = [&](std::size_t at, std::size_t n) {
                int v = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    v = v * 10 + (b[i + at + k] - '0');
                }
                return v;
            };
            // The first occurrence decides for this key; an impossible date
            // passes to the next key.
            if (auto d = SortDate::from_parts(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2))) {
                return d;
            }
            break;
        }
    }
    return std::nullopt;
}

// Text of the first header line "Date:" (any case) at a line start, the
// value running to the end of its line, as `^Date:\s*(.+?)\r?\n` finds it.
std::optional<std::string_view> mail_date_header(std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t line = 0; line < b.size();) {
        if (b.size() - line >= 5 && lower(b[line]) == 'd' && lower(b[line + 1]) == 'a' && lower(b[line + 2]) == 't' &&
            lower(b[line + 3]) == 'e' && b[line + 4] == ':') {
            std::size_t p = line + 5;
            std::size_t k = p;
            while (k < b.size() && is_space(b[k])) {
                ++k;
            }
            // Longest white-space run first, then shorter ones, as the
            // greedy match backtracks.
            std::size_t next_nl = b.find('\n', k);
            for (std::size_t s = k + 1; s-- > p;) {
                if (s < k && b[s] == '\n') {
                    next_nl = s;
                    continue;
                }
                if (s >= b.size() || next_nl == std::string_view::npos || next_nl <= s) {
                    continue;
                }
                std::size_t e = next_nl;
                if (e - 1 > s && b[e - 1] == '\r') {
                    --e;
                }
                return b.substr(s, e - s);
            }
        }
        std::size_t nl = b.find('\n', line);
        if (nl == std::string_view::npos) {
            break;
        }
        line = nl + 1;
    }
    return std::nullopt;
}

std::optional<SortDate> mail_date(const fs::path& p) {
    auto bytes = detail::read_prefix(p, MAX_XMP_SCAN_BYTES);
    if (!bytes) {
        return std::nullopt;
    }
    auto header = mail_date_header(*bytes);
    if (!header) {
        return std::nullopt;
    }
    std::string text = detail::clean_utf8(*header);
    QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    // A trailing comment such as "(CEST)" is allowed after the zone.
    if (value.endsWith(QLatin1Char(')'))) {
        qsizetype open = value.lastIndexOf(QLatin1Char('('));
        if (open > 0) {
            value = value.left(open).trimmed();
        }
    }
    QDateTime dt = QDateTime::fromString(value, Qt::RFC2822Date);
    if (!dt.isValid()) {
        return std::nullopt;
    }
    // The wall-clock time written in the header, zone dropped unconverted.
    QDate d = dt.date();
    QTime t = dt.time();
    return SortDate::from_parts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// ---- Fallback ----

SortDate modification_time_or_now(const fs::path& p) noexcept {
    try {
        std::error_code ec;
        auto t = fs::last_write_time(p, ec);
        if (!ec) {
            auto sys = std::chrono::file_clock::to_sys(t);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
            if (auto d = SortDate::from_timestamp_ns(ns)) {
                return *d;
            }
        }
    } catch (...) {
    }
    return SortDate::now();
}

// `nom` tells the format; every byte is read through `ouvrir`, the same
// name or the name of a descriptor held.
std::optional<SortDate> content_date(const fs::path& nom, const fs::path& ouvrir) {
    std::string ext = detail::lower_extension(nom);
    if (ext.empty()) {
        return std::nullopt;
    }
    if (kImage.count(ext)) {
        // Opened once; the XMP scan reads again none of what the EXIF
        // reading read. What is no regular file has no date to read.
        const RegularFile held(ouvrir);
        std::optional<std::string> bytes;
        if (auto d = detail::exif_date(held, bytes)) {
            return d;
        }
        if (!bytes) {
            bytes = detail::read_prefix(held, MAX_XMP_SCAN_BYTES);
        }
        return bytes ? xmp_date_of(std::string_view(*bytes).substr(0, static_cast<std::size_t>(MAX_XMP_SCAN_BYTES)))
                     : std::nullopt;
    }
    if (kVideo.count(ext)) {
        return detail::video_date(nom, ouvrir);
    }
    if (kOffice.count(ext)) {
        return document_properties_date(ouvrir, "docProps/core.xml", QStringLiteral("created"),
                                        QStringLiteral("modified"));
    }
    if (kOpenDocument.count(ext)) {
        return document_properties_date(ouvrir, "meta.xml", QStringLiteral("creation-date"), QStringLiteral("date"));
    }
    if (ext == ".pdf") {
        return pdf_date(ouvrir);
    }
    if (ext == ".epub") {
        return epub_date(ouvrir);
    }
    if (ext == ".eml" || ext == ".mime") {
        return mail_date(ouvrir);
    }
    return std::nullopt;
}

}  // namespace

bool date_reelle_peut_sonder(const fs::path& filepath) { return kVideo.count(detail::lower_extension(filepath)) != 0; }

namespace detail {

namespace {

std::string_view trim_exif(std::string_view s) {
    // ASCII values may carry their terminating NUL and padding.
    while (!s.empty() && (is_space(s.front()) || s.front() == '\0')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (is_space(s.back()) || s.back() == '\0')) {
        s.remove_suffix(1);
    }
    return s;
}

// The first date of the candidate tags: the Exif sub-directory first, then
// the main directory.
std::optional<SortDate> date_of(const Exiv2::ExifData& exif) {
    const std::array<std::pair<std::uint16_t, const char*>, 4> keys = {{
        {0x9003, "Photo"}, {0x9004, "Photo"}, {0x9003, "Image"}, {0x9004, "Image"}}};
    for (const auto& [tag, group] : keys) {
        try {
            auto it = exif.findKey(Exiv2::ExifKey(tag, group));
            if (it == exif.end()) {
                continue;
            }
            std::string text = it->toString();
            std::string_view v = trim_exif(text);
            if (v.empty() || v.substr(0, 4) == "0000") {
                continue;
            }
            if (auto d = parse_date_pattern(v, kExifFormat)) {
                return d;
            }
        } catch (...) {
            // An unreadable candidate: try the next one.
        }
    }
    return std::nullopt;
}

// The EXIF block of a JPEG read from its APP1 segment alone, for a file the
// image library refuses whole (a camera file cut short by an interrupted card
// copy still holds its complete APP1 at the start). Only segments that lie
// wholly inside the bytes read are looked at.
std::optional<SortDate> app1_exif_date(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8) {
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = 2;
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF) {
            return std::nullopt;
        }
        const unsigned char marker = b[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        // Start of scan or end of image: no metadata segment after them.
        if (marker == 0xDA || marker == 0xD9) {
            return std::nullopt;
        }
        const std::size_t length = (static_cast<std::size_t>(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n) {
            return std::nullopt;
        }
        const unsigned char* payload = b + pos + 4;
        const std::size_t size = length - 2;
        static constexpr unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && size > sizeof kExifHeader && std::equal(kExifHeader, kExifHeader + 6, payload)) {
            try {
                Exiv2::ExifData exif;
                Exiv2::ExifParser::decode(exif, payload + 6, size - 6);
                if (auto d = date_of(exif)) {
                    return d;
                }
            } catch (...) {
                // A damaged block: the next APP1, if any, may still hold one.
            }
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

// The image's EXIF date through the library; `found` tells whether it
// held EXIF data at all.
std::optional<SortDate> library_exif_date(Exiv2::Image* image, bool& found) {
    found = false;
    if (image) {
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        if (!exif.empty()) {
            found = true;
            return date_of(exif);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<SortDate> exif_date(const fs::path& p) {
    const RegularFile held(p);
    std::optional<std::string> bytes;
    return exif_date(held, bytes);
}

std::optional<SortDate> exif_date(const RegularFile& held, std::optional<std::string>& bytes) {
    bytes.reset();
    // A small image is read once and parsed from memory: by a name the
    // library opens it three times, and its APP1 would be read again.
    bool larger = false;
    if (auto whole = read_whole_up_to(held, IMAGE_READ_WHOLE_BYTES, larger)) {
        bytes = std::move(whole);
        return exif_date_of_bytes(*bytes);
    }
    if (!larger) {
        return std::nullopt;
    }
    // A larger one by the name of the file held, never by its path again:
    // what was put there since is not read.
    try {
        bool found = false;
        const auto image = Exiv2::ImageFactory::open(held.reopen_name().string());
        auto d = library_exif_date(image.get(), found);
        if (found) {
            return d;
        }
    } catch (...) {
        // Unknown or damaged image: its APP1 alone may still be read.
    }
    try {
        bytes = read_prefix(held, MAX_XMP_SCAN_BYTES);
        if (bytes) {
            return app1_exif_date(*bytes);
        }
    } catch (...) {
        // The XMP scan still runs.
    }
    return std::nullopt;
}

std::optional<SortDate> exif_date_of_bytes(std::string_view bytes) {
    try {
        bool found = false;
        const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes.data());
        const auto image = Exiv2::ImageFactory::open(data, static_cast<long>(bytes.size()));
        auto d = library_exif_date(image.get(), found);
        if (found) {
            return d;
        }
    } catch (...) {
        // Unknown or damaged image: its APP1 alone may still be read.
    }
    try {
        return app1_exif_date(bytes.substr(0, static_cast<std::size_t>(MAX_XMP_SCAN_BYTES)));
    } catch (...) {
        // The XMP scan still runs.
    }
    return std::nullopt;
}

}  // namespace detail

void init_date_reader() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmp_lock, &g_xmp_mutex);
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
    });
}

SortDate _obtenir_date_reelle_fichier(const fs::path& filepath) {
    try {
        init_date_reader();
        if (auto d = content_date(filepath, filepath)) {
            return *d;
        }
    } catch (...) {
        // A reader failure never keeps a file from being dated.
    }
    return modification_time_or_now(filepath);
}

SortDate _obtenir_date_reelle_fichier(const fs::path& filepath, int fd) {
    const fs::path tenu = descriptor_name(fd);
    if (tenu.empty()) {
        // No name reads the file held: its own time, never what the path
        // holds now.
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
            if (auto d = SortDate::from_timestamp_ns(ns)) {
                return *d;
            }
        }
        return SortDate::now();
    }
    try {
        init_date_reader();
        if (auto d = content_date(filepath, tenu)) {
            return *d;
        }
    } catch (...) {
    }
    return modification_time_or_now(tenu);
}

}  // namespace quenza::sorting
