/*
 * Turns font descriptions in design terms into QFont objects, and loads font files from "fonts"
 * folders beside the program. The two halves meet in FONT_STATE: the loader writes the families it
 * picked and their size factor there, and qfont() reads them on each call, so a font described
 * before loading takes on the new family at its next use. FONT_CONFIG decides whether loading
 * happens and which base names are looked for. Loading runs from candidate folders through
 * registration with Qt to the choice of a main, an extra-bold and a script family. Neither shared
 * object is locked.
 */
#include "toolkit/fonts.h"

#include "platform/numeric.h"
#include "toolkit/core.h"
#include "toolkit/diag.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quenza::toolkit {

namespace fs = std::filesystem;

FontConfig& FONT_CONFIG() {
    static FontConfig cfg;
    return cfg;
}

FontState& FONT_STATE() {
    static FontState st;
    return st;
}

// Names other than these four are dropped here, whereas configure() stores them for cget() to
// return.
KitFont::KitFont(const Options& options) {
    for (const auto& [k, v] : options) {
        if (k == "family") {
            family = v;
        } else if (k == "size") {
            size = v;
        } else if (k == "weight") {
            weight = v;
        } else if (k == "slant") {
            slant = v;
        }
    }
}

Value KitFont::cget(const std::string& key) const {
    if (key == "family") {
        return family;
    }
    if (key == "size") {
        return size;
    }
    if (key == "weight") {
        return weight;
    }
    if (key == "slant") {
        return slant;
    }
    // Finds only names given to configure(); an unknown one yields an empty Value, not an error.
    auto it = extra_.find(key);
    return it == extra_.end() ? Value() : it->second;
}

void KitFont::configure(const Options& options) {
    for (const auto& [k, v] : options) {
        if (k == "family") {
            family = v;
        } else if (k == "size") {
            size = v;
        } else if (k == "weight") {
            weight = v;
        } else if (k == "slant") {
            slant = v;
        } else {
            extra_[k] = v;
        }
    }
}

namespace {

bool is_text(const Value& v, const char* s) {
    const std::string* t = v.get_if<std::string>();
    return t && *t == s;
}

// Rounds to a whole pixel, then bounds it to 1..100000: a size of 0 becomes 1, since Qt refuses
// pixel sizes of 0 or less, and the cast to int cannot overflow.
int pixel_size(double taille, double facteur) {
    double px = std::nearbyint(taille * facteur * K);
    return static_cast<int>(std::clamp(px, 1.0, 100000.0));
}

}  // namespace

// The family is resolved in an order that matters: the remap table first, so that an entry may
// lead to "@script" or "@ui"; then "@script"; last "@ui" or no family, which takes the loaded main
// family or else DEFAULT_FAMILY. A remapped name is not looked up a second time.
QFont KitFont::qfont() const {
    const FontState& st = FONT_STATE();
    std::optional<std::string> fam;
    if (!family.is_none()) {
        fam = family.to_text();
    }
    if (fam && family.truthy()) {
        auto it = FONT_CONFIG().remap.find(*fam);
        // An empty remap entry leaves the name as it was.
        if (it != FONT_CONFIG().remap.end() && !it->second.empty()) {
            fam = it->second;
        }
    }
    double facteur = st.facteur;
    // The sign is dropped: -13 and 13 give the same font.
    double taille = std::fabs(size.to_double());
    // Refused here because std::clamp would let a NaN through to the int cast, whose result is
    // then undefined.
    if (!std::isfinite(taille)) {
        throw std::invalid_argument("font size is not a finite number");
    }
    QFont::Weight poids = is_text(weight, "bold") ? QFont::Bold : QFont::Normal;
    if (fam && *fam == "@script") {
        // A loaded script family ignores the interface factor and is DemiBold whatever weight was
        // asked for. Without one, the text takes the interface family at three quarters of its
        // size: 24 becomes 18.
        if (st.script) {
            fam = st.script;
            facteur = 1.0;
            poids = QFont::DemiBold;
        } else {
            fam.reset();
            taille *= 0.75;
        }
    }
    if (!fam || *fam == "@ui") {
        fam = st.ui ? *st.ui : DEFAULT_FAMILY;
    }
    QFont f(QString::fromStdString(*fam));
    f.setPixelSize(pixel_size(taille, facteur));
    // Large bold text in the loaded main family gets a heavier cut. The test reads the size as
    // given, before the factor or the 0.75 above, so 22 qualifies and 21 does not.
    if (is_text(weight, "bold") && st.ui && *fam == *st.ui && std::fabs(size.to_double()) >= 22) {
        if (st.extra_bold) {
            // This family is already heavy in itself, hence the Normal weight. The new QFont
            // starts from defaults, so its pixel size has to be set again.
            f = QFont(QString::fromStdString(*st.extra_bold));
            f.setPixelSize(pixel_size(taille, facteur));
            poids = QFont::Normal;
        } else {
            poids = QFont::ExtraBold;
        }
    }
    f.setWeight(poids);
    f.setItalic(is_text(slant, "italic"));
    // A local family may lack some characters; DEFAULT_FAMILY is listed second to supply them.
    if (st.ui) {
        f.setFamilies({f.family(), QString::fromStdString(DEFAULT_FAMILY)});
    }
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::int64_t KitFont::measure(const Value& text) const {
    QFontMetricsF fm(qfont());
    // Rounded up before D converts it, so that a fraction of a pixel still counts as width.
    double adv = fm.horizontalAdvance(QString::fromStdString(text.to_text()));
    return D(std::ceil(adv));
}

QFont _qfont(const Value& font) {
    // A null KitFont pointer is treated like no font at all.
    if (const auto* f = font.get_if<std::shared_ptr<KitFont>>(); f && *f) {
        return (*f)->qfont();
    }
    return KitFont().qfont();
}

std::vector<fs::path> _dossiers_polices_pour(const std::string& argv0, const std::string& executable) {
    std::vector<fs::path> out;
    auto add = [&](const fs::path& p) {
        // Paths are compared as text, without resolving links, so two spellings of one folder both
        // stay.
        for (const auto& q : out) {
            if (q.native() == p.native()) {
                return;
            }
        }
        out.push_back(p);
    };
    // No unpacked-resources folder and no separate main code file here:
    // the program path as launched, then the executable.
    for (const std::string& p : {argv0, executable}) {
        if (p.empty()) {
            continue;
        }
        std::error_code ec;
        fs::path abs = fs::absolute(fs::path(p), ec);
        if (ec) {
            continue;
        }
        // The file name gives way to "fonts": /opt/app/run leads to /opt/app/fonts. A launch path
        // and an executable in the same folder therefore yield one entry.
        add(abs.parent_path() / "fonts");
    }
    return out;
}

std::vector<fs::path> _dossiers_polices() {
    std::string argv0, exe;
    // Qt knows the arguments and the executable path only once the application object exists;
    // before that both texts stay empty and the result has no folders.
    if (QCoreApplication::instance()) {
        QStringList args = QCoreApplication::arguments();
        if (!args.isEmpty()) {
            argv0 = args.first().toStdString();
        }
        exe = QCoreApplication::applicationFilePath().toStdString();
    }
    return _dossiers_polices_pour(argv0, exe);
}

namespace {

const std::vector<std::string>& style_words() {
    static const std::vector<std::string> words = {"ExtraBold", "Extra Bold", "SemiBold", "Semi Bold", "Medium",
                                                   "Bold",      "Light",      "Thin",     "Black",     "Italic"};
    return words;
}

// Code-point order of UTF-8 texts is their byte order.
const std::string* smallest(const std::vector<const std::string*>& v) {
    if (v.empty()) {
        return nullptr;
    }
    return *std::min_element(v.begin(), v.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
}

bool has_font_extension(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends = [&](const char* ext) {
        std::string e(ext);
        // The length test comes first because the subtraction is unsigned and would wrap on a name
        // shorter than the extension.
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    return ends(".ttf") || ends(".otf");
}

}  // namespace

// Picks from the names equal to base or continuing it after a space or underscore, so "Inter"
// accepts "Inter Display" but not "Interstate". The main family is base itself, else the smallest
// name without a style word, else the smallest of all. From "Inter Bold", "Inter Display" and
// "Inter ExtraBold" it returns "Inter Display" and "Inter ExtraBold".
std::pair<std::optional<std::string>, std::optional<std::string>> _choisir_famille(
    const std::vector<std::string>& trouvees, const std::string& base) {
    std::vector<const std::string*> cands;
    for (const auto& n : trouvees) {
        if (n == base || n.rfind(base + " ", 0) == 0 || n.rfind(base + "_", 0) == 0) {
            cands.push_back(&n);
        }
    }
    if (cands.empty()) {
        return {std::nullopt, std::nullopt};
    }
    std::vector<const std::string*> plain, extra;
    for (const std::string* c : cands) {
        bool styled = std::any_of(style_words().begin(), style_words().end(),
                                  [&](const std::string& w) { return c->find(w) != std::string::npos; });
        if (!styled) {
            plain.push_back(c);
        }
        if (c->find("ExtraBold") != std::string::npos || c->find("Extra Bold") != std::string::npos) {
            extra.push_back(c);
        }
    }
    std::optional<std::string> main;
    if (std::any_of(cands.begin(), cands.end(), [&](const std::string* c) { return *c == base; })) {
        main = base;
    } else if (!plain.empty()) {
        main = *smallest(plain);
    } else {
        main = *smallest(cands);
    }
    std::optional<std::string> xb;
    if (const std::string* e = smallest(extra)) {
        xb = *e;
    }
    return {main, xb};
}

// A non-empty chargees marks the loading as done. A pass that registered nothing leaves it empty,
// so a later call searches again.
void _charger_polices_locales() {
    if (!FONT_CONFIG().actif || !FONT_STATE().chargees.empty()) {
        return;
    }
    _charger_polices_locales_dans(_dossiers_polices());
}

void _charger_polices_locales_dans(const std::vector<fs::path>& dossiers) {
    FontState& st = FONT_STATE();
    if (!FONT_CONFIG().actif || !st.chargees.empty()) {
        return;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> trouvees;
    for (const fs::path& dir : dossiers) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            continue;
        }
        std::vector<std::string> names;
        // A folder that cannot be listed is skipped like a missing one.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        // Directory order is unspecified; sorting makes the load order the same on each run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!has_font_extension(name)) {
                continue;
            }
            int id = QFontDatabase::addApplicationFont(QString::fromStdString((dir / name).string()));
            if (id < 0) {
                continue;
            }
            // One file can provide several families and several files can share one, so each file
            // name is added under every family Qt reports for it.
            for (const QString& fam : QFontDatabase::applicationFontFamilies(id)) {
                std::string f = fam.toStdString();
                auto e = std::find_if(trouvees.begin(), trouvees.end(), [&](const auto& p) { return p.first == f; });
                if (e == trouvees.end()) {
                    trouvees.push_back({f, {name}});
                } else {
                    e->second.push_back(name);
                }
            }
        }
    }
    st.chargees = trouvees;
    std::vector<std::string> families;
    for (const auto& [f, files] : trouvees) {
        families.push_back(f);
    }
    auto [ui, xb] = _choisir_famille(families, FONT_CONFIG().famille);
    // The three values change together, so the factor applies only once a main family was found;
    // otherwise the system family keeps its own size.
    if (ui) {
        st.ui = ui;
        st.extra_bold = xb;
        st.facteur = FONT_CONFIG().facteur;
    }
    auto [script, unused] = _choisir_famille(families, FONT_CONFIG().script);
    (void)unused;
    if (script) {
        st.script = script;
    }
    // Sorted for the message alone; chargees keeps the load order.
    std::sort(families.begin(), families.end());
    std::string list;
    for (std::size_t i = 0; i < families.size(); ++i) {
        list += (i ? ", " : "") + families[i];
    }
    _diag("Polices locales chargées : %s", {families.empty() ? std::string("aucune (police système utilisée)") : list});
}

}  // namespace quenza::toolkit
