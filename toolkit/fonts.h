#pragma once

// Font descriptions in design terms, their Qt realisation at the current
// interface factor, text measuring, and the optional loader of local font
// files (switched off as delivered: every text then uses the system family).

#include "toolkit/value.h"

#include <QFont>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {

inline const std::string DEFAULT_FAMILY = "Segoe UI";

struct FontConfig {
    bool actif = false;
    std::string famille = "Inter";
    std::string script = "Caveat";
    double facteur = 0.95;
    std::map<std::string, std::string> remap;
};
// Fixed for the program; tests may change it for their own duration.
FontConfig& FONT_CONFIG();

struct FontState {
    std::optional<std::string> ui;
    std::optional<std::string> script;
    std::optional<std::string> extra_bold;
    double facteur = 1.0;
    // Family to the font file names (in load order) that provided it.
    std::vector<std::pair<std::string, std::vector<std::string>>> chargees;
};
FontState& FONT_STATE();

// One font, shared freely; it holds no Qt object and caches nothing.
class KitFont {
public:
    // family (none), size (13), weight ("normal"), slant ("roman") are kept
    // as given; underline, overstrike and any other name are accepted and
    // not kept.
    explicit KitFont(const Options& options = {});

    QFont qfont() const;
    // Width of the text in design pixels (its printed form when not a text).
    std::int64_t measure(const Value& text) const;
    Value cget(const std::string& key) const;
    void configure(const Options& options);

    Value family;
    Value size = 13;
    Value weight = "normal";
    Value slant = "roman";

private:
    std::map<std::string, Value> extra_;
};

// The QFont of a font option: its own for a KitFont, the default font for
// anything else.
QFont _qfont(const Value& font);

std::vector<std::filesystem::path> _dossiers_polices();
// The candidates from the program path as launched and the executable path.
std::vector<std::filesystem::path> _dossiers_polices_pour(const std::string& argv0, const std::string& executable);
// (main family, extra-bold family) for a base name among loaded families.
std::pair<std::optional<std::string>, std::optional<std::string>> _choisir_famille(
    const std::vector<std::string>& trouvees, const std::string& base);
void _charger_polices_locales();
// The loader over given folders.
void _charger_polices_locales_dans(const std::vector<std::filesystem::path>& dossiers);

}  // namespace quenza::toolkit
