/*
 * Turns theme values into Qt colours and switches the whole interface between light and dark. A
 * colour passes from _resolve, which picks the light or dark variant, through _qc, which parses it
 * with _named_color, to _hex, which writes it as text. The shared flag STATE().dark decides the
 * variant, so set_appearance_mode stores it first and then refreshes the widgets and window titles
 * that depend on it. Title bars are coloured through a replaceable set of functions; until
 * set_title_bar_backend installs one, _barre_titre_windows does nothing.
 */
#include "toolkit/appearance.h"

#include "platform/numeric.h"
#include "toolkit/core.h"
#include "toolkit/widget.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <regex>

namespace quenza::toolkit {

// Picks the variant of a colour for the current mode. A list is read as light first, dark second:
// ["white", "black"] gives "black" in dark mode. A list with one item serves both modes, an empty
// list gives none, and a value that is not a list is returned as it is. The chosen item is not
// resolved again.
Value _resolve(const Value& v) {
    if (const List* l = v.get_if<List>()) {
        if (l->empty()) {
            return Value();
        }
        if (STATE().dark && l->size() > 1) {
            return (*l)[1];
        }
        return (*l)[0];
    }
    return v;
}

// Adds the numbered greys, "gray0" to "gray100" in either spelling, to the names Qt reads. The
// trimmed, lower-case copy serves only to recognise a grey; other names reach Qt as they were
// given, and an unknown one yields an invalid colour that _qc filters out.
QColor _named_color(const std::string& v) {
    std::size_t b = 0, e = v.size();
    // The cast matters for UTF-8 bytes: std::isspace has undefined behaviour on a negative char.
    while (b < e && std::isspace(static_cast<unsigned char>(v[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(v[e - 1]))) {
        --e;
    }
    std::string s = v.substr(b, e - b);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::regex grey("^gr[ae]y([0-9]{1,3})$");
    std::smatch m;
    if (std::regex_match(s, m, grey)) {
        // The pattern admits at most three digits, so stoi cannot overflow, and "gray150" is held
        // at 100, which is white.
        int n = std::min(std::stoi(m[1].str()), 100);
        // Halves go to the even number: gray50 is 127.5 and becomes 128, while gray30 is 76.5 and
        // becomes 76.
        int level = static_cast<int>(round_half_even_int(n * 255.0 / 100.0));
        return QColor(level, level, level);
    }
    return QColor(QString::fromStdString(v));
}

// Returns no colour for none, an empty text, "transparent" or a name Qt rejects, so callers have a
// single case to handle.
std::optional<QColor> _qc(const Value& v) {
    Value chosen = _resolve(v);
    if (chosen.is_none()) {
        return std::nullopt;
    }
    // Qt accepts "transparent" as a valid black with zero alpha; without this test _hex would turn
    // it into "#000000" instead of the default.
    if (const std::string* s = chosen.get_if<std::string>(); s && (s->empty() || *s == "transparent")) {
        return std::nullopt;
    }
    QColor c = _named_color(chosen.to_text());
    if (!c.isValid()) {
        return std::nullopt;
    }
    return c;
}

// Gives the colour as #rrggbb, or dflt where _qc finds none. "gray50" becomes "#808080"; an alpha
// part is dropped by this format.
std::string _hex(const Value& v, const std::string& dflt) {
    auto c = _qc(v);
    if (!c) {
        return dflt;
    }
    return c->name(QColor::HexRgb).toStdString();
}

// Only the first letter counts, in either case: "Dark" and "d" select dark, while an empty text or
// any other word, "system" included, selects light.
void set_appearance_mode(const Value& mode) {
    std::string text = mode.to_text();
    STATE().dark = !text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == 'd';
    // With no application there are no widgets to refresh; the stored flag still applies to
    // colours resolved later.
    if (!QApplication::instance()) {
        return;
    }
    for (QWidget* qw : QApplication::allWidgets()) {
        // The guard is per widget, so an exception from one leaves the others to be refreshed.
        // Widgets that are not a Host, or have no owner, are only repainted.
        try {
            if (auto* host = qobject_cast<Host*>(qw)) {
                if (auto w = host->owner()) {
                    w->_refresh_style();
                }
            }
            qw->update();
        } catch (...) {
        }
    }
    // Walks a copy, so the loop stays valid if the list changes while titles are applied. Windows
    // already destroyed fail to lock and are skipped.
    for (const auto& weak : std::vector(TOPLEVELS())) {
        try {
            if (auto top = weak.lock()) {
                top->_appliquer_titre();
            }
        } catch (...) {
        }
    }
}

// Accepts a theme and ignores it; calling it has no effect.
void set_default_color_theme(const Value&) {}

namespace {
// Holds the installed backend in a local static, so it exists as soon as it is first asked for,
// whatever the initialisation order.
std::optional<TitleBarBackend>& backend() {
    static std::optional<TitleBarBackend> b;
    return b;
}
}  // namespace

// Replaces the previous backend; passing nullopt removes it and title bars are left alone again.
void set_title_bar_backend(std::optional<TitleBarBackend> b) { backend() = std::move(b); }

// Applies the mode and the optional colours to one window. A colour that is not given leaves its
// attribute as it was rather than resetting it, and an exception from the backend ends the work
// silently.
void _barre_titre_windows(std::uintptr_t hwnd, bool sombre, std::optional<std::int64_t> couleur_fond,
                          std::optional<std::int64_t> couleur_texte) {
    try {
        const auto& api = backend();
        if (!api || !api->set_attribute) {
            return;
        }
        auto attribut = [&](std::uint32_t numero, std::int64_t valeur) {
            return api->set_attribute(hwnd, numero, static_cast<std::int32_t>(valeur));
        };
        const int dark = sombre ? 1 : 0;
        // Zero means the attribute was accepted; any other result leads to the second number.
        if (attribut(20, dark) != 0) {
            attribut(19, dark);  // the same setting on older Windows 10 builds
        }
        if (couleur_fond) {
            attribut(35, *couleur_fond);
            attribut(34, *couleur_fond);
        }
        if (couleur_texte) {
            attribut(36, *couleur_texte);
        }
        // Comes last so that the redrawn frame shows the attributes set above; this function of
        // the backend is optional, unlike set_attribute.
        if (api->refresh_frame) {
            api->refresh_frame(hwnd, 55);
        }
    } catch (...) {
    }
}

}  // namespace quenza::toolkit
