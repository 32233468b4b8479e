/*
 * Writes a pseudo-random file tree whose layout, names and contents are drawn from one seed.
 * generate_tree lays out folders, plans every original (kind, extension, relative size, date) and
 * picks which originals get copies, and only then scales the sizes to the requested total. It next
 * builds each original through file_bytes, which hands over to the format builders, and writes it
 * to disk; copies come last because they are made from files already written. One Rng drives all
 * the planning, so the order of its draws is part of the result, while file contents use separate
 * seeds.
 */
#include "bench/tree_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::bench {

namespace {

// splitmix64: small, fast and the same on every machine (std distributions
// are not, so none is used).
struct Rng {
    // The whole generator state: each next() adds a constant and scrambles the sum, so equal seeds
    // give equal sequences.
    std::uint64_t s;
    explicit Rng(std::uint64_t seed) : s(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, the precision of a double, so the result lies in [0, 1) and never
    // reaches 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // The zero case avoids a division by zero and consumes no draw.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Log-normal factor with median 1.
    double lognormal(double sigma) {
        // Box-Muller transform: two uniform draws give one normal value. The floor of 1e-12 keeps
        // the logarithm finite and bounds z to about 7.4 either way. With sigma 0.7, z = 1 gives a
        // factor of about 2 and z = -1 about one half.
        const double u1 = std::max(unit(), 1e-12);
        const double u2 = unit();
        const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        return std::exp(sigma * z);
    }
};

// Appends exactly n bytes after what `out` already holds. It runs its own Rng, so the bytes depend
// on the seed and n alone and the caller's sequence does not move. For n = 13 it stores one full
// word and five bytes of the next.
void append_noise(std::string& out, std::uint64_t n, std::uint64_t seed) {
    Rng rng(seed);
    const std::size_t start = out.size();
    out.resize(start + n);
    char* p = out.data() + start;
    std::uint64_t left = n;
    while (left >= 8) {
        const std::uint64_t v = rng.next();
        std::memcpy(p, &v, 8);
        p += 8;
        left -= 8;
    }
    if (left) {
        const std::uint64_t v = rng.next();
        std::memcpy(p, &v, left);
    }
}

// The little-endian writers serve the zip and TIFF structures, the big-endian ones further down
// the JPEG segments, MP4 atoms and ID3 frames. Bits above the field width are dropped silently, so
// the value must fit.
void put16le(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32le(std::string& s, std::uint32_t v) {
    put16le(s, v & 0xFFFF);
    put16le(s, v >> 16);
}
void put16be(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
void put32be(std::string& s, std::uint32_t v) {
    put16be(s, v >> 16);
    put16be(s, v & 0xFFFF);
}

// Wraps a body as an MP4 box: a big-endian length, a four-character type, then the body. The
// length counts its own eight header bytes, so a 100-byte body is announced as 108. `type` must
// have at least four characters.
std::string atom(const char* type, const std::string& body) {
    std::string a;
    put32be(a, static_cast<std::uint32_t>(body.size() + 8));
    a.append(type, 4);
    a += body;
    return a;
}

// The reflected CRC-32 that zip readers check against each member. The table is built once, on
// first use; the register starts at all ones and is inverted at the end, so empty data gives 0.
std::uint32_t crc32(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A zip of stored (uncompressed) members, as office files and archives are.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
    // Local headers and data go straight to `out`, while the matching directory entries collect in
    // `central` and are appended after the last member. Sizes and offsets are 32-bit fields and
    // the member count is 16-bit, so the archive has to stay below 4 GiB and 65536 members.
    std::string out, central;
    for (const auto& [name, data] : members) {
        // Must be taken before the local header is written: the directory entry points at the
        // start of that header, not at the data.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        put32le(out, 0x04034b50);
        put16le(out, 20);
        put16le(out, 0);
        put16le(out, 0);       // stored
        put16le(out, 0x5A00);  // 11:16
        put16le(out, 0x4E6E);  // 2019-03-14
        put32le(out, crc);
        put32le(out, size);
        put32le(out, size);
        put16le(out, static_cast<std::uint32_t>(name.size()));
        put16le(out, 0);
        out += name;
        out += data;

        // The directory entry repeats the local header's time, CRC, sizes and name; the two have
        // to agree, so change them together.
        put32le(central, 0x02014b50);
        put16le(central, 20);
        put16le(central, 20);
        put16le(central, 0);
        put16le(central, 0);
        put16le(central, 0x5A00);
        put16le(central, 0x4E6E);
        put32le(central, crc);
        put32le(central, size);
        put32le(central, size);
        put16le(central, static_cast<std::uint32_t>(name.size()));
        put16le(central, 0);
        put16le(central, 0);
        put16le(central, 0);
        put16le(central, 0);
        put32le(central, 0);
        put32le(central, offset);
        central += name;
    }
    // The end record needs the position where the directory starts, so it is read before `central`
    // is appended.
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32le(out, 0x06054b50);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, static_cast<std::uint32_t>(members.size()));
    put16le(out, static_cast<std::uint32_t>(members.size()));
    put32le(out, static_cast<std::uint32_t>(central.size()));
    put32le(out, cd_offset);
    put16le(out, 0);
    return out;
}

std::string iso_of_exif(const std::string& d) {
    // "YYYY:MM:DD HH:MM:SS" -> "YYYY-MM-DDTHH:MM:SSZ"
    std::string s = d;
    // Writes at fixed positions, so the input must have the full EXIF form.
    s[4] = '-';
    s[7] = '-';
    s[10] = 'T';
    return s + "Z";
}

// One row of the file mix. Repeating an extension in `exts` raises its odds: ".jpg" fills three of
// the five jpeg slots and is drawn three times in five.
struct Kind {
    const char* name;
    const char* category;  // for the record only
    std::vector<const char*> exts;
    // Relative frequency by number of files. The rows currently add up to 100, but generate_tree
    // sums them itself, so they need not.
    double count_weight;
    double size_kib;  // median size
    // Spread of the log-normal size factor; larger values give more very small and very large
    // files.
    double sigma;
};

// Row order matters as well as content: the weighted pick in generate_tree walks the rows in
// sequence, so reordering them changes the tree a seed produces.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k = {
        {"jpeg", "images", {".jpg", ".jpg", ".jpg", ".JPG", ".jpeg"}, 34, 180, 0.7},
        {"mp4", "videos", {".mp4", ".mp4", ".mov", ".m4v"}, 4, 2400, 1.0},
        {"pdf", "documents", {".pdf"}, 8, 90, 1.0},
        {"docx", "documents", {".docx"}, 5, 40, 0.8},
        {"xlsx", "documents", {".xlsx"}, 3, 30, 0.8},
        {"text", "documents", {".txt", ".csv", ".md"}, 4, 4, 1.2},
        {"mp3", "music", {".mp3", ".mp3", ".m4a", ".flac"}, 9, 900, 0.6},
        {"zip", "archives", {".zip", ".zip", ".7z", ".rar", ".gz"}, 4, 500, 1.4},
        {"code", "code", {".py", ".cpp", ".h", ".js", ".html", ".json", ".css"}, 15, 6, 1.0},
        {"exe", "programs", {".exe", ".msi", ".dll"}, 2, 300, 1.2},
        {"psd", "design", {".psd", ".ai", ".svg"}, 2, 400, 1.0},
        {"other", "others", {".dat", ".bin", ".tmpx", ".log", ""}, 10, 20, 1.5},
    };
    return k;
}

// Words are drawn by index, so adding, removing or moving one changes the names for existing
// seeds. The accented entries put non-ASCII characters into paths.
const char* kFolderWords[] = {"Photos", "Vacances", "Travail", "Projets", "Archives", "Musique", "Divers",
                              "Été 2019", "Clients", "Famille", "Téléchargements", "Scans", "Backup", "src"};
const char* kNameWords[] = {"rapport", "facture", "IMG", "DSC", "notes", "budget", "Présentation", "contrat",
                            "setup", "track", "video", "plan", "résumé", "data", "main", "util"};

std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

struct DrawnDate {
    std::string exif;  // "YYYY:MM:DD HH:MM:SS"
    int year = 2000;
    std::int64_t epoch = 0;  // same wall time read as UTC
};

// Days from 1970-01-01 to a Gregorian date. Years are counted from March, which puts the leap day
// at the end, hence January and February belong to the year before. For 2005-01-01: y becomes
// 2004, era 5, yoe 4, doy 306, doe 1767, and 5 * 146097 + 1767 - 719468 = 12784.
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DrawnDate draw_date(Rng& rng) {
    DrawnDate d;
    // Years run from 2005 to 2024.
    d.year = 2005 + static_cast<int>(rng.below(20));
    const int month = 1 + static_cast<int>(rng.below(12));
    // Stopping at 28 makes the day valid in every month, so no calendar check is needed.
    const int day = 1 + static_cast<int>(rng.below(28));
    const int h = static_cast<int>(rng.below(24)), mi = static_cast<int>(rng.below(60)),
              s = static_cast<int>(rng.below(60));
    d.exif = std::to_string(d.year) + ":" + two(month) + ":" + two(day) + " " + two(h) + ":" + two(mi) + ":" + two(s);
    d.epoch = days_from_civil(d.year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + h * 3600 +
              mi * 60 + s;
    return d;
}

// The bytes of one file of `kind` of about `size` bytes (never less than
// its headers).
std::string file_bytes(const Kind& kind, const std::string& ext, std::uint64_t size, const DrawnDate& date,
                       std::uint64_t seed) {
    // Most structured formats are built twice: once without padding to measure their fixed part,
    // then with the rest of `size` as padding. A JPEG's fixed part is 301 bytes, so a size of 1000
    // asks for 699 bytes of noise, and a size of 100 still yields 301. A PDF can end a few bytes
    // over, because its length and offset numbers gain digits as the stream grows.
    const std::string k = kind.name;
    std::string head;
    // Clamped at zero because the subtraction is unsigned and would wrap for sizes smaller than
    // the headers.
    auto pad = [&](std::uint64_t fixed) { return size > fixed ? size - fixed : 0; };
    if (k == "jpeg") {
        head = make_jpeg(date.exif, 0, seed);
        return make_jpeg(date.exif, pad(head.size()), seed);
    }
    if (k == "mp4") {
        // MP4 counts seconds from 1904-01-01; the constant is the distance to 1970. The drawn
        // years keep the sum within 32 bits.
        const auto secs = static_cast<std::uint32_t>(date.epoch + 2082844800ll);
        // generate_tree passes seeds that rise by one per original, so both box orders turn up in
        // a tree.
        const bool moov_first = (seed & 1) != 0;
        head = make_mp4(secs, 0, seed, moov_first);
        return make_mp4(secs, pad(head.size()), seed, moov_first);
    }
    if (k == "pdf") {
        head = make_pdf(date.exif, 0, seed);
        return make_pdf(date.exif, pad(head.size()), seed);
    }
    if (k == "docx" || k == "xlsx") {
        head = make_office(k, date.exif, 0, seed);
        return make_office(k, date.exif, pad(head.size()), seed);
    }
    // Only ".mp3" gets a real tag; ".m4a" and ".flac" fall through to the signature-and-noise
    // branch at the end, as the non-zip archive extensions do.
    if (k == "mp3" && ext == ".mp3") {
        const std::string year = std::to_string(date.year);
        head = make_mp3(year, 0, seed);
        return make_mp3(year, pad(head.size()), seed);
    }
    if (k == "zip" && ext == ".zip") {
        head = make_zip(0, seed);
        return make_zip(pad(head.size()), seed);
    }
    if (k == "text" || k == "code") {
        // Readable lines, distinct per file.
        std::string out;
        Rng rng(seed);
        const std::string lead = k == "code" ? "    value_" : "Ligne ";
        while (out.size() < size) {
            out += lead + std::to_string(rng.below(1'000'000)) + " = " + std::to_string(rng.next() % 977) + ";\n";
        }
        // The loop overshoots by part of a line, so the text is cut to the exact size, with one
        // byte as the minimum.
        out.resize(std::max<std::uint64_t>(size, 1));
        return out;
    }
    // Formats only recognised by their name: a plausible magic, then noise.
    if (k == "exe") head = "MZ\x90";
    else if (ext == ".psd") head = "8BPS";
    else if (ext == ".7z") head = std::string("7z\xBC\xAF\x27\x1C", 6);
    else if (ext == ".rar") head = "Rar!\x1A\x07";
    else if (ext == ".gz") head = "\x1F\x8B\x08";
    else if (ext == ".flac") head = "fLaC";
    else if (ext == ".m4a") head = atom("ftyp", "M4A \0\0\0\0M4A ");
    // `head` is still empty for extensions without a signature, such as ".svg" or ".dat"; those
    // files are pure noise.
    std::string out = head;
    append_noise(out, pad(head.size()), seed);
    return out;
}

void write_whole(const fs::path& p, const std::string& bytes) {
    // O_EXCL makes an existing file an error instead of overwriting it, which is why the target
    // tree has to start out empty.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p.string() + ": " + std::strerror(errno));
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken and
        // repeats; an interrupted call is simply retried.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw std::runtime_error("cannot write " + p.string() + ": " + std::strerror(errno));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void set_mtime(const fs::path& p, std::int64_t epoch) {
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(epoch);
    ts[0].tv_nsec = 0;
    // Access and modification time get the same whole second.
    ts[1] = ts[0];
    ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

}  // namespace

std::string make_jpeg(const std::string& date, std::uint64_t padding, std::uint64_t seed) {
    // TIFF block: IFD0 (Make, DateTime, Exif pointer), then the Exif IFD
    // (DateTimeOriginal, DateTimeDigitized).
    std::string tiff = "II*";
    tiff.push_back('\0');
    // Offset of the first IFD, counted like every TIFF offset from the start of this block, right
    // after the 8-byte header.
    put32le(tiff, 8);
    // Each entry takes 12 bytes. `value` holds the number itself or, for text too long for four
    // bytes, the offset of the text.
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put16le(tiff, tag);
        put16le(tiff, type);
        put32le(tiff, count);
        put32le(tiff, value);
    };
    std::string d20 = date.substr(0, 19);
    d20.push_back('\0');
    // The offsets are worked out by hand. IFD0 takes 2 + 3 * 12 + 4 = 42 bytes and ends at 50,
    // where the 10-byte maker starts; the 20-byte date follows at 60 and the Exif IFD at 80. That
    // one is 30 bytes long, so its two dates sit at 110 and 130. Adding an entry or changing the
    // length of a text shifts every later offset.
    put16le(tiff, 3);
    entry(0x010F, 2, 10, 50);
    entry(0x0132, 2, 20, 60);
    entry(0x8769, 4, 1, 80);
    put32le(tiff, 0);
    tiff += std::string("QuenzaCam", 9) + '\0';
    tiff += d20;
    put16le(tiff, 2);
    entry(0x9003, 2, 20, 110);
    entry(0x9004, 2, 20, 130);
    put32le(tiff, 0);
    tiff += d20;
    tiff += d20;

    std::string j = "\xFF\xD8";
    j += "\xFF\xE1";
    // The segment length counts its own two bytes and the six of the "Exif" marker, but not the FF
    // E1 before it.
    put16be(j, static_cast<std::uint32_t>(tiff.size() + 8));
    // The explicit length keeps the two NUL bytes, at which a plain literal conversion would stop.
    j += std::string("Exif\0\0", 6);
    j += tiff;
    // One 8x8 grey block: quantisation, frame, one-code Huffman tables, scan.
    j += "\xFF\xDB";
    put16be(j, 67);
    j.push_back('\0');
    j += std::string(64, '\x01');
    j += "\xFF\xC0";
    put16be(j, 11);
    j += std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9);
    for (char cls : {'\x00', '\x10'}) {
        j += "\xFF\xC4";
        // 2 length bytes, 1 class byte, 16 code counts and 1 symbol. The counts declare a single
        // one-bit code, so in both tables the bit 0 stands for symbol 0.
        put16be(j, 20);
        j.push_back(cls);
        j.push_back('\x01');
        j += std::string(15, '\0');
        j.push_back('\0');
    }
    j += "\xFF\xDA";
    put16be(j, 8);
    j += std::string("\x01\x01\x00\x00\x3F\x00", 6);
    j.push_back('\x3F');  // DC diff 0, end of block, padded with ones
    j += "\xFF\xD9";
    // Cameras leave thumbnails and maker data; noise after the end stands
    // for the rest of the file.
    append_noise(j, padding, seed);
    return j;
}

std::string make_mp4(std::uint32_t secs, std::uint64_t padding, std::uint64_t seed, bool moov_first) {
    std::string mvhd;
    put32be(mvhd, 0);  // version 0, flags
    put32be(mvhd, secs);
    put32be(mvhd, secs);
    // 1000 units per second and a duration of 60,000 units make a one-minute movie.
    put32be(mvhd, 1000);
    put32be(mvhd, 60'000);
    put32be(mvhd, 0x00010000);
    put16be(mvhd, 0x0100);
    mvhd += std::string(10, '\0');
    // The identity matrix in fixed point: 16.16 for the first two columns, 2.30 for the last,
    // hence 0x40000000 for its 1.
    for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) put32be(mvhd, v);
    mvhd += std::string(24, '\0');
    put32be(mvhd, 2);
    std::string tkhd;
    // Version 0 with the flags for an enabled track that is used in the movie.
    put32be(tkhd, 0x00000003);
    put32be(tkhd, secs);
    put32be(tkhd, secs);
    tkhd += std::string(72, '\0');
    const std::string moov = atom("moov", atom("mvhd", mvhd) + atom("trak", atom("tkhd", tkhd)));
    const std::string ftyp = atom("ftyp", std::string("isom\0\0\x02\0isomiso2mp41", 20));
    const std::uint64_t fixed = ftyp.size() + moov.size() + 8;
    const std::uint64_t body = padding > 0 ? padding : 0;
    std::string mdat;
    // A 32-bit length, so the body has to stay a little under 4 GiB.
    put32be(mdat, static_cast<std::uint32_t>(body + 8));
    mdat += "mdat";
    append_noise(mdat, body, seed);
    (void)fixed;
    // With mdat in front, a reader has to skip the whole media body before it finds the creation
    // time.
    return moov_first ? ftyp + moov + mdat : ftyp + mdat + moov;
}

std::string make_pdf(const std::string& date, std::uint64_t padding, std::uint64_t seed) {
    // Strips the separators: "2019:03:14 11:16:05" becomes "20190314111605".
    const std::string d = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2) + date.substr(11, 2) +
                          date.substr(14, 2) + date.substr(17, 2);
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // Records where the object starts before writing it, and numbers it by call order. The
    // references written as text ("2 0 R", "4 0 R", "/Info 5 0 R") rely on that order, so a new
    // object belongs after the existing five.
    auto obj = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    std::string stream;
    append_noise(stream, padding, seed);
    obj("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    obj("<< /Producer (Bench Writer 1.0) /CreationDate (D:" + d + "+01'00') /ModDate (D:" + d + "+01'00') >>");
    // startxref must give the position of the table itself, so it is taken before the table is
    // written.
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, trailing space included, because readers find
        // entries by multiplying.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string make_office(const std::string& kind, const std::string& date, std::uint64_t padding,
                        std::uint64_t seed) {
    // Any kind other than "xlsx" yields a Word package.
    const bool sheet = kind == "xlsx";
    const std::string main_part = sheet ? "xl/workbook.xml" : "word/document.xml";
    const std::string main_type = sheet ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
                                        : "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/" + main_part + "\" ContentType=\"" + main_type + "\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"" + main_part + "\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" Target=\"docProps/core.xml\"/></Relationships>";
    const std::string created = iso_of_exif(date);
    const std::string core =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Bench</dc:creator>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:created>"
        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + created + "</dcterms:modified></cp:coreProperties>";
    const std::string body = sheet ? "<?xml version=\"1.0\"?><workbook/>" : "<?xml version=\"1.0\"?><document/>";
    // Padding goes into a stored media member, so the package grows by exactly that many bytes and
    // the XML parts keep their size.
    std::string media;
    append_noise(media, padding, seed);
    return zip_of({{"[Content_Types].xml", types},
                   {"_rels/.rels", rels},
                   {main_part, body},
                   {"docProps/core.xml", core},
                   {sheet ? "xl/media/image1.bin" : "word/media/image1.bin", media}});
}

std::string make_zip(std::uint64_t padding, std::uint64_t seed) {
    std::string a, b;
    append_noise(a, padding / 2, seed);
    // The second half takes the odd byte: padding 7 splits into 3 and 4. Changing the seed keeps
    // the two members from holding the same noise.
    append_noise(b, padding - padding / 2, seed ^ 0x5555);
    return zip_of({{"part1.bin", a}, {"folder/part2.bin", b}});
}

std::string make_mp3(const std::string& year, std::uint64_t padding, std::uint64_t seed) {
    std::string frames;
    auto frame = [&](const char* id, const std::string& text) {
        frames.append(id, 4);
        // ID3v2.3 frame sizes are plain big-endian numbers; the extra one is the encoding byte in
        // front of the text.
        put32be(frames, static_cast<std::uint32_t>(text.size() + 1));
        put16be(frames, 0);
        frames.push_back('\0');  // ISO-8859-1
        frames += text;
    };
    frame("TIT2", "Piste " + std::to_string(seed % 1000));
    frame("TPE1", "Bench Ensemble");
    frame("TYER", year);
    std::string out = "ID3";
    out.push_back('\x03');
    out.push_back('\0');
    out.push_back('\0');
    const auto n = static_cast<std::uint32_t>(frames.size());
    // Unlike the frame sizes, the tag size carries seven bits per byte with the top bit clear, so
    // it cannot look like an audio sync. A size of 200 would be stored as 0, 0, 1, 72.
    for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<char>((n >> shift) & 0x7F));
    out += frames;
    out += "\xFF\xFB\x90\x64";  // first MPEG audio frame header
    // The padding includes the four header bytes just written: 100 adds 96 bytes of noise, and 4
    // or less adds none.
    append_noise(out, padding > 4 ? padding - 4 : 0, seed);
    return out;
}

GeneratedTree generate_tree(const fs::path& root, const TreeShape& shape) {
    // At least one original is needed; with zero files, `shape.files - 1` below would wrap around.
    if (shape.files == 0) throw std::invalid_argument("no file to generate");
    // Every layout decision draws from this one sequence. Adding, removing or moving a draw
    // changes everything decided after it, even for an unchanged seed.
    Rng rng(shape.seed);
    fs::create_directories(root);

    // Folders: each new one hangs under a random earlier one, depth capped.
    const std::size_t folder_count = std::max<std::size_t>(1, shape.files / std::max<std::size_t>(1, shape.files_per_folder));
    std::vector<fs::path> folders;
    std::vector<int> depth;
    // Entry 0 is the root itself, as an empty path at depth 0, which is why the loop runs to
    // folder_count + 1.
    folders.push_back({});
    depth.push_back(0);
    while (folders.size() < folder_count + 1) {
        std::size_t parent = static_cast<std::size_t>(rng.below(folders.size()));
        // A parent already at the depth limit is replaced by the root instead of being drawn
        // again, so the loop takes one pass per folder.
        if (depth[parent] >= shape.max_depth) parent = 0;
        const std::string word = kFolderWords[rng.below(std::size(kFolderWords))];
        // The running number makes every folder name unique, even when the same word is drawn
        // twice under one parent.
        folders.push_back(folders[parent] / (word + " " + std::to_string(folders.size())));
        depth.push_back(depth[parent] + 1);
    }
    for (std::size_t i = 1; i < folders.size(); ++i) fs::create_directories(root / folders[i]);

    // Kinds and relative sizes of the originals; duplicates pick an original.
    const auto& ks = kinds();
    double weight_sum = 0;
    for (const auto& k : ks) weight_sum += k.count_weight;
    // Capped so that one original always remains. 10,000 files with a share of 0.10 give 1,000
    // duplicates and 9,000 originals.
    const std::size_t dup_count = std::min(shape.files - 1, static_cast<std::size_t>(std::llround(
                                                               static_cast<double>(shape.files) * shape.duplicate_share)));
    const std::size_t originals = shape.files - dup_count;

    struct Plan {
        std::size_t kind = 0;
        std::string ext;
        double weight = 0;
        std::size_t copies = 1;
        DrawnDate date;
    };
    std::vector<Plan> plans(originals);
    for (auto& p : plans) {
        // Weighted choice: weights are subtracted until the remainder falls inside a row. A pick
        // of 40 passes jpeg (34, leaving 6) and mp4 (4, leaving 2) and stops at pdf (8). The bound
        // on k keeps a rounding leftover on the last row.
        double pick = rng.unit() * weight_sum;
        std::size_t k = 0;
        while (k + 1 < ks.size() && pick >= ks[k].count_weight) {
            pick -= ks[k].count_weight;
            ++k;
        }
        p.kind = k;
        p.ext = ks[k].exts[rng.below(ks[k].exts.size())];
        // Only the ratio between weights counts here, since they are scaled to bytes once the
        // copies are known.
        p.weight = ks[k].size_kib * rng.lognormal(ks[k].sigma);
        p.date = draw_date(rng);
    }
    std::vector<std::size_t> dup_of(dup_count);
    for (auto& d : dup_of) {
        d = static_cast<std::size_t>(rng.below(originals));
        // Copies are counted before any size is fixed, so that the total includes them.
        ++plans[d].copies;
    }
    double weighted = 0;
    for (const auto& p : plans) weighted += p.weight * static_cast<double>(p.copies);
    // Bytes per unit of weight. With weights 100 and 50 and one copy of the first, `weighted` is
    // 250; a total of 1,000,000 gives scale 4000 and files of 400,000, 400,000 and 200,000 bytes.
    const double scale = static_cast<double>(shape.total_bytes) / weighted;

    GeneratedTree tree;
    tree.folders = folders.size() - 1;
    std::vector<fs::path> original_paths(originals);
    // Shared by all kinds, so no two originals get the same name, whichever folder they land in.
    std::size_t serial = 0;
    auto new_name = [&](const Plan& p) {
        const std::string k = ks[p.kind].name;
        std::string stem;
        if (k == "jpeg") stem = (rng.below(2) ? "IMG_" : "DSC") + std::to_string(1000 + serial);
        else if (k == "mp4") stem = "VID_" + p.date.exif.substr(0, 4) + p.date.exif.substr(5, 2) + "_" + std::to_string(serial);
        else stem = std::string(kNameWords[rng.below(std::size(kNameWords))]) + " " + std::to_string(serial);
        ++serial;
        return stem + p.ext;
    };
    auto place = [&](const std::string& name) {
        // Files are spread over every folder, the root included.
        return folders[rng.below(folders.size())] / name;
    };

    for (std::size_t i = 0; i < originals; ++i) {
        const Plan& p = plans[i];
        // Rounded, and at least one byte however small the weight.
        const auto size = static_cast<std::uint64_t>(std::max(1.0, std::round(p.weight * scale)));
        const fs::path rel = place(new_name(p));
        // The content seed depends only on the shape's seed and the index, not on how many draws
        // came before.
        const std::string bytes = file_bytes(ks[p.kind], p.ext, size, p.date, shape.seed * 1'000'003ull + i);
        write_whole(root / rel, bytes);
        // Files are usually touched after their content was made.
        set_mtime(root / rel, p.date.epoch + static_cast<std::int64_t>(rng.below(86400 * 30)));
        original_paths[i] = rel;
        // Records the size actually built, which can exceed the requested one when the headers
        // alone are larger.
        tree.files.push_back({rel, bytes.size(), ks[p.kind].name, false});
        tree.bytes += bytes.size();
    }
    for (std::size_t d = 0; d < dup_count; ++d) {
        // The index also fits tree.files, because the loop above pushed the originals in plan
        // order before any duplicate.
        const std::size_t o = dup_of[d];
        const GeneratedFile& src = tree.files[o];
        // Half keep the name (a second download), half get a copy suffix.
        std::string name = src.relative.filename().string();
        if (rng.below(2)) {
            const std::string ext = src.relative.extension().string();
            // The suffix goes before the extension: "IMG_1005.jpg" becomes "IMG_1005 (copie
            // 3).jpg".
            name = src.relative.stem().string() + " (copie " + std::to_string(d) + ")" + ext;
        }
        // A copy that kept its name can land in its original's folder. The loop then prefixes the
        // copy's number, as in "3_IMG_1005.jpg", and draws a folder again until the path is free.
        fs::path rel = place(name);
        while (fs::exists(root / rel)) rel = place(std::to_string(d) + "_" + name);
        fs::copy_file(root / src.relative, root / rel);
        // Up to 400 days after the drawn date, against 30 for originals, so a copy can carry an
        // earlier time than its original.
        set_mtime(root / rel, plans[o].date.epoch + static_cast<std::int64_t>(rng.below(86400 * 400)));
        tree.files.push_back({rel, src.size, src.kind, true});
        tree.bytes += src.size;
        ++tree.duplicates;
    }
    return tree;
}

}  // namespace quenza::bench
