/*
 * Derives a file's category from its name, then decides whether the file takes part in a sort. The
 * suffix is looked up first in the shared extension table, and a suffix missing there goes through
 * a built-in MIME type that is mapped to a category by prefix or exact match.
 * _categorie_est_incluse feeds that category to the plan and then to the category options, reading
 * both from the configuration that resolve_rule_config picks. File contents are not opened at any
 * step, and the static tables are not changed once built.
 */
#include "sorting/category.h"

#include "platform/numeric.h"
#include "sorting/plan_decisions.h"
#include "sorting/tables.h"

#include <QString>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace quenza::sorting {

namespace {

// Suffixes the category table lacks, with the type a name-based guess gives
// them, including common non-standard types.
const std::unordered_map<std::string, std::string>& builtin_mime_types() {
    // Keys are lower case and include the dot, the form extension_of_name returns; an entry
    // written otherwise would not be found. A new type also needs a prefix or set that
    // _detecter_categorie_fichier recognises, or its files end in CAT_AUTRES.
    static const std::unordered_map<std::string, std::string> table = {
        // images
        {".jp2", "image/jp2"}, {".jpx", "image/jpx"}, {".jxl", "image/jxl"}, {".jng", "image/x-jng"},
        {".pbm", "image/x-portable-bitmap"}, {".pgm", "image/x-portable-graymap"},
        {".ppm", "image/x-portable-pixmap"}, {".pnm", "image/x-portable-anymap"}, {".ras", "image/x-cmu-raster"},
        {".rgb", "image/x-rgb"}, {".xbm", "image/x-xbitmap"}, {".xpm", "image/x-xpixmap"},
        {".xwd", "image/x-xwindowdump"}, {".ief", "image/ief"}, {".tga", "image/x-tga"}, {".pcx", "image/x-pcx"},
        {".exr", "image/x-exr"}, {".wbmp", "image/vnd.wap.wbmp"},
        // videos
        {".mpa", "video/mpeg"}, {".movie", "video/x-sgi-movie"}, {".mng", "video/x-mng"}, {".asx", "video/x-ms-asf"},
        {".3gpp", "video/3gpp"}, {".h264", "video/h264"}, {".wmx", "video/x-ms-wmx"},
        // audio
        {".mp2", "audio/mpeg"}, {".mpga", "audio/mpeg"}, {".ra", "audio/x-pn-realaudio"},
        {".ram", "audio/x-pn-realaudio"}, {".weba", "audio/webm"}, {".spx", "audio/ogg"}, {".adts", "audio/aac"},
        {".wax", "audio/x-ms-wax"},
        // text
        {".asc", "text/plain"}, {".diff", "text/x-diff"}, {".patch", "text/x-diff"}, {".etx", "text/x-setext"},
        {".sgm", "text/x-sgml"}, {".sgml", "text/x-sgml"}, {".rtx", "text/richtext"}, {".n3", "text/n3"},
        {".mml", "text/mathml"}, {".jad", "text/vnd.sun.j2me.app-descriptor"}, {".wml", "text/vnd.wap.wml"},
        {".htc", "text/x-component"},
        // office documents
        {".wiz", "application/msword"}, {".xlb", "application/vnd.ms-excel"},
        {".ppa", "application/vnd.ms-powerpoint"}, {".pwz", "application/vnd.ms-powerpoint"},
        // archives
        {".whl", "application/zip"}, {".egg", "application/zip"}, {".gzip", "application/gzip"},
        {".tzst", "application/zstd"},
        // programs
        {".elf", "application/x-executable"}, {".axf", "application/x-executable"},
        // other known types
        {".msm", "application/octet-stream"}, {".o", "application/x-object"}, {".dvi", "application/x-dvi"},
        {".nc", "application/x-netcdf"}, {".p12", "application/x-pkcs12"}, {".pfx", "application/x-pkcs12"},
        {".crt", "application/x-x509-ca-cert"}, {".pem", "application/x-x509-ca-cert"},
        {".der", "application/x-x509-ca-cert"}, {".mht", "message/rfc822"}, {".mhtml", "message/rfc822"},
        {".mime", "message/rfc822"}, {".nws", "message/rfc822"}, {".tcl", "application/x-tcl"},
        {".jnlp", "application/x-java-jnlp-file"}, {".kml", "application/vnd.google-earth.kml+xml"},
        {".kmz", "application/vnd.google-earth.kmz"}, {".webmanifest", "application/manifest+json"},
        {".cpio", "application/x-cpio"},
    };
    return table;
}

// The three sets below are compared with the whole type, because "application/" covers documents,
// archives and programs alike and its prefix says nothing about the category.
constexpr std::array<std::string_view, 10> DOCUMENT_TYPES = {
    "application/pdf", "application/msword", "application/vnd.ms-word", "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint", "application/rtf", "application/epub+zip",
    "application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation"};
constexpr std::array<std::string_view, 11> ARCHIVE_TYPES = {
    "application/zip", "application/x-rar-compressed", "application/x-7z-compressed", "application/x-tar",
    "application/gzip", "application/x-gzip", "application/x-bzip", "application/x-bzip2", "application/x-xz",
    "application/zstd", "application/x-iso9660-image"};
constexpr std::array<std::string_view, 7> PROGRAM_TYPES = {
    "application/x-msdownload", "application/x-executable", "application/x-sharedlib",
    "application/x-pie-executable", "application/java-archive", "application/vnd.android.package-archive",
    "application/wasm"};

template <std::size_t N>
bool in_set(const std::array<std::string_view, N>& set, std::string_view type) {
    return std::find(set.begin(), set.end(), type) != set.end();
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string extension_of_name(std::string_view name) {
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not a suffix.
    if (dot == std::string_view::npos || dot == 0) return {};
    // Catches names that begin with several dots: in "...cfg" the last dot is at index 2 and only
    // dots precede it, so there is no suffix. "..a.txt" passes because of the "a" and gives
    // ".txt".
    if (name.substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return lower_text(name.substr(dot));
}

std::string lower_text(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Invalid UTF-8 takes the bytewise path because QString would turn its bad bytes into U+FFFD
    // and so alter the name. Here bytes outside A to Z stay as they are and the length is kept.
    if (ascii || !is_valid_utf8(text)) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return out;
    }
    // QString::toLower does not depend on the user's locale, so a name folds the same way
    // everywhere. The result may differ in byte length from the input.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::optional<std::string> guess_mime_type(std::string_view extension) {
    const auto& table = builtin_mime_types();
    // Lower-cased here as well, so a direct caller may pass ".JXL". The dot is required: "jxl"
    // finds nothing.
    auto it = table.find(lower_text(extension));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// The extension table has the first word, and the MIME guess serves suffixes it lacks. For such a
// suffix, ".whl" gives application/zip and so CAT_ARCHIVES, while ".mht" gives message/rfc822,
// which matches no prefix or set, and ends in CAT_AUTRES.
std::string _detecter_categorie_fichier(const std::filesystem::path& filepath) {
    // Dots in folder names play no part: "v1.2/notes" has no suffix.
    const std::string ext = extension_of_name(filepath.filename().native());
    if (!ext.empty()) {
        const auto& by_ext = EXTENSION_TO_CATEGORY();
        auto it = by_ext.find(ext);
        if (it != by_ext.end()) return it->second;
    }
    // An empty suffix comes here too; the built-in table has no such key, so the file falls to
    // CAT_AUTRES.
    const auto type = guess_mime_type(ext);
    if (!type) return CAT_AUTRES;
    if (starts_with(*type, "image/")) return CAT_IMAGES;
    if (starts_with(*type, "video/")) return CAT_VIDEOS;
    if (starts_with(*type, "audio/")) return CAT_MUSIQUE;
    if (starts_with(*type, "text/")) return CAT_DOCUMENTS;
    if (in_set(DOCUMENT_TYPES, *type)) return CAT_DOCUMENTS;
    if (in_set(ARCHIVE_TYPES, *type)) return CAT_ARCHIVES;
    if (in_set(PROGRAM_TYPES, *type)) return CAT_PROGRAMMES;
    return CAT_AUTRES;
}

std::shared_ptr<const OperationConfig> resolve_rule_config(const OperationConfig* config,
                                                           const OperationContext& ctx) {
    // The aliasing constructor with an empty owner yields a pointer that is non-null but owns
    // nothing: it does not delete the caller's object or keep it alive. The caller's configuration
    // must outlive the returned pointer.
    if (config) return std::shared_ptr<const OperationConfig>(std::shared_ptr<void>(), config);
    // This pointer shares ownership, so the snapshot stays valid for the rule even if the
    // operation lets go of it meanwhile.
    if (auto snapshot = ctx.operation_snapshot()) return snapshot;
    // Read only, so one copy serves every call and thread.
    static const auto defaults =
        std::make_shared<const OperationConfig>(OperationConfig::from_sort_config(SortConfig::defaults()));
    return defaults;
}

bool _categorie_est_incluse(const std::filesystem::path& filepath, const OperationConfig* config,
                            const OperationContext& ctx) {
    // Held until the function returns, since the plan and the options pointer below refer into it.
    const auto cfg = resolve_rule_config(config, ctx);
    const std::string categorie = _detecter_categorie_fichier(filepath);
    if (cfg->plan_rangement) {
        // The condition tests whether the plan gave an answer, not what it was: an answer of false
        // leaves the file out here, and the category options are consulted when there is none.
        if (auto decision = _plan_inclusion(filepath, *cfg->plan_rangement, categorie)) return *decision;
    }
    const CategoryOptions* options = cfg->categories.find(categorie);
    // A category without an entry is included, unlike one whose entry has its options off.
    if (!options) return true;
    // One option set to true is enough: with trier_mois alone on, the file is included.
    return options->isoler_racine.value_or(false) || options->trier_annee.value_or(false) ||
           options->trier_mois.value_or(false);
}

}  // namespace quenza::sorting
