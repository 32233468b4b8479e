/*
 * Holds the fixed tables a sort consults: categories and their extensions, folder and month names
 * by language, and the names and extensions to skip. Each table here is a static inside its
 * function, built at the first call and returned by const reference, so pointers into it stay
 * valid until the program ends. The extension lists are turned into a hash map for lookup, while
 * the name functions search the language tables row by row and fall back on the first. The tables
 * are matched by exact text, case included.
 */
#include "sorting/tables.h"

#include "sorting/settings.h"

#include <cctype>

namespace quenza {

// Nine keys against the eight lists of `EXTENSIONS_CATEGORIES`: `CAT_AUTRES` has folder names but
// no extensions of its own.
const std::vector<std::string>& CATEGORY_KEYS() {
    static const std::vector<std::string> v = {CAT_IMAGES,    CAT_DOCUMENTS, CAT_VIDEOS, CAT_MUSIQUE, CAT_GRAPHISME,
                                               CAT_ARCHIVES, CAT_PROGRAMMES, CAT_CODE,   CAT_AUTRES};
    return v;
}

// A code added here also needs a row in the folder, month and duplicates tables; without one those
// names come from each table's first row, French for folders and months.
const std::vector<std::string>& LANGUES_DISPONIBLES() {
    static const std::vector<std::string> v = {"FR", "EN", "ES", "IT", "PT"};
    return v;
}

// Keys are spelled out here while the folder names use the `CAT_` constants. The two meet by exact
// text, accents and "&" included: for a key that differs by one byte, `category_folder_name`
// returns the key itself. Extensions are lower case with their dot. ".ts" stands under videos
// only, while ".tsx" is under code.
const CategoryExtensions& EXTENSIONS_CATEGORIES() {
    static const CategoryExtensions v = {
        {"Images & Photos",
         {".jpg", ".jpeg", ".jpe", ".jfif", ".jif", ".jfi", ".png", ".apng", ".gif", ".bmp", ".dib", ".tif",
          ".tiff", ".webp", ".avif", ".heic", ".heif", ".heics", ".heifs", ".ico", ".cur", ".raw", ".crw",
          ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".srf", ".sr2", ".dng", ".orf", ".rw2", ".raf", ".pef",
          ".srw", ".x3f", ".3fr", ".fff", ".kdc", ".mef", ".mos", ".mrw", ".rwl", ".iiq", ".erf", ".dcr",
          ".bay", ".cap", ".ptx", ".pxn", ".jxr", ".hdp", ".wdp"}},
        {"Documents & Bureautique",
         {".pdf", ".txt", ".text", ".log", ".md", ".markdown", ".mkd", ".mdown", ".mdwn", ".rst", ".rtf",
          ".tex", ".latex", ".ltx", ".doc", ".docx", ".docm", ".dot", ".dotx", ".dotm", ".wbk", ".wps",
          ".wks", ".wpd", ".wp5", ".odt", ".ott", ".fodt", ".sxw", ".pages", ".xls", ".xlsx", ".xlsm",
          ".xlsb", ".xlt", ".xltx", ".xltm", ".xla", ".xlam", ".xll", ".xlm", ".ods", ".ots", ".fods",
          ".sxc", ".csv", ".tsv", ".tab", ".dif", ".slk", ".ppt", ".pptx", ".pptm", ".pot", ".potx", ".potm",
          ".pps", ".ppsx", ".ppsm", ".ppam", ".odp", ".otp", ".fodp", ".sxi", ".key", ".numbers", ".pub",
          ".vsd", ".vsdx", ".vsdm", ".vss", ".vssx", ".vssm", ".vst", ".vstx", ".vstm", ".mpp", ".mpt",
          ".xps", ".oxps", ".ps", ".epsi", ".abw", ".zabw", ".djvu", ".djv", ".epub", ".mobi", ".azw",
          ".azw3", ".azw4", ".kfx", ".fb2", ".lit", ".prc", ".cbr", ".cbz", ".chm", ".shtml", ".eml", ".msg",
          ".mbox", ".emlx", ".oft", ".vcf", ".ics", ".ical", ".vcs", ".srt", ".vtt", ".sub", ".ass", ".ssa",
          ".smi", ".sami", ".nfo", ".torrent", ".url", ".webloc", ".reg", ".inf", ".manifest", ".rtfd"}},
        {"Vidéos & Films",
         {".mp4", ".m4v", ".mov", ".qt", ".avi", ".mkv", ".mk3d", ".webm", ".flv", ".f4v", ".f4p", ".wmv",
          ".asf", ".mpg", ".mpeg", ".mpe", ".m1v", ".m2v", ".m2ts", ".mts", ".vob", ".3gp", ".3g2", ".ogv",
          ".ogm", ".rm", ".rmvb", ".divx", ".xvid", ".dv", ".mxf", ".tod", ".m2p", ".ismv", ".ism", ".drc",
          ".nsv", ".bik", ".bk2", ".smk", ".swf", ".mjpeg", ".mjpg", ".ivf", ".y4m", ".r3d", ".braw",
          ".cine", ".gxf", ".nut", ".ts", ".gp"}},
        {"Musique & Audio",
         {".mp3", ".wav", ".wave", ".bwf", ".flac", ".aac", ".m4a", ".m4b", ".m4r", ".mp4a", ".ogg", ".oga",
          ".opus", ".wma", ".alac", ".aiff", ".aif", ".aifc", ".au", ".snd", ".amr", ".awb", ".ac3", ".eac3",
          ".dts", ".dtsma", ".dts-hd", ".ape", ".wv", ".tta", ".tak", ".ofr", ".ofs", ".mka", ".caf", ".voc",
          ".8svx", ".cda", ".mid", ".midi", ".kar", ".rmi", ".xm", ".s3m", ".it", ".mtm", ".stm", ".ult",
          ".669", ".amf", ".okt", ".m3u", ".m3u8", ".pls", ".xspf", ".dsf", ".dff", ".mod", ".m4p", ".cue"}},
        {"Graphisme & Design",
         {".psd", ".psb", ".ai", ".eps", ".epsf", ".indd", ".indb", ".indt", ".idml", ".afdesign",
          ".afphoto", ".afpub", ".sketch", ".xd", ".fig", ".figma", ".xcf", ".kra", ".ora", ".clip", ".csp",
          ".cdr", ".cpt", ".ase", ".aseprite", ".gbr", ".art", ".pat", ".abr", ".tpl", ".blend", ".blend1",
          ".max", ".ma", ".mb", ".obj", ".fbx", ".3ds", ".stl", ".gltf", ".glb", ".dae", ".ply", ".abc",
          ".usd", ".usda", ".usdc", ".usdz", ".lwo", ".lws", ".c4d", ".dxf", ".dwg", ".step", ".stp",
          ".iges", ".igs", ".3dm", ".skp", ".sldprt", ".sldasm", ".slddrw", ".ipt", ".iam", ".idw",
          ".catpart", ".catproduct", ".prt", ".x_t", ".x_b", ".jt", ".objx", ".ttf", ".otf", ".woff",
          ".woff2", ".eot", ".fon", ".fnt", ".svg", ".svgz"}},
        {"Archives & Zips",
         {".zip", ".zipx", ".rar", ".r00", ".r01", ".7z", ".tar", ".gz", ".tgz", ".bz", ".bz2", ".tbz",
          ".tbz2", ".xz", ".txz", ".zst", ".zstd", ".lz", ".lz4", ".lzh", ".lha", ".cab", ".arj", ".ace",
          ".arc", ".pak", ".sit", ".sitx", ".z", ".iso", ".img", ".ima", ".bin", ".nrg", ".mdf", ".mds",
          ".toast", ".vcd", ".wim", ".esd", ".swm", ".ova", ".ovf", ".xpi", ".crx"}},
        {"Programmes & Executables",
         {".exe", ".com", ".msi", ".msp", ".mst", ".app", ".appx", ".appxbundle", ".msix", ".msixbundle",
          ".run", ".sh", ".bash", ".zsh", ".fish", ".command", ".dll", ".so", ".dylib", ".a", ".lib", ".sys",
          ".drv", ".ocx", ".cpl", ".mui", ".ipa", ".xapk", ".apks", ".class", ".wasm", ".appimage",
          ".flatpak", ".snap", ".pkg.tar.zst", ".deb", ".rpm", ".pkg", ".dmg", ".jar", ".war", ".ear",
          ".apk", ".aab", ".scr"}},
        {"Code & Développement",
         {".css", ".scss", ".sass", ".less", ".styl", ".js", ".mjs", ".cjs", ".jsx", ".tsx", ".vue",
          ".svelte", ".astro", ".json", ".json5", ".jsonc", ".xml", ".xsd", ".xsl", ".xslt", ".yaml", ".yml",
          ".toml", ".env", ".lock", ".py", ".pyw", ".pyc", ".pyo", ".pyx", ".php", ".php3", ".php4", ".php5",
          ".phtml", ".phar", ".java", ".kt", ".kts", ".scala", ".sc", ".c", ".h", ".cc", ".cp", ".cpp",
          ".cxx", ".hpp", ".cs", ".fs", ".fsx", ".vb", ".vbs", ".vba", ".bas", ".go", ".rs", ".swift", ".m",
          ".mm", ".dart", ".lua", ".r", ".rmd", ".jl", ".hs", ".lhs", ".ex", ".exs", ".erl", ".hrl", ".clj",
          ".cljs", ".pl", ".pm", ".t", ".rb", ".rake", ".cr", ".nim", ".zig", ".d", ".pas", ".pp", ".s",
          ".sql", ".graphql", ".gql", ".proto", ".thrift", ".sol", ".vy", ".move", ".csh", ".ksh", ".bat",
          ".cmd", ".ps1", ".psm1", ".psd1", ".awk", ".sed", ".makefile", ".mk", ".cmake", ".dockerfile",
          ".tf", ".tfvars", ".hcl", ".v", ".sv", ".vhd", ".vhdl", ".ipynb", ".rproj", ".sln", ".csproj",
          ".vbproj", ".vcxproj", ".fsproj", ".xcodeproj", ".xcworkspace", ".gradle", ".maven", ".pom",
          ".npmrc", ".yarnrc", ".babelrc", ".eslintrc", ".prettierrc", ".html", ".htm", ".xhtml", ".ini",
          ".cfg", ".conf", ".config", ".properties", ".asm", ".groovy"}},
    };
    return v;
}

// Turns the lists round, so that one hash lookup replaces a search through all of them: ".jpg"
// gives "Images & Photos". An extension in no list has no entry here, not one for `CAT_AUTRES`, so
// a lookup must allow for a miss.
const std::unordered_map<std::string, std::string>& EXTENSION_TO_CATEGORY() {
    static const std::unordered_map<std::string, std::string> m = [] {
        std::unordered_map<std::string, std::string> out;
        for (const auto& [key, exts] : EXTENSIONS_CATEGORIES()) {
            for (const auto& e : exts) {
                // `emplace` leaves an existing entry untouched, so the order of the lists decides
                // the category of an extension they share.
                out.emplace(e, key);  // first list wins
            }
        }
        return out;
    }();
    return m;
}

// The first row is the fallback of `category_folder_name`, so French has to stay first. Names
// repeat across languages ("Musica" in ES, IT and PT), so a folder's name alone does not tell its
// language. Each row names all nine keys.
const std::vector<std::pair<std::string, CategoryNames>>& CATEGORY_FOLDER_NAMES() {
    static const std::vector<std::pair<std::string, CategoryNames>> v = {
        {"FR",
         {{CAT_IMAGES, "Photos"},
          {CAT_DOCUMENTS, "Documents"},
          {CAT_VIDEOS, "Vidéos"},
          {CAT_MUSIQUE, "Musique"},
          {CAT_GRAPHISME, "Graphisme"},
          {CAT_ARCHIVES, "Archives"},
          {CAT_PROGRAMMES, "Programmes"},
          {CAT_CODE, "Projets_Code"},
          {CAT_AUTRES, "Autres_Fichiers"}}},
        {"EN",
         {{CAT_IMAGES, "Photos"},
          {CAT_DOCUMENTS, "Documents"},
          {CAT_VIDEOS, "Videos"},
          {CAT_MUSIQUE, "Music"},
          {CAT_GRAPHISME, "Graphics"},
          {CAT_ARCHIVES, "Archives"},
          {CAT_PROGRAMMES, "Programs"},
          {CAT_CODE, "Code_Projects"},
          {CAT_AUTRES, "Other_Files"}}},
        {"ES",
         {{CAT_IMAGES, "Fotos"},
          {CAT_DOCUMENTS, "Documentos"},
          {CAT_VIDEOS, "Videos"},
          {CAT_MUSIQUE, "Musica"},
          {CAT_GRAPHISME, "Diseño"},
          {CAT_ARCHIVES, "Archivos_Zip"},
          {CAT_PROGRAMMES, "Programas"},
          {CAT_CODE, "Proyectos_Codigo"},
          {CAT_AUTRES, "Otros_Archivos"}}},
        {"IT",
         {{CAT_IMAGES, "Foto"},
          {CAT_DOCUMENTS, "Documenti"},
          {CAT_VIDEOS, "Video"},
          {CAT_MUSIQUE, "Musica"},
          {CAT_GRAPHISME, "Grafica"},
          {CAT_ARCHIVES, "Archivi"},
          {CAT_PROGRAMMES, "Programmi"},
          {CAT_CODE, "Progetti_Codice"},
          {CAT_AUTRES, "Altri_File"}}},
        {"PT",
         {{CAT_IMAGES, "Fotos"},
          {CAT_DOCUMENTS, "Documentos"},
          {CAT_VIDEOS, "Videos"},
          {CAT_MUSIQUE, "Musica"},
          {CAT_GRAPHISME, "Design"},
          {CAT_ARCHIVES, "Arquivos"},
          {CAT_PROGRAMMES, "Programas"},
          {CAT_CODE, "Projetos_Codigo"},
          {CAT_AUTRES, "Outros_Ficheiros"}}},
    };
    return v;
}

// Picks the language's row, then the key in that row: "IT" with `CAT_CODE` gives
// "Progetti_Codice". Codes match with their case, so "en" finds no row and gets the French names.
std::string category_folder_name(const std::string& lang, const std::string& key) {
    const auto& table = CATEGORY_FOLDER_NAMES();
    const CategoryNames* names = &table.front().second;  // French for an unknown code
    for (const auto& [code, n] : table) {
        if (code == lang) {
            names = &n;
        }
    }
    for (const auto& [k, name] : *names) {
        if (k == key) {
            return name;
        }
    }
    // A key the row does not hold comes back unchanged rather than as an empty text.
    return key;
}

// `month_name` indexes a row without checking its length, so each needs its twelve names, January
// first.
const std::vector<std::pair<std::string, std::vector<std::string>>>& MONTH_NAMES() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> v = {
        {"FR", {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre",
                "Novembre", "Décembre"}},
        {"EN", {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                "November", "December"}},
        {"ES", {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre",
                "Noviembre", "Diciembre"}},
        {"IT", {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre",
                "Ottobre", "Novembre", "Dicembre"}},
        {"PT", {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro",
                "Novembro", "Dezembro"}},
    };
    return v;
}

std::string month_name(const std::string& lang, int month) {
    // Checked before the subtraction below: 0 would turn into a huge index once cast to
    // `std::size_t`, and 13 would read past the row.
    if (month < 1 || month > 12) {
        return {};
    }
    const auto& table = MONTH_NAMES();
    for (const auto& [code, names] : table) {
        if (code == lang) {
            // Month 8 in "FR" is index 7, "Août".
            return names[static_cast<std::size_t>(month - 1)];
        }
    }
    return table.front().second[static_cast<std::size_t>(month - 1)];
}

std::string duplicates_folder_name(const std::string& lang) {
    const auto& table = DUPLICATES_FOLDER_NAMES_BY_LANG();
    for (const auto& [code, name] : table) {
        if (code == lang) {
            return name;
        }
    }
    // The first row serves an unknown code, so the table must hold at least one; `front` on an
    // empty vector is undefined.
    return table.front().second;
}

// `_est_fichier_exclu` looks up the whole name in lower case, so an entry with a capital would
// never match there. "icon\r" ends in a carriage return that is part of the name; a file called
// just "icon" is not caught.
const std::unordered_set<std::string>& IGNORED_SYS_FILES() {
    // "bootini" is stored without its dot, as the table has always held it.
    static const std::unordered_set<std::string> s = {"pagefile.sys", "desktop.ini", "hiberfil.sys",
                                                      "$recycle.bin", "icon\r",      "bootini",
                                                      "thumbs.db",    "autorun.inf", ".ds_store"};
    return s;
}

// Lower case with the dot, like the extension lists. ".sys" is also listed among the programmes:
// with `ignore_sys` on such a file is left out before its category matters, with it off that
// category applies.
const std::unordered_set<std::string>& IGNORED_SYS_EXTS() {
    static const std::unordered_set<std::string> s = {".part", ".tmp", ".sys", ".lnk", ".bak", ".crdownload"};
    return s;
}

// Lower-case names for an exact lookup, so a folder's name has to be lower-cased before it is
// searched: "RECYCLER" as it stands is not found.
const std::unordered_set<std::string>& NOMS_DOSSIERS_JAMAIS_PARCOURUS() {
    static const std::unordered_set<std::string> s = {"recycler", "system volume information", "$recycle.bin"};
    return s;
}

// Compares `nom` with `DOSSIER_EQUIPE_PARTAGE` without regard to the case of ASCII letters. The
// reference is lower-cased once and kept, and `nom` is lowered byte by byte with no copy made.
bool _est_dossier_equipe(const std::string& nom) {
    static const std::string equipe = [] {
        std::string s = DOSSIER_EQUIPE_PARTAGE;
        // `tolower` takes an unsigned char value or EOF; a negative char, as a UTF-8 accent gives
        // where char is signed, would be undefined.
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }();
    // Without this a longer name would index past the end of `equipe`, and a mere beginning of it,
    // even an empty name, would be accepted.
    if (nom.size() != equipe.size()) return false;
    for (std::size_t i = 0; i < nom.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(nom[i])) != equipe[i]) return false;
    }
    return true;
}

// Whole 32-bit values for an exact lookup with no mask: a tag that differs in one bit is not
// found.
const std::unordered_set<std::uint32_t>& TAGS_REPARSE_NON_SUIVIS() {
    static const std::unordered_set<std::uint32_t> s = {0xA0000003u, 0xA000000Cu};
    return s;
}

}  // namespace quenza
